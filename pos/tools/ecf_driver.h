#pragma once
// emissor-ecf: the fiscal-printer operations, the fiscal coupon of an order and the PAF-ECF
// checks without a window, on the component module's stand-in printer, for tests and review. It
// creates the data modules on the database and files of a program folder as the program does,
// prints the text of every box on a line of its own, and ends with "chave=valor" lines of what
// the command left (numbers with ".").
//
//   emissor-ecf [--pasta DIR] [--estado ARQUIVO] [--log ARQUIVO] [--falha COMANDO[:N]]...
//               [--perde-resposta COMANDO[:N]]... [--envio DIR] [--resposta DIR] COMANDO
//
// --estado is the printer's state file (default "EstadoECF.ini" in the program folder), kept from
// run to run; --log appends each command the printer is given as a line "Nome|arg|arg"; --falha
// makes the N-th call (default the first) of the printer command COMANDO fail; --perde-resposta
// makes it take effect in the printer and then fail, as a reply lost on the line. --envio and
// --resposta are the pharmacy-benefit exchange's folders (default "PDV01/ENVIO" and
// "PDV01/RESPOSTA" in the program folder); "pbm-consulta AUTORIZACAO --pedido" also makes the
// order of the authorisation.
//
// Every command that opens the printer first settles the pending-fuelling coupons a stopped run
// left half-way on it (TDmTorvane::conciliaCuponsAbastecimento), telling each one; it fails when
// one cannot be settled; one whose coupon this printer's memory does not hold is told, and waits
// for "confere-cupom SERIE COO fechado|nao-fechado USUARIO SENHA", the reading of the memory of
// that printer by a user of the program, who signs in with that user and password and is recorded
// as the one who settled it (closed: sold; not closed: pending again). With
// EMISSOR_ECF_INTERROMPER=ESTAGIO[:N] in the environment the process kills itself the N-th time
// (default the first) a pending-fuelling coupon reaches that stage (TDmTorvane::aoEstagioCupom), as
// a power cut would end it: the crash points of the tests.
//
// Exit status: 0 done, 1 refused (by a check, a rule or a value the operation does nothing with),
// 2 failed (the printer failed, a box told of an error) or usage.
//
// Commands are rows of one table (ecf_driver.cpp): a name, the arguments it takes and a function
// over ContextoECF; a new command is a new row.

#include <QStringList>

#include <filesystem>
#include <ostream>

namespace pos {

// Runs the command line `argumentos` (without the program's name); `pastaPadrao` is the program
// folder when --pasta is not given. Writes boxes and results to `saida`, usage to `erros`.
int ExecutaECF(const QStringList& argumentos, const std::filesystem::path& pastaPadrao,
               std::ostream& saida, std::ostream& erros);

}  // namespace pos
