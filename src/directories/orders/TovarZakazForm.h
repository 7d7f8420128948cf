#pragma once
// The composite order "Замовлення для документу": a goods item built from up to five goods
// lists, ten free parameters and a discount by amount. The one window serves both roles:
// the template of a goods item (its card or list opens it) and the order of a contract's
// or invoice's goods line, which "Записати" turns into that one line. The caller creates
// it, opens it, shows it as often as it wishes and writes it with SaveOrder inside its own
// write transaction; the window itself writes only through "Обновити документи" and
// "Додати товар", which carry a template into the orders made from it.
#include "core/settings/SettingsList.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <memory>

class QAction;
class QLabel;
class QTabWidget;
class TClientDS;
class TDocListGridForm;
class TTovarGridForm;
namespace data { class MemDataSet; }
namespace db { class Query; }
namespace Ui { class TTovarZakazForm; }

class TTovarZakazForm : public QDialog {
    Q_OBJECT
public:
    explicit TTovarZakazForm(QWidget* parent = nullptr);
    ~TTovarZakazForm() override;

    // Opens the order (key 0: a new one, the template flag deciding its role) with the
    // document it belongs to: header and goods lines (none on the goods card), date, own
    // firm, the document's rate and currency, its VAT and local-tax rates in percent.
    void OpenOrder(data::MemDataSet* header, data::MemDataSet* lines, const QDate& date, int myFirm, double rate,
                   const QString& currency, double vatRate, double taxRate, bool isTemplate, int orderKey,
                   const core::SettingsList& settings);
    // A window kept open for the same goods panel learns the document's context anew.
    void SetContext(int myFirm, const QString& currency, const QDate& date, double rate);
    // No total, no name and no goods item.
    bool IsOrderEmpty() const;
    // "Вибрати": a goods item that carries an order, whose order becomes this order's
    // template; true when one was chosen.
    bool OpenTovarOrder();
    // Writes the order for its owner row (inside the caller's write transaction); false
    // when the write of the order row was refused after its question. Nothing is written
    // for an empty order.
    bool SaveOrder(const QString& masterTable, int masterId);
    // The document's save has just written the current goods line under lineKey: the order
    // is written for it when that line stands for the order (or is the document's only
    // line); true when nothing was refused.
    bool SaveOrderForLine(int lineKey);
    // The open session becomes a new order with the defaults.
    void InitNewOrder(bool isTemplate);
    // Lines and discount entries (and, withOrder, the order row) lose their keys, so the
    // next save writes them anew.
    void ResetOrderKeys(bool withOrder);
    // Recomputes lists, texts and the order's figures; Z_TOTAL.
    double RecalcOrder();
    // "Записати": the order accepted (a template) or turned into the document's goods line;
    // false when it was refused and the window stays open.
    bool ApplyOrder();
    // Takes over the template order of the key (its settings and lists); nothing for 0 or
    // a key that finds no order.
    void ApplyTemplate(int templateKey);
    // "Знайти %" of list n: the discount that gives the typed price (the query dialog).
    void FindDiscountForPrice(int n);
    // The same with the target price given.
    void ApplyTargetPrice(int n, double target);
    // "Застосувати" of list n: the line being edited is posted and the order recomputed.
    void ApplyList(int n);
    // "Обновити документи" and "Додати товар".
    bool UpdateOrdersFromTemplate();
    bool AddGoodsToOrders();
    // The button of "Знижка сумою": the details of the discount by amount.
    void EditReduction();
    // Shows the window modally: edits taken back unless it closes with OK.
    int ShowOrder();

    bool IsTemplateMode() const;
    // The document goods lines the order was opened for; none for a template.
    data::MemDataSet* DocumentLines() const;
    data::MemDataSet* Order() const;
    data::MemDataSet* List(int n) const;   // 1 .. 5
    data::MemDataSet* Entries() const;
    data::MemDataSet* Totals() const;
    db::Query* ReductionTypes() const;
    TClientDS* Session() const;
    TTovarGridForm* ListPanel(int n) const;
    TDocListGridForm* TotalsPanel() const;
    QTabWidget* Pages() const;
    const core::SettingsList& Settings() const;
    QString OrderCurrency() const;

    QAction* SelectAction = nullptr;
    QAction* SaveToAllZakazAction = nullptr;
    QAction* SaveTovarToAllZakazAction = nullptr;
    QAction* SaveAction = nullptr;
    QAction* EditReductionZakazAction = nullptr;
    QAction* ApplyListAction(int n) const;
    QAction* FindPercentAction(int n) const;

protected:
    void done(int result) override;
    void keyPressEvent(class QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    void CreateActions();
    void BindControls();
    void EmbedLists();
    void RememberState();
    void OrderChanged(const QString& field);
    void UpdateDisplay();
    void UpdateActions();
    void BindListPanel(int n);
    bool WriteDocumentLine(double price);
    // Inside the order row's write, when another user saved the order since it was read:
    // the order's figures over its lists as the write will store them.
    void RecalcOverStoredLists(int key);
    QList<data::MemDataSet*> Lists() const;
    QList<data::MemDataSet*> AllDataSets() const;
    std::unique_ptr<Ui::TTovarZakazForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
