#include "fiscal/danfe/tests/danfe_nota_exemplo.h"

#include "fiscal/base/validation/access_key.h"

namespace danfe_teste {

using namespace fiscal;

namespace {

Money m(double valor) {
  return Money::fromDouble(valor);
}

DateTime quando(int ano, unsigned mes, unsigned dia, unsigned hora, unsigned minuto,
                unsigned segundo) {
  return *DateTime::fromParts({ano, mes, dia, hora, minuto, segundo, 0});
}

}  // namespace

void Renumerar(TNFe& nota, int numero, TpcnTipoEmissao tpEmis) {
  nota.Ide.nNF = numero;
  nota.Ide.tpEmis = tpEmis;
  const std::string chave =
      GerarChaveAcesso(nota.Ide.cUF, nota.Ide.dEmi, nota.Emit.CNPJCPF, nota.Ide.serie, numero,
                       std::stoi(TipoEmissaoToStr(tpEmis)), nota.Ide.cNF, nota.Ide.modelo);
  nota.infNFe.ID = "NFe" + chave;
  nota.Ide.cDV = chave.back() - '0';
  nota.procNFe.chNFe = chave;
}

std::string Chave(const TNFe& nota) {
  return nota.infNFe.ID.substr(3);
}

DadosInutilizacao InutilizacaoAceita() {
  DadosInutilizacao inutilizacao;
  inutilizacao.Id = "ID351122233300018155001000000010000000020";
  inutilizacao.CNPJ = "11222333000181";
  inutilizacao.cUF = 35;
  inutilizacao.ano = 26;
  inutilizacao.Modelo = 55;
  inutilizacao.Serie = 1;
  inutilizacao.nNFIni = 10;
  inutilizacao.nNFFin = 20;
  inutilizacao.xJust = "NUMERAÇÃO PULADA POR FALHA NO SISTEMA DE FATURAMENTO";
  inutilizacao.cStat = 102;
  inutilizacao.xMotivo = "Inutilização de número homologado";
  inutilizacao.nProt = "135260000077777";
  return inutilizacao;
}

TNFe NotaAutorizada(int itens) {
  TNFe nota;
  nota.infNFe.SetVersao(4.0);
  TIde& ide = nota.Ide;
  ide.cUF = 35;
  ide.cNF = 12345678;
  ide.natOp = "VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS";
  ide.indPag = ipPrazo;
  ide.modelo = 55;
  ide.serie = 1;
  ide.dEmi = quando(2026, 3, 10, 10, 30, 0);
  ide.dSaiEnt = quando(2026, 3, 10, 14, 15, 0);
  ide.tpNF = tnSaida;
  ide.cMunFG = 3550308;
  ide.tpImp = tiRetrato;
  ide.tpAmb = taProducao;
  ide.finNFe = fnNormal;
  ide.verProc = "1.0";

  TEmit& emit = nota.Emit;
  emit.CNPJCPF = "11222333000181";
  emit.xNome = "COMÉRCIO DE PEÇAS EXEMPLO LTDA";
  emit.xFant = "PEÇAS EXEMPLO";
  emit.EnderEmit.xLgr = "AVENIDA PAULISTA";
  emit.EnderEmit.nro = "1000";
  emit.EnderEmit.xCpl = "CONJ 12";
  emit.EnderEmit.xBairro = "BELA VISTA";
  emit.EnderEmit.cMun = 3550308;
  emit.EnderEmit.xMun = "São Paulo";
  emit.EnderEmit.UF = "SP";
  emit.EnderEmit.CEP = 1310100;
  emit.EnderEmit.fone = "1133334444";
  emit.IE = "111222333444";
  emit.CRT = crtRegimeNormal;

  TDest& dest = nota.Dest;
  dest.CNPJCPF = "99888777000166";
  dest.xNome = "CLIENTE EXEMPLO S.A.";
  dest.EnderDest.xLgr = "RUA DAS ACÁCIAS";
  dest.EnderDest.nro = "55";
  dest.EnderDest.xBairro = "JARDIM AMÉRICA";
  dest.EnderDest.cMun = 3304557;
  dest.EnderDest.xMun = "Rio de Janeiro";
  dest.EnderDest.UF = "RJ";
  dest.EnderDest.CEP = 20040002;
  dest.EnderDest.fone = "2122223333";
  dest.IE = "12345678";

  Money totalProdutos;
  Money totalIcms;
  for (int i = 0; i < itens; ++i) {
    TDetCollectionItem& item = nota.Det.New();
    item.Prod.nItem = i + 1;
    item.Prod.cProd = "P" + std::to_string(100000 + i);
    item.Prod.cEAN = "SEM GTIN";
    item.Prod.xProd = i % 7 == 3 ? "PARAFUSO SEXTAVADO DE AÇO INOXIDÁVEL COM ROSCA MÉTRICA M8 X 40 "
                                   "MILÍMETROS E ARRUELA DE PRESSÃO"
                                 : "PRODUTO DE TESTE NÚMERO " + std::to_string(i + 1);
    item.Prod.NCM = "73181500";
    item.Prod.CFOP = "6102";
    item.Prod.uCom = "UN";
    item.Prod.qCom = m(2);
    item.Prod.vUnCom = Decimal10::fromDouble(10.5);
    item.Prod.vProd = m(21);
    item.Prod.cEANTrib = "SEM GTIN";
    item.Prod.uTrib = "UN";
    item.Prod.qTrib = m(2);
    item.Prod.vUnTrib = Decimal10::fromDouble(10.5);
    item.Imposto.ICMS.CST = cst00;
    item.Imposto.ICMS.vBC = m(21);
    item.Imposto.ICMS.pICMS = m(12);
    item.Imposto.ICMS.vICMS = m(2.52);
    totalProdutos += item.Prod.vProd;
    totalIcms += item.Imposto.ICMS.vICMS;
  }
  TICMSTot& total = nota.Total.ICMSTot;
  total.vBC = totalProdutos;
  total.vICMS = totalIcms;
  total.vProd = totalProdutos;
  total.vNF = totalProdutos;

  nota.Transp.modFrete = mfContaDestinatario;
  nota.Transp.Transporta.CNPJCPF = "55666777000188";
  nota.Transp.Transporta.xNome = "TRANSPORTADORA RÁPIDA LTDA";
  nota.Transp.Transporta.IE = "555666777888";
  nota.Transp.Transporta.xEnder = "RODOVIA ANHANGUERA KM 20";
  nota.Transp.Transporta.xMun = "Osasco";
  nota.Transp.Transporta.UF = "SP";
  nota.Transp.veicTransp.placa = "ABC1D23";
  nota.Transp.veicTransp.UF = "SP";
  nota.Transp.veicTransp.RNTC = "12345678";
  TVolCollectionItem& volume = nota.Transp.Vol.New();
  volume.qVol = 3;
  volume.esp = "CAIXA";
  volume.marca = "EXEMPLO";
  volume.nVol = "1 A 3";
  volume.pesoL = m(10.5);
  volume.pesoB = m(11.25);

  nota.Cobr.Fat.nFat = "1234";
  nota.Cobr.Fat.vOrig = totalProdutos;
  nota.Cobr.Fat.vLiq = totalProdutos;
  for (int i = 0; i < 3; ++i) {
    TDupCollectionItem& dup = nota.Cobr.Dup.New();
    dup.nDup = "00" + std::to_string(i + 1);
    dup.dVenc = quando(2026, 4 + static_cast<unsigned>(i), 10, 0, 0, 0);
    dup.vDup = Money::fromUnits(totalProdutos.units() / 3);
  }
  TpagCollectionItem& pagamento = nota.pag.New();
  pagamento.tPag = fpBoletoBancario;
  pagamento.vPag = totalProdutos;

  nota.InfAdic.infCpl = "PEDIDO DE COMPRA 4567;ENTREGA NO PERÍODO DA MANHÃ";

  Renumerar(nota, 1234, teNormal);
  nota.procNFe.tpAmb = taProducao;
  nota.procNFe.verAplic = "SP_NFE_PL009_V4";
  nota.procNFe.dhRecbto = quando(2026, 3, 10, 10, 31, 12);
  nota.procNFe.nProt = "135260000012345";
  nota.procNFe.cStat = 100;
  nota.procNFe.xMotivo = "Autorizado o uso da NF-e";
  return nota;
}

TNFe NotaNFCe(int itens) {
  TNFe nota;
  nota.infNFe.SetVersao(4.0);
  TIde& ide = nota.Ide;
  ide.cUF = 35;
  ide.cNF = 87654321;
  ide.natOp = "VENDA AO CONSUMIDOR";
  ide.modelo = 65;
  ide.serie = 1;
  ide.dEmi = quando(2026, 3, 10, 18, 45, 30);
  ide.tpNF = tnSaida;
  ide.cMunFG = 3550308;
  ide.tpImp = tiNFCe;
  ide.tpAmb = taProducao;
  ide.finNFe = fnNormal;
  ide.indFinal = cfConsumidorFinal;
  ide.indPres = pcPresencial;
  ide.verProc = "1.0";

  TEmit& emitente = nota.Emit;
  emitente.CNPJCPF = "11222333000181";
  emitente.xNome = "MERCADINHO EXEMPLO LTDA";
  emitente.xFant = "MERCADINHO EXEMPLO";
  emitente.EnderEmit.xLgr = "RUA AUGUSTA";
  emitente.EnderEmit.nro = "500";
  emitente.EnderEmit.xBairro = "CONSOLAÇÃO";
  emitente.EnderEmit.cMun = 3550308;
  emitente.EnderEmit.xMun = "São Paulo";
  emitente.EnderEmit.UF = "SP";
  emitente.EnderEmit.CEP = 1305000;
  emitente.EnderEmit.fone = "1133334444";
  emitente.IE = "111222333444";
  emitente.CRT = crtSimplesNacional;

  nota.Dest.CNPJCPF = "12345678909";
  nota.Dest.xNome = "MARIA DA SILVA";
  nota.Dest.EnderDest.xLgr = "RUA DAS FLORES";
  nota.Dest.EnderDest.nro = "12";
  nota.Dest.EnderDest.xBairro = "CENTRO";
  nota.Dest.EnderDest.xMun = "São Paulo";
  nota.Dest.EnderDest.UF = "SP";

  Money total;
  for (int i = 0; i < itens; ++i) {
    TDetCollectionItem& item = nota.Det.New();
    item.Prod.nItem = i + 1;
    item.Prod.cProd = std::to_string(7890 + i);
    item.Prod.cEAN = "SEM GTIN";
    item.Prod.xProd = i % 5 == 2 ? "BISCOITO RECHEADO DE CHOCOLATE COM AVELÃ PACOTE FAMÍLIA 400 G"
                                 : "PRODUTO " + std::to_string(i + 1);
    item.Prod.NCM = "19053100";
    item.Prod.CFOP = "5102";
    item.Prod.uCom = "UN";
    item.Prod.qCom = m(2);
    item.Prod.vUnCom = Decimal10::fromDouble(3.25);
    item.Prod.vProd = m(6.5);
    item.Prod.cEANTrib = "SEM GTIN";
    item.Prod.uTrib = "UN";
    item.Prod.qTrib = m(2);
    item.Prod.vUnTrib = Decimal10::fromDouble(3.25);
    item.Imposto.ICMS.CSOSN = csosn102;
    total += item.Prod.vProd;
  }
  TICMSTot& totais = nota.Total.ICMSTot;
  totais.vProd = total;
  totais.vNF = total;
  totais.vTotTrib = m(1.85);

  TpagCollectionItem& dinheiro = nota.pag.New();
  dinheiro.tPag = fpDinheiro;
  dinheiro.vPag = total + m(3.5);
  nota.pag.vTroco = m(3.5);

  nota.InfAdic.infCpl = "OBRIGADO PELA PREFERÊNCIA;VOLTE SEMPRE";

  Renumerar(nota, 4321, teNormal);
  nota.infNFeSupl.qrCode = "https://www.nfce.fazenda.sp.gov.br/qrcode?p=" + Chave(nota) +
                           "|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567";
  nota.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
  nota.signature.DigestValue = "Ylu+BUFkaQ2e3TYA9VjQN+F/6Nw=";
  nota.procNFe.tpAmb = taProducao;
  nota.procNFe.verAplic = "SP_NFCE_PL009_V4";
  nota.procNFe.dhRecbto = quando(2026, 3, 10, 18, 45, 41);
  nota.procNFe.nProt = "135260000098765";
  nota.procNFe.cStat = 100;
  nota.procNFe.xMotivo = "Autorizado o uso da NF-e";
  return nota;
}

}  // namespace danfe_teste
