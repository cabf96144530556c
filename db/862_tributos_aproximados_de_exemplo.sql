-- The demonstration's approximate tax rates (three NCMs at 13,45 % federal and São Paulo's 18 %,
-- written by `emissor-criabanco --demonstracao` without a source) say what they are: examples,
-- not the IBPT's table, which a shop loads over them (`emissor-pedido tabela-ibpt`). Only rows
-- with exactly those rates and no source are marked; no rate changes.
UPDATE NCM SET FONTE = 'exemplo da demonstração (não IBPT)'
  WHERE CODIGO IN ('96081000', '48202000', '48025610') AND EXCECAO = 0
    AND ALIQ_NACIONAL = 13.45 AND ALIQ_IMPORTACAO = 13.45 AND ALIQ_ESTADUAL = 18
    AND ALIQ_MUNICIPAL = 0 AND FONTE IS NULL;
