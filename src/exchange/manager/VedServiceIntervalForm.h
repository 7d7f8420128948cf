#pragma once
// "Розклад виконання": the schedule of one scheduled task of a database profile — the
// weekdays, the interval in days, the day of the month, the start time and the repeat
// within the day. It edits the scrambled schedule text of the profile's task settings.
#include <QDialog>
#include <memory>

class TVedServiceIntervalForm : public QDialog {
    Q_OBJECT
public:
    // schedule: the scrambled text as stored (empty: never edited).
    explicit TVedServiceIntervalForm(const QString& schedule, QWidget* parent = nullptr);
    ~TVedServiceIntervalForm() override;

    // The scrambled text of what the dialog shows (after "Записати").
    QString Schedule() const;
    // "Записати": refuses a schedule that can never be due, with a message.
    void accept() override;

private:
    QString Lines() const;
    struct Private;
    std::unique_ptr<Private> d;
};
