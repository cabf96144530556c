-- The situation codes the product register and the order items choose from, which a new
-- database lacked: the PIS/COFINS situations (CST_PIS_COFINS, table 4.3.3 of the EFD-Contribuições,
-- the same codes for both contributions), the ICMS situations (CST, three digits: the origin of
-- table A, 0 to 8, before each of the 15 situations of table B in force, as Ajuste SINIEF 39/23
-- and 20/24 left it) and the Simples Nacional's (CSOSN). Rows already in a database are kept as
-- they are (MERGE ... WHEN NOT MATCHED).

MERGE INTO CST_PIS_COFINS T USING (
  SELECT CAST('01' AS VARCHAR(2)) AS COD_CST_PIS_COFINS, CAST('Operação Tributável com Alíquota Básica' AS VARCHAR(150)) AS DESCRICAO FROM RDB$DATABASE UNION ALL
  SELECT '02', 'Operação Tributável com Alíquota Diferenciada' FROM RDB$DATABASE UNION ALL
  SELECT '03', 'Operação Tributável com Alíquota por Unidade de Medida de Produto' FROM RDB$DATABASE UNION ALL
  SELECT '04', 'Operação Tributável Monofásica - Revenda a Alíquota Zero' FROM RDB$DATABASE UNION ALL
  SELECT '05', 'Operação Tributável por Substituição Tributária' FROM RDB$DATABASE UNION ALL
  SELECT '06', 'Operação Tributável a Alíquota Zero' FROM RDB$DATABASE UNION ALL
  SELECT '07', 'Operação Isenta da Contribuição' FROM RDB$DATABASE UNION ALL
  SELECT '08', 'Operação sem Incidência da Contribuição' FROM RDB$DATABASE UNION ALL
  SELECT '09', 'Operação com Suspensão da Contribuição' FROM RDB$DATABASE UNION ALL
  SELECT '49', 'Outras Operações de Saída' FROM RDB$DATABASE UNION ALL
  SELECT '50', 'Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Tributada no Mercado Interno' FROM RDB$DATABASE UNION ALL
  SELECT '51', 'Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Não Tributada no Mercado Interno' FROM RDB$DATABASE UNION ALL
  SELECT '52', 'Operação com Direito a Crédito - Vinculada Exclusivamente a Receita de Exportação' FROM RDB$DATABASE UNION ALL
  SELECT '53', 'Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno' FROM RDB$DATABASE UNION ALL
  SELECT '54', 'Operação com Direito a Crédito - Vinculada a Receitas Tributadas no Mercado Interno e de Exportação' FROM RDB$DATABASE UNION ALL
  SELECT '55', 'Operação com Direito a Crédito - Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação' FROM RDB$DATABASE UNION ALL
  SELECT '56', 'Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação' FROM RDB$DATABASE UNION ALL
  SELECT '60', 'Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Tributada no Mercado Interno' FROM RDB$DATABASE UNION ALL
  SELECT '61', 'Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Não-Tributada no Mercado Interno' FROM RDB$DATABASE UNION ALL
  SELECT '62', 'Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita de Exportação' FROM RDB$DATABASE UNION ALL
  SELECT '63', 'Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno' FROM RDB$DATABASE UNION ALL
  SELECT '64', 'Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas no Mercado Interno e de Exportação' FROM RDB$DATABASE UNION ALL
  SELECT '65', 'Crédito Presumido - Operação de Aquisição Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação' FROM RDB$DATABASE UNION ALL
  SELECT '66', 'Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação' FROM RDB$DATABASE UNION ALL
  SELECT '67', 'Crédito Presumido - Outras Operações' FROM RDB$DATABASE UNION ALL
  SELECT '70', 'Operação de Aquisição sem Direito a Crédito' FROM RDB$DATABASE UNION ALL
  SELECT '71', 'Operação de Aquisição com Isenção' FROM RDB$DATABASE UNION ALL
  SELECT '72', 'Operação de Aquisição com Suspensão' FROM RDB$DATABASE UNION ALL
  SELECT '73', 'Operação de Aquisição a Alíquota Zero' FROM RDB$DATABASE UNION ALL
  SELECT '74', 'Operação de Aquisição sem Incidência da Contribuição' FROM RDB$DATABASE UNION ALL
  SELECT '75', 'Operação de Aquisição por Substituição Tributária' FROM RDB$DATABASE UNION ALL
  SELECT '98', 'Outras Operações de Entrada' FROM RDB$DATABASE UNION ALL
  SELECT '99', 'Outras Operações' FROM RDB$DATABASE
) S ON T.COD_CST_PIS_COFINS = S.COD_CST_PIS_COFINS
WHEN NOT MATCHED THEN INSERT (COD_CST_PIS_COFINS, DESCRICAO) VALUES (S.COD_CST_PIS_COFINS, S.DESCRICAO);

MERGE INTO CST T USING (
  SELECT CAST('000' AS VARCHAR(3)) AS CODIGO, CAST('Tributada integralmente (origem 0)' AS VARCHAR(100)) AS DESCRICAO FROM RDB$DATABASE UNION ALL
  SELECT '002', 'Tributação monofásica própria sobre combustíveis (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '010', 'Tributada e com cobrança do ICMS por substituição tributária (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '015', 'Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '020', 'Com redução de base de cálculo (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '030', 'Isenta ou não tributada e com cobrança do ICMS por substituição tributária (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '040', 'Isenta (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '041', 'Não tributada (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '050', 'Suspensão (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '051', 'Diferimento (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '053', 'Tributação monofásica sobre combustíveis com recolhimento diferido (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '060', 'ICMS cobrado anteriormente por substituição tributária (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '061', 'Tributação monofásica sobre combustíveis cobrada anteriormente (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '070', 'Com redução de base de cálculo e cobrança do ICMS por substituição tributária (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '090', 'Outras (origem 0)' FROM RDB$DATABASE UNION ALL
  SELECT '100', 'Tributada integralmente (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '102', 'Tributação monofásica própria sobre combustíveis (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '110', 'Tributada e com cobrança do ICMS por substituição tributária (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '115', 'Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '120', 'Com redução de base de cálculo (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '130', 'Isenta ou não tributada e com cobrança do ICMS por substituição tributária (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '140', 'Isenta (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '141', 'Não tributada (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '150', 'Suspensão (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '151', 'Diferimento (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '153', 'Tributação monofásica sobre combustíveis com recolhimento diferido (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '160', 'ICMS cobrado anteriormente por substituição tributária (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '161', 'Tributação monofásica sobre combustíveis cobrada anteriormente (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '170', 'Com redução de base de cálculo e cobrança do ICMS por substituição tributária (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '190', 'Outras (origem 1)' FROM RDB$DATABASE UNION ALL
  SELECT '200', 'Tributada integralmente (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '202', 'Tributação monofásica própria sobre combustíveis (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '210', 'Tributada e com cobrança do ICMS por substituição tributária (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '215', 'Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '220', 'Com redução de base de cálculo (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '230', 'Isenta ou não tributada e com cobrança do ICMS por substituição tributária (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '240', 'Isenta (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '241', 'Não tributada (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '250', 'Suspensão (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '251', 'Diferimento (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '253', 'Tributação monofásica sobre combustíveis com recolhimento diferido (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '260', 'ICMS cobrado anteriormente por substituição tributária (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '261', 'Tributação monofásica sobre combustíveis cobrada anteriormente (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '270', 'Com redução de base de cálculo e cobrança do ICMS por substituição tributária (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '290', 'Outras (origem 2)' FROM RDB$DATABASE UNION ALL
  SELECT '300', 'Tributada integralmente (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '302', 'Tributação monofásica própria sobre combustíveis (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '310', 'Tributada e com cobrança do ICMS por substituição tributária (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '315', 'Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '320', 'Com redução de base de cálculo (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '330', 'Isenta ou não tributada e com cobrança do ICMS por substituição tributária (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '340', 'Isenta (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '341', 'Não tributada (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '350', 'Suspensão (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '351', 'Diferimento (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '353', 'Tributação monofásica sobre combustíveis com recolhimento diferido (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '360', 'ICMS cobrado anteriormente por substituição tributária (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '361', 'Tributação monofásica sobre combustíveis cobrada anteriormente (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '370', 'Com redução de base de cálculo e cobrança do ICMS por substituição tributária (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '390', 'Outras (origem 3)' FROM RDB$DATABASE UNION ALL
  SELECT '400', 'Tributada integralmente (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '402', 'Tributação monofásica própria sobre combustíveis (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '410', 'Tributada e com cobrança do ICMS por substituição tributária (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '415', 'Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '420', 'Com redução de base de cálculo (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '430', 'Isenta ou não tributada e com cobrança do ICMS por substituição tributária (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '440', 'Isenta (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '441', 'Não tributada (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '450', 'Suspensão (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '451', 'Diferimento (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '453', 'Tributação monofásica sobre combustíveis com recolhimento diferido (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '460', 'ICMS cobrado anteriormente por substituição tributária (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '461', 'Tributação monofásica sobre combustíveis cobrada anteriormente (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '470', 'Com redução de base de cálculo e cobrança do ICMS por substituição tributária (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '490', 'Outras (origem 4)' FROM RDB$DATABASE UNION ALL
  SELECT '500', 'Tributada integralmente (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '502', 'Tributação monofásica própria sobre combustíveis (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '510', 'Tributada e com cobrança do ICMS por substituição tributária (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '515', 'Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '520', 'Com redução de base de cálculo (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '530', 'Isenta ou não tributada e com cobrança do ICMS por substituição tributária (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '540', 'Isenta (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '541', 'Não tributada (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '550', 'Suspensão (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '551', 'Diferimento (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '553', 'Tributação monofásica sobre combustíveis com recolhimento diferido (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '560', 'ICMS cobrado anteriormente por substituição tributária (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '561', 'Tributação monofásica sobre combustíveis cobrada anteriormente (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '570', 'Com redução de base de cálculo e cobrança do ICMS por substituição tributária (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '590', 'Outras (origem 5)' FROM RDB$DATABASE UNION ALL
  SELECT '600', 'Tributada integralmente (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '602', 'Tributação monofásica própria sobre combustíveis (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '610', 'Tributada e com cobrança do ICMS por substituição tributária (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '615', 'Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '620', 'Com redução de base de cálculo (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '630', 'Isenta ou não tributada e com cobrança do ICMS por substituição tributária (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '640', 'Isenta (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '641', 'Não tributada (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '650', 'Suspensão (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '651', 'Diferimento (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '653', 'Tributação monofásica sobre combustíveis com recolhimento diferido (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '660', 'ICMS cobrado anteriormente por substituição tributária (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '661', 'Tributação monofásica sobre combustíveis cobrada anteriormente (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '670', 'Com redução de base de cálculo e cobrança do ICMS por substituição tributária (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '690', 'Outras (origem 6)' FROM RDB$DATABASE UNION ALL
  SELECT '700', 'Tributada integralmente (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '702', 'Tributação monofásica própria sobre combustíveis (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '710', 'Tributada e com cobrança do ICMS por substituição tributária (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '715', 'Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '720', 'Com redução de base de cálculo (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '730', 'Isenta ou não tributada e com cobrança do ICMS por substituição tributária (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '740', 'Isenta (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '741', 'Não tributada (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '750', 'Suspensão (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '751', 'Diferimento (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '753', 'Tributação monofásica sobre combustíveis com recolhimento diferido (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '760', 'ICMS cobrado anteriormente por substituição tributária (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '761', 'Tributação monofásica sobre combustíveis cobrada anteriormente (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '770', 'Com redução de base de cálculo e cobrança do ICMS por substituição tributária (origem 7)' FROM RDB$DATABASE UNION ALL
  SELECT '790', 'Outras (origem 7)' FROM RDB$DATABASE
) S ON T.CODIGO = S.CODIGO
WHEN NOT MATCHED THEN INSERT (CODIGO, DESCRICAO) VALUES (S.CODIGO, S.DESCRICAO);

MERGE INTO CST T USING (
  SELECT CAST('800' AS VARCHAR(3)) AS CODIGO, CAST('Tributada integralmente (origem 8)' AS VARCHAR(100)) AS DESCRICAO FROM RDB$DATABASE UNION ALL
  SELECT '802', 'Tributação monofásica própria sobre combustíveis (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '810', 'Tributada e com cobrança do ICMS por substituição tributária (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '815', 'Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '820', 'Com redução de base de cálculo (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '830', 'Isenta ou não tributada e com cobrança do ICMS por substituição tributária (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '840', 'Isenta (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '841', 'Não tributada (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '850', 'Suspensão (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '851', 'Diferimento (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '853', 'Tributação monofásica sobre combustíveis com recolhimento diferido (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '860', 'ICMS cobrado anteriormente por substituição tributária (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '861', 'Tributação monofásica sobre combustíveis cobrada anteriormente (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '870', 'Com redução de base de cálculo e cobrança do ICMS por substituição tributária (origem 8)' FROM RDB$DATABASE UNION ALL
  SELECT '890', 'Outras (origem 8)' FROM RDB$DATABASE
) S ON T.CODIGO = S.CODIGO
WHEN NOT MATCHED THEN INSERT (CODIGO, DESCRICAO) VALUES (S.CODIGO, S.DESCRICAO);

MERGE INTO CSOSN T USING (
  SELECT CAST('101' AS CHAR(3)) AS CODIGO, CAST('Tributada pelo Simples Nacional com permissão de crédito' AS VARCHAR(100)) AS DESCRICAO FROM RDB$DATABASE UNION ALL
  SELECT '102', 'Tributada pelo Simples Nacional sem permissão de crédito' FROM RDB$DATABASE UNION ALL
  SELECT '103', 'Isenção do ICMS no Simples Nacional para faixa de receita bruta' FROM RDB$DATABASE UNION ALL
  SELECT '201', 'Tributada pelo Simples Nacional com permissão de crédito e com cobrança do ICMS por ST' FROM RDB$DATABASE UNION ALL
  SELECT '202', 'Tributada pelo Simples Nacional sem permissão de crédito e com cobrança do ICMS por ST' FROM RDB$DATABASE UNION ALL
  SELECT '203', 'Isenção do ICMS no Simples Nacional para faixa de receita bruta e com cobrança do ICMS por ST' FROM RDB$DATABASE UNION ALL
  SELECT '300', 'Imune' FROM RDB$DATABASE UNION ALL
  SELECT '400', 'Não tributada pelo Simples Nacional' FROM RDB$DATABASE UNION ALL
  SELECT '500', 'ICMS cobrado anteriormente por substituição tributária (substituído) ou por antecipação' FROM RDB$DATABASE UNION ALL
  SELECT '900', 'Outros' FROM RDB$DATABASE
) S ON T.CODIGO = S.CODIGO
WHEN NOT MATCHED THEN INSERT (CODIGO, DESCRICAO) VALUES (S.CODIGO, S.DESCRICAO);
