-- The balance reports count a payment made for several contracts or invoices with its part for
-- each of them, as the documents' debts count it, instead of in full against each: the part of
-- one payment for one document is asked of the database. A database made from the current
-- schema has it.
SET TERM ^ ;

/* The part of one payment (a bank statement entry or a cash receipt) that counts for a
   contract or invoice it hangs under, as DOC_PAID_SHARED counts it there: the whole payment
   when it is made for one document, its share (PAY_SHARE_ALLOCATE) when it is made for
   several, for a contract also the shares of the documents under it; null for a payment that
   does not count. Reports that sum the payments under a document sum these parts. */
CREATE OR ALTER PROCEDURE PAYMENT_PART (DOC_TABLE VARCHAR(50), DOC_KEY INTEGER, PT VARCHAR(50), PK INTEGER)
RETURNS (PART DOUBLE PRECISION)
AS
DECLARE C SMALLINT;
DECLARE X DOUBLE PRECISION;
DECLARE D TIMESTAMP;
DECLARE N INTEGER;
DECLARE R INTEGER;
DECLARE SHARE DOUBLE PRECISION;
BEGIN
  PART = NULL;
  IF (DOC_KEY IS NOT NULL AND PK IS NOT NULL) THEN
  BEGIN
    EXECUTE PROCEDURE PAYMENT_COUNTED :PT, :PK RETURNING_VALUES :C, :X, :D;
    IF (C = 1) THEN
    BEGIN
      PART = X;
      SELECT COUNT(*) FROM PAYMENT_DOCS(:PT, :PK) INTO :N;
      IF (N > 1) THEN
      BEGIN
        EXECUTE PROCEDURE PAY_SHARE_RUN RETURNING_VALUES :R;
        INSERT INTO PAY_SHARE_WORK (PW_RUN, PW_KIND, PW_T, PW_K, PW_DATE, PW_AMOUNT, PW_DONE)
          VALUES (:R, 'P', :PT, :PK, :D, :X, 0);
        EXECUTE PROCEDURE PAY_SHARE_ALLOCATE :R, :DOC_TABLE, :DOC_KEY, NULL;
        SHARE = NULL;
        IF (DOC_TABLE = 'SCHET') THEN
          SELECT SUM(A.PW_AMOUNT) FROM PAY_SHARE_WORK A
           WHERE A.PW_RUN = :R AND A.PW_KIND = 'A' AND A.PW_T = :PT AND A.PW_K = :PK
             AND A.PW_MT = :DOC_TABLE AND A.PW_MK = :DOC_KEY
            INTO :SHARE;
        ELSE
          SELECT SUM(A.PW_AMOUNT) FROM PAY_SHARE_WORK A
           WHERE A.PW_RUN = :R AND A.PW_KIND = 'A' AND A.PW_T = :PT AND A.PW_K = :PK
             AND ((A.PW_MT = :DOC_TABLE AND A.PW_MK = :DOC_KEY)
                  OR EXISTS (SELECT 1 FROM GET_SLAVE(:DOC_TABLE, :DOC_KEY, A.PW_MT) G WHERE G.SLAVE_ID = A.PW_MK))
            INTO :SHARE;
        DELETE FROM PAY_SHARE_WORK WHERE PW_RUN = :R;
        /* the parts are whole kopecks: their sum without the binary remainder of adding */
        PART = ROUND(COALESCE(SHARE, X), 4);
      END
    END
  END
  SUSPEND;
END^

SET TERM ; ^
