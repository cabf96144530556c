#pragma once
// Digest kinds of the crypto configuration, in their configured order.

namespace fiscal {

enum TSSLDgst {
  dgstMD2,
  dgstMD4,
  dgstMD5,
  dgstRMD160,
  dgstSHA,
  dgstSHA1,
  dgstSHA256,
  dgstSHA512,
};

}  // namespace fiscal
