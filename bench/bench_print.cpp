// Printing an invoice of 10 goods lines to PDF with the delivered Excel template
// (templates/10/Счет.xls), with the office already running, against its floor: the bare
// office calls that make the same PDF over the same UNO connection of the same office
// process — load the template as a new hidden document, make room for the goods lines
// (each model row of the template copied into 8 rows inserted under it, as many rows a
// copy as are done, so 4 copies for 8 rows: the same rows, formats and merged cells the
// print makes), write the final contents of every cell the print fills (one call for the
// sheet's used area, the values taken once before timing from the document the print path
// fills), export the active sheet to PDF, close the document. The PDF holds the same texts
// in the same cells (the office finds the heights of the rows the floor writes in one block
// again, where the print keeps the template's heights and grows the rows of texts that need
// it). Whatever the print path does beyond that (finding the template's tags, the session's
// queries, the number formats of the typed cells, fitting long texts, the PDF printer's copy)
// is its own cost. Both sides run in random interleaving; the ratio is printed at the end.
// The first print's office start (the process spawned and its UNO connection made, to the
// first PDF) is reported before the runs as its own figure; the runs follow the first
// print, so what the print path keeps of a template it has printed once is kept.
#include "BenchSupport.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/ProcessSetup.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/office/OfficeProcess.h"
#include "platform/office/TKExcel.h"
#include "platform/print/Printers.h"
#include "reports/templates/PrintByTemplate.h"
#include "reports/templates/TemplateFill.h"

// The floor drives the office through the office layer's own connection, so its UNO
// types come from the layer's private header.
#include "platform/office/OfficeUno_p.h"
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace office::uno;

namespace {

QString tx(const char* text) { return QString::fromUtf8(text); }
constexpr int kInvoice = 701;
constexpr int kLines = 10;

QString invoicePrintSql()
{
    return QStringLiteral(
        "SELECT S.*, ST.*, F.*, MF.*, MFB.*, PD.*, SH.*  FROM SCHET S  LEFT JOIN FIRM_VIEW F ON (S_F_ID=F_KEY_ID)  "
        "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=S_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=S_MF_ACC_ID)  "
        "LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR ST ON ((TT_DOC_ID=S_KEY_ID) AND "
        "(TT_DOC_TABLE='SCHET'))  LEFT JOIN SHABLON SH ON (S_SHABLON_ID=SH_KEY_ID)  WHERE S_KEY_ID=:S_KEY_ID "
        "ORDER BY TT_SNAME");
}

struct PrintBench {
    QTemporaryDir dir;
    QString dbPath, templateFile, filledFile, pdfTarget;
    db::Database creator;
    std::unique_ptr<TD1> session;
    std::unique_ptr<db::Query> invoice;
    core::SettingsList settings;
    // The filled sheet's used area and contents, for the floor.
    Sequence<Sequence<OUString>> cells;
    sal_Int32 lastColumn = 0, lastRow = 0;
    // The template's model rows (from 0) as the floor meets them, each after the rows the
    // ones before it added.
    std::vector<sal_Int32> modelRows;
    double startMs = 0, firstPrintMs = 0;

    PrintBench()
    {
        dbPath = dir.filePath(QStringLiteral("print.fdb"));
        createVedDatabase(creator, dbPath, QStringLiteral(VEDARII_SQL_DIR));
        creator.close();
        templateFile = dir.filePath(tx("Счет.xls"));
        if (!QFile::copy(QStringLiteral(VEDARII_TEMPLATES_DIR) + tx("10/Счет.xls"), templateFile)) {
            std::fprintf(stderr, "the delivered invoice template is missing\n");
            std::exit(1);
        }
        filledFile = dir.filePath(QStringLiteral("filled.xls"));
        pdfTarget = dir.filePath(QStringLiteral("invoice.pdf"));
        session = std::make_unique<TD1>();
        db::ConnectParams p;
        p.database = dbPath;
        session->OpenConnection(p);
        D1 = session.get();
        addInvoice();
        settings.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        settings.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
        settings.append(tx("Програми: Microsoft Excel - версія"), tx("Calc - Open Office"));
        settings.append(tx("Настройки: повністю валюта в сумі"), tx("-1"));
        invoice = session->NewQuery();
        invoice->setSql(invoicePrintSql());
        invoice->setParam(QStringLiteral("S_KEY_ID"), kInvoice);
        invoice->open();
        printing::SetPdfTargetChooser([this](const QString&) { return pdfTarget; });

        // The first print starts the office.
        office::StopOffice();
        QElapsedTimer t;
        t.start();
        office::OfficeProcess::instance().ensureRunning();
        startMs = t.nsecsElapsed() / 1e6;
        printOurs();
        firstPrintMs = t.nsecsElapsed() / 1e6;
        captureFilledCells();
    }

    void addInvoice()
    {
        TD1& s = *session;
        s.RunWrite([&] {
            s.InsertRecord(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID"), QStringLiteral("PD_SNAME")}, {1, tx("2025")},
                           false);
            s.InsertRecord(QStringLiteral("MY_FIRM"),
                           {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("M_SNAME"),
                            QStringLiteral("M_LNAME"), QStringLiteral("M_NALOG"), QStringLiteral("M_CODE"),
                            QStringLiteral("M_IS_DELETED")},
                           {101, 1, tx("Альфа"), tx("ТОВ \"Альфа\""), tx("987654321098"), tx("12345678"), 0}, false);
            s.InsertRecord(QStringLiteral("FIRM"),
                           {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                            QStringLiteral("F_B_NALOG"), QStringLiteral("F_B_CODE")},
                           {501, tx("Покупець"), tx("ТОВ \"Покупець і Син\""), tx("123456789012"), tx("87654321")}, false);
            s.InsertRecord(QStringLiteral("MY_FIRM_BANK"),
                           {QStringLiteral("MFB_KEY_ID"), QStringLiteral("MFB_MF_ID"), QStringLiteral("MFB_CURRENCY"),
                            QStringLiteral("MFB_ACCOUNT"), QStringLiteral("MFB_BANK")},
                           {601, 101, tx("UAH"), tx("UA213223130000026007233566001"), tx("АТ \"Банк\"")}, false);
            double net = 0;
            for (int i = 1; i <= kLines; ++i) {
                const double number = i, price = 10.25 * i;
                net += number * price;
                s.InsertRecord(QStringLiteral("DOC_TOVAR"),
                               {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_SNAME"),
                                QStringLiteral("TT_LNAME"), QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"),
                                QStringLiteral("TT_UNIT"), QStringLiteral("TT_TOTAL_NET")},
                               {QStringLiteral("SCHET"), kInvoice, tx("Товар %1").arg(i, 2, 10, QLatin1Char('0')),
                                tx("Товар %1, повна назва").arg(i, 2, 10, QLatin1Char('0')), number, price, tx("шт"),
                                number * price},
                               false);
            }
            s.InsertRecord(QStringLiteral("SCHET"),
                           {QStringLiteral("S_KEY_ID"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ID"),
                            QStringLiteral("S_MF_ACC_ID"), QStringLiteral("S_NUMBER"), QStringLiteral("S_DDATE"),
                            QStringLiteral("S_TOTAL"), QStringLiteral("S_TOTAL_NET"), QStringLiteral("S_VAT"),
                            QStringLiteral("S_VAT_VAL")},
                           {kInvoice, 501, 101, 601, tx("Рах_12/3"), QDateTime(QDate(2025, 3, 5), QTime(0, 0)), net * 1.2,
                            net, net * 0.2, 20},
                           false);
        });
    }

    // One print path run taken apart: what each of its steps takes, for the output.
    void breakdown()
    {
        QElapsedTimer t;
        t.start();
        std::vector<std::pair<const char*, double>> steps;
        const auto step = [&](const char* name) {
            steps.emplace_back(name, t.nsecsElapsed() / 1e6);
            t.restart();
        };
        office::TKExcel excel;
        excel.Connect(office::keExcelOOCalc);
        step("connect");
        excel.OpenDocument(templateFile);
        step("load template");
        reports::TVarValReplace varVal(session->Database(), session->ReadTransaction());
        varVal.Open(1, 101, kInvoice, QStringLiteral("SCHET"));
        step("variables query");
        QString text;
        excel.GetSheetText(text);
        step("sheet text");
        for (int i = 0; i < 10; ++i) excel.ReplaceText(QStringLiteral("_NoSuchTag_"), QStringLiteral("x"), false, false, false);
        step("10 replacements");
        for (int i = 0; i < 10; ++i) excel.FindText(QStringLiteral("_NoSuchTag*_"), false, true);
        step("10 searches");
        excel.FindText(QStringLiteral("_ТоварПолноеНазваниеNNN_"), false, false);
        int row = 0, column = 0;
        excel.GetSelectionCell(row, column);
        step("model row found");
        for (int j = 1; j <= kLines - 1; ++j) {
            excel.CopyRow(row + j - 1);
            excel.PasteRow(row);
        }
        step("rows pasted");
        for (int k = 1; k <= kLines; ++k) excel.SelectRow(row + kLines - k);
        step("rows selected");
        for (int k = 1; k <= kLines; ++k) excel.ReplaceText(QStringLiteral("NNN"), QString::number(k), false, false, true);
        step("replaced in selection");
        excel.CloseDocument(false);
        excel.OpenDocument(templateFile);
        step("reload");
        reports::FillExcelTemplate(excel, *invoice, nullptr, &settings, &varVal);
        step("fill");
        QFile::remove(pdfTarget);
        excel.PrintOut(printing::PdfPrinterName());
        step("PDF export and copy");
        excel.CloseDocument(false);
        excel.Quit();
        step("close");
        std::printf("One print taken apart:");
        for (const auto& [name, ms] : steps) std::printf(" %s %.0f ms;", name, ms);
        std::printf("\n");
    }

    void printOurs()
    {
        QFile::remove(pdfTarget);
        reports::PrintDocumentByTemplate(reports::tfPrint, *invoice, templateFile, QString(), printing::PdfPrinterName(),
                                         nullptr, QStringLiteral("SCHET"), QStringLiteral("S_KEY_ID"), &settings);
    }

    static Reference<css::sheet::XSpreadsheet> activeSheet(const Reference<css::lang::XComponent>& doc)
    {
        const Reference<css::frame::XModel> model(doc, UNO_QUERY_THROW);
        const Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY_THROW);
        return view->getActiveSheet();
    }

    // What the print path made of the template: the same fill saved once, read back.
    void captureFilledCells()
    {
        {
            office::TKExcel excel;
            excel.Connect(office::keExcelOOCalc);
            excel.OpenDocument(templateFile);
            reports::TVarValReplace varVal(session->Database(), session->ReadTransaction());
            varVal.Open(1, 101, kInvoice, QStringLiteral("SCHET"));
            reports::FillExcelTemplate(excel, *invoice, nullptr, &settings, &varVal);
            if (!excel.SaveAs(filledFile)) {
                std::fprintf(stderr, "the filled invoice was not saved\n");
                std::exit(1);
            }
            excel.CloseDocument(false);
        }
        {
            const Reference<css::lang::XComponent> templateDoc = loadHidden(fileUrl(templateFile), true);
            const Reference<css::sheet::XSpreadsheet> sheet = activeSheet(templateDoc);
            const Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursor();
            Reference<css::sheet::XUsedAreaCursor>(cursor, UNO_QUERY_THROW)->gotoEndOfUsedArea(false);
            const auto end = Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
            const Sequence<Sequence<OUString>> contents =
                Reference<css::sheet::XCellRangeFormula>(sheet->getCellRangeByPosition(0, 0, end.EndColumn, end.EndRow),
                                                         UNO_QUERY_THROW)
                    ->getFormulaArray();
            std::vector<bool> numbered(contents.getLength(), false);
            sal_Int32 added = 0;
            for (const char* tag : {"_ТоварПолноеНазваниеNNN_", "_ТоварКоличествоNNN_", "_ТоварНалоговаяКоррПричинаNNN_"}) {
                for (sal_Int32 r = 0; r < contents.getLength(); ++r) {
                    bool holds = false;
                    for (const OUString& cell : contents[r]) holds = holds || qs(cell).contains(tx(tag));
                    if (!holds || numbered[r]) continue;
                    numbered[r] = true;
                    modelRows.push_back(r + added);
                    added += kLines - 2;
                    break;
                }
            }
            Reference<css::util::XCloseable>(templateDoc, UNO_QUERY_THROW)->close(true);
        }
        const Reference<css::lang::XComponent> doc = loadHidden(fileUrl(filledFile), false);
        const Reference<css::sheet::XSpreadsheet> sheet = activeSheet(doc);
        const Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursor();
        const Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
        used->gotoStartOfUsedArea(false);
        used->gotoEndOfUsedArea(true);
        const Reference<css::sheet::XCellRangeAddressable> address(cursor, UNO_QUERY_THROW);
        lastColumn = address->getRangeAddress().EndColumn;
        lastRow = address->getRangeAddress().EndRow;
        const Reference<css::sheet::XCellRangeFormula> formulas(
            sheet->getCellRangeByPosition(0, 0, lastColumn, lastRow), UNO_QUERY_THROW);
        cells = formulas->getFormulaArray();
        Reference<css::util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
    }

    void printFloor()
    {
        QFile::remove(pdfTarget);
        const Reference<css::lang::XComponent> doc = loadHidden(fileUrl(templateFile), true);
        const Reference<css::sheet::XSpreadsheet> sheet = activeSheet(doc);
        const Reference<css::table::XTableRows> rows =
            Reference<css::table::XColumnRowRange>(sheet, UNO_QUERY_THROW)->getRows();
        const Reference<css::sheet::XCellRangeMovement> movement(sheet, UNO_QUERY_THROW);
        const sal_Int16 sheetIndex = Reference<css::sheet::XCellRangeAddressable>(sheet, UNO_QUERY_THROW)->getRangeAddress().Sheet;
        for (const sal_Int32 model : modelRows) {
            const int copies = kLines - 2;
            rows->insertByIndex(model + 1, copies);
            for (int done = 0; done < copies;) {
                const int block = std::min(done + 1, copies - done);
                movement->copyRange(css::table::CellAddress(sheetIndex, 0, model + 1 + done),
                                    css::table::CellRangeAddress(sheetIndex, 0, model, lastColumn, model + block - 1));
                done += block;
            }
        }
        const Reference<css::sheet::XCellRangeFormula> range(sheet->getCellRangeByPosition(0, 0, lastColumn, lastRow),
                                                             UNO_QUERY_THROW);
        range->setFormulaArray(cells);
        const auto filterData = props({prop("Selection", Any(Reference<css::uno::XInterface>(sheet, UNO_QUERY)))});
        Reference<css::frame::XStorable>(doc, UNO_QUERY_THROW)
            ->storeToURL(fileUrl(pdfTarget),
                         props({prop("FilterName", Any(ascii("calc_pdf_Export"))), prop("FilterData", Any(filterData))}));
        Reference<css::util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
    }
};

PrintBench& printBench()
{
    static PrintBench bench;
    return bench;
}

void BM_PrintInvoice_ours(benchmark::State& state)
{
    PrintBench& b = printBench();
    for (auto _ : state) {
        b.printOurs();
        if (!QFileInfo(b.pdfTarget).size()) state.SkipWithError("no PDF");
    }
}

void BM_PrintInvoice_raw(benchmark::State& state)
{
    PrintBench& b = printBench();
    for (auto _ : state) {
        b.printFloor();
        if (!QFileInfo(b.pdfTarget).size()) state.SkipWithError("no PDF");
    }
}

} // namespace

BENCHMARK(BM_PrintInvoice_raw)->Name("PrintInvoice10/raw")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_PrintInvoice_ours)->Name("PrintInvoice10/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initBenchEngine();
    try {
        PrintBench& b = printBench();
        std::printf("Office start (process and UNO connection): %.0f ms; first print with the start: %.0f ms\n",
                    b.startMs, b.firstPrintMs);
        b.breakdown();
        std::fflush(stdout);
    } catch (const VedError& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    const int rc = runBenchmarks(argc, argv, "the bare office calls");
    office::StopOffice();
    return rc;
}
