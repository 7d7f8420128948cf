// The template editor "Файли шаблонів" and the list "Шаблони звітів" over a real
// database: checks before a save, files in and out, a report template edited in the
// designer and stored back, copies, the standard report templates made again; and PDF
// files made from PostScript and merged.
#include "PrintFixture.h"

#include "core/data/TableDict.h"
#include "core/session/DefaultTemplates.h"
#include "core/settings/Rights.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/templates/TemplateFileEditor.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportOutput.h"
#include "reports/pdf/PdfConversion.h"
#include "reports/print/ListShablonReportForm.h"
#include "reports/print/PrintOleForm.h"
#include "reports/print/ShablonForm.h"
#include "support/BoundBoxes.h"
#include "support/TempDir.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>
#include <gtest/gtest.h>

using testsupport::PrintTest;

namespace {

// Decodes the literal as UTF-8, which the Cyrillic captions, names and messages below need to
// compare equal.
QString ts(const char* text) { return QString::fromUtf8(text); }

// Adds to the print fixture the means to look at SHABLON from outside the windows under test, so
// that a check does not rest on what an editor or a list says about itself.
class TemplateWindows : public PrintTest {
protected:
    // The caller owns the opened query. A form is given the bare pointer, so the tests declare the
    // query before the form and it is destroyed after it.
    std::unique_ptr<db::Query> templatesOf(const QString& kind)
    {
        auto q = td1->NewQuery();
        td1->OpenTemplatesOfKind(*q, 0, 0, kind);
        return q;
    }
    // SH_KIND holds the caption of the table, not its name, so a kind compared or stored here has
    // to go through TableCaption.
    QString firmKind() const { return core::TableCaption(QStringLiteral("FIRM")); }
    // Reads one stored row with a fresh query, giving the values in the order of the named fields.
    // The list is empty when no row has the key, so isEmpty() means the template is gone, and
    // value(i) on it gives an invalid QVariant instead of reading past the end. The fields are
    // pasted into the SQL, so they must be a plain column list.
    QVariantList row(int key, const QString& fields)
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM SHABLON WHERE SH_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), key);
        q->open();
        QVariantList out;
        if (q->isEmpty()) return out;
        for (int i = 0; i < q->fieldCount(); ++i) out << q->field(i).asVariant();
        return out;
    }
    // Returns the full path of the written file. The QFile closes as the method ends, so the bytes
    // are on disk before the path is used. EXPECT is used since a GoogleTest ASSERT cannot stand
    // in a method that returns a value.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // GoogleTest builds a new fixture object for each test, so the folder lives exactly as long as
    // one test.
    testsupport::TempDir files;
};

} // namespace

// Follows one new template through its whole life: refused while incomplete, filled from a file,
// written to the database, then saved back to disk with the same bytes.
TEST_F(TemplateWindows, TheEditorChecksTheFieldsTakesAFileAndWritesTheRow)
{
    auto list = templatesOf(firmKind());
    TShablonForm editor;
    // Key 0 stands for no stored template here; the test appends the row to the editor's record
    // itself.
    editor.OpenTemplate(list.get(), 0, settings, files.path());
    data::MemDataSet* r = editor.Record();
    r->append();
    r->setValue(QStringLiteral("SH_NAME"), ts("Старе ім'я"));
    r->setValue(QStringLiteral("SH_MF_ID"), 0);
    r->setValue(QStringLiteral("SH_PERIOD_ID"), 0);
    // The kind and the file are still missing, so the save is refused with one message. The edit
    // action is off as well, there being no file to edit.
    EXPECT_FALSE(editor.SaveShablon());
    EXPECT_EQ(messages->texts(), QStringList{ts("Не всі поля заповнені!")});
    EXPECT_FALSE(editor.EditFileAction()->isEnabled());
    // The content is a delivered report under another name, so the names checked next can come
    // only from the path given to AddFile.
    editor.AddFile(writeFile(ts("Картка.frf"), deliveredFile(QStringLiteral("report"), ts("_Фирма_подробно.frf"))));
    EXPECT_EQ(r->asString(QStringLiteral("SH_NAME")), ts("Картка.frf")) << "the file's name replaces the name";
    EXPECT_EQ(r->asString(QStringLiteral("SH_FILENAME")), ts("Картка.frf"));
    EXPECT_TRUE(editor.EditFileAction()->isEnabled());
    r->setValue(QStringLiteral("SH_KIND"), firmKind());
    // The earlier refusal is dropped so that, if this save fails, the assertion prints just its
    // own messages.
    messages->clear();
    ASSERT_TRUE(editor.SaveShablon()) << messages->texts().join(u'\n').toStdString();
    const int key = list->field(QStringLiteral("SH_KEY_ID")).asInteger();
    ASSERT_GT(key, 0) << "the caller's list stands on the written row";
    const QVariantList stored = row(key, QStringLiteral("SH_NAME, SH_KIND, SH_FILE, SH_USERNAME"));
    EXPECT_EQ(stored.value(0).toString(), ts("Картка.frf"));
    EXPECT_EQ(stored.value(1).toString(), firmKind());
    EXPECT_EQ(stored.value(2).toByteArray(), deliveredFile(QStringLiteral("report"), ts("_Фирма_подробно.frf")));
    // The test does not set SH_USERNAME; the save fills in the user's name.
    EXPECT_EQ(stored.value(3).toString(), ts("Оксана"));
    // On disk again.
    const QString out = files.filePath(ts("на_диску.frf"));
    editor.SaveToDisk(out);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), stored.value(2).toByteArray());
}

// The refusal must come before anything is written: both the message and the unchanged row are
// checked.
TEST_F(TemplateWindows, AUserWithoutTheWriteRightIsTold)
{
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE USERS SET U_ADMIN=0 WHERE U_KEY_ID=7"), {}, {}, false);
    });
    // The rights are loaded again after the update, so that the session works with the cleared
    // administrator flag.
    td1->LoadUserRights(7);
    // The row is put in by the fixture's helper and not through the editor, so it gets there
    // although the user may not change documents.
    const int key = addTemplate(ts("Шаблон"), firmKind(), ts("a.frf"), "x", 0);
    TShablonForm editor;
    editor.OpenTemplate(nullptr, key, settings, files.path());
    editor.Record()->edit();
    editor.Record()->setValue(QStringLiteral("SH_NAME"), ts("Змінено"));
    EXPECT_FALSE(editor.SaveShablon());
    EXPECT_EQ(messages->texts(), QStringList{ts("Користувач \"Оксана\" не має права змінювати цей документ!")});
    EXPECT_EQ(row(key, QStringLiteral("SH_NAME")).value(0).toString(), ts("Шаблон"));
}

// Works through the boxes on the screen instead of the record, since the rule under test concerns
// what a user can type.
TEST_F(TemplateWindows, TheFileNameComesOnlyWithTheFileAndTakesNoTypingWhileTheRowIsEdited)
{
    const int key = addTemplate(ts("Картка"), firmKind(), ts("картка.frf"), "x", 0);
    TShablonForm editor;
    editor.OpenTemplate(nullptr, key, settings, files.path());
    editor.show();
    testsupport::typeInto(testsupport::boundBox(editor, QStringLiteral("ShablonNameEdit")), ts("Картка фірми"));
    const testsupport::BoundBox file = testsupport::boundBox(editor, QStringLiteral("ShablonFileEdit"));
    // A box that was not found has a null widget, which typeInto would go on to use, so the test
    // stops here.
    ASSERT_TRUE(file.widget);
    // The text is typed before readOnly() is asked, so the stored file name below shows that the
    // keys had no effect, not just that a flag is set.
    testsupport::typeInto(file, ts("інше.frf"));
    EXPECT_TRUE(file.readOnly());
    messages->clear();
    ASSERT_TRUE(editor.SaveShablon()) << messages->texts().join(u'\n').toStdString();
    const QVariantList stored = row(key, QStringLiteral("SH_NAME, SH_FILENAME"));
    // The new name is stored while the file name is still the one the row was made with.
    EXPECT_EQ((QStringList{stored.value(0).toString(), stored.value(1).toString()}),
              (QStringList{ts("Картка фірми"), ts("картка.frf")}));
}

// Runs the designer inside the editor and follows the changed design from the report engine to the
// stored blob.
TEST_F(TemplateWindows, AReportTemplateIsDesignedAndStoredBackOnSave)
{
    const int key = addTemplate(ts("Список фірм"), firmKind(), ts("_Фирма_список.frf"),
                                deliveredFile(QStringLiteral("report"), ts("_Фирма_список.frf")), 0);
    QStringList variables;
    // The answer is set up before EditFile, because the designer is modal: the handler runs while
    // EditFile is still waiting, and the variables are ready when it returns. The cast relies on
    // the dialog name given here.
    answerModal(QStringLiteral("TfrDesignerForm"), [&](QDialog& dialog) {
        auto& designer = static_cast<report::TfrDesignerForm&>(dialog);
        for (int i = 0; i < designer.VariableTree()->topLevelItemCount(); ++i)
            variables << designer.VariableTree()->topLevelItem(i)->text(0);
        designer.Select(0, 0);
        designer.AddMemo(ts("Додано в дизайнері"));
        designer.Save();
        // Hands back the result that Save left on the dialog, so the handler does not decide by
        // itself that the design was accepted.
        return designer.result();
    });
    TShablonForm editor;
    editor.OpenTemplate(nullptr, key, settings, files.path());
    editor.EditFile();
    EXPECT_EQ(variables, (QStringList{ts("Параметри звітів"), ts("ПД: Поля документів"), ts("ПД: Поля товарів"),
                                      ts("ПД: Функції")}));
    EXPECT_EQ(td1->Report().FileName, ts("_Фирма_список.frf")) << "the design stays in the engine until the save";
    ASSERT_TRUE(editor.SaveShablon());
    // The empty name shows that the save has released the design from the engine, so it is not
    // taken for that of a later template.
    EXPECT_TRUE(td1->Report().FileName.isEmpty());
    const QByteArray stored = row(key, QStringLiteral("SH_FILE")).value(0).toByteArray();
    EXPECT_TRUE(QString::fromUtf8(stored).contains(ts("Додано в дизайнері")));
    // Finding the memo's text is not enough: the stored bytes must also parse as a whole template.
    EXPECT_NO_THROW(report::ParseTemplate(stored, QStringLiteral("x.frf")));
}

TEST_F(TemplateWindows, AnOldBinaryReportTemplateCannotBeDesigned)
{
    // The length is given because the literal has a zero byte inside; without it the array would
    // end after one byte instead of four.
    const int key = addTemplate(ts("Старий"), firmKind(), ts("old.frf"), QByteArray("\x17\0FR", 4), 0);
    TShablonForm editor;
    editor.OpenTemplate(nullptr, key, settings, files.path());
    editor.EditFileAction()->trigger();
    // The count is asserted first, as the next line reads element 0. Just the start of the message
    // is compared, which leaves its ending free.
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts()[0].startsWith(ts("Непідтримуваний формат шаблону звіту \"old.frf\"")));
}

// Drives the list's copy and new actions, each of which opens the editor, and checks the rows they
// leave in the table.
TEST_F(TemplateWindows, TheListCopiesMakesNewOnesAndOpensTheEditor)
{
    const int source = addTemplate(ts("Картка"), firmKind(), ts("card.frf"), "bytes", 0);
    // Marks the source as a standard template, so that the copy can be seen to lose both marks.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE SHABLON SET SH_DEF_NAME='REPORT', SH_DEF_CODE='1208' WHERE SH_KEY_ID=:K"),
                           {QStringLiteral("K")}, {source}, false);
    });
    auto list = templatesOf(firmKind());
    TListShablonReportForm form;
    form.OpenTemplateList(list.get(), firmKind(), settings);
    EXPECT_TRUE(form.CopyShablonAction()->isEnabled());
    EXPECT_TRUE(form.CreateDefShablonAction()->isEnabled());
    int editors = 0;
    // One handler answers both editors, and the counter tells them apart: the first comes from the
    // copy action and is saved as it is, the second from the new action and gets a name and a file
    // name first.
    answerModal(QStringLiteral("ShablonForm"), [&](QDialog& dialog) {
        auto& editor = static_cast<TShablonForm&>(dialog);
        ++editors;
        if (editors == 2) {   // the new one
            EXPECT_EQ(editor.Record()->asString(QStringLiteral("SH_KIND")), firmKind());
            editor.Record()->setValue(QStringLiteral("SH_NAME"), ts("Новий"));
            editor.Record()->setValue(QStringLiteral("SH_FILENAME"), ts("new.frf"));
        }
        editor.SaveShablonAction()->trigger();
        return editor.result();
    });
    form.CopyShablonAction()->trigger();
    // The list has moved to the copy, so its key is read from the caller's query; a key equal to
    // the source would mean that it had stayed put.
    const int copy = list->field(QStringLiteral("SH_KEY_ID")).asInteger();
    EXPECT_NE(copy, source);
    // A QVariant made from the QString type alone is a null string. The copy keeps name, kind and
    // file, but not the REPORT and 1208 set on the source above.
    EXPECT_EQ(row(copy, QStringLiteral("SH_NAME, SH_KIND, SH_MF_ID, SH_PERIOD_ID, SH_FILE, SH_DEF_NAME, SH_DEF_CODE")),
              (QVariantList{ts("Картка"), firmKind(), 0, 0, QByteArray("bytes"), QVariant(QMetaType(QMetaType::QString)),
                            QVariant(QMetaType(QMetaType::QString))}));
    form.NewShablonAction()->trigger();
    EXPECT_EQ(editors, 2);
    const int created = list->field(QStringLiteral("SH_KEY_ID")).asInteger();
    // The kind comes from the list the form was opened with. The test puts no bytes in SH_FILE, so
    // a file name is enough for this save.
    EXPECT_EQ(row(created, QStringLiteral("SH_NAME, SH_KIND, SH_MF_ID, SH_PERIOD_ID, SH_IS_DEF")),
              (QVariantList{ts("Новий"), firmKind(), 0, 0, 0}));
    EXPECT_EQ(messages->texts(), QStringList());
}

// Three rows are laid out to show what the remaking deletes: one without a category, one in the
// REPORT category and one in category 10. Only the second may go.
TEST_F(TemplateWindows, StandardReportTemplatesAreMadeAgainFromTheMasterCopies)
{
    auto list = templatesOf(firmKind());
    EXPECT_FALSE(TListShablonReportForm::CreateDefaultReportTemplates()) << "no master copies: nothing happens";
    const int user = addTemplate(ts("Мій звіт"), firmKind(), ts("my.frf"), "x", 0);
    const int oldCopy = addTemplate(ts("Стара копія"), firmKind(), ts("old.frf"), "x", 0);
    const int setCopy = addTemplate(ts("Рахунок фірми"), core::TableCaption(QStringLiteral("SCHET")), ts("r.xls"), "x", 101);
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE SHABLON SET SH_DEF_NAME='REPORT' WHERE SH_KEY_ID=:K"), {QStringLiteral("K")},
                           {oldCopy}, false);
        td1->ExecSqlParams(QStringLiteral("UPDATE SHABLON SET SH_DEF_NAME='10' WHERE SH_KEY_ID=:K"), {QStringLiteral("K")},
                           {setCopy}, false);
    });
    // The master copies are installed after the first call, which had to find none, and before the
    // form is used.
    ASSERT_TRUE(td1->InstallDefaultTemplates(QString(), QString(), nullptr, QStringLiteral(VEDARII_TEMPLATES_DIR), QString(),
                                             QString(), dbPath));
    TListShablonReportForm form;
    form.OpenTemplateList(list.get(), firmKind(), settings);
    // The answer to the question must be waiting before the action is triggered, since the
    // question is asked while the action runs.
    messages->answer(core::mrYes);
    form.CreateDefShablonAction()->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts()[0].startsWith(ts("Увага! Стандартні шаблони будуть стерті")));
    // The count covers the REPORT rows that are not master copies. Had the user's old copy stayed,
    // it would be 115 and not 114.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SHABLON WHERE SH_IS_DEF=0 AND SH_DEF_NAME='REPORT'")).toInt(), 114);
    EXPECT_TRUE(row(oldCopy, QStringLiteral("SH_NAME")).isEmpty()) << "a user's copy with the category goes too";
    EXPECT_FALSE(row(user, QStringLiteral("SH_NAME")).isEmpty());
    EXPECT_FALSE(row(setCopy, QStringLiteral("SH_NAME")).isEmpty()) << "other categories stay";
    // The list shows the firm reports that came.
    QStringList names;
    // The query was opened before any of these rows existed, so finding the name shows that the
    // form has reloaded the caller's list.
    for (list->first(); !list->eof(); list->next()) names << list->field(QStringLiteral("SH_NAME")).asString();
    EXPECT_TRUE(names.contains(ts("Фірма детальна картка"))) << names.join(u'|').toStdString();
    // No is no.
    messages->answer(core::mrNo);
    // The rows made by the first run are deleted beforehand. Otherwise 114 would still be there
    // after the refusal, and the count could not tell whether No was obeyed; now 0 means that
    // nothing was made.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON WHERE SH_IS_DEF=0 AND SH_DEF_NAME='REPORT'"), {}, {}, false); });
    form.CreateDefShablonAction()->trigger();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SHABLON WHERE SH_IS_DEF=0 AND SH_DEF_NAME='REPORT'")).toInt(), 0);
}

// Opens both windows through the framework's functions, as other parts of the program do, first
// for a directory and then for a page that keeps its own row.
TEST_F(TemplateWindows, TheListsOfTheDirectoriesAndTheOwnFirmPageReachTheWindows)
{
    ASSERT_TRUE(framework::HasReportTemplateList());
    ASSERT_TRUE(framework::HasTemplateFileEditor());
    addTemplate(ts("Фірми 1"), firmKind(), ts("f.frf"), "x", 0);
    // Starts at -1, so a dialog that did not open is not mistaken for a list with no rows.
    int rows = -1;
    answerModal(QStringLiteral("ListShablonReportForm"), [&](QDialog& dialog) {
        rows = static_cast<TListShablonReportForm&>(dialog).Panel()->SelectedCount();
        return int(QDialog::Accepted);
    });
    framework::ShowReportTemplateList(firmKind(), settings);
    EXPECT_EQ(rows, 1);
    // The own firm's page edits its own row and posts it itself.
    data::MemDataSet page;
    // The data set lives in memory with no table behind it, so what the editor puts in it can
    // reach the database only if the page's owner writes it.
    page.setFieldDefs({{QStringLiteral("SH_KEY_ID"), data::FieldKind::Integer}, {QStringLiteral("SH_NAME"), data::FieldKind::String, 250},
                       {QStringLiteral("SH_KIND"), data::FieldKind::String, 100},
                       {QStringLiteral("SH_FILENAME"), data::FieldKind::String, 500},
                       {QStringLiteral("SH_PERIOD_ID"), data::FieldKind::Integer},
                       {QStringLiteral("SH_DEF_NAME"), data::FieldKind::String, 250},
                       {QStringLiteral("SH_DEF_CODE"), data::FieldKind::String, 50},
                       {QStringLiteral("SH_FILE"), data::FieldKind::Blob}});
    page.createDataSet();
    page.append();
    answerModal(QStringLiteral("ShablonForm"), [&](QDialog& dialog) {
        auto& editor = static_cast<TShablonForm&>(dialog);
        editor.AddFile(writeFile(QStringLiteral("doc.xls"), "xls"));
        editor.Record()->setValue(QStringLiteral("SH_KIND"), core::TableCaption(QStringLiteral("SCHET")));
        editor.SaveShablonAction()->trigger();
        return editor.result();
    });
    // The editor's values come back in the page's own row, where the name is again that of the
    // added file.
    EXPECT_EQ(framework::RunTemplateFileEditor(page, files.path(), settings), QDialog::Accepted);
    EXPECT_EQ(page.asString(QStringLiteral("SH_NAME")), QStringLiteral("doc.xls"));
    EXPECT_EQ(page.value(QStringLiteral("SH_FILE")).toByteArray(), QByteArray("xls"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SHABLON WHERE SH_NAME='doc.xls'")).toInt(), 0)
        << "the page saves the firm itself";
}

namespace {

// Asks qpdf for the number of pages. If the program is missing or fails there is no number to read
// and the result is 0, which makes the checks below fail instead of pass.
int pdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("qpdf")), {QStringLiteral("--show-npages"), pdf});
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toInt();
}

// Each page carries the name and its number, such as Alpha-1 and Alpha-2, so that the text of a
// merged file tells which pages were taken.
QString twoPagePdf(const QString& path, const QString& name)
{
    report::PreparedReport r;
    for (int i = 1; i <= 2; ++i) {
        report::PreparedPage page;
        report::PreparedItem item;
        item.rect = QRectF(20, 20, 150, 10);
        item.text = name + QStringLiteral("-") + QString::number(i);
        page.items << item;
        r.pages << page;
    }
    report::ExportPdf(r, path);
    return path;
}

} // namespace

TEST(PdfConversion, TheFirstPageOfEachFileMakesTheMergedFile)
{
    testsupport::TempDir dir;
    const QString a = twoPagePdf(dir.filePath(QStringLiteral("a.pdf")), QStringLiteral("Alpha"));
    const QString b = twoPagePdf(dir.filePath(QStringLiteral("b.pdf")), QStringLiteral("Beta"));
    // The sources must really have two pages, or taking the first page could not be told from
    // taking the whole file.
    ASSERT_EQ(pdfPages(a), 2);
    const QString target = dir.filePath(QStringLiteral("merged.pdf"));
    // An older file already lies at the target, so the merge has to replace it.
    QFile stale(target);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    ASSERT_TRUE(reports::MergePdfFiles({a, b}, target));
    // One page from each of two files gives 2; whole files would give 4.
    EXPECT_EQ(pdfPages(target), 2);
    QProcess text;
    // The dash makes pdftotext write to its standard output, which is read below.
    text.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {target, QStringLiteral("-")});
    text.waitForFinished(30000);
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Alpha-1")) && out.contains(QStringLiteral("Beta-1"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("-2"))) << "only first pages";
}

// Covers the step from PostScript to PDF, then the two ways it refuses: a source that does not
// exist and lists of unequal length.
TEST(PdfConversion, PostScriptIsConvertedAndAFailureIsReported)
{
    testsupport::TempDir dir;
    const QString pdf = twoPagePdf(dir.filePath(QStringLiteral("plan.pdf")), QStringLiteral("Plan"));
    const QString ps = dir.filePath(QStringLiteral("stand.ps"));
    // Ghostscript turns the PDF into PostScript here, so no sample file has to be kept with the
    // tests.
    QProcess gs;
    gs.start(QStandardPaths::findExecutable(QStringLiteral("gs")),
             {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), QStringLiteral("-sDEVICE=ps2write"),
              QStringLiteral("-sOutputFile=") + ps, pdf});
    ASSERT_TRUE(gs.waitForFinished(60000));
    // With the PDF gone, the merge has just the PostScript to work from.
    QFile::remove(pdf);
    const QString target = dir.filePath(QStringLiteral("one.pdf"));
    ASSERT_TRUE(reports::MergePdfFiles({ps}, target));
    EXPECT_EQ(pdfPages(target), 1) << "a single source gives its first page";
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("stand.pdf")))) << "the converted file stays";
    // Caught by hand and not with EXPECT_THROW, because the text of the error must name the file
    // that failed.
    try {
        reports::DistillToPdf({dir.filePath(QStringLiteral("missing.ps"))}, {dir.filePath(QStringLiteral("missing.pdf"))});
        FAIL() << "a missing file was converted";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("missing.ps"))) << e.text().toStdString();
    }
    // One source with no target is a mistake of the caller, so it raises ProgramError and not the
    // VedError of a failed conversion.
    EXPECT_THROW(reports::DistillToPdf({ps}, {}), ProgramError);
}
