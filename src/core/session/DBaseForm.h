#pragma once
// The profile dialog: choose, create, edit, delete and automatically configure the
// computer's database profiles.
#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QProgressBar;
class QTableView;
class QCheckBox;
class TFirebirdOptionsForm;
namespace Ui { class TDBaseForm; }
namespace data { class MemDataSet; class MemDataSetModel; }

class TDBaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TDBaseForm(QWidget* parent = nullptr);
    ~TDBaseForm() override;

    // True when the dialog can be skipped: a profile was chosen and it connected.
    bool PrepareProfiles(bool alwaysShow);
    // Connects the current profile; a server that refuses its password (changed on the
    // server since) has the user asked for the one it has now.
    bool TryConnectSelected();
    // passwordRefused: the server answered and refused the login's password.
    bool TestProfileConnection(QString* errorText = nullptr, bool* passwordRefused = nullptr);
    void CommitProfile();
    void AddProfile(const QString& name, const QString& alias);
    void SyncWithManagerDb();
    void OfferFirstRunSetup();
    // A networked installation without databases of its own and without profiles: whether
    // this computer is to keep the databases (its manager then makes them and runs the
    // server) or to use another computer's.
    bool AskToKeepDatabasesHere();
    void AutoConfigureProfile(const QString& name, const QString& alias, bool last);
    // The end of the automatic set-up: the profiles it made are told to be chosen; none made,
    // the user is told so, with the port it looked on (or the server that refused the password).
    void ShowAutoScanDone();
    // Called with every server options form the automatic set-up makes, before its scan
    // (tests narrow the search to their own server).
    void SetScanPreparation(std::function<void(TFirebirdOptionsForm&)> prepare) { m_prepareScan = std::move(prepare); }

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
    // The profiles read from the profile file again, the current one kept when it is there.
    void ReloadProfiles();
    void SelectDBActionExecute();
    int SelectedRowCount() const;
    void FitAliasColumn();
    bool EditInOptionsForm();
    // The current profile's server password, and that of every other profile that reached the
    // same server and login with the password it had (from).
    void SetServerPassword(const QString& password, const QString& from, bool others);

    std::unique_ptr<Ui::TDBaseForm> ui;
    std::unique_ptr<data::MemDataSet> m_profiles;
    data::MemDataSetModel* m_model = nullptr;
    bool m_embedded = false;
    bool m_managerPresent = false;
    // The server password the automatic set-up was given for its first profile.
    QString m_autoScanPassword;
    // Of the automatic set-up running: the profiles it made, the port it looked on, the
    // server that refused the password given (or none given).
    int m_autoScanMade = 0;
    QString m_autoScanPort;
    QString m_autoScanRefusedBy;
    std::function<void(TFirebirdOptionsForm&)> m_prepareScan;
};
