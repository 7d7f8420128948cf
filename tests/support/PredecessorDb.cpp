/*
 * Builds Firebird databases in two stages: the table statements are run and committed in a
 * transaction of their own, then a second transaction fills the tables with computed rows. The
 * INSERTs mostly give values by position, so they rely on the order of columns in the statement
 * list. Nothing in the tables enforces keys or links; the arithmetic on the firm's number alone
 * keeps documents, lines and payments pointing at each other.
 */
#include "support/PredecessorDb.h"

#include "platform/db/Database.h"
#include "platform/db/Transaction.h"

namespace testsupport {

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Tables are linked by plain integer columns without constraints, for example ST_SCHET
// holds an S_KEY_ID and DT_DOG a D_KEY_ID; a wrong number would be stored without an error.
const QStringList& PredecessorSchema()
{
    // Neighbouring literals join into one statement and a comma ends it: a lost comma would run
    // two CREATE TABLEs together, and a lost space at a break would make DOUBLEPRECISION of
    // NIN_TOTAL's type. A new or moved column also has to be followed in the INSERTs below that
    // name no columns.
    static const QStringList schema = {
    "CREATE TABLE TOVAR (TV_KEY_ID INTEGER, TV_SNAME VARCHAR(300), TV_LNAME VARCHAR(500), TV_UNIT VARCHAR(50), "
    "TV_PRICE1 DOUBLE PRECISION, TV_GRP VARCHAR(250), TV_USER1 VARCHAR(50), TV_USER2 VARCHAR(500), "
    "TV_FACTOR1 DOUBLE PRECISION)",
    "CREATE TABLE FIRM (F_KEY_ID INTEGER, F_SNAME VARCHAR(250), F_LNAME VARCHAR(500), F_B_CODE VARCHAR(50), "
    "F_GRP VARCHAR(250), F_CONTACT1 VARCHAR(250), F_TEL1 VARCHAR(100), F_MOBILE1 VARCHAR(100), "
    "F_EMAIL1 VARCHAR(500), F_ADDR1 VARCHAR(500), F_NOTES BLOB SUB_TYPE TEXT, F_CALL_DATE TIMESTAMP)",
    "CREATE TABLE FIRM_BNK (FB_KEY_ID INTEGER, FB_COMP_ID INTEGER, FB_SNAME VARCHAR(250), FB_ACCOUNT VARCHAR(50), "
    "FB_BANK VARCHAR(250), FB_MFO VARCHAR(20), FB_CURRENCY VARCHAR(20))",
    "CREATE TABLE FIRM_HIS (FH_KEY_ID INTEGER, FH_COMP_ID INTEGER, FH_DDATE TIMESTAMP, FH_SHORT BLOB SUB_TYPE TEXT, "
    "FH_LONG BLOB SUB_TYPE TEXT)",
    "CREATE TABLE MY_FIRM (M_KEY_ID INTEGER, M_SNAME VARCHAR(250), M_LNAME VARCHAR(500), M_CODE VARCHAR(50), "
    "M_VAT_VAL DOUBLE PRECISION, M_NR_VAL DOUBLE PRECISION, M_1ACCOUNT VARCHAR(50), M_1MFO VARCHAR(20), "
    "M_1BANK VARCHAR(250), M_1CURRENCY VARCHAR(20), M_2ACCOUNT VARCHAR(50), M_2MFO VARCHAR(20), "
    "M_2BANK VARCHAR(250), M_2CURRENCY VARCHAR(20), M_3ACCOUNT VARCHAR(50), M_3MFO VARCHAR(20), "
    "M_3BANK VARCHAR(250), M_3CURRENCY VARCHAR(20), M_ST_PDRAFT INTEGER, M_ST_SCHET INTEGER, M_ST_RASHOD INTEGER, "
    "M_ST_NALOG INTEGER, M_ST_DOG INTEGER, M_ST_ACT INTEGER, M_ST_VYPISKA INTEGER, M_NF_PDRAFT VARCHAR(250), "
    "M_NF_SCHET VARCHAR(250), M_NF_RASHOD VARCHAR(250), M_NF_NALOG VARCHAR(250), M_NF_DOG VARCHAR(250), "
    "M_NF_ACT VARCHAR(250), M_NF_VYPISKA VARCHAR(250), M_KURS DOUBLE PRECISION)",
    "CREATE TABLE DOG (D_KEY_ID INTEGER, D_DDATE TIMESTAMP, D_NUMBER VARCHAR(50), D_TOTAL DOUBLE PRECISION, "
    "D_TOTAL_NET DOUBLE PRECISION, D_VAT DOUBLE PRECISION, D_ACTIVE SMALLINT, D_STATUS VARCHAR(250), "
    "D_NOTES BLOB SUB_TYPE TEXT, D_MY_COMP INTEGER, D_COMP_ID INTEGER, D_MF_ACC VARCHAR(50), D_MF_CURR VARCHAR(20), "
    "D_LAST_SCH INTEGER, D_LAST_NLG INTEGER, D_LAST_RSH INTEGER, D_LAST_VPS INTEGER, D_SHABLON INTEGER)",
    "CREATE TABLE DOG_T (DT_KEY_ID INTEGER, DT_DOG INTEGER, DT_SNAME VARCHAR(250), DT_LNAME VARCHAR(500), "
    "DT_UNIT VARCHAR(50), DT_PRICE DOUBLE PRECISION, DT_NUMBER DOUBLE PRECISION, DT_TOTAL_NET DOUBLE PRECISION, "
    "DT_VAT DOUBLE PRECISION, DT_TOTAL DOUBLE PRECISION, DT_GRP VARCHAR(250))",
    "CREATE TABLE SCHET (S_KEY_ID INTEGER, S_DDATE TIMESTAMP, S_NUMBER VARCHAR(50), S_TOTAL DOUBLE PRECISION, "
    "S_ACTIVE SMALLINT, S_MY_COMP INTEGER, S_COMP_ID INTEGER, S_DOG_KEY INTEGER, S_MF_ACC VARCHAR(50), "
    "S_MF_CURR VARCHAR(20), S_LAST_NLG INTEGER, S_LAST_RSH INTEGER, S_LAST_VPS INTEGER)",
    "CREATE TABLE SCHET_T (ST_KEY_ID INTEGER, ST_SCHET INTEGER, ST_SNAME VARCHAR(250), ST_LNAME VARCHAR(500), "
    "ST_NUMBER DOUBLE PRECISION, ST_PRICE DOUBLE PRECISION, ST_TOTAL DOUBLE PRECISION)",
    "CREATE TABLE NALOG (N_KEY_ID INTEGER, N_DDATE TIMESTAMP, N_NUMBER VARCHAR(50), N_TOTAL DOUBLE PRECISION, "
    "N_ACTIVE SMALLINT, N_MY_COMP INTEGER, N_COMP_ID INTEGER, N_DOG_KEY INTEGER, N_SCHET_KEY INTEGER, "
    "N_MF_ACC VARCHAR(50), N_MF_CURR VARCHAR(20))",
    "CREATE TABLE NALOG_T (NT_KEY_ID INTEGER, NT_NALOG INTEGER, NT_SNAME VARCHAR(250), NT_LNAME VARCHAR(500), "
    "NT_NUMBER DOUBLE PRECISION, NT_TOTAL DOUBLE PRECISION, NT_K_REASON VARCHAR(250))",
    "CREATE TABLE FILES_PR (FILE_KEY_ID INTEGER, FILE_MY_COMP INTEGER, FILE_KIND VARCHAR(50), FILE_NAME VARCHAR(250), "
    "FILE_FILENAME VARCHAR(250))",
    "CREATE TABLE RASHOD (R_KEY_ID INTEGER, R_DDATE TIMESTAMP, R_NUMBER VARCHAR(50), R_ORDER_TEXT VARCHAR(500), "
    "R_TERMS VARCHAR(1000), R_TOTAL DOUBLE PRECISION, R_TOTAL_NET DOUBLE PRECISION, R_VAT DOUBLE PRECISION, "
    "R_NR DOUBLE PRECISION, R_VAT_VAL DOUBLE PRECISION, R_NR_VAL DOUBLE PRECISION, R_VAT_RATE VARCHAR(20), "
    "R_NOTES BLOB SUB_TYPE TEXT, R_STATUS VARCHAR(250), R_ACTIVE SMALLINT, R_MY_COMP INTEGER, R_COMP_ID INTEGER, "
    "R_SHABLON INTEGER, R_DOG_KEY INTEGER, R_SCHET_KEY INTEGER, R_MF_ACC VARCHAR(50), R_MF_CURR VARCHAR(20))",
    "CREATE TABLE RASHOD_T (RT_KEY_ID INTEGER, RT_RASHOD INTEGER, RT_SNAME VARCHAR(250), RT_LNAME VARCHAR(500), "
    "RT_NUMBER DOUBLE PRECISION, RT_PRICE DOUBLE PRECISION, RT_TOTAL DOUBLE PRECISION)",
    "CREATE TABLE NALOGIN (NIN_KEY_ID INTEGER, NIN_DDATE TIMESTAMP, NIN_NUMBER VARCHAR(50), NIN_TOTAL DOUBLE "
    "PRECISION, NIN_ACTIVE SMALLINT, NIN_MY_COMP INTEGER, NIN_COMP_ID INTEGER, NIN_MF_ACC VARCHAR(50), "
    "NIN_MF_CURR VARCHAR(20))",
    "CREATE TABLE PDRAFT (P_KEY_ID INTEGER, P_DDATE TIMESTAMP, P_NUMBER VARCHAR(50), P_TOTAL DOUBLE PRECISION, "
    "P_ACTIVE SMALLINT, P_MY_COMP INTEGER, P_COMP_ID INTEGER, P_MF_ACCOUNT VARCHAR(50), P_MF_CURRENCY VARCHAR(20), "
    "P_NOTES VARCHAR(1000))",
    "CREATE TABLE VYPISKA (V_KEY_ID INTEGER, V_DDATE TIMESTAMP, V_NUMBER VARCHAR(50), V_TOTAL DOUBLE PRECISION, "
    "V_MY_COMP INTEGER, V_COMP_ID INTEGER, V_DOG_KEY INTEGER, V_SCHET_KEY INTEGER, V_MF_ACC VARCHAR(50), "
    "V_MF_CURR VARCHAR(20), V_NOTES VARCHAR(1000))"};
    return schema;
}

// The tables are already committed when this returns, so the caller can add rows in a transaction
// of its own on the same attachment.
void CreatePredecessorDatabase(db::Database& old, const QString& path, const QString& charset)
{
    db::ConnectParams p;
    p.database = path;
    p.charset = charset;
    old.create(p);
    db::Transaction tr(old, db::Transaction::writeParams());
    tr.start();
    for (const QString& ddl : PredecessorSchema()) old.executeImmediate(tr, ddl);
    // Firebird finishes creating the tables at commit; rows can go into them only after it.
    tr.commit();
}

// The same count gives the same rows, since the values come from the count, the loop counters and
// constants. With 0 firms the loop over firms adds nothing, while the own firm, two templates and
// one goods item are still made.
void MakePredecessorDatabaseOfFirms(const QString& path, int firms)
{
    db::Database old;
    // The default character set, WIN1251, has the Ukrainian letters of the texts below.
    CreatePredecessorDatabase(old, path);
    db::Transaction tr(old, db::Transaction::writeParams());
    tr.start();
    const auto exec = [&](const QString& sql) { old.executeImmediate(tr, sql); };
    // Whole division: 25 firms give 2 goods, 7 firms give 0 and so 1. At least one is needed, as
    // the loop over firms takes MOD by this number and names a goods item in its lines.
    const int goods = firms / 10 > 0 ? firms / 10 : 1;
    // The M_ST_ counters follow the rows made below: for 10 firms those of invoices and statements
    // stand at 30, those of tax invoices, contracts and payment orders at 10. One arg call
    // replaces a placeholder everywhere it occurs, so %1 can serve several columns. The M_NF_
    // patterns carry the prefixes of the document numbers: Р-_номер_ goes with invoice Р-30.
    exec(QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_SNAME, M_LNAME, M_CODE, M_VAT_VAL, M_NR_VAL, M_1ACCOUNT, "
                        "M_1MFO, M_1BANK, M_1CURRENCY, M_ST_PDRAFT, M_ST_SCHET, M_ST_RASHOD, M_ST_NALOG, M_ST_DOG, "
                        "M_ST_ACT, M_ST_VYPISKA, M_NF_SCHET, M_NF_RASHOD, M_NF_ACT) VALUES (1, 'Наша фірма', "
                        "'ТОВ Наша фірма', '30000001', 20, 0, '26001', '300001', 'Банк 1', 'UAH', %1, %2, %3, %1, %1, "
                        "%1, %2, 'Р-_номер_', 'В-_номер_', 'А-_номер_')")
             .arg(firms)
             .arg(3 * firms)
             .arg(2 * firms));
    // Keys 1 and 2 are what R_SHABLON holds in the waybills and acts below. Only the rows are made
    // here, no rashod.xls or act.xls.
    exec(QStringLiteral("INSERT INTO FILES_PR VALUES (1, 1, 'Видаткова', 'Видаткова накладна', 'rashod.xls')"));
    exec(QStringLiteral("INSERT INTO FILES_PR VALUES (2, 1, 'Акт', 'Акт виконаних робіт', 'act.xls')"));
    // EXECUTE BLOCK runs the loop inside the server, so one statement makes all the goods instead
    // of one each. Item 7 gets price 17 and group 2. The names must keep their form, since the
    // document lines below repeat an item's name and not its key.
    exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                        "INSERT INTO TOVAR VALUES (:I, 'Товар ' || :I, 'Товар повністю ' || :I, 'шт', 10 + :I, "
                        "'Група ' || MOD(:I, 5), 'T-' || :I, NULL, 1); I = I + 1; END END")
             .arg(goods));
    // Per firm i: contract i; invoices, statements 3i-2 .. 3i; waybill 2i-1 and act 2i; lines
    // numbered from the documents' keys.
    exec(QStringLiteral(
             "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE G INTEGER; DECLARE D TIMESTAMP; BEGIN "
             "WHILE (I <= %1) DO BEGIN "
             "G = MOD(I, %2) + 1; D = CAST('2020-01-01' AS TIMESTAMP) + MOD(I, 360); "
             "INSERT INTO FIRM VALUES (:I, 'Фірма ' || :I, 'ТОВ Фірма ' || :I, 10000000 + :I, 'Група ' || MOD(:I, 10), "
             "'Контакт ' || :I, '044' || :I, '050' || :I, 'f' || :I || '@x.ua', 'вул. Лісна, ' || :I, 'примітка', NULL); "
             "INSERT INTO FIRM_BNK VALUES (:I, :I, 'рахунок', 'UA' || :I, 'Банк 1', '300001', 'UAH'); "
             "INSERT INTO FIRM_HIS VALUES (:I, :I, :D, 'Дзвінок', 'Про договір ' || :I); "
             "INSERT INTO DOG VALUES (:I, :D, 'Д-' || :I, 3270, 3070, 200, 1, 'Діє', NULL, 1, :I, '26001', 'UAH', "
             "3, 1, 2, 3, NULL); "
             "INSERT INTO DOG_T VALUES (2 * :I - 1, :I, 'Товар ' || :G, 'Товар повністю ' || :G, 'шт', 100, 10, 1000, "
             "200, 1200, NULL); "
             "INSERT INTO DOG_T VALUES (2 * :I, :I, 'Послуга', NULL, 'год', 207, 10, 2070, 0, 2070, NULL); "
             "INSERT INTO SCHET VALUES (3 * :I - 2, :D, 'Р-' || (3 * :I - 2), 1200, 1, 1, :I, :I, '26001', 'UAH', 1, "
             "1, 1); "
             "INSERT INTO SCHET VALUES (3 * :I - 1, :D, 'Р-' || (3 * :I - 1), 1070, 1, 1, :I, :I, '26001', 'UAH', "
             "NULL, NULL, NULL); "
             "INSERT INTO SCHET VALUES (3 * :I, :D, 'Р-' || (3 * :I), 1000, 1, 1, :I, :I, '26001', 'UAH', NULL, NULL, "
             "NULL); "
             "INSERT INTO SCHET_T VALUES (6 * :I - 5, 3 * :I - 2, 'Товар ' || :G, 'Товар повністю ' || :G, 10, 100, "
             "1200); "
             "INSERT INTO SCHET_T VALUES (6 * :I - 4, 3 * :I - 2, 'Послуга', NULL, 1, 0, 0); "
             "INSERT INTO SCHET_T VALUES (6 * :I - 3, 3 * :I - 1, 'Товар ' || :G, 'Товар повністю ' || :G, 10, 100, "
             "1070); "
             "INSERT INTO SCHET_T VALUES (6 * :I - 2, 3 * :I - 1, 'Послуга', NULL, 1, 0, 0); "
             "INSERT INTO SCHET_T VALUES (6 * :I - 1, 3 * :I, 'Послуга', NULL, 10, 100, 1000); "
             "INSERT INTO SCHET_T VALUES (6 * :I, 3 * :I, 'Послуга', NULL, 1, 0, 0); "
             "INSERT INTO VYPISKA VALUES (3 * :I - 2, :D + 1, 'ВП-' || (3 * :I - 2), 1200, 1, :I, :I, 3 * :I - 2, "
             "'26001', 'UAH', NULL); "
             "INSERT INTO VYPISKA VALUES (3 * :I - 1, :D + 2, 'ВП-' || (3 * :I - 1), 500.37, 1, :I, :I, 3 * :I - 1, "
             "'26001', 'UAH', NULL); "
             "INSERT INTO VYPISKA VALUES (3 * :I, :D + 3, 'ВП-' || (3 * :I), 1100.01, 1, :I, :I, 3 * :I, '26001', "
             "'UAH', NULL); "
             "INSERT INTO NALOG VALUES (:I, :D, 'ПН-' || :I, 1200, 1, 1, :I, :I, 3 * :I - 2, '26001', 'UAH'); "
             "INSERT INTO NALOG_T VALUES (2 * :I - 1, :I, 'Товар ' || :G, 'Товар повністю ' || :G, 10, 1200, NULL); "
             "INSERT INTO NALOG_T VALUES (2 * :I, :I, 'Послуга', NULL, 1, 0, NULL); "
             "INSERT INTO RASHOD VALUES (2 * :I - 1, :D, 'В-' || (2 * :I - 1), 'за рахунком', NULL, 1200, 1000, 200, 0, "
             "20, 0, '20', NULL, NULL, 1, 1, :I, 1, :I, 3 * :I - 2, '26001', 'UAH'); "
             "INSERT INTO RASHOD VALUES (2 * :I, :D, 'А-' || (2 * :I), 'роботи', NULL, 1070, 1000, 70, 0, 7, 0, '7', "
             "NULL, NULL, 1, 1, :I, 2, :I, 3 * :I - 1, '26001', 'UAH'); "
             "INSERT INTO RASHOD_T VALUES (4 * :I - 3, 2 * :I - 1, 'Товар ' || :G, 'Товар повністю ' || :G, 10, 100, "
             "1200); "
             "INSERT INTO RASHOD_T VALUES (4 * :I - 2, 2 * :I - 1, 'Послуга', NULL, 1, 0, 0); "
             "INSERT INTO RASHOD_T VALUES (4 * :I - 1, 2 * :I, 'Послуга', NULL, 10, 100, 1070); "
             "INSERT INTO RASHOD_T VALUES (4 * :I, 2 * :I, 'Послуга', NULL, 1, 0, 0); "
             "INSERT INTO NALOGIN VALUES (:I, :D, 'ВН-' || :I, 240, 1, 1, :I, '26001', 'UAH'); "
             "INSERT INTO PDRAFT VALUES (:I, :D, 'ПД-' || :I, 300, 1, 1, :I, '26001', 'UAH', NULL); "
             "I = I + 1; END END")
             .arg(firms)
             .arg(goods));
    tr.commit();
    // The rows are committed first, so the attachment ends with no work open and the file is free
    // for whatever opens it next.
    old.close();
}

} // namespace testsupport
