#pragma once
// The tip of the day: one tip at a time, the user moves between them.
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

class TTipDialog : public QDialog {
    Q_OBJECT
public:
    // Starts at tip number start (counted from 0); a number outside the list starts at 0.
    TTipDialog(const QStringList& tips, int start, QWidget* parent = nullptr);

    int CurrentTip() const { return m_current; }
    QString CurrentText() const;
    void ShowTip(int number);
    void NextTip();
    void PreviousTip();

Q_SIGNALS:
    // Another tip is shown.
    void TipChanged(int number);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_tips;
    int m_current = 0;
    QLabel* m_text = nullptr;
    QLabel* m_counter = nullptr;
};
