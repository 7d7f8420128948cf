#pragma once
// The cash receipt order "Прибутковий касовий ордер" (KASIN) and the cash payment order
// "Видатковий касовий ордер" (KASOUT): the purchase editor frame over a typed gross amount
// that is split into net, VAT and ПзР at the order's rates, with the other party either a
// counterparty or an accountable person of the own firm; the payment order also carries
// the text of the recipient's identity document, composed from the chosen contact.
// Documents made from others (invoices, contracts, incoming invoices, advance reports)
// open the editor with key 0, InitNewDocument(true), then set the header and append their
// links to Links() before showing it.
#include "documents/purchase/common/PurchaseDocForm.h"

#include <memory>

namespace Ui { class TKasForm; }
class TDBLookupComboBox;

namespace purchase {

class TKasForm : public TPurchaseDocForm {
    Q_OBJECT
public:
    ~TKasForm() override;

    // The passport text of an own-firm contact, as the payment order writes it.
    static QString PassportText(int contactKey);

protected:
    TKasForm(const QString& table, QWidget* parent);

    void OpenKind() override;
    void InitKind(bool withNumber) override;
    void ShownKind() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void HeaderChanged(const QString& field);
    void LoadContacts();
    std::unique_ptr<Ui::TKasForm> ui;
    bool m_changing = false;
};

// Fills an accountable-person box from the header panel's own-firm contacts, each shown
// by name and position (the cash orders and the advance report).
void LoadAccountablePersons(TDBLookupComboBox& box, TDocHeaderForm* header);

class TKasInForm : public TKasForm {
    Q_OBJECT
public:
    explicit TKasInForm(QWidget* parent = nullptr);
    // The shared opener (TD2.EditKasIn).
    static int EditKasIn(db::Query* listDataSet, int key, const core::SettingsList& settings);
};

class TKasOutForm : public TKasForm {
    Q_OBJECT
public:
    explicit TKasOutForm(QWidget* parent = nullptr);
    // The shared opener (TD2.EditKasOut).
    static int EditKasOut(db::Query* listDataSet, int key, const core::SettingsList& settings);
};

} // namespace purchase
