#include "fiscalfiles/sped_efd.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "app/routines/nfe_autorizada.h"
#include "app/routines/regime_da_empresa.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscalfiles/credito_icms_entrada.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/situacao_tributaria.h"
#include "fiscalfiles/sped_efd_campos.h"
#include "fiscalfiles/sped_efd_consulta.h"

namespace fiscalfiles {

namespace {

using fiscal::sped::Registro;

// The code (COD_VER) of the one layout version the writer writes.
QString versaoImplementada() {
  return QString::fromUtf8(
      fiscal::sped::TFiscalSPEDFiscal::kVersaoLeiaute.data(),
      static_cast<qsizetype>(fiscal::sped::TFiscalSPEDFiscal::kVersaoLeiaute.size()));
}

QString dataTexto(fiscal::DateTime data) {
  return app::toQDate(data).toString(QStringLiteral("dd/MM/yyyy"));
}

std::string utf8(const QString& texto) {
  return texto.toUtf8().toStdString();
}

QString aparado(const app::Field& campo) {
  return campo.asString().trimmed();
}

// The place of a row in its documents' order: its document's number (column "documento"), then
// its own (column "linha").
using OrdemDaLinha = std::pair<std::int64_t, std::int64_t>;
OrdemDaLinha ordemDaLinha(const app::Cursor& linha) {
  return {linha.fieldByName(QStringLiteral("documento")).asLargeInt(),
          linha.fieldByName(QStringLiteral("linha")).asLargeInt()};
}

// The keys of `primeiras` in the order of their values.
std::map<OrdemDaLinha, QString> naOrdem(const std::map<QString, OrdemDaLinha>& primeiras) {
  std::map<OrdemDaLinha, QString> ordenadas;
  for (const auto& [chave, ordem] : primeiras)
    ordenadas.emplace(ordem, chave);
  return ordenadas;
}

// The integer of a municipality code; 0 when empty. A code that is not a number is refused with
// its text.
std::int64_t codigoMunicipio(const QString& texto, const char* origem) {
  const QString aparadoTexto = texto.trimmed();
  if (aparadoTexto.isEmpty()) return 0;
  bool ok = false;
  const qlonglong valor = aparadoTexto.toLongLong(&ok);
  if (!ok) {
    throw EParametroSPED(QStringLiteral("Código de município inválido em %1: \"%2\"")
                             .arg(QString::fromUtf8(origem), aparadoTexto));
  }
  return valor;
}

// The classification of an industrial establishment (0002) as written, "00" to "09" (table
// 4.5.5), from the setting's one or two digits. EParametroSPED naming the setting otherwise.
std::string classificacaoIndustrial(const QString& valor) {
  const QString texto = valor.trimmed();
  const QString chave = QStringLiteral("[SPED] CLAS_ESTAB_IND");
  if (texto.isEmpty()) {
    throw EParametroSPED(
        QStringLiteral("A classificação do estabelecimento industrial (%1) não foi informada. O "
                       "indicador de atividade industrial (INDICADOR=0) exige o registro 0002: "
                       "informe de 00 a 09 (tabela 4.5.5).")
            .arg(chave));
  }
  bool numero = false;
  const int codigo = texto.toInt(&numero);
  const bool digitos =
      std::all_of(texto.begin(), texto.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (!numero || !digitos || texto.size() > 2 || codigo > 9) {
    throw EParametroSPED(
        QStringLiteral("Classificação do estabelecimento industrial inválida (%1): \"%2\". "
                       "Informe de 00 a 09 (tabela 4.5.5).")
            .arg(chave, texto));
  }
  return fiscal::ZeroFilledInt(2, codigo);
}

}  // namespace

EParametroSPED::EParametroSPED(const QString& mensagem)
    : std::runtime_error(mensagem.toUtf8().toStdString()) {}

EDadoSPED::EDadoSPED(const QString& mensagem)
    : std::runtime_error(mensagem.toUtf8().toStdString()) {}

std::string CodigoComZeros(std::int64_t numero, int largura) {
  return fiscal::ZeroFilledInt(largura, numero);
}

namespace {

[[noreturn]] void codigoInvalido(const QString& texto, const QString& documento,
                                 const QString& coluna) {
  throw EDadoSPED(QStringLiteral("Código inválido na coluna %1 de %2: \"%3\". Corrija o cadastro "
                                 "e gere o arquivo de novo.")
                      .arg(coluna, documento, texto.trimmed()));
}

}  // namespace

QString DigitosDaColuna(const QString& texto, const QString& documento, const QString& coluna) {
  QString aparadoTexto = texto.trimmed();
  const bool digitos =
      !aparadoTexto.isEmpty() && std::all_of(aparadoTexto.begin(), aparadoTexto.end(),
                                             [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (!digitos) codigoInvalido(texto, documento, coluna);
  return aparadoTexto;
}

std::string CstIcmsDaColuna(const QString& texto, const QString& documento) {
  const QString coluna = QStringLiteral("cst");
  const QString digitos = DigitosDaColuna(texto, documento, coluna);
  if (digitos.size() == 2) return "0" + utf8(digitos);
  if (digitos.size() != 3) codigoInvalido(texto, documento, coluna);
  return utf8(digitos);
}

std::string CfopDaColuna(const QString& texto, const QString& documento) {
  const QString coluna = QStringLiteral("cfop");
  const QString digitos = DigitosDaColuna(texto, documento, coluna);
  if (digitos.size() != 4) codigoInvalido(texto, documento, coluna);
  return utf8(digitos);
}

std::string CsosnDaColuna(const QString& texto, const QString& documento, const QString& coluna) {
  const QString digitos = DigitosDaColuna(texto, documento, coluna);
  if (!EhCsosn(utf8(digitos))) {
    throw EDadoSPED(QStringLiteral("A coluna %1 de %2 traz \"%3\", que não é um código de "
                                   "situação da operação no Simples Nacional (CSOSN). Corrija o "
                                   "cadastro e gere o arquivo de novo.")
                        .arg(coluna, documento, digitos));
  }
  return utf8(digitos);
}

TSPED_EFD::TSPED_EFD(app::Database& conexao, fiscal::sped::TFiscalSPEDFiscal& sped,
                     app::DialogService& dialogs)
    : conexao_(conexao), sped_(sped), dialogs_(dialogs) {}

void TSPED_EFD::CriaCdsInventario(app::ClientDataSet& cds) {
  cds.addFieldDef(QStringLiteral("cd_produto"), app::TFieldType::ftInteger);
  cds.addFieldDef(QStringLiteral("unidade"), app::TFieldType::ftString, 6);
  cds.addFieldDef(QStringLiteral("quantidade"), app::TFieldType::ftFloat);
  cds.addFieldDef(QStringLiteral("valor"), app::TFieldType::ftFloat);
  cds.addFieldDef(QStringLiteral("total"), app::TFieldType::ftFloat);
  cds.createDataSet();
}

void TSPED_EFD::CriaCdsUFST(app::ClientDataSet& cds) {
  cds.addFieldDef(QStringLiteral("UF"), app::TFieldType::ftString, 2);
  cds.addFieldDef(QStringLiteral("RETENCAO"), app::TFieldType::ftFloat);
  cds.addFieldDef(QStringLiteral("DEVOLUCAO"), app::TFieldType::ftFloat);
  cds.addFieldDef(QStringLiteral("RESSARCIMENTO"), app::TFieldType::ftFloat);
  cds.createDataSet();
}

ProgressoSPED& TSPED_EFD::progresso() {
  static ProgressoSPED nenhum;
  return sProgresso != nullptr ? *sProgresso : nenhum;
}

void TSPED_EFD::DadosBloco_0(app::ClientDataSet& CdsInventario, app::ClientDataSet& CdsUFST,
                             app::ClientDataSet& CdsEmpresa, app::ClientDataSet& CdsContabil,
                             fiscal::DateTime Datai, fiscal::DateTime Dataf, const QString& CodEmp,
                             bool ListaBlocosG, bool ListaBlocosH, int pCOD_VER, int pPERFIL,
                             int pINDICADOR, int pCOD_FIN, bool pTipoProdBensConsumo,
                             fiscal::DateTime pDataInventario, const QString& pCLAS_ESTAB_IND) {
  // Everything the file is made with is checked before the first record.
  const QString versao = QString::fromStdString(fiscal::sped::CodigoVersaoLeiaute(pCOD_VER));
  if (versao != versaoImplementada()) {
    throw EParametroSPED(
        QStringLiteral("Versão do leiaute não implementada: %1 (COD_VER %2). Este programa gera a "
                       "versão %3 (COD_VER %4).")
            .arg(versao)
            .arg(pCOD_VER)
            .arg(versaoImplementada())
            .arg(versaoImplementada().toInt() - 1));
  }
  if (pPERFIL < 0 || pPERFIL > 2)
    throw EParametroSPED(
        QStringLiteral("Perfil inválido (PERFIL): %1. Use 0, 1 ou 2.").arg(pPERFIL));
  if (pINDICADOR < 0 || pINDICADOR > 1) {
    throw EParametroSPED(
        QStringLiteral("Indicador de atividade inválido (INDICADOR): %1. Use 0 ou 1.")
            .arg(pINDICADOR));
  }
  if (pCOD_FIN < 0 || pCOD_FIN > 1) {
    throw EParametroSPED(
        QStringLiteral("Finalidade do arquivo inválida (COD_FIN): %1. Use 0 ou 1.").arg(pCOD_FIN));
  }
  bool empresaNumerica = false;
  const int empresa = CodEmp.trimmed().toInt(&empresaNumerica);
  if (!empresaNumerica)
    throw EParametroSPED(QStringLiteral("Código de empresa inválido: \"%1\".").arg(CodEmp));
  if (const auto recusa = app::recusaPeloRegime(
          conexao_, empresa, app::DocumentoDoRegime::efdIcmsIpi, pastaDoPrograma))
    throw EParametroSPED(*recusa);
  ConferePeriodoDoArquivo(Datai, Dataf);
  const std::string classificacao =
      pINDICADOR == 0 ? classificacaoIndustrial(pCLAS_ESTAB_IND) : std::string();
  const QString municipioEmpresa =
      CdsEmpresa.fieldByName(QStringLiteral("COD_MUNICIPIO")).asString();
  const std::int64_t codMunEmpresa = codigoMunicipio(municipioEmpresa, "COD_MUNICIPIO da empresa");
  const std::int64_t codMunContador =
      codigoMunicipio(CdsContabil.fieldByName(QStringLiteral("COD_MUNICIPIO")).asString(),
                      "COD_MUNICIPIO do contador");

  // 1. The work datasets start empty.
  if (!CdsInventario.active()) CdsInventario.createDataSet();
  CdsInventario.emptyDataSet();
  if (!CdsUFST.active()) CdsUFST.createDataSet();
  CdsUFST.emptyDataSet();

  const auto empresaTexto = [&CdsEmpresa](const char* campo) {
    return aparado(CdsEmpresa.fieldByName(QString::fromUtf8(campo)));
  };
  const auto contadorTexto = [&CdsContabil](const char* campo) {
    return aparado(CdsContabil.fieldByName(QString::fromUtf8(campo)));
  };
  const auto digitos = [](const QString& texto) { return app::SomenteNumeros(utf8(texto)); };

  // 2. The opening of the file.
  Registro& r0000 = sped_.Bloco_0.Registro0000New();
  r0000.setTexto("COD_VER", utf8(versao));
  r0000.setCodigo("COD_FIN", pCOD_FIN == 0 ? fiscal::sped::raOriginal : fiscal::sped::raSubstituto);
  r0000.setTexto("NOME", utf8(empresaTexto("RAZAO_SOCIAL")));
  r0000.setTexto("CNPJ", digitos(empresaTexto("CNPJ_CPF")));
  r0000.setTexto("UF", utf8(empresaTexto("UF")));
  r0000.setTexto("IE", digitos(empresaTexto("INSCRICAO_RG")));
  r0000.setInteiro("COD_MUN", codMunEmpresa);
  r0000.setTexto("IM", utf8(empresaTexto("INSC_MUNIC")));
  r0000.setTexto("SUFRAMA", utf8(empresaTexto("COD_SUFRAMA")));
  static constexpr fiscal::sped::TPerfil perfis[] = {
      fiscal::sped::pfPerfilA, fiscal::sped::pfPerfilB, fiscal::sped::pfPerfilC};
  r0000.setCodigo("IND_PERFIL", perfis[pPERFIL]);
  r0000.setCodigo("IND_ATIV",
                  pINDICADOR == 0 ? fiscal::sped::atIndustrial : fiscal::sped::atOutros);

  // 3. Block 0 has data.
  sped_.Bloco_0.Registro0001New().setCodigo("IND_MOV", fiscal::sped::imComDados);
  if (pINDICADOR == 0) sped_.Bloco_0.Registro0002New().setTexto("CLAS_ESTAB_IND", classificacao);

  // 4. The company's complementary data.
  Registro& r0005 = sped_.Bloco_0.Registro0005New();
  r0005.setTexto("FANTASIA", utf8(empresaTexto("FANTASIA")));
  r0005.setTexto("CEP", digitos(empresaTexto("CEP")));
  r0005.setTexto("END", utf8(empresaTexto("ENDERECO")));
  r0005.setTexto("NUM", utf8(empresaTexto("NUMERO")));
  r0005.setTexto("COMPL", utf8(empresaTexto("COMPLEMENTO")));
  r0005.setTexto("BAIRRO", utf8(empresaTexto("BAIRRO")));
  r0005.setTexto("FONE", digitos(empresaTexto("TELEFONE")));
  r0005.setTexto("FAX", digitos(empresaTexto("TELEFAX")));
  r0005.setTexto("EMAIL", utf8(empresaTexto("EMAIL")));

  // 5. The accountant.
  Registro& r0100 = sped_.Bloco_0.Registro0100New();
  r0100.setTexto("NOME", utf8(contadorTexto("CONTABILIDADE")));
  r0100.setTexto("CPF", digitos(contadorTexto("CPF_CONTADOR")));
  r0100.setTexto("CRC", utf8(contadorTexto("CRC_CONTADOR")));
  r0100.setTexto("CNPJ", digitos(contadorTexto("CNPJ")));
  r0100.setTexto("CEP", digitos(contadorTexto("CEP")));
  r0100.setTexto("END", utf8(contadorTexto("ENDERECO")));
  r0100.setTexto("NUM", utf8(contadorTexto("END_NUM")));
  r0100.setTexto("COMPL", utf8(contadorTexto("END_COMPL")));
  r0100.setTexto("BAIRRO", utf8(contadorTexto("BAIRRO")));
  r0100.setTexto("FONE", digitos(contadorTexto("FONE")));
  r0100.setTexto("FAX", digitos(contadorTexto("FAX")));
  r0100.setTexto("EMAIL", utf8(contadorTexto("EMAIL")));
  r0100.setInteiro("COD_MUN", codMunContador);

  const Consulta periodo(conexao_, Datai, Dataf, empresa);

  // 6. Participants of the sales: the customers of the authorised notes, NFC-e left out.
  registraParticipantes(
      QStringLiteral("select contato.id from pedido\n"
                     "left outer join contato on contato.id = pedido.idcliente\n") +
          PedidoNoPeriodo(QStringLiteral("pedido")) +
          QStringLiteral("and NFE_AUTORIZADA(pedido.status_nfe) = 1\n"
                         "and pedido.cancelado = 'N'\n"
                         "and pedido.idempresa = :pEmpresa\n"
                         "and pedido.numero_doc is not null\n") +
          ForaDaNfce(QStringLiteral("pedido")),
      QStringLiteral("C"), periodo);

  // 7. Participants of the purchases.
  if (sNotasEntrada) {
    registraParticipantes(
        QStringLiteral("select contato.id from compras\n"
                       "left outer join contato on contato.id = compras.idfornecedor\n"
                       "where compras.data_compra >= :pDatai and compras.data_compra < :pDataFim\n"
                       "and NFE_AUTORIZADA_OU_SEM_STATUS(compras.status_nfe) = 1\n"
                       "and compras.cancelado = 'N'\n"
                       "and compras.idempresa = :pEmpresa\n"
                       "and compras.nota is not null"),
        QStringLiteral("F"), periodo);
  }

  // 8. and 9. Units and items.
  tiposDosItens_ = TiposDosItens(conexao_, Datai, Dataf, empresa);
  registraUnidades(periodo);
  registraItens(periodo);

  // 10. The inventory.
  dataInventario_ = ListaBlocosH ? pDataInventario.datePart() : fiscal::DateTime();
  if (ListaBlocosH)
    registraInventario(CdsInventario, empresa, pTipoProdBensConsumo, pDataInventario);

  // 11. Fixed assets, chart of accounts and cost centres.
  sControleBlocoG = false;
  // The assets of block G: those with an instalment, an exit or the end of their appropriation in
  // the period.
  if (ListaBlocosG) {
    std::set<std::int64_t> produtos;
    for (const BemDoCiap& bem : BensDoCiap(Datai, Dataf, empresa))
      produtos.insert(bem.produto);
    registraBens(Consulta(conexao_, InicioDoCiap(Datai), Dataf, empresa), Datai, produtos);
  }
}

void TSPED_EFD::registraParticipantes(const QString& sql, const QString& prefixo,
                                      const Consulta& periodo) {
  // The rows are read as the engine finds them: only the contacts are kept, each once, and
  // sorted here; a document without a contact first, where the engine sorts a null.
  std::set<std::int64_t> contatos;
  bool semContato = false;
  const auto linha = periodo.percorre(sql);
  for (; !linha->eof(); linha->next()) {
    const app::CursorField& id = linha->fieldByName(QStringLiteral("id"));
    if (id.isNull()) {
      semContato = true;
    } else {
      contatos.insert(id.asLargeInt());
    }
  }
  const auto registra = [&](std::int64_t id, bool cadastrado) {
    const std::string codigo = utf8(prefixo) + CodigoComZeros(id, 5);
    if (sped_.Bloco_0.Registro0150.LocalizaRegistro(codigo)) return;
    registraParticipante(
        cadastrado ? contatoDoCadastro(id).value_or(ContatoDoCadastro{}) : ContatoDoCadastro{},
        codigo);
  };
  if (semContato) registra(0, false);
  for (const std::int64_t id : contatos)
    registra(id, true);
}

std::optional<TSPED_EFD::ContatoDoCadastro> TSPED_EFD::contatoDoCadastro(std::int64_t id) {
  // Per participant: by its key (PK_CONTATO).
  app::Params params;
  params.setValue(QStringLiteral("pContato"), static_cast<qlonglong>(id));
  const app::Cursor linha(conexao_, CadastroDoParticipante(), params);
  if (linha.eof()) return std::nullopt;
  const auto texto = [&linha](const char* campo) {
    return linha.fieldByName(QString::fromUtf8(campo)).asString();
  };
  return ContatoDoCadastro{texto("nome"),       texto("cnpj_cpf"), texto("insc_rg"),
                           texto("codcidade"),  texto("endereco"), texto("num_end"),
                           texto("bairro_end"), texto("uf_end"),   texto("cod_pais")};
}

ParticipanteNoArquivo ParticipanteDoCadastro(const QString& codcidade, const QString& uf,
                                             const QString& codPais, const QString& cnpjCpf,
                                             const QString& participante,
                                             bool documentoObrigatorio) {
  const std::string documento = app::SomenteNumeros(utf8(cnpjCpf));
  const QString municipio = codcidade.trimmed();
  const bool exterior =
      municipio == QStringLiteral("9999999") || uf.trimmed().toUpper() == QStringLiteral("EX");
  ParticipanteNoArquivo resultado;
  if (exterior) {
    // Abroad: the country of the register, no municipality and no Brazilian document.
    const std::string pais = app::SomenteNumeros(utf8(codPais));
    if (pais.empty() || pais.size() > 5 || std::stoi(pais) == 0 || std::stoi(pais) == 1058) {
      throw EDadoSPED(QStringLiteral("O participante %1 está no exterior (município 9999999 ou UF "
                                     "EX) e não tem o país no cadastro (código do BACEN, outro "
                                     "que não o Brasil). Corrija o cadastro e gere o arquivo de "
                                     "novo.")
                          .arg(participante));
    }
    resultado.codPais = fiscal::ZeroFilledInt(5, std::stoi(pais));
    return resultado;
  }
  if (documento.empty() && documentoObrigatorio) {
    throw EDadoSPED(QStringLiteral("O participante %1 não tem CNPJ nem CPF no cadastro. Corrija o "
                                   "cadastro e gere o arquivo de novo.")
                        .arg(participante));
  }
  resultado.codPais = "01058";
  resultado.codMun = codigoMunicipio(municipio, "codcidade do participante");
  (documento.size() > 11 ? resultado.cnpj : resultado.cpf) = documento;
  return resultado;
}

void TSPED_EFD::registraParticipante(const ContatoDoCadastro& contato, const std::string& codigo) {
  const QString nome = contato.nome.trimmed();
  const ParticipanteNoArquivo participante =
      ParticipanteDoCadastro(contato.codcidade, contato.uf, contato.codPais, contato.cnpjCpf,
                             QStringLiteral("%1 (%2)").arg(QString::fromStdString(codigo), nome));
  Registro& r0150 = sped_.Bloco_0.Registro0150New();
  r0150.setTexto("COD_PART", codigo);
  r0150.setTexto("NOME", utf8(nome));
  r0150.setTexto("COD_PAIS", participante.codPais);
  r0150.setTexto("CNPJ", participante.cnpj);
  r0150.setTexto("CPF", participante.cpf);
  // Digits only: "ISENTO" (and any text without digits) leaves the registration empty; abroad
  // there is none.
  r0150.setTexto("IE", participante.codMun ? app::SomenteNumeros(utf8(contato.inscRg.trimmed()))
                                           : std::string());
  if (participante.codMun) {
    r0150.setInteiro("COD_MUN", *participante.codMun);
  } else {
    r0150.limpa("COD_MUN");
  }
  r0150.setTexto("SUFRAMA", "");
  r0150.setTexto("END", utf8(contato.endereco.trimmed().left(60)));
  r0150.setTexto("NUM", utf8(contato.numEnd.trimmed()));
  r0150.setTexto("COMPL", "");
  r0150.setTexto("BAIRRO", utf8(contato.bairro.trimmed()));
}

void TSPED_EFD::registraUnidade(const QString& unidade) {
  const QString texto = unidade.trimmed();
  // A row without a unit names none.
  if (texto.isEmpty() || sped_.Bloco_0.Registro0190.LocalizaRegistro(utf8(texto))) return;
  Registro& r0190 = sped_.Bloco_0.Registro0190New();
  r0190.setTexto("UNID", utf8(texto));
  r0190.setTexto("DESCR", "Descricao " + utf8(texto));
}

void TSPED_EFD::registraUnidades(const Consulta& periodo) {
  const auto status = [](const app::Cursor& linha) {
    return linha.fieldByName(QStringLiteral("status_nfe")).asString().trimmed();
  };
  const auto chave = [](const app::Cursor& linha) {
    return linha.fieldByName(QStringLiteral("chave_nfe")).asString().trimmed();
  };
  // Each source's rows are walked once, forward, in no particular order: each unit a row whose
  // test passes names is registered, the units in the order of their first rows in the documents'
  // order. Only each unit's first row is kept; the month's rows are never sorted.
  const auto unidades = [&](const QString& sql,
                            const std::function<bool(const app::Cursor&)>& usa) {
    std::map<QString, OrdemDaLinha> primeiras;
    const auto linha = periodo.percorre(sql);
    for (; !linha->eof(); linha->next()) {
      if (!usa(*linha)) continue;
      const QString unidade = linha->fieldByName(QStringLiteral("unidade")).asString().trimmed();
      if (unidade.isEmpty() || sped_.Bloco_0.Registro0190.LocalizaRegistro(utf8(unidade))) continue;
      const OrdemDaLinha ordem = ordemDaLinha(*linha);
      const auto [primeira, nova] = primeiras.try_emplace(unidade, ordem);
      if (!nova && ordem < primeira->second) primeira->second = ordem;
    }
    for (const auto& [ordem, unidade] : naOrdem(primeiras))
      registraUnidade(unidade);
  };
  const auto todas = [](const app::Cursor&) { return true; };
  if (sNotasEntrada) {
    unidades(
        QStringLiteral("select p.unidade,c.status_nfe,c.id as documento,i.id as linha\n"
                       "from compras c\n"
                       "left outer join compras_itens i on i.idcompra = c.id\n"
                       "left outer join produtos p on p.id = i.idproduto\n"
                       "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
                       "and c.cancelado = 'N'\n"
                       "and c.nota is not null\n"
                       "and c.idempresa = :pEmpresa\n"
                       "and p.unidade <> ''"),
        [&](const app::Cursor& linha) { return app::nfeAutorizadaOuSemStatus(status(linha)); });
  }
  unidades(QStringLiteral("select pr.unidade,p.status_nfe,p.chave_nfe,\n"
                          "p.id as documento,i.id as linha from pedido p\n"
                          "left outer join pedido_itens i on i.idpedido = p.id\n"
                          "left outer join produtos pr on i.idproduto = pr.id\n") +
               PedidoNoPeriodo() +
               QStringLiteral("and p.cancelado = 'N'\n"
                              "and p.numero_doc is not null\n"
                              "and p.idempresa = :pEmpresa\n"
                              "and pr.unidade <> ''\n") +
               ItemDaNota(),
           [&](const app::Cursor& linha) {
             return campos::modeloDaChave(chave(linha)) != QStringLiteral("65") &&
                    app::nfeAutorizada(status(linha)) && chave(linha).isEmpty();
           });
  unidades(QStringLiteral("select p.unidade,r.id as documento,0 as linha from registro61 r\n"
                          "left outer join produtos p on r.idproduto = p.id\n"
                          "where r.data_emissao >= :pDatai and r.data_emissao < :pDataFim\n"
                          "and r.idempresa = :pEmpresa\n"
                          "and p.unidade <> ''"),
           todas);
  unidades(QStringLiteral("select pr.unidade,p.id as documento,i.id as linha from pedido p\n"
                          "left outer join pedido_itens i on i.idpedido = p.id\n"
                          "left outer join produtos pr on i.idproduto = pr.id\n") +
               PedidoNoPeriodo() +
               QStringLiteral("and p.idempresa = :pEmpresa\n"
                              "and (p.numero_doc is not null or p.numero_doc <> '')\n"
                              "and p.modelo = '2D'\n"
                              "and p.notamanual = 'S'\n"
                              "and pr.unidade <> ''\n") +
               ItemDaNota(),
           todas);
  // The units of the fiscal coupons' items in the order of their texts; only the units are
  // sorted.
  const auto cupons = periodo.percorre(UnidadesDosCupons());
  for (; !cupons->eof(); cupons->next())
    registraUnidade(cupons->fieldByName(QStringLiteral("unidade")).asString());
}

void TSPED_EFD::registraItem(const std::string& codigo, const QString& descricao,
                             const QString& codigoBarras, const QString& unidade,
                             const QString& ncm, double aliquota) {
  Registro& r0200 = sped_.Bloco_0.Registro0200New();
  r0200.setTexto("COD_ITEM", codigo);
  r0200.setTexto("DESCR_ITEM", utf8(descricao.trimmed()));
  r0200.setTexto("COD_BARRA", utf8(codigoBarras));
  r0200.setTexto("COD_ANT_ITEM", "");
  r0200.setTexto("UNID_INV", utf8(unidade.trimmed()));
  bool numerico = false;
  const qlonglong produto = QString::fromStdString(codigo).toLongLong(&numerico);
  r0200.setCodigo("TIPO_ITEM",
                  numerico ? tiposDosItens_.tipo(produto) : fiscal::sped::tiMercadoriaRevenda);
  r0200.setTexto("COD_NCM", utf8(ncm.trimmed()));
  r0200.setTexto("EX_IPI", "");
  r0200.setTexto("COD_GEN", "");
  r0200.setTexto("COD_LST", "");
  r0200.setValor("ALIQ_ICMS", fiscal::Money::fromDouble(aliquota));
}

void TSPED_EFD::registraItens(const Consulta& periodo) {
  const auto texto = [](const app::Cursor& linha, const char* campo) {
    return linha.fieldByName(QString::fromUtf8(campo)).asString();
  };
  // A product as its first row in the documents' order describes it.
  struct PrimeiroItem {
    QString descricao, codigoBarras, unidade, ncm;
    double aliquota = 0;
  };
  // One source, its rows walked once forward in no particular order: each product a row whose
  // test passes names is registered as its first such row in the documents' order describes it,
  // unless an earlier source registered it; the products in the order of those rows. Only each
  // product's first row is kept; the month's rows are never sorted. The items are reached
  // through their document: "i.idproduto + 0" keeps the engine from also reading the whole index
  // of the items' products for every document of the period.
  const auto itens = [&](const QString& sql, const std::function<bool(const app::Cursor&)>& usa,
                         bool cupom) {
    std::map<std::int64_t, std::pair<OrdemDaLinha, PrimeiroItem>> primeiros;
    const auto linha = periodo.percorre(sql);
    for (; !linha->eof(); linha->next()) {
      if (!usa(*linha)) continue;
      const std::int64_t produto = linha->fieldByName(QStringLiteral("idproduto")).asLargeInt();
      if (sped_.Bloco_0.Registro0200.LocalizaRegistro(std::to_string(produto))) continue;
      const OrdemDaLinha ordem = ordemDaLinha(*linha);
      const auto [primeiro, novo] = primeiros.try_emplace(produto);
      if (!novo && !(ordem < primeiro->second.first)) continue;
      primeiro->second = {ordem,
                          {texto(*linha, "descricao"), cupom ? QString() : texto(*linha, "ean13"),
                           texto(*linha, "unidade"), texto(*linha, "codigo_ncm"),
                           linha->fieldByName(QStringLiteral("aliq_icms")).asFloat()}};
    }
    std::map<OrdemDaLinha, std::pair<std::int64_t, const PrimeiroItem*>> ordenados;
    for (const auto& [produto, primeiro] : primeiros)
      ordenados.emplace(primeiro.first, std::pair{produto, &primeiro.second});
    for (const auto& [ordem, item] : ordenados) {
      const PrimeiroItem& dados = *item.second;
      registraItem(std::to_string(item.first), dados.descricao, dados.codigoBarras, dados.unidade,
                   dados.ncm, dados.aliquota);
    }
  };
  const auto status = [&](const app::Cursor& linha) {
    return texto(linha, "status_nfe").trimmed();
  };
  const auto chave = [&](const app::Cursor& linha) { return texto(linha, "chave_nfe").trimmed(); };
  const auto todas = [](const app::Cursor&) { return true; };
  const QString vendas = QStringLiteral(
      "select i.idproduto,pr.unidade,i.descricao,i.ean13,\n"
      "i.aliq_icms,p.status_nfe,p.chave_nfe,\n"
      "pr.codigo_ncm,p.id as documento,i.id as linha from pedido p\n"
      "left outer join pedido_itens i on i.idpedido = p.id\n"
      "left outer join produtos pr on i.idproduto = pr.id\n");
  if (sNotasEntrada) {
    itens(
        QStringLiteral("select i.idproduto,pr.unidade,i.descricao,pr.ean13,\n"
                       "i.aliq_icms,c.status_nfe,\n"
                       "pr.codigo_ncm,c.id as documento,i.id as linha from compras c\n"
                       "left outer join compras_itens i on i.idcompra = c.id\n"
                       "left outer join produtos pr on i.idproduto = pr.id\n"
                       "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
                       "and c.cancelado = 'N'\n"
                       "and c.nota is not null\n"
                       "and c.idempresa = :pEmpresa\n"
                       "and i.idproduto + 0 > 0"),
        [&](const app::Cursor& linha) { return app::nfeAutorizadaOuSemStatus(status(linha)); },
        false);
  }
  itens(
      vendas + PedidoNoPeriodo() +
          QStringLiteral("and p.cancelado = 'N'\n"
                         "and p.numero_doc is not null\n"
                         "and p.idempresa = :pEmpresa\n"
                         "and i.idproduto + 0 > 0\n") +
          ItemDaNota(),
      [&](const app::Cursor& linha) {
        return campos::modeloDaChave(chave(linha)) != QStringLiteral("65") &&
               app::nfeAutorizada(status(linha)) && chave(linha).isEmpty();
      },
      false);
  itens(vendas + PedidoNoPeriodo() +
            QStringLiteral("and p.idempresa = :pEmpresa\n"
                           "and (p.numero_doc is not null or p.numero_doc <> '')\n"
                           "and p.modelo = '2D'\n"
                           "and p.notamanual = 'S'\n"
                           "and i.idproduto + 0 > 0\n") +
            ItemDaNota(),
        todas, false);
  itens(QStringLiteral("select r.idproduto,pr.unidade,pr.descricao,pr.ean13,\n"
                       "r.aliq_icms,pr.codigo_ncm,r.id as documento,0 as linha\n"
                       "from registro61 r\n"
                       "left outer join produtos pr on r.idproduto = pr.id\n"
                       "where r.data_emissao >= :pDatai and r.data_emissao < :pDataFim\n"
                       "and r.idempresa = :pEmpresa\n"
                       "and r.id > 0"),
        todas, false);
  itens(vendas + PedidoNoPeriodo() +
            QStringLiteral("and p.cancelado = 'N'\n"
                           "and p.coo > 0\n"
                           "and p.idempresa = :pEmpresa\n"
                           "and i.idproduto + 0 > 0\n") +
            ItemDaNota(),
        todas, true);
}

void TSPED_EFD::registraInventario(app::ClientDataSet& CdsInventario, int empresa,
                                   bool pTipoProdBensConsumo, fiscal::DateTime pDataInventario) {
  QString sql = QStringLiteral(
      "select p.id,p.unidade,p.descricao,p.codigo_ncm,\n"
      "p.aliquota_icms,e.quantidade,p.preco_compra,p.ean13\n"
      "from produtos p, estoque e\n"
      "where p.id = e.idproduto\n"
      "and e.idempresa = :pEmpresa\n");
  if (!pTipoProdBensConsumo) sql += QStringLiteral("and p.bens_consumo = 'N'\n");
  sql += QStringLiteral("order by p.id");
  app::DataSetTriplet consulta(conexao_, sql);
  consulta.Qry.params().setValue(QStringLiteral("pEmpresa"), empresa);
  consulta.reopen();
  app::ClientDataSet& cds = consulta.Cds;
  const int total = app::ContaRegistros(cds);
  progresso().Mensagem(QStringLiteral("Processando o inventário"));
  progresso().Maximo(total);
  int contador = 0;
  for (cds.first(); !cds.eof(); cds.next()) {
    const int produto = cds.fieldByName(QStringLiteral("id")).asInteger();
    const double estoque = EstoqueNaData(
        produto, empresa, cds.fieldByName(QStringLiteral("quantidade")).asFloat(), pDataInventario);
    if (estoque > 0) {
      const QString unidade = cds.fieldByName(QStringLiteral("unidade")).asString();
      registraUnidade(unidade);
      const std::string codigo = std::to_string(produto);
      if (!sped_.Bloco_0.Registro0200.LocalizaRegistro(codigo)) {
        registraItem(codigo, cds.fieldByName(QStringLiteral("descricao")).asString(),
                     cds.fieldByName(QStringLiteral("ean13")).asString(), unidade,
                     cds.fieldByName(QStringLiteral("codigo_ncm")).asString(),
                     cds.fieldByName(QStringLiteral("aliquota_icms")).asFloat());
      }
      GravaInventario(CdsInventario, produto,
                      cds.fieldByName(QStringLiteral("preco_compra")).asFloat(), estoque, unidade);
    }
    ++contador;
    progresso().Mensagem(QStringLiteral("Processando o inventário:") +
                         QString::fromStdString(CodigoComZeros(contador, 6)) + u'/' +
                         QString::fromStdString(CodigoComZeros(total, 6)));
    progresso().Posicao(contador);
    progresso().ProcessaMensagens();
  }
}

void TSPED_EFD::registraBens(const Consulta& periodo, fiscal::DateTime Datai,
                             const std::set<std::int64_t>& produtos) {
  // The items of `periodo`'s purchases for the fixed assets (EntradaDoAtivo: a classification
  // that appropriates their ICMS, or CFOP x551, x406), of the purchases block C declares.
  const auto bens =
      periodo.abre(QStringLiteral("select i.idproduto,i.descricao,\n"
                                  "p.bens_consumo,p.prod_componente,\n"
                                  "p.idprodprincipal,conta.codigo as conta,c.idcentrocusto,\n"
                                  "p.prod_finalidade,p.vidautil_meses from compras c\n"
                                  "left outer join classificacao x on c.id_classificacao = x.id\n"
                                  "left outer join planoconta conta on conta.id = c.idplanoconta\n"
                                  "left outer join compras_itens i on i.idcompra = c.id\n"
                                  "left outer join produtos p on i.idproduto = p.id\n"
                                  "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
                                  "and c.cancelado = 'N'\n"
                                  "and c.nota is not null\n"
                                  "and c.idempresa = :pEmpresa\n"
                                  "and NFE_AUTORIZADA_OU_SEM_STATUS(c.status_nfe) = 1\n"
                                  "and x.apropriar_icms_ap in ('N', 'S')\n"
                                  "and ") +
                   QString::fromStdString(EntradaDoAtivoSql("x.apropriar_icms_ap", "i.cfop")) +
                   QStringLiteral("\n"
                                  "and i.idproduto is not null\n"
                                  "order by c.id,i.id"));
  app::ClientDataSet& cds = bens->Cds;
  const auto campo = [&cds](const char* nome) -> app::Field& {
    return cds.fieldByName(QString::fromUtf8(nome));
  };
  for (cds.first(); !cds.eof(); cds.next()) {
    if (produtos.count(campo("idproduto").asLargeInt()) == 0) continue;
    sControleBlocoG = true;
    const std::string codigo = std::to_string(campo("idproduto").asLargeInt());
    // One record per asset, however many purchases bring it.
    if (sped_.Bloco_0.Registro0300.LocalizaRegistro(codigo)) continue;
    Registro& r0300 = sped_.Bloco_0.Registro0300New();
    r0300.setTexto("COD_IND_BEM", codigo);
    // 1 an asset, 2 a component of one (the guide has no 0).
    r0300.setTexto(
        "IDENT_MERC",
        campo("prod_componente").asString().trimmed() == QStringLiteral("S") ? "2" : "1");
    r0300.setTexto("DESCR_ITEM", utf8(campo("descricao").asString()));
    if (campo("idprodprincipal").asLargeInt() > 0)
      r0300.setTexto("COD_PRNC", std::to_string(campo("idprodprincipal").asLargeInt()));
    // The account as the chart (0500) declares it, none when the purchase has none.
    r0300.setTexto("COD_CTA", utf8(campo("conta").asString()));
    r0300.setInteiro("NR_PARC", kParcelasCiap);
    Registro& r0305 = sped_.Bloco_0.Registro0305New();
    if (!campo("idcentrocusto").isNull())
      r0305.setTexto("COD_CCUS", CodigoComZeros(campo("idcentrocusto").asLargeInt(), 3));
    r0305.setTexto("FUNC", utf8(campo("prod_finalidade").asString()));
    if (!campo("vidautil_meses").isNull())
      r0305.setInteiro("VIDA_UTIL", campo("vidautil_meses").asLargeInt());
  }
  if (!sControleBlocoG) return;

  // The chart of accounts. A master account (TIPO_CONTA "M") or one others hang under is
  // synthetic, any other analytic; the level counts the accounts from the top of its tree.
  struct Conta {
    std::int64_t id, mestre;
    QString codigo, descricao, tipo;
  };
  std::vector<Conta> plano;
  app::DataSetTriplet contas(conexao_, QStringLiteral("select p.id,p.codigo,p.idcontamaster,\n"
                                                      "p.descricao,p.tipo_conta from planoconta P\n"
                                                      "order by p.id,p.idcontamaster"));
  contas.reopen();
  for (contas.Cds.first(); !contas.Cds.eof(); contas.Cds.next()) {
    app::ClientDataSet& conta = contas.Cds;
    plano.push_back({conta.fieldByName(QStringLiteral("id")).asLargeInt(),
                     conta.fieldByName(QStringLiteral("idcontamaster")).asLargeInt(),
                     conta.fieldByName(QStringLiteral("codigo")).asString(),
                     conta.fieldByName(QStringLiteral("descricao")).asString(),
                     conta.fieldByName(QStringLiteral("tipo_conta")).asString().trimmed()});
  }
  std::map<std::int64_t, std::int64_t> mestreDe;
  std::set<std::int64_t> mestres;
  for (const Conta& conta : plano) {
    mestreDe[conta.id] = conta.mestre;
    mestres.insert(conta.mestre);
  }
  const auto nivel = [&mestreDe, &plano](std::int64_t id) {
    int profundidade = 1;
    // A master that is no account of the chart (0, negative, missing) is the top; a loop in the
    // chart stops after every account was passed once.
    for (auto mestre = mestreDe.find(id);
         profundidade <= static_cast<int>(plano.size()) && mestre != mestreDe.end() &&
         mestre->second != id && mestreDe.count(mestre->second) != 0;
         mestre = mestreDe.find(mestre->second)) {
      ++profundidade;
    }
    return profundidade;
  };
  for (const Conta& conta : plano) {
    Registro& r0500 = sped_.Bloco_0.Registro0500New();
    r0500.setData("DT_ALT", Datai.datePart());
    r0500.setTexto("COD_NAT_CC", conta.tipo == QStringLiteral("C")   ? "01"
                                 : conta.tipo == QStringLiteral("D") ? "02"
                                                                     : "09");
    const bool sintetica = conta.tipo == QStringLiteral("M") || mestres.count(conta.id) != 0;
    r0500.setTexto("IND_CTA", sintetica ? "S" : "A");
    r0500.setInteiro("NIVEL", nivel(conta.id));
    r0500.setTexto("COD_CTA", utf8(conta.codigo));
    r0500.setTexto("NOME_CTA", utf8(conta.descricao));
  }

  // The cost centres of those purchases, each once.
  const auto centros =
      periodo.abre(QStringLiteral("select distinct cc.id,cc.descricao from compras c\n"
                                  "inner join centrocusto cc on cc.id = c.idcentrocusto\n"
                                  "left outer join classificacao x on c.id_classificacao = x.id\n"
                                  "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
                                  "and c.cancelado = 'N'\n"
                                  "and c.nota is not null\n"
                                  "and c.idempresa = :pEmpresa\n"
                                  "and x.apropriar_icms_ap in ('N', 'S')\n"
                                  "and exists(select 1 from compras_itens i\n"
                                  "where i.idcompra = c.id and i.idproduto is not null\n"
                                  "and ") +
                   QString::fromStdString(EntradaDoAtivoSql("x.apropriar_icms_ap", "i.cfop")) +
                   QStringLiteral(")\n"
                                  "order by cc.id"));
  for (centros->Cds.first(); !centros->Cds.eof(); centros->Cds.next()) {
    Registro& r0600 = sped_.Bloco_0.Registro0600New();
    r0600.setData("DT_ALT", Datai.datePart());
    r0600.setTexto("COD_CCUS",
                   CodigoComZeros(centros->Cds.fieldByName(QStringLiteral("id")).asLargeInt(), 3));
    r0600.setTexto("CCUS", utf8(centros->Cds.fieldByName(QStringLiteral("descricao")).asString()));
  }
}

void TSPED_EFD::declaraCodigosCitados() {
  const fiscal::sped::ArquivoSped& arquivo = sped_.Arquivo();
  // Items first, whose units follow.
  app::SqlQuery produto(conexao_, QStringLiteral("select p.descricao,p.ean13,p.unidade,\n"
                                                 "p.codigo_ncm,p.aliquota_icms from produtos p\n"
                                                 "where p.id = :pProduto"));
  for (const char* registro :
       {"C170", "C321", "C370", "C425", "C470", "G140", "H010", "1300", "1370"}) {
    for (const Registro* citante : arquivo.todos(registro)) {
      const std::string codigo = citante->valor("COD_ITEM");
      if (codigo.empty() || sped_.Bloco_0.Registro0200.LocalizaRegistro(codigo)) continue;
      const QString texto = QString::fromStdString(codigo);
      bool numerico = false;
      produto.params().setValue(QStringLiteral("pProduto"), texto.toLongLong(&numerico));
      const app::SqlQuery::Result linhas = numerico ? produto.open() : app::SqlQuery::Result{};
      if (linhas.rows.empty()) {
        throw EDadoSPED(QStringLiteral("O produto %1 citado no registro %2 não está cadastrado.")
                            .arg(texto, QString::fromUtf8(registro)));
      }
      const auto& linha = linhas.rows[0];
      registraItem(codigo, linha[0].toString(), linha[1].toString(), linha[2].toString(),
                   linha[3].toString(), linha[4].toDouble());
    }
  }
  for (const auto& [registro, campo] :
       {std::pair{"0200", "UNID_INV"}, std::pair{"C170", "UNID"}, std::pair{"C321", "UNID"},
        std::pair{"C370", "UNID"}, std::pair{"C425", "UNID"}, std::pair{"C470", "UNID"},
        std::pair{"G140", "UNID"}, std::pair{"H010", "UNID"}}) {
    for (const Registro* citante : arquivo.todos(registro))
      registraUnidade(QString::fromStdString(citante->valor(campo)));
  }
  // The inventory's account (H010 COD_CTA), an analytic account of the assets of its own unless
  // the chart of accounts declared it already.
  std::set<std::string> contas;
  for (const Registro* conta : arquivo.todos("0500"))
    contas.insert(conta->valor("COD_CTA"));
  for (const Registro* item : arquivo.todos("H010")) {
    const std::string conta = item->valor("COD_CTA");
    if (conta.empty() || !contas.insert(conta).second) continue;
    Registro& r0500 = sped_.Bloco_0.Registro0500New();
    r0500.setData("DT_ALT", sped_.DT_INI.datePart());
    r0500.setTexto("COD_NAT_CC", "01");
    r0500.setTexto("IND_CTA", "A");
    r0500.setInteiro("NIVEL", 1);
    r0500.setTexto("COD_CTA", conta);
    r0500.setTexto("NOME_CTA", "ESTOQUE DE MERCADORIAS");
  }

  // Participants: "C" (customers) or "F" (suppliers) and the contact's id.
  for (const char* registro : {"C100", "C113", "G130", "H010"}) {
    for (const Registro* citante : arquivo.todos(registro)) {
      const std::string codigo = citante->valor("COD_PART");
      if (codigo.empty() || sped_.Bloco_0.Registro0150.LocalizaRegistro(codigo)) continue;
      bool numerico = false;
      const qlonglong id = QString::fromStdString(codigo.substr(1)).toLongLong(&numerico);
      const std::optional<ContatoDoCadastro> contato =
          numerico ? contatoDoCadastro(id) : std::nullopt;
      if (!contato) {
        throw EDadoSPED(QStringLiteral("O participante %1 citado no registro %2 não está "
                                       "cadastrado.")
                            .arg(QString::fromStdString(codigo), QString::fromUtf8(registro)));
      }
      registraParticipante(*contato, codigo);
    }
  }
}

double TSPED_EFD::EstoqueNaData(int produto, int empresa, double quantidade,
                                fiscal::DateTime data) {
  // "After the date" is from the next day on: the date's own movements stay in the stock.
  const fiscal::DateTime diaSeguinte = data.datePart().plusDays(1);
  const auto soma = [&](const QString& sql) {
    app::SqlQuery consulta(conexao_, sql);
    consulta.params().setDate(QStringLiteral("pDiaSeguinte"), diaSeguinte);
    consulta.params().setValue(QStringLiteral("pEmpresa"), empresa);
    consulta.params().setValue(QStringLiteral("pProduto"), produto);
    const app::SqlQuery::Result resultado = consulta.open();
    if (resultado.rows.empty() || resultado.rows[0].empty()) return 0.0;
    return resultado.rows[0][0].toDouble();  // a null sum counts as 0
  };
  // Per product: the documents from the day after on by the company's dates
  // (IX_COMPRAS_EMPRESA_COMPRA, IX_PEDIDO_DATA_PEDIDO), each one's items by its own and the
  // product's index.
  const double comprado =
      soma(QStringLiteral("select sum(i.quantidade)\n"
                          "from compras c, compras_itens i\n"
                          "where i.idcompra = c.id\n"
                          "and c.data_compra >= :pDiaSeguinte\n"
                          "and c.cancelado = 'N'\n"
                          "and c.idempresa = :pEmpresa\n"
                          "and i.cancelado = 'N'\n"
                          "and i.idproduto = :pProduto"));
  const double vendido = soma(QStringLiteral("select sum(i.quantidade)\n"
                                             "from pedido p, pedido_itens i\n"
                                             "where i.idpedido = p.id\n"
                                             "and p.data_pedido >= :pDiaSeguinte\n"
                                             "and p.cancelado = 'N'\n"
                                             "and p.idempresa = :pEmpresa\n") +
                              ItemDaNota() + QStringLiteral("and i.idproduto = :pProduto"));
  return quantidade + vendido - comprado;
}

void TSPED_EFD::GravaInventario(app::ClientDataSet& CdsInventario, int produto, double valor,
                                double quantidade, const QString& unidade) {
  try {
    const double quantidadeContada = quantidade < 0 ? 0 : quantidade;
    CdsInventario.append();
    CdsInventario.fieldByName(QStringLiteral("cd_produto")).setAsInteger(produto);
    CdsInventario.fieldByName(QStringLiteral("unidade")).setAsString(unidade);
    CdsInventario.fieldByName(QStringLiteral("quantidade")).setAsFloat(quantidadeContada);
    CdsInventario.fieldByName(QStringLiteral("valor")).setAsFloat(valor);
    // Stored in cents, so the inventory's total is the sum of the items as written.
    CdsInventario.fieldByName(QStringLiteral("total"))
        .setAsMoney(fiscal::Money::fromDouble(valor).times(quantidadeContada).rounded(2));
    CdsInventario.post();
  } catch (const std::exception&) {
    if (CdsInventario.state() == app::TDataSetState::dsInsert) CdsInventario.cancel();
    dialogs_.messageBox(QStringLiteral("Erro ao gravar inventário. Verifique!"), QString(),
                        app::MessageIcon::error, app::MessageButtons::ok);
    throw app::EAbort();
  }
}

void ConferePeriodoDoArquivo(fiscal::DateTime de, fiscal::DateTime ate) {
  if (de.isEmpty() || ate.isEmpty() || ate.datePart() < de.datePart() ||
      !fiscal::sped::MesmoMes(de, ate)) {
    throw EParametroSPED(
        QStringLiteral("Período inválido: %1 a %2. O período deve estar dentro de um mês.")
            .arg(dataTexto(de), dataTexto(ate)));
  }
}

}  // namespace fiscalfiles
