-- One product's day as measured: its opening (the physical closing of the day before, the book on
-- the first day of the period PDATAI), entries, exits and physical closing, as the book of the
-- period from PDATAI to the day gives it (RETORNA_MOV_COMBUSTIVEL_PERIODO) over the product's
-- tanks. No row for a day without movement of the product.
CREATE OR ALTER PROCEDURE RETORNA_MOV_COMBUSTIVEL_MEDIDO (PDATA DATE, PIDPRODUTO INTEGER,
  PEMPRESA INTEGER, PDATAI DATE)
RETURNS (EST_ABERTURA NUMERIC(18,3), VOL_ENTRADA NUMERIC(18,3), VOL_SAIDA NUMERIC(18,3),
  FECH_FISICO NUMERIC(18,3))
AS
BEGIN
  FOR SELECT SUM(M.EST_ABERTURA), SUM(M.VOL_ENTRADA), SUM(M.VOL_SAIDA), SUM(M.FECH_FISICO)
      FROM RETORNA_MOV_COMBUSTIVEL_PERIODO(:PDATAI, :PDATA, :PEMPRESA) M
      WHERE M.ID_PRODUTO = :PIDPRODUTO AND M.DATA_EMISSAO = :PDATA
      GROUP BY M.ID_PRODUTO
      INTO :EST_ABERTURA, :VOL_ENTRADA, :VOL_SAIDA, :FECH_FISICO
  DO
    SUSPEND;
END
