// emissor-sped: a company's fiscal files from the command line, on the database named by the
// [DADOS] section of the configuration file, with the SPED settings of the same file.
//
//   emissor-sped efd [--pasta DIR | --config ARQ] --empresa N --de dd/mm/aaaa --ate dd/mm/aaaa
//                    --saida ARQ [--inventario dd/mm/aaaa] [--entradas] [--bloco-g] [--bloco-h]
//                    [--bens-consumo] [--verifica-st-ipi] [--indice-despesas] [--progresso]
//                    [--datas-referenciadas CHAVE=dd/mm/aaaa[,CHAVE=dd/mm/aaaa...]]
//   emissor-sped contribuicoes [--pasta DIR | --config ARQ] --empresa N --de dd/mm/aaaa
//                    --ate dd/mm/aaaa --saida ARQ [--entradas] [--verifica-st-ipi] [--individual]
//                    [--retificadora RECIBO]
//   emissor-sped sintegra [--pasta DIR | --config ARQ] --empresa N --de dd/mm/aaaa
//                    --ate dd/mm/aaaa --saida ARQ [--convenio 3] [--natureza 3] [--finalidade 1]
//                    [--60d] [--60i] [--60r] [--inventario dd/mm/aaaa] [--texto]
//   every command also takes [--inicio-atividade] [--encerramento] [--relogio dd/mm/aaaa]
//
// The period is one whole month that has ended (its last day not after today, which --relogio
// replaces): the 1st to the month's last day. Only the company's first month starts later
// (--inicio-atividade: the day it started its activity) and only its last month ends sooner
// (--encerramento: the day it closed). An existing --saida is replaced only when it is an earlier
// file of the same kind, company and period (its first record, 0000 or 10, with the company's
// CNPJ and the period's dates), or empty; any other file, another month's among them, is refused
// and left as it is.
//
// efd and sintegra write one establishment's file (company N); contribuicoes writes the legal
// entity's, for its head office N with every establishment sharing its CNPJ root, and refuses a
// branch naming the head office's company.
//
// efd writes blocks 0, C, D, E, G, H, 1 and 9 in the file's order, with the [SPED] settings
// COD_VER, COD_FIN, PERFIL, INDICADOR, CLAS_ESTAB_IND (with INDICADOR 0), NOTA, BUF_NOTA, CODREC
// and TRUNCADO. The configuration file is "config.ini" of the program folder given with --pasta,
// the file given with --config, or without either the "config.ini" beside the program. On
// success it prints
// "arquivo=<saida>" and "linhas=<n>"; every message goes to standard error on a line of its own
// (with --progresso also the progress texts; items left out of a Sintegra file). Exit status:
// 0 the file was written, 1 refused (a missing option or a value of the command line, a setting,
// the company, the period, the existing file, a value of the database no record can be made from,
// a value the Sintegra file cannot hold), 2 failed (a command line that is none, the database,
// writing); unless it ends with 0 no file is written and an existing one is left as it was.

#include <QCoreApplication>
#include <QDate>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/data/schema.h"
#include "app/modules/arquivo_texto.h"
#include "app/modules/dm_conexao.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/dialog_service.h"
#include "app/routines/erro_do_sistema.h"
#include "app/routines/incidencia_pis_cofins.h"
#include "app/routines/library.h"
#include "app/routines/record_digest.h"
#include "app/routines/regime_da_empresa.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/sintegra/sintegra_formatos.h"
#include "fiscal/sped/efd_contribuicoes.h"
#include "fiscal/sped/efd_icms_ipi.h"
#include "fiscalfiles/dm_sped.h"
#include "fiscalfiles/pessoa_juridica.h"
#include "fiscalfiles/sintegra_arquivo.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_pc.h"

namespace {

constexpr int kConcluido = 0;
constexpr int kRecusado = 1;
constexpr int kFalhou = 2;

void mensagem(const QString& texto) {
  std::cerr << texto.toUtf8().toStdString() << std::endl;
}

// A refusal or failure of the run, with its exit status.
struct Parada {
  int codigo;
  QString texto;
};

// The command line of one sub-command: options with a value, and flags.
struct Linha {
  std::map<QString, QString> valores;
  std::set<QString> marcas;
  QDate hoje;  // the day the period must have ended by

  QString valor(const char* opcao) const {
    const auto it = valores.find(QString::fromUtf8(opcao));
    return it == valores.end() ? QString() : it->second;
  }
  bool marcada(const char* opcao) const { return marcas.count(QString::fromUtf8(opcao)) != 0; }
};

struct SubComando {
  const char* nome;
  const char* uso;
  QStringList opcoes;  // take a value
  QStringList marcas;  // flags
  QStringList obrigatorias;
  int (*executa)(const Linha& linha);
};

QDate dia(const Linha& linha, const char* opcao) {
  const QString texto = linha.valor(opcao);
  const QDate dia = QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
  if (!dia.isValid()) {
    throw Parada{kRecusado, QStringLiteral("Data inválida em %1: \"%2\" (use dd/mm/aaaa).")
                                .arg(QString::fromUtf8(opcao), texto)};
  }
  return dia;
}

fiscal::DateTime data(const Linha& linha, const char* opcao) {
  return app::fromQDate(dia(linha, opcao));
}

// The emission dates --datas-referenciadas gives to referenced notes the database does not hold:
// "CHAVE=dd/mm/aaaa" items separated by commas. Refused naming the item that is not one.
std::map<QString, fiscal::DateTime> datasReferenciadas(const Linha& linha) {
  std::map<QString, fiscal::DateTime> datas;
  const QString texto = linha.valor("--datas-referenciadas");
  if (texto.trimmed().isEmpty()) return datas;
  for (const QString& item : texto.split(u',')) {
    const QStringList partes = item.trimmed().split(u'=');
    const QDate dia = partes.size() == 2
                          ? QDate::fromString(partes[1].trimmed(), QStringLiteral("dd/MM/yyyy"))
                          : QDate();
    const QString chave = partes.isEmpty() ? QString() : partes[0].trimmed();
    if (!dia.isValid() || chave.size() != 44 ||
        !std::all_of(chave.begin(), chave.end(), [](QChar c) { return c.isDigit(); })) {
      throw Parada{kRecusado,
                   QStringLiteral("Valor inválido em --datas-referenciadas: \"%1\" (use a chave "
                                  "de 44 dígitos da nota referenciada, \"=\" e a data de "
                                  "emissão dela em dd/mm/aaaa).")
                       .arg(item.trimmed())};
    }
    datas[chave] = app::fromQDate(dia);
  }
  return datas;
}

QString dataBrasileira(const QDate& dia) {
  return dia.toString(QStringLiteral("dd/MM/yyyy"));
}

// The period of a month's file, from --de to --ate: refused unless it is one whole month that has
// ended by `hoje`; the company's first month may start later (--inicio-atividade) and its last
// month end sooner (--encerramento).
void conferePeriodo(const Linha& linha, const QDate& hoje) {
  const QDate de = dia(linha, "--de");
  const QDate ate = dia(linha, "--ate");
  const QString periodo = dataBrasileira(de) + QStringLiteral(" a ") + dataBrasileira(ate);
  if (ate < de) {
    throw Parada{kRecusado,
                 QStringLiteral("Período invertido: %1. O início (--de) deve vir antes do fim "
                                "(--ate).")
                     .arg(periodo)};
  }
  if (de.year() != ate.year() || de.month() != ate.month()) {
    throw Parada{kRecusado,
                 QStringLiteral("Período inválido: %1. O período deve estar dentro de um mês.")
                     .arg(periodo)};
  }
  if (ate > hoje) {
    throw Parada{kRecusado, QStringLiteral("Período inválido: %1 termina depois de hoje (%2). O "
                                           "arquivo de um mês é feito depois que o mês termina.")
                                .arg(periodo, dataBrasileira(hoje))};
  }
  const bool inicioDoMes = de.day() == 1 || linha.marcada("--inicio-atividade");
  const bool fimDoMes = ate.day() == ate.daysInMonth() || linha.marcada("--encerramento");
  if (!inicioDoMes || !fimDoMes) {
    throw Parada{kRecusado,
                 QStringLiteral("Período inválido: %1 não é o mês inteiro (01/%2 a %3). Só o "
                                "primeiro mês da empresa começa depois do dia 1 "
                                "(--inicio-atividade) e só o último termina antes do fim do mês "
                                "(--encerramento).")
                     .arg(periodo, de.toString(QStringLiteral("MM/yyyy")),
                          dataBrasileira(QDate(ate.year(), ate.month(), ate.daysInMonth())))};
  }
}

// The system's error of a file operation, in words: a missing folder by its name, the others as
// the program words them.
QString erroDoSistema(const std::error_code& erro, const std::filesystem::path& arquivo) {
  if (erro == std::errc::no_such_file_or_directory) {
    return QStringLiteral("a pasta %1 não existe")
        .arg(QString::fromStdString(arquivo.parent_path().string()));
  }
  return app::CausaDoErroDoSistema(erro);
}

Parada naoGravou(const std::filesystem::path& saida, const std::error_code& erro) {
  return Parada{kFalhou,
                QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
                    .arg(QString::fromStdString(saida.string()), erroDoSistema(erro, saida))};
}

// The kinds of file this tool writes, each known by its first record.
enum class Tipo { efd, contribuicoes, sintegra };

QString nomeDoTipo(Tipo tipo) {
  switch (tipo) {
    case Tipo::efd:
      return QStringLiteral("uma EFD ICMS/IPI");
    case Tipo::contribuicoes:
      return QStringLiteral("uma EFD-Contribuições");
    case Tipo::sintegra:
      return QStringLiteral("um arquivo do Sintegra");
  }
  return {};
}

bool oitoDigitos(const QString& texto) {
  return texto.size() == 8 &&
         std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.isDigit(); });
}

// What the first record of a file of its kind says: the company and the period.
struct PrimeiroRegistro {
  QString cnpj;
  QDate de;
  QDate ate;
};

// The first record of a file of kind `tipo`, or nothing when `linha` is not that record: 0000 of
// the EFD ICMS/IPI (both dates ddmmaaaa the 4th and 5th fields, the CNPJ the 7th), 0000 of the
// EFD-Contribuições (the one-character special situation, both dates the 6th and 7th fields, the
// CNPJ the 9th), Sintegra record 10 (CNPJ in positions 3 to 16, both dates aaaammdd from 108).
std::optional<PrimeiroRegistro> primeiroRegistro(Tipo tipo, const std::string& linha) {
  const QString texto = QString::fromLatin1(linha.data(), static_cast<qsizetype>(linha.size()));
  const auto dataDe = [](const QString& campo, const QString& formato) {
    return campo.size() == 8 ? QDate::fromString(campo, formato) : QDate();
  };
  const QString ddmmaaaa = QStringLiteral("ddMMyyyy");
  std::optional<PrimeiroRegistro> registro;
  if (tipo == Tipo::sintegra) {
    if (texto.size() < 123 || !texto.startsWith(QStringLiteral("10"))) return std::nullopt;
    const QString aaaammdd = QStringLiteral("yyyyMMdd");
    registro = PrimeiroRegistro{texto.mid(2, 14), dataDe(texto.mid(107, 8), aaaammdd),
                                dataDe(texto.mid(115, 8), aaaammdd)};
  } else {
    const QStringList campos = texto.split(u'|');
    if (campos.size() < 11 || !campos[0].isEmpty() || campos[1] != QStringLiteral("0000")) {
      return std::nullopt;
    }
    if (tipo == Tipo::efd && oitoDigitos(campos[4]) && oitoDigitos(campos[5])) {
      registro =
          PrimeiroRegistro{campos[7], dataDe(campos[4], ddmmaaaa), dataDe(campos[5], ddmmaaaa)};
    }
    if (tipo == Tipo::contribuicoes && campos[4].size() <= 1 && oitoDigitos(campos[6]) &&
        oitoDigitos(campos[7])) {
      registro =
          PrimeiroRegistro{campos[9], dataDe(campos[6], ddmmaaaa), dataDe(campos[7], ddmmaaaa)};
    }
  }
  if (registro && (!registro->de.isValid() || !registro->ate.isValid())) return std::nullopt;
  return registro;
}

QString soDigitos(const QString& texto) {
  QString digitos;
  for (const QChar c : texto)
    if (c.isDigit()) digitos += c;
  return digitos;
}

// An existing `saida` is replaced only when it is an earlier file of kind `tipo` of the company
// of CNPJ `cnpj` for the period `de` to `ate` (the month's file made again) or empty; anything
// else, another month's file among them, is refused untouched.
void confereSaida(const std::filesystem::path& saida, Tipo tipo, const QString& cnpj,
                  const QDate& de, const QDate& ate) {
  namespace fs = std::filesystem;
  const QString nome = QString::fromStdString(saida.string());
  std::error_code erro;
  const fs::file_status estado = fs::status(saida, erro);
  if (!fs::exists(estado)) return;
  if (!fs::is_regular_file(estado)) {
    throw Parada{kRecusado, QStringLiteral("%1 já existe e não é um arquivo: nada foi gravado. "
                                           "Informe em --saida o nome do arquivo a gravar.")
                                .arg(nome)};
  }
  // The first record, from the file's first bytes: no record of these files is longer.
  std::ifstream existente(saida, std::ios::binary);
  std::string linha(4096, '\0');
  if (existente) existente.read(linha.data(), static_cast<std::streamsize>(linha.size()));
  if (!existente && !existente.eof()) {
    throw Parada{kRecusado, QStringLiteral("O arquivo %1 já existe e não pôde ser lido: nada foi "
                                           "gravado. Informe em --saida outro nome.")
                                .arg(nome)};
  }
  linha.resize(static_cast<std::size_t>(existente.gcount()));
  if (linha.empty()) return;  // an empty file holds nothing to lose
  linha = linha.substr(0, linha.find('\n'));
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  const std::optional<PrimeiroRegistro> doArquivo = primeiroRegistro(tipo, linha);
  if (!doArquivo) {
    throw Parada{kRecusado, QStringLiteral("O arquivo %1 já existe e não é %2: ele não foi "
                                           "alterado. Informe em --saida outro nome.")
                                .arg(nome, nomeDoTipo(tipo))};
  }
  if (soDigitos(doArquivo->cnpj) != soDigitos(cnpj) || soDigitos(cnpj).isEmpty()) {
    throw Parada{kRecusado,
                 QStringLiteral("O arquivo %1 já existe e é %2 de outra empresa (CNPJ %3): ele "
                                "não foi alterado. Informe em --saida outro nome.")
                     .arg(nome, nomeDoTipo(tipo), doArquivo->cnpj.trimmed())};
  }
  if (doArquivo->de != de || doArquivo->ate != ate) {
    throw Parada{kRecusado,
                 QStringLiteral("O arquivo %1 já existe e é %2 de outro período (%3 a %4): ele "
                                "não foi alterado. Informe em --saida outro nome para o período "
                                "de %5 a %6.")
                     .arg(nome, nomeDoTipo(tipo), dataBrasileira(doArquivo->de),
                          dataBrasileira(doArquivo->ate), dataBrasileira(de), dataBrasileira(ate))};
  }
}

// The engine's memory while a file is written, in place of the page cache of 2,048 pages of the
// engine's own settings (8,192 in the program folder's) and its 64 MB of sorts in memory. A month
// is read through once: a cache that held all of a big one would only keep pages the system's file
// cache keeps anyway, while 1,024 pages (8 MB) hold what a small month reads again and again. Sorts
// past 16 MB go to the temporary folder at no cost measured; with 4 MB they took a fifth more
// processor time (fiscal_files_bench, a month of 20,000 notes).
constexpr app::EngineMemory kMemoriaDoMotor{1024, 16};

// The CNPJ of company `empresa`; refused when the company is not there.
QString cnpjDaEmpresa(const app::Database& conexao, int empresa) {
  QSqlQuery consulta =
      conexao.execute(QStringLiteral("select cnpj_cpf from empresa where id = ?"), {empresa});
  if (!consulta.next()) {
    throw Parada{kRecusado, QStringLiteral("Empresa %1 não encontrada.").arg(empresa)};
  }
  return consulta.value(0).toString();
}

// The CNPJ of company `empresa` that file `tipo` carries in its first record (0000 of either EFD,
// Sintegra's record 10); refused, before anything is written, when the company has none: a file
// of CNPJ 0 is no company's, and the next run could not tell it as this one's.
QString cnpjDoArquivo(const app::Database& conexao, int empresa, Tipo tipo) {
  QString cnpj = cnpjDaEmpresa(conexao, empresa).trimmed();
  const bool semCnpj =
      std::none_of(cnpj.begin(), cnpj.end(), [](QChar c) { return c.isDigit() && c != u'0'; });
  if (!semCnpj) return cnpj;
  throw Parada{kRecusado,
               QStringLiteral("A empresa %1 não tem CNPJ, e %2 o leva no registro %3: nada foi "
                              "gravado. Informe o CNPJ na seção [EMPRESA] do arquivo da empresa e "
                              "grave-o com emissor-criabanco --pasta PASTA --empresa ARQUIVO.ini "
                              "--id-empresa %1.")
                   .arg(empresa)
                   .arg(nomeDoTipo(tipo),
                        tipo == Tipo::sintegra ? QStringLiteral("10") : QStringLiteral("0000"))};
}

// The main connection from the [DADOS] section of `config`: PATH (relative to the file's folder),
// USUARIO and SENHA; a local database file must exist.
void conecta(app::Database& conexao, const std::filesystem::path& config) {
  const fiscal::IniStore ini = fiscal::IniStore::fromFile(config);
  const QString caminho = QString::fromStdString(ini.readString("DADOS", "PATH", ""));
  if (caminho.trimmed().isEmpty()) {
    throw Parada{kFalhou, QStringLiteral("O PATH do banco de dados está vazio em %1.")
                              .arg(QString::fromStdString(config.string()))};
  }
  const QString banco = app::resolveDatabasePath(caminho, config.parent_path());
  const app::ConnectionSettings conexaoDoBanco{
      banco, QString::fromStdString(ini.readString("DADOS", "USUARIO", "SYSDBA")),
      QString::fromStdString(ini.readString("DADOS", "SENHA", ""))};
  const auto naoEncontrado = [&] {
    return Parada{kFalhou,
                  QStringLiteral("Banco de dados não encontrado: %1. Verifique o PATH em %2.")
                      .arg(banco, QString::fromStdString(config.string()))};
  };
  if (!app::isServerPath(banco)) {
    // A file missing with the copy of an upgrade that did not finish beside it gets the copy back.
    if (app::databaseMissing(conexaoDoBanco)) throw naoEncontrado();
    // The folder's firebird.conf, as the program reads it: the window may hold the database.
    app::prepareEmbeddedEngine(app::defaultEngineStateDir(), config.parent_path(), kMemoriaDoMotor);
  }
  try {
    // An upgrade a start cut short left is finished first, as every program's start does.
    app::openAtProgramStart(conexao, conexaoDoBanco, app::defaultSchemaDir(),
                            app::CalculaMD5Registro, mensagem, true);
  } catch (const app::ESchemaBusy& erro) {
    throw Parada{kRecusado, erro.text()};
  } catch (const app::ESchemaCopyRefused& erro) {
    throw Parada{kRecusado, erro.text()};
  } catch (const app::EUpgradeUnfinished& erro) {
    throw Parada{kRecusado, erro.text()};
  } catch (const app::EDatabaseMissing&) {
    throw naoEncontrado();
  } catch (const app::EDatabaseError& erro) {
    QString mensagem = app::connectionFailureMessage(banco, erro.text());
    // The window opens the database in the shared mode its folder's firebird.conf sets: a
    // configuration file outside that folder opens it alone.
    if (app::databaseHeldByAnotherProgram(erro.text()) &&
        !std::filesystem::exists(config.parent_path() / "firebird.conf")) {
      mensagem += QStringLiteral(
          "\nCom a janela do programa aberta, gere o arquivo com --pasta e a pasta do programa "
          "(a do firebird.conf), em vez de --config, ou feche a janela.");
    }
    throw Parada{kFalhou, mensagem};
  }
  app::gConexao = &conexao;
}

// The feeder's progress texts, one a line.
class ProgressoNoErro final : public fiscalfiles::ProgressoSPED {
 public:
  void Mensagem(const QString& texto) override { mensagem(texto); }
};

QString caractere(char32_t c) {
  return QString::fromStdString(fiscal::utf8::fromCodePoint(c)) +
         QStringLiteral(" (U+%1)").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

int empresaDe(const Linha& linha) {
  bool empresaOk = false;
  const int empresa = linha.valor("--empresa").toInt(&empresaOk);
  if (!empresaOk) {
    throw Parada{kRecusado,
                 QStringLiteral("Empresa inválida: \"%1\".").arg(linha.valor("--empresa"))};
  }
  return empresa;
}

void confereConfiguracao(const std::filesystem::path& config) {
  if (!std::filesystem::is_regular_file(config)) {
    throw Parada{kFalhou, QStringLiteral("Arquivo de configuração não encontrado: %1.")
                              .arg(QString::fromStdString(config.string()))};
  }
}

// The accountant of company `empresa`, the current row of CdsEmpresa; refused when missing.
void abreContador(fiscalfiles::TDmSPED& dmSped, int empresa) {
  const int contador = dmSped.CdsEmpresa.fieldByName(QStringLiteral("IDCONTADOR")).asInteger();
  if (!dmSped.Dados_Contador(contador)) {
    throw Parada{
        kRecusado,
        QStringLiteral("Contador da empresa %1 não encontrado (IDCONTADOR %2). Informe-o na "
                       "seção [CONTADOR] do arquivo da empresa e grave-o com "
                       "emissor-criabanco --pasta PASTA --empresa ARQUIVO.ini.")
            .arg(empresa)
            .arg(contador)};
  }
}

// The company and its accountant, both refused when missing.
void abreEmpresa(fiscalfiles::TDmSPED& dmSped, int empresa) {
  if (!dmSped.Dados_Empresa(empresa)) {
    throw Parada{kRecusado, QStringLiteral("Empresa %1 não encontrada.").arg(empresa)};
  }
  abreContador(dmSped, empresa);
}

// Every establishment of the legal entity whose head office is company `empresa`, and the head
// office's accountant. Asked for a branch, refused naming the head office's --empresa.
void abrePessoaJuridica(fiscalfiles::TDmSPED& dmSped, const app::Database& conexao, int empresa) {
  const std::optional<fiscalfiles::PessoaJuridica> pessoa =
      fiscalfiles::PessoaJuridicaDaEmpresa(conexao, empresa);
  if (!pessoa) throw Parada{kRecusado, QStringLiteral("Empresa %1 não encontrada.").arg(empresa)};
  const QString cnpj = cnpjDaEmpresa(conexao, empresa).trimmed();
  if (pessoa->cnpjRepetido) {
    const auto [primeira, segunda] = *pessoa->cnpjRepetido;
    throw Parada{
        kRecusado,
        QStringLiteral("As empresas %1 e %2 têm o mesmo CNPJ (%3): um estabelecimento não pode "
                       "ser declarado duas vezes na EFD-Contribuições da pessoa jurídica, e nada "
                       "foi gravado. Corrija o CNPJ da que estiver errada no arquivo da empresa e "
                       "grave-o com emissor-criabanco --pasta PASTA --empresa ARQUIVO.ini "
                       "--id-empresa N (N o número dela: %1 ou %2).")
            .arg(primeira)
            .arg(segunda)
            .arg(cnpjDaEmpresa(conexao, primeira).trimmed())};
  }
  if (!pessoa->matriz) {
    throw Parada{
        kRecusado,
        QStringLiteral("A empresa %1 (CNPJ %2) é um estabelecimento de uma pessoa jurídica cuja "
                       "matriz (o CNPJ de mesma raiz com o número 0001) não está cadastrada neste "
                       "banco: a EFD-Contribuições é uma só para a pessoa jurídica, gerada para a "
                       "matriz com os documentos de todos os estabelecimentos, e nada foi "
                       "gravado. Gere-a para a matriz, cadastrada como uma empresa do programa "
                       "junto com as suas filiais.")
            .arg(empresa)
            .arg(cnpj)};
  }
  if (*pessoa->matriz != empresa) {
    throw Parada{
        kRecusado,
        QStringLiteral("A empresa %1 (CNPJ %2) é uma filial da empresa %3 (CNPJ %4): a "
                       "EFD-Contribuições é uma só para a pessoa jurídica, gerada para a matriz "
                       "com os documentos de todos os estabelecimentos. Gere-a com --empresa %3.")
            .arg(empresa)
            .arg(cnpj)
            .arg(*pessoa->matriz)
            .arg(cnpjDaEmpresa(conexao, *pessoa->matriz).trimmed())};
  }
  if (!dmSped.Dados_PessoaJuridica(*pessoa)) {
    throw Parada{kRecusado, QStringLiteral("Empresa %1 não encontrada.").arg(empresa)};
  }
  abreContador(dmSped, empresa);
}

// The SPED file written to `saida`, its replaced characters told, then its name and line count.
template <typename ArquivoSped>
void grava(ArquivoSped& sped, const std::filesystem::path& saida) {
  try {
    sped.SaveFileTXT(saida);
  } catch (const std::filesystem::filesystem_error& erro) {
    throw naoGravou(saida, erro.code());
  }

  for (const auto& aviso : sped.Avisos()) {
    mensagem(QStringLiteral("Caractere fora do ISO 8859-1 gravado como \"?\": linha %1, registro "
                            "%2, campo %3, %4")
                 .arg(aviso.linha)
                 .arg(QString::fromStdString(aviso.registro), QString::fromStdString(aviso.campo),
                      caractere(aviso.caractere)));
  }
  std::cout << "arquivo=" << saida.string() << "\nlinhas=" << sped.Linhas() << std::endl;
}

int efd(const Linha& linha) {
  const std::filesystem::path config =
      std::filesystem::absolute(linha.valor("--config").toStdString());
  const int empresa = empresaDe(linha);
  conferePeriodo(linha, linha.hoje);
  const fiscal::DateTime de = data(linha, "--de");
  const fiscal::DateTime ate = data(linha, "--ate");
  const fiscal::DateTime inventario =
      linha.valor("--inventario").isEmpty() ? ate : data(linha, "--inventario");
  const std::filesystem::path saida = linha.valor("--saida").toStdString();
  confereConfiguracao(config);

  app::Database conexao(QStringLiteral("ConexaoDBX"));
  conecta(conexao, config);
  // Every statement of the file runs in this one transaction: without it each statement starts
  // and commits one of its own, a synchronous write of the database file every time.
  app::Transaction leitura(conexao);
  app::gIDEmpresa = empresa;
  app::ConsoleDialogService dialogs(std::cerr);
  fiscal::sped::TFiscalSPEDFiscal sped;
  fiscal::sped::TFiscalSPEDPisCofins spedPisCofins;
  fiscalfiles::TDmSPED dmSped(conexao, config.parent_path(), sped, spedPisCofins, dialogs);
  dmSped.LeIni(config);
  const QString cnpj = cnpjDoArquivo(conexao, empresa, Tipo::efd);
  abreEmpresa(dmSped, empresa);
  confereSaida(saida, Tipo::efd, cnpj, dia(linha, "--de"), dia(linha, "--ate"));

  sped.DT_INI = de;
  sped.DT_FIN = ate;
  fiscalfiles::TSPED_EFD& efd = *dmSped.oSpedEFD;
  ProgressoNoErro progresso;
  if (linha.marcada("--progresso")) efd.sProgresso = &progresso;
  efd.sNotasEntrada = linha.marcada("--entradas");
  efd.sCodRecUF = dmSped.sCodRecUF;
  efd.sDatasReferenciadas = datasReferenciadas(linha);
  app::ClientDataSet cdsInventario;
  app::ClientDataSet cdsUFST;
  fiscalfiles::TSPED_EFD::CriaCdsInventario(cdsInventario);
  fiscalfiles::TSPED_EFD::CriaCdsUFST(cdsUFST);
  efd.DadosBloco_0(cdsInventario, cdsUFST, dmSped.CdsEmpresa, dmSped.CdsContabil, de, ate,
                   QString::number(empresa), linha.marcada("--bloco-g"), linha.marcada("--bloco-h"),
                   dmSped.sCOD_VER, dmSped.sPERFIL, dmSped.sINDICADOR, dmSped.sCOD_FIN,
                   linha.marcada("--bens-consumo"), inventario, dmSped.sClasEstabInd);
  const QString codEmp = QString::number(empresa);
  efd.DadosBloco_C(cdsUFST, dmSped.sNOTA, dmSped.sBUF_NOTA, codEmp, de, ate,
                   linha.marcada("--verifica-st-ipi"), linha.marcada("--indice-despesas"),
                   dmSped.sPERFIL);
  efd.DadosBloco_D();
  efd.DadosBloco_E(cdsUFST, de, ate, dmSped.sCodRec, codEmp, dmSped.sTruncado, dmSped.sINDICADOR);
  efd.DadosBloco_G(de, ate, codEmp);
  efd.DadosBloco_H(cdsInventario, linha.marcada("--bloco-h"), de, ate);
  efd.DadosBloco_1(de, ate);
  efd.DadosBloco_9();
  leitura.commit();
  grava(sped, saida);
  return kConcluido;
}

// The EFD-Contribuições of the month: blocks 0, A, C, D, F, M, 1 and 9 with the [SPEDPC] and
// [REGIME_APURACAO] settings; a rectifying file with --retificadora and the receipt it replaces.
// The file is the legal entity's: written for its head office, with every establishment's
// documents.
int contribuicoes(const Linha& linha) {
  const std::filesystem::path config =
      std::filesystem::absolute(linha.valor("--config").toStdString());
  const int empresa = empresaDe(linha);
  conferePeriodo(linha, linha.hoje);
  const fiscal::DateTime de = data(linha, "--de");
  const fiscal::DateTime ate = data(linha, "--ate");
  const std::filesystem::path saida = linha.valor("--saida").toStdString();
  const bool retificadora = linha.valores.count(QStringLiteral("--retificadora")) != 0;
  // The receipt of the file replaced, as the authority wrote it: 41 characters, upper case.
  const QString recibo = linha.valor("--retificadora").trimmed().toUpper();
  if (retificadora && recibo.isEmpty()) {
    throw Parada{kRecusado, QStringLiteral("Informe o recibo do arquivo retificado em "
                                           "--retificadora.")};
  }
  if (retificadora && recibo.size() != 41) {
    throw Parada{
        kRecusado,
        QStringLiteral("O recibo do arquivo retificado tem %1 caracteres: \"%2\". O recibo "
                       "tem 41 caracteres.")
            .arg(recibo.size())
            .arg(recibo)};
  }
  confereConfiguracao(config);

  app::Database conexao(QStringLiteral("ConexaoDBX"));
  conecta(conexao, config);
  // Every statement of the file runs in this one transaction: without it each statement starts
  // and commits one of its own, a synchronous write of the database file every time.
  app::Transaction leitura(conexao);
  app::gIDEmpresa = empresa;
  app::ConsoleDialogService dialogs(std::cerr);
  fiscal::sped::TFiscalSPEDFiscal spedFiscal;
  fiscal::sped::TFiscalSPEDPisCofins sped;
  fiscalfiles::TDmSPED dmSped(conexao, config.parent_path(), spedFiscal, sped, dialogs);
  dmSped.LeIni(config);
  const QString cnpj = cnpjDoArquivo(conexao, empresa, Tipo::contribuicoes);
  abrePessoaJuridica(dmSped, conexao, empresa);
  confereSaida(saida, Tipo::contribuicoes, cnpj, dia(linha, "--de"), dia(linha, "--ate"));
  // A company of the Simples Nacional files none whatever its incidence: said before the
  // incidence is asked, which its company file does not take.
  if (const auto recusa = app::recusaPeloRegime(
          conexao, empresa, app::DocumentoDoRegime::efdContribuicoes, config.parent_path()))
    throw Parada{kRecusado, *recusa};
  // A first start no longer writes the incidence, and an earlier one's 0 without its mark is no
  // choice: a file whose block M would follow a default nobody chose is refused before it is
  // written, as a customer's return is.
  if (!dmSped.sIncidenciaInformada) {
    throw Parada{kRecusado,
                 QStringLiteral("A incidência do PIS e da COFINS da empresa (INCIDENCIA da seção "
                                "[REGIME_APURACAO] de %1) não foi informada: ela decide a apuração "
                                "do arquivo, e nada foi gravado. Um INCIDENCIA=0 que uma versão "
                                "anterior gravou na primeira abertura não vale como informado. "
                                "%2.")
                     .arg(QString::fromStdString(config.string()), app::ondeInformarIncidencia())};
  }

  sped.DT_INI = de;
  sped.DT_FIN = ate;
  fiscalfiles::TSPED_PC& pc = *dmSped.oSpedPC;
  pc.sNotasEntrada = linha.marcada("--entradas");
  pc.sEscrituracaoIndividual = linha.marcada("--individual");
  const int regime = dmSped.sEscrApur;
  pc.DadosBlocoPC_0(dmSped.CdsEmpresa, dmSped.CdsContabil, de, ate, dmSped.sCOD_VERPC,
                    dmSped.sSitEspecial, dmSped.sIndicadorPC, retificadora ? 1 : 0, recibo,
                    QString::number(empresa), dmSped.sIncidencia, dmSped.sAproCred,
                    dmSped.sContrApur, regime);
  pc.DadosBlocoPC_A(dmSped.CdsEmpresa, de, ate, empresa);
  pc.DadosBlocoPC_C(dmSped.CdsEmpresa, de, ate, empresa, regime,
                    linha.marcada("--verifica-st-ipi"));
  pc.DadosBlocoPC_D();
  pc.DadosBlocoPC_F(dmSped.CdsEmpresa, de, ate, empresa, regime);
  pc.DadosBlocoPC_M();
  pc.DadosBlocoPC_1(dmSped.CdsEmpresa, de, ate, regime);
  pc.DadosBlocoPC_9();
  leitura.commit();
  // What the file could not carry as the law asks, for the operator to see to.
  for (const QString& aviso : pc.Avisos())
    mensagem(aviso);
  grava(sped, saida);
  return kConcluido;
}

// The Sintegra file: the writer's by default, the records written as text with --texto.
int sintegra(const Linha& linha) {
  const std::filesystem::path config =
      std::filesystem::absolute(linha.valor("--config").toStdString());
  fiscalfiles::OpcoesSintegra opcoes;
  opcoes.empresa = empresaDe(linha);
  conferePeriodo(linha, linha.hoje);
  opcoes.de = data(linha, "--de");
  opcoes.ate = data(linha, "--ate");
  if (!linha.valor("--inventario").isEmpty()) opcoes.inventario = data(linha, "--inventario");
  opcoes.saida = linha.valor("--saida").toStdString();
  // Record 10's codes, each one character of its list.
  const auto codigo = [&](const char* opcao, const QString& padrao, const QStringList& validos) {
    QString valor =
        linha.valores.count(QString::fromUtf8(opcao)) != 0 ? linha.valor(opcao) : padrao;
    if (!validos.contains(valor)) {
      throw Parada{kRecusado,
                   QStringLiteral("Código inválido em %1: \"%2\" (use %3).")
                       .arg(QString::fromUtf8(opcao), valor, validos.join(QStringLiteral(", ")))};
    }
    return valor;
  };
  const QStringList umDoisTres{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
  opcoes.convenio = codigo("--convenio", QStringLiteral("3"), umDoisTres);
  opcoes.natureza = codigo("--natureza", QStringLiteral("3"), umDoisTres);
  opcoes.finalidade =
      codigo("--finalidade", QStringLiteral("1"), umDoisTres + QStringList{QStringLiteral("5")});
  opcoes.registros60D = linha.marcada("--60d");
  opcoes.registros60I = linha.marcada("--60i");
  opcoes.registros60R = linha.marcada("--60r");
  opcoes.texto = linha.marcada("--texto");
  confereConfiguracao(config);

  app::Database conexao(QStringLiteral("ConexaoDBX"));
  conecta(conexao, config);
  // Every statement of the file runs in this one transaction: without it each statement starts
  // and commits one of its own, a synchronous write of the database file every time.
  app::Transaction leitura(conexao);
  confereSaida(opcoes.saida, Tipo::sintegra, cnpjDoArquivo(conexao, opcoes.empresa, Tipo::sintegra),
               dia(linha, "--de"), dia(linha, "--ate"));
  app::ConsoleDialogService dialogs(std::cerr);
  fiscalfiles::ResultadoSintegra resultado;
  try {
    resultado = fiscalfiles::GravaArquivoSintegra(conexao, config.parent_path(), dialogs, opcoes);
    leitura.commit();
  } catch (const std::filesystem::filesystem_error& erro) {
    throw naoGravou(opcoes.saida, erro.code());
  }
  for (const QString& aviso : resultado.avisos)
    mensagem(aviso);
  std::cout << "arquivo=" << opcoes.saida.string() << "\nlinhas=" << resultado.linhas << std::endl;
  return kConcluido;
}

// The sub-commands, each with its options; a new file kind is a new row.
const SubComando kSubComandos[] = {
    {"efd",
     "efd [--pasta DIR | --config ARQ] --empresa N --de dd/mm/aaaa --ate dd/mm/aaaa\n"
     "      --saida ARQ [--inventario dd/mm/aaaa] [--entradas] [--bloco-g] [--bloco-h]\n"
     "      [--bens-consumo] [--verifica-st-ipi] [--indice-despesas] [--progresso]\n"
     "      [--datas-referenciadas CHAVE=dd/mm/aaaa[,CHAVE=dd/mm/aaaa...]]",
     {QStringLiteral("--empresa"), QStringLiteral("--de"), QStringLiteral("--ate"),
      QStringLiteral("--saida"), QStringLiteral("--inventario"),
      QStringLiteral("--datas-referenciadas")},
     {QStringLiteral("--entradas"), QStringLiteral("--bloco-g"), QStringLiteral("--bloco-h"),
      QStringLiteral("--bens-consumo"), QStringLiteral("--verifica-st-ipi"),
      QStringLiteral("--indice-despesas"), QStringLiteral("--progresso")},
     {QStringLiteral("--empresa"), QStringLiteral("--de"), QStringLiteral("--ate"),
      QStringLiteral("--saida")},
     &efd},
    {"contribuicoes",
     "contribuicoes [--pasta DIR | --config ARQ] --empresa N --de dd/mm/aaaa\n"
     "      --ate dd/mm/aaaa --saida ARQ [--entradas] [--verifica-st-ipi] [--individual]\n"
     "      [--retificadora RECIBO]",
     {QStringLiteral("--empresa"), QStringLiteral("--de"), QStringLiteral("--ate"),
      QStringLiteral("--saida"), QStringLiteral("--retificadora")},
     {QStringLiteral("--entradas"), QStringLiteral("--verifica-st-ipi"),
      QStringLiteral("--individual")},
     {QStringLiteral("--empresa"), QStringLiteral("--de"), QStringLiteral("--ate"),
      QStringLiteral("--saida")},
     &contribuicoes},
    {"sintegra",
     "sintegra [--pasta DIR | --config ARQ] --empresa N --de dd/mm/aaaa --ate dd/mm/aaaa\n"
     "      --saida ARQ [--convenio 3] [--natureza 3] [--finalidade 1] [--60d] [--60i] [--60r]\n"
     "      [--inventario dd/mm/aaaa] [--texto]",
     {QStringLiteral("--empresa"), QStringLiteral("--de"), QStringLiteral("--ate"),
      QStringLiteral("--saida"), QStringLiteral("--convenio"), QStringLiteral("--natureza"),
      QStringLiteral("--finalidade"), QStringLiteral("--inventario")},
     {QStringLiteral("--60d"), QStringLiteral("--60i"), QStringLiteral("--60r"),
      QStringLiteral("--texto")},
     {QStringLiteral("--empresa"), QStringLiteral("--de"), QStringLiteral("--ate"),
      QStringLiteral("--saida")},
     &sintegra},
};

int uso(int codigo = kFalhou) {
  std::string texto = "uso: emissor-sped COMANDO [OPÇÕES]\n";
  for (const SubComando& comando : kSubComandos)
    texto += std::string("  ") + comando.uso + "\n";
  texto +=
      "  todos: [--inicio-atividade] [--encerramento] [--relogio dd/mm/aaaa]\n"
      "  o período é um mês inteiro que já terminou; --inicio-atividade: o primeiro mês da\n"
      "  empresa, que começa depois do dia 1; --encerramento: o último, que termina antes do fim\n";
  std::fputs(texto.c_str(), stderr);
  return codigo;
}

}  // namespace

int main(int argc, char* argv[]) {
  const fiscal::LibraryScope library;
  const QCoreApplication application(argc, argv);
  const QStringList argumentos = QCoreApplication::arguments().mid(1);
  if (argumentos.isEmpty()) return uso();
  const SubComando* comando = nullptr;
  for (const SubComando& candidato : kSubComandos)
    if (argumentos[0] == QString::fromUtf8(candidato.nome)) comando = &candidato;
  if (comando == nullptr) return uso();

  // The configuration file, as every sub-command takes it: the program folder's (--pasta), a
  // file of its own (--config), or the one beside the program.
  const QStringList configuracao{QStringLiteral("--pasta"), QStringLiteral("--config"),
                                 QStringLiteral("--relogio")};
  const QStringList marcasDoPeriodo{QStringLiteral("--inicio-atividade"),
                                    QStringLiteral("--encerramento")};
  Linha linha;
  for (qsizetype i = 1; i < argumentos.size(); ++i) {
    const QString& argumento = argumentos[i];
    if (comando->marcas.contains(argumento) || marcasDoPeriodo.contains(argumento)) {
      linha.marcas.insert(argumento);
    } else if ((comando->opcoes.contains(argumento) || configuracao.contains(argumento)) &&
               i + 1 < argumentos.size()) {
      linha.valores[argumento] = argumentos[++i];
    } else {
      return uso();
    }
  }
  for (const QString& obrigatoria : comando->obrigatorias) {
    if (linha.valores.count(obrigatoria) == 0) {
      static const std::map<QString, QString> kOQueE{
          {QStringLiteral("--empresa"), QStringLiteral("o código da empresa")},
          {QStringLiteral("--de"), QStringLiteral("o primeiro dia do período")},
          {QStringLiteral("--ate"), QStringLiteral("o último dia do período")},
          {QStringLiteral("--saida"), QStringLiteral("o arquivo a gravar")}};
      const auto oQue = kOQueE.find(obrigatoria);
      mensagem(oQue == kOQueE.end()
                   ? QStringLiteral("Falta a opção %1.").arg(obrigatoria)
                   : QStringLiteral("Falta a opção %1 (%2).").arg(obrigatoria, oQue->second));
      return uso(kRecusado);
    }
  }
  if (linha.valores.count(QStringLiteral("--pasta")) != 0) {
    if (linha.valores.count(QStringLiteral("--config")) != 0) return uso();
    linha.valores[QStringLiteral("--config")] =
        linha.valor("--pasta") + QStringLiteral("/config.ini");
  } else if (linha.valores.count(QStringLiteral("--config")) == 0) {
    linha.valores[QStringLiteral("--config")] =
        QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
  }

  try {
    linha.hoje = linha.valores.count(QStringLiteral("--relogio")) != 0 ? dia(linha, "--relogio")
                                                                       : QDate::currentDate();
    return comando->executa(linha);
  } catch (const Parada& parada) {
    mensagem(parada.texto);
    return parada.codigo;
  } catch (const fiscalfiles::EParametroSPED& erro) {
    mensagem(erro.texto());
    return kRecusado;
  } catch (const fiscalfiles::EDadoSPED& erro) {
    mensagem(erro.texto());
    return kRecusado;
  } catch (const fiscal::sped::ESpedFiscal& erro) {
    mensagem(QString::fromUtf8(erro.what()));
    return kRecusado;
  } catch (const fiscal::sintegra::ESintegra& erro) {
    mensagem(QString::fromUtf8(erro.what()));
    return kRecusado;
  } catch (const app::EArquivoTexto& erro) {
    mensagem(QString::fromUtf8(erro.what()));
    return kFalhou;
  } catch (const app::EAbort&) {
    return kFalhou;  // the message was shown already
  } catch (const app::EDatabaseError& erro) {
    mensagem(QStringLiteral("Erro no banco de dados: ") + erro.text());
    return kFalhou;
  } catch (const std::filesystem::filesystem_error& erro) {
    mensagem(QStringLiteral("Erro no arquivo %1: %2.")
                 .arg(QString::fromStdString(erro.path1().string()),
                      erroDoSistema(erro.code(), erro.path1())));
    return kFalhou;
  } catch (const std::exception& erro) {
    mensagem(QStringLiteral("Erro: ") + QString::fromUtf8(erro.what()));
    return kFalhou;
  }
}
