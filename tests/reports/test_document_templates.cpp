// The delivered document templates, each printed through the print dialog to PDF over a
// real database and a real headless LibreOffice (or the report engine), with documents
// whose every field is filled and whose names are as long as real firms have them. The
// PDF is read back: its text (labels whole, the Ukrainian formats, nothing left unfilled),
// its words' boxes (none overlapping another or running off the sheet) and its pages.
#include "PrintFixture.h"

#include "core/data/TableDict.h"
#include "documents/purchase/actin/ListActInForm.h"
#include "documents/purchase/avans/ListAvansForm.h"
#include "documents/purchase/cash/ListKasForms.h"
#include "documents/purchase/oplata/ListOplataForm.h"
#include "documents/purchase/pdraft/PrintExportForm.h"
#include "documents/purchase/prihodin/ListPrihodInForm.h"
#include "documents/purchase/schetin/ListSchetInForm.h"
#include "documents/purchase/stock/ListStockForms.h"
#include "documents/purchase/vypiska/ListVypiskaForm.h"
#include "documents/sales/act/ActRules.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/dov/DovRules.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/offer/OfferRules.h"
#include "documents/sales/project/ProjectRules.h"
#include "documents/sales/waybill/WaybillRules.h"
#include "platform/db/Query.h"
#include "platform/print/Printers.h"
#include "platform/report/ReportPreview.h"
#include "reports/print/PrintOleForm.h"
#include "support/OfficeReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QJsonObject>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using testsupport::PrintTest;

namespace {

// Turns a UTF-8 literal into a QString. The Cyrillic values and file names go through it, and so
// do the plain char pointers kept in the case tables below.
QString u8(const char* text) { return QString::fromUtf8(text); }

// The base date of every document made here. The expected strings are counted from it: minus 3
// days is 12.12.2026, plus 10 is 25.12.2026, plus 20 is 04.01.2027, plus 30 is 14.01.2027 and plus
// 60 is 13.02.2027. Changing it means changing those literals in the cases too.
const QDateTime kDate(QDate(2026, 12, 15), QTime(0, 0));
// Key of the own firm's contact that SetUp inserts. The power of attorney, the cash payment and
// the advance report refer to it through their MF_CONTACT_ID columns.
constexpr int kContact = 801;

// The goods of every document with goods lines: name, quantity, price, unit.
struct Line {
    const char* name;
    // A line's sums are worked out from these two when it is inserted: net is number * price, the
    // tax is 20% of that. 1.5 at 100 gives 150 net, 30 tax and 180 in total. The header sums of a
    // document are set apart from them and do not add up the lines.
    double number, price;
    const char* unit;
};
// One long name that has to wrap, one price with three decimals and one fractional quantity. The
// first price, 12.5, is looked for in print as "12,50", and the quantities 10 and 2 are looked for
// in words on the power of attorney.
const Line kLines[] = {
    {"Фарба водоемульсійна інтер'єрна біла матова для стін і стель, відро 10 л", 10, 12.5, "шт"},
    {"Папір офісний А4 80 г/кв.м клас А, пачка 500 аркушів", 2, 0.125, "пач"},
    {"Ручка кулькова синя", 1.5, 100, "шт"},
};

// What a printed PDF shows: its pages and the words on them with their boxes (points).
struct PdfWord {
    // Counted from 1, so the sheet of a word is PdfLayout::pages[page - 1].
    int page;
    // The y axis runs down the sheet: top() is the upper edge of the word, and a greater y stands
    // lower on the page.
    QRectF box;
    // The word with its HTML entities already turned back into characters, and with the
    // punctuation that touches it.
    QString text;
};
// The words follow the order in which pdftotext writes them, page after page; the checks that need
// a place on the sheet go by the boxes and not by this order.
struct PdfLayout {
    QList<QSizeF> pages;
    QList<PdfWord> words;
};

// Runs a command line tool to its end and returns its standard output as UTF-8 text. A tool that
// is not installed is recorded as a failure without stopping the test, so the caller then goes on
// with an empty text.
QString runTool(const char* tool, const QStringList& args)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    EXPECT_FALSE(program.isEmpty()) << tool << " (poppler-utils) is needed";
    QProcess p;
    p.start(program, args);
    // Waits up to a minute in place of QProcess's default of 30 seconds. The output is read after
    // this, when the tool has written all of it.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Asks pdftotext for its -bbox form, an HTML page with a page element for each sheet and a word
// element with four coordinates for each word, and picks both out with patterns; the final "-"
// sends the result to standard output.
PdfLayout readLayout(const QString& pdf)
{
    PdfLayout layout;
    const QString html = runTool("pdftotext", {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    // The word's text is taken up to the next "<". That is enough because a "<" belonging to the
    // text itself is written as an entity.
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // The split takes the separator away. Piece 0 is what stands before the first page, so the
    // loop starts at 1 and its index is the page number as well; the separator is put back in
    // front of each piece for the page pattern to match.
    const QStringList pages = html.split(QStringLiteral("<page "));
    for (int i = 1; i < pages.size(); ++i) {
        const QString p = QStringLiteral("<page ") + pages[i];
        const QRegularExpressionMatch size = page.match(p);
        layout.pages << QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
        for (auto it = word.globalMatch(p); it.hasNext();) {
            const QRegularExpressionMatch w = it.next();
            QString text = w.captured(5);
            text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&apos;"), QStringLiteral("'"));
            text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            // The ampersand comes last. A printed "&lt;" arrives as "&amp;lt;"; were the ampersand
            // decoded first, the next step would take the result for an entity and make "<" of it.
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            // The box is built from its upper left and lower right corners, as pdftotext gives
            // them, and not from a corner and a size.
            layout.words << PdfWord{int(i), QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                                                   QPointF(w.captured(3).toDouble(), w.captured(4).toDouble())),
                                    text};
        }
    }
    return layout;
}

// Words that overlap another word (text run under its neighbour, or cut by it) or stand at
// the sheet's very edge (text beyond the printed area), as "page: word / word".
QStringList crowdedWords(const PdfLayout& layout)
{
    QStringList out;
    const auto& w = layout.words;
    for (int i = 0; i < w.size(); ++i) {
        // value() gives an invalid size instead of failing when there is no such page.
        const QSizeF sheet = layout.pages.value(w[i].page - 1);
        // Five points in from the left, right and lower edges; the upper edge is not looked at. On
        // an A4 sheet about 595 points wide, a word that ends beyond 590 is reported.
        if (w[i].box.left() < 5 || w[i].box.right() > sheet.width() - 5 || w[i].box.bottom() > sheet.height() - 5)
            out << QStringLiteral("%1: %2 at the edge").arg(w[i].page).arg(w[i].text);
        // Starting after i takes each pair once and never compares a word with itself.
        for (int j = i + 1; j < w.size(); ++j) {
            // Coordinates start anew on every page, so words of different pages could seem to
            // overlap.
            if (w[j].page != w[i].page) continue;
            // Boxes that do not meet give an empty rectangle, which fails both limits below.
            const QRectF common = w[i].box.intersected(w[j].box);
            // Boxes of neighbouring words and lines may touch a little without the letters
            // meeting. A pair counts when it shares more than half a point of width and more than
            // 30% of the lower word's height: for words 10 points high, 2 points in common pass
            // and 4 are reported.
            if (common.width() > 0.5 && common.height() > 0.3 * qMin(w[i].box.height(), w[j].box.height()))
                out << QStringLiteral("%1: %2 / %3").arg(w[i].page).arg(w[i].text, w[j].text);
        }
    }
    return out;
}

// Whether every word of part is printed whole (punctuation around it aside): a word of the
// PDF, or one broken at its hyphen over two lines.
bool showsWhole(const PdfLayout& layout, const QString& part)
{
    // Takes the punctuation off the two ends only, so "15.12.2026," becomes "15.12.2026" with its
    // inner dots kept, and "1500,00" keeps its comma.
    static const QRegularExpression edges(QStringLiteral("^[.,;:()\"«»]+|[.,;:()\"«»]+$"));
    // The argument is a copy because remove() changes the string it is called on.
    const auto bare = [](QString s) { return s.remove(edges); };
    // Compares whole words and does not search inside them: a value cut short in print, such as
    // "1500,0" for "1500,00", is not found.
    const auto printed = [&](const QString& word) {
        return std::any_of(layout.words.begin(), layout.words.end(),
                           [&](const PdfWord& w) { return w.text == word || bare(w.text) == bare(word); });
    };
    // The part is checked word by word, since pdftotext gives words and a long value may wrap over
    // lines. The words are looked for anywhere in the document: neither their order nor their
    // nearness is part of this check.
    const QStringList tokens = part.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return std::all_of(tokens.begin(), tokens.end(), [&](const QString& token) {
        if (printed(token)) return true;
        // "Рахунок-фактура" also passes as "Рахунок-" at the end of one line and "фактура" on the
        // next. The hyphen stays with the first half. Only the first hyphen is tried as the break,
        // and a word that has none, or begins with one, gets no second chance.
        const int hyphen = int(token.indexOf(u'-'));
        return hyphen > 0 && printed(token.left(hyphen + 1)) && printed(token.mid(hyphen + 1));
    });
}

// A delivered template printed for one document, and what its print must show.
struct TemplateCase {
    // The template's name with its extension. The extension tells a spreadsheet (.xls) from a text
    // document (.doc), and the base name finds the template's source, a .fods or .fodt file.
    const char* file;
    // The table the template is registered for and printed from. For the order templates it is
    // ZAKAZ, while keyField and key still point to the invoice that holds the order.
    const char* table;
    // A plain function pointer, filled from lambdas that capture nothing. The query text is thus
    // made when the case is printed and not when the list is built.
    QString (*sql)();
    const char* keyField;
    // The key of a row that addEveryDocument inserts; the two lists have to be changed together.
    int key;
    QList<const char*> shows;   // labels and values, each whole
};

class DocumentTemplates : public PrintTest {
protected:
    // The base set-up comes first, since the database used here is not opened by this class. The
    // updates expect the rows 101 (own firm), 501 (counterparty) and 601 (bank account) to exist
    // already: an UPDATE that finds no row changes nothing and raises no error.
    void SetUp() override
    {
        PrintTest::SetUp();
        td1->RunWrite([this] {
            // The long name and the address go in as parameters, the short values stand in the
            // statement itself. These are the texts that put the templates' cells to the test, so
            // shortening them weakens the checks for overlap and lost words.
            exec(u8("UPDATE MY_FIRM SET M_LNAME=:P1, M_SNAME='ТОВ \"Альфа\"', M_ADDRESS=:P2, M_TEL='+380 32 245-17-80', "
                    "M_SVID_NO='100123456', M_DIR='Коваленко Олександр Петрович', M_BUCH='Коваленко Ольга Василівна', "
                    "M_USTAV='Статуту' WHERE M_KEY_ID=101"),
                 {u8("Товариство з обмеженою відповідальністю \"Альфа-Постачання Західного регіону\""),
                  u8("79000, Львівська обл., м. Львів, вул. Городоцька, буд. 174, офіс 512")});
            exec(u8("UPDATE FIRM SET F_LNAME=:P1, F_B_ADDR=:P2, F_B_TEL='+380 44 123-45-67', F_B_SVID_NO='200654321', "
                    "F_B_DIR='Петренко Марія Іванівна', F_B_USTAV='Статуту' WHERE F_KEY_ID=501"),
                 {u8("Приватне підприємство \"Покупець і Син — Торговий дім Центральної України\""),
                  u8("01001, м. Київ, вул. Велика Васильківська, буд. 100, корпус 2, офіс 305")});
            exec(u8("UPDATE MY_FIRM_BANK SET MFB_BANK='АТ \"Перший Український Міжнародний Банк\" м. Київ', "
                    "MFB_MFO='334851', MFB_SNAME='Основний' WHERE MFB_KEY_ID=601"));
            // Fields and values are matched by position, so the two lists have to keep the same
            // order and length.
            td1->InsertRecord(QStringLiteral("MY_FIRM_CONTACT"),
                              {QStringLiteral("MFC_KEY_ID"), QStringLiteral("MFC_MF_ID"), QStringLiteral("MFC_CONTACT"),
                               QStringLiteral("MFC_POSITION"), QStringLiteral("MFC_PASSPORT_SER"),
                               QStringLiteral("MFC_PASSPORT_NUM"), QStringLiteral("MFC_PASSPORT_GIVEN"),
                               QStringLiteral("MFC_PASSPORT_DATE")},
                              {kContact, 101, u8("Шевченко Тарас Григорович"), u8("Менеджер з постачання"), u8("КВ"),
                               u8("123456"), u8("Шевченківським РВ ГУ МВС України в м. Києві"),
                               QDateTime(QDate(2010, 5, 14), QTime(0, 0))},
                              false);
        });
    }

    // Runs a statement with its values bound by position to :P1, :P2 and so on; two values give
    // the names P1 and P2. The callers wrap it in RunWrite.
    void exec(const QString& sql, const QVariantList& params = {})
    {
        QStringList names;
        for (int i = 0; i < params.size(); ++i) names << QStringLiteral("P%1").arg(i + 1);
        td1->ExecSqlParams(sql, names, params, false);
    }
    // Reads the column names from Firebird's own catalogue. The names there are padded with
    // blanks, hence the TRIM, and stored in upper case, so the table has to be given in upper case
    // too.
    QStringList columnsOf(const QString& table)
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:T"));
        q->setParam(QStringLiteral("T"), table);
        QStringList out;
        for (q->open(); !q->eof(); q->next()) out << q->field(0).asString();
        return out;
    }
    // A document row: the common columns of its prefix where the table has them, then
    // values; with goods lines when asked.
    void addDocument(const QString& table, const QString& p, int key, const QVariantMap& values, bool lines)
    {
        // The tables do not share one set of columns. Knowing which the table has lets one list of
        // common values serve them all.
        const QStringList have = columnsOf(table);
        // Every name is the table's prefix and a common ending: with the prefix "S_" the total is
        // S_TOTAL. The header sums agree with one another, 1250 net and 250 tax making 1500, which
        // is the amount most cases look for.
        QVariantMap row{{p + u8("KEY_ID"), key},
                        {p + u8("F_ID"), 501},
                        {p + u8("MF_ID"), 101},
                        {p + u8("MF_ACC_ID"), 601},
                        {p + u8("NUMBER"), u8("ДОК-2026/1215")},
                        {p + u8("DDATE"), kDate},
                        {p + u8("TOTAL"), 1500.0},
                        {p + u8("TOTAL_NET"), 1250.0},
                        {p + u8("VAT"), 250.0},
                        {p + u8("NR"), 0.0},
                        {p + u8("VAT_VAL"), 20.0},
                        {p + u8("NR_VAL"), 0.0},
                        {p + u8("VAT_RATE"), u8("+")},
                        {p + u8("ACTIVE"), -1},
                        {p + u8("IS_DELETED"), 0},
                        {p + u8("IS_TEMPLATE"), 0},
                        {p + u8("NOTES"), u8("Примітка до документа: товар передається разом із сертифікатами якості")},
                        {p + u8("ORDER_TEXT"), u8("Договір поставки № 45/2026 від 01.12.2026")}};
        // The caller's values win over the common ones. An empty QVariant clears a column: KO_F_ID
        // is set to NULL this way, in place of 501.
        for (auto it = values.begin(); it != values.end(); ++it) row.insert(it.key(), it.value());
        QStringList fields;
        QVariantList data;
        // Name and value are added together, so both lists stay in step. A key the table has no
        // column for is left out without a failure, whether it is a common one or the caller's; a
        // mistyped name in values therefore shows up only in the print.
        for (auto it = row.begin(); it != row.end(); ++it)
            if (have.contains(it.key())) {
                fields << it.key();
                data << it.value();
            }
        td1->RunWrite([&] {
            // Inside the lambda an ASSERT leaves the lambda alone: the goods lines are then not
            // inserted, the failure is recorded, and the test itself goes on.
            ASSERT_TRUE(td1->InsertRecord(table, fields, data, false));
            if (!lines) return;
            // Numbers the lines from 1. A line's key is the document's key times ten plus this
            // number, 7101 to 7103 for document 710, so documents with neighbouring keys do not
            // collide as long as none has more than nine lines. The number also stands before the
            // short name, which makes it differ from line to line.
            int n = 0;
            for (const Line& l : kLines)
                td1->InsertRecord(QStringLiteral("DOC_TOVAR"),
                                  {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                                   QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"), QStringLiteral("TT_NUMBER"),
                                   QStringLiteral("TT_PRICE"), QStringLiteral("TT_UNIT"), QStringLiteral("TT_TOTAL_NET"),
                                   QStringLiteral("TT_VAT"), QStringLiteral("TT_TOTAL"), QStringLiteral("TT_P1")},
                                  {key * 10 + ++n, table, key, QString::number(n) + u8(l.name), u8(l.name), l.number,
                                   l.price, u8(l.unit), l.number * l.price, l.number * l.price * 0.2,
                                   l.number * l.price * 1.2, u8("Чек № 77")},
                                  false);
        });
    }
    // Ties two documents together by table name and key, the first being the master. Advance
    // report 719 gets its incoming invoice this way, and the offers get the invoice or the
    // contract they are made for.
    void link(const QString& master, int masterKey, const QString& slave, int slaveKey)
    {
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("TBL_SLAVE"),
                              {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                               QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
                              {master, masterKey, slave, slaveKey}, false);
        });
    }
    // One document of every kind that has delivered templates, every field filled.
    void addEveryDocument()
    {
        // The keys from 710 on are the ones deliveredCases names. The payment date, ten days after
        // the document's, is the "25.12.2026" the invoice has to show.
        addDocument(u8("SCHET"), u8("S_"), 710,
                    {{u8("S_DATE_EX"), kDate.addDays(10)}, {u8("S_DOGOVOR"), u8("Договір поставки № 45/2026 від 01.12.2026")},
                     {u8("S_NOTES"), u8("Рахунок дійсний до сплати протягом десяти банківських днів")}},
                    true);
        // Name, number and date of the power of attorney are all given, so the print has to join
        // them as "№ ДВ-17 від 12.12.2026, Шевченко Тарас Григорович".
        addDocument(u8("RASHOD"), u8("R_"), 711,
                    {{u8("R_DOV_NAME"), u8("Шевченко Тарас Григорович")}, {u8("R_DOV_NUM"), u8("ДВ-17")},
                     {u8("R_DOV_DATE"), kDate.addDays(-3)},
                     {u8("R_TERMS"), u8("Відвантаження зі складу постачальника, самовивіз")}},
                    true);
        // Nothing of its own: the act is printed from the common columns and its goods lines.
        addDocument(u8("ACT"), u8("A_"), 712, {}, true);
        addDocument(u8("VOZVRATC"), u8("VC_"), 713, {{u8("VC_TERMS"), u8("Повернення неякісного товару")}}, true);
        addDocument(u8("VOZVRATP"), u8("VP_"), 714, {{u8("VP_TERMS"), u8("Повернення неякісного товару")}}, true);
        // The two payments, 900 and 600, make up the common total of 1500. Their dates come out as
        // 14.01.2027 and 13.02.2027, which the contract template with two sums has to show.
        addDocument(u8("DOG"), u8("D_"), 715,
                    {{u8("D_DATE1"), kDate.addDays(30)}, {u8("D_DATE2"), kDate.addDays(60)}, {u8("D_SUM1"), 900.0},
                     {u8("D_SUM2"), 600.0}},
                    true);
        // The contact supplies the position and the name that the print joins as "Менеджер з
        // постачання Шевченко Тарас Григорович".
        addDocument(u8("DOV"), u8("DV_"), 716,
                    {{u8("DV_MF_CONTACT_ID"), kContact}, {u8("DV_VALID_DDATE"), kDate.addDays(10)}}, true);
        // A power of attorney counts whole pieces: its quantities are written in words.
        td1->RunWrite([this] { exec(u8("UPDATE DOC_TOVAR SET TT_NUMBER=2 WHERE TT_DOC_TABLE='DOV' AND TT_NUMBER=1.5")); });
        // The codes "0012" and "05" are texts with leading zeros; a spreadsheet that took them for
        // numbers would print 12 and 5.
        addDocument(u8("KASIN"), u8("KI_"), 717,
                    {{u8("KI_KOR_ACC"), u8("361")}, {u8("KI_KOD_ANALIT"), u8("0012")}, {u8("KI_KOD_SHIFR"), u8("05")},
                     {u8("KI_USAGE"), u8("Оплата згідно рахунку № ДОК-2026/1215 від 15.12.2026")},
                     {u8("KI_ADDITIONAL"), u8("Рахунок-фактура № ДОК-2026/1215")}},
                    false);
        // The money goes to a contact of the own firm and not to a counterparty, so the common
        // F_ID of 501 is cleared.
        addDocument(u8("KASOUT"), u8("KO_"), 718,
                    {{u8("KO_F_ID"), QVariant()}, {u8("KO_MF_CONTACT_ID"), kContact}, {u8("KO_KOR_ACC"), u8("372")},
                     {u8("KO_KOD_ANALIT"), u8("0012")}, {u8("KO_KOD_SHIFR"), u8("05")},
                     {u8("KO_USAGE"), u8("Видача під звіт на відрядження до м. Києва")},
                     {u8("KO_ADDITIONAL"), u8("Наказ № 14-в від 14.12.2026")},
                     {u8("KO_PASSPORT"),
                      u8("Паспорт: серія КВ номер 123456, видано Шевченківським РВ ГУ МВС України в м. Києві, 14.05.2010")}},
                    false);
        // The sums fit together: 1000 and 500 received make 1500, and 1342.50 spent leaves 157.50
        // with nothing overspent.
        addDocument(u8("AVANS"), u8("AV_"), 719,
                    {{u8("AV_MF_CONTACT_ID"), kContact}, {u8("AV_USAGE"), u8("Відрядження до м. Києва на виставку")},
                     {u8("AV_RECEIVED_SUM1"), 1000.0}, {u8("AV_RECEIVED_DESCR1"), u8("Видатковий касовий ордер № 12")},
                     {u8("AV_RECEIVED_SUM2"), 500.0}, {u8("AV_RECEIVED_DESCR2"), u8("Видатковий касовий ордер № 15")},
                     {u8("AV_RECEIVED_TOTAL"), 1500.0}, {u8("AV_SPENT_TOTAL"), 1342.5}, {u8("AV_REST_TOTAL"), 157.5},
                     {u8("AV_OVER_TOTAL"), 0.0}, {u8("AV_DDATE_SIGN_BUCH"), kDate}, {u8("AV_DDATE_SIGN_USER"), kDate}},
                    false);
        addDocument(u8("ACTIN"), u8("AIN_"), 720, {}, true);
        addDocument(u8("SCHETIN"), u8("SIN_"), 721, {{u8("SIN_DOGOVOR"), u8("Договір поставки № 45/2026 від 01.12.2026")}},
                    true);
        // The report has no goods lines of its own, yet its print has to show "Чек № 77". That
        // text is held by the goods lines of invoice 721, which this link brings in.
        link(u8("AVANS"), 719, u8("SCHETIN"), 721);
        addDocument(u8("PRIHODIN"), u8("PIN_"), 722,
                    {{u8("PIN_DOV_NAME"), u8("Шевченко Тарас Григорович")}, {u8("PIN_DOV_NUM"), u8("ДВ-17")},
                     {u8("PIN_DOV_DATE"), kDate.addDays(-3)}},
                    true);
        addDocument(u8("VYPISKA"), u8("V_"), 723, {{u8("V_KURS_TEXT"), u8("1 USD = 41,25 грн")}}, false);
        addDocument(u8("OPLATA"), u8("OP_"), 724,
                    {{u8("OP_REF"), u8("ПД-77, 15.12.2026")}, {u8("OP_PAID_TOTAL"), 1500.0}, {u8("OP_KURS"), 1.0}}, false);
        addDocument(u8("OSTATIN"), u8("OIN_"), 725, {}, true);
        addDocument(u8("ACTSPIS"), u8("AS_"), 726, {{u8("AS_REASON"), u8("Пошкодження під час транспортування")}}, true);
        addDocument(u8("OFFER"), u8("OF_"), 727, {{u8("OF_TERM_DDATE"), kDate.addDays(20)}}, false);
        // Offer 727 is printed with the templates built on an invoice and offer 728 with the one
        // built on a contract. Neither has goods lines; their content hangs on these links.
        link(u8("OFFER"), 727, u8("SCHET"), 710);
        addDocument(u8("OFFER"), u8("OF_"), 728, {{u8("OF_TERM_DDATE"), kDate.addDays(20)}}, false);
        link(u8("OFFER"), 728, u8("DOG"), 715);
        addDocument(u8("PROEKT"), u8("PK_"), 729,
                    {{u8("PK_P1"), u8("Стенд 24 кв.м, павільйон 3")}, {u8("PK_P2"), u8("Виставка \"Будівництво 2027\"")},
                     {u8("PK_P3"), u8("Монтаж 10.01.2027")}},
                    false);
        // The order belongs to one goods line and not to the invoice as a whole: 7101 is the first
        // line of invoice 710. Its sums add up: 24 * 40 = 960 and 1 * 590 = 590, less the
        // reduction of 50, give 1500. Were line keys formed in another way, this key would have to
        // follow.
        td1->RunWrite([this] {
            td1->InsertRecord(u8("ZAKAZ"),
                              {u8("Z_KEY_ID"), u8("Z_MASTER_ID"), u8("Z_MASTER_TABLE"), u8("Z_SNAME"), u8("Z_TOTAL"),
                               u8("Z_REDUCTION"), u8("Z_NOTES"), u8("Z_TOVAR1_PREFIX"), u8("Z_TOVAR1_LIST"),
                               u8("Z_TOVAR1_NUMBER"), u8("Z_TOVAR1_PRICE"), u8("Z_TOVAR1_TOTAL"), u8("Z_TOVAR2_PREFIX"),
                               u8("Z_TOVAR2_LIST"), u8("Z_TOVAR2_NUMBER"), u8("Z_TOVAR2_PRICE"), u8("Z_TOVAR2_TOTAL")},
                              {731, 7101, u8("DOC_TOVAR"), u8("Стенд виставковий 24 кв.м з обладнанням"), 1500.0, 50.0,
                               u8("Монтаж до 10.01.2027"), u8("Конструкція:"),
                               u8("Стіни ДСП 2,5 м, підлога ковролін сірий, фриз з написом"), 24.0, 40.0, 960.0,
                               u8("Обладнання:"), u8("Стіл, 4 стільці, вітрина скляна висока з підсвіткою"), 1.0, 590.0,
                               590.0},
                              false);
        });
        // Two payment orders for the batch print, numbered 77 and 78 (key less 655). Their total
        // replaces the common 1500, and the tax of 660.15 is a sixth of 3960.90, as with 20%
        // included in the price. The sums and dates in words are stored texts, so they have to be
        // changed by hand along with the figures.
        for (int key : {732, 733})
            addDocument(u8("PDRAFT"), u8("P_"), key,
                        {{u8("P_NUMBER"), QString::number(key - 655)},
                         {u8("P_TOTAL"), 3960.9},
                         {u8("P_VAT"), 660.15},
                         {u8("P_MF_LNAME"), u8("Товариство з обмеженою відповідальністю \"Альфа-Постачання Західного регіону\"")},
                         {u8("P_MF_CODE"), u8("01234567")},
                         {u8("P_MF_ACCOUNT"), u8("UA213223130000026007233566001")},
                         {u8("P_MF_BANK"), u8("АТ \"Перший Український Міжнародний Банк\" м. Київ")},
                         {u8("P_MF_MFO"), u8("334851")},
                         {u8("P_F_LNAME"), u8("Приватне підприємство \"Покупець і Син — Торговий дім Центральної України\" "
                                              "(філія у місті Дніпро, відділ постачання будівельних матеріалів)")},
                         {u8("P_F_B_CODE"), u8("00876543")},
                         {u8("P_F_ACCOUNT"), u8("UA903052990000026002000123456")},
                         {u8("P_F_BANK"), u8("АТ КБ \"ПриватБанк\", Дніпропетровське регіональне управління")},
                         {u8("P_F_MFO"), u8("305299")},
                         {u8("P_USAGEALL"), u8("Оплата за фарбу та папір згідно рахунку № ДОК-2026/1215 від 15.12.2026")},
                         {u8("P_USAGE5VAT"), u8("ПДВ=660.15. ")},
                         {u8("P_USAGE5VAT_ADD"), -1},
                         {u8("P_USAGE_PRINT"),
                          u8("Оплата за фарбу та папір згідно рахунку № ДОК-2026/1215 від 15.12.2026\r\nПДВ=660.15. ")},
                         {u8("P_TOTAL_WRD"), u8("Три тисячі дев'ятсот шістдесят гривень 90 копійок")},
                         {u8("P_DATE_WRD"), u8("п'ятнадцяте грудня 2026 року")}},
                        false);
    }

    // Prints the document with one delivered template of the tax set to PDF, the document
    // saved under fileName when one is given; the PDF's path.
    QString print(const QString& table, const QString& sql, const QString& keyField, int key, const QString& file,
                  const QString& set, const QString& fileName = QString())
    {
        // Leaves the template added next as the only one registered, so that one left by an
        // earlier print cannot be taken in its place.
        td1->RunWrite([this] { exec(QStringLiteral("DELETE FROM SHABLON")); });
        addTemplate(file, core::TableCaption(table), file, deliveredFile(set, file), 101);
        // Without this a PDF left by the previous template would satisfy the check that a file was
        // made.
        QFile::remove(pdfTarget);
        // The answer is set before printing starts, because the dialog is modal and PrintDocument
        // does not come back until it is closed. The cast relies on the dialog named here being a
        // TPrintOleForm.
        answerModal(QStringLiteral("PrintOleForm"), [](QDialog& dialog) {
            auto& form = static_cast<TPrintOleForm&>(dialog);
            form.PdfCB()->click();
            form.PrintAction()->trigger();
            return int(QDialog::Accepted);
        });
        td1->PrintDocument(table, sql, fileName, keyField, key, settings, QString(), false, false);
        // Any message the program showed while printing counts as a failure, and its text appears
        // in the report. The list is then cleared so that the next print in the same test is
        // judged on its own messages.
        EXPECT_EQ(messages->texts(), QStringList());
        messages->clear();
        EXPECT_TRUE(QFileInfo::exists(pdfTarget)) << file.toStdString();
        // Both the tax set and the file name go into the kept name, so the prints of one template
        // in two sets do not overwrite each other.
        testsupport::KeepTestOutput(pdfTarget, QStringLiteral("template-%1-%2.pdf").arg(set, file));
        return pdfTarget;
    }
    // Prints the payment orders of keys with a delivered report template through the batch print.
    QString printOrders(const QString& file, const QString& keys)
    {
        // Both report templates print the same two orders within one test, so the mark left by the
        // first batch is taken back before the second.
        td1->RunWrite([this] {
            exec(QStringLiteral("DELETE FROM SHABLON"));
            exec(QStringLiteral("UPDATE PDRAFT SET P_IS_PRINTED=0"));
        });
        // The new template's key is what OpenBatch is given to print with.
        const int shablon = addTemplate(file, core::TableCaption(QStringLiteral("PDRAFT")), file,
                                        deliveredFile(QStringLiteral("10"), file), 101);
        QFile::remove(pdfTarget);
        // The report engine shows its own preview in place of the office print dialog. The handler
        // chooses the PDF printer there first and prints after that; it is set up beforehand
        // because the preview is modal as well.
        answerModal(QStringLiteral("TfrPreviewForm"), [](QDialog& dialog) {
            auto& preview = static_cast<report::TfrPreviewForm&>(dialog);
            preview.PrinterCombo()->setCurrentText(printing::PdfPrinterName());
            preview.PrintAction->trigger();
            return int(QDialog::Accepted);
        });
        purchase::TPrintExportForm form;
        form.OpenBatch(nullptr, QString(), shablon, keys, settings, true);
        // Picks the account by the key held in the combo's item data and not by its position in
        // the list. 601 is the account the payment orders were given by addDocument.
        form.PDraftMyFirmAccFilterCB->setCurrentIndex(form.PDraftMyFirmAccFilterCB->findData(601));
        // The orders are selected after the account filter is set and before the print button is
        // pressed, as the batch prints what is selected.
        form.Select();
        form.PrintBtnClick();
        EXPECT_EQ(messages->texts(), QStringList());
        messages->clear();
        EXPECT_TRUE(QFileInfo::exists(pdfTarget)) << file.toStdString();
        testsupport::KeepTestOutput(pdfTarget, QStringLiteral("template-10-") + file + QStringLiteral(".pdf"));
        return pdfTarget;
    }

    // The checks every printed document passes; pages: how many sheets it is to fill.
    static void expectWhole(const QString& pdf, int pages, const QList<const char*>& shows)
    {
        // The PDF is read twice. The boxes serve the checks of place and of whole words; the
        // -layout text below serves the patterns and is shown when a check fails.
        const PdfLayout layout = readLayout(pdf);
        EXPECT_EQ(layout.pages.size(), pages) << "no blank or spilled page";
        const QStringList crowded = crowdedWords(layout);
        EXPECT_TRUE(crowded.isEmpty()) << crowded.join(u'\n').toStdString();
        const QString text = runTool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (const char* part : shows)
            EXPECT_TRUE(showsWhole(layout, u8(part))) << part << "\n--- in ---\n" << text.toStdString();
        // What a fill leaves behind when it goes wrong: a field name between underscores, the NNN
        // mark of a goods row, or a spreadsheet's error value. A signature line of underscores
        // alone does not match, because some other character has to stand between two of them.
        static const QRegularExpression unfilled(QStringLiteral("_[^_\\s]+_|NNN|ПОМИЛКА|#N/A|Err:\\d|#VALUE|#NAME"));
        EXPECT_FALSE(text.contains(unfilled)) << text.toStdString();
        // Finds 15.12.26 but not 15.12.2026: after "15.12.20" another digit follows, which the
        // lookahead refuses.
        static const QRegularExpression shortYear(QStringLiteral("\\b\\d\\d\\.\\d\\d\\.\\d\\d(?![\\d.])"));
        EXPECT_FALSE(text.contains(shortYear)) << "a year of two digits\n" << text.toStdString();
        // (The tax line of a payment's purpose writes its sum as the banks read it: ПДВ=660.15.)
        static const QRegularExpression pointDecimal(QStringLiteral("(?<![=\\d])\\d{3,}\\.\\d\\d\\b"));
        // The pattern finds 1500.00. Its three digits before the point keep dates such as
        // 15.12.2026 out, and the lookbehind spares the sum after "ПДВ=" by refusing a start after
        // "=" or in the middle of a number, which would otherwise match from the second digit on.
        EXPECT_FALSE(text.contains(pointDecimal)) << "a decimal point\n" << text.toStdString();
    }
};

// Each delivered document template with the document it prints and what its print must show.
const std::vector<TemplateCase>& deliveredCases()
{
    // Built on first use and shared by the test of the prints and the test of the row heights. The
    // expected texts are written as the sheet shows them, with decimal commas and full years, and
    // follow from the values in addEveryDocument.
    static const std::vector<TemplateCase> cases{
        {"Счет.xls", "SCHET", [] { return sales::invoice::PrintSql(); }, "S_KEY_ID", 710,
         {"Постачальник:", "Одержувач:", "Рахунок дійсний до:", "25.12.2026", "Рахунок-фактура № ДОК-2026/1215",
          "від 15.12.2026", "1500,00", "Виписав(ла):", "Директор:"}},
        {"Счет.doc", "SCHET", [] { return sales::invoice::PrintSql(); }, "S_KEY_ID", 710,
         {"Постачальник:", "Рахунок дійсний до 25.12.2026", "від 15.12.2026", "1500,00", "Коваленко Ольга Василівна"}},
        {"Счет_мини.xls", "SCHET", [] { return sales::invoice::PrintSql(); }, "S_KEY_ID", 710,
         {"Рахунок-фактура № ДОК-2026/1215 від 15.12.2026", "1500,00"}},
        {"Расходная.xls", "RASHOD", [] { return sales::waybill::PrintSql(); }, "R_KEY_ID", 711,
         {"Видаткова накладна № ДОК-2026/1215", "Умови продажу:", "Довіреність:",
          "№ ДВ-17 від 12.12.2026, Шевченко Тарас Григорович", "Від постачальника:", "Отримав(ла):", "1500,00",
          "01001, м. Київ, вул. Велика Васильківська, буд. 100, корпус 2, офіс 305"}},
        {"Расходная_мини.xls", "RASHOD", [] { return sales::waybill::PrintSql(); }, "R_KEY_ID", 711,
         {"ДОК-2026/1215", "15.12.2026", "1500,00"}},
        {"Чек.xls", "RASHOD", [] { return sales::waybill::PrintSql(); }, "R_KEY_ID", 711,
         {"Товарний чек № ДОК-2026/1215 від 15.12.2026", "Продавець:", "Покупець:", "1500,00"}},
        {"Акт.xls", "ACT", [] { return sales::act::PrintSql(u8("ACT")); }, "A_KEY_ID", 712,
         {"Виконавець:", "Замовник:", "Від Виконавця:", "Від Замовника:", "1500,00"}},
        {"Возвратная_клиенту.xls", "VOZVRATC", [] { return sales::act::PrintSql(u8("VOZVRATC")); }, "VC_KEY_ID", 713,
         {"ДОК-2026/1215", "15.12.2026", "1500,00"}},
        {"Возвратная_поставщику.xls", "VOZVRATP", [] { return sales::act::PrintSql(u8("VOZVRATP")); }, "VP_KEY_ID", 714,
         {"ДОК-2026/1215", "15.12.2026", "1500,00"}},
        {"Дог_1сумма.doc", "DOG", [] { return sales::contract::PrintSql(); }, "D_KEY_ID", 715,
         {"ДОГОВІР № ДОК-2026/1215", "15.12.2026", "1500,00", "Петренко Марія Іванівна"}},
        {"Дог_2суммы.doc", "DOG", [] { return sales::contract::PrintSql(); }, "D_KEY_ID", 715,
         {"ДОГОВІР № ДОК-2026/1215", "900,00", "600,00", "14.01.2027", "13.02.2027"}},
        {"Доверенность.xls", "DOV", [] { return sales::dov::PrintSql(); }, "DV_KEY_ID", 716,
         {"Підприємство-одержувач і його адреса:", "Платник і його адреса:", "ДОВІРЕНІСТЬ № ДОК-2026/1215",
          "Довіреність дійсна до 25.12.2026", "Менеджер з постачання Шевченко Тарас Григорович",
          "Підпис особи, яка одержала довіреність", "Керівник підприємства", "Коваленко Олександр Петрович",
          "Коваленко Ольга Василівна", "десять", "дві"}},
        {"Кассовый_приходный.xls", "KASIN", [] { return purchase::TListKasForm::PrintSqlText(u8("KASIN")); },
         "KI_KEY_ID", 717,
         {"Ідентифікаційний код ЄДРПОУ", "12345678", "Прийнято від:", "Покупець і Син", "1500,00", "0012",
          "№ ДОК-2026/1215 від 15.12.2026", "КВИТАНЦІЯ"}},
        {"Кассовый_расходный.xls", "KASOUT", [] { return purchase::TListKasForm::PrintSqlText(u8("KASOUT")); },
         "KO_KEY_ID", 718,
         {"Ідентифікаційний код ЄДРПОУ", "Видати:", "Шевченко Тарас Григорович", "1500,00", "0012",
          "За документом:", "Паспорт: серія КВ номер 123456", "Підпис одержувача"}},
        {"Авансовый_отчет.xls", "AVANS", [] { return purchase::TListAvansForm::PrintSqlText(); }, "AV_KEY_ID", 719,
         {"АВАНСОВИЙ ЗВІТ № ДОК-2026/1215", "Підзвітна особа:", "Менеджер з постачання Шевченко Тарас Григорович",
          "Звіт перевірено. До затвердження в сумі:", "Керівник", "Коваленко Олександр Петрович",
          "Шевченко Тарас Григорович, 15.12.2026", "Видатковий касовий ордер № 12", "Чек № 77"}},
        {"Вх_акт.xls", "ACTIN", [] { return purchase::TListActInForm::PrintSqlText(); }, "AIN_KEY_ID", 720,
         {"ДОК-2026/1215", "15.12.2026", "1500,00"}},
        {"Вх_счет.xls", "SCHETIN", [] { return purchase::TListSchetInForm::PrintSqlText(); }, "SIN_KEY_ID", 721,
         {"ДОК-2026/1215", "15.12.2026", "1500,00"}},
        {"Приходная.xls", "PRIHODIN", [] { return purchase::TListPrihodInForm::PrintSqlText(); }, "PIN_KEY_ID", 722,
         {"Прибуткова накладна № ДОК-2026/1215", "Довіреність:", "№ ДВ-17 від 12.12.2026, Шевченко Тарас Григорович",
          "1500,00"}},
        {"Выписка.xls", "VYPISKA", [] { return purchase::TListVypiskaForm::PrintSqlText(); }, "V_KEY_ID", 723,
         {"Виписка з банку", "Підстава:", "1 USD = 41,25 грн", "1500,00", "15.12.2026", "МФО 334851"}},
        {"Оплата.xls", "OPLATA", [] { return purchase::TListOplataForm::PrintSqlText(); }, "OP_KEY_ID", 724,
         {"Платіжне доручення:", "ПД-77, 15.12.2026", "Сума платіжки:", "1500,00", "15.12.2026", "МФО 334851"}},
        {"Ввод_остатков.xls", "OSTATIN",
         [] { return QString::fromUtf8(purchase::TStockListForm::TextsOf(u8("OSTATIN")).printSql); }, "OIN_KEY_ID", 725,
         {"ДОК-2026/1215", "15.12.2026", "1500,00"}},
        {"Акт_списание.xls", "ACTSPIS",
         [] { return QString::fromUtf8(purchase::TStockListForm::TextsOf(u8("ACTSPIS")).printSql); }, "AS_KEY_ID", 726,
         {"Причина списання:", "Пошкодження під час транспортування", "Матеріально відповідальна особа:", "1500,00"}},
        {"Предложение_счет1.xls", "OFFER", [] { return sales::offer::PrintSql(); }, "OF_KEY_ID", 727,
         {"КОМЕРЦІЙНА ПРОПОЗИЦІЯ № ДОК-2026/1215", "від 15.12.2026, дійсна до 04.01.2027", "1500,00"}},
        {"Предложение_счет2.doc", "OFFER", [] { return sales::offer::PrintSql(); }, "OF_KEY_ID", 727,
         {"ДОК-2026/1215", "04.01.2027", "1500,00"}},
        {"Предложение_договор1.doc", "OFFER", [] { return sales::offer::PrintSql(); }, "OF_KEY_ID", 728,
         {"ДОК-2026/1215", "15.12.2026"}},
        {"Проект.xls", "PROEKT", [] { return sales::project::PrintSql(); }, "PK_KEY_ID", 729,
         {"ПРОЕКТ № ДОК-2026/1215", "від 15.12.2026", "Стенд 24 кв.м, павільйон 3", "Монтаж 10.01.2027"}},
        {"Заказ1.xls", "ZAKAZ", [] { return sales::invoice::OrderPrintSql(); }, "S_KEY_ID", 710,
         {"ЗАМОВЛЕННЯ до рахунку № ДОК-2026/1215 від 15.12.2026", "Стенд виставковий 24 кв.м з обладнанням",
          "960,00", "1500,00"}},
        {"Заказ2.doc", "ZAKAZ", [] { return sales::invoice::OrderPrintSql(); }, "S_KEY_ID", 710,
         {"ДОК-2026/1215", "Стенд виставковий 24 кв.м з обладнанням", "1500,00"}},
    };
    return cases;
}

} // namespace

// Each delivered document template prints its document whole on its A4 sheet: every label
// and value whole, nothing run over its neighbour or off the sheet, nothing left unfilled,
// dates dd.mm.yyyy and amounts with a decimal comma; templates with parts for the tax sets
// also in the set without VAT and with the second tax.
TEST_F(DocumentTemplates, EveryDeliveredDocumentTemplatePrintsItsDocumentWholeOnItsPage)
{
    // All documents are made once, before the loop; each print then replaces only the template,
    // and several templates share one document.
    addEveryDocument();
    for (const TemplateCase& c : deliveredCases()) {
        QStringList sets{QStringLiteral("10")};
        // Finds the source a template is made from: "Счет.xls" comes from "Счет.fods" and
        // "Счет.doc" from "Счет.fodt". completeBaseName drops only the last extension.
        QFile source(QStringLiteral(VEDARII_SOURCE_DIR "/templates/documents/") + QFileInfo(u8(c.file)).completeBaseName() +
                     (u8(c.file).endsWith(QLatin1String(".doc")) ? QStringLiteral(".fodt") : QStringLiteral(".fods")));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
        // The source says whether the template has conditional parts. One without the "<!--IF"
        // mark has nothing that depends on the tax set, so printing it in set 10 is enough.
        if (source.readAll().contains("<!--IF")) sets << QStringLiteral("01");
        for (const QString& set : sets) {
            // Names the template and the set in every failure below, as one test goes through all
            // of them.
            SCOPED_TRACE(std::string(c.file) + " " + set.toStdString());
            const QString pdf = print(u8(c.table), c.sql(), u8(c.keyField), c.key, u8(c.file), set);
            expectWhole(pdf, 1, c.shows);
        }
    }
    // A batch of two payment orders: a sheet each.
    for (const char* file : {"Платежка_1.frf", "Платежка_2.frf"}) {
        SCOPED_TRACE(file);
        // The number 77 is on the first order's sheet, while the second carries 78; the page count
        // shows that both were printed. "3 960,90" is looked for as its two words, since the
        // thousands are set apart by a space.
        expectWhole(printOrders(u8(file), QStringLiteral("732,733")), 2,
                    {"ПЛАТІЖНЕ ДОРУЧЕННЯ № 77", "Дата валютування:", "Банк отримувача", "КРЕДИТ рах. №", "00876543",
                     "UA903052990000026002000123456", "3 960,90", "ПДВ=660.15.",
                     "(філія у місті Дніпро, відділ постачання будівельних матеріалів)", "Проведено банком"});
    }
}

// The waybill and the goods receipt name the power of attorney the goods pass under; a
// document without one prints nothing of it, not its words around empty values.
TEST_F(DocumentTemplates, AnEmptyPowerOfAttorneyIsLeftOutWithItsWords)
{
    // The two forms that print a power of attorney, each with its column prefix, so that the same
    // steps serve both tables.
    const struct {
        const char* table;
        const char* prefix;
        const char* file;
        QString (*sql)();
    } docs[] = {
        {"RASHOD", "R_", "Расходная.xls", [] { return sales::waybill::PrintSql(); }},
        {"PRIHODIN", "PIN_", "Приходная.xls", [] { return purchase::TListPrihodInForm::PrintSqlText(); }},
    };
    // Raised before each document is added: the waybills get 741 and 742, the goods receipts 743
    // and 744. These stay clear of one another and of the keys in addEveryDocument.
    int key = 740;
    for (const auto& d : docs) {
        SCOPED_TRACE(d.file);
        const QString p = u8(d.prefix);
        // The editor's date of a power of attorney stands even where none is given.
        addDocument(u8(d.table), p, ++key, {{p + u8("DOV_DATE"), kDate.addDays(-3)}}, true);
        // Captures key by reference, so the second call prints the document added after the first.
        // simplified() folds the column spacing of the -layout text into single blanks, without
        // which a phrase of several words would not be found.
        const auto printedText = [&] {
            const QString pdf = print(u8(d.table), d.sql(), p + u8("KEY_ID"), key, u8(d.file), QStringLiteral("10"));
            return runTool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).simplified();
        };
        QString text = printedText();
        EXPECT_FALSE(text.contains(u8("Довіреність"))) << text.toStdString();
        // The date is filled in the row, so its absence from the print shows that it was left out
        // along with the label and not merely empty.
        EXPECT_FALSE(text.contains(u8("12.12.2026"))) << text.toStdString();
        // An empty or unreadable PDF would pass the two checks above, as it contains nothing; the
        // form's title proves that the document was printed.
        EXPECT_TRUE(text.contains(u8("Видаткова накладна")) || text.contains(u8("Прибуткова накладна"))) << text.toStdString();
        // The counterpart: with a number given, the label, the number and the date have to appear
        // again, so a template that dropped the line altogether would fail here.
        addDocument(u8(d.table), p, ++key, {{p + u8("DOV_DATE"), kDate.addDays(-3)}, {p + u8("DOV_NUM"), u8("ДВ-18")}}, true);
        text = printedText();
        EXPECT_TRUE(text.contains(u8("Довіреність: № ДВ-18 від 12.12.2026"))) << text.toStdString();
    }
}

// A line of parts joined by ", " prints no separator and no label of a part that is empty:
// an own firm without address or phone, a counterparty without a phone.
TEST_F(DocumentTemplates, EmptyPartsOfALineLeaveNeitherTheirSeparatorNorTheirLabel)
{
    // SetUp filled these columns, so they are emptied here, before the documents are printed. The
    // counterparty keeps its address and loses its phone, which leaves one line with a part before
    // the missing one.
    td1->RunWrite([this] {
        exec(u8("UPDATE MY_FIRM SET M_ADDRESS=NULL, M_TEL=NULL WHERE M_KEY_ID=101"));
        exec(u8("UPDATE FIRM SET F_B_TEL=NULL WHERE F_KEY_ID=501"));
    });
    addDocument(u8("SCHET"), u8("S_"), 710, {{u8("S_DATE_EX"), kDate.addDays(10)}}, true);
    addDocument(u8("DOG"), u8("D_"), 715, {{u8("D_DATE1"), kDate.addDays(30)}, {u8("D_SUM1"), 1500.0}}, true);
    const struct {
        const char* file;
        const char* table;
        QString (*sql)();
        const char* keyField;
        int key;
    } docs[] = {
        {"Счет.xls", "SCHET", [] { return sales::invoice::PrintSql(); }, "S_KEY_ID", 710},
        {"Дог_1сумма.doc", "DOG", [] { return sales::contract::PrintSql(); }, "D_KEY_ID", 715},
    };
    for (const auto& d : docs) {
        SCOPED_TRACE(d.file);
        const QString pdf = print(u8(d.table), d.sql(), u8(d.keyField), d.key, u8(d.file), QStringLiteral("10"));
        // print() already keeps the PDF under its common name; this second copy shows the form
        // with the empty parts and is not overwritten when another test prints the same template.
        testsupport::KeepTestOutput(pdf, QStringLiteral("empty-parts-") + QFileInfo(u8(d.file)).completeBaseName() +
                                             QStringLiteral(".pdf"));
        const QString text = runTool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // With both phones gone no "тел." may remain anywhere, be it the own firm's or the
        // counterparty's.
        EXPECT_FALSE(text.contains(u8("тел."))) << text.toStdString();
        // The counterparty's address stands, with nothing hanging after it.
        EXPECT_TRUE(text.simplified().contains(u8("корпус 2, офіс 305"))) << text.toStdString();
        // The address is the last part that is filled, so a comma after it would be the separator
        // of the missing phone.
        EXPECT_FALSE(text.contains(u8("офіс 305,"))) << text.toStdString();
    }
}

// A printed document kept as a file reads the same in an office of another language: its
// amounts with a decimal comma, its dates dd.mm.yyyy and its codes with their leading zeros.
TEST_F(DocumentTemplates, AmountsDatesAndCodesKeepTheirFormatsInAnOfficeOfAnotherLanguage)
{
    addEveryDocument();
    // A form whose codes begin with zeros and one with sums, prices and a date. In the invoice
    // "1250,00" is the net total of the header and "12,50" the price of the first goods line.
    const struct {
        const char* file;
        const char* table;
        QString (*sql)();
        const char* keyField;
        int key;
        QList<const char*> shows;
    } cases[] = {
        {"Кассовый_приходный.xls", "KASIN", [] { return purchase::TListKasForm::PrintSqlText(u8("KASIN")); },
         "KI_KEY_ID", 717, {"1500,00", "15.12.2026", "0012", "05"}},
        {"Счет.xls", "SCHET", [] { return sales::invoice::PrintSql(); }, "S_KEY_ID", 710,
         {"1500,00", "1250,00", "12,50", "25.12.2026"}},
    };
    testsupport::TempDir out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Giving print() a name makes the program save the filled document as well; it is then
        // found in the program's temporary folder as that name with .xls, for example
        // copy_KASIN.xls.
        const QString name = QStringLiteral("copy_") + u8(c.table);
        print(u8(c.table), c.sql(), u8(c.keyField), c.key, u8(c.file), QStringLiteral("10"), name);
        const QString saved = folder->programTemp() + name + QStringLiteral(".xls");
        ASSERT_TRUE(QFileInfo::exists(saved)) << saved.toStdString();
        // An office of its own, in the language of this process (not Ukrainian).
        const QStringList pdf = testsupport::ConvertWithOffice({saved}, QStringLiteral("pdf"), out.path());
        // The list is indexed right after this, so the test stops here if the conversion gave no
        // file.
        ASSERT_EQ(pdf.size(), 1);
        testsupport::KeepTestOutput(pdf[0], QStringLiteral("template-elsewhere-") + u8(c.file) + QStringLiteral(".pdf"));
        const QString text = runTool("pdftotext", {QStringLiteral("-layout"), pdf[0], QStringLiteral("-")});
        // The value has to stand between blanks or at an end of the text. Otherwise "0012" would
        // be found inside the number 100123456, and "05" inside many others. It is escaped because
        // the dots of a date would match any character.
        for (const char* part : c.shows)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\\s)") + QRegularExpression::escape(u8(part)) +
                                           QStringLiteral("(\\s|$)"))
                            .match(text)
                            .hasMatch())
                << part << "\n--- in ---\n" << text.toStdString();
        // The signs of another language's formats: a decimal point in the total, or a date with
        // slashes such as 12/15/2026.
        EXPECT_FALSE(text.contains(QStringLiteral("1500.00"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d+/\\d+/\\d+")))) << text.toStdString();
    }
}

// A filled spreadsheet keeps the heights its template gives its rows where no text of the
// document needs more: a label of two lines in merged cells ("Рахунок дійсний до:") keeps
// its second line, and the rows around it do not move.
TEST_F(DocumentTemplates, RowsKeepTheTemplatesHeightsWhereTheirTextsFit)
{
    addEveryDocument();
    // The name under which the filled workbook is saved, so that its rows can be compared with
    // those of the template.
    const QString name = QStringLiteral("rows_SCHET");
    const QString pdf = print(u8("SCHET"), sales::invoice::PrintSql(), u8("S_KEY_ID"), 710, u8("Счет.xls"),
                              QStringLiteral("10"), name);
    const QString saved = folder->programTemp() + name + QStringLiteral(".xls");
    ASSERT_TRUE(QFileInfo::exists(saved)) << saved.toStdString();
    testsupport::KeepTestOutput(saved, QStringLiteral("rows-Счет.xls"));
    testsupport::TempDir dir;
    const QString made = dir.filePath(QStringLiteral("template.xls"));
    {
        // The file lives in a block of its own: it is closed, and so written out, before the
        // workbook is read back below.
        QFile f(made);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(deliveredFile(QStringLiteral("10"), u8("Счет.xls")));
    }
    const testsupport::XlsReadBack before(made), after(saved);
    ASSERT_TRUE(before.ok() && after.ok());
    // A row's height in the workbook (twips) by the text its cells begin with.
    const auto heightOf = [](const testsupport::XlsReadBack& book, const QString& start) {
        // The list of rows counts from 0 while the row records are keyed by numbers from 1, hence
        // r + 1. The first row that begins with the text is taken. A row's cells are joined by
        // "|", so "||у т.ч. ПДВ: " means a text in the third cell.
        const QStringList rows = book.rows(1);
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r].startsWith(start))
                return book.sheet(1).value(QStringLiteral("rows")).toObject().value(QString::number(r + 1)).toObject()
                    .value(QStringLiteral("height")).toInt(-1);
        // A label that is gone is a failure of its own. The -1 returned also fails the check that
        // the height is above zero; two missing rows could otherwise pass as equal.
        ADD_FAILURE() << "no row begins with " << start.toStdString();
        return -1;
    };
    // Labels and values that fit in their rows as the template makes them.
    for (const char* start : {"Платник:", "Підстава:", "Рахунок дійсний до:", "Рахунок-фактура № ", "від ",
                              "№|Найменування товарів", "Разом без ПДВ:", "ПДВ ", "Всього з ПДВ:", "Всього на суму:",
                              "||у т.ч. ПДВ: ", "Примітка:", "Виписав(ла):"}) {
        SCOPED_TRACE(start);
        const int made = heightOf(before, u8(start));
        EXPECT_GT(made, 0);
        // The rows are found by their text and not by number, because the goods lines push
        // everything below them down.
        EXPECT_EQ(heightOf(after, u8(start)), made);
    }
    // The label's two lines are printed whole: "до:" on a line of its own, within its row.
    const PdfLayout layout = readLayout(pdf);
    const auto word = [&](const char* text) {
        // Gives the first word that matches exactly, or a null rectangle when there is none.
        const auto it = std::find_if(layout.words.begin(), layout.words.end(),
                                     [&](const PdfWord& w) { return w.text == u8(text); });
        return it == layout.words.end() ? QRectF() : it->box;
    };
    const QRectF until = word("до:"), title = word("Рахунок-фактура");
    // The comparisons below would mean nothing with a null rectangle, so the test stops here if
    // either word was not printed.
    ASSERT_FALSE(until.isNull());
    ASSERT_FALSE(title.isNull());
    // The y axis runs downward: the middle of "до:" lying below the bottom of "дійсний" means it
    // is on the next line and not beside it. Its bottom being above the title then shows that it
    // did not run out of its row.
    EXPECT_GT(until.center().y(), word("дійсний").bottom());
    EXPECT_LT(until.bottom(), title.top());
}

// Every delivered spreadsheet template, filled, keeps the heights its template gives its
// rows: no row is lower than the template's row it was made from (a label of two lines in
// merged cells keeps its second line, in the middle of the form as at its foot), and a row
// is taller only where a text the fill wrote needs more room than the template's text there.
TEST_F(DocumentTemplates, EveryFilledSpreadsheetRowIsAsTallAsItsTemplateRow)
{
    addEveryDocument();
    testsupport::TempDir dir;
    // Numbers the saved workbooks rows_1, rows_2 and so on, which gives each template a file of
    // its own.
    int n = 0;
    for (const TemplateCase& c : deliveredCases()) {
        const QString file = u8(c.file);
        // Text documents have no rows to measure.
        if (!file.endsWith(QLatin1String(".xls"))) continue;
        SCOPED_TRACE(c.file);
        const QString name = QStringLiteral("rows_%1").arg(++n);
        const QString pdf = print(u8(c.table), c.sql(), u8(c.keyField), c.key, file, QStringLiteral("10"), name);
        const QString saved = folder->programTemp() + name + QStringLiteral(".xls");
        ASSERT_TRUE(QFileInfo::exists(saved)) << saved.toStdString();
        testsupport::KeepTestOutput(saved, QStringLiteral("rows-") + file);
        const QString made = dir.filePath(name + QStringLiteral("_template.xls"));
        {
            QFile f(made);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(deliveredFile(QStringLiteral("10"), file));
        }
        const testsupport::XlsReadBack before(made), after(saved);
        ASSERT_TRUE(before.ok() && after.ok());
        const QStringList madeRows = before.rows(1), filledRows = after.rows(1);
        // Takes the row's number counted from 1, as the workbook does, and gives -1 for a row that
        // has no height recorded.
        const auto heightOf = [](const testsupport::XlsReadBack& book, int row) {
            return book.sheet(1).value(QStringLiteral("rows")).toObject().value(QString::number(row)).toObject()
                .value(QStringLiteral("height")).toInt(-1);
        };
        // The goods lines' model rows (their number "NNN") became as many rows each.
        int models = 0;
        // A template row that holds NNN is the model for the goods lines and is repeated for each.
        // With three goods, one model becomes three rows: two are added, so copies is 2. Two
        // models add four rows, and copies is 2 again.
        for (const QString& row : madeRows) models += row.contains(QLatin1String("NNN")) ? 1 : 0;
        const int added = int(filledRows.size() - madeRows.size());
        const int copies = models ? added / models : 0;
        // Dividing and multiplying back catches rows that are not explained by the goods: the
        // remainder would be lost, and the product would differ from added. Without a model row
        // copies is 0, so no row may be added at all.
        ASSERT_EQ(copies * models, added) << "rows added besides the goods lines";
        // The wider of the two sheets, so that a text beyond the last column of the other is
        // compared as well.
        const int columns = std::max(before.sheet(1).value(QStringLiteral("ncols")).toInt(),
                                     after.sheet(1).value(QStringLiteral("ncols")).toInt());
        QStringList wrong;
        // Compares one template row with one row made from it, both counted from 1, and collects
        // what is wrong in place of failing at once; one message then lists all the rows of the
        // form.
        const auto compare = [&](int made, int filled) {
            const int was = heightOf(before, made), is = heightOf(after, filled);
            // The template sets no height for this row, so there is nothing to hold the filled row
            // to.
            if (was < 0) return;
            const QString where = QStringLiteral("row %1 (template row %2, \"%3\"): %4 twips, the template's %5")
                                      .arg(filled).arg(made).arg(madeRows[made - 1].left(40)).arg(is).arg(was);
            // A lower row is wrong whatever its text, since it may cut off the second line of a
            // label.
            if (is < was) {
                wrong << where + QStringLiteral(", lower");
                return;
            }
            // A text that needs more room than its template's row gives is longer than the
            // text the template has in its place, or has more lines.
            bool longer = false;
            for (int column = 1; column <= columns; ++column) {
                // Only the length and the number of line breaks are compared. One longer cell is
                // enough to allow the row its greater height; how much taller it became is not
                // judged.
                const QString text = after.text(1, filled, column), model = before.text(1, made, column);
                longer = longer || text.size() > model.size() || text.count(u'\n') > model.count(u'\n');
            }
            if (is > was && !longer) wrong << where + QStringLiteral(", taller for no text of its own");
        };
        // t walks the template and f the filled sheet. A model row at 10 with two copies is
        // compared with the filled rows 10, 11 and 12, and template row 11 then with filled row
        // 13. The order of the rows has to be the same in both sheets.
        for (int t = 1, f = 1; t <= madeRows.size(); ++t) {
            const int rows = madeRows[t - 1].contains(QLatin1String("NNN")) ? copies + 1 : 1;
            for (int k = 0; k < rows; ++k) compare(t, f + k);
            f += rows;
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
        // The print shows what the workbook holds.
        expectWhole(pdf, 1, c.shows);
    }
}

namespace {

// The units of measure the program offers: what a new goods item gets, what the tax invoice
// calls a service, the units of the demonstration goods, and the classifier's units firms
// write most.
const char* const kOfferedUnits[] = {"шт.",  "послуга", "посл.", "пач.",  "кг",   "л",    "м",   "кв. м",
                                     "куб. м", "пог. м",  "компл.", "упак.", "пара", "год.", "рейс"};

// Where the unit stands on the print: every word of it on one line, side by side, each in
// its box; none when a word is missing or the words fall on other lines.
QList<QRectF> printedWhole(const PdfLayout& layout, const QString& unit)
{
    // Split at blanks as pdftotext splits its words: "кв. м" is looked for as "кв." followed by
    // "м". The unit must not be empty, as its first word is taken below.
    const QStringList tokens = unit.split(u' ', Qt::SkipEmptyParts);
    // Tries every place where the first word stands, since the same word may occur elsewhere
    // without the rest of the unit after it.
    for (int i = 0; i < layout.words.size(); ++i) {
        const PdfWord& first = layout.words[i];
        if (first.text != tokens.constFirst()) continue;
        QList<QRectF> boxes{first.box};
        for (int t = 1; t < tokens.size(); ++t) {
            // The next word has to be on the same page, with its top within 1.5 points of the
            // first word's, and begin to the right of the word before. A part that wrapped to the
            // next line fails on its top.
            const auto next = std::find_if(layout.words.begin(), layout.words.end(), [&](const PdfWord& w) {
                return w.page == first.page && w.text == tokens[t] && std::abs(w.box.top() - first.box.top()) < 1.5 &&
                       w.box.left() > boxes.constLast().right();
            });
            if (next == layout.words.end()) break;
            boxes << next->box;
        }
        // Fewer boxes than words means the inner loop broke off, and the search goes on from the
        // next occurrence.
        if (boxes.size() == tokens.size()) return boxes;
    }
    return {};
}

} // namespace

// The invoice, waybill and act (and the other forms of their goods table) print every unit
// of measure the program offers whole on the line of its goods: none broken over two lines
// ("послуг" / "а"), none run into the quantity beside it; the typed figures print as typed.
TEST_F(DocumentTemplates, TheUnitColumnShowsEveryOfferedUnitWhole)
{
    // Each form has a document and goods lines of its own, with keys 750 to 759, so no print shows
    // the lines of another form.
    const struct {
        const char* table;
        const char* prefix;
        int key;
        QString (*sql)();
        QList<const char*> files;
    } docs[] = {
        {"SCHET", "S_", 750, [] { return sales::invoice::PrintSql(); }, {"Счет.xls", "Счет.doc", "Счет_мини.xls"}},
        {"RASHOD", "R_", 751, [] { return sales::waybill::PrintSql(); }, {"Расходная.xls", "Расходная_мини.xls", "Чек.xls"}},
        {"ACT", "A_", 752, [] { return sales::act::PrintSql(u8("ACT")); }, {"Акт.xls"}},
        // The other forms of the same goods table.
        {"VOZVRATC", "VC_", 753, [] { return sales::act::PrintSql(u8("VOZVRATC")); }, {"Возвратная_клиенту.xls"}},
        {"VOZVRATP", "VP_", 754, [] { return sales::act::PrintSql(u8("VOZVRATP")); }, {"Возвратная_поставщику.xls"}},
        {"ACTIN", "AIN_", 755, [] { return purchase::TListActInForm::PrintSqlText(); }, {"Вх_акт.xls"}},
        {"SCHETIN", "SIN_", 756, [] { return purchase::TListSchetInForm::PrintSqlText(); }, {"Вх_счет.xls"}},
        {"PRIHODIN", "PIN_", 757, [] { return purchase::TListPrihodInForm::PrintSqlText(); }, {"Приходная.xls"}},
        {"OSTATIN", "OIN_", 758,
         [] { return QString::fromUtf8(purchase::TStockListForm::TextsOf(u8("OSTATIN")).printSql); }, {"Ввод_остатков.xls"}},
        {"ACTSPIS", "AS_", 759,
         [] { return QString::fromUtf8(purchase::TStockListForm::TextsOf(u8("ACTSPIS")).printSql); }, {"Акт_списание.xls"}},
    };
    for (const auto& d : docs) {
        const QString table = u8(d.table), p = u8(d.prefix);
        // Added without the usual three goods lines; the lines inserted below, one for each unit,
        // take their place.
        addDocument(table, p, d.key, {}, false);
        td1->RunWrite([&] {
            int n = 0;
            // The line keys are the document's key times 100, giving 75001 to 75015 for document
            // 750; times ten, as in addDocument, would let fifteen lines run into the next
            // document's keys. The short names are padded to two digits, "01" to "15", so that
            // they also sort as text in this order. The amounts are wide on purpose of the check:
            // the quantity beside the unit needs its full column.
            for (const char* unit : kOfferedUnits) {
                ++n;
                td1->InsertRecord(QStringLiteral("DOC_TOVAR"),
                                  {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                                   QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"), QStringLiteral("TT_NUMBER"),
                                   QStringLiteral("TT_PRICE"), QStringLiteral("TT_UNIT"), QStringLiteral("TT_TOTAL_NET"),
                                   QStringLiteral("TT_VAT"), QStringLiteral("TT_TOTAL")},
                                  {d.key * 100 + n, table, d.key, QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')),
                                   u8("Монтаж виставкового стенда, рядок %1").arg(n), 1234.567, 117.2775, u8(unit),
                                   144784.43, 28956.89, 173741.32},
                                  false);
            }
        });
        for (const char* file : d.files) {
            QStringList sets{QStringLiteral("10")};
            QFile source(QStringLiteral(VEDARII_SOURCE_DIR "/templates/documents/") + QFileInfo(u8(file)).completeBaseName() +
                         (u8(file).endsWith(QLatin1String(".doc")) ? QStringLiteral(".fodt") : QStringLiteral(".fods")));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
            // As in the first test, a form with conditional parts is also printed in set 01, where
            // its columns may be laid out differently.
            if (source.readAll().contains("<!--IF")) sets << QStringLiteral("01");
            for (const QString& set : sets) {
                SCOPED_TRACE(std::string(file) + " " + set.toStdString());
                const QString pdf = print(table, d.sql(), p + u8("KEY_ID"), d.key, u8(file), set);
                // A copy under a name of its own, as other tests print the same templates and keep
                // them under the common name.
                testsupport::KeepTestOutput(pdf, QStringLiteral("units-%1-%2.pdf").arg(set, u8(file)));
                const PdfLayout layout = readLayout(pdf);
                const QString text = runTool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
                // Each unit is looked for separately, so a failure names the one that was broken
                // or lost and shows the whole text of the print.
                for (const char* unit : kOfferedUnits)
                    EXPECT_FALSE(printedWhole(layout, u8(unit)).isEmpty()) << unit << "\n--- in ---\n" << text.toStdString();
                // The typed quantity as typed, and no figure with more digits than were typed.
                EXPECT_FALSE(printedWhole(layout, u8("1234,567")).isEmpty()) << text.toStdString();
                // Five or more decimals after the comma are the trace of a binary fraction printed
                // in full, such as 117,27750000001. The typed 1234,567 and 117,2775 have three and
                // four and pass.
                static const QRegularExpression remainder(QStringLiteral("\\d,\\d{5,}"));
                EXPECT_FALSE(text.contains(remainder)) << text.toStdString();
                // A unit may be whole and still touch the quantity beside it, so the overlap of
                // the words' boxes is checked as well.
                const QStringList crowded = crowdedWords(layout);
                EXPECT_TRUE(crowded.isEmpty()) << crowded.join(u'\n').toStdString();
            }
        }
    }
}
