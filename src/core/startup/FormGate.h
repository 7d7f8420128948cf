#pragma once
// The splash window shown while the program starts; every start-up step writes its
// status into LabelStatus. It never covers what the start-up asks or tells: while any
// other window of the program is shown (a wizard, a message, the profile dialog) the
// splash keeps out of sight, and it comes back when the last of them goes, if it is
// still wanted then.
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
namespace Ui { class TFormGate; }

class TFormGate : public QWidget {
    Q_OBJECT
public:
    explicit TFormGate(QWidget* parent = nullptr);
    ~TFormGate() override;

    // The splash while the start-up runs, none once it was closed.
    static TFormGate* current();

    QLabel* LabelStatus() const;
    QLabel* Label1() const;
    // Hidden unless a long start-up step (creating the databases) tells its progress.
    QProgressBar* ProgressBar1() const;
    // Shows the window centred on the screen and paints it at once.
    void ShowNow();
    // Whether the splash is to be seen: shown and not hidden or closed since. It is on the
    // screen only while no other window of the program is.
    bool IsWanted() const { return m_wanted; }
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Another window of the program is on the screen (menus, tool tips and windows never
    // put on the screen do not count).
    static bool OtherWindowShown(const QWidget* except);
    void FollowOtherWindows();

    std::unique_ptr<Ui::TFormGate> ui;
    bool m_wanted = false;
};
