#pragma once
// emissor-emissao: the emission controller without a window, for tests and review. It works on
// the database and the files of a program folder as the program does, prints the text of every
// box on a line of its own, answers the questions as told, and ends with "chave=valor" lines of
// what the command left.
//
//   emissor-emissao [--pasta DIR] [--empresa N] [--usuario U] [--responder sim|nao]
//                   [--entrada TEXTO]... [--finalidade 1|2|3|4] [--referencia CHAVE]...
//                   [--verbose] COMANDO
//
//   localizar DE ATE | validar PEDIDO | enviar PEDIDO | imprimir PEDIDO | email PEDIDO
//   cancelar PEDIDO JUSTIFICATIVA | cce PEDIDO TEXTO | consultar PEDIDO | status
//   recibo NUMERO | inutilizar CNPJ MODELO SERIE ANO INICIO FIM JUSTIFICATIVA
//   numero 55|65 [NOVO] | contingencia
//
// contingencia sends the company's NFC-e left in contingency again (the point of sale's routine)
// and prints "pedido= chave= cStat= lote=" for each order it found pending. cce and cancelar
// print the registered event ("tpEvento= nSeqEvento= cStat= nProt= xMotivo="), consultar the
// authority's answer ("cStat= nProt= xMotivo="), before the order's line.
//
// validar answers the questions of a note whose nature is not a sale by --finalidade (1-Normal,
// 2-Complementar, 3-Ajuste, 4-Devolução) and one --referencia for each referenced note's key (none:
// no reference); such an order without --finalidade is refused before it takes a number.
//
// Exit status: 0 done, 1 refused (by a rule, the answers or the authority), 2 failed or usage.
//
// What the modules log goes to "emissor-emissao.log" in the program folder, or with --verbose to
// the standard error; the output holds only the boxes and the "chave=valor" lines.
//
// With the environment variable EMISSOR_EMISSAO_INTERROMPER naming a stage of the operation
// ("diario", "envio", "registro"...), "recepcao" (the component starts posting a batch) or
// "fim" (the operation is over), the process kills itself there: the tests' crash points.

#include <QStringList>

#include <filesystem>
#include <functional>
#include <ostream>

#include "app/modules/dm_fiscal.h"
#include "app/tools/registro_de_mensagens.h"

namespace app::nfe {

// The component module's DANFEs for the program folder `pasta`, made by the program (the A4
// layout is drawn above the application layer).
using FabricaDanfes = std::function<TDanfesFiscais(const std::filesystem::path& pasta)>;

// Runs the command line `argumentos` (without the program's name); `pastaPadrao` is the program
// folder when --pasta is not given. Writes to `saida` (boxes and results) and `erros` (usage),
// and points `registro` (which the program set up first) at the log of the program folder.
int ExecutaEmissao(const QStringList& argumentos, const std::filesystem::path& pastaPadrao,
                   const FabricaDanfes& danfes, std::ostream& saida, std::ostream& erros,
                   RegistroDeMensagens& registro);

}  // namespace app::nfe
