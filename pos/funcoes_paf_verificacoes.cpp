// The PAF-ECF checks before a coupon, the last Reducao Z on both sides, the CER counter, the
// clean-up of a refused dial-TEF answer, the fiscal-menu file count and the lookups over the
// printer (the terminal's company, the printer's totalizers).

#include <QSqlQuery>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "app/devices/fiscal_ecf.h"
#include "app/modules/dm_fiscal.h"
#include "app/routines/library_queries.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_case.h"
#include "pos/funcoes_paf.h"

namespace pos {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// How far the printer's clock may be from the program's.
constexpr int kToleranciaRelogioSegundos = 15 * 60;

// Seconds since midnight, so two clock times can be subtracted: 10:30:15 gives 36000 + 1800 + 15 =
// 37815. The date part is ignored and has to be compared separately.
int segundosDoDia(fiscal::DateTime valor) {
  const fiscal::DateTimeParts partes = valor.parts();
  return static_cast<int>(partes.hour * 3600 + partes.minute * 60 + partes.second);
}

// Removes the wait window when the checks leave its block, however they leave it.
class Espera {
 public:
  // Either callback may be empty, and calling an empty std::function would throw, so each is
  // tested before use.
  Espera(const std::function<void(const QString&)>& mostra, const std::function<void()>& fecha,
         const QString& texto)
      : fecha_(fecha) {
    if (mostra) mostra(texto);
  }
  ~Espera() {
    if (fecha_) fecha_();
  }
  // A copy would close the window a second time when it is destroyed.
  Espera(const Espera&) = delete;
  Espera& operator=(const Espera&) = delete;

 private:
  // Held by reference, so the function passed in must outlive this object.
  const std::function<void()>& fecha_;
};

// The cast matters: std::isdigit is undefined for negative values, which accented bytes can give
// where char is signed.
bool temDigito(const std::string& texto) {
  for (const char c : texto)
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) return true;
  return false;
}

}  // namespace

// Checks run from settings file to serial, totals, clock and pumps. A failed stage skips the later
// ones, so its message is not overwritten. Mensagem is written only on failure, and on success it
// keeps whatever the caller had in it.
bool TFuncoesPAF::VerificacoesPAFECF(QString& Mensagem) {
  std::error_code erroArquivo;
  if (!std::filesystem::exists(executableDir_ / kArquivoINI, erroArquivo)) {
    Mensagem = q("Arquivo de configuração não encontrado. Verifique!");
    return false;
  }
  LeArquivoINI();
  // The printer's data is read now: data captured earlier would compare an old clock.
  try {
    CapturaDadosECF();
  } catch (const app::EFiscalECF&) {
    Mensagem = q("Falha na comunicação com o ECF");
    return false;
  }
  const app::TDadosECF& dados = app::gDadosECF;
  bool resultado = true;
  // Both sides are trimmed, so padding spaces do not count as a different serial.
  if (gSerial.trimmed() != dados.Serial.trimmed()) {
    Mensagem = q("Serial do ECF não confere. Verifique!");
    resultado = false;
  } else {
    // A grand total in the settings that is not a number agrees with no printer.
    bool confere = false;
    try {
      const fiscal::Money gt =
          fiscal::Money::fromDouble(fiscal::ParseFloatAnySep(gGT.toStdString()));
      const fiscal::Money diferenca = gt - fiscal::Money::fromDouble(dados.GT);
      // The sign of the difference is dropped and the limit is inclusive: 100 Money units apart
      // still agrees, 101 does not.
      confere = std::llabs(diferenca.units()) <= fiscal::Money::fromUnits(100).units();
    } catch (const fiscal::EConvertError&) {
      confere = false;
    }
    if (!confere) {
      // A grand total that disagrees is not yet a failure. The last Reducao Z in the database and
      // the one in the printer decide whether the settings are merely behind.
      int crzBanco = 0, croBanco = 0, crzECF = 0, croECF = 0;
      double vbBanco = 0, vbECF = 0;
      try {
        // Declared inside the try so that unwinding closes the window before the handler sets its
        // message.
        const Espera espera(MostraEspera, FechaEspera,
                            q("Aguarde... GT Invalido. Conferindo dados do sistema!"));
        CapturaDadosUltimaZBanco(crzBanco, croBanco, vbBanco, qs(ecf().NumSerie()));
        CapturaDadosUltimaZECF(crzECF, croECF, vbECF);
      } catch (const app::EFiscalECF&) {
        Mensagem = q("Falha na comunicação com o ECF");
        return false;
      }
      // CRZ and gross sales must be equal, but the recorded CRO may be lower than the printer's.
      // Recorded CRZ 120, CRO 2 matches a printer at CRZ 120, CRO 3 with the same sales; a printer
      // at CRZ 121 is refused. Sales are compared as Money, not as raw doubles.
      if (croBanco <= croECF && crzBanco == crzECF &&
          fiscal::Money::fromDouble(vbBanco) == fiscal::Money::fromDouble(vbECF)) {
        // The printer's last Reducao Z is the one recorded: its grand total is taken.
        AtualizaINI(false);
      } else {
        Mensagem = q("O GT, CRO, CRZ ou Venda bruta não confere. Verifique!");
        resultado = false;
      }
    }
    if (resultado) {
      // The dates are compared first, so the two times below belong to the same day and their
      // difference needs no wrap at midnight.
      const fiscal::DateTime agora = relogio().now();
      if (app::gDadosECF.Data.datePart() != agora.datePart()) {
        Mensagem = q("A Data ECF não confere. Verifique!");
        resultado = false;
      } else if (std::abs(segundosDoDia(agora) - segundosDoDia(app::gDadosECF.Hora)) >
                 kToleranciaRelogioSegundos) {
        // The limit is 900 seconds either way: 10:00:00 against 10:15:00 passes, against 10:15:01
        // ends here.
        Mensagem = q("A hora do ECF não confere. Verifique!");
        resultado = false;
      }
    }
  }

  if (gPosto && resultado) {
    // gCamposBomba must point to a data set whenever gPosto is set.
    app::ClientDataSet& bicos = *app::gCamposBomba;
    if (bicos.isEmpty()) {
      Mensagem = q("Não foi detectado a configuração dos bicos. Verifique!");
      resultado = false;
    }
    // Every row is examined; the last one missing is the one reported.
    for (bicos.first(); !bicos.eof(); bicos.next()) {
      const QString bomba = bicos.fieldByName(q("BOMBA")).asString();
      const QString bico = bicos.fieldByName(q("BICO")).asString();
      const QString tanque = bicos.fieldByName(q("TANQUE")).asString();
      // The three tests of a row are independent and share Mensagem, so a row lacking both its
      // BOMBA and its TANQUE reports the TANQUE.
      if (!app::ExisteBomba(bicos.fieldByName(q("BOMBA")).asInteger())) {
        Mensagem = q("Bomba número ") + bomba + q(", Não encontrada no cadastro. Verifique!");
        resultado = false;
      }
      if (!app::ExisteBico(bico)) {
        Mensagem = q("Bico número ") + bico + q(", Não encontrada no cadastro. Verifique!");
        resultado = false;
      }
      if (!app::ExisteTanque(bicos.fieldByName(q("TANQUE")).asInteger())) {
        Mensagem = q("Tanque número ") + tanque + q(", Não encontrada no cadastro. Verifique!");
        resultado = false;
      }
    }
  }
  return resultado;
}

void TFuncoesPAF::CapturaDadosUltimaZBanco(int& CRZ, int& CRO, double& VB,
                                           const QString& NumSerie) {
  CRZ = 0;
  CRO = 0;
  VB = 0;
  // The highest id for this serial is taken as the latest record. With no record max() is null,
  // the comparison matches nothing, and the zeros set above stand.
  QSqlQuery ultima = bancoExigido().execute(
      q("select x.contador_reinicio, x.contador_reducao, x.venda_bruta from registro60m x "
        "where x.id = (select max(y.id) from registro60m y where y.seriaecf = :pSerie)"),
      {NumSerie});
  if (!ultima.next()) return;
  // The select lists contador_reinicio first, so column 0 is CRO and column 1 is CRZ, the reverse
  // of the parameter order.
  CRO = ultima.value(0).toInt();
  CRZ = ultima.value(1).toInt();
  VB = ultima.value(2).toDouble();
}

void TFuncoesPAF::CapturaDadosUltimaZECF(int& CRZ, int& CRO, double& VB) {
  CRZ = 0;
  CRO = 0;
  VB = 0;
  const std::string texto = ecf().DadosUltimaReducaoZ();
  const fiscal::IniStore ini = fiscal::IniStore::fromText(texto);
  {
    // The values below are parsed from the text in memory, so a failed write of this copy does not
    // change them.
    std::ofstream copia(executableDir_ / "TempECF.ini", std::ios::binary | std::ios::trunc);
    copia << texto;
  }
  CRZ = ini.readInteger("ECF", "NumCRZ", 0);
  CRO = ini.readInteger("ECF", "NumCRO", 0);
  const std::string venda = ini.readString("Totalizadores", "VendaBruta", "0");
  // Text without a digit, such as an empty value, leaves VB at zero and is never handed to the
  // parser.
  if (temDigito(venda)) VB = fiscal::ParseFloatAnySep(venda);
}

// Without the settings file neither the counter in memory nor the file changes. Otherwise the file
// is loaded, one key is replaced and the whole is saved, which keeps the other settings.
void TFuncoesPAF::gravaContadorCER(int valor) {
  const std::filesystem::path arquivo = executableDir_ / kArquivoINI;
  std::error_code erro;
  if (!std::filesystem::exists(arquivo, erro)) return;
  sContaCER = valor;
  fiscal::IniStore ini = fiscal::IniStore::fromFile(arquivo);
  ini.writeInteger("TEF", "CER", sContaCER);
  ini.saveFile(arquivo);
}

void TFuncoesPAF::ZeraContadorCER() {
  gravaContadorCER(0);
}

// Counts on from the value in memory, not the one in the file: with sContaCER at 4, both become 5.
void TFuncoesPAF::IncrementaContadorCER() {
  gravaContadorCER(sContaCER + 1);
}

void TFuncoesPAF::Verifica_Campo9() {
  const std::filesystem::path pasta = gPathRespTEF.toStdString();
  const std::filesystem::path resposta = pasta / "INTPOS.001";
  std::error_code erro;
  if (!std::filesystem::exists(resposta, erro)) return;
  bool recusada = false;
  {
    std::ifstream arquivo(resposta, std::ios::binary);
    std::string linha;
    while (std::getline(arquivo, linha)) {
      // The stream is binary, so a CRLF line keeps its carriage return, which would make the exact
      // comparison with FF fail.
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      // Only a line that starts with its field's three digits has a field number.
      if (linha.size() < 3 || std::isdigit(static_cast<unsigned char>(linha[0])) == 0 ||
          std::isdigit(static_cast<unsigned char>(linha[1])) == 0 ||
          std::isdigit(static_cast<unsigned char>(linha[2])) == 0) {
        continue;
      }
      if (std::stoi(linha.substr(0, 3)) != 9) continue;
      // The value starts after ten characters: in "009-000 = FF" position 10 is the first F. The
      // length test also keeps substr within the line.
      if (linha.size() > 10 && linha.substr(10) == "FF") recusada = true;
    }
  }
  if (!recusada) return;
  // Removed only after the block above has closed the stream, since Windows normally refuses to
  // delete an open file. The error code keeps an absent file from throwing.
  std::filesystem::remove(resposta, erro);
  std::filesystem::remove(pasta / "INTPOS.STS", erro);
}

int TFuncoesPAF::RetornaQuantArqXML(int Tipo) const {
  // The menu folder's text is followed directly by the name's start, as a file mask.
  const std::filesystem::path mascara =
      gPathArqMenu.toStdString() + (Tipo != 0 ? "ESTOQUE_" : "REDUCAO_");
  // A menu path of "menu/" gives folder "menu" and start "REDUCAO_", while "menu/A" gives the
  // start "AREDUCAO_".
  std::filesystem::path pasta = mascara.parent_path();
  if (pasta.empty()) pasta = ".";
  const std::string inicio = fiscal::upperAscii(mascara.filename().string());
  std::error_code erro;
  int quantidade = 0;
  for (std::filesystem::directory_iterator it(pasta, erro), fim; !erro && it != fim;
       it.increment(erro)) {
    if (it->is_directory(erro)) continue;
    const std::string nome = fiscal::upperAscii(it->path().filename().string());
    // Four extra characters are required so that the start and the extension cannot overlap. Both
    // sides are in upper case, so "reducao_1.xml" counts.
    if (nome.size() >= inicio.size() + 4 && nome.compare(0, inicio.size(), inicio) == 0 &&
        nome.compare(nome.size() - 4, 4, ".XML") == 0) {
      ++quantidade;
    }
  }
  return quantidade;
}

// Also sets gCaixa from the terminal's row. When no terminal has this serial it returns 0 and
// leaves gCaixa as it was.
int TFuncoesPAF::RetornaIDEmpresa() {
  const QString serie = qs(ecf().NumSerie());
  QSqlQuery terminal = bancoExigido().execute(
      q("select d.caixa, d.idempresa from dados_pdv d where d.serial_ecf = :pSerial"), {serie});
  if (!terminal.next()) return 0;
  gCaixa = terminal.value(0).toString();
  return terminal.value(1).toInt();
}

// Rows are appended to whatever CdsTotalizador already holds; it is not emptied here.
void TFuncoesPAF::RetornaIndiceAliquota(app::ClientDataSet& CdsTotalizador) {
  const auto linha = [&](const QString& totalizador, double aliquota) {
    CdsTotalizador.append();
    CdsTotalizador.fieldByName(q("TOTALIZADOR")).setAsString(totalizador);
    CdsTotalizador.fieldByName(q("ALIQUOTA")).setAsFloat(aliquota);
    CdsTotalizador.post();
  };
  if (sControleECFAtivo == 0) {
    app::FiscalPrinter& impressora = ecf();
    // The totals are read from the printer before its list is walked. Indexes are padded to two
    // digits, so "1" becomes "01", the same form as the fixed table below.
    impressora.LerTotaisAliquota();
    for (const app::TAliquotaECF& aliquota : impressora.Aliquotas())
      linha(qs(aliquota.Indice).rightJustified(2, QLatin1Char('0')), aliquota.Aliquota);
    return;
  }
  // Used when sControleECFAtivo is not zero; the printer is not consulted on this path.
  const std::pair<const char*, double> fixas[] = {{"01", 7.0},  {"02", 12.0}, {"03", 17.0},
                                                  {"04", 18.0}, {"05", 25.0}, {"06", 7.6}};
  for (const auto& [totalizador, aliquota] : fixas)
    linha(q(totalizador), aliquota);
}

}  // namespace pos
