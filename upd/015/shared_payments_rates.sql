-- A bank statement entry made for several contracts at once counts in each contract's part of
-- the debt that comes from the rates («Борг + Курс») by its part there, as it does in what is paid
-- on each, instead of in full against each. A database made from the current schema has all of
-- it; the contracts such payments are made for are counted anew at the end. The part of a payment
-- the balance reports show under a document is read from the same parts as its debt.
SET TERM ^ ;

/* Each payment counted on a contract or invoice with the part of it that counts there:
   the active, undeleted bank statement entries and cash receipts hanging under it
   (directly or through its other subordinate documents). A payment made for the document
   alone counts whole (SHARED 0); one made for several documents at once counts with its
   part for this one (PAY_SHARE_ALLOCATE), or for the documents of its own under this one,
   so that the documents together count it once (SHARED 1). DOC_TOTAL: the document's
   total being written (NULL: the stored one). While a group of documents is counted anew
   (PAY_GROUP_REFRESH) the parts it worked out once serve every document of the group. */
CREATE OR ALTER PROCEDURE DOC_PAY_PARTS (DOC_TABLE VARCHAR(50), DOC_KEY INTEGER, DOC_TOTAL DOUBLE PRECISION)
RETURNS (PT VARCHAR(50), PK INTEGER, PART DOUBLE PRECISION, SHARED SMALLINT)
AS
DECLARE ST VARCHAR(50);
DECLARE SID INTEGER;
DECLARE C SMALLINT;
DECLARE X DOUBLE PRECISION;
DECLARE D TIMESTAMP;
DECLARE N INTEGER;
DECLARE SEEDS INTEGER;
DECLARE R INTEGER;
DECLARE MEMO INTEGER;
DECLARE GIVEN DOUBLE PRECISION;
BEGIN
  IF (DOC_KEY IS NULL) THEN
    EXIT;
  SEEDS = NULL;
  SHARED = 0;
  FOR SELECT SLAVE_TABLE, SLAVE_ID FROM GET_SLAVE(:DOC_TABLE, :DOC_KEY, '')
       WHERE SLAVE_TABLE IN ('VYPISKA', 'KASIN')
      INTO :ST, :SID
  DO
  BEGIN
    EXECUTE PROCEDURE PAYMENT_COUNTED :ST, :SID RETURNING_VALUES :C, :X, :D;
    IF (C = 1) THEN
    BEGIN
      SELECT COUNT(*) FROM PAYMENT_DOCS(:ST, :SID) INTO :N;
      IF (N < 2) THEN
      BEGIN
        PT = ST;
        PK = SID;
        PART = X;
        SUSPEND;
      END
      ELSE
      BEGIN
        IF (SEEDS IS NULL) THEN
          EXECUTE PROCEDURE PAY_SHARE_RUN RETURNING_VALUES :SEEDS;
        INSERT INTO PAY_SHARE_WORK (PW_RUN, PW_KIND, PW_T, PW_K, PW_DATE, PW_AMOUNT, PW_DONE)
          VALUES (:SEEDS, 'S', :ST, :SID, :D, :X, 0);
      END
    END
  END
  IF (SEEDS IS NULL) THEN
    EXIT;
  /* the parts: those of the group being counted anew, when this document is of it */
  MEMO = CAST(RDB$GET_CONTEXT('USER_TRANSACTION', 'VED_PAY_MEMO') AS INTEGER);
  IF (MEMO IS NOT NULL
      AND EXISTS (SELECT 1 FROM PAY_SHARE_WORK
                   WHERE PW_RUN = :MEMO AND PW_KIND = 'M' AND PW_T = :DOC_TABLE AND PW_K = :DOC_KEY
                     AND (:DOC_TOTAL IS NULL OR PW_TOTAL = :DOC_TOTAL))) THEN
    R = MEMO;
  ELSE
  BEGIN
    R = SEEDS;
    INSERT INTO PAY_SHARE_WORK (PW_RUN, PW_KIND, PW_T, PW_K, PW_DATE, PW_AMOUNT, PW_DONE)
      SELECT PW_RUN, 'P', PW_T, PW_K, PW_DATE, PW_AMOUNT, 0 FROM PAY_SHARE_WORK
       WHERE PW_RUN = :SEEDS AND PW_KIND = 'S';
    EXECUTE PROCEDURE PAY_SHARE_ALLOCATE :R, :DOC_TABLE, :DOC_KEY, :DOC_TOTAL;
  END
  SHARED = 1;
  FOR SELECT PW_T, PW_K, PW_AMOUNT FROM PAY_SHARE_WORK
       WHERE PW_RUN = :SEEDS AND PW_KIND = 'S'
      INTO :ST, :SID, :X
  DO
  BEGIN
    GIVEN = NULL;
    /* an invoice is paid by the parts given to it; a contract also by those given to
       the documents under it */
    IF (DOC_TABLE = 'SCHET') THEN
      SELECT SUM(A.PW_AMOUNT) FROM PAY_SHARE_WORK A
       WHERE A.PW_RUN = :R AND A.PW_KIND = 'A' AND A.PW_T = :ST AND A.PW_K = :SID
         AND A.PW_MT = :DOC_TABLE AND A.PW_MK = :DOC_KEY
        INTO :GIVEN;
    ELSE
      SELECT SUM(A.PW_AMOUNT) FROM PAY_SHARE_WORK A
       WHERE A.PW_RUN = :R AND A.PW_KIND = 'A' AND A.PW_T = :ST AND A.PW_K = :SID
         AND ((A.PW_MT = :DOC_TABLE AND A.PW_MK = :DOC_KEY)
              OR EXISTS (SELECT 1 FROM GET_SLAVE(:DOC_TABLE, :DOC_KEY, A.PW_MT) G WHERE G.SLAVE_ID = A.PW_MK))
        INTO :GIVEN;
    PT = ST;
    PK = SID;
    PART = COALESCE(GIVEN, X);
    SUSPEND;
  END
  DELETE FROM PAY_SHARE_WORK WHERE PW_RUN = :SEEDS;
END^

/* Sum paid on a contract or invoice (PAID), its part paid through bank statements (BANK),
   and the part of a contract's debt that comes from its payments being booked at rates
   other than the contract's (DIFF, with the contract rate KURS; 0 without one): each
   bank statement entry that carries its own rate pays with what counts of it here
   (DOC_PAY_PARTS) PART / V_KURS units of the goods currency, worth PART * KURS / V_KURS at
   the contract rate, so PART * (1 - KURS / V_KURS) of what it paid is still owed at that
   rate; the debt plus DIFF is the debt at the contract rate. Cash receipts carry no rate
   and add nothing to DIFF. A payment shared among documents counts in each by its part,
   in what is paid and in DIFF alike. */
CREATE OR ALTER PROCEDURE DOC_PAID_KURS (DOC_TABLE VARCHAR(50), DOC_KEY INTEGER, DOC_TOTAL DOUBLE PRECISION,
                                KURS DOUBLE PRECISION)
RETURNS (PAID DOUBLE PRECISION, BANK DOUBLE PRECISION, DIFF DOUBLE PRECISION)
AS
DECLARE PT VARCHAR(50);
DECLARE PK INTEGER;
DECLARE PART DOUBLE PRECISION;
DECLARE SHARED SMALLINT;
DECLARE ANY_SHARED SMALLINT;
DECLARE R DOUBLE PRECISION;
BEGIN
  PAID = 0;
  BANK = 0;
  DIFF = 0;
  ANY_SHARED = 0;
  FOR SELECT PT, PK, PART, SHARED FROM DOC_PAY_PARTS(:DOC_TABLE, :DOC_KEY, :DOC_TOTAL)
      INTO :PT, :PK, :PART, :SHARED
  DO
  BEGIN
    PAID = PAID + PART;
    IF (SHARED = 1) THEN
      ANY_SHARED = 1;
    IF (PT = 'VYPISKA') THEN
    BEGIN
      BANK = BANK + PART;
      IF (COALESCE(KURS, 0) > 0) THEN
      BEGIN
        R = NULL;
        SELECT V_KURS FROM VYPISKA WHERE V_KEY_ID = :PK INTO :R;
        IF (COALESCE(R, 0) > 0) THEN
          DIFF = DIFF + PART * (1 - KURS / R);
      END
    END
  END
  /* the parts are whole kopecks: their sum without the binary remainder of adding */
  IF (ANY_SHARED = 1) THEN
  BEGIN
    PAID = ROUND(PAID, 4);
    BANK = ROUND(BANK, 4);
  END
END^

/* Sum paid on a contract or invoice, and its part paid through bank statements
   (DOC_PAID_KURS without a rate). */
CREATE OR ALTER PROCEDURE DOC_PAID_SHARED (DOC_TABLE VARCHAR(50), DOC_KEY INTEGER, DOC_TOTAL DOUBLE PRECISION)
RETURNS (PAID DOUBLE PRECISION, BANK DOUBLE PRECISION)
AS
DECLARE DIFF DOUBLE PRECISION;
BEGIN
  EXECUTE PROCEDURE DOC_PAID_KURS :DOC_TABLE, :DOC_KEY, :DOC_TOTAL, NULL RETURNING_VALUES :PAID, :BANK, :DIFF;
END^

/* The part of a contract's debt that comes from the rates of its payments, as stored
   (DOC_PAID_KURS). */
CREATE OR ALTER PROCEDURE DOC_PAID_KURS_DIFF (DOC_TABLE VARCHAR(50), DOC_KEY INTEGER, KURS DOUBLE PRECISION)
RETURNS (DIFF DOUBLE PRECISION)
AS
DECLARE PAID DOUBLE PRECISION;
DECLARE BANK DOUBLE PRECISION;
BEGIN
  DIFF = 0;
  IF (DOC_KEY IS NULL OR COALESCE(KURS, 0) <= 0) THEN
    EXIT;
  EXECUTE PROCEDURE DOC_PAID_KURS :DOC_TABLE, :DOC_KEY, NULL, :KURS RETURNING_VALUES :PAID, :BANK, :DIFF;
END^

/* The documents of run RUN (rows M, which the caller wrote) and every document that
   shares payments with them count anew what is paid on them: the group's parts are
   worked out once (PAY_SHARE_ALLOCATE) and serve each document; a document whose sum
   paid (or, for a contract, the part of its debt from the rates) changes is rewritten,
   with the documents above it. */
CREATE OR ALTER PROCEDURE PAY_GROUP_REFRESH (RUN INTEGER)
AS
DECLARE T VARCHAR(50);
DECLARE K INTEGER;
DECLARE PREV VARCHAR(255);
DECLARE N INTEGER;
DECLARE PAID DOUBLE PRECISION;
DECLARE BANK DOUBLE PRECISION;
DECLARE DIFF DOUBLE PRECISION;
DECLARE STORED DOUBLE PRECISION;
DECLARE STORED_DIFF DOUBLE PRECISION;
DECLARE KURS DOUBLE PRECISION;
BEGIN
  EXECUTE PROCEDURE PAY_SHARE_GROUP :RUN, 0;
  IF (EXISTS (SELECT 1 FROM PAY_SHARE_WORK WHERE PW_RUN = :RUN AND PW_KIND = 'P')) THEN
    EXECUTE PROCEDURE PAY_SHARE_ALLOCATE :RUN, NULL, NULL, NULL;
  PREV = RDB$GET_CONTEXT('USER_TRANSACTION', 'VED_PAY_MEMO');
  N = RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_PAY_MEMO', RUN);
  WHILE (EXISTS (SELECT 1 FROM PAY_SHARE_WORK WHERE PW_RUN = :RUN AND PW_KIND = 'M' AND PW_DONE IN (1, 2))) DO
  BEGIN
    SELECT FIRST 1 PW_T, PW_K FROM PAY_SHARE_WORK WHERE PW_RUN = :RUN AND PW_KIND = 'M' AND PW_DONE IN (1, 2)
      INTO :T, :K;
    UPDATE PAY_SHARE_WORK SET PW_DONE = 3 WHERE PW_RUN = :RUN AND PW_KIND = 'M' AND PW_T = :T AND PW_K = :K;
    STORED = NULL;
    STORED_DIFF = 0;
    KURS = NULL;
    IF (T = 'SCHET') THEN
      SELECT S_TOTAL_PAID FROM SCHET WHERE S_KEY_ID = :K INTO :STORED;
    ELSE IF (T = 'DOG') THEN
      SELECT D_TOTAL_PAID, COALESCE(D_TOTAL_DEBT_KURS, 0), D_KURS FROM DOG WHERE D_KEY_ID = :K
        INTO :STORED, :STORED_DIFF, :KURS;
    /* a contract's rate part moves with the parts of its statements, even where the sum
       paid stays */
    EXECUTE PROCEDURE DOC_PAID_KURS :T, :K, NULL, :KURS RETURNING_VALUES :PAID, :BANK, :DIFF;
    IF (STORED IS NULL OR ABS(STORED - PAID) > 0.000001 OR ABS(STORED_DIFF - DIFF) > 0.000001) THEN
      EXECUTE PROCEDURE PAYMENT_MASTERS_TOUCH :T, :K;
  END
  N = RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_PAY_MEMO', PREV);
  DELETE FROM PAY_SHARE_WORK WHERE PW_RUN = :RUN;
  WHEN ANY DO
  BEGIN
    N = RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_PAY_MEMO', PREV);
    EXCEPTION;
  END
END^

/* Payment columns of a contract, recomputed on every write (also when the
   program rewrites the contract with its own values): paid, debt, the part of
   the debt that comes from the rates of the payments, and the two "paid" flags
   (the prepayment D_SUM1 covered, the full sum covered). */
CREATE OR ALTER TRIGGER DOG_UPD_PAYMENTS_AI FOR DOG
ACTIVE BEFORE INSERT OR UPDATE POSITION 10
AS
DECLARE PAID DOUBLE PRECISION;
DECLARE BANK DOUBLE PRECISION;
DECLARE DIFF DOUBLE PRECISION;
BEGIN
  /* the predecessor import brings these up to date once, after its commit */
  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'VED_IMPORT') IS NOT NULL) THEN
    EXIT;
  EXECUTE PROCEDURE DOC_PAID_KURS 'DOG', NEW.D_KEY_ID, NEW.D_TOTAL, NEW.D_KURS RETURNING_VALUES :PAID, :BANK, :DIFF;
  PAID = COALESCE(PAID, 0);
  NEW.D_TOTAL_PAID = PAID;
  NEW.D_TOTAL_DEBT = COALESCE(NEW.D_TOTAL, 0) - PAID;
  NEW.D_TOTAL_DEBT_KURS = COALESCE(DIFF, 0);
  NEW.D_PAID1 = IIF(PAID > 0 AND PAID + 0.1 >= COALESCE(NEW.D_SUM1, 0), -1, 0);
  NEW.D_PAID2 = IIF(PAID > 0 AND PAID + 0.1 >= COALESCE(NEW.D_TOTAL, 0), -1, 0);
END^

/* The documents of the payments made for several documents count anew. */
EXECUTE BLOCK AS
DECLARE PT VARCHAR(50);
DECLARE PK INTEGER;
BEGIN
  FOR SELECT TS_SLAVE_TABLE, TS_SLAVE_ID FROM TBL_SLAVE
       WHERE TS_SLAVE_TABLE = 'VYPISKA' AND TS_MASTER_TABLE IN ('DOG', 'SCHET') AND TS_SLAVE_ID IS NOT NULL
       GROUP BY TS_SLAVE_TABLE, TS_SLAVE_ID
      HAVING COUNT(DISTINCT TS_MASTER_TABLE || '/' || TS_MASTER_ID) > 1
      INTO :PT, :PK
  DO
    EXECUTE PROCEDURE PAYMENT_GROUP_TOUCH :PT, :PK, NULL, NULL;
END^

/* The part of one payment (a bank statement entry or a cash receipt) that counts for a
   contract or invoice it hangs under, as the document's debt counts it (DOC_PAY_PARTS): the
   whole payment when it is made for that document alone, its share when it is made for
   several; null for a payment that does not count. Reports that sum the payments under a
   document sum these parts. */
CREATE OR ALTER PROCEDURE PAYMENT_PART (DOC_TABLE VARCHAR(50), DOC_KEY INTEGER, PT VARCHAR(50), PK INTEGER)
RETURNS (PART DOUBLE PRECISION)
AS
BEGIN
  PART = NULL;
  IF (DOC_KEY IS NOT NULL AND PK IS NOT NULL) THEN
    /* a share is whole kopecks: without the binary remainder of its working out */
    SELECT SUM(IIF(P.SHARED = 1, ROUND(P.PART, 4), P.PART))
      FROM DOC_PAY_PARTS(:DOC_TABLE, :DOC_KEY, NULL) P
     WHERE P.PT = :PT AND P.PK = :PK
      INTO :PART;
  SUSPEND;
END^

SET TERM ; ^
