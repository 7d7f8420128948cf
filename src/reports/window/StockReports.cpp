// The stock family of the reports window ("Товари з документів", "Документи/товари - крос")
// and the forms list: the goods lines of one kind of document listed or totalled, the FIFO
// movement and sales, the registers of materials and low-value items through their
// templates, the chess-board of documents against their goods, and the "Форма" documents
// sorted by a chosen column.
#include "reports/window/ReportsForm.h"
#include "reports/window/ReportsForm_p.h"

#include "core/data/ProgramClock.h"
#include "core/data/ReportVariables.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/excel/DatasetExport.h"
#include "reports/excel/RowSource.h"
#include "reports/stock/TovarFifo.h"
#include "reports/window/ReportControls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reportswin;

// A namespace of its own: the window's files are compiled together.
namespace stockreports {

// The columns the goods statement needs of each document table; a constant where the
// table has none.
struct GoodsTable {
    // The names come without an alias, and the statement puts D. before them. The members are
    // filled by position and share one type, so a swapped pair would compile and read the wrong
    // column.
    const char* table;
    const char* key;
    const char* date;
    const char* number;
    const char* firm;
    const char* active;
    const char* isTemplate;
    const char* deleted;
    // From here to masterUser a table may have "0" in place of a column. The filter then compares
    // the constant 0: it passes while the filter is off and keeps no row once a key is chosen.
    const char* offer;
    const char* type;
    const char* state;
    const char* masterUser;
    const char* myFirm;
    // "1" marks a table without a rate column; its sums are not divided and the check for missing
    // rates is skipped.
    const char* rate;
};

// A kind needs a row here to be used for goods reports; goodsTableOf gives null for others, and
// the builders then stop with a message. PROEKT has no row, which is why a project report takes
// its goods from the documents linked to the project.
const GoodsTable kGoodsTables[] = {
    {"DOG", "D_KEY_ID", "D_DDATE", "D_NUMBER", "D_F_ID", "D_ACTIVE", "D_IS_TEMPLATE", "D_IS_DELETED", "D_IS_OFFER",
     "D_TYPE", "D_STATE", "D_MASTER_USER", "D_MF_ID", "D_KURS"},
    {"SCHET", "S_KEY_ID", "S_DDATE", "S_NUMBER", "S_F_ID", "S_ACTIVE", "S_IS_TEMPLATE", "S_IS_DELETED", "S_IS_OFFER",
     "S_TYPE", "S_STATE", "S_MASTER_USER", "S_MF_ID", "S_KURS"},
    {"RASHOD", "R_KEY_ID", "R_DDATE", "R_NUMBER", "R_F_ID", "R_ACTIVE", "R_IS_TEMPLATE", "R_IS_DELETED", "0", "0",
     "0", "0", "R_MF_ID", "1"},
    {"ACT", "A_KEY_ID", "A_DDATE", "A_NUMBER", "A_F_ID", "A_ACTIVE", "A_IS_TEMPLATE", "A_IS_DELETED", "0", "0", "0",
     "0", "A_MF_ID", "1"},
    {"NALOG", "N_KEY_ID", "N_DDATE", "N_NUMBER", "N_F_ID", "N_ACTIVE", "N_IS_TEMPLATE", "N_IS_DELETED", "0", "0",
     "0", "0", "N_MF_ID", "1"},
    {"SCHETIN", "SIN_KEY_ID", "SIN_DDATE", "SIN_NUMBER", "SIN_F_ID", "SIN_ACTIVE", "SIN_IS_TEMPLATE",
     "SIN_IS_DELETED", "0", "0", "0", "0", "SIN_MF_ID", "SIN_KURS"},
    {"NALOGIN", "NIN_KEY_ID", "NIN_DDATE", "NIN_NUMBER", "NIN_F_ID", "NIN_ACTIVE", "NIN_IS_TEMPLATE",
     "NIN_IS_DELETED", "0", "0", "0", "0", "NIN_MF_ID", "1"},
    {"PRIHODIN", "PIN_KEY_ID", "PIN_DDATE", "PIN_NUMBER", "PIN_F_ID", "PIN_ACTIVE", "PIN_IS_TEMPLATE",
     "PIN_IS_DELETED", "0", "0", "0", "0", "PIN_MF_ID", "1"},
    {"OSTATIN", "OIN_KEY_ID", "OIN_DDATE", "OIN_NUMBER", "OIN_F_ID", "OIN_ACTIVE", "OIN_IS_TEMPLATE",
     "OIN_IS_DELETED", "0", "0", "0", "0", "OIN_MF_ID", "1"},
    {"ACTSPIS", "AS_KEY_ID", "AS_DDATE", "AS_NUMBER", "AS_F_ID", "AS_ACTIVE", "AS_IS_TEMPLATE", "AS_IS_DELETED", "0",
     "0", "0", "0", "AS_MF_ID", "1"},
    {"FORMA", "FR_KEY_ID", "FR_DDATE", "FR_NUMBER", "FR_F_ID", "FR_ACTIVE", "FR_IS_TEMPLATE", "FR_IS_DELETED", "0",
     "FR_TYPE", "FR_STATE", "FR_MASTER_USER", "FR_MF_ID", "1"},
};

// The pointer leads into the constant table above, so callers may keep it and must not free it.
const GoodsTable* goodsTableOf(const QString& table)
{
    for (const GoodsTable& t : kGoodsTables)
        if (table == QLatin1String(t.table)) return &t;
    return nullptr;
}

// For ASCII names of tables and columns. Ukrainian texts in this code go through fromUtf8 or
// QStringLiteral instead.
QString L(const char* text) { return QString::fromLatin1(text); }
// Makes an SQL literal by doubling the quotes inside: O'K becomes 'O''K'.
QString quoted(const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Whole numbers only, for the statement's text; "0" when there are none.
QString keyList(const QString& keys)
{
    // "3, 7," gives "3,7": the empty part after the last comma is skipped and blanks around a
    // number are trimmed. "3,x" throws. The "0" for an empty list keeps IN (...) valid SQL.
    QStringList out;
    for (const QString& item : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = item.trimmed().toInt(&ok);
        if (!ok) throw ProgramError(QStringLiteral("Помилка програми. Невірний список наших фірм: ") + keys);
        out << QString::number(key);
    }
    return out.isEmpty() ? QStringLiteral("0") : out.join(QLatin1Char(','));
}

// The message comes first because AbortError carries no text of its own here. The function does
// not return, so code after a call may rely on there being rows.
[[noreturn]] void reportIsEmpty()
{
    core::messageDlg(QStringLiteral("Звіт пустий!"), core::MsgKind::Error, core::mbOK);
    throw AbortError();
}

// What a ready-made choice sets in the window. ApplyStockPreset finds the row by its caption and
// copies the rest into the controls.
struct PresetDef {
    const char* caption;
    const char* table;
    // The index in the method group: 5 and 6 are the two FIFO reports, 0 is the plain list of
    // goods lines.
    int method;
    const char* kind;        // nullptr: the kind filter off
    const char* template_;   // SH_FILENAME of the template; nullptr: none
};

// The captions must differ, since they are the search key. The registers of materials and
// low-value items share table and method, and differ by goods kind and template file.
const PresetDef kStockPresets[] = {
    {"Рух по складу Fifo", "RASHOD", 5, nullptr, nullptr},
    {"Реалізація товару Fifo", "RASHOD", 6, nullptr, nullptr},
    {"Акт списання матеріалів (209)", "PRIHODIN", 0, "material_209", "_Реестр_акт_списания_209.xls"},
    {"Прибутковий ордер матеріалів (209)", "PRIHODIN", 0, "material_209", "_Реестр_приходный_ордер_209.xls"},
    {"Акт списання МШП (112)", "PRIHODIN", 0, "msp_112", "_Реестр_акт_списания_112.xls"},
    {"Прибутковий ордер МШП (112)", "PRIHODIN", 0, "msp_112", "_Реестр_приходный_ордер_112.xls"},
};

// The forms' sort choices: the column, or the expression of a computed one.
const char* const kFormaSortColumns[] = {
    "FR.FR_ACTIVE", "FR.FR_DDATE", "FR.FR_NUMBER", "TPT.TP_SNAME COLLATE WIN1251_UA", "TPS.TP_SNAME COLLATE WIN1251_UA",
    "F.F_SNAME COLLATE WIN1251_UA",
    "FR.FR_MAIN_TOVAR_DDATE", "FR.FR_MAIN_TOVAR_NUMBER", "FR.FR_MAIN_TOVAR_NUMBER1",
    "(FR.FR_MAIN_TOVAR_NUMBER-FR.FR_MAIN_TOVAR_NUMBER1)",
    "(SELECT SUM(FTT.TT_NUMBER) FROM DOC_TOVAR FTT WHERE FTT.TT_DOC_ID=FR.FR_KEY_ID AND FTT.TT_DOC_TABLE='FORMA')",
    "(SELECT COUNT(*) FROM TBL_FILES FTF WHERE FTF.TF_MASTER_TABLE='FORMA' AND FTF.TF_MASTER_ID=FR.FR_KEY_ID)",
    "PK.PK_NUMBER", "D.D_NUMBER", "D.D_TOTAL_PAID", "D.D_TOTAL_DEBT", "S.S_NUMBER", "S.S_TOTAL_PAID",
    "S.S_TOTAL_DEBT", "FR.FR_NOTES", "U.U_SNAME COLLATE WIN1251_UA", "FR.FR_USERNAME COLLATE WIN1251_UA", "FR.FR_CHNG_DDATE",
    "FR.FR_CRT_DDATE",
};

} // namespace stockreports

using namespace stockreports;

// --- the tabs' controls ----------------------------------------------------------------------

void TReportsForm::BuildStockPages()
{
    // The sheet with its box layout and the three filter boxes found by name below must exist
    // before this runs, since they are used without a test for null.
    QWidget* tovar = d->sheets.value(QStringLiteral("TSTovar"));
    auto* tovarLayout = static_cast<QVBoxLayout*>(tovar->layout());
    auto* method = new reports::TRadioGroup(QStringLiteral("Метод відображення товарів"), tovar);
    // Reports and presets find this group by its object name, so the name must change in all those
    // places or in none.
    method->setObjectName(QStringLiteral("TovarReportListMethodRG"));
    // The order of the items is the numbering of the methods: 0 to 4 are the cases of the switch
    // in BuildTovarReport, 5 and 6 go to the FIFO builder. A new item in the middle would shift
    // the presets too.
    method->SetItems({QStringLiteral("Перелік товарів"), QStringLiteral("Підсумки по товарам"),
                      QStringLiteral("Підсумки по товарам за курсом"), QStringLiteral("Підсумки \"Товар->Фірма\""),
                      QStringLiteral("Підсумки \"Фірма->Товар\""), QStringLiteral("Рух по складу FIFO"),
                      QStringLiteral("Реалізація товарів FIFO")});
    // Set before the signal is connected, so the starting choice does not run the handler while
    // the page is still being built.
    method->SetItemIndex(0);
    tovarLayout->insertWidget(0, method);
    connect(method, &reports::TRadioGroup::Clicked, this, [this] { RunReported([this] { TovarReportListMethodRGClick(); }); });
    // Puts a check box at the top of an existing filter box. The value below it counts only while
    // the box is ticked, and it is kept when the tick is removed.
    const auto filterBox = [this](const char* boxName, const char* checkName, const char* caption) {
        auto* box = findChild<QGroupBox*>(QString::fromLatin1(boxName));
        auto* check = new QCheckBox(QString::fromUtf8(caption), box);
        check->setObjectName(QString::fromLatin1(checkName));
        static_cast<QVBoxLayout*>(box->layout())->insertWidget(0, check);
        // Ticking needs no work of its own, because the box is read when the report is built.
        connect(check, &QCheckBox::toggled, this, [this] { RunReported([] {}); });
        return box;
    };
    filterBox("TovarGrpGB", "TovarGrpFilterCB", "Фільтр по групі товарів");
    filterBox("GroupBox2", "TovarCatFilterCB", "Фільтр по групі категорій");
    filterBox("TovarKindGB", "TovarKindFilterCB", "Фільтр по типу товару");
    auto* offer = new reports::TRadioGroup(QStringLiteral("Включати до звіту"), tovar);
    offer->setObjectName(QStringLiteral("TovarOfferIncludeRG"));
    // The index becomes offerInclude in BuildTovarReport: 0 main documents, 1 both, 2 offers
    // alone.
    offer->SetItems({QStringLiteral("Головні документи"), QStringLiteral("Головні документи + пропозиції"),
                     QStringLiteral("Пропозиції")});
    offer->SetItemIndex(0);
    // The position is looked up after the method group was inserted at 0, since that moved
    // everything on the page down by one.
    tovarLayout->insertWidget(tovarLayout->indexOf(findChild<QGroupBox*>(QStringLiteral("TovarKindGB"))) + 1, offer);

    QWidget* doc = d->sheets.value(QStringLiteral("TSDoc"));
    auto* cross = new reports::TRadioGroup(QStringLiteral("Поле для шахматної відомості"), doc);
    cross->setObjectName(QStringLiteral("DocTovarMethodRG"));
    // Indices 0 and 1 belong to documents, 2 and 3 to projects; an even index shows quantity and
    // an odd one the total. BuildDocTovarCrossReport relies on both rules.
    cross->SetItems({QStringLiteral("Документ - Кількість"), QStringLiteral("Документ - Всього"),
                     QStringLiteral("Проекти - Кількість"), QStringLiteral("Проекти - Всього")});
    cross->SetItemIndex(0);
    static_cast<QVBoxLayout*>(doc->layout())->insertWidget(0, cross);
    connect(cross, &reports::TRadioGroup::Clicked, this, [this] { RunReported([this] { UpdateFilterPanels(); }); });
    connect(d->docTovarSourceRG, &reports::TRadioGroup::Clicked, this,
            [this] { RunReported([this] { RefreshTemplateList(); }); });

    // The inner lambda copies run, because the action may be triggered long after this method has
    // returned.
    const auto connectFamily = [this](const char* sheet, std::function<void()> run) {
        QAction* a = d->familyActions.value(QString::fromLatin1(sheet));
        core::SetActionExecute(a, [this, run] { RunReported(run); });
    };
    connectFamily("TSTovar", [this] { TovarReportTemplateActionExecute(); });
    connectFamily("TSDoc", [this] { DocReportTemplateActionExecute(); });
    connectFamily("TSForma", [this] { FormaReportTemplateActionExecute(); });
}

void TReportsForm::TovarReportListMethodRGClick()
{
    // The kind and inclusion filters belong to the statement methods, not to FIFO.
    const bool statement = OptionIndex(QStringLiteral("TovarReportListMethodRG")) < 5;
    if (auto* kind = findChild<QGroupBox*>(QStringLiteral("TovarKindGB"))) kind->setVisible(statement);
    if (auto* offer = findChild<reports::TRadioGroup*>(QStringLiteral("TovarOfferIncludeRG"))) offer->setVisible(statement);
    // A restored report lays out its panels once, after all its settings.
    if (!d->restoring) UpdateFilterPanels();
}

// Sets the window up as if the user had made the choices, and does not run the report. The steps
// depend on one another: first the family page, then the method, the document kind and the goods
// kind, and last the template, whose list is refreshed once the other choices are in place.
void TReportsForm::ApplyStockPreset(const QString& caption)
{
    const PresetDef* preset = nullptr;
    for (const PresetDef& p : kStockPresets)
        if (caption == QString::fromUtf8(p.caption)) preset = &p;
    // An unknown caption leaves the window as it was.
    if (!preset) return;
    ShowReportFamily(QStringLiteral("TSTovar"));
    // The handler is called by hand below, so the panels follow the new method without relying on
    // SetItemIndex to send a click.
    findChild<reports::TRadioGroup*>(QStringLiteral("TovarReportListMethodRG"))->SetItemIndex(preset->method);
    d->docTovarSourceRG->SetItemIndex(0);
    TovarReportListMethodRGClick();
    const int at = d->mainDocCB->findText(core::TableCaption(L(preset->table)));
    // If the combo does not offer this kind, the current choice stays, since index -1 would clear
    // it. The change handler runs in both cases.
    if (at >= 0) d->mainDocCB->setCurrentIndex(at);
    MainDocCBChange();
    auto* kindFilter = findChild<QCheckBox*>(QStringLiteral("TovarKindFilterCB"));
    // The record may already be in edit, for instance through a bound control, so edit() is called
    // from Browse alone.
    if (d->ri->state() == data::MemDataSet::State::Browse) d->ri->edit();
    // A preset without a kind clears the old value, so that a kind from an earlier choice does not
    // come back when the filter is ticked again.
    d->ri->setValue(QStringLiteral("TovarKind"), preset->kind ? L(preset->kind) : QString());
    d->ri->post();
    kindFilter->setChecked(preset->kind != nullptr);
    RefreshTemplateList();
    int templateKey = 0;
    if (preset->template_) {
        // Looks for a template by file name among those with SH_IS_DEF=0 and SH_PERIOD_ID=0. If
        // there is none the key is 0, and the preset goes on without a template.
        templateKey = D1->LookupField(QStringLiteral("SHABLON"),
                                      {QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_PERIOD_ID"),
                                       QStringLiteral("SH_FILENAME")},
                                      {0, 0, QString::fromUtf8(preset->template_)}, QStringLiteral("SH_KEY_ID"), true)
                          .toInt();
    }
    if (d->ri->state() == data::MemDataSet::State::Browse) d->ri->edit();
    d->ri->setValue(QStringLiteral("ShablonId"), templateKey);
    d->ri->post();
    // Both conditions matter: ticking with key 0 would ask for a template that was not found, and
    // a disabled box means that the present choice takes no template.
    d->useShablonCB->setChecked(templateKey != 0 && d->useShablonCB->isEnabled());
}

// --- goods reports ---------------------------------------------------------------------------

void TReportsForm::TovarReportTemplateActionExecute()
{
    // Collects the choices and hands them to one of two builders. RunBuilder runs the lambda
    // during this call, which is why capturing by reference is enough.
    RunBuilder([&] {
        const QDate from = DateOfEdit(d->date1), to = DateOfEdit(d->date2);
        const int method = OptionIndex(QStringLiteral("TovarReportListMethodRG"));
        const QString firms = SelectedMyFirmValues(QStringLiteral("M_KEY_ID"));
        // The FIFO builder gets the firms, the dates and the template; the group, kind, type,
        // state and user filters do not reach it.
        if (method == 5 || method == 6) {
            reports::BuildTovarFifoReport(method == 5 ? reports::kFifoMovement : reports::kFifoSales, stockreports::keyList(firms),
                                          QString(), from, to, QString(), d->settings, TemplateIdIfUsed());
            return;
        }
        // A control that does not exist counts as not ticked.
        const auto on = [this](const char* name) {
            auto* b = findChild<QAbstractButton*>(QString::fromLatin1(name));
            return b && b->isChecked();
        };
        // The result multiplies the stored key: state 7 gives 7*1=7 with the button down and 7*0=0
        // with it up, and 0 means no filter.
        const auto down = [](QToolButton* b) { return b->isChecked() ? 1 : 0; };
        const QString kind = d->ri->asString(QStringLiteral("TovarKind"));
        // The 1 asks for the full run with export. The end date goes before the start date, and
        // "0" as kind code turns the kind filter off, so a ticked filter with no kind chosen does
        // the same.
        BuildTovarReport(D1->RQ1(), 1, TemplateIdIfUsed(), QString(), firms,
                         on("TovarCatFilterCB") ? d->ri->asInteger(QStringLiteral("TovarCatGrpId")) : 0,
                         on("TovarGrpFilterCB") ? d->ri->asInteger(QStringLiteral("TovarGrpId")) : 0,
                         d->ri->asInteger(QStringLiteral("DocMasterUser")) * down(d->docUserSB),
                         d->ri->asInteger(QStringLiteral("DocState")) * down(d->docStateSB),
                         d->ri->asInteger(QStringLiteral("DocType")) * down(d->docTypeSB),
                         OptionIndex(QStringLiteral("TovarOfferIncludeRG")), to, from,
                         on("TovarKindFilterCB") && !kind.isEmpty() ? kind : QStringLiteral("0"),
                         OptionIndex(QStringLiteral("DocTovarSourceRG")), method,
                         core::TableByCaption(d->mainDocCB->currentText()));
    });
}

// Builds the goods statement and works in two ways. With open equal to 1 it runs the statement and
// exports the rows or fills a template. With any other value it stops after setting the two dates,
// and the caller gets a closed query to change or to open itself. perDocument turns the joins
// round so that reading starts at one document; documentLink then names the link table, under the
// alias TSL, from which the documents are reached.
void TReportsForm::BuildTovarReport(db::Query& dataSet, int open, int shablonId, const QString& extraCondition,
                                    const QString& myFirmKeys, int catGrpId, int grpId, int masterUser, int docState,
                                    int docType, int offerInclude, const QDate& dateTo, const QDate& dateFrom,
                                    const QString& kindCode, int source, int method, const QString& table,
                                    bool perDocument, const QString& documentLink)
{
    const GoodsTable* t = goodsTableOf(table);
    if (!t) throw VedError(QStringLiteral("Не заданий товар для звіту"));
    // RATE is filled for method 2 alone, the one method that divides by the rate.
    const QString T = L(t->table), KEY = L(t->key), DDATE = L(t->date), NUMBER = L(t->number),
                  RATE = method == 2 ? QStringLiteral("D.") + L(t->rate) : QString();
    const bool hasRate = QLatin1String(t->rate) != QLatin1String("1");
    // A constant must stay bare, since D.0 is not SQL; a column name gets the document's alias.
    const auto col = [](const char* c) {
        const QString s = L(c);
        return s == QLatin1String("0") ? s : QStringLiteral("D.") + s;
    };
    // The condition reads offer column = offerValue. For 1 the column is compared with itself,
    // which lets main documents and offers through. For a table without offers the column is the
    // constant 0, so 0=0 holds for choices 0 and 1, while 0=-1 under choice 2 leaves no rows.
    const QString offerValue = offerInclude == 1 ? col(t->offer) : offerInclude == 2 ? QStringLiteral("-1") : QStringLiteral("0");

    // The money of the totals at the document's rate.
    const auto money = [&](const QString& expr) {
        // The expression is bracketed so that all of it is divided: a line of 8000 in a document
        // with rate 40 adds 200 to the sum. Without a rate column it stays unchanged.
        return method == 2 && hasRate ? QStringLiteral("(") + expr + QStringLiteral(") / ") + RATE : expr;
    };
    QString select, groupBy, orderBy;
    // Shared by methods 1 to 4, so their sums have the same names. The quantity is not money and
    // is not divided.
    const QString sums = QStringLiteral("SUM(") + money(QStringLiteral("TT.TT_TOTAL")) + QStringLiteral(") as TT_TOTAL,  SUM(") +
                         money(QStringLiteral("TT.TT_TOTAL_NET")) + QStringLiteral(") as TT_TOTAL_NET,  SUM(") +
                         money(QStringLiteral("TT.TT_VAT")) + QStringLiteral(") as TT_VAT,  SUM(") +
                         money(QStringLiteral("TT.TT_NR")) + QStringLiteral(") as TT_NR,  SUM(TT.TT_NUMBER) as TT_NUMBER ");
    switch (method) {
    case 0:
        // D.* gives the number and date under names that differ by table; DN, DD and DF give them
        // fixed names that do not depend on the kind.
        select = QStringLiteral("SELECT TT.* , D.*, PK.*, F.*, MF.*, SH.* , O.* , D.") + NUMBER +
                 QStringLiteral(" AS DN, D.") + DDATE + QStringLiteral(" AS DD, F.F_SNAME AS DF");
        // BuildDocTovarCrossReport searches the finished statement for this exact text, leading
        // blank included, to put its own order in place. Change both together, or its replacement
        // silently does nothing.
        orderBy = QStringLiteral(" ORDER BY TT_SNAME COLLATE WIN1251_UA");
        break;
    case 1:
    case 2:
        // Two items with the same short name stay apart, since the goods key is in the grouping.
        // The purchase price is multiplied by the quantity line by line, before the sum.
        select = QStringLiteral("SELECT TT.TT_SNAME, TT.TT_LNAME, TT.TT_TOVAR_ID,  SUM(") +
                 money(QStringLiteral("TT.TT_INPRICE * TT.TT_NUMBER")) + QStringLiteral(") as TT_INPRICETT_NUMBER,  ") +
                 sums;
        groupBy = QStringLiteral(" GROUP BY TT.TT_SNAME, TT.TT_LNAME, TT.TT_TOVAR_ID");
        orderBy = QStringLiteral(" ORDER BY TT_SNAME COLLATE WIN1251_UA");
        break;
    case 3:
        // The sum of price times quantity takes the name TT_INPRICE here, and the export below
        // reads it under that name as the cost.
        select = QStringLiteral("SELECT TT.TT_SNAME, TT.TT_TOVAR_ID, F.F_SNAME,  SUM(TT.TT_INPRICE * TT.TT_NUMBER) as "
                                "TT_INPRICE,  ") +
                 sums;
        groupBy = QStringLiteral(" GROUP BY TT.TT_SNAME, TT.TT_TOVAR_ID, F.F_SNAME");
        // The goods name leads the order, so the rows of one item stand together as the export's
        // group needs. Method 4 does the same with the firm first.
        orderBy = QStringLiteral(" ORDER BY TT_SNAME COLLATE WIN1251_UA, F_SNAME COLLATE WIN1251_UA");
        break;
    case 4:
        select = QStringLiteral("SELECT F.F_SNAME, TT.TT_SNAME, TT.TT_TOVAR_ID,  SUM(TT.TT_INPRICE * TT.TT_NUMBER) as "
                                "TT_INPRICE,  ") +
                 sums;
        groupBy = QStringLiteral(" GROUP BY F.F_SNAME, TT.TT_SNAME, TT.TT_TOVAR_ID");
        orderBy = QStringLiteral(" ORDER BY F_SNAME COLLATE WIN1251_UA, TT_SNAME COLLATE WIN1251_UA");
        break;
    default:
        // The FIFO methods never get here from the goods page, because they are sent to their own
        // builder first.
        throw ProgramError(QStringLiteral("Помилка програми. Невідомий метод звіту по товарах"));
    }

    // The text goes straight into the IN list, so it is rebuilt from parsed numbers; another text
    // throws before a statement exists.
    const QString firms = stockreports::keyList(myFirmKeys);
    // The offer and the project of a document are found by the document's own link; the
    // index of the masters' table, holding every offer's or project's link, stays unused
    // ("||''"), or each line would read all of them. A document linked twice (or to two
    // projects) takes the first by key, rather than stopping the report.
    const QString links =
        QStringLiteral(" LEFT JOIN OFFER O ON (O.OF_KEY_ID = (SELECT MIN(TS_MASTER_ID) FROM TBL_SLAVE TSO WHERE "
                       "TSO.TS_MASTER_TABLE||''='OFFER' AND TSO.TS_SLAVE_TABLE=") +
        stockreports::quoted(T) + QStringLiteral(" AND TSO.TS_SLAVE_ID=D.") + KEY +
        QStringLiteral(")) LEFT JOIN PROEKT PK ON (PK.PK_KEY_ID = (SELECT MIN(TS_MASTER_ID) FROM TBL_SLAVE TSPK WHERE "
                       "TSPK.TS_MASTER_TABLE||''='PROEKT' AND TSPK.TS_SLAVE_TABLE=") +
        stockreports::quoted(T) + QStringLiteral(" AND TSPK.TS_SLAVE_ID=D.") + KEY + QStringLiteral("))");
    // The template's row is joined by its constant key, so each row carries the template's columns
    // in SH.*. With key 0 and no such template those columns are NULL, and the left join loses no
    // rows.
    const QString firmJoins = QStringLiteral(" LEFT JOIN FIRM F ON (F.F_KEY_ID=D.") + L(t->firm) +
                              QStringLiteral(") LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=D.") + L(t->myFirm) +
                              QStringLiteral(") LEFT JOIN SHABLON SH ON (SH.SH_KEY_ID=") + QString::number(shablonId) +
                              QStringLiteral(")");
    QString from;
    const QString orderChain =
        QStringLiteral(" LEFT JOIN ZAKAZ Z ON (TT.TT_DOC_ID=Z.Z_KEY_ID) AND (TT.TT_DOC_TABLE IN "
                       "('ZAKAZ1','ZAKAZ2','ZAKAZ3','ZAKAZ4','ZAKAZ5')) LEFT JOIN DOC_TOVAR ZTT ON "
                       "(ZTT.TT_KEY_ID=Z.Z_MASTER_ID) AND (Z.Z_MASTER_TABLE='DOC_TOVAR') LEFT JOIN ");
    if (!perDocument) {
        from = QStringLiteral(" FROM DOC_TOVAR TT ");
        // With source 1 the lines are those of orders, and the chain climbs from them: the order
        // line TT, its order Z, the document line ZTT for which the order was placed, and that
        // line's document D. The joins are left ones, but the conditions on D in WHERE drop a line
        // whose document was not found.
        if (source == 1)
            from += orderChain + T + QStringLiteral(" D ON (ZTT.TT_DOC_ID=D.") + KEY + QStringLiteral(") AND (ZTT.TT_DOC_TABLE=") +
                    stockreports::quoted(T) + QStringLiteral(")");
        else
            from += QStringLiteral(" LEFT JOIN ") + T + QStringLiteral(" D ON (TT.TT_DOC_ID=D.") + KEY +
                    QStringLiteral(") AND (TT.TT_DOC_TABLE=") + stockreports::quoted(T) + QStringLiteral(")");
    } else {
        // Read once per document (or per its master's link), from there: the document by its
        // key, then its lines (or its orders and their lines) by their indexes, in this order
        // whatever the database knows of the tables' sizes; a line of none is no line
        // (below). The indexes of the document's date and own firm, each holding most
        // documents, stay unused ("+0").
        from = QStringLiteral(" FROM ") +
               (documentLink.isEmpty() ? T + QStringLiteral(" D")
                                       : documentLink + QStringLiteral(" LEFT JOIN ") + T + QStringLiteral(" D ON (D.") + KEY +
                                             QStringLiteral("=TSL.TS_SLAVE_ID)"));
        // The same chain as orderChain, walked the other way: from the document to its own lines
        // ZTT, to their orders Z and to the order lines TT. The aliases keep their meaning, so the
        // select, the filters and the grouping fit both forms.
        if (source == 1)
            from += QStringLiteral(" LEFT JOIN DOC_TOVAR ZTT ON (ZTT.TT_DOC_ID=D.") + KEY + QStringLiteral(") AND (ZTT.TT_DOC_TABLE=") +
                    stockreports::quoted(T) +
                    QStringLiteral(") LEFT JOIN ZAKAZ Z ON (Z.Z_MASTER_ID=ZTT.TT_KEY_ID) AND (Z.Z_MASTER_TABLE='DOC_TOVAR') "
                                   "LEFT JOIN DOC_TOVAR TT ON (TT.TT_DOC_ID=Z.Z_KEY_ID) AND (TT.TT_DOC_TABLE IN "
                                   "('ZAKAZ1','ZAKAZ2','ZAKAZ3','ZAKAZ4','ZAKAZ5'))");
        else
            from += QStringLiteral(" LEFT JOIN DOC_TOVAR TT ON (TT.TT_DOC_ID=D.") + KEY + QStringLiteral(") AND (TT.TT_DOC_TABLE=") +
                    stockreports::quoted(T) + QStringLiteral(")");
    }
    // These joins refer to D, so they have to follow the part that brings it in.
    from += links + firmJoins;
    const QString unindexed = perDocument ? QStringLiteral("+0") : QString();
    // The parameter names depend on the table: D_DDATE1 and D_DDATE2 for DOG, S_DDATE1 and
    // S_DDATE2 for SCHET. BuildDocTovarCrossReport forms them by the same rule when it sets them
    // again.
    const QString p1 = DDATE + QStringLiteral("1"), p2 = DDATE + QStringLiteral("2");
    // Type, state and user each follow one pattern. For type 7 it is (D.D_TYPE=7 or 7=0), which
    // keeps that type; for 0 it is (D.D_TYPE=0 or 0=0), which is true for each row. The other
    // conditions require an active document (-1) of the chosen firms within the dates that is
    // neither deleted nor a template.
    QString where = QStringLiteral(" WHERE (D.") + DDATE + unindexed + QStringLiteral(">=:") + p1 +
                    QStringLiteral(") AND (D.") + DDATE + unindexed + QStringLiteral("<=:") + p2 +
                    QStringLiteral(") AND (D.") + L(t->myFirm) + unindexed + QStringLiteral(" IN (") +
                    firms + QStringLiteral(")) AND (D.") + L(t->active) + QStringLiteral("=-1) AND (") + col(t->type) +
                    QStringLiteral("=") + QString::number(docType) + QStringLiteral(" or ") + QString::number(docType) +
                    QStringLiteral("=0) AND (") + col(t->state) + QStringLiteral("=") + QString::number(docState) +
                    QStringLiteral(" or ") + QString::number(docState) + QStringLiteral("=0) AND (") + col(t->masterUser) +
                    QStringLiteral("=") + QString::number(masterUser) + QStringLiteral(" or ") +
                    QString::number(masterUser) + QStringLiteral("=0) AND (") + col(t->offer) + QStringLiteral("=") +
                    offerValue + QStringLiteral(") AND (D.") + L(t->deleted) + QStringLiteral("=0) AND (D.") +
                    L(t->isTemplate) + QStringLiteral("=0)");
    // The left joins give a document without goods one row of NULLs, which would otherwise become
    // an empty goods item in the totals.
    if (perDocument) where += QStringLiteral(" AND (TT.TT_KEY_ID IS NOT NULL)");
    // "0" is the sign for no filter and is compared as text, because kinds are codes such as
    // msp_112.
    if (kindCode != QLatin1String("0")) where += QStringLiteral(" AND (TT.TT_KIND=") + stockreports::quoted(kindCode) + QStringLiteral(")");
    // A goods group keeps its goods and those of its subgroups; a category group the lines
    // of its categories.
    if (grpId != 0)
        where += QStringLiteral(" AND (TT.TT_TOVAR_ID IN (SELECT TG.TG_MASTER_ID FROM TBL_GRP TG  WHERE (TG.TG_GRP_ID IN "
                                "( SELECT S_ID FROM GET_GRPS(") +
                 QString::number(grpId) + QStringLiteral(")))  AND (TG.TG_MASTER_TABLE='TOVAR')))");
    // The subselect has the same shape as the one for goods groups, but compares the line's
    // TT_CAT_ID and takes the members recorded for TOVAR_CAT. With both groups chosen, a line has
    // to pass both.
    if (catGrpId != 0)
        where += QStringLiteral(" AND (TT.TT_CAT_ID IN (SELECT TG.TG_MASTER_ID FROM TBL_GRP TG  WHERE (TG.TG_GRP_ID IN "
                                "( SELECT S_ID FROM GET_GRPS(") +
                 QString::number(catGrpId) + QStringLiteral(")))  AND (TG.TG_MASTER_TABLE='TOVAR_CAT')))");
    where += extraCondition;
    // extraCondition stands at the end of WHERE and before GROUP BY, so it must begin with its own
    // AND and may use the aliases of the joins, TSL among them when documentLink is given.
    const QString sql = select + from + where + groupBy + orderBy;

    // Closes the query on any exit of a full run, a thrown AbortError included. In the other mode
    // the flag is off, because the query then belongs to the caller.
    struct CloseAfter {
        db::Query& q;
        bool on;
        ~CloseAfter()
        {
            if (on) q.close();
        }
    } closeAfter{dataSet, open == 1};
    D1->ResetQuery(dataSet);
    dataSet.setSql(sql);
    dataSet.prepare();
    dataSet.setParam(p1, QDateTime(dateFrom, QTime(0, 0)));
    dataSet.setParam(p2, QDateTime(dateTo, QTime(0, 0)));
    // The query is left prepared but closed. Parameters that came in with extraCondition have no
    // value yet, and the caller must set them before opening.
    if (open != 1) return;

    // At a rate: a document without one stops the report with its name.
    if (method == 2 && hasRate) {
        // Runs the same joins and conditions and adds the test for a NULL or zero rate, so it
        // looks at exactly the lines the report would sum. Zero would fail the division, while
        // NULL would quietly leave the line out of the sums. One document is enough for the
        // message.
        auto check = D1->NewQuery();
        check->setSql(QStringLiteral("SELECT FIRST 1 D.") + NUMBER + QStringLiteral(" AS DN, D.") + DDATE +
                      QStringLiteral(" AS DD") + from + where + QStringLiteral(" AND ((") + RATE +
                      QStringLiteral(" IS NULL) OR (") + RATE + QStringLiteral("=0))"));
        check->setParam(p1, QDateTime(dateFrom, QTime(0, 0)));
        check->setParam(p2, QDateTime(dateTo, QTime(0, 0)));
        check->open();
        if (!check->isEmpty()) {
            core::messageDlg(QStringLiteral("У документа \"") + core::TableCaption(T) + QStringLiteral(" №") +
                                 check->field(QStringLiteral("DN")).asString() + QStringLiteral(" від ") +
                                 core::ShortDateText(check->field(QStringLiteral("DD")).asDate()) +
                                 QStringLiteral("\" не вказано курс: звіт за курсом скласти неможливо."),
                             core::MsgKind::Error, core::mbOK);
            throw AbortError();
        }
    }

    dataSet.open();
    // Reading to the end makes fetchedCount, used below for the number of rows, the full count.
    dataSet.fetchAll();
    if (dataSet.isEmpty()) stockreports::reportIsEmpty();
    // With a template the workbook layout below is not used. The query stays open while the
    // template runs, since its rows are the template's data, and is reset afterwards.
    if (shablonId != 0) {
        // An office template gets the rows' key where the rows are lines of documents.
        RunReportTemplate(shablonId, method == 0 ? KEY : QString());
        D1->ResetQuery(dataSet);
        return;
    }
    reports::ExcelExportArgs a;
    const auto s = reports::keCellString;
    const auto f = reports::keCellFloat;
    a.Title = core::TableCaption(QStringLiteral("TOVAR")) + QLatin1Char('_') + core::TableCaption(T);
    // MiddleFields, MiddleCaptions and Formats go by position, 15 entries each. A column added to
    // one has to be added to the others at the same place.
    if (method == 0) {
        a.MiddleFields = {QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"), QStringLiteral("TT_UNIT"),
                          QStringLiteral("TT_NUMBER"), QStringLiteral("TT_INPRICE"), QStringLiteral("TT_PRICE"),
                          QStringLiteral("TT_TOTAL"), QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"),
                          QStringLiteral("TT_NR"), QStringLiteral("TT_RECEIVED_DDATE"), QStringLiteral("TT_P_FULL"),
                          NUMBER, DDATE, QStringLiteral("F_SNAME")};
        for (const QString& field : a.MiddleFields) a.MiddleCaptions << core::ColumnTitle(field);
        a.Formats = {s, s, s, f, f, f, f, f, f, f, reports::keCellDate, s, s, reports::keCellDate, s};
    } else if (method == 1 || method == 2) {
        // The captions are written out because TT_INPRICETT_NUMBER is a name made in the statement
        // and not a column of a table. Formats has eight entries, one for each field.
        a.MiddleFields = {QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"), QStringLiteral("TT_INPRICETT_NUMBER"),
                          QStringLiteral("TT_TOTAL"), QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"),
                          QStringLiteral("TT_NR"), QStringLiteral("TT_NUMBER")};
        a.MiddleCaptions = {QStringLiteral("Коротка назва"), QStringLiteral("Повна назва"), QStringLiteral("Собівартість"),
                            QStringLiteral("Всього з ПДВ"), QStringLiteral("Всього без ПДВ"), QStringLiteral("ПДВ"),
                            QStringLiteral("ПзР"), QStringLiteral("Кількість")};
        a.Formats = {s, s, f, f, f, f, f, f};
    } else {
        // Methods 3 and 4 share one layout with the roles exchanged: for 3 the item is the group
        // and the firms are its rows, for 4 the firm is the group and the items are its rows. The
        // group must be the field that leads the statement's ORDER BY.
        const bool goodsFirst = method == 3;
        a.GroupFields = {goodsFirst ? QStringLiteral("TT_SNAME") : QStringLiteral("F_SNAME")};
        a.GroupCaptions = {goodsFirst ? QStringLiteral("Товар") : QStringLiteral("Фірма")};
        a.MiddleFields = {goodsFirst ? QStringLiteral("F_SNAME") : QStringLiteral("TT_SNAME")};
        a.MiddleCaptions = {goodsFirst ? QStringLiteral("Фірма") : QStringLiteral("Товар")};
        a.ValueFields = {QStringLiteral("TT_INPRICE"), QStringLiteral("TT_TOTAL"), QStringLiteral("TT_TOTAL_NET"),
                         QStringLiteral("TT_VAT"), QStringLiteral("TT_NUMBER")};
        a.ValueCaptions = {QStringLiteral("Собівартість"), QStringLiteral("Всього з ПДВ"), QStringLiteral("Всього без ПДВ"),
                           QStringLiteral("ПДВ"), QStringLiteral("Кількість")};
        // Formats and Totals run over the group, the middle field and the five values, in that
        // order: 1+1+5=7 entries each.
        a.Formats = {s, s, f, f, f, f, f};
        // The sums add up; the quantity over the rows of one goods item.
        using reports::ColumnTotal;
        a.Totals = {ColumnTotal::None, ColumnTotal::None, ColumnTotal::Sum, ColumnTotal::Sum, ColumnTotal::Sum,
                    ColumnTotal::Sum, ColumnTotal::Quantity};
        // Tells the Quantity total which item a row belongs to, since quantities of different
        // goods do not add up. Both grouped selects carry this field.
        a.GoodsField = QStringLiteral("TT_TOVAR_ID");
    }
    a.FileName = core::TableCaption(QStringLiteral("TOVAR")) + QLatin1Char('_') +
                 core::ProgramToday().toString(QStringLiteral("yyyy_MM_dd"));
    a.PeriodFrom = core::ShortDateText(dateFrom);
    a.PeriodTo = core::ShortDateText(dateTo);
    a.PostsCount = QString::number(dataSet.fetchedCount());
    a.Settings = &d->settings;
    a.AutoFormatIndex = 37;
    reports::ExportDatasetToExcel(dataSet, a);
    D1->ResetQuery(dataSet);
}

// Picks the engine by the kind of template. The key field matters to the print dialog's way alone
// and is dropped for the other.
void TReportsForm::RunReportTemplate(int shablonId, const QString& keyField)
{
    if (D1->IsFastReportTemplate(shablonId)) RunFastReport(shablonId);
    else RunThroughPrintDialog(shablonId, keyField);
}

// --- documents against their goods --------------------------------------------------------------

void TReportsForm::DocReportTemplateActionExecute()
{
    // Here the dates go in as from, to, the reverse of what BuildTovarReport expects.
    RunBuilder([&] {
        const QDate from = DateOfEdit(d->date1), to = DateOfEdit(d->date2);
        const auto down = [](QToolButton* b) { return b->isChecked() ? 1 : 0; };
        BuildDocTovarCrossReport(core::TableByCaption(d->mainDocCB->currentText()),
                                 core::TableByCaption(d->slaveDocCB->currentText()),
                                 SelectedMyFirmValues(QStringLiteral("M_KEY_ID")),
                                 d->ri->asInteger(QStringLiteral("DocMasterUser")) * down(d->docUserSB),
                                 d->ri->asInteger(QStringLiteral("DocState")) * down(d->docStateSB),
                                 d->ri->asInteger(QStringLiteral("DocType")) * down(d->docTypeSB), from, to,
                                 OptionIndex(QStringLiteral("DocTovarMethodRG")),
                                 OptionIndex(QStringLiteral("DocTovarSourceRG")), TemplateIdIfUsed());
    });
}

// Shows documents or projects as rows and goods as columns. RQ1 holds the rows and RQ2 the goods
// of the current row, asked again by key whenever the row changes. A template of the FastReport
// kind takes a different way and gets one flat set of goods lines instead.
void TReportsForm::BuildDocTovarCrossReport(const QString& mainTable, const QString& slaveTable,
                                            const QString& myFirmKeys, int masterUser, int docState, int docType,
                                            const QDate& dateFrom, const QDate& dateTo, int crossField,
                                            int goodsSource, int shablonId)
{
    const bool project = mainTable == QLatin1String("PROEKT");
    if (!project && mainTable != QLatin1String("DOG") && mainTable != QLatin1String("SCHET"))
        throw VedError(QStringLiteral("Не реалізовано ще!"));
    // Fields 0 and 1 need a document and 2 and 3 a project. DOG with field 2 gives false == false
    // and stops, PROEKT with field 0 gives true == true and stops, and DOG with field 0 goes on.
    if ((crossField <= 1) == project) throw VedError(QStringLiteral("Не реалізовано ще!"));
    const QString firms = stockreports::keyList(myFirmKeys);
    const QString mainKey = core::TableKeyColumn(mainTable);
    // For a project the goods come from the documents of the second combo's kind, so that kind is
    // the one checked and named in the titles.
    const QString goodsTable = project ? slaveTable : mainTable;
    if (!goodsTableOf(goodsTable)) throw VedError(QStringLiteral("Не заданий товар для звіту"));
    db::Query& rq1 = D1->RQ1();
    db::Query& rq2 = D1->RQ2();
    // A handler from an earlier report would react to the new rows of RQ1 by opening RQ2 with an
    // old key, so it goes before the reset.
    RemoveScrollHandler();
    D1->ResetQuery(rq1);
    if (shablonId != 0 && D1->IsFastReportTemplate(shablonId)) {
        // The engine's template reads one dataset: the goods lines of the documents, each with
        // its document, newest document first.
        const GoodsTable* t = goodsTableOf(goodsTable);
        if (!t) throw VedError(QStringLiteral("Не заданий товар для звіту"));
        // The 0 after the query asks for the statement alone. For a project the chosen type, state
        // and user describe the project, so zeros keep them from being applied to its documents.
        BuildTovarReport(rq1, 0, shablonId, QString(), firms, 0, 0, project ? 0 : masterUser,
                         project ? 0 : docState, project ? 0 : docType, 0, dateTo, dateFrom, QStringLiteral("0"),
                         goodsSource, 0, goodsTable);
        const QString p1 = L(t->date) + QStringLiteral("1"), p2 = L(t->date) + QStringLiteral("2");
        QString sql = rq1.sql();
        // Ordering by document first keeps the lines of one document together. DD and DN are names
        // given by the select of method 0, and TT_KEY_ID settles ties between goods of the same
        // name.
        sql.replace(QStringLiteral(" ORDER BY TT_SNAME COLLATE WIN1251_UA"), QStringLiteral(" ORDER BY DD DESC, DN, TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID"));
        // The statement's text was copied above, because the reset clears the query. The dates set
        // by BuildTovarReport belong to the old text and are set again below.
        D1->ResetQuery(rq1);
        struct CloseAfter {
            db::Query& q;
            ~CloseAfter() { D1->ResetQuery(q); }
        } closeAfter{rq1};
        rq1.setSql(sql);
        rq1.setParam(p1, QDateTime(dateFrom, QTime(0, 0)));
        rq1.setParam(p2, QDateTime(dateTo, QTime(0, 0)));
        rq1.open();
        rq1.fetchAll();
        if (rq1.isEmpty()) stockreports::reportIsEmpty();
        RunFastReport(shablonId, core::TableCaption(goodsTable));
        return;
    }
    // 1 to 3.
    PrepareCrossGoods(rq2, mainTable, slaveTable, firms, goodsSource);

    // 4. The master rows: the documents of the own firms dated in the window's range.
    QString sql;
    QStringList rowFields;
    // The even choices show quantities and the odd ones totals; both names are sums in the
    // statement of method 1 that RQ2 holds.
    const QString value = crossField == 0 || crossField == 2 ? QStringLiteral("TT_NUMBER") : QStringLiteral("TT_TOTAL");
    if (!project) {
        // The three texts save writing the statement twice. For DOG, p is D_, a is D and c is
        // D.D_, so c + F_ID reads D.D_F_ID; for SCHET the same place reads S.S_F_ID.
        const QString p = mainTable == QLatin1String("DOG") ? QStringLiteral("D_") : QStringLiteral("S_");
        const QString a = mainTable == QLatin1String("DOG") ? QStringLiteral("D") : QStringLiteral("S");
        const QString c = a + QLatin1Char('.') + p;
        sql = QStringLiteral("SELECT ") + a + QStringLiteral(".*, F.F_SNAME, PK.PK_NUMBER, PK.PK_KEY_ID, Z.Z_SNAME, "
                                                             "Z.Z_NUMBER, Z.Z_TOTAL FROM ") +
              mainTable + QLatin1Char(' ') + a + QStringLiteral(" JOIN FIRM_VIEW F ON (F.F_KEY_ID=") + c +
              QStringLiteral("F_ID) JOIN MY_FIRM MF ON (MF.M_KEY_ID=") + c +
              QStringLiteral("MF_ID) JOIN PERIOD PD ON (PD.PD_KEY_ID=MF.M_PERIOD_ID) LEFT JOIN TBL_SLAVE TSP ON "
                             "(TSP.TS_SLAVE_ID=") +
              c + QStringLiteral("KEY_ID AND TSP.TS_MASTER_TABLE||''='PROEKT' AND TSP.TS_SLAVE_TABLE=") + stockreports::quoted(mainTable) +
              QStringLiteral(") LEFT JOIN PROEKT PK ON (PK.PK_KEY_ID=TSP.TS_MASTER_ID) LEFT JOIN DOC_TOVAR DTZ ON "
                             "(DTZ.TT_DOC_ID=") +
              c + QStringLiteral("KEY_ID AND DTZ.TT_DOC_TABLE=") + stockreports::quoted(mainTable) +
              QStringLiteral(" AND DTZ.TT_IS_ZAKAZ=-1) LEFT JOIN ZAKAZ Z ON (Z.Z_MASTER_ID=DTZ.TT_KEY_ID AND "
                             "Z.Z_MASTER_TABLE='DOC_TOVAR') WHERE (") +
              c + QStringLiteral("MF_ID IN (") + firms + QStringLiteral(")) AND (") + c + QStringLiteral("DDATE>=:DATE1) AND (") +
              c + QStringLiteral("DDATE<=:DATE2) AND ((") + c + QStringLiteral("TYPE=") + QString::number(docType) +
              QStringLiteral(") OR (") + QString::number(docType) + QStringLiteral("=0)) AND ((") + c +
              QStringLiteral("STATE=") + QString::number(docState) + QStringLiteral(") OR (") + QString::number(docState) +
              QStringLiteral("=0)) AND ((") + c + QStringLiteral("MASTER_USER=") + QString::number(masterUser) +
              QStringLiteral(") OR (") + QString::number(masterUser) + QStringLiteral("=0)) AND (") + c +
              QStringLiteral("IS_TEMPLATE=0) AND (") + c + QStringLiteral("IS_DELETED=0) AND (") + c +
              QStringLiteral("IS_OFFER=0) ORDER BY ") + p + QStringLiteral("DDATE DESC, ") + p + QStringLiteral("KEY_ID DESC");
        // These name columns of the statement above and stand to the left of the matrix. The
        // order's column follows the chosen value: its number for quantity, its total for money.
        rowFields = {QStringLiteral("PK_NUMBER"), p + QStringLiteral("NUMBER"), p + QStringLiteral("DDATE"),
                     QStringLiteral("Z_SNAME"), crossField == 0 ? QStringLiteral("Z_NUMBER") : QStringLiteral("Z_TOTAL"),
                     QStringLiteral("F_SNAME")};
    } else {
        // Every project of the current period (the own firms choose only the documents' goods).
        sql = QStringLiteral("SELECT PK.*, F.F_SNAME FROM PROEKT PK JOIN FIRM_VIEW F ON (F.F_KEY_ID=PK.PK_F_ID) JOIN "
                             "MY_FIRM MF ON (MF.M_KEY_ID=PK.PK_MF_ID) JOIN PERIOD PD ON (PD.PD_KEY_ID=MF.M_PERIOD_ID) "
                             "WHERE (MF.M_PERIOD_ID=") +
              QString::number(d->settings.intValue(QStringLiteral("PD_KEY_ID"), 0)) +
              QStringLiteral(") AND (PK.PK_DDATE>=:DATE1) AND (PK.PK_DDATE<=:DATE2) AND ((PK.PK_TYPE=") +
              QString::number(docType) + QStringLiteral(") OR (") + QString::number(docType) +
              QStringLiteral("=0)) AND ((PK.PK_STATE=") + QString::number(docState) + QStringLiteral(") OR (") +
              QString::number(docState) + QStringLiteral("=0)) AND ((PK.PK_MASTER_USER=") + QString::number(masterUser) +
              QStringLiteral(") OR (") + QString::number(masterUser) +
              QStringLiteral("=0)) AND (PK.PK_IS_DELETED=0) AND (PK.PK_IS_TEMPLATE=0) ORDER BY PK_DDATE DESC, PK_KEY_ID "
                             "DESC");
        rowFields = {QStringLiteral("PK_NUMBER"), QStringLiteral("PK_DDATE"), QStringLiteral("F_SNAME")};
    }
    rq1.setSql(sql);
    // DATE1 and DATE2 limit the rows. The goods in RQ2 have a much wider range of their own, so
    // the window's dates are applied here alone.
    rq1.setParam(QStringLiteral("DATE1"), QDateTime(dateFrom, QTime(0, 0)));
    rq1.setParam(QStringLiteral("DATE2"), QDateTime(dateTo, QTime(0, 0)));
    // 5. RQ2 follows RQ1 while this report runs, and no longer.
    struct Scope {
        // Declared before RQ1 is opened, so a failing open is cleaned up as well. The handler has
        // to go first, or resetting RQ1 could still reach RQ2 through it.
        TReportsForm* form;
        ~Scope()
        {
            form->RemoveScrollHandler();
            D1->ResetQuery(D1->RQ2());
            D1->ResetQuery(D1->RQ1());
        }
    } scope{this};
    rq1.open();
    rq1.fetchAll();
    // 6.
    if (rq1.isEmpty()) stockreports::reportIsEmpty();
    // Installed after fetchAll, so that reading the rows does not open the goods query once for
    // each of them. mainKey is copied into the lambda, because the handler is stored beyond this
    // statement.
    InstallScrollHandler([mainKey](db::Query& master) {
        db::Query& goods = D1->RQ2();
        goods.close();
        // With no current row the key is NULL; a comparison with NULL is never true, so the goods
        // come out empty and those of the last row do not remain.
        goods.setParam(mainKey, master.isEmpty() || master.eof() ? QVariant() : master.field(mainKey).asVariant());
        goods.open();
    });
    if (shablonId != 0 && D1->IsFastReportTemplate(shablonId)) {
        rq1.first();
        rq2.close();
        rq2.setParam(mainKey, rq1.field(mainKey).asVariant());
        rq2.open();
        RunFastReport(shablonId, core::TableCaption(goodsTable));
        return;
    }
    // 7. The matrix.
    QStringList captions;
    // One title per row field, in the same order, as the export pairs the two lists.
    for (const QString& f : rowFields) captions << core::ColumnTitle(f);
    // The row source must outlive the export, which is given a reference to it. The detail source
    // pairs it with RQ2, whose parameter has the name of the master's key column.
    auto master = reports::RowsOf(rq1);
    reports::ExportCrossTabToExcel(*master, reports::DetailByParams(*master, rq2), core::TableCaption(goodsTable),
                                   captions, rowFields, QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_SNAME"), value,
                                   core::TableCaption(goodsTable), &d->settings);
}

// Gives the query a statement for the goods of one master row and returns the table the goods are
// read from. The query comes back closed, with the master's key parameter still without a value;
// the scroll handler sets it for each row.
QString TReportsForm::PrepareCrossGoods(db::Query& goods, const QString& mainTable, const QString& slaveTable,
                                       const QString& myFirmKeys, int goodsSource)
{
    const bool project = mainTable == QLatin1String("PROEKT");
    const QString mainKey = core::TableKeyColumn(mainTable);
    // 1, 2. The goods of one row of the master, each reached from the row's own key: the
    // document itself, or the project's links to its documents of the kind.
    QString goodsTable = mainTable, extra, link;
    if (!project) {
        // The parameter is named like the key column, for example D.D_KEY_ID=:D_KEY_ID, so the
        // handler can use one name both to read the master's field and to set the parameter.
        extra = QStringLiteral(" AND (D.") + mainKey + QStringLiteral("=:") + mainKey + QStringLiteral(") ");
    } else {
        goodsTable = slaveTable;
        if (!goodsTableOf(goodsTable)) throw VedError(QStringLiteral("Не заданий товар для звіту"));
        // The project's links by the index of their master (the one of the documents' kind,
        // holding every link to such a document, stays unused: "||''"); a document linked
        // twice counts once.
        link = QStringLiteral("TBL_SLAVE TSL");
        // A table may lack either column. The condition then reads 0=0 and lets each document
        // through.
        const QString tmpl = core::TableTemplateColumn(slaveTable), del = core::TableDeletedColumn(slaveTable);
        const QString offer = slaveTable == QLatin1String("DOG")     ? QStringLiteral("D.D_IS_OFFER")
                              : slaveTable == QLatin1String("SCHET") ? QStringLiteral("D.S_IS_OFFER")
                                                                      : QStringLiteral("0");
        // The NOT EXISTS keeps the link with the lowest key. If links 10 and 14 tie the same
        // document to the same project, 14 finds the earlier 10 and is dropped while 10 stays, so
        // the document's goods are summed once.
        extra = QStringLiteral(" and (TSL.TS_MASTER_TABLE=") + stockreports::quoted(mainTable) +
                QStringLiteral(") AND (TSL.TS_MASTER_ID=:") + mainKey + QStringLiteral(") AND (TSL.TS_SLAVE_TABLE||''=") +
                stockreports::quoted(slaveTable) +
                QStringLiteral(") AND (NOT EXISTS (SELECT 1 FROM TBL_SLAVE TS2 WHERE TS2.TS_MASTER_TABLE=TSL.TS_MASTER_TABLE "
                               "AND TS2.TS_MASTER_ID=TSL.TS_MASTER_ID AND TS2.TS_SLAVE_TABLE||''=TSL.TS_SLAVE_TABLE AND "
                               "TS2.TS_SLAVE_ID+0=TSL.TS_SLAVE_ID AND TS2.TS_KEY_ID+0<TSL.TS_KEY_ID)) AND (") +
                (tmpl.isEmpty() ? QStringLiteral("0") : QStringLiteral("D.") + tmpl) + QStringLiteral("=0)  AND (") +
                (del.isEmpty() ? QStringLiteral("0") : QStringLiteral("D.") + del) + QStringLiteral("=0)  AND (") + offer +
                QStringLiteral("=0) ");
    }
    // 3.
    BuildTovarReport(goods, 0, 1, extra, myFirmKeys, 0, 0, 0, 0, 0, 0, core::ProgramToday().addDays(5000),
                     QDate(1899, 12, 30), QStringLiteral("0"), goodsSource, 1, goodsTable, true, link);
    // The statement above uses method 1, so each item gives one row of sums per master row. Its
    // range, from 30.12.1899 to 5000 days after today, is wide on purpose: the master rows are
    // already limited by date, and a project's goods should count whatever the date of the linked
    // document.
    return goodsTable;
}

// --- the forms list --------------------------------------------------------------------------

void TReportsForm::FormaReportTemplateActionExecute()
{
    // The dates in the window are not used here; the list starts at a date from the settings.
    RunBuilder([&] {
        const auto down = [](QToolButton* b) { return b->isChecked() ? 1 : 0; };
        BuildFormaReport(d->ri->asInteger(QStringLiteral("DocType")) * down(d->docTypeSB),
                         d->ri->asInteger(QStringLiteral("DocState")) * down(d->docStateSB), TemplateIdIfUsed(),
                         d->formaSortCB->currentIndex(), d->ri->asInteger(QStringLiteral("DocMasterUser")) * down(d->docUserSB));
    });
}

// Lists the documents of FORMA in the chosen order. Without a template RQ1 has one goods-free set
// of rows for the workbook; with one, the goods lines are joined into it as well. RQ2 follows the
// current form in both cases.
void TReportsForm::BuildFormaReport(int docType, int docState, int shablonId, int sortIndex, int masterUser)
{
    // Both document types and states are kept in TYPES, so one lookup by key serves for either.
    const auto typeName = [](int key) {
        return D1->LookupField(QStringLiteral("TYPES"), {QStringLiteral("TP_KEY_ID")}, {key}, QStringLiteral("TP_SNAME"), false);
    };
    const QString userName =
        masterUser != 0 ? D1->LookupField(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID")}, {masterUser},
                                          QStringLiteral("U_SNAME"), false)
                        : QString();
    // 1.
    QString title = QStringLiteral("Форми");
    // This title goes to the template. The workbook gets a shorter one, made from the parts
    // further down.
    if (docType != 0) title += QStringLiteral("; тип - ") + typeName(docType);
    if (docState != 0) title += QStringLiteral("; стан - ") + typeName(docState);
    if (masterUser != 0) title += QStringLiteral("; користувач - ") + userName;
    // 2.
    if (sortIndex < 0 || sortIndex >= int(std::size(kFormaSortColumns))) sortIndex = 0;
    // The placeholders go by number, not by place: %3, first in the text, takes the third
    // argument. With a template %1 joins the goods lines, %3 selects them, and %2 adds the form's
    // key after the sort column, so that two forms with the same sort value do not mix their
    // lines. All three are replaced in one pass.
    const QString sql = QStringLiteral(
        "SELECT %3FR.*, F.*, MF.*, PD.*, U.U_SNAME, PK.*, D.*, S.*, TPT.TP_SNAME AS FR_TYPETP_SNAME, TPS.TP_SNAME AS "
        "FR_STATETP_SNAME, (SELECT SUM(FTT.TT_NUMBER) FROM DOC_TOVAR FTT WHERE FTT.TT_DOC_ID=FR.FR_KEY_ID AND "
        "FTT.TT_DOC_TABLE='FORMA') AS FORMA_TOVAR_N, (SELECT COUNT(*) FROM TBL_FILES FTF WHERE "
        "FTF.TF_MASTER_TABLE='FORMA' AND FTF.TF_MASTER_ID=FR.FR_KEY_ID) AS FORMA_FILE_N, "
        "(FR.FR_MAIN_TOVAR_NUMBER-FR.FR_MAIN_TOVAR_NUMBER1) AS FORMA_MAIN_TOVAR_REST, PKT.TP_SNAME AS PK_TYPETP_SNAME, "
        "PKS.TP_SNAME AS PK_STATETP_SNAME, PKP.TP_SNAME AS PK_PRIORITYTP_SNAME FROM FORMA FR JOIN FIRM_VIEW F ON "
        "(F.F_KEY_ID=FR.FR_F_ID) JOIN MY_FIRM MF ON (MF.M_KEY_ID=FR.FR_MF_ID) JOIN PERIOD PD ON "
        "(PD.PD_KEY_ID=MF.M_PERIOD_ID) LEFT JOIN USERS U ON (U.U_KEY_ID=FR.FR_MASTER_USER) LEFT JOIN TYPES TPT ON "
        "(TPT.TP_KEY_ID=FR.FR_TYPE) LEFT JOIN TYPES TPS ON (TPS.TP_KEY_ID=FR.FR_STATE) LEFT JOIN TBL_SLAVE TSD ON "
        "(TSD.TS_MASTER_TABLE||''='DOG' AND TSD.TS_SLAVE_TABLE='FORMA' AND TSD.TS_SLAVE_ID=FR.FR_KEY_ID) LEFT JOIN DOG D ON "
        "(D.D_KEY_ID=TSD.TS_MASTER_ID) LEFT JOIN TBL_SLAVE TSS ON (TSS.TS_MASTER_TABLE||''='SCHET' AND "
        "TSS.TS_SLAVE_TABLE='FORMA' AND TSS.TS_SLAVE_ID=FR.FR_KEY_ID) LEFT JOIN SCHET S ON (S.S_KEY_ID=TSS.TS_MASTER_ID) "
        "LEFT JOIN TBL_SLAVE TSPD ON (TSPD.TS_MASTER_TABLE||''='PROEKT' AND TSPD.TS_SLAVE_TABLE='DOG' AND "
        "TSPD.TS_SLAVE_ID=D.D_KEY_ID) LEFT JOIN TBL_SLAVE TSPS ON (TSPS.TS_MASTER_TABLE||''='PROEKT' AND "
        "TSPS.TS_SLAVE_TABLE='SCHET' AND TSPS.TS_SLAVE_ID=S.S_KEY_ID) LEFT JOIN PROEKT PK ON (PK.PK_KEY_ID=TSPD.TS_MASTER_ID "
        "OR PK.PK_KEY_ID=TSPS.TS_MASTER_ID) LEFT JOIN TYPES PKT ON (PKT.TP_KEY_ID=PK.PK_TYPE) LEFT JOIN TYPES PKS ON "
        "(PKS.TP_KEY_ID=PK.PK_STATE) LEFT JOIN TYPES PKP ON (PKP.TP_KEY_ID=PK.PK_PRIORITY)%1 WHERE (( "
        "(((MF.M_PERIOD_ID=:M_PERIOD_ID) AND (FR.FR_DDATE>=:FR_DDATE))  OR ((MF.M_KEY_ID=:M_KEY_ID) AND "
        "(FR.FR_DDATE>=:FR_DDATE))  OR (PK.PK_KEY_ID=:PK_KEY_ID) OR  (FR.FR_F_ID=:F_KEY_ID))  AND ((FR.FR_TYPE=:FR_TYPE) "
        "OR (:FILTER_FFR_TYPE = -1))  AND ((FR.FR_STATE=:FR_STATE) OR (:FILTER_FFR_STATE = -1))  AND "
        "((FR.FR_MASTER_USER=:FR_MASTER_USER) OR (:FILTER_FFR_MASTER_USER = -1))  AND (FR.FR_IS_DELETED=0)  AND "
        "(FR.FR_IS_TEMPLATE=0)) ) ORDER BY %2")
                              // The engine's templates read one dataset: each form with its goods lines.
                              .arg(shablonId != 0 ? QStringLiteral(" LEFT JOIN DOC_TOVAR TT ON (TT.TT_DOC_ID=FR.FR_KEY_ID AND "
                                                                   "TT.TT_DOC_TABLE='FORMA')")
                                                  : QString(),
                                   QString::fromLatin1(kFormaSortColumns[sortIndex]) +
                                       (shablonId != 0 ? QStringLiteral(", FR.FR_KEY_ID, TT.TT_SNAME COLLATE WIN1251_UA, TT.TT_KEY_ID")
                                                       : QString()),
                                   shablonId != 0 ? QStringLiteral("TT.*, ") : QString());
    db::Query& rq1 = D1->RQ1();
    db::Query& rq2 = D1->RQ2();
    RemoveScrollHandler();
    D1->ResetQuery(rq2);
    D1->ResetQuery(rq1);
    // The handler is removed before the queries are reset, so that resetting RQ1 does not open RQ2
    // again. Both are released even when the report ends with an exception.
    struct Scope {
        TReportsForm* form;
        ~Scope()
        {
            form->RemoveScrollHandler();
            D1->ResetQuery(D1->RQ2());
            D1->ResetQuery(D1->RQ1());
        }
    } scope{this};
    rq1.setSql(sql);
    rq1.prepare();
    // An empty or unreadable setting falls back to 30.12.1899, early enough to leave the list
    // without a practical lower limit.
    QDate start = core::ShortDateFromText(d->settings.value(QStringLiteral("Інтерфейс: початкова дата відображення")));
    if (!start.isValid()) start = QDate(1899, 12, 30);
    // Each parameter starts as NULL, so the alternatives by own firm, project and counterparty in
    // the WHERE clause are not true. Of the four, the one by period and start date decides which
    // forms are listed.
    for (const QString& p : rq1.paramNames()) rq1.setParamNull(p);
    rq1.setParam(QStringLiteral("M_PERIOD_ID"), d->ri->asInteger(QStringLiteral("PeriodId")));
    rq1.setParam(QStringLiteral("FR_DDATE"), QDateTime(start, QTime(0, 0)));
    // 3.
    D1->SetFilterParams(rq1, {QStringLiteral("FR_TYPE"), QStringLiteral("FR_STATE"), QStringLiteral("FR_MASTER_USER")},
                        {docType != 0, docState != 0, masterUser != 0}, {docType, docState, masterUser});
    // The filter call above may already have opened the query, so it is opened here only when
    // still closed.
    if (!rq1.isOpen()) rq1.open();
    rq1.fetchAll();
    // 4. Each form's goods follow it.
    rq2.setSql(QStringLiteral("SELECT TT.* FROM DOC_TOVAR TT  WHERE (TT.TT_DOC_ID=:TT_DOC_ID) AND "
                              "(TT_DOC_TABLE=:TT_DOC_TABLE)  ORDER BY TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID"));
    rq2.prepare();
    // Serves both as the scroll handler and for the direct call below. It captures nothing and
    // reaches RQ2 through D1, so it can be stored without tying it to local variables. A master
    // without a current row gives a NULL key and so an empty goods set.
    const auto link = [](db::Query& master) {
        db::Query& goods = D1->RQ2();
        goods.close();
        goods.setParam(QStringLiteral("TT_DOC_TABLE"), QStringLiteral("FORMA"));
        goods.setParam(QStringLiteral("TT_DOC_ID"),
                       master.isEmpty() || master.eof() ? QVariant() : master.field(QStringLiteral("FR_KEY_ID")).asVariant());
        goods.open();
    };
    // Installed after the rows are fetched, which avoids a goods query for each row read.
    InstallScrollHandler(link);
    // 5.
    if (shablonId != 0) {
        // After fetchAll the cursor need not be on the first form. The goods are then linked by
        // hand, so they match that row whether or not the move called the handler. An empty list
        // still goes to the template.
        if (!rq1.isEmpty()) rq1.first();
        link(rq1);
        RunFastReport(shablonId, title);
        return;
    }
    // 6.
    QStringList parts;
    // typeName asks the database again for the names already put into the title; the user's name
    // was kept from the first lookup.
    if (docType != 0) parts << typeName(docType);
    if (docState != 0) parts << typeName(docState);
    if (masterUser != 0) parts << userName;
    reports::ExcelExportArgs a;
    // With a type and a user chosen the title reads "type - user"; with no filter it is the
    // table's caption.
    a.Title = parts.isEmpty() ? core::TableCaption(QStringLiteral("FORMA")) : parts.join(QStringLiteral(" - "));
    a.MiddleCaptions = {QStringLiteral("Дата"),   QStringLiteral("Номер"),  QStringLiteral("Тип"),
                        QStringLiteral("Стан"),   QStringLiteral("Фірма"),  QStringLiteral("Кількість"),
                        QStringLiteral("Примітки"), QStringLiteral("Контакт"), QStringLiteral("Тел."),
                        QStringLiteral("E-mail"), QStringLiteral("Адреса фірми:"), QStringLiteral("Країна"),
                        QStringLiteral("Індекс"), QStringLiteral("Місто"),  QStringLiteral("Вулиця")};
    // The 15 fields match the captions above and the formats below by position. FR_TYPETP_SNAME
    // and FR_STATETP_SNAME are aliases from the statement, so renaming them there would lose the
    // columns here.
    a.MiddleFields = {QStringLiteral("FR_DDATE"),       QStringLiteral("FR_NUMBER"),  QStringLiteral("FR_TYPETP_SNAME"),
                      QStringLiteral("FR_STATETP_SNAME"), QStringLiteral("F_SNAME"),  QStringLiteral("FR_MAIN_TOVAR_NUMBER"),
                      QStringLiteral("FR_NOTES"),       QStringLiteral("FC_CONTACT"), QStringLiteral("FC_TEL"),
                      QStringLiteral("FC_EMAIL"),       QStringLiteral("F_ADDRESS_FULL"), QStringLiteral("F_ADDR_COUNTRY"),
                      QStringLiteral("F_ADDR_ZIP"),     QStringLiteral("F_ADDR_CITY"), QStringLiteral("F_ADDR_STREET")};
    const auto s = reports::keCellString;
    a.Formats = {reports::keCellDate, s, s, s, s, reports::keCellFloat, s, s, s, s, s, s, s, s, s};
    a.Settings = &d->settings;
    a.AutoFormatIndex = 14;
    reports::ExportDatasetToExcel(rq1, a);
}
