/*
 * Runs the window that lists the counterparties, with its menu, its filters and its tree of firm
 * groups. One in-memory row holds the chosen group, category and user; a change there, or a filter
 * button, leads to ApplyFilters, which turns row and buttons into query parameters and reloads the
 * list. The constructor builds filter row, panel and actions in that order, and AfterOpen
 * completes the panel once the query is open. The deleted firms are shown by the same window
 * opened with another parameter. A small dialog passes the firms' responsible users on to their
 * documents.
 */
#include "directories/firms/ListFirmForm.h"
#include "framework/templates/TemplateFileEditor.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "directories/firms/FirmFilesForm.h"
#include "directories/firms/FirmForm.h"
#include "directories/firms/FirmRowForms.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "directories/common/GroupTreePanel.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/ListSideColumn.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace directories;

namespace {

// Serves both as the table name and as the value of TG_MASTER_TABLE, the mark that tells links of
// firms from those of other tables in TBL_GRP.
const QString kFirmList = QStringLiteral("FIRM");
// A firm is listed when its key equals F_KEY_ID, whatever the filters say, or when it passes the
// group, category and user tests together. Each of these three has a switch parameter that turns
// it off at -1: with FILTER_FF_TYPE = 0 and F_TYPE = 3 only category 3 passes that test, with
// FILTER_FF_TYPE = -1 any category does. F_IS_DELETED has no switch, so apart from a key match one
// run shows firms of a single deletion state.
const QString kListSql = QStringLiteral(
    "SELECT F.*, U.*, (SELECT FIRMTOTAL FROM GET_FIRM_TOTAL(F.F_KEY_ID)) as FIRMTOTAL FROM FIRM_VIEW F  LEFT JOIN USERS U "
    "ON U.U_KEY_ID=F.F_MASTER_USER WHERE ( (F.F_KEY_ID=:F_KEY_ID)  OR ((F.F_KEY_ID IN (SELECT TG.TG_MASTER_ID FROM "
    "TBL_GRP TG  WHERE (TG.TG_GRP_ID IN ( SELECT S_ID FROM GET_GRPS(:M_ID)))  AND (TG.TG_MASTER_TABLE='FIRM'))  OR "
    "(:FILTER_FM_ID = -1))  AND ((F.F_TYPE=:F_TYPE) OR (:FILTER_FF_TYPE = -1)) AND ((F.F_MASTER_USER=:F_MASTER_USER) OR "
    "(:FILTER_FF_MASTER_USER = -1)) AND (F.F_IS_DELETED=:F_IS_DELETED) ) )  ORDER BY F_SNAME COLLATE WIN1251_UA");
// The subquery counts, for each group, the firms linked to the groups that GET_GRPS returns for
// it, with the given F_IS_DELETED value. TBL_GRP appears twice under the same alias TG: inside for
// the links of firms, outside for the group's own row marked GRP.
const QString kTreeSql = QStringLiteral(
    " SELECT G.*, TG.*, (SELECT COUNT(F.F_KEY_ID) FROM GET_GRPS (G.G_KEY_ID) GS  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID= "
    "GS.S_ID AND TG.TG_MASTER_TABLE='FIRM' LEFT JOIN FIRM F ON (F.F_KEY_ID= TG.TG_MASTER_ID) WHERE "
    "F.F_IS_DELETED=:F_IS_DELETED) AS TG_FIRM_GRP_N FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID and "
    "TG.TG_MASTER_TABLE='GRP' WHERE (((G.G_PERIOD_ID=:G_PERIOD_ID) OR (G.G_MF_ID=:G_MF_ID))  AND "
    "(G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID");
// FIRMF_KEY_ID is not a parameter but plain text that PrintCards replaces with the selected keys,
// since one parameter cannot stand for a list: keys 12,15 give IN (12,15).
const QString kPrintSql = QStringLiteral(
    "SELECT F.*, U.*, TP.*  FROM FIRM_VIEW F  LEFT JOIN USERS U ON (U.U_KEY_ID= F.F_MASTER_USER)  LEFT JOIN TYPES TP ON "
    "(TP.TP_VALUE_INTEGER= F.F_TYPE)  WHERE F.F_KEY_ID IN (FIRMF_KEY_ID)  ORDER BY F_SNAME COLLATE WIN1251_UA, F_KEY_ID");
// The contacts of one firm, taken by its key. Ascending order puts an FC_MAIN_CONTACT of -1 before
// 0, so a contact marked that way comes first.
const QString kPrintSlaveSql =
    QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE FC_F_ID=:F_KEY_ID ORDER BY FC_MAIN_CONTACT, FC_CONTACT COLLATE WIN1251_UA, FC_KEY_ID");

// The firm list's actions, in the order of its menu.
enum ActionId {
    // The values index both kActions and Private::actions, and aCount, kept last, gives their
    // size.
    aSelect, aNew, aCopy, aEdit, aDelete, aPrint0, aPrint, aPrintShablon, aFind, aSendEmail, aRefresh, aSlave, aFiles,
    aShowDeleted, aOpenDoc, aG, aGSelectAll, aGAddGrp, aGDelGrp, aGClearGrp, aGType, aGMasterUser, aGUpdateDocUser,
    aGPriceType, aGAutoPriceType, aGMessage, aShowHistory, aNewMasterHistory, aExport, aFGrp, aFType, aFMasterUser,
    aCount
};

// Each row belongs to the ActionId of the same position. A row put in at another place than its id
// would shift the captions, shortcuts and rights of its neighbours, and a missing one would leave
// a zeroed entry at the end, both without a compile error.
const ListActionDef kActions[aCount] = {
    {"SelectFirmAction", "ВИБРАТИ", nullptr, nullptr, core::akOpen},
    {"NewFirmAction", "Нова фірма", nullptr, "Ctrl+N", core::akNew},
    {"CopyFirmAction", "Копія фірми", nullptr, "Ctrl+D", core::akNew | core::akEdit},
    {"EditFirmAction", "Редагувати фірму", nullptr, "Ctrl+O", core::akEdit},
    {"DeleteFirmAction", "Стерти фірму", nullptr, "Ctrl+Del", core::akDelete},
    {"Print0FirmAction", "Друкувати", nullptr, nullptr, core::akPrint},
    {"PrintFirmAction", "Друк картки", nullptr, "Ctrl+P", core::akPrint},
    {"PrintShablonFirmAction", "Настройка шаблонів", nullptr, "Ctrl+Shift+P", core::akPrint},
    {"FindFirmAction", "Розширений пошук", nullptr, "Ctrl+F", core::akFind},
    {"SendEmailFirmAction", "@ - відправити e-mail", nullptr, "Ctrl+M", core::akFind},
    {"RefreshFirmAction", "Обновити", nullptr, "Ctrl+R", core::akRefresh},
    {"SlaveFirmAction", "Всі підлеглі документи", nullptr, "Ctrl+U", core::akEdit},
    {"FilesFirmAction", "Файли", nullptr, "Ctrl+B", core::akEdit},
    {"ShowDeletedFirmAction", "Видалені фірми", nullptr, nullptr, core::akFind},
    {"OpenDocFirmAction", "Пов’язані документи", nullptr, "Ctrl+W", core::akEdit},
    {"GFirmAction", "Виконати", nullptr, nullptr, core::akGroupChange},
    {"GSelectAllFirmAction", "Вибрати всі", nullptr, "Ctrl+A", core::akGroupChange},
    {"GAddGrpFirmAction", "Додати до групи", nullptr, nullptr, core::akGroupChange},
    {"GDelGrpFirmAction", "Видалити з групи", nullptr, nullptr, core::akGroupChange},
    {"GClearGrpFirmAction", "Видалити з усіх груп", nullptr, nullptr, core::akGroupChange},
    {"GTypeFirmAction", "Зміна типу", nullptr, nullptr, core::akGroupChange},
    {"GMasterUserFirmAction", "Зміна користувача", nullptr, nullptr, core::akGroupChange},
    {"GUpdateDocUserFirmAction", "Зміна користувача документів", nullptr, nullptr, core::akGroupChange},
    {"GPriceTypeFirmAction", "Ручна зміна типу ціни", nullptr, nullptr, core::akGroupChange},
    {"GAutoPriceTypeFirmAction", "Автоматична зміна типу ціни", nullptr, nullptr, core::akGroupChange},
    {"GMessageFirmAction", "До розсилки", nullptr, nullptr, core::akGroupChange},
    {"ShowHistoryFirmAction", "Історія контактів", nullptr, "Ctrl+0", core::akEdit},
    {"NewMasterHistoryFirmAction", "+ Новий (майстер)", nullptr, "Ctrl+1", core::akEdit},
    {"ExportFirmAction", "Експорт списку", nullptr, "Ctrl+E", core::akExport},
    {"FGrpFirmAction", "Фільтр по групі фірм", nullptr, nullptr, core::akFind},
    {"FTypeFirmAction", "По категорії", nullptr, nullptr, core::akFind},
    {"FMasterUserFirmAction", "По корист.", nullptr, nullptr, core::akFind},
};

// The order counts: OpenFirm loads the session, then InitNewFirm turns what was loaded into a new
// firm, so the key of a stored firm gives a copy of it. The form deletes itself on closing and
// must not be touched after execModal returns.
int runListCard(db::Query* list, int key, const core::SettingsList& settings, bool newFirm)
{
    auto* form = new TFirmForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->OpenFirm(list, key, settings);
    if (newFirm) form->InitNewFirm();
    return core::execModal(*form);
}

} // namespace

struct TListFirmForm::Private {
    // Holds a single row and is owned by the window through its Qt parent; the filter controls are
    // bound to it.
    data::MemDataSet* filter = nullptr;
    // Null until BuildGroupTree has run, so the handlers test it before use.
    directories::GroupTreePanel* groups = nullptr;
    QToolButton* grpButton = nullptr;
    QToolButton* typeButton = nullptr;
    QToolButton* userButton = nullptr;
    QLineEdit* typeEdit = nullptr;
    TDBLookupComboBox* userCombo = nullptr;
    QAction* actions[aCount] = {};
    QStringList paramNames, paramValues;
    // Read back from the query's F_IS_DELETED in AfterOpen; decides which firms the group tree
    // counts.
    bool deletedList = false;
    int savedKey = 0;
};

QString TListFirmForm::ListSql() { return kListSql; }

QList<ListColumn> TListFirmForm::ListColumns()
{
    QList<ListColumn> columns;
    for (const FirmListColumn& c : kFirmListColumns) columns.append({c.field, c.caption, c.width});
    return columns;
}

TListFirmForm::TListFirmForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListFirmForm"), kFirmList, QStringLiteral("F_KEY_ID"), parent),
      d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Фірми"));
    SetListSql(kListSql, QStringLiteral("FirmDS"));
    SetColumns(ListColumns());

    d->filter = new data::MemDataSet(this);
    d->filter->setObjectName(QStringLiteral("FilterCDS"));
    d->filter->setFieldDefs({{QStringLiteral("GrpId"), data::FieldKind::Integer},
                             {QStringLiteral("TypeId"), data::FieldKind::Integer},
                             {QStringLiteral("MasterUserId"), data::FieldKind::Integer}});
    d->filter->createDataSet();
    // The one row must exist before values can be stored in it; its empty fields read as 0, which
    // the filters treat as nothing chosen. The change signal is connected later, in
    // CreateFilterPanel, so creating the row filters nothing.
    d->filter->append();
    d->filter->post();
    CreateFilterPanel();

    // Creates the action from its table row and keeps it under its id, so that later code can
    // reach it; extra is an optional enabling test.
    auto add = [this](ActionId id, std::function<void()> run, std::function<bool()> extra = {}) {
        d->actions[id] = AddAction(kActions[id], std::move(run), std::move(extra));
        return d->actions[id];
    };
    // The counterpart of add for submenu entries: the caller places the returned action in a menu
    // itself.
    auto sub = [this](ActionId id, std::function<void()> run, std::function<bool()> extra = {}) {
        d->actions[id] = AddSubAction(kActions[id], std::move(run), std::move(extra));
        return d->actions[id];
    };
    // This and the next helper are evaluated when an action runs, not here, so they see the row
    // and the selection of that moment. The handlers take copies, because they outlive the
    // constructor.
    auto current = [this] { return CurrentKey(); };
    auto selected = [this] { return Panel() ? Panel()->GetSelectedKeys(QStringLiteral("F_KEY_ID")) : QString(); };

    // The keys of the whole selection are stored first, so they are already there when the choice
    // of the current firm is made.
    add(aSelect, [this] {
        D1->SetSelectedText(Panel()->GetSelectedKeys(QStringLiteral("F_KEY_ID")));
        SelectCurrent();
    });
    add(aNew, [this] { NewFirm(false); });
    add(aCopy, [this] { NewFirm(true); });
    add(aEdit, [this, current] { D2->EditFirm(ListQuery(), QString::number(current()), Settings()); });
    add(aDelete, [this, selected] { D2->DeleteFirms(selected(), ListQuery(), Settings()); });
    AddSeparator();
    QMenu* printMenu = new QMenu(this);
    // A heading with no work of its own: the handler is empty because the action just carries the
    // submenu. The group heading aG is made the same way.
    add(aPrint0, [] {})->setMenu(printMenu);
    printMenu->addAction(sub(aPrint, [this] { PrintCards(); }, [] { return TD1::HasPrintDialog(); }));
    printMenu->addAction(sub(aPrintShablon, [this] { framework::ShowReportTemplateList(core::TableCaption(kFirmList), Settings()); },
                             [] { return framework::HasReportTemplateList(); }));
    add(aFind, [this] { D2->ShowAdvancedSearch(kFirmList, ListQuery(), Panel(), Settings()); },
        [] { return TD2::HasAdvancedSearch(); });
    // The body opens with the contact's name, then three line breaks, then the signature from the
    // settings; subject and addressee come from the settings and the current row.
    add(aSendEmail, [this] {
        const QString body = ListQuery()->field(QStringLiteral("FC_CONTACT")).asString() + QStringLiteral("\r\n\r\n\r\n") +
                             TD2::DefaultEmailSignature(Settings());
        D2->SendMail(Settings().value(QStringLiteral("e-mail: тема email за умовчанням")), body,
                     ListQuery()->field(QStringLiteral("FC_EMAIL")).asString(),
                     ListQuery()->field(QStringLiteral("F_SNAME")).asString(), {}, true);
    }, [this] {
        // The letter goes to the current firm: an empty list has none, and the hint says so.
        const bool firm = CurrentKey() != 0;
        // The pointer may still be null: add stores it only after AddAction has returned, so a
        // test run from inside that call would find nothing here.
        if (QAction* a = d->actions[aSendEmail])
            a->setToolTip(firm ? QString() : QStringLiteral("Список фірм порожній: немає кому відправити e-mail"));
        return firm;
    });
    add(aRefresh, [this] { RefreshList(); });
    add(aSlave, [this, selected] {
        D2->ShowSlaveDocs(QString(), QString(), QString(), QString(), selected(), QString(), QString(), true, true, false,
                          Settings());
    });
    add(aFiles, [this, current] { framework::OpenEditor(QStringLiteral("TFirmFilesForm"), ListQuery(), current(), Settings()); },
        [] { return framework::HasEditor(QStringLiteral("TFirmFilesForm")); });
    AddSeparator();
    add(aShowDeleted, [this] { ShowDeleted(); });
    // The counterparty's side menu belongs to the sales documents, which register it.
    add(aOpenDoc, [this, current] {
            const int key = current();
            if (!key) return;
            // A copy, so that the firm's key reaches the side menu without staying in the settings
            // of this window.
            core::SettingsList own = Settings();
            TD1::SetSettingValue(QStringLiteral("F_KEY_ID"), QString::number(key), own);
            db::Query* q = ListQuery();
            // The name stays empty when there is no query or it has no F_SNAME column; the menu
            // opens all the same.
            const QString name =
                q && q->fieldIndex(QStringLiteral("F_SNAME")) >= 0 ? q->field(QStringLiteral("F_SNAME")).asString() : QString();
            framework::OpenSideMenu(QStringLiteral("FIRM"), this, name, own);
        },
        [] { return framework::HasSideMenu(QStringLiteral("FIRM")); });
    QMenu* groupMenu = new QMenu(this);
    add(aG, [] {})->setMenu(groupMenu);
    groupMenu->addAction(sub(aGSelectAll, [this] { Panel()->SelectAllRows(); }));
    groupMenu->addAction(sub(aGAddGrp, [this, selected] {
        // After a change both sides are reloaded: the list may be filtered by group, and the tree
        // shows a firm count for each group. A refused dialog reloads neither.
        if (D2->AddToGroups(kFirmList, 0, selected(), FilterValue(QStringLiteral("GrpId")), Settings())) {
            RefreshList();
            if (d->groups) d->groups->Refresh();
        }
    }));
    groupMenu->addAction(sub(aGDelGrp, [this, selected] {
        if (D2->RemoveFromGroups(kFirmList, selected(), Settings())) {
            RefreshList();
            if (d->groups) d->groups->Refresh();
        }
    }));
    groupMenu->addAction(sub(aGClearGrp, [this, selected] {
        // Both columns are needed: the key alone would also match links of other tables whose
        // records bear the same number. The selection goes in as one text of keys, so a single
        // call covers it.
        D1->RunWrite([&] {
            D1->DeleteRecord(QStringLiteral("TBL_GRP"), {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID")},
                             {kFirmList, selected()}, false, false);
        });
        RefreshList();
        if (d->groups) d->groups->Refresh();
    }));
    groupMenu->addAction(sub(aGType, [this] { GroupChange(QStringLiteral("F_TYPE")); }));
    groupMenu->addAction(sub(aGMasterUser, [this] { GroupChange(QStringLiteral("F_MASTER_USER")); }));
    groupMenu->addAction(sub(aGUpdateDocUser, [this, selected] {
        TFirmSetUserDocForm form(selected(), Settings(), this);
        if (core::execModal(form) == QDialog::Accepted) RefreshList();
    }));
    groupMenu->addAction(sub(aGPriceType, [this] { SetPriceType(); }));
    // The test asks which price type the largest 32-bit integer would earn as a total. When even
    // that gives type 1, there is no higher type to move a firm to and the action stays off.
    groupMenu->addAction(sub(aGAutoPriceType, [this] { AutoPriceType(); },
                             [this] { return TD2::PriceTypeForTotal(Settings(), 2147483647.0) > 1; }));
    groupMenu->addAction(sub(aGMessage, [this, selected] {
        D2->AddToMailing(QStringLiteral("Розсилка ") + core::TableCaption(kFirmList) + QLatin1Char(' ') +
                             core::ShortDateText(QDate::currentDate()),
                         kFirmList, QStringLiteral("F_KEY_ID"), selected(), QStringLiteral("F_KEY_ID"), QString(),
                         QString(), Settings());
    }, [] { return TD2::CanPickMailing(); }));
    AddSeparator();
    // The contact history of the current firm: its journal and its wizard.
    add(aShowHistory, [this, current] {
        // The current firm's key goes into a copy of the settings. The copy is a local passed by
        // address, so it lives just until this handler returns.
        core::SettingsList settings = Settings();
        TD1::SetSettingValue(QStringLiteral("F_KEY_ID"), QString::number(current()), settings);
        D2->OpenTableList(QStringLiteral("FIRM>FIRM_HIS"), false, &settings);
    }, [] {
        // The right to open FIRM_HIS is not enough: the history window must also be registered
        // under this name.
        return D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akOpen) &&
               framework::FindListWindow(QStringLiteral("TListFirmHistoryForm")) != nullptr;
    });
    add(aNewMasterHistory, [this, current] {
        D2->NewFirmHistoryEntry(QString(), nullptr, {QStringLiteral("FH_F_ID")}, {QString::number(current())}, Settings());
    }, [] { return D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akNew); });
    AddSeparator();
    add(aExport, [this] { ExportList(); });
    // A filter button that waits for its value says so in its hint.
    const auto filterSet = [this](ActionId id, bool set, const char* why) {
        if (QAction* a = d->actions[id]) a->setToolTip(set ? QString() : QString::fromUtf8(why));
        return set;
    };
    // These enabling tests mirror the ones in ApplyFilters, so a button can be pressed just when
    // its value would survive there. A group and a user need a key above 0, while a category may
    // be any number but 0. Change both places together.
    add(aFGrp, [this] { ApplyFilters(); }, [this, filterSet] {
        return filterSet(aFGrp, FilterValue(QStringLiteral("GrpId")) > 0, "Виберіть групу фірм у дереві");
    });
    add(aFType, [this] { ApplyFilters(); }, [this, filterSet] {
        return filterSet(aFType, FilterValue(QStringLiteral("TypeId")) != 0, "Виберіть категорію фірм у списку поруч");
    });
    add(aFMasterUser, [this] { ApplyFilters(); }, [this, filterSet] {
        return filterSet(aFMasterUser, FilterValue(QStringLiteral("MasterUserId")) > 0,
                         "Виберіть користувача у списку поруч");
    });
    // The actions are made checkable before the buttons take them over, so the buttons can stay
    // down. The buttons already exist, because CreateFilterPanel ran earlier in the constructor;
    // without that call the pointers below would be null.
    for (ActionId id : {aFGrp, aFType, aFMasterUser}) d->actions[id]->setCheckable(true);
    d->grpButton->setDefaultAction(d->actions[aFGrp]);
    d->typeButton->setDefaultAction(d->actions[aFType]);
    d->userButton->setDefaultAction(d->actions[aFMasterUser]);
    SetSelectAction(d->actions[aSelect]);
    SetEditAction(d->actions[aEdit]);
    WindowMenu()->setTitle(QStringLiteral("Фірми"));
}

TListFirmForm::~TListFirmForm() = default;

data::MemDataSet* TListFirmForm::FilterCDS() const { return d->filter; }
TGrpListTreeForm* TListFirmForm::GroupTree() const { return d->groups ? d->groups->Tree() : nullptr; }
QToolButton* TListFirmForm::GroupFilterButton() const { return d->grpButton; }
QToolButton* TListFirmForm::TypeFilterButton() const { return d->typeButton; }
QToolButton* TListFirmForm::UserFilterButton() const { return d->userButton; }

// Runs before the actions exist, so the buttons are bare here and get their actions at the end of
// the constructor. The user list, the category tree and the group tree follow in AfterOpen.
void TListFirmForm::CreateFilterPanel()
{
    QWidget* side = CreateSidePanel(QStringLiteral("Фільтр фірм"));
    auto* filters = new QGridLayout;
    d->grpButton = new QToolButton(side);
    d->grpButton->setObjectName(QStringLiteral("FirmFilterGrpSB"));
    d->typeButton = new QToolButton(side);
    d->typeButton->setObjectName(QStringLiteral("FirmTypeFilterSB"));
    d->userButton = new QToolButton(side);
    d->userButton->setObjectName(QStringLiteral("FirmMasterUserFilterSB"));
    d->typeEdit = new QLineEdit(side);
    d->typeEdit->setObjectName(QStringLiteral("FirmTypeFilterEdit"));
    d->userCombo = new TDBLookupComboBox(side);
    d->userCombo->setObjectName(QStringLiteral("FirmMasterUserFilterCB"));
    // The group button takes both columns, as its value comes from the tree and not from a field
    // beside it.
    filters->addWidget(d->grpButton, 0, 0, 1, 2);
    filters->addWidget(d->typeButton, 1, 0);
    filters->addWidget(d->typeEdit, 1, 1);
    filters->addWidget(d->userButton, 2, 0);
    filters->addWidget(d->userCombo, 2, 1);
    // The cast is unchecked: CreateSidePanel must return a widget whose layout really is a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(side->layout())->addLayout(filters);
    for (QToolButton* b : {d->grpButton, d->typeButton, d->userButton}) b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A filter value changed while its button is down filters again.
    connect(d->filter, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        // Just the button that belongs to the changed field counts. A new TypeId with the category
        // button up refreshes the actions, which may enable that button, but does not reload the
        // list.
        const bool on = (field == QLatin1String("TypeId") && d->typeButton->isChecked()) ||
                        (field == QLatin1String("MasterUserId") && d->userButton->isChecked()) ||
                        (field == QLatin1String("GrpId") && d->grpButton->isChecked());
        UpdateActions();
        if (on) ApplyFilters();
    });
}

// The group action is not among them, though the chosen GrpId travels in the filter dataset.
// AfterOpen likewise tests just the category and user buttons.
QList<QObject*> TListFirmForm::StateComponents() const
{
    return {d->filter, d->actions[aFType], d->actions[aFMasterUser]};
}

// A missing row and an empty field both read as 0, so callers need no test for null.
int TListFirmForm::FilterValue(const QString& field) const
{
    return d->filter->isEmpty() ? 0 : d->filter->value(field).toInt();
}

// Turns the pressed buttons into the switches of the list's SQL. With the category button down and
// TypeId 3, FILTER_FF_TYPE becomes 0 and F_TYPE 3; with it up, FILTER_FF_TYPE becomes -1 and
// F_TYPE keeps what it had, which the -1 makes irrelevant.
void TListFirmForm::BeforeOpenQuery(db::Query& query)
{
    const auto set = [&](const QString& sw, const QString& name, bool on, int value) {
        // The hasParam tests let a query that lacks these parameters pass through unchanged.
        if (query.hasParam(sw)) query.setParam(sw, on ? 0 : -1);
        if (on && query.hasParam(name)) query.setParam(name, value);
    };
    set(QStringLiteral("FILTER_FM_ID"), QStringLiteral("M_ID"), d->grpButton->isChecked(), FilterValue(QStringLiteral("GrpId")));
    set(QStringLiteral("FILTER_FF_TYPE"), QStringLiteral("F_TYPE"), d->typeButton->isChecked(),
        FilterValue(QStringLiteral("TypeId")));
    set(QStringLiteral("FILTER_FF_MASTER_USER"), QStringLiteral("F_MASTER_USER"), d->userButton->isChecked(),
        FilterValue(QStringLiteral("MasterUserId")));
    // Null means that the opener made no choice, so the value 0 is used. ShowDeleted passes -1,
    // which is not null and therefore stays.
    if (query.hasParam(QStringLiteral("F_IS_DELETED")) && query.param(QStringLiteral("F_IS_DELETED")).isNull())
        query.setParam(QStringLiteral("F_IS_DELETED"), 0);
}

// The order matters: buttons are released first because BeforeOpenQuery reads their state, and the
// parameters must be set before RefreshList runs the query again. The list query must already
// exist.
void TListFirmForm::ApplyFilters()
{
    // Buttons whose value is gone cannot stay down.
    if (FilterValue(QStringLiteral("GrpId")) <= 0) d->grpButton->setChecked(false);
    if (FilterValue(QStringLiteral("TypeId")) == 0) d->typeButton->setChecked(false);
    if (FilterValue(QStringLiteral("MasterUserId")) <= 0) d->userButton->setChecked(false);
    BeforeOpenQuery(*ListQuery());
    RefreshList();
}

// The query is open by now, so its parameters can be read back and its position restored.
// deletedList is set ahead of BuildGroupTree, which depends on it.
void TListFirmForm::AfterOpen()
{
    d->deletedList = ListQuery()->param(QStringLiteral("F_IS_DELETED")).toInt() == -1;
    // The last firm the user stood on.
    D1->RestoreFormState(Ident(), {ListQuery()});
    // The panel is notified after the state was restored, as the query may now stand on another
    // row.
    Panel()->DataSetChanged();

    auto users = D1->NewQuery();
    users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_SNAME IS NOT NULL ORDER BY U_SNAME COLLATE WIN1251_UA"));
    users->open();
    // The list is filled first and the combo bound to the filter row afterwards, so a MasterUserId
    // already in the row can find its name.
    d->userCombo->SetListTable(QStringLiteral("USERS"));
    d->userCombo->LoadList(*users, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    d->userCombo->SetDataField(QStringLiteral("MasterUserId"));
    d->userCombo->SetDataSource(d->filter);
    TD1::ApplyUserFilter(d->userCombo, d->userButton, Settings());
    // The filter keeps TP_VALUE_INTEGER and not the key of the TYPES row, because that is the
    // number F_TYPE holds, as the join in kPrintSql shows.
    D1->AttachTypeComboTree(d->typeEdit, d->filter, QStringLiteral("TypeId"), QStringLiteral("FirmType"),
                            QStringLiteral("0"), QStringLiteral("TP_VALUE_INTEGER"));
    BuildGroupTree();
    // The list was first opened before the filter controls were ready, so it is reloaded when one
    // of these buttons is already down; otherwise the rows read so far stay.
    if (d->userButton->isChecked() || d->typeButton->isChecked()) ApplyFilters();
}

void TListFirmForm::BuildGroupTree()
{
    directories::GroupTreeDef def;
    def.table = kFirmList;
    def.actionSuffix = QStringLiteral("Firm");
    def.treeSql = kTreeSql;
    def.countColumn = QStringLiteral("TG_FIRM_GRP_N");
    // Names and values are matched by position. F_IS_DELETED follows the window, so beside a list
    // of deleted firms the tree counts deleted firms.
    def.paramNames = {QStringLiteral("F_IS_DELETED"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_MASTER_TABLE")};
    def.paramValues = {d->deletedList ? QStringLiteral("-1") : QStringLiteral("0"), QStringLiteral("0"), kFirmList};
    def.referencedMessage = QStringLiteral("На вибрані групи є посилання серед фірм. Стерти неможливо");
    d->groups = new directories::GroupTreePanel(this, SidePanel(), def, Settings(), FilterValue(QStringLiteral("GrpId")));
    // Storing a new GrpId raises dataChanged, which with the group button down reloads the list.
    // The early return spares that reload when the tree reports the group already chosen.
    d->groups->onGroupChanged = [this](int group) {
        if (FilterValue(QStringLiteral("GrpId")) == group) return;
        d->filter->edit();
        d->filter->setValue(QStringLiteral("GrpId"), group);
        d->filter->post();
    };
    // Activating a group presses the button on the user's behalf and filters at once; ApplyFilters
    // releases it again if no positive GrpId has been stored.
    d->groups->onGroupActivated = [this] {
        d->grpButton->setChecked(true);
        ApplyFilters();
    };
    // The tree's first node was reported before anyone listened.
    if (GroupTree() && GroupTree()->SelectedId() && FilterValue(QStringLiteral("GrpId")) != GroupTree()->SelectedId())
        d->groups->onGroupChanged(GroupTree()->SelectedId());
}

// Both cases pass true for a new firm. A copy asked for on an empty list has the current key 0 and
// so ends up as a plain new firm.
void TListFirmForm::NewFirm(bool copy)
{
    runListCard(ListQuery(), copy ? CurrentKey() : 0, Settings(), true);
}

void TListFirmForm::PrintCards()
{
    // The replacement is done on a copy, so the constant keeps its placeholder for the next
    // printing.
    QString sql = kPrintSql;
    sql.replace(QStringLiteral("FIRMF_KEY_ID"), Panel()->GetSelectedKeys(QStringLiteral("F_KEY_ID")));
    D1->PrintDocument(kFirmList, sql, core::TableCaption(kFirmList), QStringLiteral("F_KEY_ID"), CurrentKey(), Settings(), QString(),
                      false, false, kPrintSlaveSql);
}

// Gives the selected firms one common value in column. F_TYPE has its own list, key and caption;
// anything else is handled as a user column, so a further kind of column would need its own branch
// in each of these choices.
void TListFirmForm::GroupChange(const QString& column)
{
    const bool type = column == QLatin1String("F_TYPE");
    // The categories by their value, the users by their key; the current row's value first.
    auto list = D1->NewQuery();
    list->setSql(type ? QStringLiteral("SELECT TP_VALUE_INTEGER, TP_SNAME FROM TYPES WHERE TP_CATEGORY='FirmType' AND "
                                       "TP_PERIOD_ID=0 ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID")
                      : QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_GRP_ID IS NULL OR U_GRP_ID=0 ORDER BY "
                                       "U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
    list->open();
    const int current = CurrentKey();
    // An answer equal to the column name means that no caption is known; then a fixed word is
    // shown instead.
    QString caption = core::FieldCaption(column);
    if (caption == column) caption = type ? QStringLiteral("Тип") : QStringLiteral("Відповідальний");
    if (!D2->GroupChangeParam(kFirmList, QStringLiteral("F_KEY_ID"), Panel()->GetSelectedKeys(QStringLiteral("F_KEY_ID")),
                              column, ListQuery()->field(column).asString(), caption, 0, list.get(),
                              QString(), QString(), type ? QStringLiteral("TP_VALUE_INTEGER") : QStringLiteral("U_KEY_ID"),
                              type ? QStringLiteral("TP_SNAME") : QStringLiteral("U_SNAME")))
        return;
    // The key was read before the change, so after a change of category the refresh gets the firm
    // the user started from.
    RefreshList(type ? current : 0);
}

void TListFirmForm::SetPriceType()
{
    // The dialog starts from the current firm's price type, but the answer goes to the whole
    // selection: with keys 12,15 and the answer 3 both firms get F_PRICEID 3. SelectOne puts the
    // choice into value; when it is refused the firms stay as they were.
    QString value = ListQuery()->field(QStringLiteral("F_PRICEID")).asString();
    if (!D2->SelectOne({QStringLiteral("Ціна 1"), QStringLiteral("Ціна 2"), QStringLiteral("Ціна 3"), QStringLiteral("Ціна 4"),
                        QStringLiteral("Ціна 5")},
                       {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                        QStringLiteral("5")},
                       value, QStringLiteral("Виберіть тип ціни"), Settings()))
        return;
    const QString keys = Panel()->GetSelectedKeys(QStringLiteral("F_KEY_ID"));
    D1->RunWrite([&] {
        D1->UpdateRecord(kFirmList, {QStringLiteral("F_KEY_ID")}, {keys}, {QStringLiteral("F_PRICEID")}, {value.toInt()}, false,
                         false);
    });
    RefreshList();
}

// The setting is tested here and not in the action's enabling, so the user is told where to turn
// the function on. With it off no price type is changed.
void TListFirmForm::AutoPriceType()
{
    if (!Settings().isTrue(QStringLiteral("Фірми: автозміна типу ціни"))) {
        core::messageDlg(QStringLiteral("Активуйте функцію в настройках програми на сторінці \"БІЗНЕС-ПАРТНЕРИ\""),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    TD2::RecalcFirmPriceTypes(QStringLiteral("F_KEY_ID"), Panel()->GetSelectedKeys(QStringLiteral("F_KEY_ID")), Settings());
    RefreshList();
}

// Opens this same window class again with F_IS_DELETED = -1; BeforeOpenQuery leaves that value
// alone and AfterOpen recognises the deleted list by it. Without a registered creator nothing
// happens.
void TListFirmForm::ShowDeleted()
{
    const framework::ListWindowCreator* creator = framework::FindListWindow(QStringLiteral("TListFirmForm"));
    if (!creator || !D2) return;
    TListOpenArgs args;
    args.ident = Ident();
    args.caption = QStringLiteral("Видалені фірми");
    args.paramNames = {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("F_IS_DELETED")};
    args.paramValues = {kFirmList, QStringLiteral("0"), QStringLiteral("-1")};
    args.settings = &Settings();
    // Kept open by whom the firm list itself is.
    args.rightToken = QStringLiteral("FIRM");
    args.periodKey = Settings().value(QStringLiteral("PD_KEY_ID"));
    args.myFirmKey = Settings().value(QStringLiteral("M_KEY_ID"));
    D2->OpenListWindow(*creator, args, false);
}

// --- the responsible user of the firms' documents -----------------------------------------

TFirmSetUserDocForm::TFirmSetUserDocForm(const QString& firmKeys, const core::SettingsList& settings, QWidget* parent)
    : QDialog(parent), m_keys(firmKeys), m_settings(settings)
{
    setObjectName(QStringLiteral("FirmSetUserDocForm"));
    setWindowTitle(QStringLiteral("Зміна користувача для документів"));
    auto* layout = new QVBoxLayout(this);
    auto* period = new QLineEdit(this);
    period->setObjectName(QStringLiteral("PeriodEdit"));
    period->setReadOnly(true);
    // Shown for information and not editable here; Execute takes the period from the settings, by
    // way of the own firms that belong to it.
    period->setText(D1->LookupField(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID")},
                                    {settings.intValue(QStringLiteral("PD_KEY_ID"), 0)}, QStringLiteral("PD_SNAME"), false));
    layout->addWidget(new QLabel(QStringLiteral("Період"), this));
    layout->addWidget(period);
    // Caption and table name. The name also builds the object name of the box, DOG giving
    // DOGCheckBox, and goes to the rights test and the update, so it must be the real table name.
    const std::pair<const char*, const char*> tables[] = {{"Договори", "DOG"},  {"Рахунки", "SCHET"},   {"Проекти", "PROEKT"},
                                                          {"Форми", "FORMA"},   {"Пропозиції", "OFFER"}, {"Стенди", "STAND"}};
    for (const auto& [caption, table] : tables) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), this);
        box->setObjectName(QStringLiteral("%1CheckBox").arg(QString::fromLatin1(table)));
        // Without the right to save in a table its box cannot be ticked, and Execute tests this
        // state again.
        box->setEnabled(D1->CheckActionRight(QString::fromLatin1(table), 1, core::akSave));
        layout->addWidget(box);
        m_boxes.append({QString::fromLatin1(table), box});
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Виконати"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("ExecuteBtn"));
    buttons->addButton(QStringLiteral("Відмінити"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelBtn"));
    // A failed write returns false and keeps the dialog open with its boxes as ticked.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Execute()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Gives null for a table that has no box, so callers must test the result.
QCheckBox* TFirmSetUserDocForm::TableBox(const QString& table) const
{
    for (const auto& [name, box] : m_boxes)
        if (name == table) return box;
    return nullptr;
}

// Writes each firm's responsible user into the documents of the ticked tables, as far as they
// belong to an own firm of the current period. True also covers nothing to do, such as no firm
// keys or no box ticked; false comes only after a failed write.
bool TFirmSetUserDocForm::Execute()
{
    // Firm keys and their responsible users.
    QList<std::pair<int, QVariant>> firms;
    auto q = D1->NewQuery();
    QStringList checked;
    // Each part becomes a number before it goes into the SQL text: "12, 15" gives 12 and 15, and a
    // part that is no number gives 0.
    for (const QString& part : m_keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) checked << QString::number(part.trimmed().toInt());
    if (checked.isEmpty()) return true;
    q->setSql(QStringLiteral("SELECT F_KEY_ID, F_MASTER_USER FROM FIRM WHERE F_KEY_ID IN (") + checked.join(QLatin1Char(',')) +
              QStringLiteral(")"));
    q->open();
    // The user stays a QVariant, so a firm without one is not forced into a number. The rows are
    // read to the end here because the same query object is used again below.
    for (; !q->eof(); q->next()) firms.append({q->field(0).asInteger(), q->field(1).asVariant()});
    q->close();
    QStringList ownFirms;
    q->setSql(QStringLiteral("SELECT M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID=:P"));
    q->setParam(QStringLiteral("P"), m_settings.intValue(QStringLiteral("PD_KEY_ID"), 0));
    q->open();
    for (; !q->eof(); q->next()) ownFirms << QString::number(q->field(0).asInteger());
    q->close();
    // With no own firm in the period the condition gets the key 0 instead of an empty text.
    if (ownFirms.isEmpty()) ownFirms << QStringLiteral("0");
    try {
        // One RunWrite encloses the updates of every table and firm, so an error at the last one
        // undoes the earlier ones as well.
        D1->RunWrite([&] {
            for (const auto& [table, box] : m_boxes) {
                if (!box->isChecked() || !box->isEnabled()) continue;
                const QString userColumn = core::TableMasterUserColumn(table);
                const QString firmColumn = core::TableFirmColumn(table);
                const QString myFirmColumn = core::TableMyFirmColumn(table);
                // A table that lacks one of the three columns is passed over: the update could not
                // be limited to the firm and the own firms, or would have no user column to set.
                if (userColumn.isEmpty() || firmColumn.isEmpty() || myFirmColumn.isEmpty()) continue;
                // One update for each firm, because each has its own user: two ticked tables and
                // three firms make six updates. If firm 12 has user 4 and the own firms are 1 and
                // 2, the documents of firm 12 under 1 or 2 get user 4.
                for (const auto& [firm, user] : firms)
                    D1->UpdateRecord(table, {firmColumn, myFirmColumn}, {firm, ownFirms.join(QLatin1Char(','))}, {userColumn},
                                     {user}, false, false);
            }
        });
    } catch (const std::exception&) {
        // Rolled back and told by the write; the dialog stays for another try.
        return false;
    }
    return true;
}

// --- registration -------------------------------------------------------------------------

namespace directories {

// Must run before the lookups by name. The Files action and ShowDeleted find their windows under
// exactly these texts; a changed name would leave the action off or make the command do nothing.
void RegisterFirms()
{
    framework::RegisterListWindow(QStringLiteral("TListFirmForm"), framework::ListWindowOf<TListFirmForm>());
    // This way in opens the card for the given key as it is; new firms and copies come through
    // NewFirm instead.
    framework::RegisterEditor(QStringLiteral("TFirmForm"), kFirmList,
                              [](db::Query* list, int key, const core::SettingsList& settings) {
                                  return runListCard(list, key, settings, false);
                              });
    framework::RegisterEditor(QStringLiteral("TFirmFilesForm"), QString(),
                              [](db::Query* list, int key, const core::SettingsList& settings) {
                                  // The form frees itself on closing, so the pointer is not used
                                  // after execModal, whose result is returned directly.
                                  auto* form = new TFirmFilesForm(QApplication::activeWindow());
                                  form->setAttribute(Qt::WA_DeleteOnClose);
                                  form->OpenFiles(list, key, settings);
                                  return core::execModal(*form);
                              });
    framework::RegisterEditor(QStringLiteral("TFirmContactForm"), QStringLiteral("FIRM_CONTACT"),
                              [](db::Query* list, int key, const core::SettingsList& settings) {
                                  auto* form = new TFirmContactForm(QApplication::activeWindow());
                                  form->setAttribute(Qt::WA_DeleteOnClose);
                                  // No BindToFirmCard here, so the window works alone and saves
                                  // through its own session.
                                  form->OpenContact(list, key, settings);
                                  return core::execModal(*form);
                              });
}

} // namespace directories
