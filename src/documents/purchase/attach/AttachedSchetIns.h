#pragma once
// Incoming invoices attached to a money document (an advance report, a payment): the
// document holds no goods lines of its own; its totals are the sums of the attached
// invoices' lines. The attachments are TBL_SLAVE rows with the document as master and
// each invoice as slave. They live in the session's dataset 1 from the opening to the
// save, which rewrites them (dataset 4, the document's slave links) as new rows and
// leaves the document's other slave links as they were.
//
// The document's edit session holds, after its header: 1 the attached invoices (what the
// user sees and changes), 2 their goods lines, 3 the links in which the document is the
// slave, 4 the links in which it is the master. Datasets 1 and 2 are never written.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QToolBar;
class QWidget;
class TDocListGridForm;
namespace data { class MemDataSet; }

namespace purchase {

class TPurchaseDocForm;

class AttachedSchetIns : public QObject {
    Q_OBJECT
public:
    enum Index { AttachedIndex = 1, GoodsIndex = 2, MastersIndex = 3, SlavesIndex = 4 };

    // The statements of datasets 1 to 4 for the document table and key, in their order,
    // each with its parameter names and values.
    struct SetSql {
        QString sql;
        QStringList names;
        QStringList values;
    };
    static QList<SetSql> SessionSets(const QString& table, int key);

    // The mechanism of form (table and column prefix are the form's); what runs after a
    // change of the attachments is afterChange (the kind's rule, ending in the totals).
    AttachedSchetIns(TPurchaseDocForm& form, std::function<void()> afterChange);

    data::MemDataSet* Attached() const;
    data::MemDataSet* Goods() const;
    data::MemDataSet* Slaves() const;

    // The grids of the attached invoices and of their goods, with the toolbar of the five
    // actions above the first; popup: the actions also in the grid's popup menu with the
    // payment's shortcuts.
    void EmbedGrids(QWidget* invoiceHost, QWidget* goodsHost, bool popup);
    TDocListGridForm* InvoicePanel() const { return m_invoices; }
    TDocListGridForm* GoodsPanel() const { return m_goods; }
    QList<QAction*> Actions() const;
    void UpdateActions();

    // The keys of the attached invoices, comma-separated, "0" when none; rows of invoices in
    // the recycle bin (which come back without a key) are left out.
    QString KeyList() const;
    // The picker's condition: no invoice a document of this table holds, none attached here.
    QString PickerCondition() const;

    // The actions' effects.
    void Plus();
    void Minus();
    void NewSchetIn();
    void EditSchetIn();
    void DeleteSchetIn();
    // The incoming-invoice list row of key into the current attached row.
    void FillSchetInRow(int key);
    // A new attached row per key (comma-separated, any keys), then the after-change rule once.
    void AddSchetIns(const QString& keys);
    // Refills the goods of the attached invoices that are not in the recycle bin.
    void LoadSchetInGoods();
    // Before the write: the SCHETIN rows of dataset 4 become the attached invoices.
    void RebuildSchetInLinks();
    // Inside the save's write transaction, after the header and its master links.
    void WriteSlaveLinks(int key);
    // Inside the header's write, when another user saved the document since it was read:
    // the attached list becomes the invoices attached as stored, less those this user
    // removed, with those he added (each invoice once), and the rewrite of the attachments
    // replaces the stored rows; the goods are loaded again by the caller. A write that
    // does not commit gives the user his own list back.
    void TakeStoredAttachments(int key);
    // A copy keeps its attachments, but none of the source's other slaves (the cash
    // orders made from it): those stay the source's.
    void DropCopiedSlaves();

private:
    TPurchaseDocForm& m_form;
    std::function<void()> m_afterChange;
    TDocListGridForm* m_invoices = nullptr;
    TDocListGridForm* m_goods = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_plus = nullptr;
    QAction* m_minus = nullptr;
    QAction* m_new = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_delete = nullptr;
};

} // namespace purchase
