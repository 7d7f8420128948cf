#pragma once
// The profile dialog: choose, create, edit, delete and automatically configure the
// computer's database profiles.
#include <QDialog>
#include <memory>

class QAction;
class QProgressBar;
class QTableView;
class QCheckBox;
namespace Ui { class TDBaseForm; }
namespace data { class MemDataSet; class MemDataSetModel; }

class TDBaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TDBaseForm(QWidget* parent = nullptr);
    ~TDBaseForm() override;

    // True when the dialog can be skipped: a profile was chosen and it connected.
    bool PrepareProfiles(bool alwaysShow);
    bool TryConnectSelected();
    bool TestProfileConnection(QString* errorText = nullptr);
    void CommitProfile();
    void AddProfile(const QString& name, const QString& alias);
    void SyncWithManagerDb();
    void OfferFirstRunSetup();
    void AutoConfigureProfile(const QString& name, const QString& alias, bool last);
    void ShowAutoScanDone();

    data::MemDataSet& DBCDS1() const;
    QAction* Action(const char* name) const;
    QTableView* Grid() const;
    QCheckBox* ShowNextTimeCB() const;
    QProgressBar* ProgressBar() const;
    void UpdateActions();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void AutoScanActionExecute();
    void NewDBActionExecute();
    void EditDBActionExecute();
    void DeleteDBActionExecute();
    void ManagerDBActionExecute();
    void SelectDBActionExecute();
    int SelectedRowCount() const;
    void FitAliasColumn();
    bool EditInOptionsForm();

    std::unique_ptr<Ui::TDBaseForm> ui;
    std::unique_ptr<data::MemDataSet> m_profiles;
    data::MemDataSetModel* m_model = nullptr;
    bool m_embedded = false;
    bool m_managerPresent = false;
};
