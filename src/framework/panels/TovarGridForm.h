#pragma once
// The goods lines of a document ("ТОВАРИ"): the edit session's DOC_TOVAR rows in the
// shared list panel, lines added through the goods picker, one line edited in the
// goods-line editor, lines deleted, the composite order of an invoice's or contract's
// line, the list exported. Every change of the lines calls the editor's recompute of
// its totals; the panel itself computes no sums and writes nothing to the database.
#include "core/session/TD1.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class TDocListGridForm;
namespace data { class MemDataSet; }

class TTovarGridForm : public QWidget {
    Q_OBJECT
public:
    explicit TTovarGridForm(QWidget* parent = nullptr);
    ~TTovarGridForm() override;

    // The document context the picker and the order editor get: date, currency, rate.
    struct Context {
        QDate date;
        QString currency;
        double rate = 0;
    };

    // Keeps the binding and builds the list over the goods lines.
    void BindDataSet(const TD1::GoodsGridBinding& binding);
    const TD1::GoodsGridBinding& Binding() const;
    data::MemDataSet* Goods() const;
    TDocListGridForm* ListPanel() const;
    QMenu* PopupMenu() const;

    // Date, currency and rate of the document now.
    Context PrepareContext();
    // The column set of the list for a document table: fields, captions, widths.
    static void ColumnSet(const QString& table, QStringList& fields, QStringList& captions, QList<int>& widths);
    // Lines of these documents are purchases for the picker.
    static bool IsIncomingTable(const QString& table);

    // "Додати": the goods picker over the lines, then the recompute.
    void AddGoods();
    // The goods-line editor for the current line, then the recompute.
    void EditGoods();
    void DeleteGoods();
    void EditZakaz();
    // Loads the order of the current line without showing it (before an invoice saves).
    void EditOrder();
    // The edit session's after-write handler: the open order editor stores its order under
    // the written line's key.
    void SaveOrderAfterWrite(data::MemDataSet& dataSet, int keyId);
    // Posts a pending edit of the lines and recomputes (leaving the panel).
    void LeavePanel();
    void UpdateActions();

    // The composite-order editor of the directories, registered at start-up: open (shown
    // modally, true when an order is there), load (not shown), store under a line's key.
    // Without it "Замовлення" is disabled.
    struct OrderContext {
        data::MemDataSet* header = nullptr;
        data::MemDataSet* goods = nullptr;
        int lineKey = 0;
        int orderKey = 0;
        int myFirmKey = 0;
        Context document;
        double vatRate = 0;
        double taxRate = 0;
        const core::SettingsList* settings = nullptr;
    };
    struct OrderEditor {
        std::function<void(const OrderContext&)> edit;
        std::function<void(const OrderContext&)> load;
        std::function<void(int lineKey)> store;
        std::function<void()> release;   // the line holding the order goes: the editor is freed
    };
    static void SetOrderEditor(OrderEditor editor);
    static bool HasOrderEditor();

    QAction* PlusTovarAction = nullptr;
    QAction* EditTovarAction = nullptr;
    QAction* DeleteTovarAction = nullptr;
    QAction* EditZakazAction = nullptr;
    QAction* ExportTovarAction = nullptr;
    QAction* HelpTovarAction = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Changed();
    int SelectedCount() const;
    double HeaderNumber(const QString& field) const;
    int HeaderInt(const QString& field) const;
    OrderContext MakeOrderContext();
    struct Private;
    std::unique_ptr<Private> d;
};
