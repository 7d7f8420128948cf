// "Форма" documents over a real database: the shipment term and first state of a new
// one, the page it opens on, the responsible user following the counterparty, the save
// with its files (and a cancelled password question that stops it), copies with their
// own files, the list of one row per document, and the work on the attached files:
// export under their own safe names or their project's, files without content told by
// name, and the print of attachments that names every file it could not print.
#include "InvoiceFixture.h"

#include "cad/editor/DrawingExport.h"
#include "documents/sales/forma/CadFilePrintTitleForm.h"
#include "reports/templates/TemplateFill.h"
#include "platform/print/Printers.h"
#include "support/DxfReadBack.h"

#include "core/data/SafeFileName.h"
#include "core/session/Messages.h"
#include "core/settings/Scrambler.h"
#include "documents/sales/forma/FormaForm.h"
#include "documents/sales/forma/FormaRules.h"
#include "documents/sales/forma/ListFormaForm.h"
#include "framework/dm2/TD2.h"
#include "framework/files/FileStore.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/cad/DxfEntities.h"
#include "platform/text/CodePages.h"
#include "core/data/ConstUnit.h"
#include "core/session/ModalRun.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextBlock>

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTabWidget>

using sales::TFormaForm;
using sales::TListFormaForm;

namespace {

// Each test starts with the default types and states of FORMA in period 1 and one item of goods.
// The helpers create, save and re-read documents with attached files, place a document under a
// project, and look at the files that an export leaves in a folder.
class FormaTest : public testsupport::InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QStringLiteral("FormaType"), 1));
        ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QStringLiteral("FormaState"), 1));
        goods = addGoods(QStringLiteral("Стенд"), 100);
        td1->ReadTransaction().commitRetaining();
    }
    void TearDown() override
    {
        // The folder chooser and the query answerer are not members of the fixture, so they
        // outlast a test. They are emptied here because a test may have set a lambda that refers
        // to its own local variables.
        TListFormaForm::SetFolderChooser({});
        core::setQueryAnswerer({});
        InvoiceTest::TearDown();
    }
    std::unique_ptr<TFormaForm> newForma(int firm = 0)
    {
        // As with the other editors, key 0 followed by InitNewDocument gives a new document.
        // Without a firm the counterparty stays empty, which one test needs for a refused save.
        auto form = std::make_unique<TFormaForm>();
        form->OpenDocument(nullptr, 0, settings);
        EXPECT_TRUE(form->InitNewDocument(true));
        if (firm) {
            sales::EditRow(*form->Header());
            form->Header()->setValue(QStringLiteral("FR_F_ID"), firm);
        }
        return form;
    }
    static void addFile(TFormaForm& form, const QString& name, const QByteArray& content)
    {
        data::MemDataSet& files = *form.Files();
        files.append();
        files.setValue(QStringLiteral("TF_FILENAME"), name);
        // A null array leaves TF_FILE unset, and this is how a test makes a file without content:
        // it passes QByteArray().
        if (!content.isNull()) files.setValue(QStringLiteral("TF_FILE"), content);
        // The size is a fixed 1 whatever the content. A file without content therefore also claims
        // a size, and the export has to recognise it by the content itself.
        files.setValue(QStringLiteral("TF_FILESIZE"), 1);
        files.post();
    }
    static bool save(TFormaForm& form)
    {
        form.SaveBtnClick();
        return form.result() == QDialog::Accepted;
    }
    // A saved "Форма" of firm with the files (name, content), dated date.
    int saveForma(int firm, const QList<QPair<QString, QByteArray>>& files, const QDate& date = QDate(2025, 3, 10),
                  const QString& number = QString())
    {
        // The document goes through the real editor and its save, files included, so the tests
        // read what the program itself writes. A failed save is recorded as a failure but does not
        // stop the caller.
        auto form = newForma(firm);
        form->show();
        sales::EditRow(*form->Header());
        // The default date, 10 March 2025, lies after the 01.01.2025 that the list tests pass as
        // their date, so the documents fall within the list.
        form->Header()->setValue(QStringLiteral("FR_DDATE"), QDateTime(date, QTime(0, 0)));
        // The number may stay empty: it is not required for the save.
        form->Header()->setValue(QStringLiteral("FR_NUMBER"), number);
        for (const auto& f : files) addFile(*form, f.first, f.second);
        EXPECT_TRUE(save(*form));
        td1->ReadTransaction().commitRetaining();
        return form->WrittenKey();
    }
    QStringList fileNames(int forma)
    {
        // The read transaction is renewed first, so the query sees what was saved just before. The
        // names are sorted by the database, and callers can compare them with a fixed list.
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TF_FILENAME FROM TBL_FILES WHERE TF_MASTER_TABLE='FORMA' AND TF_MASTER_ID=:K "
                                 "ORDER BY TF_FILENAME"));
        q->setParam(QStringLiteral("K"), forma);
        q->open();
        QStringList out;
        for (; !q->eof(); q->next()) out << q->field(0).asString();
        return out;
    }
    // A project over a contract over the "Форма".
    void underProject(int forma, const QString& projectNumber)
    {
        // Every call makes a new project and a new contract and links them in two steps, PROEKT to
        // DOG and DOG to FORMA. Two calls for one document therefore give it two projects, which
        // the list test uses.
        const int project = ++nextKey, contract = ++nextKey;
        exec(QStringLiteral("INSERT INTO PROEKT (PK_KEY_ID, PK_NUMBER, PK_MF_ID) VALUES (%1, '%2', 101)")
                 .arg(project)
                 .arg(projectNumber));
        exec(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_MF_ID, D_F_ID, D_IS_DELETED, D_IS_TEMPLATE) VALUES "
                            "(%1, 'Д-%2', 101, %3, 0, 0)")
                 .arg(contract)
                 .arg(projectNumber)
                 .arg(firmA));
        link(QStringLiteral("PROEKT"), project, QStringLiteral("DOG"), contract);
        link(QStringLiteral("DOG"), contract, QStringLiteral("FORMA"), forma);
        td1->ReadTransaction().commitRetaining();
    }
    static QStringList folderFiles(const QString& folder)
    {
        QStringList names = QDir(folder).entryList(QDir::Files);
        // Plain string order, the same that sort() gives the expected lists. Subfolders are not
        // included.
        names.sort();
        return names;
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so a missing export shows up as a
        // difference in content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int goods = 0;
};

TEST_F(FormaTest, ANewFormaHasItsTermThreeDaysOnTheNewStateAndTheCurrentUser)
{
    // The term is three days after the date: 10 March gives the 13th, and 30 December runs over
    // the year's end to 2 January.
    EXPECT_EQ(sales::forma::TermDate(QDate(2025, 3, 10)), QDate(2025, 3, 13));
    EXPECT_EQ(sales::forma::TermDate(QDate(2025, 12, 30)), QDate(2026, 1, 2));
    auto form = newForma();
    data::MemDataSet& h = *form->Header();
    EXPECT_EQ(h.value(QStringLiteral("FR_MAIN_TOVAR_DDATE")).toDateTime().date(), QDate::currentDate().addDays(3));
    EXPECT_EQ(h.value(QStringLiteral("FR_DDATE")).toDateTime().date(), QDate::currentDate());
    // -1201 is the key of the first state; the list test below sees it under the name Нова.
    EXPECT_EQ(h.asInteger(QStringLiteral("FR_STATE")), -1201);
    EXPECT_EQ(h.asInteger(QStringLiteral("FR_MASTER_USER")), 7);
    EXPECT_EQ(h.asInteger(QStringLiteral("FR_MF_ID")), 101);
    EXPECT_EQ(h.asInteger(QStringLiteral("FR_MF_ACC_ID")), account);
    EXPECT_EQ(h.asInteger(QStringLiteral("FR_ACTIVE")), -1);
    // The number is typed: none is taken from a counter.
    EXPECT_TRUE(h.asString(QStringLiteral("FR_NUMBER")).isEmpty());
    // No counter row appears for FORMA, while a power of attorney moves its own counter as soon as
    // it is created.
    EXPECT_EQ(count(QStringLiteral("DOC_NUM"), QStringLiteral("DN_DOC_TABLE='FORMA'")), 0);
}

TEST_F(FormaTest, OnlyTheCounterpartyAndTheDateAreRequiredAndTheFilesAreWrittenWithTheDocument)
{
    auto form = newForma();
    form->show();
    addFile(*form, QStringLiteral("план.dwg"), QByteArray("DWG1"));
    // The file is already in the form when the save is refused. Both tables must stay empty, so
    // that no attachment is left without its document.
    EXPECT_FALSE(save(*form));   // no counterparty
    EXPECT_EQ(count(QStringLiteral("FORMA")), 0);
    EXPECT_EQ(count(QStringLiteral("TBL_FILES")), 0);
    // The same form goes on after the refusal. The counterparty is all that is added, so neither
    // the number nor goods can be required, and the file entered earlier must still be there to be
    // written.
    sales::EditRow(*form->Header());
    form->Header()->setValue(QStringLiteral("FR_F_ID"), firmA);
    messages->clear();
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();
    EXPECT_EQ(fileNames(key), QStringList{QStringLiteral("план.dwg")});
    // The content is compared as well as the name: the bytes have to arrive in the table
    // unchanged.
    EXPECT_EQ(value(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE TF_MASTER_ID=:P1"), {key}).toByteArray(),
              QByteArray("DWG1"));
    EXPECT_EQ(value(QStringLiteral("SELECT FR_STATE FROM FORMA WHERE FR_KEY_ID=:P1"), {key}).toInt(), -1201);
    EXPECT_EQ(value(QStringLiteral("SELECT FR_USERNAME FROM FORMA WHERE FR_KEY_ID=:P1"), {key}).toString(),
              QStringLiteral("Оксана"));
}

TEST_F(FormaTest, ADocumentOfFilesAloneOpensOnItsFilesAndOneWithGoodsOnTheGoods)
{
    const int filesOnly = saveForma(firmA, {{QStringLiteral("a.pdf"), QByteArray("%PDF")}});
    auto form = std::make_unique<TFormaForm>();
    form->OpenDocument(nullptr, filesOnly, settings);
    EXPECT_EQ(form->MainPages()->currentWidget()->objectName(), QStringLiteral("TSFiles"));
    EXPECT_EQ(form->Files()->recordCount(), 1);

    // The goods row is put straight under the same document, so between the two openings nothing
    // else differs, and the change of page can come only from it.
    exec(QStringLiteral("INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_SNAME, TT_NUMBER) VALUES (%1, "
                        "'FORMA', %2, 'Стенд', 1)")
             .arg(++nextKey)
             .arg(filesOnly));
    td1->ReadTransaction().commitRetaining();
    auto withGoods = std::make_unique<TFormaForm>();
    withGoods->OpenDocument(nullptr, filesOnly, settings);
    EXPECT_EQ(withGoods->MainPages()->currentWidget()->objectName(), QStringLiteral("TSTovar"));
    // The lower pages open on the notes.
    EXPECT_EQ(withGoods->findChild<QTabWidget*>(QStringLiteral("PCParams"))->currentWidget()->objectName(),
              QStringLiteral("TSNotes"));
}

TEST_F(FormaTest, TheResponsibleUserFollowsTheCounterparty)
{
    const int user = ++nextKey;
    insert(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME")}, {user, QStringLiteral("Іван")});
    // This counterparty carries a responsible user of its own; firmA, used further down, has none.
    const int owned = addFirm(QStringLiteral("Свій клієнт"), {QStringLiteral("F_MASTER_USER")}, {user});
    auto form = newForma();
    form->show();
    sales::EditRow(*form->Header());
    form->Header()->setValue(QStringLiteral("FR_F_ID"), owned);
    // Setting the counterparty in the header is enough: the user changes at once, before a save.
    EXPECT_EQ(form->Header()->asInteger(QStringLiteral("FR_MASTER_USER")), user);
    form->Header()->setValue(QStringLiteral("FR_F_ID"), firmA);   // a counterparty without one
    // With firmA the field returns to the current user, 7, and does not keep the user of the
    // counterparty chosen before.
    EXPECT_EQ(form->Header()->asInteger(QStringLiteral("FR_MASTER_USER")), 7);
}

TEST_F(FormaTest, CancellingTheResponsibleUsersPasswordStopsTheSave)
{
    const int other = ++nextKey;
    // The table holds the password in its scrambled form, while the answer given further down is
    // the plain text.
    insert(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_PASSWORD")},
           {other, QStringLiteral("Іван"), core::ScrambleToHex(QStringLiteral("секрет"), core::UserPasswordKey)});
    // The current user loses the administrator flag, and the setting below turns on the warning
    // about another responsible user. Both are part of the case in which the password is asked
    // for.
    exec(QStringLiteral("UPDATE USERS SET U_ADMIN=0 WHERE U_KEY_ID=7"));
    td1->ReadTransaction().commitRetaining();
    settings.setValue(QStringLiteral("Настройки: попереджати про іншого відповідального"), QStringLiteral("-1"));
    auto form = newForma(firmA);
    form->show();
    sales::EditRow(*form->Header());
    form->Header()->setValue(QStringLiteral("FR_MASTER_USER"), other);
    int asked = 0;
    // Returning false stands for Cancel. The counter shows that the question was really put, and
    // put once, so the refused save has no other cause.
    core::setQueryAnswerer([&asked](const QString&, const QString&, QString&) {
        ++asked;
        return false;   // Cancel
    });
    EXPECT_FALSE(save(*form));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(count(QStringLiteral("FORMA")), 0);
    EXPECT_TRUE(form->isVisible());
    // The right password lets it through.
    core::setQueryAnswerer([](const QString&, const QString&, QString& value) {
        // The answer goes back through the reference, and true stands for OK. The form is the one
        // that was refused before, so a cancelled question must leave it fit to be saved again.
        value = QStringLiteral("секрет");
        return true;
    });
    EXPECT_TRUE(save(*form));
    EXPECT_EQ(count(QStringLiteral("FORMA")), 1);
}

TEST_F(FormaTest, ACopyHasTwoFileRowsOfItsOwnAndTheOriginalKeepsItsTwo)
{
    const int source = saveForma(firmA, {{QStringLiteral("a.dwg"), QByteArray("A")}, {QStringLiteral("b.pdf"), QByteArray("B")}});
    auto copy = std::make_unique<TFormaForm>();
    copy->OpenDocument(nullptr, source, settings);
    // A copy is made by opening the stored document and then starting a new one from it: the
    // counterparty and the files come over, and the save gives the document another key.
    ASSERT_TRUE(copy->InitNewDocument(true));
    copy->show();
    EXPECT_EQ(copy->Header()->asInteger(QStringLiteral("FR_F_ID")), firmA);
    ASSERT_TRUE(save(*copy));
    const int copied = copy->WrittenKey();
    ASSERT_NE(copied, source);
    EXPECT_EQ(fileNames(source), (QStringList{QStringLiteral("a.dwg"), QStringLiteral("b.pdf")}));
    EXPECT_EQ(fileNames(copied), (QStringList{QStringLiteral("a.dwg"), QStringLiteral("b.pdf")}));
    // Two rows of the original and two of the copy. If the save moved the rows instead of copying
    // them, the total would be 2 and the original would have lost its files.
    EXPECT_EQ(count(QStringLiteral("TBL_FILES")), 4);
    // The copied row must carry the content too, not just the name.
    EXPECT_EQ(value(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE TF_MASTER_ID=:P1 AND TF_FILENAME='b.pdf'"),
                    {copied})
                  .toByteArray(),
              QByteArray("B"));
}

TEST_F(FormaTest, ExportedFilesGetTheirSafeNamesAndNothingIsWrittenOver)
{
    // The first name holds a folder part and a colon. The folder part is dropped and the colon
    // becomes an underscore, so the file is expected as план_1.pdf.
    const int first = saveForma(firmA, {{QStringLiteral("креслення/план:1.pdf"), QByteArray("P1")},
                                        {QStringLiteral("кошторис.ods"), QByteArray("K1")}});
    // The same file name as in the first document but with other content, so the two meet in one
    // export.
    const int second = saveForma(firmB, {{QStringLiteral("кошторис.ods"), QByteArray("K2")}});
    testsupport::TempDir dir;
    // A file left in the folder from before is replaced.
    QFile old(dir.filePath(QStringLiteral("кошторис.ods")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Documents are passed as a list of keys separated by commas, and the files of both go into
    // one folder.
    const sales::forma::ExportResult result = sales::forma::ExportFiles(
        QStringLiteral("%1,%2").arg(first).arg(second), dir.path(), sales::forma::ExportNaming::OwnName);
    EXPECT_TRUE(result.empty.isEmpty());
    // Three files are written and three lie in the folder: the one left from before has been
    // replaced and does not make a fourth.
    ASSERT_EQ(result.written.size(), 3);
    const QStringList names = folderFiles(dir.path());
    ASSERT_EQ(names.size(), 3);
    EXPECT_TRUE(names.contains(QStringLiteral("план_1.pdf"))) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("кошторис.ods")));
    EXPECT_EQ(read(dir.filePath(QStringLiteral("план_1.pdf"))), QByteArray("P1"));
    // Both estimates are there, the second under a name of its own.
    QSet<QByteArray> contents;
    for (const QString& n : names) contents.insert(read(dir.filePath(n)));
    // The contents are compared as a set, because the name given to the second estimate is not
    // fixed here. If K2 had been written over K1, or the old text had survived, the sets would
    // differ.
    EXPECT_EQ(contents, (QSet<QByteArray>{QByteArray("P1"), QByteArray("K1"), QByteArray("K2")}));
}

TEST_F(FormaTest, AFileWithoutContentIsNamedAndTheOthersAreStillExported)
{
    // The file without content stands between two good ones, so an export that stopped at it would
    // miss z.txt.
    const int key = saveForma(firmA, {{QStringLiteral("a.pdf"), QByteArray("A")},
                                      {QStringLiteral("порожній.dwg"), QByteArray()},
                                      {QStringLiteral("z.txt"), QByteArray("Z")}});
    testsupport::TempDir dir;
    const sales::forma::ExportResult result =
        sales::forma::ExportFiles(QString::number(key), dir.path(), sales::forma::ExportNaming::OwnName);
    EXPECT_EQ(result.empty, QStringList{QStringLiteral("порожній.dwg")});
    EXPECT_EQ(folderFiles(dir.path()), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("z.txt")}));
    EXPECT_TRUE(sales::forma::EmptyFilesMessage(result.empty).contains(QStringLiteral("порожній.dwg")));

    // Through the list: the folder asked for says what it is for, and the user is told.
    TListFormaForm list;
    // Names and values are again parallel: period 1, dates from 01.01.2025, and the category
    // FormaType of the same period.
    list.OpenList(QStringLiteral("Форми: 1"), QStringLiteral("Форми"),
                  {QStringLiteral("M_PERIOD_ID"), QStringLiteral("FR_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                   QStringLiteral("TP_CATEGORY")},
                  {QStringLiteral("1"), QStringLiteral("01.01.2025"), QStringLiteral("1"), QStringLiteral("FormaType")}, {},
                  {}, settings);
    testsupport::TempDir target;
    QString caption;
    // The chooser takes the place of the folder dialog: it notes the caption it was given and
    // answers with a temporary folder. TearDown removes it.
    TListFormaForm::SetFolderChooser([&](const QString& c) {
        caption = c;
        return target.path();
    });
    messages->clear();
    list.ExportFiles(false);
    EXPECT_FALSE(caption.contains(QStringLiteral("архів")));
    EXPECT_TRUE(caption.contains(QStringLiteral("експорт"))) << caption.toStdString();
    // One message for the whole export, a warning that names the empty file, while the two good
    // files have been written all the same.
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("порожній.dwg")));
    EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Warning);
    EXPECT_EQ(folderFiles(target.path()).size(), 2);
}

TEST_F(FormaTest, ExportByProjectNamesEachFileAfterItsProjectAndCounterparty)
{
    const int key = saveForma(firmA, {{QStringLiteral("план.dwg"), QByteArray("1")}, {QStringLiteral("фото.jpg"), QByteArray("2")}});
    underProject(key, QStringLiteral("17"));
    // This document has no project. Its number part stays empty, and the file name begins with the
    // underscore that would have followed the number.
    const int loose = saveForma(firmB, {{QStringLiteral("x.pdf"), QByteArray("3")}});
    testsupport::TempDir dir;
    const sales::forma::ExportResult result = sales::forma::ExportFiles(
        QStringLiteral("%1,%2").arg(key).arg(loose), dir.path(), sales::forma::ExportNaming::Project);
    ASSERT_EQ(result.written.size(), 3);
    // The counterparty's name is written in Latin letters; the next line makes sure that the
    // Cyrillic П is gone.
    const QString firm = TD1::Transliterate(QStringLiteral("Покупець"));
    EXPECT_FALSE(firm.contains(QStringLiteral("П")));
    // The expected names are project number, underscore, counterparty, extension. Both files of
    // the first document thus share one stem and differ only in .dwg and .jpg. The name made from
    // two words also goes through MakeSafeFileName.
    QStringList expected{core::MakeSafeFileName(QStringLiteral("_") + TD1::Transliterate(QStringLiteral("Другий покупець"))) +
                               QStringLiteral(".pdf"),
                           QStringLiteral("17_") + firm + QStringLiteral(".dwg"),
                           QStringLiteral("17_") + firm + QStringLiteral(".jpg")};
    // The expected list is sorted the same way as folderFiles sorts, so the order in which the
    // names are written above does not matter.
    expected.sort();
    EXPECT_EQ(folderFiles(dir.path()), expected);
}

TEST_F(FormaTest, ThePrintOfAttachmentsGoesInProjectOrderAndNamesEveryFileItCouldNotPrint)
{
    // Five files in two documents: two that can be printed, a drawing, an unknown type and an
    // empty one. The length 3 is given for дані.xyz because its content starts with a zero byte,
    // at which a plain string would end.
    const int b = saveForma(firmA, {{QStringLiteral("b.pdf"), QByteArray("%PDF-1.4 b")},
                                    {QStringLiteral("креслення.dwg"), QByteArray("DWG")},
                                    {QStringLiteral("дані.xyz"), QByteArray("\x00\x01\xff", 3)},
                                    {QStringLiteral("порожній.pdf"), QByteArray()}});
    const int a = saveForma(firmB, {{QStringLiteral("a.pdf"), QByteArray("%PDF-1.4 a")}});
    // The project numbers run against the order of creation and of the selection, so the order of
    // printing can be told apart from both.
    underProject(b, QStringLiteral("2"));
    underProject(a, QStringLiteral("1"));
    testsupport::TempDir dir;
    QStringList printed;
    // No drawing settings are passed here, so the drawing ends up among the failures. The callback
    // plays the printer: it refuses a file that has no print route and notes the names of the
    // others.
    const sales::forma::PrintResult result = sales::forma::PrintAttachments(
        QStringLiteral("%1,%2").arg(b).arg(a), QString(), dir.path(), [&printed](const QString& path, QString* error) {
            if (files::PrintRouteOf(path) == files::PrintRoute::None) return false;
            printed << QFileInfo(path).fileName();
            error->clear();
            return true;
        });
    // Project 1 first, whatever the order of the selection.
    EXPECT_EQ(printed, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    EXPECT_EQ(result.printed, 2);
    // Two printed and three failures account for all five files; nothing is dropped in silence.
    ASSERT_EQ(result.failures.size(), 3);
    const QString message = sales::forma::PrintFailuresMessage(result);
    for (const char* name : {"креслення.dwg", "дані.xyz", "порожній.pdf"})
        EXPECT_TRUE(message.contains(QString::fromUtf8(name))) << name;
    // The stored drawing is untouched.
    EXPECT_EQ(value(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE TF_FILENAME=:P1"), {QStringLiteral("креслення.dwg")})
                  .toByteArray(),
              QByteArray("DWG"));
}

TEST_F(FormaTest, DrawingsArePrintedWithTheirSignReplacedAndStayAsTheyAreStored)
{
    // The plotters are installed by the test, since here a drawing is really printed and not
    // merely reported.
    cad::InstallDrawingPlotters();
    // As at start-up: template variables take the print templates' form of a value.
    TD2::SetTemplateFieldText([](const db::Query& dataSet, const QString& column, int maxLength,
                                 const QString& lineBreak, const QString& tabText, int digits, QString& text) {
        reports::FieldToTemplateText(dataSet, column, maxLength, lineBreak, tabText, digits, text);
    });
    struct Reset {
        // The hook set above is shared by the program, so a destructor removes it. That works even
        // when a fatal check leaves the test early.
        ~Reset() { TD2::SetTemplateFieldText({}); }
    } reset;
    testsupport::TempDir work;
    const QString hall = work.filePath(QStringLiteral("hall.dxf"));
    testsupport::WriteHallDrawing(hall);
    // The bytes are kept to be compared at the end with what the table holds after the printing.
    const QByteArray drawing = read(hall);
    const int withDrawing = saveForma(firmA, {{QStringLiteral("план.dxf"), drawing}});
    const int withPdf = saveForma(firmB, {{QStringLiteral("a.pdf"), QByteArray("%PDF-1.4 a")}});
    underProject(withDrawing, QStringLiteral("15"));
    underProject(withPdf, QStringLiteral("07"));
    QStringList order;
    const QString printedDrawing = work.filePath(QStringLiteral("printed.pdf"));
    // A drawing is printed to PDF, and this chooser decides where. It notes the name proposed,
    // план.pdf, and sends the output to a known file that can be read afterwards. The print
    // callback adds to the same list, so one list shows the order of both kinds.
    printing::SetPdfTargetChooser([&](const QString& proposed) {
        order << QFileInfo(proposed).fileName();
        return printedDrawing;
    });
    // The first text is looked for in the drawing and the second put in its place. The variable in
    // it is filled from the document's project, so for number 15 the drawing should read стенд №
    // 15.
    sales::forma::DrawingPrint drawings{QStringLiteral("Вывеска"), QStringLiteral("стенд № _ПроектНомер_"),
                                        QStringLiteral("PRINT"), QStringLiteral("Ведарій CAD"),
                                        printing::PdfPrinterName()};
    // The drawing is first in the selection but belongs to project 15. Sorted by PK_NUMBER, the
    // PDF of project 07 goes before it.
    const sales::forma::PrintResult result = sales::forma::PrintAttachments(
        QStringLiteral("%1,%2").arg(withDrawing).arg(withPdf), QStringLiteral("PK_NUMBER"), work.filePath(QString()),
        [&order](const QString& path, QString*) {
            order << QFileInfo(path).fileName();
            return true;
        },
        &drawings);
    // The chooser refers to local variables, so it is taken away as soon as the printing is over.
    printing::SetPdfTargetChooser({});
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join(u'\n').toStdString();
    EXPECT_EQ(result.printed, 2);
    EXPECT_EQ(order, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("план.pdf")})) << "project 07 before 15";
    testsupport::KeepTestOutput(printedDrawing, QStringLiteral("forma/printed-drawing.pdf"));
    QProcess text;
    // The check needs the pdftotext program on the machine; the dash sends its text to standard
    // output. Without the program the text would be empty and the next check would fail.
    text.start(QStringLiteral("pdftotext"), {printedDrawing, QStringLiteral("-")});
    text.waitForFinished(60000);
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("стенд № 15"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("Вывеска"))) << printed.toStdString();
    // The replacement touches what is printed, while the stored file stays the same byte for byte.
    EXPECT_EQ(value(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE TF_FILENAME=:P1"), {QStringLiteral("план.dxf")})
                  .toByteArray(),
              drawing);

    // A drawing that cannot be printed is named with the reason.
    drawings.layout = QStringLiteral("АРКУШ");
    // The selection holds just the drawing, so no callback is given for other files. The drawing
    // is expected to have no layout of the name АРКУШ; the failure then reads as file name, colon
    // and a reason that mentions the layout.
    const sales::forma::PrintResult missing = sales::forma::PrintAttachments(
        QString::number(withDrawing), QString(), work.filePath(QString()), {}, &drawings);
    ASSERT_EQ(missing.failures.size(), 1);
    EXPECT_TRUE(missing.failures.first().startsWith(QStringLiteral("план.dxf: ")));
    EXPECT_TRUE(missing.failures.first().contains(QStringLiteral("АРКУШ"))) << missing.failures.first().toStdString();
}

TEST_F(FormaTest, TheTitleReplacementKeepsItsTextsForEachPeriod)
{
    QStringList result;
    {
        // The inner block destroys the first form before another is opened, so what the second
        // shows must have been kept outside the form.
        sales::TCadFilePrintTitleForm form;
        form.Setup(settings, &result);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Заміна тексту"));
        EXPECT_EQ(form.FindEdit->text(), QStringLiteral("Вывеска"));
        EXPECT_EQ(form.ReplaceMemo->toPlainText(), QStringLiteral("стенд № _ПроектНомер_"));
        EXPECT_EQ(form.SortFieldCB->currentText(), QStringLiteral("_ПроектНомер_"));
        // With nothing to look for the replacement cannot be started; the action comes back as
        // soon as a text is entered.
        form.FindEdit->clear();
        EXPECT_FALSE(form.RunAcadReplaceAction->isEnabled());
        form.FindEdit->setText(QStringLiteral("Назва"));
        EXPECT_TRUE(form.RunAcadReplaceAction->isEnabled());
        form.ReplaceMemo->setPlainText(QStringLiteral("стенд № \nдругий рядок"));
        // A variable dropped after "стенд" lands there, the caret in front of it.
        form.show();
        // value(0) gives null when the variable is not in the list, and the check that follows
        // then ends the test.
        form.FieldsListBox->setCurrentItem(form.FieldsListBox->findItems(QStringLiteral("_ФормаНомер_"), Qt::MatchExactly).value(0));
        ASSERT_NE(form.FieldsListBox->currentItem(), nullptr);
        QTextCursor at(form.ReplaceMemo->document());
        // Position 5 is right behind the five letters of стенд. The form is shown first so that
        // the memo has its layout, and the caret's rectangle gives the point for the drop.
        at.setPosition(5);
        const QRect caret = form.ReplaceMemo->cursorRect(at);
        form.DropFieldAt(QPoint(caret.left(), caret.center().y()));
        EXPECT_EQ(form.ReplaceMemo->toPlainText(), QStringLiteral("стенд_ФормаНомер_ № \nдругий рядок"));
        // The caret stays at 5, before the inserted variable and not behind it.
        EXPECT_EQ(form.ReplaceMemo->textCursor().position(), 5);
        // The text is put back without the variable, because this is the text that the result and
        // the next form are compared with.
        form.ReplaceMemo->setPlainText(QStringLiteral("стенд № \nдругий рядок"));
        form.RunAcadReplaceAction->trigger();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // The result has three parts in a fixed order: the text to find, the replacement with its line
    // break, and the column to sort by. The variable _ПроектНомер_ chosen in the box comes out as
    // PK_NUMBER.
    EXPECT_EQ(result, (QStringList{QStringLiteral("Назва"), QStringLiteral("стенд № \nдругий рядок"),
                                   QStringLiteral("PK_NUMBER")}));
    {
        sales::TCadFilePrintTitleForm again;
        again.Setup(settings, &result);
        EXPECT_EQ(again.FindEdit->text(), QStringLiteral("Назва"));
        EXPECT_EQ(again.ReplaceMemo->toPlainText(), QStringLiteral("стенд № \nдругий рядок"));
    }
    // A copy of the settings that differs in the period alone. The default texts return, so the
    // texts are kept by period and the entry for the first one does not leak into the second.
    core::SettingsList otherPeriod = settings;
    otherPeriod.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("2"));
    sales::TCadFilePrintTitleForm other;
    other.Setup(otherPeriod, &result);
    EXPECT_EQ(other.FindEdit->text(), QStringLiteral("Вывеска"));
    EXPECT_EQ(other.ReplaceMemo->toPlainText(), QStringLiteral("стенд № _ПроектНомер_"));

    // "Друк додатків" asks first; cancelled, nothing is printed or said.
    saveForma(firmA, {{QStringLiteral("a.pdf"), QByteArray("%PDF-1.4 a")}});
    TListFormaForm list;
    list.OpenList(QStringLiteral("Форми: 1"), QStringLiteral("Форми"),
                  {QStringLiteral("M_PERIOD_ID"), QStringLiteral("FR_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                   QStringLiteral("TP_CATEGORY")},
                  {QStringLiteral("1"), QStringLiteral("01.01.2025"), QStringLiteral("1"), QStringLiteral("FormaType")}, {},
                  {}, settings);
    QStringList asked;
    // The runner notes the title of the window that opens and closes it as if cancelled.
    core::setModalRunner([&](QDialog& dialog) {
        asked << dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    // Messages may already be there, so the number before is kept and compared with the number
    // after.
    const int said = messages->texts().size();
    list.PrintAttachments();
    core::setModalRunner({});
    EXPECT_EQ(asked, QStringList{QStringLiteral("Заміна тексту")});
    EXPECT_EQ(messages->texts().size(), said);
}

TEST_F(FormaTest, TheListShowsEachFormaOnceWithItsProjectAndItsActionsKeepDistinctKeys)
{
    // Two files here and two contracts below: a list that simply joined those tables would repeat
    // this document, up to four times.
    const int key = saveForma(firmA, {{QStringLiteral("a.pdf"), QByteArray("A")}, {QStringLiteral("b.pdf"), QByteArray("B")}},
                              QDate(2025, 3, 10), QStringLiteral("Ф-1"));
    underProject(key, QStringLiteral("П-5"));
    // A second contract over the same document does not show it twice.
    underProject(key, QStringLiteral("П-6"));
    saveForma(firmB, {}, QDate(2025, 3, 12), QStringLiteral("Ф-2"));
    TListFormaForm list;
    list.OpenList(QStringLiteral("Форми: 1"), QStringLiteral("Форми"),
                  {QStringLiteral("M_PERIOD_ID"), QStringLiteral("FR_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                   QStringLiteral("TP_CATEGORY")},
                  {QStringLiteral("1"), QStringLiteral("01.01.2025"), QStringLiteral("1"), QStringLiteral("FormaType")}, {},
                  {}, settings);
    db::Query* q = list.ListQuery();
    q->fetchAll();
    // One row per document, also for the second one, which has neither files nor a project.
    ASSERT_EQ(q->fetchedCount(), 2);
    // Newest first: Ф-2 of 12 March stands before Ф-1 of 10 March.
    EXPECT_EQ(q->fieldAt(0, q->fieldIndex(QStringLiteral("FR_NUMBER"))).asString(), QStringLiteral("Ф-2"));
    EXPECT_EQ(q->fieldAt(1, q->fieldIndex(QStringLiteral("FR_NUMBER"))).asString(), QStringLiteral("Ф-1"));
    // The two files appear as a number in the row.
    EXPECT_EQ(q->fieldAt(1, q->fieldIndex(QStringLiteral("FORMA_FILE_N"))).asInteger(), 2);
    // Of the two projects over this document the row shows П-5, the one linked first.
    EXPECT_EQ(q->fieldAt(1, q->fieldIndex(QStringLiteral("PK_NUMBER"))).asString(), QStringLiteral("П-5"));
    EXPECT_EQ(q->fieldAt(1, q->fieldIndex(QStringLiteral("FR_STATETP_SNAME"))).asString(), QStringLiteral("Нова"));
    // A column added to the list or taken out of it has to be counted here too.
    EXPECT_EQ(list.Panel()->Columns().size(), 24);

    // No two actions answer one key.
    QHash<QKeySequence, QString> keys;
    for (QAction* a : list.actions()) {
        // Actions without a key are passed over; they would otherwise all collide on the empty
        // one.
        if (a->shortcut().isEmpty()) continue;
        EXPECT_FALSE(keys.contains(a->shortcut()))
            << a->objectName().toStdString() << " and " << keys.value(a->shortcut()).toStdString();
        keys.insert(a->shortcut(), a->objectName());
    }
    // The hash also serves to look up which action owns a key, so a key moved to another action is
    // noticed.
    EXPECT_EQ(keys.value(QKeySequence(QStringLiteral("Ctrl+R"))), QStringLiteral("RefreshFormaAction"));
    EXPECT_EQ(keys.value(QKeySequence(QStringLiteral("Ctrl+E"))), QStringLiteral("ExportFormaAction"));
    EXPECT_EQ(keys.value(QKeySequence(QStringLiteral("Ctrl+Alt+E"))), QStringLiteral("GExportFileFormaAction"));
    EXPECT_EQ(list.FindAction(QStringLiteral("PrintFormaAction"))->text(), QStringLiteral("Друк форми"));
    // The enabled state is read after the actions have been brought up to date for the opened
    // list.
    list.UpdateActions();
    EXPECT_TRUE(list.FindAction(QStringLiteral("GPrintFilesFormaAction"))->isEnabled());
    EXPECT_TRUE(list.FindAction(QStringLiteral("GExportFileFormaAction"))->isEnabled());
    QAction* tables = list.FindAction(QStringLiteral("GExportTableFormaAction"));
    EXPECT_TRUE(tables->isEnabled());
    EXPECT_EQ(tables->toolTip(), QStringLiteral("Експорт таблиць з автокаду"));
}

} // namespace

namespace {

// A drawing of the program's model with the tables given as (rows, columns, texts).
QByteArray formaDrawing(const QList<std::tuple<int, int, QStringList>>& tables)
{
    auto drawing = cad::DxfDrawing::CreateNew();
    // An empty list of tables leaves a valid drawing without one, and the test below uses that for
    // its second document.
    for (const auto& [rows, columns, texts] : tables) cad::AddTable(*drawing, drawing->ModelSpace(), rows, columns, texts);
    return drawing->Serialize();
}

} // namespace

TEST_F(FormaTest, TheTablesOfTheFirstDrawingOfEachFormaGoIntoATextFile)
{
    // Just план.dxf should be read: the PDF before it is no drawing, and план2.dxf is the second
    // drawing, whose table with ні must not reach the output.
    const int withTable = saveForma(firmA, {{QStringLiteral("a.pdf"), QByteArray("%PDF")},
                                            {QStringLiteral("план.dxf"),
                                             formaDrawing({{2, 2, {QStringLiteral("Стенд"), QStringLiteral("Площа"),
                                                                   QStringLiteral("A1"), QStringLiteral("12")}}})},
                                            {QStringLiteral("план2.dxf"), formaDrawing({{1, 1, {QStringLiteral("ні")}}})}});
    // This document has a drawing but no table in it. It should still get a line, made of the file
    // name and a tab.
    const int withoutTable = saveForma(firmB, {{QStringLiteral("порожній.dxf"), formaDrawing({})}}, QDate(2025, 3, 11));
    TListFormaForm list;
    list.OpenList(QStringLiteral("Форми: 1"), QStringLiteral("Форми"),
                  {QStringLiteral("M_PERIOD_ID"), QStringLiteral("FR_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                   QStringLiteral("TP_CATEGORY")},
                  {QStringLiteral("1"), QStringLiteral("01.01.2025"), QStringLiteral("1"), QStringLiteral("FormaType")}, {},
                  {}, settings);
    // The export works on the documents selected in the list, so both are marked by their keys.
    list.Panel()->SelectByKeys(QStringLiteral("FR_KEY_ID"), QStringLiteral("%1,%2").arg(withTable).arg(withoutTable));
    QAction* action = list.findChild<QAction*>(QStringLiteral("GExportTableFormaAction"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->toolTip(), QStringLiteral("Експорт таблиць з автокаду"));
    list.UpdateActions();
    EXPECT_TRUE(action->isEnabled());

    testsupport::TempDir dir;
    const QString target = dir.filePath(QStringLiteral("таблиці.txt"));
    QString title, proposed;
    // The save dialog is answered here: its title and proposed name are noted for the checks
    // below, and the target in the temporary folder is chosen instead. Another kind of window is
    // rejected.
    core::setModalRunner([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files) return int(QDialog::Rejected);
        title = files->windowTitle();
        proposed = files->selectedFiles().value(0);
        files->selectFile(target);
        return int(QDialog::Accepted);
    });
    action->trigger();
    core::setModalRunner({});
    EXPECT_EQ(title, QStringLiteral("Запис файлу експорту"));
    // The proposed name carries today's date, passed through the same function that makes file
    // names safe.
    EXPECT_EQ(QFileInfo(proposed).fileName(),
              QStringLiteral("table_") + core::MakeSafeFileName(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))) +
                  QStringLiteral(".txt"));
    // A drawing without tables is not an error, so the user is told nothing.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    testsupport::KeepTestOutput(target, QStringLiteral("forma/export_tables.txt"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is written in the ANSI code page with Windows line ends, and it has to be decoded
    // so before the Ukrainian texts can be compared.
    const QStringList lines = platform::DecodeText(file.readAll(), platform::CodePage::Ansi).split(QStringLiteral("\r\n"));
    // Both lines end with a line break, so splitting gives a third, empty piece.
    ASSERT_EQ(lines.size(), 3) << "two lines, each ended";
    // The drawings are named as the forms keep them, not by the private copies read and removed.
    EXPECT_EQ(lines.at(0), QStringLiteral("план.dxf\tСтенд\tA1\tПлоща\t12"));
    EXPECT_EQ(lines.at(1), QStringLiteral("порожній.dxf\t"));
    EXPECT_TRUE(lines.at(2).isEmpty());
}
