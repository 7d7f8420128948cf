#include "framework/lists/DocListGridForm.h"

#include "core/controls/KeyHold.h"
#include "core/session/ActionUpdate.h"
#include "core/session/TD1.h"
#include "core/settings/SettingColors.h"
#include "core/settings/SettingsList.h"
#include "core/session/Messages.h"
#include "framework/lists/ListDataSet.h"
#include "framework/lists/MenuToolBand.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/TableUse.h"
#include "ui_DocListGridForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMdiSubWindow>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QFontMetrics>
#include <QPainter>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Captions are elided line by line, two-line ones ("top|bottom") too: the style would clip
// a line wider than a narrow column on both sides and show only its middle.
class LineElidingHeader final : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (option->text.isEmpty()) return;
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
        int width = sectionSize(logicalIndex) - 2 * margin;
        if (option->sortIndicator != QStyleOptionHeader::None)
            width -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, option, this) + margin;
        const QVariant font = model() ? model()->headerData(logicalIndex, orientation(), Qt::FontRole) : QVariant();
        const QFontMetrics metrics = font.canConvert<QFont>() ? QFontMetrics(font.value<QFont>()) : option->fontMetrics;
        QStringList lines = option->text.split(u'\n');
        for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, qMax(width, 0));
        option->text = lines.join(u'\n');
    }
};


const char* const kDlgTableKindSetting = "Інтерфейс: тип таблиць";
const char* const kDlgToolbarSetting = "Інтерфейс: показувати toolbar";
const char* const kDlgBackSetting = "Інтерфейс: фон-колір таблиць";
const char* const kDlgTextSetting = "Інтерфейс: текст-колір таблиць";
const char* const kDlgMultiBackSetting = "Інтерфейс: фон-колір таблиць multiline";
const char* const kDlgMultiTextSetting = "Інтерфейс: текст-колір таблиць multiline";
constexpr int kDlgClWindow = -16777211;       // the system's window colour
constexpr int kDlgClWindowText = -16777208;   // the system's window-text colour

QString dlgSetting(const core::SettingsList* settings, const char* name)
{
    return settings ? settings->value(QString::fromUtf8(name)) : QString();
}

int dlgSettingInt(const core::SettingsList* settings, const char* name, int fallback)
{
    return TD1::GetSettingInt(settings, QString::fromUtf8(name), fallback);
}

// The text of the panel's toolbar strip: the words in typographic quotes as the user
// knows them from the menu.
QString dlgStripHint(bool open)
{
    return (open ? QStringLiteral("Закрити ") : QStringLiteral("Відкрити ")) + QStringLiteral("\"Панель управління\"");
}

const core::SettingsList& dlgNoSettings()
{
    static const core::SettingsList empty;
    return empty;
}

// Cells a spreadsheet would take for a formula are written as text.
QString dlgCsvCell(QString text, bool textField)
{
    if (textField && !text.isEmpty()) {
        const QChar c = text.front();
        if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r') text.prepend(u'\'');
    }
    if (text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = u'"' + text + u'"';
    }
    return text;
}

} // namespace

struct TDocListGridForm::Private {
    QPointer<QWidget> host;
    lists::ListDataSet source;
    db::Query* dataSet = nullptr;   // the query shown; null over an in-memory dataset
    QPointer<QAction> editAction, selectAction;
    QPointer<QMenu> popupMenu;
    QString tableName, keyColumn, activeColumn, hint;
    bool multiSelect = false;
    bool columnConfig = false;
    const core::SettingsList* settings = nullptr;
    GridKind kind = ExtendedGrid;
    TOpenArray defNames, defCaptions, names, captions;
    TIntArr defWidths, widths;
    QString layoutBase;
    QTableView* grid = nullptr;
    QueryListModel* model = nullptr;
    QToolBar* toolBar = nullptr;
    QMenu* configMenu = nullptr;
    bool toolBarOpen = false;
    QList<QPair<QString, bool>> markers;   // extended grid: marked columns in marking order
    int holdScroll = 0;                    // > 0: moving the cursor runs no scroll handler
    bool syncQueued = false;
    bool fitQueued = false;
    int clientResets = 0;                  // times the in-memory rows were re-read or re-sorted
    bool gridDriving = false;              // the grid moves the in-memory cursor: no echo
    bool focusOnShow = false;              // FocusGrid came while hidden
    // Commits of the list's table told since it was last read (TD1::RecordsChanged): the
    // list reads them once the running event is over, unless it was read again meanwhile.
    quint64 readSerial = 0;                // TD1::ChangeSerial() when the list was last read
    quint64 changeSerial = 0;              // the latest commit told
    bool changeQueued = false;
    QString emptyText;                     // shown over the grid while it has no rows
    QPointer<QLabel> emptyLabel;
};

TDocListGridForm::TDocListGridForm(QWidget* owner)
    : QWidget(owner), ui(std::make_unique<Ui::TDocListGridForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("DocListGridForm"));
    d->configMenu = new QMenu(this);
    d->configMenu->setObjectName(QStringLiteral("ConfigPopupMenu"));
    d->configMenu->addAction(ui->RestoreLayoutAction);
    d->configMenu->addAction(ui->SaveLayoutAction);
    d->configMenu->addAction(ui->ChooseFieldsAction);
    connect(d->configMenu, &QMenu::aboutToShow, this, [this] { UpdateLayoutActions(); });
    connect(ui->RestoreLayoutAction, &QAction::triggered, this, [this] { RestoreDefaultLayout(); });
    connect(ui->SaveLayoutAction, &QAction::triggered, this, [this] { SaveColumnLayout(); });
    connect(ui->ChooseFieldsAction, &QAction::triggered, this, [this] { ChooseColumns(); });
    ui->CloseResultButton->setDefaultAction(ui->CloseResultAction);

    ui->ToolStripButton->setToolTip(dlgStripHint(false));
    connect(ui->ToolStripButton, &QToolButton::clicked, this, [this] { SetToolBarOpen(!d->toolBarOpen); });
    ui->ToolStrip->installEventFilter(this);
    ui->ToolBand->setVisible(false);
}

TDocListGridForm::~TDocListGridForm()
{
    FinishQuickSearch();
    // The grid goes before the model it shows.
    delete d->grid;
    d->grid = nullptr;
}

void TDocListGridForm::SetupListGrid(QWidget* host, const TOpenArray& fieldNames, const TOpenArray& captions,
                                     const TIntArr& widths, QMenu* popupMenu, db::Query* dataSet,
                                     QAction* editAction, QAction* selectAction, const QString& tableName,
                                     const QString& keyColumn, const QString& activeColumn, bool multiSelect,
                                     const QString& hint, bool columnConfig, const core::SettingsList* settings)
{
    Setup(host, fieldNames, captions, widths, popupMenu, lists::ListDataSet(dataSet), editAction, selectAction,
          tableName, keyColumn, activeColumn, multiSelect, hint, columnConfig, settings);
    if (D1) {
        d->readSerial = D1->ChangeSerial();
        connect(D1, &TD1::RecordsChanged, this, &TDocListGridForm::RecordsChanged, Qt::UniqueConnection);
        connect(D1, &TD1::RecordsCommitted, this, &TDocListGridForm::RecordsCommitted, Qt::UniqueConnection);
    }
}

void TDocListGridForm::SetupListGrid(QWidget* host, const TOpenArray& fieldNames, const TOpenArray& captions,
                                     const TIntArr& widths, QMenu* popupMenu, data::MemDataSet* dataSet,
                                     QAction* editAction, QAction* selectAction, const QString& tableName,
                                     const QString& keyColumn, const QString& activeColumn, bool multiSelect,
                                     const QString& hint, bool columnConfig, const core::SettingsList* settings)
{
    Setup(host, fieldNames, captions, widths, popupMenu, lists::ListDataSet(dataSet), editAction, selectAction,
          tableName, keyColumn, activeColumn, multiSelect, hint, columnConfig, settings);
}

void TDocListGridForm::Setup(QWidget* host, const TOpenArray& fieldNames, const TOpenArray& captions,
                             const TIntArr& widths, QMenu* popupMenu, const lists::ListDataSet& source,
                             QAction* editAction, QAction* selectAction, const QString& tableName,
                             const QString& keyColumn, const QString& activeColumn, bool multiSelect,
                             const QString& hint, bool columnConfig, const core::SettingsList* settings)
{
    // 1. What the panel keeps.
    d->settings = settings;
    d->source = source;
    d->dataSet = source.query();
    d->kind = GridKind(dlgSettingInt(settings, kDlgTableKindSetting, ExtendedGrid));
    d->editAction = editAction;
    d->selectAction = selectAction;
    d->keyColumn = keyColumn;
    d->activeColumn = activeColumn;
    d->tableName = tableName;
    d->popupMenu = popupMenu;
    d->multiSelect = multiSelect;
    d->hint = hint;
    d->columnConfig = columnConfig;
    d->host = host;
    d->layoutBase = (host ? host->objectName() : QString()) + tableName;

    // 2. The default column set, kept apart, and the working copies.
    TD2::MakeOpenArray(fieldNames, d->defNames);
    TD2::MakeOpenArray(captions, d->defCaptions);
    TD2::MakeIntArr(widths, d->defWidths);
    TD2::MakeOpenArray(fieldNames, d->names);
    TD2::MakeOpenArray(captions, d->captions);
    TD2::MakeIntArr(widths, d->widths);
    if (columnConfig) LoadColumnLayout();

    // 3. The quick search and its history.
    SetupQuickSearch();

    // 4, 5. The grid.
    CreateGrid();

    // 6, 7. The toolbar, collapsed.
    BuildToolBar();

    // 8. Into the host.
    if (host) {
        setParent(host);
        QLayout* layout = host->layout();
        if (!layout) {
            layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(this);
        show();
    }
}

// --- the grid -------------------------------------------------------------------------------

void TDocListGridForm::CreateGrid()
{
    if (d->kind != StandardGrid && d->kind != ExtendedGrid) return;
    const bool extended = d->kind == ExtendedGrid;
    auto* grid = new QTableView(ui->GridHost);
    grid->setObjectName(extended ? QStringLiteral("DBGridEh") : QStringLiteral("DBGrid"));
    grid->setHorizontalHeader(new LineElidingHeader(Qt::Horizontal, grid));
    d->grid = grid;
    ui->GridHostLayout->addWidget(grid);

    d->model = new QueryListModel(d->source, this);
    d->model->setObjectName(QStringLiteral("ListModel"));
    grid->setModel(d->model);
    connect(d->model, &QueryListModel::reloaded, this, [this] {
        if (D1) d->readSerial = D1->ChangeSerial();
    });
    connect(d->model, &QueryListModel::reloaded, this, &TDocListGridForm::listReread);
    connect(d->model, &QAbstractItemModel::modelReset, this, [this] { UpdateEmptyText(); });
    connect(d->model, &QAbstractItemModel::layoutChanged, this, [this] { UpdateEmptyText(); });
    connect(d->model, &QAbstractItemModel::rowsInserted, this, [this] { UpdateEmptyText(); });
    connect(d->model, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateEmptyText(); });

    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(d->multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(true);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setAlternatingRowColors(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->horizontalHeader()->setSectionsMovable(extended);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setTabOrder(grid, grid);

    // The extended grid has an indicator column; its corner is the configuration button.
    grid->verticalHeader()->setVisible(extended);
    if (extended) grid->verticalHeader()->setFixedWidth(12);
    grid->setCornerButtonEnabled(false);
    if (extended && d->columnConfig) {
        if (auto* corner = grid->findChild<QAbstractButton*>()) {
            // Not the grid's select-all: the configuration menu drops down from it.
            corner->disconnect(grid);
            corner->setToolTip(QStringLiteral("▼"));
            corner->setEnabled(true);
            connect(corner, &QAbstractButton::clicked, this, [this, corner] {
                d->configMenu->exec(corner->mapToGlobal(QPoint(0, corner->height())));
            });
        }
    }

    // Colours of the grid.
    SetGridColor(ColorFromSetting(dlgSettingInt(d->settings, kDlgBackSetting, kDlgClWindow),
                                  grid->palette().color(QPalette::Base)));
    SetGridFontColor(ColorFromSetting(dlgSettingInt(d->settings, kDlgTextSetting, kDlgClWindowText),
                                      grid->palette().color(QPalette::Text)));

    grid->setToolTip(d->hint);
    grid->viewport()->setToolTip(d->hint);
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);

    if (d->popupMenu) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
            if (d->popupMenu && d->grid) {
                core::UpdateActions(d->popupMenu->actions());
                d->popupMenu->exec(d->grid->viewport()->mapToGlobal(pos));
            }
        });
    }
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { RunDefaultAction(); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        const bool add = d->kind == ExtendedGrid && (QApplication::keyboardModifiers() & Qt::ControlModifier);
        SortByColumn(logical, add);
    });
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { OnCurrentChanged(current.isValid() ? current.row() : -1); });
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        Q_EMIT selectionChanged();
        core::ScheduleActionUpdate(window());
    });
    if (data::MemDataSet* client = d->source.clientDataSet()) {
        // The dataset's cursor moves the grid (bound controls, code walking the rows ...).
        connect(client, &data::MemDataSet::afterScroll, this, &TDocListGridForm::OnClientScrolled);
        connect(client, &data::MemDataSet::rowsReset, this, [this] { ++d->clientResets; });
        // A row put in or changed here (a file added to a list that opened empty) may be
        // wider than the rows there were: its columns widen once the posting is over.
        connect(client, &data::MemDataSet::afterPost, this, [this] {
            if (d->fitQueued) return;
            d->fitQueued = true;
            QTimer::singleShot(0, this, [this] {
                d->fitQueued = false;
                FitColumnWidths();
            });
        });
    }
    connect(d->model, &QueryListModel::reloaded, this, [this] {
        // The view stands on the dataset's row at once: a view left without a current row
        // takes its first one when it gets the focus back (from an editor), and that would
        // move the dataset off the row just written.
        SyncViewToDataSet();
        // The host re-opened the query: the cursor may still move (a locate after the
        // open), so the grid follows again once the running operation is over.
        if (d->syncQueued) return;
        d->syncQueued = true;
        QTimer::singleShot(0, this, [this] {
            d->syncQueued = false;
            SyncViewToDataSet();
            UpdateTitleFonts();
            FitColumnWidths();
            // The row the list stands on now is read anew (perhaps another one: a row just
            // written): what shows the current row reads it again.
            Q_EMIT currentRowChanged();
            core::ScheduleActionUpdate(window());
        });
    });

    RebuildColumns();
    SyncViewToDataSet();
    UpdateTitleFonts();
}

void TDocListGridForm::RebuildColumns()
{
    if (!d->grid) return;
    QList<QueryListModel::Column> columns;
    for (int i = 0; i < d->names.size(); ++i)
        columns.push_back({d->names[i], i < d->captions.size() ? d->captions[i] : QString(),
                           i < d->widths.size() ? d->widths[i] : 0});
    const int row = CurrentRow();
    ++d->holdScroll;
    d->model->setColumns(columns);
    QHeaderView* header = d->grid->horizontalHeader();
    // A moved column goes back to its place when the set is rebuilt.
    for (int i = 0; i < header->count(); ++i) {
        const int visual = header->visualIndex(i);
        if (visual != i) header->moveSection(visual, i);
    }
    if (!columns.isEmpty()) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].width > 0) header->resizeSection(i, columns[i].width);
    } else if (d->kind == StandardGrid && d->source.isOpen()) {
        // Every field with its display width.
        const int charWidth = d->grid->fontMetrics().averageCharWidth();
        for (int i = 0; i < d->model->columnCount(); ++i) {
            const int f = d->model->fieldOfColumn(i);
            const int size = d->source.fieldSize(f);
            header->resizeSection(i, qBound(40, (size > 0 ? qMin(size, 40) : 10) * charWidth + 8, 400));
        }
    } else {
        d->grid->resizeColumnsToContents();
    }
    if (row >= 0 && row < d->model->rowCount())
        d->grid->selectionModel()->setCurrentIndex(d->model->index(row, 0), QItemSelectionModel::NoUpdate);
    --d->holdScroll;
    UpdateTitleFonts();
    FitColumnWidths();
}

void TDocListGridForm::FitColumnWidths()
{
    if (!d->grid || !d->model) return;
    QHeaderView* header = d->grid->horizontalHeader();
    QStyle* style = d->grid->style();
    // Measured in the fonts the grid draws with; a title as shown now, with its sort marker
    // or in bold (a sort re-reads the list, and the widths follow).
    QFont boldFont = header->font();
    boldFont.setBold(true);
    const QFontMetrics plain(header->font()), bold(boldFont), cell(d->grid->font());
    const int titlePad = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    const int cellPad = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, d->grid) + 1) + 4;
    for (int i = 0; i < d->model->columnCount() && i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const QFontMetrics& title =
            d->model->headerData(i, Qt::Horizontal, Qt::FontRole).value<QFont>().bold() ? bold : plain;
        int need = 0;
        for (const QString& line : d->model->headerData(i, Qt::Horizontal).toString().split(u'\n'))
            need = qMax(need, title.horizontalAdvance(line) + titlePad);
        for (const QString& sample : d->model->valueSamples(i)) need = qMax(need, cell.horizontalAdvance(sample) + cellPad);
        // What the style itself asks for the title (its margins, a sort arrow), so that no
        // caption is cut short.
        need = qMax(need, header->sectionSizeHint(i));
        if (header->sectionSize(i) < need) header->resizeSection(i, need);
    }
}

void TDocListGridForm::DataSetChanged()
{
    if (!d->model) return;
    d->model->reload();
}

bool TDocListGridForm::ReadsAnyOf(const QStringList& tables) const
{
    db::Query* query = GetDataSet();
    if (!query || !query->isOpen() || tables.isEmpty()) return false;
    if (tables.contains(d->tableName, Qt::CaseInsensitive)) return true;
    try {
        return db::ReadsAnyOf(*query, tables);
    } catch (const db::DbError&) {
        // The engine cannot be asked (the connection is going): the list's next read says so.
        return false;
    }
}

void TDocListGridForm::RecordsChanged(const QStringList& tables, quint64 serial)
{
    Q_UNUSED(serial)
    db::Query* query = GetDataSet();
    if (!D1 || !ReadsAnyOf(tables)) return;
    if (d->keyColumn.isEmpty()) D1->RefreshDataSet(query);
    else D1->ReopenAndLocate(d->keyColumn, 0, true, query);
}

void TDocListGridForm::RecordsCommitted(const QStringList& tables, quint64 serial)
{
    if (!ReadsAnyOf(tables)) return;
    d->changeSerial = qMax(d->changeSerial, serial);
    if (d->changeQueued) return;
    d->changeQueued = true;
    // After the running event: the writer's own re-read of this list (an editor saved from
    // it) comes first, and several commits make one re-read.
    QTimer::singleShot(0, this, [this] {
        d->changeQueued = false;
        db::Query* query = GetDataSet();
        if (!D1 || !query || !query->isOpen() || d->readSerial >= d->changeSerial) return;
        if (d->keyColumn.isEmpty()) D1->RefreshDataSet(query);
        else D1->ReopenAndLocate(d->keyColumn, 0, true, query);
    });
}

void TDocListGridForm::SyncViewToDataSet()
{
    if (!d->grid) return;
    d->model->syncRows();
    const int row = d->source.recNo();
    ++d->holdScroll;
    QItemSelectionModel* sel = d->grid->selectionModel();
    if (row >= 0 && row < d->model->rowCount()) {
        const int column = qMax(0, sel->currentIndex().column());
        const QModelIndex index = d->model->index(row, qMin(column, qMax(0, d->model->columnCount() - 1)));
        sel->setCurrentIndex(index, d->multiSelect ? QItemSelectionModel::NoUpdate
                                                   : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        d->grid->scrollTo(index);
    } else if (sel->currentIndex().isValid()) {
        sel->clearCurrentIndex();
    }
    --d->holdScroll;
}

int TDocListGridForm::CurrentRow() const
{
    if (!d->grid) return -1;
    const QModelIndex current = d->grid->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TDocListGridForm::OnCurrentChanged(int row)
{
    if (!d->source.isOpen() || row < 0) return;
    if (d->holdScroll > 0) return;
    if (data::MemDataSet* client = d->source.clientDataSet()) {
        // The grid moves the dataset; its scroll signal brings the rest along.
        if (row == client->recNo()) return;
        try {
            const bool editing = client->state() == data::MemDataSet::State::Edit
                || client->state() == data::MemDataSet::State::Insert;
            if (editing) {
                // Leaving the row writes it, or drops an untouched new one. A dropped row
                // moves the grid's current row along with the rows after it; a write that
                // re-sorts the rows loses the row clicked, so the cursor stays on the row
                // just written.
                const int resets = d->clientResets;
                {
                    const QScopedValueRollback driving(d->gridDriving, true);
                    client->checkBrowseMode();
                }
                if (resets != d->clientResets) {
                    SyncViewToDataSet();
                    return;
                }
                row = CurrentRow();
                if (row < 0 || row == client->recNo()) {
                    SyncViewToDataSet();
                    return;
                }
            }
            client->setRecNo(row);
        } catch (const VedError& e) {
            // Refused (a required field left empty ...): back to the row being edited
            // once the grid has finished its own change.
            QTimer::singleShot(0, this, [this] { SyncViewToDataSet(); });
            core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        }
        return;
    }
    db::Query* q = d->dataSet;
    if (row != q->recNo()) q->setRecNo(row);
    if (D1)
        if (const TD1::QueryCallback handler = D1->AfterScroll(*q)) handler(*q);
    Q_EMIT currentRowChanged();
    core::ScheduleActionUpdate(window());
}

void TDocListGridForm::OnClientScrolled()
{
    if (d->gridDriving) return;
    SyncViewToDataSet();
    Q_EMIT currentRowChanged();
    core::ScheduleActionUpdate(window());
}

void TDocListGridForm::RunDefaultAction()
{
    QAction* action = d->selectAction && d->selectAction->isVisible() ? d->selectAction.data() : d->editAction.data();
    if (!action || TD1::ExecuteAction(action)) return;
    // An action the rights keep off says so rather than let Enter do nothing.
    if (const QString refusal = core::ActionRightRefusal(action); !refusal.isEmpty())
        core::messageDlg(refusal, core::MsgKind::Warning, core::mbOK);
}

bool TDocListGridForm::KeyOfAnAction(const QKeyEvent& key)
{
    if (key.modifiers() == Qt::NoModifier && key.key() != Qt::Key_Delete) return false;
    // The window the list belongs to: the MDI child or the dialog, whose actions it offers.
    QWidget* owner = this;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        owner = w;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            owner = sub->widget() ? sub->widget() : sub;
            break;
        }
        if (w->isWindow()) break;
    }
    const QKeySequence pressed(key.keyCombination());
    // Del in a list is the key of its "Стерти" (Ctrl+Del), as users expect of a list.
    const QKeySequence deleteKey(Qt::CTRL | Qt::Key_Delete);
    const bool plainDelete = key.key() == Qt::Key_Delete && key.modifiers() == Qt::NoModifier;
    // The list's own menu first: a window of several lists (the settings' pages) gives each
    // its own key.
    QList<QAction*> candidates;
    if (d->popupMenu) candidates = d->popupMenu->actions();
    candidates += owner->findChildren<QAction*>();
    for (QAction* action : std::as_const(candidates)) {
        const QList<QKeySequence> keys = action->shortcuts();
        if (!keys.contains(pressed) && !(plainDelete && keys.contains(deleteKey))) continue;
        if (core::UpdateAction(action)) {
            // An action that is on takes its own key as Qt delivers it; Del is passed on.
            if (!plainDelete) return false;
            TD1::ExecuteAction(action);
            return true;
        }
        // An action the rights keep off says so rather than let the key do nothing.
        const QString refusal = core::ActionRightRefusal(action);
        if (refusal.isEmpty()) continue;
        core::messageDlg(refusal, core::MsgKind::Warning, core::mbOK);
        return true;
    }
    return false;
}

bool TDocListGridForm::eventFilter(QObject* watched, QEvent* event)
{
    if (d->grid && watched == d->grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Only a press opens the row: the repeats of a key held since it opened the list
            // do not; held down, the key does not act in the editor it opened either.
            if (key->isAutoRepeat()) return true;
            core::SwallowRepeatsOf(*key);
            RunDefaultAction();
            return true;
        }
        if (KeyOfAnAction(*key)) return true;
    }
    if (watched == ui->ToolStrip) {
        if (event->type() == QEvent::MouseButtonPress) {
            SetToolBarOpen(!d->toolBarOpen);
            return true;
        }
        if (event->type() == QEvent::Paint) {
            QPainter painter(ui->ToolStrip);
            QFont font(QStringLiteral("Arial"));
            font.setPixelSize(10);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::gray);
            // Turned a quarter clockwise the letters stand to the right of the line: the
            // line goes where the whole height of the letters fits across the strip.
            const QFontMetrics metrics(font);
            painter.translate((ui->ToolStrip->width() - metrics.height()) / 2 + metrics.descent(), 100);
            painter.rotate(90);
            painter.drawText(0, 0, QStringLiteral("панель управління"));
            return false;
        }
    }
    if (d->grid && watched == d->grid->viewport() && event->type() == QEvent::Resize && d->emptyLabel)
        d->emptyLabel->setGeometry(d->grid->viewport()->rect().adjusted(12, 12, -12, -12));
    if (d->toolBar && watched == d->toolBar && event->type() == QEvent::MouseButtonDblClick) {
        SetToolBarOpen(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TDocListGridForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    AdjustSearchBar();
    if (d->focusOnShow)
        QTimer::singleShot(0, this, [this] {
            if (d->focusOnShow && isVisible()) FocusGrid();
        });
}

// --- selection -----------------------------------------------------------------------------

QList<int> TDocListGridForm::MarkedRows() const
{
    QList<int> rows;
    if (!d->grid) return rows;
    const QItemSelection selection = d->grid->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r) rows << r;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TDocListGridForm::MarkRow(int row, bool marked)
{
    if (!d->grid || row < 0 || row >= d->model->rowCount()) return;
    d->grid->selectionModel()->select(d->model->index(row, 0), (marked ? QItemSelectionModel::Select
                                                                       : QItemSelectionModel::Deselect)
                                                                   | QItemSelectionModel::Rows);
}

int TDocListGridForm::SelectedCount() const { return qMax(1, int(MarkedRows().size())); }

void TDocListGridForm::GetSelectedKeys(const QString& column, QString& keys)
{
    keys.clear();
    const lists::ListDataSet& src = d->source;
    if (!src.isOpen() || src.fieldCount() == 0) return;
    const int f = column.isEmpty() ? 0 : src.requireField(column);
    const QString current = src.isEmpty() ? QString() : src.text(src.recNo(), f);
    // A row without a value (a record not written yet, or one a join found in the bin)
    // adds no empty item to the list.
    keys = current;
    const QList<int> marked = MarkedRows();
    for (int row : marked) {
        const QString value = src.text(row, f);
        if (value.isEmpty() || value == current) continue;
        if (!keys.isEmpty()) keys += u',';
        keys += value;
    }
    if (!marked.isEmpty() && marked.back() != src.recNo() && d->grid) {
        // The cursor ends on the last marked row; the marks stay.
        d->grid->selectionModel()->setCurrentIndex(d->model->index(marked.back(), qMax(0, d->grid->currentIndex().column())),
                                                   QItemSelectionModel::NoUpdate);
    }
}

QString TDocListGridForm::GetSelectedKeys(const QString& column)
{
    QString keys;
    GetSelectedKeys(column, keys);
    return keys;
}

void TDocListGridForm::SelectAllRows()
{
    if (!d->grid || !d->source.isOpen()) return;
    d->model->fetchAll();
    const int rows = d->model->rowCount();
    if (rows == 0 || d->model->columnCount() == 0) return;
    QItemSelectionModel* sel = d->grid->selectionModel();
    sel->select(QItemSelection(d->model->index(0, 0), d->model->index(rows - 1, d->model->columnCount() - 1)),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->setCurrentIndex(d->model->index(rows - 1, qMax(0, sel->currentIndex().column())), QItemSelectionModel::NoUpdate);
}

bool TDocListGridForm::LocateRecord(const QString& keyColumns, const QVariant& keyValues)
{
    lists::ListDataSet& src = d->source;
    if (src.isNull() || !d->grid) return false;
    const QStringList fields = keyColumns.split(u';', Qt::SkipEmptyParts);
    QVariantList values;
    if (keyValues.typeId() == QMetaType::QVariantList) values = keyValues.toList();
    else values << keyValues;
    data::MemDataSet* client = src.clientDataSet();
    QItemSelectionModel* sel = d->grid->selectionModel();
    bool found = false;
    ++d->holdScroll;
    try {
        // A row being edited is written first, with everyone listening; then the move
        // itself runs with the scroll signal held back, as the query's handler is.
        if (client) client->checkBrowseMode();
        sel->clearSelection();
        if (src.isOpen()) {
            const QSignalBlocker quiet(client);
            found = src.locate(fields, values);
        }
    } catch (...) {
        --d->holdScroll;
        throw;
    }
    d->model->syncRows();
    if (!src.isEmpty()) {
        const QModelIndex index = d->model->index(src.recNo(), qMax(0, sel->currentIndex().column()));
        sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        d->grid->scrollTo(index);
    }
    --d->holdScroll;
    if (src.isClient()) {
        // Its scroll signal once, which also brings the panel's own notices.
        if (client && src.isOpen()) Q_EMIT client->afterScroll();
        return found;
    }
    db::Query* q = d->dataSet;
    if (q->isOpen() && D1)
        if (const TD1::QueryCallback handler = D1->AfterScroll(*q)) handler(*q);
    Q_EMIT currentRowChanged();
    core::ScheduleActionUpdate(window());
    return found;
}

void TDocListGridForm::SelectByKeys(const QString& column, const QString& keys)
{
    const lists::ListDataSet& src = d->source;
    if (!src.isOpen() || !d->grid || src.fieldCount() == 0) return;
    const int f = column.isEmpty() ? 0 : src.requireField(column);
    QSet<QString> wanted;
    for (const QString& k : keys.split(u','))
        if (!k.trimmed().isEmpty()) wanted.insert(k.trimmed());
    d->model->fetchAll();
    const int rows = d->model->rowCount();
    QItemSelection selection;
    int last = -1;
    for (int r = 0; r < rows; ++r) {
        if (!wanted.contains(src.text(r, f))) continue;
        selection.select(d->model->index(r, 0), d->model->index(r, qMax(0, d->model->columnCount() - 1)));
        last = r;
    }
    QItemSelectionModel* sel = d->grid->selectionModel();
    if (!selection.isEmpty()) sel->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const int target = last >= 0 ? last : (rows > 0 ? 0 : -1);
    if (target >= 0) {
        const QModelIndex index = d->model->index(target, qMax(0, sel->currentIndex().column()));
        sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        d->grid->scrollTo(index);
    }
}

void TDocListGridForm::FocusGrid()
{
    if (!d->grid) return;
    if (!isVisible() || !parentWidget() || !window()->isVisible()) {
        // A window focuses its grid as it opens, before it is shown: the grid takes the
        // focus once shown, after the window's activation has handed it round.
        d->focusOnShow = true;
        return;
    }
    d->focusOnShow = false;
    if (!d->grid->isEnabled() || d->grid->focusPolicy() == Qt::NoFocus) return;
    d->grid->setFocus();
}

// --- columns ---------------------------------------------------------------------------------

QList<TDocListGridForm::Column> TDocListGridForm::Columns() const
{
    QList<Column> list;
    if (!d->grid) return list;
    const QHeaderView* header = d->grid->horizontalHeader();
    const QList<QueryListModel::Column>& columns = d->model->columns();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= columns.size()) continue;
        const QueryListModel::Column& c = columns[logical];
        list.push_back(Column{c.field, c.title.isEmpty() ? c.field : c.title, header->sectionSize(logical),
                              !header->isSectionHidden(logical)});
    }
    return list;
}

void TDocListGridForm::GetVisibleColumns(TOpenArray* fieldNames, TOpenArray* captions, TIntArr* widths) const
{
    if (fieldNames) fieldNames->clear();
    if (captions) captions->clear();
    if (widths) widths->clear();
    for (const Column& c : Columns()) {
        if (!c.visible) continue;
        if (fieldNames) *fieldNames << c.field;
        if (captions) *captions << c.title;
        if (widths) *widths << c.width;
    }
}

const TOpenArray& TDocListGridForm::DefaultFieldNames() const { return d->defNames; }
const TOpenArray& TDocListGridForm::DefaultCaptions() const { return d->defCaptions; }
const TIntArr& TDocListGridForm::DefaultWidths() const { return d->defWidths; }
TOpenArray& TDocListGridForm::FieldNames() { return d->names; }
TOpenArray& TDocListGridForm::Captions() { return d->captions; }
TIntArr& TDocListGridForm::Widths() { return d->widths; }
QString TDocListGridForm::LayoutFieldKey() const { return d->layoutBase + QStringLiteral("_field"); }
QString TDocListGridForm::LayoutNameKey() const { return d->layoutBase + QStringLiteral("_name"); }
QString TDocListGridForm::LayoutSizeKey() const { return d->layoutBase + QStringLiteral("_size"); }
QString TDocListGridForm::SearchHistoryKey() const { return d->layoutBase + QStringLiteral("_field_search"); }
bool TDocListGridForm::ColumnConfig() const { return d->columnConfig; }
QMenu* TDocListGridForm::ConfigMenu() const { return d->configMenu; }
QAction* TDocListGridForm::RestoreLayoutAction() const { return ui->RestoreLayoutAction; }
QAction* TDocListGridForm::SaveLayoutAction() const { return ui->SaveLayoutAction; }
QAction* TDocListGridForm::ChooseFieldsAction() const { return ui->ChooseFieldsAction; }

// --- the dataset and the grid ------------------------------------------------------------------

db::Query* TDocListGridForm::GetDataSet() const { return d->dataSet; }
data::MemDataSet* TDocListGridForm::GetClientDataSet() const { return d->source.clientDataSet(); }
const lists::ListDataSet& TDocListGridForm::Source() const { return d->source; }
QString TDocListGridForm::GetTableName() const { return d->tableName; }
QString TDocListGridForm::KeyColumn() const { return d->keyColumn; }
QString TDocListGridForm::ActiveColumn() const { return d->activeColumn; }
QAction* TDocListGridForm::EditAction() const { return d->editAction; }
QAction* TDocListGridForm::SelectAction() const { return d->selectAction; }
QMenu* TDocListGridForm::PopupMenu() const { return d->popupMenu; }
QString TDocListGridForm::Hint() const { return d->hint; }

void TDocListGridForm::SetEmptyText(const QString& text)
{
    d->emptyText = text;
    UpdateEmptyText();
}

QString TDocListGridForm::EmptyText() const
{
    return d->emptyLabel && !d->emptyLabel->isHidden() ? d->emptyLabel->text() : QString();
}

void TDocListGridForm::UpdateEmptyText()
{
    if (!d->grid) return;
    if (d->emptyText.isEmpty()) {
        delete d->emptyLabel;
        return;
    }
    if (!d->emptyLabel) {
        d->emptyLabel = new QLabel(d->grid->viewport());
        d->emptyLabel->setObjectName(QStringLiteral("EmptyListLabel"));
        d->emptyLabel->setWordWrap(true);
        d->emptyLabel->setAlignment(Qt::AlignCenter);
        d->emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        d->emptyLabel->setForegroundRole(QPalette::PlaceholderText);
    }
    d->emptyLabel->setText(d->emptyText);
    d->emptyLabel->setGeometry(d->grid->viewport()->rect().adjusted(12, 12, -12, -12));
    d->emptyLabel->setVisible(d->model && d->model->rowCount() == 0);
}
bool TDocListGridForm::MultiSelect() const { return d->multiSelect; }
const core::SettingsList* TDocListGridForm::Settings() const { return d->settings; }
TDocListGridForm::GridKind TDocListGridForm::Kind() const { return d->kind; }
QTableView* TDocListGridForm::Grid() const { return d->grid; }
QueryListModel* TDocListGridForm::Model() const { return d->model; }
QWidget* TDocListGridForm::SearchBar() const { return ui->SearchBar; }
QWidget* TDocListGridForm::ResultArea() const { return ui->ResultArea; }
QWidget* TDocListGridForm::ResultHost() const { return ui->ResultHost; }
QAction* TDocListGridForm::CloseResultAction() const { return ui->CloseResultAction; }

// --- sorting ---------------------------------------------------------------------------------

bool TDocListGridForm::GetSortFields(QStringList& list) const
{
    list.clear();
    if (d->source.isClient()) {
        for (const auto& [field, descending] : d->source.clientSortOrder()) list << field;
        return true;
    }
    if (!d->dataSet) return true;
    for (const QString& item : QueryListModel::orderByItems(d->dataSet->sql())) {
        const int desc = item.indexOf(QLatin1String(" DESC"), 0, Qt::CaseInsensitive);
        if (desc < 0) list << item + u'=';
        else list << item.left(desc).trimmed() + QStringLiteral("=DESC");
    }
    return true;
}

QString TDocListGridForm::SortKeyOf(const QString& fieldName) const
{
    if (d->source.isClient()) return d->source.fieldName(d->source.requireField(fieldName));
    if (!d->dataSet) throw ProgramError(QStringLiteral("Помилка програми. Список без набору даних"));
    // The dataset's own "field not found" for a field it does not have.
    return QString::number(d->dataSet->field(fieldName).index() + 1);
}

void TDocListGridForm::ApplySort(const QStringList& keys, const QList<bool>& descending, bool force)
{
    if (!d->model || d->source.isNull()) return;
    if (!force && !isVisible()) return;
    if (d->source.isClient()) {
        // The index re-sorts the rows in place; the dataset's signals move the grid.
        d->source.sortClient(keys, descending);
        UpdateTitleFonts();
        Q_EMIT sortChanged();
        return;
    }
    // Text columns sort as the lists sort names, in the database's Ukrainian order.
    QList<bool> byName;
    for (const QString& key : keys) {
        bool isNumber = false;
        const int position = key.toInt(&isNumber);
        const int field = isNumber ? position - 1 : d->dataSet->fieldIndex(key);
        byName << (field >= 0 && field < d->dataSet->fieldCount() &&
                   d->dataSet->field(field).type() == db::FieldType::String);
    }
    const QString sql = QueryListModel::sqlWithOrderBy(d->dataSet->sql(), keys, descending, byName);
    ++d->holdScroll;
    try {
        d->model->requery(sql);
    } catch (...) {
        --d->holdScroll;
        throw;
    }
    --d->holdScroll;
    SyncViewToDataSet();
    if (d->dataSet->isOpen() && D1)
        if (const TD1::QueryCallback handler = D1->AfterScroll(*d->dataSet)) handler(*d->dataSet);
    UpdateTitleFonts();
    Q_EMIT sortChanged();
    Q_EMIT currentRowChanged();
    core::ScheduleActionUpdate(window());
}

void TDocListGridForm::SortByColumn(int column, bool addToSort)
{
    if (!d->model || column < 0 || column >= d->model->columnCount()) return;
    const QString field = d->model->columns().at(column).field;
    // An in-memory dataset cannot sort by a memo or other blob: such a title changes nothing.
    if (d->source.isClient() && !d->source.isSortable(d->source.requireField(field))) return;
    if (d->kind == StandardGrid) {
        d->markers = {{field, false}};
        ApplySort({SortKeyOf(field)}, {false});
        return;
    }
    // The extended grid's sort marking: a click marks the column alone (a click on the one
    // marked column turns its direction), Ctrl+click adds it to the marked ones or turns it.
    // The marking starts from what the titles show: the order the list opened with counts
    // as marked.
    d->markers = ShownSortMarkers();
    int at = -1;
    for (int i = 0; i < d->markers.size(); ++i)
        if (d->markers[i].first.compare(field, Qt::CaseInsensitive) == 0) at = i;
    if (addToSort) {
        if (at >= 0) d->markers[at].second = !d->markers[at].second;
        else d->markers.push_back({field, false});
    } else if (at >= 0 && d->markers.size() == 1) {
        d->markers[0].second = !d->markers[0].second;
    } else {
        d->markers = {{field, false}};
    }
    QStringList keys;
    QList<bool> descending;
    for (const auto& [name, desc] : d->markers) {
        keys << SortKeyOf(name);
        descending << desc;
    }
    if (!d->keyColumn.isEmpty()) {
        keys << SortKeyOf(d->keyColumn);
        descending << (d->markers.isEmpty() ? false : d->markers.back().second);
    }
    ApplySort(keys, descending);
}

QList<QPair<QString, bool>> TDocListGridForm::SortMarkers() const
{
    QList<QPair<QString, bool>> result;
    if (!d->model) return result;
    if (d->source.isClient()) return d->source.clientSortOrder();
    QStringList order;
    GetSortFields(order);
    const QList<QueryListModel::Column>& columns = d->model->columns();
    db::Query* q = d->dataSet;
    for (const QString& entry : order) {
        const int eq = entry.lastIndexOf(u'=');
        const QString name = QueryListModel::orderItemColumn(entry.left(eq));
        const bool desc = !entry.mid(eq + 1).isEmpty();
        // A sort key names its column by position, by name (perhaps with the table's
        // alias) or by the computed column's expression.
        QString field;
        bool isNumber = false;
        const int position = name.toInt(&isNumber);
        if (isNumber && q && position >= 1 && position <= q->fieldCount()) field = q->fieldName(position - 1);
        else {
            const QString bare = name.section(u'.', -1).trimmed();
            for (const QueryListModel::Column& c : columns) {
                if (c.field.compare(bare, Qt::CaseInsensitive) == 0 || TD1::ColumnSqlExpression(c.field) == name
                    || TD1::ColumnSqlExpression(c.field).trimmed() == name) {
                    field = c.field;
                    break;
                }
            }
        }
        if (!field.isEmpty()) result.push_back({field, desc});
    }
    return result;
}

QList<QPair<QString, bool>> TDocListGridForm::ShownSortMarkers() const
{
    // Markers on the columns the user marked, the key column appended by the panel is no
    // marker of its own unless it is shown and was marked.
    QList<QPair<QString, bool>> shown;
    if (!d->model) return shown;
    for (const auto& m : SortMarkers())
        if (d->model->columnOfField(m.first) >= 0) shown.push_back(m);
    if (!d->keyColumn.isEmpty() && shown.size() > 1 && shown.back().first.compare(d->keyColumn, Qt::CaseInsensitive) == 0) {
        bool marked = false;
        for (const auto& m : d->markers)
            if (m.first.compare(d->keyColumn, Qt::CaseInsensitive) == 0) marked = true;
        if (!marked) shown.removeLast();
    }
    return shown;
}

void TDocListGridForm::UpdateTitleFonts()
{
    if (!d->model) return;
    if (d->kind == ExtendedGrid) {
        d->model->setSortMarkers(ShownSortMarkers());
        d->model->setBoldTitles({});
    } else {
        QStringList bold;
        for (const auto& m : SortMarkers()) bold << m.first;
        d->model->setBoldTitles(bold);
        d->model->setSortMarkers({});
    }
}

// --- looks -----------------------------------------------------------------------------------

void TDocListGridForm::SetMultilineColumns(const TOpenArray& fieldNames, int rowLines)
{
    if (!d->grid || d->kind != ExtendedGrid) return;
    d->model->setMultilineColumns(fieldNames,
                                  ColorFromSetting(dlgSettingInt(d->settings, kDlgMultiBackSetting, 16773329)),
                                  ColorFromSetting(dlgSettingInt(d->settings, kDlgMultiTextSetting, kDlgClWindowText),
                                                   d->grid->palette().color(QPalette::Text)));
    d->grid->setWordWrap(true);
    const int lines = qMax(1, rowLines);
    d->grid->verticalHeader()->setDefaultSectionSize(d->grid->fontMetrics().lineSpacing() * lines + 4);
}

void TDocListGridForm::SetColumnsColor(const TOpenArray& fieldNames, const QColor& color)
{
    if (!d->grid || d->kind != ExtendedGrid) return;
    d->model->setColumnsColor(fieldNames, color);
}

void TDocListGridForm::SetGridColor(const QColor& color)
{
    if (!d->grid || !color.isValid()) return;
    QPalette p = d->grid->palette();
    p.setColor(QPalette::Base, color);
    d->grid->setPalette(p);
}

void TDocListGridForm::SetGridFontColor(const QColor& color)
{
    if (!d->grid || !color.isValid()) return;
    QPalette p = d->grid->palette();
    p.setColor(QPalette::Text, color);
    d->grid->setPalette(p);
}

QColor TDocListGridForm::ColorFromSetting(int value, const QColor& systemDefault)
{
    return core::ColorFromSetting(value, systemDefault);
}

// --- toolbar ---------------------------------------------------------------------------------

void TDocListGridForm::BuildToolBar()
{
    if (dlgSetting(d->settings, kDlgToolbarSetting) != QLatin1String("-1") || !d->popupMenu) {
        ui->CoolBar->setVisible(false);
        return;
    }
    d->toolBar = BuildMenuToolBar(ui->ToolBand, ui->ToolBandLayout, d->popupMenu, this);
    SetToolBarOpen(false);
}

QToolBar* TDocListGridForm::ToolBar() const { return d->toolBar; }
bool TDocListGridForm::ToolBarOpen() const { return d->toolBarOpen; }

void TDocListGridForm::SetToolBarOpen(bool open)
{
    d->toolBarOpen = open && d->toolBar;
    ui->ToolBand->setVisible(d->toolBarOpen);
    ui->ToolStripButton->setText(d->toolBarOpen ? QStringLiteral("<") : QStringLiteral(">"));
    ui->ToolStripButton->setToolTip(dlgStripHint(d->toolBarOpen));
    if (d->toolBarOpen && d->popupMenu) core::UpdateActions(d->popupMenu->actions());
}

// --- export ----------------------------------------------------------------------------------

void TDocListGridForm::ExportList()
{
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії"));
    D1->ExportListGrid(this, d->tableName, d->settings ? *d->settings : dlgNoSettings());
}

void TDocListGridForm::ExportToCsv(const QString& fileName)
{
    QList<int> logical;
    QStringList titles;
    if (d->grid) {
        const QHeaderView* header = d->grid->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int l = header->logicalIndex(visual);
            if (l < 0 || header->isSectionHidden(l)) continue;
            logical << l;
            const QueryListModel::Column& c = d->model->columns().at(l);
            titles << (c.title.isEmpty() ? c.field : QString(c.title).replace(u'|', u' '));
        }
        d->model->fetchAll();
    }
    QList<bool> textField, numberField;
    for (int l : logical) {
        const lists::ListDataSet::FieldKind kind = d->source.fieldKind(d->model->fieldOfColumn(l));
        textField << (kind == lists::ListDataSet::FieldKind::Text || kind == lists::ListDataSet::FieldKind::Memo);
        numberField << (kind == lists::ListDataSet::FieldKind::Number);
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) throw VedError(QStringLiteral("Неможливо записати файл ") + fileName);
    file.write("\xEF\xBB\xBF");
    const QString group = QLocale().groupSeparator();
    QString text;
    for (int i = 0; i < titles.size(); ++i) {
        if (i) text += u';';
        text += dlgCsvCell(titles[i], true);
    }
    text += QStringLiteral("\r\n");
    const int rows = d->model ? d->model->rowCount() : 0;
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < logical.size(); ++i) {
            if (i) text += u';';
            QString cell = d->model->displayText(r, logical[i]);
            // Thousands groups would make a number text to the spreadsheet.
            if (numberField[i] && !group.isEmpty()) cell.remove(group);
            text += dlgCsvCell(cell, textField[i]);
        }
        text += QStringLiteral("\r\n");
        if (text.size() > 1 << 16) {
            file.write(text.toUtf8());
            text.clear();
        }
    }
    file.write(text.toUtf8());
    if (!file.commit()) throw VedError(QStringLiteral("Неможливо записати файл ") + fileName);
}
