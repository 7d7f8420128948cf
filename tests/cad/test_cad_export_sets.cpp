// The period's CAD export sets and their pages over a real database and real widgets: the
// defaults of a set and of its pages, copies, a cancelled editor that writes nothing, the
// rights and the set's name taken within the period.
#include "DirectoryFixture.h"

#include "cad/editor/CadExportForms.h"
#include "cad/editor/CadPrintExportForm.h"
#include "cad/editor/ListCadIslandForm.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"
#include "support/RecordingMailProgram.h"
#include "exchange/mail/MailRegistration.h"
#include "cad/editor/Registration.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "platform/data/MemDataSet.h"
#include "cad/editor/CadUtils.h"
#include "core/data/ConstUnit.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/print/Printers.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QImage>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Drives export sets through their whole life: a set and its pages are edited in
// TCadExportLayoutForm, stored in CAD_EXPORT and CAD_EXPORT_PAGE, then turned into files by
// PrintCadExportPage, the chooser or the island list. The results are read back with SQL from the
// database, mostly as one flattened string per query. Dialogs, message answers, the printer, the
// file opener and the mail program are replaced by hooks, so nothing waits for a user. Those hooks
// outlive a single call, so a test that installs one has to see it removed before the locals it
// refers to are gone.
class CadExportSetTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        cad::RegisterCadEditor();
        // Plan 51 of period 1 is the plan that new pages get by default. It has no drawing here,
        // so a test that renders pages must first fill CL_FILE.
        insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_PERIOD_ID"), QStringLiteral("CL_SNAME")},
               {51, 1, QStringLiteral("Павільйон А")});
    }
    void TearDown() override
    {
        // A runner may hold references to a test's locals, so it must not survive into the next
        // test.
        core::setModalRunner({});
        DirectoryTest::TearDown();
    }
    // Pages are added through their editor, answered by the runner.
    void answerPages(const std::function<void(cad::TCadExportPageForm&)>& work)
    {
        // The runner keeps its own copy of work, so it can go on answering after this method
        // returns. It serves each page editor that opens until another runner is set.
        core::setModalRunner([work](QDialog& dialog) {
            auto* page = qobject_cast<cad::TCadExportPageForm*>(&dialog);
            // A dialog of another kind is turned down, so an unexpected one ends at once and the
            // page is simply not added.
            if (!page) return int(QDialog::Rejected);
            work(*page);
            // The save comes after work, so work sees the editor as it opened, with its defaults,
            // and whatever it changes is what gets saved. The result handed back is the one the
            // save action left in the dialog.
            page->SavePageAction->trigger();
            return dialog.result();
        });
    }
    QString pages(int set)
    {
        // Each page becomes name:plan:zone:configuration:colour mode:page name:format:size, and
        // the pages are joined by ';' in key order. The COALESCE calls matter because joining text
        // with a null gives null, and the aggregate skips nulls: a copied page with empty fields
        // would vanish from the result. The first four fields have no such guard, so a page
        // lacking one of them would drop out and fail the comparison.
        return value(QStringLiteral("SELECT LIST(CEP_SNAME || ':' || CEP_LAYOUT_ID || ':' || CEP_ZONE_ID || ':' || "
                                    "CEP_CONFIG_ID || ':' || COALESCE(CEP_COLOR_MODE, '') || ':' || "
                                    "COALESCE(CEP_PAGE_NAME, '') || ':' || COALESCE(CEP_FORMAT_ID, '') || ':' || "
                                    "COALESCE(CEP_SIZE_ID, ''), ';') FROM (SELECT * FROM CAD_EXPORT_PAGE WHERE "
                                    "CEP_EXPORT_ID=:P1 ORDER BY CEP_KEY_ID)"),
                     {set})
            .toString();
    }
};

TEST_F(CadExportSetTest, ANewSetAndItsPagesTakeTheirDefaultsAndACopyKeepsWhereItLooks)
{
    cad::TCadExportLayoutForm form;
    // Key 0 followed by InitNewExportSet starts a new set in the given period, here 1; a real key
    // opens a stored set instead.
    form.OpenExportSet(nullptr, 0, settings);
    form.InitNewExportSet(1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Конфігурація експорту"));
    EXPECT_EQ(form.MainDS()->asString(QStringLiteral("CE_SNAME")), QStringLiteral("PDF"));
    // The empty work leaves every field as the editor filled it, so what is saved is purely the
    // defaults.
    answerPages([](cad::TCadExportPageForm&) {});
    form.NewPageAction->trigger();
    form.NewPageAction->trigger();
    // A copy of the second page: its name, plan, zone and configuration only.
    form.CopyPageAction->trigger();
    // A single save stores the set together with its three pages, which is why the key is looked
    // up only afterwards.
    ASSERT_TRUE(form.SaveExportSet());
    const int set = value(QStringLiteral("SELECT CE_KEY_ID FROM CAD_EXPORT WHERE CE_SNAME='PDF' AND CE_PERIOD_ID=1")).toInt();
    ASSERT_GT(set, 0);
    // The first two pages differ only by the number in their names: plan 51, zone -2,
    // configuration -1, colour mode 1, "Model", format 10, size 3. The copy stops after -1, and
    // its four empty fields leave the bare "::::" at the end.
    EXPECT_EQ(pages(set), QStringLiteral("стор. 0:51:-2:-1:1:Model:10:3;стор. 1:51:-2:-1:1:Model:10:3;стор. 1:51:-2:-1::::"));
}

// A page's zone and configuration lists offer each entry once: the pseudo zones and the
// standard configuration are rows a new database keeps for every plan, and one a database
// lacks is offered all the same.
TEST_F(CadExportSetTest, APagesListsOfferEachZoneAndConfigurationOnce)
{
    // An ordinary zone belonging to plan 51, to show that the plan's own zones stand beside the
    // pseudo zones.
    insert(QStringLiteral("CAD_ZONE"), {QStringLiteral("CZ_KEY_ID"), QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("CZ_SNAME")},
           {81, 51, QStringLiteral("Вхід")});
    // Opens a fresh page editor and returns its zone and configuration entries as "text=key". The
    // combo boxes are read inside the runner, while the editor is open. Each call installs its own
    // runner, since the runner refers to that call's two lists.
    const auto lists = [&] {
        QStringList zones, configs;
        answerPages([&](cad::TCadExportPageForm& page) {
            for (int i = 0; i < page.ZoneCB->count(); ++i)
                zones << page.ZoneCB->itemText(i) + QLatin1Char('=') + page.ZoneCB->itemData(i).toString();
            for (int i = 0; i < page.ConfigCB->count(); ++i)
                configs << page.ConfigCB->itemText(i) + QLatin1Char('=') + page.ConfigCB->itemData(i).toString();
        });
        cad::TCadExportLayoutForm form;
        form.OpenExportSet(nullptr, 0, settings);
        form.InitNewExportSet(1);
        form.NewPageAction->trigger();
        // Sorted, so the comparison depends on which entries there are and how often, not on the
        // order the editor shows them in.
        zones.sort();
        configs.sort();
        return std::pair{zones, configs};
    };
    // A database without the common rows.
    auto [zones, configs] = lists();
    // With no common rows in the database, the editor itself supplies the whole plan (-2) and the
    // screen (-3), next to the real zone 81.
    EXPECT_EQ(zones, (QStringList{QStringLiteral("*Весь план=-2"), QStringLiteral("*Екран=-3"), QStringLiteral("Вхід=81")}));
    EXPECT_EQ(configs, (QStringList{QStringLiteral("*Без змін=-2"), QStringLiteral("*Стандартна=-1")}));
    // A new database's: each once, under its own name.
    for (const auto& [key, name] : {std::pair{-2, "*Весь план"}, std::pair{-1, "*Стенд/острів"}, std::pair{-5, "*Авто"}})
        insert(QStringLiteral("CAD_ZONE"), {QStringLiteral("CZ_KEY_ID"), QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("CZ_SNAME")},
               {key, -1, QString::fromUtf8(name)});
    // The common rows carry -1 as their plan, yet they must show up for plan 51 too.
    insert(QStringLiteral("CAD_CONFIG"), {QStringLiteral("CC_KEY_ID"), QStringLiteral("CC_LAYOUT_ID"), QStringLiteral("CC_SNAME")},
           {-1, -1, QStringLiteral("*Стандартна")});
    std::tie(zones, configs) = lists();
    // Key -2 now comes both from the database and from the editor's own entries, and still appears
    // once. Key -3 has no row and is offered all the same, while -5 and -1 appear only because
    // their rows were added.
    EXPECT_EQ(zones, (QStringList{QStringLiteral("*Авто=-5"), QStringLiteral("*Весь план=-2"), QStringLiteral("*Екран=-3"),
                                  QStringLiteral("*Стенд/острів=-1"), QStringLiteral("Вхід=81")}));
    // Same list as before: -1 is now a stored row and is not doubled, and -2 still comes from the
    // editor alone.
    EXPECT_EQ(configs, (QStringList{QStringLiteral("*Без змін=-2"), QStringLiteral("*Стандартна=-1")}));
}

TEST_F(CadExportSetTest, ACancelledEditorWritesNothingAndANameTakenOrAMissingRightIsRefused)
{
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {61, 1, QStringLiteral("Друк")});
    insert(QStringLiteral("CAD_EXPORT_PAGE"),
           {QStringLiteral("CEP_KEY_ID"), QStringLiteral("CEP_EXPORT_ID"), QStringLiteral("CEP_SNAME"),
            QStringLiteral("CEP_LAYOUT_ID"), QStringLiteral("CEP_ZONE_ID"), QStringLiteral("CEP_CONFIG_ID")},
           {71, 61, QStringLiteral("стор. 0"), 51, -2, -1});
    {
        cad::TCadExportLayoutForm form;
        form.OpenExportSet(nullptr, 61, settings);
        form.DeletePageAction->trigger();
        // The page leaves the editor's dataset at once; whether it also leaves the database is
        // decided only when the editor is closed.
        EXPECT_TRUE(form.ExportPageDS()->isEmpty());
        // "Записати?" answered No.
        messages->answer(core::mrNo);
        form.CancelExportAction->trigger();
        messages->answer(-1);
    }
    // The row is still there, so the deletion lived only in the form and was dropped with the
    // answer No.
    EXPECT_EQ(count(QStringLiteral("CAD_EXPORT_PAGE"), QStringLiteral("CEP_EXPORT_ID=61")), 1);

    // A second set of the same name in the period: refused, the editor keeps its pages.
    cad::TCadExportLayoutForm twin;
    twin.OpenExportSet(nullptr, 0, settings);
    twin.InitNewExportSet(1);
    // Set 61 already holds this name in period 1, which is what makes the save below fail.
    twin.MainDS()->setValue(QStringLiteral("CE_SNAME"), QStringLiteral("Друк"));
    answerPages([](cad::TCadExportPageForm&) {});
    twin.NewPageAction->trigger();
    // Cleared just before the save, so the single message expected below can only come from it.
    messages->clear();
    EXPECT_FALSE(twin.SaveExportSet());
    // Asserted rather than expected, because first() on an empty list is not allowed.
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("Назва експорту"))) << messages->texts().first().toStdString();
    // The refused save must not cost the user the page already added, so the name can be corrected
    // and the save repeated.
    EXPECT_EQ(twin.ExportPageDS()->recordCount(), 1);
    EXPECT_EQ(count(QStringLiteral("CAD_EXPORT"), QStringLiteral("CE_SNAME='Друк'")), 1);

    // Without the write right on the sets the rights message shows and nothing is written.
    const QString read = core::RightToken(QStringLiteral("CAD_EXPORT"), true);
    // The second of the three entries stays empty, and with this login the save below is refused.
    // The form is created after the login, so it works under the new rights from the start.
    loginWithRights({read, QString(), read});
    cad::TCadExportLayoutForm denied;
    denied.OpenExportSet(nullptr, 0, settings);
    denied.InitNewExportSet(1);
    messages->clear();
    EXPECT_FALSE(denied.SaveExportSet());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Користувач \"Оксана\" не має права змінювати цей документ!")});
    // Counted without a filter: only the set inserted at the start exists, so neither the twin nor
    // the denied set was written.
    EXPECT_EQ(count(QStringLiteral("CAD_EXPORT")), 1);
}

// A plan's drawing: a rectangle w × h.
QByteArray planBytes(double w, double h)
{
    auto d = cad::DxfDrawing::CreateNew();
    cad::EntityFormat f;
    // The four sides run corner to corner, (0,0) to (w,0) to (w,h) to (0,h) and back, so the
    // extents of the drawing are exactly w by h. The image sizes expected from a rendered page
    // rest on that.
    d->AddEntity(cad::CreateLine(*d, 0, 0, w, 0, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, w, 0, w, h, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, w, h, 0, h, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, 0, h, 0, 0, 1, f), d->ModelSpace());
    // The serialized bytes go straight into CL_FILE, where the export reads a plan's drawing from.
    return d->Serialize();
}

TEST_F(CadExportSetTest, AStandsPagesAreMadeFromEachPlanInTurnUnderSafeNames)
{
    td1->RunWrite([&] {
        // The drawing is passed as a parameter because binary data cannot be written into the SQL
        // text.
        td1->ExecSqlParams(QStringLiteral("UPDATE CAD_LAYOUT SET CL_FILENAME='wide.dxf', CL_FILE=:F WHERE CL_KEY_ID=51"),
                           {QStringLiteral("F")}, {planBytes(2000, 1000)}, false);
    });
    // The second plan has the opposite proportions to the first, so a page drawn from the wrong
    // plan would show in its pixel size.
    insert(QStringLiteral("CAD_LAYOUT"),
           {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_PERIOD_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_FILENAME"),
            QStringLiteral("CL_FILE")},
           {52, 1, QStringLiteral("Павільйон Б"), QStringLiteral("tall.dxf"), planBytes(1000, 2000)});
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {81, 1, QStringLiteral("Картинки")});
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {82, 1, QStringLiteral("Лише друк")});
    const QStringList columns{QStringLiteral("CEP_KEY_ID"),    QStringLiteral("CEP_EXPORT_ID"), QStringLiteral("CEP_SNAME"),
                              QStringLiteral("CEP_LAYOUT_ID"), QStringLiteral("CEP_ZONE_ID"),   QStringLiteral("CEP_CONFIG_ID"),
                              QStringLiteral("CEP_COLOR_MODE"), QStringLiteral("CEP_PAGE_NAME"), QStringLiteral("CEP_FORMAT_ID"),
                              QStringLiteral("CEP_SIZE_ID")};
    // The name holds '/' and ':', which cannot stand in a file name on every system. Format 4 is
    // what makes this page a PNG file.
    insert(QStringLiteral("CAD_EXPORT_PAGE"), columns, {91, 81, QStringLiteral("a/b:c"), 51, -2, -1, 1, QStringLiteral("Model"), 4, 1});
    insert(QStringLiteral("CAD_EXPORT_PAGE"), columns, {92, 81, QStringLiteral("z"), 52, -2, -1, 1, QStringLiteral("Model"), 4, 1});
    // Format 2 sends the page to a printer instead of a file, and it is the only page of set 82.
    insert(QStringLiteral("CAD_EXPORT_PAGE"), columns, {93, 82, QStringLiteral("друк"), 52, -2, -1, 1, QStringLiteral("Model"), 2, 3});

    QStringList files;
    ASSERT_TRUE(cad::PrintCadExportPage(81, 9, files)) << messages->texts().join(u'\n').toStdString();
    const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
    // '/' turns into '-' and ':' into '_', so "a/b:c" gives "a-b_c.png". The files are listed in
    // page order, and the folder already ends with its separator, as the name is appended
    // directly.
    ASSERT_EQ(files, (QStringList{folder + QStringLiteral("a-b_c.png"), folder + QStringLiteral("z.png")}));
    // Each page from its own plan.
    EXPECT_EQ(QImage(files.at(0)).size(), QSize(1016, 508));
    EXPECT_EQ(QImage(files.at(1)).size(), QSize(1016, 2031));
    // Removed so that the next export cannot pass on files left over from this one.
    for (const QString& f : files) QFile::remove(f);

    // Kept as the stand's files through TD2, which takes them away from the folder.
    EXPECT_TRUE(d2->ExportCadStandPages(81, 9));
    // The inner query sorts the names before they are joined, so the text does not depend on the
    // order in which the files were stored.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(TF_FILENAME) FROM (SELECT TF_FILENAME FROM TBL_FILES WHERE "
                                   "TF_MASTER_TABLE='CAD_STAND' AND TF_MASTER_ID=9 ORDER BY 1)"))
                  .toString(),
              QStringLiteral("a-b_c.png,z.png"));

    // A print-only set prints (here into the program's PDF printer) and makes no file.
    testsupport::TempDir out;
    // The program's PDF printer is both the only printer and the default one, so the test never
    // reaches a printer of the machine.
    printing::SetPrinterSource([] { return printing::PrinterList{{printing::PdfPrinterName()}, printing::PdfPrinterName()}; });
    printing::SetPdfTargetChooser([&](const QString&) { return out.filePath(QStringLiteral("printed.pdf")); });
    QStringList none;
    // False here means that no file was produced, not that printing failed; the PDF checked below
    // shows that the page was printed.
    EXPECT_FALSE(cad::PrintCadExportPage(82, 9, none));
    printing::SetPrinterSource({});
    // The chooser refers to the local folder, so it is taken out before that folder goes away.
    printing::SetPdfTargetChooser({});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("printed.pdf"))));
}

TEST_F(CadExportSetTest, TheChooserMakesEachStandsPagesKeepsItsOtherFilesAndOpensThem)
{
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE CAD_LAYOUT SET CL_FILENAME='wide.dxf', CL_FILE=:F WHERE CL_KEY_ID=51"),
                           {QStringLiteral("F")}, {planBytes(2000, 1000)}, false);
    });
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {83, 1, QStringLiteral("PDF")});
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {84, 1, QStringLiteral("Картинки")});
    const QStringList columns{QStringLiteral("CEP_KEY_ID"),    QStringLiteral("CEP_EXPORT_ID"), QStringLiteral("CEP_SNAME"),
                              QStringLiteral("CEP_LAYOUT_ID"), QStringLiteral("CEP_ZONE_ID"),   QStringLiteral("CEP_CONFIG_ID"),
                              QStringLiteral("CEP_COLOR_MODE"), QStringLiteral("CEP_PAGE_NAME"), QStringLiteral("CEP_FORMAT_ID"),
                              QStringLiteral("CEP_SIZE_ID")};
    // Format 10 gives PDF files. In the file name the ". " of "стор. 0" shrinks to a single '_',
    // giving "стор_0.pdf".
    insert(QStringLiteral("CAD_EXPORT_PAGE"), columns, {94, 83, QStringLiteral("стор. 0"), 51, -2, -1, 1, QStringLiteral("Model"), 10, 3});
    insert(QStringLiteral("CAD_EXPORT_PAGE"), columns, {95, 83, QStringLiteral("a/b:c"), 51, -2, -1, 1, QStringLiteral("Model"), 10, 3});
    // A contract the user attached to the stand before.
    insert(QStringLiteral("TBL_FILES"), {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"),
                                         QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILE")},
           {61, QStringLiteral("CAD_STAND"), 9, QStringLiteral("договір.txt"), QByteArray("умови")});
    // Runs the query anew at each call, so it can be compared before and after an action.
    const auto stored = [&] {
        return value(QStringLiteral("SELECT LIST(TF_FILENAME) FROM (SELECT TF_FILENAME FROM TBL_FILES WHERE "
                                    "TF_MASTER_TABLE='CAD_STAND' AND TF_MASTER_ID=9 ORDER BY 1)"))
            .toString();
    };

    {
        // Three stands and no stored choice: the first set by name; nothing to mail or open.
        cad::TCadPrintExportForm chooser;
        chooser.OpenChooser(QStringLiteral("9,10,11"), settings);
        // "PDF" sorts before "Картинки", as Latin letters come before Cyrillic ones, so set 83 is
        // picked although nothing was chosen.
        EXPECT_EQ(chooser.ExportId(), 83);
        EXPECT_TRUE(chooser.CreateAction->isEnabled());
        EXPECT_FALSE(chooser.SendAction->isEnabled());
        EXPECT_FALSE(chooser.OpenAction->isEnabled());
        // Each stand gets the pages among its files.
        chooser.CreateAction->trigger();
        // One message covers the whole run: it names each file once, though all three stands
        // receive it.
        EXPECT_EQ(messages->texts(),
                  QStringList{QStringLiteral("Файли записано до бази, до файлів кожного зі стендів (їх 3): «a-b_c.pdf», "
                                             "«стор_0.pdf».\r\nНадіслати чи відкрити їх можна в цьому вікні, "
                                             "відкритому для одного стенду.")});
        messages->clear();
    }

    cad::TCadPrintExportForm chooser;
    chooser.OpenChooser(QStringLiteral("9"), settings);
    chooser.SetExportId(83);
    ASSERT_TRUE(chooser.SendAction->isEnabled());
    // The two pages and the user's own contract, in name order. Stand 9 already got its pages from
    // the run for three stands, so both runs below are repeats: the pages must be replaced, not
    // added again, and the contract must stay.
    const QString pages = QStringLiteral("a-b_c.pdf,договір.txt,стор_0.pdf");
    // The files go into the database: the user is told where.
    for (int run = 0; run < 2; ++run) {
        messages->clear();
        chooser.CreateAction->trigger();
        EXPECT_EQ(messages->texts(),
                  QStringList{QStringLiteral("Файли записано до бази, до файлів стенду: «a-b_c.pdf», «стор_0.pdf».\r\n"
                                             "Надіслати їх листом — кнопка «Відправити», відкрити — Ctrl+O.")});
        EXPECT_EQ(messages->messages().value(0).kind, core::MsgKind::Information);
        EXPECT_EQ(stored(), pages);
        EXPECT_FALSE(chooser.ProgressBar->isVisible());
    }
    messages->clear();

    // "Відкрити" opens the stand's stored files, the pages one PDF page each.
    QStringList opened;
    // The opener belongs to the class, not to this chooser, and takes the place of the desktop's
    // viewer. It refers to the local list, so it is reset right after the action.
    cad::TCadPrintExportForm::SetFileOpener([&](const QString& path) {
        opened << QFileInfo(path).fileName();
        if (path.endsWith(QStringLiteral(".pdf"))) {
            QProcess info;
            // Counts the pages with the external pdfinfo tool, which must be installed where the
            // test runs; without it the output is empty and the check fails.
            info.start(QStringLiteral("pdfinfo"), {path});
            info.waitForFinished(-1);
            EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
                << path.toStdString();
            testsupport::KeepTestOutput(path, QStringLiteral("cad-stand-pages/") + QFileInfo(path).fileName());
        }
        return true;
    });
    chooser.OpenAction->trigger();
    cad::TCadPrintExportForm::SetFileOpener({});
    // Only the set of opened files matters, so they are sorted to match the name order of the
    // expected text.
    opened.sort();
    EXPECT_EQ(opened.join(u','), pages);
    EXPECT_EQ(stored(), pages);
}

TEST_F(CadExportSetTest, SendingAStandMailsItsStoredFilesAndMakesThemFirstWhenItHasNone)
{
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE CAD_LAYOUT SET CL_FILENAME='wide.dxf', CL_FILE=:F WHERE CL_KEY_ID=51"),
                           {QStringLiteral("F")}, {planBytes(2000, 1000)}, false);
    });
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {83, 1, QStringLiteral("PDF")});
    insert(QStringLiteral("CAD_EXPORT_PAGE"),
           {QStringLiteral("CEP_KEY_ID"), QStringLiteral("CEP_EXPORT_ID"), QStringLiteral("CEP_SNAME"), QStringLiteral("CEP_LAYOUT_ID"),
            QStringLiteral("CEP_ZONE_ID"), QStringLiteral("CEP_CONFIG_ID"), QStringLiteral("CEP_COLOR_MODE"),
            QStringLiteral("CEP_PAGE_NAME"), QStringLiteral("CEP_FORMAT_ID"), QStringLiteral("CEP_SIZE_ID")},
           {94, 83, QStringLiteral("план"), 51, -2, -1, 1, QStringLiteral("Model"), 10, 3});
    insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME")}, {501, QStringLiteral("Альфа")});
    // The address the letter must go to. The stands below name firm 501 as their client, and this
    // contact hangs on the same firm.
    insert(QStringLiteral("FIRM_CONTACT"),
           {QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT"), QStringLiteral("FC_EMAIL"),
            QStringLiteral("FC_MAIN_CONTACT")},
           {601, 501, QStringLiteral("Олена"), QStringLiteral("olena@alfa.example"), -1});
    for (int key : {9, 10})
        insert(QStringLiteral("CAD_STAND"),
               {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_MF_ID"), QStringLiteral("CS_F_ID"),
                QStringLiteral("CS_NUMBER")},
               {key, 51, 1, 501, QString::number(key)});
    // Stand 9 has its files already; stand 10 none.
    insert(QStringLiteral("TBL_FILES"), {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"),
                                         QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILE")},
           {61, QStringLiteral("CAD_STAND"), 9, QStringLiteral("договір.txt"), QByteArray("умови")});
    const auto stored = [&](int stand) {
        return value(QStringLiteral("SELECT LIST(TF_FILENAME) FROM (SELECT TF_FILENAME FROM TBL_FILES WHERE "
                                    "TF_MASTER_TABLE='CAD_STAND' AND TF_MASTER_ID=:P1 ORDER BY 1)"),
                     {stand})
            .toString();
    };
    // Picks the attachments out of one recorded command line: the argument after each "--attach"
    // is a path, of which the bare file name is kept. The bound i + 1 keeps a flag at the very end
    // from being read past the list.
    const auto attached = [](const QStringList& call) {
        QStringList names;
        for (int i = 0; i + 1 < call.size(); ++i)
            if (call.at(i) == QLatin1String("--attach")) names << QFileInfo(call.at(i + 1)).fileName();
        return names;
    };
    exchange::RegisterMail();
    // A failed ASSERT leaves the test early, and the destructor still takes the mail registration
    // back then.
    struct Unregister {
        ~Unregister() { exchange::UnregisterMail(); }
    } unregister;
    testsupport::RecordingMailProgram mail;
    // No message text of stands there is: the letter goes without one (yes), with the linked
    // documents (yes; a stand has none): the stand's own files only.
    core::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    messages->answer(core::mrYes);
    // Stand 9 sends what it already has, and set 83 is not run for it although it is chosen. Stand
    // 10 has nothing, so the page "план" is first made as "план.pdf", stored, and then mailed.
    const struct {
        int stand;
        QString storedAfter;
        QStringList mailed;
    } cases[] = {
        {9, QStringLiteral("договір.txt"), {QStringLiteral("договір.txt")}},
        {10, QStringLiteral("план.pdf"), {QStringLiteral("план.pdf")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stand);
        // The recorder collects calls over both stands, so the count before is needed to see that
        // each stand adds exactly one.
        const int before = int(mail.calls().size());
        cad::TCadPrintExportForm chooser;
        chooser.OpenChooser(QString::number(c.stand), settings);
        chooser.SetExportId(83);
        ASSERT_TRUE(chooser.SendAction->isEnabled());
        chooser.SendAction->trigger();
        EXPECT_EQ(stored(c.stand), c.storedAfter);
        const QList<QStringList> calls = mail.calls();
        // Must hold before last() is used: otherwise the checks below would look at the previous
        // stand's letter, or at an empty list.
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_TRUE(calls.last().join(u' ').contains(QStringLiteral("olena@alfa.example"))) << calls.last().join(u' ').toStdString();
        EXPECT_EQ(attached(calls.last()), c.mailed);
        // The page handed to the mail program, for a look at it.
        const QStringList& call = calls.last();
        for (int i = 0; i + 1 < call.size(); ++i)
            if (call.at(i) == QLatin1String("--attach") && call.at(i + 1).endsWith(QStringLiteral(".pdf")) &&
                QFileInfo::exists(call.at(i + 1)))
                testsupport::KeepTestOutput(call.at(i + 1), QStringLiteral("cad-stand-mail/") + QFileInfo(call.at(i + 1)).fileName());
    }
    const QString withoutTemplate = QStringLiteral(
        "Немає шаблонів e-mail для документів «Cad Стенди» (їх додають у настройках періоду: «ПЕРІОД ЩОДЕННИК» → "
        "«Списки розсилки», таблиця «Шаблони для розсилок по e-mail»). Скласти лист без шаблону, з темою й підписом за "
        "умовчанням?");
    const QString linked = QStringLiteral("Додавати всі підлеглі та пов’язані документи?");
    // Each stand asks the same two questions in the same order, so an answer given for one is not
    // carried over to the next. Nothing else is shown: making the page for stand 10 does not bring
    // up the message that the chooser's own create action gives.
    EXPECT_EQ(messages->texts(), (QStringList{withoutTemplate, linked, withoutTemplate, linked}));
}

TEST_F(CadExportSetTest, AnIslandsPagesAreStoredAmongTheIslandsFilesNeverAStandsOfTheSameKey)
{
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE CAD_LAYOUT SET CL_FILENAME='wide.dxf', CL_FILE=:F WHERE CL_KEY_ID=51"),
                           {QStringLiteral("F")}, {planBytes(2000, 1000)}, false);
    });
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {83, 1, QStringLiteral("PDF")});
    const QStringList columns{QStringLiteral("CEP_KEY_ID"),    QStringLiteral("CEP_EXPORT_ID"), QStringLiteral("CEP_SNAME"),
                              QStringLiteral("CEP_LAYOUT_ID"), QStringLiteral("CEP_ZONE_ID"),   QStringLiteral("CEP_CONFIG_ID"),
                              QStringLiteral("CEP_COLOR_MODE"), QStringLiteral("CEP_PAGE_NAME"), QStringLiteral("CEP_FORMAT_ID"),
                              QStringLiteral("CEP_SIZE_ID")};
    insert(QStringLiteral("CAD_EXPORT_PAGE"), columns, {94, 83, QStringLiteral("plan"), 51, -2, -1, 1, QStringLiteral("Model"), 10, 3});
    // Island 9 on the plan; a stand of the same key keeps nothing of it.
    insert(QStringLiteral("CAD_ISLAND"),
           {QStringLiteral("CI_KEY_ID"), QStringLiteral("CI_LAYOUT_ID"), QStringLiteral("CI_SNAME"), QStringLiteral("CI_LAYOUT_X"),
            QStringLiteral("CI_LAYOUT_Y"), QStringLiteral("CI_VERTEX")},
           {9, 51, QStringLiteral("Острів"), 100.0, 100.0, QStringLiteral("0;0;0\r\n500;0;0\r\n500;300;0\r\n0;0;0")});
    // A file the island had before, to show that storing the pages leaves it in place.
    insert(QStringLiteral("TBL_FILES"), {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"),
                                         QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILE")},
           {61, QStringLiteral("CAD_ISLAND"), 9, QStringLiteral("фото.txt"), QByteArray("фото")});
    // The table name is put into the text of the query, so one key, 9, can be looked up among both
    // the islands' and the stands' files.
    const auto stored = [&](const char* table) {
        return value(QStringLiteral("SELECT LIST(TF_FILENAME) FROM (SELECT TF_FILENAME FROM TBL_FILES WHERE "
                                    "TF_MASTER_TABLE='%1' AND TF_MASTER_ID=9 ORDER BY 1)")
                         .arg(QLatin1String(table)))
            .toString();
    };
    cad::TListCadIslandForm islands;
    islands.OpenList(QString(), QString(), {QStringLiteral("CL_KEY_ID")}, {QStringLiteral("51")}, {}, {}, settings);
    islands.show();
    // The print action works on the current row, so the rest makes sense only if the list,
    // narrowed to plan 51, stands on island 9.
    ASSERT_EQ(islands.CurrentKey(), 9);
    bool sendOff = false, openOff = false;
    // Works the chooser while the action is still waiting on it. The button states are noted in
    // locals and checked afterwards, because a fatal ASSERT cannot be used in a function that
    // returns a value. Rejecting the dialog at the end does not take back the files already
    // stored.
    core::setModalRunner([&](QDialog& dialog) {
        auto* chooser = qobject_cast<cad::TCadPrintExportForm*>(&dialog);
        EXPECT_TRUE(chooser);
        if (!chooser) return int(QDialog::Rejected);
        chooser->SetExportId(83);
        sendOff = !chooser->SendAction->isEnabled();
        openOff = !chooser->OpenAction->isEnabled();
        // Made twice to show that the second run replaces the page: two messages come, but only
        // one "plan.pdf" is stored.
        for (int run = 0; run < 2; ++run) chooser->CreateAction->trigger();
        return int(QDialog::Rejected);
    });
    QAction* print = islands.FindAction("PrintIslandAction");
    ASSERT_TRUE(print->isEnabled());
    print->trigger();
    core::setModalRunner({});
    // Exactly two messages, one per run. Unlike the text for a stand, they give no hint about
    // sending or opening, which matches the two disabled actions.
    EXPECT_EQ(messages->texts(),
              QStringList(2, QStringLiteral("Файли записано до бази, до файлів острову: «plan.pdf».")));
    EXPECT_TRUE(sendOff);
    EXPECT_TRUE(openOff);
    EXPECT_EQ(stored("CAD_ISLAND"), QStringLiteral("plan.pdf,фото.txt"));
    // With no rows the joined list is null, which reads as an empty string: nothing went to the
    // stand with the same key.
    EXPECT_EQ(stored("CAD_STAND"), QString());
    const QByteArray pdf =
        value(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE TF_MASTER_TABLE='CAD_ISLAND' AND TF_FILENAME='plan.pdf'"))
            .toByteArray();
    // Checks the stored content itself by the signature a PDF begins with, not just the file's
    // name.
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("island-page.pdf"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(pdf);
    // Closed before copying, so that all the bytes have been written to disk.
    f.close();
    testsupport::KeepTestOutput(path, QStringLiteral("cad-island-pages/island-page.pdf"));
}

TEST_F(CadExportSetTest, ThePeriodSettingsListOpensTheSetEditor)
{
    // The editor is looked up by this text, so the name given at registration must match it letter
    // for letter. The registration itself is done in SetUp.
    EXPECT_TRUE(framework::HasSetupEditor(QStringLiteral("TCadExportLayoutForm")));
}

} // namespace
