// The template engine over a real database and a real headless LibreOffice: an invoice
// (SCHET with its DOC_TOVAR lines, read by the invoice's print query) fills a .doc and an
// .xls template, which other programs read back; the copy is kept in TBL_FILES.
#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/office/DocumentOutput.h"
#include "platform/office/OfficeProcess.h"
#include "platform/report/ReportEngine.h"
#include "reports/print/SessionReport.h"
#include "reports/templates/DocumentTemplate.h"
#include "reports/templates/PrintByTemplate.h"
#include "reports/templates/TemplateFill.h"
#include "reports/templates/TemplateFunctions.h"
#include "support/OfficeReadBack.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/TestOutput.h"
#include "support/TypedNumbers.h"
#include "support/XlsxReadBack.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace reports;
using testsupport::ConvertWithOffice;
using testsupport::DocText;
using testsupport::WriteTextFile;
using testsupport::XlsReadBack;

namespace {

// Decodes a UTF-8 literal. Table names, placeholders and expected texts are Cyrillic and partly
// kept in const char* arrays, so one helper turns both literals and array entries into QString.
QString pt(const char* text) { return QString::fromUtf8(text); }

// The invoice's print query: one row per goods line, ordered by the goods' short name.
const char* const kInvoicePrintSql =
    "SELECT S.*, ST.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*  FROM SCHET S  LEFT JOIN FIRM_VIEW F ON (S_F_ID=F_KEY_ID)  "
    "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=S_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=S_MF_ACC_ID)  "
    "LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR ST ON ((TT_DOC_ID=S_KEY_ID) AND "
    "(TT_DOC_TABLE='SCHET'))  LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND (Z_MASTER_TABLE='DOC_TOVAR'))  "
    "LEFT JOIN SHABLON SH ON (S_SHABLON_ID=SH_KEY_ID)  WHERE S_KEY_ID=:S_KEY_ID ORDER BY TT_SNAME";

// Key of the SCHET row that SetUp inserts. Several SQL texts in the tests spell the same key as
// 701, so the constant and those texts have to change together.
constexpr int kInvoice = 701;

// The first goods line has a row of its own, with placeholders ending in 1, and the row tagged NNN
// is the model for the lines after it. With three goods lines the filled table has rows 1, 2 and
// 3. The total is spelled _счетСУММА_ on purpose, so the fill has to match names regardless of
// case, and the functions take another placeholder as their argument, so the argument must be
// filled before the function runs.
const char* const kInvoiceHtml = R"(<html><head><meta charset="utf-8"></head><body>
<p>Рахунок № _СчетНомер_ від _СчетДатаСчета_</p>
<p>Покупець: _ФирмаКороткоеНазвание_; договір: _СчетДоговор_</p>
<p>Змінні: _Примітка_ / _ФірмоваЗмінна_ / _ПеріодЗмінна_</p>
<table border="1">
<tr><td>№</td><td>Товар</td><td>Кількість</td><td>Ціна</td></tr>
<tr><td>1</td><td>_ТоварПолноеНазвание1_</td><td>_ТоварКоличество1_</td><td>_ТоварЦена1_</td></tr>
<tr><td>NNN</td><td>_ТоварПолноеНазваниеNNN_</td><td>_ТоварКоличествоNNN_</td><td>_ТоварЦенаNNN_</td></tr>
</table>
<p>Разом: _счетСУММА_ (_СуммаСловамиУкр(_СчетСумма_)_)</p>
<p>Дата: _ДатаСловамиУкр(_СчетДатаСчета_)_; цифра: _ФирмаЦифраНалогНомера(3)_; гроші: _СуммаДеньгами(_СчетСумма_)_</p>
</body></html>)";

// The same invoice as a sheet of five rows. The semicolons separate cells, so the first row has an
// empty fourth cell and the last row an empty cell at its end. The model row is the fourth, so the
// total stands in row 5 here and in row 6 once three goods lines are filled in.
const char* const kInvoiceCsv =
    "Рахунок № _СчетНомер_;від _СчетДатаСчета_;_Примітка_;\n"
    "№;Товар;Кількість;Ціна\n"
    "1;_ТоварПолноеНазвание1_;_ТоварКоличество1_;_ТоварЦена1_\n"
    "NNN;_ТоварПолноеНазваниеNNN_;_ТоварКоличествоNNN_;_ТоварЦенаNNN_\n"
    "Разом;_СчетСумма_;_СуммаСловамиУкр(_СчетСумма_)_;\n";

// A goods row with the line's parameter list, for line 1 and as the model row, and two
// formulas that join a typed text to a text of their own.
const char* const kLongValuesFods = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="coA" style:family="table-column"><style:table-column-properties style:column-width="1.5cm"/></style:style>
  <style:style style:name="coB" style:family="table-column"><style:table-column-properties style:column-width="6cm"/></style:style>
  <style:style style:name="coC" style:family="table-column"><style:table-column-properties style:column-width="9cm"/></style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet><table:table table:name="Параметри">
  <table:table-column table:style-name="coA"/><table:table-column table:style-name="coB"/><table:table-column table:style-name="coC"/>
  <table:table-row><table:table-cell office:value-type="string"><text:p>№</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Товар</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Параметри</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_ТоварПолноеНазвание1_</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_ТоварСписокП1_</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p>NNN</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_ТоварПолноеНазваниеNNN_</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_ТоварСписокПNNN_</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p>Разом</text:p></table:table-cell><table:table-cell table:formula="of:=&quot;Договір: &quot;&amp;&quot;_СчетДоговор_&quot;" office:value-type="string" office:string-value="Договір: _СчетДоговор_"><text:p>Договір: _СчетДоговор_</text:p></table:table-cell><table:table-cell table:formula="of:=&quot;_СчетПримечание_&quot;&amp;&quot;.&quot;" office:value-type="string" office:string-value="_СчетПримечание_."><text:p>_СчетПримечание_.</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p>Кінець</text:p></table:table-cell></table:table-row>
 </table:table></office:spreadsheet></office:body>
</office:document>
)";

// A spreadsheet whose cells hold one placeholder each: texts, codes, numbers with their
// number format, a date, a goods row for line 1 and a model row, a wide note under them in
// rows of fixed height.
const char* const kTypedCellsFods = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:styles>
  <style:default-style style:family="table-cell"><style:text-properties fo:font-size="10pt" style:font-name="Arial" fo:font-family="Arial"/></style:default-style>
 </office:styles>
 <office:automatic-styles>
  <number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-integer-digits="1"/></number:number-style>
  <number:text-style style:name="TXT"><number:text-content/></number:text-style>
  <style:style style:name="coA" style:family="table-column"><style:table-column-properties style:column-width="1.5cm"/></style:style>
  <style:style style:name="coB" style:family="table-column"><style:table-column-properties style:column-width="7.5cm"/></style:style>
  <style:style style:name="coC" style:family="table-column"><style:table-column-properties style:column-width="3.5cm"/></style:style>
  <style:style style:name="coD" style:family="table-column"><style:table-column-properties style:column-width="4.5cm"/></style:style>
  <style:style style:name="ro" style:family="table-row"><style:table-row-properties style:row-height="0.5cm" style:use-optimal-row-height="false"/></style:style>
  <style:style style:name="num" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N2"/>
  <style:style style:name="text" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="TXT"/>
  <style:style style:name="note" style:family="table-cell"><style:text-properties fo:font-size="7pt"/></style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet><table:table table:name="Рахунок">
  <table:table-column table:style-name="coA"/><table:table-column table:style-name="coB"/><table:table-column table:style-name="coC"/><table:table-column table:style-name="coD"/>
  <table:table-row table:style-name="ro"><table:table-cell office:value-type="string"><text:p>Покупець:</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_ФирмаКороткоеНазвание_</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_СчетНомер_</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_СчетДатаСчета_</text:p></table:table-cell></table:table-row>
  <table:table-row table:style-name="ro"><table:table-cell office:value-type="string"><text:p>Разом</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_СуммаСловамиУкр(_СчетСумма_)_</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_Примітка_</text:p></table:table-cell><table:table-cell table:style-name="num" office:value-type="string"><text:p>_СчетСумма_</text:p></table:table-cell></table:table-row>
  <table:table-row table:style-name="ro"><table:table-cell office:value-type="string"><text:p>№</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Товар</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>УКТЗЕД</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Ціна</text:p></table:table-cell></table:table-row>
  <table:table-row table:style-name="ro"><table:table-cell office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_ТоварПолноеНазвание1_</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_ТоварУКТЗЕД1_</text:p></table:table-cell><table:table-cell table:style-name="num" office:value-type="string"><text:p>_ТоварЦена1_</text:p></table:table-cell></table:table-row>
  <table:table-row table:style-name="ro"><table:table-cell office:value-type="string"><text:p>NNN</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_ТоварПолноеНазваниеNNN_</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>_ТоварУКТЗЕДNNN_</text:p></table:table-cell><table:table-cell table:style-name="num" office:value-type="string"><text:p>_ТоварЦенаNNN_</text:p></table:table-cell></table:table-row>
  <table:table-row table:style-name="ro"><table:table-cell table:style-name="note" table:number-columns-spanned="4" table:number-rows-spanned="1" office:value-type="string"><text:p>_СчетПримечание_</text:p></table:table-cell><table:covered-table-cell table:number-columns-repeated="3"/></table:table-row>
  <table:table-row table:style-name="ro"><table:table-cell office:value-type="string"><text:p>Кінець</text:p></table:table-cell><table:table-cell table:formula="of:=&quot;Покупець &quot;&amp;&quot;_ФирмаКороткоеНазвание_&quot;" office:value-type="string" office:string-value="Покупець _ФирмаКороткоеНазвание_"><text:p>Покупець _ФирмаКороткоеНазвание_</text:p></table:table-cell><table:table-cell table:style-name="text" office:value-type="string"><text:p>_СчетСумма_</text:p></table:table-cell></table:table-row>
 </table:table></office:spreadsheet></office:body>
</office:document>
)";

// Cells that keep more than their text: a text whose first words are bold, and a text of
// two paragraphs.
const char* const kKeptCellsFods = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="coA" style:family="table-column"><style:table-column-properties style:column-width="12cm"/></style:style>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet><table:table table:name="Формати">
  <table:table-column table:style-name="coA"/>
  <table:table-row><table:table-cell office:value-type="string"><text:p><text:span text:style-name="T1">Рахунок № </text:span>_СчетНомер_ (_Примітка_)</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p>Сума: _СчетСумма_</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p>Перший _СчетНомер_</text:p><text:p>Другий</text:p></table:table-cell></table:table-row>
 </table:table></office:spreadsheet></office:body>
</office:document>
)";

// Placeholders in a page's header and footer.
const char* const kHeaderFodt = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="1.5cm"/><style:header-style/><style:footer-style/></style:page-layout>
  <style:style style:name="Tbl" style:family="table"><style:table-properties style:width="4cm" table:align="left"/></style:style>
  <style:style style:name="col" style:family="table-column"><style:table-column-properties style:column-width="4cm"/></style:style>
  <style:style style:name="fixed" style:family="table-row"><style:table-row-properties style:row-height="0.5cm"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header><text:p>Верх: _СчетНомер_ для _ФирмаКороткоеНазвание_</text:p></style:header><style:footer><text:p>Низ: _СуммаСловамиУкр(_СчетСумма_)_</text:p></style:footer></style:master-page></office:master-styles>
 <office:body><office:text><text:p>Тіло: _СчетНомер_ для _ФирмаКороткоеНазвание_</text:p><table:table table:name="Т1" table:style-name="Tbl"><table:table-column table:style-name="col"/><table:table-row table:style-name="fixed"><table:table-cell office:value-type="string"><text:p>_СчетДоговор_</text:p></table:table-cell></table:table-row></table:table><text:p>Кінець</text:p></office:text></office:body>
</office:document>
)";

// Line-numbered placeholders without a model row.
const char* const kNoModelRowHtml = R"(<html><head><meta charset="utf-8"></head><body>
<p>_СчетНомер_: _ТоварПолноеНазвание1_ і _ТоварКоличество2_</p></body></html>)";

// Templates are converted once for the suite and shared through static members, while the invoice,
// the settings and the export folder are set up again for each test. A test usually calls
// invoiceRows() to open the print query, hands it to PrintDocumentByTemplate, and then checks the
// file under programTemp(), the log and the row in TBL_FILES. Tests may change the data rows
// freely but must leave the shared template files as they are.
class PrintTemplate : public testsupport::SessionTest {
protected:
    // Runs once before the first test of the suite. Sources are written as HTML, CSV or flat
    // OpenDocument text and converted to the binary .doc and .xls formats, so the templates stay
    // readable in the code. A result missing from a conversion list becomes an empty path through
    // value(), and does not stop the suite here.
    static void SetUpTestSuite()
    {
        // Holds both the sources and the converted templates, so it has to live until the last
        // test has run. That is why it is a static pointer released in TearDownTestSuite and not a
        // local.
        sources = new testsupport::TempDir;
        const QString invoice = WriteTextFile(sources->filePath(QStringLiteral("invoice.html")), pt(kInvoiceHtml));
        const QString noModel = WriteTextFile(sources->filePath(QStringLiteral("nomodel.html")), pt(kNoModelRowHtml));
        // Two files go through one conversion, and the results are taken by position, in the order
        // of the inputs: invoice first, then the one without a model row. Adding an input in the
        // middle shifts the indexes below.
        const QStringList docs = ConvertWithOffice({invoice, noModel}, QStringLiteral("doc:MS Word 97"), sources->path());
        docTemplate = docs.value(0);
        noModelTemplate = docs.value(1);
        const QString csv = WriteTextFile(sources->filePath(QStringLiteral("invoice.csv")), pt(kInvoiceCsv));
        // The last argument describes how the CSV is read: 59 is the character code of the
        // semicolon that separates the cells of kInvoiceCsv, 34 that of the double quote, 76
        // stands for UTF-8 and 1 is the first line to import. With another separator each line
        // would land in a single cell and the goods row could not be filled by column.
        xlsTemplate = ConvertWithOffice({csv}, QStringLiteral("xls:MS Excel 97"), sources->path(),
                                        QStringLiteral("Text - txt - csv (StarCalc):59,34,76,1"))
                          .value(0);
        const QString header = WriteTextFile(sources->filePath(QStringLiteral("header.fodt")), pt(kHeaderFodt));
        headerTemplate = ConvertWithOffice({header}, QStringLiteral("doc:MS Word 97"), sources->path()).value(0);
        const QString typed = WriteTextFile(sources->filePath(QStringLiteral("typed.fods")), pt(kTypedCellsFods));
        const QString longValues = WriteTextFile(sources->filePath(QStringLiteral("long.fods")), pt(kLongValuesFods));
        // As with the Word templates, the order of the inputs decides which path is which: index 0
        // is the typed-cells sheet and index 1 the one for long values.
        const QStringList xls = ConvertWithOffice({typed, longValues}, QStringLiteral("xls:MS Excel 97"), sources->path());
        typedXlsTemplate = xls.value(0);
        longValuesXlsTemplate = xls.value(1);
        const QString kept = WriteTextFile(sources->filePath(QStringLiteral("kept.fods")), pt(kKeptCellsFods));
        keptXlsTemplate = ConvertWithOffice({kept}, QStringLiteral("xls:MS Excel 97"), sources->path()).value(0);
    }
    // Runs once after the last test. The pointer is cleared as well, so nothing is left pointing
    // at the deleted folder object.
    static void TearDownTestSuite()
    {
        delete sources;
        sources = nullptr;
    }

    // Order matters: the base class creates the session, D1 is then pointed at it, and after that
    // the export folder, the settings and the data rows can be made. The template checks come
    // last. A fatal failure there keeps the test body from running, while TearDown still runs, so
    // it has to cope with a test that never printed.
    void SetUp() override
    {
        SessionTest::SetUp();
        // A borrowed pointer: td1 keeps the ownership. TearDown clears D1 before the base class
        // ends the session.
        D1 = td1.get();
        folder = std::make_unique<testsupport::ExportFolderScope>();
        settings.setValue(pt("M_KEY_ID"), pt("101"));
        settings.setValue(pt("Програми: Microsoft Word - версія"), pt("Writer Open Office"));
        settings.setValue(pt("Програми: Microsoft Excel - версія"), pt("Calc - Open Office"));
        // The expected totals spell the currency out, as in "гривні 56 копійок". The table in the
        // TemplateFunctions test shows the short form "грн. 56 коп.", which the same function
        // gives when its last argument is false.
        settings.setValue(pt("Настройки: повністю валюта в сумі"), pt("-1"));
        td1->RunWrite([this] {
            testsupport::AddPeriodsAndOwnFirms(*td1);
            td1->ExecSqlParams(pt("UPDATE MY_FIRM SET M_NALOG='987654321098' WHERE M_KEY_ID=101"), {}, {}, false);
            // The digits of F_B_NALOG run from 1 upwards, so digit 3 of 123456789012 is 3, and
            // this is what the template's _ФирмаЦифраНалогНомера(3)_ prints. The quotes in the
            // firm's name check that they reach the document unchanged.
            td1->InsertRecord(pt("FIRM"), {pt("F_KEY_ID"), pt("F_SNAME"), pt("F_B_NALOG")},
                              {501, pt("ТОВ \"Покупець\""), pt("123456789012")}, false);
            td1->InsertRecord(pt("MY_FIRM_BANK"), {pt("MFB_KEY_ID"), pt("MFB_MF_ID"), pt("MFB_CURRENCY")},
                              {601, 101, pt("UAH")}, false);
            // Each value has a part to play. The slash in 12/3 has to stay in the text but cannot
            // stay in a file name, the total 1234.56 has to come out with a decimal comma, and the
            // CRLF inside S_DOGOVOR has to become a paragraph break in Word. The date 5 March 2024
            // is printed both as digits and in words.
            td1->InsertRecord(pt("SCHET"),
                              {pt("S_KEY_ID"), pt("S_F_ID"), pt("S_MF_ID"), pt("S_MF_ACC_ID"), pt("S_NUMBER"),
                               pt("S_DDATE"), pt("S_TOTAL"), pt("S_DOGOVOR")},
                              {kInvoice, 501, 101, 601, pt("12/3"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)), 1234.56,
                               pt("Договір №7\r\nвід 01.02.2024")},
                              false);
            // Inserted out of order on purpose. The print query sorts by the short name, so А, Б,
            // В give row 1 "Папір офісний А4", row 2 "Ручка синя" and row 3 "Фарба біла". The
            // numbers cover the decimals rule: 12.5 prints as 12,50 and 100 as 100,00, filled up
            // to two places, while 0.125 keeps its three.
            const struct {
                const char* shortName;
                const char* fullName;
                double number, price;
            } lines[] = {{"В-товар", "Фарба біла", 10, 12.5},
                         {"А-товар", "Папір офісний А4", 2, 0.125},
                         {"Б-товар", "Ручка синя", 1.5, 100}};
            for (const auto& l : lines)
                td1->InsertRecord(pt("DOC_TOVAR"),
                                  {pt("TT_DOC_TABLE"), pt("TT_DOC_ID"), pt("TT_SNAME"), pt("TT_LNAME"), pt("TT_NUMBER"),
                                   pt("TT_PRICE")},
                                  {pt("SCHET"), kInvoice, pt(l.shortName), pt(l.fullName), l.number, l.price}, false);
            // The document's own variable wins over the own firm's, which wins over the period's.
            const struct {
                const char* table;
                int key;
                // Примітка is defined at all three levels and must print "документа".
                // ФірмоваЗмінна exists for the own firm and the period and must print "фірмова".
                // ПеріодЗмінна exists for the period alone and must print "періодна". Together the
                // three names show each step of the fallback.
                const char* name;
                const char* value;
            } vars[] = {{"SCHET", kInvoice, "Примітка", "документа"},   {"MY_FIRM", 101, "Примітка", "фірми"},
                        {"PERIOD", 1, "Примітка", "періоду"},          {"MY_FIRM", 101, "ФірмоваЗмінна", "фірмова"},
                        {"PERIOD", 1, "ФірмоваЗмінна", "періодна"},     {"PERIOD", 1, "ПеріодЗмінна", "періодна"}};
            // VARVAL rows get explicit keys here, counted up from 900, so the six rows do not
            // collide.
            int key = 900;
            for (const auto& v : vars)
                td1->InsertRecord(pt("VARVAL"),
                                  {pt("VV_KEY_ID"), pt("VV_MASTER_TABLE"), pt("VV_MASTER_ID"), pt("VV_SNAME"),
                                   pt("VV_VALUE")},
                                  {key++, pt(v.table), v.key, pt(v.name), pt(v.value)}, false);
        });
        // A conversion that failed in SetUpTestSuite shows up here, before a test body can fail
        // for a less obvious reason. An empty path does not exist, so it is caught too.
        ASSERT_TRUE(QFileInfo::exists(docTemplate));
        ASSERT_TRUE(QFileInfo::exists(xlsTemplate));
    }
    // Undoes SetUp in reverse. What refers to the session goes first, and the base class, which
    // ends the session, comes last.
    void TearDown() override
    {
        // A test may have installed an opener whose lambda captures its local variables by
        // reference. Those are gone by now, so the opener must not stay in place for the next
        // test.
        office::SetDocumentOpener({});
        // invoiceRows() leaves this query open on the session, so it is reset while the session
        // still exists.
        td1->ResetQuery(td1->RQ1());
        folder.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }

    // Opens the print query in the session's own RQ1 and returns a reference to it, positioned
    // afresh for one print. Each call reuses the same query object, so a reference kept from an
    // earlier call sees the new rows. For the test invoice it gives three rows, one for each goods
    // line, and all of them carry the same invoice and firm columns.
    db::Query& invoiceRows()
    {
        db::Query& rq1 = td1->RQ1();
        // Here the parameter values come before their names, the reverse of ExecSqlParams, which
        // takes the names first. Both are lists of strings in this call, so the compiler does not
        // notice a swap.
        td1->OpenQuerySql(rq1, pt(kInvoicePrintSql), true, {}, {}, 0, QString(), {QString::number(kInvoice)},
                          {pt("S_KEY_ID")});
        return rq1;
    }
    // count covers all rows found, while the other fields describe the last of them. size stays a
    // QVariant so that a NULL size can be told from zero, which the test for small files depends
    // on.
    struct StoredFile {
        int count = 0;
        QString name, notes;
        QByteArray bytes;
        QVariant size;
    };
    // Reads the files kept with the test invoice in the order of their keys. The loop overwrites
    // the fields on each row, so after two inserts they hold the row with the higher key. With no
    // rows, count is 0 and the fields stay empty.
    StoredFile storedFiles(const QString& table = pt("SCHET"))
    {
        StoredFile f;
        auto q = td1->NewQuery();
        q->setSql(pt("SELECT TF_FILENAME, TF_NOTES, TF_FILE, TF_FILESIZE FROM TBL_FILES WHERE TF_MASTER_TABLE=:T AND "
                     "TF_MASTER_ID=:I ORDER BY TF_KEY_ID"));
        q->setParam(pt("T"), table);
        q->setParam(pt("I"), kInvoice);
        q->open();
        for (; !q->eof(); q->next()) {
            ++f.count;
            f.name = q->field(pt("TF_FILENAME")).asString();
            f.notes = q->field(pt("TF_NOTES")).asString();
            f.bytes = q->field(pt("TF_FILE")).asBytes();
            f.size = q->field(pt("TF_FILESIZE")).asVariant();
        }
        return f;
    }
    // Callers append a file name straight to this, so the path has to end with a separator.
    QString programTemp() const { return folder->programTemp(); }
    // Runs print with a print queue of the test's own; the PDF it was given (empty: none).
    QString printedPdf(const std::function<void()>& print)
    {
        testsupport::TempDir bin;
        // The caller gets a path inside this folder and opens it after the function has returned,
        // so the folder must not be deleted with the local object.
        bin.setAutoRemove(false);
        const QString record = bin.filePath(QStringLiteral("job"));
        WriteTextFile(bin.filePath(QStringLiteral("lp")),
                      QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\necho \"$@\" > '%1.args'\n"
                                     "cp \"$last\" '%1.pdf'\n")
                          .arg(record));
        // Without the execute permission the search through PATH would pass over this script and
        // could reach a real print command.
        QFile::setPermissions(bin.filePath(QStringLiteral("lp")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The folder is put in front of the old PATH, not in its place. The script is found first,
        // while the shell tools it uses and the office program can still be found behind it.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        print();
        qputenv("PATH", path);
        const QString pdf = record + QStringLiteral(".pdf");
        // The file is there only if the script ran, so an empty result means that nothing was sent
        // to the print queue.
        return QFileInfo::exists(pdf) ? pdf : QString();
    }
    // Where on the first page a word first stands (points from its top left), from
    // pdftotext's boxes.
    static QRectF wordBox(const QString& pdf, const QString& word)
    {
        QProcess p;
        // With -bbox pdftotext writes each word with its coordinates, -f 1 and -l 1 limit it to
        // the first page, and the final dash sends the result to standard output, where it is read
        // below.
        p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), pdf, QStringLiteral("-")});
        p.waitForFinished(60000);
        // Groups 1 to 4 are the left, top, right and bottom edges, and group 5 is the word. The
        // word is matched up to the next tag, so entities such as &amp; are not decoded. Kept
        // static so that the pattern is built once.
        static const QRegularExpression box(QStringLiteral(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
        for (auto it = box.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The whole word has to match, and the first match wins. A word printed with
            // punctuation attached, such as "Кінець.", is a different word here.
            if (m.captured(5) == word)
                return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                              QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        }
        // The function returns a value, so it cannot use the fatal macros, which leave with a
        // plain return. The failure is recorded and an empty rectangle goes back to the caller.
        ADD_FAILURE() << "no word " << word.toStdString() << " in " << pdf.toStdString();
        return QRectF();
    }
    // Text of all pages, with the line breaks of the layout. Callers run simplified() on it before
    // comparing, so that a sentence wrapped over two lines still matches as one.
    static QString pdfText(const QString& pdf)
    {
        QProcess p;
        p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {pdf, QStringLiteral("-")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite. The templates named by the
    // strings below lie in this folder and disappear with it.
    static testsupport::TempDir* sources;
    static QString docTemplate, noModelTemplate, xlsTemplate, typedXlsTemplate, headerTemplate, longValuesXlsTemplate,
        keptXlsTemplate;
    // Held by pointer so that TearDown can end the scope at a chosen moment, before the session
    // goes, and not whenever the fixture's members are destroyed.
    std::unique_ptr<testsupport::ExportFolderScope> folder;
    core::SettingsList settings;
    // Collects the progress messages of the prints it is passed to. Tests that check the exact
    // list pass nullptr for a second print, so that its messages do not mix with the first.
    QStringList log;
};
testsupport::TempDir* PrintTemplate::sources = nullptr;
QString PrintTemplate::docTemplate;
QString PrintTemplate::noModelTemplate;
QString PrintTemplate::xlsTemplate;
QString PrintTemplate::typedXlsTemplate;
QString PrintTemplate::headerTemplate;
QString PrintTemplate::longValuesXlsTemplate;
QString PrintTemplate::keptXlsTemplate;

} // namespace

// Follows one invoice through the whole path: the fill, the file name, the messages and the stored
// copy, and then a second print over the first.
TEST_F(PrintTemplate, AWordInvoiceIsFilledSavedUnderASafeNameAndKeptWithTheInvoice)
{
    PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), docTemplate, pt("Рахунок №12/3 Фірма. Київ"), QString(), &log,
                            pt("SCHET"), pt("S_KEY_ID"), &settings);

    // The name asked for was "Рахунок №12/3 Фірма. Київ". Spaces become underscores, the slash a
    // hyphen, the dot with its space a single underscore, and і and ї become и, which gives Фирма
    // and Киив. The extension comes from the template.
    const QString result = programTemp() + pt("Рахунок_№12-3_Фирма_Киив.doc");
    ASSERT_TRUE(QFileInfo::exists(result)) << log.join(u'\n').toStdString();
    const QString text = DocText(result);
    // None of the invoice's values contains an underscore, so one found anywhere in the text
    // belongs to a placeholder or function that was not filled.
    EXPECT_FALSE(text.contains(u'_')) << "a placeholder is left:\n" << text.toStdString();
    EXPECT_FALSE(text.contains(pt("NNN")));
    EXPECT_TRUE(text.contains(pt("Рахунок № 12/3 від 05.03.2024"))) << text.toStdString();
    // The CRLF stored in S_DOGOVOR has become a real paragraph end, so the text read back breaks
    // after "Договір №7" and the date starts a new line.
    EXPECT_TRUE(text.contains(pt("Покупець: ТОВ \"Покупець\"; договір: Договір №7\n")));
    EXPECT_TRUE(text.contains(pt("від 01.02.2024")));
    EXPECT_TRUE(text.contains(pt("Змінні: документа / фірмова / періодна")));
    // Rows 1 to 3 in the order of the print query.
    const int one = text.indexOf(pt("1\tПапір офісний А4\t2,00\t0,125"));
    const int two = text.indexOf(pt("2\tРучка синя\t1,50\t100,00"));
    const int three = text.indexOf(pt("3\tФарба біла\t10,00\t12,50"));
    // indexOf gives -1 for a missing row. Asking that the first is at least 0 and each next one is
    // greater proves at once that all three rows are present and that they are in order.
    EXPECT_TRUE(one >= 0 && two > one && three > two) << text.toStdString();
    // Filled from the placeholder written as _счетСУММА_, so this also covers matching without
    // regard to case. The words come from the function around a second placeholder for the same
    // sum.
    EXPECT_TRUE(text.contains(pt("Разом: 1234,56 (Одна тисяча двісті тридцять чотири гривні 56 копійок)")));
    EXPECT_TRUE(text.contains(pt("Дата: 05 березня 2024 р.; цифра: 3; гроші: 1234 грн. 56 коп.")));

    // The complete list in its exact order. The numbered messages show the passes: variables,
    // constant fields, goods fields, functions. Functions have to come last because their
    // arguments are placeholders that an earlier pass fills.
    EXPECT_EQ(log, (QStringList{pt("Word: Підключення Word"), pt("Word: Обробка шаблону"), pt("Word 0: Заповнення змінних"),
                                pt("Word 1: Заповнення постійних полів"), pt("Word 2: Заповнення полів з товарами"),
                                pt("Word 3: Заповнення полів-функцій"), pt("Word: Запис файлу"),
                                pt("Запис до бази - УСПІШНО!")}));

    // The copy kept with the invoice is the file, with the table's caption as its note.
    QFile file(result);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    StoredFile stored = storedFiles();
    EXPECT_EQ(stored.count, 1);
    EXPECT_EQ(stored.name, pt("Рахунок_№12-3_Фирма_Киив.doc"));
    EXPECT_EQ(stored.notes, core::TableCaption(pt("SCHET")));
    EXPECT_EQ(stored.bytes, bytes);
    // The size is kept in whole kilobytes, rounded down by the integer division. A file of 2047
    // bytes would be stored as 1.
    EXPECT_EQ(stored.size.toInt(), int(bytes.size() / 1024));
    EXPECT_TRUE(QFileInfo::exists(programTemp() + pt("ved_tmp/Рахунок_№12-3_Фирма_Киив.doc")));

    // Printed again: the earlier copy is replaced, a file the user attached stays.
    td1->RunWrite([this] {
        // Stands for a file attached by hand. It has the same table and record key as the printed
        // copy and differs by its name, so a replacement that deleted by record alone would remove
        // it.
        td1->InsertRecord(pt("TBL_FILES"), {pt("TF_MASTER_TABLE"), pt("TF_MASTER_ID"), pt("TF_FILENAME")},
                          {pt("SCHET"), kInvoice, pt("scan.pdf")}, false);
    });
    PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), docTemplate, pt("Рахунок №12/3 Фірма. Київ"), QString(), nullptr,
                            pt("SCHET"), pt("S_KEY_ID"), &settings);
    // Two rows are right: the printed document and scan.pdf. Three would mean that the second
    // print added its copy beside the first, and one that it had removed the attached file as
    // well.
    EXPECT_EQ(td1->SelectValue(pt("SELECT COUNT(*) AS N FROM TBL_FILES WHERE TF_MASTER_ID=701"), {}, {}, pt("N"),
                               QMetaType::Int).toInt(), 2);
    EXPECT_EQ(td1->SelectValue(pt("SELECT COUNT(*) AS N FROM TBL_FILES WHERE TF_FILENAME='scan.pdf'"), {}, {}, pt("N"),
                               QMetaType::Int).toInt(), 1);
}

// The sheet version of the same invoice, checked cell by cell after reading the saved workbook
// back.
TEST_F(PrintTemplate, AnExcelInvoiceIsFilledRowByRow)
{
    PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), xlsTemplate, pt("Рах_12"), QString(), &log, pt("SCHET"),
                            pt("S_KEY_ID"), &settings);
    const QString result = programTemp() + pt("Рах_12.xls");
    ASSERT_TRUE(QFileInfo::exists(result)) << log.join(u'\n').toStdString();
    XlsReadBack book(result);
    ASSERT_TRUE(book.ok());
    // Each entry is one row of sheet 1 with its cells joined by a bar. A bar at the end of an
    // entry is an empty fourth cell. Numbers come back with a decimal point, whatever the sheet
    // shows, so 0,125 is expected as 0.125.
    const QStringList rows = book.rows(1);
    // Numbers written with the decimal comma are numbers of the sheet, as a Ukrainian
    // spreadsheet program reads them.
    EXPECT_EQ(rows, (QStringList{pt("Рахунок № 12/3|від 05.03.2024|документа|"), pt("№|Товар|Кількість|Ціна"),
                                 pt("1|Папір офісний А4|2|0.125"), pt("2|Ручка синя|1.5|100"),
                                 pt("3|Фарба біла|10|12.5"),
                                 pt("Разом|1234.56|Одна тисяча двісті тридцять чотири гривні 56 копійок|")}))
        << rows.join(u'\n').toStdString();
    // Sheet, row and column count from 1. The total stood in row 5 of the template and is now in
    // row 6, because the model row turned into two rows. Its type must be a number, since a text
    // "1234,56" could not be added up in the sheet.
    EXPECT_EQ(book.cell(1, 6, 2).value(QStringLiteral("t")).toString(), QStringLiteral("number"));
    // The first two messages come before the numbered passes and are skipped here. The four that
    // follow name the same passes as for Word, in the same order.
    EXPECT_EQ(log.mid(2, 4), (QStringList{pt("Excel 0: Заповнення змінних"), pt("Excel 1: Заповнення полів, що не змінюються"),
                                          pt("Excel 2: Заповнення полів з товарами"), pt("Excel 3: Заповнення полів-функцій")}));
    EXPECT_EQ(storedFiles().name, pt("Рах_12.xls"));
}

// Covers what happens to a filled document besides saving. One call prints and stores, a second
// only shows, and a third meets a desktop that cannot open the file.
TEST_F(PrintTemplate, PrintingGoesToTheQueueAndShowingToTheDesktop)
{
    testsupport::TempDir bin;
    const QString record = bin.filePath(QStringLiteral("job"));
    // The same recording script as in printedPdf. It is written out here because this test also
    // reads job.args, which that helper does not return.
    WriteTextFile(bin.filePath(QStringLiteral("lp")),
                  QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\necho \"$@\" > '%1.args'\ncp \"$last\" '%1.pdf'\n")
                      .arg(record));
    QFile::setPermissions(bin.filePath(QStringLiteral("lp")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    // The two flags are combined in one call, so the document is filled once, sent to the named
    // printer and kept with the invoice.
    PrintDocumentByTemplate(tfPrint | tfSaveAndStore, invoiceRows(), docTemplate, pt("Рах_12"), pt("office-printer"), &log,
                            pt("SCHET"), pt("S_KEY_ID"), &settings);
    qputenv("PATH", path);
    QFile args(record + QStringLiteral(".args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The arguments have to begin with the destination given to the call, after -d, followed by a
    // title option. The file to print comes last, which the script relies on.
    EXPECT_TRUE(args.readAll().startsWith("-d office-printer -t "));
    EXPECT_TRUE(QFileInfo(record + QStringLiteral(".pdf")).size() > 1000);
    EXPECT_TRUE(log.contains(pt("Word: Друк файлу")));
    EXPECT_EQ(storedFiles().count, 1);

    // Shown without saving: the desktop's program gets a filled copy; nothing is kept.
    QStringList shown;
    // The opener replaces the desktop's program for this process. It captures the local list by
    // reference, which holds as long as the test runs, and returning true reports the file as
    // opened.
    office::SetDocumentOpener([&](const QString& file) {
        shown << file;
        return true;
    });
    // Removes the copy stored by the first print. Without this the count of 0 expected below could
    // not show that tfShow alone stores nothing.
    td1->RunWrite([this] { td1->ExecSqlParams(pt("DELETE FROM TBL_FILES"), {}, {}, false); });
    PrintDocumentByTemplate(tfShow, invoiceRows(), xlsTemplate, pt("Рах_12"), QString(), nullptr, pt("SCHET"),
                            pt("S_KEY_ID"), &settings);
    // Fatal on purpose, because the next line indexes the first element.
    ASSERT_EQ(shown.size(), 1);
    XlsReadBack book(shown[0]);
    EXPECT_TRUE(book.rows(1).value(2).startsWith(pt("1|Папір офісний А4|")));
    EXPECT_EQ(storedFiles().count, 0);

    // A desktop without a program for it is told, not ignored.
    office::SetDocumentOpener([](const QString&) { return false; });
    EXPECT_THROW(PrintDocumentByTemplate(tfShow, invoiceRows(), docTemplate, QString(), QString(), nullptr, pt("SCHET"),
                                         pt("S_KEY_ID"), &settings),
                 office::OfficeError);
}

// What a user typed prints as typed: a value one pass of the fill has written is never read
// again as a placeholder, a function or a row tag by a later pass, and Word's caret codes
// in it are no breaks.
TEST_F(PrintTemplate, TypedDataPrintsAsTypedInAWordDocument)
{
    // Each text holds something a later step would act on if it read the value again. The firm's
    // name carries a placeholder, Word's codes for paragraph and tab, and a function. The goods
    // name carries line-numbered placeholders and the model row's tag. The variable, written in
    // the first pass, carries a constant field for the second pass and a function for the last.
    const QString firm = pt("Фірма _СчетНомер_ ^p^t _СуммаСловамиУкр(100)_");
    const QString goods = pt("Папір _ТоварКоличество1_ _СчетНомер1_ NNN");
    const QString variable = pt("_ФирмаКороткоеНазвание_ і _ДатаСловамиУкр(01.01.2024)_");
    // The texts are bound as parameters, so no character in them has to be escaped for SQL. Only
    // the variable of the SCHET record changes, so the firm's and the period's variables still
    // print their usual values.
    td1->RunWrite([&] {
        td1->ExecSqlParams(pt("UPDATE FIRM SET F_SNAME=:N WHERE F_KEY_ID=501"), {pt("N")}, {firm}, false);
        td1->ExecSqlParams(pt("UPDATE DOC_TOVAR SET TT_LNAME=:N WHERE TT_SNAME='А-товар'"), {pt("N")}, {goods}, false);
        td1->ExecSqlParams(pt("UPDATE VARVAL SET VV_VALUE=:V WHERE VV_MASTER_TABLE='SCHET'"), {pt("V")}, {variable},
                           false);
    });
    PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), docTemplate, pt("Набране"), QString(), &log, pt("SCHET"),
                            pt("S_KEY_ID"), &settings);
    const QString result = programTemp() + pt("Набране.doc");
    ASSERT_TRUE(QFileInfo::exists(result)) << log.join(u'\n').toStdString();
    testsupport::KeepTestOutput(result, pt("шаблон-набрані-дані.doc"));
    const QString text = DocText(result);
    EXPECT_TRUE(text.contains(pt("Покупець: ") + firm + pt("; договір: Договір №7\nвід 01.02.2024")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(pt("Змінні: ") + variable + pt(" / фірмова / періодна"))) << text.toStdString();
    EXPECT_TRUE(text.contains(pt("1\t") + goods + pt("\t2,00\t0,125"))) << text.toStdString();
    EXPECT_TRUE(text.contains(pt("2\tРучка синя\t1,50\t100,00")));
    // The template's own function still has to be worked out. Leaving typed functions alone must
    // not switch off the real ones.
    EXPECT_TRUE(text.contains(pt("Разом: 1234,56 (Одна тисяча двісті тридцять чотири гривні 56 копійок)")));

    // The same in the page's header and footer and in a table.
    const QString pdf = printedPdf([&] {
        // Printed and not saved, because the header and footer are compared as they appear on the
        // page. The PDF comes from the recording print command.
        PrintDocumentByTemplate(tfPrint, invoiceRows(), headerTemplate, QString(), pt("office"), nullptr, pt("SCHET"),
                                pt("S_KEY_ID"), &settings);
    });
    ASSERT_FALSE(pdf.isEmpty());
    testsupport::KeepTestOutput(pdf, pt("шаблон-набрані-дані-колонтитули.pdf"));
    // The page's line breaks depend on its width and font. Collapsing them to single spaces lets
    // each expected sentence be searched as one string, including the contract's two paragraphs.
    const QString printed = pdfText(pdf).simplified();
    // A table row of a set height grows to show a value of two paragraphs.
    for (const QString& line : {pt("Верх: 12/3 для ") + firm, pt("Тіло: 12/3 для ") + firm,
                                pt("Договір №7 від 01.02.2024 Кінець"),
                                pt("Низ: Одна тисяча двісті тридцять чотири гривні 56 копійок")})
        EXPECT_TRUE(printed.contains(line)) << line.toStdString() << "\n--- printed ---\n" << printed.toStdString();
    // Shown, not drawn over and cut off: the paragraph after the table stands below the value
    // (a word's box reaches a little into the next line's).
    EXPECT_GE(wordBox(pdf, pt("Кінець")).top(), wordBox(pdf, pt("01.02.2024")).bottom() - 3);
}

// In a spreadsheet a value is a text of its cell, as typed, unless the cell holds nothing
// but a number or a date placeholder; a long text wraps within its cell and its row grows.
TEST_F(PrintTemplate, TypedDataPrintsAsTypedInASpreadsheet)
{
    QString note;
    // Numbered words of ten characters each, such as "слово0001 ", so 500 of them give exactly
    // 5000. The numbers make every word different, so a word missing from the printed page can be
    // named. Trimming then drops the last space.
    for (int i = 1; note.size() < 5000; ++i) note += QStringLiteral("слово%1 ").arg(i, 4, 10, QLatin1Char('0'));
    note = note.left(5000).trimmed();
    QString longName = pt("Фарба біла");
    // Ten characters of base name and then words of eleven, such as " відтінок01". Forty of them
    // bring the length to exactly 450, too long for one line of a 7.5 cm column.
    for (int i = 1; longName.size() < 450; ++i) longName += QStringLiteral(" відтінок%1").arg(i, 2, 10, QLatin1Char('0'));
    td1->RunWrite([&] {
        // The values from here on would change if a cell guessed their type. "=1+1" would become a
        // formula, "0101210000" and "00123" would lose their leading zeros, and "1e5" would turn
        // into 100000. The cells must keep them as texts.
        td1->ExecSqlParams(pt("UPDATE FIRM SET F_SNAME='=1+1' WHERE F_KEY_ID=501"), {}, {}, false);
        td1->ExecSqlParams(pt("UPDATE DOC_TOVAR SET TT_UKTZED='0101210000'"), {}, {}, false);
        td1->ExecSqlParams(pt("UPDATE DOC_TOVAR SET TT_LNAME='00123' WHERE TT_SNAME='А-товар'"), {}, {}, false);
        td1->ExecSqlParams(pt("UPDATE DOC_TOVAR SET TT_LNAME='1e5' WHERE TT_SNAME='Б-товар'"), {}, {}, false);
        td1->ExecSqlParams(pt("UPDATE DOC_TOVAR SET TT_LNAME=:N WHERE TT_SNAME='В-товар'"), {pt("N")}, {longName}, false);
        td1->ExecSqlParams(pt("UPDATE SCHET SET S_NOTES=:N WHERE S_KEY_ID=701"), {pt("N")}, {note}, false);
    });
    const QString pdf = printedPdf([&] {
        // Both results come from one fill: the stored workbook is checked cell by cell, and the
        // printed sheet for text that is hidden or cut off.
        PrintDocumentByTemplate(tfPrint | tfSaveAndStore, invoiceRows(), typedXlsTemplate, pt("Набране"), pt("office"),
                                &log, pt("SCHET"), pt("S_KEY_ID"), &settings);
    });
    const QString result = programTemp() + pt("Набране.xls");
    ASSERT_TRUE(QFileInfo::exists(result)) << log.join(u'\n').toStdString();
    ASSERT_FALSE(pdf.isEmpty());
    testsupport::KeepTestOutput(result, pt("шаблон-набрані-дані.xls"));
    testsupport::KeepTestOutput(pdf, pt("шаблон-набрані-дані-xls.pdf"));

    // The kept copy holds texts where texts were typed, numbers and dates where the cell
    // was a placeholder of one; numbers keep the cell's format.
    XlsReadBack book(result);
    ASSERT_TRUE(book.ok());
    // A spreadsheet stores a date as the number of days since 30 December 1899. For 5 March 2024
    // that is 45356.
    const double date = QDate(1899, 12, 30).daysTo(QDate(2024, 3, 5));
    const struct {
        int row, column;
        QString text;
        const char* type;
    } cells[] = {
        {1, 2, pt("=1+1"), "text"},        {1, 3, pt("12/3"), "text"},         {1, 4, QString::number(date), "date"},
        {2, 2, pt("Одна тисяча двісті тридцять чотири гривні 56 копійок"), "text"},
        {2, 3, pt("документа"), "text"},    {2, 4, pt("1234.56"), "number"},
        {4, 1, pt("1"), "number"},          {4, 2, pt("00123"), "text"},        {4, 3, pt("0101210000"), "text"},
        {4, 4, pt("0.125"), "number"},      {5, 1, pt("2"), "number"},          {5, 2, pt("1e5"), "text"},
        {5, 3, pt("0101210000"), "text"},   {5, 4, pt("100"), "number"},        {6, 2, longName, "text"},
        {6, 4, pt("12.5"), "number"},       {7, 1, note, "text"},               {8, 1, pt("Кінець"), "text"},
        // A formula of the template takes the value as a constant; a cell formatted as text a text.
        {8, 2, pt("Покупець =1+1"), "text"}, {8, 3, pt("1234,56"), "text"},
    };
    for (const auto& c : cells) {
        // Text and type are both compared. A value such as 0101210000 could look right while being
        // stored as a number, and a price could look right while being stored as text.
        EXPECT_EQ(book.text(1, c.row, c.column), c.text) << c.row << "," << c.column;
        EXPECT_EQ(book.cell(1, c.row, c.column).value(QStringLiteral("t")).toString(), QLatin1String(c.type))
            << c.row << "," << c.column;
    }
    // The cell keeps the full value 0.125, as the table above expects, together with the
    // template's two-decimal format. The format changes how it is shown and not what is stored.
    EXPECT_EQ(book.cell(1, 4, 4).value(QStringLiteral("fmt")).toString(), QStringLiteral("0.00"));
    // The long texts wrap in their cells, and their rows grew from the template's 0.5 cm.
    const QJsonObject rows = book.sheet(1).value(QStringLiteral("rows")).toObject();
    // Row 5 holds only short values, so it still has the height set in the template and serves as
    // the measure for the other rows. The height is in twentieths of a point: 0.5 cm is about
    // 14.17 points, or 283, and the allowed difference of 20 is one point.
    const int templateHeight = rows.value(QStringLiteral("5")).toObject().value(QStringLiteral("height")).toInt();
    EXPECT_NEAR(templateHeight, 0.5 / 2.54 * 72 * 20, 20);
    // Row 6 has the long goods name in column 2, and row 7 has the note in column 1, spanning the
    // sheet's four columns. Both texts need several lines, so more than twice the template's
    // height is expected.
    for (int row : {6, 7}) {
        EXPECT_TRUE(book.cell(1, row, row == 6 ? 2 : 1).value(QStringLiteral("wrap")).toBool()) << row;
        EXPECT_GT(rows.value(QString::number(row)).toObject().value(QStringLiteral("height")).toInt(), 2 * templateHeight)
            << row;
    }

    // The printed sheet shows every word of both.
    const QString printed = pdfText(pdf).simplified();
    QStringList missing;
    // Searched word by word, because the text is wrapped and may be split between pages. All
    // missing words are collected first, so one failure lists the whole gap.
    for (const QString& word : (note + u' ' + longName).split(u' ', Qt::SkipEmptyParts))
        if (!printed.contains(word)) missing << word;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString() << "\n--- printed ---\n" << printed.toStdString();
    EXPECT_TRUE(printed.contains(pt("=1+1"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(pt("0101210000")));
}

// Nothing a user typed is cut: a goods line's parameter list of 2000 characters fills its
// cell whole, and a formula of the template joined to a long typed text shows it whole also
// when the spreadsheet program reads the saved workbook again and recalculates it (the
// workbook's format keeps at most 255 characters in a text of a formula, and formulas of
// some 4000 bytes).
TEST_F(PrintTemplate, LongValuesPrintWholeInASpreadsheet)
{
    // Both texts exceed a limit of the workbook format inside the template's formulas. The
    // contract has 500 characters, over the 255 allowed in one text of a formula, and the note has
    // 5000, more than a formula as a whole can hold. The words are numbered, so a lost piece shows
    // in the comparison.
    QString contract, note;
    for (int i = 1; contract.size() < 500; ++i) contract += QStringLiteral("д%1 ").arg(i, 3, 10, QLatin1Char('0'));
    for (int i = 1; note.size() < 5000; ++i) note += QStringLiteral("слово%1 ").arg(i, 4, 10, QLatin1Char('0'));
    // The last character of each text is a space, and it is not trimmed here. The cells are
    // compared including it, so a fill that drops spaces at the end would fail.
    contract = contract.left(500);
    note = note.left(5000);
    td1->RunWrite([&] {
        // Fills the ten parameters of one goods line with a name and a value of 250 characters
        // each. The values alone come to 2500 characters, more than the 2000 of the combined list
        // read below.
        for (int n = 1; n <= 10; ++n) {
            QString value;
            for (int i = 1; value.size() < 250; ++i) value += QStringLiteral("п%1-%2 ").arg(n).arg(i, 3, 10, QLatin1Char('0'));
            // arg() replaces both occurrences of %1, so for n = 3 the statement sets TT_P3_NAME
            // and TT_P3. The name and the value themselves are bound as parameters.
            td1->ExecSqlParams(pt("UPDATE DOC_TOVAR SET TT_P%1_NAME=:N, TT_P%1=:V WHERE TT_SNAME='А-товар'").arg(n),
                               {pt("N"), pt("V")}, {pt("Параметр %1").arg(n), value.left(250)}, false);
        }
        td1->ExecSqlParams(pt("UPDATE SCHET SET S_DOGOVOR=:D, S_NOTES=:N WHERE S_KEY_ID=701"), {pt("D"), pt("N")},
                           {contract, note}, false);
    });
    // The test wrote only the single parameters. The combined text is read back from the database,
    // so the cell is compared with what the print query really delivers.
    const QString full = td1->SelectValue(pt("SELECT TT_P_FULL FROM DOC_TOVAR WHERE TT_SNAME='А-товар'"), {}, {},
                                          pt("TT_P_FULL"), QMetaType::QString)
                             .toString();
    // Makes sure that the data is as long as the test needs. If the list were shorter, the
    // comparisons below could pass without a long value being tried.
    ASSERT_EQ(full.size(), 2000);
    PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), longValuesXlsTemplate, pt("Параметри"), QString(), &log,
                            pt("SCHET"), pt("S_KEY_ID"), &settings);
    const QString result = programTemp() + pt("Параметри.xls");
    ASSERT_TRUE(QFileInfo::exists(result)) << log.join(u'\n').toStdString();
    testsupport::KeepTestOutput(result, pt("шаблон-довгі-значення.xls"));

    // Positions after the fill. The three goods lines take rows 2 to 4, so the row with the
    // formulas moves from 4 to 5 and the closing row from 5 to 6. The formulas' results are the
    // template's own words joined to the typed text: "Договір: " in front of the contract and a
    // full stop after the note.
    const struct {
        int row, column;
        QString text;
    } cells[] = {{2, 2, pt("Папір офісний А4")}, {2, 3, full},   {3, 2, pt("Ручка синя")},
                 {5, 2, pt("Договір: ") + contract}, {5, 3, note + u'.'}, {6, 1, pt("Кінець")}};
    XlsReadBack book(result);
    ASSERT_TRUE(book.ok());
    for (const auto& c : cells) EXPECT_EQ(book.text(1, c.row, c.column), c.text) << c.row << "," << c.column;

    // The spreadsheet program, reading the workbook, shows the same.
    testsupport::TempDir read;
    // Code 9 makes the tab the separator of the exported text. The values compared here contain
    // neither tabs nor line breaks, so splitting by line and then by tab finds the cells without a
    // full CSV parser.
    const QString csv = ConvertWithOffice({result}, QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1"),
                                          read.path())
                            .value(0);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const auto& c : cells) {
        QString field = lines.value(c.row - 1).split(u'\t').value(c.column - 1);
        // A field the export has put in quotes is unwrapped, and the doubled quotes inside it
        // become single again, before it is compared. Fields that are missing come out as empty
        // strings and fail the comparison.
        if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
            field = field.mid(1, field.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        EXPECT_EQ(field, c.text) << c.row << "," << c.column;
    }
}

// A cell whose characters are formatted on their own keeps those formats around the values
// written into it, and a text of two paragraphs keeps both.
TEST_F(PrintTemplate, SpreadsheetCellsKeepTheirCharacterFormats)
{
    PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), keptXlsTemplate, pt("Формати"), QString(), &log, pt("SCHET"),
                            pt("S_KEY_ID"), &settings);
    const QString result = programTemp() + pt("Формати.xls");
    ASSERT_TRUE(QFileInfo::exists(result)) << log.join(u'\n').toStdString();
    testsupport::KeepTestOutput(result, pt("шаблон-формати-символів.xls"));
    testsupport::TempDir read;
    // Flat OpenDocument is a single XML text, so the runs of characters and their styles can be
    // checked by pattern. Reading back the cell's text alone would not show which words are bold.
    const QString fods = ConvertWithOffice({result}, QStringLiteral("fods"), read.path()).value(0);
    QFile file(fods);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << fods.toStdString();
    const QString xml = QString::fromUtf8(file.readAll());
    // The bold words are a portion of their own, the values follow them unformatted.
    static const QRegularExpression bold(QStringLiteral(
        "<text:span text:style-name=\"([^\"]+)\">Рахунок № </text:span>(?:<text:span text:style-name=\"([^\"]+)\">)?"
        "12/3 \\(документа\\)(?:</text:span>)?</text:p>"));
    // Group 1 is the style of the words before the number. Group 2 is the style of the values, and
    // it is empty when they stand in the cell without a run of their own. Both forms are accepted,
    // because the converter may write either.
    const QRegularExpressionMatch span = bold.match(xml);
    ASSERT_TRUE(span.hasMatch()) << xml.toStdString();
    // Finds a text style by its name in the same XML and returns its attributes. For an unknown
    // name it returns an empty string, so the check for bold fails and does not pass by accident.
    const auto styleOf = [&](const QString& name) {
        const QRegularExpression style(QStringLiteral("<style:style style:name=\"%1\" style:family=\"text\">\\s*"
                                                      "<style:text-properties([^>]*)>")
                                           .arg(name));
        return style.match(xml).captured(1);
    };
    EXPECT_TRUE(styleOf(span.captured(1)).contains(QStringLiteral("fo:font-weight=\"bold\""))) << xml.toStdString();
    // With no run of their own the values have no character style to look up, so the check applies
    // only when the second group was found.
    if (!span.captured(2).isEmpty())
        EXPECT_FALSE(styleOf(span.captured(2)).contains(QStringLiteral("fo:font-weight=\"bold\""))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(pt("<text:p>Сума: 1234,56</text:p>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(pt("<text:p>Перший 12/3</text:p><text:p>Другий</text:p>"))) << xml.toStdString();
}

// Covers the paths that end without a document: kinds that are passed over in silence, the old
// report format that is refused aloud, and a print without a file name.
TEST_F(PrintTemplate, TemplatesOfOtherKindsProduceNothing)
{
    // The content is a real template and only the case of the extension differs, so this shows
    // that the kind is decided by the extension, compared with regard to case.
    const QString upper = programTemp() + pt("upper.DOC");
    QFile::copy(docTemplate, upper);
    for (const QString& t : {upper, QString(), programTemp() + pt("notes.txt")})
        PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), t, pt("Рах_12"), QString(), &log, pt("SCHET"), pt("S_KEY_ID"),
                                &settings);
    // Not even the message about connecting to the office program was written, so these kinds are
    // turned away before any work on a document starts.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(programTemp() + pt("Рах_12.doc")));
    EXPECT_EQ(storedFiles().count, 0);
    try {
        // Unlike the kinds above, a .frf path has to raise an error. FAIL stands after the call
        // inside the try block, so it is reached only if nothing was thrown.
        PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), programTemp() + pt("old.frf"), pt("Рах_12"), QString(),
                                &log, pt("SCHET"), pt("S_KEY_ID"), &settings);
        FAIL() << "an old report template is refused with a message";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(pt(".frf"))) << e.text().toStdString();
    }

    // Line-numbered placeholders without a model row are left alone.
    PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), noModelTemplate, pt("Без_рядка"), QString(), nullptr,
                            pt("SCHET"), pt("S_KEY_ID"), &settings);
    const QString text = DocText(programTemp() + pt("Без_рядка.doc"));
    EXPECT_TRUE(text.contains(pt("12/3: _ТоварПолноеНазвание1_ і _ТоварКоличество2_"))) << text.toStdString();
    // Without a file name nothing is saved or kept.
    PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), docTemplate, QString(), QString(), nullptr, pt("SCHET"),
                            pt("S_KEY_ID"), &settings);
    // The one stored file is the document printed just before. The last print had an empty name
    // and added nothing.
    EXPECT_EQ(storedFiles().count, 1);
}

// A report template whose memo nests an expression 6 000 deep (12 KB of brackets) is
// refused with a message naming the template and the memo; the program goes on.
TEST_F(PrintTemplate, AReportTemplateNestedTooDeepIsRefusedByName)
{
    // One memo expression: 6000 opening brackets, the digit 1 and 6000 closing ones, 12003
    // characters with the square brackets. It is balanced, so the depth and not the syntax is the
    // reason for the refusal.
    const QString memo = QStringLiteral("[") + QString(6000, u'(') + QStringLiteral("1") + QString(6000, u')') +
                         QStringLiteral("]");
    const QString report = WriteTextFile(
        programTemp() + pt("Глибокий.frf"),
        pt(R"(<?xml version="1.0" encoding="UTF-8"?>
<vedarii-report version="1" title="Глибокий">
 <page paper="A4" margins="10">
  <band type="ReportTitle" name="Заголовок" height="10"><memo name="Сума" width="190" height="10">)") +
            memo + pt(R"(</memo></band>
 </page>
</vedarii-report>
)"));
    try {
        PrintDocumentByTemplate(tfShow, invoiceRows(), report, QString(), QString(), &log, pt("SCHET"), pt("S_KEY_ID"),
                                &settings);
        FAIL() << "a report nested 6000 deep was shown";
    } catch (const VedError& e) {
        // The user has to be able to find the place, so the message must name the template file,
        // the band and the memo, and say that the nesting is too deep.
        for (const QString& part : {pt("Глибокий.frf"), pt("Заголовок"), pt("Сума"), pt("вкладено глибше")})
            EXPECT_TRUE(e.text().contains(part)) << part.toStdString() << " in: " << e.text().toStdString();
        // The expression has over 12000 characters, so a message under 600 cannot contain it in
        // full.
        EXPECT_LT(e.text().size(), 600) << "the message quotes the expression whole";
    }
    // The same engine then runs a sound template.
    WriteTextFile(report, pt(R"(<?xml version="1.0" encoding="UTF-8"?>
<vedarii-report version="1"><page paper="A4" margins="10"><band type="ReportTitle" height="10"><memo width="190" height="10">[((((1 + 2))))]</memo></band></page></vedarii-report>
)"));
    // The sound template was written over the refused one under the same path, so the file has to
    // be read again. The session's report object is the one that has just failed, and it must be
    // usable after the error. PrepareReport comes next, because Prepared() holds its result. ((((1
    // + 2)))) gives 3, which shows that moderate nesting is still accepted.
    reports::LoadSessionReport(report, pt("Звіт"));
    td1->Report().PrepareReport();
    EXPECT_TRUE(td1->Report().Prepared().Text().contains(pt("3")));
}

// Ends the office program between two prints and expects the second print to work without any help
// from the caller.
TEST_F(PrintTemplate, AKilledOfficeIsStartedAgainOnTheNextPrint)
{
    // The first print makes sure that the office program is running, so that there is a process
    // group to end. The start count is taken after it.
    PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), docTemplate, pt("Рах_12"), QString(), nullptr, pt("SCHET"),
                            pt("S_KEY_ID"), &settings);
    office::OfficeProcess& process = office::OfficeProcess::instance();
    const int starts = process.startCount();
    // Has to be checked before the kill below. A negated 0 is still 0, and kill with 0 signals the
    // caller's own process group, which would end the test program itself.
    ASSERT_GT(process.processGroup(), 0);
    ::kill(-pid_t(process.processGroup()), SIGKILL);
    QFile::remove(programTemp() + pt("Рах_12.doc"));

    PrintDocumentByTemplate(tfSaveAndStore, invoiceRows(), xlsTemplate, pt("Рах_12"), QString(), nullptr, pt("SCHET"),
                            pt("S_KEY_ID"), &settings);
    // Exactly one more start: the dead process was noticed, and the new one served the whole
    // print.
    EXPECT_EQ(process.startCount(), starts + 1);
    XlsReadBack book(programTemp() + pt("Рах_12.xls"));
    EXPECT_EQ(book.rows(1).value(4), pt("3|Фарба біла|10|12.5"));
}

// Starts from the template stored in SHABLON and goes through the session's own print call, in
// place of a template path handed in directly.
TEST_F(PrintTemplate, TheInvoicesStoredTemplateRunsThroughThePrintEntry)
{
    QFile file(docTemplate);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A stored name with folders leads nowhere but into the temporary folder.
    td1->RunWrite([&] {
        // The template's bytes are stored with the table's caption as its kind, under a name that
        // climbs three folders up. When it is written out for printing, only the last part of that
        // name may be used.
        td1->InsertRecord(pt("SHABLON"),
                          {pt("SH_KEY_ID"), pt("SH_MF_ID"), pt("SH_KIND"), pt("SH_NAME"), pt("SH_FILENAME"), pt("SH_FILE")},
                          {801, 101, core::TableCaption(pt("SCHET")), pt("Рахунок"), pt("../../../Рахунок.doc"), bytes},
                          false);
        td1->ExecSqlParams(pt("UPDATE SCHET SET S_SHABLON_ID=801 WHERE S_KEY_ID=701"), {}, {}, false);
    });
    TD1::PrintRequest seen;
    // Takes the place of the print dialog. It keeps the request for the checks below and then runs
    // the template as a user's choice would. It captures seen and log by reference, so it is
    // removed again right after the call.
    TD1::SetPrintDialog([&](const TD1::PrintRequest& r) {
        seen = r;
        RunDocumentTemplate(r.templateKey, tfSaveAndStore, pt("Рах_12"), QString(), r.table, r.keyField, r.settings, &log);
    });
    td1->PrintDocument(pt("SCHET"), pt(kInvoicePrintSql), core::TableCaption(pt("SCHET")), pt("S_KEY_ID"), kInvoice,
                       settings, QString(), false, true);
    TD1::SetPrintDialog({});

    // The template key comes from the invoice's S_SHABLON_ID, the firm from S_MF_ID, and the
    // period is the one that firm belongs to.
    EXPECT_EQ(seen.templateKey, 801);
    EXPECT_EQ(seen.myFirmKey, 101);
    EXPECT_EQ(seen.periodKey, 1);
    // The stored template was written into the temporary folder under its bare name, and nothing
    // appeared at the place the stored path would have led to.
    EXPECT_TRUE(QFileInfo::exists(programTemp() + pt("Рахунок.doc")));
    EXPECT_FALSE(QFileInfo::exists(QDir(programTemp()).absoluteFilePath(pt("../../../Рахунок.doc"))));
    const QString text = DocText(programTemp() + pt("Рах_12.doc"));
    EXPECT_TRUE(text.contains(pt("3\tФарба біла\t10,00\t12,50"))) << text.toStdString();
    EXPECT_EQ(storedFiles().name, pt("Рах_12.doc"));
    EXPECT_EQ(log.last(), pt("Запис до бази - УСПІШНО!"));
}

// Calls SaveFileToTblFiles directly, without a print, to cover its rules for size, notes, name and
// missing files.
TEST_F(PrintTemplate, FilesKeptWithARecord)
{
    // No print has run in this test, so the temporary folder is made here before files are written
    // into it.
    QDir().mkpath(programTemp());
    const QString small = WriteTextFile(programTemp() + pt("малий.txt"), QString(1000, u'x'));
    const QString big = WriteTextFile(programTemp() + pt("великий.txt"), QString(2047, u'y'));
    const QString longNotes = QString(150, u'н');
    // The empty name makes the function use the file's own. Below 1024 bytes the size is stored as
    // NULL and not as 0, and notes are cut to 100 characters, here from 150.
    ASSERT_TRUE(SaveFileToTblFiles(small, QString(), pt("SCHET"), kInvoice, longNotes, true, false));
    StoredFile stored = storedFiles();
    EXPECT_EQ(stored.name, pt("малий.txt"));
    EXPECT_TRUE(stored.size.isNull());
    EXPECT_EQ(stored.notes, QString(100, u'н'));
    EXPECT_EQ(stored.bytes, QByteArray(1000, 'x'));

    // Always inserted, under the name given, in the caller's transaction.
    td1->RunWrite([&] { ASSERT_TRUE(SaveFileToTblFiles(big, pt("звіт.txt"), pt("SCHET"), kInvoice, QString(), false, true)); });
    stored = storedFiles();
    // The second file is an additional row, and storedFiles() describes the last one. Its 2047
    // bytes count as 1 kilobyte, as the size is rounded down.
    EXPECT_EQ(stored.count, 2);
    EXPECT_EQ(stored.name, pt("звіт.txt"));
    EXPECT_EQ(stored.size.toInt(), 1);

    // A missing file stores nothing and says why.
    QString why;
    // A file that cannot be read is reported through the return value and the text in why, not by
    // an exception. The count checked afterwards shows that no empty row was left behind.
    EXPECT_FALSE(SaveFileToTblFiles(programTemp() + pt("немає.doc"), QString(), pt("SCHET"), kInvoice, QString(), true,
                                    false, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(storedFiles().count, 2);
}

TEST_F(PrintTemplate, ColumnTextsForTemplates)
{
    auto q = td1->NewQuery();
    // RDB$DATABASE is Firebird's system table with a single row, so the query gives one row of
    // chosen values. The casts fix the column types, since the text form depends on the type and
    // also on whether a column is NULL.
    q->setSql(pt("SELECT CAST(12.5 AS DOUBLE PRECISION) AS F1, CAST(0.125 AS DOUBLE PRECISION) AS F2, "
                 "CAST(NULL AS INTEGER) AS I1, CAST(NULL AS VARCHAR(10)) AS S1, "
                 "CAST('abc' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'd' || ASCII_CHAR(9) || 'e' AS VARCHAR(20)) AS S2, "
                 "CAST('2024-03-05' AS DATE) AS D1, CAST(7 AS INTEGER) AS I2, CAST(3 AS DOUBLE PRECISION) AS F3, "
                 "CAST(-0.001 AS DOUBLE PRECISION) AS F4 FROM RDB$DATABASE"));
    q->open();
    struct Case {
        const char* column;
        int limit;
        int decimals;
        const char* text;
    };
    // Automatic decimals give at least two and keep more if stored: 12,50 and 0,125. With 0
    // decimals 12.5 rounds up to 13, and -0.001 with two gives 0,00 without a minus sign. A NULL
    // integer prints as 0, a NULL text as nothing. S2 with a limit of 4 gives "abc^p", five
    // characters, so the limit does not count the codes put in for a line break.
    const Case cases[] = {
        {"F1", 1024, kAutoDecimals, "12,50"}, {"F2", 1024, kAutoDecimals, "0,125"}, {"F3", 1024, kAutoDecimals, "3,00"},
        {"F1", 1024, 0, "13"},                {"F2", 1024, 1, "0,1"},              {"F4", 1024, 2, "0,00"},
        {"I1", 1024, kAutoDecimals, "0"},     {"I2", 1024, kAutoDecimals, "7"},    {"S1", 1024, kAutoDecimals, ""},
        {"S2", 1024, kAutoDecimals, "abc^pd^te"}, {"S2", 4, kAutoDecimals, "abc^p"},
        {"D1", 1024, kAutoDecimals, "05.03.2024"},
    };
    for (const Case& c : cases) {
        // Starts with a text of its own, so that a call which left the result alone, or added to
        // it, would show. This matters most for the empty result of S1.
        QString text = pt("before");
        FieldToTemplateText(*q, pt(c.column), c.limit, pt("^p"), pt("^t"), c.decimals, text);
        EXPECT_EQ(text, pt(c.text)) << c.column << " " << c.decimals;
    }
    // Line breaks given as they are stored come back unchanged (e-mail texts).
    QString whole;
    // With kAutoDecimals in the limit's place the text is not shortened. The marks passed in are
    // the stored CRLF and tab themselves, so the replacement changes nothing.
    FieldToTemplateText(*q, pt("S2"), kAutoDecimals, pt("\r\n"), pt("\t"), kAutoDecimals, whole);
    EXPECT_EQ(whole, pt("abc\r\nd\te"));
    QString untouched = pt("before");
    // A column the query does not have leaves the result as it was. A caller that needs an empty
    // text in that case has to clear it first.
    FieldToTemplateText(*q, pt("NO_SUCH"), 1024, pt("\n"), pt(" "), kAutoDecimals, untouched);
    EXPECT_EQ(untouched, pt("before"));
    // The comparison ignores case for Cyrillic letters as well, which is why a template may spell
    // the total as _счетСУММА_.
    EXPECT_TRUE(ContainsPlaceholder(pt("РАЗОМ: _СЧЕТСУММА_"), pt("_СчетСумма_")));
    EXPECT_FALSE(ContainsPlaceholder(pt("РАЗОМ: _СЧЕТСУММА_"), pt("_СчетНомер_")));
}

// A price or quantity stored as typed reaches a template as typed, with the decimal comma:
// with its own decimals (two at least), with the decimals a placeholder asks, in a formula's
// result and as money; never with a double's binary remainder.
TEST_F(PrintTemplate, TypedNumbersReachTheTemplateAsStored)
{
    auto q = td1->NewQuery();
    q->setSql(pt("SELECT CAST(:V AS DOUBLE PRECISION) AS F1 FROM RDB$DATABASE"));
    for (const testsupport::TypedNumber& n : testsupport::TypedNumbers()) {
        SCOPED_TRACE(n.typed.toStdString());
        q->close();
        // The same prepared query serves each number. It is closed before the parameter is changed
        // and opened again, so the field read below belongs to the current number.
        q->setParam(pt("V"), n.stored);
        q->open();
        const QString comma = QString(n.held).replace(u'.', u',');
        // Decimals in the stored number: "12.5" has 1 and "0.125" has 3, and a number without a
        // point has 0. The automatic form must then show 2, 3 and 2 of them.
        const qsizetype places = n.held.contains(u'.') ? n.held.size() - n.held.indexOf(u'.') - 1 : 0;
        QString text;
        FieldToTemplateText(*q, pt("F1"), 1024, pt("^p"), pt("^t"), kAutoDecimals, text);
        EXPECT_EQ(testsupport::WrittenDecimal(text, u','), n.held);
        EXPECT_EQ(text.section(u',', 1).size(), std::max<qsizetype>(2, places));
        // As many decimals as the placeholder asks, the stored ones among them unchanged.
        if (places <= 4) {
            // Tried only with up to four stored decimals. A longer number would be rounded to fit,
            // and could no longer be compared with the stored one.
            FieldToTemplateText(*q, pt("F1"), 1024, pt("^p"), pt("^t"), 4, text);
            EXPECT_EQ(testsupport::WrittenDecimal(text, u','), n.held);
            EXPECT_EQ(text.section(u',', 1).size(), 4);
        }
        // A formula over the typed number, and the sum of two typed numbers.
        const QString formula = n.typed.contains(u'+') ? n.typed : comma + pt("*1");
        // A typed sum is evaluated as it stands, and a plain number is multiplied by 1 so that it
        // really goes through the calculation. The result has the stored decimals without added
        // zeros: 12,5 and not 12,50.
        EXPECT_EQ(EvalTemplateFunction(formula, pt("_CustomFormula"), pt("UAH"), q.get(), nullptr, true), comma);
    }
    // Money is rounded half up to two places on the decimal value. The double nearest to 1.005
    // lies slightly below it, so rounding that double would give 00 kopecks where 01 is expected.
    for (const auto& [typed, money] : {std::pair{"13,33", "13 грн. 33 коп."}, std::pair{"0,07", "0 грн. 07 коп."},
                                       std::pair{"1234,567", "1234 грн. 57 коп."}, std::pair{"1,005", "1 грн. 01 коп."},
                                       std::pair{"1172,775", "1172 грн. 78 коп."}})
        EXPECT_EQ(EvalTemplateFunction(pt(typed), pt("_FormatMoney"), pt("UAH"), q.get(), nullptr, true), pt(money))
            << typed;
}

TEST_F(PrintTemplate, TemplateFunctions)
{
    auto q = td1->NewQuery();
    // The digit functions take their numbers from these two columns of the current row, so the
    // query needs no real firm. The lengths differ, 12 and 2 digits, which shows which column was
    // read.
    q->setSql(pt("SELECT CAST('123456789012' AS VARCHAR(20)) AS F_B_NALOG, CAST('98' AS VARCHAR(20)) AS M_NALOG "
                 "FROM RDB$DATABASE"));
    q->open();
    struct Case {
        const char* argument;
        const char* function;
        const char* currency;
        bool full;
        const char* result;
    };
    // Sums are accepted with a comma or a point, and kopecks are filled up to two digits, as in
    // 1234,5 to "50 цт.". The digit functions count from 1: the third digit of 123456789012 is 3
    // and the second of 98 is 8. Numbers in words end with a space, and 3,00 counts as a whole
    // number. An unknown function gives an empty text and no error.
    const Case cases[] = {
        {"12,33", "_FormatMoney", "UAH", true, "12 грн. 33 коп."},
        {"12,33", "_FormatMoney", "EUR", true, "12 евро 33 цт."},
        {"1234,5", "_FormatMoney", "USD", true, "1234 долл. 50 цт."},
        {"12.33", "_FormatMoney", "RUR", true, "12 руб. 33 коп."},
        {"1234,56", "_SumByWordsUkr", "UAH", true, "Одна тисяча двісті тридцять чотири гривні 56 копійок"},
        {"1234,56", "_SumByWordsUkr", "UAH", false, "Одна тисяча двісті тридцять чотири грн. 56 коп."},
        {"2000", "_SumByWordsRus", "USD", true, "Две тысячи долларов США 00 центов"},
        {"21", "_NumberByWordsUkr", "UAH", true, "двадцять одна "},
        {"3,00", "_NumberByWordsRus", "USD", true, "три "},
        {"05.03.2024", "_DateByWordsUkr", "UAH", true, "05 березня 2024 р."},
        {"05.03.2024", "_DateByWordsRus", "UAH", true, "05 марта 2024 г."},
        {"3", "_FirmNALOGDigit", "UAH", true, "3"},
        {"2", "_MyFirmNALOGDigit", "UAH", true, "8"},
        {"2+3*4", "_CustomFormula", "UAH", true, "14"},
        {"1,5*2", "_CustomFormula", "UAH", true, "3"},
        {"5", "_NoSuchFunction", "UAH", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvalTemplateFunction(pt(c.argument), pt(c.function), pt(c.currency), q.get(), nullptr, c.full),
                  pt(c.result))
            << c.function << "(" << c.argument << ")";
    // An empty argument is not an error: a field without a value leaves the place in the document
    // empty, without the error text.
    for (const auto& f : {"_DateByWordsRus", "_FormatMoney", "_SumByWordsUkr", "_CustomFormula", "_FirmNALOGDigit"})
        EXPECT_EQ(EvalTemplateFunction(QString(), pt(f), pt("UAH"), q.get(), nullptr, true), QString()) << f;
    // A position beyond the end of the 12-digit number gives a string of one null character, which
    // is not the same as an empty string. Position 0 is an error instead and is covered below.
    EXPECT_EQ(EvalTemplateFunction(pt("13"), pt("_FirmNALOGDigit"), pt("UAH"), q.get(), nullptr, true), QString(QChar(0)));

    const QString error = pt("ПОМИЛКА В АРГУМЕНТІ ФУНКЦІЇ !!!");
    // One bad argument for each kind of function: a digit position below 1, an unfinished formula,
    // a month 13, a word where a sum belongs, and a fraction for a function that takes whole
    // numbers.
    for (const auto& [argument, function] : {std::pair{"0", "_FirmNALOGDigit"}, std::pair{"2+", "_CustomFormula"},
                                             std::pair{"32.13.2024", "_DateByWordsUkr"}, std::pair{"сто", "_SumByWordsUkr"},
                                             std::pair{"1,5", "_NumberByWordsUkr"}}) {
        // A new list for each case, so the count of one shows that a bad argument is reported
        // exactly once. The document itself gets the short error text as the function's result.
        QStringList lines;
        EXPECT_EQ(EvalTemplateFunction(pt(argument), pt(function), pt("UAH"), q.get(), &lines, true), error) << function;
        ASSERT_EQ(lines.size(), 1) << function;
        EXPECT_TRUE(lines[0].startsWith(pt("2: ПОМИЛКА В АРГУМЕНТІ ФУНКЦІЇ ("))) << lines[0].toStdString();
    }
}
