#pragma once
// The lists of the stock entries: "Акти списання" (ACTSPIS) and "Вводи залишків"
// (OSTATIN), the purchase list frame with a quantity column, printed under a file name
// of the kind's settings. The write-off list hands its presets to new documents and
// copies, the opening-balance list does not.
#include "documents/purchase/common/PurchaseListForm.h"

namespace purchase {

// What tells the two lists apart.
struct StockListTexts {
    const char* table;
    const char* listSql;
    const char* printSql;
    const char* prefixSetting;   // "Акт списання: префікс"
    const char* defaultPrefix;   // "АктСпис_"
    const char* saveSetting;     // "Акт списання: зберігати до файлу"
};

class TStockListForm : public TPurchaseListForm {
    Q_OBJECT
public:
    static const StockListTexts& TextsOf(const QString& table);
    static QList<PurchaseListColumn> ColumnsOf(const QString& table);

protected:
    TStockListForm(const QString& table, QWidget* parent);
    QString ListSql() const override;
    QList<PurchaseListColumn> Columns() const override;
    QString PrintSql() const override;
    QString PrintFile() const override;
    bool DeleteKeys(const QString& keys) override;

private:
    const StockListTexts& m_texts;
};

class TListActSpisForm : public TStockListForm {
    Q_OBJECT
public:
    explicit TListActSpisForm(QWidget* parent = nullptr);

protected:
    TPurchaseDocForm* CreateEditor() override;
};

class TListOstatInForm : public TStockListForm {
    Q_OBJECT
public:
    explicit TListOstatInForm(QWidget* parent = nullptr);

protected:
    TPurchaseDocForm* CreateEditor() override;
};

} // namespace purchase
