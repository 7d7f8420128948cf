/*
 * Lets the user pick one group from a tree and hands its key back through the session object D1.
 * The constructor builds the actions and the tree widget; Setup then has to describe the query and
 * columns before there are rows to choose from. The select action and a double click end in
 * Choose, while Enter ends in FormKey; both store the key first and accept afterwards. Cancelling
 * stores no key, so the caller must check the dialog's result before it reads the key.
 */
#include "framework/pickers/GrpSelectForm.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/GrpListTreeForm.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"

#include <QAction>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace grpselect {

// An icon of the shared list by its number (1-based), none without the module.
QIcon iconOf(int number)
{
    // Numbers start at 1 and the list at 0, so 17 reads index 16. A number outside the list gives
    // an empty icon, not an index error.
    if (!D2 || number < 1 || number > D2->IL.size()) return QIcon();
    return D2->IL.at(number - 1);
}

} // namespace grpselect

TGrpSelectForm::TGrpSelectForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GrpSelectForm"));
    setWindowTitle(QStringLiteral("Вибір групи"));
    resize(320, 420);
    // Drops the key an earlier picker left behind. Enter without a selected node accepts with this
    // -1 still in place, and TD2::SelectGroups turns it into 0.
    if (D1) D1->SetSelectedKey(-1);

    m_select = new QAction(grpselect::iconOf(17), QStringLiteral("Вибрати"), this);
    m_select->setObjectName(QStringLiteral("SelectAction"));
    connect(m_select, &QAction::triggered, this, [this] {
        // The enabled state is worked out afresh at the moment of the trigger, so SelectedId is
        // read only while a node is selected.
        UpdateActions();
        if (m_select->isEnabled()) Choose(m_tree->SelectedId());
    });
    m_search = new QAction(grpselect::iconOf(3), QStringLiteral("?"), this);
    m_search->setObjectName(QStringLiteral("SearchAction"));
    m_search->setToolTip(QStringLiteral("Розширений пошук"));
    connect(m_search, &QAction::triggered, this, [this] {
        UpdateActions();
        if (m_search->isEnabled()) Search();
    });
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu"));
    m_menu->addAction(m_select);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(m_select);
    bar->addAction(m_search);
    layout->addWidget(bar);
    auto* box = new QGroupBox(QStringLiteral("Список груп"), this);
    box->setObjectName(QStringLiteral("GroupBox"));
    layout->addWidget(box, 1);
    m_box = box;
    m_tree = new TGrpListTreeForm(box);
    connect(m_tree, &TGrpListTreeForm::nodeChanged, this, &TGrpSelectForm::UpdateActions);
    UpdateActions();
}

TGrpSelectForm::~TGrpSelectForm() = default;

void TGrpSelectForm::Setup(const QString& sql, const QString& masterTable, int periodId, int currentGroup,
                           const core::SettingsList& settings)
{
    TGrpTreeSetup setup;
    setup.sql = sql;
    setup.paramNames = {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")};
    setup.paramValues = {masterTable, QString::number(periodId)};
    setup.idColumn = QStringLiteral("G_KEY_ID");
    setup.parentColumn = QStringLiteral("TG_MASTER_ID");
    setup.listColumn = QStringLiteral("G_SNAME");
    setup.childCountColumn = QStringLiteral("G_CHILD_COUNT");
    setup.rootValue = 0;
    // The tree passes the id as text. Text that is no number becomes 0, which SelectGroups' caller
    // cannot tell from no choice.
    setup.onDoubleClick = [this](const QString& id) { Choose(id.toInt()); };
    setup.initialId = currentGroup;
    setup.popupMenu = m_menu;
    setup.settings = &settings;
    m_tree->SetupGroupTree(m_box, setup);
    // Keys reach the form before the tree (the filter installed last runs first).
    m_tree->TreeView()->installEventFilter(this);
    UpdateActions();
}

void TGrpSelectForm::UpdateActions()
{
    // Searching needs only rows, choosing also needs a selected node.
    const bool rows = m_tree && !m_tree->IsEmpty();
    m_select->setEnabled(rows && m_tree->HasSelection());
    m_search->setEnabled(rows);
}

void TGrpSelectForm::Choose(int key)
{
    // The key must be in the session before accept ends the modal run, because the caller reads it
    // right after.
    if (D1) D1->SetSelectedKey(key);
    accept();
}

void TGrpSelectForm::Search()
{
    QString text;
    // Both dialogs fill text by reference; when the user gives no answer the tree stays where it
    // is.
    const bool answered = D2 ? D2->AssistQueryDlg(QStringLiteral("Пошук групи"), QStringLiteral("Введіть текст"), text)
                             : core::queryDlg(QStringLiteral("Пошук групи"), QStringLiteral("Введіть текст"), text);
    if (answered) m_tree->LocateByText(text);
}

bool TGrpSelectForm::FormKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a selected node nothing is chosen: the picker's result stays "none".
        if (m_tree->HasSelection() && D1) D1->SetSelectedKey(m_tree->SelectedId());
        accept();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    default:
        return false;
    }
}

bool TGrpSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    // Keypad Enter carries the keypad flag, so that flag is masked out; with Shift, Ctrl or Alt
    // the key goes on to the tree. Returning true consumes the press before the tree sees it.
    if (event->type() == QEvent::KeyPress && m_tree && watched == m_tree->TreeView() &&
        (static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
        if (FormKey(static_cast<QKeyEvent*>(event)->key())) return true;
    return QDialog::eventFilter(watched, event);
}

void TGrpSelectForm::keyPressEvent(QKeyEvent* event)
{
    // Catches keys that arrive while the focus is outside the tree. Enter is taken here before
    // QDialog could pass it to a default button.
    if (FormKey(event->key())) return;
    QDialog::keyPressEvent(event);
}
