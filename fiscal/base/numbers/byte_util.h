#pragma once
// Bits, digit texts and byte strings for device protocols: BCD, endian byte strings, readable
// byte notations ("#65", "\x41"), a byte sum and CRC-16/ARC. Byte strings are raw bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace fiscal {

// Bit `bit` (taken modulo 32) of `value`.
bool IsBitSet(int value, int bit);
void SetBitInt(int& value, int bit);

// `value` in binary, zero-filled to `width`; a value that needs more bits comes back whole, a
// negative value gives `width` zeros.
std::string IntToBinaryText(int value, int width);
// Each '1' adds 2 to the power of its place counted from the right (from 0); other characters
// add nothing. Places from 32 on are ignored.
int BinaryTextToInt(std::string_view text);

// Per byte: the high nibble in decimal (10..15 give two digits), then the low nibble as the
// character '0' + nibble (':'..'?' above 9).
std::string BcdBytesToText(std::string_view bytes);

// The low `byteCount` bytes of `value` (two's complement; zero bytes above 32 bits), least or
// most significant byte first.
std::string IntToLittleEndianBytes(int value, int byteCount);
std::string IntToBigEndianBytes(int value, int byteCount);
// The bytes read as an integer; the empty string gives 0. Throws EConvertError for more than four
// bytes.
int LittleEndianBytesToInt(std::string_view bytes);
int BigEndianBytesToInt(std::string_view bytes);

// "#65,#66" for "AB"; the empty string gives the empty text.
std::string BytesToHashNotation(std::string_view bytes);
// Comma-separated items: "#" and an integer gives that byte (modulo 256), any other item is
// copied as it stands ("#65,#66,xy" gives "ABxy").
std::string HashNotationToBytes(std::string_view text);

// Bytes below 32 and above 127 written as "\x" and two upper-case hexadecimal digits.
std::string EscapeNonPrintable(std::string_view bytes);
// Every "\x" followed by two hexadecimal digits replaced by the byte they name.
std::string UnescapeHexSequences(std::string_view bytes);

int ByteSum(std::string_view bytes);
// CRC-16/ARC (polynomial 0xA001 reflected, initial 0): "123456789" gives 0xBB3D.
std::uint16_t Crc16Arc(std::string_view bytes);

}  // namespace fiscal
