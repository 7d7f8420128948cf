-- The firm list and its picker order by the name in the Ukrainian alphabet (ORDER BY F_SNAME
-- COLLATE WIN1251_UA): an index in that order gives their first rows at once. A database made
-- from the current schema has it already.
SET TERM ^ ;

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_F_SNAME_UA')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_F_SNAME_UA ON FIRM COMPUTED BY (F_SNAME COLLATE WIN1251_UA)';
END^

SET TERM ; ^
