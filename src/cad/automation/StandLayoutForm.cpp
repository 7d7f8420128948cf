/*
 * Edits one drawing scheme in a tabbed dialog: the record with its stored DXF files, its export
 * configurations, its stand numbers and the saved file versions. The constructor builds controls
 * that know just their field names; OpenLayout then opens one session of three datasets and binds
 * the controls to it, so it has to run before anything that needs data. The read methods copy a
 * stored drawing to a temporary folder, let a CAD engine list its pages, layers, blocks or
 * attributes, and put the result into the record, the combo boxes or the number rows. Edits gather
 * in the datasets, and SaveLayout starts the write, for which CheckFields, PrepareSave,
 * WriteDetails and AfterSave supply the parts specific to this record. UpdateActions derives the
 * enabled actions from the user's rights and the present data.
 */
#include "cad/automation/StandLayoutForm.h"

#include "cad/automation/StandForms.h"
#include "cad/editor/CadLayoutData.h"
#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/startup/Progress.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "framework/files/DirectFileEdit.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/cad/Cad.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/MemDataSetModel.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace cad {

namespace {

// A scheme matches by its own key, or by its period, which may be the main one or the additional
// one under the same master table. OpenLayout names only SL_KEY_ID, so there the first half of the
// condition picks the record.
const char kSlLayoutSql[] =
    "SELECT * FROM STAND_LAYOUT WHERE (SL_KEY_ID=:SL_KEY_ID) or (( SL_MASTER_ID=:SL_MASTER_ID and "
    "SL_MASTER_TABLE=:SL_MASTER_TABLE) or ( SL_MASTER2_ID=:SL_MASTER2_ID and SL_MASTER_TABLE=:SL_MASTER_TABLE))  "
    "ORDER BY SL_SNAME COLLATE WIN1251_UA, SL_KEY_ID DESC ";
// Export rows point to their owner by table name and key together, so both must be given: the key
// alone could also match a row owned by another table.
const char kSlExportSql[] =
    "SELECT * FROM STAND_EXPORT WHERE (SE_KEY_ID=:SE_KEY_ID) or ( SE_MASTER_ID=:SE_MASTER_ID and "
    "SE_MASTER_TABLE=:SE_MASTER_TABLE)  ORDER BY SE_SNAME COLLATE WIN1251_UA, SE_KEY_ID";
// Number rows belong to a scheme through SN_LAYOUT_ID alone, without a table name. That is why
// WriteDetails passes empty strings for the master table when it writes them.
const char kSlNumSql[] =
    "SELECT * FROM STAND_NUM WHERE (SN_KEY_ID=:SN_KEY_ID) or ( SN_LAYOUT_ID=:SN_LAYOUT_ID)  ORDER BY SN_KEY_ID";
// The versions are ordered by file name only.
const char kSlHistorySql[] =
    "SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  ((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  "
    "(TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY TF_FILENAME COLLATE WIN1251_UA";

// A free function because the result goes to the base class constructor, which runs before any
// member of the form exists.
directories::RecordDef slLayoutRecord()
{
    directories::RecordDef def;
    def.table = QStringLiteral("STAND_LAYOUT");
    def.keyColumn = QStringLiteral("SL_KEY_ID");
    def.generator = QStringLiteral("STAND_LAYOUT_KEY_GEN");
    def.userColumn = QStringLiteral("SL_USERNAME");
    def.changeDateColumn = QStringLiteral("SL_CHNG_DDATE");
    return def;
}

// Puts the record into editing state before a value is set. A record already in Edit or Insert is
// left alone, so its pending values stay and a new row remains a new row.
void slEditing(data::MemDataSet* r)
{
    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
}

// Sets just the field name; the dataset is attached later in OpenLayout. The object name matters
// too, since CheckFields finds its controls by it, so renaming one here means renaming it there.
TDBEdit* slEdit(const char* name, const char* field, QWidget* parent)
{
    auto* e = new TDBEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetDataField(QLatin1String(field));
    return e;
}

// As with the edits, the dataset comes later: OpenLayout walks through all child combo boxes and
// gives them the record.
TDBComboBox* slCombo(const char* name, const char* field, QWidget* parent, const QString& hint = QString())
{
    auto* c = new TDBComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->SetDataField(QLatin1String(field));
    if (!hint.isEmpty()) c->setToolTip(hint);
    return c;
}

// The object name is the key by which Action() finds the action. Adding the action to the form
// itself, besides any toolbar, keeps its shortcut working while the page with that toolbar is
// hidden.
QAction* slAction(QWidget* owner, const char* name, const QString& text, const QString& hint = QString(),
                const QKeySequence& key = QKeySequence())
{
    auto* a = new QAction(text, owner);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) a->setToolTip(hint);
    if (!key.isEmpty()) a->setShortcut(key);
    owner->addAction(a);
    return a;
}

QToolBar* slBar(QWidget* parent, const QList<QAction*>& actions)
{
    auto* b = new QToolBar(parent);
    for (QAction* a : actions) b->addAction(a);
    return b;
}

// Tells whether the field really holds a file. A missing dataset, an empty one, NULL and a blob of
// zero bytes all count as no file, so callers need no checks of their own.
bool slHasBlob(data::MemDataSet* r, const char* field)
{
    return r && !r->isEmpty() && !r->isNull(QLatin1String(field)) && !r->value(QLatin1String(field)).toByteArray().isEmpty();
}

// Changes the choices without losing the chosen text. clear() drops the text and addItems() on an
// empty box selects the first item, so the former text is put back last. In an editable box a
// stored page name therefore survives even when the new list lacks it.
void slReplaceItems(QComboBox* box, const QStringList& items)
{
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

} // namespace

// Builds the window and wires the actions without touching any dataset. The handlers ask for
// Record() and the history query when they run, which is why this can come before OpenLayout.
TStandLayoutForm::TStandLayoutForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("StandLayoutForm"), slLayoutRecord(), parent)
{
    setWindowTitle(QStringLiteral("Схема стендів"));
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl"));

    // "Схема": the file, the name, the display, the periods, the default pages.
    auto* main = new QWidget(pages);
    auto* mf = new QFormLayout(main);
    auto* fileGroup = new QGroupBox(QStringLiteral("Файл схеми"), main);
    fileGroup->setObjectName(QStringLiteral("FileGroupBox"));
    auto* fileRow = new QHBoxLayout(fileGroup);
    auto* fileName = slEdit("FileNameDBEdit", "SL_FILENAME", fileGroup);
    // The name and the bytes are set as a pair by AddFile; a name typed by hand would no longer
    // belong to the stored drawing.
    fileName->SetAlwaysReadOnly(true);
    fileRow->addWidget(fileName, 1);
    fileRow->addWidget(slBar(fileGroup, {slAction(this, "AddFileAction", QStringLiteral("Додати"),
                                              QStringLiteral("Відкрити файл з диску"), QKeySequence(Qt::CTRL | Qt::Key_N)),
                                       slAction(this, "EditFileAction", QStringLiteral("Редагувати"),
                                              QStringLiteral("Редагувати файл"), QKeySequence(Qt::CTRL | Qt::Key_O)),
                                       slAction(this, "SaveToDiskFileAction", QStringLiteral("На диск"),
                                              QStringLiteral("Записати файл на диск"), QKeySequence(Qt::CTRL | Qt::Key_E)),
                                       slAction(this, "ViewFileAction", QStringLiteral("Огляд"),
                                              QStringLiteral("Відкрити файл без збереження"))}));
    mf->addRow(fileGroup);
    mf->addRow(QStringLiteral("Назва схеми"), slEdit("SnameDBEdit", "SL_SNAME", main));
    auto* display = new QGroupBox(QStringLiteral("Відображення"), main);
    display->setObjectName(QStringLiteral("DisplayGroupBox"));
    auto* vf = new QFormLayout(display);
    vf->addRow(QStringLiteral("Масштаб"), slEdit("ScaleDBEdit", "SL_SCALE_VALUE", display));
    vf->addRow(QStringLiteral("Екран"), slEdit("DisplayDBEdit", "SL_DISPLAY_VALUE", display));
    mf->addRow(display);
    auto* period = new QGroupBox(QStringLiteral("Період"), main);
    period->setObjectName(QStringLiteral("PeriodGroupBox"));
    auto* periodForm = new QFormLayout(period);
    auto* master = new TDBLookupComboBox(period);
    master->setObjectName(QStringLiteral("MasterDBLookupComboBox"));
    master->SetDataField(QStringLiteral("SL_MASTER_ID"));
    // Display only: for a new scheme the main period is set by InitNewLayout, not chosen here.
    master->setEnabled(false);
    master->setToolTip(QStringLiteral("Основний період. Змінювати не бажано."));
    periodForm->addRow(QStringLiteral("Основний"), master);
    auto* master2Row = new QHBoxLayout;
    auto* master2 = new TDBLookupComboBox(period);
    master2->setObjectName(QStringLiteral("Master2DBLookupComboBox"));
    master2->SetDataField(QStringLiteral("SL_MASTER2_ID"));
    master2->setToolTip(QStringLiteral("Додатковий період, для якого доступна схема"));
    master2Row->addWidget(master2, 1);
    master2Row->addWidget(slBar(period, {slAction(this, "ClearPeriod2StandLayoutAction", QStringLiteral("X"),
                                              QStringLiteral("Відключити додатковий період"))}));
    periodForm->addRow(QStringLiteral("Додатковий"), master2Row);
    mf->addRow(period);
    auto* defaults = new QGroupBox(QStringLiteral("Сторінки за умовчанням для експорту"), main);
    auto* df = new QFormLayout(defaults);
    auto* pageRow = new QHBoxLayout;
    // This box and the BMP one are kept as members because FillPages refills both whenever the
    // page list changes.
    m_printPage = slCombo("PrintPageDBComboBox", "SL_PRINT_PAGE", defaults);
    pageRow->addWidget(m_printPage, 1);
    pageRow->addWidget(slBar(defaults, {slAction(this, "ReadLayersAction", QStringLiteral("..."),
                                             QStringLiteral("Прочитати список шарів"))}));
    df->addRow(QStringLiteral("PDF, Друк"), pageRow);
    m_bmpPage = slCombo("BmpPageDBComboBox", "SL_BMP_PAGE", defaults);
    df->addRow(QStringLiteral("Експорт BMP"), m_bmpPage);
    mf->addRow(defaults);
    auto* history = new TDBCheckBox(main);
    history->setObjectName(QStringLiteral("HistoryDBCheckBox"));
    history->SetDataField(QStringLiteral("SL_HISTORY"));
    history->setText(QStringLiteral("Вести історію змін"));
    mf->addRow(history);
    pages->addTab(main, QStringLiteral("Схема"));

    // "Конфігурації експорту"
    auto* exportPage = new QWidget(pages);
    auto* el = new QVBoxLayout(exportPage);
    const QList<QAction*> exportActions{
        slAction(this, "NewExportAction", QStringLiteral("Новий"), QStringLiteral("Створити нову конфігурацію експорту")),
        slAction(this, "EditExportAction", QStringLiteral("Редагувати"), QStringLiteral("Відкрити конфігурацію експорту")),
        slAction(this, "DeleteExportAction", QStringLiteral("Стерти"), QStringLiteral("Стерти конфігурацію експорту"))};
    el->addWidget(slBar(exportPage, exportActions));
    m_exports = new QTableView(exportPage);
    m_exports->setObjectName(QStringLiteral("ExportGrid"));
    m_exports->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With this policy the context menu consists of the table's own actions, so the same list is
    // given to both the toolbar and the table.
    m_exports->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_exports->addActions(exportActions);
    el->addWidget(m_exports);
    pages->addTab(exportPage, QStringLiteral("Конфігурації експорту"));

    // "Нумерація"
    auto* numPage = new QWidget(pages);
    auto* nf = new QFormLayout(numPage);
    auto* numRow = new QHBoxLayout;
    auto* numName = slEdit("NumFileNameDBEdit", "SL_NUM_FILENAME", numPage);
    numName->SetAlwaysReadOnly(true);
    numRow->addWidget(numName);
    numRow->addWidget(slBar(numPage, {slAction(this, "AddNumFileAction", QStringLiteral("Додати"),
                                           QStringLiteral("Відкрити файл з диску")),
                                    slAction(this, "SaveNumFileAction", QStringLiteral("На диск"),
                                           QStringLiteral("Записати файл на диск"))}));
    nf->addRow(QStringLiteral("Файл, що містить об’єкти нумерації стендів"), numRow);
    auto* plan = new QGroupBox(QStringLiteral("Настройки плану нумерації"), numPage);
    auto* pf = new QFormLayout(plan);
    auto* blockRow = new QHBoxLayout;
    m_numBlock = slCombo("NumBlockDBComboBox", "SL_NUM_BLOCK_NAME", plan);
    blockRow->addWidget(m_numBlock, 1);
    blockRow->addWidget(slBar(plan, {slAction(this, "ReadBlocksNumFileAction", QStringLiteral("..."),
                                          QStringLiteral("Загрузити перелік блоків файлу"))}));
    pf->addRow(QStringLiteral("Назва блоку об’єктів"), blockRow);
    auto* layerRow = new QHBoxLayout;
    m_numLayer = slCombo("NumLayerDBComboBox", "SL_NUM_LAYER", plan);
    layerRow->addWidget(m_numLayer, 1);
    layerRow->addWidget(slBar(plan, {slAction(this, "ReadLayersNumFileAction", QStringLiteral("..."),
                                          QStringLiteral("Загрузити перелік шарів файлу"))}));
    pf->addRow(QStringLiteral("Шар з об’єктами"), layerRow);
    // Usual attribute tags offered in each of the five boxes. What is stored is the tag to look
    // for in the drawing: with "TEXT" in SL_NUM_TEXT_ATT, ReadNumObjects turns the attribute line
    // "TEXT=12" into the number text "12".
    const QStringList tags{"PREFIX", "TEXT", "SUFFIX", "P1", "P2"};
    const char* tagBoxes[][3] = {{"NumPrefixDBComboBox", "SL_NUM_PREFIX_ATT", "Префікс"},
                                 {"NumTextDBComboBox", "SL_NUM_TEXT_ATT", "Текст"},
                                 {"NumSuffixDBComboBox", "SL_NUM_SUFFIX_ATT", "Суфікс"},
                                 {"NumP1DBComboBox", "SL_NUM_P1_ATT", "П1"},
                                 {"NumP2DBComboBox", "SL_NUM_P2_ATT", "П2"}};
    for (const auto& t : tagBoxes) {
        auto* c = slCombo(t[0], t[1], plan, QStringLiteral("Назва атрибуту з вибраного блоку"));
        c->addItems(tags);
        // The captions are Cyrillic and need UTF-8 decoding, while the object and field names in
        // the first two columns are plain ASCII and go through Latin-1.
        pf->addRow(QString::fromUtf8(t[2]), c);
    }
    auto* formatRow = new QHBoxLayout;
    auto* format = new TDBMemo(plan);
    format->setObjectName(QStringLiteral("NumFormatDBMemo"));
    format->SetDataField(QStringLiteral("SL_NUM_FORMAT"));
    formatRow->addWidget(format, 2);
    // Stays empty until OpenLayout fills it with the template variables of STAND_NUM.
    m_variables = new QListWidget(plan);
    m_variables->setObjectName(QStringLiteral("FieldsListBox"));
    m_variables->setSortingEnabled(true);
    m_variables->setToolTip(
        QStringLiteral("Доступні поля для підстановки в тексті (тягніть поле мишкою в потрібне місце тексту)"));
    formatRow->addWidget(m_variables, 1);
    pf->addRow(QStringLiteral("Номер стенду"), formatRow);
    ConnectVariableDrops(m_variables, format);
    nf->addRow(plan);
    pages->addTab(numPage, QStringLiteral("Нумерація"));

    // "Номери"
    auto* numbersPage = new QWidget(pages);
    auto* nl = new QVBoxLayout(numbersPage);
    QAction* readObjects = slAction(this, "ReadObjNumFileAction", QStringLiteral("Зчитати"),
                                  QStringLiteral("Зчитати об’єкти нумерації стендів"));
    nl->addWidget(slBar(numbersPage, {readObjects}));
    m_numbers = new QTableView(numbersPage);
    m_numbers->setObjectName(QStringLiteral("NumGrid"));
    m_numbers->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_numbers->addAction(readObjects);
    nl->addWidget(m_numbers);
    pages->addTab(numbersPage, QStringLiteral("Номери"));

    // "Історія"
    auto* historyPage = new QWidget(pages);
    auto* hl = new QVBoxLayout(historyPage);
    const QList<QAction*> historyActions{slAction(this, "SaveHistoryAction", QStringLiteral("Зберегти")),
                                         slAction(this, "DeleteHistoryAction", QStringLiteral("Стерти")),
                                         slAction(this, "ClearHistoryAction", QStringLiteral("Стерти всі"))};
    m_historyView = new QTableView(historyPage);
    m_historyView->setObjectName(QStringLiteral("HistoryGrid"));
    m_historyView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several versions can be selected for deletion. Saving to disk works on one version, the
    // current row, which the handler set in OpenHistory passes on to the query.
    m_historyView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_historyView->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_historyView->addActions(historyActions);
    hl->addWidget(m_historyView);
    pages->addTab(historyPage, QStringLiteral("Історія"));
    pages->setCurrentIndex(0);
    layout->addWidget(pages, 1);

    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Записати"), this);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QAction* saveAction =
        slAction(this, "SaveStandLayoutAction", QStringLiteral("Записати"), QString(), QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(saveAction, &QAction::triggered, this, [this] {
        // The window closes with result 1 only after a successful save; otherwise it stays open
        // with the entered data. Naming the class makes the call non-virtual, so an override of
        // done() would not run.
        if (SaveLayout()) QDialog::done(1);
    });
    // The button goes through the action, so a click and Ctrl+S take the same path.
    connect(save, &QPushButton::clicked, saveAction, &QAction::trigger);
    connect(cancel, &QPushButton::clicked, this, [this] { QDialog::done(2); });
    SetSaveButton(save);

    // Captured by value in the lambdas below, because they outlive this local variable.
    const QString dxf = QStringLiteral("Креслення DXF (*.dxf)");
    connect(Action("AddFileAction"), &QAction::triggered, this, [this, dxf] {
        const QString file = ChooseLayoutFile(QStringLiteral("Вибір файлу"), dxf, core::GetSpecialFolder(0), false);
        if (!file.isEmpty()) AddFile(file);
    });
    connect(Action("AddNumFileAction"), &QAction::triggered, this, [this, dxf] {
        const QString file = ChooseLayoutFile(QStringLiteral("Вибір файлу"), dxf, core::GetSpecialFolder(0), false);
        if (!file.isEmpty()) AddNumFile(file);
    });
    connect(Action("EditFileAction"), &QAction::triggered, this, [this] {
        if (m_fileEdit) m_fileEdit->Edit();
    });
    // One handler serves both stored drawings, each with its own blob and name column. The
    // captured pointers refer to string literals, so they stay valid after the loop.
    for (auto [actionName, blob, name] :
         {std::tuple{"SaveToDiskFileAction", "SL_FILE", "SL_FILENAME"},
          std::tuple{"SaveNumFileAction", "SL_NUM_FILE", "SL_NUM_FILENAME"}}) {
        connect(Action(actionName), &QAction::triggered, this, [this, blob, name] {
            // The file filter follows the stored name: "plan.dxf" has the suffix "dxf", which
            // gives the filter "*.dxf" and a proposed path ending in "/plan.dxf".
            const QString plain = PlainDrawingName(Record()->asString(QLatin1String(name)));
            const QString ext = QFileInfo(plain).suffix();
            const QString target = ChooseLayoutFile(
                QStringLiteral("Вкажіть файл для збереження"),
                QStringLiteral("Файл (*.%1)").arg(ext), core::GetSpecialFolder(0) + QLatin1Char('/') + plain, true);
            if (!target.isEmpty()) TD2::SaveBlobFieldToFile(Record(), QLatin1String(blob), target);
        });
    }
    connect(Action("ViewFileAction"), &QAction::triggered, this, [this] {
        // The desktop program gets a copy written out from the blob. Nothing here reads that copy
        // back, so changes made in it do not reach the record, unlike with EditFileAction.
        const QString copy = WriteTemporaryDrawing(Record()->value(QStringLiteral("SL_FILE")).toByteArray(),
                                                   Record()->asString(QStringLiteral("SL_FILENAME")));
        OpenDrawingWithDesktop(copy);
    });
    connect(Action("ReadLayersAction"), &QAction::triggered, this, [this] { ReadLayouts(); });
    connect(Action("ReadLayersNumFileAction"), &QAction::triggered, this, [this] { ReadNumLayers(); });
    connect(Action("ReadBlocksNumFileAction"), &QAction::triggered, this, [this] { ReadNumBlocks(); });
    connect(readObjects, &QAction::triggered, this, [this] { ReadNumObjects(); });
    connect(Action("ClearPeriod2StandLayoutAction"), &QAction::triggered, this, [this] {
        slEditing(Record());
        // An invalid QVariant stores NULL, one of the two values UpdateActions takes as no
        // additional period.
        Record()->setValue(QStringLiteral("SL_MASTER2_ID"), QVariant());
    });
    connect(Action("NewExportAction"), &QAction::triggered, this, [this] { EditExport(true); });
    connect(Action("EditExportAction"), &QAction::triggered, this, [this] { EditExport(false); });
    connect(m_exports, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click calls EditExport directly and not through the action, so the enabled
        // state, which carries the user's rights, must be asked for here.
        if (Action("EditExportAction")->isEnabled()) EditExport(false);
    });
    connect(Action("DeleteExportAction"), &QAction::triggered, this, [this] {
        // Removes the row from the session's dataset; WriteDetails hands that dataset over when
        // the scheme is saved.
        if (ExportDS() && !ExportDS()->isEmpty()) ExportDS()->remove();
        UpdateActions();
    });
    connect(Action("SaveHistoryAction"), &QAction::triggered, this, [this] {
        if (!m_history || m_history->isEmpty()) return;
        const QString name = PlainDrawingName(m_history->field(QStringLiteral("TF_FILENAME")).asString());
        const QString target = ChooseLayoutFile(QStringLiteral("Запис файлу"), QStringLiteral("Всі типи файлів (*.*)"),
                                                core::GetSpecialFolder(0) + QLatin1Char('/') + name, true);
        if (!target.isEmpty()) SaveHistoryFile(target);
    });
    connect(m_historyView, &QAbstractItemView::activated, this, [this] { Action("SaveHistoryAction")->trigger(); });
    // Shared by deleting the selected versions and deleting all: the second merely selects
    // everything first. Captures just the form, so the two connections below can hold their own
    // copies.
    auto deleteHistory = [this](bool all) {
        if (!m_history || m_history->isEmpty() || !D2) return;
        if (all) m_historyView->selectAll();
        QStringList keys;
        const int keyField = m_history->fieldIndex(QStringLiteral("TF_KEY_ID"));
        QList<int> rows;
        for (const QModelIndex& i : m_historyView->selectionModel()->selectedRows()) rows << i.row();
        // Without a selection the current row is taken. If there is no current row either, its
        // number is -1 and the range check below drops it.
        if (rows.isEmpty()) rows << m_historyView->currentIndex().row();
        for (int row : rows)
            if (row >= 0 && row < m_history->fetchedCount())
                keys << m_history->fieldAt(row, keyField).asString();
        // The chosen keys go as one comma-separated text, for example "15,9" for two rows. This
        // does not wait for the scheme to be saved, and the query is then opened again so that the
        // table shows the remaining versions.
        D2->DeleteToBin(m_history.get(), QStringLiteral("TBL_FILES"), true, false, Settings(),
                        keys.join(QLatin1Char(',')), QStringLiteral("TF_KEY_ID"));
        OpenHistory();
    };
    connect(Action("DeleteHistoryAction"), &QAction::triggered, this, [deleteHistory] { deleteHistory(false); });
    connect(Action("ClearHistoryAction"), &QAction::triggered, this, [deleteHistory] { deleteHistory(true); });
}

TStandLayoutForm::~TStandLayoutForm()
{
    // The file edit holds a pointer to the session's record, so it must be ended and deleted
    // before CloseSession. The argument false gives up an edit still running outside.
    if (m_fileEdit) m_fileEdit->Finish(false);
    delete m_fileEdit;
    m_fileEdit = nullptr;
    CloseSession();
}

// Gives null for an unknown name, and the callers use the result unchecked. A name changed in the
// constructor must therefore be changed in UpdateActions and the connections as well.
QAction* TStandLayoutForm::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }
// The indexes follow the order of the queries passed to MakeSqlList in OpenLayout: 1 for export
// rows, 2 for number rows. Reordering the queries there would swap the datasets. Without a session
// both methods give null.
data::MemDataSet* TStandLayoutForm::ExportDS() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }
data::MemDataSet* TStandLayoutForm::NumDS() const { return Session() ? Session()->ClientDataSet(2) : nullptr; }

// Opens the data and attaches the prepared window to it. Expects a freshly built form: models,
// signal connections and the variable list are added here, not replaced.
void TStandLayoutForm::OpenLayout(db::Query* list, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    // Column lists and value lists pair up by position, one pair per query. For key 12 that is
    // SL_KEY_ID = 12, then SE_MASTER_TABLE = STAND_LAYOUT with SE_MASTER_ID = 12, then
    // SN_LAYOUT_ID = 12.
    OpenSession(list, key, settings,
                TClientDS::MakeSqlList(QString::fromLatin1(kSlLayoutSql), QString::fromLatin1(kSlExportSql),
                                       QString::fromLatin1(kSlNumSql)),
                TClientDS::MakeRows3({QStringLiteral("SL_KEY_ID")},
                                     {QStringLiteral("SE_MASTER_TABLE"), QStringLiteral("SE_MASTER_ID")},
                                     {QStringLiteral("SN_LAYOUT_ID")}),
                TClientDS::MakeRows3({k}, {QStringLiteral("STAND_LAYOUT"), k}, {k}));
    auto periods = D1->NewQuery();
    periods->setSql(QStringLiteral("SELECT PD_KEY_ID, PD_SNAME FROM PERIOD ORDER BY PD_SNAME COLLATE WIN1251_UA, PD_KEY_ID"));
    periods->open();
    for (const char* name : {"MasterDBLookupComboBox", "Master2DBLookupComboBox"}) {
        auto* box = findChild<TDBLookupComboBox*>(QLatin1String(name));
        // One query fills both period boxes, so it is rewound before each pass.
        periods->first();
        box->LoadList(*periods, QStringLiteral("PD_KEY_ID"), QStringLiteral("PD_SNAME"));
        box->SetDataSource(Record());
    }
    // The controls have known their fields since the constructor; from here on they also have the
    // record. The loops below do the same for the check boxes, combo boxes and memos.
    BindControls(this, Record());
    for (auto* c : findChildren<TDBCheckBox*>()) c->SetDataSource(Record());
    for (auto* c : findChildren<TDBComboBox*>()) c->SetDataSource(Record());
    for (auto* m : findChildren<TDBMemo*>()) m->SetDataSource(Record());

    auto* exports = new data::MemDataSetModel(ExportDS(), m_exports);
    exports->setColumns({{QStringLiteral("SE_SNAME"), QStringLiteral("Назва"), 150},
                         {QStringLiteral("SE_PAGE1"), QStringLiteral("Сторінка 1"), 100},
                         {QStringLiteral("SE_PAGE2"), QStringLiteral("Сторінка 2"), 100}});
    m_exports->setModel(exports);
    // Comes after setModel(), because the view creates its selection model there; an earlier
    // binding would refer to the wrong one. The same order holds for the numbers table.
    exports->bindSelection(m_exports->selectionModel());
    auto* numbers = new data::MemDataSetModel(NumDS(), m_numbers);
    numbers->setColumns({{QStringLiteral("SN_PREFIX"), QStringLiteral("Префікс"), 100},
                         {QStringLiteral("SN_TEXT"), QStringLiteral("Текст"), 100},
                         {QStringLiteral("SN_SUFFIX"), QStringLiteral("Суфікс"), 100},
                         {QStringLiteral("SN_X"), QStringLiteral("Коорд. X"), 80},
                         {QStringLiteral("SN_Y"), QStringLiteral("Коорд. Y"), 80},
                         {QStringLiteral("SN_NAME1"), QStringLiteral("П1"), 100}});
    m_numbers->setModel(numbers);
    numbers->bindSelection(m_numbers->selectionModel());
    OpenHistory();

    // Offers the pages remembered from the last reading, so opening a scheme needs no CAD program.
    // The text has one name per line: "A4\r\nModel" gives "A4" and "Model", and blank lines are
    // skipped. It follows the binding so that the boxes already show their stored pages, which
    // FillPages preserves.
    if (!Record()->isEmpty())
        FillPages(Record()->asString(QStringLiteral("SL_PAGE_LIST")).split(QRegularExpression(QStringLiteral("\r?\n")),
                                                                          Qt::SkipEmptyParts));
    // The outside editor works straight on the record's blob and name fields, so its result is
    // saved along with the record.
    m_fileEdit = new TDirectFileEdit;
    m_fileEdit->DataSet = Record();
    m_fileEdit->FileFN = QStringLiteral("SL_FILE");
    m_fileEdit->FileNameFN = QStringLiteral("SL_FILENAME");
    // Number rows loaded from the database need no rewriting; only ReadNumObjects raises this
    // flag.
    m_numbersRead = false;
    QStringList variables;
    TD1::ListTemplateVariables({QStringLiteral("STAND_NUM")}, variables);
    m_variables->addItems(variables);

    // A change in the record can affect whether a file or an additional period is present, and a
    // move among the export rows shows whether there is a row to edit. Both refresh the actions,
    // and the direct call below sets the starting state.
    connect(Record(), &data::MemDataSet::dataChanged, this, [this] { UpdateActions(); });
    connect(ExportDS(), &data::MemDataSet::afterScroll, this, [this] { UpdateActions(); });
    UpdateActions();
}

// Gives a new scheme its owner and switches history and locking off. Needs the session from
// OpenLayout; without a record it does nothing.
void TStandLayoutForm::InitNewLayout(const QString& masterTable, int masterKey)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    slEditing(r);
    r->setValue(QStringLiteral("SL_MASTER_TABLE"), masterTable);
    r->setValue(QStringLiteral("SL_MASTER_ID"), masterKey);
    r->setValue(QStringLiteral("SL_HISTORY"), 0);
    r->setValue(QStringLiteral("SL_LOCKED"), 0);
    UpdateActions();
}

void TStandLayoutForm::OpenHistory()
{
    m_history = D1->NewQuery();
    m_history->setSql(QString::fromLatin1(kSlHistorySql));
    // The key half of the condition gets 0, so the versions are found by the other half: the
    // master table STAND_LAYOUT and this scheme's key.
    m_history->setParam(QStringLiteral("TF_KEY_ID"), 0);
    m_history->setParam(QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("STAND_LAYOUT"));
    m_history->setParam(QStringLiteral("TF_MASTER_ID"), QString::number(Key()));
    m_history->open();
    auto* model = new QueryListModel(m_history.get(), m_historyView);
    model->setColumns({{QStringLiteral("TF_FILENAME"), QStringLiteral("Файл"), 200},
                       {QStringLiteral("TF_FILESIZE"), QStringLiteral("Розмір"), 60},
                       {QStringLiteral("TF_CHNG_DDATE"), QStringLiteral("Дата"), 60}});
    // A view does not delete the model it is given up for another, so the old one is kept aside
    // and deleted after the switch. On the first call it is null, which delete accepts.
    QAbstractItemModel* old = m_historyView->model();
    m_historyView->setModel(model);
    delete old;
    // setModel() has just created a new selection model, so this connection must be made again on
    // each reopening. It moves the query to the row current in the table, and SaveHistoryFile and
    // the proposed file name depend on that position.
    connect(m_historyView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_history && current.isValid()) m_history->setRecNo(current.row());
            });
    if (!m_history->isEmpty()) m_history->first();
    UpdateActions();
}

// Sets the state of the actions from the rights on the tables and from what the data holds. Must
// be called after any step that changes a blob, the export rows or the history; before the session
// is open it returns without doing anything.
void TStandLayoutForm::UpdateActions()
{
    data::MemDataSet* r = Record();
    if (!r || !D1) return;
    const QString t = QStringLiteral("STAND_LAYOUT");
    const bool file = slHasBlob(r, "SL_FILE");
    const bool numFile = slHasBlob(r, "SL_NUM_FILE");
    const bool edit = D1->HasEditRight(t);
    // Adding a drawing to an existing record also changes that record, so both the insert and the
    // edit right are needed.
    Action("AddFileAction")->setEnabled(D1->HasInsertRight(t) && edit);
    Action("EditFileAction")->setEnabled(edit && file);
    Action("SaveToDiskFileAction")->setEnabled(edit && file);
    Action("ViewFileAction")->setEnabled(D1->HasReadRight(t) && file);
    Action("ReadLayersAction")->setEnabled(file);
    // NULL and 0 both mean that there is no additional period to clear.
    Action("ClearPeriod2StandLayoutAction")
        ->setEnabled(!r->isEmpty() && !r->isNull(QStringLiteral("SL_MASTER2_ID")) &&
                     r->asInteger(QStringLiteral("SL_MASTER2_ID")) != 0);
    // Export configurations have their own table and are judged by its rights; the history actions
    // below go by the rights on the scheme.
    const QString e = QStringLiteral("STAND_EXPORT");
    const bool exports = ExportDS() && !ExportDS()->isEmpty();
    Action("NewExportAction")->setEnabled(D1->HasInsertRight(e));
    Action("EditExportAction")->setEnabled(exports && D1->HasEditRight(e));
    Action("DeleteExportAction")->setEnabled(exports && D1->HasDeleteRight(e));
    const bool versions = m_history && !m_history->isEmpty();
    Action("SaveHistoryAction")->setEnabled(versions && edit && D1->HasWriteRight(t));
    Action("DeleteHistoryAction")->setEnabled(versions && D1->HasDeleteRight(t));
    Action("ClearHistoryAction")->setEnabled(versions && D1->HasDeleteRight(t));
    Action("AddNumFileAction")->setEnabled(D1->HasInsertRight(t) && edit);
    Action("SaveNumFileAction")->setEnabled(edit && numFile);
    Action("ReadLayersNumFileAction")->setEnabled(numFile);
    Action("ReadBlocksNumFileAction")->setEnabled(numFile);
    // Needs the edit right, unlike the two list readings above it: those just offer names, while
    // this one replaces the stored number rows.
    Action("ReadObjNumFileAction")->setEnabled(edit && numFile);
}

// Puts a stored drawing on disk for the CAD engine, which opens files by path. Returns an empty
// string when the field holds no file, and the read methods stop on that without a message.
QString TStandLayoutForm::WriteDrawing(const QString& blobField, const QString& nameField)
{
    data::MemDataSet* r = Record();
    if (!slHasBlob(r, blobField.toLatin1().constData())) return {};
    const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
    QDir().mkpath(folder);
    // The stored name is reduced to a plain one before it is joined to the folder, so the file
    // lands directly in the temporary folder.
    const QString file = folder + QLatin1Char('/') + PlainDrawingName(r->asString(nameField));
    TD2::SaveBlobFieldToFile(r, blobField, file);
    return file;
}

// Creates the engine named in the settings, or the default one when the setting is missing. On
// failure the user has already seen the message when null is returned, so callers just stop.
std::unique_ptr<TACad> TStandLayoutForm::OpenCad(QStringList& errors)
{
    const QString key = QStringLiteral("Програми: Cad - версія");
    const QString engine = Settings().contains(key) ? Settings().value(key) : QStringLiteral("Autodesk Autocad 2006");
    std::unique_ptr<TACad> acad = TCad::Create(engine);
    if (!acad) {
        core::messageDlg(QStringLiteral("Не вдалося запустити CAD програму '") + engine + QLatin1Char('\''),
                         core::MsgKind::Error, core::mbOKOnly);
        return nullptr;
    }
    // Errors are collected, not thrown, and the callers look at the list when the reading is over.
    // The list is held by reference, so it must outlive the returned object; callers declare it
    // first for that reason.
    acad->OnError = [&errors](const QString& text) { errors << text.trimmed(); };
    return acad;
}

namespace {

// Reads names from a drawing; false, after the message, when the drawing did not open or
// the CAD program reported an error, so the caller keeps what it had.
bool slReadNames(std::unique_ptr<TACad> acad, QStringList& errors, const QString& file,
               const std::function<void(TACad&, QStringList&)>& read, QStringList& names)
{
    // OpenCad has already shown its message in this case, so a second one would be noise.
    if (!acad) return false;
    if (acad->OpenDrawing(file)) {
        read(*acad, names);
        acad->CloseDrawing(false, QString());
    } else if (errors.isEmpty()) {
        // A general text is added only when the engine gave no reason of its own, so the user sees
        // the more exact message.
        errors << QStringLiteral("Помилка при відкритті файлу '") + file + QLatin1Char('\'');
    }
    // Checked even when the drawing opened, because the reading itself can report errors. The
    // names read so far are then not used, as the list may be incomplete.
    if (!errors.isEmpty()) {
        core::messageDlg(errors.join(QStringLiteral("\r\n")), core::MsgKind::Error, core::mbOKOnly);
        return false;
    }
    names.sort(Qt::CaseInsensitive);
    return true;
}

} // namespace

void TStandLayoutForm::FillPages(const QStringList& pages)
{
    slReplaceItems(m_bmpPage, pages);
    slReplaceItems(m_printPage, pages);
}

// Reads the page names of the main drawing, remembers them in the record and offers them in both
// page boxes. Returns false with the former list untouched when there is no file or the reading
// failed.
bool TStandLayoutForm::ReadLayouts()
{
    const QString file = WriteDrawing(QStringLiteral("SL_FILE"), QStringLiteral("SL_FILENAME"));
    if (file.isEmpty()) return false;
    QStringList errors, names;
    if (!slReadNames(OpenCad(errors), errors, file, [](TACad& a, QStringList& l) { a.ReadLayouts(l); }, names))
        return false;
    slEditing(Record());
    // Stored one name per line, the form that OpenLayout splits again and that EditExport passes
    // to the export window.
    Record()->setValue(QStringLiteral("SL_PAGE_LIST"), names.join(QStringLiteral("\r\n")));
    FillPages(names);
    return true;
}

// Reads the layer names of the numbering drawing as choices for the layer box. The record is not
// written, and the text in the box is kept.
bool TStandLayoutForm::ReadNumLayers()
{
    const QString file = WriteDrawing(QStringLiteral("SL_NUM_FILE"), QStringLiteral("SL_NUM_FILENAME"));
    if (file.isEmpty()) return false;
    QStringList errors, names;
    if (!slReadNames(OpenCad(errors), errors, file, [](TACad& a, QStringList& l) { a.ReadLayers(l); }, names))
        return false;
    slReplaceItems(m_numLayer, names);
    return true;
}

// Works like ReadNumLayers, with block names. The block chosen from them decides which objects
// ReadNumObjects collects.
bool TStandLayoutForm::ReadNumBlocks()
{
    const QString file = WriteDrawing(QStringLiteral("SL_NUM_FILE"), QStringLiteral("SL_NUM_FILENAME"));
    if (file.isEmpty()) return false;
    QStringList errors, names;
    if (!slReadNames(OpenCad(errors), errors, file, [](TACad& a, QStringList& l) { a.ReadBlockTable(l); }, names))
        return false;
    slReplaceItems(m_numBlock, names);
    return true;
}

// Replaces the number rows with the objects found in the numbering drawing, using the block name
// and the attribute tags set in the record. A drawing that opens but has no matching blocks is a
// success too and leaves the rows empty. The new rows reach the database when the scheme is saved.
bool TStandLayoutForm::ReadNumObjects()
{
    const QString file = WriteDrawing(QStringLiteral("SL_NUM_FILE"), QStringLiteral("SL_NUM_FILENAME"));
    if (file.isEmpty()) return false;
    QStringList errors;
    std::unique_ptr<TACad> acad = OpenCad(errors);
    if (!acad) return false;
    data::MemDataSet* r = Record();
    struct Number {
        QString prefix, text, suffix, name1, name2;
        double x = 0, y = 0;
    };
    QList<Number> numbers;
    // Everything is read first: a drawing that does not open or a driver error leaves the
    // number table as it was.
    if (acad->OpenDrawing(file)) {
        QStringList handles;
        acad->ReadModelBlocks(r->asString(QStringLiteral("SL_NUM_BLOCK_NAME")), handles);
        for (const QString& handle : handles) {
            QStringList lines;
            acad->ReadAttributeValues(handle, lines);
            // Finds the value of the tag named in the given column, ignoring case. For the tag
            // "text" and the line "TEXT=A=1" the first "=" is at 4, so the left part matches and
            // the value is "A=1". A column without a tag, or a tag the block lacks, gives an empty
            // string.
            auto tagValue = [&](const char* column) {
                const QString tag = r->asString(QLatin1String(column)).trimmed();
                if (tag.isEmpty()) return QString();
                for (const QString& line : lines) {
                    const int eq = line.indexOf(QLatin1Char('='));
                    if (eq >= 0 && line.left(eq).compare(tag, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
                }
                return QString();
            };
            // Starts at zero, so a point the engine does not fill in gives 0, 0. The third
            // coordinate is not kept.
            std::array<double, 3> point{0, 0, 0};
            acad->GetBlockInsertionPoint(handle, point);
            numbers << Number{tagValue("SL_NUM_PREFIX_ATT"), tagValue("SL_NUM_TEXT_ATT"),
                              tagValue("SL_NUM_SUFFIX_ATT"), tagValue("SL_NUM_P1_ATT"), tagValue("SL_NUM_P2_ATT"),
                              point[0], point[1]};
        }
        acad->CloseDrawing(false, QString());
    } else if (errors.isEmpty()) {
        errors << QStringLiteral("Помилка при відкритті файлу '") + file + QLatin1Char('\'');
    }
    if (!errors.isEmpty()) {
        core::messageDlg(errors.join(QStringLiteral("\r\n")), core::MsgKind::Error, core::mbOKOnly);
        return false;
    }
    data::MemDataSet* n = NumDS();
    // One step for clearing the old rows and one per new row: 3 numbers make 4 steps.
    core::ProgressStart(int(numbers.size()) + 1);
    n->first();
    while (!n->isEmpty()) n->remove();
    core::ProgressStep();
    const QVariant layoutKey = r->value(QStringLiteral("SL_KEY_ID"));
    for (const Number& number : numbers) {
        n->append();
        n->setValue(QStringLiteral("SN_LAYOUT_ID"), layoutKey);
        n->setValue(QStringLiteral("SN_PREFIX"), number.prefix);
        n->setValue(QStringLiteral("SN_TEXT"), number.text);
        n->setValue(QStringLiteral("SN_SUFFIX"), number.suffix);
        n->setValue(QStringLiteral("SN_NAME1"), number.name1);
        n->setValue(QStringLiteral("SN_NAME2"), number.name2);
        n->setValue(QStringLiteral("SN_X"), number.x);
        n->setValue(QStringLiteral("SN_Y"), number.y);
        n->post();
        core::ProgressStep();
    }
    core::ProgressStop();
    n->first();
    // Set only when the rows have been fully replaced; it is the sign for WriteDetails to write
    // them.
    m_numbersRead = true;
    return true;
}

// Takes a drawing from disk into the record. The file is opened and read before the record is
// touched, so a file that cannot be opened throws and leaves the scheme as it was.
void TStandLayoutForm::AddFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Не вдалося відкрити файл \"") + path + QStringLiteral("\""));
    const QByteArray bytes = f.readAll();
    data::MemDataSet* r = Record();
    slEditing(r);
    const QString name = QFileInfo(path).fileName();
    r->setValue(QStringLiteral("SL_FILENAME"), name);
    // The scheme's name is replaced as well: after adding "plan.dxf" both the file name and the
    // scheme name are "plan.dxf".
    r->setValue(QStringLiteral("SL_SNAME"), name);
    r->setValue(QStringLiteral("SL_FILE"), bytes);
    // Must follow the setting of the blob, since the drawing is written out from the record. A
    // failed reading does not undo the adding: the new drawing stays and the page list remains as
    // it was.
    ReadLayouts();
    // An outside edit of the previous drawing ends without being stored.
    if (m_fileEdit) m_fileEdit->Finish(false);
    UpdateActions();
}

// Stores the numbering drawing and nothing more: layers, blocks and number rows are read by their
// own actions, which UpdateActions enables here if the file is not empty. The existing number rows
// stay until ReadNumObjects runs.
void TStandLayoutForm::AddNumFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Не вдалося відкрити файл \"") + path + QStringLiteral("\""));
    data::MemDataSet* r = Record();
    slEditing(r);
    r->setValue(QStringLiteral("SL_NUM_FILENAME"), QFileInfo(path).fileName());
    r->setValue(QStringLiteral("SL_NUM_FILE"), f.readAll());
    UpdateActions();
}

// Opens the export window on a new row or on the current one and returns its result; 0 also means
// that there was no row to edit.
int TStandLayoutForm::EditExport(bool isNew)
{
    data::MemDataSet* rows = ExportDS();
    if (!rows || (!isNew && rows->isEmpty())) return 0;
    data::MemDataSet* r = Record();
    // The row is put into insert or edit state before the window gets the dataset, so that
    // everything entered there can be posted or cancelled as a whole.
    if (isNew) rows->append();
    else rows->edit();
    TStandExportForm form(this);
    form.Setup(rows, r->asString(QStringLiteral("SL_PAGE_LIST")), Settings());
    // A new configuration starts from the scheme's default BMP page, print page and display value;
    // an existing one keeps its own.
    if (isNew)
        form.InitNewExport(r->asString(QStringLiteral("SL_BMP_PAGE")), r->asString(QStringLiteral("SL_PRINT_PAGE")),
                           r->asFloat(QStringLiteral("SL_DISPLAY_VALUE")));
    const int result = core::execModal(form);
    // Only result 1 keeps the changes. Cancelling also drops a row that was just appended, so a
    // closed window leaves no empty configuration behind.
    if (result == 1) rows->post();
    else rows->cancel();
    UpdateActions();
    return result;
}

// Writes the version on which the history query stands, so the wanted row must be current in the
// table. A file already present under the target name is removed first.
void TStandLayoutForm::SaveHistoryFile(const QString& target)
{
    if (!m_history || m_history->isEmpty()) return;
    QFile::remove(target);
    TD2::SaveBlobFieldToFile(*m_history, QStringLiteral("TF_FILE"), target);
}

// Decides whether the record may be saved: first the write right, then the required fields.
// Returns false after a message about the missing right, and otherwise stops at the first empty
// field.
bool TStandLayoutForm::CheckFields()
{
    if (!D1->HasWriteRight(QStringLiteral("STAND_LAYOUT"))) {
        core::messageDlg(QStringLiteral("Користувач \"") + D1->GetCurrentUserName(Settings()) +
                             QStringLiteral("\" не має права змінювати цей документ!"),
                         core::MsgKind::Error, core::mbOKOnly);
        return false;
    }
    data::MemDataSet* r = Record();
    auto* fileName = findChild<QWidget*>(QStringLiteral("FileNameDBEdit"));
    // The order decides which missing field is reported first. The blob has no control of its own,
    // so the file name box stands in for it.
    const QList<QPair<QString, QWidget*>> required{
        {QStringLiteral("SL_SNAME"), findChild<QWidget*>(QStringLiteral("SnameDBEdit"))},
        {QStringLiteral("SL_FILENAME"), fileName},
        {QStringLiteral("SL_FILE"), fileName},
        {QStringLiteral("SL_SCALE_VALUE"), findChild<QWidget*>(QStringLiteral("ScaleDBEdit"))},
        {QStringLiteral("SL_DISPLAY_VALUE"), findChild<QWidget*>(QStringLiteral("DisplayDBEdit"))}};
    for (const auto& [field, control] : required)
        if (TD1::IsFieldEmpty(*r, field)) return TD1::CheckRequiredFields(*r, {control}, {field});
    return true;
}

// Brings the record into its final state before writing. The order matters: an edit running
// outside puts its result into the record, so it must be finished before the record is posted.
void TStandLayoutForm::PrepareSave()
{
    data::MemDataSet* r = Record();
    // Stored names are plain names inside the working folder.
    for (const char* column : {"SL_FILENAME", "SL_NUM_FILENAME"}) {
        const QString name = r->asString(QLatin1String(column));
        // The comparison keeps a record whose names are already plain from entering edit state for
        // nothing.
        if (!name.isEmpty() && PlainDrawingName(name) != name) {
            slEditing(r);
            r->setValue(QLatin1String(column), PlainDrawingName(name));
        }
    }
    if (m_fileEdit && m_fileEdit->EditorRunning()) m_fileEdit->Finish(true);
    if (r->state() != data::MemDataSet::State::Browse) r->post();
}

// Writes the dependent rows under the key of the saved scheme. Export rows also carry the master
// table name, as kSlExportSql selects them by both; number rows need the key alone.
void TStandLayoutForm::WriteDetails(int key, db::Query& aux)
{
    Session()->WriteDetail(key, QStringLiteral("STAND_LAYOUT"), QStringLiteral("SE_MASTER_TABLE"), *ExportDS(),
                           QStringLiteral("SE_MASTER_ID"), QStringLiteral("SE_KEY_ID"), QStringLiteral("STAND_EXPORT"),
                           aux, D1->WriteQuery(), {}, {}, QStringLiteral("STAND_EXPORT_KEY_GEN"));
    // Without a new reading the rows in STAND_NUM are left as they are, which saves rewriting what
    // may be a long list.
    if (m_numbersRead)
        Session()->WriteDetail(key, QString(), QString(), *NumDS(), QStringLiteral("SN_LAYOUT_ID"),
                               QStringLiteral("SN_KEY_ID"), QStringLiteral("STAND_NUM"), aux, D1->WriteQuery(), {}, {},
                               QStringLiteral("STAND_NUM_KEY_GEN"));
}

// The number rows have been written by now, so a further save need not write them again.
void TStandLayoutForm::AfterSave(int) { m_numbersRead = false; }

bool TStandLayoutForm::SaveLayout() { return SaveRecord(); }

} // namespace cad
