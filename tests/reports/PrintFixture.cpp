/*
 * Gives print tests a working session: a seeded database, the main form, registered windows, two
 * made-up printers and one invoice with its goods lines. SetUp installs hooks for modal windows,
 * printers and the PDF target, and two of them capture the fixture, so TearDown has to clear them
 * before the fixture dies. Tests prepare answers and templates through the helpers, then print and
 * check the result as PDF text or as a single database value.
 */
#include "PrintFixture.h"

#include "core/session/ModalRun.h"
#include "directories/Registration.h"
#include "framework/Registration.h"
#include "framework/pickers/Pickers.h"
#include "platform/db/Query.h"
#include "platform/office/DocumentOutput.h"
#include "platform/print/Printers.h"
#include "reports/Registration.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace testsupport {

namespace {
// Cyrillic literals are UTF-8 in the source, so they have to pass through here; a Latin-1
// conversion would garble them.
QString pf(const char* text) { return QString::fromUtf8(text); }
} // namespace

void PrintTest::SetUp()
{
    SessionTest::SetUp();
    core::setModalRunner([this](QDialog& dialog) {
        // The answer is looked up when the window runs, so a test may add it after SetUp. An
        // unknown name yields an empty function, which tests false and falls through to the
        // failure.
        const auto answer = m_answers.value(dialog.objectName());
        if (answer) return answer(dialog);
        ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
        // Returning Rejected lets the test go on after the recorded failure, where a real window
        // would wait for a user.
        return int(QDialog::Rejected);
    });
    D1 = td1.get();
    main = std::make_unique<TVEDMainForm>();
    d2 = std::make_unique<TD2>();
    folder = std::make_unique<ExportFolderScope>();
    framework::RegisterPickers();
    framework::RegisterFrameworkWindows();
    directories::RegisterDirectories();
    reports::RegisterReports();
    // The machine's printers: one office printer and the program's PDF printer.
    printing::SetPrinterSource([] {
        return printing::PrinterList{{pf("Офіс"), printing::PdfPrinterName()}, pf("Офіс")};
    });
    // Both members are read at call time: pdfProposed collects every proposed name, and a test may
    // change pdfTarget until the moment of printing.
    printing::SetPdfTargetChooser([this](const QString& proposed) {
        pdfProposed << proposed;
        return pdfTarget;
    });
    pdfTarget = pdfDir.filePath(QStringLiteral("out.pdf"));
    settings.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    settings.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
    settings.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
    settings.append(pf("Програми: Microsoft Word - версія"), pf("Writer Open Office"));
    settings.append(pf("Програми: Microsoft Excel - версія"), pf("Calc - Open Office"));
    settings.append(pf("Настройки: повністю валюта в сумі"), pf("-1"));
    td1->RunWrite([this] {
        AddPeriodsAndOwnFirms(*td1);
        // Clears a user 7 that may already exist, so that the insert below can't collide on the
        // key.
        td1->ExecSqlParams(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=7"), {}, {}, false);
        td1->InsertRecord(QStringLiteral("USERS"),
                          {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                           QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                          {7, pf("Оксана"), -1, -1, -1}, false);
        // An UPDATE that matches no row changes nothing and raises no error, so own firm 101 must
        // exist before this step.
        td1->ExecSqlParams(pf("UPDATE MY_FIRM SET M_LNAME='ТОВ \"Альфа\"', M_NALOG='987654321098', M_CODE='12345678' "
                              "WHERE M_KEY_ID=101"),
                           {}, {}, false);
        td1->InsertRecord(QStringLiteral("FIRM"),
                          {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                           QStringLiteral("F_B_NALOG"), QStringLiteral("F_B_CODE")},
                          {501, pf("Покупець"), pf("ТОВ \"Покупець і Син\""), pf("123456789012"), pf("87654321")}, false);
        td1->InsertRecord(QStringLiteral("FIRM_CONTACT"),
                          {QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT"), QStringLiteral("FC_TEL")},
                          {501, pf("Петренко Марія"), pf("+380 44 123 45 67")}, false);
        td1->InsertRecord(QStringLiteral("MY_FIRM_BANK"),
                          {QStringLiteral("MFB_KEY_ID"), QStringLiteral("MFB_MF_ID"), QStringLiteral("MFB_CURRENCY"),
                           QStringLiteral("MFB_ACCOUNT"), QStringLiteral("MFB_BANK")},
                          {601, 101, pf("UAH"), pf("UA213223130000026007233566001"), pf("АТ \"Банк\"")}, false);
        // Ties together buyer 501, own firm 101 and bank account 601, the keys that
        // InvoicePrintSql joins on. The header amounts agree with each other: 1028.8 net plus 20%
        // VAT, 205.76, gives 1234.56. They are not derived from the goods lines, whose sum is
        // 275.25.
        td1->InsertRecord(QStringLiteral("SCHET"),
                          {QStringLiteral("S_KEY_ID"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ID"),
                           QStringLiteral("S_MF_ACC_ID"), QStringLiteral("S_NUMBER"), QStringLiteral("S_DDATE"),
                           QStringLiteral("S_TOTAL"), QStringLiteral("S_TOTAL_NET"), QStringLiteral("S_VAT"),
                           QStringLiteral("S_VAT_VAL")},
                          {kInvoice, 501, 101, 601, pf("Рах_12/3"), QDateTime(QDate(2025, 3, 5), QTime(0, 0)), 1234.56,
                           1028.8, 205.76, 20},
                          false);
        // The net amounts come to 125, 0.25 and 150. Names are not in alphabetical order here, so
        // the ORDER BY in InvoicePrintSql has an effect: the first line inserted comes out last.
        const struct {
            const char* name;
            double number, price;
        } lines[] = {{"Фарба біла", 10, 12.5}, {"Папір офісний А4", 2, 0.125}, {"Ручка синя", 1.5, 100}};
        for (const auto& l : lines)
            td1->InsertRecord(QStringLiteral("DOC_TOVAR"),
                              {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_SNAME"),
                               QStringLiteral("TT_LNAME"), QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"),
                               QStringLiteral("TT_UNIT"), QStringLiteral("TT_TOTAL_NET")},
                              {QStringLiteral("SCHET"), kInvoice, pf(l.name), pf(l.name), l.number, l.price, pf("шт"),
                               l.number * l.price},
                              false);
    });
    // Has to follow the write above, which creates user 7.
    td1->LoadUserRights(7);
}

void PrintTest::TearDown()
{
    core::setModalRunner({});
    printing::SetPrinterSource({});
    printing::SetPdfTargetChooser({});
    // SetUp installs no opener; this drops one that a test may have set, so it can't reach the
    // next test.
    office::SetDocumentOpener({});
    td1->ResetQuery(td1->RQ1());
    td1->ResetQuery(td1->RQ2());
    // The windows are destroyed while D1 still points to a live object; the base is torn down
    // last.
    d2.reset();
    main.reset();
    folder.reset();
    D1 = nullptr;
    SessionTest::TearDown();
}

// Returns one row per goods line with the header columns repeated, so the seeded invoice gives
// three rows. The left joins keep an invoice that has no lines or no template. Lines are matched
// by table name as well as by id, since DOC_TOVAR stores both.
QString PrintTest::InvoicePrintSql()
{
    return QStringLiteral(
        "SELECT S.*, ST.*, F.*, MF.*, MFB.*, PD.*, SH.*  FROM SCHET S  LEFT JOIN FIRM_VIEW F ON (S_F_ID=F_KEY_ID)  "
        "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=S_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=S_MF_ACC_ID)  "
        "LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR ST ON ((TT_DOC_ID=S_KEY_ID) AND "
        "(TT_DOC_TABLE='SCHET'))  LEFT JOIN SHABLON SH ON (S_SHABLON_ID=SH_KEY_ID)  WHERE S_KEY_ID=:S_KEY_ID "
        "ORDER BY TT_SNAME");
}

// Returns the new template's key, taken from the generator before the write. With an empty file
// the SH_FILE column is left out of the insert.
int PrintTest::addTemplate(const QString& name, const QString& kind, const QString& fileName, const QByteArray& file,
                           int myFirm, int period, int isDef, int deleted)
{
    const int key = td1->GetGeneratorValue(QStringLiteral("SHABLON_KEY_GEN"), true);
    td1->RunWrite([&] {
        // The insert reads the file through this device, so it must be open and outlive the
        // InsertRecord call.
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        td1->InsertRecord(QStringLiteral("SHABLON"),
                          {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_NAME"), QStringLiteral("SH_KIND"),
                           QStringLiteral("SH_FILENAME"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
                           QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_IS_DELETED")},
                          {key, name, kind, fileName, myFirm, period, isDef, deleted}, false,
                          file.isEmpty() ? QString() : QStringLiteral("SH_FILE"), file.isEmpty() ? nullptr : &buffer);
    });
    return key;
}

QByteArray PrintTest::deliveredFile(const QString& setOrReport, const QString& name)
{
    // No separator is added after the directory macro, so its value must end with a slash. A file
    // that can't be opened fails the test and yields an empty array.
    QFile f(QStringLiteral(VEDARII_TEMPLATES_DIR) + setOrReport + QLatin1Char('/') + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
}

void PrintTest::answerModal(const QString& objectName, std::function<int(QDialog&)> answer)
{
    // An answer stays registered after use and serves each later window of that name; adding
    // another for the same name takes its place.
    m_answers.insert(objectName, std::move(answer));
}

QString PrintTest::pdfText(const QString& pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    EXPECT_FALSE(tool.isEmpty()) << "pdftotext (poppler-utils) is needed";
    QProcess p;
    // The final dash sends the text to standard output, where it is read back; -layout keeps table
    // columns side by side.
    p.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QVariant PrintTest::value(const QString& sql, const QVariantList& params)
{
    auto q = td1->NewQuery();
    q->setSql(sql);
    // Parameters are bound by position under the names P1, P2 and so on, so the SQL must use :P1
    // for the first value.
    for (int i = 0; i < params.size(); ++i) q->setParam(QStringLiteral("P%1").arg(i + 1), params.at(i));
    q->open();
    // Only the first column of the first row is taken; no rows give an invalid QVariant.
    const QVariant v = q->isEmpty() ? QVariant() : q->field(0).asVariant();
    q->close();
    return v;
}

} // namespace testsupport
