/*
 * Builds a small contracts database for each export test and hands out the pieces needed to run an
 * export over it. SetUp seeds a period, firms and one contract; a test then adds export profiles,
 * adjusts them with setProfile and takes a service wired to the same database and transactions.
 * The seeding helpers write through exec, which either joins a running write transaction or makes
 * its own. Text and DBF profiles draw their keys from one counter, and the keys of their child
 * rows are computed from the profile key.
 */
#include "ExportFixture.h"

#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/startup/VEDMainForm.h"
#include "exchange/export/ExportDocService.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "reports/templates/TemplateFill.h"

#include <QDir>

namespace testsupport {

void ExportFixture::SetUp()
{
    SessionTest::SetUp();
    // D1 is a plain pointer that owns nothing; td1 keeps the object, so TearDown clears D1 before
    // the base class runs its own clean-up.
    D1 = td1.get();
    mainForm = std::make_unique<TVEDMainForm>();
    d2 = std::make_unique<TD2>();
    // As at start-up: template variables take the print templates' form of a value.
    TD2::SetTemplateFieldText([](const db::Query& dataSet, const QString& column, int maxLength,
                                 const QString& lineBreak, const QString& tabText, int digits, QString& text) {
        reports::FieldToTemplateText(dataSet, column, maxLength, lineBreak, tabText, digits, text);
    });
    QDir().mkpath(folder());
    td1->RunWrite([&] {
        // Period 1 goes in first because firm 11 refers to it. Contracts name firm 11 in D_MF_ID
        // and profiles name period 1, so these keys must stay in step with the inserts below.
        exec("INSERT INTO PERIOD (PD_KEY_ID) VALUES (1)");
        exec("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME) VALUES (11, 1, 'Наша фірма')");
        exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'ТОВ \"Мрія\"')");
        exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (2, 'ТОВ \"Весна\"')");
    });
    // The rows the tests write by hand keep clear of the keys the program takes.
    for (const char* gen : {"EXP_CONF_KEY_GEN", "EXP_TEXT_KEY_GEN", "EXP_DBF_KEY_GEN", "EXP_CHECK_KEY_GEN"})
        td1->RunWrite([&] { exec(QStringLiteral("SET GENERATOR %1 TO 100000").arg(QString::fromLatin1(gen))); });
    // Runs outside RunWrite, so each statement commits by itself. The defaults give firm 1,
    // two-line notes and goods rows 451 and 452.
    addContract(45, QStringLiteral("45"));
}

void ExportFixture::TearDown()
{
    // The formatter is set on the class rather than on d2, so destroying d2 would leave it in
    // place for later tests.
    TD2::SetTemplateFieldText({});
    d2.reset();
    mainForm.reset();
    D1 = nullptr;
    SessionTest::TearDown();
}

void ExportFixture::exec(const QString& sql)
{
    // Inside RunWrite or another open write transaction the statement joins it, and the commit
    // stays with whoever began it. Otherwise the statement gets a transaction of its own,
    // committed at once.
    const bool own = !td1->WriteTransaction().inTransaction();
    if (own) td1->StartWrite();
    td1->Database().executeImmediate(td1->WriteTransaction(), sql);
    if (own) td1->CommitWrite();
}

void ExportFixture::addContract(int key, const QString& number, int firm, const QString& notes, bool goods)
{
    QString notesSql = QStringLiteral("NULL");
    // Empty notes are stored as NULL, not as an empty string.
    if (!notes.isEmpty()) {
        QString n = notes;
        // Apostrophes are doubled before line breaks are replaced, because the next step inserts
        // quotes that must remain single. "a\r\nb" becomes 'a' || ASCII_CHAR(13) || ASCII_CHAR(10)
        // || 'b'; a lone \n is left as it is.
        n.replace(QStringLiteral("'"), QStringLiteral("''"));
        n.replace(QStringLiteral("\r\n"), QStringLiteral("' || ASCII_CHAR(13) || ASCII_CHAR(10) || '"));
        notesSql = QLatin1Char('\'') + n + QLatin1Char('\'');
    }
    exec(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_F_ID, D_MF_ID, D_NOTES, D_ACTIVE, D_IS_DELETED, "
                        "D_IS_TEMPLATE, D_IS_OFFER) VALUES (%1, '%2', '2024-03-05', %3, 11, %4, -1, 0, 0, 0)")
             .arg(key)
             .arg(QString(number).replace(QLatin1Char('\''), QStringLiteral("''")))
             .arg(firm)
             .arg(notesSql));
    // Goods keys are the contract key times ten plus 1 or 2, so different contracts never share
    // one.
    if (goods) {
        exec(QStringLiteral("INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_ID, TT_DOC_TABLE, TT_SNAME, TT_NUMBER, TT_PRICE0) "
                            "VALUES (%1, %2, 'DOG', 'Болт', 2, 10.5)").arg(key * 10 + 1).arg(key));
        exec(QStringLiteral("INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_ID, TT_DOC_TABLE, TT_SNAME, TT_NUMBER, TT_PRICE0) "
                            "VALUES (%1, %2, 'DOG', 'Гайка', 3, 1.25)").arg(key * 10 + 2).arg(key));
    }
    // The total is a fixed figure, the same with or without goods. It is not the sum of the lines,
    // which would be 2 × 10.5 + 3 × 1.25 = 24.75.
    exec(QStringLiteral("UPDATE DOG SET D_TOTAL=1234.5 WHERE D_KEY_ID=%1").arg(key));
}

int ExportFixture::addTextProfile(const QString& fileName)
{
    // The counter is shared with the DBF profiles because both kinds are rows of EXP_CONF, told
    // apart by EXP_TYPE: 0 here, 1 there.
    const int key = m_nextProfile++;
    exec(QStringLiteral(
             "INSERT INTO EXP_CONF (EXP_KEY_ID, EXP_SNAME, EXP_PERIOD_ID, EXP_MASTER_DOC, EXP_TYPE, EXP_TEXT_HEADER, "
             "EXP_TEXT_FOOTER, EXP_TEXT_END_CHAR, EXP_F_SUM_SEP, EXP_F_SUM_MULT, EXP_F_CODEPAGE, EXP_F_TRANSLIT, "
             "EXP_F_DATE_FORMAT, EXP_F_DATE_SEP, EXP_F_BOOL_TRUE, EXP_F_BOOL_FALSE, EXP_R_SAVE_FILE, EXP_R_SAVE_FTP, "
             "EXP_R_SAVE_EMAIL, EXP_R_PATH, EXP_R_FILENAME) VALUES (%1, 'Договори текстом %1', 1, 'DOG', 0, 'ПОЧАТОК', "
             "'КІНЕЦЬ', 'CR LF', ',', 1, 'Win', 0, 'dd/mm/yyyy', '.', 'Так', 'Ні', -1, 0, 0, '%2', '%3')")
             .arg(key)
             .arg(folder(), fileName));
    // Line keys are the profile key times 100 plus 1 or 2, so profile 3 gets 301 and 302. This
    // first line reads the contract itself, source 0; the second reads its goods, source 2.
    exec(QStringLiteral("INSERT INTO EXP_TEXT (EXPT_KEY_ID, EXPT_MASTER_ID, EXPT_INDEX, EXPT_DESC, EXPT_SOURCE_ID, "
                        "EXPT_SOURCE, EXPT_ROW_TABLE_ID, EXPT_ROW_TABLE, EXPT_TEXT, EXPT_TYPE, EXPT_LENGTH, EXPT_FILL_CHAR, "
                        "EXPT_FILL_TYPE) VALUES (%1, %2, 0, 'Договір', 0, 'Договір', 0, 'Договір', "
                        "'Д;_D_NUMBER_;_D_DDATE_;_D_TOTAL_;_F_SNAME_', 0, 10, ' ', 1)")
             .arg(key * 100 + 1)
             .arg(key));
    exec(QStringLiteral("INSERT INTO EXP_TEXT (EXPT_KEY_ID, EXPT_MASTER_ID, EXPT_INDEX, EXPT_DESC, EXPT_SOURCE_ID, "
                        "EXPT_SOURCE, EXPT_ROW_TABLE_ID, EXPT_ROW_TABLE, EXPT_TEXT, EXPT_TYPE, EXPT_LENGTH, EXPT_FILL_CHAR, "
                        "EXPT_FILL_TYPE) VALUES (%1, %2, 1, 'Товари', 2, 'Товари договору', 2, 'Товари договору', "
                        "'Т;_TT_SNAME_;_TT_NUMBER_;_TT_PRICE0_', 0, 10, ' ', 1)")
             .arg(key * 100 + 2)
             .arg(key));
    return key;
}

int ExportFixture::addDbfProfile(const QString& level, const QString& fileName)
{
    // The set covers the column types C, D, F, M and L, and only the C columns carry a size. With
    // goods as the source, contract 45 yields two records that repeat its number, date and notes.
    return addDbfProfile(level, fileName,
                         {{"NUM", "C", 10, "_D_NUMBER_"}, {"DDATE", "D", 0, "_D_DDATE_"}, {"NAME", "C", 30, "_TT_SNAME_"},
                          {"QTY", "F", 0, "_TT_NUMBER_"}, {"PRICE", "F", 0, "_TT_PRICE0_"}, {"NOTE", "M", 0, "_D_NOTES_"},
                          {"ACT", "L", 0, "_D_ACTIVE_"}},
                         2, QStringLiteral("Товари договору"));
}

int ExportFixture::addDbfProfile(const QString& level, const QString& fileName, const QList<DbfColumn>& columns,
                                 int source, const QString& sourceName)
{
    const int key = m_nextProfile++;
    exec(QStringLiteral(
             "INSERT INTO EXP_CONF (EXP_KEY_ID, EXP_SNAME, EXP_PERIOD_ID, EXP_MASTER_DOC, EXP_TYPE, EXP_DBF_VERSION, "
             "EXP_TEXT_END_CHAR, EXP_F_SUM_SEP, EXP_F_SUM_MULT, EXP_F_CODEPAGE, EXP_F_TRANSLIT, EXP_F_DATE_FORMAT, "
             "EXP_F_DATE_SEP, EXP_F_BOOL_TRUE, EXP_F_BOOL_FALSE, EXP_R_SAVE_FILE, EXP_R_SAVE_FTP, EXP_R_SAVE_EMAIL, "
             "EXP_R_PATH, EXP_R_FILENAME) VALUES (%1, 'Договори DBF %1', 1, 'DOG', 1, '%2', 'CR LF', ',', 1, 'Win', 0, "
             "'dd/mm/yyyy', '.', '-1', '0', -1, 0, 0, '%3', '%4')")
             .arg(key)
             .arg(level, folder(), fileName));
    int index = 0;
    for (const DbfColumn& c : columns) {
        // Profile 2 numbers its columns 200, 201 and so on, which leaves room for 100 columns
        // before the keys of profile 3 begin. %7 and %8 each appear twice, so the source and the
        // row table are the same.
        exec(QStringLiteral("INSERT INTO EXP_DBF (EXPD_KEY_ID, EXPD_MASTER_ID, EXPD_INDEX, EXPD_NAME, EXPD_TYPE, EXPD_SIZE, "
                            "EXPD_SOURCE_ID, EXPD_SOURCE, EXPD_ROW_TABLE_ID, EXPD_ROW_TABLE, EXPD_TEXT) VALUES (%1, %2, %3, "
                            "'%4', '%5', %6, %7, '%8', %7, '%8', '%9')")
                 .arg(key * 100 + index)
                 .arg(key)
                 .arg(index)
                 .arg(QString::fromLatin1(c.name), QString::fromLatin1(c.type))
                 .arg(c.size)
                 .arg(source)
                 .arg(sourceName, QString::fromLatin1(c.text)));
        ++index;
    }
    return key;
}

// Works for both kinds of profile. The value is pasted in as SQL, so text must bring its own
// quotes, as in "'abc'", while a number or NULL goes in bare. A key with no row changes nothing.
void ExportFixture::setProfile(int key, const QString& column, const QString& valueSql)
{
    exec(QStringLiteral("UPDATE EXP_CONF SET %1=%2 WHERE EXP_KEY_ID=%3").arg(column, valueSql).arg(key));
}

std::unique_ptr<exchange::TExportDocService> ExportFixture::service()
{
    auto s = std::make_unique<exchange::TExportDocService>();
    s->SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
    // The same name as user 901, whom grantAll creates; the service can be built without calling
    // grantAll.
    s->UserName = QStringLiteral("Тест");
    s->TempFolder = tempFolder();
    return s;
}

// Rights reach the user through a chain: TBL_GRP ties user 901 to group 902, and a further USERS
// row, 903, carries the group's rights by way of U_GRP_ID. The keys are fixed, so a second call in
// one test would insert them again.
void ExportFixture::grantAll()
{
    td1->RunWrite([&] {
        exec(QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_ADMIN) VALUES (901, 'Тест', 0)"));
        exec(QStringLiteral("INSERT INTO GRP (G_KEY_ID, G_SNAME, G_MASTER_TABLE, G_PERIOD_ID) VALUES (902, 'Всі права', 'USERS', 0)"));
        QString columns, values;
        for (const QString& column : core::RightColumns()) {
            columns += QStringLiteral(", ") + column;
            // Three quotes on each side make an SQL string that itself includes quotes, so every
            // right column stores 'U_ADMIN' with its apostrophes. Names and values grow in the
            // same loop and therefore stay paired.
            values += QStringLiteral(", '''U_ADMIN'''");
        }
        exec(QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_GRP_ID%1) VALUES (903, 902%2)").arg(columns, values));
        exec(QStringLiteral("INSERT INTO TBL_GRP (TG_MASTER_TABLE, TG_MASTER_ID, TG_GRP_ID) VALUES ('USERS', 901, 902)"));
    });
    // Loaded only after the write block has finished, when all the rows of the chain are in place.
    td1->LoadUserRights(901);
}

int ExportFixture::count(const QString& sql)
{
    auto q = td1->NewQuery();
    q->setSql(sql);
    q->open();
    // Takes the first column of the first row without checking that there is one, so the query
    // must return a row, as SELECT COUNT(*) does even when nothing matches.
    const int n = q->field(0).asInteger();
    q->close();
    return n;
}

} // namespace testsupport
