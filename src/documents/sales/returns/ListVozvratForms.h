#pragma once
// The lists of return waybills: "Накладні повернення від клієнта" and "Накладні повернення
// постачальнику", the act's list over their tables without the paper status; the list of
// returns to suppliers has no e-mail, templates or group actions.
#include "documents/sales/act/ListActForm.h"

namespace sales {

class TListVozvratCForm : public TListActForm {
    Q_OBJECT
public:
    explicit TListVozvratCForm(QWidget* parent = nullptr);
    void PrintDocument() override;

protected:
    QList<SalesListColumn> Columns() const override;
    TSalesDocForm* CreateEditor() override;
    void OpenEditor(int key) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
    bool DeleteKeys(const QString& keys) override;
};

class TListVozvratPForm : public TListActForm {
    Q_OBJECT
public:
    explicit TListVozvratPForm(QWidget* parent = nullptr);
    void PrintDocument() override;

protected:
    QList<SalesListColumn> Columns() const override;
    TSalesDocForm* CreateEditor() override;
    void OpenEditor(int key) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
    bool DeleteKeys(const QString& keys) override;
    bool PresetsIntoNewDocuments() const override { return false; }
};

} // namespace sales
