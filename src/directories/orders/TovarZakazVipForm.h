#pragma once
// The discount by amount of a composite order: the details window "Знижка сумою -
// детально" lists the dated entries (each in its own currency, converted into the order's)
// with their totals, and the entry editor "Знижка сумою - запис" edits one entry. Both work
// in memory on the order window's edit session; the entries reach the database when the
// order is saved.
#include "core/settings/SettingsList.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QAction;
class TDocListGridForm;
namespace data { class MemDataSet; }
namespace db { class Query; }
namespace Ui { class TTovarZakazVipForm; class TTovarZakazVipEditForm; }

class TTovarZakazVipForm : public QDialog {
    Q_OBJECT
public:
    explicit TTovarZakazVipForm(QWidget* parent = nullptr);
    ~TTovarZakazVipForm() override;

    // Binds the window to the order's entries, lists them and computes their totals.
    void OpenDetails(data::MemDataSet* order, data::MemDataSet* entries, db::Query* types,
                     const core::SettingsList& settings);
    // The totals of the entries into the label below the list.
    void CalcReductionTotals();
    // "Додати", "Редагувати", "Стерти", "Обновити".
    void AddEntry();
    void EditEntry();
    void DeleteEntry();
    void RefreshEntries();
    // "Записати": the totals into the order's discount columns, then OK.
    void SaveTotals();

    QString LabelText() const;
    TDocListGridForm* ListPanel() const;

    QAction* NewAction = nullptr;
    QAction* EditAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* RefreshAction = nullptr;
    QAction* ExportAction = nullptr;

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    void done(int result) override;

private:
    bool RunEditor();
    void UpdateActions();
    std::unique_ptr<Ui::TTovarZakazVipForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

class TTovarZakazVipEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TTovarZakazVipEditForm(QWidget* parent = nullptr);
    ~TTovarZakazVipEditForm() override;

    // Binds the editor to the current entry (appended or in edit), sets its labels by the
    // order currency and fills the defaults.
    void OpenEntry(data::MemDataSet* entries, const QString& orderCurrency, db::Query* types,
                   const core::SettingsList& settings);
    void SetDefaults();
    // The rate of the order currency to the entry's on its date into ZR_RATE (0 keeps it).
    void FetchRate();
    // "Записати": the four required fields, then OK.
    bool SaveEntry();

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(class QShowEvent* event) override;

private:
    void FieldChanged(const QString& field);
    std::unique_ptr<Ui::TTovarZakazVipEditForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
