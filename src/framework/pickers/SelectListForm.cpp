/*
 * Shows captions with check boxes and returns the values that belong to the checked ones. Setup
 * fills the list and keeps the values in a parallel list, so a row number is also the index of its
 * value. Execute collects the checked values into the caller's list and closes with mrOk; other
 * ways of closing run through reject and give mrCancel. The list is laid out in one or more
 * columns, worked out again whenever the dialog or the list's viewport changes size.
 */
#include "framework/pickers/SelectListForm.h"
#include "framework/pickers/PickerColumns.h"

#include "core/session/Messages.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TSelectListForm::TSelectListForm(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_prompt = framework::SetUpChoiceDialog(this, QStringLiteral("SelectListForm"), layout);

    m_box = new QGroupBox(QStringLiteral("Список доступних полів"), this);
    m_box->setObjectName(QStringLiteral("GroupBox1"));
    auto* boxLayout = new QVBoxLayout(m_box);
    m_list = new QListWidget(m_box);
    m_list->setObjectName(QStringLiteral("CheckListBox1"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(true);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The viewport can change width without the dialog doing so, for instance when a scroll bar
    // appears, and the column width depends on it.
    m_list->viewport()->installEventFilter(this);
    boxLayout->addWidget(m_list);
    layout->addWidget(m_box, 1);

    // One action serves the shortcut, the context menu and the button. Adding it to the dialog
    // makes the shortcut work in the whole window; adding it to the list puts it in the menu,
    // which ActionsContextMenu builds from the list's own actions.
    auto makeAction = [this](const char* name, const QString& text, const QKeySequence& key, int mode) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, mode] { SetAllChecks(mode); });
        addAction(action);
        m_list->addAction(action);
        return action;
    };
    m_selectAll = makeAction("SelectAllAction", QStringLiteral("Вибраті всі"), QKeySequence(Qt::CTRL | Qt::Key_A), 1);
    m_clearAll = makeAction("ClearAllAction", QStringLiteral("Очистити всі"), QKeySequence(Qt::CTRL | Qt::Key_Q), 0);
    m_invert = makeAction("InvertAction", QStringLiteral("Інвертувати"), QKeySequence(Qt::CTRL | Qt::Key_I), 2);

    auto* buttons = new QHBoxLayout;
    for (QAction* action : {m_selectAll, m_clearAll, m_invert}) {
        auto* tool = new QToolButton(this);
        // objectName() returns a copy, so the action keeps its name: SelectAllAction gives a
        // button called SelectAllBtn.
        tool->setObjectName(action->objectName().replace(QLatin1String("Action"), QLatin1String("Btn")));
        tool->setDefaultAction(action);
        tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(tool);
    }
    buttons->addStretch(1);
    const framework::ChoiceDialogButtons b = framework::AddChoiceDialogButtons(this, buttons);
    m_execute = b.execute;
    m_cancel = b.cancel;
    m_help = b.help;
    layout->addLayout(buttons);

    connect(m_execute, &QPushButton::clicked, this, &TSelectListForm::ExecuteBtnClick);
    UpdateActions();
    UpdateColumns();
}

TSelectListForm::~TSelectListForm() = default;

void TSelectListForm::Setup(const QStringList& items, const QStringList& values, QStringList* result,
                            const QString& prompt)
{
    m_prompt->setText(prompt);
    // Only the pointer is kept. The caller owns the list, which must live until the dialog is
    // done; null means the choice is not written anywhere.
    m_result = result;
    // A caption without a value could not be returned: such captions are left out.
    const qsizetype count = qMin(items.size(), values.size());
    // Five captions with three values give three rows, and m_values is cut to the same three, so
    // both stay equally long.
    m_values = values.mid(0, count);
    m_list->clear();
    for (qsizetype i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(items.at(i), m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    UpdateActions();
    UpdateColumns();
}

void TSelectListForm::UpdateActions()
{
    const bool any = m_list->count() > 0;
    m_selectAll->setEnabled(any);
    m_clearAll->setEnabled(any);
    m_invert->setEnabled(any);
}

void TSelectListForm::SetAllChecks(int mode)
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        // Mode 2 turns each row round by its own state, so checked, unchecked, checked becomes
        // unchecked, checked, unchecked. Otherwise only mode 1 checks.
        const bool checked = mode == 2 ? item->checkState() != Qt::Checked : mode == 1;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TSelectListForm::ExecuteBtnClick()
{
    QStringList chosen;
    // Rows must stay in the order Setup gave them, because the row number picks the value.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked) chosen << m_values.at(i);
    // The old content is replaced even when nothing is checked, and before the question is asked.
    // Answering No keeps the dialog open.
    if (m_result) *m_result = chosen;
    if (chosen.isEmpty() && !framework::ContinueWithNothingChosen()) return;
    done(core::mrOk);
}

// Esc and the window's close button arrive here too, so they end with the same code as Cancel.
void TSelectListForm::reject() { done(core::mrCancel); }

void TSelectListForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    UpdateColumns();
}

bool TSelectListForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) UpdateColumns();
    return QDialog::eventFilter(watched, event);
}

void TSelectListForm::UpdateColumns()
{
    // The dialog's width sets the number of columns, the viewport's width their size: a dialog 950
    // wide gives 950 / 300 = 3 columns, and a viewport of 900 then makes each 300 wide.
    m_columns = framework::ChoiceColumnCount(width());
    // One column is an ordinary list; more flow down each column and on into the next,
    // each a fixed share of the list's width, scrolling sideways when they do not fit.
    if (m_columns == 1) {
        m_list->setWrapping(false);
        // An empty size switches the grid off, so rows take their natural size again.
        m_list->setGridSize(QSize());
        return;
    }
    // Row 0 speaks for all rows, as item sizes are uniform. An empty list has no row to measure,
    // so the font height stands in.
    const int rowHeight = m_list->count() > 0 ? m_list->sizeHintForRow(0) : m_list->fontMetrics().height() + 4;
    // At least 1 each way, since a zero side would make the size empty and switch the grid off.
    const QSize grid(qMax(1, m_list->viewport()->width() / m_columns), qMax(1, rowHeight));
    m_list->setWrapping(true);
    // Setting the grid lays the list out again, which can resize the viewport and lead back here;
    // skipping an equal size lets that settle.
    if (m_list->gridSize() != grid) m_list->setGridSize(grid);
}
