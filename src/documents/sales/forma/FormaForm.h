#pragma once
// The "Форма" editor: the sales document shape over FORMA with its goods lines and its
// attached files on two pages, its type, state and responsible user, the quantity of the
// basis goods and the shipment term; the files are written with the document.
#include "documents/sales/common/SalesDocForm.h"

#include <memory>

class QAction;
class QTabWidget;
class TRyDBComboTreeView;
namespace Ui { class TFormaForm; }

namespace sales {

class TFormaForm : public TSalesDocForm {
    Q_OBJECT
public:
    explicit TFormaForm(QWidget* parent = nullptr);
    ~TFormaForm() override;

    data::MemDataSet* Files() const;
    QWidget* FilePanel() const;
    QTabWidget* MainPages() const;
    TRyDBComboTreeView* TypeTree() const;
    TRyDBComboTreeView* StateTree() const;

    QAction* OpenTypeFormaAction = nullptr;
    QAction* OpenStateFormaAction = nullptr;
    QAction* ClearMasterUserFormaAction = nullptr;

    // The shared opener (TD2.EditForma): the editor for key over the caller's list.
    static int EditForma(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    QList<DetailSet> DetailSets(int key) const override;
    void OpenKind() override;
    bool InitKind(bool withNumber) override;
    QList<Required> RequiredColumns() const override;
    void WriteKind(int key, bool isNew) override;
    void ShownKind() override;

private:
    void HeaderChanged(const QString& field);
    void UpdateSums();
    void UpdateActions();
    std::unique_ptr<Ui::TFormaForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
