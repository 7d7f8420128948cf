/*
 * Shows the journal of contacts with firms as a list window, with a filter panel at the side and
 * the text of the current entry below. The filter values live in a one-row dataset, and the
 * checked state of the filter buttons tells which of them apply. Pickers, trees and the user combo
 * write into that row; its change signal leads to ApplyFilters, which has BeforeOpenQuery turn row
 * and buttons into query parameters and then refreshes the list. The trees are built in AfterOpen,
 * since they need the opened query, and filtering is held back until they exist. Group changes
 * write directly to the selected rows and then reload the list.
 */
#include "directories/history/ListFirmHistoryForm.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "directories/common/DataSetEdit.h"
#include "directories/common/GroupTreePanel.h"
#include "directories/history/FirmHistoryForm.h"
#include "directories/history/FirmHistoryRules.h"
#include "directories/history/WizardFirmHistory.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace directories;

namespace {

const QString kFhlTable = QStringLiteral("FIRM_HIS");

// FIRMF_KEY_ID inside the brackets is not a bound parameter but a marker that PrintCards replaces
// with a comma list of firm keys. The text must occur once and stay spelled the same in both
// places.
const QString kFhlPrintSql = QStringLiteral(
    "SELECT F.*, U.*, TP.*  FROM FIRM_VIEW F  LEFT JOIN USERS U ON (U.U_KEY_ID= F.F_MASTER_USER)  LEFT JOIN TYPES TP ON "
    "(TP.TP_VALUE_INTEGER= F.F_TYPE)  WHERE F.F_KEY_ID IN (FIRMF_KEY_ID)  ORDER BY F_SNAME COLLATE WIN1251_UA, F_KEY_ID");
// The parameter bears the name of the firm's key column, F_KEY_ID, which PrintCards also passes as
// the key of the main query.
const QString kFhlPrintSlaveSql =
    QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE FC_F_ID=:F_KEY_ID ORDER BY FC_MAIN_CONTACT, FC_CONTACT COLLATE WIN1251_UA, FC_KEY_ID");

// The journal's actions, in the order of its menu "Контакти".
enum FhlActionId {
    // The values serve as indexes into kFhlActions and Private::actions, so a new action needs its
    // row at the same position in the table. fhCount must stay last, because it sizes both arrays.
    fhNewMaster, fhNew, fhCopy, fhEdit, fhDelete, fhPrint, fhFind, fhFirm, fhRefresh, fhG, fhGSelectAll, fhGType, fhGGrp,
    fhGMasterUser, fhGMessage, fhExport, fhFGrp, fhFType, fhFTermDate, fhFDate, fhFMasterUser, fhCount
};

// Rows are matched to FhlActionId by position alone. A row too many does not compile, but a
// missing one leaves an empty definition at the end and shifts the captions of those after the
// gap.
const ListActionDef kFhlActions[fhCount] = {
    {"NewMasterFirmHistoryAction", "+ Новий (майстер)", nullptr, "Ctrl+1", core::akNew},
    {"NewFirmHistoryAction", "Новий стандартний", nullptr, "Ctrl+N", core::akNew},
    {"CopyFirmHistoryAction", "Копія ", nullptr, "Ctrl+D", core::akNew | core::akEdit},
    {"EditFirmHistoryAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit},
    {"DeleteFirmHistoryAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete},
    {"PrintFirmHistoryAction", "Друк", nullptr, "Ctrl+P", core::akPrint},
    {"FindFirmHistoryAction", "Розширений пошук", nullptr, "Ctrl+F", core::akFind},
    {"FirmFirmHistoryAction", "Картка фірми", nullptr, "Ctrl+K", core::akEdit},
    {"RefreshFirmHistoryAction", "Обновити", nullptr, "Ctrl+R", core::akRefresh},
    {"GFirmHistoryAction", "Виконати", nullptr, nullptr, core::akSave},
    {"GSelectAllFirmHistoryAction", "Вибрати всі", nullptr, "Ctrl+A", core::akFind},
    {"GTypeFirmHistoryAction", "Зміна типу", nullptr, nullptr, core::akGroupChange},
    {"GGrpFirmHistoryAction", "Зміни групи", nullptr, nullptr, core::akGroupChange},
    {"GMasterUserFirmHistoryAction", "Зміна користувача", nullptr, nullptr, core::akGroupChange},
    {"GMessageFirmHistoryAction", "До розсилки", nullptr, nullptr, core::akFind},
    {"ExportFirmHistoryAction", "Експорт списку", nullptr, "Ctrl+E", core::akExport},
    {"FGrpFirmHistoryAction", "По групі", nullptr, nullptr, core::akFind},
    {"FTypeFirmHistoryAction", "По типу", nullptr, nullptr, core::akFind},
    {"FTermDateFirmHistoryAction", "По терміну", nullptr, nullptr, core::akFind},
    {"FDateFirmHistoryAction", "По даті", nullptr, nullptr, core::akFind},
    {"FMasterUserFirmHistoryAction", "По кор.", nullptr, nullptr, core::akFind},
};

const QList<ListColumn> kFhlColumns{
    {"FH_DDATE", "Дата", 60},        {"FH_TERM_DDATE", "Термін", 100}, {"F_SNAME", "Фірма", 100},
    {"FH_SUBJECT", "Тема", 300},     {"G_SNAME", "Група", 80},         {"U_SNAME", "Користувач", 80},
    {"FH_CONTACT", "Контакт", 200},  {"FH_TYPETP_SNAME", "Тип", 100},  {"FH_USERNAME", "Змінив", 70},
    {"FH_CRT_DDATE", "Створено", 130}, {"FH_CHNG_DDATE", "Змінено", 130},
};

// The integers of a comma list, joined again; anything else is dropped.
QString fhlKeyList(const QString& keys)
{
    // Zero, negative and repeated keys are dropped as well, and so is a number too big for int:
    // "5, x,5,0,12" becomes "5,12". The result can be empty, and callers must stop then, because
    // an empty list makes no usable IN clause.
    QStringList out;
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.trimmed().toInt(&ok);
        // The duplicate test compares the number written anew, not the source text, so "7" and
        // "007" count as one key.
        if (ok && key > 0 && !out.contains(QString::number(key))) out << QString::number(key);
    }
    return out.join(QLatin1Char(','));
}

// A date of the list's parameters as the engine reads it whatever the locale.
QString fhlIsoDate(const QVariant& value)
{
    // An empty result means there is no usable date, and the caller then leaves the parameter out.
    if (value.isNull()) return {};
    QDate date = value.toDate();
    // A text variant converts by itself only from ISO form, so the dotted form needs a second try:
    // "05.03.2024" fails above, is read here and leaves as "2024-03-05".
    if (!date.isValid()) date = QDate::fromString(value.toString().trimmed(), QStringLiteral("dd.MM.yyyy"));
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

int runFirmHistoryCard(db::Query* list, int key, const core::SettingsList& settings)
{
    // The card deletes itself when it closes, which is why it is created on the heap and why
    // nothing may touch it after execModal returns.
    auto* form = new TFirmHistoryForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->OpenEntry(list, key, settings);
    return core::execModal(*form);
}

} // namespace

// The pointers are filled in two stages: the panel's buttons, pickers and combo in the
// constructor, but groups, typeTree and text not before AfterOpen. Code that can run earlier has
// to test those three for null.
struct TListFirmHistoryForm::Private {
    // One row with the current filter values. A value stays here while its button is up; the
    // button decides whether it restricts the list.
    data::MemDataSet* filter = nullptr;
    GroupTreePanel* groups = nullptr;
    QWidget* groupHost = nullptr;
    QGroupBox* typeBox = nullptr;
    TGrpListTreeForm* typeTree = nullptr;
    QToolButton* grpButton = nullptr;
    QToolButton* typeButton = nullptr;
    QToolButton* termButton = nullptr;
    QToolButton* dateButton = nullptr;
    QToolButton* userButton = nullptr;
    QDateEdit* termPicker = nullptr;
    QDateEdit* datePicker = nullptr;
    TDBLookupComboBox* userCombo = nullptr;
    QPlainTextEdit* text = nullptr;
    QAction* actions[fhCount] = {};
    // Filtering waits for the type tree; the first open prepares the filter values.
    bool typeTreeLoaded = false;
    // BeforeOpenQuery runs again on each change of filter. Without this flag every run would put
    // the pickers back to their starting dates and undo the user's choice.
    bool prepared = false;
};

TListFirmHistoryForm::TListFirmHistoryForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListFirmHistoryForm"), kFhlTable, QStringLiteral("FH_KEY_ID"), parent),
      d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Історія контактів"));
    SetListSql(firmhistory::kJournalSql, QStringLiteral("FirmHistoryDS"));
    SetColumns(kFhlColumns);

    // The dataset has to exist before CreateFilterPanel, which binds the user combo and the change
    // handler to it. The panel in turn has to exist before the actions, which are attached to its
    // buttons further down.
    d->filter = new data::MemDataSet(this);
    d->filter->setObjectName(QStringLiteral("FilterCDS"));
    d->filter->setFieldDefs({{QStringLiteral("GrpId"), data::FieldKind::Integer},
                             {QStringLiteral("TypeId"), data::FieldKind::Integer},
                             {QStringLiteral("DateId"), data::FieldKind::Date},
                             {QStringLiteral("TermDateId"), data::FieldKind::Date},
                             {QStringLiteral("MasterUserId"), data::FieldKind::Integer}});
    d->filter->createDataSet();
    // The single row is added empty here and kept for the life of the window. The fields stay null
    // until something is chosen, and the date buttons test exactly that.
    d->filter->append();
    d->filter->post();
    CreateFilterPanel();

    // Both helpers also store the action under its id, because the filter code later checks and
    // unchecks actions through d->actions.
    const auto add = [this](FhlActionId id, std::function<void()> run, std::function<bool()> extra = {}) {
        d->actions[id] = AddAction(kFhlActions[id], std::move(run), std::move(extra));
        return d->actions[id];
    };
    const auto sub = [this](FhlActionId id, std::function<void()> run, std::function<bool()> extra = {}) {
        d->actions[id] = AddSubAction(kFhlActions[id], std::move(run), std::move(extra));
        return d->actions[id];
    };

    add(fhNewMaster, [this] { NewByWizard(); });
    add(fhNew, [this] { NewStandard(); });
    add(fhCopy, [this] { CopyEntry(); });
    add(fhEdit, [this] {
        D2->EditFirmHistory(ListQuery(), QString::number(CurrentKey()), Settings());
        Panel()->DataSetChanged();
    });
    add(fhDelete, [this] { DeleteEntries(); });
    AddSeparator();
    add(fhPrint, [this] { PrintCards(); }, [] { return TD1::HasPrintDialog(); });
    AddSeparator();
    add(fhFind, [this] { D2->ShowAdvancedSearch(kFhlTable, ListQuery(), Panel(), Settings()); },
        [] { return TD2::HasAdvancedSearch(); });
    add(fhFirm, [this] { D2->OpenFirmCard(QString::number(CurrentInt(QStringLiteral("FH_F_ID"))), Settings()); },
        [this] {
            // CurrentInt gives 0 when the list is closed or empty, so the command is off without a
            // current row, and also for a user who may not open firm cards.
            return D1->CheckActionRight(QStringLiteral("FIRM"), 1, core::akOpen) && CurrentInt(QStringLiteral("FH_F_ID")) > 0;
        });
    add(fhRefresh, [this] { RefreshList(); });
    AddSeparator();
    auto* groupMenu = new QMenu(this);
    // The action has no work of its own; it carries the menu with the group changes.
    add(fhG, [] {})->setMenu(groupMenu);
    groupMenu->addAction(sub(fhGSelectAll, [this] { Panel()->SelectAllRows(); }));
    groupMenu->addAction(sub(fhGType, [this] { ChangeType(); }));
    groupMenu->addAction(sub(fhGGrp, [this] { ChangeGroup(); }));
    groupMenu->addAction(sub(fhGMasterUser, [this] { ChangeUser(); }));
    groupMenu->addAction(sub(fhGMessage, [this] {
        D2->AddToMailing(QStringLiteral("Розсилка ") + core::TableCaption(QStringLiteral("FIRM_HIS")) +
                             core::ShortDateText(QDate::currentDate()),
                         QStringLiteral("FIRM_HIS"), QStringLiteral("FH_KEY_ID"),
                         Panel()->GetSelectedKeys(QStringLiteral("FH_KEY_ID")), QStringLiteral("FH_F_ID"),
                         QStringLiteral("TP_SNAME"), QStringLiteral("FH_DDATE"), Settings());
    }, [] { return TD2::CanPickMailing(); }));
    AddSeparator();
    add(fhExport, [this] { ExportList(); });
    // The filter buttons stand beside their values, not in the menus.
    // The group button waits for a group of the tree, and says so in its hint.
    sub(fhFGrp, [this] { ApplyFilters(); }, [this] {
        // This test also keeps the hint up to date each time it is evaluated. The null check
        // covers a call made while AddSubAction is still running, before the pointer has been
        // stored.
        const bool set = FilterValue(QStringLiteral("GrpId")) > 0;
        if (QAction* a = d->actions[fhFGrp]) a->setToolTip(set ? QString() : QStringLiteral("Виберіть групу в дереві"));
        return set;
    });
    sub(fhFType, [this] {
        // A click on a checked action unchecks it, so the handler checks it again: the type filter
        // cannot be switched off by its button. To see every type the user picks the type whose
        // value is -1, which BeforeOpenQuery recognises.
        d->actions[fhFType]->setChecked(true);
        ApplyFilters();
    }, [this] { return FilterValue(QStringLiteral("TypeId")) != 0; });
    // Dates are tested for null, not for zero as the keys are, because FilterValue reads integers.
    sub(fhFTermDate, [this] { ApplyFilters(); }, [this] { return !d->filter->isNull(QStringLiteral("TermDateId")); });
    sub(fhFDate, [this] { ApplyFilters(); }, [this] { return !d->filter->isNull(QStringLiteral("DateId")); });
    sub(fhFMasterUser, [this] { ApplyFilters(); }, [this] { return FilterValue(QStringLiteral("MasterUserId")) > 0; });
    for (FhlActionId id : {fhFGrp, fhFType, fhFTermDate, fhFDate, fhFMasterUser}) d->actions[id]->setCheckable(true);
    d->actions[fhFType]->setChecked(true);
    // A tool button takes over the checked state of its default action. That is why the code sets
    // the state on the action in one place and reads it from the button in another.
    d->grpButton->setDefaultAction(d->actions[fhFGrp]);
    d->typeButton->setDefaultAction(d->actions[fhFType]);
    d->termButton->setDefaultAction(d->actions[fhFTermDate]);
    d->dateButton->setDefaultAction(d->actions[fhFDate]);
    d->userButton->setDefaultAction(d->actions[fhFMasterUser]);
    SetEditAction(d->actions[fhEdit]);
    WindowMenu()->setTitle(QStringLiteral("Контакти"));
}

TListFirmHistoryForm::~TListFirmHistoryForm()
{
    // The entry the user stood on, found again next time.
    SaveQueryState();
}

data::MemDataSet* TListFirmHistoryForm::FilterCDS() const { return d->filter; }
// Null until AfterOpen has built the panel; the same goes for TypeTree and TextBox.
TGrpListTreeForm* TListFirmHistoryForm::GroupTree() const { return d->groups ? d->groups->Tree() : nullptr; }
TGrpListTreeForm* TListFirmHistoryForm::TypeTree() const { return d->typeTree; }
QToolButton* TListFirmHistoryForm::GroupFilterButton() const { return d->grpButton; }
QToolButton* TListFirmHistoryForm::TermFilterButton() const { return d->termButton; }
QToolButton* TListFirmHistoryForm::DateFilterButton() const { return d->dateButton; }
QToolButton* TListFirmHistoryForm::UserFilterButton() const { return d->userButton; }
QDateEdit* TListFirmHistoryForm::TermPicker() const { return d->termPicker; }
QDateEdit* TListFirmHistoryForm::DatePicker() const { return d->datePicker; }
QPlainTextEdit* TListFirmHistoryForm::TextBox() const { return d->text; }

int TListFirmHistoryForm::FilterValue(const QString& field) const
{
    // A field that is still null reads as 0, so callers take 0 to mean that nothing is chosen.
    return d->filter->isEmpty() ? 0 : d->filter->value(field).toInt();
}

void TListFirmHistoryForm::SetFilterValue(const QString& field, const QVariant& value)
{
    // Stopping on an equal value keeps a tree or picker that reports its present value from
    // running the query again, and ends the circle of value, signal and refresh.
    if (d->filter->value(field) == value) return;
    EditRow(*d->filter);
    d->filter->setValue(field, value);
    // Posting at once leaves the row stored and out of edit mode, ready for the next writer.
    d->filter->post();
}

int TListFirmHistoryForm::CurrentInt(const QString& field) const
{
    db::Query* q = ListQuery();
    // A closed or empty list gives 0, which callers treat as no row.
    return q && q->isOpen() && !q->isEmpty() ? q->field(field).asInteger() : 0;
}

int TListFirmHistoryForm::JournalFirm() const
{
    // The journal can be opened for a single firm, and its query then has the parameter F_KEY_ID.
    // In the general journal the parameter is absent and the result is 0. Both trees use this to
    // choose their own parameters.
    return ListQuery() && ListQuery()->hasParam(QStringLiteral("F_KEY_ID"))
               ? ListQuery()->param(QStringLiteral("F_KEY_ID")).toInt()
               : 0;
}

// --- the filter panel ---------------------------------------------------------------------

void TListFirmHistoryForm::CreateFilterPanel()
{
    // The hosts for the two trees are left empty here. The trees are put into them in AfterOpen,
    // when the list query and its parameters are there to read.
    QWidget* side = CreateSidePanel(QStringLiteral("Фільтр історії контактів"));
    // The cast is unchecked and relies on CreateSidePanel giving the panel a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(side->layout());
    d->groupHost = new QWidget(side);
    d->groupHost->setObjectName(QStringLiteral("GroupHost"));
    new QVBoxLayout(d->groupHost);
    d->groupHost->layout()->setContentsMargins(0, 0, 0, 0);
    // The type box gets the same stretch of 2, so the two trees share the free height evenly.
    layout->addWidget(d->groupHost, 2);
    d->grpButton = new QToolButton(side);
    d->grpButton->setObjectName(QStringLiteral("FirmHistoryFilterGrpSB"));
    layout->addWidget(d->grpButton);
    d->typeBox = new QGroupBox(QStringLiteral("Фільтр по типу"), side);
    d->typeBox->setObjectName(QStringLiteral("TypeFilterBox"));
    auto* typeLayout = new QVBoxLayout(d->typeBox);
    typeLayout->setContentsMargins(2, 2, 2, 2);
    d->typeButton = new QToolButton(d->typeBox);
    d->typeButton->setObjectName(QStringLiteral("FirmHistoryFilterTypeSB"));
    typeLayout->addWidget(d->typeButton);
    layout->addWidget(d->typeBox, 2);

    auto* filters = new QGridLayout;
    d->termButton = new QToolButton(side);
    d->termButton->setObjectName(QStringLiteral("FirmHistoryFilterTermDateSB"));
    d->termPicker = new QDateEdit(side);
    d->termPicker->setObjectName(QStringLiteral("FirmHistoryTermDateFilterDE"));
    d->dateButton = new QToolButton(side);
    d->dateButton->setObjectName(QStringLiteral("FirmHistoryFilterDateSB"));
    d->datePicker = new QDateEdit(side);
    d->datePicker->setObjectName(QStringLiteral("FirmHistoryDateFilterDE"));
    const QDate today = QDate::currentDate();
    for (QDateEdit* picker : {d->termPicker, d->datePicker}) {
        picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        picker->setCalendarPopup(true);
        // The limits count from the day the window is built: 1825 days back and 3650 ahead, about
        // five and ten years. QDateEdit pulls a date outside them to the nearest limit.
        picker->setDateRange(today.addDays(-1825), today.addDays(3650));
        // The change signals are connected further down, so this first date does not reach the
        // filter row, which stays null until BeforeOpenQuery fills it.
        picker->setDate(today);
    }
    d->userButton = new QToolButton(side);
    d->userButton->setObjectName(QStringLiteral("FirmHistoryFilterMasterUserSB"));
    d->userCombo = new TDBLookupComboBox(side);
    d->userCombo->setObjectName(QStringLiteral("FirmHistoryMasterUserFilterCB"));
    filters->addWidget(d->termButton, 0, 0);
    filters->addWidget(d->termPicker, 0, 1);
    filters->addWidget(d->dateButton, 1, 0);
    filters->addWidget(d->datePicker, 1, 1);
    filters->addWidget(d->userButton, 2, 0);
    filters->addWidget(d->userCombo, 2, 1);
    layout->addLayout(filters);
    for (QToolButton* b : {d->grpButton, d->typeButton, d->termButton, d->dateButton, d->userButton})
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // Without D1 the panel is still built, with no users in the combo.
    if (D1) {
        auto users = D1->NewQuery();
        users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_SNAME IS NOT NULL ORDER BY U_SNAME COLLATE WIN1251_UA"));
        users->open();
        d->userCombo->SetListTable(QStringLiteral("USERS"));
        d->userCombo->LoadList(*users, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    }
    // The combo is tied to the filter row by field name, so unlike the pickers it has no handler
    // of its own here.
    d->userCombo->SetDataField(QStringLiteral("MasterUserId"));
    d->userCombo->SetDataSource(d->filter);
    connect(d->termPicker, &QDateEdit::dateChanged, this,
            [this](const QDate& date) { SetFilterValue(QStringLiteral("TermDateId"), date); });
    connect(d->datePicker, &QDateEdit::dateChanged, this,
            [this](const QDate& date) { SetFilterValue(QStringLiteral("DateId"), date); });
    // A new type filters at once; another value only while its button is down.
    connect(d->filter, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        // Whether a filter button is enabled depends on the values in this row, so the actions are
        // checked again after any change, even one that does not filter.
        UpdateActions();
        // While the window is opening, the starting dates and the first tree nodes also arrive
        // here. Without this stop they would each run the query; AfterOpen filters once at the end
        // instead.
        if (!d->typeTreeLoaded) return;
        const bool on = field == QLatin1String("TypeId") ||
                        (field == QLatin1String("GrpId") && d->grpButton->isChecked()) ||
                        (field == QLatin1String("TermDateId") && d->termButton->isChecked()) ||
                        (field == QLatin1String("DateId") && d->dateButton->isChecked()) ||
                        (field == QLatin1String("MasterUserId") && d->userButton->isChecked());
        if (on) ApplyFilters();
    });
}

QList<QObject*> TListFirmHistoryForm::StateComponents() const
{
    // The filter row goes in with its values, but of the buttons only date and user are handed
    // over. The type button needs no entry, as it stays checked.
    return {d->filter, d->actions[fhFDate], d->actions[fhFMasterUser]};
}

void TListFirmHistoryForm::BeforeOpenQuery(db::Query& query)
{
    if (!d->prepared) {
        d->prepared = true;
        // Both pickers start at today; the date of contact never reaches back more than a
        // year, whatever was kept.
        const QDate yearBack = QDate::currentDate().addYears(-1);
        // With today at 1 June 2024 the limit is 1 June 2023. A kept date of 10 January 2023 is
        // replaced by the limit, one of 1 September 2023 stays, and with nothing kept the limit
        // itself is used.
        const QDate kept = d->filter->value(QStringLiteral("DateId")).toDate();
        d->datePicker->setDate(kept.isValid() && kept > yearBack ? kept : yearBack);
        d->termPicker->setDate(QDate::currentDate());
        // The values are copied by hand because a picker signals only a real change. The term
        // picker usually shows today already, so setting it sends nothing and TermDateId would
        // stay null.
        SetFilterValue(QStringLiteral("DateId"), d->datePicker->date());
        SetFilterValue(QStringLiteral("TermDateId"), d->termPicker->date());
        TD1::ApplyUserFilter(d->userCombo, d->userButton, Settings());
        // Stores the row in case the steps above left it in edit mode, so that the values read
        // below are the posted ones.
        PostRow(*d->filter);
    }
    // The whole filter is described anew on each run, with values passed even when their flag is
    // off. A released button therefore takes effect through its false flag.
    firmhistory::JournalFilter f;
    f.byGroup = d->grpButton->isChecked();
    f.group = FilterValue(QStringLiteral("GrpId"));
    f.type = FilterValue(QStringLiteral("TypeId"));
    // TypeId is the key of a row in TYPES, not its value. The row whose TP_VALUE_INTEGER is -1
    // stands for all types, and the key has to be looked up to see that. With key 0 the lookup is
    // skipped.
    f.typeIsAll = f.type != 0 &&
                  D1->LookupField(QStringLiteral("TYPES"), {QStringLiteral("TP_KEY_ID")}, {f.type},
                                  QStringLiteral("TP_VALUE_INTEGER"), false) == QLatin1String("-1");
    f.byTerm = d->termButton->isChecked();
    f.term = d->filter->value(QStringLiteral("TermDateId")).toDate();
    f.byDate = d->dateButton->isChecked();
    f.date = d->filter->value(QStringLiteral("DateId")).toDate();
    f.byUser = d->userButton->isChecked();
    f.user = FilterValue(QStringLiteral("MasterUserId"));
    firmhistory::ApplyJournalFilter(query, f);
}

void TListFirmHistoryForm::AfterOpen()
{
    // The entry the user stood on last time.
    D1->RestoreFormState(Ident(), {ListQuery()});
    Panel()->SetMultilineColumns({QStringLiteral("FH_SUBJECT")}, 3);
    Panel()->DataSetChanged();
    // The text of the current entry below the list.
    if (auto* host = findChild<QGroupBox*>(QStringLiteral("GridHost"))) {
        auto* box = new QGroupBox(QStringLiteral("Текст"), host);
        box->setObjectName(QStringLiteral("TextBox"));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(2, 2, 2, 2);
        d->text = new QPlainTextEdit(box);
        d->text->setObjectName(QStringLiteral("TextMemo"));
        d->text->setReadOnly(true);
        d->text->setMaximumHeight(80);
        boxLayout->addWidget(d->text);
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        // The list keeps the room; the text takes a few lines under it.
        if (auto* column = qobject_cast<QBoxLayout*>(host->layout())) {
            column->addWidget(box, 0);
            column->setStretch(0, 1);
        } else {
            host->layout()->addWidget(box);
        }
    }
    connect(Panel(), &TDocListGridForm::currentRowChanged, this, &TListFirmHistoryForm::ShowText);
    // The order matters: both trees report their starting nodes while they are built, and those
    // must reach the filter row before typeTreeLoaded lets changes through. The single
    // ApplyFilters then runs with the complete set of values.
    BuildGroupTree();
    BuildTypeTree();
    d->typeTreeLoaded = true;
    ApplyFilters();
}

void TListFirmHistoryForm::ShowText()
{
    if (!d->text) return;
    const bool row = ListQuery() && ListQuery()->isOpen() && !ListQuery()->isEmpty();
    // An empty list clears the box, so the text of an entry that has been filtered out does not
    // linger.
    d->text->setPlainText(row ? ListQuery()->field(QStringLiteral("FH_TEXT")).asString() : QString());
}

void TListFirmHistoryForm::BuildGroupTree()
{
    GroupTreeDef def;
    def.table = kFhlTable;
    def.actionSuffix = QStringLiteral("FirmHistory");
    def.treeSql = firmhistory::kGroupSql;
    def.countColumn = QStringLiteral("TG_FIRM_HISTORY_GRP_N");
    const int firm = JournalFirm();
    // Names and values are matched by position and must grow together. For firm 25 the values are
    // "0", "0", "FIRM_HIS" and "25"; for the general journal they are "-1", "0" and "FIRM_HIS",
    // with no F_KEY_ID at all.
    def.paramNames = {QStringLiteral("FILTER_FF_KEY_ID"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_MASTER_TABLE")};
    def.paramValues = {firm > 0 ? QStringLiteral("0") : QStringLiteral("-1"), QStringLiteral("0"), kFhlTable};
    if (firm > 0) {
        def.paramNames << QStringLiteral("F_KEY_ID");
        def.paramValues << QString::number(firm);
    }
    def.referencedMessage = QStringLiteral("На вибрані групи є посилання серед історії фірм. Стерти неможливо");
    def.editCaption = "Редагувати";
    // Entries name their group themselves.
    def.inUse = [](int group) {
        // A group counts as used as soon as one entry has it in FH_GRP_ID. The query covers the
        // whole table, not just the entries now shown in the list.
        return D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM FIRM_HIS WHERE FH_GRP_ID=:G"), {QStringLiteral("G")},
                               {group}, QStringLiteral("N"), QMetaType::Int)
                   .toInt() > 0;
    };
    // The group held in the filter row is passed in, so the tree can start on the one kept from
    // last time.
    d->groups = new GroupTreePanel(this, d->groupHost, def, Settings(), FilterValue(QStringLiteral("GrpId")));
    // Moving through the tree only stores the group. The list follows through the change handler
    // if the group button is down.
    d->groups->onGroupChanged = [this](int group) { SetFilterValue(QStringLiteral("GrpId"), group); };
    d->groups->onGroupActivated = [this] {
        // The button goes down first, because BeforeOpenQuery reads its state to decide whether
        // the group applies.
        d->actions[fhFGrp]->setChecked(true);
        ApplyFilters();
    };
    // The tree's first node was reported before anyone listened.
    if (GroupTree() && GroupTree()->SelectedId() && FilterValue(QStringLiteral("GrpId")) != GroupTree()->SelectedId())
        d->groups->onGroupChanged(GroupTree()->SelectedId());
}

void TListFirmHistoryForm::BuildTypeTree()
{
    d->typeTree = new TGrpListTreeForm(d->typeBox);
    d->typeTree->setObjectName(QStringLiteral("TypeTree"));
    TGrpTreeSetup setup;
    setup.sql = firmhistory::kJournalTypeSql;
    const int firm = JournalFirm();
    // As in the group tree, names and values pair up by position, and the firm and start date are
    // added in pairs only when they are known.
    setup.paramNames = {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID"), QStringLiteral("FILTER_FF_KEY_ID"),
                        QStringLiteral("TP_KEY_ID")};
    setup.paramValues = {QString::fromLatin1(firmhistory::kTypeCategory), QStringLiteral("0"),
                         firm > 0 ? QStringLiteral("0") : QStringLiteral("-1"),
                         QString::number(FilterValue(QStringLiteral("TypeId")))};
    if (firm > 0) {
        setup.paramNames << QStringLiteral("F_KEY_ID");
        setup.paramValues << QString::number(firm);
    }
    // The counts follow the journal's base scope.
    const QString start = fhlIsoDate(ListQuery()->param(QStringLiteral("FH_DDATEFH_DDATE")));
    if (!start.isEmpty()) {
        setup.paramNames << QStringLiteral("FH_DDATEFH_DDATE");
        setup.paramValues << start;
    }
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
    setup.textColumn = QStringLiteral("TP_VALUE_INTEGER");
    setup.countColumn = QStringLiteral("TP_FIRM_HISTORY_TYPE_N");
    setup.countWidth = 30;
    setup.initialId = FilterValue(QStringLiteral("TypeId"));
    setup.settings = &Settings();
    setup.onScroll = [this](const QString& id) {
        // The tree also reports the node it already stands on. The comparison lets just a new type
        // through, which then filters at once.
        if (id.toInt() != FilterValue(QStringLiteral("TypeId"))) SetFilterValue(QStringLiteral("TypeId"), id.toInt());
    };
    setup.onDrop = [](TGrpListTreeForm& tree, const QString& node, const QString& oldParent, const QString& target,
                      bool copy) {
        if (D2) D2->MoveTypeNode(tree, node, oldParent, target, copy);
    };
    d->typeTree->SetupGroupTree(d->typeBox, setup);
    d->typeTree->SetEditContext(QString::fromLatin1(firmhistory::kTypeCategory), QStringLiteral("Тип історії контактів"),
                                kFhlTable, QStringLiteral("FH_TYPE"), QStringLiteral("0"));
}

void TListFirmHistoryForm::ApplyFilters()
{
    // Called too early, while the trees are being built, it does nothing; AfterOpen calls it again
    // when they are ready.
    if (!d->typeTreeLoaded || !ListQuery()) return;
    // Buttons whose value is gone cannot stay down.
    if (FilterValue(QStringLiteral("GrpId")) <= 0) d->actions[fhFGrp]->setChecked(false);
    if (d->filter->isNull(QStringLiteral("TermDateId"))) d->actions[fhFTermDate]->setChecked(false);
    if (d->filter->isNull(QStringLiteral("DateId"))) d->actions[fhFDate]->setChecked(false);
    if (FilterValue(QStringLiteral("MasterUserId")) <= 0) d->actions[fhFMasterUser]->setChecked(false);
    // The hook is called by hand to put the new conditions into the query. It has to come before
    // RefreshList, which would otherwise load the list under the old ones.
    BeforeOpenQuery(*ListQuery());
    RefreshList();
    ShowText();
}

// --- actions ------------------------------------------------------------------------------

void TListFirmHistoryForm::NewByWizard()
{
    // The empty first argument leaves the type open, whereas NewStandard asks for type code "0".
    // After a successful entry both trees are refreshed too, since they show counts of entries.
    if (D2 && D2->NewFirmHistoryEntry(QString(), ListQuery(), PresetNames(), PresetValues(), Settings())) {
        Panel()->DataSetChanged();
        if (d->groups) d->groups->Refresh();
        if (d->typeTree) d->typeTree->RefreshTree();
        ShowText();
    }
}

void TListFirmHistoryForm::NewStandard()
{
    // The "0" is a type's value, not its key; NewFirmHistoryCard translates it with
    // TypeKeyByValue.
    if (directories::NewFirmHistoryCard(QStringLiteral("0"), ListQuery(), PresetNames(), PresetValues(), Settings())) {
        Panel()->DataSetChanged();
        ShowText();
    }
}

void TListFirmHistoryForm::CopyEntry()
{
    const int key = CurrentKey();
    if (key <= 0) return;
    const int type = CurrentInt(QStringLiteral("FH_TYPE"));
    auto* form = new TFirmHistoryForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The card is opened on the source entry first, then switched to a new one of the same type.
    // The presets go in last, so they take precedence over what the earlier steps put into the
    // record.
    form->OpenEntry(ListQuery(), key, Settings());
    form->NewEntry(type);
    TD2::SetClientDSValues({form->Record()}, PresetNames(), PresetValues());
    if (core::execModal(*form) == QDialog::Accepted) {
        Panel()->DataSetChanged();
        ShowText();
    }
}

void TListFirmHistoryForm::DeleteEntries()
{
    const QString keys = fhlKeyList(Panel()->GetSelectedKeys(QStringLiteral("FH_KEY_ID")));
    if (keys.isEmpty()) return;
    // The check covers the whole selection: if it fails, none of the selected entries is deleted.
    if (!D1->CheckNoSlaveDocs(kFhlTable, keys, Settings(), true)) return;
    D2->DeleteToBin(ListQuery(), kFhlTable, true, false, Settings(), keys, QStringLiteral("FH_KEY_ID"));
    Panel()->DataSetChanged();
    if (d->groups) d->groups->Refresh();
    ShowText();
}

void TListFirmHistoryForm::PrintCards()
{
    // The cards printed are those of the firms, not of the contacts. Several entries of one firm
    // give one card, because fhlKeyList removes repeats: rows with firms 7, 7 and 12 give "7,12".
    const QString firms = fhlKeyList(Panel()->GetSelectedKeys(QStringLiteral("FH_F_ID")));
    if (firms.isEmpty()) return;
    QString sql = kFhlPrintSql;
    // Only digits and commas can get into the SQL text here, because the list has been through
    // fhlKeyList.
    sql.replace(QStringLiteral("FIRMF_KEY_ID"), firms);
    D1->PrintDocument(QStringLiteral("FIRM"), sql, core::TableCaption(QStringLiteral("FIRM")), QStringLiteral("F_KEY_ID"),
                      CurrentInt(QStringLiteral("FH_F_ID")), Settings(), QString(), false, false,
                      kFhlPrintSlaveSql);
}

void TListFirmHistoryForm::ChangeType()
{
    QStringList names, values;
    auto q = D1->NewQuery();
    // The row with value -1 is left out: it means all types in the filter and cannot be the type
    // of an entry.
    q->setSql(QStringLiteral("SELECT TP_KEY_ID, TP_SNAME FROM TYPES WHERE TP_CATEGORY=:C AND TP_VALUE_INTEGER<>-1 "
                             "ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID"));
    q->setParam(QStringLiteral("C"), QString::fromLatin1(firmhistory::kTypeCategory));
    q->open();
    for (; !q->eof(); q->next()) {
        values << q->field(0).asString();
        names << q->field(1).asString();
    }
    q->close();
    // Goes in as the current entry's type, to be preselected, and comes back as the user's choice.
    // Values and names are parallel lists, so both must be filled in the same pass.
    QString chosen = QString::number(CurrentInt(QStringLiteral("FH_TYPE")));
    if (names.isEmpty() || !D2->SelectOne(names, values, chosen, QStringLiteral("Виберіть тип контакту"), Settings())) return;
    const QString keys = fhlKeyList(Panel()->GetSelectedKeys(QStringLiteral("FH_KEY_ID")));
    if (keys.isEmpty()) return;
    // The chosen type is written to the whole selection in one call, with the keys passed as a
    // single comma list.
    D1->RunWrite([&] {
        D1->UpdateRecord(kFhlTable, {QStringLiteral("FH_KEY_ID")}, {keys}, {QStringLiteral("FH_TYPE")}, {chosen.toInt()},
                         false, false);
    });
    // The list is reloaded because changed entries may no longer match the type filter; the type
    // tree follows because its counts have shifted.
    RefreshList();
    if (d->typeTree) d->typeTree->RefreshTree();
}

void TListFirmHistoryForm::ChangeGroup()
{
    const int group = D2->SelectGroups(TD2::GroupPickSql(), kFhlTable, 0,
                                       CurrentInt(QStringLiteral("FH_GRP_ID")), Settings());
    // Zero or less means no group was picked, and the entries keep theirs.
    if (group <= 0) return;
    const QString keys = fhlKeyList(Panel()->GetSelectedKeys(QStringLiteral("FH_KEY_ID")));
    if (keys.isEmpty()) return;
    D1->RunWrite([&] {
        D1->UpdateRecord(kFhlTable, {QStringLiteral("FH_KEY_ID")}, {keys}, {QStringLiteral("FH_GRP_ID")}, {group}, false,
                         false);
    });
    RefreshList();
    if (d->groups) d->groups->Refresh();
}

void TListFirmHistoryForm::ChangeUser()
{
    QStringList names, values;
    auto q = D1->NewQuery();
    // Users without a name are left out, as in the filter combo, so both offer the same people.
    q->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_SNAME IS NOT NULL ORDER BY U_SNAME COLLATE WIN1251_UA"));
    q->open();
    for (; !q->eof(); q->next()) {
        values << q->field(0).asString();
        names << q->field(1).asString();
    }
    q->close();
    QString chosen = QString::number(CurrentInt(QStringLiteral("FH_MASTER_USER")));
    if (names.isEmpty() || !D2->SelectOne(names, values, chosen, QStringLiteral("Виберіть користувача"), Settings()))
        return;
    const QString keys = fhlKeyList(Panel()->GetSelectedKeys(QStringLiteral("FH_KEY_ID")));
    if (keys.isEmpty()) return;
    D1->RunWrite([&] {
        D1->UpdateRecord(kFhlTable, {QStringLiteral("FH_KEY_ID")}, {keys}, {QStringLiteral("FH_MASTER_USER")},
                         {chosen.toInt()}, false, false);
    });
    // The trees are left alone: they are set up by group, type and firm, and a change of user
    // touches none of these.
    RefreshList();
}

// --- the card entry and registration -----------------------------------------------------

namespace directories {

// Opens a blank card for a type given by its code, fills in the caller's presets and makes sure a
// firm is chosen before the card is shown. Returns true only if the user accepted the card. Names
// and values must correspond by position.
bool NewFirmHistoryCard(const QString& typeCode, db::Query* dataSet, const QStringList& names, const QStringList& values,
                        const core::SettingsList& settings)
{
    auto* form = new TFirmHistoryForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Key 0 means there is no stored entry to load; the record is created by NewEntry on the next
    // line.
    form->OpenEntry(dataSet, 0, settings);
    form->NewEntry(firmhistory::TypeKeyByValue(typeCode));
    data::MemDataSet* r = form->Record();
    TD2::SetClientDSValues({r}, names, values);
    PostRow(*r);
    // The presets are where the entry starts, not what the user changed.
    r->mergeChangeLog();
    // An entry cannot start without a firm, so if the presets brought none, the user is asked for
    // one. The picker of D2 is used when the advanced search is available, otherwise the simpler
    // one of D1.
    if (TD1::IsFieldEmpty(*r, QStringLiteral("FH_F_ID"))) {
        if (TD2::HasAdvancedSearch()) D2->PickFirm(nullptr, r, QStringLiteral("FH_F_ID"), settings);
        else D1->PickFirmIntoField(nullptr, 0, r, QStringLiteral("FH_F_ID"), settings);
        if (TD1::IsFieldEmpty(*r, QStringLiteral("FH_F_ID"))) {
            // The user left the firm empty. The card has never been shown, so it will not close
            // and delete itself, and has to be deleted here.
            delete form;
            return false;
        }
    }
    return core::execModal(*form) == QDialog::Accepted;
}

void RegisterFirmHistory()
{
    // Has to run before the window or the card is asked for through the registries, which find
    // them by these names and the table.
    framework::RegisterListWindow(QStringLiteral("TListFirmHistoryForm"), framework::ListWindowOf<TListFirmHistoryForm>());
    framework::RegisterEditor(QStringLiteral("TFirmHistoryForm"), kFhlTable,
                              [](db::Query* list, int key, const core::SettingsList& settings) {
                                  return runFirmHistoryCard(list, key, settings);
                              });
    // Hands TD2 the function that creates an entry, so the framework can start it without
    // depending on this module.
    TD2::SetFirmHistoryEntry(&directories::NewFirmHistoryEntry);
}

} // namespace directories
