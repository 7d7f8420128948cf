#pragma once
// The splash window shown while the program starts; every start-up step writes its
// status into LabelStatus.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TFormGate> ui;
};
