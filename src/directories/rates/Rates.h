#pragma once
// Currency rates (KURS): the rate of a currency pair on a date. Documents in a foreign
// currency read them, and open the rate editor for a rate that is missing; the editor can
// load today's rate from the bank's page.
#include "directories/common/DirectoryEditForm.h"
#include "directories/common/DirectoryListForm.h"

#include <QDate>

class QAction;
namespace Ui { class TKursForm; }

class TListKursForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListKursForm(QWidget* parent = nullptr);

    QAction* NewKursAction = nullptr;
    QAction* EditKursAction = nullptr;
    QAction* DeleteKursAction = nullptr;
    QAction* ExportKursAction = nullptr;

    // The selected rates, after the question that names their dates.
    void DeleteRates();
};

class TKursForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TKursForm(QWidget* parent = nullptr);
    ~TKursForm() override;

    // The currencies offered in both combos.
    static QStringList Currencies();

    // Opens the rate (key 0: an empty session) and sets the combos from its pair.
    void OpenKurs(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new rate: today's date, the own firm's goods currency and its main account's.
    void InitNewKurs();
    // A missing rate asked for by a document: the pair and date fixed, the rate first.
    void InitMissingRate(const QString& currency1, const QString& currency2, const QDate& date);
    bool SaveKurs() { return SaveRecord(); }
    // "...": today's rate from the page into the record; nothing when none was obtained.
    void GetKurs();
    void UpdateActions();

    QAction* GetKursAction = nullptr;

protected:
    void PrepareSave() override;
    bool CheckFields() override;
    void keyPressEvent(class QKeyEvent* event) override;

private:
    void SelectCurrency(class QComboBox* combo, const QString& code);
    std::unique_ptr<Ui::TKursForm> ui;
};

namespace directories {
// The rate editor: key 0 a new rate. Returns the modal result.
int RunKursEditor(db::Query* listDataSet, int key, const core::SettingsList& settings);
// The rate windows in the registries, and the rate editor as the one documents open.
void RegisterRates();
} // namespace directories
