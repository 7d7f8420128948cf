/*
 * Builds a tabbed window for the settings of this computer and moves their values between the
 * controls, the database profile and the registry. The constructor makes empty pages and registers
 * each page's controls and save function with the unsaved-changes tracker. OpenOptions must
 * follow: it copies the caller's settings list, restores the window state and fills the controls,
 * which then count as saved. Each page is written by its own save method, which checks the write
 * right, writes the profile and marks that page saved only on success. Closing asks the tracker
 * first, and the destructor stores the window state.
 */
#include "users/settings/OptionsLocalForm.h"
#include "users/settings/SettingsWrite.h"
#include "users/settings/UnsavedSettings.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Scrambler.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/cad/Cad.h"
#include "platform/office/TKExcel.h"
#include "platform/office/TKWord.h"
#include "platform/settings/CommonFolders.h"
#include "platform/settings/RegistryStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The settings object whose write right the pages need.
const QString kLocalSettingsCode = QStringLiteral("Настройки (локальні)");
// The section names under which the save methods write to the profile: kDatabase, kFolders,
// kPrograms and kCad. The keys inside the sections are the constants that follow, or literals
// built in the methods.
const QString kDatabase = QStringLiteral("База даних");
const QString kFolders = QStringLiteral("Локальні каталоги");
const QString kPrograms = QStringLiteral("Програми комп’ютера");
const QString kCad = QStringLiteral("Настройки Cad");
// From here on, the names serve twice: LoadSettings looks them up in the settings list, and the
// save methods write under the same text. Changing one changes the stored key, so values already
// saved under the old text would no longer be found.
const QString kChooseDatabase = QStringLiteral("База даних: вибір бази");
const QString kLogin = QStringLiteral("Сервер Interbase: логін");
const QString kPassword = QStringLiteral("Сервер Interbase: пароль");
const QString kPath = QStringLiteral("Сервер Interbase: шлях");
const QString kServer = QStringLiteral("Сервер Interbase: назва");
const QString kPort = QStringLiteral("Сервер Interbase: порт");
const QString kQuickLoad = QStringLiteral("База даних: швидка загрузка");
const QString kAnimation = QStringLiteral("Інтерфейс: анімація меню");
const QString kNewVersions = QStringLiteral("Каталоги: нові версії програми");
const QString kTempFiles = QStringLiteral("Каталоги: тимчасові файли");
const QString kExportMethod = QStringLiteral("Cad: Export Method");
const QString kBmpPlot = QStringLiteral("Cad: BMP Plot Config");
const QString kPdfPlot = QStringLiteral("Cad: Adobe PDF Plot Config");
// Written by SaveDatabase when the port field does not read as a whole number, an empty field
// included.
constexpr int kDefaultPort = 3055;

// VedError carries its message as a QString, so it is taken directly; for other exceptions what()
// is decoded as UTF-8, which keeps non-Latin text readable in the message boxes.
QString errorText(const std::exception& e)
{
    if (const auto* v = dynamic_cast<const VedError*>(&e)) return v->text();
    return QString::fromUtf8(e.what());
}

} // namespace

// The form's state: its copy of the settings, pointers to controls that Qt's parent ownership
// deletes, and the flags that decide whether the window state may be stored.
struct TOptionsLocalForm::Private {
    // A copy taken in OpenOptions. The save methods write to the profile and the registry and do
    // not change this list.
    core::SettingsList settings;
    // The key under which the window state is restored in OpenOptions and stored in SaveState;
    // both must use the same one.
    QString ident;
    QTabWidget* pages = nullptr;
    QLabel* activeBase = nullptr;
    QLineEdit* newVersions = nullptr;
    QLineEdit* tempFolder = nullptr;
    QString tempStored;   // the setting as read: the folder under which the files go
    QString tempShown;    // what the edit showed for it: the user's own folder there
    QCheckBox* chooseDatabase = nullptr;
    QLineEdit* login = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* path = nullptr;
    QLineEdit* server = nullptr;
    QLineEdit* port = nullptr;
    QCheckBox* quickLoad = nullptr;
    QCheckBox* animation = nullptr;
    QPushButton* firewall = nullptr;
    QComboBox* cadVersion = nullptr;
    QGroupBox* exportMethod = nullptr;
    // The button ids are 1 and 2, the same numbers that are stored as the export method, so no
    // mapping is needed on load or save.
    QButtonGroup* exportButtons = nullptr;
    QComboBox* bmpPlot = nullptr;
    QComboBox* pdfPlot = nullptr;
    QComboBox* wordVersion = nullptr;
    QComboBox* excelVersion = nullptr;
    // Set once OpenOptions has restored the window state. Until then SaveState does nothing, so a
    // form built but not opened cannot overwrite the stored state with its initial size.
    bool opened = false;
    // Makes SaveState act at most once, whoever calls it before the destructor does.
    bool stateSaved = false;
    users::UnsavedSettings unsaved;   // what the pages show against what is stored
};

// Only builds and wires the controls; no setting is read here. The lists of installed programs are
// filled now, because LoadSettings can select only names that are already in them.
TOptionsLocalForm::TOptionsLocalForm(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("OptionsLocalForm"));
    setWindowTitle(QStringLiteral("Локальні настройки"));
    auto* layout = new QVBoxLayout(this);
    d->activeBase = new QLabel(this);
    d->activeBase->setObjectName(QStringLiteral("ActiveBaseLabel"));
    layout->addWidget(d->activeBase);
    d->pages = new QTabWidget(this);
    d->pages->setObjectName(QStringLiteral("PCMain"));
    layout->addWidget(d->pages, 1);

    // Makes one tab: a form layout on top, a stretch, and a bottom row with the help and save
    // buttons. It returns the page, as parent for the controls, and the form layout for their
    // rows. The save given here returns nothing, since a button click has no use for the result;
    // the tracker gets a separate function that returns it.
    const auto page = [this](const char* name, const QString& title, const QString& saveName,
                             const std::function<void()>& save) {
        auto* p = new QWidget(d->pages);
        p->setObjectName(QString::fromLatin1(name));
        auto* v = new QVBoxLayout(p);
        auto* form = new QFormLayout;
        v->addLayout(form);
        v->addStretch(1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* help = new QPushButton(QStringLiteral("Довідка"), p);
        help->setObjectName(saveName + QStringLiteral("Help"));
        // D2 is tested at the click and not while the page is built, so the button does nothing if
        // the object is absent at that moment.
        connect(help, &QPushButton::clicked, this, [] {
            if (D2) D2->ShowHelpTopic(QStringLiteral("TOptionsLocalForm"));
        });
        core::updateHelpControl(help);
        row->addWidget(help);
        auto* saveButton = new QPushButton(QStringLiteral("Записати"), p);
        saveButton->setObjectName(saveName);
        connect(saveButton, &QPushButton::clicked, this, save);
        row->addWidget(saveButton);
        v->addLayout(row);
        d->pages->addTab(p, title);
        return std::pair{p, form};
    };
    const auto edit = [](QWidget* parent, const char* name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    const auto check = [](QWidget* parent, const char* name, const QString& caption) {
        auto* c = new QCheckBox(caption, parent);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };

    // --- "Каталоги" ---
    auto [folders, foldersForm] = page("FoldersTS", QStringLiteral("Каталоги"), QStringLiteral("SaveFoldersBtn"),
                                       [this] { SaveFolders(); });
    d->newVersions = edit(folders, "NewVersionsEdit");
    foldersForm->addRow(QStringLiteral("Каталог нових версій"), d->newVersions);
    d->tempFolder = edit(folders, "TempFolderEdit");
    // A double click goes to the line edit and not to the form, so the form watches the edit and
    // opens the folder choice from eventFilter. The path edit is watched in the same way.
    d->tempFolder->installEventFilter(this);
    foldersForm->addRow(QStringLiteral("Каталог тимчасових файлів"), d->tempFolder);

    // --- "База даних" ---
    auto [database, databaseForm] = page("DatabaseTS", QStringLiteral("База даних"), QStringLiteral("SaveDatabaseBtn"),
                                         [this] { SaveDatabase(); });
    d->chooseDatabase = check(database, "ChooseDatabaseCB", QStringLiteral("Показувати діалог вибору бази даних"));
    databaseForm->addRow(d->chooseDatabase);
    d->login = edit(database, "LoginEdit");
    databaseForm->addRow(QStringLiteral("Логін"), d->login);
    d->password = edit(database, "PasswordEdit");
    d->password->setEchoMode(QLineEdit::Password);
    databaseForm->addRow(QStringLiteral("Пароль"), d->password);
    d->path = edit(database, "PathEdit");
    d->path->setToolTip(QStringLiteral("Файл бази даних або його псевдонім на сервері; двічі клацніть, щоб вибрати файл"));
    d->path->installEventFilter(this);
    databaseForm->addRow(QStringLiteral("Шлях до бази даних"), d->path);
    d->server = edit(database, "ServerNameEdit");
    auto* serverLabel = new QLabel(QStringLiteral("Назва серверу в &мережі  (ім’я комп’ютера)"), database);
    // A form layout sets the buddy itself only when it is given the label as text. This label is
    // made by hand, so without this line the mnemonic marked by & would not move the focus to the
    // edit.
    serverLabel->setBuddy(d->server);
    databaseForm->addRow(serverLabel, d->server);
    d->port = edit(database, "PortEdit");
    databaseForm->addRow(QStringLiteral("Порт"), d->port);
    d->quickLoad = check(database, "QuickLoadCB", QStringLiteral("Швидка загрузка даних"));
    databaseForm->addRow(d->quickLoad);
    d->animation = check(database, "MenuAnimationCB", QStringLiteral("Плавне розкриття меню"));
    d->animation->setToolTip(QStringLiteral("Групи меню розкриваються плавно; без позначки - одразу"));
    databaseForm->addRow(d->animation);
    d->firewall = new QPushButton(QStringLiteral("Додати дозвіл у Windows Firewall"), database);
    d->firewall->setObjectName(QStringLiteral("FirewallBtn"));
    d->firewall->setEnabled(false);
    d->firewall->setToolTip(QStringLiteral("На цій системі порт сервера бази даних (3055, якщо його не змінено) відкриває "
                                           "у мережевому екрані комп’ютера його адміністратор."));
    databaseForm->addRow(d->firewall);

    // --- "Програма CAD" ---
    auto [cad, cadForm] = page("CadTS", QStringLiteral("Програма CAD"), QStringLiteral("SaveCadBtn"), [this] { SaveCad(); });
    d->cadVersion = new QComboBox(cad);
    d->cadVersion->setObjectName(QStringLiteral("CadVersionCB"));
    QStringList engines;
    TCad::ListInstalledEngines(engines);
    d->cadVersion->addItems(engines);
    if (engines.isEmpty()) d->cadVersion->setToolTip(QStringLiteral("На цьому комп’ютері немає підключеної програми CAD"));
    cadForm->addRow(QStringLiteral("Активна версія програми"), d->cadVersion);
    d->exportMethod = new QGroupBox(QStringLiteral("Метод за умовчанням"), cad);
    d->exportMethod->setObjectName(QStringLiteral("ExportMethodRG"));
    auto* methods = new QVBoxLayout(d->exportMethod);
    d->exportButtons = new QButtonGroup(d->exportMethod);
    // Counting starts at 1 because the id is the stored value: the first button becomes
    // ExportMethod1 with id 1, the second ExportMethod2 with id 2. Reordering the items would
    // change the meaning of settings already stored.
    int id = 1;
    for (const QString& item : {QStringLiteral("DWG -> BMP -> DOC (MS Word)"), QStringLiteral("DWG -> PS -> PDF (Adobe Acrobat)")}) {
        auto* radio = new QRadioButton(item, d->exportMethod);
        radio->setObjectName(QStringLiteral("ExportMethod%1").arg(id));
        d->exportButtons->addButton(radio, id++);
        methods->addWidget(radio);
    }
    cadForm->addRow(d->exportMethod);
    d->bmpPlot = new QComboBox(cad);
    d->bmpPlot->setObjectName(QStringLiteral("BmpPlotCB"));
    // Editable, so that a plot configuration missing from the list can be typed, and so that
    // LoadSettings can show a stored name that matches no item; setCurrentText on a fixed list
    // would ignore such a name.
    d->bmpPlot->setEditable(true);
    d->bmpPlot->addItem(QStringLiteral("MS-Windows BMP (Uncompressed DIB).pc3"));
    cadForm->addRow(QStringLiteral("BMP"), d->bmpPlot);
    d->pdfPlot = new QComboBox(cad);
    d->pdfPlot->setObjectName(QStringLiteral("PdfPlotCB"));
    d->pdfPlot->setEditable(true);
    d->pdfPlot->addItem(QStringLiteral("Adobe PDF.pc3"));
    cadForm->addRow(QStringLiteral("Adobe PDF"), d->pdfPlot);

    // --- "Програми офісу" ---
    auto [office, officeForm] = page("OfficeTS", QStringLiteral("Програми офісу"), QStringLiteral("SaveOfficeBtn"),
                                     [this] { SaveOffice(); });
    QStringList versions;
    d->wordVersion = new QComboBox(office);
    d->wordVersion->setObjectName(QStringLiteral("WordVersionCB"));
    office::TKWord::ListInstalledVersions(versions);
    d->wordVersion->addItems(versions);
    officeForm->addRow(QStringLiteral("Microsoft Word: активна версія програми"), d->wordVersion);
    d->excelVersion = new QComboBox(office);
    d->excelVersion->setObjectName(QStringLiteral("ExcelVersionCB"));
    office::TKExcel::ListInstalledVersions(versions);
    d->excelVersion->addItems(versions);
    officeForm->addRow(QStringLiteral("Microsoft Excel: активна версія програми"), d->excelVersion);

    // Each page's values and the save of its "Записати".
    const auto track = [this](const char* page, std::function<bool()> save, std::initializer_list<QWidget*> controls) {
        const QString name = QString::fromLatin1(page);
        d->unsaved.AddPage(name, std::move(save));
        for (QWidget* control : controls) d->unsaved.AddControl(name, control);
    };
    track("FoldersTS", [this] { return SaveFolders(); }, {d->newVersions, d->tempFolder});
    track("DatabaseTS", [this] { return SaveDatabase(); },
          {d->chooseDatabase, d->login, d->password, d->path, d->server, d->port, d->quickLoad, d->animation});
    // The group box stands for both of its radio buttons, which are not registered one by one.
    track("CadTS", [this] { return SaveCad(); }, {d->cadVersion, d->exportMethod, d->bmpPlot, d->pdfPlot});
    track("OfficeTS", [this] { return SaveOffice(); }, {d->wordVersion, d->excelVersion});
    d->pages->setCurrentIndex(0);
    InstallEscape();
    resize(600, 440);
}

// The state is stored here because the child widgets still exist in this body; QWidget's
// destructor deletes them afterwards.
TOptionsLocalForm::~TOptionsLocalForm() { SaveState(); }

// Refers to the form's own copy, so the reference is good only while the form lives, and a later
// OpenOptions replaces its contents.
const core::SettingsList& TOptionsLocalForm::Settings() const { return d->settings; }

// The list is copied before LoadSettings reads it. The opened flag is set after the restore, so if
// the restore throws, the destructor does not store a half-restored state. Loading comes last, so
// the controls end up with the stored values and are marked saved in that condition.
void TOptionsLocalForm::OpenOptions(const QString& ident, const QString& caption, const core::SettingsList& settings)
{
    d->settings = settings;
    d->ident = ident;
    setWindowTitle(caption);
    if (D1) D1->RestoreFormState(ident, {this});
    d->opened = true;
    LoadSettings();
}

// Most values come from the settings list; the chosen CAD, Word and Excel versions are read
// straight from the profile. Without D1 or a profile the form still fills, with an empty base name
// and the fallback versions.
void TOptionsLocalForm::LoadSettings()
{
    const core::SettingsList& s = d->settings;
    d->activeBase->setText(QStringLiteral("Активна база: ") + (D1 ? D1->CurrentProfileName() : QString()));
    d->newVersions->setText(s.value(kNewVersions));
    // The setting names the folder under which the files go; shown is the folder of the user's
    // own where they go, inside it.
    d->tempStored = s.value(kTempFiles);
    // Kept next to the stored value so that StoredTempFolder can tell an untouched field from an
    // edited one by comparing texts.
    d->tempShown = ShownTempFolder(d->tempStored);
    d->tempFolder->setText(d->tempShown);
    d->tempFolder->setToolTip(QStringLiteral("Тут програма робить свої тимчасові файли (заповнені шаблони, витягнуті й "
                                             "надруковані копії): у папці «%1», лише для Вас, усередині вибраного "
                                             "каталогу.\nДвічі клацніть, щоб вибрати каталог")
                                  .arg(platform::UserTempFolderName()));
    d->chooseDatabase->setChecked(s.isTrue(kChooseDatabase));
    d->login->setText(s.value(kLogin));
    d->password->setText(s.value(kPassword));
    d->path->setText(s.value(kPath));
    d->server->setText(s.value(kServer));
    d->port->setText(s.value(kPort));
    d->quickLoad->setChecked(s.isTrue(kQuickLoad));
    d->animation->setChecked(s.isTrue(kAnimation));
    d->bmpPlot->setCurrentText(s.value(kBmpPlot));
    d->pdfPlot->setCurrentText(s.value(kPdfPlot));
    const QString method = s.value(kExportMethod);
    // Only "2" picks the second button. An empty, missing or unknown value picks the first, so
    // after loading one method is checked.
    d->exportButtons->button(method == QLatin1String("2") ? 2 : 1)->setChecked(true);
    // The programs chosen are those the profile names; a name no longer found chooses none.
    TDBMemIniFile* ini = D1 ? D1->ProfileIni() : nullptr;
    const auto stored = [ini](const QString& key, const QString& fallback) {
        return ini ? ini->ReadString(kPrograms, key, fallback) : fallback;
    };
    // A stored engine name the program's own driver stands in for chooses that driver.
    const QString cadStored = stored(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Autodesk Autocad 2006"));
    int cadIndex = d->cadVersion->findText(cadStored);
    // Reached with -1 when the stored name is not in the list. EngineIndex giving 255 counts as an
    // unknown engine and the index stays -1; another result selects the program's own engine, if
    // it is listed. With -1 nothing is selected, and SaveCad then leaves the stored engine alone.
    if (cadIndex < 0 && TCad::EngineIndex(cadStored) != 255)
        cadIndex = d->cadVersion->findText(TCad::EngineName(TCad::kOwnEngine));
    d->cadVersion->setCurrentIndex(cadIndex);
    d->wordVersion->setCurrentIndex(d->wordVersion->findText(stored(QStringLiteral("Програми: Microsoft Word - версія"), QString())));
    d->excelVersion->setCurrentIndex(
        d->excelVersion->findText(stored(QStringLiteral("Програми: Microsoft Excel - версія"), QString())));
    // Has to stay last: it takes the values just loaded as the saved ones, and a control filled
    // after it would look like a change made by the user.
    d->unsaved.MarkSaved();
}

namespace {

// The profile's settings text, written through and then kept in the profile file; a
// missing profile or a failed write is told, never taken for a save.
bool writeProfile(const std::function<void(TDBMemIniFile&)>& write)
{
    // The profile is fetched anew at each save and not kept in the form, so a save uses the one
    // that is current at that time.
    TDBMemIniFile* ini = D1 ? D1->ProfileIni() : nullptr;
    if (!ini) {
        core::messageDlg(QStringLiteral("Настройки не записані: немає профілю бази даних."), core::MsgKind::Error,
                         core::mbOK);
        return false;
    }
    try {
        // The callback only sets values in the ini object; SaveProfileFile then keeps them in the
        // file. An exception from either step is handled below, so true is returned only when both
        // went through.
        write(*ini);
        D1->SaveProfileFile();
    } catch (const AbortError&) {
        // Passed on without a message, so an abort is not reported as a failed write. The
        // exception also leaves the save method before MarkPageSaved, and the page stays unsaved.
        throw;
    } catch (const std::exception& e) {
        core::messageDlg(QStringLiteral("Настройки не записані.\r\n") + errorText(e), core::MsgKind::Error, core::mbOK);
        return false;
    }
    return true;
}

} // namespace

// Returns true only when the profile was written. A refused right or a failed write gives false
// and leaves the page marked as changed, so the typed text is not lost from the tracker's view.
// The other save methods keep the same rule.
bool TOptionsLocalForm::SaveFolders()
{
    if (!users::SettingsWriteAllowed(kLocalSettingsCode)) return false;
    const bool written = writeProfile([this](TDBMemIniFile& ini) {
        ini.WriteString(kFolders, kNewVersions, d->newVersions->text());
        // The field shows the user's own subfolder, so its text is turned back into the folder
        // above it; written as shown, the setting would go one level deeper.
        ini.WriteString(kFolders, kTempFiles, StoredTempFolder(d->tempFolder->text()));
    });
    if (written) d->unsaved.MarkPageSaved(QStringLiteral("FoldersTS"));
    return written;
}

// The steps run from refusable to final: the write right, the scrambling of both texts, the
// registry switch, then the profile. A failure in one of the first three returns before the
// profile is touched.
bool TOptionsLocalForm::SaveDatabase()
{
    if (!users::SettingsWriteAllowed(kLocalSettingsCode)) return false;
    // Checked before anything is written: texts the scrambler cannot take are refused.
    QString login, password;
    try {
        // Both texts are converted before either is stored, so a password that is refused cannot
        // leave a new login beside the old password.
        login = core::ScrambleToHex(d->login->text(), core::ServerCredentialsKey);
        password = core::ScrambleToHex(d->password->text(), core::ServerCredentialsKey);
    } catch (const std::exception& e) {
        core::messageDlg(errorText(e), core::MsgKind::Error, core::mbOK);
        return false;
    }
    try {
        // This one switch goes to the registry under the program's key; the other values of the
        // page go to the profile.
        platform::RegistryStore().WriteBool(QString::fromUtf16(platform::ProgramRegistryKey), kChooseDatabase,
                                           d->chooseDatabase->isChecked());
    } catch (const std::exception& e) {
        core::messageDlg(QStringLiteral("Настройки не записані.\r\n") + errorText(e), core::MsgKind::Error, core::mbOK);
        return false;
    }
    bool numeric = false;
    // Spaces around the number are allowed: " 3050 " gives 3050. For "abc" or an empty field
    // numeric becomes false, and 3055 is written below in place of the 0 that toInt returns.
    const int port = d->port->text().trimmed().toInt(&numeric);
    const bool written = writeProfile([&](TDBMemIniFile& ini) {
        ini.WriteString(kDatabase, kLogin, login);
        ini.WriteString(kDatabase, kPassword, password);
        ini.WriteString(kDatabase, kPath, d->path->text());
        ini.WriteString(kDatabase, kServer, d->server->text());
        ini.WriteInteger(kDatabase, kPort, numeric ? port : kDefaultPort);
        ini.WriteBool(kDatabase, kQuickLoad, d->quickLoad->isChecked());
        ini.WriteBool(kDatabase, kAnimation, d->animation->isChecked());
    });
    if (written) d->unsaved.MarkPageSaved(QStringLiteral("DatabaseTS"));
    return written;
}

bool TOptionsLocalForm::SaveCad()
{
    if (!users::SettingsWriteAllowed(kLocalSettingsCode)) return false;
    const bool written = writeProfile([this](TDBMemIniFile& ini) {
        // The three engine keys are written together or not at all. With no engine selected, as
        // when the stored one is not found on this computer, the profile keeps what it had while
        // the export settings below are still written.
        if (d->cadVersion->currentIndex() >= 0) {
            ini.WriteString(kPrograms, QStringLiteral("Програми: Cad"), QStringLiteral("-1"));
            ini.WriteString(kPrograms, QStringLiteral("Програми: Cad - версія"), d->cadVersion->currentText());
            ini.WriteString(kPrograms, QStringLiteral("Програми: Cad - зміна версії"), QStringLiteral("0"));
        }
        const int method = d->exportButtons->checkedId();
        // checkedId gives -1 when no button is checked; the key is then left as it is.
        if (method > 0) ini.WriteString(kCad, kExportMethod, QString::number(method));
        ini.WriteString(kCad, kBmpPlot, d->bmpPlot->currentText());
        ini.WriteString(kCad, kPdfPlot, d->pdfPlot->currentText());
    });
    if (written) d->unsaved.MarkPageSaved(QStringLiteral("CadTS"));
    return written;
}

bool TOptionsLocalForm::SaveOffice()
{
    if (!users::SettingsWriteAllowed(kLocalSettingsCode)) return false;
    const bool written = writeProfile([this](TDBMemIniFile& ini) {
        // Writes the three keys of one office program, with name as their common beginning. For
        // Word the version key becomes "Програми: Microsoft Word - версія", the very key
        // LoadSettings reads, so the endings must stay in step with it. With no version selected
        // only that program is skipped, and the other is still written.
        const auto program = [&ini](QComboBox* box, const QString& name) {
            if (box->currentIndex() < 0) return;
            ini.WriteString(kPrograms, name, QStringLiteral("-1"));
            ini.WriteString(kPrograms, name + QStringLiteral(" - версія"), box->currentText());
            ini.WriteString(kPrograms, name + QStringLiteral(" - зміна версії"), QStringLiteral("-1"));
        };
        program(d->wordVersion, QStringLiteral("Програми: Microsoft Word"));
        program(d->excelVersion, QStringLiteral("Програми: Microsoft Excel"));
    });
    if (written) d->unsaved.MarkPageSaved(QStringLiteral("OfficeTS"));
    return written;
}

// Gives the text for the edit: the user's own folder under the stored one, with the platform's
// separators and one at the end. StoredTempFolder is its reverse.
QString TOptionsLocalForm::ShownTempFolder(const QString& stored)
{
    return QDir::toNativeSeparators(platform::UserTempFolderUnder(stored)) + QDir::separator();
}

QString TOptionsLocalForm::StoredTempFolder(const QString& shown) const
{
    // Left as it was shown: the setting as it was.
    if (shown == d->tempShown) return d->tempStored;
    // cleanPath also removes the separator at the end, which the next test needs: fileName() of a
    // path ending in a slash is empty. With U as the user's folder name, "/data/tmp/U/" becomes
    // "/data/tmp/U", its last part matches, and "/data/tmp" is returned. A typed "/data/other" is
    // returned as it is, and an empty field gives an empty setting.
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(shown.trimmed()));
    // The user's own folder named (as it is shown): the files go there, so the setting names
    // the folder it is in.
    if (QFileInfo(folder).fileName() == platform::UserTempFolderName()) folder = QFileInfo(folder).path();
    return folder;
}

// Changes only the edit; the setting is written when the page is saved. Without D1 there is no
// folder dialog, and nothing happens.
void TOptionsLocalForm::ChooseTempFolder()
{
    if (!D1) return;
    // The dialog starts at the folder the setting names and not at the user's subfolder shown in
    // the edit. An empty setting starts it at the system's temporary folder.
    QString start = StoredTempFolder(d->tempFolder->text());
    if (start.isEmpty()) start = QDir::tempPath();
    QString chosen;
    D1->SelectFolder(QStringLiteral("Вкажіть каталог для тимчасових файлів!"), start, chosen);
    // An empty result keeps the old text. A chosen folder is shown with the user's subfolder
    // added, which StoredTempFolder takes off again at the save.
    if (!chosen.isEmpty()) d->tempFolder->setText(ShownTempFolder(chosen));
}

void TOptionsLocalForm::ChooseDatabaseFile()
{
    // The dialog opens in the folder of the current path. A server alias has no folder part, so
    // for it absolutePath() gives the program's current directory.
    QFileDialog dialog(this, QStringLiteral("Вибір бази даних"), QFileInfo(d->path->text()).absolutePath(),
                       QStringLiteral("Interbase database (*.GDB *.gdb *.FDB *.fdb)"));
    dialog.setDefaultSuffix(QStringLiteral("gdb"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled dialog leaves the path as it was, and the test for an empty selection guards
    // constFirst(), which needs at least one item.
    if (core::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    d->path->setText(dialog.selectedFiles().constFirst());
}

// Watches the temporary folder and database path edits and opens the matching choice on a double
// click. The event is then handed to the base class and not swallowed, so the edit still gets its
// own double click.
bool TOptionsLocalForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == d->tempFolder) ChooseTempFolder();
        else if (watched == d->path) ChooseDatabaseFile();
    }
    return QWidget::eventFilter(watched, event);
}

void TOptionsLocalForm::SaveState()
{
    if (d->stateSaved || !d->opened || !D1) return;
    // Set before the attempt, so a save that fails is not tried again by a later call.
    d->stateSaved = true;
    try {
        // The destructor calls this method, and an exception leaving a destructor would end the
        // program; a failed save of the state is therefore dropped without a message.
        D1->SaveFormState(d->ident, {this});
    } catch (const std::exception&) {
        // The window goes either way.
    }
}

// Asks the same question as closeEvent but closes nothing itself; on false the window has to stay
// open.
bool TOptionsLocalForm::MayCloseWithOthers() { return d->unsaved.MayClose(); }

void TOptionsLocalForm::closeEvent(QCloseEvent* event)
{
    // What was typed and not written is asked about, however the window is closed.
    if (!d->unsaved.MayClose()) {
        // Ignoring the event is what keeps the window open; returning alone would let the close go
        // on, since a close event starts out accepted.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TOptionsLocalForm::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    TD1::CloseFormOnEscape(this, key, event->modifiers());
    // The event's own key is tested and not the local variable, so the test holds even if the call
    // changes key. Escape is kept from the base handler, which would ignore it and let it travel
    // on to the parent widget.
    if (event->key() != Qt::Key_Escape) QWidget::keyPressEvent(event);
}

void TOptionsLocalForm::InstallEscape()
{
    // Esc closes the window whichever of its controls has the focus, as the form's own key
    // handler did before any control saw the key.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Limits the shortcut to focus inside this form. The default context covers the whole window,
    // so a form embedded in a larger one would react to Esc pressed elsewhere in it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // The sequence matches Esc alone, hence NoModifier. Esc with a modifier does not trigger
        // the shortcut and can still reach keyPressEvent, which passes on the real modifiers.
        int key = Qt::Key_Escape;
        TD1::CloseFormOnEscape(this, key, Qt::NoModifier);
    });
}
