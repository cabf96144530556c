-- The one way of storing an NF-e XML: inserts the row of a new key and replaces the XML of a known
-- one, except the XML of a note whose stored protocol authorised or denied it (cStat 100, 150, 110,
-- 301, 302): that text stays as it is. Storing the identical text again changes nothing and is no
-- error.
CREATE OR ALTER PROCEDURE NFE_XML_IU (CHAVE VARCHAR(47), USUARIO VARCHAR(50), ARQUIVO BLOB SUB_TYPE TEXT)
AS
  DECLARE VARIABLE V_ATUAL BLOB SUB_TYPE TEXT;
  DECLARE VARIABLE V_POSICAO INTEGER;
  DECLARE VARIABLE V_STATUS VARCHAR(3);
BEGIN
  SELECT X.ARQUIVO_XML FROM NFE_XML X WHERE X.CHAVE_NFE = :CHAVE INTO :V_ATUAL;
  IF (ROW_COUNT = 0) THEN
  BEGIN
    INSERT INTO NFE_XML (CHAVE_NFE, ARQUIVO_XML, USUARIO) VALUES (:CHAVE, :ARQUIVO, :USUARIO);
    EXIT;
  END
  IF (V_ATUAL IS NOT DISTINCT FROM ARQUIVO) THEN
    EXIT;
  -- The status of the protocol stored with the note (nfeProc/protNFe/infProt/cStat).
  V_STATUS = '';
  V_POSICAO = POSITION('<protNFe', V_ATUAL);
  IF (V_POSICAO > 0) THEN
    V_POSICAO = POSITION('<cStat>', V_ATUAL, V_POSICAO);
  IF (V_POSICAO > 0) THEN
    V_STATUS = SUBSTRING(V_ATUAL FROM V_POSICAO + 7 FOR 3);
  IF (V_STATUS IN ('100', '150', '110', '301', '302')) THEN
    EXCEPTION E_NFE_XML_AUTORIZADA;
  UPDATE NFE_XML X SET X.ARQUIVO_XML = :ARQUIVO, X.USUARIO = :USUARIO WHERE X.CHAVE_NFE = :CHAVE;
END
