/*
 * Lets one user edit interface, colour and mail settings on three pages and writes each page
 * separately to the server's settings store. OpenOptions must come before use: it supplies the
 * settings and the user key that prefixes every stored name, then LoadSettings fills the controls
 * and marks them as saved. Each save checks the write right, gathers its page's values and passes
 * them to writeUserValues, which writes, reads back and announces what was stored. A shared
 * tracker of unsaved changes knows the three savers and the controls, and decides whether the
 * window may close.
 */
#include "users/settings/OptionsUserForm.h"
#include "users/settings/ColorBox.h"
#include "users/settings/SettingsWrite.h"
#include "users/settings/UnsavedSettings.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/SavedSettings.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Codec1251.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The settings object whose write right the pages need.
const QString kUserSettingsCode = QStringLiteral("Настройки (користувач)");
// The interface and colour pages both write under this section; the mail page has its own.
const QString kInterfaceSection = QStringLiteral("Користувач: інтерфейс");
const QString kMailSection = QStringLiteral("Користувач: e-mail");
// These names serve twice: bare, to look a value up in the loaded settings, and with the user's
// prefix in front, as the key that is written. Changing one detaches the values already stored
// under it.
const QString kStartDate = QStringLiteral("Інтерфейс: початкова дата відображення");
const QString kTray = QStringLiteral("Інтерфейс: мінімізація в трей");
const QString kGridKind = QStringLiteral("Інтерфейс: тип таблиць");
const QString kToolbar = QStringLiteral("Інтерфейс: показувати toolbar");
const QString kSubject = QStringLiteral("e-mail: тема email за умовчанням");
const QString kSignature = QStringLiteral("e-mail: підпис email за умовчанням");

// The sixteen colours, a row of background and text each, in the order they are written.
struct ColorRowDef {
    // Captions and setting keys hold Cyrillic and are read with fromUtf8; the box names are plain
    // ASCII object names read with fromLatin1.
    const char* caption;
    const char* backKey;
    const char* backBox;
    // The default has two uses: the value shown when the setting is absent, and the colour that
    // SetStandardColors puts back.
    int backDefault;
    const char* textKey;
    const char* textBox;
    int textDefault;
};

// The order here gives both the rows of the colour page and the order of writing. A new row needs
// nothing more: the page, LoadSettings, SaveColors and the tracking of changes all loop over this
// table.
const ColorRowDef kColorRows[] = {
    {"Таблиця (документи)", "Інтерфейс: фон-колір таблиць", "TableBackCB", -16777211,
     "Інтерфейс: текст-колір таблиць", "TableTextCB", -16777208},
    {"Багаторядкові поля у таблиці", "Інтерфейс: фон-колір таблиць multiline", "MultilineBackCB", 0x00FFF0D1,
     "Інтерфейс: текст-колір таблиць multiline", "MultilineTextCB", -16777208},
    {"Результат швидкого пошуку", "Інтерфейс: фон-колір результату пошуку", "SearchBackCB", 0x00F0CAA6,
     "Інтерфейс: текст-колір результату пошуку", "SearchTextCB", -16777208},
    {"Фільтр по типу", "Інтерфейс: фон-колір фільтру тип", "TypeFilterBackCB", 0x00FAFAFA,
     "Інтерфейс: текст-колір фільтру тип", "TypeFilterTextCB", -16777208},
    {"Фільтр по групі", "Інтерфейс: фон-колір фільтру група", "GroupFilterBackCB", -16777211,
     "Інтерфейс: текст-колір фільтру група", "GroupFilterTextCB", -16777208},
    {"Головне меню програми", "Інтерфейс: фон-колір головне меню", "MainMenuBackCB", 0x00FFF0D1,
     "Інтерфейс: текст-колір головне меню", "MainMenuTextCB", -16777208},
    {"Підлеглі меню", "Інтерфейс: фон-колір меню підлеглих", "SlaveMenuBackCB", 0x00FFF7F2,
     "Інтерфейс: текст-колір меню підлеглих", "SlaveMenuTextCB", -16777208},
    {"Реквізити нашої фірми в документах", "Інтерфейс: фон-колір реквізитів НФ", "MyFirmBackCB", -16777201,
     "Інтерфейс: текст-колір реквізитів НФ", "MyFirmTextCB", -16777187},
};

// The sample rows of the two sample grids.
struct SampleRow {
    const char* number;
    // ISO text, parsed with Qt::ISODate when the sample set is filled.
    const char* date;
    const char* firm;
    const char* code;
    const char* bank;
    const char* mfo;
    const char* account;
    double sum;
};
const SampleRow kSampleRows[] = {
    {"101", "2024-03-01", "ТОВ «Ясен»", "30123456", "АТ «Приватбанк»", "305299", "UA213052990000026007233566001",
     12500.00},
    {"102", "2024-03-04", "ФОП Коваль О. П.", "2345678901", "АТ «Ощадбанк»", "300465", "UA903004650000026001300123456",
     860.50},
    {"103", "2024-03-05", "ПП «Вікно»", "38765432", "АТ «Райффайзен Банк»", "380805", "UA983808050000000026001234567",
     47310.20},
};

} // namespace

struct TOptionsUserForm::Private {
    // A copy made by OpenOptions; the pages are filled from it and each save takes the user key
    // from it.
    core::SettingsList settings;
    QString ident;
    QString prefix;       // the user's key and ">"
    QTabWidget* pages = nullptr;
    QLineEdit* startDate = nullptr;
    QCheckBox* tray = nullptr;
    QComboBox* gridKind = nullptr;
    QCheckBox* toolbar = nullptr;
    QTabWidget* samples = nullptr;
    QLineEdit* subject = nullptr;
    QPlainTextEdit* signature = nullptr;
    QHash<QString, TColorBox*> colors;   // setting -> box
    // One set of rows feeds both sample grids.
    data::MemDataSet* sample = nullptr;
    // One settings list for each grid kind, indexed by the kind itself. The sample panels are
    // given pointers to these elements, so they have to stay at a fixed address while the panels
    // use them.
    core::SettingsList sampleSettings[2];
    // Set by OpenOptions. Until then there is no ident under which the window's state could be
    // saved.
    bool opened = false;
    bool stateSaved = false;
    users::UnsavedSettings unsaved;   // what the pages show against what is stored
};

namespace {
// Identifiers by which the tracker of unsaved changes ties a page's controls to its saver; the
// same texts are the pages' object names.
const QString kInterfacePage = QStringLiteral("InterfaceTS");
const QString kColorPage = QStringLiteral("ColorTS");
const QString kEmailPage = QStringLiteral("EmailTS");
} // namespace

// Builds the pages, the sample grids and the tracking of changes, all without values; those come
// with OpenOptions. The order matters in places: the combo of grid kinds is filled before the
// sample tabs take their captions from it, and controls are registered after they are created.
TOptionsUserForm::TOptionsUserForm(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("OptionsUserForm"));
    setWindowTitle(QStringLiteral("Настройки користувача"));
    auto* layout = new QVBoxLayout(this);
    d->pages = new QTabWidget(this);
    d->pages->setObjectName(QStringLiteral("PCMain"));
    layout->addWidget(d->pages);

    // Puts the help and save buttons under a page. The savers return bool, but a click has no use
    // for it, so callers wrap them in lambdas that drop the result.
    const auto pageButtons = [this](QWidget* page, QVBoxLayout* pageLayout, const QString& saveName,
                                    const std::function<void()>& save) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* help = new QPushButton(QStringLiteral("Довідка"), page);
        help->setObjectName(saveName + QStringLiteral("Help"));
        // D2 is tested at the click, not when the button is made, so a help request without it
        // does nothing.
        connect(help, &QPushButton::clicked, this, [] {
            if (D2) D2->ShowHelpTopic(QStringLiteral("TOptionsUserForm"));
        });
        core::updateHelpControl(help);
        row->addWidget(help);
        auto* saveButton = new QPushButton(QStringLiteral("Записати"), page);
        saveButton->setObjectName(saveName);
        connect(saveButton, &QPushButton::clicked, this, save);
        row->addWidget(saveButton);
        pageLayout->addLayout(row);
    };

    // --- "Інтерфейс" ---
    auto* ui = new QWidget(d->pages);
    ui->setObjectName(QStringLiteral("InterfaceTS"));
    auto* uiLayout = new QVBoxLayout(ui);
    auto* form = new QFormLayout;
    d->startDate = new QLineEdit(ui);
    d->startDate->setObjectName(QStringLiteral("StartDateEdit"));
    d->startDate->setToolTip(QStringLiteral("Списки показують документи від цієї дати; клацніть, щоб вибрати в календарі"));
    // A QLineEdit has no click signal, so the mouse release is caught in eventFilter.
    d->startDate->installEventFilter(this);
    auto* startLabel = new QLabel(QStringLiteral("П&очаткова дата відображення"), ui);
    startLabel->setBuddy(d->startDate);
    form->addRow(startLabel, d->startDate);
    d->tray = new QCheckBox(QStringLiteral("Мінімі&зація в Tray"), ui);
    d->tray->setObjectName(QStringLiteral("TrayCB"));
    form->addRow(d->tray);
    // The box is disabled but still loaded and saved with the page, so saving on a computer
    // without a tray keeps the user's stored choice.
    if (!TVEDMainForm::TrayAvailable()) {
        d->tray->setEnabled(false);
        d->tray->setToolTip(QStringLiteral("Робочий стіл цього комп’ютера не має області сповіщень, тому згорнути "
                                           "програму туди неможливо."));
    }
    d->gridKind = new QComboBox(ui);
    d->gridKind->setObjectName(QStringLiteral("GridKindCB"));
    // The position of an item is the stored value: 0 for the first, 1 for the second. Reordering
    // the items would change the meaning of what users have already saved, and of the sample tabs,
    // which are matched by the same index.
    d->gridKind->addItems({QStringLiteral("Стандартний"), QStringLiteral("Поліпшений")});
    form->addRow(QStringLiteral("Тип таблиць"), d->gridKind);
    d->toolbar = new QCheckBox(QStringLiteral("Показувати кнопки"), ui);
    d->toolbar->setObjectName(QStringLiteral("ToolbarCB"));
    form->addRow(d->toolbar);
    uiLayout->addLayout(form);
    d->samples = new QTabWidget(ui);
    d->samples->setObjectName(QStringLiteral("SamplePC"));
    uiLayout->addWidget(d->samples, 1);
    pageButtons(ui, uiLayout, QStringLiteral("SaveInterfaceBtn"), [this] { SaveInterface(); });
    d->pages->addTab(ui, QStringLiteral("Інтерфейс"));

    // --- "Кольори" ---
    auto* colors = new QWidget(d->pages);
    colors->setObjectName(QStringLiteral("ColorTS"));
    auto* colorsLayout = new QVBoxLayout(colors);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Фон"), colors), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Текст"), colors), 0, 2);
    // Row 0 holds the two column headings.
    int row = 1;
    for (const ColorRowDef& r : kColorRows) {
        grid->addWidget(new QLabel(QString::fromUtf8(r.caption), colors), row, 0);
        // Captures the loop's row and r by reference, which works because it is called within the
        // same pass and never kept.
        const auto box = [&](const char* key, const char* name, int column) {
            auto* b = new TColorBox(colors);
            b->setObjectName(QString::fromLatin1(name));
            b->setToolTip(QString::fromUtf8(r.caption) + (column == 1 ? QStringLiteral(": фон") : QStringLiteral(": текст")));
            grid->addWidget(b, row, column);
            // LoadSettings and SaveColors find the box by this same key and use it without a null
            // test, so every key of the table must be entered here.
            d->colors.insert(QString::fromUtf8(key), b);
        };
        box(r.backKey, r.backBox, 1);
        box(r.textKey, r.textBox, 2);
        ++row;
    }
    grid->setColumnStretch(3, 1);
    colorsLayout->addLayout(grid);
    auto* standard = new QPushButton(QStringLiteral("Стандартні кольори"), colors);
    standard->setObjectName(QStringLiteral("StandardColorsBtn"));
    standard->setToolTip(QStringLiteral("Встановити кольори за умовчанням"));
    connect(standard, &QPushButton::clicked, this, [this] { SetStandardColors(); });
    colorsLayout->addWidget(standard, 0, Qt::AlignLeft);
    colorsLayout->addStretch(1);
    pageButtons(colors, colorsLayout, QStringLiteral("SaveColorBtn"), [this] { SaveColors(); });
    d->pages->addTab(colors, QStringLiteral("Кольори"));

    // --- "e-mail" ---
    auto* mail = new QWidget(d->pages);
    mail->setObjectName(QStringLiteral("EmailTS"));
    auto* mailLayout = new QVBoxLayout(mail);
    auto* mailForm = new QFormLayout;
    d->subject = new QLineEdit(mail);
    d->subject->setObjectName(QStringLiteral("SubjectEdit"));
    mailForm->addRow(QStringLiteral("Тема"), d->subject);
    d->signature = new QPlainTextEdit(mail);
    d->signature->setObjectName(QStringLiteral("SignatureMemo"));
    mailForm->addRow(QStringLiteral("Підпис"), d->signature);
    mailLayout->addLayout(mailForm, 1);
    pageButtons(mail, mailLayout, QStringLiteral("SaveEmailBtn"), [this] { SaveEmail(); });
    d->pages->addTab(mail, QStringLiteral("e-mail"));

    // The two sample grids over a few payment rows.
    d->sample = new data::MemDataSet(this);
    d->sample->setObjectName(QStringLiteral("SampleCDS"));
    // The order of the fields is also the order of the grid columns; the starting widths and the
    // measured texts further down follow it by position.
    d->sample->setFieldDefs({{QStringLiteral("DraftFieldNumber"), data::FieldKind::String, 20, QStringLiteral("Номер")},
                             {QStringLiteral("DraftFieldDate"), data::FieldKind::Date, 0, QStringLiteral("Дата")},
                             {QStringLiteral("DraftFieldSender"), data::FieldKind::String, 100, QStringLiteral("Фірма")},
                             {QStringLiteral("DraftFieldSenderCode"), data::FieldKind::String, 20, QStringLiteral("Код")},
                             {QStringLiteral("DraftFieldSenderBank"), data::FieldKind::String, 100, QStringLiteral("Банк")},
                             {QStringLiteral("DraftFieldSenderBankCode"), data::FieldKind::String, 10,
                              QStringLiteral("МФО")},
                             {QStringLiteral("DraftFieldDEBET"), data::FieldKind::String, 40, QStringLiteral("Р/Р")},
                             {QStringLiteral("DraftFieldSum"), data::FieldKind::Float, 0, QStringLiteral("Сума")}});
    // Sums with their kopecks, dates and flags as every list shows them.
    TClientDS::ApplyFieldFormats(*d->sample);
    d->sample->createDataSet();
    for (const SampleRow& r : kSampleRows) {
        d->sample->append();
        d->sample->setValue(QStringLiteral("DraftFieldNumber"), QString::fromUtf8(r.number));
        d->sample->setValue(QStringLiteral("DraftFieldDate"), QDate::fromString(QString::fromLatin1(r.date), Qt::ISODate));
        d->sample->setValue(QStringLiteral("DraftFieldSender"), QString::fromUtf8(r.firm));
        d->sample->setValue(QStringLiteral("DraftFieldSenderCode"), QString::fromLatin1(r.code));
        d->sample->setValue(QStringLiteral("DraftFieldSenderBank"), QString::fromUtf8(r.bank));
        d->sample->setValue(QStringLiteral("DraftFieldSenderBankCode"), QString::fromLatin1(r.mfo));
        d->sample->setValue(QStringLiteral("DraftFieldDEBET"), QString::fromLatin1(r.account));
        d->sample->setValue(QStringLiteral("DraftFieldSum"), r.sum);
        d->sample->post();
    }
    // After the appends the current row is the last one; the samples start from the top.
    d->sample->first();
    // Names and captions are taken from the field definitions, so a changed field needs no second
    // list, though its width does.
    TOpenArray sampleFields, sampleCaptions;
    for (const data::FieldDef& f : d->sample->fieldDefs()) {
        sampleFields << f.name;
        sampleCaptions << f.label;
    }
    // The sample's texts show whole: each column at least as wide as its longest text.
    TIntArr sampleWidths{60, 80, 150, 80, 150, 60, 200, 90};
    // Measured with the window's own font as it is at construction.
    const QFontMetrics metrics(font());
    for (const SampleRow& r : kSampleRows) {
        // Seven texts for eight columns. The date is an empty string, which measures 0 + 16 and so
        // leaves its width of 80 alone; the sum, in the last column, is not measured and keeps 90.
        const QString texts[] = {QString::fromUtf8(r.number), QString(),
                                 QString::fromUtf8(r.firm),   QString::fromLatin1(r.code),
                                 QString::fromUtf8(r.bank),   QString::fromLatin1(r.mfo),
                                 QString::fromLatin1(r.account)};
        for (int i = 0; i < int(std::size(texts)); ++i)
            sampleWidths[i] = qMax(sampleWidths[i], metrics.horizontalAdvance(texts[i]) + 16);
    }
    // Each panel gets its own settings list with the grid kind already set, before SetupListGrid
    // receives it, so the two samples can differ whatever the user's own setting is.
    for (int kind = 0; kind < 2; ++kind) {
        auto* host = new QWidget(d->samples);
        host->setObjectName(QStringLiteral("SampleTS%1").arg(kind));
        d->sampleSettings[kind].setValue(kGridKind, QString::number(kind));
        auto* panel = new TDocListGridForm(host);
        panel->setObjectName(QStringLiteral("SamplePanel%1").arg(kind));
        panel->SetupListGrid(host, sampleFields, sampleCaptions, sampleWidths, nullptr, d->sample, nullptr, nullptr,
                             QStringLiteral("SAMPLE"),
                             QString(), QString(), false, QString(), false, &d->sampleSettings[kind]);
        d->samples->addTab(host, QStringLiteral("Приклад: ") + d->gridKind->itemText(kind));
    }
    // Connected once the sample tabs exist, because the slot works on them.
    connect(d->gridKind, &QComboBox::currentIndexChanged, this, [this](int kind) { ShowGridSample(kind); });
    // The savers are handed over with their bool result, so the tracker can learn whether a page
    // was really written.
    d->unsaved.AddPage(kInterfacePage, [this] { return SaveInterface(); });
    d->unsaved.AddPage(kColorPage, [this] { return SaveColors(); });
    d->unsaved.AddPage(kEmailPage, [this] { return SaveEmail(); });
    // These are the controls whose values SaveInterface writes. A control added to the page has to
    // be added here too, or its changes will not count as unsaved.
    for (QWidget* control : {static_cast<QWidget*>(d->startDate), static_cast<QWidget*>(d->tray),
                             static_cast<QWidget*>(d->gridKind), static_cast<QWidget*>(d->toolbar)})
        d->unsaved.AddControl(kInterfacePage, control);
    for (const ColorRowDef& r : kColorRows)
        for (const char* key : {r.backKey, r.textKey}) d->unsaved.AddControl(kColorPage, d->colors.value(QString::fromUtf8(key)));
    d->unsaved.AddControl(kEmailPage, d->subject);
    d->unsaved.AddControl(kEmailPage, d->signature);
    d->pages->setCurrentIndex(0);
    InstallEscape();
    resize(640, 520);
}

// The state is saved here, while the pages and the private data still exist.
TOptionsUserForm::~TOptionsUserForm() { SaveState(); }

const core::SettingsList& TOptionsUserForm::Settings() const { return d->settings; }
// Gives null for a setting that has no colour box.
TColorBox* TOptionsUserForm::ColorBox(const QString& setting) const { return d->colors.value(setting); }

// The prefix and settings must be in place before LoadSettings and any save. The flag is raised
// after the state is restored, so SaveState has nothing to do for a window that was never opened.
void TOptionsUserForm::OpenOptions(const QString& ident, const QString& caption, const core::SettingsList& settings)
{
    d->settings = settings;
    d->ident = ident;
    setWindowTitle(caption);
    // With the user key 12 the prefix is "12>", and the grid kind is written under "12>Інтерфейс:
    // тип таблиць".
    d->prefix = settings.value(QStringLiteral("U_KEY_ID")) + QLatin1Char('>');
    if (D1) D1->RestoreFormState(ident, {this, d->pages});
    d->opened = true;
    LoadSettings();
}

// Fills every page from the settings copy, replacing whatever was typed. It ends by taking the
// shown values as the saved ones; a control filled after that point would look like a change by
// the user.
void TOptionsUserForm::LoadSettings()
{
    for (const ColorRowDef& r : kColorRows) {
        for (const auto& [key, def] : {std::pair{r.backKey, r.backDefault}, std::pair{r.textKey, r.textDefault}}) {
            TColorBox* box = d->colors.value(QString::fromUtf8(key));
            // The default is set in the box as well as used as the fallback, since
            // SetStandardColors asks the box for it.
            box->SetDefaultValue(def);
            box->SetValue(TD1::GetSettingInt(&d->settings, QString::fromUtf8(key), def));
        }
    }
    // The zero date stands for no start date: an empty edit.
    const QDate start = core::ShortDateFromText(d->settings.value(kStartDate));
    // A stored text that is not recognised as a date is shown as it stands, so the user can see
    // and correct it; SaveInterface refuses it until then unless it is blank.
    d->startDate->setText(start.isValid() ? core::ShownDateText(start) : d->settings.value(kStartDate));
    d->tray->setChecked(d->settings.isTrue(kTray));
    d->toolbar->setChecked(d->settings.isTrue(kToolbar));
    // A user without this setting gets kind 1. Any value but 0 also selects item 1, so a stored 5
    // cannot leave the combo without a selection.
    const int kind = TD1::GetSettingInt(&d->settings, kGridKind, 1);
    d->gridKind->setCurrentIndex(kind == 0 ? 0 : 1);
    d->subject->setText(d->settings.value(kSubject));
    QString signature = TD2::DefaultEmailSignature(d->settings);
    // The editor works with single line feeds, so the pairs are reduced before the text is set.
    signature.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    d->signature->setPlainText(signature);
    // Called directly because the combo signals just a change of index: it starts at 0, and a
    // stored 0 would otherwise leave both sample tabs visible.
    ShowGridSample(d->gridKind->currentIndex());
    d->unsaved.MarkSaved();
}

// Shows the sample of the given kind and hides the other. An index of -1, which a combo gives when
// nothing is selected, hides both and leaves the current tab alone.
void TOptionsUserForm::ShowGridSample(int kind)
{
    for (int i = 0; i < d->samples->count(); ++i) d->samples->setTabVisible(i, i == kind);
    if (kind >= 0 && kind < d->samples->count()) d->samples->setCurrentIndex(kind);
}

// Changes the boxes on the page; nothing is stored until the colours are saved.
void TOptionsUserForm::SetStandardColors()
{
    for (TColorBox* box : std::as_const(d->colors)) box->SetValue(box->DefaultValue());
}

namespace {

// A missing or non-numeric key gives 0, which writeUserValues treats as no user to announce.
int userKeyOf(const core::SettingsList& settings) { return settings.value(QStringLiteral("U_KEY_ID")).toInt(); }

// The common last step of the three savers. It writes the values, reads the user's settings back,
// passes on those that were stored and reports those that were not. A partial failure returns
// false, so the page stays marked as unsaved although some of its values were written and
// announced.
bool writeUserValues(int userKey, const QList<users::SettingValue>& values)
{
    TIniIBQuery* store = D1 ? D1->ServerIni() : nullptr;
    // Without D1 the store is null, and this check has to turn it away: the lines below use both
    // the store and D1 without testing them again.
    if (!users::SettingsStoreReady(store)) return false;
    store->PeriodIdValue = 0;
    const QStringList failed = users::WriteSettingValues(*store, values);
    // The user's windows already open work with what was written, as read back from the store.
    core::SettingsList stored;
    D1->LoadUserInterfaceSettings(userKey, stored);
    core::SavedSettings saved;
    saved.userKey = userKey;
    for (const users::SettingValue& v : values) {
        // Failures and the settings read back are matched by the bare name, without the user's
        // prefix; the key stands in when a value has no name.
        const QString name = v.name.isEmpty() ? v.key : v.name;
        // A value that failed, or that did not come back from the store, is not announced, so open
        // windows keep what they had.
        if (failed.contains(name) || !stored.contains(name)) continue;
        // Names and values are parallel lists and must grow together.
        saved.names << name;
        saved.values << stored.value(name);
    }
    if (userKey > 0) core::TellSettingsSaved(saved);
    // Called on success too, with an empty list.
    users::TellSettingsNotWritten(failed);
    // An empty list of failures is the sole sign of full success.
    return failed.isEmpty();
}

} // namespace

// Returns true when all four values were written, and then marks the page as saved. Every earlier
// exit leaves the page as typed, with its changes still unsaved.
bool TOptionsUserForm::SaveInterface()
{
    if (!users::SettingsWriteAllowed(kUserSettingsCode)) return false;
    // The date first: a text that is no date writes nothing of the page.
    const QString text = d->startDate->text().trimmed();
    // A blank edit becomes the zero date, the stored form of no start date, and goes through the
    // same validity test as a typed one.
    QDate start = text.isEmpty() ? core::ZeroDate() : core::ShortDateFromText(text);
    if (!start.isValid()) {
        core::messageDlg(QStringLiteral("'%1' не є вірною датою та часом").arg(d->startDate->text()),
                         core::MsgKind::Error, core::mbOK);
        TD1::FocusControl(d->startDate);
        return false;
    }
    // The key carries the user's prefix for the store; the bare name goes along so that
    // writeUserValues can match the value with the settings it reads back.
    const auto value = [&](const QString& name, users::SettingValue::Kind kind, const QVariant& v) {
        return users::SettingValue{kInterfaceSection, d->prefix + name, kind, v, name};
    };
    const bool written =
        writeUserValues(userKeyOf(d->settings),
                        {value(kStartDate, users::SettingValue::DateTime, QDateTime(start, QTime(0, 0))),
                         value(kTray, users::SettingValue::Bool, d->tray->isChecked()),
                         value(kGridKind, users::SettingValue::Integer, d->gridKind->currentIndex()),
                         value(kToolbar, users::SettingValue::Bool, d->toolbar->isChecked())});
    if (written) d->unsaved.MarkPageSaved(kInterfacePage);
    return written;
}

// Writes all sixteen colours, including those equal to their defaults, so after a save the user
// has explicit values and a later change of the defaults in the table will not reach them.
bool TOptionsUserForm::SaveColors()
{
    if (!users::SettingsWriteAllowed(kUserSettingsCode)) return false;
    QList<users::SettingValue> values;
    for (const ColorRowDef& r : kColorRows)
        for (const char* key : {r.backKey, r.textKey}) {
            const QString name = QString::fromUtf8(key);
            values << users::SettingValue{kInterfaceSection, d->prefix + name, users::SettingValue::Integer,
                                          d->colors.value(name)->Value(), name};
        }
    const bool written = writeUserValues(userKeyOf(d->settings), values);
    if (written) d->unsaved.MarkPageSaved(kColorPage);
    return written;
}

// Checks both texts before writing either, so an unsuitable signature does not leave a new subject
// stored alone.
bool TOptionsUserForm::SaveEmail()
{
    if (!users::SettingsWriteAllowed(kUserSettingsCode)) return false;
    QString signature = d->signature->toPlainText();
    signature.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The signature is stored as one line with "///" for each line break: "A", a break and "B"
    // become "A///B". The pairs are reduced first, otherwise a carriage return would remain before
    // each mark.
    signature.replace(QLatin1Char('\n'), QStringLiteral("///"));
    // A character the database cannot hold is told before anything is written.
    for (const auto& [text, control, caption] :
         {std::tuple{d->subject->text(), static_cast<QWidget*>(d->subject), QStringLiteral("Тема")},
          std::tuple{signature, static_cast<QWidget*>(d->signature), QStringLiteral("Підпис")}}) {
        // Returns an empty text when everything can be stored. The signature is tested in the form
        // in which it will be written.
        const QString bad = db::firstUnrepresentable(text);
        if (bad.isEmpty()) continue;
        core::messageDlg(db::unrepresentableText(QStringLiteral("«%1»").arg(caption), bad), core::MsgKind::Error,
                         core::mbOK);
        TD1::FocusControl(control);
        return false;
    }
    const bool written = writeUserValues(
        userKeyOf(d->settings),
        {{kMailSection, d->prefix + kSubject, users::SettingValue::Text, d->subject->text(), kSubject},
         {kMailSection, d->prefix + kSignature, users::SettingValue::Text, signature, kSignature}});
    if (written) d->unsaved.MarkPageSaved(kEmailPage);
    return written;
}

// The event is passed on after the calendar is handled, so the edit still gets its own mouse
// release.
bool TOptionsUserForm::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the start date opens the calendar.
    if (watched == d->startDate && event->type() == QEvent::MouseButtonRelease && D1) D1->PickDateIntoControl(d->startDate);
    return QWidget::eventFilter(watched, event);
}

// Saves the window's state at most once, and not for a window that was never opened. The flag is
// set before the attempt, so a failed save is not tried again.
void TOptionsUserForm::SaveState()
{
    if (d->stateSaved || !d->opened || !D1) return;
    d->stateSaved = true;
    // The destructor calls this, and an exception leaving a destructor ends the program.
    try {
        D1->SaveFormState(d->ident, {this, d->pages});
    } catch (const std::exception&) {
        // The window goes either way.
    }
}

// Asks the same question as closeEvent, so the answer does not depend on how the closing began.
bool TOptionsUserForm::MayCloseWithOthers() { return d->unsaved.MayClose(); }

void TOptionsUserForm::closeEvent(QCloseEvent* event)
{
    // What was typed and not written is asked about, however the window is closed.
    if (!d->unsaved.MayClose()) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Esc stops here: passing it to QWidget would let it travel on to the parent window. The test
// reads the event again because the local copy was handed to CloseFormOnEscape.
void TOptionsUserForm::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    TD1::CloseFormOnEscape(this, key, event->modifiers());
    if (event->key() != Qt::Key_Escape) QWidget::keyPressEvent(event);
}

void TOptionsUserForm::InstallEscape()
{
    // Esc closes the window whichever of its controls has the focus, as the form's own key
    // handler did before any control saw the key.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Limits the shortcut to the time when the focus is in this window or one of its children, so
    // Esc pressed in another window does not close this one.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // A named variable rather than the constant, as in keyPressEvent; the modifiers are none
        // because the shortcut is for plain Esc.
        int key = Qt::Key_Escape;
        TD1::CloseFormOnEscape(this, key, Qt::NoModifier);
    });
}
