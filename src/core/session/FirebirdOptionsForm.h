#pragma once
// The server options of one database profile: its name, server, port, login, password
// and database alias or path, edited in the current row of the profile dialog's
// dataset. It can look for the server among the addresses this computer knows and take
// the first one whose database accepts the attach. The caller owns the form and posts
// or cancels the profile row after it closes.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QProgressBar;
namespace Ui { class TFirebirdOptionsForm; }
namespace data { class MemDataSet; }
namespace core {
class ServerSearch;
struct ServerHost;
struct ServerTestResult;
}

class TFirebirdOptionsForm : public QDialog {
    Q_OBJECT
public:
    // profile: the profile dataset with the row to edit; progress: the caller's bar, or
    // none for the form's own; onScanDone: called at the end of every scan.
    explicit TFirebirdOptionsForm(data::MemDataSet* profile, QProgressBar* progress = nullptr,
                                  std::function<void()> onScanDone = {}, QWidget* parent = nullptr);
    ~TFirebirdOptionsForm() override;

    void Setup(data::MemDataSet* profile, QProgressBar* progress, std::function<void()> onScanDone);

    QAction* ScanAction() const;
    QAction* SelectAction() const;
    QAction* SaveAction() const;
    QAction* CancelAction() const;
    QAction* OpenDirAction() const;
    // The servers found: Name, Ip, Domen, Firebird.
    data::MemDataSet& ListCDS() const;
    // The search the scan runs (tests narrow its candidates).
    core::ServerSearch& Search() const;
    QProgressBar* ProgressBar() const;

    bool Scanning() const { return m_scanning; }
    int PendingSearches() const { return m_pending; }
    // The reason a server refused the attach (empty when it accepted or was not tested).
    QString ServerFailureText(const QString& name) const;
    // The first server of the list that answered but did not take the profile's login or
    // password; empty when none did.
    QString LoginRefusedBy() const;

    // Runs ScanAction when it is enabled and waits until the scan has ended.
    void RunScanAndWait();
    void WaitForScan();
    // Ends a running scan at once with what was found so far; the profile stays as it was.
    void CancelScan();
    // SaveAction: true when every field is filled and the form closed with OK.
    bool Save();
    void UpdateActions();

Q_SIGNALS:
    void ScanFinished();

public Q_SLOTS:
    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ScanActionExecute();
    void SelectActionExecute();
    void CancelActionExecute();
    void OpenDirActionExecute();
    void SetControlsEnabled(bool enabled);
    void ProgressStep();
    void LoadFromProfile();
    void WriteToProfile(const QString& field, const QVariant& value);
    void EnsureProfileEditing();
    bool ProfileComplete() const;
    bool Busy() const;
    void OnHostFound(const core::ServerHost& host);
    void OnWalkFinished();
    void OnHostTested(const core::ServerTestResult& result);
    void EndScan(bool cancelled);

    std::unique_ptr<Ui::TFirebirdOptionsForm> ui;
    std::unique_ptr<data::MemDataSet> m_list;
    std::unique_ptr<core::ServerSearch> m_search;
    data::MemDataSet* m_profile = nullptr;
    QPointer<QProgressBar> m_progress;
    QPointer<QProgressBar> m_progressOwn;
    std::function<void()> m_onScanDone;
    struct FailureTexts;
    std::unique_ptr<FailureTexts> m_failures;
    int m_pending = 0;
    bool m_scanning = false;
    bool m_loading = false;
    bool m_embedded = false;
    bool m_managerPresent = false;
    bool m_closedOk = false;
    int m_scanPort = 0;
    QString m_scanAlias;
    QString m_scanLogin;
    QString m_scanPassword;
};
