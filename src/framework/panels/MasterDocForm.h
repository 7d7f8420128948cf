#pragma once
// The master documents of a document ("Головний документ"): the edit session's TBL_SLAVE
// rows in which the edited document is the slave, each named by its master's kind, number
// and date; links are added, replaced and removed by choosing a document in the
// linked-documents viewer, and a master's number, date and sum are shown. Nothing reaches
// the database before the editor saves.
#include <QPointer>
#include <QWidget>
#include <memory>

class QAction;
class QDate;
class QMenu;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }

class TMasterDocForm : public QWidget {
    Q_OBJECT
public:
    explicit TMasterDocForm(QWidget* parent = nullptr);
    ~TMasterDocForm() override;

    // Keeps the document table, the links and the settings and builds the list.
    void CreateGrid(const QString& table, data::MemDataSet* links, const core::SettingsList& settings);
    // The text of the document that names its masters (a cash order's «Підстава», an
    // invoice's, a waybill's order text): a master linked here is named in it, one unlinked or
    // replaced here is named no longer, so the text follows the links as they are. Without it
    // no text is kept.
    void SetBasisText(data::MemDataSet* header, const QString& column);

    // How a document made from a master names it: "Рах. 12 від 01.04.2025", "Дог. …",
    // "Вид. накл. …", an incoming invoice by its type; empty for a master no text names (a
    // project) and for one not found.
    static QString ReferenceOf(const QString& table, int key);
    // The text without the part that names the master of that number and date (however its
    // word runs: "Рах. 12 від 01.04.2025", "Рахунок№ 12 від 01.04.2025"), the parts around it
    // joined again by "; ".
    static QString WithoutReference(const QString& text, const QString& number, const QDate& date);
    TDocListGridForm* ListPanel() const;
    data::MemDataSet* Links() const;
    QMenu* PopupMenu() const;

    // The own firms of the settings' period, comma-separated (the viewer's filter).
    QString MyFirmFilter() const;
    // The condition the viewer offers masters by: every table that may be a master of
    // the document's table.
    QString MasterKindsCondition() const;
    void AddMaster();
    void EditMaster();
    void DeleteMaster();
    // "Тип документу: … Номер: … Дата:  … Сума:  …" of the current link's master.
    QString MasterInfoText() const;
    void ShowMasterInfo();
    void UpdateActions();
    // How the list names the master of the link in row: its kind, number and date
    // ("Рахунки: № 4 від 03.03.2025"); the kind alone when the document is not found.
    QString LinkText(int row) const;

    QAction* AddMasterAction = nullptr;
    QAction* EditMasterAction = nullptr;
    QAction* DeleteMasterAction = nullptr;
    QAction* InfoMasterAction = nullptr;
    QAction* HelpMasterAction = nullptr;

private:
    void FitNames();
    bool MasterReadRight() const;
    void ChooseMaster(bool replace);
    // The links' masters other than the one at skipRow, as a condition that leaves them out of
    // the viewer: a master linked already is not offered again.
    QString LinkedMastersExcluded(int skipRow) const;
    // The basis text after the link at row is gone (its master named no longer) or came (its
    // master named).
    void UnnameMaster(const QString& table, int key);
    void NameMaster(const QString& table, int key);
    struct Private;
    std::unique_ptr<Private> d;
};
