#pragma once
// The act of completed work "Акт виконаних робіт": the sales document shape over ACT with
// the terms of sale listed in the settings, the order text and the notes; no rate, type,
// state or responsible user. The returns from customers and to suppliers are the same form
// over their own tables.
#include "documents/sales/common/SalesDocForm.h"

#include <memory>

namespace Ui { class TActForm; }

namespace sales {

class TActForm : public TSalesDocForm {
    Q_OBJECT
public:
    explicit TActForm(QWidget* parent = nullptr);
    ~TActForm() override;

    // The terms the form offers (one per line of "Видаткова: умови продажу").
    QStringList TermsList() const;

    // The shared opener (TD2.EditAct).
    static int EditAct(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    // The same form over another member of the family (the returns).
    TActForm(const SalesDocKind& kind, const char* objectName, QWidget* parent);

    void OpenKind() override;
    bool InitKind(bool withNumber) override;
    QList<Required> RequiredColumns() const override;
    void ShownKind() override;

private:
    void UpdateTexts();
    std::unique_ptr<Ui::TActForm> ui;
    QMetaObject::Connection m_headerConnection;
};

} // namespace sales
