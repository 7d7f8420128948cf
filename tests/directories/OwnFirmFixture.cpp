/*
 * Adds a bank, taxes and open lookups to the directory session, for tests of own firms. Template
 * rows in SHABLON come in two sorts told apart by SH_IS_DEF: addDefaultSet writes the default
 * ones, addTemplate those of a firm, and templateNames reads back only the latter. A trigger can
 * be installed to make one kind of numbering row fail, and dropped again to let the write succeed.
 */
#include "OwnFirmFixture.h"

#include "core/session/TD1.h"
#include "platform/db/Query.h"

namespace testsupport {

void OwnFirmTest::SetUp()
{
    DirectoryTest::SetUp();
    insert(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID"), QStringLiteral("B_MFO"), QStringLiteral("B_NAME")},
           {9001, QStringLiteral("300001"), QStringLiteral("ПриватБанк")});
    td1->FillDefaultTaxes();
    // Opened last, when the bank and the taxes are already written.
    td1->OpenLookupQueries();
}

void OwnFirmTest::addDefaultSet(const QString& code, int rows)
{
    // Rows share SH_DEF_NAME and differ by number. For code "A" and two rows this gives names A-1
    // and A-2, files file1.xls and file2.xls and SH_DEF_CODE 101 and 102. Zero rows writes
    // nothing.
    for (int i = 1; i <= rows; ++i)
        td1->RunWrite([&] {
            td1->ExecSqlParams(
                QStringLiteral("INSERT INTO SHABLON (SH_KIND, SH_NAME, SH_FILENAME, SH_FILE, SH_IS_DEF, SH_IS_DELETED, "
                               "SH_DEF_NAME, SH_DEF_CODE, SH_MF_ID, SH_PERIOD_ID) VALUES (:K, :N, :F, :B, -1, 0, :D, :C, 0, 0)"),
                {QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("F"), QStringLiteral("B"), QStringLiteral("D"),
                 QStringLiteral("C")},
                {QStringLiteral("Рахунки"), code + QStringLiteral("-") + QString::number(i),
                 QStringLiteral("file%1.xls").arg(i), QByteArray("template ") + code.toLatin1(), code,
                 QString::number(100 + i)},
                false);
        });
}

int OwnFirmTest::addTemplate(int firmKey, int periodKey, const QString& name, const QString& defName)
{
    // The key is drawn before the insert so that it can be returned. An empty defName is stored as
    // NULL.
    const int key = td1->GetGeneratorValue(QStringLiteral("SHABLON_KEY_GEN"), true);
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("INSERT INTO SHABLON (SH_KEY_ID, SH_KIND, SH_NAME, SH_FILENAME, SH_IS_DEF, "
                                          "SH_IS_DELETED, SH_DEF_NAME, SH_MF_ID, SH_PERIOD_ID) VALUES (:K, 'Рахунки', :N, "
                                          "'own.doc', 0, 0, :D, :M, :P)"),
                           {QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("D"), QStringLiteral("M"),
                            QStringLiteral("P")},
                           {key, name, defName.isEmpty() ? QVariant() : QVariant(defName), firmKey, periodKey}, false);
    });
    return key;
}

QStringList OwnFirmTest::templateNames(int firmKey)
{
    auto q = td1->NewQuery();
    // Default rows are filtered out, while templates of every period are included. The names come
    // sorted, so a test can compare the whole list.
    q->setSql(QStringLiteral("SELECT SH_NAME FROM SHABLON WHERE SH_MF_ID=:M AND SH_IS_DEF=0 ORDER BY SH_NAME"));
    q->setParam(QStringLiteral("M"), firmKey);
    q->open();
    QStringList names;
    for (; !q->eof(); q->next()) names << q->field(0).asString();
    return names;
}

void OwnFirmTest::failNumberingRowsOf(const QString& table)
{
    // The trigger's body names TEST_FAIL, so the exception is created first, in a RunWrite of its
    // own. Call this once per database: the exception outlives stopFailingNumberingRows, and
    // creating it a second time would be an error.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("CREATE EXCEPTION TEST_FAIL 'Лічильник не записано'"), {}, {}, false);
    });
    td1->RunWrite([&] {
        // Position 99 puts this check after BEFORE INSERT triggers with lower positions, so it
        // sees the values they set. Only rows of MY_FIRM for the given table fail; other numbering
        // rows still go in.
        td1->ExecSqlParams(QStringLiteral("CREATE TRIGGER TEST_DOC_NUM_FAIL FOR DOC_NUM ACTIVE BEFORE INSERT POSITION 99 AS "
                                          "BEGIN IF (NEW.DN_MASTER_TABLE = 'MY_FIRM' AND NEW.DN_DOC_TABLE = '") +
                               table + QStringLiteral("') THEN EXCEPTION TEST_FAIL; END"),
                           {}, {}, false);
    });
}

void OwnFirmTest::stopFailingNumberingRows()
{
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DROP TRIGGER TEST_DOC_NUM_FAIL"), {}, {}, false); });
}

} // namespace testsupport
