// The stand plan documents over a real database and the program's CAD driver: the sheets of
// a scheme's export configuration plotted with the stand ringed and hatched, joined into one
// PDF (read by pdfinfo) or one text document of pictures (read back by LibreOffice), stored
// with each stand in place of only its own earlier document, then opened, printed or mailed.
#include "DirectoryFixture.h"

#include "cad/automation/ListStandForm.h"
#include "cad/automation/Registration.h"
#include "cad/automation/StandPrintForm.h"
#include "cad/editor/DrawingExport.h"
#include "core/data/ConstUnit.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "core/session/TD1.h"
#include "core/session/ActionUpdate.h"
#include "core/settings/DBMemIniFile.h"
#include "exchange/mail/MailRegistration.h"
#include "framework/dm2/TD2.h"
#include "framework/files/FileStore.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/office/OfficeProcess.h"
#include "support/DesktopScope.h"
#include "support/DxfReadBack.h"
#include "support/OfficeReadBack.h"
#include "support/RecordingMailProgram.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QDialog>
#include <gtest/gtest.h>

namespace {

// A scheme with one block instance per name and two sheets, "PLAN" and "DETAIL", each with a
// viewport on the model; the drawing's title property, which a text of "PLAN" shows through
// the CAD programs' title field. Prints "name=handle" for each instance.
const char kScheme[] = R"PY(
doc = ezdxf.new('R2000')
doc.encoding = 'cp1251'
props = doc.objects.add_xrecord(owner=doc.rootdict.dxf.handle)
props.reset([(1, 'DWGPROPS COOKIE'), (2, 'План виставки'), (3, ''), (4, ''), (6, ''), (7, ''), (8, ''), (9, '')])
doc.rootdict['DWGPROPS'] = props
msp = doc.modelspace()
msp.add_lwpolyline([(-1000, -1000), (20000, -1000), (20000, 6000), (-1000, 6000)], close=True)
for i, name in enumerate(sys.argv[2].split(',')):
    blk = doc.blocks.new(name)
    blk.add_lwpolyline([(0, 0), (3000, 0), (3000, 2000), (0, 2000)], close=True)
    ins = msp.add_blockref(name, (5000 * i, 0))
    print(name + '=' + ins.dxf.handle)
for sheet in ('PLAN', 'DETAIL'):
    psp = doc.layouts.new(sheet)
    psp.page_setup(size=(297, 210), margins=(10, 10, 10, 10), units='mm')
    psp.add_viewport(center=(148, 105), size=(250, 180), view_center_point=(9000, 2500), view_height=9000)
    if sheet == 'PLAN':
        psp.add_text('%<\\AcVar Title \\f "%tc4">%', dxfattribs={'height': 6, 'insert': (20, 198)})
doc.saveas(sys.argv[1])
)PY";

// The hatches of a drawing's model space on the highlighting layer: [pattern, scale] each,
// the count of its circles there and the view height of each sheet's viewport.
const char kIndicated[] = R"PY(
import json
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
hatches = [[h.dxf.pattern_name, round(h.dxf.pattern_scale, 6)] for h in msp.query('HATCH[layer=="temp_ved_indicate"]')]
circles = len(msp.query('CIRCLE[layer=="temp_ved_indicate"]'))
views = {name: [round(v.dxf.view_height, 3) for v in doc.layouts.get(name).viewports() if v.dxf.id != 1][0]
         for name in ('PLAN', 'DETAIL')}
print(json.dumps({'hatches': hatches, 'circles': circles, 'views': views}))
)PY";

// Waits up to two minutes and returns what the program wrote to its standard output. Neither the
// exit code nor the error output is looked at, so a program that cannot start yields an empty
// text, and the caller's own check on the text has to notice it.
QString runOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf)
{
    // pdfinfo pads its columns, as in "Pages:           2", hence the run of white space before
    // the captured number. A file it cannot read prints no such line, and the -1 then differs from
    // every page count the tests expect.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(runOutput(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The common ground of the tests: scheme 11 with the instances A-1 to A-3, stands 1 to 3 placed on
// them, firm 501 and hatch 41. No export configuration exists at the start, so each test adds the
// ones it needs with addExport.
class StandPrintTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        // Child processes inherit this variable, so temporary files of programs that honour it
        // land in the test's own directory too. It has to be set before anything asks for a
        // temporary path, and TearDown removes it again.
        qputenv("TMPDIR", tmp.path().toUtf8());
        cad::RegisterCadAutomation();
        cad::InstallDrawingPlotters();
        settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Ведарій CAD"));
        // addStand dates the stands with the current day, so they lie after this start date.
        settings.setValue(QStringLiteral("Інтерфейс: початкова дата відображення"), QStringLiteral("01.01.2000"));
        // The tests expect this name transliterated in the file names, with the blank as an
        // underscore and the stand's number behind it: "Al'fa_SCHit_1.pdf" for stand 1.
        insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME")},
               {501, QStringLiteral("Альфа Щит")});
        // The scheme has to come before the stands, because a stand row stores the handle that
        // ezdxf gave its block instance, and the handles are known only once the drawing is
        // written.
        handles = addScheme(11, {QStringLiteral("A-1"), QStringLiteral("A-2"), QStringLiteral("A-3")});
        addStand(1, QStringLiteral("A1"), handles.value(QStringLiteral("A-1")), 501);
        addStand(2, QStringLiteral("A2"), handles.value(QStringLiteral("A-2")), 501);
        // Without a firm, which is the case behind the document name "_3.pdf".
        addStand(3, QStringLiteral("A3"), handles.value(QStringLiteral("A-3")), 0);
        // The highlighting hatch that addExport uses by default. Pattern ANSI37 and scale 250 are
        // what the tests read back from the plotted drawing.
        insert(QStringLiteral("STAND_HATCH"),
               {QStringLiteral("HCH_KEY_ID"), QStringLiteral("HCH_SNAME"), QStringLiteral("HCH_PATTERN_TYPE"),
                QStringLiteral("HCH_PATTERN_NAME"), QStringLiteral("HCH_PATTERN_SCALE"),
                QStringLiteral("HCH_PATTERN_SPACE"), QStringLiteral("HCH_PATTERN_ANGLE")},
               {41, QStringLiteral("Сітка"), 1, QStringLiteral("ANSI37"), 250.0, 0.0, 45.0});
        // Kept as read back from the database, so that a test can show after plotting that the
        // stored drawing has the same bytes.
        scheme = value(QStringLiteral("SELECT SL_FILE FROM STAND_LAYOUT WHERE SL_KEY_ID=11")).toByteArray();
        // A profile table in memory with a single empty record, whose memo field holds the text of
        // the user's ini settings. The record must be posted before the ini object is put on top
        // of it.
        profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                              {QStringLiteral("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
        profile.createDataSet();
        profile.append();
        profile.post();
        // td1 owns the ini object, but that object keeps working on the fixture's profile member.
        // It must therefore be freed in TearDown, while the member still exists.
        td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
    }
    void TearDown() override
    {
        office::OfficeProcess::instance().stop();
        // The runners set by the tests capture local variables by reference. Those are gone once
        // the test body ends, so the runner must not stay installed.
        core::setModalRunner({});
        td1->FreeProfileIni();
        qunsetenv("TMPDIR");
        DirectoryTest::TearDown();
    }
    // Writes the drawing with ezdxf, stores it as a STAND_LAYOUT row and returns block name →
    // handle of its instance. The handles come from the script's output, one "name=handle" per
    // line.
    QHash<QString, QString> addScheme(int key, const QStringList& blocks)
    {
        const QString file = dir.path() + QStringLiteral("/scheme%1.dxf").arg(key);
        QProcess p;
        // With "-c" Python puts "-c" itself in sys.argv[0], so the file is argv[1] and the
        // comma-separated block names are argv[2]. The script text does not import anything
        // itself, hence the line put in front of it.
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import sys, ezdxf\n") + QString::fromUtf8(kScheme), file,
                 blocks.join(QLatin1Char(','))});
        // The wait stands first in the condition because the exit code means something only after
        // the process has ended.
        EXPECT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        // Splits each line at its first equals sign: "A-1=30" becomes the key "A-1" with the value
        // "30". Empty lines are dropped.
        QHash<QString, QString> out;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            out.insert(line.section(u'=', 0, 0), line.section(u'=', 1).trimmed());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The row starts unlocked, with SL_LOCKED at 0. The test of the scheme's editor relies on
        // this when it looks for -1 during editing and 0 afterwards.
        insert(QStringLiteral("STAND_LAYOUT"),
               {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"), QStringLiteral("SL_MASTER_TABLE"),
                QStringLiteral("SL_MASTER_ID"), QStringLiteral("SL_FILENAME"), QStringLiteral("SL_FILE"),
                QStringLiteral("SL_SCALE_VALUE"), QStringLiteral("SL_DISPLAY_VALUE"), QStringLiteral("SL_HISTORY"),
                QStringLiteral("SL_LOCKED")},
               {key, QStringLiteral("Зал"), QStringLiteral("PERIOD"), 1, QStringLiteral("hall.dxf"), f.readAll(), 100,
                5000.0, 0, 0});
        return out;
    }
    // The key doubles as the stand's number, which is why the expected document names end in it.
    // The stand always goes on scheme 11; a test that needs another scheme changes the row
    // afterwards.
    void addStand(int key, const QString& name, const QString& handle, int firm)
    {
        // A firm of 0 is stored as NULL, so the stand has no counterparty instead of pointing to a
        // firm that does not exist.
        insert(QStringLiteral("STAND"),
               {QStringLiteral("SC_KEY_ID"), QStringLiteral("SC_NUMBER"), QStringLiteral("SC_SNAME"),
                QStringLiteral("SC_DDATE"), QStringLiteral("SC_MF_ID"), QStringLiteral("SC_LAYOUT_ID"),
                QStringLiteral("SC_BLOCKREF_HANDLE"), QStringLiteral("SC_ACTIVE"), QStringLiteral("SC_IS_DELETED"),
                QStringLiteral("SC_F_ID")},
               {key, QString::number(key), name, QDate::currentDate(), 101, 11, handle, -1, 0,
                firm ? QVariant(firm) : QVariant()});
    }
    // An export configuration of the scheme: sheets with their view settings, the method
    // and the highlighting hatch.
    void addExport(int key, const QString& name, const QString& page1, double view1, const QString& page2, double view2,
                   int method, int hatch = 41)
    {
        // An empty sheet name means that this place of the configuration is not used, and the
        // third place never is. Of the methods, 2 gives a PDF, 1 a text document of pictures, and
        // 3 is one the program refuses. The hatch may be the key of a row that does not exist,
        // which one test does on purpose with 999.
        insert(QStringLiteral("STAND_EXPORT"),
               {QStringLiteral("SE_KEY_ID"), QStringLiteral("SE_SNAME"), QStringLiteral("SE_MASTER_TABLE"),
                QStringLiteral("SE_MASTER_ID"), QStringLiteral("SE_PAGE1"), QStringLiteral("SE_PAGE1_DISPLAY"),
                QStringLiteral("SE_PAGE2"), QStringLiteral("SE_PAGE2_DISPLAY"), QStringLiteral("SE_PAGE3"),
                QStringLiteral("SE_PAGE3_DISPLAY"), QStringLiteral("SE_EXPORT_METHOD"), QStringLiteral("SE_HATCH_ID")},
               {key, name, QStringLiteral("STAND_LAYOUT"), 11, page1, view1, page2, view2, QString(), -1.0, method,
                hatch});
    }
    // The stored files of a stand: name → content.
    QMap<QString, QByteArray> storedFiles(int stand)
    {
        // The map sorts by file name, so the tests can compare keys() with a fixed list whatever
        // order the query returns. Rows that share a name leave a single entry.
        QMap<QString, QByteArray> out;
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TF_FILENAME, TF_FILE FROM TBL_FILES WHERE TF_MASTER_TABLE='STAND' AND "
                                 "TF_MASTER_ID=:K"));
        q->setParam(QStringLiteral("K"), stand);
        q->open();
        for (; !q->eof(); q->next())
            out.insert(q->field(0).asString(), q->field(1).asVariant().toByteArray());
        return out;
    }
    // Puts stored bytes on disk so that command-line tools can read them. An earlier file of that
    // name is overwritten, which lets a loop reuse one name. The file is closed when the function
    // returns, so the caller gets the path of a complete file.
    QString written(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // The highlighting in the plotted working copy of the scheme.
    QJsonObject indicated()
    {
        // The copy carries the name from SL_FILENAME and is still there after the plot. It shows
        // the state of the latest one, so this must be called before another document is
        // generated. The folder is joined without a separator and so has to end in one.
        const QString copy = core::GetSpecialFolder(core::sfProgramTemp) + QStringLiteral("hall.dxf");
        // If the script prints nothing usable, the result is an empty object, and comparisons with
        // an expected hatch or circle count fail on it.
        return QJsonDocument::fromJson(testsupport::RunEzdxf(QString::fromUtf8(kIndicated), copy).toUtf8()).object();
    }
    // The directory that TMPDIR points to during a test, kept apart from dir, which holds the
    // files the test writes for itself.
    testsupport::TempDir tmp;
    testsupport::TempDir dir;
    // Block name → handle of its instance in scheme 11, as addScheme returned it.
    QHash<QString, QString> handles;
    QByteArray scheme;
    data::MemDataSet profile;
};

// Runs three configurations on the same stand one after the other. The check for exactly one
// stored name in each round also shows that the document of the previous round was replaced.
TEST_F(StandPrintTest, PdfConfigurationsStoreOneDocumentOfTheirSheetsForTheStand)
{
    addExport(21, QStringLiteral("Дві сторінки"), QStringLiteral("PLAN"), 2000, QStringLiteral("DETAIL"), 0, 2);
    addExport(22, QStringLiteral("Друга сторінка"), QString(), -1, QStringLiteral("DETAIL"), -1, 2);
    // No STAND_HATCH row has the key 999. The plot then has to use ANSI31 at a scale of 1000, as
    // the third case expects.
    addExport(23, QStringLiteral("Без штриховки"), QStringLiteral("PLAN"), 0, QString(), -1, 2, 999);
    // The view heights of PLAN and DETAIL after the plot: a positive setting shows the stand
    // that high, 0 fits the sheet's viewport to the drawing, -1 leaves the view as saved (9000).
    const struct {
        int exportId;
        int pages;
        QJsonArray hatch;
        // A positive number is the exact height expected; -1 stands for any height other than the
        // saved 9000. In case 21 PLAN shows 2000 and DETAIL is fitted. Case 22 leaves PLAN out and
        // keeps the view of DETAIL, so both stay at 9000. Case 23 fits PLAN and does not use
        // DETAIL.
        double planView, detailView;
    } cases[] = {{21, 2, QJsonArray{QStringLiteral("ANSI37"), 250}, 2000, -1},
                 {22, 1, QJsonArray{QStringLiteral("ANSI37"), 250}, 9000, 9000},
                 {23, 1, QJsonArray{QStringLiteral("ANSI31"), 1000}, -1, 9000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportId);
        messages->clear();
        // A new dialog for each case, so that its file list and actions start without anything
        // left from the previous configuration.
        cad::TStandPrintForm form;
        form.Setup(QStringLiteral("1"), settings);
        EXPECT_TRUE(form.Generate(QStringLiteral("1"), c.exportId, false, settings));
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
        const QMap<QString, QByteArray> files = storedFiles(1);
        ASSERT_EQ(files.keys(), QStringList{QStringLiteral("Al'fa_SCHit_1.pdf")});
        const QString pdf = written(files.first(), QStringLiteral("stand1.pdf"));
        testsupport::KeepTestOutput(pdf, QStringLiteral("cad/stand_plan_%1.pdf").arg(c.exportId));
        EXPECT_EQ(pdfPages(pdf), c.pages);
        const QJsonObject shown = indicated();
        // Comparing the whole array also rules out a second hatch, which would mean that more than
        // the one stand was highlighted.
        EXPECT_EQ(shown.value(QStringLiteral("hatches")).toArray(), QJsonArray{c.hatch});
        EXPECT_EQ(shown.value(QStringLiteral("circles")).toInt(), 1);
        const QJsonObject views = shown.value(QStringLiteral("views")).toObject();
        // The height of a fitted view depends on the extents of the drawing, so for those the test
        // asks only that the saved 9000 has changed.
        const auto expectView = [&views](const char* sheet, double expected) {
            const double view = views.value(QLatin1String(sheet)).toDouble();
            if (expected > 0) EXPECT_EQ(view, expected) << sheet;
            else EXPECT_NE(view, 9000.0) << sheet << ": fitted to the drawing";
        };
        expectView("PLAN", c.planView);
        expectView("DETAIL", c.detailView);
        // The dialog lists the stored document.
        ASSERT_EQ(form.FileList()->count(), 1);
        EXPECT_TRUE(form.ViewAction->isEnabled());
    }
    // Only temporary copies were plotted.
    EXPECT_EQ(value(QStringLiteral("SELECT SL_FILE FROM STAND_LAYOUT WHERE SL_KEY_ID=11")).toByteArray(), scheme);
}

TEST_F(StandPrintTest, PrintingAgainReplacesOnlyTheStandsOwnDocument)
{
    addExport(21, QStringLiteral("Дві сторінки"), QStringLiteral("PLAN"), 2000, QStringLiteral("DETAIL"), 0, 2);
    addExport(22, QStringLiteral("Друга сторінка"), QString(), -1, QStringLiteral("DETAIL"), -1, 2);
    // A document of the same stand under a name the printing does not use. It has to survive both
    // runs with its content untouched.
    insert(QStringLiteral("TBL_FILES"),
           {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"),
            QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILE")},
           {901, QStringLiteral("STAND"), 1, QStringLiteral("договір.pdf"), QByteArray("%PDF contract")});
    cad::TStandPrintForm form;
    form.Setup(QStringLiteral("1"), settings);
    ASSERT_TRUE(form.Generate(QStringLiteral("1"), 21, false, settings));
    // The second configuration has one sheet where the first has two, so the page count of 1 at
    // the end shows that the stored document comes from this run.
    ASSERT_TRUE(form.Generate(QStringLiteral("1"), 22, false, settings));
    const QMap<QString, QByteArray> files = storedFiles(1);
    // The map's order puts the Latin name before the Cyrillic one.
    ASSERT_EQ(files.keys(), (QStringList{QStringLiteral("Al'fa_SCHit_1.pdf"), QStringLiteral("договір.pdf")}));
    EXPECT_EQ(files.value(QStringLiteral("договір.pdf")), QByteArray("%PDF contract"));
    EXPECT_EQ(pdfPages(written(files.value(QStringLiteral("Al'fa_SCHit_1.pdf")), QStringLiteral("again.pdf"))), 1);
}

TEST_F(StandPrintTest, SeveralStandsEachGetTheirOwnDocumentAndNothingToOpen)
{
    addExport(21, QStringLiteral("Дві сторінки"), QStringLiteral("PLAN"), 2000, QStringLiteral("DETAIL"), 0, 2);
    cad::TStandPrintForm form;
    // Stands are passed as one text of keys separated by commas.
    form.Setup(QStringLiteral("1,2,3"), settings);
    form.SetExportId(21);
    EXPECT_TRUE(form.GenerateAction->isEnabled());
    messages->clear();
    // Goes through the action, as a click would, instead of calling Generate with the keys. The
    // dialog must take the stands from Setup and the configuration from SetExportId.
    TD1::ExecuteAction(form.GenerateAction);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(storedFiles(1).keys(), QStringList{QStringLiteral("Al'fa_SCHit_1.pdf")});
    EXPECT_EQ(storedFiles(2).keys(), QStringList{QStringLiteral("Al'fa_SCHit_2.pdf")});
    EXPECT_EQ(storedFiles(3).keys(), QStringList{QStringLiteral("_3.pdf")});
    // With several stands there is no single document to show, so the list stays empty and the
    // actions that work on one document stay disabled, although three documents have just been
    // stored.
    EXPECT_EQ(form.FileList()->count(), 0);
    for (QAction* a : {form.ViewAction, form.PrintAction, form.SendAction}) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(StandPrintTest, StandsTheCadProgramFailedOnGetNoDocumentAndAreNamedWithItsErrors)
{
    addExport(21, QStringLiteral("Дві сторінки"), QStringLiteral("PLAN"), 2000, QStringLiteral("DETAIL"), 0, 2);
    // The scheme has no sheet of this name, so every stand fails with this configuration, even
    // though its first sheet exists.
    addExport(24, QStringLiteral("Зниклий аркуш"), QStringLiteral("PLAN"), 0, QStringLiteral("НЕМА"), 0, 2);
    addStand(4, QStringLiteral("A4"), QStringLiteral("FFFF"), 501);   // its instance is gone
    // A scheme row without a file, for the failure that occurs before there is anything to plot.
    insert(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME")},
           {12, QStringLiteral("Без креслення")});
    addStand(5, QStringLiteral("A5"), handles.value(QStringLiteral("A-1")), 501);
    // addStand always writes scheme 11, so stand 5 is moved to the empty scheme 12 afterwards.
    td1->UpdateRecord(QStringLiteral("STAND"), {QStringLiteral("SC_KEY_ID")}, {5}, {QStringLiteral("SC_LAYOUT_ID")}, {12},
                      true, false);
    // Each stand's earlier document stays as it was.
    for (int stand : {1, 2, 4})
        insert(QStringLiteral("TBL_FILES"),
               {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"),
                QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILE")},
               {900 + stand, QStringLiteral("STAND"), stand, QStringLiteral("Al'fa_SCHit_%1.pdf").arg(stand),
                QByteArray("%PDF earlier")});
    // In the first case both stands fail on the missing sheet. In the second only stand 4 fails,
    // on its handle, while stand 2 succeeds and must not be named. In the third the scheme has no
    // file. The order matters for stand 2: its earlier document is replaced in the second case,
    // and the check after the loop reads the new one.
    const struct {
        int exportId;
        const char* keys;
        QStringList named, notNamed;
        const char* error;
    } cases[] = {
        {24, "1,2", {QStringLiteral("«A1»"), QStringLiteral("«A2»")}, {}, "НЕМА"},
        {21, "4,2", {QStringLiteral("«A4»")}, {QStringLiteral("«A2»")}, "FFFF"},
        {21, "5", {QStringLiteral("«A5»")}, {}, "Файл відсутній!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportId);
        cad::TStandPrintForm form;
        form.Setup(QString::fromLatin1(c.keys), settings);
        messages->clear();
        // One failed stand is enough for a false result, even if another stand of the same run got
        // its document.
        EXPECT_FALSE(form.Generate(QString::fromLatin1(c.keys), c.exportId, false, settings));
        // The whole run reports in a single message that names the failed stands and carries the
        // error, not in one message per stand.
        ASSERT_EQ(messages->texts().size(), 1);
        const QString text = messages->texts().first();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Не створено документи стендів: "))) << text.toStdString();
        for (const QString& name : c.named) EXPECT_TRUE(text.contains(name)) << text.toStdString();
        for (const QString& name : c.notNamed) EXPECT_FALSE(text.contains(name)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.error))) << text.toStdString();
        // Stands 1 and 4 succeed in none of the cases, so their documents must be the earlier ones
        // after every round. Stand 2 is left out here because the second case replaces its
        // document.
        EXPECT_EQ(storedFiles(1).value(QStringLiteral("Al'fa_SCHit_1.pdf")), QByteArray("%PDF earlier"));
        EXPECT_EQ(storedFiles(4).value(QStringLiteral("Al'fa_SCHit_4.pdf")), QByteArray("%PDF earlier"));
    }
    // The stand the CAD program could do got its document.
    EXPECT_EQ(pdfPages(written(storedFiles(2).value(QStringLiteral("Al'fa_SCHit_2.pdf")), QStringLiteral("a2.pdf"))), 2);
}

// The sheet's title field shows the drawing's title, which the PDF carries too; the firm's
// typographic quotes do not reach the document's file name.
TEST_F(StandPrintTest, PlanShowsAndCarriesTheDrawingsTitle)
{
    addExport(21, QStringLiteral("Дві сторінки"), QStringLiteral("PLAN"), 2000, QStringLiteral("DETAIL"), 0, 2);
    insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME")},
           {502, QStringLiteral("ТОВ «Бета»")});
    // Uses the same block instance as stand 2, since only the firm's name matters here: "ТОВ
    // «Бета»" with number 6 has to become "TOV_Beta_6.pdf".
    addStand(6, QStringLiteral("B6"), handles.value(QStringLiteral("A-2")), 502);
    cad::TStandPrintForm form;
    form.Setup(QStringLiteral("6"), settings);
    messages->clear();
    ASSERT_TRUE(form.Generate(QStringLiteral("6"), 21, false, settings));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    const QMap<QString, QByteArray> files = storedFiles(6);
    ASSERT_EQ(files.keys(), QStringList{QStringLiteral("TOV_Beta_6.pdf")});
    const QString pdf = written(files.first(), QStringLiteral("titled.pdf"));
    testsupport::KeepTestOutput(pdf, QStringLiteral("cad/stand_plan_title.pdf"));
    // The multi-line option lets the pattern match at the start and end of any line, because the
    // title is one line among several that pdfinfo prints.
    const QRegularExpressionMatch title =
        QRegularExpression(QStringLiteral("(?m)^Title:\\s+(.*)$")).match(runOutput(QStringLiteral("pdfinfo"), {pdf}));
    ASSERT_TRUE(title.hasMatch());
    EXPECT_EQ(title.captured(1).trimmed(), QStringLiteral("План виставки"));
    // The "-" makes pdftotext write to its standard output, where runOutput reads it, instead of
    // to a file.
    const QString text = runOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("План виставки"))) << text.toStdString();
    // AcVar is part of the field's code in the drawing. Finding it in the page text would mean
    // that the code was plotted instead of the title it stands for.
    EXPECT_FALSE(text.contains(QStringLiteral("AcVar"))) << text.toStdString();
}

TEST_F(StandPrintTest, ConfigurationsThatCannotMakeADocumentProduceNothingAndSaySo)
{
    addExport(27, QStringLiteral("Плотер"), QStringLiteral("PLAN"), 0, QString(), -1, 3);
    // Every sheet name is empty, so the method is one the program knows but there is nothing to
    // plot.
    addExport(28, QStringLiteral("Порожня"), QString(), -1, QString(), -1, 2);
    const struct {
        int exportId;
        const char* text;
    } cases[] = {
        {27, "Конфігурація «Плотер» має спосіб експорту 3, якого програма не виконує: документи стендів не створено."},
        {28, "У конфігурації «Порожня» не вказано жодного аркуша: документи стендів не створено."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportId);
        cad::TStandPrintForm form;
        form.Setup(QStringLiteral("1"), settings);
        messages->clear();
        EXPECT_FALSE(form.Generate(QStringLiteral("1"), c.exportId, false, settings));
        // Compares the complete list, so a second message, such as one from a plot that was
        // started anyway, would fail the test.
        EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.text)});
        EXPECT_TRUE(storedFiles(1).isEmpty());
    }
}

TEST_F(StandPrintTest, BitmapConfigurationGivesATextDocumentOfPictures)
{
    settings.setValue(QStringLiteral("Програми: Microsoft Word - версія"), QStringLiteral("Writer Open Office"));
    // Method 1 with two sheets, from which the test expects one picture per sheet, each on a page
    // of its own.
    addExport(25, QStringLiteral("Картинки"), QStringLiteral("PLAN"), 2000, QStringLiteral("DETAIL"), 0, 1);
    cad::TStandPrintForm form;
    form.Setup(QStringLiteral("1"), settings);
    messages->clear();
    ASSERT_TRUE(form.Generate(QStringLiteral("1"), 25, false, settings));
    // The office process used for making the document is ended before the conversions below open
    // the result.
    office::OfficeProcess::instance().stop();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    const QMap<QString, QByteArray> files = storedFiles(1);
    ASSERT_EQ(files.keys(), QStringList{QStringLiteral("Al'fa_SCHit_1.doc")});
    const QString doc = written(files.first(), QStringLiteral("stand1.doc"));
    testsupport::KeepTestOutput(doc, QStringLiteral("cad/stand_plan_pictures.doc"));
    // Read by another office: two pictures in it, one on each of its two pages.
    const QString odt = testsupport::ConvertWithOffice({doc}, QStringLiteral("odt:writer8"), dir.path()).value(0);
    testsupport::KeepTestOutput(odt, QStringLiteral("cad/plan_two_sheets.odt"));
    // An ODT file is a zip archive with its images under "Pictures/". The "-Z1" option lists bare
    // entry names, one per line, and the pattern asks for something after the slash so that an
    // entry for the folder itself is not counted.
    const QString listing = runOutput(QStringLiteral("unzip"), {QStringLiteral("-Z1"), odt});
    EXPECT_EQ(listing.split(u'\n').filter(QRegularExpression(QStringLiteral("^Pictures/.+"))).size(), 2)
        << listing.toStdString();
    // The archive listing says nothing about pages, so the document is also converted to PDF,
    // where pages and the pictures on them can be counted.
    const QString pdf = testsupport::ConvertWithOffice({doc}, QStringLiteral("pdf:writer_pdf_Export"), dir.path()).value(0);
    testsupport::KeepTestOutput(pdf, QStringLiteral("cad/plan_two_sheets.pdf"));
    EXPECT_EQ(pdfPages(pdf), 2);
    // "pdfimages -list": a header of two lines, then a line per picture, its page first.
    QStringList pagesOfPictures;
    // A line such as "   1     0 image ..." is reduced to single blanks, so its first section is
    // the page number "1". The expected list 1, 2 means one picture on each page; two pictures on
    // the first page would give 1, 1.
    for (const QString& line : runOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n').mid(2))
        if (!line.trimmed().isEmpty()) pagesOfPictures << line.simplified().section(u' ', 0, 0);
    EXPECT_EQ(pagesOfPictures, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(StandPrintTest, OneStandsDocumentIsOpenedPrintedAndMailed)
{
    addExport(21, QStringLiteral("Дві сторінки"), QStringLiteral("PLAN"), 2000, QStringLiteral("DETAIL"), 0, 2);
    addExport(22, QStringLiteral("Друга сторінка"), QString(), -1, QStringLiteral("DETAIL"), -1, 2);
    {
        // The dialog lives in its own block, so it is gone before the second one is made below.
        // What that one proposes must then come from stored state.
        cad::TStandPrintForm form;
        form.Setup(QStringLiteral("1"), settings);
        // No configuration has been chosen for the scheme yet, so there is none to propose and
        // nothing can be generated.
        EXPECT_EQ(form.ExportId(), 0);
        EXPECT_FALSE(form.GenerateAction->isEnabled());
        for (QAction* a : {form.ViewAction, form.PrintAction, form.SendAction}) EXPECT_FALSE(a->isEnabled());
        form.SetExportId(22);
        TD1::ExecuteAction(form.GenerateAction);
        ASSERT_TRUE(form.ViewAction->isEnabled());

        // "Друк" hands the document to the printing program.
        const QString lpLog = dir.filePath(QStringLiteral("lp.log"));
        const QString lp = dir.filePath(QStringLiteral("lp"));
        {
            QFile f(lp);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; done\necho 'request id is x-1'\n")
                        .arg(lpLog)
                        .toUtf8());
            // The script has to be closed before it is run. Until then its text may still sit in
            // the buffer, and Linux refuses to execute a file that is open for writing.
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        files::SetPrintPrograms(lp, QString());
        messages->clear();
        TD1::ExecuteAction(form.PrintAction);
        // Withdrawn directly after the action, before a failing assertion can leave the test and
        // keep the substitute in place for the tests that follow.
        files::SetPrintPrograms(QString(), QString());
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
        QFile log(lpLog);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Al'fa_SCHit_1.pdf")));

        // "Відкрити" shows it in the desktop's viewer.
        testsupport::DesktopScope desktop;
        desktop.addViewer({QStringLiteral("application/pdf")});
        TD1::ExecuteAction(form.ViewAction);
        const QStringList viewed = desktop.viewed();
        ASSERT_EQ(viewed.size(), 1);
        EXPECT_TRUE(viewed.first().endsWith(QStringLiteral("/Al'fa_SCHit_1.pdf"))) << viewed.first().toStdString();

        // "Відправити" composes the mail with the document.
        // To the counterparty's contact; without a message text of stands: yes to the letter
        // without one and to the linked documents (there are none).
        insert(QStringLiteral("FIRM_CONTACT"),
               {QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT"), QStringLiteral("FC_EMAIL"),
                QStringLiteral("FC_MAIN_CONTACT")},
               {601, 501, QStringLiteral("Олена"), QStringLiteral("olena@alfa.example"), -1});
        exchange::RegisterMail();
        // The destructor takes the mail registration back however the block is left, including an
        // early return from an assertion.
        struct Unregister {
            ~Unregister() { exchange::UnregisterMail(); }
        } unregister;
        testsupport::RecordingMailProgram mail;
        // Gives yes as the answer to the questions that sending asks, so that the action runs
        // through without a user.
        messages->answer(core::mrYes);
        TD1::ExecuteAction(form.SendAction);
        const QStringList args = mail.args();
        EXPECT_TRUE(args.filter(QStringLiteral("Al'fa_SCHit_1.pdf")).size() == 1)
            << args.join(u' ').toStdString() << " | " << messages->texts().join(u'|').toStdString();
    }
    // The configuration chosen is proposed again for that scheme.
    cad::TStandPrintForm again;
    // Stand 2 lies on the same scheme as stand 1 but was not printed, so the proposal belongs to
    // the scheme and not to the stand. Configuration 22 is the second one added, so simply taking
    // the first would not pass.
    again.Setup(QStringLiteral("2"), settings);
    EXPECT_EQ(again.ExportId(), 22);
}

TEST_F(StandPrintTest, TheStandListOpensThePrintingForTheChosenStands)
{
    addExport(21, QStringLiteral("Дві сторінки"), QStringLiteral("PLAN"), 2000, QStringLiteral("DETAIL"), 0, 2);
    d2->OpenTableList(QStringLiteral("PERIOD>STAND"), false, &settings);
    cad::TListStandForm* list = nullptr;
    // The list opens as a window inside the main window's MDI area, so it is found by the type of
    // the widget in each subwindow.
    for (QMdiSubWindow* sub : main->findChild<QMdiArea*>()->subWindowList())
        if (auto* l = qobject_cast<cad::TListStandForm*>(sub->widget())) list = l;
    ASSERT_TRUE(list);
    list->Panel()->SelectAllRows();
    QAction* print = list->FindAction("PrintStandAction");
    // Whether the action is enabled depends on the selection, so the actions are brought up to
    // date after the rows are selected and before the state is read.
    core::UpdateActions(list);
    ASSERT_TRUE(print->isEnabled());
    QStringList seen;
    // Takes the place of running the dialog: it notes the title, the number of listed files and
    // the configuration while the dialog exists, then returns at once. It is not reset here;
    // TearDown does that.
    core::setModalRunner([&seen](QDialog& dialog) {
        if (auto* form = qobject_cast<cad::TStandPrintForm*>(&dialog))
            seen << form->windowTitle() << QString::number(form->FileList()->count())
                 << QString::number(form->ExportId());
        return 2;
    });
    TD1::ExecuteAction(print);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Експорт/Друк схеми"), QStringLiteral("0"), QStringLiteral("0")}));
}

TEST_F(StandPrintTest, TheSchemeOpensForEditingUnderItsLockAndItsConfigurationsAreReadAgain)
{
    addExport(21, QStringLiteral("Дві сторінки"), QStringLiteral("PLAN"), 2000, QStringLiteral("DETAIL"), 0, 2);
    cad::TStandPrintForm form;
    form.Setup(QStringLiteral("1"), settings);
    // The button edits the scheme's configurations and has to stay disabled until one is chosen.
    EXPECT_FALSE(form.EditStandExportAction->isEnabled());
    form.SetExportId(21);
    ASSERT_TRUE(form.EditStandExportAction->isEnabled());
    QStringList opened;
    // Runs while the scheme's editor would be on screen. This is the only moment when the lock can
    // be seen, so SL_LOCKED is read here and expected to be -1.
    core::setModalRunner([&](QDialog& dialog) {
        opened << dialog.objectName()
               << value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=11")).toString();
        // The user adds a configuration in the scheme's editor.
        addExport(26, QStringLiteral("Нова"), QStringLiteral("PLAN"), 0, QString(), -1, 2);
        // The editor is left without accepting, and the configurations still have to be read
        // again, because the new row is already in the database.
        return int(QDialog::Rejected);
    });
    TD1::ExecuteAction(form.EditStandExportAction);
    core::setModalRunner({});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("StandLayoutForm"), QStringLiteral("-1")}));
    // The lock must be released once the editor is closed.
    EXPECT_EQ(value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=11")).toInt(), 0);
    ASSERT_EQ(form.ExportCB->count(), 2);
    EXPECT_EQ(form.ExportCB->itemText(1), QStringLiteral("Нова"));
    // Filling the list again must not lose the choice: configuration 21 stays selected although
    // there are now two entries.
    EXPECT_EQ(form.ExportId(), 21);
}

TEST_F(StandPrintTest, PrintingFromTheStandListNeedsThePrintRightOnStands)
{
    // One text with the tokens of both tables, stands and their schemes. It is reused for each
    // kind of right that the login below grants.
    const QString stands = core::RightToken(QStringLiteral("STAND"), true) +
                           core::RightToken(QStringLiteral("STAND_LAYOUT"), true);
    const struct {
        bool printRight;
        bool enabled;
    } cases[] = {{false, false}, {true, true}};
    // The list is opened once, before the rights are narrowed, so that both cases test the same
    // window and differ only in the login.
    d2->OpenTableList(QStringLiteral("PERIOD>STAND"), false, &settings);
    cad::TListStandForm* list = nullptr;
    for (QMdiSubWindow* sub : main->findChild<QMdiArea*>()->subWindowList())
        if (auto* l = qobject_cast<cad::TListStandForm*>(sub->widget())) list = l;
    ASSERT_TRUE(list);
    list->Panel()->SelectAllRows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printRight);
        // The first five rights are the same in both cases and only the last, the print right,
        // changes. A difference in the action's state can therefore come from that right alone.
        loginWithRights({stands, stands, stands, stands, stands, c.printRight ? stands : QString()});
        // Logging in again does not by itself bring the open list's actions up to date for this
        // check, so they are updated before the state is compared.
        core::UpdateActions(list);
        EXPECT_EQ(list->FindAction("PrintStandAction")->isEnabled(), c.enabled);
    }
}

} // namespace
