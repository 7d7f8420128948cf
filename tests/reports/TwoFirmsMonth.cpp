/*
 * Fills the database with one month of business of two own firms, Ранок with VAT and Коваль
 * without, and opens reports over it. SetUp adds the whole month for each test, after StockTest
 * has prepared the session and the clock. The figures are tied together: payments, tax invoices
 * and payment orders repeat the totals of the waybills and receipts they belong to, so changing
 * one line of goods means changing those too. Files the program opens are caught by a hook, listed
 * in shown and kept with the test output.
 */
#include "TwoFirmsMonth.h"

#include "core/session/TD1.h"
#include "platform/office/DocumentOutput.h"
#include "reports/window/ReportsForm.h"

namespace testsupport {

// A namespace of its own: the test files are compiled together.
namespace twofirms {

QString u8(const char* text) { return QString::fromUtf8(text); }

// The position gives the goods key, counted from 1. The documents of addMonth refer to these keys,
// so a new name belongs at the end, and the upper bound in goodsName has to grow with it.
const char* const kGoods[] = {"Фарба біла",    "Папір А4",      "Ручка синя",       "Степлер",
                              "Книга обліку",  "Журнал касовий", "Карта області",   "Консультація",
                              "Доставка",      "Навчання",       "Стілець офісний", "Папір для принтера"};

// Lists the tables whose document totals addDocument fills in. A table added here needs the
// columns TOTAL_NET, VAT and TOTAL under its prefix.
QString prefixOf(const QString& table)
{
    static const QHash<QString, QString> prefixes{
        {QStringLiteral("RASHOD"), QStringLiteral("R_")},    {QStringLiteral("PRIHODIN"), QStringLiteral("PIN_")},
        {QStringLiteral("OSTATIN"), QStringLiteral("OIN_")}, {QStringLiteral("VOZVRATC"), QStringLiteral("VC_")},
        {QStringLiteral("SCHET"), QStringLiteral("S_")},     {QStringLiteral("DOG"), QStringLiteral("D_")},
    };
    return prefixes.value(table);
}

} // namespace twofirms

using twofirms::u8;

// Both bounds are days of the month itself. The opening balances are dated 28.02.2024, so they lie
// before the period and count as stock at its start.
const QDate TwoFirmsMonthTest::kFrom(2024, 3, 1);
const QDate TwoFirmsMonthTest::kTo(2024, 3, 31);

// Keys start at 1, the array at 0: goods 2 is kGoods[1], "Папір А4". Any other number gives an
// empty name instead of reading past the array.
QString TwoFirmsMonthTest::goodsName(int n) { return n >= 1 && n <= 12 ? u8(twofirms::kGoods[n - 1]) : QString(); }

// The base must run first, as addMonth needs its session and database.
void TwoFirmsMonthTest::SetUp()
{
    StockTest::SetUp();
    // Takes the place of opening the file in an outside program. The hook captures this fixture
    // and outlives it unless TearDown empties it.
    office::SetDocumentOpener([this](const QString& file) {
        shown << file;
        keep(file);
        return true;
    });
    addMonth();
}

// The opener goes first, while the fixture it points to is still whole.
void TwoFirmsMonthTest::TearDown()
{
    office::SetDocumentOpener({});
    StockTest::TearDown();
}

// The document is written by addDoc without totals, then its lines are inserted and summed, and
// the sums are put into the document in the same write as the lines. Waybill А-В-1 has lines of
// 600 and 560 at 20 percent: VAT is 120 + 112 = 232, net 1160 and total 1392.
int TwoFirmsMonthTest::addDocument(const QString& table, const QDate& date, const QString& number, int myFirm,
                                   int firm, const QList<Line>& lines)
{
    const int key = addDoc(table, date, number, myFirm, firm);
    double net = 0, vat = 0;
    td1->RunWrite([&] {
        for (const Line& l : lines) {
            // The line gives a rate, and the amount is worked out from it: 600 * 20 / 100 = 120.
            // TT_VAT takes the amount and TT_VAT_VAL the rate.
            const double lineVat = l.net * l.vatPercent / 100;
            net += l.net;
            vat += lineVat;
            // The quantity must not be 0, since the price is net / qty. The full name gets an
            // ending of its own, so a report shows which of the two names it printed. The code is
            // a 13-digit number ending in the goods key, 4820000000002 for goods 2, too large for
            // a 32-bit int.
            td1->InsertRecord(QStringLiteral("DOC_TOVAR"),
                              {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_TOVAR_ID"),
                               QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"), QStringLiteral("TT_TOTAL_NET"),
                               QStringLiteral("TT_VAT"), QStringLiteral("TT_VAT_VAL"), QStringLiteral("TT_TOTAL"),
                               QStringLiteral("TT_NR"), QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"),
                               QStringLiteral("TT_UNIT"), QStringLiteral("TT_CODE"), QStringLiteral("TT_KIND")},
                              {table, key, l.goods, l.qty, l.net / l.qty, l.net, lineVat, l.vatPercent, l.net + lineVat,
                               0.0, goodsName(l.goods), goodsName(l.goods) + u8(" (повна назва)"), u8("шт"),
                               QStringLiteral("%1").arg(4820000000000LL + l.goods), QString::fromLatin1(l.kind)},
                              false);
        }
        const QString p = twofirms::prefixOf(table);
        // Without lines, or for a table that prefixOf does not list, the document keeps no totals.
        if (!p.isEmpty() && !lines.isEmpty())
            td1->UpdateRecord(table, {p + QStringLiteral("KEY_ID")}, {key},
                              {p + QStringLiteral("TOTAL_NET"), p + QStringLiteral("VAT"), p + QStringLiteral("TOTAL")},
                              {net, vat, net + vat}, false, false);
    });
    return key;
}

// The order of the steps matters: own firms and counterparties come first, then the goods
// documents whose keys the links and payments need, and last the tax invoices and payment orders,
// which have fixed keys.
void TwoFirmsMonthTest::addMonth()
{
    // The own firms are only updated, so rows 101 and 102 must already be there. They differ in
    // VAT on purpose of the data: 20 with "+" for the first, 0 with "-" for the second.
    td1->RunWrite([&] {
        td1->ExecSqlParams(u8("UPDATE MY_FIRM SET M_LNAME='ТОВ \"Ранок\"', M_SNAME='Ранок', M_CODE='12345678', "
                              "M_NALOG='123456789012', M_VAT_VAL=20, M_VAT_RATE='+' WHERE M_KEY_ID=101"),
                           {}, {}, false);
        td1->ExecSqlParams(u8("UPDATE MY_FIRM SET M_LNAME='ФОП Коваль Олена Петрівна', M_SNAME='Коваль', "
                              "M_CODE='3012345678', M_VAT_VAL=0, M_VAT_RATE='-' WHERE M_KEY_ID=102"),
                           {}, {}, false);
        // Firm 514 has no tax number and appears in no document below, so it can show up only
        // where a report lists firms without business.
        const struct {
            int key;
            const char* name;
            const char* code;
            const char* tax;
        } firms[] = {{511, "ТОВ \"Світанок\"", "23456789", "234567890123"},
                     {512, "ПП \"Колос\"", "34567890", "345678901234"},
                     {513, "ТОВ \"Дніпро-Трейд\"", "45678901", "456789012345"},
                     {514, "ФОП Мельник І. В.", "2123456789", ""},
                     {515, "ТОВ \"Оптторг\"", "56789012", "567890123456"},
                     {516, "ПАТ \"Енергопостач\"", "67890123", "678901234567"}};
        for (const auto& f : firms)
            td1->InsertRecord(QStringLiteral("FIRM"),
                              {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                               QStringLiteral("F_B_CODE"), QStringLiteral("F_B_NALOG")},
                              {f.key, u8(f.name), u8(f.name), u8(f.code), u8(f.tax)}, false);
    });

    // Ранок: opening balances, receipts of goods, of low-value items and of materials, two
    // waybills, and a return made from the first.
    addDocument(QStringLiteral("OSTATIN"), QDate(2024, 2, 28), u8("А-О-1"), kRanok, 0,
                {{1, 10, 1000, 20}, {5, 6, 300, 0}, {8, 5, 200, 0}});
    // The two lines have kinds of their own in place of plain goods. Net is 9200 + 2110 = 11310
    // and VAT 1840 + 422 = 2262, the figures of received tax invoice 901; the total of 13572 is
    // that of payment order 701.
    addDocument(QStringLiteral("PRIHODIN"), QDate(2024, 3, 5), u8("А-П-1"), kRanok, 515,
                {{11, 40, 9200, 20, "msp_112"}, {12, 25, 2110, 20, "material_209"}});
    // Goods 2 reach Ранок on 20.03, at 1600 / 20 = 80 each, but its first waybill already sells
    // five of them on 10.03. The only earlier receipt is Коваль's of 02.03 at 50 each, so a report
    // gives different stock and cost depending on whether the firms are taken together or apart.
    addDocument(QStringLiteral("PRIHODIN"), QDate(2024, 3, 20), u8("А-П-2"), kRanok, 515, {{2, 20, 1600, 20}});
    const int waybill1 = addDocument(QStringLiteral("RASHOD"), QDate(2024, 3, 10), u8("А-В-1"), kRanok, 511,
                                     {{2, 5, 600, 20}, {1, 4, 560, 20}});
    // Both lines are without VAT, 100 and 50. Issued tax invoices 802 and 803 take one of them
    // each, under different rates.
    const int waybill2 = addDocument(QStringLiteral("RASHOD"), QDate(2024, 3, 18), u8("А-В-2"), kRanok, 512,
                                     {{5, 2, 100, 0}, {8, 1, 50, 0}});
    // One of the five sheets of goods 2 from the first waybill comes back at the price it was sold
    // for: 600 / 5 = 120, with VAT 24.
    const int return1 = addDocument(QStringLiteral("VOZVRATC"), QDate(2024, 3, 22), u8("А-ПВ-1"), kRanok, 511,
                                    {{2, 1, 120, 20}});
    // The waybill is the master and the return the slave, which lets a report trace the return to
    // its sale.
    link(QStringLiteral("RASHOD"), waybill1, QStringLiteral("VOZVRATC"), return1);

    // Коваль: opening balances, goods bought before Ранок's, low-value items, one waybill and
    // a return made from none.
    addDocument(QStringLiteral("OSTATIN"), QDate(2024, 2, 28), u8("Б-О-1"), kKoval, 0, {{1, 10, 600, 0}, {5, 4, 160, 0}});
    addDocument(QStringLiteral("PRIHODIN"), QDate(2024, 3, 2), u8("Б-П-1"), kKoval, 516, {{2, 20, 1000, 0}});
    addDocument(QStringLiteral("PRIHODIN"), QDate(2024, 3, 6), u8("Б-П-2"), kKoval, 516, {{11, 3, 450, 0, "msp_112"}});
    // The total is 560 + 240 = 800, matched by payment Б-ВП-1.
    const int waybill3 = addDocument(QStringLiteral("RASHOD"), QDate(2024, 3, 12), u8("Б-В-1"), kKoval, 513,
                                     {{2, 8, 560, 0}, {1, 3, 240, 0}});
    // The price is again that of the sale, 560 / 8 = 70, but no link is added, so this return
    // covers the case without a source document.
    addDocument(QStringLiteral("VOZVRATC"), QDate(2024, 3, 25), u8("Б-ПВ-1"), kKoval, 513, {{2, 1, 70, 0}});

    // The invoice of Ранок's project, and a contract.
    invoice = addDocument(QStringLiteral("SCHET"), QDate(2024, 3, 4), u8("А-Р-1"), kRanok, 511,
                          {{3, 3, 45, 20}, {4, 1, 130, 20}});
    // Goods 9 appear only in this contract, as goods 3 and 4 do only in the invoice, so their
    // presence in a report shows which document it read. The contract is not linked to the
    // project.
    addDocument(QStringLiteral("DOG"), QDate(2024, 3, 1), u8("А-Д-1"), kRanok, 511, {{9, 1, 1000, 20}});
    project = td1->GetGeneratorValue(QStringLiteral("PROEKT_KEY_GEN"), true);
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("PROEKT"),
                          {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_MF_ID"), QStringLiteral("PK_F_ID"),
                           QStringLiteral("PK_NUMBER"), QStringLiteral("PK_DDATE"), QStringLiteral("PK_ACTIVE")},
                          {project, kRanok, 511, u8("ПР-7"), QDateTime(QDate(2024, 3, 1), QTime(0, 0)), -1}, false);
    });
    // The project is the master of the invoice, whose total is 175 + 35 = 210.
    link(QStringLiteral("PROEKT"), project, QStringLiteral("SCHET"), invoice);

    // Payments for the waybills, by bank statement entries.
    for (const auto& [waybill, myFirm, firm, number, total] :
         {std::tuple{waybill1, kRanok, 511, "А-ВП-1", 1392.0}, std::tuple{waybill2, kRanok, 512, "А-ВП-2", 150.0},
          std::tuple{waybill3, kKoval, 513, "Б-ВП-1", 800.0}}) {
        // Each payment covers its waybill in full: 1392, 150 and 800. The totals are written as
        // doubles because all tuples in the braced list must have the same type.
        const int payment = addPayment(firm, myFirm, QDate(2024, 3, 26), total);
        // addPayment numbers an entry by its firm, such as "П-511"; the number is replaced to show
        // the own firm and the order of the payments.
        td1->RunWrite([&] {
            td1->UpdateRecord(QStringLiteral("VYPISKA"), {QStringLiteral("V_KEY_ID")}, {payment},
                              {QStringLiteral("V_NUMBER")}, {u8(number)}, false, false);
        });
        link(QStringLiteral("RASHOD"), waybill, QStringLiteral("VYPISKA"), payment);
    }

    // Tax invoices issued by Ранок at each rate, and received by both.
    td1->RunWrite([&] {
        // The first invoice repeats waybill А-В-1, net 1160 and VAT 232; the other two share the
        // 150 of А-В-2. The row number comes from the key, 801 - 800 = 1, so keys must go on from
        // 801.
        const struct {
            int key;
            int firm;
            int day;
            const char* number;
            double net, vat;
            const char* rate;
        } issued[] = {{801, 511, 10, "1", 1160, 232, "+"}, {802, 512, 18, "2", 100, 0, "01"}, {803, 512, 18, "3", 50, 0, "-"}};
        for (const auto& n : issued)
            td1->InsertRecord(QStringLiteral("NALOG"),
                              {QStringLiteral("N_KEY_ID"), QStringLiteral("N_MF_ID"), QStringLiteral("N_F_ID"),
                               QStringLiteral("N_DDATE"), QStringLiteral("N_NUMBER"), QStringLiteral("N_TOTAL_NET"),
                               QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL"), QStringLiteral("N_NR"),
                               QStringLiteral("N_VAT_RATE"), QStringLiteral("N_VAT_PAYER"), QStringLiteral("N_DOC_TYPE"),
                               QStringLiteral("N_ROW_ID"), QStringLiteral("N_ACTIVE")},
                              {n.key, kRanok, n.firm, QDateTime(QDate(2024, 3, n.day), QTime(0, 0)), u8(n.number), n.net,
                               n.vat, n.net + n.vat, 0.0, u8(n.rate), -1, u8("ПН"), n.key - 800, -1},
                              false);
        // These repeat receipts А-П-1, А-П-2 and Б-П-1; Коваль's receipt Б-П-2 of 450 has none.
        // Each is received one day after its date, so a day of 31 would give an invalid date. The
        // rate is "+" when there is VAT and "-" otherwise.
        const struct {
            int key, myFirm, firm, day;
            const char* number;
            double net, vat;
        } received[] = {{901, kRanok, 515, 5, "1501", 11310, 2262}, {902, kRanok, 515, 20, "1544", 1600, 320},
                        {903, kKoval, 516, 2, "77", 1000, 0}};
        for (const auto& n : received)
            td1->InsertRecord(QStringLiteral("NALOGIN"),
                              {QStringLiteral("NIN_KEY_ID"), QStringLiteral("NIN_MF_ID"), QStringLiteral("NIN_F_ID"),
                               QStringLiteral("NIN_DDATE"), QStringLiteral("NIN_DDATE_RECEIVED"), QStringLiteral("NIN_NUMBER"),
                               QStringLiteral("NIN_TOTAL_NET"), QStringLiteral("NIN_VAT"), QStringLiteral("NIN_TOTAL"),
                               QStringLiteral("NIN_NR"), QStringLiteral("NIN_VAT_RATE"), QStringLiteral("NIN_VAT_PAYER"),
                               QStringLiteral("NIN_DOC_TYPE"), QStringLiteral("NIN_ROW_ID"), QStringLiteral("NIN_ACTIVE")},
                              {n.key, n.myFirm, n.firm, QDateTime(QDate(2024, 3, n.day), QTime(0, 0)),
                               QDateTime(QDate(2024, 3, n.day + 1), QTime(0, 0)), u8(n.number), n.net, n.vat,
                               n.net + n.vat, 0.0, n.vat != 0 ? QStringLiteral("+") : QStringLiteral("-"), -1, u8("ПН"),
                               n.key - 900, -1},
                              false);
        // Payment orders of both.
        const struct {
            int key, myFirm, day;
            const char* payee;
            const char* code;
            double total, vat;
        } orders[] = {{701, kRanok, 6, "ТОВ \"Оптторг\"", "56789012", 13572, 2262},
                      {702, kRanok, 21, "ТОВ \"Оптторг\"", "56789012", 1920, 320},
                      {703, kRanok, 28, "ПАТ \"Енергопостач\"", "67890123", 2400, 400},
                      {704, kKoval, 3, "ПАТ \"Енергопостач\"", "67890123", 1000, 0}};
        // Totals here include VAT: order 702 pays 1600 + 320 = 1920 for А-П-2, and 704 pays the
        // 1000 of Б-П-1. Order 703 belongs to no receipt. The payee is stored by name and code,
        // without a key of FIRM, and the number comes from the key, so 704 becomes "Б-ПД-4".
        for (const auto& o : orders) {
            td1->InsertRecord(QStringLiteral("PDRAFT"),
                              {QStringLiteral("P_KEY_ID"), QStringLiteral("P_MF_ID"), QStringLiteral("P_DDATE"),
                               QStringLiteral("P_NUMBER"), QStringLiteral("P_ACTIVE"), QStringLiteral("P_F_LNAME"),
                               QStringLiteral("P_F_B_CODE"), QStringLiteral("P_TOTAL"), QStringLiteral("P_VAT"),
                               QStringLiteral("P_USAGEALL")},
                              {o.key, o.myFirm, QDateTime(QDate(2024, 3, o.day), QTime(0, 0)),
                               (o.myFirm == kRanok ? u8("А-ПД-") : u8("Б-ПД-")) + QString::number(o.key - 700), -1,
                               u8(o.payee), u8(o.code), o.total, o.vat, u8("Оплата за товар")},
                              false);
            td1->ExecSqlParams(u8("UPDATE PDRAFT SET P_IS_EXPORTED=-1, P_IS_PRINTED=-1, P_USERNAME='Оксана' WHERE "
                                  "P_KEY_ID=:K"),
                               {QStringLiteral("K")}, {o.key}, false);
        }
    });
}

// Builds the settings text of a saved report, stores it as a new REPORT row and opens the window
// on it, so the choices reach the window the way a user's saved ones do. The month is counted from
// the program's clock, so it is March 2024 only while SetUp's date holds.
std::unique_ptr<TReportsForm> TwoFirmsMonthTest::monthReport(const char* sheet, int page, const QString& more)
{
    // "березень" of the program's year, both own firms of the period.
    QString text = QStringLiteral("PCMain=%1\r\nPropertiesForm=%2\r\nDateCB=8\r\nRIPeriodId=1\r\n")
                       .arg(page)
                       .arg(QString::fromLatin1(sheet)) +
                   more;
    // Both own firms are the default, and a test narrows them with a DocListGridForm line of its
    // own in more. Otherwise this line is put right behind more, which therefore has to end with a
    // line break.
    if (!more.contains(QStringLiteral("DocListGridForm="))) text += QStringLiteral("DocListGridForm=101,102\r\n");
    return openWindow(addReport(u8("Місяць"), reportType(u8("Інші")), text));
}

// Gives the key of a working copy, not of the delivered template. If there is none yet, a window
// is opened and dropped at once just to have the copies made; later calls find them and skip that.
int TwoFirmsMonthTest::reportTemplate(const QString& name, const QString& kind)
{
    // The working copies of the delivered report templates come with the first window.
    if (value(QStringLiteral("SELECT COUNT(*) FROM SHABLON WHERE SH_DEF_NAME='REPORT' AND SH_IS_DEF=0")).toInt() == 0)
        openWindow();
    // Name and kind are both needed to pick the row, and SH_IS_DEF=0 keeps the delivered original
    // of the same name out.
    return value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_NAME=:P1 AND SH_KIND=:P2 AND SH_IS_DEF=0"),
                 {name, kind})
        .toInt();
}

} // namespace testsupport
