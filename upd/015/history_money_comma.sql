-- History notes show a document's sum with the decimal comma, as every other sum on screen.
SET TERM ^ ;

CREATE OR ALTER FUNCTION VED_MONEY_TEXT (X DOUBLE PRECISION)
RETURNS VARCHAR(40)
AS
BEGIN
  IF (X IS NULL) THEN
    RETURN '';
  /* Shown to the user: the decimal comma. */
  IF (ABS(X) < 20000000) THEN
    RETURN REPLACE(TRIM(CAST(CAST(X AS NUMERIC(9, 2)) AS VARCHAR(20))), '.', ',');
  RETURN REPLACE(TRIM(CAST(ROUND(X, 2) AS VARCHAR(40))), '.', ',');
END^

SET TERM ; ^
