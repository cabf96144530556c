// The NF-e state of an order in the database: its NF-e columns, the stored XML, the NF-e numbers
// and correction-letter sequence, the settings the builder reads, and the recomputation of an
// order's taxes.

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include <string>

#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/devolucao.h"
#include "app/routines/impostos_do_item.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "app/routines/nfe_numero.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/money.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// An empty text is written as an empty text, never as null.
QString texto(const QString& value) {
  return value.isNull() ? QStringLiteral("") : value;
}

const QString kXmlAutorizado = QStringLiteral("XML de NF-e autorizada não pode ser substituído.");

fiscal::Money dinheiro(const QVariant& value) {
  return fiscal::Money::fromDouble(value.toDouble());
}

// Percent of an amount, at four decimals.
fiscal::Money percentual(fiscal::Money valor, double aliquota) {
  return valor.times(aliquota / 100);
}

}  // namespace

fiscal::DateTime DataHoraRecebimentoLocal(const QString& dhRecbto) {
  const QString text = dhRecbto.trimmed();
  if (text.isEmpty()) return {};
  const QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!instant.isValid()) {
    throw fiscal::EConvertError("'" + text.toStdString() + "' is not a valid date and time");
  }
  return fromQDateTime(instant.toLocalTime());
}

void TDmTorvane::GravaChaveNFEPedido(int pIDPedido, const TColunasNFePedido& colunas) {
  // The delivery date follows every answer recorded; the note's emission, which places it in the
  // fiscal files' periods, comes from the stored note and stays with its key. The order by
  // PK_PEDIDO; NFE_DATA_EMISSAO reads the stored note by PK_NFE_XML.
  db_.execute(
      q("update pedido p set "
        "p.CHAVE_NFE = :pChave, "
        "p.STATUS_NFE = :pStatus, "
        "p.PROTOCOLO_NFE = :pProtocolo, "
        "p.RECIBO_NFE = :pRecibo, "
        "p.NFE_TIPOEMISS = :pTipoEmiss, "
        "p.num_lote = :pnumlote, "
        "p.arquivo_xml = :pArquivo_xml, "
        "p.data_autoriza = :pDtAutoriza, "
        "p.hora_autoriza = :pHrAutoriza, "
        "p.data_entrega = current_date, "
        "p.hora_entrega = current_time, "
        "p.data_emissao_nfe = nfe_data_emissao(:pChaveEmissao, "
        "iif(p.chave_nfe = :pChaveAnterior, p.data_emissao_nfe, null), current_timestamp) "
        "where p.ID = :pIDPed"),
      {texto(colunas.ChaveNFe), texto(colunas.StatusNFe), texto(colunas.Protocolo),
       texto(colunas.Recibo), colunas.TipoEmiss, texto(colunas.NumLote), texto(colunas.NomeArqXML),
       toQDate(colunas.DataAutoriza), toQDateTime(colunas.HoraAutoriza.timePart()),
       texto(colunas.ChaveNFe), texto(colunas.ChaveNFe), pIDPedido});
}

void TDmTorvane::GravaArquivoXML(const QString& Chave_nfe, const std::string& Arquivoxml) {
  try {
    // The bytes go to the text blob as they are: the signed XML is UTF-8 already. NFE_XML_IU
    // reads and writes the row by PK_NFE_XML.
    db_.execute(q("execute procedure nfe_xml_iu(:Chave, :Usuario, :Arquivo)"),
                {Chave_nfe, texto(PAFECF->operatorName()), QByteArray::fromStdString(Arquivoxml)});
  } catch (const EDatabaseError& error) {
    if (error.text().contains(QLatin1String("E_NFE_XML_AUTORIZADA"))) {
      throw EDatabaseError(kXmlAutorizado);
    }
    throw;
  }
}

std::optional<std::string> TDmTorvane::LocalizaXMLBanco(const QString& ChaveNFe) {
  try {
    const QString chave =
        QStringLiteral("NFe") + QString::fromStdString(SomenteNumeros(ChaveNFe.toStdString()));
    // By PK_NFE_XML.
    QSqlQuery query =
        db_.execute(q("select x.arquivo_xml from nfe_xml x where x.chave_nfe = :pChave"), {chave});
    if (!query.next()) return std::nullopt;
    const QVariant xml = query.value(0);
    if (xml.typeId() == QMetaType::QByteArray) return xml.toByteArray().toStdString();
    return xml.toString().toStdString();
  } catch (const std::exception& error) {
    dialogs_.showMessage(QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

int TDmTorvane::RetornaSequenciaCartaCorrecao() {
  QSqlQuery query = db_.execute(q("SELECT GEN_ID(SEQ_CARTA_CORRECAO,1) FROM RDB$DATABASE"));
  if (!query.next()) throw EDatabaseError(q("SEQ_CARTA_CORRECAO sem resposta"));
  return query.value(0).toInt();
}

bool TDmTorvane::VerificaChaveNFeLancada(const QString& ChaveNFe) {
  return db_.execute(q("select p.id from pedido p where p.chave_nfe = :pChave"), {ChaveNFe}).next();
}

int TDmTorvane::RetornaNumNfe(int pIDEmpresa, const QString& pModelo, int pAmbiente) {
  return RetornaNumeroNFe(db_, pIDEmpresa, pModelo, pAmbiente);
}

TConfigNFe TDmTorvane::ConfigNFe(bool NFCe) const {
  TConfigNFe config;
  const fiscal::TpcnVersaoDF versoes[] = {fiscal::ve200, fiscal::ve300, fiscal::ve310,
                                          fiscal::ve400};
  if (sVersaoDF >= 0 && sVersaoDF <= 3) config.VersaoDF = versoes[sVersaoDF];
  config.Ambiente = sAmbiente == 0 ? fiscal::taProducao : fiscal::taHomologacao;
  const auto forma = fiscal::StrToTipoEmissao(std::to_string(sFormas));
  config.FormaEmissao = forma.ok ? forma.value : fiscal::teNormal;
  config.UF = NFCe && sUsarWSAux == QLatin1String("S") ? sUFWSAux : sUFWS;
  config.CNPJContador = sCNPJContador;
  config.UFAlternada = PAFECF->ufAlternada();
  return config;
}

bool TDmTorvane::CalcularTributoPedido(int pIDPedido, const QString& pCST, const QString& pCFOP) {
  try {
    Transaction transaction = IniciaTransacao(&db_);
    SqlQuery itens(db_, q("select p.uf_end_entrega as uf, i.id, i.idproduto, i.valor_total, "
                          "pr.mva, pr.aliquota_ipi, pr.aliquota_pis, pr.aliquota_cofins, "
                          "p.cnpjcpf, p.inscest "
                          "from pedido p, pedido_itens i, produtos pr "
                          "where i.idpedido = p.id and pr.id = i.idproduto and p.id = :pID "
                          "order by i.id"));
    // The company by its primary key.
    QSqlQuery empresa = db_.execute(q("select e.uf from empresa e where e.id = ?"), {gIDEmpresa});
    const QString ufDaEmpresa = empresa.next() ? empresa.value(0).toString().trimmed() : QString();
    itens.params().setValue(q("pID"), pIDPedido);
    for (const auto& row : itens.open().rows) {
      const QString uf = row[0].toString().trimmed();
      const int idItem = row[1].toInt();
      const int idProduto = row[2].toInt();
      const fiscal::Money total = dinheiro(row[3]);
      const double mva = row[4].toDouble();

      QString cst, cfop;
      double aliquotaIcms = 0, reducao = 0, aliquotaSt = 0;
      fiscal::Money baseIcms, valorIcms, baseSt, valorSt, pis, cofins, ipi;
      QString sql =
          q("select a.cst, a.cfop, a.aliquota, a.reducao_base from produto_aliquota a "
            "where a.idproduto = :pID");
      std::vector<QVariant> parametros{idProduto};
      if (!uf.isEmpty()) {
        sql += q(" and a.uf = :pUF");
        parametros.emplace_back(uf);
      }
      QSqlQuery aliquota = db_.execute(sql, parametros);
      if (aliquota.next()) {
        cst = aliquota.value(0).toString().trimmed();
        // The sale CFOP by the buyer, as every item's.
        const bool naoContribuinteDeOutroEstado =
            OperacaoInterestadual(uf, ufDaEmpresa) &&
            inscricaoDoDestinatario(row[8].toString(), row[9].toString(), uf) ==
                InscricaoDoDestinatario::naoContribuinte;
        const QString situacao = cst.right(2);
        cfop =
            cfopPeloComprador(aliquota.value(1).toString().trimmed(), naoContribuinteDeOutroEstado,
                              situacao == QLatin1String("10") || situacao == QLatin1String("30") ||
                                  situacao == QLatin1String("70"));
        aliquotaIcms = aliquota.value(2).toDouble();
        if (aliquotaIcms > 0) {
          baseIcms = total;
          valorIcms = percentual(baseIcms, aliquotaIcms);
          reducao = aliquota.value(3).toDouble();
        }
        if (cst.mid(1, 2) == QLatin1String("60")) {
          aliquotaSt = aliquota.value(2).toDouble();
          if (aliquotaSt > 0) {
            baseSt = total + percentual(total, mva);
            valorSt = percentual(baseSt, aliquotaSt);
          }
          aliquotaIcms = 0;
          baseIcms = valorIcms = fiscal::Money();
        }
        pis = percentual(total, row[6].toDouble());
        cofins = percentual(total, row[7].toDouble());
        ipi = percentual(total, row[5].toDouble());
      }
      db_.execute(q("update pedido_itens i set i.cst = :pCST, i.cfop = :pCFOP, i.MVA = :pMVA, "
                    "i.aliq_icms = :pAliqICMS, i.base_icms = :pBaseICMS, "
                    "i.valor_icms = :pValICMS, i.reducao_base = :pReducao, "
                    "i.aliq_icms_st = :pAliqST, i.base_icms_st = :pBaseST, "
                    "i.valor_icms_st = :pValST, i.valor_pis = :ValPis, "
                    "i.valor_cofins = :pValCofins, i.valor_ipi = :pValIpi where i.id = :pID"),
                  {texto(cst), texto(cfop), mva, aliquotaIcms, baseIcms.toDouble(),
                   valorIcms.toDouble(), reducao, aliquotaSt, baseSt.toDouble(), valorSt.toDouble(),
                   pis.toDouble(), cofins.toDouble(), ipi.toDouble(), idItem});
    }
    QSqlQuery somas = db_.execute(
        q("select sum(i.base_icms), sum(i.valor_icms), sum(i.base_icms_st), "
          "sum(i.valor_icms_st), sum(i.valor_pis), sum(i.valor_cofins), sum(i.valor_ipi) "
          "from pedido_itens i where i.idpedido = :pID"),
        {pIDPedido});
    if (somas.next()) {
      std::vector<QVariant> valores{texto(pCST.trimmed()), texto(pCFOP.trimmed())};
      valores.reserve(10);
      for (int i = 0; i < 7; ++i)
        valores.emplace_back(somas.value(i).toDouble());
      valores.emplace_back(pIDPedido);
      db_.execute(q("update pedido p set p.CST = :pCST, p.CFOP = :pCFOP, "
                    "p.base_icms = :pBase_Icms, p.valor_icms = :pValor_icms, "
                    "p.base_icms_st = :pBase_icms_st, p.valor_icms_st = :pValor_icms_st, "
                    "p.valor_pis = :pValor_pis, p.valor_cofins = :pValor_cofins, "
                    "p.valor_ipi = :pValor_ipi where p.id = :pID"),
                  valores);
    }
    transaction.commit();
    return true;
  } catch (const std::exception& error) {
    dialogs_.showMessage(QString::fromUtf8(error.what()));
    return false;
  }
}

}  // namespace app
