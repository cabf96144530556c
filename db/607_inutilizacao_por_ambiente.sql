-- The voided ranges are listed by company, environment (1 production, 2 homologation) and
-- period: a range voided while trying the program in homologation is never shown nor declared
-- with those of production. The index of the lists takes the environment.

DROP INDEX IX_NFE_INUTILIZACAO_DATA;

CREATE INDEX IX_NFE_INUTILIZACAO_AMBIENTE ON NFE_INUTILIZACAO (IDEMPRESA, AMBIENTE,
  DATA_HOMOLOGACAO);
