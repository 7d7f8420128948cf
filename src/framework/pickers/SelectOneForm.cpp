/*
 * Shows captions as radio buttons and returns the value of the one chosen. Setup rebuilds the
 * buttons, with each button's id equal to the index of its value, and preselects one from the
 * caller's current string. Execute writes the chosen value back through the caller's pointer and
 * closes with mrOk, while reject gives mrCancel. UpdateColumns spreads the buttons over a grid
 * that follows the dialog's width.
 */
#include "framework/pickers/SelectOneForm.h"
#include "framework/pickers/PickerColumns.h"

#include "core/session/Messages.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

TSelectOneForm::TSelectOneForm(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_prompt = framework::SetUpChoiceDialog(this, QStringLiteral("SelectOneForm"), layout);

    m_group = new QGroupBox(QStringLiteral("Виберіть один з варіантів"), this);
    m_group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* groupLayout = new QVBoxLayout(m_group);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    // A long list scrolls inside the group rather than stretching the window.
    auto* scroll = new QScrollArea(m_group);
    scroll->setObjectName(QStringLiteral("RadioScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll);
    holder->setObjectName(QStringLiteral("RadioHolder"));
    m_grid = new QGridLayout(holder);
    m_grid->setAlignment(Qt::AlignTop);
    scroll->setWidget(holder);
    groupLayout->addWidget(scroll);
    layout->addWidget(m_group, 1);
    m_buttonGroup = new QButtonGroup(this);
    m_buttonGroup->setExclusive(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const framework::ChoiceDialogButtons b = framework::AddChoiceDialogButtons(this, buttons);
    m_execute = b.execute;
    m_cancel = b.cancel;
    m_help = b.help;
    layout->addLayout(buttons);

    connect(m_execute, &QPushButton::clicked, this, &TSelectOneForm::ExecuteBtnClick);
    UpdateColumns(true);
}

TSelectOneForm::~TSelectOneForm() = default;

void TSelectOneForm::Setup(const QStringList& items, const QStringList& values, QString* value,
                           const QString& prompt)
{
    m_prompt->setText(prompt);
    // The string stays the caller's and must outlive the dialog's use of it; null is allowed and
    // means nothing is read or written.
    m_value = value;
    // Setup may run again, so the old buttons leave the group and are deleted. The list must be
    // emptied before UpdateColumns walks it, or it would touch deleted buttons.
    for (QRadioButton* button : std::as_const(m_buttons)) {
        m_buttonGroup->removeButton(button);
        delete button;
    }
    m_buttons.clear();
    // A caption without a value could not be returned: such captions are left out.
    const qsizetype count = qMin(items.size(), values.size());
    m_values = values.mid(0, count);
    QWidget* holder = m_grid->parentWidget();
    for (qsizetype i = 0; i < count; ++i) {
        auto* button = new QRadioButton(items.at(i), holder);
        button->setObjectName(QStringLiteral("Item%1").arg(i));
        // The explicit id lets checkedId() serve directly as an index into m_values.
        m_buttonGroup->addButton(button, int(i));
        m_buttons << button;
    }
    UpdateColumns(true);

    int index = -1;
    if (count > 0) {
        const QString current = value ? *value : QString();
        // With values A, B, C an empty string selects the last (2), B selects 1, and an unknown X
        // gives -1 from indexOf, raised to 0, the first. With no items the index stays -1.
        if (current.isEmpty()) index = int(count) - 1;
        else index = qMax(0, int(m_values.indexOf(current)));
    }
    SetItemIndex(index);
}

// Gives -1 when no button is checked.
int TSelectOneForm::ItemIndex() const { return m_buttonGroup->checkedId(); }

void TSelectOneForm::SetItemIndex(int index)
{
    if (index >= 0 && index < m_buttons.size()) {
        m_buttons.at(index)->setChecked(true);
        m_buttons.at(index)->setFocus();
    } else if (QAbstractButton* checked = m_buttonGroup->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for that one step. Any index out of range ends up here and clears the choice.
        m_buttonGroup->setExclusive(false);
        checked->setChecked(false);
        m_buttonGroup->setExclusive(true);
    }
}

void TSelectOneForm::ExecuteBtnClick()
{
    const int index = ItemIndex();
    if (index >= 0) {
        if (m_value) *m_value = m_values.at(index);
        done(core::mrOk);
        return;
    }
    // With no button checked, the caller's string is left as it was even though the dialog closes
    // with OK.
    if (framework::ContinueWithNothingChosen()) done(core::mrOk);
}

// Cancel, Esc and the window's close button share this exit.
void TSelectOneForm::reject() { done(core::mrCancel); }

void TSelectOneForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    UpdateColumns();
}

void TSelectOneForm::UpdateColumns(bool force)
{
    const int columns = framework::ChoiceColumnCount(width());
    // Most resizes keep the same number of columns and need no new layout. Setup forces one
    // because the buttons themselves have changed.
    if (!force && columns == m_columns) return;
    // QGridLayout's column count does not shrink, so columns used earlier must be remembered to
    // have their stretch reset below.
    const int oldColumns = qMax(m_columns, m_grid->columnCount());
    m_columns = columns;
    for (QRadioButton* button : std::as_const(m_buttons)) m_grid->removeWidget(button);
    // Items go down each column in turn, the columns as even as the count allows.
    const int count = int(m_buttons.size());
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, filled 3, 3 and 1, with item 4 at
    // row 1, column 1. For no items the loop below does not run, so nothing is divided by zero.
    const int rows = count == 0 ? 0 : (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) m_grid->addWidget(m_buttons.at(i), i % rows, i / rows);
    // Going from 3 columns to 2 sets the stretches to 1, 1, 0; a leftover stretch would keep an
    // empty third column taking its share of the width.
    for (int c = 0; c < qMax(oldColumns, columns); ++c) m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}
