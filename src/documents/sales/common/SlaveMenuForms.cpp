/*
 * Shows the menu of documents linked to a master record as a tree of groups whose rows open lists.
 * A static table describes one menu per master kind; SlaveMenuOf finds the entry and a thin
 * subclass passes it to TSlaveMenuForm. Open chooses the parent, creates the form and calls
 * OpenMenu, which builds the tree and selects the key stored last time; the destructor stores the
 * key again. A chosen row goes through OpenItem to the session's OpenTableList, with the settings
 * and modal flag the menu was opened with.
 */
#include "documents/sales/common/SlaveMenuForms.h"

#include "core/controls/PropertiesForm.h"
#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/FormState.h"
#include "core/settings/SettingColors.h"
#include "core/settings/SettingsList.h"
#include "core/startup/SharedImages.h"
#include "framework/dm2/ListDispatcher.h"
#include "framework/lists/ListSideColumn.h"
#include "platform/Error.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace sales {

namespace {

// One profile section serves all the menus. The lastKey of each definition keeps their entries
// apart, so it must stay unique.
const QString kSlaveMenuSection = QStringLiteral("Останні значення");

// Each entry gives the form class, the profile key of the last choice, the width and height (0, 0
// for no size of its own) and the groups. A group has its caption, row count, image index and
// pairs of table and list key. The empty pairs hold rows open, so that STAND stays in the seventh
// place.
QList<SlaveMenuDef> slaveMenuDefs()
{
    return {
        {"TListSchetMenuForm", "Останній: меню рахунку - сторінка", 0, 0,
         {{"РАХУНОК: ДОКУМЕНТИ [-]", 5, 26,
           {{"NALOG", "SCHET>NALOG"}, {"RASHOD", "SCHET>RASHOD"}, {"ACT", "SCHET>ACT"}, {"VYPISKA", "SCHET>VYPISKA"},
            {"KASIN", "SCHET>KASIN"}}}}},
        {"TListDogMenuForm", "Останній: меню договору - сторінка", 0, 0,
         {{"ДОГОВІР: ДОКУМЕНТИ [-]", 6, 26,
           {{"SCHET", "DOG>SCHET"}, {"NALOG", "DOG>NALOG"}, {"RASHOD", "DOG>RASHOD"}, {"ACT", "DOG>ACT"},
            {"VYPISKA", "DOG>VYPISKA"}, {"KASIN", "DOG>KASIN"}}}}},
        {"TListProektMenuForm", "Останній: меню проекту - сторінка", 0, 0,
         {{"ПРОЕКТ: ДОКУМЕНТИ [-]", 8, 26,
           {{"OFFER", "PROEKT>OFFER"}, {"FORMA", "PROEKT>FORMA"}, {"DOG", "PROEKT>DOG"}, {"SCHET", "PROEKT>SCHET"},
            {"NALOG", "PROEKT>NALOG"}, {"RASHOD", "PROEKT>RASHOD"}, {"ACT", "PROEKT>ACT"},
            {"VYPISKA", "PROEKT>VYPISKA"}}},
          {"ПРОЕКТ: СХЕМИ", 7, 26,
           {{"CAD_STAND", "PROEKT>CAD_STAND"}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""},
            {"STAND", "PROEKT>STAND"}}}}},
        // --- [incoming invoice] ---
        {"TListSchetInMenuForm", "Останній: меню вх.рахунку - сторінка", 0, 0,
         {{"ВХ.РАХУНОК: ДОКУМЕНТИ", 9, 26,
           {{"NALOGIN", "SCHETIN>NALOGIN"}, {"ACTIN", "SCHETIN>ACTIN"}, {"PRIHODIN", "SCHETIN>PRIHODIN"},
            {"DOV", "SCHETIN>DOV"}, {"AVANS", "SCHETIN>AVANS"}, {"KASIN", "SCHETIN>KASIN"},
            {"KASOUT", "SCHETIN>KASOUT"}, {"OPLATA", "SCHETIN>OPLATA"}, {"PDRAFT", "SCHETIN>PDRAFT"}}}}},
        // --- [end incoming invoice] ---
        {"TListFirmMenuForm", "Останній: меню фірм - сторінка", 300, 500,
         {{"Ф: ПОВІДОМЛЕННЯ", 2, 26, {{"ACTION_F", "FIRM>ACTION_F"}, {"FIRM_HIS", "FIRM>FIRM_HIS"}}},
          {"Ф: ДОКУМЕНТИ [-]", 9, 26,
           {{"PROEKT", "FIRM>PROEKT"}, {"OFFER", "FIRM>OFFER"}, {"FORMA", "FIRM>FORMA"}, {"DOG", "FIRM>DOG"},
            {"SCHET", "FIRM>SCHET"}, {"NALOG", "FIRM>NALOG"}, {"RASHOD", "FIRM>RASHOD"}, {"ACT", "FIRM>ACT"},
            {"VYPISKA", "FIRM>VYPISKA"}}},
          {"Ф: ДОКУМЕНТИ [+]", 5, 26,
           {{"SCHETIN", "FIRM>SCHETIN"}, {"NALOGIN", "FIRM>NALOGIN"}, {"PRIHODIN", "FIRM>PRIHODIN"},
            {"ACTIN", "FIRM>ACTIN"}, {"DOV", "FIRM>DOV"}}},
          {"Ф: ПЛАТЕЖІ", 2, 26, {{"PDRAFT", "FIRM>PDRAFT"}, {"OPLATA", "FIRM>OPLATA"}}},
          {"Ф: КАСА", 3, 26, {{"AVANS", "FIRM>AVANS"}, {"KASIN", "FIRM>KASIN"}, {"KASOUT", "FIRM>KASOUT"}}},
          {"Ф: СКЛАД", 2, 26, {{"OSTATIN", "FIRM>OSTATIN"}, {"ACTSPIS", "FIRM>ACTSPIS"}}},
          {"Ф: СХЕМИ", 7, 26,
           {{"CAD_STAND", "FIRM>CAD_STAND"}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""},
            {"STAND", "FIRM>STAND"}}}}},
    };
}

} // namespace

const SlaveMenuDef& SlaveMenuOf(const QString& masterTable)
{
    // Built once and kept until the program ends, because open forms hold pointers to these
    // entries.
    static const QList<SlaveMenuDef> defs = slaveMenuDefs();
    const char* form = masterTable == QLatin1String("SCHET")    ? "TListSchetMenuForm"
                       : masterTable == QLatin1String("DOG")    ? "TListDogMenuForm"
                       : masterTable == QLatin1String("PROEKT") ? "TListProektMenuForm"
                       : masterTable == QLatin1String("FIRM")   ? "TListFirmMenuForm"
                       : masterTable == QLatin1String("SCHETIN") ? "TListSchetInMenuForm"
                                                                : nullptr;
    // An unknown master leaves form null, so nothing matches and the throw is reached. A class
    // name without an entry in the table ends there too.
    for (const SlaveMenuDef& def : defs)
        if (form && qstrcmp(def.formClass, form) == 0) return def;
    throw ProgramError(QStringLiteral("Помилка програми. Немає меню пов’язаних документів для: ") + masterTable);
}

struct TSlaveMenuForm::Private {
    const SlaveMenuDef* def = nullptr;
    // A copy, as rows are chosen long after OpenMenu has returned to its caller.
    core::SettingsList settings;
    bool modal = false;
    // Null until BuildMenu has run, so the destructor and Open test it first.
    TPropertiesForm* tree = nullptr;
};

TSlaveMenuForm::TSlaveMenuForm(const SlaveMenuDef& def, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>())
{
    d->def = &def;
    // Drops the leading T, so TListDogMenuForm is named ListDogMenuForm; the saved form state goes
    // by the full class name.
    setObjectName(QString::fromLatin1(def.formClass).mid(1));
    setWindowTitle(QStringLiteral("Меню"));
    // Closing deletes the form, and that runs the destructor which stores the last key. A plain
    // pointer to the form is therefore dead after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (def.width > 0) resize(def.width, def.height);
}

TSlaveMenuForm::~TSlaveMenuForm()
{
    // The tree is a child widget, which Qt deletes only after this body, so its selection can
    // still be read. A form that never got a tree leaves the stored key as it was.
    if (d->tree && D1)
        if (TDBMemIniFile* ini = D1->ProfileIni())
            ini->WriteString(kSlaveMenuSection, QString::fromUtf8(d->def->lastKey), d->tree->GetSelectedKey());
}

TPropertiesForm* TSlaveMenuForm::Tree() const { return d->tree; }
const SlaveMenuDef& TSlaveMenuForm::Def() const { return *d->def; }
const core::SettingsList& TSlaveMenuForm::Settings() const { return d->settings; }

void TSlaveMenuForm::OpenMenu(const QString& title, bool modal, const core::SettingsList& settings)
{
    d->settings = settings;
    // Must precede BuildMenu, which copies the window title into the tree.
    setWindowTitle(title);
    d->modal = modal;
    // Comes before BuildMenu, which keeps the height found at that point for a menu with its own
    // size but takes the width from the tree.
    if (D1) D1->RestoreFormState(QString::fromLatin1(d->def->formClass), {this});
    BuildMenu();
    // The key can be selected only once the tree has been built; with nothing stored, the default
    // passed on is an empty key.
    if (D1)
        if (TDBMemIniFile* ini = D1->ProfileIni())
            d->tree->SelectKey(ini->ReadString(kSlaveMenuSection, QString::fromUtf8(d->def->lastKey), QString()));
    show();
}

void TSlaveMenuForm::BuildMenu()
{
    // Lets the menu be built again: deleting the old tree also takes it out of the layout, and on
    // the first run the pointer is null, which delete accepts.
    delete d->tree;
    d->tree = new TPropertiesForm(this);
    d->tree->setObjectName(QStringLiteral("PropertiesForm"));
    d->tree->SetColors(
        core::ColorFromSetting(TD1::GetSettingInt(&d->settings, QStringLiteral("Інтерфейс: фон-колір меню підлеглих"),
                                                  16775154),
                               palette().color(QPalette::Base)),
        core::ColorFromSetting(TD1::GetSettingInt(&d->settings, QStringLiteral("Інтерфейс: текст-колір меню підлеглих"), -1),
                               palette().color(QPalette::WindowText)));
    d->tree->SetImageList(core::sharedImages());
    // Makes the tree an embedded child instead of a window. Qt hides a widget when its window
    // flags change, and the show() below brings it back.
    d->tree->setWindowFlags(Qt::Widget);
    // A menu without its own size gets a height of 300 here, whatever height was restored before.
    resize(d->tree->width() + 10, d->def->width > 0 ? height() : 300);
    layout()->addWidget(d->tree);
    d->tree->SetTitle(windowTitle());
    d->tree->show();
    // Groups, Rows and Types run in parallel: entry n of each belongs to group n, and a group has
    // as many types as rows. They must be complete before BuildTree.
    d->tree->Groups.clear();
    d->tree->Rows.clear();
    d->tree->Types.clear();
    for (const SlaveMenuGroup& group : d->def->groups) {
        QList<QStringList> rows;
        QList<TVSTValueType> types;
        for (int i = 0; i < group.count; ++i) {
            // The count decides how many rows are made, not the item list: missing items become
            // blank rows, and items beyond the count are left out.
            const SlaveMenuItem item = i < group.items.size() ? group.items[i] : SlaveMenuItem{"", ""};
            const QString table = QString::fromLatin1(item.table);
            // A blank row has neither caption nor key; OpenItem ignores the empty key if such a
            // row is chosen.
            rows << QStringList{table.isEmpty() ? QString() : core::TableCaption(table), QString(),
                                QString::fromLatin1(item.key), QStringLiteral("-1")};
            types << vtNone;
        }
        d->tree->Groups << QStringList{QString::fromUtf8(group.caption), QString(), QString::number(group.count),
                                       QString::number(group.image)};
        d->tree->Rows << rows;
        d->tree->Types << types;
    }
    d->tree->GroupCount = int(d->def->groups.size());
    // The callback holds this, which is sound because the tree is a child of the form and does not
    // outlive it.
    d->tree->OnSelectKey = [this](const QString& key) { OpenItem(key); };
    d->tree->BuildTree();
}

void TSlaveMenuForm::OpenItem(const QString& key)
{
    if (key.isEmpty() || !D1) return;
    D1->OpenTableList(key, d->modal, d->settings);
}

void TSlaveMenuForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // CloseForm may delete this form, as it carries WA_DeleteOnClose, so the handler returns
        // without touching it again.
        core::CloseForm(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

TSlaveMenuForm* TSlaveMenuForm::Open(const QString& masterTable, const QString& title, bool modal,
                                     const core::SettingsList& settings, QWidget* list)
{
    // Docked at the top of its list's left column, the one menu of that list; a window of
    // its own only for a caller that is no list.
    framework::ListSideColumn* column = framework::ListSideColumn::Of(list);
    QWidget* parent = column ? static_cast<QWidget*>(column) : list;
    TSlaveMenuForm* form = nullptr;
    // These branches mirror SlaveMenuOf. A new menu needs a definition in the table, a case there,
    // a subclass and a branch here.
    if (masterTable == QLatin1String("SCHET")) form = new TListSchetMenuForm(parent);
    else if (masterTable == QLatin1String("DOG")) form = new TListDogMenuForm(parent);
    else if (masterTable == QLatin1String("PROEKT")) form = new TListProektMenuForm(parent);
    else if (masterTable == QLatin1String("FIRM")) form = new TListFirmMenuForm(parent);
    else if (masterTable == QLatin1String("SCHETIN")) form = new TListSchetInMenuForm(parent);
    else throw ProgramError(QStringLiteral("Помилка програми. Немає меню пов’язаних документів для: ") + masterTable);
    if (!column) {
        // As a tool window the menu stays above its list; without a list it has no parent and
        // remains an ordinary window.
        if (list) form->setWindowFlags(Qt::Tool);
        // Its items open lists of this session: it goes with the session at the latest.
        if (D1) QObject::connect(D1, &QObject::destroyed, form, [form] { delete form; });
    }
    // It shows its master's documents: a user who may not read the master loses it.
    framework::CloseOnUserWithout(form, form, masterTable, settings.value(QStringLiteral("PD_KEY_ID")),
                                  settings.value(QStringLiteral("M_KEY_ID")));
    // The pointer turns null if the form is deleted while OpenMenu runs, so the handler below does
    // not close a dead form. The error still reaches the caller.
    QPointer<TSlaveMenuForm> guard(form);
    try {
        form->OpenMenu(title, modal, settings);
    } catch (...) {
        if (guard) core::CloseForm(guard);
        throw;
    }
    // Docking waits until OpenMenu has succeeded, so a menu that failed to open does not enter the
    // column.
    if (column) column->DockMenu(form);
    if (form->Tree()) form->Tree()->setFocus(Qt::OtherFocusReason);
    return form;
}

// These constructors differ only in the master table they name. SlaveMenuOf runs before the base
// is constructed, so a missing definition throws before any widget exists.
TListSchetMenuForm::TListSchetMenuForm(QWidget* parent) : TSlaveMenuForm(SlaveMenuOf(QStringLiteral("SCHET")), parent) {}
TListDogMenuForm::TListDogMenuForm(QWidget* parent) : TSlaveMenuForm(SlaveMenuOf(QStringLiteral("DOG")), parent) {}
TListProektMenuForm::TListProektMenuForm(QWidget* parent)
    : TSlaveMenuForm(SlaveMenuOf(QStringLiteral("PROEKT")), parent)
{
}
TListFirmMenuForm::TListFirmMenuForm(QWidget* parent) : TSlaveMenuForm(SlaveMenuOf(QStringLiteral("FIRM")), parent) {}
TListSchetInMenuForm::TListSchetInMenuForm(QWidget* parent)
    : TSlaveMenuForm(SlaveMenuOf(QStringLiteral("SCHETIN")), parent)
{
}

} // namespace sales
