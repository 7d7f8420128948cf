#pragma once
// "Сума для документу на основі": before a document is made from a contract, invoice or
// waybill, the master's amounts and, for every kind of document that can hang on it, what
// the linked documents already cover and what remains; the user picks a row or types his
// own sum, which goes to TD1::SetSelectedSum.
#include <QDialog>
#include <QList>
#include <memory>

namespace db { class Query; }
namespace Ui { class TSelectSumDocBasedForm; }

class TSelectSumDocBasedForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectSumDocBasedForm(QWidget* parent = nullptr);
    ~TSelectSumDocBasedForm() override;

    // The rows of the grid: description and the value's text (empty: none).
    struct SumRow {
        QString description;
        QString value;
    };
    // The rows for the master at the current row of dataSet ("DOG", "SCHET" or "RASHOD").
    static QList<SumRow> SumRows(const QString& masterTable, db::Query& dataSet, double rate);
    // The window's caption for the master and the slave table.
    static QString CaptionOf(const QString& masterTable, const QString& slaveTable, db::Query& dataSet);

    void Setup(const QString& masterTable, const QString& slaveTable, db::Query* dataSet, double rate);
    // The chosen amount shares out the master's goods lines: with a master total of 0 no
    // other amount can be shared out, and such a choice is refused.
    void SetSharesGoods(bool shares) { m_sharesGoods = shares; }
    // The choice of the selected row, or of the own sum when it is a number; closes with OK.
    // False (the dialog stays open) when the choice is refused.
    bool Choose();
    // The grid's row of a description (-1 when none).
    int RowOf(const QString& description) const;
    void SelectRow(int row);
    class QTableWidget* Grid() const;
    class QLineEdit* CustomSumEdit() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The amounts' column as wide as its widest amount, the descriptions' the rest; every
    // row in sight.
    void FitColumns();

    std::unique_ptr<Ui::TSelectSumDocBasedForm> ui;
    double m_masterTotal = 0;
    bool m_sharesGoods = false;
};
