// The transport file (ZVIT 3.0) of tax invoices: one CARD per document, all of one taxpayer
// in one file named after its first.
#include "reports/taxxml/NalogXml.h"

#include "core/data/ProgramClock.h"
#include "core/data/SafeFileName.h"
#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "platform/db/Query.h"
#include "reports/taxxml/NalogXmlDoc.h"
#include "reports/taxxml/TaxXmlText.h"

#include <QFileInfo>
#include <QList>

#include <algorithm>

namespace reports {

using taxxml::NalogXmlDoc;

namespace zvit_detail {

const QString zvitCrLf = QStringLiteral("\r\n");

// The keys go into the statement as plain text, so the caller must pass a list that
// RequireIntegerList has accepted. The order by key decides which document comes first in a
// taxpayer's file and so gives the file its name.
QString zvitHeaderSql(const QString& keys)
{
    return QStringLiteral("SELECT N.*, MF.*, F.*  FROM NALOG N  INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=N.N_F_ID)  "
                          "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=N.N_MF_ID)  WHERE N_KEY_ID in (") +
           keys + QStringLiteral(")  ORDER BY N.N_KEY_ID");
}

// A buyer without a VAT certificate gets the F form.
QString formCode(const NalogXmlDoc& d)
{
    // Used for the card's CHARCODE and for the start of the file name, so the name agrees with the
    // first card in the file.
    return d.Field(QStringLiteral("F_B_SVID_NO")).asString().trimmed() == QLatin1String("00000000")
        ? QStringLiteral("F1201004")
        : QStringLiteral("J1201004");
}

// Day, month and year with the program's date separator; nothing for no date.
QString zvitDate(const QDate& date)
{
    if (IsNoDate(date)) return QString();
    // The parts are formatted one by one so that the separator is never read as part of a date
    // format. With "." the 3rd of March 2014 gives 03.03.2014.
    const QString sep = core::DateSeparator();
    return date.toString(QStringLiteral("dd")) + sep + date.toString(QStringLiteral("MM")) + sep +
           date.toString(QStringLiteral("yyyy"));
}

QString amount(const NalogXmlDoc& d, const char* field) { return DeclarNumber(d.Number(QLatin1String(field)), 2); }

// The value is inserted as it stands, so text from the database must already be escaped, as text()
// does. LINE is always 0 for these document-level rows.
QString headRow(const char* name, const QString& value)
{
    return QStringLiteral("        <ROW TAB=\"0\" LINE=\"0\" NAME=\"") + QLatin1String(name) +
           QStringLiteral("\"><VALUE>") + value + QStringLiteral("</VALUE></ROW>") + zvitCrLf;
}

// The line is counted from 0 here, unlike the goods line in messages. The value must already be
// escaped.
QString goodsRow(int line, const char* name, const QString& value)
{
    return QStringLiteral("          <ROW TAB=\"1\" LINE=\"") + QString::number(line) + QStringLiteral("\" NAME=\"") +
           QLatin1String(name) + QStringLiteral("\"><VALUE>") + value + QStringLiteral("</VALUE></ROW>") + zvitCrLf;
}

// Goes through Raw, so a character windows-1251 lacks throws a Refusal out of the card being
// built.
QString text(const NalogXmlDoc& d, const char* field) { return d.Text(QLatin1String(field)); }

// Builds the CARD of the document that d reads. The goods query must already be open for that same
// document; it is walked twice, first for the sums and then for the rows. A Refusal from either
// walk or from a header field leaves through the caller, and the partly built text is lost.
QString zvitCard(NalogXmlDoc& d, db::Query& goods)
{
    const QDate date = d.Date(QStringLiteral("N_DDATE"));
    // Every line's rate is checked before anything of the card is built.
    const taxxml::VatColumnSums sums = d.VatColumnTotals(goods);
    QString t = zvitCrLf + zvitCrLf;
    t += QStringLiteral("    <CARD>") + zvitCrLf + QStringLiteral("      <FIELDS>") + zvitCrLf;
    t += QStringLiteral("        <PERTYPE>0</PERTYPE>") + zvitCrLf;
    // The period is the first day of the document's month: 15.03.2014 gives 01.03.2014. A missing
    // date is passed on as it is and gives an empty element.
    t += QStringLiteral("        <PERDATE>") + zvitDate(IsNoDate(date) ? date : QDate(date.year(), date.month(), 1)) +
         QStringLiteral("</PERDATE>") + zvitCrLf;
    t += QStringLiteral("        <CHARCODE>") + formCode(d) + QStringLiteral("</CHARCODE>") + zvitCrLf;
    t += QStringLiteral("        <DOCID>") + text(d, "N_NUMBER") + QStringLiteral("</DOCID>") + zvitCrLf;
    t += QStringLiteral("      </FIELDS>") + zvitCrLf + QStringLiteral("       <DOCUMENT>") + zvitCrLf;

    t += headRow("EDR_POK", text(d, "F_B_CODE"));
    t += headRow("FIRM_ADR", text(d, "M_ADDRESS"));
    t += headRow("FIRM_EDRPOU", text(d, "M_CODE"));
    t += headRow("FIRM_INN", text(d, "M_NALOG"));
    t += headRow("FIRM_NAME", text(d, "M_LNAME"));
    t += headRow("FIRM_SRPNDS", text(d, "M_SVID_NO"));
    // The original's mark, once per document.
    t += headRow("N1", QStringLiteral("X"));
    t += headRow("N10", text(d, "M_BUCH"));
    t += headRow("N11", zvitDate(date));
    t += headRow("N2_1", text(d, "N_NUMBER"));
    t += headRow("N2_11", text(d, "N_NUMBER"));
    t += headRow("N3", text(d, "F_LNAME"));
    t += headRow("N4", text(d, "F_B_NALOG"));
    t += headRow("N5", text(d, "F_B_ADDR"));
    t += headRow("N6", text(d, "F_B_TEL"));
    t += headRow("N7", text(d, "F_B_SVID_NO"));
    t += headRow("N8", text(d, "N_DOG_KIND"));
    t += headRow("N81", text(d, "N_DOG_NUMBER"));
    t += headRow("N82", zvitDate(d.Date(QStringLiteral("N_DOG_DDATE"))));
    t += headRow("N9", text(d, "N_TERMS"));
    t += headRow("PHON", text(d, "M_TEL"));
    if (d.Field(QStringLiteral("N_ERPN")).asInteger() == -1) t += headRow("N12", QStringLiteral("1"));
    // N13 and N14 go together: both rows appear when a reason code is filled in, neither when it
    // is blank.
    if (!d.IsBlank(QStringLiteral("N_ORIG_CODE"))) {
        t += headRow("N13", QStringLiteral("1"));
        t += headRow("N14", text(d, "N_ORIG_CODE"));
    }
    t += zvitCrLf + QStringLiteral("          <ROW TAB=\"1\" LINE=\"0\" NAME=\"TAB1_A1\"><VALUE>I</VALUE></ROW>") + zvitCrLf +
         zvitCrLf;

    // The rows and totals of the VAT columns, by the forms' column order.
    const char* const rateRows[taxxml::VatColumnCount] = {"TAB1_A17", "TAB1_A18", "TAB1_A19", "TAB1_A110"};
    // Suffixes of the A5_, A6_ and A7_ rows. Both arrays are indexed by VatColumn and must follow
    // its order: the export column takes its net rows from TAB1_A19 and its totals from A5_9, A6_9
    // and A7_9.
    const char* const rateTotals[taxxml::VatColumnCount] = {"7", "8", "9", "10"};
    int k = 0;
    for (goods.first(); !goods.eof(); goods.next(), ++k) {
        d.SetGoodsLine(k + 1);
        // A service gets a fixed word in a row of its own, and no quantity row is written for it.
        if (d.IsService())
            t += goodsRow(k, "TAB1_51", QStringLiteral("послуга"));
        else
            t += goodsRow(k, "TAB1_A15", ShortestNumber(d.Number(QStringLiteral("TT_NUMBER"))));
        t += goodsRow(k, "TAB1_A12", zvitDate(d.Date(QStringLiteral("TT_RECEIVED_DDATE"))));
        t += goodsRow(k, "TAB1_A13", text(d, "TT_LNAME"));
        // A service has no code of goods.
        t += goodsRow(k, "TAB1_A131", d.IsService() ? QString() : text(d, "TT_UKTZED"));
        t += goodsRow(k, "TAB1_A14", text(d, "TT_UNIT"));
        // The price as the tax invoice's own form gives it: its decimals kept, not cut to kopecks.
        t += goodsRow(k, "TAB1_A16", DeclarNumber(d.Number(QStringLiteral("TT_PRICE")), 12));
        // The net is the same rounded amount VatColumnTotals added up, so the rows match the
        // column total below.
        t += goodsRow(k, rateRows[d.LineVatColumn()], DeclarNumber(d.Amount(QStringLiteral("TT_TOTAL_NET")), 2));
        t += zvitCrLf;
    }
    d.SetGoodsLine(0);

    for (int c = 0; c < taxxml::VatColumnCount; ++c) {
        if (!sums.used[c]) continue;
        // headRow takes a plain char pointer, so the built names are kept in variables that
        // outlive the calls.
        const QByteArray a5 = QByteArray("A5_") + rateTotals[c], a6 = QByteArray("A6_") + rateTotals[c],
                         a7 = QByteArray("A7_") + rateTotals[c];
        t += headRow(a5.constData(), DeclarNumber(sums.net[c], 2));
        t += headRow(a6.constData(), DeclarNumber(sums.vat[c], 2));
        t += headRow(a7.constData(), DeclarNumber(sums.gross[c], 2));
    }
    // Each total the sum of its columns, as the rows and the columns add up.
    using taxxml::VatColumnSums;
    t += headRow("A5_11", DeclarNumber(VatColumnSums::Total(sums.net), 2));
    t += headRow("A6_11", DeclarNumber(VatColumnSums::Total(sums.vat), 2));
    // Taken straight from the document; the A7_11 total after it is the sum of the column gross
    // amounts alone.
    t += headRow("A3_11", amount(d, "N_TARA_TOTAL"));
    t += headRow("A7_11", DeclarNumber(VatColumnSums::Total(sums.gross), 2));
    t += headRow("N16", text(d, "N_VAT0_ARTICLE_LNAME"));
    t += QStringLiteral("      </DOCUMENT>") + zvitCrLf + QStringLiteral("    </CARD>") + zvitCrLf + zvitCrLf;
    return t;
}

} // namespace zvit_detail


// Works in stages: check the keys, read the headers, ask for the folder, build all cards in
// memory, ask about existing files, then write. A cancelled folder, an empty result, a refused
// document or a declined overwrite returns false before any file is touched.
bool WriteNalogZvit(const QString& keys)
{
    using namespace zvit_detail;
    const QString list = core::RequireIntegerList(keys);
    auto head = D1->NewQuery();
    D1->OpenQuerySql(*head, zvitHeaderSql(list), true, {}, {}, 0, QString(), {}, {});
    QString folder;
    if (!taxxml::ChooseExportFolder(NalogXmlStartFolder(), folder)) return false;
    // Remembered as soon as it is chosen, so the next choice starts there even when this export
    // stops later.
    RememberNalogXmlFolder(folder);
    if (head->isEmpty()) return false;
    auto goods = D1->NewQuery();
    goods->setSql(taxxml::GoodsSql());

    // A transport file is one taxpayer's (its ORG): the cards of each own firm's taxpayer,
    // told by its code, go to a file of its own, named after its first document (and after
    // the taxpayer too, where the documents are of several).
    struct Org {
        // id tells taxpayers apart, code is the firm's code and may be empty, stem is the file
        // name taken from the first document, and cards collects the CARD texts in query order.
        QString id, code, stem, cards;
    };
    QList<Org> orgs;
    try {
        for (; !head->eof(); head->next()) {
            // One goods query serves all documents: it is closed, given the next key and opened
            // again before the card is built.
            goods->close();
            goods->setParam(QStringLiteral("N_KEY_ID"), head->field(QStringLiteral("N_KEY_ID")).asInteger());
            goods->open();
            NalogXmlDoc d(*head, goods.get());
            const QString code = head->field(QStringLiteral("M_CODE")).asString().trimmed();
            // An own firm without a code is told apart by its key, marked with "#" so that key 7
            // is not mixed up with a code "7".
            const QString id = code.isEmpty() ? QStringLiteral("#") + head->field(QStringLiteral("N_MF_ID")).asString() : code;
            auto org = std::find_if(orgs.begin(), orgs.end(), [&id](const Org& o) { return o.id == id; });
            if (org == orgs.end()) {
                // Raw rather than Text, because the number goes into a file name and must not
                // carry XML escapes.
                orgs.push_back({id, code, formCode(d) + QStringLiteral("_") + d.Raw(QStringLiteral("N_NUMBER")), QString()});
                // Adding to the list may move its elements, so the iterator is taken anew.
                org = orgs.end() - 1;
            }
            org->cards += zvitCard(d, *goods);
        }
    } catch (const taxxml::Refusal& refusal) {
        // Cards are still only in memory here, so a refusal of one document leaves no file for any
        // taxpayer. Other errors are not caught and go on to the caller.
        core::messageDlg(refusal.text(), core::MsgKind::Error, core::mbOK);
        return false;
    }
    const QString opening = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") + zvitCrLf +
                            QStringLiteral("<ZVIT>") + zvitCrLf + QStringLiteral("  <TRANSPORT>") + zvitCrLf +
                            QStringLiteral("  <CREATEDATE>") + zvitDate(core::ProgramToday()) +
                            QStringLiteral("</CREATEDATE>") + zvitCrLf + QStringLiteral("  <VERSION>3.0</VERSION>") +
                            zvitCrLf + QStringLiteral("  </TRANSPORT>") + zvitCrLf + QStringLiteral("  <ORG>") + zvitCrLf;
    const QString closing = QStringLiteral("  </ORG>") + zvitCrLf + QStringLiteral("</ZVIT>");
    QStringList files;
    for (const Org& org : orgs) {
        // One taxpayer gives J1201004_45; with several the code is added, as in
        // J1201004_45_12345678. Without a code the own firm's key is used, with the "#" cut off.
        const QString stem = orgs.size() > 1 ? org.stem + QStringLiteral("_") + (org.code.isEmpty() ? org.id.mid(1) : org.code)
                                             : org.stem;
        files << folder + core::MakeSafeFileName(stem) + QStringLiteral(".xml");
    }
    // Every file is agreed to before any is written.
    for (const QString& fileName : files)
        if (QFileInfo::exists(fileName) &&
            core::messageDlg(QStringLiteral("Файл ") + fileName + QStringLiteral(" існує. Перезаписати?"),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return false;
    // files was filled in the order of orgs, so equal indexes belong together. A failed write
    // throws, and then neither the message nor the true answer follows.
    for (int i = 0; i < orgs.size(); ++i) WriteCp1251Lines(files[i], opening + orgs[i].cards + closing);
    TellNalogXmlWritten(files);
    return true;
}

} // namespace reports
