// "Друк документів" behind the print entry, over a real database and a real headless
// LibreOffice: which templates and printers it offers, what it says when it cannot print,
// and what printing to the PDF printer makes of an invoice and of a report template.
#include "PrintFixture.h"

#include "core/data/TableDict.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/Query.h"
#include "platform/office/OfficeProcess.h"
#include "platform/print/Printers.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "reports/excel/DatasetExport.h"
#include "reports/print/PrintOleForm.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <locale.h>

using testsupport::PrintTest;

namespace {

// Most Cyrillic text here sits in plain char literals and tables of const char*, so it passes
// through this explicit UTF-8 decoding before it is compared with a QString or handed to the
// program.
QString ptd(const char* text) { return QString::fromUtf8(text); }

// Walks the dialog's own query, not a copy, so the names come in the order the dialog holds them.
// The record number is put back afterwards: the current record is the chosen template, and without
// the restore the walk would leave the query at its end.
QStringList templateNames(TPrintOleForm& form)
{
    QStringList names;
    db::Query* q = form.TemplateQuery();
    const int at = q->recNo();
    for (q->first(); !q->eof(); q->next()) names << q->field(QStringLiteral("SH_NAME")).asString();
    q->setRecNo(at);
    return names;
}

// Reads the visible rows from top to bottom, so a placeholder row shown in place of printers is
// returned like any other name.
QStringList printerNames(TPrintOleForm& form)
{
    QStringList names;
    for (int i = 0; i < form.PrintersListBox()->count(); ++i) names << form.PrintersListBox()->item(i)->text();
    return names;
}

// Adds to the print fixture the one call that most tests share: printing the invoice kInvoice
// through the dialog, with the test's own steps run while the dialog is open.
class PrintDialog : public PrintTest {
protected:
    // Runs work on the open dialog and then accepts it. The handler is registered before
    // PrintDocument, since the dialog opens inside that call. An ASSERT that fails within work
    // returns from that lambda only, so the test goes on after printInvoice and has to check the
    // outcome there as well.
    void printInvoice(std::function<void(TPrintOleForm&)> work)
    {
        // The static_cast checks nothing at run time, so the object name given here must belong to
        // a TPrintOleForm.
        answerModal(QStringLiteral("PrintOleForm"), [work](QDialog& dialog) {
            work(static_cast<TPrintOleForm&>(dialog));
            return int(QDialog::Accepted);
        });
        // The two closing flags choose the direct mode and closing after it. With both false the
        // dialog is shown and waits for the user's steps, which is what the handler above needs.
        td1->PrintDocument(QStringLiteral("SCHET"), InvoicePrintSql(), ptd("Рахунок_12-3"), QStringLiteral("S_KEY_ID"),
                           kInvoice, settings, QString(), false, false);
    }
    // Templates are tied to a document by the caption of its table, not by the table's name, so
    // each template meant for the invoice is added with this text.
    QString invoiceKind() const { return core::TableCaption(QStringLiteral("SCHET")); }
};

} // namespace

// Seven templates are added and three must be offered. The other firm's, the switched-off, the
// main one and the one of another document stay out, each differing from the offered ones in a
// single respect.
TEST_F(PrintDialog, OffersTheTemplatesOfTheFirmAndPeriodAndThePrinters)
{
    const QString kind = invoiceKind();
    // The content "x" is enough here because this test never prints or previews. The first letters
    // of the names show the order: Б, В and А are added in that sequence and must be listed as А,
    // Б, В.
    addTemplate(ptd("Б рахунок фірми"), kind, ptd("b.xls"), "x", 101);
    const int chosen = addTemplate(ptd("В рахунок, вибраний у документі"), kind, ptd("c.xls"), "x", 101);
    addTemplate(ptd("А рахунок періоду"), kind, ptd("a.xls"), "x", 0, 1);
    addTemplate(ptd("Г іншої фірми"), kind, ptd("d.xls"), "x", 102);
    addTemplate(ptd("Д вимкнений"), kind, ptd("e.xls"), "x", 101, 0, 0, -1);
    addTemplate(ptd("Е головний"), kind, ptd("f.xls"), "x", 101, 0, -1);
    addTemplate(ptd("Ж акт"), core::TableCaption(QStringLiteral("ACT")), ptd("g.xls"), "x", 101);
    // The invoice points at the template that is listed third, so finding it focused cannot be
    // mistaken for a dialog that simply stands on its first row.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE SCHET SET S_SHABLON_ID=:K WHERE S_KEY_ID=:S"), {QStringLiteral("K"), QStringLiteral("S")},
                           {chosen, kInvoice}, false);
    });
    // Set inside the handler and checked after it. If the dialog never opened, none of the
    // expectations in the handler would run, and without this flag the test would still pass.
    bool seen = false;
    printInvoice([&](TPrintOleForm& form) {
        seen = true;
        EXPECT_EQ(form.windowTitle(), ptd("Друк документів"));
        // The pages speak the program's language.
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->tabText(0), ptd("Друк та огляд документів"));
        EXPECT_EQ(pages->tabText(1), ptd("Журнал"));
        EXPECT_EQ(templateNames(form), (QStringList{ptd("А рахунок періоду"), ptd("Б рахунок фірми"),
                                                    ptd("В рахунок, вибраний у документі")}));
        // This reads the current record right after templateNames has walked the same query, so it
        // relies on that helper putting the position back.
        EXPECT_EQ(form.TemplateQuery()->field(QStringLiteral("SH_KEY_ID")).asInteger(), chosen)
            << "the document's own template is focused";
        EXPECT_EQ(printerNames(form), (QStringList{ptd("Офіс"), printing::PdfPrinterName()}));
        EXPECT_EQ(form.SelectedPrinter(), ptd("Офіс"));
        EXPECT_TRUE(form.PdfCB()->isEnabled());
        // Puts the selection on the ordinary printer first, so the two clicks that follow are seen
        // to go to the PDF printer and back from a known start.
        form.PrintersListBox()->setCurrentRow(0);
        form.PdfCB()->click();
        EXPECT_EQ(form.SelectedPrinter(), printing::PdfPrinterName());
        form.PdfCB()->click();
        EXPECT_EQ(form.SelectedPrinter(), ptd("Офіс")) << "clearing the box goes back to the system's printer";
        EXPECT_TRUE(form.PrintAction()->isEnabled());
        EXPECT_TRUE(form.PreviewAction()->isEnabled());
        EXPECT_TRUE(form.EditShablonAction()->isEnabled());
        EXPECT_TRUE(form.MsgLabel()->isHidden());
        EXPECT_EQ(reports::OpenPrintOleForm(), &form);
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(reports::OpenPrintOleForm(), nullptr) << "the reference goes when the dialog closes";
}

// Each case takes away the printers, the templates or both. When both are missing the message
// speaks of the templates, so the last two cases expect the same text.
TEST_F(PrintDialog, SaysWhyItCannotPrint)
{
    const struct {
        bool printers, templates;
        const char* message;
    } cases[] = {
        {false, true, "Друк недоступний, так як відсутні принтери"},
        {true, false, "Друк недоступний, так як немає доступних шаблонів"},
        {false, false, "Друк недоступний, так як немає доступних шаблонів"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The cases share one database, so the template of the case before must go, or a case
        // without templates would still find one.
        td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON"), {}, {}, false); });
        if (c.templates) addTemplate(ptd("Рахунок"), invoiceKind(), ptd("r.xls"), "x", 101);
        // Replaces the printer list with either one ordinary printer, which is also the default,
        // or none. Neither list holds the PDF printer, so the PDF box must be off in all three
        // cases.
        printing::SetPrinterSource([&c] {
            return c.printers ? printing::PrinterList{{ptd("Офіс")}, ptd("Офіс")} : printing::PrinterList{};
        });
        bool seen = false;
        printInvoice([&](TPrintOleForm& form) {
            seen = true;
            // With no printers the list is not left empty: it holds one row saying so, and that
            // row must not be taken for a printer.
            if (!c.printers) {
                EXPECT_EQ(printerNames(form), QStringList{ptd("принтер відсутній")});
                EXPECT_FALSE(form.PdfCB()->isEnabled());
            } else {
                EXPECT_FALSE(form.PdfCB()->isEnabled()) << "no PDF printer among the printers";
            }
            EXPECT_FALSE(form.PrintAction()->isEnabled());
            EXPECT_FALSE(form.PreviewAction()->isEnabled());
            EXPECT_EQ(form.MsgLabel()->text(), ptd(c.message));
            EXPECT_FALSE(form.MsgLabel()->isHidden());
        });
        EXPECT_TRUE(seen);
    }
}

// Follows one invoice through the whole path: the template is filled, turned into a PDF, offered
// under a file name, and a copy is stored with the document.
TEST_F(PrintDialog, PrintingAnInvoiceToPdfGivesItsNumberCounterpartyLinesAndSumInWords)
{
    addTemplate(ptd("Рахунок Excel"), invoiceKind(), ptd("Счет.xls"), deliveredFile(QStringLiteral("10"), ptd("Счет.xls")), 101);
    printInvoice([&](TPrintOleForm& form) {
        // A click toggles the box, so this selects the PDF printer only because the box starts
        // unchecked in a new dialog.
        form.PdfCB()->click();
        form.PrintAction()->trigger();
        // The print runs to its end inside trigger(), so the state and the log can be read at once
        // without waiting for events.
        EXPECT_FALSE(form.Busy());
        EXPECT_TRUE(form.Log().contains(ptd("Excel: Друк файлу"))) << form.Log().join(u'\n').toStdString();
    });
    // Checked before the file: if the print failed with a message, the test stops here and shows
    // that message instead of a bare missing PDF.
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_TRUE(QFileInfo::exists(pdfTarget));
    ASSERT_EQ(pdfProposed.size(), 1);
    EXPECT_TRUE(pdfProposed[0].endsWith(ptd("Рахунок_12-3.pdf"))) << pdfProposed[0].toStdString();
    // Text taken from a PDF has line breaks and wide gaps where the page has them. simplified()
    // makes each run of white space one space, so phrases of several words can be found.
    const QString text = pdfText(pdfTarget).simplified();
    for (const char* part : {"Рах_12/3", "ТОВ \"Покупець і Син\"", "Фарба біла", "Папір офісний А4", "Ручка синя",
                             "Рахунок-фактура", "тисяча двісті тридцять чотири гривні 56 копійок", "Разом без ПДВ", "ПДВ"})
        EXPECT_TRUE(text.contains(ptd(part))) << part << "\n--- in ---\n" << text.toStdString();
    EXPECT_FALSE(text.contains(ptd("NNN"))) << "the model row is gone";
    EXPECT_FALSE(text.contains(ptd("_Товар"))) << text.toStdString();
    // The printed copy is kept with the document.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE='SCHET' AND TF_MASTER_ID=:P1"),
                    {kInvoice})
                  .toInt(),
              1);
}

// On a fresh computer LANG=uk_UA.UTF-8 often names a locale that was never generated: the
// invoice is printed to PDF all the same through its template of a Cyrillic name.
TEST_F(PrintDialog, AnInvoicePrintsToPdfUnderALocaleTheComputerDoesNotHave)
{
    // Looks for a locale name the computer really lacks. Where uk_UA.UTF-8 was generated,
    // newlocale succeeds, the object is freed and the made-up zz_ZZ name is tried; where it was
    // not, the first name is kept.
    QByteArray missing;
    for (const char* name : {"uk_UA.UTF-8", "zz_ZZ.UTF-8"}) {
        const locale_t loc = ::newlocale(LC_ALL_MASK, name, locale_t(nullptr));
        if (loc) {
            ::freelocale(loc);
            continue;
        }
        missing = name;
        break;
    }
    ASSERT_FALSE(missing.isEmpty());
    addTemplate(ptd("Рахунок Excel"), invoiceKind(), ptd("Счет.xls"), deliveredFile(QStringLiteral("10"), ptd("Счет.xls")), 101);
    QHash<QByteArray, QByteArray> saved;
    // qgetenv gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing. The restore below depends on that difference to unset the first and write
    // back the second.
    for (const char* name : {"LANG", "LC_ALL"}) saved.insert(name, qgetenv(name));
    // The guard is in place before the environment is changed, so an ASSERT that leaves the test
    // early restores it too. It also stops the office, since one started under the missing locale
    // would otherwise serve the tests that follow.
    const auto restore = qScopeGuard([&] {
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            if (it.value().isNull()) qunsetenv(it.key().constData());
            else qputenv(it.key().constData(), it.value());
        office::OfficeProcess::instance().stop();
    });
    // LC_ALL overrides LANG where it is set, so both get the missing name; changing LANG alone
    // could have no effect.
    qputenv("LANG", missing);
    qputenv("LC_ALL", missing);
    // A process takes its environment when it starts. An office left running from an earlier test
    // would still have the old locale, so it is stopped and the print has to start a new one.
    office::OfficeProcess::instance().stop();
    printInvoice([&](TPrintOleForm& form) {
        form.PdfCB()->click();
        form.PrintAction()->trigger();
    });
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_TRUE(QFileInfo::exists(pdfTarget));
    const QString text = pdfText(pdfTarget).simplified();
    for (const char* part : {"Рах_12/3", "ТОВ \"Покупець і Син\"", "Фарба біла", "Папір офісний А4"})
        EXPECT_TRUE(text.contains(ptd(part))) << part << "\n--- in ---\n" << text.toStdString();
    testsupport::KeepTestOutput(pdfTarget, ptd("Рахунок_без_локалі.pdf"));
}

// Every delivered invoice template names both parties in full, whichever office program
// fills it: a placeholder left in a table cell of several paragraphs is a template unfilled.
TEST_F(PrintDialog, EveryDeliveredInvoiceTemplateNamesBothPartiesAndLeavesNoPlaceholder)
{
    // Gives the firm a known value in M_BUCH, which the Word case below then looks for in the
    // printed text.
    td1->RunWrite([this] {
        td1->ExecSqlParams(ptd("UPDATE MY_FIRM SET M_BUCH='Коваленко Ольга' WHERE M_KEY_ID=101"), {}, {}, false);
    });
    // Holds only what differs between the templates. The short Счет_мини.xls is asked for the two
    // names and not for the codes; what all three must print is added in the loop.
    const struct {
        const char* file;
        QList<const char*> parts;
    } cases[] = {
        {"Счет.xls", {"ТОВ \"Альфа\"", "12345678", "ТОВ \"Покупець і Син\"", "87654321"}},
        // The Word invoice begins with the table of the parties.
        {"Счет.doc", {"ТОВ \"Альфа\"", "12345678", "ТОВ \"Покупець і Син\"", "87654321", "Коваленко Ольга"}},
        {"Счет_мини.xls", {"ТОВ \"Альфа\"", "ТОВ \"Покупець і Син\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        td1->RunWrite([this] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON"), {}, {}, false); });
        addTemplate(ptd(c.file), invoiceKind(), ptd(c.file), deliveredFile(QStringLiteral("10"), ptd(c.file)), 101);
        // The target path is the same in each round. Without the removal a PDF from the round
        // before would satisfy the existence check and be read as this template's result.
        QFile::remove(pdfTarget);
        printInvoice([&](TPrintOleForm& form) {
            form.PdfCB()->click();
            form.PrintAction()->trigger();
        });
        ASSERT_EQ(messages->texts(), QStringList());
        ASSERT_TRUE(QFileInfo::exists(pdfTarget));
        const QString text = pdfText(pdfTarget).simplified();
        // The case is const, so the common parts are appended to a copy of its list.
        QList<const char*> parts = c.parts;
        parts << "Рах_12/3" << "Фарба біла" << "тисяча двісті тридцять чотири гривні 56 копійок";
        for (const char* part : parts)
            EXPECT_TRUE(text.contains(ptd(part))) << part << "\n--- in ---\n" << text.toStdString();
        // Finds an underscore, then one or more characters that are neither underscore nor space,
        // then another underscore. A leftover _СчетНомер_ matches, while the number Рах_12/3
        // followed by a space does not, as its single underscore is never closed.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("_[^_ ]+_")))) << text.toStdString();
    }
}

// The PDF printer proposes the user's documents folder, never the temporary one the
// copy was made in, and a document without a file name of its own the template's name.
TEST_F(PrintDialog, ThePdfIsProposedInTheDocumentsFolderUnderTheDocumentsOrTheTemplatesName)
{
    addTemplate(ptd("Рахунок Excel"), invoiceKind(), ptd("Счет.xls"), deliveredFile(QStringLiteral("10"), ptd("Счет.xls")), 101);
    // Works out the expected folder: the user's documents folder if the system names one and it
    // exists, otherwise the home folder, as on a build machine without a documents folder.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QDir(documents).exists()) documents = QDir::homePath();
    for (const char* fileName : {"Рахунок_12-3", ""}) {
        SCOPED_TRACE(fileName);
        pdfProposed.clear();
        // Calls PrintDocument directly because printInvoice always passes the same file name, and
        // the file name is what changes here.
        answerModal(QStringLiteral("PrintOleForm"), [](QDialog& dialog) {
            auto& form = static_cast<TPrintOleForm&>(dialog);
            form.PdfCB()->click();
            form.PrintAction()->trigger();
            return int(QDialog::Accepted);
        });
        td1->PrintDocument(QStringLiteral("SCHET"), InvoicePrintSql(), ptd(fileName), QStringLiteral("S_KEY_ID"),
                           kInvoice, settings, QString(), false, false);
        ASSERT_EQ(messages->texts(), QStringList());
        ASSERT_EQ(pdfProposed.size(), 1);
        const QFileInfo proposed(pdfProposed[0]);
        EXPECT_EQ(proposed.absolutePath(), QDir(documents).absolutePath());
        // The fallback is the name the template has in the list, Рахунок Excel, and not the name
        // of its stored file, Счет.xls.
        EXPECT_EQ(proposed.fileName(), *fileName ? ptd("Рахунок_12-3.pdf") : ptd("Рахунок Excel.pdf"));
    }
}

// The office dies while the user picks the PDF file (after the PDF was made): the user
// learns that the document was printed and where its copy is, never that it was not
// made; the dialog is ready for the next print, which starts the office again.
TEST_F(PrintDialog, AnOfficeThatDiesAfterThePdfWasMadeIsReportedAsSuchAndTheDialogStaysReady)
{
    addTemplate(ptd("Рахунок Excel"), invoiceKind(), ptd("Счет.xls"), deliveredFile(QStringLiteral("10"), ptd("Счет.xls")), 101);
    office::OfficeProcess& process = office::OfficeProcess::instance();
    // The chooser is called between making the PDF and delivering it, which is the moment the test
    // needs. A negative number makes kill() signal a whole process group, so child processes die
    // too. The check for a positive group matters: with zero, kill() would signal the test's own
    // group.
    printing::SetPdfTargetChooser([&](const QString&) {
        if (process.processGroup() > 0) ::kill(-pid_t(process.processGroup()), SIGKILL);
        return pdfTarget;
    });
    printInvoice([&](TPrintOleForm& form) {
        form.PdfCB()->click();
        form.PrintAction()->trigger();
        ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'\n').toStdString();
        const QString text = messages->texts().constFirst();
        EXPECT_TRUE(text.contains(ptd("Документ надруковано"))) << text.toStdString();
        EXPECT_TRUE(text.contains(ptd("Рахунок_12-3.xls"))) << text.toStdString();
        EXPECT_FALSE(text.contains(ptd("не створено"))) << text.toStdString();
        // The office is already dead at this point, so the PDF delivered to the chosen path must
        // not depend on it any more.
        EXPECT_TRUE(pdfText(pdfTarget).contains(ptd("Рах_12/3")));
        EXPECT_FALSE(form.Busy());
        EXPECT_TRUE(form.PrintAction()->isEnabled());

        // Taken after the office was killed, so the next print must raise the count by exactly
        // one.
        const int starts = process.startCount();
        QFile::remove(pdfTarget);
        // Puts in a chooser that only answers. The first one would kill the newly started office
        // again during the second print.
        printing::SetPdfTargetChooser([&](const QString&) { return pdfTarget; });
        form.PrintAction()->trigger();
        EXPECT_EQ(process.startCount(), starts + 1);
        EXPECT_TRUE(QFileInfo::exists(pdfTarget));
    });
    // Still the single message of the first print: the second one must succeed silently.
    EXPECT_EQ(messages->texts().size(), 1) << messages->texts().join(u'\n').toStdString();
    // Two prints of the same invoice leave one stored copy, not two.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE='SCHET' AND TF_MASTER_ID=:P1"),
                    {kInvoice})
                  .toInt(),
              1);
}

// The delivered templates with goods lines, filled and printed to PDF, leave the office
// alive while the user picks the file (the office meanwhile does its idle work).
TEST_F(PrintDialog, TheOfficeLivesWhileTheUserPicksThePdfFileOfADeliveredTemplate)
{
    office::OfficeProcess& process = office::OfficeProcess::instance();
    for (const char* file : {"Счет.xls", "Вх_акт.xls", "Акт_списание.xls", "Ввод_остатков.xls", "Счет.doc"}) {
        SCOPED_TRACE(file);
        td1->RunWrite([this] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON"), {}, {}, false); });
        // Templates of other documents are registered under the invoice's caption, which is all
        // the dialog needs to offer them, so one invoice can drive them all.
        addTemplate(ptd(file), invoiceKind(), ptd(file), deliveredFile(QStringLiteral("10"), ptd(file)), 101);
        QFile::remove(pdfTarget);
        int starts = 0;
        // Set again in each round because it writes this round's starts. The count is taken here
        // and not before the print, since the print itself may have to start the office.
        printing::SetPdfTargetChooser([&](const QString&) {
            starts = process.startCount();
            process.settle();
            return pdfTarget;
        });
        printInvoice([&](TPrintOleForm& form) {
            form.PdfCB()->click();
            form.PrintAction()->trigger();
        });
        // An expectation and not an assertion, so the remaining templates are still tried after a
        // failure; the messages are cleared so that one template's message is not counted against
        // the next.
        EXPECT_EQ(messages->texts(), QStringList());
        messages->clear();
        EXPECT_TRUE(QFileInfo::exists(pdfTarget));
        EXPECT_TRUE(process.isRunning());
        // isRunning() alone would miss an office that died and was started again. An unchanged
        // start count shows it is the same one as when the file was being picked.
        EXPECT_EQ(process.startCount(), starts);
    }
}

// A cell that holds one amount becomes a number when it is filled; the delivered
// templates print it with its decimals (prices and quantities with at least two).
TEST_F(PrintDialog, TheDeliveredSpreadsheetTemplatesPrintAmountsWithTheirDecimals)
{
    for (const char* file : {"Счет.xls", "Вх_акт.xls", "Акт_списание.xls", "Ввод_остатков.xls"}) {
        SCOPED_TRACE(file);
        td1->RunWrite([this] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON"), {}, {}, false); });
        addTemplate(ptd(file), invoiceKind(), ptd(file), deliveredFile(QStringLiteral("10"), ptd(file)), 101);
        QFile::remove(pdfTarget);
        printInvoice([&](TPrintOleForm& form) {
            form.PdfCB()->click();
            form.PrintAction()->trigger();
        });
        ASSERT_EQ(messages->texts(), QStringList());
        // Joining the columns with single spaces lets "10,00 12,50" be found as a quantity next to
        // its price. The expected 0,125 keeps its third decimal, so two decimals are a minimum and
        // not a rounding.
        const QString text = pdfText(pdfTarget).simplified();
        // Paint: 10 at 12.5 makes 125; paper: 2 at 0.125; pens: 1.5 at 100.
        for (const char* part : {"10,00 12,50", "0,125", "1,50 100,00", "125,00", "150,00"})
            EXPECT_TRUE(text.contains(ptd(part))) << part << "\n--- in ---\n" << text.toStdString();
    }
}

TEST_F(PrintDialog, ACancelledPdfFileLeavesTheDialogReady)
{
    addTemplate(ptd("Рахунок Excel"), invoiceKind(), ptd("Счет.xls"), deliveredFile(QStringLiteral("00"), ptd("Счет.xls")), 101);
    // The fixture's chooser answers with pdfTarget, so clearing it plays a user who closes the
    // file dialog without picking anything.
    pdfTarget.clear();
    printInvoice([&](TPrintOleForm& form) {
        form.PdfCB()->click();
        form.PrintAction()->trigger();
        EXPECT_FALSE(form.Busy());
        EXPECT_TRUE(form.PrintAction()->isEnabled());
    });
    EXPECT_EQ(messages->texts(), QStringList()) << "a cancel is not an error";
}

// Takes the other printing path, a report template instead of an office one, and runs preview and
// print from the same open dialog.
TEST_F(PrintDialog, AReportTemplatePrintsToPdfAndPreviews)
{
    addTemplate(ptd("Картка фірми"), core::TableCaption(QStringLiteral("FIRM")), ptd("_Фирма_подробно.frf"),
                deliveredFile(QStringLiteral("report"), ptd("_Фирма_подробно.frf")), 0);
    // The query is limited to firm 501, the same key that is passed to PrintDocument below.
    const QString sql = QStringLiteral(
        "SELECT F.*, U.*, TP.*  FROM FIRM_VIEW F  LEFT JOIN USERS U ON (U.U_KEY_ID= F.F_MASTER_USER)  LEFT JOIN TYPES TP ON "
        "(TP.TP_VALUE_INTEGER= F.F_TYPE)  WHERE F.F_KEY_ID IN (501)  ORDER BY F_SNAME, F_KEY_ID");
    // The detail query of the report. Its parameter :F_KEY_ID bears the name of the master query's
    // key field, which links the contacts to the firm being printed.
    const QString contacts =
        QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE FC_F_ID=:F_KEY_ID ORDER BY FC_MAIN_CONTACT, FC_CONTACT, FC_KEY_ID");
    int pages = 0;
    QString previewText;
    // Registered before the print dialog's own handler, because the preview opens from inside that
    // dialog. The text is copied while the preview is open, so it is what was previewed and not
    // what the later print prepares.
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog& dialog) {
        pages = static_cast<report::TfrPreviewForm&>(dialog).PageCount();
        previewText = td1->Report().Prepared().Text();
        return int(QDialog::Rejected);
    });
    answerModal(QStringLiteral("PrintOleForm"), [&](QDialog& dialog) {
        auto& form = static_cast<TPrintOleForm&>(dialog);
        form.PreviewAction()->trigger();
        form.PdfCB()->click();
        form.PrintAction()->trigger();
        return int(QDialog::Accepted);
    });
    td1->PrintDocument(QStringLiteral("FIRM"), sql, core::TableCaption(QStringLiteral("FIRM")), QStringLiteral("F_KEY_ID"),
                       501, settings, QString(), false, false, contacts);
    ASSERT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(previewText.contains(ptd("ТОВ \"Покупець і Син\""))) << previewText.toStdString();
    ASSERT_TRUE(QFileInfo::exists(pdfTarget));
    const QString text = pdfText(pdfTarget);
    for (const char* part : {"Картка фірми", "ТОВ \"Покупець і Син\"", "87654321", "Петренко Марія", "+380 44 123 45 67"})
        EXPECT_TRUE(text.contains(ptd(part))) << part << "\n--- in ---\n" << text.toStdString();
}

// A template that fails is told by name; the dialog stays ready: the buttons are on at
// once, and another template chosen in the list prints in the same dialog.
TEST_F(PrintDialog, AFailedTemplateIsToldByNameAndTheDialogPrintsAnotherAfterIt)
{
    // The content of old.frf holds zero bytes, so its length is given explicitly; without it
    // QByteArray would stop at the first zero.
    const struct {
        const char* file;
        QByteArray content;
        const char* message;
    } cases[] = {
        {"old.frf", QByteArray("\x17\0\0\0FR\x02\xff", 9), "Непідтримуваний формат шаблону звіту \"old.frf\""},
        // A text document under a spreadsheet's name.
        {"Рахунок.xls", deliveredFile(QStringLiteral("10"), ptd("Счет.doc")),
         "Шаблон \"Рахунок.xls\" не можна використати: це документ Word, а не книга Excel. Документ не надруковано."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        td1->RunWrite([this] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON"), {}, {}, false); });
        messages->clear();
        QFile::remove(pdfTarget);
        addTemplate(ptd("А зіпсований"), invoiceKind(), ptd(c.file), c.content, 101);
        // The names fix the order in the list: the broken А template comes first and is focused on
        // opening, the good Б one is in row 1, where the grid selection below expects it.
        const int good = addTemplate(ptd("Б рахунок Excel"), invoiceKind(), ptd("Счет.xls"),
                                     deliveredFile(QStringLiteral("10"), ptd("Счет.xls")), 101);
        printInvoice([&](TPrintOleForm& form) {
            // This test works through the buttons, as a user does, so the window is shown and
            // events are processed for the buttons to reflect the real state.
            form.show();
            QCoreApplication::processEvents();
            auto* printBtn = form.findChild<QPushButton*>(QStringLiteral("PrintBtn"));
            auto* previewBtn = form.findChild<QPushButton*>(QStringLiteral("PreviewBtn"));
            ASSERT_NE(printBtn, nullptr);
            ASSERT_NE(previewBtn, nullptr);
            for (QPushButton* failing : {previewBtn, printBtn}) {
                SCOPED_TRACE(failing->objectName().toStdString());
                // On the second pass this also shows that the failed preview did not move the
                // focus to another template, so the print fails on the same one.
                ASSERT_EQ(form.TemplateQuery()->field(QStringLiteral("SH_FILENAME")).asString(), ptd(c.file));
                failing->click();
                QCoreApplication::processEvents();
                EXPECT_FALSE(form.Busy());
                EXPECT_TRUE(form.PrintAction()->isEnabled());
                EXPECT_TRUE(form.PreviewAction()->isEnabled());
                EXPECT_TRUE(printBtn->isEnabled());
                EXPECT_TRUE(previewBtn->isEnabled());
            }
            // The user picks the other template in the list and prints it to PDF.
            QTableView* grid = form.Panel()->Grid();
            ASSERT_NE(grid, nullptr);
            grid->setCurrentIndex(grid->model()->index(1, 0));
            QCoreApplication::processEvents();
            // Selecting a row in the grid must move the query as well, since the query's current
            // record is the template that gets printed.
            ASSERT_EQ(form.TemplateQuery()->field(QStringLiteral("SH_KEY_ID")).asInteger(), good);
            EXPECT_TRUE(printBtn->isEnabled());
            // Clearing the box first makes the click end in the checked state whatever it was
            // before. A real click is used because setChecked does not emit clicked().
            form.PdfCB()->setChecked(false);
            form.PdfCB()->click();
            printBtn->click();
            EXPECT_FALSE(form.Busy());
            EXPECT_TRUE(printBtn->isEnabled());
        });
        // One message from the failed preview and one from the failed print; the good template
        // adds none.
        ASSERT_EQ(messages->texts().size(), 2) << messages->texts().join(u'\n').toStdString();
        for (const QString& text : messages->texts())
            EXPECT_TRUE(text.startsWith(ptd(c.message))) << text.toStdString();
        ASSERT_TRUE(QFileInfo::exists(pdfTarget));
        EXPECT_TRUE(pdfText(pdfTarget).contains(ptd("Рах_12/3")));
    }
}

// A text file saved under a template's name, or a workbook cut short, is refused by name
// and why before the office opens it: nothing is printed, shown or stored, and the office
// is not even started.
TEST_F(PrintDialog, ATextFileOrACutWorkbookAsTemplateIsRefusedByNameBeforeAnythingPrints)
{
    // A valid delivered workbook, from which the second case keeps only the first half of the
    // bytes.
    const QByteArray book = deliveredFile(QStringLiteral("10"), ptd("Счет.xls"));
    const struct {
        const char* file;
        QByteArray content;
        const char* message;
    } cases[] = {
        {"Рахунок.xls", "This is not a spreadsheet\r\n",
         "Шаблон \"Рахунок.xls\" не можна використати: це звичайний текстовий файл, а не книга Excel. Документ не "
         "надруковано."},
        {"Рахунок_обрізаний.xls", book.left(book.size() / 2),
         "Шаблон \"Рахунок_обрізаний.xls\" не можна використати: файл обрізаний або пошкоджений: частини даних, "
         "оголошених у ньому самому, у файлі немає. Документ не надруковано."},
        {"Рахунок.doc", "Рахунок № _СчетНомер_\r\n",
         "Шаблон \"Рахунок.doc\" не можна використати: це звичайний текстовий файл, а не документ Word. Документ не "
         "надруковано."},
    };
    office::OfficeProcess& process = office::OfficeProcess::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        td1->RunWrite([this] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON"), {}, {}, false); });
        addTemplate(ptd("Рахунок"), invoiceKind(), ptd(c.file), c.content, 101);
        // The office is stopped before the print, so finding it not running afterwards proves that
        // the refusal came without starting it.
        process.stop();
        messages->clear();
        pdfProposed.clear();
        QFile::remove(pdfTarget);
        // The log is copied out of the handler because the dialog no longer exists once
        // printInvoice returns.
        QStringList log;
        printInvoice([&](TPrintOleForm& form) {
            form.PdfCB()->setChecked(false);
            form.PdfCB()->click();
            form.PrintAction()->trigger();
            form.PreviewAction()->trigger();
            log = form.Log();
            EXPECT_TRUE(form.PrintAction()->isEnabled());
        });
        // Print and preview each refuse the template, with the same wording, so the text appears
        // twice.
        EXPECT_EQ(messages->texts(), (QStringList{ptd(c.message), ptd(c.message)}));
        EXPECT_FALSE(process.isRunning());
        EXPECT_TRUE(pdfProposed.isEmpty()) << pdfProposed.join(u'|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdfTarget));
        // Counts the stored files of all invoices, not only this one, so a copy kept under another
        // key would be noticed too.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE='SCHET'")).toInt(), 0);
        EXPECT_TRUE(log.join(u'\n').contains(ptd("Шаблон відхилено: "))) << log.join(u'\n').toStdString();
    }
}

// A report exported over a spreadsheet template checks the template the same way: a
// text file named .xls makes no workbook and says why.
TEST_F(PrintDialog, AReportOverATextFileNamedAsAWorkbookMakesNothingAndSaysWhy)
{
    const int tpl = addTemplate(ptd("Реєстр"), invoiceKind(), ptd("Реєстр.xls"), "This is not a spreadsheet\r\n", 101);
    auto rows = td1->NewQuery();
    rows->setSql(QStringLiteral("SELECT S_KEY_ID, S_NUMBER FROM SCHET"));
    rows->open();
    // The rows must exist, or the empty result below could come from an empty query and not from
    // the refused template.
    ASSERT_FALSE(rows->isEmpty());
    reports::ExcelExportArgs args;
    args.Title = ptd("Реєстр рахунків");
    // The two lists run in parallel: the caption at each position belongs to the field at the same
    // position, so S_KEY_ID is headed Код and S_NUMBER Номер.
    args.ValueFields = {QStringLiteral("S_KEY_ID"), QStringLiteral("S_NUMBER")};
    args.ValueCaptions = {ptd("Код"), ptd("Номер")};
    args.TemplateKey = tpl;
    args.Settings = &settings;
    office::OfficeProcess::instance().stop();
    messages->clear();
    // A refused template yields an empty result. The message names the template as listed, Реєстр,
    // and speaks of a report, whereas the print dialog's refusals name the file and speak of a
    // document.
    EXPECT_EQ(reports::ExportDatasetToExcelTemplate(*rows, args), QString());
    EXPECT_EQ(messages->texts(), QStringList{ptd("Шаблон \"Реєстр\" не можна використати: це звичайний текстовий файл, а "
                                                 "не книга Excel. Звіт не створено.")});
    EXPECT_FALSE(office::OfficeProcess::instance().isRunning());
}

// No answer to a modal dialog is registered here, as the direct mode must not open one. The first
// call leaves the hidden form alive, the second closes it.
TEST_F(PrintDialog, TheDirectModeSavesAndKeepsTheCopyWithoutShowingTheDialog)
{
    addTemplate(ptd("Рахунок Excel"), invoiceKind(), ptd("Счет.xls"), deliveredFile(QStringLiteral("11"), ptd("Счет.xls")), 101);
    td1->PrintDocument(QStringLiteral("SCHET"), InvoicePrintSql(), ptd("Рахунок_12-3"), QStringLiteral("S_KEY_ID"), kInvoice,
                       settings, QString(), true, false);
    // An assertion, because the next line uses the pointer.
    ASSERT_NE(reports::OpenPrintOleForm(), nullptr) << "close-after false keeps the dialog";
    EXPECT_FALSE(reports::OpenPrintOleForm()->isVisible());
    // The copy takes the document's file name and the extension of the template's file:
    // Рахунок_12-3 with Счет.xls gives Рахунок_12-3.xls.
    EXPECT_TRUE(QFileInfo::exists(folder->programTemp() + ptd("Рахунок_12-3.xls")));
    EXPECT_EQ(value(QStringLiteral("SELECT TF_FILENAME FROM TBL_FILES WHERE TF_MASTER_TABLE='SCHET' AND TF_MASTER_ID=:P1"),
                    {kInvoice})
                  .toString(),
              ptd("Рахунок_12-3.xls"));
    td1->PrintDocument(QStringLiteral("SCHET"), InvoicePrintSql(), ptd("Рахунок_12-3"), QStringLiteral("S_KEY_ID"), kInvoice,
                       settings, QString(), true, true);
    EXPECT_EQ(reports::OpenPrintOleForm(), nullptr);
    EXPECT_TRUE(pdfProposed.isEmpty()) << "saving alone prints nothing";
}

// The office's first start takes seconds: while it starts, the dialog the user waits in
// says so (the status is painted before the start, on the dialog's own thread), and it
// is gone once the office runs; a print with the office running says nothing of it.
TEST_F(PrintDialog, ShowsThatTheOfficeIsStartingWhileItStarts)
{
    addTemplate(ptd("Рахунок Excel"), invoiceKind(), ptd("Счет.xls"), deliveredFile(QStringLiteral("10"), ptd("Счет.xls")), 101);
    office::OfficeProcess& process = office::OfficeProcess::instance();
    process.stop();
    printing::SetPdfTargetChooser([&](const QString&) { return pdfTarget; });

    // Watches the status label and notes its text whenever it is painted while the office is not
    // yet running. Checking the label after the print would be too late, as it is hidden again by
    // then.
    struct PaintSeen : QObject {
        office::OfficeProcess* process = nullptr;
        QStringList painted;  // the texts painted before the office ran
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && !process->isRunning())
                painted << static_cast<QLabel*>(watched)->text();
            // Returning false passes the event on, so the label is still painted as usual.
            return false;
        }
    } seen;
    // Must be set before the filter is installed, because the filter uses the pointer at the first
    // paint.
    seen.process = &process;
    printInvoice([&](TPrintOleForm& form) {
        form.show();
        QCoreApplication::processEvents();
        QLabel* status = form.OfficeStatusLabel();
        ASSERT_NE(status, nullptr);
        EXPECT_FALSE(status->isVisible());
        // Installed on this label alone, which is why the filter may cast the watched object to
        // QLabel, and only after the first events were processed, so the opening of the window is
        // not recorded.
        status->installEventFilter(&seen);
        const int starts = process.startCount();
        form.PdfCB()->click();
        form.PrintAction()->trigger();
        EXPECT_EQ(messages->texts(), QStringList());
        EXPECT_EQ(process.startCount(), starts + 1);
        // Exactly one entry: the text was painted once before the office ran, and no other text
        // was painted in that time.
        EXPECT_EQ(seen.painted, QStringList{TPrintOleForm::OfficeStartingText()});
        EXPECT_FALSE(status->isVisible()) << "the status goes once the office runs";
        EXPECT_TRUE(QFileInfo::exists(pdfTarget));

        // Clears what the first print left, so the second one, with the office already running, is
        // judged by itself.
        seen.painted.clear();
        QFile::remove(pdfTarget);
        form.PrintAction()->trigger();
        EXPECT_EQ(process.startCount(), starts + 1);
        EXPECT_EQ(seen.painted, QStringList());
        EXPECT_FALSE(status->isVisible());
        EXPECT_TRUE(QFileInfo::exists(pdfTarget));
        status->removeEventFilter(&seen);
        form.hide();
    });
}
