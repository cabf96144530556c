-- The balances of the share of interstate sales to consumers who do not contribute ICMS (EC
-- 87/2015) are worked out by the EFD ICMS/IPI from the notes of the months before, never kept by
-- a month's file: the table that held them goes, with what it held.

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'EFD_SALDO_DIFAL')) THEN
    EXECUTE STATEMENT 'DROP TABLE EFD_SALDO_DIFAL';
END^
SET TERM ; ^
