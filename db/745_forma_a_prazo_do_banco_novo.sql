-- The payment method "A PRAZO" that a new database received was registered with document kind 0
-- (cash): now that a note's payment kind is its method's document kind, its sales in instalments
-- would go out paid in cash. The row as the program made it, never edited since (its code, name,
-- terms and kind), becomes a carnê, whose notes say store credit (05), as they said before.
UPDATE FORMA_PAGTO SET TIPO_DOCUMENTO = 4
 WHERE ID = 2 AND DESCRICAO = 'A PRAZO' AND TIPO_DOCUMENTO = 0 AND TIPO_PAGTO = 1
   AND GERAR_CONTA = 'S' AND FORMA_PAGTO = '30/60/90' AND QUANT_PAGTOS = 3;
