// Tax invoices and adjustments written as the tax authority's XML files over a real
// database: each form's cases as golden files compared byte for byte (windows-1251, CR LF
// after every line), every J1201004 file valid against the form's published schema and read
// back by Qt's XML reader, the export flag, the tax office check, the folder choice, the
// documents the form cannot carry, and the transport file.
#include "core/data/ProgramClock.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "reports/taxxml/NalogXml.h"
#include "reports/taxxml/TaxXmlText.h"
#include "support/TaxXmlFixture.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"
#include "support/TypedNumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace taxxmltest {

using testsupport::TaxXmlTest;

// The literals in this file are UTF-8 and hold Cyrillic, so they are decoded explicitly.
// QString::fromLatin1 is used further down where the text is plain ASCII.
QString tx(const char* text) { return QString::fromUtf8(text); }
// Takes the day first, while QDate takes the year first: at(14, 3, 2014) is midnight on 14 March
// 2014. The adjustments use it for N_K_DATE, the date of the invoice they correct.
QDateTime at(int d, int m, int y) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// VEDARII_SOURCE_DIR is a macro that the build must define as a string literal, since it is joined
// to the path at compile time. The result ends in a slash, so callers append a case folder or file
// name directly.
QString taxXmlDir() { return QStringLiteral(VEDARII_SOURCE_DIR "/tests/reports/taxxml/"); }

// Reads the file raw, with no text mode, so line ends and the windows-1251 bytes reach the
// comparison untouched.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file. Callers that must
    // tell the two apart check for it themselves, as expectGoldenFiles does for its goldens.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// Decodes the whole file from windows-1251 for tests that search the text for a fragment, such as
// an attribute that declarValues does not return.
QString fileText(const QString& path)
{
    QStringDecoder cp1251("windows-1251");
    return cp1251.decode(fileBytes(path));
}

// What xmllint says of the file against the published schema of form J1201004; empty when valid.
QString schemaErrors(const QString& path)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // Without the tool the answer is a non-empty text, so every test that expects an empty result
    // fails with this reason instead of passing unchecked.
    if (xmllint.isEmpty()) return QStringLiteral("xmllint (libxml2-utils) is needed");
    QProcess p;
    // The option --noout keeps xmllint from printing the document itself. The arguments go as a
    // list with no shell between, so a path with spaces or Cyrillic letters needs no quoting.
    p.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"),
                      taxXmlDir() + QStringLiteral("schema/J1201004.xsd"), path});
    p.waitForFinished(60000);
    // The exit code has a meaning only after a normal exit, so the status is looked at first.
    // xmllint ends with a non-zero code when the file does not validate, and its standard error
    // then says where.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return QString();
    return QString::fromUtf8(p.readAllStandardError());
}

// Qt's XML reader over the file's bytes; the error, or empty when well-formed.
QString readingErrors(const QString& path)
{
    // The reader gets bytes, not decoded text, so it follows the encoding the file itself
    // declares. atEnd() turns true on an error as well as at the end of the document, which is why
    // the loop stops on a broken file.
    QXmlStreamReader reader(fileBytes(path));
    while (!reader.atEnd()) reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

// The elements of a DECLAR file: name (with "#" and the row of a row element) → text, or
// "nil" for the nil form.
QHash<QString, QString> declarValues(const QString& path)
{
    // One map holds the head and the body. An element that is not in the file gives an empty
    // string from value(), while one in the nil form gives "nil", so a test that expects "nil"
    // also proves that the element is there.
    QHash<QString, QString> values;
    QXmlStreamReader reader(fileBytes(path));
    // readNextStartElement() answers false at a closing tag too, not just at the end of the file.
    // The second condition keeps the loop going past the end of DECLARHEAD into DECLARBODY.
    while (reader.readNextStartElement() || !reader.atEnd()) {
        // The reader stands on a closing tag or at the end here, so one more token is read and
        // dropped. After a container closes, that token is blank text, the opening of the next
        // container or another closing tag, and none of these holds a value.
        if (!reader.isStartElement()) {
            reader.readNext();
            continue;
        }
        const QString name = reader.name().toString();
        // The containers must be entered and not read: readElementText() raises an error at the
        // first child element it meets, which would end the whole walk.
        if (name == QLatin1String("DECLAR") || name == QLatin1String("DECLARHEAD") || name == QLatin1String("DECLARBODY"))
            continue;
        // The attributes have to be taken before readElementText(), because that call moves the
        // reader to the closing tag. The attribute ROWNUM="2" on RXXXXG7 gives the key
        // "RXXXXG7#2".
        const QString row = reader.attributes().value(QStringLiteral("ROWNUM")).toString();
        const bool nil = reader.attributes().value(QStringLiteral("xsi:nil")) == QLatin1String("true");
        const QString text = reader.readElementText();
        // A name met twice without a row number keeps its last text, since insert() replaces the
        // value. Row elements stay apart because the row is part of their key.
        values.insert(row.isEmpty() ? name : name + u'#' + row, nil ? QStringLiteral("nil") : text);
    }
    return values;
}

// The head rows of a transport file's cards: "NAME" → values in card order.
QHash<QString, QStringList> zvitRows(const QString& path)
{
    // Values pile up under one name across all cards, in file order. A row without any VALUE
    // leaves no entry, and value() then gives an empty list, so a test that expects {} accepts
    // both an empty row and an absent one.
    QHash<QString, QStringList> rows;
    QXmlStreamReader reader(fileBytes(path));
    // The name of the row being read. It outlives the ROW start tag because the VALUE elements
    // come as later tokens and have to be filed under it.
    QString name;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        // A ROW sets the name for the VALUE elements after it. Any other element is filed under
        // its own tag, such as DOCID or CHARCODE, apart from the containers listed below, whose
        // children make readElementText() fail.
        if (reader.name() == QLatin1String("ROW")) name = reader.attributes().value(QStringLiteral("NAME")).toString();
        else if (reader.name() == QLatin1String("VALUE")) rows[name] << reader.readElementText();
        else if (reader.name() != QLatin1String("CARD") && reader.name() != QLatin1String("FIELDS") &&
                 reader.name() != QLatin1String("DOCUMENT") && reader.name() != QLatin1String("ZVIT") &&
                 reader.name() != QLatin1String("TRANSPORT") && reader.name() != QLatin1String("ORG"))
            rows[reader.name().toString()] << reader.readElementText();
    }
    return rows;
}

// Adds to the database fixture what the file tests share: the comparison with goldens, emptying
// the output folder between exports, and two more buyers. The tests at different VAT rates build
// on this class in turn.
class TaxXmlFilesTest : public TaxXmlTest {
protected:
    // The files of the folder against the goldens of the case: the same names, the same
    // bytes; each J1201004 file valid against the schema; all well-formed. The files are kept
    // for a look under the case's name.
    void expectGoldenFiles(const QString& caseName, const QStringList& expectedNames)
    {
        // The list is compared as a whole first, so an extra or an absent file is reported. EXPECT
        // lets the loop run on, and each file that was written is still compared with its own
        // golden.
        const QStringList names = writtenFiles();
        EXPECT_EQ(names, expectedNames) << caseName.toStdString();
        for (const QString& name : names) {
            const QString path = writtenPath(name);
            // Kept before the comparisons, so that the output of a failing case can be laid beside
            // its golden.
            testsupport::KeepTestOutput(path, caseName + u'/' + name);
            const QByteArray golden = fileBytes(taxXmlDir() + caseName + u'/' + name);
            // An unreadable golden comes back as empty bytes. Without this check an empty output
            // file would equal a golden that is not there, and the case would pass.
            EXPECT_FALSE(golden.isEmpty()) << "no golden file " << (caseName + u'/' + name).toStdString();
            EXPECT_EQ(fileBytes(path), golden) << (caseName + u'/' + name).toStdString();
            EXPECT_EQ(readingErrors(path), QString()) << name.toStdString();
            // A DECLAR name has the form code in its middle, as in 26050012345678J1201004...,
            // while a transport file begins with it, as in J1201004_45.xml. The schema describes
            // the first kind, so the second is held only to being well-formed and equal to its
            // golden.
            if (name.contains(QLatin1String("J1201004")) && !name.startsWith(QLatin1String("J1201004_")))
                EXPECT_EQ(schemaErrors(path), QString()) << (caseName + u'/' + name).toStdString();
        }
    }
    void clearFolder()
    {
        // The names are gathered before the first removal, so the loop does not walk a folder that
        // changes under it. Tests that export several times into one folder call this in between,
        // because writtenFiles() would otherwise list the earlier output too.
        for (const QString& name : writtenFiles()) QFile::remove(writtenPath(name));
    }
    // Buyer 503, whose name holds "&", "<" and quotes; buyer 504 without phone or address.
    void addBuyers()
    {
        // Both rows go in through one RunWrite call. Tests that refer to buyer 503 or 504 have to
        // call addBuyers before they export.
        td1->RunWrite([this] {
            td1->InsertRecord(QStringLiteral("FIRM"),
                              {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                               QStringLiteral("F_B_NALOG"), QStringLiteral("F_B_ADDR"), QStringLiteral("F_B_TEL"),
                               QStringLiteral("F_B_SVID_NO")},
                              {503, tx("Сміт"), tx("ТОВ \"Сміт & Син\" <Україна>"), tx("456789012345"),
                               tx("м. Одеса, вул. Дерибасівська, 3"), tx("048 700-00-00"), tx("400456789")},
                              false);
            // F_B_ADDR and F_B_TEL are not named here at all, so this buyer shows what the export
            // does when optional buyer data was not given. The refusal test later sets its phone
            // to letters.
            td1->InsertRecord(QStringLiteral("FIRM"),
                              {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                               QStringLiteral("F_B_NALOG"), QStringLiteral("F_B_SVID_NO")},
                              {504, tx("Дельта"), tx("ФОП Дельта"), tx("567890123456"), tx("500567890")}, false);
        });
    }
};

// ---- the value rules

TEST(TaxXmlValues, NumbersDatesAndEscapingFollowTheFormsRules)
{
    // The table states the rounding rules. Halves go away from zero: 0.125 is exact in binary and
    // must give 0.13, where rounding half to even would give 0.12. Minus 0.001 at two decimals
    // gives 0.00 with no minus sign.
    struct Case {
        double value;
        // The most decimals the column takes, not a fixed count: 1234.5 with 5 gives 1234.50, cut
        // back to two places. With 12, 3.14159265358979 rounds to 3.141592653590 and loses its
        // last zero.
        int decimals;
        const char* text;
    } const cases[] = {
        {1234.5, 5, "1234.50"},   {1234.56789, 5, "1234.56789"}, {-0.001, 5, "-0.001"}, {7, 2, "7.00"},
        {0.125, 2, "0.13"},       {-0.125, 2, "-0.13"},          {-0.001, 2, "0.00"},   {2.5, 0, "3"},
        {1, 1, "1.0"},            {10, 12, "10.00"},             {5, 6, "5.00"},        {-2, 6, "-2.00"},
        {3.14159265358979, 12, "3.14159265359"}, {1234.5, 13, "1234.5"}, {12345678.9, 12, "12345678.90"},
    };
    // The value and its decimals go into the failure text, since the loop gives each case the same
    // line number.
    for (const Case& c : cases)
        EXPECT_EQ(reports::DeclarNumber(c.value, c.decimals), QString::fromLatin1(c.text))
            << c.value << " with " << c.decimals;
    // All five characters that XML predefines are replaced, the quotes and the apostrophe among
    // them, so the text fits both an element and an attribute. The ampersands of the new entities
    // must not be escaped a second time.
    EXPECT_EQ(reports::XmlEscape(tx("A&B \"C\" <D> 'E'")), tx("A&amp;B &quot;C&quot; &lt;D&gt; &apos;E&apos;"));
    EXPECT_EQ(reports::PadLeftZeros(QStringLiteral("45"), 7), QStringLiteral("0000045"));
    // A text longer than the width comes back whole and is not cut. Padding therefore does not
    // guard the seven-digit document number; the refusal test below shows an invoice numbered
    // 12345678 being turned down.
    EXPECT_EQ(reports::PadLeftZeros(QStringLiteral("12345678"), 7), QStringLiteral("12345678"));
    EXPECT_EQ(reports::DeclarDate(QDate(2014, 3, 3)), QStringLiteral("03032014"));
}

// ---- the DECLAR files, case by case, against their goldens

TEST_F(TaxXmlFilesTest, EveryCaseOfBothFormsIsWrittenAsItsGoldenFile)
{
    // Must come before the cases run: the escaping case is sold to buyer 503 and the one with
    // empty optional values to buyer 504.
    addBuyers();
    const QString article = tx("п. 197.1.5 ст. 197 ПКУ");
    struct Case {
        // Serves both as the name of the golden folder under taxXmlDir() and as the label in
        // failure messages, so renaming a case means renaming its folder.
        const char* name;
        // Adds the case's document and lines when the loop calls it, not when the list is built,
        // and returns the document key as the text ExportNalogXml takes.
        std::function<QString()> make;   // the documents; their keys
        QStringList files;
    };
    // Each case uses its own document key, 1 to 13, because documents of earlier cases stay in the
    // database. The lambdas capture by reference, which holds because they are called inside this
    // test while the article text is still alive.
    const QList<Case> cases = {
        {"J1201004_rate_plus_two_lines",
         [&] {
             // A line added without fields has a net of 250.00. With the second line, 2 x 25.00 =
             // 50.00, the net is 300.00, the VAT at 20 % is 60.00 and the total is 360.00, so the
             // document's figures agree with its lines.
             addNalog(1, QStringLiteral("45"), QDate(2014, 3, 3),
                      {QStringLiteral("N_TOTAL_NET"), QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL")},
                      {300.0, 60.0, 360.0});
             addLine(1);
             addLine(1, {QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"), QStringLiteral("TT_NUMBER"),
                         QStringLiteral("TT_PRICE"), QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_UKTZED")},
                     {tx("Крісло"), tx("Крісло офісне"), 2.0, 25.0, 50.0, tx("9401300010")});
             return QStringLiteral("1");
         },
         {QStringLiteral("26050012345678J1201004100000004510320142605.xml")}},
        {"J1201004_rate_exempt",
         [&] {
             // At the exempt rate "-" the VAT is zero, so the total equals the net of the one
             // 250.00 line. The article that grants the exemption goes with it.
             addNalog(2, QStringLiteral("50"), QDate(2014, 3, 5),
                      {QStringLiteral("N_VAT_RATE"), QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL"),
                       QStringLiteral("N_VAT0_ARTICLE_LNAME")},
                      {QStringLiteral("-"), 0.0, 250.0, article});
             addLine(2);
             return QStringLiteral("2");
         },
         {QStringLiteral("26050012345678J1201004100000005010320142605.xml")}},
        {"J1201004_service_line",
         [&] {
             // The net of 400.00 is the 250.00 goods line plus the 150.00 service. The VAT is
             // 80.00 and the total 480.00.
             addNalog(3, QStringLiteral("51"), QDate(2014, 3, 6),
                      {QStringLiteral("N_TOTAL_NET"), QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL")},
                      {400.0, 80.0, 480.0});
             addLine(3);
             // The service has its kind and unit set and a null goods code, so the golden shows
             // how a service row differs from the goods row before it.
             addLine(3, {QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"), QStringLiteral("TT_KIND"),
                         QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"), QStringLiteral("TT_TOTAL_NET"),
                         QStringLiteral("TT_UNIT"), QStringLiteral("TT_UKTZED")},
                     {tx("Монтаж"), tx("Монтаж меблів"), tx("service"), 1.0, 150.0, 150.0, tx("послуга"), QVariant()});
             return QStringLiteral("3");
         },
         {QStringLiteral("26050012345678J1201004100000005110320142605.xml")}},
        {"J1201004_line_with_more_text",
         [&] {
             addNalog(4, QStringLiteral("52"), QDate(2014, 3, 7));
             addLine(4, {QStringLiteral("TT_P10")}, {tx("колір горіх, 120 на 60 см")});
             return QStringLiteral("4");
         },
         {QStringLiteral("26050012345678J1201004100000005210320142605.xml")}},
        {"J1201004_tara",
         [&] {
             addNalog(5, QStringLiteral("53"), QDate(2014, 3, 8), {QStringLiteral("N_TARA_TOTAL")}, {12.5});
             addLine(5);
             return QStringLiteral("5");
         },
         {QStringLiteral("26050012345678J1201004100000005310320142605.xml")}},
        {"J1201004_erpn",
         [&] {
             // Flags in this database hold -1 for true, as the exported flag does. Without this
             // value the HERPN element is nil, as the test of the head shows.
             addNalog(6, QStringLiteral("54"), QDate(2014, 3, 9), {QStringLiteral("N_ERPN")}, {-1});
             addLine(6);
             return QStringLiteral("6");
         },
         {QStringLiteral("26050012345678J1201004100000005410320142605.xml")}},
        {"J1201004_name_escaped",
         [&] {
             // The name of buyer 503 holds an ampersand, angle brackets and quotes. The golden
             // fixes how they are escaped, and the check that the file is well-formed would fail
             // on a raw one.
             addNalog(7, QStringLiteral("55"), QDate(2014, 3, 10), {QStringLiteral("N_F_ID")}, {503});
             addLine(7);
             return QStringLiteral("7");
         },
         {QStringLiteral("26050012345678J1201004100000005510320142605.xml")}},
        {"J1201004_not_given_to_buyer",
         [&] {
             // Buyer 502 is the one without a VAT certificate, and the code gives the reason why
             // the invoice is not handed over. A code the form does not know is refused, as the
             // case with "15" below shows.
             addNalog(8, QStringLiteral("56"), QDate(2014, 3, 11), {QStringLiteral("N_F_ID"), QStringLiteral("N_ORIG_CODE")},
                      {502, QStringLiteral("02")});
             addLine(8);
             return QStringLiteral("8");
         },
         {QStringLiteral("26050012345678J1201004100000005610320142605.xml")}},
        {"J1201004_empty_optional_values",
         [&] {
             // The contract and the terms are emptied in two ways, a null QVariant for some
             // columns and an empty QString for others. Buyer 504 adds the phone and address that
             // were not given, so one golden covers the optional values of document, buyer and
             // line together.
             addNalog(9, QStringLiteral("57"), QDate(2014, 3, 12),
                      {QStringLiteral("N_F_ID"), QStringLiteral("N_DOG_KIND"), QStringLiteral("N_DOG_NUMBER"),
                       QStringLiteral("N_DOG_DDATE"), QStringLiteral("N_TERMS")},
                      {504, QVariant(), QString(), QVariant(), QString()});
             addLine(9, {QStringLiteral("TT_UKTZED"), QStringLiteral("TT_RECEIVED_DDATE"), QStringLiteral("TT_UNIT")},
                     {QString(), QVariant(), QVariant()});
             return QStringLiteral("9");
         },
         {QStringLiteral("26050012345678J1201004100000005710320142605.xml")}},
        {"J1201004_rate_01",
         [&] {
             // The rate "01" takes no VAT, so the VAT is 0.00 and the total stays at the 250.00
             // net of the line.
             addNalog(10, QStringLiteral("58"), QDate(2014, 3, 13),
                      {QStringLiteral("N_VAT_RATE"), QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL")},
                      {QStringLiteral("01"), 0.0, 250.0});
             addLine(10);
             return QStringLiteral("10");
         },
         {QStringLiteral("26050012345678J1201004100000005810320142605.xml")}},
        {"J1201204_quantity_down",
         [&] {
             // The N_K_ columns, which name the corrected invoice, turn the document into an
             // adjustment: the file then carries J1201204 instead of J1201004. Two pieces fewer at
             // 50.00 make -100.00 net, -20.00 VAT and -120.00 in all.
             addNalog(11, QStringLiteral("46"), QDate(2014, 3, 20),
                      {QStringLiteral("N_K_ORDER_TEXT"), QStringLiteral("N_K_NUMBER"), QStringLiteral("N_K_DATE"),
                       QStringLiteral("N_TOTAL_NET"), QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL")},
                      {tx("Коригування до податкової № 45"), QStringLiteral("45"), at(3, 3, 2014), -100.0, -20.0, -120.0});
             addLine(11, {QStringLiteral("TT_KOREG_NUMBER"), QStringLiteral("TT_KOREG_PRICE"),
                          QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_KOREG_REASON")},
                     {-2.0, 0.0, -100.0, tx("Повернення товару")});
             return QStringLiteral("11");
         },
         {QStringLiteral("26050012345678J1201204100000004610320142605.xml")}},
        {"J1201204_price_change",
         [&] {
             // Here the quantity stays and the price falls: five pieces at 5.00 less make -25.00
             // net, -5.00 VAT and -30.00 in all.
             addNalog(12, QStringLiteral("47"), QDate(2014, 3, 21),
                      {QStringLiteral("N_K_ORDER_TEXT"), QStringLiteral("N_K_NUMBER"), QStringLiteral("N_K_DATE"),
                       QStringLiteral("N_TOTAL_NET"), QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL")},
                      {tx("Коригування до податкової № 45"), QStringLiteral("45"), at(3, 3, 2014), -25.0, -5.0, -30.0});
             addLine(12, {QStringLiteral("TT_KOREG_NUMBER"), QStringLiteral("TT_KOREG_PRICE"),
                          QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_KOREG_REASON")},
                     {0.0, -5.0, -25.0, tx("Зміна ціни")});
             return QStringLiteral("12");
         },
         {QStringLiteral("26050012345678J1201204100000004710320142605.xml")}},
        {"J1201204_rate_02",
         [&] {
             // An adjustment at the zero rate "02" has no VAT to take back, so its total equals
             // its net of -100.00.
             addNalog(13, QStringLiteral("49"), QDate(2014, 3, 22),
                      {QStringLiteral("N_K_ORDER_TEXT"), QStringLiteral("N_K_NUMBER"), QStringLiteral("N_K_DATE"),
                       QStringLiteral("N_VAT_RATE"), QStringLiteral("N_TOTAL_NET"), QStringLiteral("N_VAT"),
                       QStringLiteral("N_TOTAL")},
                      {tx("Коригування до податкової № 44"), QStringLiteral("44"), at(2, 3, 2014), QStringLiteral("02"),
                       -100.0, 0.0, -100.0});
             addLine(13, {QStringLiteral("TT_KOREG_NUMBER"), QStringLiteral("TT_TOTAL_NET"),
                          QStringLiteral("TT_KOREG_REASON")},
                     {-2.0, -100.0, tx("Повернення товару")});
             return QStringLiteral("13");
         },
         {QStringLiteral("26050012345678J1201204100000004910320142605.xml")}},
    };
    for (const Case& c : cases) {
        // The folder and the messages are emptied before each case, because both are compared as a
        // whole: a leftover file or message would fail the next case.
        clearFolder();
        messages->clear();
        const QString keys = c.make();
        // Mode 0 writes a DECLAR file per document. The collected messages are printed on failure,
        // since a refusal tells its reason only there.
        EXPECT_TRUE(reports::ExportNalogXml(keys, 0)) << c.name << ": " << messages->texts().join(u'\n').toStdString();
        expectGoldenFiles(QString::fromLatin1(c.name), c.files);
        // True is stored as -1. The flag is read from the database after the export, so this also
        // shows that the change was saved and not just reported.
        EXPECT_EQ(exportedFlag(keys.toInt()), -1) << c.name;
        // Only the end's word naming the file.
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Файл XML записано:\r\n") + writtenPath(c.files.first())})
            << c.name;
    }
    // value(0) gives an empty string when no folder was asked for, so the check fails cleanly
    // instead of reading past the end of the list.
    EXPECT_EQ(folderCaptions.value(0), tx("Виберіть каталог для файлів експорту"));
}

// Exports one invoice and one adjustment together and compares their heads with a single table.
// What the two forms share is thus written once, and the two values that differ stand out.
TEST_F(TaxXmlFilesTest, TheHeadNamesTheOfficeThePeriodTheNumberAndTheFillDate)
{
    addNalog(1, QStringLiteral("45"), QDate(2014, 3, 3));
    addLine(1);
    addNalog(2, QStringLiteral("46"), QDate(2014, 3, 25),
             {QStringLiteral("N_K_ORDER_TEXT"), QStringLiteral("N_K_NUMBER"), QStringLiteral("N_K_DATE")},
             {tx("Коригування до податкової № 45"), QStringLiteral("45"), at(3, 3, 2014)});
    addLine(2, {QStringLiteral("TT_KOREG_NUMBER")}, {-1.0});
    // ASSERT and not EXPECT: everything below reads the files, and would fail many times over for
    // this one reason.
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("1,2"), 0)) << messages->texts().join(u'\n').toStdString();
    // The name repeats head values: office 2605, the firm's code padded to ten digits, the form
    // J1201004, state 1, type 00, number 0000045, period type 1, month 03, year 2014 and office
    // 2605 again.
    const QString invoiceFile = QStringLiteral("26050012345678J1201004100000004510320142605.xml");
    const QString adjustmentFile = QStringLiteral("26050012345678J1201204100000004610320142605.xml");
    // The names come sorted, so the invoice J1201004 stands before the adjustment J1201204.
    ASSERT_EQ(writtenFiles(), (QStringList{invoiceFile, adjustmentFile}));
    keepWritten(QStringLiteral("head_of_invoice_and_adjustment"));
    const auto invoice = declarValues(writtenPath(invoiceFile));
    const auto adjustment = declarValues(writtenPath(adjustmentFile));
    // The region 26 and district 5 appear here as separate numbers and in C_STI_ORIG joined as
    // 2605. D_FILL is 15 March 2024 although the documents are of March 2014, so it does not come
    // from the document's date.
    const std::pair<const char*, const char*> head[] = {
        {"TIN", "12345678"},    {"C_DOC", "J12"},          {"C_DOC_SUB", "010"},    {"C_DOC_VER", "4"},
        {"C_DOC_TYPE", "00"},   {"C_DOC_CNT", "0000045"},  {"C_REG", "26"},         {"C_RAJ", "5"},
        {"PERIOD_MONTH", "3"},  {"PERIOD_TYPE", "1"},      {"PERIOD_YEAR", "2014"}, {"C_STI_ORIG", "2605"},
        {"C_DOC_STAN", "1"},    {"LINKED_DOCS", "nil"},    {"D_FILL", "15032024"},  {"SOFTWARE", "DIR_Uriv - Norvo"},
        {"HORIG", "1"},         {"HERPN", "nil"},          {"HORIG1", "nil"},       {"HTYPR", "nil"},
    };
    for (const auto& [name, value] : head) {
        EXPECT_EQ(invoice.value(QLatin1String(name)), QString::fromLatin1(value)) << name;
        // The adjustment differs from the table in two places, its subform 012 and its own number
        // 0000046. Every other head value must be the same as the invoice's.
        const char* adjusted = QLatin1String(name) == QLatin1String("C_DOC_SUB")   ? "012"
                               : QLatin1String(name) == QLatin1String("C_DOC_CNT") ? "0000046"
                                                                                   : value;
        EXPECT_EQ(adjustment.value(QLatin1String(name)), QString::fromLatin1(adjusted)) << name;
    }
    // The schema name is an attribute of the root element, which declarValues does not return, so
    // it is looked for in the decoded text.
    EXPECT_TRUE(fileText(writtenPath(adjustmentFile)).contains(QStringLiteral("xsi:noNamespaceSchemaLocation=\"J1201204.xsd\"")));
    // Only the invoice is validated, because schemaErrors works with the schema of J1201004 and
    // the adjustment is another form.
    EXPECT_EQ(schemaErrors(writtenPath(invoiceFile)), QString());
}

// ---- the driver: files, flags, the tax office, the folder

TEST_F(TaxXmlFilesTest, ThreeDocumentsOneAnAdjustmentGiveThreeFilesAndAreFlaggedExported)
{
    addNalog(1, QStringLiteral("45"), QDate(2014, 3, 3));
    addLine(1);
    addNalog(2, QStringLiteral("46"), QDate(2014, 3, 25),
             {QStringLiteral("N_K_ORDER_TEXT"), QStringLiteral("N_K_NUMBER"), QStringLiteral("N_K_DATE")},
             {tx("Коригування до податкової № 45"), QStringLiteral("45"), at(3, 3, 2014)});
    addLine(2, {QStringLiteral("TT_KOREG_NUMBER")}, {-1.0});
    addNalog(3, QStringLiteral("48"), QDate(2014, 3, 28));
    addLine(3);
    // The keys are given out of order on purpose. The documents are written as 45, 46, 48, as the
    // closing message shows, so the order of the keys passed in does not decide the order of the
    // files.
    EXPECT_TRUE(reports::ExportNalogXml(QStringLiteral("3,1,2"), 0));
    keepWritten(QStringLiteral("three_documents_one_adjustment"));
    // This list is sorted by name, which puts both invoices before the adjustment. The order of
    // writing differs and is checked through the message below.
    EXPECT_EQ(writtenFiles(), (QStringList{QStringLiteral("26050012345678J1201004100000004510320142605.xml"),
                                           QStringLiteral("26050012345678J1201004100000004810320142605.xml"),
                                           QStringLiteral("26050012345678J1201204100000004610320142605.xml")}));
    for (int key : {1, 2, 3}) EXPECT_EQ(exportedFlag(key), -1) << key;
    // The end names every file, in the order they were written.
    const QStringList inOrder{writtenPath(QStringLiteral("26050012345678J1201004100000004510320142605.xml")),
                              writtenPath(QStringLiteral("26050012345678J1201204100000004610320142605.xml")),
                              writtenPath(QStringLiteral("26050012345678J1201004100000004810320142605.xml"))};
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Файли XML записано:\r\n") + inOrder.join(QStringLiteral("\r\n"))});
}

// The documents are exported one after another and the flags are set after all of them succeed. A
// stop in the middle can therefore leave files on disk whose documents still count as not
// exported.
TEST_F(TaxXmlFilesTest, AnOwnFirmWithoutTaxOfficeStopsTheExportAtItsDocumentAndNothingIsFlagged)
{
    addNalog(1, QStringLiteral("45"), QDate(2014, 3, 3));
    addLine(1);
    // Own firm 102 has no tax office chosen. It stands between two good documents to show that the
    // first is written and the third is no longer reached.
    addNalog(2, QStringLiteral("7"), QDate(2014, 3, 4), {QStringLiteral("N_MF_ID")}, {102});
    addLine(2);
    addNalog(3, QStringLiteral("48"), QDate(2014, 3, 5));
    addLine(3);
    EXPECT_FALSE(reports::ExportNalogXml(QStringLiteral("1,2,3"), 0));
    keepWritten(QStringLiteral("own_firm_without_tax_office"));
    // The file of the first document stays in the folder although the export as a whole answers
    // false, and the second message names it so the user knows it is there.
    EXPECT_EQ(writtenFiles(), QStringList{QStringLiteral("26050012345678J1201004100000004510320142605.xml")});
    // The reason, then the file written before it.
    EXPECT_EQ(messages->texts(),
              (QStringList{tx("Не вибрана Податкова інспекція для \"Нашої фірми\": \"Бета-25\".\r\n"
                              "Зайдіть в Довідники, та на сторінці ДПІ виберіть відповідну Інспекцію для встановлення "
                              "кодів ДПІ, що необхідні для експорту XML."),
                           QStringLiteral("Файл XML записано:\r\n") +
                               writtenPath(QStringLiteral("26050012345678J1201004100000004510320142605.xml"))}));
    // The size is asserted before constFirst(), which must not be called on an empty list.
    ASSERT_EQ(messages->messages().size(), 2);
    EXPECT_EQ(messages->messages().constFirst().kind, core::MsgKind::Error);
    // All three flags stay 0, also that of document 1, whose file exists. A later export of the
    // same keys therefore takes it again.
    for (int key : {1, 2, 3}) EXPECT_EQ(exportedFlag(key), 0) << key;
}

TEST_F(TaxXmlFilesTest, AnotherModeOrACancelledFolderWritesAndFlagsNothing)
{
    addNalog(1, QStringLiteral("45"), QDate(2014, 3, 3));
    addLine(1);
    // Mode 2 is neither of the two kinds of file. It is turned down before the user is asked for a
    // folder, which the empty folderStarts shows.
    EXPECT_FALSE(reports::ExportNalogXml(QStringLiteral("1"), 2));
    EXPECT_TRUE(folderStarts.isEmpty());
    // An empty answer stands for a cancelled folder dialog.
    folderAnswer.clear();
    for (int mode : {0, 1}) EXPECT_FALSE(reports::ExportNalogXml(QStringLiteral("1"), mode)) << mode;
    // Both modes did ask for a folder, once each, before the cancel ended them. The cancel itself
    // passes without a message, as the last check shows.
    EXPECT_EQ(folderStarts.size(), 2);
    EXPECT_EQ(writtenFiles(), QStringList());
    EXPECT_EQ(exportedFlag(1), 0);
    EXPECT_EQ(messages->texts(), QStringList());
}

// The folder choice starts in the folder chosen last time while it is there, else in the
// documents folder (the home folder when there is none or its path is longer than 208
// characters, too long for the file names after it); the export ends naming its file.
TEST_F(TaxXmlFilesTest, TheFolderChoiceStartsInTheLastFolderElseTheDocumentsAndTheFileIsNamed)
{
    addNalog(1, QStringLiteral("45"), QDate(2014, 3, 3));
    addLine(1);
    // The home and configuration folders are moved into a temporary folder for this test, so that
    // the documents folder comes from the file written below and not from the settings of whoever
    // runs the test.
    testsupport::TempDir home;
    // The old values are kept to be put back at the end, because the environment belongs to the
    // whole process and later tests read it too.
    const QString oldConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString oldHome = qEnvironmentVariable("HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    // The folder has to exist before user-dirs.dirs can be created in it, since opening a QFile
    // for writing does not make folders.
    QDir().mkpath(home.filePath(QStringLiteral(".config")));
    // A folder path of exactly n characters under the home folder.
    const auto pathOf = [&](int n) {
        // The path starts with the letter d and is filled up with x, so the home path must be
        // shorter than n. With 209 it is one character over the limit of 208.
        QString path = home.filePath(QStringLiteral("d"));
        path += QString(n - path.size(), u'x');
        return path;
    };
    // A Cyrillic name, so the path has to survive being written to the settings file as UTF-8 and
    // read back.
    const QString documents = home.filePath(QStringLiteral("Документи"));
    testsupport::TempDir chosenDir;
    const QString chosen = QDir::cleanPath(chosenDir.path());
    // The cases build on each other and must run in this order. The first export makes the chosen
    // folder the remembered one, the second expects the dialog to open there, the third removes
    // that folder, and the fourth needs both the remembered and the documents folder to be absent.
    struct Case {
        const char* label;
        // The path written into user-dirs.dirs for this case, whether or not the folder is then
        // created.
        QString documents;
        bool made;          // the documents folder is there
        QString answer;     // the folder chosen in the dialog
        QString expected;   // where the dialog opens
    } const cases[] = {
        {"documents", documents, true, chosen, documents},
        {"last folder", documents, true, chosen, chosen},
        {"last folder gone, documents too long", pathOf(209), true, folderAnswer, home.path()},
        {"no documents folder", home.filePath(QStringLiteral("Немає")), false, folderAnswer, home.path()},
    };
    // folderAnswer is changed in every round, so the fixture's own value is saved here. The table
    // above already holds its own copies of it.
    const QString outFolder = folderAnswer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // In the last case the documents folder is named in the settings but not made, which is
        // what sends the choice back to the home folder.
        if (c.made) QDir().mkpath(c.documents);
        QFile dirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This is the line the Linux desktop settings use to name the documents folder, and
        // QStandardPaths looks it up there. The file is closed right after, so its content is on
        // disk before the lookup.
        dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(c.documents).toUtf8());
        dirs.close();
        // The folder chosen last is gone: the choice does not start in it.
        if (QString::fromLatin1(c.label).startsWith(QStringLiteral("last folder gone"))) ASSERT_TRUE(chosenDir.remove());
        // The third case chose the fixture's folder, which still exists and would be the start
        // now. Remembering a path that was not created makes the last folder absent again.
        if (QString::fromLatin1(c.label).startsWith(QStringLiteral("no documents")))
            reports::RememberNalogXmlFolder(home.filePath(QStringLiteral("прибрано")));
        // Asked directly first, before the export below changes the remembered folder. The same
        // folder must then arrive at the dialog itself.
        EXPECT_EQ(reports::NalogXmlStartFolder(), c.expected);
        folderStarts.clear();
        messages->clear();
        folderAnswer = c.answer;
        EXPECT_TRUE(reports::ExportNalogXml(QStringLiteral("1"), 0));
        EXPECT_EQ(folderStarts.value(0), c.expected);
        // The export names the file it wrote.
        const QStringList files = QDir(c.answer).entryList({QStringLiteral("*.xml")});
        // files.first() is used next, so exactly one file is asserted here.
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(messages->texts(),
                  QStringList{QStringLiteral("Файл XML записано:\r\n") + QDir(c.answer).filePath(files.first())});
        // The first two cases answer with the same folder. Without the removal, a second export
        // that wrote nothing would still find one file and pass.
        for (const QString& f : files) QFile::remove(QDir(c.answer).filePath(f));
    }
    folderAnswer = outFolder;
    qputenv("HOME", oldHome.toUtf8());
    // An empty old value is taken as not set. The variable is then removed rather than set to an
    // empty text, while HOME is simply written back.
    if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig.toUtf8());
}

// ---- documents the form cannot carry

TEST_F(TaxXmlFilesTest, ADocumentTheFormCannotCarryIsRefusedWithItsReasonAndNothingOfItIsWrittenOrFlagged)
{
    // Firm 505 has an empty tax number. Firm 506 is added by SQL because its name needs a raw byte
    // made by the server with ASCII_CHAR, which a QString passed to InsertRecord cannot express.
    td1->RunWrite([this] {
        td1->InsertRecord(QStringLiteral("FIRM"),
                          {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                           QStringLiteral("F_B_NALOG"), QStringLiteral("F_B_SVID_NO"), QStringLiteral("F_B_TEL")},
                          {505, tx("Без номера"), tx("ТОВ \"Без номера\""), QString(), tx("600678901"), tx("12-34")},
                          false);
        // A byte that windows-1251 has no character for, as another program may leave it.
        exec(tx("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME, F_B_NALOG, F_B_SVID_NO) VALUES (506, 'Знак', "
                "'ТОВ Знак' || ASCII_CHAR(152), '678901234567', '700789012')"));
    });
    td1->ReadTransaction().commitRetaining();
    struct Case {
        const char* label;
        // The document number exactly as typed. It is text, because some cases are about numbers
        // that are too long or hold other characters.
        const char* number;
        QStringList fields;
        QVariantList values;
        // False leaves the document without any line, which is a reason for refusal by itself.
        bool goods;
        QStringList lineFields;
        QVariantList lineValues;
        // A fragment of the message, not the whole of it. The next field is the place that the
        // message sends the user to, the invoice or the firm's card, depending on where the wrong
        // value is kept.
        const char* reason;
        const char* where;
    };
    // Each case breaks one rule. At the rate "02" the document keeps its usual VAT of 50.00, which
    // must be zero there. The undecodable byte reaches the export as U+FFFD, whose UTF-8 bytes are
    // spelled out in the expected reason.
    const QList<Case> cases = {
        {"no goods lines", "61", {}, {}, false, {}, {}, "немає жодного рядка товарів", "в податковій накладній"},
        {"a buyer without a tax number", "62", {QStringLiteral("N_F_ID")}, {505}, true, {}, {},
         "не вказано: індивідуальний податковий номер покупця", "в довіднику «Фірми», фірма «Без номера»"},
        {"an invoice number of 8 digits", "12345678", {}, {}, true, {}, {}, "номер «12345678» не підходить",
         "в податковій накладній"},
        {"a buyer name windows-1251 cannot hold", "63", {QStringLiteral("N_F_ID")}, {506}, true, {}, {},
         "повна назва покупця містить символ «\xEF\xBF\xBD» (U+FFFD), якого немає в кодуванні windows-1251",
         "в довіднику «Фірми», фірма «Знак»"},
        {"a UKTZED code of 8 digits", "65", {}, {}, true, {QStringLiteral("TT_UKTZED")}, {QStringLiteral("94033010")},
         "код УКТ ЗЕД товару в рядку 1 «94033010» не підходить; потрібно: рівно 10 цифр", "в податковій накладній"},
        {"a reason code the form does not know", "66", {QStringLiteral("N_ORIG_CODE")}, {QStringLiteral("15")}, true,
         {}, {}, "код причини невидачі покупцю «15» не підходить", "в податковій накладній"},
        {"a number that is no number", "67/1", {}, {}, true, {}, {}, "номер «67/1» не підходить", "в податковій накладній"},
        {"a VAT at the zero rate", "68", {QStringLiteral("N_VAT_RATE")}, {QStringLiteral("02")}, true, {}, {},
         "сума ПДВ 50.00 при ставці «02» має бути нульовою", "в податковій накладній"},
        {"a buyer phone of letters", "69", {QStringLiteral("N_F_ID")}, {504}, true, {}, {},
         "телефон покупця «тел.» не підходить", "в довіднику «Фірми», фірма «Дельта»"},
    };
    addBuyers();
    // Has to follow addBuyers, which creates firm 504 without a phone. An absent phone is
    // accepted, as the golden cases show, while a phone made of letters is not.
    exec(tx("UPDATE FIRM SET F_B_TEL='тел.' WHERE F_KEY_ID=504"));
    // Raised before each use, so the documents get the keys 101 to 109 and do not meet one another
    // in the database.
    int key = 100;
    for (const Case& c : cases) {
        messages->clear();
        addNalog(++key, QString::fromUtf8(c.number), QDate(2014, 3, 14), c.fields, c.values);
        if (c.goods) addLine(key, c.lineFields, c.lineValues);
        EXPECT_FALSE(reports::ExportNalogXml(QString::number(key), 0)) << c.label;
        // Exactly one message: the refusal, with no closing message about a written file after it.
        ASSERT_EQ(messages->texts().size(), 1) << c.label;
        const QString text = messages->texts().constFirst();
        EXPECT_TRUE(text.startsWith(tx("Податкову накладну № %1 від 14.03.2014 не можна експортувати до XML: ")
                                        .arg(QString::fromUtf8(c.number))))
            << c.label << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << c.label << ": " << text.toStdString();
        // The second part of the message tells the user what to correct and where, after a line
        // break of its own.
        EXPECT_TRUE(text.contains(tx("\r\nВиправте ") ) && text.contains(QString::fromUtf8(c.where)))
            << c.label << ": " << text.toStdString();
        EXPECT_EQ(messages->messages().constFirst().kind, core::MsgKind::Error) << c.label;
        // The folder is not emptied between these cases, so one file written by any of them would
        // show in every later check.
        EXPECT_EQ(writtenFiles(), QStringList()) << c.label;
        EXPECT_EQ(exportedFlag(key), 0) << c.label;
    }
}

// ---- lines at different VAT rates

class TaxXmlRatesTest : public TaxXmlFilesTest {
protected:
    // The values in each addLine call below follow this order. The last three are the line's rate:
    // the flag in TT_LOCAL_TAXES, 0 for the document's rate or -1 for the line's own, and then the
    // line's code and percent.
    const QStringList lineFields{QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"), QStringLiteral("TT_KIND"),
                                 QStringLiteral("TT_UNIT"), QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"),
                                 QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"), QStringLiteral("TT_TOTAL"),
                                 QStringLiteral("TT_LOCAL_TAXES"), QStringLiteral("TT_VAT_RATE"),
                                 QStringLiteral("TT_VAT_VAL")};
    const QString article = tx("п. 197.1.5 ст. 197 ПКУ");

    // A tax invoice at the document's rate "+" 20 % whose lines, in this order, are a 20 %
    // goods line of 200.00 (VAT 40.00), a line exempt by its own rate "-" of 100.00 and a
    // 20 % service of 60.00 (VAT 12.00): 360.00 net, 52.00 VAT, 412.00 in all. More
    // document columns by name (an adjustment, another rate).
    void addMixedInvoice(int key, const QString& number, const QStringList& fields = {}, const QVariantList& values = {})
    {
        // The caller's columns are appended after these. The case of a document at 7 % names
        // N_VAT_VAL a second time and relies on the later value replacing the 20.0 given here.
        addNalog(key, number, QDate(2014, 3, 14),
                 QStringList{QStringLiteral("N_VAT_VAL"), QStringLiteral("N_TOTAL_NET"), QStringLiteral("N_VAT"),
                             QStringLiteral("N_TOTAL"), QStringLiteral("N_VAT0_ARTICLE_LNAME")} +
                     fields,
                 QVariantList{20.0, 360.0, 52.0, 412.0, article} + values);
        // The flag is 0 and the line's own rate is null, so this line follows whatever rate the
        // document has.
        addLine(key, lineFields,
                {tx("Бюро"), tx("Бюро кутове"), tx("goods"), tx("шт."), 2.0, 100.0, 200.0, 40.0, 240.0, 0, QVariant(),
                 QVariant()});
        addLine(key, lineFields,
                {tx("Навчання"), tx("Навчання персоналу"), tx("service"), tx("послуга"), 1.0, 100.0, 100.0, 0.0, 100.0,
                 -1, QStringLiteral("-"), 0.0});
        // The flag is -1 although the rate equals the document's. A line that states 20 % itself
        // must share a column with one that inherits it.
        addLine(key, lineFields,
                {tx("Складання"), tx("Складання меблів"), tx("service"), tx("послуга"), 1.0, 60.0, 60.0, 12.0, 72.0,
                 -1, QStringLiteral("+"), 20.0});
    }
};

// Each goods row goes into the column of its own line's rate, and every column total is the
// sum of its rows; the exempt column brings "Без ПДВ" and the article with it.
TEST_F(TaxXmlRatesTest, AnInvoiceWithLinesAtTwoRatesPutsEachRowAndItsTotalsInTheColumnOfItsRate)
{
    addMixedInvoice(1, QStringLiteral("60"));
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("1"), 0)) << messages->texts().join(u'\n').toStdString();
    const QString name = QStringLiteral("26050012345678J1201004100000006010320142605.xml");
    ASSERT_EQ(writtenFiles(), QStringList{name});
    testsupport::KeepTestOutput(writtenPath(name), QStringLiteral("taxxml/mixed_rates.xml"));
    EXPECT_EQ(schemaErrors(writtenPath(name)), QString());
    const auto values = declarValues(writtenPath(name));
    // Column 7 adds up the first and third lines, 200.00 + 60.00 = 260.00, with VAT of 40.00 +
    // 12.00 = 52.00 and 312.00 together. Column 10 holds the exempt 100.00, and column 11 gives
    // 360.00 + 52.00 = 412.00. A column without an amount is nil and not 0.00.
    const std::pair<const char*, const char*> expected[] = {
        {"RXXXXG6#1", "100.00"},    {"RXXXXG6#2", "100.00"},   {"RXXXXG6#3", "60.00"},
        {"RXXXXG7#1", "200.00"},    {"RXXXXG7#2", "nil"},      {"RXXXXG7#3", "60.00"},
        {"RXXXXG8#1", "nil"},       {"RXXXXG8#2", "nil"},      {"RXXXXG8#3", "nil"},
        {"RXXXXG9#1", "nil"},       {"RXXXXG9#2", "nil"},      {"RXXXXG9#3", "nil"},
        {"RXXXXG10#1", "nil"},      {"RXXXXG10#2", "100.00"},  {"RXXXXG10#3", "nil"},
        {"R01G7", "260.00"},        {"R01G8", "nil"},          {"R01G9", "nil"},
        {"R01G10", "100.00"},       {"R01G11", "360.00"},      {"R03G7", "52.00"},
        {"R03G8", "nil"},           {"R03G9", "nil"},          {"R03G10S", "Без ПДВ"},
        {"R03G11", "52.00"},        {"R04G7", "312.00"},       {"R04G8", "nil"},
        {"R04G9", "nil"},           {"R04G10", "100.00"},      {"R04G11", "412.00"},
        {"R003G10S", "п. 197.1.5 ст. 197 ПКУ"},
    };
    for (const auto& [element, value] : expected)
        EXPECT_EQ(values.value(QLatin1String(element)), tx(value)) << element;
    EXPECT_EQ(exportedFlag(1), -1);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Файл XML записано:\r\n") + writtenPath(name)});

    // The transport file: each line's amount in the row of its own rate, a total per rate.
    clearFolder();
    messages->clear();
    // Mode 1 writes the transport file. The document was already exported above, and the flag set
    // then does not stop a second export.
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("1"), 1)) << messages->texts().join(u'\n').toStdString();
    keepWritten(QStringLiteral("taxxml/mixed_rates_zvit"));
    const auto rows = zvitRows(writtenPath(QStringLiteral("J1201004_60.xml")));
    // An amount row lists values for the lines of its own rate alone: TAB1_A17 has two values for
    // three lines. The exempt column carries a VAT of 0.00 here, where the DECLAR file has the
    // words "Без ПДВ" instead of an amount.
    const std::pair<const char*, QStringList> zvit[] = {
        {"TAB1_A17", {"200.00", "60.00"}}, {"TAB1_A110", {"100.00"}}, {"TAB1_A18", {}}, {"TAB1_A19", {}},
        {"A5_7", {"260.00"}},              {"A6_7", {"52.00"}},       {"A7_7", {"312.00"}},
        {"A5_10", {"100.00"}},             {"A6_10", {"0.00"}},       {"A7_10", {"100.00"}},
        {"A5_8", {}},                      {"A5_9", {}},              {"A5_11", {"360.00"}},
        {"A6_11", {"52.00"}},              {"A7_11", {"412.00"}},
    };
    for (const auto& [row, value] : zvit) EXPECT_EQ(rows.value(QLatin1String(row)), value) << row;
    // Only the message naming the file written: no refusal.
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Файл XML записано:\r\n") + writtenPath(QStringLiteral("J1201004_60.xml"))});
}

// The adjustment's three amount columns: the basic rate, both zero rates, exempt.
TEST_F(TaxXmlRatesTest, AnAdjustmentWithLinesAtTwoRatesPutsEachRowInTheColumnOfItsRate)
{
    // The totals are the sums of the two lines below: -100.00 and -50.00 make -150.00 net, the VAT
    // of -20.00 comes from the first line alone, and together they are -170.00.
    addNalog(1, QStringLiteral("61"), QDate(2014, 3, 20),
             {QStringLiteral("N_K_ORDER_TEXT"), QStringLiteral("N_K_NUMBER"), QStringLiteral("N_K_DATE"),
              QStringLiteral("N_VAT_VAL"), QStringLiteral("N_TOTAL_NET"), QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL")},
             {tx("Коригування до податкової № 60"), QStringLiteral("60"), at(14, 3, 2014), 20.0, -150.0, -20.0, -170.0});
    const QStringList fields{QStringLiteral("TT_SNAME"), QStringLiteral("TT_KOREG_NUMBER"), QStringLiteral("TT_NUMBER"),
                             QStringLiteral("TT_PRICE"), QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"),
                             QStringLiteral("TT_TOTAL"), QStringLiteral("TT_LOCAL_TAXES"), QStringLiteral("TT_VAT_RATE"),
                             QStringLiteral("TT_VAT_VAL"), QStringLiteral("TT_KOREG_REASON")};
    // One piece fewer at 100.00 is -100.00 at the document's rate, with -20.00 VAT.
    addLine(1, fields, {tx("Бюро"), -1.0, 2.0, 100.0, -100.0, -20.0, -120.0, 0, QVariant(), QVariant(), tx("Повернення")});
    // Half a unit fewer at 100.00 is -50.00, exempt by the line's own rate, so it adds nothing to
    // the VAT.
    addLine(1, fields, {tx("Навчання"), -0.5, 1.0, 100.0, -50.0, 0.0, -50.0, -1, QStringLiteral("-"), 0.0, tx("Повернення")});
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("1"), 0)) << messages->texts().join(u'\n').toStdString();
    const QString name = QStringLiteral("26050012345678J1201204100000006110320142605.xml");
    ASSERT_EQ(writtenFiles(), QStringList{name});
    keepWritten(QStringLiteral("taxxml/mixed_rates_adjustment"));
    const auto values = declarValues(writtenPath(name));
    // The columns are numbered differently from the invoice's: here G9, G10 and G11 hold the
    // amounts, and the VAT stands in R02 where the invoice has R03. That is why declarArithmetic
    // is not used on this form.
    const std::pair<const char*, const char*> expected[] = {
        {"RXXXXG9#1", "-100.00"}, {"RXXXXG10#1", "nil"}, {"RXXXXG11#1", "nil"},
        {"RXXXXG9#2", "nil"},     {"RXXXXG10#2", "nil"}, {"RXXXXG11#2", "-50.00"},
        {"R01G9", "-100.00"},     {"R01G10", "nil"},     {"R01G11", "-50.00"},
        {"R02G9", "-20.00"},
    };
    for (const auto& [element, value] : expected)
        EXPECT_EQ(values.value(QLatin1String(element)), tx(value)) << element;
    EXPECT_EQ(exportedFlag(1), -1);
}

// A line at a rate the form has no column for refuses its document in every file: the
// message names the document, the line and the rate; nothing is written or flagged.
TEST_F(TaxXmlRatesTest, ALineAtARateTheFormHasNoColumnForRefusesTheDocumentInEveryFile)
{
    struct Case {
        const char* label;
        QStringList documentFields;
        QVariantList documentValues;
        QVariantList lastLine;   // rate flag, code, percent of the third line
        const char* rate;
        // The line that the message must name. With the whole document at 7 % it is the first
        // line, which takes the document's rate, and not the third.
        int line;
    };
    // A rate is named by its percent, as in "7 %", or by its code when it is the code that the
    // form does not know, as in «-budg».
    const QList<Case> cases = {
        {"a line of its own at 7 %", {}, {}, {-1, QStringLiteral("+"), 7.0}, "ставку ПДВ 7 %", 3},
        {"a document at 7 %", {QStringLiteral("N_VAT_VAL")}, {7.0}, {0, QVariant(), QVariant()}, "ставку ПДВ 7 %", 1},
        {"a line of its own at another code", {}, {}, {-1, QStringLiteral("-budg"), 0.0}, "ставку ПДВ «-budg»", 3},
    };
    // The first member is just a label for the failure trace. The three entries put every rate
    // through both DECLAR forms and the transport file, so no kind of file skips the check.
    const struct {
        const char* file;
        int mode;
        bool adjustment;
    } files[] = {{"J1201004", 0, false}, {"J1201204", 0, true}, {"ZVIT", 1, false}};
    // Raised for each pair of rate and file, which gives the keys 11 to 19. The key also serves as
    // the document's number, so the messages can be matched to it.
    int key = 10;
    for (const Case& c : cases)
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(c.label) + " in " + f.file);
            messages->clear();
            ++key;
            QStringList fields = c.documentFields;
            QVariantList values = c.documentValues;
            // The same goods with the N_K_ columns added become an adjustment, and the message
            // then begins with another name for the document.
            if (f.adjustment) {
                fields << QStringLiteral("N_K_ORDER_TEXT") << QStringLiteral("N_K_NUMBER") << QStringLiteral("N_K_DATE");
                values << tx("Коригування до податкової № 45") << QStringLiteral("45") << at(3, 3, 2014);
            }
            addMixedInvoice(key, QString::number(key), fields, values);
            // The value goes into the SQL text itself, so a null has to become the bare word NULL
            // while a code needs its quotes.
            const QString code = c.lastLine[1].isNull() ? QStringLiteral("NULL")
                                                        : QStringLiteral("'%1'").arg(c.lastLine[1].toString());
            const QString percent = c.lastLine[2].isNull() ? QStringLiteral("NULL") : c.lastLine[2].toString();
            // The mixed invoice is added whole and its third line, found by its short name, is
            // changed afterwards. The first two lines keep rates that the form accepts unless the
            // document's own rate is changed.
            exec(tx("UPDATE DOC_TOVAR SET TT_LOCAL_TAXES=%1, TT_VAT_RATE=%2, TT_VAT_VAL=%3 WHERE TT_DOC_TABLE='NALOG' "
                    "AND TT_DOC_ID=%4 AND TT_SNAME='Складання'")
                     .arg(QString::number(c.lastLine[0].toInt()), code, percent, QString::number(key)));
            EXPECT_FALSE(reports::ExportNalogXml(QString::number(key), f.mode));
            ASSERT_EQ(messages->texts().size(), 1);
            const QString text = messages->texts().constFirst();
            const QString document = f.adjustment ? tx("Розрахунок коригування № %1 від 14.03.2014") : tx("Податкову накладну № %1 від 14.03.2014");
            EXPECT_TRUE(text.startsWith(document.arg(key) + tx(" не можна експортувати до XML: "))) << text.toStdString();
            const QString lineName = c.line == 1 ? tx("Бюро кутове") : tx("Складання меблів");
            // The last two texts are filled in by one arg() call, which replaces both at once. The
            // percent sign in "7 %" is then not searched for further place marks.
            EXPECT_TRUE(text.contains(tx("товар у рядку %1 («%2») має %3").arg(c.line).arg(lineName, tx(c.rate))))
                << text.toStdString();
            EXPECT_EQ(messages->messages().constFirst().kind, core::MsgKind::Error);
            EXPECT_EQ(writtenFiles(), QStringList());
            EXPECT_EQ(exportedFlag(key), 0);
        }
}

// ---- figures that add up

// The kopecks of a DECLAR amount ("1916.58"); 0 for nil or a text.
long long declarKopecks(const QString& value)
{
    // "nil", a text such as "Без ПДВ" and the empty string of an absent element all fail to
    // convert and count as nothing.
    bool ok = false;
    const double v = value.toDouble(&ok);
    // Sums are compared in whole kopecks, which avoids comparing fractions in binary. The product
    // for 1916.58 may land a hair off 191658, so it is rounded and not cut.
    return ok ? std::llround(v * 100) : 0;
}

// The tax office's arithmetic of a J1201004 file: the rows of each amount column add up to
// the column's total, each column's R04 is its R01 and R03 together, and the totals of
// column 11 are the sums of the columns. The failures, one a line.
QStringList declarArithmetic(const QHash<QString, QString>& values)
{
    // The failures are collected rather than stopping at the first, and the caller compares the
    // list with an empty one, so the test output shows all of them.
    QStringList wrong;
    auto k = [&](const QString& name) { return declarKopecks(values.value(name)); };
    long long r01 = 0, r03 = 0, r04 = 0;
    // Columns 7 to 10 each hold one kind of rate. Column 11, their sum, is checked after the loop.
    for (int column = 7; column <= 10; ++column) {
        const QString g = QString::number(column);
        long long rows = 0;
        // The row count is not known beforehand, so the loop runs until an element is absent. A
        // nil row is still in the map and does not end the loop, but the rows must be numbered
        // from 1 without a break.
        for (int n = 1; values.contains(QStringLiteral("RXXXXG%1#%2").arg(g).arg(n)); ++n)
            rows += k(QStringLiteral("RXXXXG%1#%2").arg(g).arg(n));
        if (rows != k(QStringLiteral("R01G") + g))
            wrong << QStringLiteral("rows of G%1 make %2, R01G%1 is %3").arg(g).arg(rows).arg(k(QStringLiteral("R01G") + g));
        // Column 10 is the exempt one. Its R03 element is R03G10S and holds words, so its VAT is
        // taken as zero.
        const long long vat = column == 10 ? 0 : k(QStringLiteral("R03G") + g);
        if (k(QStringLiteral("R01G") + g) + vat != k(QStringLiteral("R04G") + g))
            wrong << QStringLiteral("R01G%1 + R03G%1 is not R04G%1").arg(g);
        r01 += k(QStringLiteral("R01G") + g);
        r03 += vat;
        r04 += k(QStringLiteral("R04G") + g);
    }
    // On the mixed invoice this checks 260.00 + 100.00 against 360.00, then the VAT of 52.00, then
    // 312.00 + 100.00 against 412.00. The last check ties the three figures of column 11 together:
    // 360.00 + 52.00 = 412.00.
    if (r01 != k(QStringLiteral("R01G11"))) wrong << QStringLiteral("R01G11 is not the sum of its columns");
    if (r03 != k(QStringLiteral("R03G11"))) wrong << QStringLiteral("R03G11 is not the sum of its columns");
    if (r04 != k(QStringLiteral("R04G11"))) wrong << QStringLiteral("R04G11 is not the sum of its columns");
    if (k(QStringLiteral("R01G11")) + k(QStringLiteral("R03G11")) != k(QStringLiteral("R04G11")))
        wrong << QStringLiteral("R01G11 + R03G11 is not R04G11");
    return wrong;
}

// A firm that keeps line sums to four digits: 10 x 123,45 less 5 % is stored as 1172,775,
// the document's totals as the lines' rounding left them (net 2096,375 or 1916,575). The
// rows go out in kopecks, every total is the sum of the rows it stands for and R04 = R01 +
// R03, in one rate's column alone and beside the exempt column; the file passes the schema.
TEST_F(TaxXmlRatesTest, LinesStoredWithFourDigitsGiveRowsAndTotalsThatAddUp)
{
    // The rows in kopecks are 1172.78 + 250.00 + 493.80 = 1916.58, and with the VAT of 383.32 that
    // is 2299.90. The document stored 2299.89, one kopeck less, so copying its total would break
    // the sum. With the exempt 179.80 the net is 2096.38 and the total 2479.70, against 2479.69
    // stored.
    const struct {
        const char* label;
        bool exemptLine;
        double net, vat, total;   // as the document stored them
        std::vector<std::pair<const char*, const char*>> expected;
    } cases[] = {
        {"20 % and exempt", true, 2096.375, 383.32, 2479.69,
         {{"RXXXXG7#1", "1172.78"}, {"RXXXXG7#2", "250.00"}, {"RXXXXG7#3", "493.80"}, {"RXXXXG10#4", "179.80"},
          {"R01G7", "1916.58"}, {"R03G7", "383.32"}, {"R04G7", "2299.90"}, {"R01G10", "179.80"}, {"R04G10", "179.80"},
          {"R01G11", "2096.38"}, {"R03G11", "383.32"}, {"R04G11", "2479.70"}}},
        {"20 % alone", false, 1916.575, 383.32, 2299.89,
         {{"RXXXXG7#1", "1172.78"}, {"R01G7", "1916.58"}, {"R03G7", "383.32"}, {"R04G7", "2299.90"},
          {"R01G10", "nil"}, {"R01G11", "1916.58"}, {"R03G11", "383.32"}, {"R04G11", "2299.90"}}},
    };
    // Gives the documents the keys 21 and 22, which are their numbers as well.
    int key = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        clearFolder();
        messages->clear();
        ++key;
        // The totals are stored as the firm's program left them, unrounded net included. The
        // expected figures above differ from them on purpose.
        addNalog(key, QString::number(key), QDate(2014, 3, 14),
                 {QStringLiteral("N_VAT_VAL"), QStringLiteral("N_TOTAL_NET"), QStringLiteral("N_VAT"),
                  QStringLiteral("N_TOTAL"), QStringLiteral("N_VAT0_ARTICLE_LNAME")},
                 {20.0, c.net, c.vat, c.total, article});
        // Named so that the goods query gives them in this order.
        addLine(key, lineFields,
                {tx("А Стіл"), tx("Стіл письмовий"), tx("goods"), tx("шт."), 10.0, 117.2775, 1172.775, 234.56, 1407.33,
                 0, QVariant(), QVariant()});
        addLine(key, lineFields,
                {tx("Б Монтаж"), tx("Монтаж меблів"), tx("service"), tx("послуга"), 1.0, 250.0, 250.0, 50.0, 300.0, 0,
                 QVariant(), QVariant()});
        addLine(key, lineFields,
                {tx("В Стіл"), tx("Стіл письмовий"), tx("goods"), tx("шт."), 4.0, 123.45, 493.8, 98.76, 592.56, 0,
                 QVariant(), QVariant()});
        // The exempt line comes fourth, after the three at 20 %, so its row is RXXXXG10#4 and the
        // row numbers of the others do not depend on it.
        if (c.exemptLine)
            addLine(key, lineFields,
                    {tx("Г Книга"), tx("Книга обліку"), tx("goods"), tx("шт."), 2.0, 89.9, 179.8, 0.0, 179.8, -1,
                     QStringLiteral("-"), 0.0});
        ASSERT_TRUE(reports::ExportNalogXml(QString::number(key), 0)) << messages->texts().join(u'\n').toStdString();
        const QStringList names = writtenFiles();
        // The name is not spelled out here. One file is asserted, and its path then serves all the
        // checks below.
        ASSERT_EQ(names.size(), 1);
        const QString path = writtenPath(names.constFirst());
        testsupport::KeepTestOutput(path, QStringLiteral("taxxml/four_digit_lines_%1.xml")
                                              .arg(c.exemptLine ? QStringLiteral("with_exempt") : QStringLiteral("one_rate")));
        EXPECT_EQ(schemaErrors(path), QString());
        const auto values = declarValues(path);
        for (const auto& [element, value] : c.expected)
            EXPECT_EQ(values.value(QLatin1String(element)), tx(value)) << element;
        EXPECT_EQ(declarArithmetic(values), QStringList());

        // The transport file adds up the same way.
        clearFolder();
        messages->clear();
        ASSERT_TRUE(reports::ExportNalogXml(QString::number(key), 1)) << messages->texts().join(u'\n').toStdString();
        // The folder was emptied just before, so the first name is the transport file. If there
        // were none, the rows would come back empty and the checks below would fail.
        const auto rows = zvitRows(writtenPath(writtenFiles().value(0)));
        // In this file the rows A5_, A6_ and A7_ hold the net, the VAT and the total, and the
        // number after the underscore is the column. Column 7 is the same in both cases, while
        // column 11 includes the exempt line.
        EXPECT_EQ(rows.value(QStringLiteral("A5_7")), QStringList{"1916.58"});
        EXPECT_EQ(rows.value(QStringLiteral("A7_7")), QStringList{"2299.90"});
        EXPECT_EQ(rows.value(QStringLiteral("A5_11")), QStringList{c.exemptLine ? "2096.38" : "1916.58"});
        EXPECT_EQ(rows.value(QStringLiteral("A7_11")), QStringList{c.exemptLine ? "2479.70" : "2299.90"});
    }
}

// A service carries the classifier code of its kind of service, which is no code of goods:
// the form has no column for it, so its row of the goods code is empty and the file is
// written; a goods line keeps its code.
TEST_F(TaxXmlRatesTest, AServiceWithAClassifierCodeIsExportedWithoutItInTheGoodsCodeColumn)
{
    addMixedInvoice(1, QStringLiteral("62"));
    // Two of the three lines of the mixed invoice are services, and both get this code. On a goods
    // line it would be refused, since a goods code must have exactly ten digits.
    exec(tx("UPDATE DOC_TOVAR SET TT_UKTZED='49.41' WHERE TT_DOC_TABLE='NALOG' AND TT_DOC_ID=1 AND TT_KIND='service'"));
    exec(tx("UPDATE DOC_TOVAR SET TT_UKTZED='9403301000' WHERE TT_DOC_TABLE='NALOG' AND TT_DOC_ID=1 AND "
            "TT_KIND='goods'"));
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("1"), 0)) << messages->texts().join(u'\n').toStdString();
    const QString name = QStringLiteral("26050012345678J1201004100000006210320142605.xml");
    ASSERT_EQ(writtenFiles(), QStringList{name});
    testsupport::KeepTestOutput(writtenPath(name), QStringLiteral("taxxml/service_with_classifier_code.xml"));
    EXPECT_EQ(schemaErrors(writtenPath(name)), QString());
    const auto values = declarValues(writtenPath(name));
    // Row 1 is the goods line and rows 2 and 3 are the services. Their nil shows that the code was
    // left out, not that the line was: the unit of row 2 is still written.
    EXPECT_EQ(values.value(QStringLiteral("RXXXXG4#1")), QStringLiteral("9403301000"));
    EXPECT_EQ(values.value(QStringLiteral("RXXXXG4#2")), QStringLiteral("nil"));
    EXPECT_EQ(values.value(QStringLiteral("RXXXXG4#3")), QStringLiteral("nil"));
    EXPECT_EQ(values.value(QStringLiteral("RXXXXG5S#2")), tx("послуга"));
    EXPECT_EQ(declarArithmetic(values), QStringList());
    EXPECT_EQ(exportedFlag(1), -1);

    // The transport file leaves the service's goods code empty as well.
    clearFolder();
    messages->clear();
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("1"), 1)) << messages->texts().join(u'\n').toStdString();
    // This row has a value for every line, empty for the services, unlike the amount rows, where a
    // line of another rate gives no value at all.
    EXPECT_EQ(zvitRows(writtenPath(QStringLiteral("J1201004_62.xml"))).value(QStringLiteral("TAB1_A131")),
              (QStringList{"9403301000", QString(), QString()}));
}

// ---- numbers as typed

// Prices and quantities as users type them reach the tax office as typed: the tax invoice's
// and the adjustment's price and quantity columns and the transport file's rows each hold
// the decimal stored, with no more digits than it holds (two at least where the form asks
// them), and the tax invoice still passes the schema.
TEST_F(TaxXmlFilesTest, TypedPricesAndQuantitiesAreWrittenAsStored)
{
    // Each entry gives one number in three forms: typed as the user wrote it, stored as the
    // database's number and held as the decimal text the file is expected to show.
    const QList<testsupport::TypedNumber> numbers = testsupport::TypedNumbers();
    const int count = int(numbers.size());
    // What a column of at least two decimals must hold: the typed decimal, padded to two.
    const auto asTyped = [](const QString& held) {
        // Traced: "3" has no point, so it has 0 places and becomes "3." and then "3.00"; "2.5" has
        // one place and becomes "2.50"; "0.125" has three and stays as it is.
        const qsizetype point = held.indexOf(u'.');
        const qsizetype places = point < 0 ? 0 : held.size() - point - 1;
        return places >= 2 ? held : (point < 0 ? held + u'.' : held) + QString(2 - places, u'0');
    };
    const QStringList amounts{QStringLiteral("N_TOTAL_NET"), QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL")};
    // Every line below has a net of 10.00, so the totals follow from the number of lines: 10, 2
    // and 12 for each of them, whatever the typed numbers are.
    addNalog(31, QStringLiteral("71"), QDate(2014, 3, 14), amounts, {10.0 * count, 2.0 * count, 12.0 * count});
    addNalog(32, QStringLiteral("72"), QDate(2014, 3, 20),
             QStringList{QStringLiteral("N_K_ORDER_TEXT"), QStringLiteral("N_K_NUMBER"), QStringLiteral("N_K_DATE")} + amounts,
             {tx("Коригування до податкової № 71"), QStringLiteral("71"), at(14, 3, 2014), -10.0 * count, -2.0 * count,
              -12.0 * count});
    int n = 0;
    for (const testsupport::TypedNumber& t : numbers) {
        // The short name is the line's place padded to three digits, because the goods come
        // ordered by name. Without the zeros "10" would sort before "2" and the rows would not
        // match the list.
        const QString order = QStringLiteral("%1").arg(++n, 3, 10, QLatin1Char('0'));
        // The same number is both quantity and price, so each one is tried in two columns at once.
        // The net stays at 10.00 and is not their product, which keeps the totals known.
        addLine(31, {QStringLiteral("TT_SNAME"), QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"),
                     QStringLiteral("TT_TOTAL_NET")},
                {order, t.stored, t.stored, 10.0});
        // The corrections are the stored numbers with a minus sign, which tries the negative form
        // of each number as well.
        addLine(32, {QStringLiteral("TT_SNAME"), QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"),
                     QStringLiteral("TT_KOREG_NUMBER"), QStringLiteral("TT_KOREG_PRICE"), QStringLiteral("TT_TOTAL_NET"),
                     QStringLiteral("TT_KOREG_REASON")},
                {order, t.stored, t.stored, -t.stored, -t.stored, -10.0, tx("Зміна ціни і кількості")});
    }
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("31,32"), 0)) << messages->texts().join(u'\n').toStdString();
    const QString invoice = writtenPath(QStringLiteral("26050012345678J1201004100000007110320142605.xml"));
    const QString adjustment = writtenPath(QStringLiteral("26050012345678J1201204100000007210320142605.xml"));
    testsupport::KeepTestOutput(invoice, QStringLiteral("taxxml/typed_numbers_J1201004.xml"));
    testsupport::KeepTestOutput(adjustment, QStringLiteral("taxxml/typed_numbers_J1201204.xml"));
    EXPECT_EQ(schemaErrors(invoice), QString());
    // The adjustment is checked only for being well-formed, since the schema used here is the
    // invoice's.
    EXPECT_EQ(readingErrors(adjustment), QString());
    const auto written = declarValues(invoice), corrected = declarValues(adjustment);
    n = 0;
    for (const testsupport::TypedNumber& t : numbers) {
        SCOPED_TRACE(t.typed.toStdString());
        ++n;
        // Builds the key of the current row, as in "RXXXXG5#3", from the count raised just above.
        // Inside the loop it hides the date helper of the same name.
        const auto at = [n](const char* column) { return QLatin1String(column) + u'#' + QString::number(n); };
        EXPECT_EQ(written.value(at("RXXXXG5")), asTyped(t.held));
        EXPECT_EQ(written.value(at("RXXXXG6")), asTyped(t.held));
        // The adjustment's columns 5 and 7 hold the corrections and so carry the minus sign, while
        // 6 and 8 hold the price and the quantity themselves. The sign is put in front of the
        // padded text, which expects the held texts to be positive.
        EXPECT_EQ(corrected.value(at("RXXXXG5")), u'-' + asTyped(t.held));
        EXPECT_EQ(corrected.value(at("RXXXXG6")), asTyped(t.held));
        EXPECT_EQ(corrected.value(at("RXXXXG7")), u'-' + asTyped(t.held));
        EXPECT_EQ(corrected.value(at("RXXXXG8")), asTyped(t.held));
    }
    EXPECT_EQ(declarArithmetic(written), QStringList());

    // The transport file: the quantity with the digits it holds, the price as the form's.
    clearFolder();
    // Document 31 alone, because the transport file is checked here for the invoice's rows.
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("31"), 1)) << messages->texts().join(u'\n').toStdString();
    const QString transport = writtenPath(QStringLiteral("J1201004_71.xml"));
    testsupport::KeepTestOutput(transport, QStringLiteral("taxxml/typed_numbers_ZVIT.xml"));
    const auto rows = zvitRows(transport);
    QStringList quantities, prices;
    for (const testsupport::TypedNumber& t : numbers) {
        // The two columns follow different rules: a quantity of 3 stays "3" while a price of 3
        // becomes "3.00", so quantities are compared without padding.
        quantities << t.held;
        prices << asTyped(t.held);
    }
    EXPECT_EQ(rows.value(QStringLiteral("TAB1_A15")), quantities);
    EXPECT_EQ(rows.value(QStringLiteral("TAB1_A16")), prices);
}

// ---- the transport file

TEST_F(TaxXmlFilesTest, TheTransportFileHoldsACardPerInvoiceNamedAfterTheFirst)
{
    // The lines are 3 x 10.00 and 2.5 x 10.00, which make 55.00 net. The VAT is 11.00 and the
    // total 66.00.
    addNalog(1, QStringLiteral("45"), QDate(2014, 3, 17),
             {QStringLiteral("N_TOTAL_NET"), QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL")}, {55.0, 11.0, 66.0});
    addLine(1, {QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"), QStringLiteral("TT_TOTAL_NET")}, {3.0, 10.0, 30.0});
    addLine(1, {QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"), QStringLiteral("TT_NUMBER"),
                QStringLiteral("TT_PRICE"), QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_UNIT")},
            {tx("Тканина"), tx("Тканина меблева"), 2.5, 10.0, 25.0, tx("м")});
    // The second invoice differs from the first in its rate, its flag and its reason code. Rows
    // that belong to these get a value from one card alone, which the checks at the end count.
    addNalog(2, QStringLiteral("48"), QDate(2014, 3, 20),
             {QStringLiteral("N_VAT_RATE"), QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL"), QStringLiteral("N_ERPN"),
              QStringLiteral("N_ORIG_CODE")},
             {QStringLiteral("01"), 0.0, 250.0, -1, QStringLiteral("07")});
    addLine(2);
    // A service at price zero. Its amount must still appear as 0.00 in the row of its rate and not
    // be dropped.
    addLine(2, {QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"), QStringLiteral("TT_KIND"),
                QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"), QStringLiteral("TT_TOTAL_NET")},
            {tx("Монтаж"), tx("Монтаж меблів"), tx("service"), 1.0, 0.0, 0.0});
    // The keys are given in reverse, yet the cards come as 45 and 48 and the file is named after
    // 45, so the order of the keys does not choose the name.
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("2,1"), 1)) << messages->texts().join(u'\n').toStdString();
    expectGoldenFiles(QStringLiteral("ZVIT_two_invoices"), {QStringLiteral("J1201004_45.xml")});
    const auto rows = zvitRows(writtenPath(QStringLiteral("J1201004_45.xml")));
    EXPECT_EQ(rows.value(QStringLiteral("CHARCODE")), (QStringList{"J1201004", "J1201004"}));
    EXPECT_EQ(rows.value(QStringLiteral("DOCID")), (QStringList{"45", "48"}));
    // The creation date stands once for the whole file, while the form code and document number
    // are repeated in each card.
    EXPECT_EQ(rows.value(QStringLiteral("CREATEDATE")), QStringList{"15.03.2024"});
    EXPECT_EQ(rows.value(QStringLiteral("PERDATE")).value(0), QStringLiteral("01.03.2014"));
    EXPECT_EQ(rows.value(QStringLiteral("N11")).value(0), QStringLiteral("17.03.2014"));
    EXPECT_EQ(rows.value(QStringLiteral("N1")), (QStringList{"X", "X"}));
    // Three quantities for four lines: the service gives no value in this row and shows up in
    // TAB1_51 instead. A whole quantity has no decimals here, while the price row below keeps two.
    EXPECT_EQ(rows.value(QStringLiteral("TAB1_A15")), (QStringList{"3", "2.5", "5"}));
    EXPECT_EQ(rows.value(QStringLiteral("TAB1_A16")).mid(0, 2), (QStringList{"10.00", "10.00"}));
    EXPECT_EQ(rows.value(QStringLiteral("TAB1_A17")), (QStringList{"30.00", "25.00"}));
    // Both values come from the second invoice, whose rate has its own row. The service is named
    // "Монтаж" and sorts first, so its 0.00 stands before the 250.00 of the goods.
    EXPECT_EQ(rows.value(QStringLiteral("TAB1_A18")), (QStringList{"0.00", "250.00"}));
    EXPECT_EQ(rows.value(QStringLiteral("TAB1_51")), QStringList{tx("послуга")});
    // One value each, although there are two cards: a card without amounts at this rate adds none.
    // The totals of column 7 come from the first card alone in the same way.
    for (const char* total : {"A5_8", "A6_8", "A7_8"}) EXPECT_EQ(rows.value(QLatin1String(total)).size(), 1) << total;
    EXPECT_EQ(rows.value(QStringLiteral("A5_7")), QStringList{"55.00"});
    EXPECT_EQ(rows.value(QStringLiteral("N12")), QStringList{"1"});
    EXPECT_EQ(rows.value(QStringLiteral("N13")), QStringList{"1"});
    // The reason code is text and keeps its leading zero.
    EXPECT_EQ(rows.value(QStringLiteral("N14")), QStringList{"07"});
    for (int key : {1, 2}) EXPECT_EQ(exportedFlag(key), -1) << key;
}

// Invoices of two own firms, two taxpayers: each gets a transport file of its own cards,
// under its own code, named after its first invoice and its code; none holds the other's.
TEST_F(TaxXmlFilesTest, EachTaxpayersInvoicesGoToATransportFileOfItsOwn)
{
    addNalog(1, QStringLiteral("45"), QDate(2014, 3, 17));
    addLine(1);
    // The second taxpayer's invoice has the same number 45, so the number alone could not keep the
    // two file names apart. Firm 102 has no tax office, which stops the DECLAR export, but the
    // transport file is written without one.
    addNalog(2, QStringLiteral("45"), QDate(2014, 3, 18), {QStringLiteral("N_MF_ID")}, {102});
    addLine(2);
    addNalog(3, QStringLiteral("46"), QDate(2014, 3, 19));
    addLine(3);
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("1,2,3"), 1)) << messages->texts().join(u'\n').toStdString();
    // With a single taxpayer the name is just J1201004_45.xml. The code is added here because the
    // invoices belong to two.
    const struct {
        const char* file;
        QStringList documents;
        const char* code;
    } files[] = {{"J1201004_45_12345678.xml", {QStringLiteral("45"), QStringLiteral("46")}, "12345678"},
                 {"J1201004_45_23456789.xml", {QStringLiteral("45")}, "23456789"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const QString path = writtenPath(QString::fromLatin1(f.file));
        ASSERT_TRUE(QFileInfo::exists(path));
        testsupport::KeepTestOutput(path, QStringLiteral("taxxml/two_taxpayers/") + QString::fromLatin1(f.file));
        const auto rows = zvitRows(path);
        EXPECT_EQ(rows.value(QStringLiteral("DOCID")), f.documents);
        // The code must stand in every card of the file, so the expected list repeats it once for
        // each document: twice in the first file and once in the second.
        EXPECT_EQ(rows.value(QStringLiteral("FIRM_EDRPOU")), QStringList(f.documents.size(), QString::fromLatin1(f.code)));
    }
    // Counts every file in the folder, whatever its name, so a third one or a leftover part would
    // show.
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files).size(), 2);
    for (int key : {1, 2, 3}) EXPECT_EQ(exportedFlag(key), -1) << key;
}

TEST_F(TaxXmlFilesTest, ABuyerWithoutVatCertificateGivesTheFFormInTheTransportFile)
{
    // Buyer 502 has no VAT certificate. The form code then starts with F instead of J, both in the
    // file name and in the CHARCODE of the card.
    addNalog(1, QStringLiteral("47"), QDate(2014, 3, 12), {QStringLiteral("N_F_ID")}, {502});
    addLine(1);
    ASSERT_TRUE(reports::ExportNalogXml(QStringLiteral("1"), 1)) << messages->texts().join(u'\n').toStdString();
    expectGoldenFiles(QStringLiteral("ZVIT_buyer_without_certificate"), {QStringLiteral("F1201004_47.xml")});
    EXPECT_EQ(zvitRows(writtenPath(QStringLiteral("F1201004_47.xml"))).value(QStringLiteral("CHARCODE")),
              QStringList{"F1201004"});
}

TEST_F(TaxXmlFilesTest, AnExistingTransportFileIsReplacedOnlyAfterYes)
{
    addNalog(1, QStringLiteral("45"), QDate(2014, 3, 17));
    addLine(1);
    const QString path = writtenPath(QStringLiteral("J1201004_45.xml"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // A content that no export would write, so the checks below can tell an untouched file from a
    // replaced one.
    old.write("old");
    old.close();
    // The answer is set before the export, because the question is asked and answered inside that
    // call.
    messages->answer(core::mrNo);
    EXPECT_FALSE(reports::ExportNalogXml(QStringLiteral("1"), 1));
    // The question is the one message: after a "no" the export ends quietly, with neither an error
    // nor a closing message.
    EXPECT_EQ(messages->texts(), QStringList{tx("Файл %1 існує. Перезаписати?").arg(QDir(outDir.path()).filePath(QStringLiteral("J1201004_45.xml")))});
    ASSERT_EQ(messages->messages().size(), 1);
    EXPECT_EQ(messages->messages().constFirst().kind, core::MsgKind::Confirmation);
    EXPECT_EQ(messages->messages().constFirst().buttons, core::mbYesNo);
    // A "no" leaves the old bytes in place and the document unflagged, so the user can export
    // again, as the second half of the test does.
    EXPECT_EQ(fileBytes(path), QByteArray("old"));
    EXPECT_EQ(exportedFlag(1), 0);
    messages->answer(core::mrYes);
    EXPECT_TRUE(reports::ExportNalogXml(QStringLiteral("1"), 1));
    keepWritten(QStringLiteral("existing_transport_file_replaced"));
    // The old content is gone and the new file holds the invoice's number. Just after a "yes" is
    // the document flagged as exported.
    EXPECT_TRUE(fileText(path).contains(QStringLiteral("<DOCID>45</DOCID>")));
    EXPECT_EQ(exportedFlag(1), -1);
}

} // namespace taxxmltest
