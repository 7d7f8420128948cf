/*
 * Builds the window frame and the recurring rows of an editor, leaving most data binding and all
 * button behaviour to the caller. BuildPlainDocLayout comes first, since AddFormPage adds pages to
 * the tab widget it returns and AddEditRow fills those pages with edits that have no data source
 * yet. AddCharacteristics binds its edits at once, so it is for a form whose header data set can
 * already be asked for. LoadUserBox reads the users from the database and fills a combo box,
 * without binding it to a field.
 */
#include "documents/sales/project/PlainDocLayout.h"

#include "core/controls/DBControls.h"
#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

// The returned struct owns nothing: the widgets are children of the dialog and are deleted with
// it, so the pointers must not outlive the form.
PlainDocLayout BuildPlainDocLayout(QDialog& form)
{
    PlainDocLayout l;
    auto* root = new QVBoxLayout(&form);
    l.panelHeader = new QWidget(&form);
    l.panelHeader->setObjectName(QStringLiteral("PanelHeader"));
    root->addWidget(l.panelHeader);
    l.pages = new QTabWidget(&form);
    l.pages->setObjectName(QStringLiteral("PCParams"));
    // Only the pages get a stretch factor, so extra window height goes to them and not to the
    // button row.
    root->addWidget(l.pages, 1);
    auto* bottom = new QHBoxLayout;
    auto* templateLabel = new QLabel(QStringLiteral("Шаблон:"), &form);
    l.templateBox = new TDBLookupComboBox(&form);
    l.templateBox->setObjectName(QStringLiteral("ShablonDBLookupComboBox"));
    l.templateBox->setMinimumWidth(220);
    templateLabel->setBuddy(l.templateBox);
    l.keyLabel = new QLabel(&form);
    l.keyLabel->setObjectName(QStringLiteral("KeyLabel"));
    auto* save = new QPushButton(QStringLiteral("З&берегти"), &form);
    save->setObjectName(QStringLiteral("SaveBtn"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in an edit would
    // then press one of them. Each of the three buttons turns this off.
    save->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Відмінит&и"), &form);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setAutoDefault(false);
    auto* help = new QPushButton(QStringLiteral("Довідка"), &form);
    help->setObjectName(QStringLiteral("HelpBtn"));
    help->setAutoDefault(false);
    bottom->addWidget(templateLabel);
    bottom->addWidget(l.templateBox, 1);
    bottom->addWidget(l.keyLabel);
    bottom->addStretch();
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    bottom->addWidget(help);
    root->addLayout(bottom);
    l.save = save;
    l.cancel = cancel;
    l.help = help;
    form.resize(760, 560);
    return l;
}

QFormLayout* AddFormPage(QTabWidget* pages, const QString& name, const QString& title)
{
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    auto* form = new QFormLayout(page);
    pages->addTab(page, title);
    return form;
}

TDBEdit* AddEditRow(QFormLayout* form, const QString& name, const QString& label, QToolButton** button,
                    QToolButton** second)
{
    // The controls are created on the widget that carries the form layout, so the layout has to be
    // installed on its page already, as AddFormPage does.
    QWidget* page = form->parentWidget();
    auto* edit = new TDBEdit(page);
    edit->setObjectName(name);
    // Without a first button the method returns here, so second is then left unset even if it was
    // passed.
    if (!button) {
        form->addRow(label, edit);
        return edit;
    }
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    *button = new QToolButton(page);
    row->addWidget(*button);
    if (second) {
        *second = new QToolButton(page);
        row->addWidget(*second);
    }
    form->addRow(label, row);
    return edit;
}

void AddCharacteristics(QWidget* page, QGridLayout* grid, TSalesDocForm& form)
{
    // For i = 3 the edits are P3NameDBEdit and P3DBEdit in grid row 2, bound to Col("P") +
    // "3_NAME" and Col("P") + "3".
    for (int i = 1; i <= 5; ++i) {
        auto* name = new TDBEdit(page);
        name->setObjectName(QStringLiteral("P%1NameDBEdit").arg(i));
        name->SetDataField(form.Col("P") + QString::number(i) + QStringLiteral("_NAME"));
        name->SetDataSource(form.Header());
        auto* value = new TDBEdit(page);
        value->setObjectName(QStringLiteral("P%1DBEdit").arg(i));
        value->SetDataField(form.Col("P") + QString::number(i));
        value->SetDataSource(form.Header());
        grid->addWidget(name, i - 1, 0);
        grid->addWidget(value, i - 1, 1);
    }
    grid->setColumnStretch(1, 1);
}

void LoadUserBox(TDBLookupComboBox& box)
{
    auto users = D1->NewQuery();
    users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME, U_LNAME FROM USERS WHERE (U_GRP_ID IS NULL OR U_GRP_ID=0) "
                                 "ORDER BY U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
    users->open();
    // The loop below is bounded by fetchedCount, so the rows are all fetched before it starts.
    users->fetchAll();
    QStringList names;
    QVariantList keys;
    for (int r = 0; r < users->fetchedCount(); ++r) {
        QString name = users->fieldAt(r, 1).asString();
        // A short name "A" with the full name "B" is shown as "A | B"; with an empty full name it
        // stays "A".
        if (!users->fieldAt(r, 2).asString().isEmpty()) name += QStringLiteral(" | ") + users->fieldAt(r, 2).asString();
        names << name;
        // One key is added for each name, so both lists keep the same length and order and a
        // chosen line leads to its user.
        keys << users->fieldAt(r, 0).asVariant();
    }
    box.SetListTable(QStringLiteral("USERS"));
    box.SetListItems(names, keys);
}

} // namespace sales
