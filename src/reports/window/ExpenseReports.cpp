// The expense reports of the reports window: spending by expense category, from the goods
// of the paid incoming invoices, the paid invoices or the payments, with the money columns
// the user checks.
#include "reports/window/ReportsForm.h"
#include "reports/window/ReportsForm_p.h"

#include "core/data/ProgramClock.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace reportswin;

namespace {

// The values 0, 1 and 2 double as the report type: the item index of the radio group, the page
// index in expenseBoxPages, the index into kExpenseTotalBoxes and the branch in RunExpenseReport.
// Reordering them means reordering all of those.
enum ExpenseKind { kExpenseGoods, kExpenseInvoice, kExpensePayment };

// Ties a check box, found by object name, to a result column and its heading. The field must be a
// column or alias that the statement of the same kind selects, spelled exactly so.
struct ExpenseColumn {
    ExpenseKind kind;
    const char* box;
    const char* field;
    const char* caption;
    bool perUnit = false;   // a unit's price or tax: it adds up to nothing
};

// The row order is the order of the money columns in the report, whatever the order on the page:
// for payments TOTAL+ comes before VAT here, though its box stands last. A new row also needs its
// box in expenseBoxPages and, for a calculated value, an alias in the statement of its kind.
const ExpenseColumn kExpenseColumns[] = {
    {kExpenseGoods, "OplataTovarPriceNetCB", "TT_PRICE", "PRICE-", true},
    {kExpenseGoods, "OplataTovarPriceNetNRCB", "TT_PRICETT_NRTT_NUMBER", "[PRICE-] + NR", true},
    {kExpenseGoods, "OplataTovarPriceVatCB", "TT_VATTT_NUMBER", "PRICE, VAT", true},
    {kExpenseGoods, "OplataTovarPriceNRCB", "TT_NRTT_NUMBER", "PRICE, NR", true},
    {kExpenseGoods, "OplataTovarPriceCB", "TT_TOTALTT_NUMBER", "PRICE+", true},
    {kExpenseGoods, "OplataTovarTotalNetCB", "TT_TOTAL_NET", "TOTAL-"},
    {kExpenseGoods, "OplataTovarTotalNetNRCB", "TT_TOTAL_NETTT_NR", "[TOTAL-] + NR"},
    {kExpenseGoods, "OplataTovarVATCB", "TT_VAT", "VAT"},
    {kExpenseGoods, "OplataTovarNRCB", "TT_NR", "NR"},
    {kExpenseGoods, "OplataTovarTotalCB", "TT_TOTAL", "TOTAL+"},
    {kExpenseGoods, "OplataTovarPriceNetCURCB", "TT_PRICESIN_KURS", "PRICE-, eur", true},
    {kExpenseGoods, "OplataTovarPriceNetNRCURCB", "TT_PRICETT_NRTT_NUMBERSIN_KURS", "PRICE- + NR, eur", true},
    {kExpenseGoods, "OplataTovarPriceVatCURCB", "TT_VATTT_NUMBERSIN_KURS", "PRICE, VAT, eur", true},
    {kExpenseGoods, "OplataTovarPriceNRCURCB", "TT_NRTT_NUMBERSIN_KURS", "[PRICE-] + NR, eur", true},
    {kExpenseGoods, "OplataTovarPriceCURCB", "TT_TOTALTT_NUMBERSIN_KURS", "PRICE+, eur", true},
    {kExpenseGoods, "OplataTovarTotalNetCURCB", "TT_TOTAL_NETSIN_KURS", "TOTAL-, eur"},
    {kExpenseGoods, "OplataTovarTotalNetNRCURCB", "TT_TOTAL_NETTT_NRSIN_KURS", "[TOTAL-] + NR, eur"},
    {kExpenseGoods, "OplataTovarVATCURCB", "TT_VATSIN_KURS", "VAT, eur"},
    {kExpenseGoods, "OplataTovarNRCURCB", "TT_NRSIN_KURS", "NR, eur"},
    {kExpenseGoods, "OplataTovarTotalCURCB", "TT_TOTALSIN_KURS", "TOTAL+, eur"},
    {kExpenseInvoice, "OplataSchetInTotalNetCB", "SIN_TOTAL_NET", "TOTAL-"},
    {kExpenseInvoice, "OplataSchetInTotalNetNRCB", "SIN_TOTAL_NETSIN_NR", "[TOTAL-] + NR"},
    {kExpenseInvoice, "OplataSchetInVATCB", "SIN_VAT", "VAT"},
    {kExpenseInvoice, "OplataSchetInNRCB", "SIN_NR", "NR"},
    {kExpenseInvoice, "OplataSchetInTotalCB", "SIN_TOTAL", "TOTAL+"},
    {kExpenseInvoice, "OplataSchetInTotalNetCURCB", "SIN_TOTAL_NETSIN_KURS", "TOTAL-, eur"},
    {kExpenseInvoice, "OplataSchetInTotalNetNRCURCB", "SIN_TOTAL_NETSIN_NRSIN_KURS", "[TOTAL-] + NR, eur"},
    {kExpenseInvoice, "OplataSchetInVATCURCB", "SIN_VATSIN_KURS", "VAT, eur"},
    {kExpenseInvoice, "OplataSchetInNRCURCB", "SIN_NRSIN_KURS", "NR, eur"},
    {kExpenseInvoice, "OplataSchetInTotalCURCB", "SIN_TOTALSIN_KURS", "TOTAL+, eur"},
    {kExpensePayment, "OplataOplataTotalNetCB", "OP_TOTAL_NET", "TOTAL-"},
    {kExpensePayment, "OplataOplataTotalNetNRCB", "OP_TOTAL_NETOP_NR", "[TOTAL-] + NR"},
    {kExpensePayment, "OplataOplataTotalCB", "OP_TOTAL", "TOTAL+"},
    {kExpensePayment, "OplataOplataVATCB", "OP_VAT", "VAT"},
    {kExpensePayment, "OplataOplataNRCB", "OP_NR", "NR"},
    {kExpensePayment, "OplataOplataTotalNetCURCB", "OP_TOTAL_NETOP_KURS", "TOTAL-, eur"},
    {kExpensePayment, "OplataOplataTotalNetNRCURCB", "OP_TOTAL_NETOP_NROP_KURS", "[TOTAL-] + NR, eur"},
    {kExpensePayment, "OplataOplataVATCURCB", "OP_VATOP_KURS", "VAT, eur"},
    {kExpensePayment, "OplataOplataNRCURCB", "OP_NROP_KURS", "NR, eur"},
    {kExpensePayment, "OplataOplataTotalCURCB", "OP_TOTALOP_KURS", "TOTAL+, eur"},
};

// The "Сума +" box of each report type.
const char* const kExpenseTotalBoxes[] = {"OplataTovarTotalCB", "OplataSchetInTotalCB", "OplataOplataTotalCB"};

// The boxes of a page: left caption, left box, right box.
struct ExpenseBoxRow {
    // Holds Ukrainian text, so BuildExpensePage decodes it with fromUtf8; the two box names beside
    // it are plain ASCII.
    const char* caption;
    const char* left;
    const char* right;
};

// One inner list for each report type, in the order of ExpenseKind. The box names must match those
// in kExpenseColumns, since the name is the only link between a box on the page and its column in
// the report.
const QList<QList<ExpenseBoxRow>>& expenseBoxPages()
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const QList<QList<ExpenseBoxRow>> pages{
        {{"Ціна -", "OplataTovarPriceNetCB", "OplataTovarPriceNetCURCB"},
         {"[Ціна -] + [ПзР]", "OplataTovarPriceNetNRCB", "OplataTovarPriceNetNRCURCB"},
         {"Ціна ПДВ", "OplataTovarPriceVatCB", "OplataTovarPriceVatCURCB"},
         {"Ціна ПзР", "OplataTovarPriceNRCB", "OplataTovarPriceNRCURCB"},
         {"Ціна +", "OplataTovarPriceCB", "OplataTovarPriceCURCB"},
         {"Сума -", "OplataTovarTotalNetCB", "OplataTovarTotalNetCURCB"},
         {"[Сума -] + [ПзР]", "OplataTovarTotalNetNRCB", "OplataTovarTotalNetNRCURCB"},
         {"Сума ПДВ", "OplataTovarVATCB", "OplataTovarVATCURCB"},
         {"Сума ПзР", "OplataTovarNRCB", "OplataTovarNRCURCB"},
         {"Сума +", "OplataTovarTotalCB", "OplataTovarTotalCURCB"}},
        {{"Сума -", "OplataSchetInTotalNetCB", "OplataSchetInTotalNetCURCB"},
         {"[Сума -] + [ПзР]", "OplataSchetInTotalNetNRCB", "OplataSchetInTotalNetNRCURCB"},
         {"Сума ПДВ", "OplataSchetInVATCB", "OplataSchetInVATCURCB"},
         {"Сума ПзР", "OplataSchetInNRCB", "OplataSchetInNRCURCB"},
         {"Сума +", "OplataSchetInTotalCB", "OplataSchetInTotalCURCB"}},
        {{"Сума -", "OplataOplataTotalNetCB", "OplataOplataTotalNetCURCB"},
         {"[Сума -] + [ПзР]", "OplataOplataTotalNetNRCB", "OplataOplataTotalNetNRCURCB"},
         {"Сума ПДВ", "OplataOplataVATCB", "OplataOplataVATCURCB"},
         {"Сума ПзР", "OplataOplataNRCB", "OplataOplataNRCURCB"},
         {"Сума +", "OplataOplataTotalCB", "OplataOplataTotalCURCB"}},
    };
    return pages;
}

// With :M_ID = 0 the second half is true and rows without a category pass too. With a group, say
// 7, only categories linked to a group returned by GET_GRPS(7) remain, and a row without a
// category drops out. A statement that uses this must join TOVAR_CAT under the alias TC.
const char* const kExpenseCategoryFilter =
    "((TC.TC_KEY_ID IN (SELECT TG.TG_MASTER_ID FROM TBL_GRP TG WHERE (TG.TG_GRP_ID IN (SELECT S_ID FROM "
    "GET_GRPS(:M_ID))) AND (TG.TG_MASTER_TABLE='TOVAR_CAT'))) OR (:M_ID = 0))";

// The payment of an invoice by the invoice's own link ("||''": not by the index of every
// payment's link).
const char* const kExpensePaymentJoin =
    " JOIN OPLATA OP ON (OP.OP_KEY_ID = (SELECT MAX(TS.TS_MASTER_ID) FROM TBL_SLAVE TS WHERE "
    "TS.TS_SLAVE_ID=AV.SIN_KEY_ID AND TS.TS_MASTER_TABLE||''='OPLATA' AND TS.TS_SLAVE_TABLE='SCHETIN'))";

// Rows of one category must lie together, level by level, for the report's groups; within a
// category they go by payment date. OP_DDATE has no alias in front because the payment table is OP
// in two of the statements and AV in the third.
const char* const kExpenseOrder = " ORDER BY TC_GRP1 COLLATE WIN1251_UA, TC_GRP2 COLLATE WIN1251_UA, TC_GRP3 COLLATE WIN1251_UA, TC_GRP4 COLLATE WIN1251_UA, TC_GRP5 COLLATE WIN1251_UA, OP_DDATE";

// The supplier and the invoice's number and date on two lines; the date as the program shows
// dates.
const char* const kExpenseSupplierLine =
    "coalesce(F_RNAME, F_SNAME) || ascii_char(10) || 'N.' || SIN_NUMBER || ', ' || lpad(extract(day from SIN_DDATE), 2, '0') || '.' "
    "|| lpad(extract(month from SIN_DDATE), 2, '0') || '.' || extract(year from SIN_DDATE) AS F_RNAMESIN_NUMBER";


} // namespace

// Puts the type choice, the three pages of boxes and the category filter on the expense sheet. The
// object names given here are what the other methods search for with findChild, so a renamed
// control is no longer found and its choice is ignored.
void TReportsForm::BuildExpensePage()
{
    // The sheet must already be registered under this name and have a QVBoxLayout: value() gives a
    // null pointer for an unknown key, and the static_cast checks nothing at run time.
    QWidget* page = d->sheets.value(QStringLiteral("TSOplata"));
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* type = new reports::TRadioGroup(QStringLiteral("Тип звіту по витратах"), page);
    type->setObjectName(QStringLiteral("OplataReportRG"));
    type->SetItems({QStringLiteral("По товарах сплачених вхідних рахунків"), QStringLiteral("По сплачених вхідних рахунках"),
                    QStringLiteral("По оплатах, що містять вхідні рахунки")});
    // Paid invoices are the starting choice, the same type OplataReportTemplateActionExecute falls
    // back on. It is set before the Clicked handler is connected, so building the page does not
    // start that handler.
    type->SetItemIndex(1);
    auto* pages = new QTabWidget(page);
    pages->setObjectName(QStringLiteral("OplataFieldsPC"));
    int index = 0;
    for (const QList<ExpenseBoxRow>& rows : expenseBoxPages()) {
        auto* sheet = new QWidget(pages);
        sheet->setObjectName(QStringLiteral("OplataFieldsTS%1").arg(index++));
        auto* grid = new QGridLayout(sheet);
        grid->setContentsMargins(4, 2, 4, 2);
        grid->addWidget(new QLabel(QStringLiteral("Включати до звіту наступні поля:"), sheet), 0, 0, 1, 2);
        // Row 0 is taken by the label across both columns, so the boxes start at row 1.
        int r = 1;
        for (const ExpenseBoxRow& row : rows) {
            auto* left = new QCheckBox(QString::fromUtf8(row.caption), sheet);
            // This name is how the checked state reaches the report: it is compared with the box
            // name in kExpenseColumns.
            left->setObjectName(texts::l1(row.left));
            left->setToolTip(QStringLiteral("Поле у звіті у грн. "));
            auto* right = new QCheckBox(QStringLiteral("+ у валюті"), sheet);
            right->setObjectName(texts::l1(row.right));
            right->setToolTip(QStringLiteral("Поле у звіті у валюті по курсу документу"));
            grid->addWidget(left, r, 0);
            grid->addWidget(right, r, 1);
            ++r;
        }
        // After the loop r is the first free row, 11 on the goods page with its ten rows and 6 on
        // the other two. Giving all the stretch to that empty row keeps the boxes together at the
        // top.
        grid->setRowStretch(r, 1);
        pages->addTab(sheet, QStringLiteral("Включати до звіту наступні поля:"));
    }
    auto* filter = new QCheckBox(QStringLiteral("Фільтр по групі категорій"), page);
    filter->setObjectName(QStringLiteral("OplataTovarCatGrpFilterCB"));
    // The fixed positions 0, 1 and 2 place these controls above whatever the sheet's layout
    // already holds.
    layout->insertWidget(0, type);
    layout->insertWidget(1, pages);
    layout->insertWidget(2, filter);
    // The page switch comes first, so d->kept already has the new type's index when the template
    // list is refreshed.
    connect(type, &reports::TRadioGroup::Clicked, this, [this] {
        RunReported([this] {
            OplataReportRGClick();
            RefreshTemplateList();
        });
    });
}

// Leaves only the tab of the chosen report type visible and records its index. If either control
// is not found, the tabs and the recorded value stay as they were.
void TReportsForm::OplataReportRGClick()
{
    auto* type = findChild<reports::TRadioGroup*>(QStringLiteral("OplataReportRG"));
    auto* pages = findChild<QTabWidget*>(QStringLiteral("OplataFieldsPC"));
    if (!type || !pages) return;
    // With three pages the index is held to 0 to 2, so an index of -1, nothing selected, shows the
    // first page.
    const int chosen = qBound(0, type->ItemIndex(), pages->count() - 1);
    for (int i = 0; i < pages->count(); ++i) pages->setTabVisible(i, i == chosen);
    // Set after the loop because hiding the current tab makes QTabWidget move to another one by
    // itself.
    pages->setCurrentIndex(chosen);
    d->kept.insert(QStringLiteral("OplataFieldsPC"), QString::number(chosen));
}

// Reads the page's choices and passes them to RunExpenseReport as plain arguments, so that method
// does not depend on these controls.
void TReportsForm::OplataReportTemplateActionExecute()
{
    RunBuilder([&] {
        const QDate from = DateOfEdit(d->date1), to = DateOfEdit(d->date2);
        auto* type = findChild<reports::TRadioGroup*>(QStringLiteral("OplataReportRG"));
        // The result indexes kExpenseTotalBoxes, which has three entries, hence the bounds;
        // without the radio group the type is 1, the paid invoices.
        const int reportType = type ? qBound(0, type->ItemIndex(), 2) : 1;
        // 1, 2. The checked boxes; none checked takes the type's "Сума +".
        QStringList checked;
        // Boxes on the hidden pages are collected as well; CheckedExpenseColumns later drops those
        // that belong to another report type.
        for (const ExpenseColumn& c : kExpenseColumns)
            if (auto* box = findChild<QCheckBox*>(texts::l1(c.box)); box && box->isChecked()) checked << texts::l1(c.box);
        // A test for an empty list: the joined text has length 0 with nothing checked and at least
        // 15 otherwise, the length of the shortest box name, OplataTovarNRCB.
        if (checked.join(QString()).size() < 5) {
            // The box is checked on the screen too, so the page shows the column the report will
            // have.
            if (auto* box = findChild<QCheckBox*>(texts::l1(kExpenseTotalBoxes[reportType]))) box->setChecked(true);
            checked = QStringList{texts::l1(kExpenseTotalBoxes[reportType])};
        }
        auto* filter = findChild<QCheckBox*>(QStringLiteral("OplataTovarCatGrpFilterCB"));
        // The category group is 0 unless the filter box is checked, and 0 switches the SQL filter
        // off. The level is raised to 0 because a combo box with nothing selected gives -1.
        RunExpenseReport(reportType, checked, from, to, SelectedMyFirmValues(QStringLiteral("M_SNAME")),
                         SelectedMyFirmValues(QStringLiteral("M_KEY_ID")),
                         filter && filter->isChecked() ? d->ri->asInteger(QStringLiteral("TovarCatGrpId")) : 0,
                         qMax(0, d->oplataLevelCB->currentIndex()), TemplateIdIfUsed());
    });
}

// Walks the column table and not the checked list, so the result follows the table's order and the
// two lists match by position. For type 1 with OplataSchetInTotalCB, OplataSchetInVATCB and
// OplataTovarVATCB checked, the fields are SIN_VAT and SIN_TOTAL, the captions VAT and TOTAL+; the
// goods box is dropped.
void TReportsForm::CheckedExpenseColumns(int reportType, const QStringList& checked, QStringList& fields,
                                         QStringList& captions)
{
    fields.clear();
    captions.clear();
    for (const ExpenseColumn& c : kExpenseColumns) {
        if (int(c.kind) != reportType || !checked.contains(texts::l1(c.box))) continue;
        fields << texts::l1(c.field);
        captions << texts::l1(c.caption);
    }
}

// Reads the header figures, builds the statement of the type, opens it in the shared query RQ1 and
// then takes one of two ways: a saved template when templateId is not 0, otherwise an Excel export
// of the checked columns.
void TReportsForm::RunExpenseReport(int reportType, const QStringList& checked, const QDate& dateFrom,
                                    const QDate& dateTo, const QString& myFirmNames, const QString& myFirmKeys,
                                    int categoryGroup, int level, int templateId)
{
    QStringList fields, captions;
    CheckedExpenseColumns(reportType, checked, fields, captions);
    // The keys are put into the SQL as text, because a single parameter cannot stand for a list in
    // IN (...). The text must therefore be a ready comma-separated list that is not empty.
    const QString keys = texts::OwnFirmKeyList(myFirmKeys);

    // 1. The payments' span for the header.
    const QString conditions =
        QStringLiteral(" WHERE (OPLATA.OP_MF_ID IN (") + keys + QStringLiteral(")) AND ") + texts::l1(kExpenseCategoryFilter) +
        QStringLiteral(" AND (OP_DDATE>=:OP_DDATE1) AND (OP_DDATE<=:OP_DDATE2) AND (NOT OP_TOTAL IS NULL) AND "
                       "(OP_ACTIVE=-1) AND (OP_IS_DELETED=0) AND (OP_IS_TEMPLATE=0)");
    // The header figures come from the payments for all three types, by the payment's own date,
    // category and own firm. Types 0 and 1 select their rows by the invoice's date, so the count
    // in the header need not equal the number of rows. TOVAR_CAT is joined only for the category
    // filter.
    const QString from = QStringLiteral(" FROM OPLATA LEFT JOIN TOVAR_CAT TC ON (OP_CAT_ID=TC_KEY_ID)");
    // Names and values pair up by position. M_ID is listed once although the filter uses it twice.
    const QStringList spanNames{QStringLiteral("M_ID"), QStringLiteral("OP_DDATE1"), QStringLiteral("OP_DDATE2")};
    const QVariantList spanValues{categoryGroup, QDateTime(dateFrom, QTime(0, 0)), QDateTime(dateTo, QTime(0, 0))};
    // Runs one aggregate over the header's payments. MIN or MAX over no rows is NULL, which gives
    // no valid date, so the header then gets an empty text.
    const auto dateOf = [&](const char* aggregate, const char* name) {
        const QVariant v = D1->SelectValue(QStringLiteral("SELECT ") + texts::l1(aggregate) + QStringLiteral(" AS ") + texts::l1(name) +
                                               from + conditions,
                                           spanNames, spanValues, texts::l1(name), QMetaType::QDateTime);
        return v.toDateTime().isValid() ? core::ShortDateText(v.toDateTime().date()) : QString();
    };
    const QString firstPayment = dateOf("MIN(OP_DDATE)", "MINDATE");
    const QString lastPayment = dateOf("MAX(OP_DDATE)", "MAXDATE");
    const QString count = D1->SelectValue(QStringLiteral("SELECT COUNT(OP_DDATE) AS COUNTDATE") + from + conditions,
                                          spanNames, spanValues, QStringLiteral("COUNTDATE"), QMetaType::QString)
                              .toString();

    // The statement of the type. Per-unit and converted values of a line with no quantity or
    // a document with no rate stay empty.
    QString sql;
    // The stem of the two date parameters: "1" and "2" are added below, giving SIN_DDATE1 and
    // SIN_DDATE2. It must agree with the names written in the chosen statement, otherwise the
    // period is not bound.
    QString dateParam = QStringLiteral("SIN_DDATE");
    const QString ownFirms = QStringLiteral("(AV.SIN_MF_ID IN (") + keys + QStringLiteral("))");
    // Shared by types 0 and 1. The period limits the invoice's date only; the joined payment may
    // have any date but must itself be active, not deleted and not a template.
    const QString invoiceAlive =
        QStringLiteral(" AND (AV.SIN_ACTIVE=-1) AND (AV.SIN_DDATE>=:SIN_DDATE1) AND (AV.SIN_DDATE<=:SIN_DDATE2) AND "
                       "(AV.SIN_IS_DELETED=0) AND (AV.SIN_IS_TEMPLATE=0) AND (OP.OP_IS_DELETED=0) AND "
                       "(OP.OP_IS_TEMPLATE=0) AND (OP.OP_ACTIVE=-1)");
    if (reportType == 0) {
        // One row for each goods line of a paid invoice. nullif turns a zero divisor into NULL, so
        // the quotient is NULL and not a division error. A line with TT_TOTAL 120, TT_NUMBER 4 and
        // SIN_KURS 40 gives 30 a unit, 3 in currency and 0.75 a unit in currency.
        sql = QStringLiteral(
                  "SELECT T.*, AV.*, TC.*, F.*, OP.*, TT_NR / nullif(TT_NUMBER, 0) AS TT_NRTT_NUMBER, TT_TOTAL / "
                  "nullif(TT_NUMBER, 0) AS TT_TOTALTT_NUMBER, TT_VAT / nullif(TT_NUMBER, 0) AS TT_VATTT_NUMBER, "
                  "TT_PRICE + TT_NR / nullif(TT_NUMBER, 0) AS TT_PRICETT_NRTT_NUMBER, TT_TOTAL_NET + TT_NR AS "
                  "TT_TOTAL_NETTT_NR, TT_TOTAL_NET / nullif(SIN_KURS, 0) AS TT_TOTAL_NETSIN_KURS, TT_NR / "
                  "nullif(TT_NUMBER, 0) / nullif(SIN_KURS, 0) AS TT_NRTT_NUMBERSIN_KURS, TT_TOTAL / nullif(TT_NUMBER, 0) "
                  "/ nullif(SIN_KURS, 0) AS TT_TOTALTT_NUMBERSIN_KURS, TT_VAT / nullif(TT_NUMBER, 0) / "
                  "nullif(SIN_KURS, 0) AS TT_VATTT_NUMBERSIN_KURS, TT_PRICE / nullif(SIN_KURS, 0) AS TT_PRICESIN_KURS, "
                  "TT_VAT / nullif(SIN_KURS, 0) AS TT_VATSIN_KURS, TT_TOTAL / nullif(SIN_KURS, 0) AS TT_TOTALSIN_KURS, "
                  "TT_NR / nullif(SIN_KURS, 0) AS TT_NRSIN_KURS, TT_TOTAL_NET / nullif(SIN_KURS, 0) + TT_NR / "
                  "nullif(SIN_KURS, 0) AS TT_TOTAL_NETTT_NRSIN_KURS, (TT_PRICE + TT_NR / nullif(TT_NUMBER, 0)) / "
                  "nullif(SIN_KURS, 0) AS TT_PRICETT_NRTT_NUMBERSIN_KURS, TT_RNAME || ' - ' || CAST(TT_NUMBER AS "
                  "INTEGER) || ' ' || TT_UNIT || ascii_char(10) || '[' || TT_P_FULL || ']' AS TT_RNAMETT_P_FULL, ") +
              texts::l1(kExpenseSupplierLine) +
              QStringLiteral(" FROM DOC_TOVAR T LEFT JOIN TOVAR_CAT TC ON (TT_CAT_ID=TC_KEY_ID) LEFT JOIN SCHETIN AV ON "
                             "(TT_DOC_ID=SIN_KEY_ID) AND (TT_DOC_TABLE='SCHETIN') LEFT JOIN FIRM_VIEW F ON "
                             "(SIN_F_ID=F_KEY_ID)") +
              texts::l1(kExpensePaymentJoin) + QStringLiteral(" WHERE ") + ownFirms + QStringLiteral(" AND ") + texts::l1(kExpenseCategoryFilter) +
              QStringLiteral(" AND (T.TT_DOC_TABLE='SCHETIN')") + invoiceAlive + texts::l1(kExpenseOrder);
    } else if (reportType == 1) {
        // One row for each invoice. The payment join takes only the largest linked payment key:
        // with payments 15 and 22 it joins 22, so the invoice's total is not counted twice. It is
        // an inner join, so an invoice with no linked payment is left out.
        sql = QStringLiteral("SELECT AV.*, TC.*, F.*, OP.*, ") + texts::l1(kExpenseSupplierLine) +
              QStringLiteral(", SIN_TOTAL_NET + SIN_NR AS SIN_TOTAL_NETSIN_NR, SIN_TOTAL_NET / nullif(SIN_KURS, 0) AS "
                             "SIN_TOTAL_NETSIN_KURS, SIN_TOTAL / nullif(SIN_KURS, 0) AS SIN_TOTALSIN_KURS, SIN_VAT / "
                             "nullif(SIN_KURS, 0) AS SIN_VATSIN_KURS, SIN_NR / nullif(SIN_KURS, 0) AS SIN_NRSIN_KURS, "
                             "SIN_TOTAL_NET / nullif(SIN_KURS, 0) + SIN_NR / nullif(SIN_KURS, 0) AS "
                             "SIN_TOTAL_NETSIN_NRSIN_KURS FROM SCHETIN AV LEFT JOIN TOVAR_CAT TC ON (SIN_CAT_ID=TC_KEY_ID) "
                             "LEFT JOIN FIRM_VIEW F ON (SIN_F_ID=F_KEY_ID)") +
              texts::l1(kExpensePaymentJoin) + QStringLiteral(" WHERE ") + ownFirms + QStringLiteral(" AND ") + texts::l1(kExpenseCategoryFilter) +
              invoiceAlive + texts::l1(kExpenseOrder);
    } else {
        // This type selects by the payment's date, so the parameters become OP_DDATE1 and
        // OP_DDATE2, as the statement below names them.
        dateParam = QStringLiteral("OP_DDATE");
        // Here AV is the payment table, not the invoices, and no invoice is joined. OP_LNAME and
        // OP_REF, which the export needs, come in through AV.*. The rate is the payment's own:
        // OP_TOTAL 4100 at OP_KURS 41 gives 100.
        sql = QStringLiteral("SELECT AV.*, TC.*, F.*, OP_TOTAL_NET + OP_NR AS OP_TOTAL_NETOP_NR, OP_TOTAL_NET / "
                             "nullif(OP_KURS, 0) AS OP_TOTAL_NETOP_KURS, OP_TOTAL / nullif(OP_KURS, 0) AS OP_TOTALOP_KURS, "
                             "OP_VAT / nullif(OP_KURS, 0) AS OP_VATOP_KURS, OP_NR / nullif(OP_KURS, 0) AS OP_NROP_KURS, "
                             "OP_TOTAL_NET / nullif(OP_KURS, 0) + OP_NR / nullif(OP_KURS, 0) AS OP_TOTAL_NETOP_NROP_KURS "
                             "FROM OPLATA AV  LEFT JOIN TOVAR_CAT TC ON (OP_CAT_ID=TC_KEY_ID)  LEFT JOIN FIRM_VIEW F ON "
                             "(OP_F_ID=F_KEY_ID)  WHERE (AV.OP_MF_ID IN (") +
              keys + QStringLiteral(")) AND ") + texts::l1(kExpenseCategoryFilter) +
              QStringLiteral(" AND (AV.OP_ACTIVE=-1) AND (AV.OP_IS_DELETED=0) AND (AV.OP_IS_TEMPLATE=0) AND "
                             "(AV.OP_DDATE>=:OP_DDATE1) AND (AV.OP_DDATE<=:OP_DDATE2) AND (NOT AV.OP_TOTAL IS NULL)") +
              texts::l1(kExpenseOrder);
    }

    // 2.
    db::Query& rq1 = D1->RQ1();
    // The scroll handler is removed before the two queries are reset and before fetchAll runs
    // through the new rows.
    RemoveScrollHandler();
    D1->ResetQuery(D1->RQ2());
    D1->ResetQuery(rq1);
    rq1.setSql(sql);
    // Both bounds are midnight and both comparisons are inclusive, so a document dated on the last
    // day without a time of day is still in the period.
    rq1.setParam(dateParam + QStringLiteral("1"), QDateTime(dateFrom, QTime(0, 0)));
    rq1.setParam(dateParam + QStringLiteral("2"), QDateTime(dateTo, QTime(0, 0)));
    rq1.setParam(QStringLiteral("M_ID"), categoryGroup);
    rq1.open();
    rq1.fetchAll();
    // Closes the query on every way out from here on: the early return after a template, the
    // normal end, or an exception. Both outputs therefore run while the query is still open.
    struct CloseAfter {
        db::Query& q;
        ~CloseAfter() { q.close(); }
    } closeAfter{rq1};

    // 4. The title in Latin letters.
    const QString title = TD1::Transliterate(myFirmNames) + QStringLiteral(" Date: ") +
                          core::ProgramToday().toString(QStringLiteral("yyyy-MM-dd"));
    // 5.
    if (templateId != 0) {
        // The template gets only its id and the title. The checked columns, the header figures and
        // the group level have no effect on this path.
        RunFastReport(templateId, title);
        return;
    }
    // The sheet's columns come in three blocks: the category groups, the fixed middle columns and
    // the checked money columns. Fields and captions of a block match by position.
    reports::ExcelExportArgs a;
    a.Title = title;
    // 3.
    NonEmptyGroupColumns({texts::l1("TC_GRP1"), texts::l1("TC_GRP2"), texts::l1("TC_GRP3"), texts::l1("TC_GRP4"), texts::l1("TC_GRP5")},
                         {texts::l1("G1"), texts::l1("G2"), texts::l1("G3"), texts::l1("G4"), texts::l1("G5")}, 2, a.GroupFields, a.GroupCaptions);
    const QString today = core::ProgramToday().toString(QStringLiteral("yyyy-MM-dd"));
    // The payments statement selects no invoice columns, so its rows show the firm's name alone.
    // The other two types use the combined supplier and invoice text F_RNAMESIN_NUMBER, which only
    // their statements produce.
    if (reportType == 2) {
        a.MiddleCaptions = QStringList{texts::l1("DESCRIPTION (PRODUCTION)"), texts::l1("COMPANY"), texts::l1("PAY: #, DATE")};
        a.MiddleFields = QStringList{texts::l1("OP_LNAME"), texts::l1("F_RNAME"), texts::l1("OP_REF")};
        a.FileName = core::TableCaption(QStringLiteral("OPLATA")) + QLatin1Char('_') + today;
    } else {
        a.MiddleCaptions = QStringList{texts::l1("DESCRIPTION (PRODUCTION)"), texts::l1("COMPANY / INV. #, DATE"), texts::l1("PAY: #, DATE")};
        a.MiddleFields = QStringList{reportType == 0 ? texts::l1("TT_RNAMETT_P_FULL") : texts::l1("SIN_TOVAR_LIST"),
                                     texts::l1("F_RNAMESIN_NUMBER"), texts::l1("OP_REF")};
        a.FileName = reportType == 0 ? core::TableCaption(QStringLiteral("SCHETIN")) + QStringLiteral("_(") +
                                           core::TableCaption(QStringLiteral("TOVAR")) + QStringLiteral(")_") + today
                                     : core::TableCaption(QStringLiteral("SCHETIN")) + QLatin1Char('_') + today;
    }
    a.ValueCaptions = captions;
    a.ValueFields = fields;
    // The sums add up; a unit's price or tax does not.
    for (int k = 0; k < a.GroupFields.size() + a.MiddleFields.size(); ++k) a.Totals << reports::ColumnTotal::Auto;
    // Totals also goes by position, so the group and middle entries must be in it before these.
    // With two groups, three middle columns and the fields TT_PRICE and TT_TOTAL it has seven
    // entries: five Auto, then None for the price and Auto for the sum.
    for (const QString& field : fields) {
        bool perUnit = false;
        // The field list carries only names, so the flag is looked up in the table again. The loop
        // does not stop at a match, which is harmless as long as field names stay unique across
        // all three kinds.
        for (const ExpenseColumn& c : kExpenseColumns)
            if (field == QLatin1String(c.field)) perUnit = c.perUnit;
        a.Totals << (perUnit ? reports::ColumnTotal::None : reports::ColumnTotal::Auto);
    }
    // The header shows the dates of the first and last payment found, not the period asked for;
    // both are empty when there were none.
    a.PeriodFrom = firstPayment;
    a.PeriodTo = lastPayment;
    a.PostsCount = count;
    a.VisibleGroupLevels = level;
    a.AutoFormatIndex = 14;
    ExportReportQuery(a);
}
