-- The orders step 512 brought back were set aside before their notes' emission was recorded
-- (step 495): each gets it from its stored note, as every other order with a key did. The schema
-- runner stamps the record digest of each again where it agreed with the order before.

UPDATE PEDIDO P SET P.DATA_EMISSAO_NFE = NFE_DATA_EMISSAO(P.CHAVE_NFE, NULL, P.DATA_ENTREGA)
  WHERE P.DATA_EMISSAO_NFE IS NULL AND CHAR_LENGTH(TRIM(COALESCE(P.CHAVE_NFE, ''))) = 44;
