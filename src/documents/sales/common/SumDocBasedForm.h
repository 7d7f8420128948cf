#pragma once
// The amount of a document made on the basis of another ("Сума для документу на основі"):
// the master's total, for a contract its two payments and its debt at a rate, and for
// each kind of subordinate what the master's subordinates of that kind already cover and
// what remains; the user picks a row or types an own sum.
#include <QDialog>
#include <QList>
#include <QString>

class QLineEdit;
class QTableWidget;

namespace sales {

struct SumChoice {
    QString description;
    double sum = 0;
};

// The rows the dialog offers for master document masterKey of masterTable ("SCHET",
// "DOG", "RASHOD"); rate (0: none) prices a contract's debt at the rate of the day.
QList<SumChoice> SumDocBasedRows(const QString& masterTable, int masterKey, double rate);

class TSumDocBasedForm : public QDialog {
    Q_OBJECT
public:
    TSumDocBasedForm(const QString& title, const QList<SumChoice>& rows, QWidget* parent = nullptr);

    // The master's total, when the chosen amount is to share out its goods lines: with a
    // total of 0 no other amount can be shared out, and such a choice is refused.
    void SetSharedTotal(double total);
    // The chosen amount: the own sum when one is typed, else the current row's.
    bool Choose();
    double Amount() const { return m_amount; }
    QTableWidget* Grid() const { return m_grid; }
    QLineEdit* OwnSum() const { return m_own; }

private:
    QList<SumChoice> m_rows;
    QTableWidget* m_grid = nullptr;
    QLineEdit* m_own = nullptr;
    double m_amount = 0;
    bool m_shares = false;
    double m_total = 0;
};

// Shows the dialog for the master and its subordinate kind slaveTable; true and the
// amount when the user chose one, false when he closed it without a choice.
// sharesGoods: the amount shares out the master's goods lines.
bool SelectSumDocBased(const QString& masterTable, int masterKey, const QString& slaveTable, double rate,
                       double& amount, bool sharesGoods = true);

} // namespace sales
