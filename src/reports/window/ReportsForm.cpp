// The reports window: its controls and their state record, the family menu and the tabs,
// the filter panels, the period presets, the template choice, the ways a report leaves
// the window, the quick-report presets and the closing.
#include "reports/window/ReportsForm.h"
#include "reports/window/ReportsForm_p.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/controls/PropertiesForm.h"
#include "core/data/ProgramClock.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/AppFiles.h"
#include "core/startup/SharedImages.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/report/ReportEngine.h"
#include "reports/print/ListShablonReportForm.h"
#include "reports/print/PrintOleForm.h"
#include "reports/print/SessionReport.h"
#include "reports/templates/ReportHeading.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportPeriods.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace reportswin {

// The name joins the parts of the window: it is the object name that ActiveFamily returns, the key
// of the sheets and family actions, the key carried by the menu items and the beginning of the
// template kinds. The order here is the order of the tabs. TS0 has no action, so the loops that
// make actions and "Звіт" buttons skip it.
const FamilySheet kFamilySheets[] = {
    {"TS0", "Виберіть тип звіту", nullptr},
    {"TSFirm", "Фірми", "FirmReportTemplateAction"},
    {"TSPDraft", "Платіжні доручення", "PDraftReportTemplateAction"},
    {"TSTovar", "Товари", "TovarReportTemplateAction"},
    {"TSNalog", "Реєстр податкових", "NalogReportTemplateAction"},
    {"TSDogSlave", "Баланс договорів", "DogSlaveReportTemplateAction"},
    {"TSSchetSlave", "Баланс рахунків", "SchetSlaveReportTemplateAction"},
    {"TSOplata", "Витрати (оплати)", "OplataReportTemplateAction"},
    {"TSForma", "Форми (список)", "FormaReportTemplateAction"},
    {"TSDoc", "Документи/товари - крос-звіт (шахматний)", "DocReportTemplateAction"},
    {"TSStand", "Стенди", "StandReportTemplateAction"},
    {"TSRashodSlave", "Баланс видаткових", "RashodSlaveReportTemplateAction"},
    {"TSVip", "Vip", "VipReportTemplateAction"},
    {"TSRoll", "Відомості", "RollReportTemplateAction"},
};

namespace {

// The key has to be a name from kFamilySheets; MenuKeySelected returns without doing anything for
// another one.
struct MenuItem {
    const char* caption;
    const char* key;
};
struct MenuGroup {
    const char* caption;
    int image;
    QList<MenuItem> items;
};

const QList<MenuGroup>& menuGroups()
{
    static const QList<MenuGroup> groups{
        {"СТАНДАРТНІ ЗВІТИ", 4, {{"Стандартні звіти", "TS0"}}},
        {"БАЛАНС",
         26,
         {{"Договори", "TSDogSlave"}, {"Рахунки", "TSSchetSlave"}, {"Видаткові", "TSRashodSlave"},
          {"Витрати (оплати)", "TSOplata"}}},
        {"РЕЄСТРИ",
         26,
         {{"Реєстр податкових", "TSNalog"}, {"Платіжні доручення", "TSPDraft"}, {"Відомості по рахункам", "TSRoll"},
          {"Фірми: каталог та звірка", "TSFirm"}}},
        {"СКЛАД", 26, {{"Товари з документів", "TSTovar"}, {"Документи/товари - крос", "TSDoc"}}},
        {"ІНШЕ", 26, {{"Форми", "TSForma"}, {"Стенди", "TSStand"}, {"Vip", "TSVip"}}},
    };
    return groups;
}

// The sheet and firmItem are a fallback. BuildPresetPanel first asks whether the caption belongs
// to a register preset, so an entry with -1 can still be a working button.
struct PresetButtonDef {
    const char* caption;
    const char* sheet;
    int firmItem;   // the counterparty report it sets; -1: a family this version does not build
    const char* hint = nullptr;
};
// The colour is in 0x00BBGGRR order, as AddCategory passes it through BgrColor: 0xEAEBFF is red
// 255, green 235, blue 234.
struct PresetCategoryDef {
    const char* caption;
    unsigned color;
    bool collapsed;
    QList<PresetButtonDef> buttons;
};

// The list is built on the first call and kept. Captions are more than labels: PresetAction finds
// a button by caption, and the register, stock and balance presets are chosen by it, so two
// buttons may not share one.
const QList<PresetCategoryDef>& presetCategories()
{
    static const QList<PresetCategoryDef> categories{
        {"Реєстри для менеджерів",
         0xEAEBFF,
         false,
         {{"Договори із сумою проплат (за виписками)", "TSDogSlave", -1},
          {"Договори із сумою податкових накладних", "TSDogSlave", -1},
          {"Рахунки із сумою проплат (за виписками)", "TSSchetSlave", -1},
          {"Рахунки із сумою податкових накладних", "TSSchetSlave", -1},
          {"Видаткові з сумою проплат (за виписками)", "TSRashodSlave", -1},
          {"Видаткові з сумою податкових накладних", "TSRashodSlave", -1}}},
        {"Склад",
         0xFFEAEA,
         false,
         {{"Рух по складу Fifo", "TSTovar", -1, "Звіт руху по складу методом Fifo"},
          {"Реалізація товару Fifo", "TSTovar", -1, "Реалізація товару, облік методом Fifo"},
          {"Акт списання МШП (112)", "TSTovar", -1},
          {"Прибутковий ордер МШП (112)", "TSTovar", -1},
          {"Акт списання матеріалів (209)", "TSTovar", -1},
          {"Прибутковий ордер матеріалів (209)", "TSTovar", -1}}},
        {"Податки",
         0xFFEAFF,
         true,
         {{"Реєстр отриманих податкових", "TSNalog", -1},
          {"Реєстр виданих податкових", "TSNalog", -1},
          {"Реєстри податкових для БЕСТ-ЗВІТ", "TSNalog", -1,
           "Експорт реєстру у файли для імпорту у програму \"БЕСТ-ЗВІТ\""}}},
        {"Платежі", 0xEAFFFF, true, {{"Реєстр платіжних доручень", "TSPDraft", -1}}},
        {"Компанії",
         0xFFEAFF,
         true,
         {{"Акт звірки по фірмі", "TSFirm", 2},
          {"Каталог фірм за алфавітом", "TSFirm", 0},
          {"Каталог фірм за групами", "TSFirm", 1}}},
    };
    return categories;
}

// Table codes, not captions. Their order has no effect on the screen, because FillMainDocList
// translates them to captions and sorts those.
const char* const kGoodsMainTables[] = {"DOG",     "SCHET",  "RASHOD",  "ACT",     "NALOG", "SCHETIN", "NALOGIN",
                                        "PRIHODIN", "OSTATIN", "ACTSPIS", "FORMA", "DOV",     "VOZVRATP", "VOZVRATC"};

// Two ways lead into the result: the row with the given key, or the rows of a category that belong
// to the user or the period. Comparing with NULL is never true in SQL, so a parameter bound to
// NULL switches its branch off. The same rule leaves out rows whose TP_VALUE_INTEGER is NULL,
// along with those holding -1.
const char* const kTypeQuerySql =
    "SELECT TP.* FROM TYPES TP  WHERE ( (TP.TP_KEY_ID=:TP_KEY_ID) OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  "
    "(TP.TP_VALUE_INTEGER<>-1) AND ((TP.TP_USER_ID=:TP_USER_ID) or (TP.TP_PERIOD_ID=:TP_PERIOD_ID))) )  ORDER BY "
    "TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID";

// Opens the query; the same statement again keeps its prepared form and takes the values.
void reopenQuery(db::Query& query, const QString& sql, const QStringList& names, const QVariantList& values)
{
    if (query.sql() != sql || !query.isPrepared()) {
        D1->OpenQuerySqlVar(query, sql, true, {}, {}, 0, QString(), values, names);
        return;
    }
    // Closed before the new values are set, so the rows fetched next belong to them. Names and
    // values run in parallel, and values needs an entry for every name.
    query.close();
    for (int i = 0; i < names.size(); ++i) query.setParam(names[i], values[i]);
    query.open();
}

QStringList tablesOf(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names) out << QString::fromLatin1(n);
    return out;
}

QStringList goodsMainTables()
{
    QStringList out;
    for (const char* n : kGoodsMainTables) out << QString::fromLatin1(n);
    return out;
}

QComboBox* namedCombo(const char* name, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    return combo;
}

} // namespace

} // namespace reportswin

using namespace reportswin;

// --- creation ------------------------------------------------------------------------------

TReportsForm::TReportsForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("ReportsForm"));
    setWindowTitle(QStringLiteral("Звіти та реєстр"));
    // FormCreate makes the controls, the actions and the query objects. It does not itself make
    // the family menu or the roll tree; BuildReportMenu and OpenPeriodData do that later, which is
    // why other methods test those pointers for null.
    FormCreate();
}

TReportsForm::~TReportsForm()
{
    // Nothing of the window may be called once it is gone: the report engine gets its own
    // variable handler back and every row-change handler the window put on RQ1 goes.
    RestoreEngineHandler();
    if (D1) {
        // After done the flag is already off, since FormClose clears handler and flag together.
        // This covers a window destroyed without passing through done.
        if (d->scrollHandlerInstalled) D1->SetAfterScroll(D1->RQ1(), {});
    }
    delete d->session;
    d->session = nullptr;
}

void TReportsForm::FormCreate()
{
    setMinimumSize(820, 580);
    resize(820, 580);
    // RI is a data set of one record that holds the window's choices. Bound combos and trees write
    // to it and the builders read from it, with 0 standing for nothing chosen in the integer
    // fields. It is made first because the actions built below connect to its change signal.
    d->ri = new data::MemDataSet(this);
    d->ri->setObjectName(QStringLiteral("RI"));
    QList<data::FieldDef> defs;
    for (const char* f : {"PeriodId", "ShablonId", "DocType", "DocState", "DocMasterUser", "TovarGrpId",
                          "TovarCatGrpId"})
        defs.append({QString::fromLatin1(f), data::FieldKind::Integer, 0, {}, false, false});
    defs.append({QStringLiteral("TovarKind"), data::FieldKind::String, 50, {}, false, false});
    defs.append({QStringLiteral("RollType"), data::FieldKind::Integer, 0, {}, false, false});
    defs.append({QStringLiteral("FirmId"), data::FieldKind::Integer, 0, {}, false, false});
    d->ri->setFieldDefs(defs);
    d->ri->createDataSet();
    d->ri->append();
    // The zeros are posted before dataChanged is connected, so this first fill does not reach
    // RIChanged and opens nothing. TovarKind is a string and stays unset.
    for (const data::FieldDef& f : defs)
        if (f.kind == data::FieldKind::Integer) d->ri->setValue(f.name, 0);
    d->ri->post();
    connect(d->ri, &data::MemDataSet::dataChanged, this, [this](const QString& field) { RIChanged(field); });

    // The order is fixed by what each step uses. The layout hands the actions to its buttons, the
    // family pages need the tab widget and the family actions, and the preset panel goes onto the
    // TS0 page. The static lists further down fill combos that the pages have created.
    BuildActions();
    BuildLayout();
    BuildFamilyPages();
    BuildPresetPanel();
    BuildStockPages();

    // The static lists.
    d->dateCB->addItems(reports::PeriodPresetItems());
    d->dateCB->setMaxVisibleItems(20);
    const QStringList levels{QStringLiteral("+ Всі"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                             QStringLiteral("4"), QStringLiteral("5")};
    for (QComboBox* c : {d->oplataLevelCB, d->dogLevelCB, d->schetLevelCB}) c->addItems(levels);
    d->formaSortCB->addItems(QStringList{
        QStringLiteral("А"), QStringLiteral("Дата"), QStringLiteral("Номер"), QStringLiteral("Тип"),
        QStringLiteral("Статус"), QStringLiteral("Фірма"), QStringLiteral("Термін"), QStringLiteral("Кількість|з форми"),
        QStringLiteral("Кількість товарів|З док."), QStringLiteral("Кількість товарів|Залишок"),
        QStringLiteral("Кількість товарів|Товарів"), QStringLiteral("Кількість|Файлів"), QStringLiteral("Проект"),
        QStringLiteral("Договір|Номер"), QStringLiteral("Договір|Оплата"), QStringLiteral("Договір|Борг"),
        QStringLiteral("Рахунок|Номер"), QStringLiteral("Рахунок|Оплата"), QStringLiteral("Рахунок|Борг"),
        QStringLiteral("Примітки"), QStringLiteral("Відповідальний К"), QStringLiteral("Змінив"),
        QStringLiteral("Змінено"), QStringLiteral("Створено")});
    QStringList rollCaptions;
    TD2::AddGoodsVariableCaptions(rollCaptions);
    d->rollOrderCB->addItems(rollCaptions);
    // indexOf gives -1 when the caption is not among the variables, and the combo then stands on
    // no item.
    d->rollOrderCB->setCurrentIndex(int(rollCaptions.indexOf(QStringLiteral("Документ: Дата"))));
    d->rollPeriodCB->addItems({QStringLiteral("Документ: Дата"), QStringLiteral("Документ: Дата оплати")});
    d->rollPeriodCB->setCurrentIndex(0);
    const auto addFields = [](QComboBox* combo, const char* master) {
        QStringList variables;
        TD1::ListTemplateVariables(tablesOf({master, "ZAKAZ", "MY_FIRM", "MY_FIRM_BANK", "FIRM", "FIRM_CONTACT",
                                             "FIRM_BANK"}),
                                   variables);
        // The "-" row comes first, so the first variable of the list stands at index 1 of the
        // combo.
        combo->addItem(QStringLiteral("-"));
        combo->addItems(variables);
    };
    addFields(d->dogAddFieldCB, "DOG");
    addFields(d->schetAddFieldCB, "SCHET");
    addFields(d->rashodAddFieldCB, "RASHOD");

    // The window's queries.
    if (D1) {
        // The query objects are made but not opened here. Without D1 the pointers stay null, and
        // methods such as RefreshTemplateList and OpenPeriodData return early on that.
        d->periodFilter = D1->CreateQuery(this, QStringLiteral("PeriodFilterDS"));
        d->myFirms = D1->CreateQuery(this, QStringLiteral("MyFirmDS"));
        d->docTypes = D1->CreateQuery(this, QStringLiteral("DocTypeDS"));
        d->docStates = D1->CreateQuery(this, QStringLiteral("DocStateDS"));
        d->tovarKinds = D1->CreateQuery(this, QStringLiteral("TovarKindDS"));
        d->reportTypes = D1->CreateQuery(this, QStringLiteral("ReportTypeDS"));
        d->templates = D1->CreateQuery(this, QStringLiteral("ShablonDS"));
        d->users = D1->CreateQuery(this, QStringLiteral("UsersDS"));
        d->ownFirmLookup = D1->CreateQuery(this, QStringLiteral("FirmLookupDS"));
    }
    UpdateFamilyActions();
}

void TReportsForm::BuildActions()
{
    // Adding the action to the window itself is what lets its shortcut work wherever the focus is
    // in the window, independent of the button that shows it. The object name is given so that the
    // action can be found by name.
    const auto action = [this](const char* name, const char* caption, const char* shortcut, const char* hint) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (shortcut) {
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
            a->setShortcutContext(Qt::WindowShortcut);
        }
        if (hint) a->setToolTip(QString::fromUtf8(hint));
        addAction(a);
        return a;
    };
    d->showReport = action("ShowReportAction", "Звіт", "Ctrl+O", "Сформувати вибраний звіт");
    d->saveReport = action("SaveReportAction", "Записати", "Ctrl+S", "Записати звіт і закрити вікно");
    d->cancelReport = action("CancelReportAction", "Відмінити", "Ctrl+Q", "Закрити вікно без запису");
    d->editShablon = action("EditShablonAction", "Редагувати", nullptr, "Редагувати шаблони звіту");
    d->selectAllMyFirm = action("SelectAllMyFirmAction", "Вибрати всі", "Ctrl+A", "Вибрати всі наші фірми");
    d->selectAllMyFirm->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    d->searchFirm = action("SearchFirmAction", "Пошук", nullptr, "Пошук фірми");
    d->helpReport = action("HelpReportAction", "Довідка", "F1", nullptr);
    d->helpSelected = action("HelpSelectedReportAction", "Довідка по вибраному звіту", nullptr, nullptr);
    d->editRollConfig = action("EditRollConfigAction", "Редагувати", nullptr, nullptr);

    // Each family with an action gets one captioned "Звіт" and enabled by default. The builder is
    // attached afterwards, for TSFirm just below and for the registers in ConnectRegisterActions.
    for (const FamilySheet& s : kFamilySheets) {
        if (!s.action) continue;
        QAction* a = action(s.action, "Звіт", nullptr, "Сформувати звіт");
        d->familyActions.insert(QString::fromLatin1(s.name), a);
        core::SetActionUpdate(a, [] { return true; });
    }
    core::SetActionExecute(d->familyActions.value(QStringLiteral("TSFirm")),
                           [this] { RunReported([this] { FirmReportTemplateActionExecute(); }); });
    ConnectRegisterActions();

    // The common "Звіт" mirrors the action of the active family: it is enabled when that one is,
    // and its click runs that one. On TS0 it stays enabled although there is no family action to
    // run, so a click there has no effect.
    core::SetActionUpdate(d->showReport, [this] {
        const QString sheet = ActiveFamily();
        if (sheet == QLatin1String("TS0") || sheet.isEmpty()) return true;
        QAction* family = d->familyActions.value(sheet);
        return family && core::UpdateAction(family);
    });
    core::SetActionExecute(d->showReport, [this] {
        if (QAction* family = d->familyActions.value(ActiveFamily())) TD1::ExecuteAction(family);
    });
    core::SetActionExecute(d->saveReport, [this] {
        bool saved = false;
        // The flag stays false when SaveReport throws, because RunReported swallows the exception
        // after showing it. The window then stays open with the user's input.
        RunReported([&] { saved = SaveReport(); });
        if (saved) {
            d->closing = true;
            QDialog::done(Accepted);
        }
    });
    core::SetActionExecute(d->cancelReport, [this] { done(Rejected); });
    core::SetActionUpdate(d->editShablon, [] { return true; });
    core::SetActionExecute(d->editShablon, [this] {
        RunReported([this] {
            if (!D1 || !d->templates) return;
            TListShablonReportForm list(this);
            list.OpenTemplateList(d->templates, ReportTemplateKey(), d->settings);
            core::execModal(list);
            // The template dialog works on the same query the combo is filled from, so the list is
            // loaded again once the dialog closes.
            RefreshTemplateList();
        });
    });
    core::SetActionRight(d->selectAllMyFirm, QStringLiteral("MY_FIRM"), core::akSelect);
    core::SetActionExecute(d->selectAllMyFirm, [this] {
        if (d->myFirmGrid) d->myFirmGrid->SelectAllRows();
    });
    // The lookup query is asked for afresh each time, as FirmLookupQuery may answer with the
    // session's shared one instead of the window's own.
    core::SetActionUpdate(d->searchFirm, [this] { return FirmLookupQuery() && FirmLookupQuery()->isOpen(); });
    core::SetActionExecute(d->searchFirm, [this] {
        RunReported([this] {
            if (D2) D2->PickFirm(FirmLookupQuery(), d->ri, QStringLiteral("FirmId"), d->settings);
        });
    });
    // UpdateHelpAction sets the state on the action itself; the callback hands that state back so
    // that the update mechanism does not overrule it.
    core::SetActionUpdate(d->helpReport, [this] {
        if (D2) D2->UpdateHelpAction(d->helpReport);
        return d->helpReport->isEnabled();
    });
    core::SetActionExecute(d->helpReport, [this] {
        if (D2) D2->ShowHelpTopic(QStringLiteral("TReportsForm"));
    });
    core::SetActionUpdate(d->helpSelected, [] { return core::applicationHelpAvailable(); });
    core::updateHelpControl(d->helpSelected);
    core::SetActionExecute(d->helpSelected, [this] {
        if (D2) D2->ShowHelpTopic(ActiveFamily());
    });
}

void TReportsForm::BuildLayout()
{
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("MainSplitter"));
    top->addWidget(splitter, 1);

    // Left: the family menu and the report's own fields.
    auto* left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("LeftPanel"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    d->menuPanel = new QWidget(left);
    d->menuPanel->setObjectName(QStringLiteral("MenuPanel"));
    // The panel starts empty but already has a layout, because BuildReportMenu adds the menu
    // through it.
    d->menuPanel->setLayout(new QVBoxLayout);
    d->menuPanel->layout()->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(d->menuPanel, 1);
    auto* reportGB = new QGroupBox(QStringLiteral("Звіт"), left);
    reportGB->setObjectName(QStringLiteral("ReportGB"));
    auto* form = new QFormLayout(reportGB);
    form->setContentsMargins(4, 2, 4, 2);
    d->sname = new TDBEdit(reportGB);
    d->sname->setObjectName(QStringLiteral("SNameReportDBEdit"));
    d->sname->setToolTip(QStringLiteral("Назва"));
    d->typeEdit = new QLineEdit(reportGB);
    d->typeEdit->setObjectName(QStringLiteral("TypeReportDBEdit"));
    d->typeEdit->setToolTip(QStringLiteral("Тип"));
    d->lname = new TDBEdit(reportGB);
    d->lname->setObjectName(QStringLiteral("LNameReportDBEdit"));
    d->lname->setToolTip(QStringLiteral("Опис"));
    auto* snameLabel = new QLabel(QStringLiteral("&Назва"), reportGB);
    snameLabel->setBuddy(d->sname);
    auto* typeLabel = new QLabel(QStringLiteral("&Тип"), reportGB);
    typeLabel->setObjectName(QStringLiteral("TypeReportLabel"));
    typeLabel->setBuddy(d->typeEdit);
    auto* lnameLabel = new QLabel(QStringLiteral("&Опис"), reportGB);
    lnameLabel->setBuddy(d->lname);
    form->addRow(snameLabel, d->sname);
    form->addRow(typeLabel, d->typeEdit);
    form->addRow(lnameLabel, d->lname);
    leftLayout->addWidget(reportGB);

    // Middle: the filters.
    auto* middle = new QWidget(splitter);
    middle->setObjectName(QStringLiteral("FilterPanel"));
    auto* mid = new QVBoxLayout(middle);
    mid->setContentsMargins(0, 0, 0, 0);
    mid->setSpacing(2);

    d->myFirmGB = new QGroupBox(QStringLiteral("Наші фірми"), middle);
    d->myFirmGB->setObjectName(QStringLiteral("MyFirmGB"));
    auto* firms = new QVBoxLayout(d->myFirmGB);
    firms->setContentsMargins(4, 2, 4, 2);
    d->periodCB = new TDBLookupComboBox(d->myFirmGB);
    d->periodCB->setObjectName(QStringLiteral("PeriodCB"));
    d->periodCB->setToolTip(QStringLiteral("Фільтр наших фірм: всі, період або юридична фірма"));
    firms->addWidget(d->periodCB);
    d->myFirmHost = new QWidget(d->myFirmGB);
    d->myFirmHost->setObjectName(QStringLiteral("MyFirmHost"));
    d->myFirmHost->setLayout(new QVBoxLayout);
    d->myFirmHost->layout()->setContentsMargins(0, 0, 0, 0);
    firms->addWidget(d->myFirmHost, 1);
    auto* selectAll = new QToolButton(d->myFirmGB);
    selectAll->setObjectName(QStringLiteral("SelectAllMyFirmBtn"));
    selectAll->setDefaultAction(d->selectAllMyFirm);
    firms->addWidget(selectAll, 0, Qt::AlignLeft);
    mid->addWidget(d->myFirmGB, 1);

    d->docMainGB = new QGroupBox(QStringLiteral("Головний документ"), middle);
    d->docMainGB->setObjectName(QStringLiteral("DocMainGB"));
    auto* mainLayout = new QVBoxLayout(d->docMainGB);
    mainLayout->setContentsMargins(4, 2, 4, 2);
    d->mainDocCB = namedCombo("MainDocCB", d->docMainGB);
    mainLayout->addWidget(d->mainDocCB);
    mid->addWidget(d->docMainGB);

    d->docSlaveGB = new QGroupBox(QStringLiteral("Підлеглі документи"), middle);
    d->docSlaveGB->setObjectName(QStringLiteral("DocSlaveGB"));
    auto* slaveLayout = new QVBoxLayout(d->docSlaveGB);
    slaveLayout->setContentsMargins(4, 2, 4, 2);
    d->slaveDocCB = namedCombo("SlaveDocCB", d->docSlaveGB);
    d->slaveDocAllCB = new QCheckBox(QStringLiteral("Через інші документи"), d->docSlaveGB);
    d->slaveDocAllCB->setObjectName(QStringLiteral("SlaveDocAllCB"));
    d->slaveDocAllCB->setToolTip(QStringLiteral(
        "Включати підпорядкування також через інші документи (ДОГОВІР -> рахунок -> ВИПИСКА)"));
    slaveLayout->addWidget(d->slaveDocCB);
    slaveLayout->addWidget(d->slaveDocAllCB);
    mid->addWidget(d->docSlaveGB);

    d->docTypeFilterGB = new QGroupBox(QStringLiteral("Фільтр головних документів"), middle);
    d->docTypeFilterGB->setObjectName(QStringLiteral("DocTypeFilterGB"));
    auto* typeGrid = new QGridLayout(d->docTypeFilterGB);
    typeGrid->setContentsMargins(4, 2, 4, 2);
    const auto speedButton = [this](const char* name, const char* caption) {
        auto* b = new QToolButton(d->docTypeFilterGB);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(caption));
        b->setCheckable(true);
        b->setMinimumWidth(60);
        return b;
    };
    // These buttons switch filters on and off. For payment orders an unchecked "По кор." means the
    // orders of all users.
    d->docTypeSB = speedButton("DocTypeFilterSB", "По типу");
    d->docStateSB = speedButton("DocStateFilterSB", "По стану");
    d->docUserSB = speedButton("DocMasterUserFilterSB", "По кор.");
    d->docTypeEdit = new QLineEdit(d->docTypeFilterGB);
    d->docTypeEdit->setObjectName(QStringLiteral("DocTypeDBEdit"));
    d->docStateEdit = new QLineEdit(d->docTypeFilterGB);
    d->docStateEdit->setObjectName(QStringLiteral("DocStateDBEdit"));
    d->docUserCB = new TDBLookupComboBox(d->docTypeFilterGB);
    d->docUserCB->setObjectName(QStringLiteral("DocMasterUserFilterCB"));
    typeGrid->addWidget(d->docTypeSB, 0, 0);
    typeGrid->addWidget(d->docTypeEdit, 0, 1);
    typeGrid->addWidget(d->docStateSB, 1, 0);
    typeGrid->addWidget(d->docStateEdit, 1, 1);
    typeGrid->addWidget(d->docUserSB, 2, 0);
    typeGrid->addWidget(d->docUserCB, 2, 1);
    mid->addWidget(d->docTypeFilterGB);

    d->docTovarSourceRG = new reports::TRadioGroup(QStringLiteral("Джерело товарів"), middle);
    d->docTovarSourceRG->setObjectName(QStringLiteral("DocTovarSourceRG"));
    d->docTovarSourceRG->SetItems({QStringLiteral("Товари документу"), QStringLiteral("Товари замовлення")});
    mid->addWidget(d->docTovarSourceRG);

    d->dateGB = new QGroupBox(QStringLiteral("Період головних документів"), middle);
    d->dateGB->setObjectName(QStringLiteral("DateGB"));
    auto* dates = new QGridLayout(d->dateGB);
    dates->setContentsMargins(4, 2, 4, 2);
    d->dateCB = namedCombo("DateCB", d->dateGB);
    d->date1 = new QLineEdit(d->dateGB);
    d->date1->setObjectName(QStringLiteral("Date1Edit"));
    d->date2 = new QLineEdit(d->dateGB);
    d->date2->setObjectName(QStringLiteral("Date2Edit"));
    for (QLineEdit* e : {d->date1, d->date2}) {
        e->setToolTip(QStringLiteral("Клацніть, щоб вибрати дату в календарі"));
        // The filter lets eventFilter see a double click in the edit, which opens the date picker.
        e->installEventFilter(this);
        connect(e, &QLineEdit::editingFinished, this, [this, e] { DateEditLeft(e); });
    }
    dates->addWidget(d->dateCB, 0, 0, 1, 2);
    dates->addWidget(new QLabel(QStringLiteral("з"), d->dateGB), 1, 0);
    dates->addWidget(d->date1, 1, 1);
    dates->addWidget(new QLabel(QStringLiteral("по"), d->dateGB), 2, 0);
    dates->addWidget(d->date2, 2, 1);
    mid->addWidget(d->dateGB);
    mid->addStretch(0);

    // Right: the families and the template.
    auto* right = new QWidget(splitter);
    right->setObjectName(QStringLiteral("RightPanel"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    d->pcMain = new QTabWidget(right);
    d->pcMain->setObjectName(QStringLiteral("PCMain"));
    rightLayout->addWidget(d->pcMain, 1);
    auto* shablonGB = new QGroupBox(QStringLiteral("Шаблон"), right);
    shablonGB->setObjectName(QStringLiteral("ShablonGB"));
    auto* shablon = new QHBoxLayout(shablonGB);
    shablon->setContentsMargins(4, 2, 4, 2);
    d->useShablonCB = new QCheckBox(QStringLiteral("З шаблону"), shablonGB);
    d->useShablonCB->setObjectName(QStringLiteral("UseShablonCB"));
    d->shablonCB = new TDBLookupComboBox(shablonGB);
    d->shablonCB->setObjectName(QStringLiteral("ShablonCB"));
    // The chosen template lives in RI under ShablonId and not in the combo, so RefreshTemplateList
    // and TemplateIdIfUsed read and write it there.
    d->shablonCB->SetDataField(QStringLiteral("ShablonId"));
    d->shablonCB->SetDataSource(d->ri);
    auto* editShablon = new QToolButton(shablonGB);
    editShablon->setObjectName(QStringLiteral("EditShablonBtn"));
    editShablon->setDefaultAction(d->editShablon);
    shablon->addWidget(d->useShablonCB);
    shablon->addWidget(d->shablonCB, 1);
    shablon->addWidget(editShablon);
    rightLayout->addWidget(shablonGB);

    // The menu column does not grow with the window. Extra width goes to the other two, the larger
    // share to the family pages.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 2);
    // The three widths add up to 820, the window's starting width.
    splitter->setSizes({200, 280, 340});

    // The buttons.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction* a : {d->showReport, d->saveReport, d->cancelReport}) bar->addAction(a);
    auto* helpBar = new QToolBar(this);
    helpBar->setObjectName(QStringLiteral("ToolBar2"));
    helpBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    helpBar->addAction(d->helpReport);
    helpBar->addAction(d->helpSelected);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bar);
    buttons->addStretch(1);
    buttons->addWidget(helpBar);
    top->addLayout(buttons);

    // The activated signal comes from the user's choice alone, not from setCurrentIndex. Code that
    // changes one of these combos therefore calls the handler itself, and filling a list does not
    // set off a chain of reloads.
    connect(d->dateCB, &QComboBox::activated, this, [this] { DateCBChange(); });
    connect(d->mainDocCB, &QComboBox::activated, this, [this] { RunReported([this] { MainDocCBChange(); }); });
    connect(d->slaveDocCB, &QComboBox::activated, this, [this] { RunReported([this] { RefreshTemplateList(); }); });
    // The toggled signal also fires when code changes the box, so the actions are refreshed when
    // RefreshTemplateList unchecks it.
    connect(d->useShablonCB, &QCheckBox::toggled, this, [this] { UpdateFamilyActions(); });
}

void TReportsForm::BuildFamilyPages()
{
    // The page is given the table's name as its object name, and ActiveFamily relies on that. Its
    // vertical layout is needed by the helpers below, which append to the parent's layout in the
    // order they are called.
    for (const FamilySheet& s : kFamilySheets) {
        auto* page = new QWidget(d->pcMain);
        page->setObjectName(QString::fromLatin1(s.name));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(4, 4, 4, 4);
        d->pcMain->addTab(page, QString::fromUtf8(s.caption));
        d->sheets.insert(QString::fromLatin1(s.name), page);
    }
    const auto page = [this](const char* name) { return d->sheets.value(QString::fromLatin1(name)); };
    // The parent must have a layout already. The new box gets one too, so that controls can be put
    // into it through layout().
    const auto box = [](QWidget* parent, const char* name, const char* title) {
        auto* b = new QGroupBox(QString::fromUtf8(title), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setLayout(new QVBoxLayout);
        b->layout()->setContentsMargins(4, 2, 4, 2);
        parent->layout()->addWidget(b);
        return b;
    };
    const auto treeEdit = [](QWidget* parent, const char* name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        parent->layout()->addWidget(e);
        return e;
    };
    const auto combo = [](QWidget* parent, const char* name, const char* label) {
        QComboBox* c = namedCombo(name, parent);
        if (label) {
            auto* caption = new QLabel(QString::fromUtf8(label), parent);
            caption->setBuddy(c);
            parent->layout()->addWidget(caption);
        }
        parent->layout()->addWidget(c);
        return c;
    };

    // The counterparty reports.
    QWidget* firm = page("TSFirm");
    d->companyReportGB = new reports::TRadioGroup(QStringLiteral("Звіт по базі &фірм"), firm);
    d->companyReportGB->setObjectName(QStringLiteral("CompanyReportGB"));
    // Other methods depend on the positions. UpdateFilterPanels shows the period for items 2 and
    // 3, HeadingOfRun treats items below 2 as the catalogue, and the presets select 0, 1 and 2.
    d->companyReportGB->SetItems({QStringLiteral("Телефонна книга одним списком"),
                                  QStringLiteral("Телефонна книга по група"), QStringLiteral("Акт звірки по клієнту"),
                                  QStringLiteral("Розрахунки з покупцями - 361")});
    d->companyReportGB->setToolTip(QStringLiteral("Виберіть потрібний тип звіту"));
    firm->layout()->addWidget(d->companyReportGB);
    connect(d->companyReportGB, &reports::TRadioGroup::Clicked, this,
            [this] { RunReported([this] { CompanyReportGBClick(); }); });
    d->firmSearchGB = new QGroupBox(QStringLiteral("Фірма"), firm);
    d->firmSearchGB->setObjectName(QStringLiteral("FirmSearchGB"));
    auto* search = new QHBoxLayout(d->firmSearchGB);
    search->setContentsMargins(4, 2, 4, 2);
    d->firmsLookupCB = new TDBLookupComboBox(d->firmSearchGB);
    d->firmsLookupCB->setObjectName(QStringLiteral("FirmsLookupCB"));
    d->firmsLookupCB->setMaxVisibleItems(15);
    d->firmsLookupCB->view()->setMinimumWidth(500);
    QPalette green = d->firmsLookupCB->palette();
    green.setColor(QPalette::Text, QColor(0, 128, 0));
    green.setColor(QPalette::ButtonText, QColor(0, 128, 0));
    d->firmsLookupCB->setPalette(green);
    d->firmsLookupCB->setToolTip(
        QStringLiteral("Відкривши вікно можна почати набирати назву. Відбудеться пошук."));
    d->firmsLookupCB->SetDataField(QStringLiteral("FirmId"));
    auto* searchButton = new QToolButton(d->firmSearchGB);
    searchButton->setObjectName(QStringLiteral("SearchFirmBtn"));
    searchButton->setDefaultAction(d->searchFirm);
    search->addWidget(d->firmsLookupCB, 1);
    search->addWidget(searchButton);
    firm->layout()->addWidget(d->firmSearchGB);
    d->firmSearchGB->hide();

    // What of the other families the window itself fills; their options come with them.
    QWidget* tovar = page("TSTovar");
    d->tovarGrpEdit = treeEdit(box(tovar, "TovarGrpGB", "Група товарів"), "TovarGrpDBEdit");
    d->tovarCatEdit = treeEdit(box(tovar, "GroupBox2", "Група категорій"), "TovarCatDBEdit");
    QGroupBox* kind = box(tovar, "TovarKindGB", "Вид товару");
    d->tovarKindCB = new TDBLookupComboBox(kind);
    d->tovarKindCB->setObjectName(QStringLiteral("TovarKindCB"));
    kind->layout()->addWidget(d->tovarKindCB);
    QWidget* oplata = page("TSOplata");
    d->oplataGrpCatEdit = treeEdit(box(oplata, "OplataGrpCatGB", "Група категорій"), "OplataGrpCatDBEdit");
    d->oplataLevelCB = combo(oplata, "OplataReportLevelCB", "Рівень деталізації звіту");
    QWidget* dog = page("TSDogSlave");
    d->dogLevelCB = combo(dog, "DogSlaveLevelCB", "Рівень");
    d->dogAddFieldCB = combo(dog, "DogSlaveAddFieldCB", "Додаткове поле");
    QWidget* schet = page("TSSchetSlave");
    d->schetLevelCB = combo(schet, "SchetSlaveLevelCB", "Рівень");
    d->schetAddFieldCB = combo(schet, "SchetSlaveAddFieldCB", "Додаткове поле");
    d->rashodAddFieldCB = combo(page("TSRashodSlave"), "RashodSlaveAddFieldCB", "Додаткове поле");
    d->formaSortCB = combo(page("TSForma"), "FormaSortCB", "Сортування");
    QWidget* roll = page("TSRoll");
    d->rollTypeGB = box(roll, "RollTypeGB", "Конфігурації відомостей");
    auto* rollEdit = new QToolButton(roll);
    rollEdit->setObjectName(QStringLiteral("EditRollConfigBtn"));
    // The tool button takes text, tooltip and enabled state from the action, so the update
    // callback of editRollConfig governs it as well.
    rollEdit->setDefaultAction(d->editRollConfig);
    roll->layout()->addWidget(rollEdit);
    d->rollPeriodCB = combo(roll, "RollFieldPeriodCB", "Період по полю");
    d->rollOrderCB = combo(roll, "RollFieldOrderCB", "Сортування по полю");

    // Called before the loop below, so that the register options stand above the stretch and the
    // "Звіт" button of their tab.
    BuildRegisterPages();

    // Each family's "Звіт" at the foot of its tab.
    for (const FamilySheet& s : kFamilySheets) {
        QWidget* p = d->sheets.value(QString::fromLatin1(s.name));
        if (!s.action) continue;
        // The cast holds because the first loop of this method gave every page a QVBoxLayout. The
        // stretch pushes the button added next to the foot.
        static_cast<QVBoxLayout*>(p->layout())->addStretch(1);
        auto* run = new QToolButton(p);
        // FirmReportTemplateAction gives a button named FirmReportTemplateBtn.
        run->setObjectName(QString::fromLatin1(s.action).replace(QStringLiteral("Action"), QStringLiteral("Btn")));
        run->setDefaultAction(d->familyActions.value(QString::fromLatin1(s.name)));
        p->layout()->addWidget(run);
    }
    BuildBalancePages();
}

void TReportsForm::BuildPresetPanel()
{
    QWidget* ts0 = d->sheets.value(QStringLiteral("TS0"));
    auto* title = new QLabel(QStringLiteral("Стандартні настройки звітів"), ts0);
    title->setObjectName(QStringLiteral("PresetTitle"));
    ts0->layout()->addWidget(title);
    d->presets = new reports::TCategoryButtons(ts0);
    d->presets->setObjectName(QStringLiteral("PresetPanel"));
    d->presets->SetButtonColors(0xDBE1E2, 0xBEC7CA);
    ts0->layout()->addWidget(d->presets);
    for (const PresetCategoryDef& category : presetCategories()) {
        d->presets->AddCategory(QString::fromUtf8(category.caption), category.color, category.collapsed);
        for (const PresetButtonDef& b : category.buttons) {
            auto* a = new QAction(QString::fromUtf8(b.caption), this);
            // The number is the count of presets registered so far, read before the insert below:
            // the first is Preset0Action, the second Preset1Action, running on across categories.
            a->setObjectName(QStringLiteral("Preset") + QString::number(d->presetActions.size()) + QStringLiteral("Action"));
            if (b.hint) a->setToolTip(QString::fromUtf8(b.hint));
            addAction(a);
            d->presetActions.insert(a->text(), a);
            const QString sheet = QString::fromLatin1(b.sheet);
            const int item = b.firmItem;
            // The tests run from special to general: a register preset by caption, a stock preset
            // by sheet, a balance preset by caption. What is left with a firm item below 0 becomes
            // a disabled button with an explaining tooltip, and the others select a report of the
            // counterparty family.
            if (std::function<void()> run = RegisterPresetRunner(a->text())) {
                core::SetActionUpdate(a, [] { return true; });
                // The runner is captured by value, because the action outlives this loop.
                core::SetActionExecute(a, [this, run] { RunReported(run); });
            } else if (item < 0 && sheet == QLatin1String("TSTovar")) {
                const QString caption = a->text();
                core::SetActionUpdate(a, [] { return true; });
                core::SetActionExecute(a, [this, caption] { RunReported([&] { ApplyStockPreset(caption); }); });
            } else if (const std::function<void()> balance = BalancePreset(a->text())) {
                core::SetActionUpdate(a, [] { return true; });
                core::SetActionExecute(a, [this, balance] { RunReported(balance); });
            } else if (item < 0) {
                a->setToolTip(NotConnectedHint());
                core::SetActionUpdate(a, [] { return false; });
            } else {
                core::SetActionUpdate(a, [] { return true; });
                core::SetActionExecute(a, [this, sheet, item] {
                    RunReported([&] {
                        ShowReportFamily(sheet);
                        // SetItemIndex sends no Clicked, so the click handler is called by hand.
                        // The template box is looked at last, when the steps before have settled
                        // whether it is enabled.
                        d->companyReportGB->SetItemIndex(item);
                        CompanyReportGBClick();
                        if (d->useShablonCB->isEnabled()) d->useShablonCB->setChecked(true);
                    });
                });
            }
            d->presets->AddButton(a);
        }
    }
}

// --- small parts -----------------------------------------------------------------------------

QString TReportsForm::NotConnectedHint() { return QStringLiteral("Цей звіт у цій версії програми ще не підключено"); }

data::MemDataSet& TReportsForm::RI() const { return *d->ri; }
TClientDS* TReportsForm::Session() const { return d->session; }
// The first data set of the session record, or nullptr while no session has been opened.
data::MemDataSet* TReportsForm::Record() const { return d->session ? d->session->ClientDataSet(0) : nullptr; }
const core::SettingsList& TReportsForm::WindowSettings() const { return d->settings; }
TPropertiesForm* TReportsForm::Menu() const { return d->menu; }
TDocListGridForm* TReportsForm::MyFirmGrid() const { return d->myFirmGrid; }
TGrpListTreeForm* TReportsForm::RollTypeTree() const { return d->rollTree; }
reports::TCategoryButtons* TReportsForm::PresetPanel() const { return d->presets; }
QTabWidget* TReportsForm::PCMain() const { return d->pcMain; }
QComboBox* TReportsForm::DateCB() const { return d->dateCB; }
QLineEdit* TReportsForm::Date1Edit() const { return d->date1; }
QLineEdit* TReportsForm::Date2Edit() const { return d->date2; }
QCheckBox* TReportsForm::UseShablonCB() const { return d->useShablonCB; }
reports::TRadioGroup* TReportsForm::CompanyReportGB() const { return d->companyReportGB; }
TDBLookupComboBox* TReportsForm::PeriodCB() const { return d->periodCB; }
TDBLookupComboBox* TReportsForm::ShablonCB() const { return d->shablonCB; }
TDBLookupComboBox* TReportsForm::FirmsLookupCB() const { return d->firmsLookupCB; }
TDBEdit* TReportsForm::SNameReportDBEdit() const { return d->sname; }
TDBEdit* TReportsForm::LNameReportDBEdit() const { return d->lname; }
TRyDBComboTreeView* TReportsForm::TypeReportCombo() const { return d->typeCombo; }
QComboBox* TReportsForm::MainDocCB() const { return d->mainDocCB; }
QComboBox* TReportsForm::SlaveDocCB() const { return d->slaveDocCB; }
QComboBox* TReportsForm::RollFieldOrderCB() const { return d->rollOrderCB; }
db::Query* TReportsForm::TemplateQuery() const { return d->templates; }
db::Query* TReportsForm::MyFirmQuery() const { return d->myFirms; }
QAction* TReportsForm::FamilyAction(const QString& sheet) const { return d->familyActions.value(sheet); }
QAction* TReportsForm::ShowReportAction() const { return d->showReport; }
QAction* TReportsForm::SaveReportAction() const { return d->saveReport; }
QAction* TReportsForm::CancelReportAction() const { return d->cancelReport; }
QAction* TReportsForm::PresetAction(const QString& caption) const { return d->presetActions.value(caption); }
bool TReportsForm::HasOrders() const { return d->hasOrders; }

// The session's shared lookup is preferred; the window's own query serves when there is no such
// lookup. The result is null when neither exists, so callers check it.
db::Query* TReportsForm::FirmLookupQuery() const
{
    if (D1)
        if (db::Query* shared = D1->LookupDataSet(QStringLiteral("FirmLookupDS"))) return shared;
    return d->ownFirmLookup;
}

// The outer frame of the window's commands: an exception ends here as a message and does not
// escape into the Qt event loop. The handlers go from special to general. AbortError is silent
// because whoever threw it has already spoken.
void TReportsForm::RunReported(const std::function<void()>& work)
{
    try {
        work();
    } catch (const AbortError&) {
        // Its message, if any, has been shown.
    } catch (const db::DbError& e) {
        // With a session the database error is reported by D1; without one its text is shown
        // directly.
        if (D1) D1->ReportDbWriteError(e);
        else core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    } catch (const std::exception& e) {
        core::messageDlg(QString::fromUtf8(e.what()), core::MsgKind::Error, core::mbOK);
    }
    // Runs after success and after failure alike, since a command stopped halfway may have changed
    // what the actions depend on.
    UpdateFamilyActions();
}

// The inner frame for building a report, used inside RunReported. It gives date and database
// errors their own wording; AbortError and other errors pass on to the outer frame. The heading is
// taken first, so a bad date in a visible period stops the run before a query is opened.
void TReportsForm::RunBuilder(const std::function<void()>& build)
{
    try {
        const reports::ReportHeading heading = HeadingOfRun();
        // The scope has to be a named object, so that it lives until build returns. A nameless
        // temporary would end on this same line.
        const reports::ReportHeadingScope stated(heading);
        build();
    } catch (const DateRangeError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    } catch (const db::DbError& e) {
        core::messageDlg(QStringLiteral("Помилка при запиті на формування звіту: ") + e.text(), core::MsgKind::Error,
                         core::mbOK);
    }
}

void TReportsForm::UpdateFamilyActions()
{
    // Calls can come from signals and from RunReported, so the method does nothing until
    // BuildActions has made the common action.
    if (!d->showReport) return;
    core::UpdateActions(d->familyActions.values());
    core::UpdateAction(d->editRollConfig);
    // The family actions are updated first, and the callback of this one asks the active family
    // again. Its answer also chooses the tooltip.
    const bool enabled = core::UpdateAction(d->showReport);
    d->showReport->setToolTip(enabled ? QStringLiteral("Сформувати вибраний звіт") : NotConnectedHint());
}

QString TReportsForm::ActiveFamily() const
{
    // The page's object name is the family key. Before the tab widget exists the result is empty,
    // which the callers take as no family.
    QWidget* page = d->pcMain ? d->pcMain->currentWidget() : nullptr;
    return page ? page->objectName() : QString();
}

// The sources are asked in turn: the two groups held by pointer, the register groups, a group
// found by name anywhere in the window, the kept values, and the default setting. A group that
// exists answers even when nothing is checked, and the result is then -1, not the default.
int TReportsForm::OptionIndex(const QString& name) const
{
    if (name == QLatin1String("CompanyReportGB")) return d->companyReportGB->ItemIndex();
    if (name == QLatin1String("DocTovarSourceRG")) return d->docTovarSourceRG->ItemIndex();
    if (reports::TRadioGroup* group = OptionGroup(name)) return group->ItemIndex();
    if (auto* group = findChild<reports::TRadioGroup*>(name)) return group->ItemIndex();
    // A family this version does not build keeps its options as it read them.
    bool ok = false;
    // Text that is no number, an absent entry included, fails the conversion, so that a kept "0"
    // is told apart from no value at all.
    const int value = d->kept.value(name).toInt(&ok);
    if (ok) return value;
    return DefaultSettingOf(name, Context()).toInt();
}

// A child that was disabled on its own stays disabled when its container is enabled again, so the
// direct children are switched explicitly. Deeper ones are not touched.
void TReportsForm::SetControlsEnabled(QWidget* container, bool enabled)
{
    if (!container) return;
    container->setEnabled(enabled);
    for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setEnabled(enabled);
    container->update();
}

bool TReportsForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == d->date1 || watched == d->date2) && event->type() == QEvent::MouseButtonDblClick) {
        auto* edit = static_cast<QLineEdit*>(watched);
        // The call is queued, so the picker opens only after the line edit has finished with the
        // double click and not in the middle of handling it.
        QMetaObject::invokeMethod(this, [this, edit] { EditDateChangeClick(edit); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void TReportsForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter belongs to the control that has it, never to a default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog::reject, used for Escape and for closing the window, ends in this virtual done, so the
// shared queries are released on those ways too.
void TReportsForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TReportsForm::FormClose()
{
    if (!D1) return;
    // The handler goes before the queries are reset, so that the reset cannot call into a closing
    // window.
    if (d->scrollHandlerInstalled) {
        D1->SetAfterScroll(D1->RQ1(), {});
        d->scrollHandlerInstalled = false;
    }
    // RQ1 and RQ2 belong to the session and are shared. A report may have left them open, as the
    // template branch of RunPDraftReport does.
    D1->ResetQuery(D1->RQ1());
    D1->ResetQuery(D1->RQ2());
}

// --- period presets --------------------------------------------------------------------------

QString TReportsForm::PeriodStartDate(int index)
{
    return core::ShortDateText(reports::PeriodPresetStart(index, core::ProgramToday()));
}

QString TReportsForm::PeriodEndDate(int index)
{
    return core::ShortDateText(reports::PeriodPresetEnd(index, core::ProgramToday()));
}

// With no item chosen the dates stay as they are. A separator row counts as an item and fills both
// edits.
void TReportsForm::DateCBChange()
{
    const int index = d->dateCB->currentIndex();
    if (index < 0) return;
    d->date1->setText(PeriodStartDate(index));
    d->date2->setText(PeriodEndDate(index));
    // The texts the preset produced are remembered, so that DateEditLeft can tell a changed date
    // from one merely visited with the cursor.
    d->date1Preset = d->date1->text();
    d->date2Preset = d->date2->text();
}

void TReportsForm::DateEditLeft(QLineEdit* edit)
{
    // A range typed by hand is kept as typed: the preset no longer speaks for it.
    const QString& preset = edit == d->date1 ? d->date1Preset : d->date2Preset;
    // Leaving the edit with the preset's own text keeps the preset. Setting the index to -1 sends
    // no activated signal, so DateCBChange does not run and the typed range is not overwritten.
    if (d->dateCB->currentIndex() >= 0 && edit->text() != preset) d->dateCB->setCurrentIndex(-1);
}

void TReportsForm::EditDateChangeClick(QLineEdit* edit)
{
    if (!D1) return;
    const QString before = edit->text();
    RunReported([&] { D1->PickDateIntoControl(edit); });
    // Text set by code raises no editingFinished, so the check for a changed preset is made by
    // hand when the picker altered the date.
    if (edit->text() != before) DateEditLeft(edit);
}

// An empty edit fails here as well as a wrong date. RunBuilder turns the exception into a message,
// so callers need it or a handler of their own around them.
QDate TReportsForm::DateOfEdit(QLineEdit* edit) const
{
    const QDate date = core::ShortDateFromText(edit->text());
    if (!date.isValid()) throw DateRangeError(QStringLiteral("'") + edit->text() + QStringLiteral("' не є правильною датою"));
    return date;
}

// --- menu and tabs ---------------------------------------------------------------------------

void TReportsForm::BuildReportMenu()
{
    // The menu is built anew at every call. The old one is deleted at once, so this may not be
    // called from the old menu's own selection handler.
    delete d->menu;
    d->menu = new TPropertiesForm(this);
    d->menu->setObjectName(QStringLiteral("PropertiesForm"));
    d->menu->SetImageList(core::sharedImages());
    // Turns the form into an ordinary child widget, so it sits inside the menu panel and does not
    // open as a window.
    d->menu->setWindowFlags(Qt::Widget);
    ApplyMenuColors();
    d->menuPanel->setMinimumWidth(d->menu->minimumSizeHint().width() + 10);
    d->menuPanel->layout()->addWidget(d->menu);
    // The three lists are emptied before filling, so whatever the form started with does not mix
    // with the families.
    d->menu->SetTitle(QString());
    d->menu->HideHeader();
    d->menu->show();
    d->menu->Groups.clear();
    d->menu->Rows.clear();
    d->menu->Types.clear();
    for (const MenuGroup& group : menuGroups()) {
        QList<QStringList> rows;
        QList<TVSTValueType> types;
        for (const MenuItem& item : group.items) {
            rows << QStringList{core::TableCaption(QString::fromUtf8(item.caption)), QString(),
                                QString::fromLatin1(item.key), QString()};
            types << vtNone;
        }
        // The third field is the number of rows in the group and the fourth the image index, both
        // as text. Groups, Rows and Types run in parallel, one entry per group, and within a group
        // there is one type per row.
        d->menu->Groups << QStringList{QString::fromUtf8(group.caption), QString(), QString::number(group.items.size()),
                                       QString::number(group.image)};
        d->menu->Rows << rows;
        d->menu->Types << types;
    }
    d->menu->GroupCount = int(menuGroups().size());
    // Set before BuildTree, so the tree has its handler from the start. The lambda may take the
    // key by reference, because RunReported runs the work before it returns.
    d->menu->OnSelectKey = [this](const QString& key) { RunReported([&] { MenuKeySelected(key); }); };
    d->menu->BuildTree();
}

void TReportsForm::ApplyMenuColors()
{
    if (!d->menu) return;
    // System colours (negative values) are the window's own.
    const auto colour = [this](const char* name, int fallback, QPalette::ColorRole role) {
        // The value is signed so that a system colour shows as negative; it then comes from the
        // window's palette. Other values are read as 0x00BBGGRR, and the default background
        // 0xFFF7F2 gives red 242, green 247, blue 255.
        const int value = TD1::GetSettingInt(&d->settings, QString::fromUtf8(name), fallback);
        return value < 0 ? palette().color(role) : reports::BgrColor(unsigned(value));
    };
    // 0xFF000008 turned into an int is -16777208, so without a setting the text uses the palette's
    // WindowText colour.
    d->menu->SetColors(colour("Інтерфейс: фон-колір меню підлеглих", 0xFFF7F2, QPalette::Base),
                       colour("Інтерфейс: текст-колір меню підлеглих", int(0xFF000008u), QPalette::WindowText));
}

void TReportsForm::ShowSheetAlone(const QString& key)
{
    QWidget* page = d->sheets.value(key);
    if (!page) return;
    const int index = d->pcMain->indexOf(page);
    // The wanted tab is made visible and current before the others are hidden. Hiding the current
    // tab first would make the tab widget move to some other one in between.
    d->pcMain->setTabVisible(index, true);
    d->pcMain->setCurrentIndex(index);
    for (int i = 0; i < d->pcMain->count(); ++i)
        if (i != index) d->pcMain->setTabVisible(i, false);
}

void TReportsForm::MenuKeySelected(const QString& key)
{
    // The one path by which a family becomes active: sheet, then panels, then actions. The panels
    // read the active tab, so the sheet has to change first.
    if (!d->sheets.contains(key)) return;
    ShowSheetAlone(key);
    UpdateFilterPanels();
    UpdateFamilyActions();
}

void TReportsForm::ShowReportFamily(const QString& key)
{
    // The menu only gets its mark here. The sheet is switched by the second call, so the family
    // changes even while no menu has been built.
    if (d->menu) d->menu->SelectKey(key);
    MenuKeySelected(key);
}

// --- filter panels ---------------------------------------------------------------------------

void TReportsForm::FillMainDocList(const QStringList& tables)
{
    // The choice is remembered by caption, because the index means something else in the new list.
    // If the caption is in the new list too it stays chosen, otherwise the first one is taken, and
    // an empty list leaves -1.
    const QString chosen = d->mainDocCB->currentText();
    QStringList captions;
    for (const QString& t : tables) captions << core::TableCaption(t);
    captions.sort();
    d->mainDocCB->clear();
    d->mainDocCB->addItems(captions);
    const int at = int(captions.indexOf(chosen));
    d->mainDocCB->setCurrentIndex(at >= 0 ? at : (captions.isEmpty() ? -1 : 0));
}

void TReportsForm::UpdateFilterPanels()
{
    // Works in three steps: the list of main documents, the visible panels, then the consequences
    // of the main document. The second reads the combo that the first has filled, so they cannot
    // change places. Families without a branch in the first step, such as TSFirm and TSRoll, leave
    // the combo as the last family filled it.
    const QString sheet = ActiveFamily();
    const auto is = [&sheet](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (sheet == QLatin1String(n)) return true;
        return false;
    };
    // 1. The main documents of the family.
    if (sheet == QLatin1String("TSTovar")) FillMainDocList(goodsMainTables());
    else if (sheet == QLatin1String("TSDoc"))
        FillMainDocList(OptionIndex(QStringLiteral("DocTovarMethodRG")) >= 2 ? tablesOf({"PROEKT"}) : goodsMainTables());
    else if (sheet == QLatin1String("TSVip")) FillMainDocList(tablesOf({"DOG", "SCHET"}));
    else if (sheet == QLatin1String("TSForma")) FillMainDocList(tablesOf({"FORMA"}));
    else if (sheet == QLatin1String("TSDogSlave")) FillMainDocList(tablesOf({"DOG"}));
    else if (sheet == QLatin1String("TSSchetSlave")) FillMainDocList(tablesOf({"SCHET"}));
    else if (sheet == QLatin1String("TSRashodSlave")) FillMainDocList(tablesOf({"RASHOD"}));

    // 2. Which panels the family uses.
    const bool goodsList = sheet == QLatin1String("TSTovar") && OptionIndex(QStringLiteral("TovarReportListMethodRG")) < 5;
    // Taken back from caption to table code, since the rules below compare codes.
    const QString mainTable = core::TableByCaption(d->mainDocCB->currentText());
    const int firmItem = d->companyReportGB->ItemIndex();
    // This visibility decides more than the look: HeadingOfRun reads and checks the two dates only
    // while the panel is not hidden.
    d->dateGB->setVisible(is({"TSTovar", "TSDoc", "TSVip", "TSOplata", "TSPDraft", "TSNalog", "TSRoll", "TSDogSlave",
                              "TSSchetSlave", "TSRashodSlave"}) ||
                          (sheet == QLatin1String("TSFirm") && (firmItem == 2 || firmItem == 3)));
    d->docSlaveGB->setVisible(is({"TSDogSlave", "TSSchetSlave", "TSRashodSlave"}) ||
                              (sheet == QLatin1String("TSDoc") && mainTable == QLatin1String("PROEKT")));
    d->docTypeFilterGB->setVisible(is({"TSDoc", "TSVip", "TSForma", "TSDogSlave", "TSSchetSlave"}) || goodsList);
    d->docMainGB->setVisible(is({"TSDoc", "TSVip", "TSForma", "TSDogSlave", "TSSchetSlave", "TSRashodSlave"}) ||
                             goodsList);
    // The source of goods is offered only when hasOrders is set, whatever the family.
    d->docTovarSourceRG->setVisible((sheet == QLatin1String("TSDoc") || goodsList) && d->hasOrders);
    d->myFirmGB->setVisible(!is({"TSForma", "TS0"}));
    // A family without filters gives the middle column's room to its neighbours, leaving
    // no empty column in the window.
    bool anyFilter = false;
    // isHidden is asked and not isVisible, because isVisible is false for every panel as long as
    // the window itself is not shown, and the column would then be hidden before the first
    // display.
    for (const QWidget* panel : std::initializer_list<const QWidget*>{d->myFirmGB, d->docMainGB, d->docSlaveGB,
                                                                      d->docTypeFilterGB, d->docTovarSourceRG, d->dateGB})
        anyFilter |= !panel->isHidden();
    if (auto* filters = findChild<QWidget*>(QStringLiteral("FilterPanel"))) filters->setVisible(anyFilter);

    // 3. The main document's consequences.
    MainDocCBChange();
}

void TReportsForm::MainDocCBChange()
{
    const QString caption = d->mainDocCB->currentText();
    const QString table = core::TableByCaption(caption);
    d->docSlaveGB->setTitle(QStringLiteral("Підлеглі до \"") + caption + QLatin1Char('"'));
    d->docTypeFilterGB->setTitle(QStringLiteral("Фільтр для \"") + caption + QLatin1Char('"'));

    const QString chosenSlave = d->slaveDocCB->currentText();
    // The captions arrive as one text with line breaks. Empty pieces are dropped, so a table
    // without subordinates gives an empty list and not one blank item.
    QStringList slaves = core::SlaveTableCaptions(table, QStringLiteral("\n")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A balance compares only with the kinds it has columns for.
    const QString sheet = ActiveFamily();
    // The three balance families lose the kinds that IsBalanceSlaveTable refuses. The other
    // families keep the full list.
    if (sheet == QLatin1String("TSDogSlave") || sheet == QLatin1String("TSSchetSlave") ||
        sheet == QLatin1String("TSRashodSlave"))
        slaves.removeIf([](const QString& caption) { return !IsBalanceSlaveTable(core::TableByCaption(caption)); });
    slaves.sort();
    d->slaveDocCB->clear();
    d->slaveDocCB->addItems(slaves);
    // Preference runs from the earlier choice to the bank statements (VYPISKA), then to the first
    // item. With an empty list the index stays -1.
    int at = int(slaves.indexOf(chosenSlave));
    if (at < 0) at = int(slaves.indexOf(core::TableCaption(QStringLiteral("VYPISKA"))));
    if (at < 0 && !slaves.isEmpty()) at = 0;
    d->slaveDocCB->setCurrentIndex(at);

    // The offers' choice of the goods family follows the main document.
    if (table != QLatin1String("DOG") && table != QLatin1String("SCHET")) {
        // The group is reset when it exists. Otherwise the 0 goes to the kept values, where
        // OptionIndex looks after finding no group of that name.
        if (auto* offer = findChild<reports::TRadioGroup*>(QStringLiteral("TovarOfferIncludeRG"))) offer->SetItemIndex(0);
        else d->kept.insert(QStringLiteral("TovarOfferIncludeRG"), QStringLiteral("0"));
    }

    // For the goods and the cross report the main table is part of the template key, so a new main
    // document means a new list of templates.
    RefreshTemplateList();
    OpenDocTypeQueries(table);
}

void TReportsForm::OpenDocTypeQueries(const QString& table)
{
    // For each main table the categories of its types and states in TYPES. A table outside this
    // list has no such filter, and the branch below switches the panel off.
    static const QHash<QString, QPair<QString, QString>> categories{
        {QStringLiteral("DOG"), {QStringLiteral("DogType"), QStringLiteral("DogState")}},
        {QStringLiteral("SCHET"), {QStringLiteral("SchetType"), QStringLiteral("SchetState")}},
        {QStringLiteral("RASHOD"), {QStringLiteral("RashodType"), QStringLiteral("RashodState")}},
        {QStringLiteral("PROEKT"), {QStringLiteral("ProektType"), QStringLiteral("ProektState")}},
        {QStringLiteral("FORMA"), {QStringLiteral("FormaType"), QStringLiteral("FormaState")}},
        {QStringLiteral("OFFER"), {QStringLiteral("OfferType"), QStringLiteral("OfferState")}},
    };
    if (!D1 || !d->docTypes) return;
    const auto setRI = [this](const char* field, int value) {
        // An equal value is not written, so no change event goes out for it. The record is put
        // into edit mode only from Browse; a pending edit is continued.
        if (d->ri->asInteger(QString::fromLatin1(field)) == value) return;
        if (d->ri->state() == data::MemDataSet::State::Browse) d->ri->edit();
        d->ri->setValue(QString::fromLatin1(field), value);
        d->ri->post();
    };
    // Queries are closed and trees emptied, and DocType and DocState go back to 0, so a filter
    // chosen for an earlier main document does not stay in force unseen.
    if (!categories.contains(table)) {
        d->docTypes->close();
        d->docStates->close();
        if (d->docTypeCombo) d->docTypeCombo->GetTreeView()->clear();
        if (d->docStateCombo) d->docStateCombo->GetTreeView()->clear();
        if (d->docTypeCombo) d->docTypeCombo->clear();
        if (d->docStateCombo) d->docStateCombo->clear();
        setRI("DocType", 0);
        setRI("DocState", 0);
        d->docUserCB->SetDataSource(nullptr);
        d->docUserCB->SetListItems({}, {});
        SetControlsEnabled(d->docTypeFilterGB, false);
        return;
    }
    const auto pair = categories.value(table);
    // The period comes from the loaded settings. Without the entry toInt gives 0, and the types of
    // period 0 are listed.
    const QString period = d->settings.value(QStringLiteral("PD_KEY_ID"));
    struct Target {
        db::Query* query;
        TRyDBComboTreeView* combo;
        const char* field;
        QString category;
    };
    for (const Target& t : {Target{d->docTypes, d->docTypeCombo, "DocType", pair.first},
                            Target{d->docStates, d->docStateCombo, "DocState", pair.second}}) {
        // The key and the user are bound as empty values, so the rows come through category and
        // period.
        reopenQuery(*t.query, QString::fromLatin1(kTypeQuerySql),
                    {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_USER_ID"),
                     QStringLiteral("TP_PERIOD_ID")},
                    {QVariant(), t.category, QVariant(), period.toInt()});
        t.query->fetchAll();
        if (t.combo)
            t.combo->LoadTree(*t.query, QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_SNAME"),
                              QStringLiteral("TP_PARENT_ID"), QStringLiteral("TP_KEY_ID"));
        const int key = d->ri->asInteger(QString::fromLatin1(t.field));
        // A type or state that the new list does not hold is reset to 0. This happens before
        // RefreshFromField, so the combo shows the value that is in force.
        if (key != 0 && !t.query->locate(QStringLiteral("TP_KEY_ID"), key)) setRI(t.field, 0);
        if (t.combo) t.combo->RefreshFromField();
    }
    // The responsible users.
    if (d->users && !d->users->isOpen()) {
        // The users are read once and stay open for the life of the query. Only those without a
        // group, NULL or 0, are listed.
        D1->OpenQuerySql(*d->users,
                         QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_GRP_ID IS NULL OR U_GRP_ID=0 ORDER "
                                        "BY U_SNAME COLLATE WIN1251_UA, U_KEY_ID"),
                         true, {}, {}, 0, QString(), {}, {});
    }
    d->docUserCB->SetListTable(QStringLiteral("USERS"));
    if (d->users) d->docUserCB->LoadList(*d->users, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    d->docUserCB->SetDataField(QStringLiteral("DocMasterUser"));
    d->docUserCB->SetDataSource(d->ri);
    SetControlsEnabled(d->docTypeFilterGB, true);
}

// --- templates -------------------------------------------------------------------------------

QString TReportsForm::ReportTemplateKey()
{
    // The key is the family name followed by the options that need templates of their own. The
    // register of received invoices, item 0, gives "TSNalog0", and a group with nothing checked
    // adds "-1". The same key serves the template list, the template editor and the print dialog.
    const QString sheet = ActiveFamily();
    const auto n = [this](const char* name) { return QString::number(OptionIndex(QString::fromLatin1(name))); };
    if (sheet == QLatin1String("TSFirm")) return sheet + n("CompanyReportGB");
    if (sheet == QLatin1String("TSPDraft")) return sheet + n("PDraftTypeRG");
    if (sheet == QLatin1String("TSTovar")) {
        // Methods above 3 do not depend on the main document. Method 2 with DOG as main table
        // gives "TSTovarDOG2", method 4 gives just "TSTovar4".
        const int method = OptionIndex(QStringLiteral("TovarReportListMethodRG"));
        if (method > 3) return sheet + QString::number(method);
        return sheet + core::TableByCaption(d->mainDocCB->currentText()) + QString::number(method);
    }
    if (sheet == QLatin1String("TSNalog")) return sheet + n("NalogReestrVersionGB");
    if (sheet == QLatin1String("TSOplata")) return sheet + n("OplataReportRG");
    // Two digits, first the type and then the offer choice: type 1 without offers at 0 gives
    // "TSDogSlave10". The shipments below have no offer option and a fixed "0" keeps the same
    // shape.
    if (sheet == QLatin1String("TSDogSlave")) return sheet + n("DogSlaveTypeRG") + n("DogSlaveOfferRG");
    if (sheet == QLatin1String("TSSchetSlave")) return sheet + n("SchetSlaveTypeRG") + n("SchetSlaveOfferRG");
    if (sheet == QLatin1String("TSRashodSlave")) return sheet + n("RashodSlaveTypeRG") + QStringLiteral("0");
    if (sheet == QLatin1String("TSForma") || sheet == QLatin1String("TSStand") || sheet == QLatin1String("TSVip") ||
        sheet == QLatin1String("TSRoll"))
        return sheet;
    if (sheet == QLatin1String("TSDoc")) return sheet + core::TableByCaption(d->mainDocCB->currentText());
    // The start page has no reports. The value stands in for a key, so that the page does not run
    // into the message below.
    if (sheet == QLatin1String("TS0")) return QStringLiteral("x");
    core::messageDlg(QStringLiteral("Не знайдено шаблони для вибраного типу звітів"), core::MsgKind::Error, core::mbOK);
    return QString();
}

void TReportsForm::RefreshTemplateList()
{
    if (!D1 || !d->templates) return;
    const QString kind = ReportTemplateKey();
    // Opened for the key of this moment. Whoever changes the tab, a type option or the main
    // document by code has to call this again.
    D1->OpenTemplatesOfKind(*d->templates, 0, 0, kind);
    d->templates->fetchAll();
    d->shablonCB->SetListTable(QStringLiteral("SHABLON"));
    d->shablonCB->LoadList(*d->templates, QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_NAME"));
    if (d->templates->isEmpty()) {
        // Unchecked before it is disabled, so TemplateIdIfUsed gives 0 and no template of another
        // kind is used. The box stays unchecked when templates appear again later.
        d->useShablonCB->setChecked(false);
        d->useShablonCB->setEnabled(false);
        return;
    }
    d->useShablonCB->setEnabled(true);
    // A template chosen among those of the kind stays chosen (a restored report keeps its own).
    const int chosen = d->ri->asInteger(QStringLiteral("ShablonId"));
    // locate moves the cursor, so the position is remembered and put back after the search.
    const int at = d->templates->recNo();
    const bool keep = chosen != 0 && d->templates->locate(QStringLiteral("SH_KEY_ID"), chosen);
    d->templates->setRecNo(at);
    if (keep) return;
    d->templates->first();
    // "Додаток 5" in detail is shown by a report template only: the first of those is
    // offered, not an office template listed before it by name.
    if (kind == QLatin1String("TSNalog2")) {
        // The suffix is compared in lower case. If no file ends in .frf the loop stands at the
        // end, and the first row is taken after all.
        for (; !d->templates->eof(); d->templates->next())
            if (d->templates->field(QStringLiteral("SH_FILENAME")).asString().toLower().endsWith(QLatin1String(".frf")))
                break;
        if (d->templates->eof()) d->templates->first();
    }
    const int first = d->templates->field(QStringLiteral("SH_KEY_ID")).asInteger();
    d->templates->first();
    if (d->ri->state() == data::MemDataSet::State::Browse) d->ri->edit();
    // Posting ShablonId raises a change event, but RIChanged has no branch for that field, so the
    // list is not refreshed in a circle.
    d->ri->setValue(QStringLiteral("ShablonId"), first);
    d->ri->post();
}

int TReportsForm::TemplateIdIfUsed() const
{
    // The value 0 stands for no template. RunPDraftReport tests for it to choose between a printed
    // report and a spreadsheet.
    return d->useShablonCB->isChecked() ? d->ri->asInteger(QStringLiteral("ShablonId")) : 0;
}

QString TReportsForm::SelectedMyFirmValues(const QString& fieldName)
{
    // Without a grid or with an empty list the answer is an empty text, which RequiredMyFirmKeys
    // turns into the request to choose an own firm.
    if (!d->myFirmGrid || !d->myFirms || !d->myFirms->isOpen() || d->myFirms->isEmpty()) return QString();
    return d->myFirmGrid->GetSelectedKeys(fieldName);
}

reports::ReportHeading TReportsForm::HeadingOfRun()
{
    reports::ReportHeading heading;
    if (d->dateGB && !d->dateGB->isHidden()) {
        // DateOfEdit may throw here, so this method belongs inside the try block of RunBuilder.
        heading.periodFrom = core::ShortDateText(DateOfEdit(d->date1));
        heading.periodTo = core::ShortDateText(DateOfEdit(d->date2));
    }
    // The catalogue of counterparties is no own firm's.
    const bool catalogue = ActiveFamily() == QLatin1String("TSFirm") && d->companyReportGB &&
                           d->companyReportGB->ItemIndex() < 2;
    // Leaves the heading without own firms when the filter is hidden or the catalogue runs, even
    // if rows are still selected in the grid.
    if (!D1 || !d->myFirmGB || d->myFirmGB->isHidden() || catalogue) return heading;
    reports::StateOwnFirms(heading, SelectedMyFirmValues(QStringLiteral("M_KEY_ID")));
    return heading;
}

// --- output ----------------------------------------------------------------------------------

void TReportsForm::ReportGetValue(const QString& name, QVariant& value)
{
    QString stated;
    // The first source that knows the name answers. The title counts only when it is not empty;
    // otherwise the name goes on to the heading and in the end to D1, which also gets every name
    // unknown here.
    if (name == QStringLiteral("НАЗВАНИЕ ОТЧЕТА") && !d->title.isEmpty()) value = d->title;
    else if (reports::ReportHeadingValue(name, stated)) value = stated;
    else if (name == QStringLiteral("ИМЯ ОТЧЕТА")) value = d->reportName;
    else if (name == QStringLiteral("ТИП ОТЧЕТА")) value = d->reportType;
    else if (name == QStringLiteral("ПОЛЬЗОВАТЕЛИ В ОТЧЕТЕ")) value = d->usersText;
    else if (name == QStringLiteral("ПОЛЬЗОВАТЕЛЬ ОТЧЕТА")) value = d->userName;
    else if (D1) D1->ReportGetValue(name, value);
}

void TReportsForm::RestoreEngineHandler()
{
    // The flag makes a second call harmless and leaves the engine alone when this window never put
    // its own handler there.
    if (!d->engineHooked || !D1) return;
    d->engineHooked = false;
    TD1* session = D1;
    // The lambda captures the session and not the window, so it can go on answering after the
    // window is destroyed.
    session->Report().OnGetValue = [session](const QString& name, QVariant& value) { session->ReportGetValue(name, value); };
}

void TReportsForm::SetReportTexts(const QString& title, const QString& reportType, const QString& reportName,
                                  const QString& usersText, const QString& userName)
{
    if (!D1) return;
    d->title = title;
    d->reportType = reportType;
    d->reportName = reportName;
    d->usersText = usersText;
    // An empty user name stands for the current user. The callers in this window can leave the
    // argument empty.
    d->userName = userName.isEmpty() ? D1->GetCurrentUserName(Context()) : userName;
    // The handler captures the window, and the engine belongs to the session and outlives it. The
    // flag set next makes the destructor take the handler back.
    D1->Report().OnGetValue = [this](const QString& name, QVariant& value) { ReportGetValue(name, value); };
    d->engineHooked = true;
}

void TReportsForm::RunFastReport(int templateId, const QString& title, const QString& reportType,
                                 const QString& reportName, const QString& usersText, const QString& userName)
{
    if (!D1) return;
    // The texts and the handler are in place before the template is loaded and shown, because the
    // engine asks for them while the report is prepared.
    SetReportTexts(title, reportType, reportName, usersText, userName);
    auto templates = D1->NewQuery();
    // A query of its own is used, so the template combo's list and the report data in RQ1 keep
    // their rows and positions.
    D1->OpenTemplates(*templates, templateId);
    if (templates->isEmpty()) throw VedError(QStringLiteral("Шаблон звіту не знайдено."));
    const QString file = TD1::ExtractTemplateFile(*templates);
    if (file.isEmpty()) throw VedError(QStringLiteral("Файл шаблону звіту \"") +
                                       templates->field(QStringLiteral("SH_NAME")).asString() +
                                       QStringLiteral("\" відсутній."));
    // A report its caller gives no title of its own is named by its template (the session's
    // answer to the title, whichever way the report is printed).
    reports::LoadSessionReport(file, templates->field(QStringLiteral("SH_NAME")).asString());
    reports::ShowSessionReport();
}

void TReportsForm::RunThroughPrintDialog(int templateId, const QString& keyField)
{
    // A report template the user picks in the dialog reads this run's texts, none of an
    // earlier run's.
    SetReportTexts(QString(), QString(), QString(), QString(), QString());
    TPrintOleForm form(this);
    form.Setup(templateId, 0, 0, ReportTemplateKey(), QString(), keyField, QString(), Context());
    // The template is run before the dialog is shown, and the dialog then opens as a modal one
    // over the window.
    form.RunTemplate(2);
    core::execModal(form);
}

QString TReportsForm::ExportReportQuery(reports::ExcelExportArgs args)
{
    // The arguments are taken by value, so setting the pointer does not alter the caller's copy.
    // The rows come from RQ1, which the caller must have opened.
    args.Settings = &d->settings;
    return reports::ExportDatasetToExcel(D1->RQ1(), args);
}

void TReportsForm::InstallScrollHandler(std::function<void(db::Query&)> handler)
{
    // RQ1 has one place for such a handler, and the flag records that the window filled it.
    // RemoveScrollHandler, FormClose and the destructor act on that flag.
    D1->SetAfterScroll(D1->RQ1(), std::move(handler), this);
    d->scrollHandlerInstalled = true;
}

void TReportsForm::RemoveScrollHandler()
{
    if (!d->scrollHandlerInstalled || !D1) return;
    D1->SetAfterScroll(D1->RQ1(), {});
    d->scrollHandlerInstalled = false;
}

// --- the own firms of the filter -------------------------------------------------------------

void TReportsForm::OpenPeriodFilterList()
{
    if (!D1 || !d->periodFilter) return;
    // One key column carries three kinds of filter: 0 for all, a positive number for a period and
    // a negative one for a legal firm, so firm 7 is stored as -7. The first part reads PERIOD at
    // its lowest key merely to get one row. OpenPeriodData takes the sign apart again.
    reopenQuery(*d->periodFilter,
                     QStringLiteral("select cast(' Всі ' as char(10)) || '' as F2F, 0 as F3F, 'ALL' as F4F, 0 as F5F "
                                    "from PERIOD where PD_KEY_ID = (select min(PD_KEY_ID) from PERIOD)\r\n UNION all \r\n"
                                    "select cast('Період: ' as char(10)) || PD_SNAME as F2F, PD_KEY_ID as F3F, 'PERIOD' "
                                    "as F4F, 0+PD_KEY_ID as F5F from PERIOD\r\n UNION all \r\n"
                                    "select cast('Юр.фірма: ' as char(10)) || JF_SNAME as F2F, JF_KEY_ID as F3F, "
                                    "'JUR_FIRM' as F4F, 0-JF_KEY_ID as F5F from JUR_FIRM ORDER BY 1 COLLATE WIN1251_UA"),
                {}, {});
    d->periodFilter->fetchAll();
    d->periodCB->LoadList(*d->periodFilter, QStringLiteral("F5F"), QStringLiteral("F2F"));
    d->periodCB->SetDataField(QStringLiteral("PeriodId"));
    d->periodCB->SetDataSource(d->ri);
}

// Loads what depends on the own-firm filter. The value 5 binds PD_KEY_ID 5, -7 binds JF_KEY_ID 7,
// and 0 binds FILTER_FM_KEY_ID -1, which lets through every own firm not marked deleted. INT_MIN
// is kept from the negation, because its opposite does not fit an int.
void TReportsForm::OpenPeriodData(int value)
{
    if (!D1 || !d->myFirms) return;
    // Noted first, so that RIChanged turns away a change event that brings the same value again.
    d->openedPeriod = value;
    // 1, 2. The own firms of the filter.
    reopenQuery(*d->myFirms,
                QStringLiteral(
                    " SELECT MF.*, PD.*, JF.*,  (select count(VV_KEY_ID) from VARVAL where VV_MASTER_ID=M_KEY_ID "
                    "and VV_MASTER_TABLE='MY_FIRM') as VarValMyFirmCountF FROM MY_FIRM MF  LEFT JOIN PERIOD PD ON "
                    "(MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN JUR_FIRM JF ON (MF.M_JUR_ID=JF.JF_KEY_ID)  WHERE "
                    "((MF.M_KEY_ID=:M_KEY_ID)  OR (((M_PERIOD_ID=:PD_KEY_ID)  OR (M_JUR_ID=:JF_KEY_ID) OR "
                    "(:FILTER_FM_KEY_ID = -1) )  AND (M_IS_DELETED=0)) )  ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID"),
                {QStringLiteral("PD_KEY_ID"), QStringLiteral("JF_KEY_ID"), QStringLiteral("FILTER_FM_KEY_ID")},
                {value > 0 ? value : 0, value < 0 && value != INT_MIN ? -value : 0, value == 0 ? -1 : 0});
    d->myFirms->fetchAll();
    if (d->myFirmGrid) {
        d->myFirmGrid->DataSetChanged();
        // The selection belonged to the rows of the previous filter, so the user starts without
        // one and has to choose an own firm again.
        if (d->myFirmGrid->Grid()) d->myFirmGrid->Grid()->clearSelection();
    }

    // 3. The working copies of the report templates.
    const QString defaults = D1->LookupField(
        QStringLiteral("SHABLON"),
        {QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_DEF_NAME"), QStringLiteral("SH_IS_DELETED"),
         QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID")},
        {0, QStringLiteral("REPORT"), 0, 0, 0}, QStringLiteral("SH_KEY_ID"), true);
    // Default templates are created only when the lookup finds none, so opening another period
    // does not add copies.
    if (defaults.isEmpty()) TListShablonReportForm::CreateDefaultReportTemplates();

    // 4. The goods trees of the period.
    if (d->groupTreesPeriod != value) {
        // Filling the three trees is skipped while the value equals the one they were last filled
        // for.
        const QString period = QString::number(value);
        D1->FillGroupComboTree(d->tovarGrpCombo, QStringLiteral("TOVAR"), period);
        D1->FillGroupComboTree(d->tovarCatCombo, QStringLiteral("TOVAR_CAT"), period);
        D1->FillGroupComboTree(d->oplataGrpCatCombo, QStringLiteral("TOVAR_CAT"), period);
        d->groupTreesPeriod = value;
    }

    // 5. The roll types (the configurations of every period).
    if (!d->rollTree) SetupRollTypeTree(value);
    else d->rollTree->LocateNode(d->ri->asInteger(QStringLiteral("RollType")), false);

    // 6. The goods kinds.
    if (d->tovarKinds) {
        reopenQuery(*d->tovarKinds, QStringLiteral("SELECT TK.* FROM TOVAR_KIND TK  ORDER BY TK_SNAME COLLATE WIN1251_UA, TK_KEY_ID"), {}, {});
        d->tovarKinds->fetchAll();
        d->tovarKindCB->LoadList(*d->tovarKinds, QStringLiteral("TK_CODE_ID"), QStringLiteral("TK_SNAME"));
        d->tovarKindCB->SetDataField(QStringLiteral("TovarKind"));
        d->tovarKindCB->SetDataSource(d->ri);
    }

    // 7. The settings of the filter.
    const int myFirm = d->myFirms->isEmpty() ? 0 : d->myFirms->field(QStringLiteral("M_KEY_ID")).asInteger();
    // The session's user comes first; when that is 0 the key is taken from the context the window
    // was given.
    int user = D1->CurrentUserKey();
    if (user == 0) user = Context().intValue(QStringLiteral("U_KEY_ID"), 0);
    // The list is emptied and filled in place, so pointers to it, such as the one the roll tree
    // holds, stay valid. Clearing also keeps settings of the former period from showing through
    // where the new one has none.
    d->settings.clear();
    D1->LoadSettings(value, myFirm, d->settings, user);
    // The menu colours are settings too, so they are applied again after the new ones are loaded.
    ApplyMenuColors();
}

// The period argument has no influence: the query is bound to period 0, so changing the own-firm
// filter leaves the tree's content alone. The caller uses this for the first set-up and later only
// moves to the chosen node.
void TReportsForm::SetupRollTypeTree(int period)
{
    Q_UNUSED(period);
    if (!D1) return;
    if (!d->rollTree) {
        d->rollTree = new TGrpListTreeForm(this);
        d->rollTree->setObjectName(QStringLiteral("pRollTypeTree"));
    }
    TGrpTreeSetup setup;
    setup.sql = QStringLiteral(
        "SELECT  (select count(RA_KEY_ID) from REP_AC where RA_TYPE_ID=TP.TP_KEY_ID) as TP_ROLL_TYPE_N,  TP.* FROM "
        "TYPES TP  WHERE ( (TP.TP_KEY_ID=:TP_KEY_ID) OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  (TP.TP_VALUE_INTEGER<>-1) "
        "AND ((TP.TP_USER_ID=:TP_USER_ID) or (TP.TP_PERIOD_ID=:TP_PERIOD_ID))) )  ORDER BY TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, "
        "TP_KEY_ID");
    setup.paramNames = {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID")};
    setup.paramValues = {QStringLiteral("ReportRollConfig"), QStringLiteral("0")};
    // Names of columns in the statement above. TP_ROLL_TYPE_N, the count for each node, is the
    // subquery over REP_AC, so renaming it there means renaming it here.
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
    setup.countColumn = QStringLiteral("TP_ROLL_TYPE_N");
    setup.textColumn = QStringLiteral("TP_VALUE_INTEGER");
    setup.countWidth = 30;
    // The node to stand on at the start, so that a roll type already in RI is shown when the tree
    // appears.
    setup.initialId = d->ri->asInteger(QStringLiteral("RollType"));
    setup.settings = &d->settings;
    setup.onDrop = [](TGrpListTreeForm& tree, const QString& node, const QString& oldParent, const QString& target,
                      bool copy) {
        if (D2) D2->MoveTypeNode(tree, node, oldParent, target, copy);
    };
    setup.onScroll = [this](const QString& id) {
        const int key = id.toInt();
        // Moving to the node that RI already names writes nothing. This ends the circle when
        // LocateNode moves the tree to the value of RI. An id that is no number becomes 0, no roll
        // type.
        if (d->ri->asInteger(QStringLiteral("RollType")) == key) return;
        if (d->ri->state() == data::MemDataSet::State::Browse) d->ri->edit();
        d->ri->setValue(QStringLiteral("RollType"), key);
        // The post raises the change event by which ConnectRegisterActions updates the edit
        // action.
        d->ri->post();
    };
    d->rollTree->SetupGroupTree(d->rollTypeGB, setup);
    d->rollTree->SetEditContext(QStringLiteral("ReportRollConfig"), QStringLiteral("Конфігурації відомостей"),
                                QStringLiteral("REP_AC"), QStringLiteral("RA_TYPE_ID"), QStringLiteral("0"));
}

void TReportsForm::RIChanged(const QString& field)
{
    // While a saved report is being put back the fields change one after another, and reacting to
    // each would load lists for a half-restored state. Whoever sets the flag has to do the loading
    // afterwards.
    if (d->restoring) return;
    if (field.compare(QLatin1String("PeriodId"), Qt::CaseInsensitive) == 0) {
        const int value = d->ri->asInteger(QStringLiteral("PeriodId"));
        // A value already open is not loaded again, which spares the queries and keeps the user's
        // selection of own firms.
        if (value == d->openedPeriod) return;
        RunReported([this, value] { OpenPeriodData(value); });
    } else if (field.compare(QLatin1String("TovarKind"), Qt::CaseInsensitive) == 0) {
        // Through RunReported, because the event comes from a control and an exception may not
        // leave the signal handler.
        RunReported([this] { RefreshTemplateList(); });
    }
}

// Gives an empty list while no context was handed over, so callers can use the reference without a
// test.
const core::SettingsList& TReportsForm::Context() const { return d->context ? *d->context : d->emptyContext; }
