/*
 * Presents the records of a dataset as a table without copying their values: data reads them from
 * the dataset on request, while the private part holds just the column map and the row count the
 * views were told of. Dataset signals become model notifications, and the row count changes
 * between the begin and end calls. The current row travels both ways, through
 * syncSelectionToDataSet towards the view and onCurrentRowChanged towards the dataset, and the
 * syncing flag keeps one from setting off the other. Edits pass through setData, which moves the
 * dataset to the row first. The dataset is held by plain pointer, so it has to outlive calls made
 * here.
 */
#include "platform/data/MemDataSetModel.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/text/DecimalText.h"

#include <QDate>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSet>

namespace data {

namespace memdsmodel {

// An invalid variant gives an empty text before the kind is looked at, so a missing number does
// not show as 0 or a missing flag as False.
QString cellText(FieldKind kind, const QVariant& v)
{
    if (!v.isValid()) return {};
    switch (kind) {
    case FieldKind::Float: return platform::ShortestDecimalText(v.toDouble());
    case FieldKind::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Date: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case FieldKind::DateTime: {
        const QDateTime dt = v.toDateTime();
        // Midnight counts as no time given: 00:00:00 shows the date alone, 00:00:01 shows date and
        // time. A moment that really fell on midnight looks the same as a plain date.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    case FieldKind::Blob: return QStringLiteral("(BLOB)");
    default: return v.toString();
    }
}

bool isNumeric(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer: case FieldKind::SmallInt: case FieldKind::LargeInt: case FieldKind::AutoInc:
    case FieldKind::Float:
        return true;
    default:
        return false;
    }
}

} // namespace memdsmodel

// The lists fields, widths and titles run in parallel, one entry per shown column, and
// rebuildColumns alone fills them. They can be shorter than columns, which also keeps fields the
// dataset lacks.
struct MemDataSetModel::Private {
    MemDataSet* ds = nullptr;
    QList<Column> columns;        // as set
    QList<int> fields;            // dataset field of each shown column
    QList<int> widths;
    QList<QString> titles;
    int rows = 0;                 // rows the views know of
    bool editable = false;
    // Not owned: the pointer turns null by itself when the selection model is destroyed first.
    QPointer<QItemSelectionModel> selection;
    QMetaObject::Connection selectionConnection;
    bool syncing = false;         // a change started by one side is not echoed back
};

MemDataSetModel::MemDataSetModel(MemDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), d(std::make_unique<Private>())
{
    // Columns and row count are read before the signals are connected, so that the first signal
    // already finds them in place. The dataset must not be null.
    d->ds = dataSet;
    rebuildColumns();
    d->rows = dataSet->recordCount();
    connect(dataSet, &MemDataSet::rowsReset, this, &MemDataSetModel::resetFromDataSet);
    connect(dataSet, &MemDataSet::structureChanged, this, &MemDataSetModel::resetFromDataSet);
    // Without the guard, a current row changed by the selection model during the notification
    // would move the dataset.
    connect(dataSet, &MemDataSet::rowInserted, this, [this](int row) {
        QScopedValueRollback guard(d->syncing, true);
        beginInsertRows(QModelIndex(), row, row);
        ++d->rows;
        endInsertRows();
    });
    // When the current row goes, Qt's selection model picks a neighbour by itself. The guard keeps
    // that choice from reaching setRecNo while the dataset is still reporting the removal.
    connect(dataSet, &MemDataSet::rowRemoved, this, [this](int row) {
        QScopedValueRollback guard(d->syncing, true);
        beginRemoveRows(QModelIndex(), row, row);
        --d->rows;
        endRemoveRows();
    });
    connect(dataSet, &MemDataSet::rowChanged, this, [this](int row) {
        // Without columns the last index would be column -1, which is no valid cell, so nothing is
        // announced.
        if (row < 0 || row >= d->rows || d->fields.isEmpty()) return;
        Q_EMIT QAbstractItemModel::dataChanged(index(row, 0), index(row, int(d->fields.size()) - 1));
    });
    // The signal names a field but no row, so the dataset's current row is meant. An empty name
    // refreshes the whole row; a field that is not shown refreshes nothing.
    connect(dataSet, &MemDataSet::dataChanged, this, [this](const QString& field) {
        const int row = d->ds->recNo();
        if (row < 0 || row >= d->rows || d->fields.isEmpty()) return;
        const int col = field.isEmpty() ? -1 : columnOfField(field);
        if (field.isEmpty())
            Q_EMIT QAbstractItemModel::dataChanged(index(row, 0), index(row, int(d->fields.size()) - 1));
        else if (col >= 0)
            Q_EMIT QAbstractItemModel::dataChanged(index(row, col), index(row, col));
    });
    connect(dataSet, &MemDataSet::afterScroll, this, &MemDataSetModel::syncSelectionToDataSet);
}

MemDataSetModel::~MemDataSetModel() = default;

MemDataSet* MemDataSetModel::dataSet() const { return d->ds; }

// The list is stored as given, unknown fields included, so a later structure change can bring them
// in. A reset makes the selection model lose its current index, hence the sync at the end.
void MemDataSetModel::setColumns(const QList<Column>& columns)
{
    beginResetModel();
    d->columns = columns;
    rebuildColumns();
    endResetModel();
    syncSelectionToDataSet();
}

void MemDataSetModel::setVisibleFields(const QStringList& fields, const QList<int>& widths)
{
    QList<Column> list;
    // A width missing from the list becomes 0: three fields with widths 80 and 120 get 80, 120 and
    // 0.
    for (int i = 0; i < fields.size(); ++i) list.append(Column{fields[i], QString(), widths.value(i)});
    setColumns(list);
}

const QList<MemDataSetModel::Column>& MemDataSetModel::columns() const { return d->columns; }

int MemDataSetModel::fieldOfColumn(int column) const { return d->fields.value(column, -1); }

int MemDataSetModel::columnOfField(const QString& field) const
{
    const int f = d->ds->fieldIndex(field);
    // A field placed in two columns gives the first of them.
    return f < 0 ? -1 : int(d->fields.indexOf(f));
}

int MemDataSetModel::columnWidth(int column) const { return d->widths.value(column); }

void MemDataSetModel::setEditable(bool editable) { d->editable = editable; }
bool MemDataSetModel::isEditable() const { return d->editable; }

void MemDataSetModel::bindSelection(QItemSelectionModel* selection)
{
    // The former connection goes first, or two selection models would both move the dataset. Null
    // just unbinds; otherwise the new selection takes over the dataset's row, not the reverse.
    if (d->selectionConnection) disconnect(d->selectionConnection);
    d->selection = selection;
    if (!selection) return;
    d->selectionConnection = connect(selection, &QItemSelectionModel::currentRowChanged, this,
                                     [this](const QModelIndex& current, const QModelIndex&) { onCurrentRowChanged(current); });
    syncSelectionToDataSet();
}

QItemSelectionModel* MemDataSetModel::boundSelection() const { return d->selection; }

// Changes the column count, so once views are attached it has to run inside a model reset. Skipped
// fields close the gap: for A, X, B with X unknown, B becomes column 1.
void MemDataSetModel::rebuildColumns()
{
    d->fields.clear();
    d->widths.clear();
    d->titles.clear();
    const QList<FieldDef>& defs = d->ds->fieldDefs();
    if (d->columns.isEmpty()) {
        for (int i = 0; i < defs.size(); ++i) {
            d->fields.append(i);
            d->widths.append(0);
            d->titles.append(QString());
        }
        return;
    }
    for (const Column& c : std::as_const(d->columns)) {
        const int f = d->ds->fieldIndex(c.field);
        if (f < 0) continue;
        d->fields.append(f);
        d->widths.append(c.width);
        d->titles.append(c.title);
    }
}

void MemDataSetModel::resetFromDataSet()
{
    {
        // The block ends the guard before the sync below, which would return at once while syncing
        // is set.
        QScopedValueRollback guard(d->syncing, true);
        beginResetModel();
        rebuildColumns();
        d->rows = d->ds->recordCount();
        endResetModel();
    }
    syncSelectionToDataSet();
}

void MemDataSetModel::syncSelectionToDataSet()
{
    QItemSelectionModel* sel = d->selection;
    // A selection model that works on another model, such as a proxy, is left alone, since indexes
    // made here mean nothing to it.
    if (!sel || d->syncing || sel->model() != this) return;
    QScopedValueRollback guard(d->syncing, true);
    const int row = d->ds->recNo();
    if (row < 0 || row >= d->rows || d->fields.isEmpty()) {
        sel->clearCurrentIndex();
        return;
    }
    const QModelIndex current = sel->currentIndex();
    // The user's column is kept where it still exists: column 5 with three columns left becomes 2.
    const QModelIndex target = index(row, current.isValid() ? qMin(current.column(), int(d->fields.size()) - 1) : 0);
    if (current == target) return;
    // Marks of a multi-row selection stay; a single selection follows the current row.
    QSet<int> marked;
    // Two different rows are enough to tell a multi-row selection, so the walk stops there.
    for (const QModelIndex& i : sel->selectedIndexes()) {
        marked.insert(i.row());
        if (marked.size() > 1) break;
    }
    sel->setCurrentIndex(target, marked.size() > 1 ? QItemSelectionModel::NoUpdate
                                                   : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MemDataSetModel::onCurrentRowChanged(const QModelIndex& current)
{
    if (d->syncing || !current.isValid() || current.row() == d->ds->recNo()) return;
    // Kept as a number, because setRecNo may add or remove rows and leave the index stale.
    const int wanted = current.row();
    {
        // Moving the dataset can signal a scroll; the guard keeps that from changing the selection
        // model in the middle of its own change.
        QScopedValueRollback guard(d->syncing, true);
        try {
            d->ds->setRecNo(wanted);
        } catch (const VedError& e) {
            Q_EMIT editFailed(e.text());
        }
    }
    // Refused, or rows moved under the view (a dropped new row): back to the dataset's row,
    // once the selection model has finished its own change.
    if (d->ds->recNo() != wanted)
        QMetaObject::invokeMethod(this, &MemDataSetModel::syncSelectionToDataSet, Qt::QueuedConnection);
}

int MemDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : d->rows; }

int MemDataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(d->fields.size()); }

QVariant MemDataSetModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against both counts, as the dataset may already hold fewer rows than the
    // views have been told.
    if (!index.isValid() || index.row() >= d->rows || index.row() >= d->ds->recordCount() || index.column() >= d->fields.size())
        return {};
    const int f = d->fields[index.column()];
    const FieldDef& def = d->ds->fieldDefs()[f];
    const bool editingRow = index.row() == d->ds->recNo()
        && (d->ds->state() == MemDataSet::State::Edit || d->ds->state() == MemDataSet::State::Insert);
    switch (role) {
    case Qt::DisplayRole: case Qt::EditRole: {
        // On the row being edited the value is asked for by name, which gives the unsaved entry;
        // other rows are read by position. The edit role gets the raw value, the display role its
        // text.
        const QVariant v = editingRow ? d->ds->value(def.name) : d->ds->value(index.row(), f);
        return role == Qt::EditRole ? v : QVariant(memdsmodel::cellText(def.kind, v));
    }
    case Qt::TextAlignmentRole:
        if (memdsmodel::isNumeric(def.kind)) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant MemDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= d->fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // The column's own title wins, then the field's label, then its name.
    if (!d->titles[section].isEmpty()) return d->titles[section];
    const FieldDef& def = d->ds->fieldDefs()[d->fields[section]];
    return def.label.isEmpty() ? def.name : def.label;
}

Qt::ItemFlags MemDataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (d->editable && index.column() < d->fields.size() && !d->ds->fieldDefs()[d->fields[index.column()]].readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

// Leaves the dataset in its editing state: the value is set but not posted here. False means
// nothing was accepted, and a refusal by exception is also reported through editFailed.
bool MemDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!d->editable || role != Qt::EditRole || !index.isValid() || index.column() >= d->fields.size()) return false;
    const QString field = d->ds->fieldDefs()[d->fields[index.column()]].name;
    try {
        if (index.row() != d->ds->recNo()) d->ds->setRecNo(index.row());
        // The move can end on another row, and going on would write the value into the wrong
        // record.
        if (index.row() != d->ds->recNo()) return false;
        d->ds->edit();
        d->ds->setValue(field, value);
        return true;
    } catch (const VedError& e) {
        Q_EMIT editFailed(e.text());
        return false;
    }
}

} // namespace data
