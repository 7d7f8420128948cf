#pragma once
// The header strip of every document editor: number, date, counterparty with its tools,
// the VAT and advertising-tax rates, and the group "Наша фірма" with the own firm, its
// account and bank. It edits only the editor's header and goods-line records (never the
// database) and loads the lookup lists the editor shares: templates of the document kind,
// counterparties, own firms, accounts and contacts, VAT modes. Lists and reactions start
// when the host form is first shown (PrepareForShow), so what an editor fills in before
// that (a new document's defaults) asks nothing.
#include "core/session/TD1.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>

class QAction;
class TDBLookupComboBox;
namespace data { class MemDataSet; }
namespace db { class Query; }
namespace Ui { class TDocHeaderForm; }

class TDocHeaderForm : public QWidget {
    Q_OBJECT
public:
    explicit TDocHeaderForm(QWidget* parent = nullptr);
    ~TDocHeaderForm() override;

    // Keeps the binding and hooks the host form's first show; binds and loads nothing yet.
    void Setup(const TD1::DocHeaderBinding& binding);
    // What the host's first show does: bind the controls, load the lists, give a document
    // without a template the single template of its kind. Runs once; later calls do nothing.
    void PrepareForShow();
    bool Prepared() const;

    // The lists of the panel (open once prepared).
    db::Query* SHDS() const;
    db::Query* FDS() const;
    db::Query* MFDS() const;
    db::Query* MFBDS() const;
    db::Query* MFCDS() const;
    db::Query* FBDS() const;
    db::Query* FCDS() const;
    db::Query* TaxDS() const;
    data::MemDataSet* HeaderDS() const;
    const TD1::DocHeaderBinding& Binding() const;

    // The rate the goods prices are expressed at: the next rate change rescales from it.
    double PriceRate() const;
    // "N+": what gives the document a new number after its own firm changed (the editor's
    // numbering); without one the action stays disabled.
    void SetNewNumberHandler(std::function<void()> handler);

    // Reloads the own firm's accounts, contacts and templates and the hints (after the
    // editor changed the own firm itself).
    void ReloadMyFirmLists();
    void RefreshHints();
    void UpdateActions();

    QAction* UnlockHeaderAction = nullptr;
    QAction* HelpHeaderAction = nullptr;
    QAction* FindFirmHeaderAction = nullptr;
    QAction* OpenFirmHeaderAction = nullptr;
    QAction* OpenDocFirmHeaderAction = nullptr;
    QAction* HistoryFirmAction = nullptr;
    QAction* RefreshFirmHeaderAction = nullptr;
    QAction* NewMasterFirmHistoryAction = nullptr;
    QAction* ListFirmHistoryAction = nullptr;
    QAction* ChangeMyFirmAction = nullptr;
    QAction* NewNumberHeaderAction = nullptr;

    // The own-firm change ("Змінити"): the lock question, the dialog, the currency question.
    void ChangeMyFirm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void BindControls();
    void LoadLists();
    void ApplyDefaultTemplate();
    void OpenMyFirms();
    void OpenTemplates();
    void OpenMyFirmAccounts();
    void OpenFirmLists();
    void LoadFirmCombo();
    void HeaderDataChange(const QString& field);
    void MyFirmChanged();
    void FirmChanged();
    void VatRateChanged();
    void DateChanged();
    void RateChanged();
    int HeaderInt(const QString& field) const;
    QString HeaderText(const QString& field) const;
    void EditHeader();
    int FirmKey() const;
    // The template a document of the panel's kind takes when it has none: 0 for none.
    int DefaultTemplateKey();
    void ShowFirmDocuments();
    bool FirmActionsOpen() const;

    std::unique_ptr<Ui::TDocHeaderForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

// "Зміна "Нашої фірми" документу": the own firm and account of a document, written into
// the header's two fields on "Застосувати".
class TDocHeaderMyFirmChangeForm : public QDialog {
    Q_OBJECT
public:
    explicit TDocHeaderMyFirmChangeForm(QWidget* parent = nullptr);
    ~TDocHeaderMyFirmChangeForm() override;

    void Setup(data::MemDataSet* header, const QString& myFirmField, const QString& accountField,
               const core::SettingsList& settings);
    TDBLookupComboBox* MyFirmCB() const;
    TDBLookupComboBox* AccountCB() const;
    data::MemDataSet* Record() const;
    void Apply();

private:
    void MyFirmChanged();
    void LoadAccounts();
    struct Private;
    std::unique_ptr<Private> d;
};

namespace framework {
// The SQL of the own firms of a period (the header's MFDS and the change dialog).
QString MyFirmsOfPeriodSql();
} // namespace framework
