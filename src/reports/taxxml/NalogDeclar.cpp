// The DECLAR files of tax invoices (form J1201004) and their adjustments (J1201204), the
// driver that writes one per chosen document, the folder choice and the export flag.
#include "reports/taxxml/NalogXml.h"

#include "core/data/ProgramClock.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "directories/dpi/DpiRules.h"
#include "platform/db/Query.h"
#include "platform/settings/RegistryStore.h"
#include "reports/taxxml/NalogXmlDoc.h"
#include "reports/taxxml/TaxXmlText.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace reports {

using taxxml::NalogXmlDoc;

namespace declar_detail {

// Longer folder paths leave a Windows path no room for the file names.
constexpr int kMaxFolderPath = 208;

// Bound to the xsi prefix in the opening DECLAR tag of declarHead, where the schema location
// attribute uses the same prefix, so the declaration has to stay in that tag.
const QString kXsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString declarCrLf = QStringLiteral("\r\n");

// What the form's published schema asks of the values.
const QString kPassport = QStringLiteral("[АБВГДЕЄЖЗИІКЛМНОПРСТУФХЦЧШЩЮЯ]{2}[0-9]{6}");
// The anchors stand outside the group, so they hold for both alternatives. checkPattern uses
// match(), which searches anywhere in the string, and without the anchors a longer text that
// merely contains five digits would pass.
const QRegularExpression kTaxpayerCode(QStringLiteral("^([0-9]{5,10}|%1)$").arg(kPassport));
// A lone 0 is a valid value here, and the digit count starts at 6: "12345" passes kTaxpayerCode
// but not this pattern.
const QRegularExpression kTaxNumber(QStringLiteral("^(0|[0-9]{6,12}|%1)$").arg(kPassport));
const QRegularExpression kCertificate(QStringLiteral("^[0-9]{1,10}$"));
// The hyphen stands last in the brackets so that it means itself and not a range of characters.
const QRegularExpression kPhone(QStringLiteral("^[0-9 ()+.,;-]{4,}$"));
const QRegularExpression kUktzed(QStringLiteral("^[0-9]{10}$"));
// Seven digits is the width the number has in the file name and in C_DOC_CNT. Zeros alone, such as
// "0000000", match too, so checkDeclarValues also tests that the value is at least 1.
const QRegularExpression kDocNumber(QStringLiteral("^[0-9]{1,7}$"));
const QRegularExpression kReasonCode(QStringLiteral("^(0[1-9]|1[0-4])$"));
constexpr int kMaxGoodsLines = 9999;

// The keys go into the statement as text, so the caller passes them through RequireIntegerList
// first. D_DPI is joined with LEFT JOIN so that a document whose own firm has no tax office still
// comes back and hasTaxOffice can report it. The order by key decides which files already exist
// when the export stops halfway.
QString declarHeaderSql(const QString& keys)
{
    return QStringLiteral("SELECT N.*, MF.*, DD.*, F.*  FROM NALOG N  INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=N.N_F_ID)  "
                          "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=N.N_MF_ID)  LEFT JOIN D_DPI DD ON "
                          "(MF.M_DPI_ID=DD.DD_KEY_ID)  WHERE N_KEY_ID in (") +
           keys + QStringLiteral(")  ORDER BY N.N_KEY_ID");
}

// ---- the value rules that give whole lines

QString padded(const NalogXmlDoc& d, const char* field, int width)
{
    return PadLeftZeros(d.Text(QLatin1String(field)), width);
}

QString element(const char* tag, const QString& value) { return ElementLine(QLatin1String(tag), value); }
QString nil(const char* tag) { return NilLine(QLatin1String(tag)); }

// Only -1 counts as set; 0 and even 1 give a nil element. N_IS_KOREG is tested and N_IS_EXPORTED
// is written with the same -1.
QString flag(const NalogXmlDoc& d, const char* field, const char* tag)
{
    return d.Field(QLatin1String(field)).asInteger() == -1 ? element(tag, QStringLiteral("1")) : nil(tag);
}

// A value the form lets be absent: nil when it is blank.
QString textOrNil(const NalogXmlDoc& d, const char* tag, const char* field)
{
    return d.IsBlank(QLatin1String(field)) ? nil(tag) : element(tag, d.Text(QLatin1String(field)));
}

QString dateOrNil(const NalogXmlDoc& d, const char* tag, const char* field)
{
    const QDate date = d.Date(QLatin1String(field));
    return IsNoDate(date) ? nil(tag) : element(tag, DeclarDate(date));
}

QString number(const NalogXmlDoc& d, const char* field, int decimals)
{
    return DeclarNumber(d.Number(QLatin1String(field)), decimals);
}

// A column's total: its amount when the column is in use, else nil.
QString columnTotal(const taxxml::VatColumnSums& sums, const std::array<double, taxxml::VatColumnCount>& amounts,
                    const char* tag, taxxml::VatColumn column)
{
    // The used mark decides, not the amount: a used column whose lines add up to zero is written
    // as 0.00, and only an unused one becomes nil.
    return sums.used[column] ? element(tag, DeclarNumber(amounts[column], 2)) : nil(tag);
}

QString numberOrNil(const NalogXmlDoc& d, const char* tag, const char* field, int decimals)
{
    // Here zero itself means absent, unlike in columnTotal, where a zero total can still be
    // written.
    return d.Number(QLatin1String(field)) == 0 ? nil(tag) : element(tag, number(d, field, decimals));
}

// ---- the checks made before a document's file is written

void checkPattern(const NalogXmlDoc& d, const char* field, const QRegularExpression& pattern, const QString& requirement)
{
    // The patterns used with this check all need at least one character, so a blank value is
    // refused as well and a required field needs no separate checkNotBlank. An optional field must
    // be tested with IsBlank before the call, as checkPhone does.
    const QString name = QLatin1String(field);
    if (!pattern.match(d.Field(name).asString()).hasMatch()) d.RefuseValue(name, requirement);
}

void checkNotBlank(const NalogXmlDoc& d, const char* field)
{
    const QString name = QLatin1String(field);
    if (d.IsBlank(name)) d.Refuse(QStringLiteral("не вказано: ") + d.WordOf(name), d.WhereOf(name));
}

void checkPhone(const NalogXmlDoc& d, const char* field)
{
    if (!d.IsBlank(QLatin1String(field)))
        checkPattern(d, field, kPhone,
                     QStringLiteral("не менше 4 знаків з цифр, пропусків, дужок і знаків «-», «+», «.», «,», «;»"));
}

void checkDate(const NalogXmlDoc& d, const char* field)
{
    // A missing date is tested first so that it gets its own message and not the one about the
    // year. Both limits are included: 1981 and 2099 pass.
    const QString name = QLatin1String(field);
    const QDate date = d.Date(name);
    if (IsNoDate(date)) d.Refuse(QStringLiteral("не вказано: ") + d.WordOf(name), d.WhereOf(name));
    if (date.year() < 1981 || date.year() > 2099)
        d.Refuse(d.WordOf(name) + QStringLiteral(" «") + DeclarDate(date) +
                     QStringLiteral("» не підходить; потрібен рік від 1981 до 2099"),
                 d.WhereOf(name));
}

// The values the form cannot carry, before anything of the document is written; what the
// goods lines put into each VAT column.
taxxml::VatColumnSums checkDeclarValues(NalogXmlDoc& d, db::Query& goods, bool adjustment)
{
    const QString number = d.Field(QStringLiteral("N_NUMBER")).asString();
    // The pattern comes first, so the conversion only sees up to seven digits and cannot overflow.
    if (!kDocNumber.match(number).hasMatch() || number.toLongLong() < 1)
        d.RefuseValue(QStringLiteral("N_NUMBER"),
                      QStringLiteral("ціле число від 1 до 9999999 (у назві файлу номер займає 7 цифр)"));
    // The document date goes into the file name, the period of the head and HFILL, and none of
    // these has a nil form, so it is checked for both kinds of document.
    checkDate(d, "N_DDATE");

    checkPattern(d, "M_CODE", kTaxpayerCode,
                 QStringLiteral("від 5 до 10 цифр або серія (дві великі літери) й шість цифр паспорта"));
    const QString taxNumber = QStringLiteral("0, від 6 до 12 цифр або серія (дві великі літери) й шість цифр паспорта");
    const QString certificate = QStringLiteral("від 1 до 10 цифр");
    // The names, tax numbers and certificates checked here are written by declarParties as plain
    // elements, with no nil to fall back on. The addresses are not checked because textOrNil
    // covers a blank one. A new required element needs its check in this group.
    checkNotBlank(d, "M_LNAME");
    checkPattern(d, "M_NALOG", kTaxNumber, taxNumber);
    checkPhone(d, "M_TEL");
    checkPattern(d, "M_SVID_NO", kCertificate, certificate);
    checkNotBlank(d, "F_LNAME");
    checkPattern(d, "F_B_NALOG", kTaxNumber, taxNumber);
    checkPhone(d, "F_B_TEL");
    checkPattern(d, "F_B_SVID_NO", kCertificate, certificate);

    // The tax office: region and district make the office code of the head, 100 to 2799.
    const QString region = d.Field(QStringLiteral("DD_C_REG")).asString();
    const QString district = d.Field(QStringLiteral("DD_C_RAJ")).asString();
    const QString office = d.Field(QStringLiteral("DD_C_STI")).asString();
    // declarHead turns region and district into numbers with toInt, which gives 0 for text that is
    // not a number, so the codes must be settled here. The arg call with three values fills all
    // places in one pass, so a percent sign inside a code is not taken for another place.
    if (!directories::DpiOfficeCodesFit(region, district, office))
        d.Refuse(QStringLiteral("коди податкової інспекції (область «%1», район «%2», інспекція «%3») не підходять; "
                                "потрібно: код області від 1 до 27, код району від 1 до 99, код інспекції до 4 цифр")
                     .arg(region, district, office),
                 d.WhereOf(QStringLiteral("DD_C_REG")));

    if (!d.IsBlank(QStringLiteral("N_ORIG_CODE")))
        checkPattern(d, "N_ORIG_CODE", kReasonCode, QStringLiteral("один з кодів від 01 до 14"));
    // Only the adjustment form names the document it corrects, in HPODNUM and HPODFILL, and it
    // writes both without a nil form.
    if (adjustment) {
        checkNotBlank(d, "N_K_NUMBER");
        checkDate(d, "N_K_DATE");
    }

    if (goods.isEmpty())
        d.Refuse(QStringLiteral("немає жодного рядка товарів"), d.WhereOf(QStringLiteral("TT_LNAME")));
    int line = 0;
    for (goods.first(); !goods.eof(); goods.next()) {
        d.SetGoodsLine(++line);
        if (line > kMaxGoodsLines)
            d.Refuse(QStringLiteral("більше %1 рядків товарів").arg(kMaxGoodsLines), d.WhereOf(QStringLiteral("TT_LNAME")));
        // A service may hold anything in this field, since rowUktzed writes nil for it regardless.
        // Goods with a blank code pass too and also get nil; only a code that would really be
        // written must have 10 digits.
        if (!d.IsService() && !d.IsBlank(QStringLiteral("TT_UKTZED")))
            checkPattern(d, "TT_UKTZED", kUktzed, QStringLiteral("рівно 10 цифр"));
        // The result is not kept, as rowsByRate asks for it again while the rows are built.
        // Calling it here brings any refusal of the line's rate forward, before a file exists.
        d.LineVatColumn();
    }
    // Zero stands for no goods line. What follows concerns the document as a whole, and both build
    // functions reset the number in the same way after their loops.
    d.SetGoodsLine(0);
    const taxxml::VatColumnSums sums = d.VatColumnTotals(goods);
    // The comparison uses the text that would be written, so what counts is the amount after
    // rounding to kopecks: 0.003 passes as 0.00, while 0.02 is refused. The adjustment form has no
    // tax total per zero-rate column, so the test is left out for it.
    if (!adjustment) {
        // At a zero rate the form holds no tax.
        for (const auto& [column, rate] : {std::pair{taxxml::ZeroUkraineColumn, "01"}, std::pair{taxxml::ZeroExportColumn, "02"}})
            if (sums.used[column] && DeclarNumber(sums.vat[column], 2) != QLatin1String("0.00"))
                d.Refuse(QStringLiteral("сума ПДВ %1 при ставці «%2» має бути нульовою")
                             .arg(DeclarNumber(sums.vat[column], 2), QLatin1String(rate)),
                         d.WhereOf(QStringLiteral("N_VAT")));
    }
    return sums;
}

// ---- the parts both forms share

QString declarFileName(const NalogXmlDoc& d, const QString& folder, const char* form)
{
    const QDate date = d.Date(QStringLiteral("N_DDATE"));
    // The parts have fixed widths and no separators. Region 26, district 5, firm code 12345678,
    // number 45, March 2013 and office 5 give 26, 05, 0012345678, J1201004, 100, 0000045, 1, 03,
    // 2013, 0005, run together before .xml. The folder must already end with a slash, which
    // ChooseExportFolder sees to.
    return folder + padded(d, "DD_C_REG", 2) + padded(d, "DD_C_RAJ", 2) + padded(d, "M_CODE", 10) +
           QLatin1String(form) + QStringLiteral("100") + padded(d, "N_NUMBER", 7) + QStringLiteral("1") +
           PadLeftZeros(QString::number(date.month()), 2) + QString::number(date.year()) + padded(d, "DD_C_STI", 4) +
           QStringLiteral(".xml");
}

// Returns the text with DECLARBODY still open: the caller appends the elements of its form and
// closes with declarEnd. The form and subCode arguments must agree, because J1201004 is made of
// J12, 010 and 04, and J1201204 of J12, 012 and 04.
QString declarHead(const NalogXmlDoc& d, const char* form, const char* subCode)
{
    const QDate date = d.Date(QStringLiteral("N_DDATE"));
    // Region times 100 plus district: region 26 and district 5 give 2605. This becomes C_STI_ORIG,
    // while DD_C_STI appears only in the file name.
    const int sti = d.Field(QStringLiteral("DD_C_REG")).asString().toInt() * 100 +
                    d.Field(QStringLiteral("DD_C_RAJ")).asString().toInt();
    // The encoding named here must match the one the file is written in, which is why writeDeclar
    // saves the text with WriteCp1251Lines.
    QString t = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") + declarCrLf;
    t += QStringLiteral("<DECLAR xmlns:xsi=\"") + kXsiNamespace + QStringLiteral("\" xsi:noNamespaceSchemaLocation=\"") +
         QLatin1String(form) + QStringLiteral(".xsd\">") + declarCrLf;
    t += QStringLiteral("  <DECLARHEAD>") + declarCrLf;
    t += element("TIN", d.Text(QStringLiteral("M_CODE")));
    t += element("C_DOC", QStringLiteral("J12"));
    t += element("C_DOC_SUB", QLatin1String(subCode));
    t += element("C_DOC_VER", QStringLiteral("4"));
    t += element("C_DOC_TYPE", QStringLiteral("00"));
    t += element("C_DOC_CNT", padded(d, "N_NUMBER", 7));
    t += element("C_REG", d.Text(QStringLiteral("DD_C_REG")));
    t += element("C_RAJ", d.Text(QStringLiteral("DD_C_RAJ")));
    t += element("PERIOD_MONTH", QString::number(date.month()));
    t += element("PERIOD_TYPE", QStringLiteral("1"));
    t += element("PERIOD_YEAR", QString::number(date.year()));
    t += element("C_STI_ORIG", XmlEscape(QString::number(sti)));
    t += element("C_DOC_STAN", QStringLiteral("1"));
    t += nil("LINKED_DOCS");
    // The filling date of the head is the program's current day; the document's own date goes into
    // HFILL in the body.
    t += element("D_FILL", DeclarDate(core::ProgramToday()));
    t += element("SOFTWARE", XmlEscape(QStringLiteral("DIR_Uriv - Norvo")));
    t += QStringLiteral("  </DECLARHEAD>") + declarCrLf + QStringLiteral("  <DECLARBODY>") + declarCrLf;
    // The original is always marked: the form's schema requires HORIG to be 1 (a nil
    // HORIG is invalid); a tax invoice not given to the buyer says so by HORIG1 and HTYPR.
    t += element("HORIG", QStringLiteral("1"));
    t += flag(d, "N_ERPN", "HERPN");
    if (d.IsBlank(QStringLiteral("N_ORIG_CODE"))) {
        t += nil("HORIG1");
        t += nil("HTYPR");
    } else {
        t += element("HORIG1", QStringLiteral("1"));
        t += element("HTYPR", d.Text(QStringLiteral("N_ORIG_CODE")));
    }
    return t;
}

// The seller's and buyer's lines, the same in both forms.
QString declarParties(const NalogXmlDoc& d)
{
    QString t;
    t += element("HNAMESEL", d.Text(QStringLiteral("M_LNAME")));
    t += element("HNAMEBUY", d.Text(QStringLiteral("F_LNAME")));
    t += element("HKSEL", d.Text(QStringLiteral("M_NALOG")));
    t += element("HKBUY", d.Text(QStringLiteral("F_B_NALOG")));
    t += textOrNil(d, "HLOCSEL", "M_ADDRESS");
    t += textOrNil(d, "HLOCBUY", "F_B_ADDR");
    t += textOrNil(d, "HTELSEL", "M_TEL");
    t += textOrNil(d, "HTELBUY", "F_B_TEL");
    t += element("HNSPDVSEL", d.Text(QStringLiteral("M_SVID_NO")));
    t += element("HNSPDVBUY", d.Text(QStringLiteral("F_B_SVID_NO")));
    return t;
}

// One goods column: its rows, appended after the previous column's.
struct Column {
    // A literal that the struct does not own. It stands first so that Column{"RXXXXG4"} sets it
    // and leaves the rows empty.
    const char* tag;
    QString rows;
    // Each goods line must give every column exactly one row, by add or addNil, with the same n. A
    // branch that calls neither would leave a gap in that column's numbering.
    void add(int n, const QString& value) { rows += RowLine(QLatin1String(tag), n, value); }
    void addNil(int n) { rows += RowNilLine(QLatin1String(tag), n); }
};

void rowDateOrNil(Column& c, int n, const NalogXmlDoc& d, const char* field)
{
    const QDate date = d.Date(QLatin1String(field));
    if (IsNoDate(date)) c.addNil(n);
    else c.add(n, DeclarDate(date));
}

void rowTextOrNil(Column& c, int n, const NalogXmlDoc& d, const char* field)
{
    if (d.IsBlank(QLatin1String(field))) c.addNil(n);
    else c.add(n, d.Text(QLatin1String(field)));
}

// The goods name, and the additional description on a line of its own.
void rowGoodsName(Column& c, int n, const NalogXmlDoc& d)
{
    const QString name = d.Text(QStringLiteral("TT_LNAME"));
    // With a name "Bolt" and a description "M8" the cell holds two lines; without a description no
    // line break is added. The row is nil only when both are blank, so a description alone is
    // still written.
    const QString more = d.Text(QStringLiteral("TT_P10"));
    const QString value = more.isEmpty() ? name : name + declarCrLf + more;
    if (value.trimmed().isEmpty()) c.addNil(n);
    else c.add(n, value);
}

// The code of goods (УКТ ЗЕД): a service has none, its classifier code has no column.
void rowUktzed(Column& c, int n, const NalogXmlDoc& d)
{
    if (d.IsService()) c.addNil(n);
    else rowTextOrNil(c, n, d, "TT_UKTZED");
}

// The line amount, in kopecks as the column's total adds it, in the column of the line's own
// rate (byColumn: the form's column of each VAT column); the others nil.
void rowsByRate(const std::vector<Column*>& columns, const std::array<int, taxxml::VatColumnCount>& byColumn, int n,
                const NalogXmlDoc& d)
{
    // The index is the line's VAT column and the entry is a position in columns. With {0, 1, 1,
    // 2}, lines of VAT columns 1 and 2 both land in the second form column and a line of VAT
    // column 3 in the third. Each entry must be below the size of columns, otherwise the amount
    // would appear nowhere and the whole row would be nil.
    const int hit = byColumn[d.LineVatColumn()];
    for (size_t i = 0; i < columns.size(); ++i) {
        if (int(i) == hit) columns[i]->add(n, DeclarNumber(d.Amount(QStringLiteral("TT_TOTAL_NET")), 2));
        else columns[i]->addNil(n);
    }
}

QString declarEnd() { return QStringLiteral("  </DECLARBODY>") + declarCrLf + QStringLiteral("</DECLAR>"); }

QString buildJ1201004(NalogXmlDoc& d, db::Query& goods, const taxxml::VatColumnSums& sums)
{
    using namespace taxxml;
    QString t = declarHead(d, "J1201004", "010");
    t += element("HFILL", DeclarDate(d.Date(QStringLiteral("N_DDATE"))));
    t += element("HNUM", d.Text(QStringLiteral("N_NUMBER")));
    t += nil("HNUM1");
    t += nil("HNUM2");
    t += declarParties(d);
    t += textOrNil(d, "H01G1S", "N_DOG_KIND");
    t += dateOrNil(d, "H01G2D", "N_DOG_DDATE");
    t += textOrNil(d, "H01G3S", "N_DOG_NUMBER");
    t += textOrNil(d, "H02G1S", "N_TERMS");

    // The file holds all rows of one column before the next column starts, while the goods are
    // read line by line. Each column therefore gathers its own text, and a single pass over the
    // goods is enough.
    Column g2d{"RXXXXG2D"}, g3s{"RXXXXG3S"}, g4{"RXXXXG4"}, g4s{"RXXXXG4S"}, g5{"RXXXXG5"}, g5s{"RXXXXG5S"},
        g6{"RXXXXG6"}, g7{"RXXXXG7"}, g8{"RXXXXG8"}, g9{"RXXXXG9"}, g10{"RXXXXG10"};
    int n = 0;
    for (goods.first(); !goods.eof(); goods.next()) {
        d.SetGoodsLine(++n);
        rowDateOrNil(g2d, n, d, "TT_RECEIVED_DDATE");
        rowGoodsName(g3s, n, d);
        rowUktzed(g4, n, d);
        rowTextOrNil(g4s, n, d, "TT_UNIT");
        // Just one of the two quantity columns is filled: a service gets the word in G5S and no
        // number, goods get the number in G5 and no word. The unit above is written for both.
        if (d.IsService()) {
            g5.addNil(n);
            g5s.add(n, QStringLiteral("послуга"));
        } else {
            g5.add(n, number(d, "TT_NUMBER", 6));
            g5s.addNil(n);
        }
        g6.add(n, number(d, "TT_PRICE", 12));
        rowsByRate({&g7, &g8, &g9, &g10}, {0, 1, 2, 3}, n, d);
    }
    d.SetGoodsLine(0);
    // The order of this list is the order of the columns in the file, whatever the order in which
    // the loop filled them. A column missing here would be lost without any message.
    for (const Column* c : {&g2d, &g3s, &g4, &g4s, &g5, &g5s, &g6, &g7, &g8, &g9, &g10}) t += c->rows;

    // For exempt goods the tax row carries the words instead of an amount, and the article that
    // grants the exemption is given further down. Without exempt lines both are nil, even if the
    // document has an article filled in.
    const bool exempt = sums.used[ExemptColumn];
    t += columnTotal(sums, sums.net, "R01G7", BasicRateColumn);
    t += columnTotal(sums, sums.net, "R01G8", ZeroUkraineColumn);
    t += columnTotal(sums, sums.net, "R01G9", ZeroExportColumn);
    t += columnTotal(sums, sums.net, "R01G10", ExemptColumn);
    // The totals add up as the tax office checks them: each the sum of its columns, and
    // R04 = R01 + R03 in every column.
    t += element("R01G11", DeclarNumber(VatColumnSums::Total(sums.net), 2));
    // Taken from the document and nil when zero. By the rule above, it has no part in the R04
    // totals.
    t += numberOrNil(d, "R02G11", "N_TARA_TOTAL", 2);
    t += columnTotal(sums, sums.vat, "R03G7", BasicRateColumn);
    t += columnTotal(sums, sums.vat, "R03G8", ZeroUkraineColumn);
    t += columnTotal(sums, sums.vat, "R03G9", ZeroExportColumn);
    t += exempt ? element("R03G10S", QStringLiteral("Без ПДВ")) : nil("R03G10S");
    t += element("R03G11", DeclarNumber(VatColumnSums::Total(sums.vat), 2));
    t += columnTotal(sums, sums.gross, "R04G7", BasicRateColumn);
    t += columnTotal(sums, sums.gross, "R04G8", ZeroUkraineColumn);
    t += columnTotal(sums, sums.gross, "R04G9", ZeroExportColumn);
    t += columnTotal(sums, sums.gross, "R04G10", ExemptColumn);
    t += element("R04G11", DeclarNumber(VatColumnSums::Total(sums.gross), 2));
    t += exempt ? textOrNil(d, "R003G10S", "N_VAT0_ARTICLE_LNAME") : nil("R003G10S");
    t += element("H10G1S", d.Text(QStringLiteral("M_BUCH")));
    return t + declarEnd();
}

QString buildJ1201204(NalogXmlDoc& d, db::Query& goods, const taxxml::VatColumnSums& sums)
{
    using namespace taxxml;
    // The adjustment names its own form's schema.
    QString t = declarHead(d, "J1201204", "012");
    t += element("HNUM", d.Text(QStringLiteral("N_NUMBER")));
    t += nil("HNUM1");
    t += nil("HNUM2");
    t += element("HFILL", DeclarDate(d.Date(QStringLiteral("N_DDATE"))));
    // The date and number of the document being corrected. Both have passed the checks that are
    // made for adjustments only.
    t += element("HPODFILL", DeclarDate(d.Date(QStringLiteral("N_K_DATE"))));
    t += element("HPODNUM", d.Text(QStringLiteral("N_K_NUMBER")));
    t += nil("HPODNUM1");
    t += nil("HPODNUM2");
    // The contract's date and number appear twice in this form: here, and after the parties
    // together with the kind of contract.
    t += dateOrNil(d, "H01G1D", "N_DOG_DDATE");
    t += textOrNil(d, "H01G2S", "N_DOG_NUMBER");
    t += declarParties(d);
    t += textOrNil(d, "H02G1S", "N_DOG_KIND");
    t += dateOrNil(d, "H02G2D", "N_DOG_DDATE");
    t += textOrNil(d, "H02G3S", "N_DOG_NUMBER");
    t += dateOrNil(d, "H04G1D", "N_DDATE_SELL");
    t += textOrNil(d, "H03G1S", "N_TERMS");

    Column g1d{"RXXXXG1D"}, g2s{"RXXXXG2S"}, g3s{"RXXXXG3S"}, g4{"RXXXXG4"}, g4s{"RXXXXG4S"}, g5{"RXXXXG5"},
        g6{"RXXXXG6"}, g7{"RXXXXG7"}, g8{"RXXXXG8"}, g9{"RXXXXG9"}, g10{"RXXXXG10"}, g11{"RXXXXG11"};
    int n = 0;
    for (goods.first(); !goods.eof(); goods.next()) {
        d.SetGoodsLine(++n);
        rowDateOrNil(g1d, n, d, "TT_RECEIVED_DDATE");
        rowTextOrNil(g2s, n, d, "TT_KOREG_REASON");
        rowGoodsName(g3s, n, d);
        rowUktzed(g4, n, d);
        rowTextOrNil(g4s, n, d, "TT_UNIT");
        // A quantity change at the unchanged price, a price change at the unchanged quantity.
        if (std::fabs(d.Number(QStringLiteral("TT_KOREG_NUMBER"))) > 0.000001) {
            // The limit of 0.000001 matches the six decimals a quantity is written with, and the
            // absolute value lets reductions through. A change of -2 at a price of 15 puts -2 in
            // G5 and 15 in G6; if the price did not change, G7 and G8 are nil.
            g5.add(n, number(d, "TT_KOREG_NUMBER", 6));
            g6.add(n, number(d, "TT_PRICE", 12));
        } else {
            g5.addNil(n);
            g6.addNil(n);
        }
        // Tested separately from the quantity, so one line can fill both pairs. The limit is finer
        // here because prices are written with 12 decimals.
        if (std::fabs(d.Number(QStringLiteral("TT_KOREG_PRICE"))) > 0.000000000001) {
            g7.add(n, number(d, "TT_KOREG_PRICE", 12));
            g8.add(n, number(d, "TT_NUMBER", 6));
        } else {
            g7.addNil(n);
            g8.addNil(n);
        }
        // Both zero rates share one column of this form.
        rowsByRate({&g9, &g10, &g11}, {0, 1, 1, 2}, n, d);
    }
    d.SetGoodsLine(0);
    for (const Column* c : {&g1d, &g2s, &g3s, &g4, &g4s, &g5, &g6, &g7, &g8, &g9, &g10, &g11}) t += c->rows;

    t += columnTotal(sums, sums.net, "R01G9", BasicRateColumn);
    const bool zero = sums.used[ZeroUkraineColumn] || sums.used[ZeroExportColumn];
    // The two zero-rate sums are added before rounding, and the cell is filled when either column
    // is in use, to agree with the shared column of the rows.
    t += zero ? element("R01G10", DeclarNumber(sums.net[ZeroUkraineColumn] + sums.net[ZeroExportColumn], 2))
              : nil("R01G10");
    t += columnTotal(sums, sums.net, "R01G11", ExemptColumn);
    // The tax total is the document's own N_VAT, written even when it is zero; J1201004 takes its
    // tax totals from the goods lines.
    t += element("R02G9", number(d, "N_VAT", 2));
    t += element("H10G1D", DeclarDate(d.Date(QStringLiteral("N_DDATE"))));
    t += element("H10G2S", d.Text(QStringLiteral("M_BUCH")));
    return t + declarEnd();
}

// Checks, builds and writes the current document of head; the file's path.
QString writeDeclar(db::Query& head, db::Query& goods, const QString& folder, bool adjustment)
{
    // One goods query serves all documents of the export, so the rows of the previous document are
    // closed before the key changes and the query is opened again.
    goods.close();
    goods.setParam(QStringLiteral("N_KEY_ID"), head.field(QStringLiteral("N_KEY_ID")).asInteger());
    goods.open();
    NalogXmlDoc d(head, &goods);
    // The checks come before the file name and the text, since both rely on values they have
    // accepted. The text is then complete in memory before the file is written, so a refused
    // document leaves no file behind.
    const taxxml::VatColumnSums sums = checkDeclarValues(d, goods, adjustment);
    const QString fileName = declarFileName(d, folder, adjustment ? "J1201204" : "J1201004");
    const QString text = adjustment ? buildJ1201204(d, goods, sums) : buildJ1201004(d, goods, sums);
    WriteCp1251Lines(fileName, text);
    return fileName;
}

bool hasTaxOffice(const db::Query& head)
{
    // Three cases count as no office: an empty key, a zero key, and a key with no matching D_DPI
    // row, for which the LEFT JOIN gives a null DD_KEY_ID.
    const db::Field dpi = head.field(QStringLiteral("M_DPI_ID"));
    return !dpi.isNull() && dpi.asInteger() != 0 && !head.field(QStringLiteral("DD_KEY_ID")).isNull();
}

} // namespace declar_detail


// ---- the folder choice

QString NalogXmlFolderCaption() { return QStringLiteral("Виберіть каталог для файлів експорту"); }

QString NalogXmlStartFolder()
{
    using namespace declar_detail;
    // The folder the user chose last time, while it is there; else the documents folder.
    const QString last = platform::RegistryStore().ReadString(QString::fromUtf16(platform::ProgramRegistryKey),
                                                              QStringLiteral("Податкові XML: останній каталог"));
    // The remembered folder may have been deleted or be on a drive that is no longer connected, so
    // it is used only if it still exists. Otherwise the documents folder is tried, and then the
    // home folder.
    if (!last.isEmpty() && last.size() <= kMaxFolderPath && QFileInfo(last).isDir()) return QDir::cleanPath(last);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || folder.size() > kMaxFolderPath || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return folder;
}

void RememberNalogXmlFolder(const QString& folder)
{
    // The key and value name must stay the same as those read in NalogXmlStartFolder, or the
    // choice would be forgotten. cleanPath takes off the trailing slash that ChooseExportFolder
    // added.
    platform::RegistryStore().WriteString(QString::fromUtf16(platform::ProgramRegistryKey),
                                          QStringLiteral("Податкові XML: останній каталог"), QDir::cleanPath(folder));
}

void TellNalogXmlWritten(const QStringList& files)
{
    // With no file written there is nothing to tell: a refusal of the first document has already
    // shown its own message.
    if (files.isEmpty()) return;
    QStringList names;
    for (const QString& file : files) names << QDir::toNativeSeparators(file);
    core::messageDlg((files.size() == 1 ? QStringLiteral("Файл XML записано:\r\n") : QStringLiteral("Файли XML записано:\r\n")) +
                         names.join(QStringLiteral("\r\n")),
                     core::MsgKind::Information, core::mbOK);
}

namespace taxxml {

QString WriteNalogDeclar(db::Query& head, db::Query& goods, const QString& folder)
{
    return declar_detail::writeDeclar(head, goods, folder, false);
}

QString WriteNalogKoregDeclar(db::Query& head, db::Query& goods, const QString& folder)
{
    return declar_detail::writeDeclar(head, goods, folder, true);
}

bool ChooseExportFolder(const QString& start, QString& folder)
{
    QFileDialog dialog(QApplication::activeWindow(), NalogXmlFolderCaption());
    dialog.setObjectName(QStringLiteral("NalogXmlFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!start.isEmpty() && QFileInfo(start).isDir()) dialog.setDirectory(start);
    if (core::execModal(dialog) != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    // The choice is tested again after the dialog is accepted, and folder is changed only on
    // success, so on false the caller's value stays as it was.
    if (chosen.isEmpty() || chosen.constFirst().isEmpty() || !QFileInfo(chosen.constFirst()).isDir()) return false;
    folder = chosen.constFirst();
    // declarFileName joins folder and name directly, so the slash is needed here. A drive root
    // such as C:/ already ends with one and must not get a second.
    if (!folder.endsWith(u'/')) folder += u'/';
    return true;
}

} // namespace taxxml

// ---- the driver and the flag

bool ExportNalogDeclarXml(const QString& keys)
{
    using namespace declar_detail;
    const QString list = core::RequireIntegerList(keys);
    auto head = D1->NewQuery();
    D1->OpenQuerySql(*head, declarHeaderSql(list), true, {}, {}, 0, QString(), {}, {});
    auto goods = D1->NewQuery();
    goods->setSql(taxxml::GoodsSql());
    QString folder;
    // Cancelling the choice returns false, so ExportNalogXml leaves the export flag untouched.
    if (!taxxml::ChooseExportFolder(NalogXmlStartFolder(), folder)) return false;
    RememberNalogXmlFolder(folder);
    // Whatever stops the export, the user learns which files were written before it.
    QStringList written;
    bool whole = true;
    try {
        // A refusal clears whole and so ends the loop: the documents after it are not tried, and
        // the files written before it remain.
        for (; whole && !head->eof(); head->next()) {
            if (!hasTaxOffice(*head)) {
                core::messageDlg(QStringLiteral("Не вибрана Податкова інспекція для \"Нашої фірми\": \"") +
                                     head->field(QStringLiteral("M_SNAME")).asString() + QStringLiteral("\".") +
                                     declarCrLf +
                                     QStringLiteral("Зайдіть в Довідники, та на сторінці ДПІ виберіть відповідну "
                                                    "Інспекцію для встановлення кодів ДПІ, що необхідні для експорту XML."),
                                 core::MsgKind::Error, core::mbOK);
                whole = false;
                break;
            }
            try {
                if (head->field(QStringLiteral("N_IS_KOREG")).asInteger() == -1)
                    written << taxxml::WriteNalogKoregDeclar(*head, *goods, folder);
                else
                    written << taxxml::WriteNalogDeclar(*head, *goods, folder);
            } catch (const taxxml::Refusal& refusal) {
                // A refusal concerns the document's values, so it is shown and the export ends
                // normally with false. Other errors pass this handler and reach the outer one.
                core::messageDlg(refusal.text(), core::MsgKind::Error, core::mbOK);
                whole = false;
            }
        }
    } catch (...) {
        // The list of files is shown first, then the same exception goes on to the caller, who
        // still handles the actual error.
        TellNalogXmlWritten(written);
        throw;
    }
    TellNalogXmlWritten(written);
    return whole;
}

bool ExportNalogXml(const QString& keys, int mode)
{
    bool written = false;
    // Any other mode writes nothing and ends with false, without a message from here.
    if (mode == 0) written = ExportNalogDeclarXml(keys);
    else if (mode == 1) written = WriteNalogZvit(keys);
    if (!written) return false;
    // Reached only when the whole export succeeded, and it marks all the keys at once. If the
    // third of five documents is refused, none of the five is marked, although two files exist.
    D1->UpdateRecord(QStringLiteral("NALOG"), {QStringLiteral("N_KEY_ID")}, {core::RequireIntegerList(keys)},
                     {QStringLiteral("N_IS_EXPORTED")}, {-1}, true, false);
    return true;
}

} // namespace reports
