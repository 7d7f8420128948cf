// The delivered tax-invoice and adjustment templates printed to PDF through the real
// office: each goods line stands in the column of its VAT rate, the section totals are the
// sums of their lines, every label and name is whole, nothing overlaps, dates carry four-
// digit years, tax numbers fill their boxes, and the document is one page.
#include "PrintFixture.h"

#include "core/data/TableDict.h"
#include "documents/purchase/nalogin/NalogInRules.h"
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"
#include "reports/print/PrintOleForm.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

// Named, so that its helpers stand apart from those of the other print tests built with it.
namespace taxprint {

using testsupport::PrintTest;

// The Cyrillic literals below are UTF-8 bytes, so SQL values and expected texts both go through
// here; decoded any other way, they would no longer equal the words read back from the PDF.
QString tx(const char* text) { return QString::fromUtf8(text); }

// Takes the day first, then the month: day(5, 3) is 5 March 2025 at midnight. The year is fixed,
// and the searches for "2025" in the printed text count on it.
QDateTime day(int d, int m) { return QDateTime(QDate(2025, m, d), QTime(0, 0)); }

// ---- the PDF as another program reads it (poppler's pdftotext)

struct PdfWord {
    // Pages count from 1, since pdfWords raises its counter on each page tag before it stores a
    // word.
    int page = 0;
    // The box in PDF points as pdftotext reports it, with y growing downwards: y0 is the top edge
    // and y1 the bottom.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    QString text;
    double cx() const { return (x0 + x1) / 2; }
    double cy() const { return (y0 + y1) / 2; }
};

QString runTool(const QString& tool, const QStringList& args)
{
    // A missing tool is recorded with EXPECT, because ASSERT cannot be used in a function that
    // returns a value. The caller then goes on with whatever output there is, and its own checks
    // may fail as well.
    const QString path = QStandardPaths::findExecutable(tool);
    EXPECT_FALSE(path.isEmpty()) << tool.toStdString() << " (poppler-utils) is needed";
    QProcess p;
    p.start(path, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString unescapeXml(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // The ampersand comes last. Replaced first, it would turn "&amp;lt;" into "&lt;" and then into
    // "<", while the text really holds the four characters "&lt;".
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// The words in the order of the text's blocks: the lines of one cell follow one another.
QList<PdfWord> pdfWords(const QString& pdf)
{
    // The closing "-" sends the result to standard output, which is what runTool reads; no file is
    // written beside the PDF.
    const QString html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    // One pattern finds both page tags and words, so a single pass meets them in document order
    // and each word gets the page it stands on. Captures 1 to 4 are the box, 5 the text; "[^<]*"
    // is enough for the text because a literal "<" arrives escaped.
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // A page tag matches the first alternative and has no captures, so it only moves the
        // counter on and must not reach the code that stores a word.
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), unescapeXml(m.captured(5))});
    }
    return words;
}

// The text in the order it was drawn: the lines of one cell stay together.
QString drawnText(const QString& pdf)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
}

// A line break after a slash or a dash is a place to wrap, not a change of the text.
QString comparable(const QString& text)
{
    // simplified() has already turned a line break into one space, so "12/ 3" becomes "12/3".
    // Spaces after a slash or dash that belong to the text go too, so a phrase that has them must
    // pass through here before it is compared with a text that did.
    static const QRegularExpression afterBreak(QStringLiteral("([/–-]) "));
    return text.simplified().replace(afterBreak, QStringLiteral("\\1"));
}

// The fixed texts of a template source as the set prints them: every paragraph without a
// placeholder, of the parts kept for a VAT payer without the second tax.
QStringList templateLabels(const QString& source)
{
    // The labels come from the .fods source in the source tree, not from the delivered .xls, so
    // the test compares the print with what the template was written to say.
    QFile f(QStringLiteral(VEDARII_SOURCE_DIR "/templates/documents/") + source);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << source.toStdString();
    QString text = QString::fromUtf8(f.readAll());
    // The shortest match ends a block at the nearest END mark, and the dot has to cross line ends
    // because a block spans several lines. A greedy match would swallow the text between the first
    // block and the last.
    text.remove(QRegularExpression(QStringLiteral("<!--IF (NR|NOVAT)-->.*?<!--END-->"),
                                   QRegularExpression::DotMatchesEverythingOption));
    QStringList labels;
    // Matches just the paragraphs without attributes or inner tags; one that holds a span or a
    // line break element yields no label.
    static const QRegularExpression paragraph(QStringLiteral("<text:p>([^<]*)</text:p>"));
    static const QRegularExpression number(QStringLiteral("^(\\d+|NNN)$"));
    for (auto it = paragraph.globalMatch(text); it.hasNext();) {
        const QString label = unescapeXml(it.next().captured(1)).simplified();
        // An underscore marks a placeholder, whose printed text differs from the source. Bare
        // numbers such as the column numbers, and "NNN", are left out as well.
        if (label.isEmpty() || label.contains(u'_') || number.match(label).hasMatch()) continue;
        if (!labels.contains(label)) labels << label;
    }
    return labels;
}

// The words of phrase where they first stand one after another.
int findPhrase(const QList<PdfWord>& words, const QString& phrase)
{
    // Words must be equal as wholes and neighbours in the list, so the phrase may run over a line
    // break inside a cell. The first occurrence wins, and -1 means none; a phrase without words
    // would match at 0.
    const QStringList parts = phrase.split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i + parts.size() <= words.size(); ++i) {
        bool all = true;
        for (int k = 0; k < parts.size() && all; ++k) all = words[i + k].text == parts[k];
        if (all) return i;
    }
    return -1;
}

// The centres of a table's columns, from the row of column numbers under its heading (the
// longest run 1, 2, 3 … standing side by side on one line).
QList<double> columnCentres(const QList<PdfWord>& words)
{
    // Each word "1" on the form is tried as the start of a numbering row, and the longest run
    // found is kept. Of equally long runs the first stays; without any "1" the list is empty.
    QList<double> best;
    for (const PdfWord& one : words) {
        if (one.text != QLatin1String("1")) continue;
        // Keyed by the horizontal centre, so the map itself sorts the words from left to right
        // whatever order pdftotext gave them in. Words within one point of height count as the
        // same line.
        std::map<double, QString> line;   // the words of its line, left to right
        for (const PdfWord& w : words)
            if (w.page == one.page && std::abs(w.cy() - one.cy()) < 1 && w.cx() >= one.cx()) line[w.cx()] = w.text;
        QList<double> run;
        for (const auto& [x, text] : line) {
            // The next word must be the next number: a line "1 2 3 5" gives three centres and
            // stops at the 5.
            if (text != QString::number(run.size() + 1)) break;
            run << x;
        }
        if (run.size() > best.size()) best = run;
    }
    return best;
}

// What the row that begins with phrase shows in each of the last rates columns of the
// table, as column index → text.
std::map<int, QString> rateCells(const QList<PdfWord>& words, int rates, const QString& phrase)
{
    std::map<int, QString> cells;
    const QList<double> all = columnCentres(words);
    // The table must have more columns than rates, since the rate columns are taken from its end.
    // The failure is recorded, and the early return after it keeps mid() and the search below from
    // working on a table that was not found.
    EXPECT_GT(all.size(), rates) << "no row of column numbers";
    if (all.size() <= rates) return cells;
    // With 12 numbered columns and 4 rates, mid(8) keeps columns 9 to 12, which become the indexes
    // 0 to 3 in the result.
    const QList<double> centres = all.mid(all.size() - rates);
    double spacing = 1e9;
    // The narrowest gap between neighbours over the whole table. Half of it is the reach of a
    // column, so a word's centre can fall to one column at most.
    for (int i = 1; i < all.size(); ++i) spacing = std::min(spacing, all[i] - all[i - 1]);
    const int start = findPhrase(words, phrase);
    EXPECT_GE(start, 0) << "no row " << phrase.toStdString();
    if (start < 0) return cells;
    // The height of the phrase's first word stands for the row. When a long name wraps, amounts
    // are looked for beside its first line and not beside the later ones.
    const PdfWord& label = words[start];
    const int labelWords = int(phrase.split(u' ', Qt::SkipEmptyParts).size());
    for (int i = 0; i < words.size(); ++i) {
        const PdfWord& w = words[i];
        // Leaves out the phrase's own words, other pages, words whose middle is more than a point
        // above or below the label's box, and whatever stands to the left of the label.
        if ((i >= start && i < start + labelWords) || w.page != label.page || w.cy() < label.y0 - 1 ||
            w.cy() > label.y1 + 1 || w.x0 < label.x0)
            continue;
        // Several words in one column are joined with a space, so an amount printed as "1 500,00"
        // would not equal "1500,00". A column without words gets no entry, which lets the caller's
        // comparison also prove that the other rate columns are blank.
        for (int c = 0; c < centres.size(); ++c)
            if (std::abs(w.cx() - centres[c]) < spacing / 2)
                cells[c] += (cells[c].isEmpty() ? QString() : QStringLiteral(" ")) + w.text;
    }
    return cells;
}

// Writes the cells for a failure message, for example "0=1500,00 3=500,00 ".
std::string describe(const std::map<int, QString>& cells)
{
    std::string out;
    for (const auto& [column, text] : cells) out += std::to_string(column) + "=" + text.toStdString() + " ";
    return out;
}

// Pairs of words drawn over one another. A word's box reaches from the font's highest to
// its lowest point, further than one line's share, so only the middle of each box counts.
QStringList overlaps(const QList<PdfWord>& words)
{
    QStringList found;
    // Cuts a quarter off the top and the bottom. Boxes of 0 to 12 and 10 to 22 on two neighbouring
    // lines touch, but their middles, 3 to 9 and 13 to 19, do not.
    auto middle = [](const PdfWord& w, double& top, double& bottom) {
        const double quarter = (w.y1 - w.y0) / 4;
        top = w.y0 + quarter;
        bottom = w.y1 - quarter;
    };
    for (int i = 0; i < words.size(); ++i)
        for (int j = i + 1; j < words.size(); ++j) {
            const PdfWord &a = words[i], &b = words[j];
            if (a.page != b.page) continue;
            double at, ab, bt, bb;
            middle(a, at, ab);
            middle(b, bt, bb);
            // The shared width and height, negative when the words stand apart. Both must exceed
            // one point, so words that merely touch or round into each other are not reported.
            const double dx = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
            const double dy = std::min(ab, bb) - std::max(at, bt);
            if (dx > 1 && dy > 1) found << a.text + QStringLiteral(" / ") + b.text;
        }
    return found;
}

// ---- the documents

struct RowExpectation {
    // The phrase is the beginning of the row's text, in whole words. The cells are keyed by rate
    // column counted from 0, and a column missing here must be blank in print.
    const char* phrase;
    std::map<int, const char*> cells;
};

// One print and what it must show. The file is the .xls name; its base name with .fods leads to
// the source of the labels.
struct TemplateCase {
    const char* file;      // the delivered template (set "10": VAT payer)
    const char* kind;      // the table it prints under
    int document;          // which of the documents below
    int rates;             // the rate columns, last in the table
    QList<RowExpectation> rows;
    // Searched as they stand in text that went through comparable, so none may hold a slash or
    // dash followed by a space.
    QList<const char*> texts;
};

// Seeds one invoice and one adjustment for each direction, sales and purchase, then prints them
// through the application's own print dialog. The checks are void members because ASSERT can stop
// only a function that returns nothing.
class TaxInvoicePrint : public PrintTest {
protected:
    // Keys of the seeded documents. The same number goes into the header row, into TT_DOC_ID of
    // its lines and into the print call, which is what ties the three together.
    static constexpr int kTaxInvoice = 801, kAdjustment = 802, kReceived = 803, kReceivedAdjustment = 804;

    void SetUp() override
    {
        // The base fixture goes first: the statements below update firm rows 101 and 501 and would
        // change nothing if those rows were not there yet.
        PrintTest::SetUp();
        td1->RunWrite([this] {
            // Long names and addresses make the cells wrap, which is where text gets cut. The two
            // firm names and the buyer's address are repeated in kLongNames, so a change here has
            // to be made there too.
            td1->ExecSqlParams(tx("UPDATE MY_FIRM SET M_LNAME='Товариство з обмеженою відповідальністю \"Альфа\" "
                                  "(головне підприємство в місті Києві)', M_ADDRESS='01001, м. Київ, вул. Хрещатик, "
                                  "буд. 1, офіс 101', M_TEL='+380 44 000 11 22', M_SVID_NO='100200300', "
                                  "M_BUCH='Коваленко О. П.' WHERE M_KEY_ID=101"),
                               {}, {}, false);
            td1->ExecSqlParams(tx("UPDATE FIRM SET F_LNAME='Товариство з обмеженою відповідальністю \"Покупець і Син\" "
                                  "(відокремлений підрозділ у місті Харкові)', F_B_ADDR='61000, м. Харків, "
                                  "просп. Науки, буд. 14, корп. 2, кв. 33', F_B_TEL='+380 57 700 00 00', "
                                  "F_B_SVID_NO='200300400' WHERE F_KEY_ID=501"),
                               {}, {}, false);
            // The order is binding: values() lists its 18 values in this same sequence, and the
            // two are matched by position alone.
            const QStringList header{QStringLiteral("KEY_ID"),    QStringLiteral("F_ID"),       QStringLiteral("MF_ID"),
                                     QStringLiteral("MF_ACC_ID"), QStringLiteral("NUMBER"),     QStringLiteral("DDATE"),
                                     QStringLiteral("DDATE_SELL"), QStringLiteral("TOTAL"),     QStringLiteral("TOTAL_NET"),
                                     QStringLiteral("VAT"),       QStringLiteral("VAT_VAL"),    QStringLiteral("VAT_RATE"),
                                     QStringLiteral("TERMS"),     QStringLiteral("ROW_ID"),     QStringLiteral("DOG_KIND"),
                                     QStringLiteral("DOG_NUMBER"), QStringLiteral("DOG_DDATE"), QStringLiteral("IS_KOREG")};
            // Writes a header row into either table: the same column names get the prefix N_ or
            // NIN_. Extra columns follow the common ones, and their values must come in the same
            // order.
            auto document = [&](const QString& table, const QString& prefix, const QVariantList& values,
                                const QStringList& moreColumns = {}, const QVariantList& moreValues = {}) {
                QStringList columns;
                for (const QString& c : header + moreColumns) columns << prefix + c;
                td1->InsertRecord(table, columns, values + moreValues, false);
            };
            const QVariantList common{501, 101, 601};
            auto values = [&](int key, const char* number, const QDateTime& date, double total, double net,
                              double vat, int adjustment) {
                // The totals passed in must agree with the lines below: 1800 + 500 = 2300 with
                // VAT, 1500 + 500 = 2000 net and 300 VAT; for the adjustments -120 - 500 = -620,
                // -600 and -20.
                return QVariantList{key} + common +
                       QVariantList{tx(number), date, day(4, 3), total, net, vat, 20.0, tx("+"), tx("Оплата з р/р"),
                                    17, tx("Договір поставки"), tx("12/3"), day(1, 2), adjustment};
            };
            // An adjustment also carries the number, date, total and VAT of the invoice it
            // corrects; they match the sales invoice 17 of 5 March, and the printed forms are
            // searched for some of them.
            const QStringList corrected{QStringLiteral("K_NUMBER"), QStringLiteral("K_DATE"),
                                        QStringLiteral("K_TOTAL"), QStringLiteral("K_VAT"),
                                        QStringLiteral("K_ORDER_TEXT")};
            const QVariantList correctedValues{tx("17"), day(5, 3), 2300.0, 300.0, tx("№ 17 від 05.03.2025")};
            document(QStringLiteral("NALOG"), QStringLiteral("N_"), values(kTaxInvoice, "17", day(5, 3), 2300, 2000, 300, 0),
                     {QStringLiteral("VAT0_ARTICLE_CODE")}, {tx("197.1.1")});
            document(QStringLiteral("NALOG"), QStringLiteral("N_"), values(kAdjustment, "18", day(10, 3), -620, -600, -20, -1),
                     corrected, correctedValues);
            // The date of receipt, 7 March, differs from the document's 6 March, so finding
            // "07.03.2025" in the print shows that the receipt date itself was printed.
            document(QStringLiteral("NALOGIN"), QStringLiteral("NIN_"),
                     values(kReceived, "345", day(6, 3), 2300, 2000, 300, 0), {QStringLiteral("DDATE_RECEIVED")},
                     {day(7, 3)});
            document(QStringLiteral("NALOGIN"), QStringLiteral("NIN_"),
                     values(kReceivedAdjustment, "346", day(10, 3), -620, -600, -20, -1),
                     corrected + QStringList{QStringLiteral("DDATE_RECEIVED")}, correctedValues + QVariantList{day(11, 3)});
            // Paint at the base rate; a service exempt from VAT by its own taxes.
            auto lines = [&](const QString& table, int key, bool adjustment) {
                // Positional again: both inserts below give their 18 values in this order.
                const QStringList columns{QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                                          QStringLiteral("TT_SNAME"),     QStringLiteral("TT_LNAME"),
                                          QStringLiteral("TT_NUMBER"),    QStringLiteral("TT_PRICE"),
                                          QStringLiteral("TT_UNIT"),      QStringLiteral("TT_KIND"),
                                          QStringLiteral("TT_LOCAL_TAXES"), QStringLiteral("TT_VAT_RATE"),
                                          QStringLiteral("TT_VAT_VAL"),   QStringLiteral("TT_TOTAL_NET"),
                                          QStringLiteral("TT_VAT"),       QStringLiteral("TT_TOTAL"),
                                          QStringLiteral("TT_KOREG_PRICE"), QStringLiteral("TT_KOREG_NUMBER"),
                                          QStringLiteral("TT_KOREG_REASON"), QStringLiteral("TT_UKTZED")};
                // Ten pieces at 150 make 1500 net, 300 VAT and 1800 in total. The adjustment
                // lowers the price by 10 for the ten pieces: -100 net, -20 VAT, -120 in total. The
                // rate fields stay null, as this line has no tax of its own.
                td1->InsertRecord(QStringLiteral("DOC_TOVAR"), columns,
                                  {table, key, tx("Фарба"), tx("Фарба біла фасадна"), 10.0, 150.0, tx("шт"),
                                   tx("tovar"), 0, QVariant(), QVariant(), adjustment ? -100.0 : 1500.0,
                                   adjustment ? -20.0 : 300.0, adjustment ? -120.0 : 1800.0, adjustment ? -10.0 : 0.0,
                                   0.0, adjustment ? tx("Зміна ціни") : QString(), tx("3208109090")},
                                  false);
                // One service at 500 with VAT 0, its own taxes switched on by -1 and the rate "-".
                // The adjustment takes back the quantity, -1 at 500, where the paint changes its
                // price, so both kinds of correction are printed.
                td1->InsertRecord(QStringLiteral("DOC_TOVAR"), columns,
                                  {table, key, tx("Монтаж"),
                                   tx("Монтаж обладнання на об'єкті замовника з пусконалагоджувальними роботами та "
                                      "навчанням персоналу"),
                                   1.0, 500.0, tx("посл"), tx("service"), -1, tx("-"), 0.0, adjustment ? -500.0 : 500.0,
                                   0.0, adjustment ? -500.0 : 500.0, 0.0, adjustment ? -1.0 : 0.0,
                                   adjustment ? tx("Повернення коштів") : QString(), QString()},
                                  false);
            };
            lines(QStringLiteral("NALOG"), kTaxInvoice, false);
            lines(QStringLiteral("NALOG"), kAdjustment, true);
            lines(QStringLiteral("NALOGIN"), kReceived, false);
            lines(QStringLiteral("NALOGIN"), kReceivedAdjustment, true);
        });
    }

    void checkEveryTemplate();
    void checkTaxNumberBoxes();
    // Prints document with the delivered template to the PDF printer; the PDF's path.
    QString print(const TemplateCase& c)
    {
        const QString file = tx(c.file), kind = tx(c.kind);
        // Clears the stored templates, so the one added next is the only one the print can choose;
        // otherwise those of earlier cases would pile up.
        td1->RunWrite([this] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON"), {}, {}, false); });
        addTemplate(file, core::TableCaption(kind), file, deliveredFile(QStringLiteral("10"), file), 101);
        // Removes the PDF of the previous case. Without this, a print that produced nothing would
        // leave the old file and pass the caller's check that the PDF exists.
        QFile::remove(pdfTarget);
        // The answer has to be registered before PrintDocument is called, since the dialog opens
        // inside that call. It clicks the PDF box first and then starts the print.
        answerModal(QStringLiteral("PrintOleForm"), [](QDialog& dialog) {
            auto& form = static_cast<TPrintOleForm&>(dialog);
            form.PdfCB()->click();
            form.PrintAction()->trigger();
            return int(QDialog::Accepted);
        });
        // Received documents live in the NALOGIN table, so both the query and the key column
        // change with the direction; kind alone does not say which.
        const bool received = c.document == kReceived || c.document == kReceivedAdjustment;
        td1->PrintDocument(kind, received ? purchase::nalogin::PrintSql() : sales::taxinvoice::PrintSql(QDate(2025, 3, 5)),
                           QString(), received ? QStringLiteral("NIN_KEY_ID") : QStringLiteral("N_KEY_ID"), c.document,
                           settings, QString(), false, false);
        // Keeps the output under the template's name, because each print reuses the same target
        // path. For the same reason a caller must read the returned file before it prints again.
        testsupport::KeepTestOutput(pdfTarget, QStringLiteral("tax-invoice-") + QFileInfo(file).completeBaseName() +
                                                   QStringLiteral(".pdf"));
        return pdfTarget;
    }
};


// 0 the base rate, 1 0 % in Ukraine, 2 0 % export, 3 exempt (adjustments: 0 base, 1 0 %, 2 exempt).
const QList<RowExpectation> kInvoiceRows{
    {"Фарба біла фасадна", {{0, "1500,00"}}},
    {"Монтаж обладнання", {{3, "500,00"}}},
    {"Усього по розділу I", {{0, "1500,00"}, {3, "500,00"}}},
    {"III. Податок на додану вартість", {{0, "300,00"}}},
    {"IV. Загальна сума з ПДВ", {{0, "1800,00"}, {3, "500,00"}}},
};
// Adjustments have three rate columns, so the exempt service stands at index 2 instead of 3. VAT
// has an entry for the paint alone: -20,00.
const QList<RowExpectation> kAdjustmentRows{
    {"Фарба біла фасадна", {{0, "-100,00"}}},
    {"Монтаж обладнання", {{2, "-500,00"}}},
    {"Разом коригування обсягів", {{0, "-100,00"}, {2, "-500,00"}}},
    {"Сума коригування податку на додану вартість", {{0, "-20,00"}}},
};
// The same amounts as on the sales invoice, but the received form words its total rows
// differently, and rows are found by their words.
const QList<RowExpectation> kReceivedRows{
    {"Фарба біла фасадна", {{0, "1500,00"}}},
    {"Монтаж обладнання", {{3, "500,00"}}},
    {"Разом без ПДВ", {{0, "1500,00"}, {3, "500,00"}}},
    {"Податок на додану вартість", {{0, "300,00"}}},
    {"Усього з ПДВ", {{0, "1800,00"}, {3, "500,00"}}},
};
// Unlike the sales adjustment, this form has four rate columns, so the service is back at index 3.
const QList<RowExpectation> kReceivedAdjustmentRows{
    {"Фарба біла фасадна", {{0, "-100,00"}}},
    {"Монтаж обладнання", {{3, "-500,00"}}},
    {"Разом без ПДВ", {{0, "-100,00"}, {3, "-500,00"}}},
    {"Податок на додану вартість", {{0, "-20,00"}}},
};

// Checked in each case of checkEveryTemplate. The spelling must equal that of the SetUp data,
// including the quotes and the apostrophe.
const char* const kLongNames[] = {
    "Товариство з обмеженою відповідальністю \"Альфа\" (головне підприємство в місті Києві)",
    "Товариство з обмеженою відповідальністю \"Покупець і Син\" (відокремлений підрозділ у місті Харкові)",
    "Монтаж обладнання на об'єкті замовника з пусконалагоджувальними роботами та навчанням персоналу",
    "61000, м. Харків, просп. Науки, буд. 14, корп. 2, кв. 33",
};

void TaxInvoicePrint::checkEveryTemplate()
{
    const QList<TemplateCase> cases{
        {"Налоговая_2011_N1379_клетки.xls", "NALOG", kTaxInvoice, 4, kInvoiceRows,
         {"2300,00", "Дві тисячі триста гривень 00 копійок", "Договір поставки", "№ 12/3", "01.02.2025", "197.1.1"}},
        {"Налоговая_2011_N1379_клетки_гор.xls", "NALOG", kTaxInvoice, 4, kInvoiceRows,
         {"2300,00", "3208109090"}},
        {"Налоговая_2011_N969_клетки.xls", "NALOG", kTaxInvoice, 4, kInvoiceRows, {"2300,00"}},
        {"Налоговая_2011_N969_клетки_мини.xls", "NALOG", kTaxInvoice, 4, kInvoiceRows, {"2300,00"}},
        {"Корректировка_Налоговой.xls", "NALOG_KOREG", kAdjustment, 3, kAdjustmentRows,
         {"-620,00", "Зміна ціни", "Повернення коштів", "№ 17", "05.03.2025", "2300,00"}},
        {"Корректировка_налоговой_2011_N969_клетки.xls", "NALOG_KOREG", kAdjustment, 3,
         kAdjustmentRows, {"-620,00"}},
        {"Корректировка_налоговой_2011_N1379_клетки_гор.xls", "NALOG_KOREG", kAdjustment, 3,
         kAdjustmentRows, {"-620,00", "10.03.2025"}},
        {"Вх_налоговая.xls", "NALOGIN", kReceived, 4, kReceivedRows, {"2300,00", "07.03.2025"}},
        {"Вх_Корректировка_Налоговой.xls", "NALOGIN_KOREG", kReceivedAdjustment, 4,
         kReceivedAdjustmentRows, {"-620,00", "№ 17"}},
    };
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.file);
        const QString pdf = print(c);
        // Any message shown during printing ends the whole run here, since ASSERT returns from the
        // function and the remaining templates are not tried. Comparing with an empty list puts
        // the message texts into the failure.
        ASSERT_EQ(messages->texts(), QStringList());
        ASSERT_TRUE(QFileInfo::exists(pdf));
        // The PDF is read twice: words with boxes for columns and overlaps, and running text in
        // drawing order for the searches, where a wrapped cell stays in one piece.
        const QList<PdfWord> words = pdfWords(pdf);
        const QString drawn = comparable(drawnText(pdf));

        for (const RowExpectation& row : c.rows) {
            std::map<int, QString> expected;
            // Turned into QString so that the maps compare by text; const char* values would
            // compare as addresses.
            for (const auto& [column, text] : row.cells) expected[column] = tx(text);
            // The maps must be equal as a whole: an amount in a wrong column fails twice over, as
            // one missing and one too many.
            const auto printed = rateCells(words, c.rates, tx(row.phrase));
            EXPECT_EQ(printed, expected) << row.phrase << ": " << describe(printed);
        }

        // Every label of the template and every name whole.
        for (const QString& label : templateLabels(QFileInfo(tx(c.file)).completeBaseName() + QStringLiteral(".fods")))
            EXPECT_TRUE(drawn.contains(comparable(label))) << "label cut or missing: " << label.toStdString();
        for (const char* text : kLongNames)
            EXPECT_TRUE(drawn.contains(comparable(tx(text)))) << "cut: " << text;
        for (const char* text : c.texts) EXPECT_TRUE(drawn.contains(tx(text))) << text << "\n" << drawn.toStdString();
        EXPECT_EQ(overlaps(words), QStringList());
        // Finds a name between two underscores with no space inside, the form in which an unfilled
        // field would remain.
        EXPECT_FALSE(drawn.contains(QRegularExpression(QStringLiteral("_[^_ ]+_")))) << "a placeholder is left";
        EXPECT_FALSE(drawn.contains(tx("ПОМИЛКА"))) << drawn.toStdString();

        // One page, no blank one; dates with their years whole.
        const QStringList pages = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                                      .split(u'\f', Qt::SkipEmptyParts);
        // pdftotext ends each page with a form feed; the empty piece after the last one is
        // dropped, so a single page counts as 1.
        EXPECT_EQ(pages.size(), 1);
        for (const QString& page : pages) EXPECT_FALSE(page.trimmed().isEmpty()) << "a blank page";
        EXPECT_TRUE(drawn.contains(QStringLiteral("2025"))) << drawn.toStdString();
        // Catches "05.03.25" but not "05.03.2025", where more digits follow the first two of the
        // year. The look-behind keeps the match from starting in the middle of a longer dotted
        // number.
        EXPECT_FALSE(drawn.contains(QRegularExpression(QStringLiteral("(?<![\\d.])\\d{2}\\.\\d{2}\\.\\d{2}(?![\\d])"))))
            << "a date with a two-digit year";
    }
}

void TaxInvoicePrint::checkTaxNumberBoxes()
{
    td1->RunWrite([this] {
        // Gives the buyer ten digits, against the twelve of the own firm's number looked for
        // below, so some of the buyer's boxes stay empty.
        td1->ExecSqlParams(QStringLiteral("UPDATE FIRM SET F_B_NALOG='1234567890' WHERE F_KEY_ID=501"), {}, {}, false);
    });
    for (const char* file : {"Налоговая_2011_N1379_клетки.xls", "Налоговая_2011_N1379_клетки_гор.xls",
                             "Налоговая_2011_N969_клетки.xls"}) {
        SCOPED_TRACE(file);
        // Rows and texts are left empty because print() reads just the file, the kind and the
        // document.
        const QString pdf = print({file, "NALOG", kTaxInvoice, 4, {}, {}});
        ASSERT_EQ(messages->texts(), QStringList());
        const QString text = drawnText(pdf);
        QString digits = text;
        // Digits in separate boxes are read back with spaces or line breaks between them; with
        // these removed, "9 8 7" becomes "987" and the number can be searched as a whole.
        digits.remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_TRUE(digits.contains(QStringLiteral("987654321098"))) << text.toStdString();
        EXPECT_TRUE(digits.contains(QStringLiteral("1234567890"))) << text.toStdString();
        EXPECT_FALSE(text.contains(u'[')) << text.toStdString();
        // Line ends and form feeds pass as spaces, so what fails here is a control or otherwise
        // unprintable character, such as one put into a box that should be empty.
        for (const QChar ch : text)
            EXPECT_TRUE(ch.isPrint() || ch.isSpace()) << "unprintable character " << int(ch.unicode());
    }
}

} // namespace taxprint

using taxprint::TaxInvoicePrint;

// An invoice of 1 500,00 at 20 % and a service of 500,00 without VAT: every delivered tax
// invoice shows the paint under the base rate and the service as exempt, in its lines and
// in its section totals, on one page whose texts are whole and apart.
TEST_F(TaxInvoicePrint, EachLineStandsInTheColumnOfItsRateAndTheFormPrintsWhole)
{
    checkEveryTemplate();
}

// The own firm's and the buyer's tax numbers, one digit a box; a number shorter than the
// boxes leaves the rest empty, without a character the font cannot show.
TEST_F(TaxInvoicePrint, TaxNumbersFillTheirBoxesDigitByDigit)
{
    checkTaxNumberBoxes();
}
