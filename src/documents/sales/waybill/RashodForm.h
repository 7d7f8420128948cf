#pragma once
// The waybill editor "Видаткова накладна": the sales document shape over RASHOD with the
// recipient's power-of-attorney data, the terms of sale listed in the settings, the order
// text, the type, state, responsible user and coefficient.
#include "documents/sales/common/SalesDocForm.h"
#include "documents/sales/common/SalesControls.h"

#include <memory>

class TRyDBComboTreeView;
namespace Ui { class TRashodForm; }

namespace sales {

class TRashodForm : public TSalesDocForm {
    Q_OBJECT
public:
    explicit TRashodForm(QWidget* parent = nullptr);
    ~TRashodForm() override;

    // The terms the form offers (one per line of "Видаткова: умови продажу").
    QStringList TermsList() const;
    TypeStateActions Actions() const;

    // The shared opener (TD2.EditRashod).
    static int EditRashod(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    void OpenKind() override;
    bool InitKind(bool withNumber) override;
    QList<Required> RequiredColumns() const override;
    void ShownKind() override;

private:
    void UpdateTexts();
    void UpdateActions();
    std::unique_ptr<Ui::TRashodForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
