// Documents whose lines carry VAT at more than one rate, printed to PDF with the delivered
// templates through the real office: the invoice, waybill and act name no single rate for
// their VAT, while a document at one rate keeps "ПДВ 20,00%"; a tax invoice or adjustment
// with a line at a rate its form has no column for is refused on paper with the reason its
// XML file gives, and nothing is printed.
#include "PrintFixture.h"

#include "core/data/TableDict.h"
#include "documents/sales/act/ActRules.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"
#include "documents/sales/waybill/WaybillRules.h"
#include "reports/print/PrintOleForm.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Named, so that its helpers stand apart from those of the other print tests built with it.
namespace mixedprint {

using testsupport::PrintTest;

QString tx(const char* text) { return QString::fromUtf8(text); }

struct Line {
    const char* name;
    const char* kind;
    double number, price, net, vat, total;
    int own;              // -1: the line's own rate
    const char* rate;     // its code and percent when own
    double percent;
};

// 10 x 123,45 less 5 % and 4 x 123,45 at 20 %, 3 x 45,67 at 7 %, 2 x 89,90 free of VAT and a
// service of 250,00 at 20 %: 2233,38 net, 392,91 VAT, 2626,29 in all.
const Line kMixed[] = {
    {"Стіл письмовий", "goods", 10, 117.2775, 1172.77, 234.56, 1407.33, 0, nullptr, 0},
    {"Папір офісний", "goods", 3, 45.67, 137.01, 9.59, 146.60, -1, "+", 7},
    {"Книга обліку", "goods", 2, 89.90, 179.80, 0, 179.80, -1, "-", 0},
    {"Монтаж меблів", "service", 1, 250, 250, 50, 300, 0, nullptr, 0},
    {"Стілець офісний", "goods", 4, 123.45, 493.80, 98.76, 592.56, 0, nullptr, 0},
};
const Line kOneRate[] = {
    {"Стіл письмовий", "goods", 10, 100, 1000, 200, 1200, 0, nullptr, 0},
};

class MixedRatePrint : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        td1->RunWrite([this] {
            td1->ExecSqlParams(tx("UPDATE MY_FIRM SET M_SVID_NO='100200300', M_BUCH='Коваленко О. П.' WHERE M_KEY_ID=101"),
                               {}, {}, false);
            td1->ExecSqlParams(tx("UPDATE FIRM SET F_B_SVID_NO='200300400' WHERE F_KEY_ID=501"), {}, {}, false);
        });
    }

    template <size_t N>
    void addDocument(const char* table, const char* prefix, int key, const Line (&lines)[N], const QStringList& more = {},
                     const QVariantList& moreValues = {})
    {
        double net = 0, vat = 0, total = 0;
        for (const Line& l : lines) {
            net += l.net;
            vat += l.vat;
            total += l.total;
        }
        const QString p = QString::fromLatin1(prefix);
        QStringList columns;
        for (const char* c : {"KEY_ID", "F_ID", "MF_ID", "MF_ACC_ID", "NUMBER", "DDATE", "TOTAL", "TOTAL_NET", "VAT",
                              "VAT_VAL", "VAT_RATE"})
            columns << p + QString::fromLatin1(c);
        td1->RunWrite([&] {
            td1->InsertRecord(QString::fromLatin1(table), columns + more,
                              QVariantList{key, 501, 101, 601, QString::number(key),
                                           QDateTime(QDate(2025, 3, 5), QTime(0, 0)), total, net, vat, 20.0,
                                           QStringLiteral("+")} +
                                  moreValues,
                              false);
            int n = 0;
            for (const Line& l : lines)
                td1->InsertRecord(
                    QStringLiteral("DOC_TOVAR"),
                    {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                     QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"), QStringLiteral("TT_KIND"),
                     QStringLiteral("TT_UNIT"), QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"),
                     QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"), QStringLiteral("TT_TOTAL"),
                     QStringLiteral("TT_LOCAL_TAXES"), QStringLiteral("TT_VAT_RATE"), QStringLiteral("TT_VAT_VAL"),
                     QStringLiteral("TT_KOREG_PRICE"), QStringLiteral("TT_KOREG_NUMBER")},
                    {key * 10 + ++n, QString::fromLatin1(table), key,
                     tx(l.name), tx(l.name), QString::fromLatin1(l.kind), tx("шт"), l.number, l.price, l.net, l.vat,
                     l.total, l.own, l.rate ? QVariant(QString::fromLatin1(l.rate)) : QVariant(),
                     l.rate ? QVariant(l.percent) : QVariant(), 0.0, 0.0},
                    false);
        });
    }

    // Prints with the delivered template of the VAT payers' set; the PDF's path, or empty
    // when nothing was printed.
    QString print(const QString& table, const QString& sql, const QString& keyField, int key, const QString& file)
    {
        td1->RunWrite([this] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON"), {}, {}, false); });
        addTemplate(file, core::TableCaption(table), file, deliveredFile(QStringLiteral("10"), file), 101);
        QFile::remove(pdfTarget);
        answerModal(QStringLiteral("PrintOleForm"), [](QDialog& dialog) {
            auto& form = static_cast<TPrintOleForm&>(dialog);
            form.PdfCB()->click();
            form.PrintAction()->trigger();
            return int(QDialog::Accepted);
        });
        td1->PrintDocument(table, sql, QString(), keyField, key, settings, QString(), false, false);
        if (!QFileInfo::exists(pdfTarget)) return QString();
        testsupport::KeepTestOutput(pdfTarget, QStringLiteral("mixed-rates-%1-%2.pdf").arg(key).arg(file));
        return pdfTarget;
    }
};

// The line of the VAT total: "ПДВ" up to its amount, blanks made one.
QString vatLine(const QString& text, const QString& amount)
{
    for (QString line : text.split(u'\n')) {
        line = line.simplified();
        const int vat = line.indexOf(tx("ПДВ"));
        if (vat < 0 || line.contains(tx("без ПДВ")) || line.contains(tx("з ПДВ")) || line.contains(tx("т.ч.")))
            continue;
        const int at = line.indexOf(amount, vat);
        if (at > vat) return line.mid(vat, at + amount.size() - vat);
    }
    return QString();
}

// An invoice, a waybill and an act with lines at 20 %, at 7 % and free of VAT: their VAT of
// 392,91 stands under "ПДВ" with no rate named; the same documents at one rate keep
// "ПДВ 20,00%" as before.
TEST_F(MixedRatePrint, TheVatOfLinesAtSeveralRatesNamesNoOneRate)
{
    addDocument("SCHET", "S_", 901, kMixed);
    addDocument("SCHET", "S_", 902, kOneRate);
    addDocument("RASHOD", "R_", 903, kMixed);
    addDocument("RASHOD", "R_", 904, kOneRate);
    addDocument("ACT", "A_", 905, kMixed);
    addDocument("ACT", "A_", 906, kOneRate);
    const struct {
        const char* table;
        const char* keyField;
        QString sql;
        int mixed, oneRate;
        QStringList files;
    } kinds[] = {
        {"SCHET", "S_KEY_ID", sales::invoice::PrintSql(), 901, 902,
         {tx("Счет.xls"), tx("Счет.doc"), tx("Счет_мини.xls")}},
        {"RASHOD", "R_KEY_ID", sales::waybill::PrintSql(), 903, 904,
         {tx("Расходная.xls"), tx("Расходная_мини.xls")}},
        {"ACT", "A_KEY_ID", sales::act::PrintSql(QStringLiteral("ACT")), 905, 906, {tx("Акт.xls")}},
    };
    for (const auto& k : kinds)
        for (const QString& file : k.files) {
            SCOPED_TRACE(file.toStdString());
            const QString mixed = print(QString::fromLatin1(k.table), k.sql, QString::fromLatin1(k.keyField), k.mixed, file);
            ASSERT_FALSE(mixed.isEmpty()) << messages->texts().join(u'\n').toStdString();
            EXPECT_EQ(messages->texts(), QStringList());
            const QString text = pdfText(mixed);
            EXPECT_EQ(vatLine(text, QStringLiteral("392,91")), tx("ПДВ: 392,91")) << text.toStdString();
            // No rate anywhere: "ПДВ 20,00%" nor a rate left without its word.
            EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d+,\\d+ ?%")))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("%:"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("2626,29"))) << text.toStdString();

            const QString oneRate =
                print(QString::fromLatin1(k.table), k.sql, QString::fromLatin1(k.keyField), k.oneRate, file);
            ASSERT_FALSE(oneRate.isEmpty()) << messages->texts().join(u'\n').toStdString();
            EXPECT_EQ(vatLine(pdfText(oneRate), QStringLiteral("200,00")), tx("ПДВ 20,00%: 200,00"))
                << pdfText(oneRate).toStdString();
            messages->clear();
        }
}

// A tax invoice and an adjustment with a line at 7 %: the form has columns for 20 %, 0 % and
// exempt alone, so the paper says what the file says, and no PDF is made. Without that
// line they print.
TEST_F(MixedRatePrint, ALineAtARateTheFormHasNoColumnForIsRefusedOnPaperAsInTheFile)
{
    addDocument("NALOG", "N_", 907, kMixed, {QStringLiteral("N_IS_KOREG")}, {0});
    addDocument("NALOG", "N_", 908, kMixed,
                {QStringLiteral("N_IS_KOREG"), QStringLiteral("N_K_NUMBER"), QStringLiteral("N_K_DATE"),
                 QStringLiteral("N_K_ORDER_TEXT")},
                {-1, QStringLiteral("907"), QDateTime(QDate(2025, 3, 5), QTime(0, 0)), tx("№ 907 від 05.03.2025")});
    const QString reason = tx("товар у рядку %1 («Папір офісний») має ставку ПДВ 7 %, а у формі є колонки лише для "
                              "ставок 20 %, 0 % і «Без ПДВ».\r\nВиправте в %2.");
    const struct {
        const char* kind;
        int key;
        const char* file;
        const char* document;
        const char* where;
    } cases[] = {
        {"NALOG", 907, "Налоговая_2011_N1379_клетки.xls", "Податкову накладну № 907 від 05.03.2025", "податковій накладній"},
        {"NALOG", 907, "Налоговая_2011_N969_клетки_мини.xls", "Податкову накладну № 907 від 05.03.2025",
         "податковій накладній"},
        {"NALOG_KOREG", 908, "Корректировка_Налоговой.xls", "Розрахунок коригування № 908 від 05.03.2025",
         "розрахунку коригування"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        messages->clear();
        // In the order of the goods' short names the 7 % line is the third.
        const QString pdf = print(QString::fromLatin1(c.kind), sales::taxinvoice::PrintSql(QDate(2025, 3, 5)),
                                  QStringLiteral("N_KEY_ID"), c.key, tx(c.file));
        EXPECT_TRUE(pdf.isEmpty());
        ASSERT_EQ(messages->texts().size(), 1);
        EXPECT_EQ(messages->texts().constFirst(),
                  tx(c.document) + tx(" не можна надрукувати: ") + reason.arg(3).arg(tx(c.where)));
        EXPECT_EQ(messages->messages().constFirst().kind, core::MsgKind::Error);
    }

    // The 7 % line gone, the tax invoice prints.
    td1->RunWrite([this] {
        td1->ExecSqlParams(tx("DELETE FROM DOC_TOVAR WHERE TT_DOC_ID=907 AND TT_SNAME='Папір офісний'"), {}, {}, false);
        td1->ExecSqlParams(QStringLiteral("UPDATE NALOG SET N_TOTAL=2479.69, N_TOTAL_NET=2096.37, N_VAT=383.32 "
                                          "WHERE N_KEY_ID=907"),
                           {}, {}, false);
    });
    messages->clear();
    const QString pdf = print(QStringLiteral("NALOG"), sales::taxinvoice::PrintSql(QDate(2025, 3, 5)),
                              QStringLiteral("N_KEY_ID"), 907, tx("Налоговая_2011_N1379_клетки.xls"));
    ASSERT_FALSE(pdf.isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(messages->texts(), QStringList());
    const QString text = pdfText(pdf);
    for (const char* figure : {"1916,57", "179,80", "383,32", "2299,89", "2479,69"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(figure))) << figure << "\n" << text.toStdString();
}

} // namespace mixedprint
