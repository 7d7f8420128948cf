#pragma once
// The power of attorney editor "Довіреність": the sales document shape over DOV on the
// purchase side, with the employee it is issued to, its order reference and the date it
// is valid to, which follows the date of issue by ten days.
#include "documents/sales/common/SalesDocForm.h"

#include <memory>

class TDBLookupComboBox;
namespace Ui { class TDovForm; }

namespace sales {

class TDovForm : public TSalesDocForm {
    Q_OBJECT
public:
    explicit TDovForm(QWidget* parent = nullptr);
    ~TDovForm() override;

    TDBLookupComboBox* ContactBox() const;
    // Loads the own firm's contacts into "Видано" (all rows, as the drop-down does).
    void LoadContacts();

    // The shared opener (TD2.EditDov): the editor for key over the caller's list.
    static int EditDov(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    void OpenKind() override;
    bool InitKind(bool withNumber) override;
    QList<Required> RequiredColumns() const override;
    bool RequiredOnTemplates() const override { return true; }
    void ShownKind() override;

private:
    void HeaderChanged(const QString& field);
    void UpdateSums();
    std::unique_ptr<Ui::TDovForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
