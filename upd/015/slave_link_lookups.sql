-- A lookup of one document's links (a payment's contracts and invoices, a document's payments,
-- waybills, acts or «Форма» documents) and of one goods item's lines reads them by their own
-- index, instead of the engine also walking the index of every link of a kind of documents, or of
-- every line of a kind, for each one: the import of the predecessor's database and the stock
-- recomputation bring every document up to date in time that grows with their number, not with
-- its square. A database made from the current schema has all of it.
SET TERM ^ ;

/* The contracts and invoices a payment is made for, in the order they were linked
   to it (its own links in TBL_SLAVE); a contract whose invoice the payment names as
   well gives way to the invoice, which is what it pays. Each lookup reads the links of
   one document by their index, and they are grouped by a sort of their own: "|| ''"
   and "+ 0" keep out the index of every contract's and invoice's links, which the
   engine would otherwise walk whole for each payment, to filter or to group by it. */
CREATE OR ALTER PROCEDURE PAYMENT_DOCS (PT VARCHAR(50), PK INTEGER)
RETURNS (MT VARCHAR(50), MK INTEGER, ORD INTEGER)
AS
DECLARE FIRST_LINK INTEGER;
BEGIN
  ORD = 0;
  FOR SELECT L.TS_MASTER_TABLE || '', L.TS_MASTER_ID + 0, MIN(L.TS_KEY_ID)
        FROM TBL_SLAVE L
       WHERE L.TS_SLAVE_TABLE = :PT AND L.TS_SLAVE_ID = :PK
         AND L.TS_MASTER_TABLE || '' IN ('DOG', 'SCHET') AND L.TS_MASTER_ID IS NOT NULL
         AND NOT (L.TS_MASTER_TABLE = 'DOG' AND EXISTS (
               SELECT 1 FROM TBL_SLAVE C
                 JOIN TBL_SLAVE I ON I.TS_MASTER_TABLE = 'DOG' AND I.TS_MASTER_ID = L.TS_MASTER_ID
                                 AND I.TS_SLAVE_TABLE || '' = 'SCHET' AND I.TS_SLAVE_ID = C.TS_MASTER_ID
                WHERE C.TS_SLAVE_TABLE = :PT AND C.TS_SLAVE_ID = :PK AND C.TS_MASTER_TABLE || '' = 'SCHET'))
       GROUP BY 1, 2
       ORDER BY 3
      INTO :MT, :MK, :FIRST_LINK
  DO
  BEGIN
    ORD = ORD + 1;
    SUSPEND;
  END
END^

/* Grows run RUN of PAY_SHARE_WORK from its documents not yet looked at (rows M with
   PW_DONE 0) to their whole group: every payment made for one of them and for another
   document too, with its documents, at any remove; the rows looked at get PW_DONE 1. The
   shared payments that count become rows P; with ONLY_COUNTED 0 the documents of those
   that do not count are taken in too (one may just have stopped counting). */
CREATE OR ALTER PROCEDURE PAY_SHARE_GROUP (RUN INTEGER, ONLY_COUNTED SMALLINT)
AS
DECLARE T VARCHAR(50);
DECLARE K INTEGER;
DECLARE PT VARCHAR(50);
DECLARE PK INTEGER;
DECLARE MT VARCHAR(50);
DECLARE MK INTEGER;
DECLARE N INTEGER;
DECLARE C SMALLINT;
DECLARE X DOUBLE PRECISION;
DECLARE D TIMESTAMP;
BEGIN
  WHILE (EXISTS (SELECT 1 FROM PAY_SHARE_WORK WHERE PW_RUN = :RUN AND PW_KIND = 'M' AND PW_DONE = 0)) DO
  BEGIN
    SELECT FIRST 1 PW_T, PW_K FROM PAY_SHARE_WORK WHERE PW_RUN = :RUN AND PW_KIND = 'M' AND PW_DONE = 0
      INTO :T, :K;
    UPDATE PAY_SHARE_WORK SET PW_DONE = 1 WHERE PW_RUN = :RUN AND PW_KIND = 'M' AND PW_T = :T AND PW_K = :K;
    /* the links of this document alone ("|| ''" keeps every payment's links out) */
    FOR SELECT DISTINCT TS_SLAVE_TABLE, TS_SLAVE_ID FROM TBL_SLAVE
         WHERE TS_MASTER_TABLE = :T AND TS_MASTER_ID = :K AND TS_SLAVE_TABLE || '' IN ('VYPISKA', 'KASIN')
           AND TS_SLAVE_ID IS NOT NULL
        INTO :PT, :PK
    DO
    BEGIN
      IF (NOT EXISTS (SELECT 1 FROM PAY_SHARE_WORK WHERE PW_RUN = :RUN AND PW_KIND = 'P' AND PW_T = :PT AND PW_K = :PK)) THEN
      BEGIN
        SELECT COUNT(*) FROM PAYMENT_DOCS(:PT, :PK) INTO :N;
        EXECUTE PROCEDURE PAYMENT_COUNTED :PT, :PK RETURNING_VALUES :C, :X, :D;
        IF (N > 1 AND (C = 1 OR ONLY_COUNTED = 0)) THEN
        BEGIN
          IF (C = 1) THEN
            INSERT INTO PAY_SHARE_WORK (PW_RUN, PW_KIND, PW_T, PW_K, PW_DATE, PW_AMOUNT, PW_DONE)
              VALUES (:RUN, 'P', :PT, :PK, :D, :X, 0);
          FOR SELECT MT, MK FROM PAYMENT_DOCS(:PT, :PK) INTO :MT, :MK DO
            IF (NOT EXISTS (SELECT 1 FROM PAY_SHARE_WORK WHERE PW_RUN = :RUN AND PW_KIND = 'M' AND PW_T = :MT AND PW_K = :MK)) THEN
              INSERT INTO PAY_SHARE_WORK (PW_RUN, PW_KIND, PW_T, PW_K, PW_DONE) VALUES (:RUN, 'M', :MT, :MK, 0);
        END
      END
    END
  END
END^

/* A contract's or invoice's total changed: the documents that share payments with it
   count anew (a payment is shared by what is left of their totals), and, when its own
   sum paid changed, the documents above it. Nothing when no payment under it is made
   for another document as well. */
CREATE OR ALTER PROCEDURE SHARED_GROUP_TOUCH (MT VARCHAR(50), MK INTEGER, ABOVE SMALLINT)
AS
DECLARE RUN INTEGER;
DECLARE T VARCHAR(50);
DECLARE K INTEGER;
BEGIN
  IF (MT IS NULL OR MK IS NULL) THEN
    EXIT;
  IF (MT NOT IN ('DOG', 'SCHET')) THEN
    EXIT;
  /* the links of this document and of its payments alone ("|| ''": by their own index) */
  IF (NOT EXISTS (SELECT 1 FROM TBL_SLAVE L
                   WHERE L.TS_MASTER_TABLE = :MT AND L.TS_MASTER_ID = :MK
                     AND L.TS_SLAVE_TABLE || '' IN ('VYPISKA', 'KASIN')
                     AND EXISTS (SELECT 1 FROM TBL_SLAVE O
                                  WHERE O.TS_SLAVE_TABLE = L.TS_SLAVE_TABLE AND O.TS_SLAVE_ID = L.TS_SLAVE_ID
                                    AND O.TS_MASTER_TABLE || '' IN ('DOG', 'SCHET')
                                    AND NOT (O.TS_MASTER_TABLE = :MT AND O.TS_MASTER_ID = :MK)))) THEN
    EXIT;
  EXECUTE PROCEDURE PAY_SHARE_RUN RETURNING_VALUES :RUN;
  INSERT INTO PAY_SHARE_WORK (PW_RUN, PW_KIND, PW_T, PW_K, PW_DONE) VALUES (:RUN, 'M', :MT, :MK, 0);
  EXECUTE PROCEDURE PAY_GROUP_REFRESH :RUN;
  IF (ABOVE = 1) THEN
    FOR SELECT MASTER_TABLE, MASTER_ID FROM GET_MASTER(:MT, :MK, '')
        INTO :T, :K
    DO
    BEGIN
      IF (T = 'DOG') THEN
        EXECUTE PROCEDURE TOUCH_DOG :K;
      ELSE IF (T = 'SCHET') THEN
        EXECUTE PROCEDURE TOUCH_SCHET :K;
    END
END^

/* A payment changed, or one of its links (to XT, XK: the document it was or is now
   linked to): the contracts and invoices it is made for, those that share payments
   with them, and the documents above them count anew what is paid on them. */
CREATE OR ALTER PROCEDURE PAYMENT_GROUP_TOUCH (PT VARCHAR(50), PK INTEGER, XT VARCHAR(50), XK INTEGER)
AS
DECLARE RUN INTEGER;
DECLARE MT VARCHAR(50);
DECLARE MK INTEGER;
BEGIN
  /* what it reaches through other documents (a waybill, an act) as before */
  IF (XT IS NOT NULL AND XK IS NOT NULL AND XT NOT IN ('DOG', 'SCHET')) THEN
    EXECUTE PROCEDURE PAYMENT_MASTERS_TOUCH :XT, :XK;
  IF (EXISTS (SELECT 1 FROM TBL_SLAVE WHERE TS_SLAVE_TABLE = :PT AND TS_SLAVE_ID = :PK
                AND TS_MASTER_TABLE NOT IN ('DOG', 'SCHET'))) THEN
    EXECUTE PROCEDURE PAYMENT_MASTERS_TOUCH :PT, :PK;
  EXECUTE PROCEDURE PAY_SHARE_RUN RETURNING_VALUES :RUN;
  /* the payment's own links ("|| ''" keeps every contract's and invoice's links out) */
  FOR SELECT DISTINCT TS_MASTER_TABLE, TS_MASTER_ID FROM TBL_SLAVE
       WHERE TS_SLAVE_TABLE = :PT AND TS_SLAVE_ID = :PK AND TS_MASTER_TABLE || '' IN ('DOG', 'SCHET')
         AND TS_MASTER_ID IS NOT NULL
      INTO :MT, :MK
  DO
    INSERT INTO PAY_SHARE_WORK (PW_RUN, PW_KIND, PW_T, PW_K, PW_DONE) VALUES (:RUN, 'M', :MT, :MK, 0);
  IF (XT IN ('DOG', 'SCHET') AND XK IS NOT NULL
      AND NOT EXISTS (SELECT 1 FROM PAY_SHARE_WORK WHERE PW_RUN = :RUN AND PW_KIND = 'M' AND PW_T = :XT AND PW_K = :XK)) THEN
    INSERT INTO PAY_SHARE_WORK (PW_RUN, PW_KIND, PW_T, PW_K, PW_DONE) VALUES (:RUN, 'M', :XT, :XK, 0);
  EXECUTE PROCEDURE PAY_GROUP_REFRESH :RUN;
END^

/* Stock of one goods item: on hand (incoming minus outgoing documents),
   reserved (what invoices and contracts hold beyond the waybills and acts
   made from them) and available. Only active, undeleted documents that are
   not templates count. A zero own firm or period means all of them. The lines are read
   by the goods item, the links and lines of a document by that document, and grouped
   by a sort of their own ("|| ''" and "+ 0" keep out the index of every line of a kind
   of documents, of the goods item or of every document, which the engine would
   otherwise walk whole for each item or document). */
CREATE OR ALTER PROCEDURE TOVAR_SKLAD_CALC (TOVAR_KEY INTEGER, PERIOD_KEY INTEGER, MF_KEY INTEGER)
RETURNS (TOVAR_NUMBER DOUBLE PRECISION, TOVAR_RESERV DOUBLE PRECISION, TOVAR_PRESENT DOUBLE PRECISION)
AS
DECLARE X DOUBLE PRECISION;
DECLARE Q DOUBLE PRECISION;
DECLARE DK INTEGER;
BEGIN
  TOVAR_NUMBER = 0;
  TOVAR_RESERV = 0;
  TOVAR_PRESENT = 0;
  IF (TOVAR_KEY IS NULL OR SKLAD_GOODS_KEPT(TOVAR_KEY) = 0) THEN
    EXIT;
  PERIOD_KEY = COALESCE(PERIOD_KEY, 0);
  MF_KEY = COALESCE(MF_KEY, 0);
  /* incoming */
  SELECT COALESCE(SUM(TT.TT_NUMBER), 0)
    FROM DOC_TOVAR TT
    JOIN OSTATIN D ON D.OIN_KEY_ID = TT.TT_DOC_ID
   WHERE TT.TT_DOC_TABLE || '' = 'OSTATIN' AND TT.TT_TOVAR_ID = :TOVAR_KEY
     AND D.OIN_ACTIVE = -1 AND D.OIN_IS_DELETED = 0 AND D.OIN_IS_TEMPLATE = 0
     AND (:MF_KEY = 0 OR D.OIN_MF_ID = :MF_KEY)
     AND (:PERIOD_KEY = 0 OR EXISTS (SELECT 1 FROM MY_FIRM M WHERE M.M_KEY_ID = D.OIN_MF_ID AND M.M_PERIOD_ID = :PERIOD_KEY))
    INTO :X;
  TOVAR_NUMBER = TOVAR_NUMBER + X;
  SELECT COALESCE(SUM(TT.TT_NUMBER), 0)
    FROM DOC_TOVAR TT
    JOIN PRIHODIN D ON D.PIN_KEY_ID = TT.TT_DOC_ID
   WHERE TT.TT_DOC_TABLE || '' = 'PRIHODIN' AND TT.TT_TOVAR_ID = :TOVAR_KEY
     AND D.PIN_ACTIVE = -1 AND D.PIN_IS_DELETED = 0 AND D.PIN_IS_TEMPLATE = 0
     AND (:MF_KEY = 0 OR D.PIN_MF_ID = :MF_KEY)
     AND (:PERIOD_KEY = 0 OR EXISTS (SELECT 1 FROM MY_FIRM M WHERE M.M_KEY_ID = D.PIN_MF_ID AND M.M_PERIOD_ID = :PERIOD_KEY))
    INTO :X;
  TOVAR_NUMBER = TOVAR_NUMBER + X;
  SELECT COALESCE(SUM(TT.TT_NUMBER), 0)
    FROM DOC_TOVAR TT
    JOIN ACTIN D ON D.AIN_KEY_ID = TT.TT_DOC_ID
   WHERE TT.TT_DOC_TABLE || '' = 'ACTIN' AND TT.TT_TOVAR_ID = :TOVAR_KEY
     AND D.AIN_ACTIVE = -1 AND D.AIN_IS_DELETED = 0 AND D.AIN_IS_TEMPLATE = 0
     AND (:MF_KEY = 0 OR D.AIN_MF_ID = :MF_KEY)
     AND (:PERIOD_KEY = 0 OR EXISTS (SELECT 1 FROM MY_FIRM M WHERE M.M_KEY_ID = D.AIN_MF_ID AND M.M_PERIOD_ID = :PERIOD_KEY))
    INTO :X;
  TOVAR_NUMBER = TOVAR_NUMBER + X;
  SELECT COALESCE(SUM(TT.TT_NUMBER), 0)
    FROM DOC_TOVAR TT
    JOIN VOZVRATC D ON D.VC_KEY_ID = TT.TT_DOC_ID
   WHERE TT.TT_DOC_TABLE || '' = 'VOZVRATC' AND TT.TT_TOVAR_ID = :TOVAR_KEY
     AND D.VC_ACTIVE = -1 AND D.VC_IS_DELETED = 0 AND D.VC_IS_TEMPLATE = 0
     AND (:MF_KEY = 0 OR D.VC_MF_ID = :MF_KEY)
     AND (:PERIOD_KEY = 0 OR EXISTS (SELECT 1 FROM MY_FIRM M WHERE M.M_KEY_ID = D.VC_MF_ID AND M.M_PERIOD_ID = :PERIOD_KEY))
    INTO :X;
  TOVAR_NUMBER = TOVAR_NUMBER + X;
  /* outgoing */
  SELECT COALESCE(SUM(TT.TT_NUMBER), 0)
    FROM DOC_TOVAR TT
    JOIN RASHOD D ON D.R_KEY_ID = TT.TT_DOC_ID
   WHERE TT.TT_DOC_TABLE || '' = 'RASHOD' AND TT.TT_TOVAR_ID = :TOVAR_KEY
     AND D.R_ACTIVE = -1 AND D.R_IS_DELETED = 0 AND D.R_IS_TEMPLATE = 0
     AND (:MF_KEY = 0 OR D.R_MF_ID = :MF_KEY)
     AND (:PERIOD_KEY = 0 OR EXISTS (SELECT 1 FROM MY_FIRM M WHERE M.M_KEY_ID = D.R_MF_ID AND M.M_PERIOD_ID = :PERIOD_KEY))
    INTO :X;
  TOVAR_NUMBER = TOVAR_NUMBER - X;
  SELECT COALESCE(SUM(TT.TT_NUMBER), 0)
    FROM DOC_TOVAR TT
    JOIN ACT D ON D.A_KEY_ID = TT.TT_DOC_ID
   WHERE TT.TT_DOC_TABLE || '' = 'ACT' AND TT.TT_TOVAR_ID = :TOVAR_KEY
     AND D.A_ACTIVE = -1 AND D.A_IS_DELETED = 0 AND D.A_IS_TEMPLATE = 0
     AND (:MF_KEY = 0 OR D.A_MF_ID = :MF_KEY)
     AND (:PERIOD_KEY = 0 OR EXISTS (SELECT 1 FROM MY_FIRM M WHERE M.M_KEY_ID = D.A_MF_ID AND M.M_PERIOD_ID = :PERIOD_KEY))
    INTO :X;
  TOVAR_NUMBER = TOVAR_NUMBER - X;
  SELECT COALESCE(SUM(TT.TT_NUMBER), 0)
    FROM DOC_TOVAR TT
    JOIN ACTSPIS D ON D.AS_KEY_ID = TT.TT_DOC_ID
   WHERE TT.TT_DOC_TABLE || '' = 'ACTSPIS' AND TT.TT_TOVAR_ID = :TOVAR_KEY
     AND D.AS_ACTIVE = -1 AND D.AS_IS_DELETED = 0 AND D.AS_IS_TEMPLATE = 0
     AND (:MF_KEY = 0 OR D.AS_MF_ID = :MF_KEY)
     AND (:PERIOD_KEY = 0 OR EXISTS (SELECT 1 FROM MY_FIRM M WHERE M.M_KEY_ID = D.AS_MF_ID AND M.M_PERIOD_ID = :PERIOD_KEY))
    INTO :X;
  TOVAR_NUMBER = TOVAR_NUMBER - X;
  SELECT COALESCE(SUM(TT.TT_NUMBER), 0)
    FROM DOC_TOVAR TT
    JOIN VOZVRATP D ON D.VP_KEY_ID = TT.TT_DOC_ID
   WHERE TT.TT_DOC_TABLE || '' = 'VOZVRATP' AND TT.TT_TOVAR_ID = :TOVAR_KEY
     AND D.VP_ACTIVE = -1 AND D.VP_IS_DELETED = 0 AND D.VP_IS_TEMPLATE = 0
     AND (:MF_KEY = 0 OR D.VP_MF_ID = :MF_KEY)
     AND (:PERIOD_KEY = 0 OR EXISTS (SELECT 1 FROM MY_FIRM M WHERE M.M_KEY_ID = D.VP_MF_ID AND M.M_PERIOD_ID = :PERIOD_KEY))
    INTO :X;
  TOVAR_NUMBER = TOVAR_NUMBER - X;
  /* reserved by invoices and contracts */
  FOR SELECT D.S_KEY_ID + 0, SUM(TT.TT_NUMBER)
        FROM DOC_TOVAR TT
        JOIN SCHET D ON D.S_KEY_ID = TT.TT_DOC_ID
       WHERE TT.TT_DOC_TABLE || '' = 'SCHET' AND TT.TT_TOVAR_ID = :TOVAR_KEY
         AND D.S_ACTIVE = -1 AND D.S_IS_DELETED = 0 AND D.S_IS_TEMPLATE = 0 AND COALESCE(D.S_IS_OFFER, 0) = 0
         AND (:MF_KEY = 0 OR D.S_MF_ID = :MF_KEY)
         AND (:PERIOD_KEY = 0 OR EXISTS (SELECT 1 FROM MY_FIRM M WHERE M.M_KEY_ID = D.S_MF_ID AND M.M_PERIOD_ID = :PERIOD_KEY))
       GROUP BY 1
      INTO :DK, :Q
  DO
  BEGIN
    SELECT COALESCE(SUM(DT.TT_NUMBER), 0)
      FROM TBL_SLAVE TS
      JOIN DOC_TOVAR DT ON DT.TT_DOC_TABLE = TS.TS_SLAVE_TABLE AND DT.TT_DOC_ID = TS.TS_SLAVE_ID
     WHERE TS.TS_MASTER_TABLE = 'SCHET' AND TS.TS_MASTER_ID = :DK
       AND TS.TS_SLAVE_TABLE || '' IN ('RASHOD', 'ACT')
       AND DT.TT_TOVAR_ID + 0 = :TOVAR_KEY
       AND ((TS.TS_SLAVE_TABLE || '' = 'RASHOD' AND EXISTS (SELECT 1 FROM RASHOD D WHERE D.R_KEY_ID = TS.TS_SLAVE_ID AND D.R_ACTIVE = -1 AND D.R_IS_DELETED = 0 AND D.R_IS_TEMPLATE = 0))
         OR (TS.TS_SLAVE_TABLE || '' = 'ACT' AND EXISTS (SELECT 1 FROM ACT D WHERE D.A_KEY_ID = TS.TS_SLAVE_ID AND D.A_ACTIVE = -1 AND D.A_IS_DELETED = 0 AND D.A_IS_TEMPLATE = 0)))
      INTO :X;
    IF (COALESCE(Q, 0) - X > 0.0001) THEN
      TOVAR_RESERV = TOVAR_RESERV + COALESCE(Q, 0) - X;
  END
  FOR SELECT D.D_KEY_ID + 0, SUM(TT.TT_NUMBER)
        FROM DOC_TOVAR TT
        JOIN DOG D ON D.D_KEY_ID = TT.TT_DOC_ID
       WHERE TT.TT_DOC_TABLE || '' = 'DOG' AND TT.TT_TOVAR_ID = :TOVAR_KEY
         AND D.D_ACTIVE = -1 AND D.D_IS_DELETED = 0 AND D.D_IS_TEMPLATE = 0 AND COALESCE(D.D_IS_OFFER, 0) = 0
         AND (:MF_KEY = 0 OR D.D_MF_ID = :MF_KEY)
         AND (:PERIOD_KEY = 0 OR EXISTS (SELECT 1 FROM MY_FIRM M WHERE M.M_KEY_ID = D.D_MF_ID AND M.M_PERIOD_ID = :PERIOD_KEY))
       GROUP BY 1
      INTO :DK, :Q
  DO
  BEGIN
    SELECT COALESCE(SUM(DT.TT_NUMBER), 0)
      FROM TBL_SLAVE TS
      JOIN DOC_TOVAR DT ON DT.TT_DOC_TABLE = TS.TS_SLAVE_TABLE AND DT.TT_DOC_ID = TS.TS_SLAVE_ID
     WHERE TS.TS_MASTER_TABLE = 'DOG' AND TS.TS_MASTER_ID = :DK
       AND TS.TS_SLAVE_TABLE || '' IN ('RASHOD', 'ACT')
       AND DT.TT_TOVAR_ID + 0 = :TOVAR_KEY
       AND ((TS.TS_SLAVE_TABLE || '' = 'RASHOD' AND EXISTS (SELECT 1 FROM RASHOD D WHERE D.R_KEY_ID = TS.TS_SLAVE_ID AND D.R_ACTIVE = -1 AND D.R_IS_DELETED = 0 AND D.R_IS_TEMPLATE = 0))
         OR (TS.TS_SLAVE_TABLE || '' = 'ACT' AND EXISTS (SELECT 1 FROM ACT D WHERE D.A_KEY_ID = TS.TS_SLAVE_ID AND D.A_ACTIVE = -1 AND D.A_IS_DELETED = 0 AND D.A_IS_TEMPLATE = 0)))
      INTO :X;
    IF (COALESCE(Q, 0) - X > 0.0001) THEN
      TOVAR_RESERV = TOVAR_RESERV + COALESCE(Q, 0) - X;
  END
  TOVAR_PRESENT = TOVAR_NUMBER - TOVAR_RESERV;
END^

/* Writes the stock columns of one goods item from all its documents: the shares of
   every document are counted again (repairing whatever went astray) and the columns
   set to their sums. */
CREATE OR ALTER PROCEDURE UPD_TOVAR_SKLAD (TOVAR_KEY INTEGER)
AS
DECLARE N DOUBLE PRECISION;
DECLARE R DOUBLE PRECISION;
DECLARE T VARCHAR(50);
DECLARE D INTEGER;
DECLARE PREV VARCHAR(20);
BEGIN
  EXECUTE PROCEDURE VED_SYS_ENTER RETURNING_VALUES :PREV;
  IF (TOVAR_KEY IS NOT NULL) THEN
  BEGIN
    /* the sums below hold this transaction's own changes already */
    DELETE FROM SKLAD_PENDING WHERE SP_TOVAR_ID = :TOVAR_KEY;
    DELETE FROM SKLAD_DOC WHERE SD_TOVAR_ID = :TOVAR_KEY;
    /* the item's lines by its own index ("|| ''" keeps every line of those kinds out) */
    FOR SELECT DISTINCT TT_DOC_TABLE, TT_DOC_ID FROM DOC_TOVAR
         WHERE TT_TOVAR_ID = :TOVAR_KEY
           AND TT_DOC_TABLE || '' IN ('OSTATIN', 'PRIHODIN', 'ACTIN', 'VOZVRATC', 'RASHOD', 'ACT', 'ACTSPIS', 'VOZVRATP', 'SCHET', 'DOG')
        INTO :T, :D
    DO
      EXECUTE PROCEDURE TOVAR_SKLAD_DOC_ITEM :T, :D, :TOVAR_KEY, 0;
    SELECT COALESCE(SUM(SD_NUMBER), 0), COALESCE(SUM(SD_RESERV), 0) FROM SKLAD_DOC
     WHERE SD_TOVAR_ID = :TOVAR_KEY
      INTO :N, :R;
    UPDATE TOVAR
       SET TV_SKLAD_NUMBER = :N, TV_SKLAD_RESERV = :R, TV_SKLAD_PRESENT = :N - :R
     WHERE TV_KEY_ID = :TOVAR_KEY
       AND (TV_SKLAD_NUMBER IS DISTINCT FROM :N OR TV_SKLAD_RESERV IS DISTINCT FROM :R
            OR TV_SKLAD_PRESENT IS DISTINCT FROM :N - :R);
  END
  EXECUTE PROCEDURE VED_SYS_LEAVE :PREV;
  WHEN ANY DO
  BEGIN
    EXECUTE PROCEDURE VED_SYS_LEAVE :PREV;
    EXCEPTION;
  END
END^

/* Quantity of the basis goods in the master document of a «Форма»: for one
   made by a task, the quantity of the goods line the task hangs on, otherwise
   the quantity of the Форма’s goods in its contracts and invoices. */
CREATE OR ALTER FUNCTION FORMA_MAIN_NUMBER (FORMA_KEY INTEGER)
RETURNS DOUBLE PRECISION
AS
DECLARE N DOUBLE PRECISION;
DECLARE LINE INTEGER;
BEGIN
  IF (FORMA_KEY IS NULL) THEN
    RETURN NULL;
  SELECT FIRST 1 TSK_MASTER_ID FROM TASK
   WHERE TSK_FORMA_ID = :FORMA_KEY AND TSK_MASTER_TABLE = 'DOC_TOVAR'
   ORDER BY TSK_KEY_ID
    INTO :LINE;
  IF (LINE IS NOT NULL) THEN
  BEGIN
    SELECT TT_NUMBER FROM DOC_TOVAR WHERE TT_KEY_ID = :LINE INTO :N;
    RETURN N;
  END
  SELECT SUM(M.TT_NUMBER)
    FROM TBL_SLAVE TS
    JOIN DOC_TOVAR M ON M.TT_DOC_TABLE = TS.TS_MASTER_TABLE AND M.TT_DOC_ID = TS.TS_MASTER_ID
   WHERE TS.TS_SLAVE_TABLE = 'FORMA' AND TS.TS_SLAVE_ID = :FORMA_KEY
     AND TS.TS_MASTER_TABLE || '' IN ('DOG', 'SCHET')
     AND EXISTS (SELECT 1 FROM DOC_TOVAR F
                  WHERE F.TT_DOC_TABLE = 'FORMA' AND F.TT_DOC_ID = :FORMA_KEY
                    AND F.TT_TOVAR_ID + 0 = M.TT_TOVAR_ID)
    INTO :N;
  RETURN N;
END^

/* A goods line changed: the «Форма» documents that compare against it
   recompute their basis quantity. */
CREATE OR ALTER PROCEDURE FORMA_LINE_CHANGED (DOC_TABLE VARCHAR(50), DOC_KEY INTEGER, LINE INTEGER)
AS
DECLARE K INTEGER;
BEGIN
  IF (DOC_TABLE = 'FORMA') THEN
    EXECUTE PROCEDURE TOUCH_FORMA :DOC_KEY;
  ELSE IF (DOC_TABLE IN ('DOG', 'SCHET')) THEN
    FOR SELECT TS_SLAVE_ID FROM TBL_SLAVE
         WHERE TS_MASTER_TABLE = :DOC_TABLE AND TS_MASTER_ID = :DOC_KEY AND TS_SLAVE_TABLE || '' = 'FORMA'
        INTO :K
    DO
      EXECUTE PROCEDURE TOUCH_FORMA :K;
  FOR SELECT TSK_FORMA_ID FROM TASK
       WHERE TSK_MASTER_TABLE = 'DOC_TOVAR' AND TSK_MASTER_ID = :LINE AND TSK_FORMA_ID IS NOT NULL
      INTO :K
  DO
    EXECUTE PROCEDURE TOUCH_FORMA :K;
END^

SET TERM ; ^
