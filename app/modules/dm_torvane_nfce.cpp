// The NFC-e routines of the point of sale: contingency notes sent again, the checks of pending
// notes, an NFC-e cancellation recorded on its order, the NFC-e e-mailed, stored XML shown, the
// certificate handed to the SAT device, the simplified NFC-e on the fiscal printer and the fiscal
// coupon of a pending order.

#include <QSaveFile>
#include <QSqlQuery>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/data/display_format.h"
#include "app/modules/cliente_cupom.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/paf_arquivo_md5.h"
#include "app/nfe/tabela_de_servicos.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "app/routines/nfe_autorizada.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/messages/xml_resposta.h"
#include "fiscal/dfe/services/web_services.h"

namespace app {

namespace {

namespace fs = std::filesystem;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

std::string digitos(const QString& text) {
  return SomenteNumeros(text.toStdString());
}

// A value right-aligned in `largura` characters with `casas` decimals and ",".
QString alinhado(double valor, int casas, int largura) {
  return qs(FormataValorAlinhado(valor, casas, largura));
}

const QString kSeparador = QString(48, u'-');

// The NFC-e query page for the state of the auxiliary web services.
QString enderecoConsulta(const QString& uf) {
  if (uf == QLatin1String("AM")) {
    return QStringLiteral("http://www.sefaz.am.gov.br/consumidor/consulte-sua-nota/");
  }
  if (uf == QLatin1String("RS"))
    return QStringLiteral("https://www.sefaz.rs.gov.br/NFE/NFE-COM.aspx");
  return QStringLiteral(
      "http://www.nfe.fazenda.gov.br/portal/"
      "consulta.aspx?tipoConsulta=completa&tipoConteudo=XbSeqxE8pl8=");
}

// The settings of the NF-e component that the builder reads.
TConfigNFe configDoComponente(fiscal::TFiscalNFe& componente, const QString& cnpjContador) {
  fiscal::TConfiguracoesNFe& configuracoes = componente.Configuracoes();
  TConfigNFe config;
  config.VersaoDF = configuracoes.Geral().VersaoDF;
  config.Ambiente = configuracoes.WebServices().Ambiente;
  config.FormaEmissao = configuracoes.Geral().FormaEmissao;
  config.UF = qs(configuracoes.WebServices().UF());
  config.CNPJContador = cnpjContador;
  return config;
}

// The authority's receipt time as the protocol in the note's XML writes it (with its UTC
// offset); empty when the note holds no protocol.
QString dhRecbtoDoProtocolo(const fiscal::NotaFiscal& nota) {
  const fiscal::XmlResposta xml(nota.XMLOriginal());
  const xmlNode* protocolo = xml.Elemento("protNFe");
  return protocolo == nullptr ? QString() : qs(fiscal::XmlResposta::Texto(protocolo, "dhRecbto"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Contingency

std::vector<int> TDmTorvane::PedidosContingencia(int idEmpresa) {
  SqlQuery pedidos(db_, q("select p.id from pedido p "
                          "where (p.nfe_tipoemiss = 1 or p.nfe_tipoemiss = 2) "
                          "and (p.chave_nfe is null or p.chave_nfe = '') "
                          "and p.idempresa = :pEmpresa and p.modelo = '65' "
                          "order by p.id"));
  pedidos.params().setValue(q("pEmpresa"), idEmpresa);
  std::vector<int> ids;
  for (const auto& linha : pedidos.open().rows)
    ids.push_back(linha[0].toInt());
  return ids;
}

void TDmTorvane::GerarNFeContingencia(int idEmpresa) {
  for (const int idPedido : PedidosContingencia(idEmpresa))
    reenviaContingencia(idEmpresa, idPedido);
}

void TDmTorvane::reenviaContingencia(int idEmpresa, int idPedido) {
  fiscal::TFiscalNFe& componente = moduloFiscal().FiscalNFe1;
  const TConfigNFe config = configDoComponente(componente, sCNPJContador);
  componente.NotasFiscais().Clear();
  fiscal::NotaFiscal& nota = componente.NotasFiscais().Add();
  if (!GerarNFe(nota.NFe(), TPedidoNFe{idEmpresa, idPedido, false, true, false}, config)) {
    componente.NotasFiscais().Clear();
    return;
  }
  try {
    nfe::RelerTabelaDeServicos(componente);
    nota.Assinar();
    nota.GravarXML();
    nota.Validar();
    const QString lote = q("1") + formatDateTimeMask(q("hhnn"), clock_.now());
    // One note, synchronously: the answer is the note's protocol, applied before this returns.
    componente.Enviar(lote.toStdString(), true, true, false);

    const fiscal::TProcNFe& protocolo = nota.NFe().procNFe;
    if (protocolo.chNFe.empty()) return;
    TColunasNFePedido colunas;
    colunas.ChaveNFe = qs(protocolo.chNFe);
    colunas.Protocolo = qs(protocolo.nProt);
    colunas.Recibo = qs(componente.WebServices().Enviar().Recibo);
    colunas.NumLote = lote;
    colunas.NomeArqXML = qs(nota.NomeArq());
    colunas.StatusNFe = QString::number(protocolo.cStat);
    colunas.TipoEmiss = std::stoi(fiscal::TipoEmissaoToStr(config.FormaEmissao));
    colunas.DataAutoriza = DataHoraRecebimentoLocal(dhRecbtoDoProtocolo(nota));
    colunas.HoraAutoriza = colunas.DataAutoriza;

    // The answer and, for an authorised note, its payments in register A2: both or neither, so
    // that a later run neither loses the key nor counts the payments twice.
    Transaction transacao = IniciaTransacao(&db_);
    GravaChaveNFEPedido(idPedido, colunas);
    if (app::nfeAutorizada(protocolo.cStat)) {
      const fiscal::DateTime hoje = DataAtual(clock_);
      QSqlQuery pagamentos =
          db_.execute(q("select f.descricao, f.valor, f.troco from pedido_formapag f "
                        "where f.idpedido = :pID order by f.tipo_documento, f.id"),
                      {idPedido});
      while (pagamentos.next()) {
        const double valor = pagamentos.value(1).toDouble() - pagamentos.value(2).toDouble();
        try {
          GravaRegistroA2(hoje, pagamentos.value(0).toString(), 3, valor, true);
        } catch (const ERegistroA2Recusado& recusa) {
          // A total the register's field cannot hold, nothing of it written: the note is
          // authorised, and its key is recorded all the same.
          dialogs_.showMessage(recusa.text());
        }
      }
    }
    transacao.commit();
  } catch (const ETransactionAborted&) {
    // The failed save of a register row showed its message; nothing was recorded.
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
  }
}

bool TDmTorvane::VerificaNFeContingencia() {
  return db_
      .execute(q("select p.id, p.chave_nfe from pedido p "
                 "where p.nfe_tipoemiss <> 1 "
                 "and (p.chave_nfe is not null and p.chave_nfe <> '')"))
      .next();
}

bool TDmTorvane::VerificaNFCePendente() {
  return db_
      .execute(q("select p.id, p.data_pedido, p.data_entrega, p.idcliente, "
                 "p.cliente, p.valor_total from pedido p "
                 "where p.confirmada = 'N' "
                 "and p.cancelado = 'N' "
                 "and (p.chave_nfe is null or p.chave_nfe = '') "
                 "and (p.coo is null or p.coo <= 0) "
                 "and p.nfe_tipoemiss is null "
                 "order by p.data_entrega desc"))
      .next();
}

bool TDmTorvane::Grava_CancelamentoNFCe(const QString& ChaveNFe, const QString& Status) {
  const QSqlQuery atualizacao = db_.execute(q("update pedido p set "
                                              "p.cancelado = 'S', "
                                              "p.status_nfe = :pStatus "
                                              "where p.chave_nfe = :pChave "
                                              "and NFE_AUTORIZADA(p.status_nfe) = 1"),
                                            {Status, ChaveNFe});
  return atualizacao.numRowsAffected() > 0;
}

// ---------------------------------------------------------------------------------------------
// E-mail, XML, certificate

void TDmTorvane::EnviarEmailNFCe(int idEmpresa, const QString& Email, const QString& Chave) {
  TDmFiscal& dm = moduloFiscal();
  fiscal::TFiscalNFe& componente = dm.FiscalNFe1;
  if (componente.NotasFiscais().Count() == 0 || Email.trimmed().isEmpty()) return;
  Dados_Empresa(idEmpresa);
  const QString razaoSocial = CdsEmpresa.fieldByName(q("RAZAO_SOCIAL")).asString();
  const QString corpo =
      q("Segue em anexo a NFe ") + Chave + q("\r\n\r\nAtt,\r\n\r\n") + razaoSocial;

  TDEDeDevi& mail = dm.DEDeDevi1;
  componente.SetMAIL(&mail);
  mail.From = CdsEmpresa.fieldByName(q("EMAIL")).asString().toStdString();
  mail.FromName = razaoSocial.toStdString();
  mail.Host = sSMPTHost.toStdString();
  mail.Username = sSMTPUsu.toStdString();
  mail.Password = sSMTPPass.toStdString();
  mail.Port = sSMTPPort.toStdString();
  // TLS from the first byte, the server's certificate and name verified (the sender never
  // skips that).
  mail.SetSSL = true;
  componente.NotasFiscais().Items(0).EnviarEmail(
      Email.toStdString(), (q("NFe: ") + Chave).toStdString(), corpo.toStdString(), true);
  dialogs_.messageBox(q("Email enviado com sucesso!"), QString(), MessageIcon::information,
                      MessageButtons::ok);
}

void TDmTorvane::LoadXML(const QString& texto, VisualizadorXML& visualizador) {
  const fs::path arquivo = executablePath_.parent_path() / "temp.xml";
  QSaveFile saida(QString::fromStdString(arquivo.string()));
  if (!saida.open(QIODevice::WriteOnly) || saida.write(texto.toUtf8()) < 0 || !saida.commit()) {
    throw std::runtime_error("Não foi possível gravar " + arquivo.string() + ": " +
                             saida.errorString().toStdString());
  }
  visualizador.Exibir(arquivo);
}

void TDmTorvane::ComunicaCertificado() {
  const fs::path arquivo = sCertificado.trimmed().toStdString();
  std::error_code erro;
  if (arquivo.empty() || !fs::is_regular_file(arquivo, erro)) return;
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) throw std::runtime_error("Não foi possível ler o certificado " + arquivo.string());
  const std::string certificado{std::istreambuf_iterator<char>(entrada),
                                std::istreambuf_iterator<char>()};
  // The file's bytes are the 8-bit text the device takes; its answer is not used.
  moduloFiscal().FiscalSAT1.ComunicarCertificadoICPBRASIL(certificado);
}

// ---------------------------------------------------------------------------------------------
// The simplified NFC-e on the fiscal printer

void TDmTorvane::EmitereGerecialNFCe(int idEmpresa, int pIDPedido) {
  PafCupomFiscal& paf = cupomFiscal();
  // The print carries the digest of the signed list of program files as the note does, by the
  // note's own rule; without one nothing is printed.
  QString resumo;
  try {
    resumo = ResumoParaNota(*PAFECF, [this](const QString& aviso) { dialogs_.warning(aviso); });
  } catch (const std::exception& erro) {
    dialogs_.showMessage(q("O DANFE NFC-e não foi impresso. ") + QString::fromUtf8(erro.what()));
    return;
  }
  // Everything is read before the printer is opened, so that a database failure never leaves a
  // report open on it.
  Dados_Empresa(idEmpresa);
  Dados_Pedido(pIDPedido);
  Dados_PedidoItens(pIDPedido);
  Dados_PedidoFP(pIDPedido, false);
  const auto empresa = [&](const char* nome) { return CdsEmpresa.fieldByName(q(nome)).asString(); };
  const auto pedido = [&](const char* nome) -> Field& { return CdsPedidos.fieldByName(q(nome)); };

  std::vector<QString> linhas;
  const auto linha = [&](const QString& texto) { linhas.push_back(texto); };
  linha(empresa("RAZAO_SOCIAL"));
  linha(q("CNPJ: ") + empresa("CNPJ_CPF").trimmed() + q(" - IE: ") +
        empresa("INSCRICAO_RG").trimmed());
  linha(empresa("ENDERECO").trimmed() + q(", ") + empresa("NUMERO").trimmed() + q(" - ") +
        empresa("BAIRRO").trimmed());
  linha(empresa("CIDADE").trimmed() + q(" - ") + empresa("UF"));
  linha(kSeparador);
  linha(q("        DANFE NFC-e Documento auxiliar          "));
  linha(q("     da Nota Fiscal de Consumidor Eletrônica    "));
  linha(q("  Não permite aproveitamento de crédido do ICMS "));
  linha(kSeparador);
  linha(q("Código  Descrição"));
  linha(q("   Quant.    Und.        Vl.Unit        Vl.Total"));
  linha(kSeparador);
  int itens = 0;
  for (CdsPedidoItens.first(); !CdsPedidoItens.eof(); CdsPedidoItens.next()) {
    const auto item = [&](const char* nome) -> Field& {
      return CdsPedidoItens.fieldByName(q(nome));
    };
    if (item("CANCELADO").asString() != QLatin1String("N")) continue;
    ++itens;
    linha(item("EAN13").asString() + q(" - ") + item("DESCRICAO").asString().left(29));
    linha(q("   ") + alinhado(item("QUANTIDADE").asFloat(), 3, 8) + q("   ") +
          item("UNIDADE").asString() + q("   ") + alinhado(item("VALOR").asFloat(), 2, 8) +
          q("   ") + alinhado(item("VALOR_TOTAL").asFloat(), 2, 8));
  }
  linha(kSeparador);
  linha(q("QTD. Total de itens: ") + QString::number(itens));
  linha(q("Valor dos produtos: ") + alinhado(pedido("VALOR").asFloat(), 2, 10));
  linha(q("Valor Desconto....: ") + alinhado(pedido("DESCONTO").asFloat(), 2, 10));
  linha(q("Valor Acrescimos..: ") + alinhado(pedido("ACRESCIMO").asFloat(), 2, 10));
  linha(q("Valor total NFCe..: ") + alinhado(pedido("VALOR_TOTAL").asFloat(), 2, 10));
  linha(QString());
  linha(q("FORMA DE PAGAMENTO"));
  double troco = 0;
  for (CdsPedidoFP.first(); !CdsPedidoFP.eof(); CdsPedidoFP.next()) {
    linha(CdsPedidoFP.fieldByName(q("DESCRICAO")).asString() + q(" - ") +
          alinhado(CdsPedidoFP.fieldByName(q("VALOR")).asFloat(), 2, 10));
    troco += CdsPedidoFP.fieldByName(q("TROCO")).asFloat();
  }
  if (troco > 0) linha(q("Valor do troco..: ") + alinhado(troco, 2, 10));
  linha(kSeparador);
  linha(q("Tributos totais incidentes: ") + alinhado(pedido("VALOR_CARGA_TRIB").asFloat(), 2, 10));
  linha(q("Lei federal 12.741/2012"));
  linha(kSeparador);
  linha(q("MD-5:") + resumo);
  linha(kSeparador);
  if (ConfigNFe(true).Ambiente == fiscal::taHomologacao) {
    linha(q("Emitida em ambiente de homologação."));
    linha(q("Sem valor fiscal."));
    linha(kSeparador);
  }
  linha(q("Número: ") + pedido("NUMERO_DOC").asString() + q(" - Série: 001"));
  linha(q("Emissão: ") + formatDateTimeMask(q("dd/mm/yyyy"), pedido("DATA_ENTREGA").asDateTime()) +
        q(" ") + formatDateTimeMask(q("hh:nn:ss"), pedido("HORA_ENTREGA").asDateTime()));
  linha(kSeparador);
  linha(q("Consulte pela chave de acesso em:"));
  linha(enderecoConsulta(sUFWSAux.trimmed()));
  linha(QString());
  linha(q("CHAVE DE ACESSO"));
  linha(pedido("CHAVE_NFE").asString());
  linha(kSeparador);
  linha(q("CONSUMIDOR"));
  if (!digitos(pedido("CNPJCPF").asString()).empty()) {
    linha(q("CPF/CNPJ: ") + pedido("CNPJCPF").asString());
    linha(pedido("CLIENTE").asString());
    linha(pedido("END_ENTREGA").asString() + q(", ") + pedido("NUM_END_ENTREGA").asString() +
          q(" - ") + pedido("BAIRRO_END_ENTREGA").asString());
    linha(pedido("CID_END_ENTREGA").asString() + q(" - ") + pedido("UF_END_ENTREGA").asString() +
          q(" - ") + q("CEP:") + pedido("CEP_END_ENTREGA").asString());
  } else {
    linha(q("CONSUMIDOR NÃO IDENTIFICADO"));
  }
  linha(kSeparador);
  linha(q("Protoculo de autorização"));
  linha(pedido("PROTOCOLO_NFE").asString() + q(" ") +
        formatDateTimeMask(q("dd/mm/yyyy"), pedido("DATA_AUTORIZA").asDateTime()) + q(" ") +
        formatDateTimeMask(q("hh:nn:ss"), pedido("HORA_AUTORIZA").asDateTime()));
  linha(kSeparador);

  if (!paf.AbrePortaSerial()) return;
  // A report that did not open takes no lines: each would only repeat the printer's error.
  if (paf.Abre_RelatorioGerencial(paf.indiceNFCe())) {
    for (const QString& texto : linhas)
      paf.ImprimeRelatorioGerencial(texto);
    paf.FechaRelatorioGerencial(0);
  }
  paf.FechaPortaSerial();
}

// ---------------------------------------------------------------------------------------------
// The fiscal coupon of a pending order

namespace {

// The closing message of the coupon, each line ended by CR LF.
QString mensagemDoCupom(ClientDataSet& empresa, ClientDataSet& pedido, const QString& mascara) {
  const auto valor = [&](const char* nome) { return pedido.fieldByName(q(nome)).asFloat(); };
  const QString uf = empresa.fieldByName(q("UF")).asString().trimmed();
  const std::string cnpj = digitos(empresa.fieldByName(q("CNPJ_CPF")).asString());
  const QString dataEntrega =
      formatDateTimeMask(q("ddmmyyyy"), pedido.fieldByName(q("DATA_ENTREGA")).asDateTime());
  const double total = valor("VALOR_TOTAL");
  QString mensagem;
  const auto linha = [&](const QString& texto) { mensagem += texto + q("\r\n"); };
  if (uf == QLatin1String("MG")) {
    linha(q("MINAS LEGAL: ") + qs(cnpj.substr(0, 8)) + dataEntrega +
          QString::number(static_cast<long long>(total)));
  } else if (uf == QLatin1String("DF")) {
    linha(q("ESTABELECIMENTO INCLUIDO NO PROGRAMA DE"));
    linha(q("CONCESSAO DE CREDITOS - LEI Nº 4.159/08"));
    // An order without a total has no share of taxes to show (not a division by zero).
    const double percentual = total != 0 ? valor("VALOR_CARGA_TRIB") * 100 / total : 0;
    linha(q("NOTA LEGAL: ICMS: ") + qs(fiscal::FormatNumberPtBr("0.00", percentual)));
  } else if (uf == QLatin1String("PB")) {
    linha(q("PARAIBA LEGAL - RECEITA CIDADÃ"));
    linha(q("TORPEDO PREMIADO: ") + qs(cnpj.substr(0, 14)) + q(" ") + dataEntrega + q(" ") +
          qs(SomenteNumeros(fiscal::FormatNumberPtBr("0.00", total))) + q(" ") +
          qs(digitos(pedido.fieldByName(q("CNPJCPF")).asString())));
  }
  linha(q("Val Aprox trib. Fed. R$") + formatFloatMask(mascara, valor("VAL_CARGA_FED")) +
        q(" Est. R$") + formatFloatMask(mascara, valor("VAL_CARGA_EST")) + q(" Mun. R$") +
        formatFloatMask(mascara, valor("VAL_CARGA_MUN")) + q(" Fonte IBPT"));
  return mensagem;
}

}  // namespace

QString TDmTorvane::MensagemCupomFiscal() {
  return mensagemDoCupom(CdsEmpresa, CdsPedidos, PAFECF->moneyMask());
}

bool TDmTorvane::EmiteNFePendenteAutomatica(int idEmpresa, int pIDPedido) {
  try {
    PafCupomFiscal& paf = cupomFiscal();
    Dados_Pedido(pIDPedido);
    Dados_PedidoItens(pIDPedido);
    Dados_PedidoFP(pIDPedido, false);
    if (CdsPedidos.isEmpty() ||
        CdsPedidos.fieldByName(q("CANCELADO")).asString() != QLatin1String("N")) {
      return true;
    }
    Dados_Empresa(idEmpresa);
    Dados_Config(idEmpresa);

    PreencheClienteCupom(
        CdsConfig.isEmpty() ? 0 : CdsConfig.fieldByName(q("CLIENTE_PADRAO")).asInteger(),
        CdsPedidos.fieldByName(q("IDCLIENTE")).asInteger());

    QString mensagem;
    if (!IncluirCupomExecute(mensagem, true, false)) {
      if (!mensagem.isEmpty()) dialogs_.showMessage(mensagem);
      return false;
    }

    DataSetTriplet produto(db_, q("select * from produtos where produtos.ean13 = :pEAN"));
    for (CdsPedidoItens.first(); !CdsPedidoItens.eof(); CdsPedidoItens.next()) {
      CdsPedidoItens.edit();
      if (!GravaClientDataSet(CdsPedidoItens, dialogs_)) return false;
      produto.Qry.params().setValue(q("pEAN"), CdsPedidoItens.fieldByName(q("EAN13")).asString());
      produto.reopen();
      const QString quantidade =
          defaultFloatText(CdsPedidoItens.fieldByName(q("QUANTIDADE")).asFloat());
      // An item the printer did not take would leave the coupon short of the order: stop, and
      // leave the order unconfirmed.
      if (!RegistraItemECF(quantidade, produto.Cds)) {
        dialogs_.showMessage(q("O item %1 não foi registrado no ECF. O pedido não foi confirmado.")
                                 .arg(CdsPedidoItens.fieldByName(q("NUM_ITEM")).asInteger()));
        return false;
      }
      paf.AtualizaINI(false);
      // Nor may the coupon charge for an item the order cancelled.
      if (CdsPedidoItens.fieldByName(q("CANCELADO")).asString() == QLatin1String("S") &&
          !paf.CancelarItemCupom(qs(ZerosEsquerda(
              std::to_string(CdsPedidoItens.fieldByName(q("NUM_ITEM")).asInteger()), 3)))) {
        dialogs_.showMessage(q("O item %1 não foi cancelado no ECF. O pedido não foi confirmado.")
                                 .arg(CdsPedidoItens.fieldByName(q("NUM_ITEM")).asInteger()));
        return false;
      }
    }

    const QString naoFechado =
        q("Não foi possível fechar o cupom fiscal no ECF. O pedido não foi confirmado.");
    if (!paf.IniciaFechamentoCupom(q("D"), q("0,00"))) {
      dialogs_.showMessage(naoFechado);
      return false;
    }
    const FormasPagamentoECF formas = paf.formasPagamento();
    const QString nomes[] = {formas.Dinheiro, formas.Cheque, formas.Cartao, formas.NP,
                             formas.Carne,    formas.Boleto, formas.Outros, formas.Outros};
    for (CdsPedidoFP.first(); !CdsPedidoFP.eof(); CdsPedidoFP.next()) {
      const auto pagamento = [&](const char* nome) -> Field& {
        return CdsPedidoFP.fieldByName(q(nome));
      };
      const int tipo = pagamento("TIPO_DOCUMENTO").asInteger();
      const double valor = tipo == 2 ? pagamento("VALOR").asFloat() + pagamento("TROCO").asFloat() -
                                           pagamento("DESCONTO").asFloat()
                                     : pagamento("VALOR").asFloat();
      if (!paf.RegistraFormaPagtoCupom(tipo >= 0 && tipo <= 7 ? nomes[tipo] : QString(),
                                       TruncaDecimais(valor, PAFECF->decimals()).toDouble())) {
        dialogs_.showMessage(naoFechado);
        return false;
      }
    }
    if (!paf.TerminaFechamentoCupom(MensagemCupomFiscal())) {
      dialogs_.showMessage(naoFechado);
      return false;
    }
    paf.AtualizaINI(false);
    CdsPedidos.edit();
    CdsPedidos.fieldByName(q("CONFIRMADA")).setAsString(q("S"));
    if (!GravaClientDataSet(CdsPedidos, dialogs_)) return false;
    return true;
  } catch (const EAbort&) {
    return false;  // the refusal was shown where it happened
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
    return false;
  }
}

}  // namespace app
