#pragma once
// A table model over a MemDataSet for grids: one column per visible field, the
// edit buffer shown on the row being edited, and the dataset's current row kept
// in step with a selection model both ways.
#include <QAbstractTableModel>
#include <QStringList>
#include <memory>

class QItemSelectionModel;

namespace data {

class MemDataSet;

class MemDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;   // empty: the field's label, else its name
        int width = 0;   // pixels; 0: the view's default
    };

    explicit MemDataSetModel(MemDataSet* dataSet, QObject* parent = nullptr);
    ~MemDataSetModel() override;

    MemDataSet* dataSet() const;

    // The visible fields in order; an empty list shows every field. Fields the
    // dataset does not have (yet) are left out until it has them.
    void setColumns(const QList<Column>& columns);
    void setVisibleFields(const QStringList& fields, const QList<int>& widths = {});
    const QList<Column>& columns() const;
    int fieldOfColumn(int column) const;              // index in the dataset, -1 when none
    int columnOfField(const QString& field) const;    // -1 when not shown
    int columnWidth(int column) const;

    // Cells may be edited through the model (the dataset enters Edit on the row).
    void setEditable(bool editable);
    bool isEditable() const;

    // Keeps the selection model's current row and the dataset's current row in step.
    void bindSelection(QItemSelectionModel* selection);
    QItemSelectionModel* boundSelection() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // The dataset refused an edit or a move (a required field left empty ...).
    void editFailed(const QString& text);

private:
    void rebuildColumns();
    void resetFromDataSet();
    void syncSelectionToDataSet();
    void onCurrentRowChanged(const QModelIndex& current);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace data
