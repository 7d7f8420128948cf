/*
 * Lets the user pick an export set and turns the chosen stands or islands into files stored in the
 * database. OpenChooser has to run before the dialog is shown: it takes the keys, the settings and
 * the period, and fills the list through LoadSets. The actions then work on that state. Create
 * goes through the keys one after another, while Send and Open serve a single stand and first go
 * through EnsureStoredFiles, which runs the create action quietly when nothing is stored yet.
 * ExportId is 0 when no set is chosen, and the state of the actions hangs on that.
 */
#include "cad/editor/CadPrintExportForm.h"
#include "cad/editor/SetupButtons.h"

#include "core/session/ActionUpdate.h"
#include "core/session/DesktopFiles.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace cad {

namespace {

// The key condition stands beside the period one so that the set to keep stays in the list even
// when it belongs to another period. Sets with the same name come newest key first.
const char kSetsSql[] = "SELECT * FROM CAD_EXPORT WHERE (CE_KEY_ID=:CE_KEY_ID) or ( CE_PERIOD_ID=:CE_PERIOD_ID)  ORDER "
                        "BY CE_SNAME, CE_KEY_ID DESC ";

// Shared by all instances of the form; an empty function means that files go to the desktop's
// program.
std::function<bool(const QString&)>& fileOpener()
{
    static std::function<bool(const QString&)> opener;
    return opener;
}

// A failure of the run reaches the user through the message service.
template <typename F>
void shown(F&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        core::messageDlg(QString::fromUtf8(e.what()), core::MsgKind::Error, core::mbOK);
    }
}

} // namespace

TCadPrintExportForm::TCadPrintExportForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CadPrintExportForm"));
    setWindowTitle(QStringLiteral("Експорт та друк"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    auto* row = new QHBoxLayout;
    ExportCB = new QComboBox(this);
    ExportCB->setObjectName(QStringLiteral("ExportCB"));
    ExportCB->setMinimumWidth(260);
    row->addWidget(ExportCB, 1);
    auto* editButton = new QToolButton(this);
    row->addWidget(editButton);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Конфігурація експорту"), row);
    layout->addLayout(form);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setVisible(false);
    layout->addWidget(ProgressBar);

    // The action is also added to the dialog itself, so its shortcut works without a button on the
    // toolbar.
    const auto make = [this](const char* name, const QString& text, const QString& hint, const char* shortcut) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        addAction(a);
        return a;
    };
    EditCadExportAction = make("EditCadExportAction", QStringLiteral("..."),
                               QStringLiteral("Редагувати конфігурацію експорту - друку"), nullptr);
    CreateAction = make("CreateAction", QStringLiteral("Створити"), QStringLiteral("Створити файли"), "Ctrl+N");
    SendAction = make("SendAction", QStringLiteral("Відправити"),
                      QStringLiteral("Виконати експорт та додати файли до повідомлення"), "Ctrl+M");
    OpenAction = make("OpenAction", QStringLiteral("Відкрити"), QStringLiteral("Відкрити файли"), "Ctrl+O");
    CancelAction = make("CancelAction", QStringLiteral("Відмінити"), QStringLiteral("Закрити вікно"), "Ctrl+W");
    HelpAction = make("HelpAction", QStringLiteral("Довідка"), QStringLiteral("Відкрити довідку по даному вікну"), nullptr);
    // A button shows an action's icon text, which drops a trailing "...": keep it.
    EditCadExportAction->setIconText(EditCadExportAction->text());
    editButton->setDefaultAction(EditCadExportAction);
    // OpenAction gets no button here and is reached by Ctrl+O, which the message at the end of
    // Create tells the user.
    for (QAction* a : {CreateAction, SendAction, CancelAction, HelpAction}) bar->addAction(a);

    const auto chosen = [this] { return ExportId() != 0; };
    // Send and Open look up files and the firm under CAD_STAND and use the first key alone, so
    // they need exactly one key, and it must not be an island's.
    const auto single = [this] { return ExportId() != 0 && m_keys.size() == 1 && !m_islands; };
    // Without a set chosen, the buttons say why: none made yet (and where they are made), or
    // none chosen.
    const auto noSet = [this] {
        return ExportCB->count() == 0
                   ? QStringLiteral("Конфігурацій експорту немає: їх створюють у ") + CadSetupPlace() +
                         QStringLiteral(" (список «Cad експорт»).")
                   : QStringLiteral("Виберіть конфігурацію експорту у списку.");
    };
    core::SetActionUpdate(EditCadExportAction, [this, chosen] {
        UpdateSetupButton(EditCadExportAction, QStringLiteral("Редагувати конфігурацію експорту - друку"), chosen(),
                          ExportCB->count() > 0, QStringLiteral("CAD_EXPORT"),
                          QStringLiteral("Конфігурацій експорту немає"), QStringLiteral("конфігурацію експорту"));
        return EditCadExportAction->isEnabled();
    });
    core::SetActionUpdate(CreateAction, [this, chosen, noSet] {
        const QString tip = chosen() ? QStringLiteral("Створити файли") : noSet();
        CreateAction->setToolTip(tip);
        CreateAction->setStatusTip(tip);
        return chosen();
    });
    core::SetActionUpdate(SendAction, single);
    core::SetActionUpdate(OpenAction, single);
    core::SetActionUpdate(CancelAction, [] { return true; });
    core::SetActionUpdate(HelpAction, [] { return core::applicationHelpAvailable(); });
    core::updateHelpControl(HelpAction);
    core::SetActionExecute(EditCadExportAction, [this] {
        shown([this] {
            // The key is read before the editor opens, because LoadSets empties the list. The
            // reload then shows renamed or added sets and selects the same one again if it still
            // exists.
            const int key = ExportId();
            auto list = D1->NewQuery();
            framework::OpenEditor(QStringLiteral("TCadExportLayoutForm"), list.get(), key, m_settings);
            LoadSets(key);
        });
    });
    core::SetActionExecute(CreateAction, [this] { shown([this] { Create(); }); });
    core::SetActionExecute(SendAction, [this] { shown([this] { Send(); }); });
    core::SetActionExecute(OpenAction, [this] { shown([this] { Open(); }); });
    core::SetActionExecute(CancelAction, [this] {
        ExportCB->hidePopup();
        reject();
    });
    core::SetActionExecute(HelpAction, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    connect(ExportCB, &QComboBox::currentIndexChanged, this, [this] { core::UpdateActions(this); });
}

TCadPrintExportForm::~TCadPrintExportForm() = default;

void TCadPrintExportForm::SetFileOpener(std::function<bool(const QString&)> opener)
{
    fileOpener() = std::move(opener);
}

int TCadPrintExportForm::ExportId() const
{
    return ExportCB->currentIndex() < 0 ? 0 : ExportCB->currentData().toInt();
}

// A key that is not in the list gives index -1, so nothing is chosen and ExportId returns 0. The
// actions are updated here as well, since the combo box sends no signal when the index stays the
// same.
void TCadPrintExportForm::SetExportId(int key)
{
    ExportCB->setCurrentIndex(ExportCB->findData(key));
    core::UpdateActions(this);
}

// Refills the list for m_period, which must be set beforehand. Adding the first item to an empty
// combo box makes it current by itself, so the closing SetExportId is needed even for a keepKey of
// 0, where it takes that choice away again.
void TCadPrintExportForm::LoadSets(int keepKey)
{
    ExportCB->clear();
    auto q = D1->NewQuery();
    q->setSql(QString::fromLatin1(kSetsSql));
    q->setParam(QStringLiteral("CE_KEY_ID"), keepKey);
    q->setParam(QStringLiteral("CE_PERIOD_ID"), m_period);
    q->open();
    for (; !q->eof(); q->next())
        ExportCB->addItem(q->field(QStringLiteral("CE_SNAME")).asString(), q->field(QStringLiteral("CE_KEY_ID")).asInteger());
    SetExportId(keepKey);
}

// Keys may come with spaces or empty parts: "5, 7,,9" becomes 5, 7 and 9. The period is taken from
// the settings before LoadSets runs, because the query is bound to it.
void TCadPrintExportForm::OpenChooser(const QString& commaKeys, const core::SettingsList& settings,
                                      const QString& table)
{
    m_islands = table == QLatin1String("CAD_ISLAND");
    m_keys = commaKeys.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& k : m_keys) k = k.trimmed();
    m_settings = settings;
    m_period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    TDBMemIniFile* ini = D1->ProfileIni();
    const int last =
        ini ? ini->ReadInteger(QStringLiteral("Останні значення"), QStringLiteral("Останній: конфігурація експорту стенду"), 0)
            : 0;
    LoadSets(last);
    // No stored choice (or one that is gone): the first set by name.
    if (ExportId() == 0 && ExportCB->count() > 0) SetExportId(ExportCB->itemData(0).toInt());
}

// Stores the pages of each key and gathers the file names for one closing message. An exception
// ends the loop at that key and is shown by the action's handler; the keys after it are not
// processed.
void TCadPrintExportForm::Create()
{
    const int exportKey = ExportId();
    // With three keys the range is 0 to 2. With one key or none it is 0 to 0, which Qt draws as a
    // busy bar without a percentage.
    ProgressBar->setRange(0, qMax(0, int(m_keys.size()) - 1));
    ProgressBar->setValue(0);
    ProgressBar->setVisible(true);
    // The destructor hides the bar on every way out, including the early returns and an exception
    // from the export.
    struct Hide {
        QProgressBar* bar;
        ~Hide() { bar->setVisible(false); }
    } hide{ProgressBar};
    QStringList names;
    int stands = 0;
    for (const QString& k : m_keys) {
        bool ok = false;
        const int standKey = k.toInt(&ok);
        QStringList stored;
        if (m_islands) D2->ExportCadIslandPages(exportKey, ok ? standKey : 0, &stored);
        else D2->ExportCadStandPages(exportKey, ok ? standKey : 0, &stored);
        // Counts the keys that gave at least one file, not the files. Two stands that both store a
        // file of the same name count as 2, while the name is listed once.
        if (!stored.isEmpty()) ++stands;
        for (const QString& name : stored)
            if (!names.contains(name)) names << name;
        ProgressBar->setValue(ProgressBar->value() + 1);
        // The loop does not return to the event loop between keys, so the bar is painted at once.
        ProgressBar->repaint();
    }
    // Send and Open make the files only as a step on their way, so neither the list of names nor
    // the note about an empty result is shown then.
    if (m_quiet) return;
    // The files go into the database, not to a folder: the user is told where to find them.
    if (names.isEmpty()) {
        core::messageDlg(QStringLiteral("Конфігурація «%1» файлів не створила.").arg(ExportCB->currentText()),
                         core::MsgKind::Information, core::mbOK);
        return;
    }
    const QString whose = m_islands ? QStringLiteral("острову") : QStringLiteral("стенду");
    QString text = stands > 1 ? QStringLiteral("Файли записано до бази, до файлів кожного %1 (їх %2): «")
                                    .arg(m_islands ? QStringLiteral("з островів") : QStringLiteral("зі стендів"))
                                    .arg(stands)
                              : QStringLiteral("Файли записано до бази, до файлів %1: «").arg(whose);
    text += names.join(QStringLiteral("», «")) + QStringLiteral("».");
    if (!m_islands)
        text += stands > 1 ? QStringLiteral("\r\nНадіслати чи відкрити їх можна в цьому вікні, відкритому для одного "
                                            "стенду.")
                           : QStringLiteral("\r\nНадіслати їх листом — кнопка «Відправити», відкрити — Ctrl+O.");
    core::messageDlg(text, core::MsgKind::Information, core::mbOK);
}

// The count is selected under the alias tst11, and the lookup reads its result by that same name.
int TCadPrintExportForm::StoredFileCount(int standKey) const
{
    return D1->LookupField(QStringLiteral("TBL_FILES"), {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID")},
                           {QStringLiteral("CAD_STAND"), standKey}, QStringLiteral("tst11"), true,
                           QStringLiteral(" count(*) as tst11 "))
        .toInt();
}

// Files already stored are left as they are, even if another set is now chosen in the list. The
// second count is taken from the database, since the run may have failed or made nothing; 0 tells
// the caller that there is still no file.
int TCadPrintExportForm::EnsureStoredFiles(int standKey)
{
    if (StoredFileCount(standKey) == 0) {
        // The flag returns to its former value when the block ends, also on an exception, so a
        // later Create by the user reports again.
        const QScopedValueRollback<bool> quiet(m_quiet, true);
        TD1::ExecuteAction(CreateAction);
    }
    return StoredFileCount(standKey);
}

void TCadPrintExportForm::Send()
{
    const int standKey = m_keys.value(0).toInt();
    EnsureStoredFiles(standKey);
    // The firm is read from the stand's row and passed on with the mail request.
    const int firm = D1->LookupField(QStringLiteral("CAD_STAND"), {QStringLiteral("CS_KEY_ID")}, {standKey},
                                     QStringLiteral("CS_F_ID"), false)
                         .toInt();
    D2->SendDocsByEmail(QStringLiteral("CAD_STAND"), standKey, firm, false, m_settings);
}

// Stops without a message of its own when the stand still has no files. Otherwise it collects the
// file keys, extracts the files and opens the resulting paths in turn.
void TCadPrintExportForm::Open()
{
    const int standKey = m_keys.value(0).toInt();
    if (EnsureStoredFiles(standKey) == 0) return;
    QStringList keys, paths, missing;
    TD2::CollectDocFileKeys(keys, QStringLiteral("CAD_STAND"), standKey, false);
    TD2::ExtractFiles(&paths, keys.join(QLatin1Char(',')), QString(), &missing);
    // An opener set through SetFileOpener gets each path and its result is not looked at. With the
    // desktop's program the first failure ends the loop, so the remaining files are not tried.
    for (const QString& path : paths) {
        if (fileOpener()) fileOpener()(path);
        else if (!core::OpenFileWithDesktop(path)) break;
    }
}

} // namespace cad
