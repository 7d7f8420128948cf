#pragma once
// The date dialog "Календар": a month calendar with the chosen date spelled out in
// Ukrainian and Russian.
#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QDateTime;
class QLabel;
class QPushButton;
class QToolButton;

class TDateSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TDateSelectForm(QWidget* parent = nullptr);
    ~TDateSelectForm() override;

    // An empty date (none, or the zero date 30.12.1899) shows today.
    void SetDate(const QDate& date);
    QDate Date() const;
    // Moves the calendar by whole months; a day the new month lacks becomes its last day.
    void ChangeMonth(int months);

    // "31 січня 2025 р." and "31 января 2025 г.".
    static QString UkrainianDateText(const QDate& date);
    static QString RussianDateText(const QDate& date);

    QCalendarWidget* MonthCalendar1() const { return m_calendar; }
    QLabel* Label1() const { return m_label1; }
    QLabel* Label2() const { return m_label2; }
    QWidget* UpDown1() const { return m_upDown; }
    QToolButton* NextMonthBtn() const { return m_next; }
    QToolButton* PriorMonthBtn() const { return m_prior; }
    QPushButton* YesBtn() const { return m_yes; }
    QPushButton* NoBtn() const { return m_no; }
    QPushButton* HelpBtn() const { return m_help; }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RefreshTexts();
    void PageChanged(int year, int month);
    void Confirm();
    // Numeric-pad "+" and "-" step the month; true when the key was one of them.
    bool MonthKey(QKeyEvent* event);

    QCalendarWidget* m_calendar = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QWidget* m_upDown = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_prior = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
    QPushButton* m_help = nullptr;
};

namespace framework {

// Shows the date dialog over the window in front, centred on the main window. On OK the
// chosen date (its start of day) replaces date and the result is true.
bool ShowDateSelect(QDateTime& date);
// Makes ShowDateSelect the session's date picker (TD1::SetDatePicker); called once at
// start-up.
void RegisterDatePicker();

} // namespace framework
