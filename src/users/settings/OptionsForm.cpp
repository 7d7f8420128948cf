// The frame of the period settings dialog: the menu, the pages built from the key tables,
// the load of every control and the save of one section.
#include "users/settings/OptionsForm_p.h"
#include "users/settings/OptionsLists.h"
#include "users/settings/SettingsWrite.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/NumberEntry.h"
#include "core/controls/PropertiesForm.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/FormState.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/IniText.h"
#include "core/settings/Rights.h"
#include "core/settings/SavedSettings.h"
#include "core/settings/SettingColors.h"
#include "core/settings/ShortDate.h"
#include "core/startup/AppFiles.h"
#include "core/startup/SharedImages.h"
#include "documents/purchase/vypiska/StatementImport.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Codec1251.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace users::options;

namespace {

// Section and key under which the profile keeps the name of the last page shown. Both are written
// when a menu item is chosen and when the form closes, and read by RestoreLastPage; changing
// either text forgets the pages remembered so far.
const QString kLastValues = QStringLiteral("Останні значення");
const QString kLastPageKey = QStringLiteral("Останній: настройки періоду - сторінка");
// Compared with group captions: BuildPages gives the box of this title a grid instead of a form
// layout and later casts the layout by the same test. The text has to equal the group named in the
// key table.
const QString kSlotsGroup = QStringLiteral("Імпорт виписки: значення платежу");

// A button of a page that acts at once on data.
struct PageActionDef {
    // Has to equal the name of a PageDef; a button whose page matches none is not created.
    const char* page;
    const char* group;     // the group box it stands in
    // Becomes the object name of the QAction. BuildPages looks some of these names up again with
    // findChild to attach their enabling rules.
    const char* action;
    const char* caption;
    const char* hint;
    // Runs on the form after the right check on the table has raised no refusal.
    void (TOptionsForm::*run)();
    const char* table;   // whose records it changes, by the group-change right on them; nullptr: none
};

// The order here is the order of the buttons within a group box. A group caption that no key of
// the page uses gets a box of its own, placed after those of the keys.
const PageActionDef kPageActions[] = {
    {"KursTS", "Завантаження курсу", "KursCheckAction", "Перевірити",
     "Завантажити курс пари за записаними настройками", &TOptionsForm::KursCheck, nullptr},
    {"KursTS", "Завантаження курсу", "KursCreateDefAction", "За умовчанням",
     "Записати настройки курсу за умовчанням", &TOptionsForm::KursCreateDefaults, nullptr},
    {"FirmTS", "Назва для звітів", "FirmRNameFillAction", "Заповнити",
     "Заповнити назву для звітів всіх фірм за записаними настройками", &TOptionsForm::FillReportNames, "FIRM"},
    {"FirmTS", "Назва для звітів", "FirmRNameClearAction", "Очистити", "Очистити назву для звітів всіх фірм",
     &TOptionsForm::ClearReportNames, "FIRM"},
    {"FirmTS", "Тип ціни фірм", "AutoPriceFirmAction", "Виконати для всіх фірм",
     "Змінити тип ціни всіх фірм за записаними сумами переходу", &TOptionsForm::RecalcFirmPriceTypes, "FIRM"},
    {"TovarTS", "Автоціна", "AutoPriceTovarAction", "Виконати для періоду",
     "Змінити ціни 2-5 всіх товарів періоду за записаними відсотками", &TOptionsForm::RecalcTovarPrices, "TOVAR"},
    {"NalogTS", "Нумерація", "NalogMonthNumIniAction", "Прописати номери з 1.12.2011",
     "Заповнити порядкові номери податкових накладних з їх номерів", &TOptionsForm::InitNalogMonthNumbers, "NALOG"},
};

// Turns the item text of a key into a list in one of three ways. "@statement-columns" gives the
// column names of the statement import, "#1-5" gives 1, 2, 3, 4, 5, and "A|B" gives A and B. A
// null text gives an empty list, as does a range whose end lies below its start.
QStringList itemsOf(const char* items)
{
    if (!items) return {};
    const QString text = QString::fromUtf8(items);
    if (text == QLatin1String("@statement-columns")) {
        QStringList columns;
        // The position in the list is the column number, so an index chosen from these items can
        // be stored as it is.
        for (int c = 0; c < purchase::StatementImport::ColumnTableSize; ++c)
            columns << purchase::StatementImport::ColumnName(c);
        return columns;
    }
    if (text.startsWith(QLatin1Char('#'))) {
        // "#from-to": the numbers themselves.
        const QStringList bounds = text.mid(1).split(QLatin1Char('-'));
        QStringList numbers;
        // A missing or unreadable bound counts as 0, because value() gives an empty string past
        // the end and toInt() gives 0 for it.
        for (int n = bounds.value(0).toInt(); n <= bounds.value(1).toInt(); ++n) numbers << QString::number(n);
        return numbers;
    }
    return text.split(QLatin1Char('|'));
}

// Picks one field of a "|" list, counted from 0: index 1 of "a|b|c" is "b". A null text or an
// index past the last field gives an empty string, so callers need no check of their own.
QString part(const char* text, int index)
{
    return QString::fromUtf8(text ? text : "").section(QLatin1Char('|'), index, index);
}

// The value of a control that does not convert: told, with the control focused.
class OptionValueError : public VedError {
public:
    // Thrown by readOptionValue and caught in SaveSection, which shows the text and moves the
    // focus to the control.
    OptionValueError(QString text, QWidget* control) : VedError(std::move(text)), m_control(control) {}
    QWidget* control() const { return m_control; }

private:
    // A QPointer turns null when the widget is destroyed, which is why the handler tests control()
    // before it focuses it.
    QPointer<QWidget> m_control;
};

// Spaces around the number are allowed, nothing else is: " 3 " gives 3, while "", "3.5" and "3a"
// clear ok and return 0. The caller has to look at ok, since a 0 may also be a real value.
int strictIndex(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    return t.toInt(ok);
}

// One value read from the controls, ready for the store.
struct OptionValue {
    QString section;
    // The full key text as keyOf builds it, with the currency pair already appended for a pair
    // key.
    QString key;
    // Decides in SaveSection as which kind the value is written.
    Store store;
    QVariant value;
};

// The bounds of a goods percentage and of a firm threshold, as their messages name them.
const QString kPercentRange = QStringLiteral("0-100");
const QString kThresholdRange = QStringLiteral("0,01-1000000");
constexpr double kLeastThreshold = 0.001;

// A percentage or threshold refused, named by its field.
QString rangeRefusal(const QString& caption, const QString& range)
{
    return QStringLiteral("«%1»: введене невірне значення. Значення повинно бути у межах %2").arg(caption, range);
}

} // namespace

// A pair key has no fixed text: with USD and UAH chosen, "USD/UAH" is appended to it. The result
// follows the combos at the moment of the call, so a load and a save meet the same stored key as
// long as the pair is not changed between them.
QString TOptionsForm::Private::keyOf(const KeyDef& key) const
{
    QString text = QString::fromUtf8(key.key);
    if (key.flags & PairKey) {
        const auto* c1 = qobject_cast<QComboBox*>(controls.value(QStringLiteral("KursCurr1CB")));
        const auto* c2 = qobject_cast<QComboBox*>(controls.value(QStringLiteral("KursCurr2CB")));
        text += (c1 ? c1->currentText() : QString()) + QLatin1Char('/') + (c2 ? c2->currentText() : QString());
    }
    return text;
}

// The order matters. The dataset has to exist before BuildPages, which connects to its signal; the
// controls have to exist before their values are registered for the question about unsaved
// changes, since the functions registered there capture the control pointers. Settings are not
// loaded yet: that happens in OpenOptions.
TOptionsForm::TOptionsForm(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Настройки програми"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(splitter);
    d->menuPanel = new QWidget(splitter);
    d->menuPanel->setObjectName(QStringLiteral("MenuPanel"));
    auto* menuLayout = new QVBoxLayout(d->menuPanel);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    d->pages = new QStackedWidget(splitter);
    d->pages->setObjectName(QStringLiteral("PCMain"));
    splitter->addWidget(d->menuPanel);
    splitter->addWidget(d->pages);
    splitter->setStretchFactor(1, 1);

    // The one-row dataset of the default types and goods groups.
    d->ini = new data::MemDataSet(this);
    d->ini->setObjectName(QStringLiteral("IniCDS"));
    QList<data::FieldDef> defs;
    // The fields are integers because they hold keys of types and goods groups; LoadKeys sets a
    // field to null when its stored text is blank.
    for (const QString& field : IniFields()) {
        data::FieldDef f;
        f.name = field;
        f.kind = data::FieldKind::Integer;
        defs << f;
    }
    d->ini->setFieldDefs(defs);
    d->ini->createDataSet();
    // Creates the one row. From here on the form edits and posts that row and adds no other.
    d->ini->append();
    d->ini->post();

    BuildPages();
    // Each value under the section its page's "Записати" writes.
    for (const KeyDef& key : Keys()) {
        const QString section = QString::fromUtf8(key.section);
        // Reached once for each key, so a section with several keys is passed repeatedly, with the
        // same save routine behind it.
        d->unsaved.AddPage(section, [this, section] { return SaveSection(section); });
        const QString name = QString::fromLatin1(key.control);
        // For these two kinds the value lives in the dataset and not in the line edit, which
        // CreateLists later hides behind a tree. Watching the edit would miss a choice made in the
        // tree.
        if (key.ctl == Ctl::TypeEdit || key.ctl == Ctl::GroupEdit) {
            const QString field = part(key.extra, 0);
            d->unsaved.AddValue(section, name, [this, field] { return d->ini->value(field).toString(); });
        } else {
            QWidget* control = d->controls.value(name);
            d->unsaved.AddValue(section, name, [control] { return users::ControlState(control); });
        }
    }
    // Every tab hidden; the first page, "Виберіть зліва пункт", shows.
    ShowPage(QStringLiteral("x"));
    // Replaces the blank page that the call before has brought up.
    ShowPage(QStringLiteral("TS0"));
    InstallEscape();
    resize(900, 640);
}

// Covers a form destroyed without a close event. After a normal close the stateSaved flag makes
// the call do nothing, and SaveLastPage swallows standard exceptions, so they do not leave the
// destructor.
TOptionsForm::~TOptionsForm()
{
    SaveLastPage();
}

const core::SettingsList& TOptionsForm::Settings() const { return d->settings; }
TPropertiesForm* TOptionsForm::MenuTree() const { return d->tree; }
data::MemDataSet* TOptionsForm::IniCDS() const { return d->ini; }
// Gives null until CreateLists has attached the trees, and for a name that belongs to no type or
// group edit.
TRyDBComboTreeView* TOptionsForm::ComboTree(const QString& editName) const { return d->combos.value(editName); }
PeriodLists* TOptionsForm::Lists() const { return d->lists; }

// --- pages -------------------------------------------------------------------------------

void TOptionsForm::BuildPages()
{
    // Stands in wherever no real page can be shown. ShowPage tells it apart by its pointer, and
    // ActivePageName reports it as an empty name.
    d->blank = new QWidget(d->pages);
    d->blank->setObjectName(QStringLiteral("NoPage"));
    d->pages->addWidget(d->blank);

    for (const PageDef& pageDef : Pages()) {
        const QString pageName = QString::fromLatin1(pageDef.name);
        auto* page = new QWidget(d->pages);
        page->setObjectName(pageName);
        auto* pageLayout = new QVBoxLayout(page);
        auto* title = new QLabel(QString::fromUtf8(pageDef.title), page);
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPointSize(bold.pointSize() + 2);
        title->setFont(bold);
        pageLayout->addWidget(title);

        auto* scroll = new QScrollArea(page);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget(scroll);
        auto* contentLayout = new QVBoxLayout(content);
        scroll->setWidget(content);
        pageLayout->addWidget(scroll, 1);

        // The group boxes of the page in the order their first key comes.
        const auto groupBox = [&](const QString& caption) -> QGroupBox* {
            // The page name is part of the id, so boxes of the same caption on two pages stay two
            // boxes.
            const QString id = pageName + QLatin1Char('/') + caption;
            if (QGroupBox* box = d->groups.value(id)) return box;
            auto* box = new QGroupBox(caption, content);
            if (caption == kSlotsGroup) {
                auto* grid = new QGridLayout(box);
                const char* const heads[] = {"Поле", "Значення після тексту", "перед текстом", "Довжина до",
                                             "Поле платежу"};
                // The heads take row 0 of the grid, which leaves row N free for slot N, counted
                // from 1.
                for (int c = 0; c < 5; ++c) grid->addWidget(new QLabel(QString::fromUtf8(heads[c]), box), 0, c);
            } else {
                auto* form = new QFormLayout(box);
                form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            }
            contentLayout->addWidget(box);
            d->groups.insert(id, box);
            return box;
        };

        for (const KeyDef& key : Keys()) {
            const PageDef* own = PageOfKey(key);
            // Compares addresses, not names. It works because the loop takes pageDef by reference;
            // a copy of the PageDef would equal no key's page, and the pages would come out empty.
            if (!own || own != &pageDef) continue;
            QGroupBox* box = groupBox(QString::fromUtf8(key.group));
            const QString name = QString::fromLatin1(key.control);
            const QString caption = QString::fromUtf8(key.caption);
            QWidget* control = nullptr;
            QWidget* field = nullptr;   // what stands in the field column
            switch (key.ctl) {
            case Ctl::Check: {
                auto* check = new QCheckBox(caption, box);
                control = check;
                break;
            }
            // Two radio buttons for one yes-or-no key. The first stands for yes and takes its
            // caption from items; the second is described by extra as "name|caption". The holder
            // keeps both in one row, and the button group makes them exclude each other.
            case Ctl::DayRadio: {
                auto* holder = new QWidget(box);
                auto* row = new QHBoxLayout(holder);
                row->setContentsMargins(0, 0, 0, 0);
                auto* first = new QRadioButton(QString::fromUtf8(key.items), holder);
                first->setObjectName(name);
                auto* second = new QRadioButton(part(key.extra, 1), holder);
                second->setObjectName(part(key.extra, 0));
                auto* group = new QButtonGroup(holder);
                group->addButton(first);
                group->addButton(second);
                row->addWidget(first);
                row->addWidget(second);
                row->addStretch(1);
                // The common lines after the switch register one control per key, here the first
                // button, so the second is entered separately. LoadKeys finds it under this name.
                d->controls.insert(second->objectName(), second);
                control = first;
                field = holder;
                break;
            }
            case Ctl::RadioGroup: {
                auto* radios = new QGroupBox(caption, box);
                auto* column = new QVBoxLayout(radios);
                auto* group = new QButtonGroup(radios);
                group->setObjectName(name + QStringLiteral("Buttons"));
                int i = 0;
                for (const QString& item : itemsOf(key.items)) {
                    auto* radio = new QRadioButton(item, radios);
                    radio->setObjectName(name + QString::number(i));
                    // The id is the position of the item, counted from 0. LoadKeys finds the
                    // button by it and readOptionValue saves checkedId(), so reordering the items
                    // changes what stored numbers mean.
                    group->addButton(radio, i++);
                    column->addWidget(radio);
                }
                control = radios;
                break;
            }
            case Ctl::IndexCombo:
            case Ctl::TextCombo:
            case Ctl::EditCombo:
            case Ctl::Language: {
                auto* combo = new QComboBox(box);
                combo->setEditable(key.ctl == Ctl::EditCombo);
                if (key.ctl == Ctl::Language) {
                    // The language code travels as item data: the load searches for it with
                    // findData and the save reads it with currentData, so the order of the table
                    // has no effect on stored codes.
                    for (const LanguageDef& lang : Languages()) combo->addItem(QString::fromUtf8(lang.name), lang.code);
                } else {
                    combo->addItems(itemsOf(key.items));
                }
                combo->setMaxVisibleItems(20);
                control = combo;
                break;
            }
            case Ctl::Edit:
            case Ctl::Password:
            case Ctl::TypeEdit:
            case Ctl::GroupEdit: {
                QLineEdit* edit = nullptr;
                // Dates and plain texts keep an ordinary line edit, and so do passwords, whatever
                // their store.
                if (key.ctl == Ctl::Edit && (key.store == Store::Float || key.store == Store::Integer)) {
                    // A number: refused by name as it is typed, not first when it is saved.
                    auto* number = new TNumberEdit(box);
                    number->SetFraction(key.store == Store::Float);
                    // The same limits are tested again in CheckFieldExit and in readOptionValue; a
                    // change of the range has to reach all three.
                    if (key.flags & Percent) number->SetBounds(0, 100, kPercentRange);
                    if (key.flags & Threshold)
                        number->SetBounds(kLeastThreshold, std::numeric_limits<double>::max(), kThresholdRange);
                    edit = number;
                } else {
                    edit = new QLineEdit(box);
                }
                if (key.ctl == Ctl::Password) edit->setEchoMode(QLineEdit::Password);
                control = edit;
                if (key.ctl == Ctl::TypeEdit) {
                    // The edit and its "X"; the tree takes the edit's place when the lists open.
                    auto* holder = new QWidget(box);
                    auto* row = new QHBoxLayout(holder);
                    row->setContentsMargins(0, 0, 0, 0);
                    // The edit moves into the holder so that it shares a row with its button. The
                    // holder, not the edit, is what the form layout gets.
                    edit->setParent(holder);
                    row->addWidget(edit, 1);
                    const QString iniField = part(key.extra, 0);
                    auto* clear = new QAction(QStringLiteral("X"), this);
                    // The extra text of a type edit has three fields: the dataset field, a text
                    // passed on to AttachTypeComboTree, and the object name of this action.
                    clear->setObjectName(part(key.extra, 2));
                    clear->setToolTip(QStringLiteral("Очистити"));
                    addAction(clear);
                    // The button is live while the field holds something other than 0. The tests
                    // before it keep the value from being read out of a dataset that is closed or
                    // has no row.
                    core::SetActionUpdate(clear, [this, iniField] {
                        return d->ini && d->ini->isActive() && !d->ini->isEmpty() && d->ini->asInteger(iniField) != 0;
                    });
                    core::SetActionExecute(clear, [this, iniField] {
                        d->ini->edit();
                        // 0 stands for no default type. A field that is null ends up the same in
                        // the store, as readOptionValue writes 0 for it.
                        d->ini->setValue(iniField, 0);
                        d->ini->post();
                    });
                    auto* button = new QToolButton(holder);
                    button->setObjectName(clear->objectName() + QStringLiteral("Btn"));
                    button->setDefaultAction(clear);
                    row->addWidget(button);
                    field = holder;
                }
                // Fields without one of these flags are checked when they are saved, not when the
                // focus leaves them.
                if (key.flags & (Percent | Threshold | Delta))
                    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { CheckFieldExit(edit); });
                break;
            }
            case Ctl::Memo: {
                auto* memo = new QPlainTextEdit(box);
                // Tab moves on to the next control instead of putting a tab character into the
                // text.
                memo->setTabChangesFocus(true);
                memo->setFixedHeight(key.store == Store::Lines && QString::fromLatin1(key.control).startsWith(
                                                                     QLatin1String("ImportPrefixes"))
                                         ? 140
                                         : 80);
                control = memo;
                break;
            }
            }
            control->setObjectName(name);
            // Registered under the name from the key table. Load and save find the control through
            // this hash, so it still works after CreateLists has changed the object name of an
            // edit.
            d->controls.insert(name, control);
            if (!field) field = control;

            if (box->title() == kSlotsGroup) {
                // Slot N of the statement import: row N, its four values side by side.
                auto* grid = static_cast<QGridLayout*>(box->layout());
                const QString keyText = QString::fromUtf8(key.key);
                // The number is the last word of the key text: a key ending in " 3" goes to row 3.
                const int n = keyText.section(QLatin1Char(' '), -1).toInt();
                // The kind of value is read from a word in the key text, tested in this order, and
                // a key with none of the three words falls into column 4. Rewording these keys
                // would move their controls.
                const int column = keyText.contains(QStringLiteral("зліва"))      ? 1
                                   : keyText.contains(QStringLiteral("справа"))   ? 2
                                   : keyText.contains(QStringLiteral("довжина ")) ? 3
                                                                                  : 4;
                // The row number is added together with the value of column 1, so it appears once
                // per slot.
                if (column == 1) grid->addWidget(new QLabel(QString::number(n), box), n, 0);
                grid->addWidget(field, n, column);
                // The slot box has a grid, so the form layout cast below must not be reached for
                // it.
                continue;
            }
            auto* form = static_cast<QFormLayout*>(box->layout());
            // A check box and a radio group carry their caption themselves and take the whole row;
            // the other kinds get a label beside them.
            if (key.ctl == Ctl::Check || key.ctl == Ctl::RadioGroup) {
                form->addRow(field);
            } else {
                auto* label = new QLabel(caption, box);
                label->setBuddy(control);
                // The pattern name plus "Label" is used again further down, where the label of a
                // disabled control is greyed along with it.
                label->setObjectName(name + QStringLiteral("Label"));
                form->addRow(label, field);
            }
        }

        // The buttons that act at once, in their group boxes.
        for (const PageActionDef& a : kPageActions) {
            if (pageName != QLatin1String(a.page)) continue;
            QGroupBox* box = groupBox(QString::fromUtf8(a.group));
            auto* action = new QAction(QString::fromUtf8(a.caption), this);
            action->setObjectName(QString::fromLatin1(a.action));
            action->setToolTip(QString::fromUtf8(a.hint));
            addAction(action);
            const auto run = a.run;
            const QString table = a.table ? QString::fromLatin1(a.table) : QString();
            core::SetActionExecute(action, [this, run, table] {
                // A change of every record of a table is a group change of them: refused, it
                // says why.
                if (const QString refusal = core::RightRefusal(table, core::akGroupChange); !refusal.isEmpty()) {
                    core::messageDlg(refusal + QLatin1Char('.'), core::MsgKind::Error, core::mbOK);
                    return;
                }
                (this->*run)();
            });
            auto* button = new QToolButton(box);
            button->setObjectName(action->objectName() + QStringLiteral("Btn"));
            button->setDefaultAction(action);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // The cast holds for boxes that groupBox made with a form layout, so an entry of
            // kPageActions must not name the slot group.
            static_cast<QFormLayout*>(box->layout())->addRow(button);
        }

        // The type and document-kind lists of the page.
        QGroupBox* listsBox = nullptr;
        QHBoxLayout* listsRow = nullptr;
        // Adds one button to the box of lists and creates that box on the first call, so a page
        // without such lists shows no empty box.
        const auto listButton = [&](const char* actionName, const char* caption, const QString& buttonName,
                                    std::function<void()> run) {
            if (!listsBox) {
                listsBox = new QGroupBox(QStringLiteral("Довідники"), content);
                listsBox->setObjectName(pageName + QStringLiteral("ListsGB"));
                auto* flow = new QVBoxLayout(listsBox);
                listsRow = new QHBoxLayout;
                flow->addLayout(listsRow);
                contentLayout->addWidget(listsBox);
            }
            // An action name used for a second button finds the action already made. Both buttons
            // then share it, and the routine given first stays in force.
            QAction* action = findChild<QAction*>(QString::fromLatin1(actionName));
            if (!action) {
                action = new QAction(QString::fromUtf8(caption), this);
                action->setObjectName(QString::fromLatin1(actionName));
                addAction(action);
                core::SetActionExecute(action, std::move(run));
            }
            // Four buttons to a row: six lists make one row of four and one of two.
            if (listsRow->count() >= 4) {
                listsRow = new QHBoxLayout;
                static_cast<QVBoxLayout*>(listsBox->layout())->addLayout(listsRow);
            }
            auto* button = new QToolButton(listsBox);
            button->setObjectName(buttonName);
            button->setDefaultAction(action);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            listsRow->addWidget(button);
        };
        for (int i = 0; i < TypeLists().size(); ++i) {
            const TypeListDef& t = TypeLists().at(i);
            if (pageName != QLatin1String(t.page)) continue;
            // The index is captured by value, since the loop variable is gone by the time the
            // button is pressed. OpenTypeList looks the entry up by it.
            listButton(t.action, t.caption, QString::fromLatin1(t.action) + QStringLiteral("Btn"),
                       [this, i] { OpenTypeList(i); });
        }
        for (int i = 0; i < DocKindLists().size(); ++i) {
            const DocKindListDef& k = DocKindLists().at(i);
            if (pageName != QLatin1String(k.page)) continue;
            // One button a list: two of one caption read as two different lists.
            listButton(k.action, k.caption, QString::fromLatin1(k.action) + QStringLiteral("Btn"),
                       [this, i] { OpenDocKinds(i); });
        }

        // The period's lists of this page; they are filled once the lists open, and take the
        // height the page has to spare.
        bool pageHasLists = false;
        for (const PendingListDef& p : PendingLists()) {
            if (pageName != QLatin1String(p.page)) continue;
            auto* box = new QGroupBox(QString::fromUtf8(p.caption), content);
            box->setObjectName(QString::fromLatin1(p.box));
            new QVBoxLayout(box);
            contentLayout->addWidget(box, 1);
            // PeriodLists receives these boxes from CreateLists, keyed by object name.
            d->listBoxes.insert(box->objectName(), box);
            pageHasLists = true;
        }
        if (pageName == QLatin1String("TS0")) {
            auto* note = new QLabel(QStringLiteral("Виберіть зліва пункт меню, настройки якого треба змінити."), content);
            contentLayout->addWidget(note);
        }
        if (pageName == QLatin1String("PDraftExportTS")) {
            // The page keeps no setting of its own: it tells where the bank export is set.
            auto* note = new QLabel(
                QStringLiteral("Експорт платіжних доручень до клієнт-банку задається окремо для кожного рахунку "
                               "нашої фірми: довідник «Наші фірми» → картка нашої фірми → сторінка «Рахунки» → "
                               "рахунок → поле «Експорт платіжних доручень до клієнт-банку» (профіль експорту).\n\n"
                               "Доручення вивантажуються дією «Експорт доручень» у списку «Платіжні доручення»."),
                content);
            note->setObjectName(QStringLiteral("PDraftExportNote"));
            note->setWordWrap(true);
            contentLayout->addWidget(note);
        }
        // Pushes the boxes to the top of the page. With period lists present it is left out, as it
        // would share the spare height with them.
        if (!pageHasLists) contentLayout->addStretch(1);

        // Help and save.
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        if (pageDef.helpTopic) {
            auto* help = new QPushButton(QStringLiteral("Довідка"), page);
            help->setObjectName(pageName + QStringLiteral("HelpBtn"));
            const QString topic = QString::fromLatin1(pageDef.helpTopic);
            connect(help, &QPushButton::clicked, this, [topic] {
                if (D2) D2->ShowHelpTopic(topic);
            });
            core::updateHelpControl(help);
            buttons->addWidget(help);
        }
        // A page without a section has nothing to write and gets no save button.
        if (pageDef.section) {
            auto* save = new QPushButton(QStringLiteral("Записати"), page);
            save->setObjectName(QString::fromLatin1(pageDef.saveButton));
            const QString section = QString::fromUtf8(pageDef.section);
            const QString title = QString::fromUtf8(pageDef.title);
            // The user sees that the page was stored: a silent button reads as one that did nothing.
            connect(save, &QPushButton::clicked, this, [this, section, title] {
                // After a refused value or a failed write SaveSection returns false, and the
                // message of success is left out.
                if (SaveSection(section))
                    core::messageDlg(QStringLiteral("Настройки «%1» записано.").arg(title), core::MsgKind::Information,
                                     core::mbOK);
            });
            buttons->addWidget(save);
        }
        pageLayout->addLayout(buttons);
        d->pages->addWidget(page);
    }

    // Controls whose value takes no effect here: shown, not offered, and told why.
    for (const DisabledDef& off : DisabledControls()) {
        QWidget* control = d->controls.value(QString::fromLatin1(off.control));
        // A name in the table that matches no control is passed over.
        if (!control) continue;
        control->setEnabled(false);
        control->setToolTip(QString::fromUtf8(off.hint));
        // Check boxes and radio groups were given no label of their own, so nothing is found for
        // them.
        if (auto* label = findChild<QLabel*>(control->objectName() + QStringLiteral("Label"))) {
            label->setEnabled(false);
            label->setToolTip(QString::fromUtf8(off.hint));
        }
    }
    if (auto* link = d->control("LookupKursCB"))
        link->setToolTip(QStringLiteral("Сторінка курсів валют: її читає завантаження курсу, її відкриває кнопка «Курс»"));

    // The refuse boxes go with their checks.
    for (const char* name : {"cbCodesTest", "cbAccountsTest"})
        if (auto* check = qobject_cast<QCheckBox*>(d->control(name)))
            connect(check, &QCheckBox::toggled, this, [this] { UpdateCheckBoxes(); });
    // Another pair shows its own keys; what was typed for the previous one is dropped.
    for (const char* name : {"KursCurr1CB", "KursCurr2CB"})
        if (auto* combo = qobject_cast<QComboBox*>(d->control(name)))
            connect(combo, &QComboBox::currentTextChanged, this, [this] {
                // LoadKeys sets these two combos itself, and that raises the same signal. Without
                // this test a load would start another one from within.
                if (d->loading) return;
                // Reads from d->settings the keys that end in the new pair. Switching from USD/UAH
                // to EUR/UAH shows what is stored for EUR/UAH, or the defaults where nothing is.
                LoadKeys(true);
                // What the other pair shows is what is stored for it.
                for (const KeyDef& key : Keys())
                    if (key.flags & PairKey) d->unsaved.MarkValueSaved(QString::fromLatin1(key.control));
            });
    // The action that fills the invoice numbers depends on this box, so its state is worked out
    // again at once.
    if (auto* monthly = qobject_cast<QCheckBox*>(d->control("cbNalogMonthNum")))
        connect(monthly, &QCheckBox::toggled, this, [this] { core::UpdateActions(this); });
    // Setting or clearing a type changes the row, and the clear buttons have to follow it.
    connect(d->ini, &data::MemDataSet::dataChanged, this, [this] { core::UpdateActions(this); });

    // Whether an action runs depends on rights and boxes of the moment.
    if (QAction* a = findChild<QAction*>(QStringLiteral("AutoPriceTovarAction")))
        core::SetActionUpdate(a, [] {
            return D1 && D1->CheckActionRight(QStringLiteral("TOVAR"), 1, core::akSave, nullptr);
        });
    if (QAction* a = findChild<QAction*>(QStringLiteral("AutoPriceFirmAction")))
        core::SetActionUpdate(a, [] {
            return D1 && D1->CheckActionRight(QStringLiteral("FIRM"), 1, core::akSave, nullptr);
        });
    if (QAction* a = findChild<QAction*>(QStringLiteral("NalogMonthNumIniAction")))
        core::SetActionUpdate(a, [this] {
            // Reads the box as it stands on screen, saved or not.
            const auto* monthly = qobject_cast<QCheckBox*>(d->control("cbNalogMonthNum"));
            return monthly && monthly->isChecked();
        });
}

// A name that fits no page shows the blank one, which the constructor makes use of. The blank page
// is excluded by pointer, so its own object name cannot be asked for as a page.
void TOptionsForm::ShowPage(const QString& name)
{
    QWidget* page = nullptr;
    for (int i = 0; i < d->pages->count(); ++i)
        if (d->pages->widget(i) != d->blank && d->pages->widget(i)->objectName() == name) page = d->pages->widget(i);
    d->pages->setCurrentWidget(page ? page : d->blank);
    if (page) core::UpdateActions(this);
}

// Empty while the blank page shows. That empty name may be stored as the last page, and
// RestoreLastPage then leaves the page as it is.
QString TOptionsForm::ActivePageName() const
{
    QWidget* page = d->pages->currentWidget();
    return page && page != d->blank ? page->objectName() : QString();
}

// --- open, menu, last page ---------------------------------------------------------------

void TOptionsForm::OpenOptions(const QString& ident, const QString& caption, const core::SettingsList& settings)
{
    // The settings come first because BuildMenuTree takes its colours from them. The ident is kept
    // because SaveLastPage stores the window state under the same name it is restored from here.
    d->settings = settings;
    d->ident = ident;
    BuildMenuTree();
    setWindowTitle(caption);
    if (D1) D1->RestoreFormState(ident, {this});
    // From here on closing the form stores its page and window state. A form that was created but
    // not opened has neither to keep.
    d->opened = true;
    LoadSettings();
}

// Fills three parallel lists of the tree, Groups, Rows and Types, whose entries belong together by
// position, and builds the tree last, when the lists, the group count and the handler are in
// place.
void TOptionsForm::BuildMenuTree()
{
    d->tree = new TPropertiesForm(this);
    d->tree->setObjectName(QStringLiteral("PropertiesForm"));
    // Makes the tree an ordinary child widget within the menu panel instead of a window of its
    // own.
    d->tree->setWindowFlags(Qt::Widget);
    d->tree->SetColors(
        core::ColorFromSetting(TD1::GetSettingInt(&d->settings, QStringLiteral("Інтерфейс: фон-колір меню підлеглих"),
                                                  16775154),
                               palette().color(QPalette::Base)),
        core::ColorFromSetting(TD1::GetSettingInt(&d->settings, QStringLiteral("Інтерфейс: текст-колір меню підлеглих"),
                                                  -16777208),
                               palette().color(QPalette::WindowText)));
    d->tree->SetImageList(core::sharedImages());
    d->menuPanel->layout()->addWidget(d->tree);
    d->menuPanel->setMinimumWidth(d->tree->sizeHint().width() + 10);
    d->tree->SetTitle(QString());
    d->tree->HideHeader();
    d->tree->show();
    // Emptied first so that the tree holds just the groups of Menu().
    d->tree->Groups.clear();
    d->tree->Rows.clear();
    d->tree->Types.clear();
    for (const MenuGroupDef& group : Menu()) {
        QList<QStringList> rows;
        QList<TVSTValueType> types;
        for (const MenuItemDef& item : group.items) {
            // The third field is the page name, by which the choice of an item leads to ShowPage.
            rows << QStringList{core::TableCaption(QString::fromUtf8(item.source)), QString(),
                                QString::fromLatin1(item.page), QStringLiteral("-1")};
            types << vtNone;
        }
        d->tree->Groups << QStringList{QString::fromUtf8(group.caption), QString(), QString::number(rows.size()),
                                       QString::number(group.image)};
        // Appended together with the group above: a group without its rows and types would shift
        // the ones after it.
        d->tree->Rows << rows;
        d->tree->Types << types;
    }
    d->tree->GroupCount = int(Menu().size());
    d->tree->OnSelectKey = [this](const QString& page) {
        ShowPage(page);
        // Kept at once, so a session ended with the dialog open still comes back to it.
        if (TDBMemIniFile* ini = D1 ? D1->ProfileIni() : nullptr)
            ini->WriteString(kLastValues, kLastPageKey, ActivePageName());
    };
    d->tree->BuildTree();
}

// Nothing remembered, or no profile at hand, leaves the current page. Otherwise the tree is moved
// to the item and the page is also shown directly, so it comes up whether or not the selection
// calls the handler.
void TOptionsForm::RestoreLastPage()
{
    TDBMemIniFile* ini = D1 ? D1->ProfileIni() : nullptr;
    const QString page = ini ? ini->ReadString(kLastValues, kLastPageKey, QString()) : QString();
    if (page.isEmpty()) return;
    if (d->tree) d->tree->SelectKey(page);
    ShowPage(page);
}

void TOptionsForm::SaveLastPage()
{
    // Both closeEvent and the destructor come here, and stateSaved lets the first of them do the
    // work. It is set before the writes, so an attempt that failed is not repeated.
    if (d->stateSaved || !d->opened || !D1) return;
    d->stateSaved = true;
    try {
        if (TDBMemIniFile* ini = D1->ProfileIni()) ini->WriteString(kLastValues, kLastPageKey, ActivePageName());
        D1->SaveFormState(d->ident, {this});
    } catch (const std::exception&) {
        // The window goes either way; a place that cannot be kept is not worth a question.
    }
}

bool TOptionsForm::MayCloseWithOthers()
{
    // The question takes the focus from the edit being typed in, which sets off CheckFieldExit.
    // The flag keeps that check from putting its own message over the question. The rollback
    // restores it on leaving, also after an exception.
    const QScopedValueRollback closing(d->closing, true);
    return d->unsaved.MayClose();
}

void TOptionsForm::closeEvent(QCloseEvent* event)
{
    // What was typed and not written is asked about, however the window is closed.
    if (!MayCloseWithOthers()) {
        // Ignoring the event tells Qt to keep the window open.
        event->ignore();
        return;
    }
    SaveLastPage();
    QWidget::closeEvent(event);
}

void TOptionsForm::keyPressEvent(QKeyEvent* event)
{
    // A copy, because CloseFormOnEscape is handed a variable it may change. The test below reads
    // the event itself, so Escape is kept from the base class either way.
    int key = event->key();
    TD1::CloseFormOnEscape(this, key, event->modifiers());
    if (event->key() != Qt::Key_Escape) QWidget::keyPressEvent(event);
}

void TOptionsForm::InstallEscape()
{
    // Esc closes the window whichever of its controls has the focus, as the form's own key
    // handler did before any control saw the key.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Covers the form and its child widgets while one of them has the focus, but not other windows
    // of the program.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        int key = Qt::Key_Escape;
        TD1::CloseFormOnEscape(this, key, Qt::NoModifier);
    });
}

// --- load ------------------------------------------------------------------------------

void TOptionsForm::LoadSettings()
{
    // The values come first, then what depends on them: the strict boxes, the trees over the
    // filled dataset, and the page. MarkSaved comes near the end, so that what the load itself has
    // set does not count as a change by the user.
    try {
        LoadKeys(false);
    } catch (const AbortError&) {
        throw;
    } catch (const std::exception&) {
        // What was filled keeps its value; the lists stay closed.
        d->unsaved.MarkSaved();
        core::messageDlg(QStringLiteral("Помилка при відкритті даних !"), core::MsgKind::Error, core::mbOK);
        return;
    }
    // Needed besides the toggled signal: a box loaded with the state it already has emits nothing,
    // and its strict box would keep the wrong state.
    UpdateCheckBoxes();
    CreateLists();
    RestoreLastPage();
    d->unsaved.MarkSaved();
    core::UpdateActions(this);
}

// Fills the controls from d->settings, not from the database, so a caller who wants fresh values
// has to reload that list first. With pairOnly it touches just the keys that depend on the
// currency pair. An unreadable number may throw halfway, leaving the controls before it filled.
void TOptionsForm::LoadKeys(bool pairOnly)
{
    // The old state is restored rather than set to false, so a load started within another does
    // not end the outer one's protection.
    const bool wasLoading = d->loading;
    d->loading = true;
    const auto restore = qScopeGuard([&] { d->loading = wasLoading; });
    for (const KeyDef& key : Keys()) {
        if (pairOnly && !(key.flags & PairKey)) continue;
        // For pair keys this reads the two currency combos. In a full load their own entries
        // therefore have to come before the pair keys in Keys(), or the values of the previous
        // pair would be shown.
        const QString name = d->keyOf(key);
        const QString fallback = key.def ? QString::fromUtf8(key.def) : QString();
        // A key stored with an empty text keeps that empty text; the default steps in when the key
        // is absent from the list.
        const QString value = d->settings.contains(name) ? d->settings.value(name) : fallback;
        QWidget* control = d->controls.value(QString::fromLatin1(key.control));
        // An index that must be a whole number: some keys fall back, the others stop the load.
        const auto index = [&]() -> int {
            bool ok = false;
            const int n = strictIndex(value, &ok);
            if (ok) return n;
            if (key.flags & LoadZero) return 0;
            if (key.flags & LoadOwnDefault) return fallback.toInt();
            throw VedError(QStringLiteral("«%1»: '%2' не є цілим числом").arg(name, value));
        };
        switch (key.ctl) {
        // "-1" is the stored form of yes. Other texts, "1" included, leave the box clear.
        case Ctl::Check: static_cast<QCheckBox*>(control)->setChecked(value == QLatin1String("-1")); break;
        case Ctl::DayRadio: {
            const bool days = value == QLatin1String("-1");
            static_cast<QRadioButton*>(control)->setChecked(days);
            if (auto* other = qobject_cast<QRadioButton*>(d->controls.value(part(key.extra, 0))))
                other->setChecked(!days);
            break;
        }
        case Ctl::RadioGroup: {
            auto* group = control->findChild<QButtonGroup*>();
            int chosen = -1;
            if (key.store == Store::Text) {
                // The stored text is looked up in extra: with "a|b|c" the value "c" chooses button
                // 2. An unknown text gives -1, which max turns into 0, the first button.
                chosen = std::max(0, int(QString::fromUtf8(key.extra).split(QLatin1Char('|')).indexOf(value)));
            } else {
                chosen = index();
            }
            QAbstractButton* button = group ? group->button(chosen) : nullptr;
            if (button) {
                button->setChecked(true);
            } else if (group) {
                // No item of that index: none chosen.
                group->setExclusive(false);
                // An exclusive group does not let its checked button be unchecked, hence the
                // switch to non-exclusive and back around this loop.
                for (QAbstractButton* b : group->buttons()) b->setChecked(false);
                group->setExclusive(true);
            }
            break;
        }
        case Ctl::IndexCombo: {
            auto* combo = static_cast<QComboBox*>(control);
            const int n = index();
            // An index outside the items chooses none. readOptionValue then reports nothing to
            // write, and the stored number survives a save of the page.
            combo->setCurrentIndex(n >= 0 && n < combo->count() ? n : -1);
            break;
        }
        case Ctl::TextCombo: {
            auto* combo = static_cast<QComboBox*>(control);
            combo->setCurrentIndex(combo->findText(value));
            break;
        }
        case Ctl::EditCombo: static_cast<QComboBox*>(control)->setCurrentText(value); break;
        case Ctl::Edit:
        case Ctl::Password: static_cast<QLineEdit*>(control)->setText(value); break;
        case Ctl::Memo: {
            QString text = value;
            // The editor works with bare line feeds, so stored line ends are brought to that form.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            static_cast<QPlainTextEdit*>(control)->setPlainText(text);
            break;
        }
        case Ctl::TypeEdit:
        case Ctl::GroupEdit: {
            const QString field = part(key.extra, 0);
            d->ini->edit();
            if (value.trimmed().isEmpty()) {
                // A blank text means no type chosen and becomes null, not an error, unlike other
                // text that is no whole number.
                d->ini->setValue(field, QVariant());
            } else {
                bool ok = false;
                const int n = strictIndex(value, &ok);
                if (!ok) throw VedError(QStringLiteral("«%1»: '%2' не є цілим числом").arg(name, value));
                d->ini->setValue(field, n);
            }
            d->ini->post();
            break;
        }
        case Ctl::Language: {
            auto* combo = static_cast<QComboBox*>(control);
            bool ok = false;
            const int code = strictIndex(value, &ok);
            // A code not in the table chooses nothing; saving then keeps the stored one.
            combo->setCurrentIndex(ok ? combo->findData(code) : -1);
            break;
        }
        }
    }
}

// The strict boxes can be used while the check they tighten is on. Their own tick is not altered,
// so switching the check off and on again brings it back.
void TOptionsForm::UpdateCheckBoxes()
{
    const auto follow = [this](const char* check, const char* strict) {
        auto* c = qobject_cast<QCheckBox*>(d->control(check));
        if (QWidget* s = d->control(strict); c && s) s->setEnabled(c->isChecked());
    };
    follow("cbCodesTest", "cbCodesTestStrict");
    follow("cbAccountsTest", "cbAccountsTestStrict");
}

void TOptionsForm::CreateLists()
{
    // Runs once per form. Later loads, such as the one after KursCreateDefaults, change the
    // dataset, and the trees attached to it stay in place.
    if (d->listsOpen || !D1) return;
    const QString period = QString::number(d->periodKey());
    for (const KeyDef& key : Keys()) {
        if (key.ctl != Ctl::TypeEdit && key.ctl != Ctl::GroupEdit) continue;
        const QString name = QString::fromLatin1(key.control);
        auto* edit = qobject_cast<QLineEdit*>(d->controls.value(name));
        if (!edit) continue;
        // Both calls bind the tree to the dataset field named first in extra, for the period being
        // edited.
        TRyDBComboTreeView* combo =
            key.ctl == Ctl::TypeEdit
                ? D1->AttachTypeComboTree(edit, d->ini, part(key.extra, 0), part(key.extra, 1), period)
                : D1->AttachGroupComboTree(edit, d->ini, part(key.extra, 0), part(key.extra, 1), period);
        // The edit stays hidden behind the tree; the tree alone answers to the name.
        edit->setObjectName(name + QStringLiteral("Hidden"));
        // Kept under the original name, by which OpenTypeList and ComboTree look for it.
        d->combos.insert(name, combo);
    }
    d->lists = new PeriodLists(this, d->settings, d->listBoxes);
    d->listsOpen = true;
}

// --- save -----------------------------------------------------------------------------------

namespace {

// The typed value of one key from its control; OptionValueError when it does not convert.
bool readOptionValue(const QHash<QString, QWidget*>& controls, const data::MemDataSet& ini, const KeyDef& key,
                     const QString& keyText, OptionValue& out)
{
    // A result of false means that there is nothing to write for the key, and the stored value
    // stays as it is. SaveSection leaves such keys out.
    QWidget* control = controls.value(QString::fromLatin1(key.control));
    out.section = StoreSectionOf(key);
    out.key = keyText;
    out.store = key.store;
    const QString caption = QString::fromUtf8(key.caption);
    // The bool return type is formal; the call ends in the exception, so code after a refusal is
    // not reached.
    const auto refuse = [&](const QString& text) -> bool { throw OptionValueError(text, control); };
    // Texts with a character that the database encoding cannot hold are refused by field name
    // instead of being stored altered.
    const auto checkText = [&](const QString& text) {
        const QString bad = db::firstUnrepresentable(text);
        if (!bad.isEmpty()) refuse(db::unrepresentableText(QStringLiteral("«%1»").arg(caption), bad));
        return text;
    };
    switch (key.ctl) {
    case Ctl::Check: out.value = static_cast<QCheckBox*>(control)->isChecked(); return true;
    case Ctl::DayRadio: out.value = static_cast<QRadioButton*>(control)->isChecked(); return true;
    case Ctl::RadioGroup: {
        const auto* group = control->findChild<QButtonGroup*>();
        const int chosen = group ? group->checkedId() : -1;
        if (key.store == Store::Text) {
            // No button chosen counts as the first one, in line with the load, which shows the
            // first for an unknown text.
            out.value = QString::fromUtf8(key.extra).split(QLatin1Char('|')).value(std::max(0, chosen));
            return true;
        }
        // Nothing chosen (a stored value of no item): the stored value stays.
        if (chosen < 0) return false;
        out.value = chosen;
        return true;
    }
    case Ctl::IndexCombo: {
        const int chosen = static_cast<QComboBox*>(control)->currentIndex();
        if (chosen < 0) return false;
        // With IndexAsText the item at position 2 gives the text "2" instead of the number.
        out.value = (key.flags & IndexAsText) ? QVariant(QString::number(chosen)) : QVariant(chosen);
        return true;
    }
    case Ctl::TextCombo:
    case Ctl::EditCombo: out.value = checkText(static_cast<QComboBox*>(control)->currentText()); return true;
    case Ctl::Language: {
        const auto* combo = static_cast<QComboBox*>(control);
        // No language chosen: the stored code stays.
        if (combo->currentIndex() < 0) return false;
        out.value = combo->currentData().toInt();
        return true;
    }
    case Ctl::TypeEdit:
    case Ctl::GroupEdit: {
        const QVariant v = ini.value(part(key.extra, 0));
        // A field left null, as after loading a blank setting, is written as 0.
        out.value = v.isNull() ? 0 : v.toInt();
        return true;
    }
    case Ctl::Memo: {
        QString text = static_cast<QPlainTextEdit*>(control)->toPlainText();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // The lines go into one value, joined by "///": the lines "a" and "b" become "a///b".
        out.value = checkText(text.split(QLatin1Char('\n')).join(QStringLiteral("///")));
        return true;
    }
    case Ctl::Edit:
    case Ctl::Password: break;
    }
    // The kinds with a return are done; Edit and Password remain, and both are line edits, which
    // makes the cast valid. What follows depends on how the value is stored.
    const QString text = static_cast<QLineEdit*>(control)->text();
    switch (key.store) {
    case Store::Integer: {
        bool ok = false;
        // An empty field does not pass as 0: toInt fails on it and the field is refused by name.
        const int n = text.trimmed().toInt(&ok);
        if (!ok) refuse(QStringLiteral("«%1»: '%2' не є вірним цілим числом.").arg(caption, text));
        out.value = n;
        return true;
    }
    case Store::Float: {
        double v = 0;
        const bool number = IniParseFloat(text, v);
        if (key.flags & Percent) {
            // Both ends are allowed, so 0 and 100 pass while -1 and 100.5 are refused, as is text
            // that is no number.
            if (!number || v < 0 || v > 100) refuse(rangeRefusal(caption, kPercentRange));
        } else if (key.flags & Threshold) {
            // Text that is no number is treated as 0, which lies below the least threshold and is
            // refused with the same range message.
            if (!number) v = 0;
            if (v < kLeastThreshold) refuse(rangeRefusal(caption, kThresholdRange));
        } else if (!number) {
            refuse(QStringLiteral("«%1»: '%2' не є вірним числом.").arg(caption, text));
        }
        out.value = v;
        return true;
    }
    case Store::Date: {
        const QDate date = core::ShortDateFromText(text.trimmed());
        if (!date.isValid()) refuse(QStringLiteral("«%1»: '%2' не є вірною датою.").arg(caption, text));
        // The store takes a date with a time, so the day is written as its midnight.
        out.value = QDateTime(date, QTime(0, 0));
        return true;
    }
    case Store::Bool:
    case Store::Text:
    case Store::Lines: out.value = checkText(text); return true;
    }
    return true;
}

} // namespace

// Returns true when nothing was refused and nothing failed; the save button and the question on
// closing both rely on that. A refused value stops the save before the first write. A failed write
// does not undo the others: what did get written is reloaded, announced and marked as saved.
bool TOptionsForm::SaveSection(const QString& section)
{
    if (!users::SettingsWriteAllowed(QStringLiteral("Настройки (період)"))) return false;
    TIniIBQuery* store = D1 ? D1->PeriodIni() : nullptr;
    if (!users::SettingsStoreReady(store)) return false;
    // An empty section name means the whole form, in the order of SectionOrder().
    const QStringList sections = section.isEmpty() ? SectionOrder() : QStringList{section};

    // Every value of the sections read and checked before the first is written.
    QList<users::SettingValue> values;
    try {
        for (const QString& s : sections)
            for (const KeyDef& key : Keys()) {
                if (s != QString::fromUtf8(key.section)) continue;
                OptionValue v;
                if (!readOptionValue(d->controls, *d->ini, key, d->keyOf(key), v)) continue;
                users::SettingValue out;
                out.section = v.section;
                out.key = v.key;
                out.value = v.value;
                // Carries the store type over to the kinds that the writing routine knows; joined
                // lines go as ordinary text.
                switch (v.store) {
                case Store::Bool: out.kind = users::SettingValue::Bool; break;
                case Store::Integer: out.kind = users::SettingValue::Integer; break;
                case Store::Float: out.kind = users::SettingValue::Float; break;
                case Store::Date: out.kind = users::SettingValue::DateTime; break;
                case Store::Text:
                case Store::Lines: out.kind = users::SettingValue::Text; break;
                }
                values << out;
            }
    } catch (const OptionValueError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        if (e.control()) TD1::FocusControl(e.control());
        return false;
    }

    // Has to be set before the write, because the store puts the values under the period it names.
    store->PeriodIdValue = d->periodKey();
    const QStringList failed = users::WriteSettingValues(*store, values);
    QStringList written;
    // Failed keys are taken out here, so the steps below deal with values that reached the store.
    for (const users::SettingValue& v : values)
        if (!failed.contains(v.key)) written << v.key;
    // Reads the settings anew, so d->settings holds what the store gives back and not the typed
    // text. The announcement and ReloadSharedKeys below both read from this list.
    D1->LoadSettings(d->periodKey(), d->myFirmKey(), d->settings, d->userKey());
    // Windows opened before work with what was saved from their next action on.
    core::SavedSettings saved;
    saved.periodKey = d->periodKey();
    for (const QString& name : std::as_const(written))
        if (d->settings.contains(name)) {
            saved.names << name;
            saved.values << d->settings.value(name);
        }
    core::TellSettingsSaved(saved);
    // A key that failed stays marked as changed, so closing the form still asks about it.
    for (const QString& s : sections)
        for (const KeyDef& key : Keys())
            if (s == QString::fromUtf8(key.section) && written.contains(d->keyOf(key)))
                d->unsaved.MarkValueSaved(QString::fromLatin1(key.control));
    // Brings the other pages up to date before the failures are told.
    ReloadSharedKeys(written, section);
    users::TellSettingsNotWritten(failed);
    return failed.isEmpty();
}

// Called with the keys just written, after d->settings has been reloaded. Without it the other
// page would keep the old value on screen, and saving that page would write it back over the new
// one.
void TOptionsForm::ReloadSharedKeys(const QStringList& keys, const QString& savedSection)
{
    // A key two pages show (the master-number keys of the tax invoices and the cash orders)
    // shows what was saved on the other pages too.
    d->loading = true;
    // Until then the loading flag keeps the currency combos from starting a load when a value is
    // set here.
    const auto restore = qScopeGuard([&] { d->loading = false; });
    for (const KeyDef& key : Keys()) {
        // The page just saved already shows its values. After a save of the whole form the name is
        // empty, so it equals no named section.
        if (savedSection == QString::fromUtf8(key.section)) continue;
        const QString name = d->keyOf(key);
        if (!keys.contains(name)) continue;
        QWidget* control = d->controls.value(QString::fromLatin1(key.control));
        const QString value = d->settings.value(name);
        if (auto* check = qobject_cast<QCheckBox*>(control)) check->setChecked(value == QLatin1String("-1"));
        else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable()) combo->setCurrentText(value);
        d->unsaved.MarkValueSaved(QString::fromLatin1(key.control));
    }
}

// --- checks on leaving an edit ------------------------------------------------------------

bool TOptionsForm::CheckFieldExit(QLineEdit* edit)
{
    // True means that the edit may be left. False comes after a message, with the focus back in
    // the field. A missing edit or one that no key names passes.
    if (!edit) return true;
    for (const KeyDef& key : Keys()) {
        if (edit->objectName() != QLatin1String(key.control)) continue;
        double v = 0;
        // The same parser as in readOptionValue, so a number accepted here is read the same way
        // when it is saved.
        const bool number = IniParseFloat(edit->text(), v);
        const QString caption = QString::fromUtf8(key.caption);
        // Left for the question "Записати?": "Так" checks it, named, before anything is written.
        if ((key.flags & (Percent | Threshold)) && d->closing) return true;
        if (key.flags & Percent) {
            if (number && v >= 0 && v <= 100) return true;
            core::messageDlg(rangeRefusal(caption, kPercentRange), core::MsgKind::Error, core::mbOK);
            TD1::FocusControl(edit);
            return false;
        }
        if (key.flags & Threshold) {
            // Text that is no number counts as 0 and is refused, as it would be on saving.
            if ((number ? v : 0) >= kLeastThreshold) return true;
            core::messageDlg(rangeRefusal(caption, kThresholdRange), core::MsgKind::Error, core::mbOK);
            TD1::FocusControl(edit);
            return false;
        }
        if (key.flags & Delta) {
            // A delta is shown as the number it stands for; text that is none stands for 1.
            edit->setText(IniFloatText(number ? v : 1.0));
            return true;
        }
    }
    return true;
}
