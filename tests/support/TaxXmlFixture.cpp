/*
 * Builds a session in which tax invoices can be exported to XML with no one at the screen. SetUp
 * goes from the base session to the forms, the fixed clock and the modal hook, and then writes the
 * offices, firms and user that the current settings name. Tests add invoices and lines through
 * helpers that merge overrides into a complete default row, run the export, and look at the files
 * in outDir. TearDown takes the hook and the global pointer away before the objects behind them
 * go.
 */
#include "support/TaxXmlFixture.h"

#include "core/data/ProgramClock.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestOutput.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>

namespace testsupport {

namespace {
// The literals hold Cyrillic text in UTF-8, so they are decoded explicitly.
QString tf(const char* text) { return QString::fromUtf8(text); }
} // namespace

void TaxXmlTest::SetUp()
{
    SessionTest::SetUp();
    // D1 only borrows the object that td1 owns; TearDown clears it before the base class destroys
    // that object.
    D1 = td1.get();
    mainForm = std::make_unique<TVEDMainForm>();
    d2 = std::make_unique<TD2>();
    core::SetProgramClock(QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
    folderAnswer = outDir.path();
    // The hook reads folderAnswer and otherModal at each call, so a test may change them between
    // two exports. A window that neither branch expects fails the test and is rejected, so the run
    // does not hang on it.
    core::setModalRunner([this](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog);
            files && dialog.objectName() == QLatin1String("NalogXmlFolderDialog")) {
            // Recorded before the answer is set, so this is the folder the program proposed and
            // not the one chosen here.
            folderStarts << files->directory().absolutePath();
            folderCaptions << files->windowTitle();
            if (folderAnswer.isEmpty()) return int(QDialog::Rejected);
            files->setDirectory(folderAnswer);
            return int(QDialog::Accepted);
        }
        if (otherModal) return otherModal(dialog);
        ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    // Period 1, own firm 101 and user 7 are the rows written just below; a change of key has to be
    // made in both places.
    settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    settings.setValue(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
    settings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
    td1->RunWrite([this] {
        AddPeriodsAndOwnFirms(*td1);
        // Frees key 7 for the insert that follows; when there is no such user the statement simply
        // deletes nothing.
        td1->ExecSqlParams(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=7"), {}, {}, false);
        td1->InsertRecord(QStringLiteral("USERS"),
                          {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                           QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                          {7, tf("Оксана"), -1, -1, -1}, false);
        td1->InsertRecord(QStringLiteral("D_DPI"),
                          {QStringLiteral("DD_KEY_ID"), QStringLiteral("DD_C_REG"), QStringLiteral("DD_C_RAJ"),
                           QStringLiteral("DD_C_STI"), QStringLiteral("DD_NAME_STI")},
                          {7, tf("26"), tf("5"), tf("2605"), tf("ДПІ у Печерському районі м. Києва")}, false);
        // The row of firm 101 comes from AddPeriodsAndOwnFirms above; without it this UPDATE would
        // match nothing and report no error. The 7 in M_DPI_ID is the key of the D_DPI row just
        // inserted, not the user's.
        exec(tf("UPDATE MY_FIRM SET M_DPI_ID=7, M_CODE='12345678', M_LNAME='ТОВ \"Альфа\"', "
                "M_NALOG='123456789012', M_ADDRESS='м. Київ, вул. Хрещатик, 1', M_TEL='(044) 123-45-67', "
                "M_SVID_NO='100123456', M_BUCH='Іваненко О. П.' WHERE M_KEY_ID=101"));
        // No D_DPI row is written here under key 0, which is how firm 102 stays without a tax
        // office.
        exec(tf("UPDATE MY_FIRM SET M_DPI_ID=0, M_CODE='23456789', M_LNAME='ТОВ \"Бета\"', "
                "M_NALOG='234567890123', M_SVID_NO='200234567' WHERE M_KEY_ID=102"));
        td1->InsertRecord(QStringLiteral("FIRM"),
                          {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                           QStringLiteral("F_B_NALOG"), QStringLiteral("F_B_ADDR"), QStringLiteral("F_B_TEL"),
                           QStringLiteral("F_B_SVID_NO"), QStringLiteral("F_B_CODE")},
                          {501, tf("Гамма"), tf("ПП \"Гамма\""), tf("345678901234"), tf("м. Львів, пл. Ринок, 2"),
                           tf("032 222-33-44"), tf("300345678"), tf("34567890")},
                          false);
        // The empty QVariants store nulls, so this buyer has no address, telephone or code at all,
        // as opposed to empty texts.
        td1->InsertRecord(QStringLiteral("FIRM"),
                          {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                           QStringLiteral("F_B_NALOG"), QStringLiteral("F_B_ADDR"), QStringLiteral("F_B_TEL"),
                           QStringLiteral("F_B_SVID_NO"), QStringLiteral("F_B_CODE")},
                          {502, tf("Неплатник"), tf("Неплатник"), tf("100000000000"), QVariant(), QVariant(),
                           tf("00000000"), QVariant()},
                          false);
    });
    // Follows the write because the row of user 7 has to be in the database by now.
    td1->LoadUserRights(7);
    td1->ReadTransaction().commitRetaining();
}

void TaxXmlTest::TearDown()
{
    // The hook holds a pointer to this fixture, so it is removed before anything it uses is
    // destroyed.
    core::setModalRunner({});
    core::SetProgramClock(QDateTime());
    // The data module and the form go while td1 still exists; the base class destroys td1 last.
    d2.reset();
    mainForm.reset();
    D1 = nullptr;
    SessionTest::TearDown();
}

void TaxXmlTest::exec(const QString& sql)
{
    // Joins a write that is already open and leaves its commit to whoever began it, as in SetUp;
    // called on its own, it starts and commits a write for this one statement.
    const bool own = !td1->WriteTransaction().inTransaction();
    if (own) td1->StartWrite();
    td1->Database().executeImmediate(td1->WriteTransaction(), sql);
    if (own) td1->CommitWrite();
}

// Starts from a full default row and lays the caller's columns over it. The two lists run in
// parallel, so values needs at least as many entries as fields.
int TaxXmlTest::addNalog(int key, const QString& number, const QDate& date, const QStringList& fields,
                         const QVariantList& values)
{
    QStringList names = {QStringLiteral("N_KEY_ID"),     QStringLiteral("N_NUMBER"),     QStringLiteral("N_ROW_ID"),
                         QStringLiteral("N_DDATE"),      QStringLiteral("N_DDATE_SELL"), QStringLiteral("N_MF_ID"),
                         QStringLiteral("N_F_ID"),       QStringLiteral("N_ACTIVE"),     QStringLiteral("N_VAT_RATE"),
                         QStringLiteral("N_TOTAL_NET"),  QStringLiteral("N_VAT"),        QStringLiteral("N_TOTAL"),
                         QStringLiteral("N_TARA_TOTAL"), QStringLiteral("N_TERMS"),      QStringLiteral("N_DOG_KIND"),
                         QStringLiteral("N_DOG_NUMBER"), QStringLiteral("N_DOG_DDATE"),  QStringLiteral("N_ERPN")};
    // The values match names by position, so a column added to one list needs its value at the
    // same place in the other. The key also serves as N_ROW_ID.
    QVariantList row = {key,
                        number,
                        key,
                        QDateTime(date, QTime(0, 0)),
                        QDateTime(date, QTime(0, 0)),
                        101,
                        501,
                        -1,
                        QStringLiteral("+"),
                        250.0,
                        50.0,
                        300.0,
                        0.0,
                        tf("Оплата з поточного рахунку"),
                        tf("Договір поставки"),
                        tf("Д-7"),
                        QDateTime(QDate(2014, 2, 10), QTime(0, 0)),
                        0};
    // A known column is replaced in place and an unknown one is appended. With fields N_VAT and
    // N_K_ORDER_TEXT, the first overwrites the 50.0 at index 10 and the second becomes the
    // nineteenth column. The comparison is case-sensitive, and totals are not recomputed: a new
    // N_VAT leaves N_TOTAL at 300 unless that is passed too.
    for (int i = 0; i < fields.size(); ++i) {
        const qsizetype at = names.indexOf(fields[i]);
        if (at >= 0) row[at] = values[i];
        else {
            names << fields[i];
            row << values[i];
        }
    }
    td1->RunWrite([&] { td1->InsertRecord(QStringLiteral("NALOG"), names, row, false); });
    td1->ReadTransaction().commitRetaining();
    return key;
}

void TaxXmlTest::addLine(int doc, const QStringList& fields, const QVariantList& values)
{
    // A line is tied to its document by the pair of key and table name, so doc is the key given to
    // addNalog.
    QStringList names = {QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_SNAME"),
                         QStringLiteral("TT_LNAME"),  QStringLiteral("TT_UNIT"),      QStringLiteral("TT_UKTZED"),
                         QStringLiteral("TT_KIND"),   QStringLiteral("TT_NUMBER"),    QStringLiteral("TT_PRICE"),
                         QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_RECEIVED_DDATE")};
    // 5 at 50 makes 250, the default net of the invoice. A second default line brings the lines to
    // 500 while the invoice still says 250, so override N_TOTAL_NET and its companions when the
    // sums matter.
    QVariantList row = {doc,          QStringLiteral("NALOG"), tf("Стіл"), tf("Стіл письмовий"), tf("шт."),
                        tf("9403301000"), tf("goods"),          5.0,       50.0,                 250.0,
                        QDateTime(QDate(2014, 3, 3), QTime(0, 0))};
    // Same merge as in addNalog: replace by exact name, else append.
    for (int i = 0; i < fields.size(); ++i) {
        const qsizetype at = names.indexOf(fields[i]);
        if (at >= 0) row[at] = values[i];
        else {
            names << fields[i];
            row << values[i];
        }
    }
    td1->RunWrite([&] { td1->InsertRecord(QStringLiteral("DOC_TOVAR"), names, row, false); });
    td1->ReadTransaction().commitRetaining();
}

int TaxXmlTest::exportedFlag(int key)
{
    td1->ReadTransaction().commitRetaining();
    // A null flag comes out as 0, so 0 does not tell an unset flag from one written as zero.
    return td1->SelectValue(QStringLiteral("SELECT N_IS_EXPORTED FROM NALOG WHERE N_KEY_ID=:K"), {QStringLiteral("K")},
                            {key}, QStringLiteral("N_IS_EXPORTED"), QMetaType::Int)
        .toInt();
}

// Looks in outDir itself, not in folderAnswer: files exported to another folder that a test
// answers with are not listed, nor is anything in subfolders.
QStringList TaxXmlTest::writtenFiles() const { return QDir(outDir.path()).entryList(QDir::Files, QDir::Name); }

QString TaxXmlTest::writtenPath(const QString& name) const { return QDir(outDir.path()).filePath(name); }

void TaxXmlTest::keepWritten(const QString& folder) const
{
    // Copies nothing unless the output folder variable is set.
    for (const QString& name : writtenFiles()) KeepTestOutput(writtenPath(name), folder + u'/' + name);
}

} // namespace testsupport
