#pragma once
// The project editor "Проект": the sales document shape over PROEKT with a header only (no
// goods lines, no links of its own): type, state, priority, responsible user, notes, the
// five characteristics, and, read only and on request, the goods of the project's own
// contracts and invoices and the lines of their composite orders.
#include "documents/sales/common/SalesDocForm.h"
#include "documents/sales/common/SalesControls.h"

#include <memory>

class QAction;
class TDocListGridForm;

namespace sales {

class TProektForm : public TSalesDocForm {
    Q_OBJECT
public:
    explicit TProektForm(QWidget* parent = nullptr);
    ~TProektForm() override;

    // "Показати товари": both goods queries opened for the stored project.
    void ShowGoods();
    db::Query* GoodsQuery() const;
    db::Query* OrderGoodsQuery() const;

    QAction* ShowTovarAction = nullptr;
    QAction* OpenProektPriorityAction = nullptr;
    TypeStateActions TypeActions;

    // The shared opener (TD2.EditProekt).
    static int EditProekt(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    void OpenKind() override;
    bool InitKind(bool withNumber) override;
    QList<Required> RequiredColumns() const override;
    void WriteKind(int key, bool isNew) override;
    void ShownKind() override;

private:
    void HeaderChanged(const QString& field);
    void UpdateActions();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
