/*
 * Builds the text replacement dialog in code and hands its answers back as three strings: the text
 * to find, its replacement and a sort column. Setup has to run before the dialog is shown, since
 * it stores the caller's list, fills the variables and restores the kept texts. Run then writes
 * the list and accepts, while cancelling leaves the list as it was. A variable reaches the
 * replacement by being dragged from the list box, which the event filter on the memo's viewport
 * turns into DropFieldAt.
 */
#include "documents/sales/forma/CadFilePrintTitleForm.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace sales {

namespace {

// The columns of these tables feed both the list of variables for the memo and the sort box, so a
// change here shows in the two of them.
const char* const kVariableTables[] = {"FIRM", "FIRM_BANK", "FIRM_CONTACT", "MY_FIRM", "MY_FIRM_BANK",
                                       "PERIOD", "FORMA", "PROEKT", "DOG", "SCHET"};

// The button mirrors the action: a click triggers it, and its enabled state follows the action's
// changed signal. The text is taken once, at creation.
QPushButton* buttonFor(QAction* action, QWidget* parent)
{
    auto* button = new QPushButton(action->text(), parent);
    button->setObjectName(action->objectName() + QStringLiteral("Btn"));
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    // The signal reports later changes alone, so the present state is copied here. The run action,
    // for one, is already disabled by the empty search text when its button is made.
    button->setEnabled(action->isEnabled());
    return button;
}

} // namespace

TCadFilePrintTitleForm::TCadFilePrintTitleForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CadFilePrintTitleForm"));
    setWindowTitle(QStringLiteral("Заміна тексту"));
    auto* layout = new QVBoxLayout(this);

    auto* findBox = new QGroupBox(QStringLiteral("Шукати текст"), this);
    FindEdit = new QLineEdit(findBox);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    (new QVBoxLayout(findBox))->addWidget(FindEdit);
    layout->addWidget(findBox);

    auto* replaceBox = new QGroupBox(QStringLiteral("Замінити на"), this);
    auto* replaceLayout = new QHBoxLayout(replaceBox);
    ReplaceMemo = new QPlainTextEdit(replaceBox);
    ReplaceMemo->setObjectName(QStringLiteral("ReplaceMemo"));
    ReplaceMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ReplaceMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ReplaceMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Drag and drop events arrive at the viewport and not at the memo itself. A filter installed
    // on it sees them before the memo's own handling.
    ReplaceMemo->viewport()->installEventFilter(this);
    FieldsListBox = new QListWidget(replaceBox);
    FieldsListBox->setObjectName(QStringLiteral("FieldsListBox"));
    FieldsListBox->setSortingEnabled(true);
    FieldsListBox->setDragEnabled(true);
    // The list is a drag source alone: nothing can be dropped into it or moved within it.
    FieldsListBox->setDragDropMode(QAbstractItemView::DragOnly);
    FieldsListBox->setToolTip(
        QStringLiteral("Доступні поля для підстановки в тексті (тягніть поле мишкою в потрібне місце тексту)"));
    replaceLayout->addWidget(ReplaceMemo, 2);
    replaceLayout->addWidget(FieldsListBox, 1);
    layout->addWidget(replaceBox, 1);

    auto* sortRow = new QHBoxLayout;
    auto* sortLabel = new QLabel(QStringLiteral("Сортування"), this);
    SortFieldCB = new QComboBox(this);
    SortFieldCB->setObjectName(QStringLiteral("SortFieldCB"));
    sortLabel->setBuddy(SortFieldCB);
    sortRow->addWidget(sortLabel);
    sortRow->addWidget(SortFieldCB, 1);
    layout->addLayout(sortRow);

    RunAcadReplaceAction = new QAction(QStringLiteral("Виконати"), this);
    RunAcadReplaceAction->setObjectName(QStringLiteral("RunAcadReplaceAction"));
    CancelAcadReplaceAction = new QAction(QStringLiteral("Відмінити"), this);
    CancelAcadReplaceAction->setObjectName(QStringLiteral("CancelAcadReplaceAction"));
    connect(RunAcadReplaceAction, &QAction::triggered, this, &TCadFilePrintTitleForm::Run);
    connect(CancelAcadReplaceAction, &QAction::triggered, this, &QDialog::reject);
    // "Виконати" only while there is something to look for.
    const auto update = [this] { RunAcadReplaceAction->setEnabled(!FindEdit->text().isEmpty()); };
    connect(FindEdit, &QLineEdit::textChanged, this, update);
    // An empty field has sent no textChanged yet, so the starting state is set by hand.
    update();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* run = buttonFor(RunAcadReplaceAction, this);
    run->setDefault(true);
    buttons->addWidget(run);
    buttons->addWidget(buttonFor(CancelAcadReplaceAction, this));
    layout->addLayout(buttons);
    resize(560, 360);
}

void TCadFilePrintTitleForm::Setup(const core::SettingsList& settings, QStringList* result)
{
    // The list stays the caller's and must live until the dialog closes. With null, Run still
    // saves the texts and accepts but hands nothing back.
    m_result = result;
    QStringList tables;
    for (const char* t : kVariableTables) tables << QString::fromLatin1(t);
    QStringList variables;
    TD1::ListTemplateVariables(tables, variables);
    variables.sort();
    FieldsListBox->clear();
    FieldsListBox->addItems(variables);
    SortFieldCB->clear();
    SortFieldCB->addItems(variables);
    // Filling an empty combo box selects its first item. Clearing the choice lets the last step of
    // this method see that nothing is chosen and apply the default.
    SortFieldCB->setCurrentIndex(-1);

    // The texts are kept for each period of their own.
    m_ident = objectName() + settings.value(QStringLiteral("PD_KEY_ID"));
    // The kept texts come back before the defaults, which fill just the fields still empty. The
    // sort box is not among the saved controls, so its choice starts from the default at each
    // Setup.
    if (D1) D1->RestoreFormState(m_ident, {FindEdit, ReplaceMemo});
    const QString project = TD1::VariableByColumn(QStringLiteral("PK_NUMBER"), true);
    if (FindEdit->text().isEmpty()) FindEdit->setText(QStringLiteral("Вывеска"));
    if (ReplaceMemo->toPlainText().isEmpty()) ReplaceMemo->setPlainText(QStringLiteral("стенд № ") + project);
    // If the project number's variable is not in the list, findText gives -1 and the box stays
    // without a choice. Run then returns an empty column, which FileRowsSql replaces with
    // PK_NUMBER.
    if (SortFieldCB->currentIndex() < 0) SortFieldCB->setCurrentIndex(SortFieldCB->findText(project));
}

// The order of the strings is what the caller reads them by: search text, replacement, sort
// column. The box shows variables, so the chosen one is turned back into its column name. The
// texts are saved here and not on cancel.
void TCadFilePrintTitleForm::Run()
{
    if (FindEdit->text().isEmpty()) return;
    if (m_result) {
        m_result->clear();
        *m_result << FindEdit->text() << ReplaceMemo->toPlainText()
                  << (SortFieldCB->currentIndex() < 0 ? QString() : TD1::ColumnByVariable(SortFieldCB->currentText()));
    }
    if (D1) D1->SaveFormState(m_ident, {FindEdit, ReplaceMemo});
    accept();
}

void TCadFilePrintTitleForm::DropFieldAt(const QPoint& viewportPoint)
{
    const QListWidgetItem* item = FieldsListBox->currentItem();
    if (!item) return;
    QTextCursor cursor = ReplaceMemo->cursorForPosition(viewportPoint);
    // Inserting moves the cursor behind the new text, so the place is remembered first. Dropping a
    // variable of 9 characters at position 5 leaves the cursor at 14, and it is set back to 5.
    const int at = cursor.position();
    cursor.insertText(item->text());
    cursor.setPosition(at);
    ReplaceMemo->setTextCursor(cursor);
    ReplaceMemo->setFocus();
}

// Returning true for the drag events keeps the memo from handling them itself, so text dragged
// from elsewhere is not inserted. Other events go on to the base class.
bool TCadFilePrintTitleForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ReplaceMemo->viewport()) {
        // Only the variables of the list are taken, and a drop inserts the list's variable.
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The enter and move events both derive from QDropEvent, so one cast serves the two
            // cases.
            auto* e = static_cast<QDropEvent*>(event);
            if (e->source() == FieldsListBox) e->acceptProposedAction();
            else e->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (e->source() == FieldsListBox) {
                // The position is relative to the viewport, the widget being watched, and that is
                // what cursorForPosition expects.
                DropFieldAt(e->position().toPoint());
                e->acceptProposedAction();
            } else {
                e->ignore();
            }
            return true;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace sales
