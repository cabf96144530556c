-- The event journal: each event of a note (cancellation, correction letter) is recorded with the
-- signed batch that carries it and committed before that batch is posted, and stays open until
-- the authority's answer about the event has been recorded. An open event is settled before
-- anything else is done with its note: the note's query lists it when it was registered, and
-- otherwise the same signed batch is posted again, never a new one.

CREATE TABLE NFE_EVENTO_ENVIO (
  CHAVE_NFE VARCHAR(44) NOT NULL,
  TP_EVENTO VARCHAR(6) NOT NULL,
  N_SEQ_EVENTO INTEGER NOT NULL,
  ID_PEDIDO INTEGER NOT NULL,
  NUM_LOTE INTEGER NOT NULL,
  DATA_ENVIO TIMESTAMP NOT NULL,
  XML BLOB SUB_TYPE TEXT NOT NULL,
  CONCLUIDO CHAR(1) DEFAULT 'N' NOT NULL,
  CONSTRAINT PK_NFE_EVENTO_ENVIO PRIMARY KEY (CHAVE_NFE, TP_EVENTO, N_SEQ_EVENTO)
);
