/*
 * Puts a tree of groups into a host widget and gives it a menu of actions for adding, editing,
 * deleting and exporting groups. The constructor does the wiring: it creates the actions, then the
 * tree, whose callbacks pass a changed selection or a double click on to the two public hooks.
 * Adding and editing run a modal group editor, and an accepted change or a delete ends with the
 * tree being read again. Actions are enabled by rights on the GRP table and by the selected node.
 */
#include "directories/common/GroupTreePanel.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "framework/groups/GrpEditForm.h"
#include "framework/lists/GrpListTreeForm.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace directories {

namespace {
const QString kGroupTable = QStringLiteral("GRP");
// The first condition brings in the group with the given key whatever its table or period; the
// second lists the groups of one master table that match the period or G_MF_ID. The LEFT JOIN
// keeps groups without a TBL_GRP row. Equal names are ordered by key, so the order is stable.
const QString kGroupPickSql = QStringLiteral(
    " SELECT G.*, TG.*  FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID and TG.TG_MASTER_TABLE='GRP' WHERE "
    "(G.G_KEY_ID=:G_KEY_ID)  OR (((G.G_PERIOD_ID=:G_PERIOD_ID) OR (G.G_MF_ID=:G_MF_ID))  AND "
    "(G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID");
} // namespace

struct GroupTreePanel::Private {
    QWidget* owner = nullptr;
    GroupTreeDef def;
    // Points at the caller's object, which therefore has to outlive this panel; def, by contrast,
    // is copied.
    const core::SettingsList* settings = nullptr;
    TGrpListTreeForm* tree = nullptr;
    QMenu* menu = nullptr;
    QList<QAction*> actions;
};

GroupTreePanel::GroupTreePanel(QWidget* owner, QWidget* host, const GroupTreeDef& def,
                               const core::SettingsList& settings, int initialGroup)
    : QObject(owner), d(std::make_unique<Private>())
{
    d->owner = owner;
    d->def = def;
    d->settings = &settings;
    d->menu = new QMenu(owner);
    d->menu->setObjectName(QStringLiteral("GrpPopupMenu"));
    // The action is added to the owner as well as the menu, so its shortcut acts while the focus
    // is in the owner or its children. With kinds 0 no right is asked and extra alone decides.
    const auto add = [this](const QString& name, const char* caption, const char* shortcut, unsigned kinds,
                            std::function<void()> execute, std::function<bool()> extra) {
        auto* a = new QAction(QString::fromUtf8(caption), d->owner);
        a->setObjectName(name);
        a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        d->owner->addAction(a);
        d->menu->addAction(a);
        if (kinds) core::SetActionRight(a, kGroupTable, kinds, {}, {}, std::move(extra));
        else core::SetActionUpdate(a, std::move(extra));
        core::SetActionExecute(a, [this, execute = std::move(execute)] {
            execute();
            UpdateActions();
        });
        d->actions << a;
        return a;
    };
    const QString s = def.actionSuffix;
    // 0 means that no group is selected. The tree is created further down, so the rule also has to
    // hold while it is still null.
    const auto node = [this] { return d->tree && d->tree->SelectedId() != 0; };
    const auto exportTree = [this] {
        if (d->tree) d->tree->ExportTree(d->def.table);
    };
    // Both lists need exactly four entries, in the order new, edit, delete, export; any other
    // size, such as three names, falls through to the standard set. These four get no shortcuts.
    if (def.actionNames.size() == 4 && def.actionCaptions.size() == 4) {
        const auto caption = [&def](int i) { return def.actionCaptions.at(i).toUtf8(); };
        // The byte arrays are named so that they outlive the calls below, which take bare pointers
        // into them.
        const QByteArray c0 = caption(0), c1 = caption(1), c2 = caption(2), c3 = caption(3);
        add(def.actionNames.at(0), c0.constData(), "", core::akNew, [this] { NewGroup(false); }, {});
        add(def.actionNames.at(1), c1.constData(), "", core::akEdit, [this] { EditGroup(); }, node);
        add(def.actionNames.at(2), c2.constData(), "", core::akDelete, [this] { DeleteGroup(); }, node);
        d->menu->addSeparator();
        add(def.actionNames.at(3), c3.constData(), "", core::akExport, exportTree,
            [] { return TD1::HasExportDialog(); });
    } else {
    add(QStringLiteral("NewGrp%1Action").arg(s), "Додати", "Ctrl+Alt+N", core::akNew, [this] { NewGroup(false); }, {});
    add(QStringLiteral("NewSlaveGrp%1Action").arg(s), "Додати підлеглу", "Ctrl+Alt+M", def.slaveKinds,
        [this] { NewGroup(true); }, node);
    add(QStringLiteral("EditGrp%1Action").arg(s), def.editCaption, "Ctrl+Alt+O", core::akEdit, [this] { EditGroup(); }, node);
    d->menu->addSeparator();
    add(QStringLiteral("DeleteGrp%1Action").arg(s), "Стерти", "Ctrl+Alt+Del", core::akDelete, [this] { DeleteGroup(); },
        node);
    // Kinds 0: reading the tree again needs no right, only a tree that is not empty.
    add(QStringLiteral("RefreshGrpAction"), "Обновити", "Ctrl+Alt+R", 0, [this] { Refresh(); },
        [this] { return d->tree && !d->tree->IsEmpty(); });
    d->menu->addSeparator();
    add(QStringLiteral("ExportGrp%1Action").arg(s), "Експорт", "Ctrl+Alt+E", core::akExport, exportTree,
        [] { return TD1::HasExportDialog(); });
    }
    connect(d->menu, &QMenu::aboutToShow, this, &GroupTreePanel::UpdateActions);

    d->tree = new TGrpListTreeForm(host);
    d->tree->setObjectName(QStringLiteral("GrpTree"));
    TGrpTreeSetup setup;
    setup.sql = def.treeSql;
    setup.paramNames = def.paramNames;
    setup.paramValues = def.paramValues;
    // The tree is read by these column names, so treeSql has to supply them.
    setup.idColumn = QStringLiteral("G_KEY_ID");
    setup.parentColumn = QStringLiteral("TG_MASTER_ID");
    setup.listColumn = QStringLiteral("G_SNAME");
    setup.childCountColumn = QStringLiteral("G_CHILD_COUNT");
    setup.countColumn = def.countColumn;
    setup.countWidth = 30;
    setup.initialId = initialGroup;
    setup.popupMenu = d->menu;
    setup.settings = &settings;
    // Copies of groups where the period settings allow them: the group trees of firms, goods
    // and goods categories.
    setup.copyAllowed = settings.isTrue(QStringLiteral("Настройки: дозволяти копії у групуваннях")) &&
                        (def.copyAnyTable || QStringList{QStringLiteral("FIRM"), QStringLiteral("TOVAR"), QStringLiteral("TOVAR_CAT")}
                            .contains(def.table));
    // The hook is a public member that the owner can set only after construction, so a change
    // reported during SetupGroupTree reaches no one, and the owner has to apply initialGroup
    // itself.
    setup.onScroll = [this](const QString& id) {
        if (onGroupChanged) onGroupChanged(id.toInt());
        UpdateActions();
    };
    setup.onDoubleClick = [this](const QString&) {
        if (onGroupActivated) onGroupActivated();
    };
    // A group dropped onto another hangs below it from then on (refused into its own
    // descendants).
    setup.onDrop = [](TGrpListTreeForm& panel, const QString& dragged, const QString& oldParent, const QString& target,
                      bool copy) { D2->MoveGroupToParent(panel, dragged, oldParent, target, copy); };
    d->tree->SetupGroupTree(host, setup);
    UpdateActions();
}

GroupTreePanel::~GroupTreePanel() = default;

TGrpListTreeForm* GroupTreePanel::Tree() const { return d->tree; }
QMenu* GroupTreePanel::Menu() const { return d->menu; }
QList<QAction*> GroupTreePanel::Actions() const { return d->actions; }
void GroupTreePanel::UpdateActions() { core::UpdateActions(d->actions); }

// With slave set, the selected group becomes the parent; without it, or with nothing selected, the
// parent is 0. The tree is read again before LocateNode, because the new node is not in it until
// then.
void GroupTreePanel::NewGroup(bool slave)
{
    TGrpEditForm form(d->owner);
    form.SetContext(kGroupPickSql, d->def.table, d->def.periodId, *d->settings, slave && d->tree ? d->tree->SelectedId() : 0);
    form.OpenGroup(nullptr, 0, *d->settings);
    form.NewGroup();
    if (core::execModal(form) != QDialog::Accepted || !d->tree) return;
    d->tree->RefreshTree();
    d->tree->LocateNode(form.Key(), true);
}

void GroupTreePanel::EditGroup()
{
    if (!d->tree || d->tree->SelectedId() == 0) return;
    TGrpEditForm form(d->owner);
    form.SetContext(kGroupPickSql, d->def.table, d->def.periodId, *d->settings, 0);
    form.OpenGroup(nullptr, d->tree->SelectedId(), *d->settings);
    if (core::execModal(form) == QDialog::Accepted) d->tree->RefreshTree();
}

void GroupTreePanel::DeleteGroup()
{
    if (!d->tree) return;
    const int group = d->tree->SelectedId();
    if (group == 0) return;
    const int used = D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM TBL_GRP WHERE TG_GRP_ID=:G AND "
                                                    "TG_MASTER_TABLE=:T"),
                                     {QStringLiteral("G"), QStringLiteral("T")}, {group, d->def.table},
                                     QStringLiteral("N"), QMetaType::Int)
                         .toInt();
    // Membership rows are counted first, and inUse is asked only when there are none. With group
    // 15 in table "FIRM" and three such rows, used is 3: the message appears and nothing is
    // deleted.
    if (used > 0 || (d->def.inUse && d->def.inUse(group))) {
        core::messageDlg(d->def.referencedMessage, core::MsgKind::Warning, core::mbOK);
        return;
    }
    if (core::messageDlg(QStringLiteral("Стерти групу: ") + d->tree->SelectedName() + QLatin1Char('?'),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    D2->DeleteToBin(nullptr, kGroupTable, true, true, *d->settings, QString::number(group), QStringLiteral("G_KEY_ID"));
    // The editors' drop-down group trees are kept for the session: the next one is read
    // again, without this group.
    const QString tree = QStringLiteral("GRP-") + d->def.table;
    // For table "FIRM" and period 7, "GRP-FIRM" is dropped under both "0" and "7". With period 0
    // the second call would only repeat the first.
    D1->DropPickTreeCache(tree, QStringLiteral("0"));
    if (d->def.periodId != 0) D1->DropPickTreeCache(tree, QString::number(d->def.periodId));
    d->tree->RefreshTree();
}

void GroupTreePanel::Refresh()
{
    if (d->tree) d->tree->RefreshTree();
}

} // namespace directories
