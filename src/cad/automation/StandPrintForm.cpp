/*
 * Makes a printable plan document for each of a list of stands and lets the user open, print or
 * send the stored ones. Setup must run first: it takes the stand keys, finds the scheme of the
 * first one and fills the configuration box and the file list. Generate then drives the CAD
 * program: it marks the stand in a temporary copy of the scheme drawing, plots the configured
 * sheets, joins the pages and stores the result in TBL_FILES, from which the list is read again.
 * View and Print work on a temporary copy of the selected row. The last configuration chosen is
 * remembered for each scheme.
 */
#include "cad/automation/StandPrintForm.h"

#include "cad/editor/CadLayoutData.h"
#include "core/data/ConstUnit.h"
#include "core/data/SafeFileName.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DesktopFiles.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/startup/AppFiles.h"
#include "core/startup/Progress.h"
#include "framework/dm2/TD2.h"
#include "framework/files/FileStore.h"
#include "platform/Error.h"
#include "platform/cad/Cad.h"
#include "platform/db/Query.h"
#include "reports/pdf/PdfConversion.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QAbstractItemView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>

namespace cad {

namespace {

// The first condition lets in the configuration to be kept, even when it belongs to another
// scheme. The key at the end of the sort gives equal names a fixed order.
const char kExportsSql[] =
    "SELECT * FROM STAND_EXPORT WHERE (SE_KEY_ID=:SE_KEY_ID) or ( SE_MASTER_ID=:SE_MASTER_ID and "
    "SE_MASTER_TABLE=:SE_MASTER_TABLE)  ORDER BY SE_SNAME COLLATE WIN1251_UA, SE_KEY_ID";
// TF_HAS_FILE tells whether a row holds a file without fetching the blob, which WriteCurrentFile
// reads later for one row.
const char kFilesSql[] =
    "SELECT TF.TF_KEY_ID, TF.TF_FILENAME, (CASE WHEN TF.TF_FILE IS NULL THEN 0 ELSE 1 END) AS TF_HAS_FILE FROM "
    "TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  ((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  "
    "(TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY TF_FILENAME COLLATE WIN1251_UA, TF_KEY_ID";
// The stand with its scheme and firm, as the stand list joins them.
const char kStandSql[] =
    "SELECT SC.SC_KEY_ID, SC.SC_F_ID, SC.SC_LAYOUT_ID, SC.SC_BLOCKREF_HANDLE, SC.SC_SNAME, SC.SC_NUMBER, F.F_SNAME, "
    "SL.SL_FILE, SL.SL_FILENAME, SL.SL_DISPLAY_VALUE FROM STAND SC  LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=SC.SC_F_ID)  "
    "LEFT JOIN STAND_LAYOUT SL ON (SL.SL_KEY_ID=SC.SC_LAYOUT_ID)  WHERE SC.SC_KEY_ID=:SC_KEY_ID";

const QString kLastSection = QStringLiteral("Останні значення");
// The scheme's key is appended to this name, so for scheme 12 the entry ends in "12" and schemes
// do not overwrite each other's choice.
const QString kLastName = QStringLiteral("Останній: конфігурація експорту стенду");
const QString kIndicateLayer = QStringLiteral("temp_ved_indicate");

// Keeps the order of the list and drops parts that are not numbers as well as repeats: "5, 7,x,5"
// gives 5 and 7.
QList<int> keyList(const QString& keys)
{
    QList<int> out;
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int k = part.trimmed().toInt(&ok);
        if (ok && !out.contains(k)) out << k;
    }
    return out;
}

// Runs the work of an action and turns a standard exception into a message, since Qt does not
// support exceptions leaving its event handlers. AbortError ends the work silently.
template <typename F>
void shown(F&& work)
{
    try {
        work();
    } catch (const AbortError&) {
    } catch (const std::exception& e) {
        core::messageDlg(QString::fromUtf8(e.what()), core::MsgKind::Error, core::mbOK);
    }
}

// The pattern values set here are the fallback when the hatch row is not found. Method 0 is one
// that Generate refuses, so a configuration has to name its method.
struct ExportConfig {
    QString name;
    std::array<QString, 3> sheets;
    std::array<double, 3> views{};
    int method = 0;
    int patternType = 1;
    QString patternName = QStringLiteral("ANSI31");
    double scale = 1000.0, space = 0, angle = 0;
};

// Reads the configuration first and then the hatch it refers to. A missing configuration throws,
// while a missing hatch leaves the defaults of the struct.
ExportConfig readConfig(int exportId)
{
    ExportConfig c;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM STAND_EXPORT WHERE SE_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), exportId);
    q->open();
    if (q->isEmpty()) throw VedError(QStringLiteral("Конфігурацію експорту схеми не знайдено. Виберіть іншу."));
    c.name = q->field(QStringLiteral("SE_SNAME")).asString();
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        // Slot 0 reads SE_PAGE1 and SE_PAGE1_DISPLAY, slot 2 reads SE_PAGE3 and SE_PAGE3_DISPLAY.
        // Trimming makes a name of blanks count as an unused slot.
        c.sheets[size_t(i)] = q->field(QStringLiteral("SE_PAGE") + n).asString().trimmed();
        c.views[size_t(i)] = q->field(QStringLiteral("SE_PAGE") + n + QStringLiteral("_DISPLAY")).asVariant().toDouble();
    }
    c.method = q->field(QStringLiteral("SE_EXPORT_METHOD")).asInteger();
    // Read before the query is released on the next line, because the second query needs it.
    const int hatch = q->field(QStringLiteral("SE_HATCH_ID")).asInteger();
    q.reset();
    auto h = D1->NewQuery();
    h->setSql(QStringLiteral("SELECT * FROM STAND_HATCH WHERE HCH_KEY_ID=:K"));
    h->setParam(QStringLiteral("K"), hatch);
    h->open();
    // A highlighting hatch that is gone: ANSI31 at scale 1000.
    if (!h->isEmpty()) {
        c.patternType = h->field(QStringLiteral("HCH_PATTERN_TYPE")).asInteger();
        c.patternName = h->field(QStringLiteral("HCH_PATTERN_NAME")).asString();
        c.scale = h->field(QStringLiteral("HCH_PATTERN_SCALE")).asVariant().toDouble();
        c.space = h->field(QStringLiteral("HCH_PATTERN_SPACE")).asVariant().toDouble();
        c.angle = h->field(QStringLiteral("HCH_PATTERN_ANGLE")).asVariant().toDouble();
    }
    return c;
}

// The stand as the user knows it: its name, else its number, else its key.
QString standTitle(const db::Query& q)
{
    QString name = q.field(QStringLiteral("SC_SNAME")).asString().trimmed();
    if (name.isEmpty()) name = q.field(QStringLiteral("SC_NUMBER")).asString().trimmed();
    if (name.isEmpty()) name = q.field(QStringLiteral("SC_KEY_ID")).asString();
    return QStringLiteral("«") + name + QStringLiteral("»");
}

// The plan document's name: the firm's name transliterated, "_" and the stand's key, made
// safe for a file name; the typographic quotes of a firm's name ("ТОВ «Альфа»") are dropped
// like the other characters a file name cannot keep.
QString planFileName(const QString& firm, int key)
{
    // The key keeps stands of one firm apart: stands 17 and 18 get names ending in "_17" and
    // "_18". Generate also finds the earlier document by this name, so changing the scheme of
    // names would leave the old rows in place.
    QString name = TD1::Transliterate(firm) + QStringLiteral("_") + QString::number(key);
    for (const QChar quote : {QChar(0x00AB), QChar(0x00BB), QChar(0x201E), QChar(0x201C), QChar(0x201D)})
        name.remove(quote);
    return core::MakeSafeFileName(name);
}

} // namespace

TStandPrintForm::TStandPrintForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StandPrintForm"));
    setWindowTitle(QStringLiteral("Експорт/Друк схеми"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Конфігурація"), this);
    ExportCB = new QComboBox(this);
    ExportCB->setObjectName(QStringLiteral("ExportCB"));
    ExportCB->setMinimumWidth(260);
    label->setBuddy(ExportCB);
    auto* editButton = new QToolButton(this);
    editButton->setObjectName(QStringLiteral("EditStandExportBtn"));
    editButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(label);
    row->addWidget(ExportCB, 1);
    row->addWidget(editButton);
    layout->addLayout(row);
    m_files = new QListWidget(this);
    m_files->setObjectName(QStringLiteral("FilesGrid"));
    layout->addWidget(m_files, 1);

    // The action is added to the dialog itself because a shortcut works only for an action
    // attached to a widget. The window context lets it fire whichever child has the focus.
    const auto make = [this](const char* name, const QString& text, const QString& hint, const char* shortcut) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty()) {
            a->setToolTip(hint);
            a->setStatusTip(hint);
        }
        if (shortcut) {
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a);
        return a;
    };
    EditStandExportAction =
        make("EditStandExportAction", QStringLiteral("..."), QStringLiteral("Відкрити схему для редагування"), nullptr);
    GenerateAction = make("GenerateAction", QStringLiteral("Створити"), QString(), "Ctrl+N");
    ViewAction = make("ViewAction", QStringLiteral("Відкрити"), QString(), "Ctrl+O");
    PrintAction = make("PrintAction", QStringLiteral("Друк"), QString(), "Ctrl+P");
    SendAction = make("SendAction", QStringLiteral("Відправити"), QString(), "Ctrl+M");
    CancelAction = make("CancelAction", QStringLiteral("Відмінити"), QString(), "Ctrl+Q");
    HelpAction = make("HelpAction", QStringLiteral("Довідка"), QStringLiteral("Довідка по роботі з друком стендів"), nullptr);
    // A tool button shows the icon text, from which "..." would be stripped.
    EditStandExportAction->setIconText(EditStandExportAction->text());
    editButton->setDefaultAction(EditStandExportAction);
    for (QAction* a : {GenerateAction, ViewAction, PrintAction, SendAction, CancelAction, HelpAction}) bar->addAction(a);

    // ExportId gives 0 when nothing is selected, which disables both editing and generating.
    core::SetActionUpdate(EditStandExportAction, [this] { return ExportId() != 0 && ExportCB->count() > 0; });
    core::SetActionUpdate(GenerateAction, [this] { return ExportId() != 0; });
    const auto hasFile = [this] { return CurrentFileHasContent(); };
    core::SetActionUpdate(ViewAction, hasFile);
    core::SetActionUpdate(PrintAction, hasFile);
    core::SetActionUpdate(SendAction, hasFile);
    core::SetActionUpdate(CancelAction, [] { return true; });
    core::SetActionUpdate(HelpAction, [] { return core::applicationHelpAvailable(); });
    core::updateHelpControl(HelpAction);

    core::SetActionExecute(EditStandExportAction, [this] {
        shown([this] {
            // Taken before the editor opens, because LoadExports empties the box and needs the key
            // to select the same configuration again.
            const int key = ExportId();
            auto list = D1->NewQuery();
            D2->EditStandLayout(list.get(), m_layout, true, m_settings);
            LoadExports(key);
        });
    });
    // Passes the whole key list, not just the first stand, whose scheme supplied the
    // configurations.
    core::SetActionExecute(GenerateAction, [this] { shown([this] { Generate(m_keys, ExportId(), true, m_settings); }); });
    core::SetActionExecute(ViewAction, [this] { shown([this] { View(); }); });
    core::SetActionExecute(PrintAction, [this] { shown([this] { Print(); }); });
    core::SetActionExecute(SendAction, [this] { shown([this] { Send(); }); });
    // The result 2 differs from both QDialog::Accepted (1) and QDialog::Rejected (0), so a caller
    // can tell this way of closing apart.
    core::SetActionExecute(CancelAction, [this] { done(2); });
    core::SetActionExecute(HelpAction, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    // A change of selection changes what the enabling rules above return, so they are evaluated
    // again.
    connect(ExportCB, &QComboBox::currentIndexChanged, this, [this] { core::UpdateActions(this); });
    connect(m_files, &QListWidget::currentRowChanged, this, [this] { core::UpdateActions(this); });
}

void TStandPrintForm::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the dialog unless it closes the configuration list.
    if (event->key() == Qt::Key_Escape && !(ExportCB->view() && ExportCB->view()->isVisible())) {
        // Goes through the action so that Esc gives the same result as the button; QDialog's own
        // handling would reject with 0.
        TD1::ExecuteAction(CancelAction);
        return;
    }
    QDialog::keyPressEvent(event);
}

TStandPrintForm::~TStandPrintForm()
{
    try {
        // The combo box still exists here: child widgets are deleted later, by the base class
        // destructor. The exception is caught because one leaving a destructor ends the program.
        SaveLastExport();
    } catch (const std::exception&) {
        // Forgetting the choice loses nothing stored.
    }
}

// Returns 0 for no selection, the value the other methods test for.
int TStandPrintForm::ExportId() const { return ExportCB->currentIndex() < 0 ? 0 : ExportCB->currentData().toInt(); }

void TStandPrintForm::SetExportId(int key)
{
    // findData gives -1 for a key that is not in the box, so an unknown key clears the selection
    // just as 0 does.
    ExportCB->setCurrentIndex(key ? ExportCB->findData(key) : -1);
    core::UpdateActions(this);
}

// Must run before the other actions, which use the keys, scheme and settings stored here. For "12,
// 15" the first key is 12, and its scheme decides which configurations are offered.
void TStandPrintForm::Setup(const QString& keys, const core::SettingsList& settings)
{
    m_keys = keys;
    m_keyList = keyList(keys);
    m_settings = settings;
    bool ok = false;
    m_firstKey = keys.section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
    // A first part that is not a number gives key 0, and with it no scheme and no remembered
    // choice.
    if (!ok) m_firstKey = 0;
    m_layout = m_firstKey ? D1->LookupField(QStringLiteral("STAND"), {QStringLiteral("SC_KEY_ID")}, {m_firstKey},
                                            QStringLiteral("SC_LAYOUT_ID"), false)
                                .toInt()
                          : 0;
    // Stays 0 when there is no scheme, profile or stored entry, and LoadExports then selects
    // nothing.
    int last = 0;
    if (m_layout)
        if (TDBMemIniFile* ini = D1->ProfileIni()) last = ini->ReadInteger(kLastSection, kLastName + QString::number(m_layout), 0);
    LoadExports(last);
    LoadFiles();
}

void TStandPrintForm::SaveLastExport()
{
    const int id = ExportId();
    // With no configuration selected the earlier entry is left as it is. D1 is tested because the
    // destructor also calls this.
    if (!id || !m_layout || !D1) return;
    if (TDBMemIniFile* ini = D1->ProfileIni()) ini->WriteInteger(kLastSection, kLastName + QString::number(m_layout), id);
}

void TStandPrintForm::LoadExports(int keepKey)
{
    // Clearing and filling the box would each signal an index change and run the action updates on
    // a half-filled list. SetExportId runs them once at the end.
    const QSignalBlocker block(ExportCB);
    ExportCB->clear();
    auto q = D1->NewQuery();
    q->setSql(QString::fromLatin1(kExportsSql));
    q->setParam(QStringLiteral("SE_KEY_ID"), keepKey);
    q->setParam(QStringLiteral("SE_MASTER_ID"), m_layout);
    q->setParam(QStringLiteral("SE_MASTER_TABLE"), QStringLiteral("STAND_LAYOUT"));
    q->open();
    for (; !q->eof(); q->next())
        ExportCB->addItem(q->field(QStringLiteral("SE_SNAME")).asString(),
                          q->field(QStringLiteral("SE_KEY_ID")).asInteger());
    // Qt selects the first item put into an empty box; this replaces that with the kept key or
    // with no selection.
    SetExportId(keepKey);
}

// Without a name given, the selected file stays selected. Rows are matched by name rather than
// key, because Generate deletes a document's row and stores it again.
void TStandPrintForm::LoadFiles(const QString& currentName)
{
    const QString keep = currentName.isEmpty() && m_files->currentItem() ? m_files->currentItem()->text() : currentName;
    m_files->clear();
    auto q = D1->NewQuery();
    q->setSql(QString::fromLatin1(kFilesSql));
    q->setParam(QStringLiteral("TF_KEY_ID"), 0);
    q->setParam(QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("STAND"));
    // Several stands: no files shown, nothing to open or send.
    q->setParam(QStringLiteral("TF_MASTER_ID"), m_keyList.size() == 1 ? m_firstKey : 0);
    q->open();
    for (; !q->eof(); q->next()) {
        auto* item = new QListWidgetItem(q->field(QStringLiteral("TF_FILENAME")).asString(), m_files);
        item->setData(Qt::UserRole, q->field(QStringLiteral("TF_KEY_ID")).asInteger());
        item->setData(Qt::UserRole + 1, q->field(QStringLiteral("TF_HAS_FILE")).asInteger() == 1);
    }
    // Falls back to the first row when the name is gone; with equal names the last match wins.
    int row = 0;
    for (int i = 0; i < m_files->count(); ++i)
        if (m_files->item(i)->text() == keep) row = i;
    if (m_files->count()) m_files->setCurrentRow(row);
    core::UpdateActions(this);
}

// Uses the flag loaded with the list, so enabling the actions costs no query. No current row gives
// false.
bool TStandPrintForm::CurrentFileHasContent() const
{
    const QListWidgetItem* item = m_files->currentItem();
    return item && item->data(Qt::UserRole + 1).toBool();
}

// Writes the selected row's blob under its own file name in the temporary folder and returns the
// path. The path is empty when nothing is selected, the row is gone, its blob is null or no file
// appeared, and the callers then do nothing.
QString TStandPrintForm::WriteCurrentFile() const
{
    const QListWidgetItem* item = m_files->currentItem();
    if (!item) return {};
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT TF_FILENAME, TF_FILE FROM TBL_FILES WHERE TF_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), item->data(Qt::UserRole).toInt());
    q->open();
    if (q->isEmpty() || q->field(QStringLiteral("TF_FILE")).isNull()) return {};
    const QString path = files::FileInFolder(core::GetSpecialFolder(core::sfProgramTemp),
                                             q->field(QStringLiteral("TF_FILENAME")).asString());
    // An earlier copy is removed first, so that the existence check below does not take it for the
    // file just written.
    QFile::remove(path);
    TD2::SaveBlobFieldToFile(*q, QStringLiteral("TF_FILE"), path);
    return QFileInfo::exists(path) ? path : QString();
}

void TStandPrintForm::View()
{
    const QString path = WriteCurrentFile();
    if (!path.isEmpty()) core::OpenFileWithDesktop(path);
}

// Asks for the print route first, so a file type without one gets its own message instead of a
// failed print.
void TStandPrintForm::Print()
{
    const QString path = WriteCurrentFile();
    if (path.isEmpty()) return;
    const QString name = QFileInfo(path).fileName();
    if (files::PrintRouteOf(path) == files::PrintRoute::None) {
        core::messageDlg(QStringLiteral("Файл \"") + name +
                             QStringLiteral("\" неможливо надрукувати: для файлів цього типу немає програми друку."),
                         core::MsgKind::Information, core::mbOK);
        return;
    }
    QString error;
    if (!files::PrintFile(path, &error))
        core::messageDlg(QStringLiteral("Файл \"") + name + QStringLiteral("\" не надруковано.\r\n") + error,
                         core::MsgKind::Error, core::mbOK);
}

void TStandPrintForm::Send()
{
    // The file list, on which this action's enabling depends, is filled for a single stand only,
    // so the first key is that stand.
    const int firm =
        D1->LookupField(QStringLiteral("STAND"), {QStringLiteral("SC_KEY_ID")}, {m_firstKey}, QStringLiteral("SC_F_ID"), false)
            .toInt();
    D2->SendDocsByEmail(QStringLiteral("STAND"), m_firstKey, firm, false, m_settings);
}

// Returns true when no stand failed, which includes an empty key list. Problems with the program,
// method or sheets end the run before the first stand; later a failed stand is noted and the next
// one is tried. Stored documents stay even if others fail.
bool TStandPrintForm::Generate(const QString& keys, int exportId, bool showProgress, const core::SettingsList& settings)
{
    const QString temp = core::GetSpecialFolder(core::sfProgramTemp);
    const QString pages = temp + QStringLiteral("stand_offer/");
    QDir().mkpath(pages);
    const QString setting = QStringLiteral("Програми: Cad - версія");
    const QString engine = settings.contains(setting) ? settings.value(setting) : QStringLiteral("Autodesk Autocad 2006");
    std::unique_ptr<TACad> acad = TCad::Create(engine);
    if (!acad) {
        core::messageDlg(QStringLiteral("Не вдалося запустити CAD програму ") + engine, core::MsgKind::Error, core::mbOK);
        return false;
    }
    // The CAD program's errors are gathered and shown with the stands they spoilt.
    QStringList errors;
    acad->OnError = [&errors](const QString& text) {
        if (!text.trimmed().isEmpty()) errors << text.trimmed();
    };
    const ExportConfig config = readConfig(exportId);
    QString plotConfig, extension;
    // The method fixes the whole route: 1 plots BMP pages that Word joins into a .doc, 2 plots PDF
    // pages that are merged into one .pdf.
    if (config.method == 1) {
        plotConfig = settings.value(QStringLiteral("Cad: BMP Plot Config"));
        extension = QStringLiteral(".bmp");
    } else if (config.method == 2) {
        // Sheets are plotted straight to PDF pages here.
        plotConfig = settings.value(QStringLiteral("Cad: Adobe PDF Plot Config"));
        extension = QStringLiteral(".pdf");
    } else {
        core::messageDlg(QStringLiteral("Конфігурація «") + config.name + QStringLiteral("» має спосіб експорту ") +
                             QString::number(config.method) +
                             QStringLiteral(", якого програма не виконує: документи стендів не створено."),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }

    // Without a sheet each stand would end with no pages, so the run stops before any drawing is
    // opened.
    if (std::all_of(config.sheets.begin(), config.sheets.end(), [](const QString& sheet) { return sheet.isEmpty(); })) {
        core::messageDlg(QStringLiteral("У конфігурації «") + config.name +
                             QStringLiteral("» не вказано жодного аркуша: документи стендів не створено."),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }

    const QList<int> all = keyList(keys);
    // Stops the progress display on each way out after this point, exceptions included.
    struct ProgressScope {
        bool on;
        ~ProgressScope()
        {
            if (on) core::ProgressStop();
        }
    } progress{showProgress};
    // Six steps for a stand: one once its drawing is written, up to three for sheets, one for
    // joining and one for storing. Two stands give a range of 13; unused sheets and failed stands
    // take fewer steps.
    if (showProgress) core::ProgressStart(6 * int(all.size()) + 1);
    const auto step = [showProgress] {
        if (showProgress) core::ProgressStep();
    };
    step();

    QStringList failed;
    QString lastDocument;
    try {
        for (int key : all) {
            // Errors pile up over all stands, so the count at the start shows which are new: 3
            // before and 4 after means this stand caused one.
            const qsizetype errorsBefore = errors.size();
            auto stand = D1->NewQuery();
            stand->setSql(QString::fromLatin1(kStandSql));
            stand->setParam(QStringLiteral("SC_KEY_ID"), key);
            stand->open();
            if (stand->isEmpty()) {
                failed << QString::number(key) + QStringLiteral(" (стенд не знайдено)");
                continue;
            }
            const QString title = standTitle(*stand);
            if (stand->field(QStringLiteral("SL_FILE")).isNull()) {
                failed << title + QStringLiteral(" (Файл відсутній!)");
                continue;
            }
            const QString working = temp + PlainDrawingName(stand->field(QStringLiteral("SL_FILENAME")).asString());
            // Removes a copy left by an earlier stand or run, which could otherwise be opened in
            // place of this scheme.
            QFile::remove(working);
            TD2::SaveBlobFieldToFile(*stand, QStringLiteral("SL_FILE"), working);
            // The needed fields are copied out here because the query is released before the CAD
            // work starts.
            const QString handle = stand->field(QStringLiteral("SC_BLOCKREF_HANDLE")).asString();
            const QString firm = stand->field(QStringLiteral("F_SNAME")).asString();
            const double display = stand->field(QStringLiteral("SL_DISPLAY_VALUE")).asVariant().toDouble();
            stand.reset();
            step();
            if (!acad->OpenDrawing(working)) {
                failed << title;
                continue;
            }

            // The stand ringed and hatched on a layer of its own, cleared first.
            acad->EraseLayerEntities(kIndicateLayer);
            QString circle;
            // The circle gets a tenth of the scheme's display value: 5000 gives 500.
            acad->AddCircleToBlock(handle, kIndicateLayer, display / 10, 100, circle);
            acad->HatchBlockReference(handle, kIndicateLayer, config.patternType, config.patternName, config.scale,
                                      config.space, config.angle);

            QStringList pageFiles;
            bool upright = true;
            // One missing page is enough to fail the stand, so no document is stored with sheets
            // left out.
            bool allPlotted = true;
            for (int i = 0; i < 3; ++i) {
                const QString& sheet = config.sheets[size_t(i)];
                if (sheet.isEmpty()) continue;
                // Numbered by the pages so far, not by the slot: with slots 1 and 3 filled the
                // files are 0 and 1. Their order is the order in the document.
                const QString page = pages + QString::number(pageFiles.size()) + extension;
                pageFiles << page;
                // A page of an earlier run never stands in for one not plotted now.
                QFile::remove(page);
                const double view = config.views[size_t(i)];
                // A positive value shows the stand in the sheet's viewport at that view, 0 only
                // activates the viewport, and a negative one leaves the sheet as it is.
                if (view > 0) acad->ShowViewportOnSheet(sheet, handle, view);
                else if (view == 0) acad->ActivateSheetViewport(sheet);
                bool plotted = false;
                // An ordinary failure is recorded and the loop goes on, so the drawing is still
                // closed below. AbortError passes through and ends the whole run.
                try {
                    plotted = acad->PlotLayoutsToFile(QString(), sheet, page, plotConfig, false, upright);
                } catch (const AbortError&) {
                    throw;
                } catch (const std::exception& e) {
                    errors << QString::fromUtf8(e.what());
                }
                // The result alone is not enough: the joining step needs the page on disk.
                if (!plotted || !QFileInfo::exists(page)) allPlotted = false;
                step();
            }
            // Closed before the checks below, so a failed stand does not leave its drawing open
            // for the next one.
            acad->CloseDrawing(true, working);
            // A plan whose stand could not be ringed, hatched or shown would point at
            // nothing: such a stand gets no document, like one whose sheets were not all
            // plotted.
            if (pageFiles.isEmpty() || !allPlotted || errors.size() > errorsBefore) {
                failed << title;
                continue;
            }

            const QString document = files::FileInFolder(
                temp, planFileName(firm, key) + (config.method == 1 ? QStringLiteral(".doc") : QStringLiteral(".pdf")));
            // Removed so that the existence check after joining cannot be met by the document of
            // an earlier run.
            QFile::remove(document);
            bool joined = false;
            try {
                joined = config.method == 1 ? D2->MergeFilesInWord(pageFiles, document, false, upright, settings)
                                            : reports::MergePdfFiles(pageFiles, document);
            } catch (const AbortError&) {
                throw;
            } catch (const std::exception& e) {
                errors << QString::fromUtf8(e.what());
            }
            step();
            if (!joined || !QFileInfo::exists(document)) {
                failed << title;
                continue;
            }
            // Only the document an earlier printing stored under this name is replaced; the
            // stand's other files stay.
            const QString name = QFileInfo(document).fileName();
            // The delete comes first and matches the name stored next, so making a plan again
            // replaces its row instead of adding a second one.
            D1->RunWrite([&] {
                D1->ExecSqlParams(QStringLiteral("DELETE FROM TBL_FILES WHERE TF_MASTER_TABLE=:TF_MASTER_TABLE AND "
                                                 "TF_MASTER_ID=:TF_MASTER_ID AND TF_FILENAME=:TF_FILENAME"),
                                  {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"),
                                   QStringLiteral("TF_FILENAME")},
                                  {QStringLiteral("STAND"), key, name}, false);
                TD2::StoreFileRow(document, name, QStringLiteral("STAND"), key, QString());
            });
            lastDocument = name;
            step();
        }
    } catch (...) {
        // Documents finished before the exception are already stored, so the list is read again
        // before the exception goes on to the caller.
        acad.reset();
        LoadFiles();
        throw;
    }
    // Released before the errors are looked at, so that those reported while the program closes
    // still reach the message.
    acad.reset();
    step();
    // The name is empty when no document was made, and the list then keeps its current selection.
    LoadFiles(lastDocument);
    // Errors can remain without a failed stand, for instance one reported while the CAD program
    // closes; they are shown, but the result stays true.
    if (!failed.isEmpty() || !errors.isEmpty()) {
        QString text;
        if (!failed.isEmpty())
            text = QStringLiteral("Не створено документи стендів: ") + failed.join(QStringLiteral(", ")) + QLatin1Char('.');
        if (!errors.isEmpty()) {
            if (!text.isEmpty()) text += QStringLiteral("\r\n");
            // One CAD error may repeat for many stands and is shown once. Removing repeats earlier
            // would upset the count compared for each stand.
            errors.removeDuplicates();
            text += errors.join(QStringLiteral("\r\n"));
        }
        core::messageDlg(text, core::MsgKind::Error, core::mbOK);
    }
    return failed.isEmpty();
}

} // namespace cad
