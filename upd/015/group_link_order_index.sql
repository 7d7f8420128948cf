-- The first group of a counterparty (FIRM_VIEW, behind the lists and reports of documents) is
-- its first group link in key order: with an index of each record's links in key order it is
-- read at once, instead of walking the links of every record in key order for each row. A
-- database made from the current schema has it already.
SET TERM ^ ;

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_TG_MASTER_KEY')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_TG_MASTER_KEY ON TBL_GRP (TG_MASTER_TABLE, TG_MASTER_ID, TG_KEY_ID)';
END^

SET TERM ; ^
