/*
 * Edits one task's schedule as text and turns the widgets back into the same kind of text. The
 * constructor unscrambles the stored string, picks its values out by key and fills seven check
 * boxes and four combo boxes. On saving, accept() checks what was typed and closes the dialog when
 * the values can be used. The caller then asks Schedule(), which has Lines() read the widgets
 * again and scrambles the result. The widgets are the sole store of the edited values, so Lines()
 * relies on accept() having passed first.
 */
#include "exchange/manager/VedServiceIntervalForm.h"
#include "core/session/Messages.h"
#include "exchange/manager/DatabaseManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace {
// Keys of the weekday values in the schedule text, Monday first. They also become the check boxes'
// object names. The captions below are matched by index, so both arrays must keep the same seven
// entries in the same order.
const char* const kDayFields[] = {"ScheduleMon", "ScheduleTue", "ScheduleWed", "ScheduleThu",
                                  "ScheduleFri", "ScheduleSat", "ScheduleSun"};
const char* const kDayCaptions[] = {"ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ", "НД"};

// A time typed or chosen: "8", "8:00" or "8:00:00"; invalid when none of these.
QTime timeOf(const QString& text)
{
    // A plain number is settled first and does not go on to the formats: "8" gives 8:00, while
    // "24" or "-1" gives an invalid time at once. "8:30" is no integer, fails the format with
    // seconds and is read by "H:mm". Empty text fails both ways and ends as invalid.
    const QString t = text.trimmed();
    bool ok = false;
    const int hours = t.toInt(&ok);
    if (ok) return hours >= 0 && hours < 24 ? QTime(hours, 0) : QTime();
    for (const char* format : {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid()) return time;
    }
    return QTime();
}

// The one written form of a time, with no leading zero on the hour: 8 o'clock becomes "8:00:00".
// An invalid time gives empty text.
QString timeText(const QTime& time) { return time.toString(QStringLiteral("H:mm:ss")); }
} // namespace

// Borrowed pointers to the widgets; Qt's parent-child tree owns and deletes them. The order of
// days follows kDayFields.
struct TVedServiceIntervalForm::Private {
    QCheckBox* days[7] = {};
    QComboBox* periodDay = nullptr;
    QComboBox* periodMonth = nullptr;
    QComboBox* timeStart = nullptr;
    QComboBox* timePeriod = nullptr;
};

TVedServiceIntervalForm::TVedServiceIntervalForm(const QString& schedule, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("VedServiceIntervalForm"));
    setWindowTitle(QStringLiteral("Розклад виконання"));
    auto* layout = new QVBoxLayout(this);
    auto* daysBox = new QGroupBox(QStringLiteral("Дні тижня"));
    auto* daysLayout = new QHBoxLayout(daysBox);
    // The loop index ties caption, key and box together; the constructor's filling loop and
    // Lines() use the same index.
    for (int i = 0; i < 7; ++i) {
        d->days[i] = new QCheckBox(QString::fromUtf8(kDayCaptions[i]));
        d->days[i]->setObjectName(QString::fromLatin1(kDayFields[i]));
        daysLayout->addWidget(d->days[i]);
    }
    layout->addWidget(daysBox);

    // The combo boxes start without a parent. They get one when the grid that holds them is added
    // to the dialog's layout further down.
    auto combo = [](const QString& name, const QStringList& items, bool editable, const QString& hint) {
        auto* c = new QComboBox;
        c->setObjectName(name);
        c->addItems(items);
        c->setEditable(editable);
        c->setToolTip(hint);
        c->setStatusTip(hint);
        return c;
    };
    d->periodDay = combo(QStringLiteral("SchedulePeriodDay"),
                         {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                          QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("90")},
                         true, QStringLiteral("Інтервал виконання завдання (днів)"));
    // The items run from 0 to 31 with no gaps, so an item's index is the day itself. Filling and
    // saving both use the index as the value, so adding, removing or sorting items would change
    // what is stored. 0 means no day of the month.
    QStringList monthDays;
    for (int i = 0; i <= 31; ++i) monthDays << QString::number(i);
    d->periodMonth = combo(QStringLiteral("SchedulePeriodMonth"), monthDays, false,
                           QStringLiteral("День місяця для виконання завдання"));
    QStringList hours;
    // Built with timeText so that the offered hours look exactly like the text set from a stored
    // schedule.
    for (int h : {0, 1, 3, 6, 8, 9, 10, 12, 14, 16, 18, 20, 21, 23}) hours << timeText(QTime(h, 0));
    d->timeStart = combo(QStringLiteral("ScheduleTimeStart"), hours, true, QStringLiteral("Час початку виконання завдання"));
    d->timePeriod = combo(QStringLiteral("ScheduleTimePeriod"),
                          {QStringLiteral("0:00:00"), QStringLiteral("0:10:00"), QStringLiteral("0:30:00"),
                           QStringLiteral("1:00:00"), QStringLiteral("2:00:00"), QStringLiteral("3:00:00")},
                          true, QStringLiteral("Інтервал повтору на протязі доби"));
    auto* grid = new QGridLayout;
    const std::pair<const char*, QComboBox*> rows[] = {{"Інтервал, днів", d->periodDay},
                                                       {"Дні місяця", d->periodMonth},
                                                       {"Початок, час", d->timeStart},
                                                       {"Повтор, інтервал", d->timePeriod}};
    // The label takes row r and the box the same row; r moves on in the second call, so that order
    // matters.
    int r = 0;
    for (const auto& [caption, box] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption)), r, 0);
        grid->addWidget(box, r++, 1);
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox;
    QPushButton* save = buttons->addButton(QStringLiteral("Записати"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("SaveBtn"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Відмінити"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Named through QDialog, yet the call is virtual and reaches this class's accept() with its
    // checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Shown as the due test reads it: what is missing or unreadable takes the test's default
    // (interval 1 day, month day 1, from 8:00, once a day).
    const QString lines = schedule.trimmed().isEmpty() ? QString() : exchange::UnscrambleSchedule(schedule.trimmed());
    // A day is ticked on the exact text "True"; other text, or different letter case, leaves it
    // clear.
    for (int i = 0; i < 7; ++i)
        d->days[i]->setChecked(exchange::SvcIniValue(lines, QString::fromLatin1(kDayFields[i])) == QLatin1String("True"));
    // Falls back to 1 when the text is not a whole number. A stored "0" converts well and stays 0,
    // which keeps a switched-off interval apart from a missing one.
    auto number = [&lines](const char* name) {
        bool ok = false;
        const int value = exchange::SvcIniValue(lines, QString::fromLatin1(name)).trimmed().toInt(&ok);
        return ok ? value : 1;
    };
    // The box is editable, so an interval outside the offered list, such as 45, still shows as it
    // was stored.
    d->periodDay->setCurrentText(QString::number(number("SchedulePeriodDay")));
    const int month = number("SchedulePeriodMonth");
    // Two different fallbacks meet here: unreadable text has already become 1, while a number
    // outside 0 to 31, such as 32, selects 0. The index must stay in range, or the box would show
    // no choice.
    d->periodMonth->setCurrentIndex(month >= 0 && month <= 31 ? month : 0);
    const QTime start = timeOf(exchange::SvcIniValue(lines, QStringLiteral("ScheduleTimeStart")));
    d->timeStart->setCurrentText(timeText(start.isValid() ? start : QTime(8, 0)));
    const QTime period = timeOf(exchange::SvcIniValue(lines, QStringLiteral("ScheduleTimePeriod")));
    d->timePeriod->setCurrentText(timeText(period.isValid() ? period : QTime(0, 0)));
}

// Defined here, where Private is a complete type, because unique_ptr needs that to delete it.
TVedServiceIntervalForm::~TVedServiceIntervalForm() = default;

// Writes the eleven values as key lines, days first, under the keys the constructor reads. Nothing
// is checked here: a non-numeric interval would come out as 0 and a bad time as empty text, which
// is why accept() refuses both beforehand. Each line ends with CR LF, the last one included.
QString TVedServiceIntervalForm::Lines() const
{
    QStringList lines;
    for (int i = 0; i < 7; ++i)
        lines << exchange::SvcIniLine(QString::fromLatin1(kDayFields[i]),
                                      d->days[i]->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
    lines << exchange::SvcIniLine(QStringLiteral("SchedulePeriodDay"), QString::number(d->periodDay->currentText().trimmed().toInt()));
    lines << exchange::SvcIniLine(QStringLiteral("SchedulePeriodMonth"), QString::number(d->periodMonth->currentIndex()));
    lines << exchange::SvcIniLine(QStringLiteral("ScheduleTimeStart"), timeText(timeOf(d->timeStart->currentText())));
    lines << exchange::SvcIniLine(QStringLiteral("ScheduleTimePeriod"), timeText(timeOf(d->timePeriod->currentText())));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Computed from the widgets at the moment of the call, so it follows later changes and has to be
// asked while the dialog object still exists.
QString TVedServiceIntervalForm::Schedule() const { return exchange::ScrambleSchedule(Lines()); }

// Checks run from single fields to the whole schedule, and the first failure shows a message and
// leaves the dialog open with the input untouched.
void TVedServiceIntervalForm::accept()
{
    bool okDay = false;
    const int periodDay = d->periodDay->currentText().trimmed().toInt(&okDay);
    if (!okDay || periodDay < 0) {
        core::messageDlg(QStringLiteral("Інтервал, днів: потрібне ціле число від 0."), core::MsgKind::Error, core::mbOK);
        return;
    }
    // The same reading that Lines() uses decides here, so a time that passes can be written. "8"
    // passes and is saved as "8:00:00"; "25:00" is refused.
    for (QComboBox* box : {d->timeStart, d->timePeriod}) {
        if (!timeOf(box->currentText()).isValid()) {
            core::messageDlg(QStringLiteral("Невірний час: ") + box->currentText().trimmed() +
                                 QStringLiteral(". Потрібно, наприклад, 8:00 або 1:30:00."),
                             core::MsgKind::Error, core::mbOK);
            return;
        }
    }
    bool anyDay = false;
    for (QCheckBox* c : d->days) anyDay |= c->isChecked();
    // Refused when the three ways of choosing a day are all off: no weekday ticked, interval 0 and
    // month day 0. One of them is enough, for example interval 1 with no weekday ticked.
    if (!anyDay && periodDay == 0 && d->periodMonth->currentIndex() == 0) {
        core::messageDlg(QStringLiteral("За таким розкладом завдання ніколи не виконається. Позначте дні тижня, "
                                        "інтервал у днях або день місяця."),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    QDialog::accept();
}
