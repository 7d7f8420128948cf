/*
 * Shows the goods list with its filter pane, its group tree and the actions on one or many goods.
 * The filter values live in one row of an in-memory dataset and the switches in checkable actions;
 * SetFilterParams turns both into query parameters, before the list opens or through ApplyFilters,
 * which also refreshes. AfterOpen fills the combos and builds the tree, so the tree is missing
 * until then. A change of a goods column takes the selected keys, runs a goods:: function inside
 * RunBulkWrite and ends in TellChanged. The SQL of these changes is kept in the goods namespace,
 * while this window asks the questions.
 */
#include "directories/goods/ListTovarForm.h"
#include "framework/templates/TemplateFileEditor.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"
#include "directories/goods/GoodsMassChange.h"
#include "directories/goods/GoodsRules.h"
#include "directories/goods/TovarForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/groups/GrpEditForm.h"
#include "directories/common/GroupTreePanel.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace directories;

namespace {

// The table name also serves as the key for rights, captions, printing, search, groups and the
// editor registry, so all of these depend on its exact spelling.
const QString kGoodsListTovar = QStringLiteral("TOVAR");

// The two leading columns exist for sorting: a UNION is ordered by its result columns, and
// goodsListGoodsSql orders by positions 1 and 2. Both halves of the union use this text, so their
// columns agree. The two counting subqueries feed the list columns for groups and tasks.
const char* const kGoodsListSelectList =
    "SELECT TV_SNAME as NonSearch1, TV_KEY_ID as NonSearch2,  T.*, TC.*, TK.*, TPAC.* , (SELECT COUNT(TG.TG_KEY_ID)  "
    "FROM TBL_GRP TG  WHERE TG.TG_MASTER_ID=T.TV_KEY_ID AND TG.TG_MASTER_TABLE='TOVAR') AS TV_SLAVE_GRP_N, (SELECT "
    "COUNT(TSK.TSK_KEY_ID)  FROM TASK TSK  WHERE TSK.TSK_MASTER_ID=T.TV_KEY_ID AND TSK.TSK_MASTER_TABLE='TOVAR') AS "
    "TV_SLAVE_TASK_N ";
const char* const kGoodsListJoins =
    " LEFT JOIN TOVAR_CAT TC ON (TC.TC_KEY_ID=T.TV_CAT_ID)  LEFT JOIN TOVAR_KIND TK ON (TK.TK_CODE_ID=T.TV_KIND)  LEFT "
    "JOIN TYPES TPAC ON (TPAC.TP_VALUE_INTEGER=T.TV_AC_ID) ";
// Each filter is a pair of value and switch: a switch of -1 makes its condition true for every
// item, while 0 lets the value decide. An item whose key equals :TV_KEY_ID passes whatever its
// owner, its deleted flag or these filters say. Any other item must belong to the given firm or
// period and not be deleted.
const char* const kGoodsListConditions =
    " WHERE ((T.TV_KEY_ID=:TV_KEY_ID)  OR (((T.TV_MF_ID=:M_KEY_ID)  OR (T.TV_PERIOD_ID=:M_PERIOD_ID))  AND  "
    "((T.TV_KIND=:TV_KIND) OR (:FILTER_FTV_KIND = -1)) AND  ((T.TV_IS_ZAKAZ=:TV_IS_ZAKAZ) OR (:FILTER_FTV_IS_ZAKAZ = "
    "-1)) AND  ((T.TV_CAT_ID=:TV_CAT_ID) OR (:FILTER_FTV_CAT_ID = -1)) AND  ((T.TV_AC_ID=:TV_AC_ID) OR "
    "(:FILTER_FTV_AC_ID = -1)) AND  (T.TV_IS_DELETED=0))) ";

// Both halves stand in the statement, and FILTER_FM_ID, 0 or -1, lets only one of them return
// rows, so the group filter is switched by a parameter without new SQL. The left joins from
// GET_GRPS yield a row without goods for an empty group, which the test for a null key removes.
QString goodsListGoodsSql()
{
    // With the group filter on, the goods of the group and every group below it; off,
    // every goods item.
    return QString::fromLatin1(kGoodsListSelectList) +
           QStringLiteral("FROM GET_GRPS(:M_ID)  LEFT JOIN TBL_GRP TG on TG.TG_GRP_ID=S_ID AND "
                          "(TG.TG_MASTER_TABLE='TOVAR')  AND (TG.TG_MASTER_ID is not null)  LEFT JOIN TOVAR T ON "
                          "T.TV_KEY_ID = TG.TG_MASTER_ID") +
           QString::fromLatin1(kGoodsListJoins) + QString::fromLatin1(kGoodsListConditions) +
           QStringLiteral(" AND (:FILTER_FM_ID = 0)  AND (T.TV_KEY_ID is not null) union all ") +
           QString::fromLatin1(kGoodsListSelectList) + QStringLiteral("FROM TOVAR T") + QString::fromLatin1(kGoodsListJoins) +
           QString::fromLatin1(kGoodsListConditions) + QStringLiteral(" AND (:FILTER_FM_ID = -1) ORDER BY 1 COLLATE WIN1251_UA, 2");
}

// Counts for each group the goods of all groups GET_GRPS returns for it, held to the same pair of
// value and switch for TV_IS_ZAKAZ as the list. The groups themselves come from the period or the
// own firm.
const char* const kGoodsListTreeSql =
    " SELECT G.*, TG.*, (SELECT COUNT(TV.TV_KEY_ID) FROM GET_GRPS (G.G_KEY_ID) GS  LEFT JOIN TBL_GRP TG ON "
    "TG.TG_GRP_ID= GS.S_ID AND TG.TG_MASTER_TABLE='TOVAR' LEFT JOIN TOVAR TV ON (TV.TV_KEY_ID= TG.TG_MASTER_ID)  where  "
    "((TV.TV_IS_ZAKAZ=:TV_IS_ZAKAZ) OR (:FILTER_FTV_IS_ZAKAZ = -1)))  AS TG_TOVAR_GRP_N FROM GRP G  LEFT JOIN TBL_GRP TG "
    "ON TG.TG_GRP_ID=G.G_KEY_ID and TG.TG_MASTER_TABLE='GRP' WHERE (((G.G_PERIOD_ID=:G_PERIOD_ID) OR "
    "(G.G_MF_ID=:G_MF_ID))  AND (G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID";


// TOVARTV_KEY_ID is a marker, not a column: PrintTovars replaces it with the selected keys before
// the statement is used.
const char* const kGoodsListPrintSql =
    "SELECT T.*, TC.*, TK.*  FROM TOVAR T  LEFT JOIN TOVAR_CAT TC ON (TC.TC_KEY_ID=T.TV_CAT_ID)  LEFT JOIN TOVAR_KIND TK "
    "ON (TK.TK_CODE_ID=T.TV_KIND)  WHERE T.TV_KEY_ID IN (TOVARTV_KEY_ID)  ORDER BY TV_SNAME COLLATE WIN1251_UA, TV_KEY_ID";

using core::akDelete, core::akEdit, core::akExport, core::akFind, core::akGroupChange, core::akNew, core::akOpen,
    core::akPrint, core::akRefresh, core::akSave;

// These are definitions only; the constructor ties each to its handler. The last member holds the
// rights asked for, joined with | when there are several. A shortcut may stand only once in the
// window, because Qt reports two enabled actions with the same one as ambiguous and triggers
// neither.
const ListActionDef kGoodsListSelect{"SelectTovarAction", "ВИБРАТИ", nullptr, nullptr, akOpen};
const ListActionDef kGoodsListNew{"NewTovarAction", "Новий товар", nullptr, "Ctrl+N", akNew};
const ListActionDef kGoodsListCopy{"CopyTovarAction", "Копія товару", nullptr, "Ctrl+D", akNew | akEdit};
const ListActionDef kGoodsListEdit{"EditTovarAction", "Редагувати товар", nullptr, "Ctrl+O", akEdit};
const ListActionDef kGoodsListZakaz{"ZakazTovarAction", "Відкрити замовлення", nullptr, "Ctrl+Shift+A", akEdit | akSave};
const ListActionDef kGoodsListDelete{"DeleteTovarAction", "Стерти товар", nullptr, "Ctrl+Del", akDelete};
const ListActionDef kGoodsListPrint{"PrintTovarAction", "Друк товару", nullptr, "Ctrl+P", akPrint};
const ListActionDef kGoodsListPrintShablon{"PrintShablonTovarAction", "Настройка шаблонів", nullptr, "Ctrl+Shift+P", akPrint};
const ListActionDef kGoodsListFind{"FindTovarAction", "Пошук товару", nullptr, "Ctrl+F", akFind};
const ListActionDef kGoodsListRefresh{"RefreshTovarAction", "Обновити", nullptr, "Ctrl+R", akRefresh};
const ListActionDef kGoodsListExport{"ExportTovarAction", "Експорт списку", nullptr, "Ctrl+E", akExport};
const ListActionDef kGoodsListRecalc{"RecalcTovarAction", "Перерахувати склад", nullptr, nullptr, akOpen};
const ListActionDef kGoodsListDocList{"DocListTovarAction", "Показати перелік документів", nullptr, "Ctrl+Shift+D", akOpen};
const ListActionDef kGoodsListDocListDeleted{"DocListDeletedTovarAction", "Показати видалені документи", nullptr,
                                   "Ctrl+Shift+U", akOpen};
const ListActionDef kGoodsListDocExport{"DocExportTovarAction", "Експорт документів до Excel", nullptr, "Ctrl+Shift+E",
                               akGroupChange};
const ListActionDef kGoodsListDocListReserv{"DocListReservTovarAction", "Показати документи на резерв", nullptr, "Ctrl+Shift+R",
                                   akOpen | akEdit | akSave};
// Its Ctrl+Shift+D belongs to "Показати перелік документів".
const ListActionDef kGoodsListDocExportReserv{"DocExportReservTovarAction", "Експорт документів резерву", nullptr, nullptr,
                                     akOpen | akEdit | akSave | akExport};

// "Виконати": each change of the selected goods needs the edit and write rights.
const ListActionDef kGoodsListPrint0{"Print0TovarAction", "Друкувати", nullptr, nullptr, akPrint};
const ListActionDef kGoodsListDocs{"GDocListTovarAction", "Документи з товаром", nullptr, nullptr, akOpen};
// Like the print and document entries this one only opens a submenu, so its handler in the
// constructor is empty.
const ListActionDef kGoodsListBulk{"GTovarAction", "Виконати", nullptr, nullptr, akGroupChange};
const ListActionDef kGoodsListAddGrp{"GAddGrpTovarAction", "Додати в групу", nullptr, "Ctrl+Alt+A", akGroupChange};
const ListActionDef kGoodsListDelGrp{"GDelGrpTovarAction", "Видалити з групи", nullptr, nullptr, akGroupChange};
const ListActionDef kGoodsListClearGrp{"GClearGrpTovarAction", "Видалити з усіх груп", nullptr, nullptr, akGroupChange};
const ListActionDef kGoodsListCat{"GCatTovarAction", "Змінити категорію", nullptr, "Ctrl+Alt+K", akGroupChange};
const ListActionDef kGoodsListKind{"GKindTovarAction", "Змінити тип", nullptr, "Ctrl+Alt+T", akGroupChange};
const ListActionDef kGoodsListAc{"GAcTovarAction", "Змінити рахунок", nullptr, "Ctrl+Alt+L", akGroupChange};
const ListActionDef kGoodsListPrice25{"GUpdatePrice25TovarAction", "Встановити ціни 2-5", nullptr, nullptr, akGroupChange};
const ListActionDef kGoodsListPrice1{"GPrice1TovarAction", "Змінити поле \"Ціна 1\"", nullptr, nullptr, akGroupChange};
const ListActionDef kGoodsListCurrency{"GCurrencyTovarAction", "Змінити валюту", nullptr, nullptr, akGroupChange};
const ListActionDef kGoodsListLocalTaxes{"GLocalTaxesTovarAction", "Встановити оподаткування", nullptr, "Ctrl+Alt+U",
                                         akGroupChange};
const ListActionDef kGoodsListOwner{"GPeriodMyFirmTovarAction", "Змінити підпорядкування", nullptr, nullptr, akGroupChange};
const ListActionDef kGoodsListSelectAll{"GSelectAllTovarAction", "Виділити всі", nullptr, "Ctrl+A", akGroupChange};
const ListActionDef kGoodsListSaveToAll{"SaveToAllAction", "Обновити документи", nullptr, "Ctrl+Alt+S", akEdit | akSave};
const ListActionDef kGoodsListTasks{"TaskUpdateTovarAction", "Обновити завдання", nullptr, nullptr, akRefresh};

// The small dialog "Групова зміна параметру": one value of a list; the chosen value, or
// null when cancelled.
QVariant goodsListChooseValue(const QString& label, const QStringList& names, const QVariantList& values,
                              const QVariant& current)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("ParamsChangeForm"));
    dialog.setWindowTitle(QStringLiteral("Групова зміна параметру"));
    dialog.setMinimumWidth(360);
    auto* layout = new QVBoxLayout(&dialog);
    auto* caption = new QLabel(label, &dialog);
    caption->setObjectName(QStringLiteral("ParamLabel"));
    auto* box = new QComboBox(&dialog);
    box->setObjectName(QStringLiteral("ValueCB"));
    for (int i = 0; i < names.size(); ++i) box->addItem(names[i], values.value(i));
    // A current value that is not among the values starts at the first entry. With no entries at
    // all the index stays -1, and the check after the dialog returns null.
    const int at = box->findData(current);
    box->setCurrentIndex(at >= 0 ? at : 0);
    caption->setBuddy(box);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Виконати"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("ExecuteBtn"));
    buttons->addButton(QStringLiteral("Відмінити"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(caption);
    layout->addWidget(box);
    layout->addWidget(buttons);
    // Cancelling gives the null variant, which ChangeColumn takes as no choice made.
    if (core::execModal(dialog) != QDialog::Accepted || box->currentIndex() < 0) return {};
    const QVariant chosen = box->currentData();
    // An empty choice is a value too: no category.
    return chosen.isNull() ? QVariant(QString()) : chosen;
}

// One editor serves all windows of this class. The function-local static exists from the first
// call on, whatever the order of static initialisation. Until SetOrderEditor fills it, show is
// empty and the order action stays disabled.
TListTovarForm::OrderEditor& goodsListOrderEditor()
{
    static TListTovarForm::OrderEditor editor;
    return editor;
}

} // namespace

struct TListTovarForm::Private {
    // A single row with the filter values. The combos and the account field are bound to it, and
    // its dataChanged signal is what applies a new value.
    data::MemDataSet* filter = nullptr;
    directories::GroupTreePanel* groups = nullptr;
    // The four switches; checked means that the matching value in filter takes part in the query.
    QAction* grpFilter = nullptr;
    QAction* kindFilter = nullptr;
    QAction* catFilter = nullptr;
    QAction* acFilter = nullptr;
    TDBLookupComboBox* kindCombo = nullptr;
    TDBLookupComboBox* catCombo = nullptr;
    QLineEdit* acEdit = nullptr;
    // Has no switch in the pane: SetFilter alone turns it on or off.
    bool roleFilter = false;
    // True while SetFilter writes several values, so that the list is not reloaded after each of
    // them.
    bool applying = false;
    QString grpAction;
};

QString TListTovarForm::ListSql() { return goodsListGoodsSql(); }

// The field names must be delivered by goodsListGoodsSql: the TV_SLAVE_ ones are its counting
// subqueries, and TP_SNAME, TC_SNAME and TK_SNAME come from the joined tables.
QList<ListColumn> TListTovarForm::ListColumns()
{
    return {{"TV_PERIOD_ID", "П", 10},
            {"TV_IS_ZAKAZ", "З", 10},
            {"TV_LOCAL_TAXES", "О", 10},
            {"TV_SNAME", "Коротка назва", 300},
            {"TV_SKLAD_PRESENT", "СКЛАД [ПЕРІОД]|доступно", 60},
            {"TV_SKLAD_RESERV", "СКЛАД [ПЕРІОД]|резерв", 60},
            {"TV_SKLAD_NUMBER", "СКЛАД [ПЕРІОД]|на складі", 60},
            {"TV_PRICE1", "Ціна |1", 50},
            {"TV_PRICE2", "Ціна |2", 50},
            {"TV_PRICE3", "Ціна |3", 50},
            {"TV_PRICE4", "Ціна |4", 50},
            {"TV_PRICE5", "Ціна |5", 50},
            {"TV_FACTOR", "Ціна |За кільк.", 50},
            {"TV_INPRICE", "Ціна |Собіварт.", 50},
            {"TV_CURRENCY", "Валюта", 60},
            {"TP_SNAME", "Рахунок обліку", 120},
            {"TC_SNAME", "Категорія", 120},
            {"TK_SNAME", "Тип", 120},
            {"TV_SLAVE_GRP_N", "Кількість #|груп", 50},
            {"TV_SLAVE_TASK_N", "Кількість #|завдань", 50},
            {"TV_USERNAME", "Змінив", 70},
            {"TV_CHNG_DDATE", "Змінено", 130},
            {"TV_CRT_DDATE", "Створено", 130}};
}

// Sets the statement and columns first, then the filter row, then the actions. The filter pane
// comes last, because its switches and its change handler work on the filter row and need it to
// exist.
TListTovarForm::TListTovarForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListTovarForm"), kGoodsListTovar, QStringLiteral("TV_KEY_ID"), parent),
      d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Товари"));
    resize(1000, 560);
    SetListSql(goodsListGoodsSql(), QStringLiteral("TovarDS"));
    SetColumns(ListColumns());

    d->filter = new data::MemDataSet(this);
    d->filter->setObjectName(QStringLiteral("FilterCDS"));
    d->filter->setFieldDefs({{QStringLiteral("GrpId"), data::FieldKind::Integer},
                             {QStringLiteral("KindId"), data::FieldKind::String, 20},
                             {QStringLiteral("CatId"), data::FieldKind::Integer},
                             {QStringLiteral("AcId"), data::FieldKind::Integer},
                             {QStringLiteral("IsZakaz"), data::FieldKind::Integer}});
    d->filter->createDataSet();
    // The row is created once and from then on only edited. 0 means nothing chosen for the group,
    // category and account; for IsZakaz 0 is a real value, which is why roleFilter tells
    // separately whether it counts. KindId gets no value, as it is tested for empty text.
    d->filter->append();
    d->filter->setValue(QStringLiteral("GrpId"), 0);
    d->filter->setValue(QStringLiteral("CatId"), 0);
    d->filter->setValue(QStringLiteral("AcId"), 0);
    d->filter->setValue(QStringLiteral("IsZakaz"), 0);
    d->filter->post();

    // Checks the query step by step, since the state of the actions can be asked for before the
    // query exists or while the list is empty.
    const auto currentIsOrder = [this] {
        return ListQuery() && ListQuery()->isOpen() && !ListQuery()->isEmpty() &&
               ListQuery()->field(QStringLiteral("TV_IS_ZAKAZ")).asInteger() == -1;
    };
    QAction* select = AddAction(kGoodsListSelect, [this] { SelectCurrent(); });
    AddAction(kGoodsListNew, [this] { NewTovar(false); });
    AddAction(kGoodsListCopy, [this] { NewTovar(true); });
    QAction* edit = AddAction(kGoodsListEdit, [this] { EditTovar(); });
    // Enabled only for an item already marked as an order, and only once an order editor has been
    // set.
    AddAction(kGoodsListZakaz, [this] { OpenOrder(); }, [currentIsOrder] { return goodsListOrderEditor().show && currentIsOrder(); });
    AddAction(kGoodsListDelete, [this] { DeleteTovars(); });
    AddSeparator();
    // The submenus stand in the window's menu as in the popup menu, their own actions
    // following the rights like any other.
    const auto submenu = [this](const ListActionDef& def, const char* menuName) {
        auto* menu = new QMenu(QString::fromUtf8(def.caption), this);
        menu->setObjectName(QString::fromLatin1(menuName));
        QAction* holder = AddSubAction(def, [] {});
        holder->setMenu(menu);
        PopupMenu()->addAction(holder);
        WindowMenu()->addAction(holder);
        // The entries are brought up to date each time the menu is about to show, since the
        // current row or the selection may have changed in between.
        connect(menu, &QMenu::aboutToShow, this, &TListTovarForm::UpdateActions);
        return menu;
    };
    // AddAction has already put these actions into both menus. Taking them out and adding the same
    // QAction to the submenu keeps handler, rights and shortcut, while each is shown in one place.
    const auto moveInto = [this](QMenu* menu, const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            PopupMenu()->removeAction(a);
            WindowMenu()->removeAction(a);
            menu->addAction(a);
        }
    };
    QMenu* print = submenu(kGoodsListPrint0, "PrintTovarMenu");
    QAction* printAction = AddAction(kGoodsListPrint, [this] { PrintTovars(); }, [] { return TD1::HasPrintDialog(); });
    // The template list of the reports is not there yet: the action waits for it.
    QAction* shablon = AddAction(kGoodsListPrintShablon, [this] {
        framework::ShowReportTemplateList(core::TableCaption(kGoodsListTovar), Settings());
    }, [] { return framework::HasReportTemplateList(); });
    moveInto(print, {printAction, shablon});
    AddAction(kGoodsListFind, [this] { D2->ShowAdvancedSearch(kGoodsListTovar, ListQuery(), Panel(), Settings()); },
              [] { return TD2::HasAdvancedSearch(); });
    AddAction(kGoodsListRefresh, [this] { RefreshList(); });
    AddAction(kGoodsListExport, [this] { ExportList(); });
    AddSeparator();
    // The submenu's own action follows the rights like any other.
    auto* bulk = new QMenu(QStringLiteral("Виконати"), this);
    bulk->setObjectName(QStringLiteral("GTovarMenu"));
    QAction* bulkAction = AddSubAction(kGoodsListBulk, [] {});
    bulkAction->setMenu(bulk);
    PopupMenu()->addAction(bulkAction);
    WindowMenu()->addAction(bulkAction);
    // These come from AddSubAction and are placed only in the bulk menu, so unlike the print and
    // document entries they need no moveInto.
    const auto sub = [this, bulk](const ListActionDef& def, std::function<void()> run, std::function<bool()> extra = {}) {
        bulk->addAction(AddSubAction(def, std::move(run), std::move(extra)));
    };
    sub(kGoodsListAddGrp, [this] { AddToGroup(); });
    sub(kGoodsListDelGrp, [this] { RemoveFromGroup(); });
    sub(kGoodsListClearGrp, [this] { RemoveFromAllGroups(); });
    bulk->addSeparator();
    sub(kGoodsListCat, [this] { ChangeCategory(); });
    sub(kGoodsListKind, [this] { ChangeKind(); });
    sub(kGoodsListAc, [this] { ChangeAccount(); });
    // Prices 2 to 5 can be set from price 1 only while automatic prices are switched on, so the
    // entry follows that setting.
    sub(kGoodsListPrice25, [this] { SetAutoPrices(); }, [this] { return goods::AutoPricesOn(Settings()); });
    sub(kGoodsListPrice1, [this] { ChangePrice1(); });
    sub(kGoodsListCurrency, [this] { ChangeCurrency(); });
    sub(kGoodsListLocalTaxes, [this] { SetLocalTaxes(); });
    sub(kGoodsListOwner, [this] { ChangeOwner(); });
    bulk->addSeparator();
    sub(kGoodsListSelectAll, [this] { SelectAllGoods(); });
    AddAction(kGoodsListSaveToAll, [this] { UpdateDocuments(); });
    // Besides the refresh right of the goods list this asks for the save right on TASK, because
    // the handler changes tasks and not goods.
    AddAction(kGoodsListTasks, [this] { UpdateTasks(); },
              [] { return D1 && D1->CheckActionRight(QStringLiteral("TASK"), 1, core::akSave); });
    connect(bulk, &QMenu::aboutToShow, this, &TListTovarForm::UpdateActions);
    AddSeparator();
    AddAction(kGoodsListRecalc, [this] { RecalcStock(); });
    QMenu* docs = submenu(kGoodsListDocs, "DocListTovarMenu");
    // The views look at the chosen goods: with none there is nothing to show.
    const auto anyGoods = [this] { return CurrentKey() != 0; };
    // The two exports carry no condition of their own here: ExportDocuments returns quietly
    // without a selection, and ExportReserveDocuments tells the user to choose a single item.
    QList<QAction*> docActions{
        AddAction(kGoodsListDocList, [this] { ShowDocuments(false); }, anyGoods),
        AddAction(kGoodsListDocListDeleted, [this] { ShowDocuments(true); }, anyGoods),
        AddAction(kGoodsListDocExport, [this] { ExportDocuments(); }),
        AddAction(kGoodsListDocListReserv, [this] { ShowReserveDocuments(); }, anyGoods),
        AddAction(kGoodsListDocExportReserv, [this] { ExportReserveDocuments(); }),
    };
    moveInto(docs, docActions);
    SetSelectAction(select);
    SetEditAction(edit);

    CreateFilterPanel();
}

TListTovarForm::~TListTovarForm() = default;

data::MemDataSet* TListTovarForm::FilterCDS() const { return d->filter; }
void TListTovarForm::HideFilterPane()
{
    if (SidePanel()) SidePanel()->hide();
}
// Null until BuildGroupTree has run, so callers check it, as SetFilter does.
TGrpListTreeForm* TListTovarForm::GroupTree() const { return d->groups ? d->groups->Tree() : nullptr; }
QAction* TListTovarForm::GroupFilterAction() const { return d->grpFilter; }
QAction* TListTovarForm::KindFilterAction() const { return d->kindFilter; }
QAction* TListTovarForm::CategoryFilterAction() const { return d->catFilter; }
QAction* TListTovarForm::AccountFilterAction() const { return d->acFilter; }
bool TListTovarForm::RoleFilterOn() const { return d->roleFilter; }

void TListTovarForm::SetOrderEditor(OrderEditor editor) { goodsListOrderEditor() = std::move(editor); }

// An absent row reads as 0, the same as nothing chosen, so callers need no separate check.
int TListTovarForm::FilterInt(const QString& field) const
{
    return d->filter->isEmpty() ? 0 : d->filter->asInteger(field);
}

QString TListTovarForm::FilterText(const QString& field) const
{
    return d->filter->isEmpty() ? QString() : d->filter->asString(field);
}

// An edit already begun, for instance by a bound control, is continued and not started again.
// Under a switch that is on, the change reaches the list through dataChanged, so callers do not
// refresh it themselves.
void TListTovarForm::SetFilterValue(const QString& field, const QVariant& value)
{
    using State = data::MemDataSet::State;
    if (d->filter->state() == State::Browse) d->filter->edit();
    d->filter->setValue(field, value);
    d->filter->post();
}

// --- the filter pane --------------------------------------------------------------------------------

void TListTovarForm::CreateFilterPanel()
{
    QWidget* side = CreateSidePanel(QStringLiteral("Фільтр товарів"));
    auto* grid = new QGridLayout;
    // Builds one switch. valueSet is an extra condition for its being enabled, so the user cannot
    // turn a filter on before it has a value.
    const auto toggle = [this](const char* name, const char* caption, std::function<bool()> valueSet,
                               const QString& why = QStringLiteral("Спочатку виберіть значення фільтра нижче")) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        // A switch held off for want of a value says what it waits for.
        connect(a, &QAction::enabledChanged, a, [a, valueSet, why](bool on) {
            // The hint is meant for a missing value only: a switch that is disabled for want of
            // rights while its value is set keeps its plain caption.
            a->setToolTip(on || valueSet() ? a->text() : why);
        });
        core::SetActionRight(a, kGoodsListTovar, core::akFilter, {}, {}, std::move(valueSet));
        // Connected to triggered, which fires on a user's click but not on setChecked.
        // ApplyFilters clears switches itself and would otherwise be called again from within, and
        // code that sets a switch has to call ApplyFilters on its own.
        connect(a, &QAction::triggered, this, [this] { ApplyFilters(); });
        return a;
    };
    d->grpFilter = toggle("TovarFilterGrpAction", "Фільтр по групі товарів", [this] { return FilterInt(QStringLiteral("GrpId")) != 0; },
                          QStringLiteral("Спочатку виберіть групу товарів у дереві нижче"));
    d->kindFilter = toggle("TovarTypeFilterAction", "По типу", [this] { return !FilterText(QStringLiteral("KindId")).isEmpty(); });
    d->catFilter = toggle("TovarCatFilterAction", "По категорії", [this] { return FilterInt(QStringLiteral("CatId")) != 0; });
    d->acFilter = toggle("TovarAcFilterAction", "По рахунку", [this] { return FilterInt(QStringLiteral("AcId")) != 0; });
    const auto button = [side](QAction* action, const char* name) {
        auto* b = new QToolButton(side);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    d->kindCombo = new TDBLookupComboBox(side);
    d->kindCombo->setObjectName(QStringLiteral("TovarTypeFilterCB"));
    d->catCombo = new TDBLookupComboBox(side);
    d->catCombo->setObjectName(QStringLiteral("TovarCatFilterCB"));
    d->acEdit = new QLineEdit(side);
    d->acEdit->setObjectName(QStringLiteral("TovarAcFilterEdit"));
    grid->addWidget(button(d->grpFilter, "TovarFilterGrpSB"), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Тип товарів"), side), 1, 0);
    grid->addWidget(button(d->kindFilter, "TovarTypeFilterSB"), 1, 1);
    grid->addWidget(d->kindCombo, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Категорія товарів"), side), 3, 0);
    grid->addWidget(button(d->catFilter, "TovarCatFilterSB"), 3, 1);
    grid->addWidget(d->catCombo, 4, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Рахунок обліку"), side), 5, 0);
    grid->addWidget(button(d->acFilter, "TovarAcFilterSB"), 5, 1);
    grid->addWidget(d->acEdit, 6, 0, 1, 2);
    // The cast relies on CreateSidePanel having given the panel a QVBoxLayout. The group tree is
    // later built into the same panel.
    static_cast<QVBoxLayout*>(side->layout())->addLayout(grid);
    // A value changed under a switch that is on is applied at once.
    connect(d->filter, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        UpdateActions();
        // The switches are not among the list's actions: a chosen value enables its own.
        core::UpdateActions(QList<QAction*>{d->grpFilter, d->kindFilter, d->catFilter, d->acFilter});
        // The enabled states above are brought up to date even during SetFilter; only the reload
        // is held back.
        if (d->applying) return;
        // A value whose switch is off does not narrow the list, so it causes no reload. With only
        // the category switch on, another category reloads at once, while another type merely
        // waits in the row.
        const bool on = (field == QLatin1String("GrpId") && d->grpFilter->isChecked()) ||
                        (field == QLatin1String("KindId") && d->kindFilter->isChecked()) ||
                        (field == QLatin1String("CatId") && d->catFilter->isChecked()) ||
                        (field == QLatin1String("AcId") && d->acFilter->isChecked());
        if (on) ApplyFilters();
    });
}

// The filter values and two of the switches. BeforeOpenQuery checks these same two against their
// values, so a switch added here needs a check there as well.
QList<QObject*> TListTovarForm::StateComponents() const { return {d->filter, d->kindFilter, d->catFilter}; }

// One name gives both parameters: TV_KIND yields the switch FILTER_FTV_KIND and the value TV_KIND.
// 0 means on and -1 off, as the SQL conditions expect. A value is set only while its filter is on,
// since the condition ignores it otherwise, and parameters the query does not have are passed
// over.
void TListTovarForm::SetFilterParams(db::Query& query) const
{
    const auto set = [&](const QString& name, bool on, const QVariant& value) {
        const QString sw = QStringLiteral("FILTER_F") + name;
        if (query.hasParam(sw)) query.setParam(sw, on ? 0 : -1);
        if (on && query.hasParam(name)) query.setParam(name, value);
    };
    set(QStringLiteral("M_ID"), d->grpFilter->isChecked(), FilterInt(QStringLiteral("GrpId")));
    set(QStringLiteral("TV_KIND"), d->kindFilter->isChecked(), FilterText(QStringLiteral("KindId")));
    set(QStringLiteral("TV_CAT_ID"), d->catFilter->isChecked(), FilterInt(QStringLiteral("CatId")));
    set(QStringLiteral("TV_AC_ID"), d->acFilter->isChecked(), FilterInt(QStringLiteral("AcId")));
    set(QStringLiteral("TV_IS_ZAKAZ"), d->roleFilter, FilterInt(QStringLiteral("IsZakaz")));
}

// Passes the filter on at the opening, when ApplyFilters may have had no query to work on. The
// switches are cleared first because SetFilterParams reads their checked state.
void TListTovarForm::BeforeOpenQuery(db::Query& query)
{
    // The restored switches cannot stand without their values.
    if (FilterText(QStringLiteral("KindId")).isEmpty()) d->kindFilter->setChecked(false);
    if (FilterInt(QStringLiteral("CatId")) == 0) d->catFilter->setChecked(false);
    SetFilterParams(query);
}

// Clears each switch whose value is empty, then sets the parameters and reloads. Without a query
// it stops halfway: values and switches are kept, and BeforeOpenQuery hands them to the query at
// the opening.
void TListTovarForm::ApplyFilters()
{
    if (FilterInt(QStringLiteral("GrpId")) == 0) d->grpFilter->setChecked(false);
    if (FilterText(QStringLiteral("KindId")).isEmpty()) d->kindFilter->setChecked(false);
    if (FilterInt(QStringLiteral("CatId")) == 0) d->catFilter->setChecked(false);
    if (FilterInt(QStringLiteral("AcId")) == 0) d->acFilter->setChecked(false);
    if (!ListQuery()) return;
    SetFilterParams(*ListQuery());
    RefreshList();
}

// Sets the whole filter from code, before or after the list is open. A switch is turned on only
// when it is asked for and has a value, so groupFilterOn with a groupId of 0 leaves it off. The
// account filter keeps its state.
void TListTovarForm::SetFilter(int isZakaz, int groupId, int categoryId, const QString& kindCode, bool roleFilterOn,
                               bool groupFilterOn, bool kindFilterOn, bool categoryFilterOn)
{
    // All values are written under this flag and applied together by the ApplyFilters at the end,
    // which gives one reload instead of up to four.
    d->applying = true;
    d->filter->edit();
    d->filter->setValue(QStringLiteral("GrpId"), groupId);
    d->filter->setValue(QStringLiteral("KindId"), kindCode);
    d->filter->setValue(QStringLiteral("CatId"), categoryId);
    d->filter->setValue(QStringLiteral("IsZakaz"), isZakaz);
    d->filter->post();
    d->applying = false;
    d->grpFilter->setChecked(groupFilterOn && groupId != 0);
    d->kindFilter->setChecked(kindFilterOn && !kindCode.isEmpty());
    d->catFilter->setChecked(categoryFilterOn && categoryId != 0);
    d->roleFilter = roleFilterOn;
    // The row already holds the group at this point, so if the tree reports the change back,
    // onGroupChanged finds nothing new to write.
    if (groupId != 0 && GroupTree()) GroupTree()->LocateNode(groupId, false);
    ApplyFilters();
}

// Each combo gets its list before it is bound to the filter row, so that a value already in the
// row has an entry to match. Kinds are read for all periods together, categories for the current
// period only.
void TListTovarForm::AfterOpen()
{
    auto kinds = D1->NewQuery();
    kinds->setSql(QStringLiteral("SELECT TK.* FROM TOVAR_KIND TK  ORDER BY TK_SNAME COLLATE WIN1251_UA, TK_KEY_ID"));
    kinds->open();
    d->kindCombo->LoadList(*kinds, QStringLiteral("TK_CODE_ID"), QStringLiteral("TK_SNAME"));
    d->kindCombo->SetDataField(QStringLiteral("KindId"));
    d->kindCombo->SetDataSource(d->filter);
    auto cats = D1->NewQuery();
    D1->OpenQuerySql(*cats,
                     QStringLiteral("SELECT TC.* FROM TOVAR_CAT TC WHERE TC.TC_PERIOD_ID=:TC_PERIOD_ID ORDER BY TC_SNAME COLLATE WIN1251_UA, "
                                    "TC_KEY_ID"),
                     true, {}, {}, 0, QString(), {Settings().value(QStringLiteral("PD_KEY_ID"))},
                     {QStringLiteral("TC_PERIOD_ID")});
    d->catCombo->SetListTable(QStringLiteral("TOVAR_CAT"));
    d->catCombo->LoadList(*cats, QStringLiteral("TC_KEY_ID"), QStringLiteral("TC_SNAME"));
    d->catCombo->SetDataField(QStringLiteral("CatId"));
    d->catCombo->SetDataSource(d->filter);
    // Accounts are picked by TP_VALUE_INTEGER, the column the list joins to TV_AC_ID, so AcId can
    // be compared with the goods column directly.
    D1->AttachTypeComboTree(d->acEdit, d->filter, QStringLiteral("AcId"), QStringLiteral("AccountCard"), QStringLiteral("0"),
                            QStringLiteral("TP_VALUE_INTEGER"));
    BuildGroupTree();
    UpdateActions();
}

// Describes the goods groups for the shared tree panel and ties the tree to the group filter. The
// role filter is read here, at the moment the tree is built, and decides which goods the counts
// beside the groups include.
void TListTovarForm::BuildGroupTree()
{
    directories::GroupTreeDef def;
    def.table = kGoodsListTovar;
    def.actionSuffix = QStringLiteral("Tovar");
    def.treeSql = QString::fromLatin1(kGoodsListTreeSql);
    def.countColumn = QStringLiteral("TG_TOVAR_GRP_N");
    def.paramNames = {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_MF_ID"),
                      QStringLiteral("TV_IS_ZAKAZ"), QStringLiteral("FILTER_FTV_IS_ZAKAZ")};
    // Matched with paramNames by position. The last value follows the convention of
    // SetFilterParams: "0" when the role filter is on, "-1" when it is off.
    def.paramValues = {kGoodsListTovar, Settings().value(QStringLiteral("PD_KEY_ID")), Settings().value(QStringLiteral("M_KEY_ID")),
                       QString::number(FilterInt(QStringLiteral("IsZakaz"))),
                       d->roleFilter ? QStringLiteral("0") : QStringLiteral("-1")};
    def.referencedMessage = QStringLiteral("На вибрані групи є посилання серед товарів. Стерти неможливо");
    def.periodId = Settings().value(QStringLiteral("PD_KEY_ID")).toInt();
    def.editCaption = "Редагувати";
    def.slaveKinds = core::akNewChild;
    d->groups = new directories::GroupTreePanel(this, SidePanel(), def, Settings(), FilterInt(QStringLiteral("GrpId")));
    // An equal value is not written again, because with the group filter on a write to GrpId can
    // reload the list.
    d->groups->onGroupChanged = [this](int group) {
        if (FilterInt(QStringLiteral("GrpId")) != group) SetFilterValue(QStringLiteral("GrpId"), group);
    };
    // Activating a group turns its filter on. setChecked does not emit triggered, so the filter
    // has to be applied explicitly.
    d->groups->onGroupActivated = [this] {
        d->grpFilter->setChecked(true);
        ApplyFilters();
    };
}

// --- goods ----------------------------------------------------------------------------------------

void TListTovarForm::NewTovar(bool copy)
{
    // The copy takes the current item as its source; presets and a group are handed only to a
    // blank card.
    if (copy) {
        RunTovarCard(ListQuery(), CurrentKey(), true, Settings());
        return;
    }
    // The group is passed on only while the list is really narrowed to it. One that is merely
    // selected in the tree, with the switch off, counts as 0.
    const int group = d->grpFilter->isChecked() ? FilterInt(QStringLiteral("GrpId")) : 0;
    RunTovarCard(ListQuery(), 0, false, Settings(), PresetNames(), PresetValues(), group);
}

void TListTovarForm::EditTovar() { RunTovarCard(ListQuery(), CurrentKey(), false, Settings()); }

// Deletes the selected goods unless document lines use them. In that case Retry offers a way out
// for a single item: its lines are handed to another item, and the deletion then goes on to the
// final question. Nothing is deleted without a selection or after a refusal at any of the
// questions.
void TListTovarForm::DeleteTovars()
{
    if (!Panel()) return;
    const QString keys = Panel()->GetSelectedKeys(KeyColumn());
    const QString names = Panel()->GetSelectedKeys(QStringLiteral("TV_SNAME"));
    if (keys.isEmpty()) return;
    const int used = D1->LookupField(QStringLiteral("DOC_TOVAR"), {QStringLiteral("TT_TOVAR_ID")}, {keys},
                                     QStringLiteral("RES_COUNT"), false, QStringLiteral(" COUNT(TT_KEY_ID) AS RES_COUNT "))
                         .toInt();
    if (used > 0) {
        if (core::messageDlg(QStringLiteral("На товар є ") + QString::number(used) +
                                 QStringLiteral(" посилань в документах. Стерти неможливо!"),
                             core::MsgKind::Error, core::mbOK | core::mbRetry) != core::mrRetry)
            return;
        // The goods can go only once their lines belong to another item.
        if (keys.contains(QLatin1Char(','))) return;
        if (core::messageDlg(QStringLiteral("Єдина можливість видалити даний товар - це замінити \r\nйого на інший "
                                            "товар у всіх документах. Зробити це автоматично?"),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return;
        if (core::messageDlg(QStringLiteral("Виберіть інший товар для заміни його у документах на інший товар. "
                                            "\r\n\r\nПісля заміни відміна буде неможлива і всі товари у документах "
                                            "перейдуть до нового вибраного товару."),
                             core::MsgKind::Information, core::mbOKCancel) != core::mrOk)
            return;
        int other = 0;
        // Repeats until a different item is chosen. 0 means that the choice was cancelled. The
        // same item is refused because its lines would stay with it and it would still be in use.
        for (;;) {
            other = D2->SelectTovar(0, 0, Settings());
            if (other == 0) return;
            if (QString::number(other) != keys.trimmed()) break;
            if (core::messageDlg(QStringLiteral("Не можна вибирати той же самий товар. Вибрати інший товар?"),
                                 core::MsgKind::Error, core::mbYesNo) != core::mrYes)
                return;
        }
        try {
            // This write comes before the last questions, and a later No does not take it back:
            // the item then stays in the list, but its lines already belong to the other one.
            D1->UpdateRecord(QStringLiteral("DOC_TOVAR"), {QStringLiteral("TT_TOVAR_ID")}, {keys},
                             {QStringLiteral("TT_TOVAR_ID")}, {other}, true, false);
        } catch (const db::DbError&) {
            // Rolled back and told by the write itself.
            return;
        }
        const QString otherName =
            D1->LookupField(kGoodsListTovar, {QStringLiteral("TV_KEY_ID")}, {other}, QStringLiteral("TV_SNAME"), false);
        if (core::messageDlg(QStringLiteral("Товари документів перенесено до товару \r\n\"") + otherName +
                                 QStringLiteral("\".\r\n\r\nПродовжити видалення товару \r\n\"") + names +
                                 QStringLiteral("\"?"),
                             core::MsgKind::Information, core::mbYesNo) != core::mrYes) {
            RefreshList();
            return;
        }
    }
    if (core::messageDlg(QStringLiteral("Стерти Товари: ") + names + QStringLiteral("?\r\n\r\nВідновлення буде неможливе! ") +
                             QStringLiteral("\n\rПродовжити?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    // The selected keys are passed explicitly beside the query, whose current row is only one of
    // them.
    D2->DeleteToBin(ListQuery(), kGoodsListTovar, true, true, Settings(), keys, KeyColumn());
    RefreshList();
}

// Opens the order belonging to the current item and marks the item as an order. The editor is
// shown before the transaction starts; only when it is accepted are its save and the TV_IS_ZAKAZ
// flag written, in one transaction, so that neither stays without the other.
void TListTovarForm::OpenOrder()
{
    const OrderEditor editor = goodsListOrderEditor();
    const int key = CurrentKey();
    if (!editor.show || key == 0) return;
    // If no order is found, toInt turns the empty result into 0, and the editor is shown with that
    // key.
    const int order = D1->LookupField(QStringLiteral("ZAKAZ"), {QStringLiteral("Z_MASTER_TABLE"), QStringLiteral("Z_MASTER_ID")},
                                      {kGoodsListTovar, QString::number(key)}, QStringLiteral("Z_KEY_ID"), true)
                          .toInt();
    if (!editor.show(order, Settings())) return;
    try {
        D1->StartWrite();
        // save is optional; the flag below is written either way.
        if (editor.save) editor.save(kGoodsListTovar, key);
        D1->UpdateRecord(kGoodsListTovar, {QStringLiteral("TV_KEY_ID")}, {QString::number(key)}, {QStringLiteral("TV_IS_ZAKAZ")}, {-1},
                         false, true);
        D1->CommitWrite();
    } catch (const AbortError&) {
        // Declined after its own question: nothing written.
        D1->RollbackWrite();
        return;
    } catch (const std::exception& e) {
        // A failed write is rolled back and told, never taken for saved.
        D1->ReportDbWriteError(e);
        return;
    }
    RefreshList(key);
}

void TListTovarForm::PrintTovars()
{
    const QString keys = Panel() ? Panel()->GetSelectedKeys(KeyColumn()) : QString();
    if (keys.isEmpty()) return;
    QString sql = QString::fromLatin1(kGoodsListPrintSql);
    // The checked key list takes the place of the marker. An empty list would leave IN () in the
    // statement, which is no valid SQL, hence the return above.
    sql.replace(QStringLiteral("TOVARTV_KEY_ID"), core::RequireIntegerList(keys));
    D1->PrintDocument(kGoodsListTovar, sql, core::TableCaption(kGoodsListTovar), QStringLiteral("TV_KEY_ID"), CurrentKey(), Settings(),
                      QString(), false, false);
}

// --- stock and documents --------------------------------------------------------------------------

void TListTovarForm::RecalcStock()
{
    // Remembered before the recalculation, so that the same item can be made current again after
    // the refresh.
    const int current = CurrentKey();
    const int answer = core::messageDlg(
        QStringLiteral("Перерахувати лише вибрані товари? Якщо виберете НІ, то буде перерахований склад всіх товарів "
                       "поточного періоду та нашої фірми"),
        core::MsgKind::Confirmation, core::mbYesNo);
    // Yes handles the selection, No the whole period and firm after a second question. Any other
    // answer recalculates nothing, though the list is still refreshed.
    if (answer == core::mrYes) {
        const QString keys = Panel() ? Panel()->GetSelectedKeys(KeyColumn()) : QString();
        if (!keys.isEmpty()) {
            // The keys are separated by commas, so a list with two commas holds three keys and
            // needs three steps.
            const int total = keys.count(QLatin1Char(',')) + 1;
            core::StartupProgress progress;
            progress.begin(QStringLiteral("Перерахунок складу"), total);
            // The result is not looked at: a database failure has already been told, and in both
            // cases the progress is ended and the list refreshed.
            goods::RecalcSelectedStock(keys, [&](int done) { progress.step(done); });
            progress.end();
        }
    } else if (answer == core::mrNo) {
        if (core::messageDlg(QStringLiteral("Буде перерахований склад всіх товарів поточного періоду та нашої фірми. "
                                            "Процес може тривати 1-5 хв. \r\nПродовжити?"),
                             core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes) {
            try {
                D1->RecalcStock(Settings().value(QStringLiteral("PD_KEY_ID")).toInt(),
                                Settings().value(QStringLiteral("M_KEY_ID")).toInt());
            } catch (const db::DbError&) {
                // Rolled back and told by the write itself.
            }
        }
    }
    RefreshList(current);
}

// Checks and tells in one go: an empty selection and several goods get the same message, so
// callers simply return on false.
bool TListTovarForm::OneItemSelected()
{
    const QString keys = Panel() ? Panel()->GetSelectedKeys(KeyColumn()) : QString();
    if (!keys.isEmpty() && !keys.contains(QLatin1Char(','))) return true;
    core::messageDlg(QStringLiteral("Виберіть лише один товар"), core::MsgKind::Error, core::mbOK);
    return false;
}

// One condition covers all selected goods, so a document is listed when it uses at least one of
// them.
void TListTovarForm::ShowDocuments(bool deleted)
{
    const QString keys = Panel() ? Panel()->GetSelectedKeys(KeyColumn()) : QString();
    if (keys.isEmpty()) return;
    ShowDocumentView(goods::GoodsDocumentsCondition(keys), deleted);
}

void TListTovarForm::ShowReserveDocuments()
{
    if (!OneItemSelected()) return;
    ShowDocumentView(goods::ReserveCondition(CurrentKey()), false);
}

// The condition is SQL text that goes into the document query and names columns of it. The
// reservation condition refers to the alias AD, so that query has to know ALLDOCS by this alias.
void TListTovarForm::ShowDocumentView(const QString& condition, bool deleted)
{
    // Documents of every kind, the kind chooser offered; opened and deleted from there.
    D2->ShowSlaveDocs(QString(), QString(), QString(), QString(), QString(), QString(), condition, true, true, deleted,
                      Settings());
}

void TListTovarForm::ExportDocuments()
{
    const QString keys = Panel() ? Panel()->GetSelectedKeys(KeyColumn()) : QString();
    if (keys.isEmpty()) return;
    // RQ1 hands out a reference to a query that D1 owns, so it is closed at the end and not left
    // open for its next user.
    db::Query& q = D1->RQ1();
    // Gives one row per goods line, so a document with two of the selected goods appears twice.
    // Deleted, inactive and template documents are included and can be told apart by their flag
    // columns.
    D1->OpenQuerySql(q,
                     QStringLiteral("SELECT VD.*, TT.*  FROM DOC_TOVAR TT  LEFT JOIN ALLDOCS VD ON FTABLENAME=TT_DOC_TABLE "
                                    "and QKEY_ID=TT_DOC_ID WHERE TT_TOVAR_ID IN (") +
                         core::RequireIntegerList(keys) + QStringLiteral(")  ORDER BY FTABLENAME, QDATE"),
                     true, {}, {}, 0, QString(), {}, {});
    // Fields and headings are two lists matched by position, so a column has to be added or
    // removed at the same place in both.
    D1->ExportDataSet(q, QStringLiteral("Список документів"), Settings(), QStringLiteral("TovarDocList"),
                      {QStringLiteral("QIS_DELETED"), QStringLiteral("QIS_TEMPLATE"), QStringLiteral("QACTIVE"),
                       QStringLiteral("FTABLENAME"), QStringLiteral("QNUMBER"), QStringLiteral("QDATE"),
                       QStringLiteral("M_SNAME"), QStringLiteral("F_SNAME"), QStringLiteral("TT_SNAME"),
                       QStringLiteral("TT_LNAME"), QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE0"),
                       QStringLiteral("TT_DISCOUNT"), QStringLiteral("TT_PRICE"), QStringLiteral("TT_TOTAL")},
                      {QStringLiteral("Видалений"), QStringLiteral("Шаблон"), QStringLiteral("Активний"),
                       QStringLiteral("Документ"), QStringLiteral("Номер"), QStringLiteral("Дата"),
                       QStringLiteral("НашаФірма"), QStringLiteral("Фірма"), QStringLiteral("Товар: коротка назва"),
                       QStringLiteral("Товар: повна назва"), QStringLiteral("Кількість"), QStringLiteral("Ціна0"),
                       QStringLiteral("Знижка"), QStringLiteral("Ціна"), QStringLiteral("Всього")});
    q.close();
}

void TListTovarForm::ExportReserveDocuments()
{
    if (!OneItemSelected()) return;
    const int key = CurrentKey();
    const QString name = ListQuery()->field(QStringLiteral("TV_SNAME")).asString();
    db::Query& q = D1->RQ1();
    D1->OpenQuerySql(q, goods::ReserveExportSql(key), true, {}, {}, 0, QString(), {}, {});
    // The query is closed before the message, so that it is not held open while the user reads.
    if (q.isEmpty()) {
        q.close();
        core::messageDlg(QStringLiteral("Звіт пустий!"), core::MsgKind::Information, core::mbOK);
        return;
    }
    // F1F is the quantity on the invoice or contract, F2F what has been issued under it and F3F
    // the difference still reserved: 10, 4 and 6, for example.
    D1->ExportDataSet(q, QStringLiteral("Резерв ") + name, Settings(), QStringLiteral("ReservReport"),
                      {QStringLiteral("FTABLENAME"), QStringLiteral("QIS_DELETED"), QStringLiteral("QIS_TEMPLATE"),
                       QStringLiteral("QACTIVE"), QStringLiteral("QNUMBER"), QStringLiteral("QDATE"),
                       QStringLiteral("M_SNAME"), QStringLiteral("F_SNAME"), QStringLiteral("F1F"), QStringLiteral("F2F"),
                       QStringLiteral("F3F")},
                      {QStringLiteral("Документ"), QStringLiteral("Видалений"), QStringLiteral("Шаблон"),
                       QStringLiteral("Активний"), QStringLiteral("Номер"), QStringLiteral("Дата"),
                       QStringLiteral("НашаФірма"), QStringLiteral("Фірма"), QStringLiteral("Кільк. рах/дог"),
                       QStringLiteral("Кільк. вид/акт"), QStringLiteral("РЕЗЕРВ")});
    q.close();
}

// --- changes of many goods ----------------------------------------------------------------------

QString TListTovarForm::SelectedGoodsKeys() const { return Panel() ? Panel()->GetSelectedKeys(KeyColumn()) : QString(); }

// The text needs a %1 for the count. A negative count means that RunBulkWrite has already dealt
// with the failure, so only the refresh remains, which returns to the current item.
void TListTovarForm::TellChanged(int rows, const QString& what)
{
    if (rows >= 0) core::messageDlg(what.arg(rows), core::MsgKind::Information, core::mbOK);
    RefreshList(CurrentKey());
}

// Common path of the changes that pick one value from a list: selection, dialog, one UPDATE,
// result. False stands for no selection, a cancelled dialog or a failed write; an update that
// matched no row still gives true.
bool TListTovarForm::ChangeColumn(const QString& label, const QStringList& names, const QVariantList& values,
                                  const QString& column, const QVariant& current)
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty()) return false;
    const QVariant chosen = goodsListChooseValue(label, names, values, current);
    if (chosen.isNull()) return false;
    // The blank entry is passed on as a null value and not as an empty string, because columns
    // such as TV_CAT_ID hold numbers.
    const QVariant value = chosen.toString().isEmpty() ? QVariant() : chosen;
    const int rows = goods::RunBulkWrite([&] { return goods::SetGoodsColumn(keys, column, value); });
    TellChanged(rows, QStringLiteral("Змінено товарів: %1."));
    return rows >= 0;
}

void TListTovarForm::AddToGroup()
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty() || !D2) return;
    // Choosing the groups and writing the memberships is the work of D2; the list is refreshed
    // only when it reports success.
    if (D2->AddToGroups(kGoodsListTovar, Settings().value(QStringLiteral("PD_KEY_ID")).toInt(), keys, 0, Settings()))
        RefreshList(CurrentKey());
}

void TListTovarForm::RemoveFromGroup()
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty() || !D2) return;
    if (D2->RemoveFromGroups(kGoodsListTovar, keys, Settings())) RefreshList(CurrentKey());
}

void TListTovarForm::RemoveFromAllGroups()
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty()) return;
    // Panel needs no check here: without it the key list would have been empty and the method
    // already left.
    const QString names = Panel()->GetSelectedKeys(QStringLiteral("TV_SNAME"));
    if (core::messageDlg(QStringLiteral("Стерти групи з товарів ") + names, core::MsgKind::Confirmation, core::mbYesNo) !=
        core::mrYes)
        return;
    TellChanged(goods::RunBulkWrite([&] { return goods::RemoveGoodsFromAllGroups(keys); }),
                QStringLiteral("Видалено записів груп: %1."));
}

void TListTovarForm::ChangeCategory()
{
    auto q = D1->NewQuery();
    D1->OpenQuerySql(*q, QStringLiteral("SELECT TC.* FROM TOVAR_CAT TC WHERE TC.TC_PERIOD_ID=:TC_PERIOD_ID ORDER BY TC_SNAME COLLATE WIN1251_UA, TC_KEY_ID"),
                     true, {}, {}, 0, QString(), {Settings().value(QStringLiteral("PD_KEY_ID"))},
                     {QStringLiteral("TC_PERIOD_ID")});
    // The leading blank pair lets the user take the category away; ChangeColumn turns it into
    // null.
    QStringList names{QString()};
    QVariantList values{QString()};
    for (q->first(); !q->eof(); q->next()) {
        names << q->field(QStringLiteral("TC_SNAME")).asString();
        values << q->field(QStringLiteral("TC_KEY_ID")).asVariant();
    }
    ChangeColumn(QStringLiteral("Категорія товару"), names, values, QStringLiteral("TV_CAT_ID"),
                 ListQuery()->field(QStringLiteral("TV_CAT_ID")).asVariant());
}

void TListTovarForm::ChangeKind()
{
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT TK.* FROM TOVAR_KIND TK  ORDER BY TK_SNAME COLLATE WIN1251_UA, TK_KEY_ID"));
    q->open();
    // There is no blank pair here, unlike for the category, so a kind can be replaced but not
    // cleared.
    QStringList names;
    QVariantList values;
    for (; !q->eof(); q->next()) {
        names << q->field(QStringLiteral("TK_SNAME")).asString();
        values << q->field(QStringLiteral("TK_CODE_ID")).asString();
    }
    ChangeColumn(QStringLiteral("Тип"), names, values, QStringLiteral("TV_KIND"),
                 ListQuery()->field(QStringLiteral("TV_KIND")).asString());
}

void TListTovarForm::ChangeAccount()
{
    // Reads the accounts with the same category and period "0" that the account field of the
    // filter pane uses.
    auto q = D1->NewQuery();
    D1->OpenQuerySql(*q,
                     QStringLiteral("SELECT TP.* FROM TYPES TP WHERE TP.TP_CATEGORY=:TP_CATEGORY AND TP.TP_PERIOD_ID=:TP_PERIOD_ID "
                                    "ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID"),
                     true, {}, {}, 0, QString(), {QStringLiteral("AccountCard"), QStringLiteral("0")},
                     {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID")});
    QStringList names{QString()};
    QVariantList values{QString()};
    for (q->first(); !q->eof(); q->next()) {
        names << q->field(QStringLiteral("TP_SNAME")).asString();
        values << q->field(QStringLiteral("TP_KEY_ID")).asVariant();
    }
    bool ok = false;
    const int current = ListQuery()->field(QStringLiteral("TV_AC_ID")).asString().toInt(&ok);
    ChangeColumn(QStringLiteral("Рухунок обліку"), names, values, QStringLiteral("TV_AC_ID"), ok ? current : 0);
}

void TListTovarForm::SetAutoPrices()
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty()) return;
    // The question quotes the percentages as they stand in the settings, and the update afterwards
    // reads those same settings.
    QString question = QStringLiteral("Оновити ціни колонок 2-5 вибраних товарів згідно настроєк: ");
    for (int n = 2; n <= 5; ++n)
        question += QStringLiteral("\r\nЦіна%1 = ").arg(n) + Settings().value(QStringLiteral("Товари: автоціна%1").arg(n)) +
                    QStringLiteral("% від Ціна1");
    if (core::messageDlg(question, core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes) return;
    TellChanged(goods::RunBulkWrite([&] { return goods::SetAutoPrices(keys, Settings()); }),
                QStringLiteral("Змінено товарів: %1."));
}

void TListTovarForm::ChangePrice1()
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty()) return;
    // The format shows up to ten decimals and drops trailing zeros, so a price of 12.5 is offered
    // as 12.5 and not in a rounded or padded form.
    QString text = core::FormatFloat(QStringLiteral("0.##########"), ListQuery()->field(QStringLiteral("TV_PRICE1")).asFloat());
    if (!core::queryDlg(QStringLiteral("Зміна ціни для вибраних товарів"), QStringLiteral("Вкажіть нову \"Ціну 1\""), text))
        return;
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    double price = t.toDouble(&ok);
    // -1 marks input that is no number, so a typed -1 is turned down in the same way.
    if (!ok) price = -1;
    if (price == -1) {
        core::messageDlg(QStringLiteral("Невірне число!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    TellChanged(goods::RunBulkWrite([&] { return goods::SetGoodsColumn(keys, QStringLiteral("TV_PRICE1"), price); }),
                QStringLiteral("Змінено товарів: %1."));
}

void TListTovarForm::ChangeCurrency()
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty() || !D2) return;
    // The codes serve as captions and as values at once, so the chosen text can be stored as it
    // is.
    const QStringList list{QStringLiteral("UAH"), QStringLiteral("RUR"), QStringLiteral("EUR"), QStringLiteral("USD")};
    QString chosen = ListQuery()->field(QStringLiteral("TV_CURRENCY")).asString();
    if (!D2->SelectOne(list, list, chosen, QStringLiteral("Виберіть валюту"), Settings())) return;
    // The choice starts as the item's present currency, which may lie outside the list; only a
    // listed code is written.
    if (!list.contains(chosen)) return;
    TellChanged(goods::RunBulkWrite([&] { return goods::SetGoodsColumn(keys, QStringLiteral("TV_CURRENCY"), chosen); }),
                QStringLiteral("Змінено товарів: %1."));
}

void TListTovarForm::SetLocalTaxes()
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty()) return;
    if (D1->SetGoodsLocalTaxes(keys, Settings())) RefreshList(CurrentKey());
}

void TListTovarForm::ChangeOwner()
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty() || !D2) return;
    const int period = Settings().value(QStringLiteral("PD_KEY_ID")).toInt();
    const QString periodName = D1->LookupField(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID")}, {period},
                                               QStringLiteral("PD_SNAME"), false);
    QStringList items{QStringLiteral("Період \"") + periodName + QLatin1Char('"')};
    // The value -11 marks the period among the firm keys that follow. The same text is used for
    // the preselection and for the comparison after the choice, so all three have to agree.
    QStringList values{QStringLiteral("-11")};
    auto q = D1->NewQuery();
    D1->OpenQuerySql(*q, QStringLiteral("SELECT M.* FROM MY_FIRM M WHERE M.M_PERIOD_ID=:PD_KEY_ID ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID"), true,
                     {}, {}, 0, QString(), {QString::number(period)}, {QStringLiteral("PD_KEY_ID")});
    for (q->first(); !q->eof(); q->next()) {
        items << q->field(QStringLiteral("M_SNAME")).asString();
        values << q->field(QStringLiteral("M_KEY_ID")).asString();
    }
    // The preselected entry mirrors what SetGoodsOwner writes: a TV_PERIOD_ID other than 0 means
    // the period, while 0 means the firm in TV_MF_ID.
    QString chosen = ListQuery()->field(QStringLiteral("TV_PERIOD_ID")).asString() != QLatin1String("0")
                         ? QStringLiteral("-11")
                         : ListQuery()->field(QStringLiteral("TV_MF_ID")).asString();
    if (!D2->SelectOne(items, values, chosen, QStringLiteral("Виберіть підлеглість для вибраних товарів"), Settings())) return;
    const bool toPeriod = chosen == QLatin1String("-11");
    // Only a firm offered above is written. The preselected firm comes from the item itself and
    // need not be among those of the current period.
    if (!toPeriod && !values.contains(chosen)) return;
    TellChanged(goods::RunBulkWrite([&] { return goods::SetGoodsOwner(keys, toPeriod, period, chosen.toInt()); }),
                QStringLiteral("Змінено товарів: %1."));
}

void TListTovarForm::SelectAllGoods()
{
    // Selecting rows can change which actions apply, so their states are updated right after.
    if (Panel()) Panel()->SelectAllRows();
    UpdateActions();
}

void TListTovarForm::UpdateDocuments()
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty() || !D2) return;
    QStringList captions, values, chosen;
    // The position ties each caption to its value. The choice comes back as values, which
    // UpdateDocumentLines looks up by name.
    for (const goods::DocumentUpdateEntry& e : goods::DocumentUpdateEntries()) {
        captions << QString::fromUtf8(e.caption);
        values << QString::fromLatin1(e.value);
    }
    if (!D2->SelectFromList(captions, values, chosen,
                            QStringLiteral("Виберіть поля товару для оновлення в товарах документів"), Settings()) ||
        chosen.isEmpty())
        return;
    // Issued documents keep what they were issued with unless the user says otherwise.
    bool issuedToo = false;
    // The order-template entry writes only into order templates, so chosen alone it raises no
    // question. Any other entry, alone or beside it, can reach lines of issued documents, which
    // are then counted.
    const bool touchesIssued = chosen.size() > 1 || chosen.first() != QLatin1String("ZAKAZDOC_TOVAR");
    const int issued = touchesIssued ? goods::CountIssuedLines(keys) : 0;
    if (issued > 0) {
        // Asked only when such lines exist. No is the preselected button, so a quick Enter leaves
        // issued documents as they are, and Cancel leaves before anything is written.
        const int answer = core::messageDlg(
            QStringLiteral("Рядків виданих документів (не шаблонів) з вибраними товарами: %1. Оновити і їх?\r\n\r\n"
                           "Так - оновити всі документи, Ні - лише шаблони документів і замовлень.")
                .arg(issued),
            core::MsgKind::Confirmation, core::mbYesNoCancel, 0, core::mbNo);
        if (answer == core::mrCancel) return;
        issuedToo = answer == core::mrYes;
    }
    core::ProgressStart(12);
    // RunBulkWrite catches the exceptions of the update, so ProgressStop is reached after a
    // failure as well. The text given here is shown before the error's own.
    const int lines = goods::RunBulkWrite(
        [&] { return goods::UpdateDocumentLines(keys, chosen, issuedToo, [] { core::ProgressStep(); }); },
        QStringLiteral("Помилка при виконанні оновлення"));
    core::ProgressStop();
    TellChanged(lines, QStringLiteral("Оновлено рядків документів: %1."));
}

void TListTovarForm::UpdateTasks()
{
    const QString keys = SelectedGoodsKeys();
    if (keys.isEmpty()) return;
    // One step for each key, which is how often UpdateGoodsTasks calls back.
    core::ProgressStart(keys.count(QLatin1Char(',')) + 1);
    const int done = goods::RunBulkWrite([&] { return goods::UpdateGoodsTasks(keys, [](int) { core::ProgressStep(); }); });
    core::ProgressStop();
    TellChanged(done, QStringLiteral("Оновлено завдання товарів: %1."));
}

namespace directories {

// Makes the list and the card known to the framework by name, so that they can be opened through
// the registries without using this class directly. The fixed false means that the registered
// editor never opens the card as a copy.
void RegisterGoods()
{
    framework::RegisterListWindow(QStringLiteral("TListTovarForm"), framework::ListWindowOf<TListTovarForm>());
    framework::RegisterEditor(QStringLiteral("TTovarForm"), kGoodsListTovar,
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  return RunTovarCard(listDataSet, key, false, settings);
                              });
}

} // namespace directories
