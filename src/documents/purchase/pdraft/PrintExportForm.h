#pragma once
// The batch print and export of payment orders "Друк доручень" / "Експорт доручень": the
// unprinted (unexported) orders of one own account — all of the own firm, the selected
// ones, or those of a date interval — previewed with a report template and flagged
// printed only when the preview really printed them. Export needs the document exporter
// of the exchange subsystem and stays disabled while it is not there.
#include <QDate>
#include <QDialog>
#include <QStringList>
#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
namespace core { class SettingsList; }
namespace db { class Query; }

namespace purchase {

// What the dialog works on, without a window.
class PDraftBatch {
public:
    PDraftBatch(bool print, int myFirm);
    int choice = 0;           // 0 all, 1 selected, 2 of the interval
    QString selectedKeys;
    QDate date1, date2;
    // The own accounts that hold candidate orders (all the own firm's when none does).
    QList<int> Accounts() const;
    // The orders of the batch on the account, comma-separated; "0" when none.
    QString Keys(int account) const;
    // Flags the orders of keys printed (exported) in one write; false when it failed (told).
    bool Flag(const QString& keys) const;

private:
    QString SelectKeys(const QString& sql, int account, bool withAccount) const;
    bool m_print;
    int m_myFirm;
};

class TPrintExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintExportForm(QWidget* parent = nullptr);
    ~TPrintExportForm() override;

    // listDataSet: the list re-read after flagging (may be null); sortFields: its order as
    // the list panel gives it, "name-or-position[ DESC]" comma-separated;
    // currentTemplate: the template of the list's current row.
    void OpenBatch(db::Query* listDataSet, const QString& sortFields, int currentTemplate, const QString& selectedKeys,
                   const core::SettingsList& settings, bool print);

    // Runs the selection again.
    void Select();
    // Previews the batch; the preview's print flags it.
    void PrintBtnClick();
    void ExportBtnClick();

    QString BatchKeys() const { return m_keys; }
    int BatchCount() const;
    PDraftBatch& Batch() { return *m_batch; }

    QComboBox* ShablonDBLookupComboBox = nullptr;
    QComboBox* PDraftMyFirmAccFilterCB = nullptr;
    QComboBox* CBPDraftSelectPeriod = nullptr;
    QDateEdit* EditPDraftDate1 = nullptr;
    QDateEdit* EditPDraftDate2 = nullptr;
    QRadioButton* FilterRG[3] = {nullptr, nullptr, nullptr};
    QLabel* CountLabel = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

protected:
    void done(int result) override;

private:
    void FillAccounts();
    void ApplyChoice();
    void ApplyPreset(int index);
    void SaveValues();
    QString Section() const;
    std::unique_ptr<PDraftBatch> m_batch;
    std::unique_ptr<core::SettingsList> m_settings;
    db::Query* m_list = nullptr;
    QString m_sort;
    QString m_keys = QStringLiteral("0");
    bool m_print = true;
    bool m_ready = false;
    bool m_saved = false;
};

} // namespace purchase
