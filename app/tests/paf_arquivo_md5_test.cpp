// The EAD signer and the signed list of the program's files, checked against openssl and md5sum.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/devices/fiscal_ead.h"
#include "app/modules/paf_arquivo_md5.h"
#include "app/routines/record_digest.h"
#include "app/tests/chave_ead_teste.h"
#include "app/tools/sem_ponto_de_venda.h"
#include "fiscal/base/text/cp1252.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The waits asked for, without waiting.
class EsperaAnotada final : public fiscal::Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) const override { esperas.push_back(duration); }
  mutable std::vector<std::chrono::milliseconds> esperas;
};

std::string md5sum(const fs::path& arquivo) {
  const auto resultado = testsupport::runCommand({"md5sum", arquivo.string()});
  EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  std::string digest = resultado.output.substr(0, 32);
  std::transform(digest.begin(), digest.end(), digest.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return digest;
}

// "Verified OK" when the EAD record that ends `arquivo` is the signature, by the test key, of
// every byte before it (openssl dgst -md5 -verify).
std::string verificaEAD(const fs::path& arquivo, const fs::path& pasta) {
  const std::string conteudo = testsupport::readFile(arquivo);
  // "EAD" and 256 digits end the file (the digits may spell "EAD" too).
  if (conteudo.size() < 259 || conteudo.compare(conteudo.size() - 259, 3, "EAD") != 0)
    return "sem EAD";
  const std::size_t ead = conteudo.size() - 259;
  std::string assinatura;
  for (std::size_t i = ead + 3; i + 1 < conteudo.size(); i += 2)
    assinatura.push_back(static_cast<char>(std::stoi(conteudo.substr(i, 2), nullptr, 16)));
  testsupport::writeFile(pasta / "corpo.bin", conteudo.substr(0, ead));
  testsupport::writeFile(pasta / "assinatura.bin", assinatura);
  testsupport::writeFile(pasta / "chave.pem", apptest::chaveEADTeste());
  const auto publica =
      testsupport::runCommand({"openssl", "pkey", "-in", (pasta / "chave.pem").string(), "-pubout",
                               "-out", (pasta / "publica.pem").string()});
  EXPECT_EQ(publica.exitCode, 0) << publica.errors;
  const auto verificacao = testsupport::runCommand(
      {"openssl", "dgst", "-md5", "-verify", (pasta / "publica.pem").string(), "-signature",
       (pasta / "assinatura.bin").string(), (pasta / "corpo.bin").string()});
  return verificacao.output + verificacao.errors;
}

app::TFiscalEAD assinadorDeTeste() {
  app::TFiscalEAD ead;
  ead.OnGetChavePrivada = [](std::string& chave) { chave = apptest::chaveEADTeste(); };
  return ead;
}

TEST(TFiscalEAD, AppendsTheSignatureOfEveryByteBeforeIt) {
  const struct {
    const char* nome;
    std::string conteudo;
    bool remover;
    std::string corpo;  // what the signature covers
  } casos[] = {
      {"ends with CR LF", "N1\r\nN9\r\n", false, "N1\r\nN9\r\n"},
      {"without a line end", "N1\r\nN9", false, "N1\r\nN9\r\n"},
      {"ends with a bare LF", "N1\nN9\n", false, "N1\nN9\n"},
      {"empty", "", false, "\r\n"},
      {"an old EAD kept", "N1\r\nEAD00\r\n", false, "N1\r\nEAD00\r\n"},
      {"an old EAD removed", "N1\r\nEAD00", true, "N1\r\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::TempDir pasta;
    const fs::path arquivo = pasta / "arquivo.txt";
    testsupport::writeFile(arquivo, c.conteudo);
    app::TFiscalEAD ead = assinadorDeTeste();
    const std::string assinatura = ead.AssinarArquivoComEAD(arquivo.string(), c.remover);
    EXPECT_EQ(assinatura.size(), 256u);
    EXPECT_EQ(assinatura.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(arquivo), c.corpo + "EAD" + assinatura);
    EXPECT_THAT(verificaEAD(arquivo, pasta.path()), HasSubstr("Verified OK"));
  }
}

TEST(TFiscalEAD, RefusesAMissingFileOrKey) {
  testsupport::TempDir pasta;
  const std::string ausente = (pasta / "nada.txt").string();
  app::TFiscalEAD comChave = assinadorDeTeste();
  EXPECT_THAT([&] { comChave.AssinarArquivoComEAD(ausente, false); },
              ThrowsMessage<app::EFiscalEAD>("Arquivo: " + ausente + " não encontrado!"));

  testsupport::writeFile(pasta / "lista.txt", "N1\r\n");
  app::TFiscalEAD semChave;
  semChave.OnGetChavePrivada = [](std::string& chave) { chave.clear(); };
  EXPECT_THAT([&] { semChave.AssinarArquivoComEAD((pasta / "lista.txt").string(), false); },
              ThrowsMessage<app::EFiscalEAD>("Chave privada do EAD não encontrada!"));
  app::TFiscalEAD chaveInvalida;
  chaveInvalida.OnGetChavePrivada = [](std::string& chave) { chave = "não é uma chave"; };
  EXPECT_THROW(chaveInvalida.AssinarArquivoComEAD((pasta / "lista.txt").string(), false),
               app::EFiscalEAD);
  EXPECT_EQ(testsupport::readFile(pasta / "lista.txt"), "N1\r\n");  // untouched
}

// The technical data as the dataset of the main data module holds them.
class DadosTecnicos {
 public:
  DadosTecnicos() {
    for (const char* nome :
         {"CNPJ", "INSCEST", "INSCMUN", "EMPRESA", "NR_LAUDO_TECNICO", "DENOMINACAO", "VERSAO"})
      cds.addFieldDef(q(nome), app::TFieldType::ftString, 100);
    cds.createDataSet();
  }
  void linha(std::initializer_list<std::pair<const char*, const char*>> valores) {
    cds.append();
    for (const auto& [nome, valor] : valores)
      cds.fieldByName(q(nome)).setAsString(q(valor));
    cds.post();
  }
  app::ClientDataSet cds;
};

void arquivo(const fs::path& caminho, const std::string& conteudo, bool executavel) {
  testsupport::writeFile(caminho, conteudo);
  fs::permissions(caminho,
                  executavel ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                             : fs::perms::owner_read | fs::perms::owner_write);
}

// The lines of an annotated golden file: every line that does not start with "#".
std::vector<std::string> linhasEsperadas(const fs::path& golden) {
  std::vector<std::string> linhas;
  std::string linha;
  for (const char c : testsupport::readFile(golden)) {
    if (c != '\n') {
      linha += c;
      continue;
    }
    if (linha.rfind('#', 0) != 0) linhas.push_back(linha);
    linha.clear();
  }
  return linhas;
}

TEST(ArqMD5, ListsTheProgramsThenTheLibrariesAndSignsTheList) {
  testsupport::TempDir pasta;
  // As long as the name field: written whole.
  const std::string longoExecutavel = "ferramenta_de_conferencia_dos_arquivos_do_programa";
  const std::string longaBiblioteca = "libconferencia_de_arquivos_do_programa_fiscal.so.1";
  ASSERT_EQ(longoExecutavel.size(), 50u);
  ASSERT_EQ(longaBiblioteca.size(), 50u);
  arquivo(pasta / "emissor-nfe", "o programa\n", true);
  arquivo(pasta / longoExecutavel, "a ferramenta\n", true);
  arquivo(pasta / "libpaf.so", "uma biblioteca\n", true);  // a library even with execute bit
  arquivo(pasta / longaBiblioteca, "outra biblioteca\n", false);
  arquivo(pasta / "dados.txt", "não é programa\n", false);
  fs::create_directory(pasta / "Relatorios");
  arquivo(pasta / "ArqMD5.txt", "lista antiga\n", true);

  DadosTecnicos dados;
  dados.linha({{"CNPJ", "12.345.678/0001-95"},
               {"INSCEST", "123.456.789.110"},
               {"INSCMUN", "98765"},
               {"EMPRESA", "SOFTWARE DE ANÁLISE FISCAL LTDA"},
               {"NR_LAUDO_TECNICO", "LAUDO-0001-2024"},
               {"DENOMINACAO", "EMISSOR DE NFE"},
               {"VERSAO", "4.0.0"}});
  app::TFiscalEAD ead = assinadorDeTeste();
  const EsperaAnotada espera;
  const QString digest = app::GeraArquivoMD5(pasta.path(), dados.cds, ead, espera, {});

  const fs::path lista = pasta / "ArqMD5.txt";
  EXPECT_EQ(digest.toStdString(), md5sum(lista));
  EXPECT_EQ(espera.esperas,
            std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)});
  EXPECT_THAT(verificaEAD(lista, pasta.path()), HasSubstr("Verified OK"));

  const std::string bytes = testsupport::readFile(lista);
  EXPECT_NE(bytes.find("AN\xC1LISE"), std::string::npos);  // Windows-1252
  const std::size_t ead_ = bytes.rfind("\r\nEAD");
  ASSERT_NE(ead_, std::string::npos);
  EXPECT_EQ(bytes.size(), ead_ + 5 + 256);  // no line break after the signature
  std::vector<std::string> linhas;
  const std::string texto = fiscal::cp1252ToUtf8(bytes.substr(0, ead_ + 2));
  for (std::size_t inicio = 0; inicio < texto.size();) {
    const std::size_t fim = texto.find("\r\n", inicio);
    linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }
  EXPECT_EQ(linhas, linhasEsperadas(testsupport::testDataDir() / "paf" / "ArqMD5.txt"));
  // Each N3 digest is md5sum's.
  for (const auto& [nome, linha] : {std::pair{"emissor-nfe", 3},
                                    {longoExecutavel.c_str(), 4},
                                    {longaBiblioteca.c_str(), 5},
                                    {"libpaf.so", 6}}) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(linhas.at(static_cast<std::size_t>(linha) - 1).substr(52), md5sum(pasta / nome));
  }
}

// The lines of the list before its EAD record, without their CR LF.
std::vector<std::string> linhasDaLista(const fs::path& lista) {
  const std::string bytes = testsupport::readFile(lista);
  std::vector<std::string> linhas;
  for (std::size_t inicio = 0; inicio < bytes.size();) {
    const std::size_t fim = bytes.find("\r\n", inicio);
    if (fim == std::string::npos) break;  // the EAD record
    linhas.push_back(bytes.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }
  return linhas;
}

// Every run reads every listed file, so each N3 digest is that of the file as it is now, whatever
// its size and time say (a file copied over with its old time kept) and whatever a record of the
// files left by an earlier version says. A run that would sign the very list that stands keeps
// it: no wait, the same digest. A change of what the list says (a file's contents, a file added
// or removed, the technical data) writes and signs it again with its new digest; a list edited or
// removed is written again as it was.
TEST(ArqMD5, TheStandingListIsKeptUntilWhatItListsChanges) {
  const auto antigo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const struct {
    const char* nome;
    std::function<void(const fs::path&, DadosTecnicos&)> muda;
    bool reescrita;
    bool outroDigest;  // the digest of the list changes
  } casos[] = {
      {"nothing changed", [](const fs::path&, DadosTecnicos&) {}, false, false},
      {"a program rebuilt",
       [&](const fs::path& p, DadosTecnicos&) {
         arquivo(p / "emissor-nfe", "o programa, versão nova\n", true);
         fs::last_write_time(p / "emissor-nfe", antigo + std::chrono::minutes(5));
       },
       true, true},
      {"a program touched, its contents the same",
       [&](const fs::path& p, DadosTecnicos&) {
         fs::last_write_time(p / "emissor-nfe", antigo + std::chrono::minutes(5));
       },
       false, false},
      {"contents changed behind the same size and time",
       [&](const fs::path& p, DadosTecnicos&) {
         arquivo(p / "emissor-nfe", "O PROGRAMA\n", true);
         fs::last_write_time(p / "emissor-nfe", antigo);
       },
       true, true},
      // What an earlier version kept beside the list: "<size> <time> <MD5> <name>" a line.
      {"a record of the files whose line for a program was edited",
       [&](const fs::path& p, DadosTecnicos&) {
         testsupport::writeFile(
             p / "ArqMD5.cache",
             std::to_string(fs::file_size(p / "emissor-nfe")) + " " +
                 std::to_string(fs::last_write_time(p / "emissor-nfe").time_since_epoch().count()) +
                 " " + std::string(32, '0') + " emissor-nfe\n");
       },
       false, false},
      {"a library added",
       [&](const fs::path& p, DadosTecnicos&) {
         arquivo(p / "libnova.so", "outra biblioteca\n", false);
         fs::last_write_time(p / "libnova.so", antigo);
       },
       true, true},
      {"a library removed", [](const fs::path& p, DadosTecnicos&) { fs::remove(p / "libpaf.so"); },
       true, true},
      {"the technical data changed",
       [](const fs::path&, DadosTecnicos& d) {
         d.cds.edit();
         d.cds.fieldByName(q("VERSAO")).setAsString(q("4.0.1"));
         d.cds.post();
       },
       true, true},
      {"the list edited",
       [](const fs::path& p, DadosTecnicos&) {
         std::string lista = testsupport::readFile(p / "ArqMD5.txt");
         lista[4] = '9';
         testsupport::writeFile(p / "ArqMD5.txt", lista);
       },
       true, false},
      {"the list removed", [](const fs::path& p, DadosTecnicos&) { fs::remove(p / "ArqMD5.txt"); },
       true, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::TempDir pasta;
    arquivo(pasta / "emissor-nfe", "o programa\n", true);
    arquivo(pasta / "libpaf.so", "uma biblioteca\n", false);
    for (const char* nome : {"emissor-nfe", "libpaf.so"})
      fs::last_write_time(pasta / nome, antigo);
    DadosTecnicos dados;
    dados.linha({{"CNPJ", "12345678000195"}, {"VERSAO", "4.0.0"}});
    app::TFiscalEAD ead = assinadorDeTeste();
    const EsperaAnotada primeira;
    const QString antes = app::GeraArquivoMD5(pasta.path(), dados.cds, ead, primeira, {});
    ASSERT_EQ(primeira.esperas.size(), 1u);
    const std::string listaAntes = testsupport::readFile(pasta / "ArqMD5.txt");

    c.muda(pasta.path(), dados);
    const EsperaAnotada segunda;
    const QString depois = app::GeraArquivoMD5(pasta.path(), dados.cds, ead, segunda, {});
    const fs::path lista = pasta / "ArqMD5.txt";
    EXPECT_EQ(depois.toStdString(), md5sum(lista));
    EXPECT_THAT(verificaEAD(lista, pasta.path()), HasSubstr("Verified OK"));
    EXPECT_EQ(segunda.esperas.size(), c.reescrita ? 1u : 0u);
    EXPECT_EQ(depois != antes, c.outroDigest);
    if (!c.outroDigest) {
      EXPECT_EQ(testsupport::readFile(lista), listaAntes);
    }
    // Each N3 digest is that of the file as it is now.
    for (const std::string& linha : linhasDaLista(lista)) {
      if (linha.rfind("N3", 0) != 0) continue;
      const std::string nome = linha.substr(2, linha.find(' ') - 2);
      EXPECT_EQ(linha.substr(52), md5sum(pasta / nome)) << nome;
    }
  }
}

// The name field of an N3 line without its blanks.
std::string nomeDaLinha(const std::string& linha) {
  const std::string campo = linha.substr(2, 50);
  return campo.substr(0, campo.find_last_not_of(' ') + 1);
}

// Each N3 line names one regular file exactly as the folder has it. An entry the list cannot
// name so is left out and named in a message (the bytes that are no text, and control
// characters, as "\xNN"), and the trailer counts the lines there are.
TEST(ArqMD5, EachLineNamesOneFileExactlyOrTheEntryIsLeftOutAndNamed) {
  const std::string cauda = "_dos_arquivos_do_programa_fiscal_de_conferencia.so";
  const std::string longo = "ferramenta_de_conferencia_dos_arquivos_do_programa_fiscal_01";
  std::string longoMaiusculo = longo;
  std::transform(longo.begin(), longo.end(), longoMaiusculo.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // 55 characters; upper case would make "ß" two letters.
  const std::string comEszett =
      "verificador_ferramenta_da_stra\xC3\x9F"
      "e_do_programa_fiscal_001";
  // 50 characters in 52 bytes: the field holds it whole.
  const std::string cinquentaAcentuados =
      "verificacao_dos_arquivos_do_programa_fiscal_a\xC3\xA7\xC3\xA3o_1";
  const std::string cinquentaEUm = "verificacao_dos_arquivos_do_programa_fiscal_versao1";
  ASSERT_EQ(cauda.size(), 50u);
  ASSERT_EQ(q(comEszett.c_str()).size(), 55);
  ASSERT_EQ(q(cinquentaAcentuados.c_str()).size(), 50);
  ASSERT_EQ(cinquentaEUm.size(), 51u);
  const std::string longoDemais =
      " da pasta do programa tem o nome com mais de 50 caracteres, que a lista ArqMD5.txt não "
      "comporta, e ficou fora dela";
  const auto executavel = [](const fs::path& caminho) { arquivo(caminho, "um programa\n", true); };
  const auto biblioteca = [](const fs::path& caminho) {
    arquivo(caminho, "uma biblioteca\n", false);
  };
  const std::string injetado =
      "x\r\nN3falso" + std::string(41, ' ') + "00000000000000000000000000000000";

  const struct {
    const char* nome;
    std::function<void(const fs::path&)> prepara;
    std::vector<std::string> listados;  // after "emissor-nfe", which every folder holds
    std::vector<std::string> avisos;    // a text of each message, in order
  } casos[] = {
      {"a line break and a control character in names",
       [&](const fs::path& p) {
         executavel(p / injetado);
         biblioteca(p / "lib\x1A.so");
       },
       {},
       {"O arquivo \"x\\x0D\\x0AN3falso",
        "\"lib\\x1A.so\" da pasta do programa tem caracteres "
        "de controle no nome e ficou fora da lista ArqMD5.txt"}},
      {"two names that are not UTF-8",
       [&](const fs::path& p) {
         executavel(p / "lat\xE3o");
         executavel(p / "lat\xF5o");
       },
       {},
       {"O arquivo \"lat\\xE3o\" da pasta do programa tem no nome caracteres que a lista "
        "ArqMD5.txt não pode escrever",
        "\"lat\\xF5o\""}},
      {"a character the code page lacks",
       [&](const fs::path& p) { executavel(p / "ferramenta-\xC5\x81"); },
       {},
       {"\"ferramenta-\xC5\x81\" da pasta do programa tem no nome caracteres"}},
      {"names of 50 characters and of 51",
       [&](const fs::path& p) {
         executavel(p / cinquentaAcentuados);
         biblioteca(p / ("lib" + cauda.substr(3)));
         executavel(p / cinquentaEUm);
       },
       {cinquentaAcentuados, "lib" + cauda.substr(3)},
       {"\"" + cinquentaEUm + "\"" + longoDemais}},
      {"a long program name that upper case would make longer",
       [&](const fs::path& p) { executavel(p / comEszett); },
       {},
       {"\"" + comEszett + "\"" + longoDemais}},
      {"a name ending in a blank beside the same name without it",
       [&](const fs::path& p) {
         executavel(p / "trail");
         executavel(p / "trail ");
       },
       {"trail"},
       {"O arquivo \"trail \" da pasta do programa tem o nome terminado em espaço"}},
      // Cut to their last 50 characters, each would name the other, or no file at all.
      {"two long libraries with the same last 50 characters",
       [&](const fs::path& p) {
         biblioteca(p / ("liba" + cauda));
         biblioteca(p / ("libb" + cauda));
         biblioteca(p / cauda);
       },
       {cauda},
       {"\"liba" + cauda + "\"" + longoDemais, "\"libb" + cauda + "\"" + longoDemais}},
      {"two long program names alike once upper-cased",
       [&](const fs::path& p) {
         executavel(p / longo);
         executavel(p / longoMaiusculo);
         executavel(p / "outro");
       },
       {"outro"},
       {"\"" + longoMaiusculo + "\"" + longoDemais, "\"" + longo + "\"" + longoDemais}},
      // Gone a moment later, renamed over the file they replace.
      {"what the installation and this program leave while they replace files",
       [&](const fs::path& p) {
         executavel(p / ".emissor-nfe.instalando");
         biblioteca(p / ".libpaf.so.1.instalando");
         biblioteca(p / "libpaf.so.1.~4242-0");
         executavel(p / "ArqMD5.txt.~4242-1");
         executavel(p / "programa.~antigo");
       },
       {"programa.~antigo"},
       {}},
      {"a symbolic link to a program",
       [&](const fs::path& p) { fs::create_symlink("emissor-nfe", p / "atalho"); },
       {},
       {"O link simbólico \"atalho\" da pasta do programa ficou fora da lista ArqMD5.txt"}},
      {"a library link beside its library",
       [&](const fs::path& p) {
         biblioteca(p / "libpaf.so.1");
         fs::create_symlink("libpaf.so.1", p / "libpaf.so");
       },
       {"libpaf.so.1"},
       {"O link simbólico \"libpaf.so\""}},
      {"a dangling library link",
       [&](const fs::path& p) { fs::create_symlink(p / "nao-existe.so", p / "libx.so"); },
       {},
       {"O link simbólico \"libx.so\""}},
      {"a folder named like a library",
       [&](const fs::path& p) { fs::create_directory(p / "libpasta.so"); },
       {},
       {"A pasta \"libpasta.so\", dentro da pasta do programa, tem nome de biblioteca"}},
      // Opened for reading, a pipe would wait for a writer for ever.
      {"a pipe named like a library",
       [&](const fs::path& p) { ASSERT_EQ(::mkfifo((p / "libfila.so").c_str(), 0644), 0); },
       {},
       {"O item \"libfila.so\" da pasta do programa não é um arquivo comum"}},
      {"data beside the programs",
       [&](const fs::path& p) {
         fs::create_directory(p / "Dados");
         fs::create_directory_symlink(p / "Dados", p / "Copia");
         arquivo(p / "dados.txt", "dados\n", false);
         fs::create_symlink("dados.txt", p / "leia-me.txt");
       },
       {},
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::TempDir pasta;
    executavel(pasta / "emissor-nfe");
    c.prepara(pasta.path());
    DadosTecnicos dados;
    app::TFiscalEAD ead = assinadorDeTeste();
    const EsperaAnotada espera;
    std::vector<std::string> avisos;
    const QString digest =
        app::GeraArquivoMD5(pasta.path(), dados.cds, ead, espera,
                            [&](const QString& aviso) { avisos.push_back(aviso.toStdString()); });

    const fs::path lista = pasta / "ArqMD5.txt";
    EXPECT_EQ(digest.toStdString(), md5sum(lista));
    EXPECT_THAT(verificaEAD(lista, pasta.path()), HasSubstr("Verified OK"));
    std::vector<std::string> listados;
    std::vector<std::string> esperados = {"emissor-nfe"};
    esperados.insert(esperados.end(), c.listados.begin(), c.listados.end());
    const std::vector<std::string> linhas = linhasDaLista(lista);
    for (const std::string& linha : linhas) {
      if (linha.rfind("N3", 0) != 0) continue;
      listados.push_back(fiscal::cp1252ToUtf8(nomeDaLinha(linha)));
      EXPECT_EQ(linha.substr(52), md5sum(pasta / listados.back())) << listados.back();
    }
    EXPECT_EQ(listados, esperados);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas.back().substr(30),
              QString::number(esperados.size()).rightJustified(6, u'0').toStdString());
    std::vector<::testing::Matcher<std::string>> avisosEsperados;
    for (const std::string& aviso : c.avisos)
      avisosEsperados.push_back(HasSubstr(aviso));
    EXPECT_THAT(avisos, ::testing::ElementsAreArray(avisosEsperados));
  }
}

TEST(ArqMD5, WithoutTechnicalDataTheFieldsAreEmpty) {
  testsupport::TempDir pasta;
  DadosTecnicos semLinha;
  app::TFiscalEAD ead = assinadorDeTeste();
  const EsperaAnotada espera;
  app::GeraArquivoMD5(pasta.path(), semLinha.cds, ead, espera, {});
  const std::string texto = testsupport::readFile(pasta / "ArqMD5.txt");
  EXPECT_EQ(texto.substr(0, texto.find("EAD")), "N1" + std::string(14, '0') + std::string(78, ' ') +
                                                    "\r\n" + "N2" + std::string(70, ' ') + "\r\n" +
                                                    "N9" + std::string(14, '0') +
                                                    std::string(14, ' ') + "000000\r\n");
}

// Another terminal writes the list while this one is writing it: the list either terminal leaves
// is signed once, by the key, over the lines as they stand.
TEST(ArqMD5, AListWrittenByTwoTerminalsAtOnceIsSignedOnce) {
  testsupport::TempDir pasta;
  arquivo(pasta / "emissor-nfe", "o programa\n", true);
  DadosTecnicos dados;
  dados.linha({{"CNPJ", "12345678000195"}, {"VERSAO", "4.0.0"}});
  app::TFiscalEAD ead = assinadorDeTeste();

  // The wait of this terminal is when the other one writes its list.
  class OutroTerminal final : public fiscal::Sleeper {
   public:
    OutroTerminal(const fs::path& pasta, DadosTecnicos& dados, app::TFiscalEAD& ead)
        : pasta_(pasta), dados_(dados), ead_(ead) {}
    void sleep(std::chrono::milliseconds) const override {
      const EsperaAnotada semEspera;
      app::GeraArquivoMD5(pasta_, dados_.cds, ead_, semEspera, {});
    }

   private:
    fs::path pasta_;
    DadosTecnicos& dados_;
    app::TFiscalEAD& ead_;
  };
  const OutroTerminal outro(pasta.path(), dados, ead);
  const QString digest = app::GeraArquivoMD5(pasta.path(), dados.cds, ead, outro, {});

  const fs::path lista = pasta / "ArqMD5.txt";
  EXPECT_EQ(digest.toStdString(), md5sum(lista));
  EXPECT_THAT(verificaEAD(lista, pasta.path()), HasSubstr("Verified OK"));
  const std::string bytes = testsupport::readFile(lista);
  const std::size_t ead_ = bytes.find("\r\nEAD");
  EXPECT_EQ(ead_, bytes.rfind("\r\nEAD"));  // signed once
  EXPECT_EQ(bytes.size(), ead_ + 5 + 256);
}

// A list that cannot be made leaves the standing one as it was, signature and all: the notes
// of the terminals that read it meanwhile still name a signed list.
TEST(ArqMD5, AFailedBuildKeepsTheStandingListAndItsSignature) {
  const struct {
    const char* nome;
    bool comChave;
    std::function<void(const fs::path&)> lido;
    ::testing::Matcher<std::function<void()>> falha;
    bool soSemSuperusuario = false;  // the superuser reads any file
  } casos[] = {
      {"a program that cannot be read",
       true,
       {},
       ThrowsMessage<app::EArquivoMD5>(HasSubstr("o arquivo emissor-nfe não pôde ser lido")),
       true},
      {"a program that changes at every reading", true,
       [](const fs::path& caminho) {
         testsupport::writeFile(caminho, testsupport::readFile(caminho) + "x");
       },
       ThrowsMessage<app::EArquivoMD5>(HasSubstr("o arquivo emissor-nfe mudou enquanto era lido"))},
      {"no key", false, {}, ThrowsMessage<app::EFiscalEAD>("Chave privada do EAD não encontrada!")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.soSemSuperusuario && ::geteuid() == 0) continue;
    testsupport::TempDir pasta;
    arquivo(pasta / "emissor-nfe", "o programa\n", true);
    DadosTecnicos dados;
    dados.linha({{"CNPJ", "12345678000195"}, {"VERSAO", "4.0.0"}});
    app::TFiscalEAD ead = assinadorDeTeste();
    const EsperaAnotada espera;
    app::GeraArquivoMD5(pasta.path(), dados.cds, ead, espera, {});
    const fs::path lista = pasta / "ArqMD5.txt";
    const std::string antes = testsupport::readFile(lista);

    // The program rebuilt: the list would change, and cannot be made.
    arquivo(pasta / "emissor-nfe", "o programa, versão nova\n", true);
    if (c.soSemSuperusuario) fs::permissions(pasta / "emissor-nfe", fs::perms::owner_exec);
    app::TFiscalEAD semChave;
    app::TFiscalEAD& assinador = c.comChave ? ead : semChave;
    EXPECT_THAT(
        [&] { app::GeraArquivoMD5(pasta.path(), dados.cds, assinador, espera, {}, c.lido); },
        c.falha);
    ASSERT_TRUE(fs::exists(lista));
    EXPECT_EQ(testsupport::readFile(lista), antes);
    EXPECT_THAT(verificaEAD(lista, pasta.path()), HasSubstr("Verified OK"));
  }
}

// A program rewritten, replaced or removed while its digest is taken (an installation or a copy
// running beside the start) is read again, so that its line has the digest of the file that is
// there, never one of a mixture of both versions; a file gone is not listed.
TEST(ArqMD5, AFileThatChangesWhileItIsReadIsReadAgain) {
  const auto antigo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const struct {
    const char* nome;
    std::function<void(const fs::path&, int)> muda;  // at each reading of emissor-nfe (from 1)
    int leituras;
    std::vector<std::string> listados;
  } casos[] = {
      {"left alone", [](const fs::path&, int) {}, 2, {"emissor-nfe", "libpaf.so"}},
      {"rewritten in place, its size changed",
       [](const fs::path& p, int leitura) {
         if (leitura == 1) testsupport::writeFile(p, "o programa, versão nova\n");
       },
       3,
       {"emissor-nfe", "libpaf.so"}},
      {"rewritten in place with the same size, a later time",
       [&](const fs::path& p, int leitura) {
         if (leitura != 1) return;
         testsupport::writeFile(p, "O PROGRAMA\n");
         fs::last_write_time(p, antigo + std::chrono::minutes(1));
       },
       3,
       {"emissor-nfe", "libpaf.so"}},
      {"replaced by a new file renamed over it",
       [](const fs::path& p, int leitura) {
         if (leitura != 1) return;
         const fs::path novo = p.parent_path() / ".emissor-nfe.instalando";
         arquivo(novo, "O PROGRAMA\n", true);
         fs::last_write_time(novo, fs::last_write_time(p));
         fs::rename(novo, p);
       },
       3,
       {"emissor-nfe", "libpaf.so"}},
      {"changed at its first two readings",
       [](const fs::path& p, int leitura) {
         if (leitura <= 2) testsupport::writeFile(p, testsupport::readFile(p) + "x");
       },
       4,
       {"emissor-nfe", "libpaf.so"}},
      {"removed", [](const fs::path& p, int) { fs::remove(p); }, 1, {"libpaf.so"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::TempDir pasta;
    arquivo(pasta / "emissor-nfe", "o programa\n", true);
    arquivo(pasta / "libpaf.so", "uma biblioteca\n", false);
    fs::last_write_time(pasta / "emissor-nfe", antigo);
    DadosTecnicos dados;
    app::TFiscalEAD ead = assinadorDeTeste();
    const EsperaAnotada espera;
    int leituras = 0;
    const QString digest =
        app::GeraArquivoMD5(pasta.path(), dados.cds, ead, espera, {}, [&](const fs::path& caminho) {
          if (caminho.filename() == "emissor-nfe") c.muda(caminho, ++leituras);
        });

    EXPECT_EQ(leituras, c.leituras);
    const fs::path lista = pasta / "ArqMD5.txt";
    EXPECT_EQ(digest.toStdString(), md5sum(lista));
    std::vector<std::string> listados;
    const std::vector<std::string> linhas = linhasDaLista(lista);
    for (const std::string& linha : linhas) {
      if (linha.rfind("N3", 0) != 0) continue;
      listados.push_back(nomeDaLinha(linha));
      EXPECT_EQ(linha.substr(52), md5sum(pasta / listados.back())) << listados.back();
    }
    EXPECT_EQ(listados, c.listados);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas.back().substr(30),
              QString::number(c.listados.size()).rightJustified(6, u'0').toStdString());
  }
}

// A file rewritten in place with the same size within one tick of the clock looks the same before
// and after a reading that may hold part of each version: such a reading is never signed, since
// a digest is taken only when two readings agree, and a file whose readings never agree is refused
// by name.
TEST(ArqMD5, AReadingThatMixesTwoVersionsIsNeverSigned) {
  const std::string mistura1 = "11111111111111111111111111111111";
  const std::string mistura2 = "22222222222222222222222222222222";
  const struct {
    const char* nome;
    std::vector<std::string> misturas;  // what the first readings of emissor-nfe see
    bool todas = false;                 // a different mixture at every reading
    int leituras;
  } casos[] = {
      {"a mixture at the first reading", {mistura1}, false, 3},
      {"two different mixtures, then the file", {mistura1, mistura2}, false, 4},
      {"the file, a mixture, then the file", {"", mistura1}, false, 4},
      {"a different mixture at every reading", {}, true, 5},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::TempDir pasta;
    arquivo(pasta / "emissor-nfe", "o programa\n", true);
    arquivo(pasta / "libpaf.so", "uma biblioteca\n", false);
    DadosTecnicos dados;
    app::TFiscalEAD ead = assinadorDeTeste();
    const EsperaAnotada espera;
    int leituras = 0;
    // A mixture is as long as the file: only its digest tells it.
    const app::LeituraArquivoMD5 le = [&](const fs::path& caminho) {
      if (caminho.filename() != "emissor-nfe") return app::MD5ArquivoLido(caminho.string());
      const auto leitura = static_cast<std::size_t>(leituras++);
      const std::uintmax_t tamanho = fs::file_size(caminho);
      if (c.todas)
        return app::LeituraMD5{std::string(32, static_cast<char>('A' + leitura)), tamanho};
      if (leitura < c.misturas.size() && !c.misturas[leitura].empty())
        return app::LeituraMD5{c.misturas[leitura], tamanho};
      return app::MD5ArquivoLido(caminho.string());
    };
    const fs::path lista = pasta / "ArqMD5.txt";
    const auto gera = [&] {
      return app::GeraArquivoMD5(pasta.path(), dados.cds, ead, espera, {}, {}, le);
    };
    if (c.todas) {
      EXPECT_THAT(gera, ThrowsMessage<app::EArquivoMD5>(
                            HasSubstr("o arquivo emissor-nfe mudou enquanto era lido")));
      EXPECT_FALSE(fs::exists(lista));
    } else {
      const QString digest = gera();
      EXPECT_EQ(digest.toStdString(), md5sum(lista));
      const std::vector<std::string> linhas = linhasDaLista(lista);
      ASSERT_GE(linhas.size(), 3U);
      EXPECT_EQ(nomeDaLinha(linhas[2]), "emissor-nfe");
      EXPECT_EQ(linhas[2].substr(52), md5sum(pasta / "emissor-nfe"));
    }
    EXPECT_EQ(leituras, c.leituras);
  }
}

// A program copied over in two writes a moment apart (an install writing block by block): between
// them the file stands still, half of each version, its times those of the first write. Two
// readings there agree and the file looks the same before and after each: the list waits until
// the file's times stand a tick of the clock away, so the second write moves them and the reading
// is done again; the line names the new version, never the mixture. The list's clock starts at
// the first write and the second comes during the first wait, whatever the machine's load.
TEST(ArqMD5, AFileWrittenInStepsIsNeverSignedBetweenThem) {
  testsupport::TempDir pasta;
  const std::string antigo(4096, 'a');
  const std::string novo(4096, 'b');
  const fs::path programa = pasta / "emissor-nfe";
  arquivo(programa, antigo, true);
  arquivo(pasta / "libpaf.so", "uma biblioteca\n", false);
  DadosTecnicos dados;
  app::TFiscalEAD ead = assinadorDeTeste();
  const EsperaAnotada espera;
  // Half of the new version on the file in place; the later of its times once written.
  const auto escreve = [&](std::size_t de) {
    const int f = ::open(programa.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(f, 0);
    EXPECT_EQ(::pwrite(f, novo.data() + de, 2048, static_cast<off_t>(de)), 2048);
    ::close(f);
    struct stat tempos {};
    EXPECT_EQ(::lstat(programa.c_str(), &tempos), 0);
    const auto depois = [](const struct timespec& a, const struct timespec& b) {
      return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    return depois(tempos.st_ctim, tempos.st_mtim) ? tempos.st_ctim : tempos.st_mtim;
  };
  struct timespec agora = escreve(0);
  int esperas = 0;
  app::DefineRelogioDaListaParaTestes(
      app::RelogioDaLista{[&] { return agora; },
                          [&](std::chrono::nanoseconds duracao) {
                            if (esperas++ == 0) {
                              agora = escreve(2048);
                              return;
                            }
                            const long long ns = agora.tv_nsec + duracao.count();
                            agora.tv_sec += static_cast<time_t>(ns / 1000000000);
                            agora.tv_nsec = static_cast<long>(ns % 1000000000);
                          }});
  const struct Restaura {
    ~Restaura() { app::DefineRelogioDaListaParaTestes(std::nullopt); }
  } restaura;
  const QString digest = app::GeraArquivoMD5(pasta.path(), dados.cds, ead, espera, {});
  EXPECT_GE(esperas, 2);
  const std::vector<std::string> linhas = linhasDaLista(pasta / "ArqMD5.txt");
  ASSERT_GE(linhas.size(), 3U);
  EXPECT_EQ(nomeDaLinha(linhas[2]), "emissor-nfe");
  EXPECT_EQ(linhas[2].substr(52), app::MD5Bytes(novo));
  EXPECT_EQ(digest.toStdString(), md5sum(pasta / "ArqMD5.txt"));
}

// A file whose times never stand a tick from the clock (a clock that stands still, or a file
// written again at every look) is waited for ten seconds of the list's clock in all, then refused
// by name: the waits end on their own sum, not on the machine's clock, which the list's test
// clock never moves.
TEST(ArqMD5, TheWaitForAFilesTimesIsBounded) {
  testsupport::TempDir pasta;
  const fs::path programa = pasta / "emissor-nfe";
  arquivo(programa, "o programa\n", true);
  struct stat tempos {};
  ASSERT_EQ(::lstat(programa.c_str(), &tempos), 0);
  const struct timespec parado = tempos.st_mtim;
  std::chrono::nanoseconds esperado(0);
  int esperas = 0;
  app::DefineRelogioDaListaParaTestes(app::RelogioDaLista{[&] { return parado; },
                                                          [&](std::chrono::nanoseconds duracao) {
                                                            esperado += duracao;
                                                            // Ended by hand when the bound is not
                                                            // kept: the test fails below instead of
                                                            // hanging.
                                                            if (++esperas > 100000)
                                                              throw std::runtime_error(
                                                                  "a espera não terminou");
                                                          }});
  const struct Restaura {
    ~Restaura() { app::DefineRelogioDaListaParaTestes(std::nullopt); }
  } restaura;
  DadosTecnicos dados;
  app::TFiscalEAD ead = assinadorDeTeste();
  const EsperaAnotada espera;
  EXPECT_THAT(
      [&] { app::GeraArquivoMD5(pasta.path(), dados.cds, ead, espera, {}); },
      ThrowsMessage<app::EArquivoMD5>(HasSubstr("o arquivo emissor-nfe mudou enquanto era lido")));
  EXPECT_EQ(esperado, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(pasta / "ArqMD5.txt"));
}

// A file truncated and written again in place within one tick of the clock looks the same before
// and after a reading that found it empty or half written: such a reading, fewer bytes than the
// file holds, never counts, however many agree, and a file never read whole is refused by name.
TEST(ArqMD5, AReadingOfFewerBytesThanTheFileHoldsIsNeverSigned) {
  const std::string conteudo = "o programa, com o que ele faz\n";
  const struct {
    const char* nome;
    std::size_t curtas;  // the first readings of emissor-nfe that see only part of it
    std::size_t lidos;   // how many bytes each of them sees
    int leituras;        // 0: refused
  } casos[] = {
      {"found empty twice, then whole", 2, 0, 4},
      {"found half written twice, then whole", 2, 15, 4},
      {"found empty at every reading", 5, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::TempDir pasta;
    arquivo(pasta / "emissor-nfe", conteudo, true);
    arquivo(pasta / "libpaf.so", "uma biblioteca\n", false);
    DadosTecnicos dados;
    app::TFiscalEAD ead = assinadorDeTeste();
    const EsperaAnotada espera;
    int leituras = 0;
    const app::LeituraArquivoMD5 le = [&](const fs::path& caminho) {
      if (caminho.filename() == "emissor-nfe" && static_cast<std::size_t>(leituras++) < c.curtas)
        return app::LeituraMD5{app::MD5Bytes(conteudo.substr(0, c.lidos)), c.lidos};
      return app::MD5ArquivoLido(caminho.string());
    };
    const fs::path lista = pasta / "ArqMD5.txt";
    const auto gera = [&] {
      return app::GeraArquivoMD5(pasta.path(), dados.cds, ead, espera, {}, {}, le);
    };
    if (c.leituras == 0) {
      EXPECT_THAT(gera, ThrowsMessage<app::EArquivoMD5>(
                            HasSubstr("o arquivo emissor-nfe mudou enquanto era lido")));
      EXPECT_FALSE(fs::exists(lista));
      EXPECT_EQ(leituras, 5);
      continue;
    }
    const QString digest = gera();
    EXPECT_EQ(digest.toStdString(), md5sum(lista));
    const std::vector<std::string> linhas = linhasDaLista(lista);
    ASSERT_GE(linhas.size(), 3U);
    EXPECT_EQ(nomeDaLinha(linhas[2]), "emissor-nfe");
    EXPECT_EQ(linhas[2].substr(52), md5sum(pasta / "emissor-nfe"));
    EXPECT_EQ(leituras, c.leituras);
  }
}

// The standing list stands for the notes only as it was signed: one byte changed, its EAD record
// gone or no list at all, and it is not taken; without the key it cannot be verified.
TEST(ArqMD5, TheStandingListIsTakenOnlyWhenItsSignatureVerifies) {
  testsupport::TempDir pasta;
  arquivo(pasta / "emissor-nfe", "o programa\n", true);
  DadosTecnicos dados;
  dados.linha({{"CNPJ", "12345678000195"}, {"EMPRESA", "Emissor Ltda"}, {"VERSAO", "4.0.0"}});
  app::TFiscalEAD ead = assinadorDeTeste();
  const EsperaAnotada espera;
  const QString resumo = app::GeraArquivoMD5(pasta.path(), dados.cds, ead, espera, {});
  const fs::path lista = pasta / "ArqMD5.txt";
  const std::string assinada = testsupport::readFile(lista);
  EXPECT_EQ(app::ResumoDaListaVigente(pasta.path(), ead), resumo);

  // The EAD record is the last line (its digits may spell "EAD" too).
  const std::size_t registro = assinada.rfind('\n') + 1;
  ASSERT_EQ(assinada.compare(registro, 3, "EAD"), 0);
  std::string alterada = assinada;
  alterada[alterada.find("4.0.0")] = '5';
  const struct {
    const char* nome;
    std::optional<std::string> conteudo;  // none: no list
    const char* motivo;
  } casos[] = {
      {"a byte of the list changed", alterada, "não confere com a chave do EAD"},
      {"the EAD record gone", assinada.substr(0, registro), "não termina com a assinatura"},
      {"another signature", assinada.substr(0, registro) + "EAD" + std::string(256, '0'),
       "não confere com a chave do EAD"},
      {"digits that are not hexadecimal", assinada.substr(0, registro) + "EADXYZ",
       "não confere com a chave do EAD"},
      {"no list", std::nullopt, "não há lista assinada"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.conteudo) {
      testsupport::writeFile(lista, *c.conteudo);
    } else {
      fs::remove(lista);
    }
    EXPECT_THAT([&] { app::ResumoDaListaVigente(pasta.path(), ead); },
                ThrowsMessage<app::EArquivoMD5>(HasSubstr(c.motivo)));
  }
  testsupport::writeFile(lista, assinada);
  app::TFiscalEAD semChave;
  EXPECT_THAT([&] { app::ResumoDaListaVigente(pasta.path(), semChave); },
              ThrowsMessage<app::EFiscalEAD>("Chave privada do EAD não encontrada!"));
}

// A note never carries an empty digest: the list made now, or while it cannot be made the standing
// signed list's (the operator told why), or no note, with both reasons and what to do.
TEST(ArqMD5, ANoteCarriesTheListsDigestOrIsRefused) {
  const QString feita = q("0123456789ABCDEF0123456789ABCDEF");
  const QString vigente = q("FEDCBA9876543210FEDCBA9876543210");
  const auto falha = [](const char* texto) {
    return std::function<QString()>([texto]() -> QString { throw app::EArquivoMD5(texto); });
  };
  const auto resumo = [](const QString& valor) {
    return std::function<QString()>([valor] { return valor; });
  };
  const struct {
    const char* nome;
    QString guardado;
    std::function<QString()> gera;
    std::function<QString()> listaVigente;
    QString esperado;                   // empty: the note is refused
    std::vector<const char*> mensagem;  // in the notice, or in the refusal
  } casos[] = {
      {"a digest already made", feita, falha("não lida"), falha("não lida"), feita, {}},
      {"the list made now", {}, resumo(feita), falha("não lida"), feita, {}},
      {"a program file that will not read the same twice",
       {},
       falha("o arquivo emissor-nfe mudou enquanto era lido."),
       resumo(vigente),
       vigente,
       {"o arquivo emissor-nfe mudou enquanto era lido", "cuja assinatura foi conferida"}},
      {"neither",
       {},
       falha("Chave privada do EAD não encontrada!"),
       falha("Chave privada do EAD não encontrada!"),
       {},
       {"ArqMD5.txt", "Chave privada do EAD não encontrada!", "ChavePrivadaEAD.pem",
        "gere a nota de novo"}},
      {"a tool that makes no list", {}, {}, {}, {}, {"não faz a lista dos arquivos"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::SemPontoDeVenda paf;
    paf.setFileListDigest(c.guardado);
    paf.geraLista = c.gera;
    paf.listaVigente = c.listaVigente;
    QStringList avisos;
    const auto aviso = [&](const QString& texto) { avisos << texto; };
    QString obtido;
    QString recusa;
    try {
      obtido = app::ResumoParaNota(paf, aviso);
    } catch (const app::EArquivoMD5& erro) {
      recusa = QString::fromUtf8(erro.what());
    }
    EXPECT_EQ(obtido, c.esperado);
    EXPECT_EQ(paf.fileListDigest(), c.esperado);  // kept for the next note, or none
    const QString texto = c.esperado.isEmpty() ? recusa : avisos.join(u'\n');
    for (const char* parte : c.mensagem)
      EXPECT_THAT(texto.toStdString(), HasSubstr(parte));
    if (c.mensagem.empty()) {
      EXPECT_TRUE(avisos.isEmpty() && recusa.isEmpty());
    }
  }
}

}  // namespace
