/*
 * Shows a modal calendar that lets the user pick one date and spells it out in Ukrainian and
 * Russian below. The selected day of the calendar widget is the single place where the date is
 * kept; SetDate, the month steps and the page arrows all work on it, and the texts are refreshed
 * from it. ShowDateSelect runs the dialog and hands the date back on confirmation, and
 * RegisterDatePicker has to be called once for TD1 to use it.
 */
#include "framework/pickers/DateSelectForm.h"
#include "framework/pickers/PickerColumns.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLocale>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Month names in the form used after a day number, indexed by month - 1.
const char* const kDateSelectUkrainianMonths[12] = {"січня", "лютого", "березня", "квітня", "травня", "червня",
                                                    "липня", "серпня", "вересня", "жовтня", "листопада", "грудня"};
const char* const kDateSelectRussianMonths[12] = {"января", "февраля", "марта", "апреля", "мая", "июня",
                                                  "июля", "августа", "сентября", "октября", "ноября", "декабря"};

// Puts day, month name, year and year mark together: 5 March 2024 with the Ukrainian names gives
// "5 березня 2024 р.". The mark brings its own leading space. An invalid date gives empty text,
// which also keeps the month index within 0 to 11.
QString dateSelectSpelled(const QDate& date, const char* const months[12], const char* yearMark)
{
    if (!date.isValid()) return QString();
    return QStringLiteral("%1 %2 %3%4")
        .arg(date.day())
        .arg(QString::fromUtf8(months[date.month() - 1]))
        .arg(date.year())
        .arg(QString::fromUtf8(yearMark));
}

} // namespace

TDateSelectForm::TDateSelectForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DateSelectForm"));
    setWindowTitle(QStringLiteral("Календар"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    // The layout dictates the size of the window, so the user cannot stretch it and it follows its
    // contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* upper = new QFrame(this);
    upper->setObjectName(QStringLiteral("Panel1"));
    auto* upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    m_calendar = new QCalendarWidget(upper);
    m_calendar->setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));   // month and day names of the interface
    m_calendar->setObjectName(QStringLiteral("MonthCalendar1"));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // A month calendar takes no typed date; Qt's entry box would also leak when the form
    // is freed while it is open.
    m_calendar->setDateEditEnabled(false);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(true);
    m_calendar->setFont(font);
    QPalette palette = m_calendar->palette();
    const QColor ground = QApplication::palette().color(QPalette::ToolTipBase);
    palette.setColor(QPalette::Base, ground);
    palette.setColor(QPalette::AlternateBase, ground);
    palette.setColor(QPalette::Text, QColor(Qt::darkBlue));
    palette.setColor(QPalette::WindowText, QColor(Qt::darkBlue));
    m_calendar->setPalette(palette);
    QTextCharFormat dayFormat;
    dayFormat.setForeground(QColor(Qt::darkBlue));
    // Weekdays have formats of their own in QCalendarWidget, Saturday and Sunday being red by
    // default, so the palette alone would not give all days the same colour.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) m_calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), dayFormat);
    upperLayout->addWidget(m_calendar);

    // The up-down control that steps the month.
    m_upDown = new QWidget(upper);
    m_upDown->setObjectName(QStringLiteral("UpDown1"));
    // Two texts in one string: the part before the bar becomes the tooltip and the part after it
    // the status tip.
    const QString hint = QStringLiteral("Зміна місяців на календарі|\"+\" та \"-\" - наступний та попередній місяці "
                                        "відповідно");
    auto* upDownLayout = new QVBoxLayout(m_upDown);
    upDownLayout->setContentsMargins(0, 0, 0, 0);
    upDownLayout->setSpacing(0);
    m_next = new QToolButton(m_upDown);
    m_next->setObjectName(QStringLiteral("NextMonthBtn"));
    m_next->setArrowType(Qt::UpArrow);
    m_prior = new QToolButton(m_upDown);
    m_prior->setObjectName(QStringLiteral("PriorMonthBtn"));
    m_prior->setArrowType(Qt::DownArrow);
    for (QWidget* part : {static_cast<QWidget*>(m_upDown), static_cast<QWidget*>(m_next),
                          static_cast<QWidget*>(m_prior)}) {
        part->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        part->setStatusTip(hint.section(QLatin1Char('|'), 1));
    }
    upDownLayout->addWidget(m_next);
    upDownLayout->addWidget(m_prior);
    upDownLayout->addStretch(1);
    upperLayout->addWidget(m_upDown);
    layout->addWidget(upper);

    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(m_label1);
    layout->addWidget(m_label2);

    auto* buttons = new QHBoxLayout;
    m_yes = new QPushButton(QStringLiteral("Т&ак"), this);
    m_yes->setObjectName(QStringLiteral("YesBtn"));
    m_yes->setToolTip(QStringLiteral("Закрити і занести дату"));
    m_yes->setDefault(true);
    m_no = new QPushButton(QStringLiteral("Н&і"), this);
    m_no->setObjectName(QStringLiteral("NoBtn"));
    m_no->setToolTip(QStringLiteral("Вихід без змін"));
    m_help = new QPushButton(QStringLiteral("Довідка"), this);
    m_help->setObjectName(QStringLiteral("HelpBtn"));
    core::updateHelpControl(m_help);
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    buttons->addStretch(1);
    buttons->addWidget(m_help);
    layout->addLayout(buttons);

    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &TDateSelectForm::RefreshTexts);
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &TDateSelectForm::PageChanged);
    // Enter and a double click on a day.
    connect(m_calendar, &QCalendarWidget::activated, this, &TDateSelectForm::Confirm);
    connect(m_next, &QToolButton::clicked, this, [this] { ChangeMonth(1); });
    connect(m_prior, &QToolButton::clicked, this, [this] { ChangeMonth(-1); });
    connect(m_yes, &QPushButton::clicked, this, &TDateSelectForm::Confirm);
    connect(m_no, &QPushButton::clicked, this, &TDateSelectForm::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { framework::ShowChoiceDialogHelp(this); });

    // The form sees the keys before its controls.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    // Set after the signals are connected and the labels exist, because SetDate refreshes both
    // labels and the title.
    SetDate(QDate::currentDate());
    m_calendar->setFocus();
}

TDateSelectForm::~TDateSelectForm() = default;

QString TDateSelectForm::UkrainianDateText(const QDate& date)
{
    return dateSelectSpelled(date, kDateSelectUkrainianMonths, " р.");
}

QString TDateSelectForm::RussianDateText(const QDate& date)
{
    return dateSelectSpelled(date, kDateSelectRussianMonths, " г.");
}

// Selects the day and turns the page to its month. A date that IsEmptyDate treats as empty shows
// today instead. The texts are refreshed explicitly because the calendar sends no selectionChanged
// when the day is already selected.
void TDateSelectForm::SetDate(const QDate& date)
{
    const QDate shown = core::IsEmptyDate(date) ? QDate::currentDate() : date;
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());
    RefreshTexts();
}

QDate TDateSelectForm::Date() const { return m_calendar->selectedDate(); }

void TDateSelectForm::ChangeMonth(int months)
{
    // Qt shortens the day to fit the month: one step from 31 January 2024 gives 29 February, and
    // the next gives 29 March, not the 31st.
    const QDate moved = Date().addMonths(months);
    if (moved.isValid()) SetDate(moved);
}

void TDateSelectForm::PageChanged(int year, int month)
{
    // The calendar's own month arrows move the chosen date with the page, as the steps do.
    const QDate current = Date();
    // SetDate turns the page itself and so leads back here. By then the selected date already lies
    // in the shown month, and this test ends the round.
    if (current.year() == year && current.month() == month) return;
    const QDate first(year, month, 1);
    // The day is kept where the month has it: going from 31 March to April takes min(31, 30) = 30.
    // Without the limit the date would be invalid and the selection would stay behind the page.
    const QDate moved(year, month, qMin(current.day(), first.daysInMonth()));
    if (moved.isValid()) SetDate(moved);
}

void TDateSelectForm::RefreshTexts()
{
    const QDate date = Date();
    m_label1->setText(UkrainianDateText(date));
    m_label2->setText(RussianDateText(date));
    setWindowTitle(core::ShortDateText(date));
}

void TDateSelectForm::Confirm() { done(core::mrOk); }

// Overridden so that Escape and the window's close button, which Qt sends through reject(), end
// with the same mrCancel as the button for leaving without changes.
void TDateSelectForm::reject() { done(core::mrCancel); }

// Returns true when the key was used. Just the plus and minus of the numeric keypad step the
// month; the same signs on the main keyboard go on to the control.
bool TDateSelectForm::MonthKey(QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::KeypadModifier)) return false;
    if (event->key() == Qt::Key_Plus) ChangeMonth(1);
    else if (event->key() == Qt::Key_Minus) ChangeMonth(-1);
    else return false;
    return true;
}

bool TDateSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true stops the key here, so the calendar does not handle it as well.
    if (event->type() == QEvent::KeyPress && MonthKey(static_cast<QKeyEvent*>(event))) return true;
    return QDialog::eventFilter(watched, event);
}

// Serves the case when the dialog itself has the focus, since the filter is installed on its
// children alone.
void TDateSelectForm::keyPressEvent(QKeyEvent* event)
{
    if (MonthKey(event)) return;
    QDialog::keyPressEvent(event);
}

namespace framework {

// Returns true when a date was confirmed; after a cancel the caller's value is untouched.
bool ShowDateSelect(QDateTime& date)
{
    TDateSelectForm form(ChoiceDialogOwner());
    form.SetDate(date.date());
    // The size has to be final before the position is computed. With the main window centred at
    // (960, 540) and a form of 300 by 260, whose own centre is (149, 129), the form moves to (811,
    // 411).
    form.adjustSize();
    if (VEDMainForm) form.move(VEDMainForm->frameGeometry().center() - form.rect().center());
    if (core::execModal(form) != core::mrOk) return false;
    // The time part of the incoming value is not kept: the result is the start of the chosen day.
    date = form.Date().startOfDay();
    return true;
}

void RegisterDatePicker()
{
    TD1::SetDatePicker([](QDateTime& date) { return ShowDateSelect(date); });
}

} // namespace framework
