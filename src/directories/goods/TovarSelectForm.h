#pragma once
// The goods picker ("Вибір товару з каталогу"): the goods list on the left, and on the
// right three steps: the price type, the price and quantity (with discount, currency
// conversion, VAT and the goods' formulas), and "3: Додати", which checks the stock and
// the goods' parameters and appends one goods line to the document's lines. The window
// stays open for the next item.
#include <QDate>
#include <QDialog>
#include <QHash>
#include <memory>

class QAction;
class QComboBox;
class QRadioButton;
class TListTovarForm;
namespace Ui { class TTovarSelectForm; }
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

class TTovarSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TTovarSelectForm(QWidget* parent = nullptr);
    ~TTovarSelectForm() override;

    // The document's goods lines and context, in the order the goods panel hands them.
    void SetupPicker(data::MemDataSet* lines, const QString& currency, const QDate& date, int goodsGroup,
                     int priceType, int firmKey, bool incoming, int myFirmKey, double vatRate, double taxRate,
                     const core::SettingsList& settings);
    // The document's table, before SetupPicker: a document that takes or reserves stock is
    // refused a line beyond the general stock under stock control; any other is warned.
    // Not told: taken as one that does.
    void SetDocTable(const QString& table);

    // "3: Додати": true when a line was appended.
    bool AddBtnClick();
    // The next goods row: parameters, stock, the working record reset.
    void GoodsChanged();
    // The price type (0 incoming, 1 to 5) as the radio buttons choose it.
    void SetPriceType(int type);
    // Writes the working record's price back into the goods item's price of the type.
    void UpdateTovarPrice();

    TListTovarForm* GoodsList() const;
    db::Query* Goods() const;
    data::MemDataSet* FilterCDS() const;
    QComboBox* ParamEdit(int n) const;   // n 1 to 10
    QRadioButton* PriceButton(int type) const;
    QAction* UpdateTovarPriceAction = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void FieldChanged(const QString& field);
    void Recalculate(int fromStep);
    double Rate();
    double VatRate() const;
    double TaxRate() const;
    QString GoodsText(const QString& field) const;
    double GoodsFloat(const QString& field) const;
    void ResetWorkingRecord();
    void SetValue(const QString& field, double value);
    double Value(const QString& field) const;
    void ShowTotals();
    // The add sequence's checks; false refuses.
    bool CheckRate();
    bool CheckZeroStock();
    bool CheckRequired();
    bool CheckNumbers(double& inPrice, double& price, double& number);
    // A quantity or price the document refuses, refused at its field.
    bool CheckSigns(double number, double price0);
    bool CheckRange();
    bool CheckParamStock(double number);
    bool ParamUsedInFormula(int n) const;
    QString ParamText(int n) const;
    std::unique_ptr<Ui::TTovarSelectForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

namespace directories {
// Makes the picker the session's goods picker (TD1::ShowTovarSelect).
void RegisterGoodsPicker();
} // namespace directories
