// The generic choice dialogs: the check list, the single choice, the table choice and the
// date dialog behind the session's date picker.
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/data/TableDict.h"
#include "framework/dm2/TD2.h"
#include "framework/pickers/DateSelectForm.h"
#include "framework/pickers/SelectListForm.h"
#include "framework/pickers/SelectOneForm.h"
#include "support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Sends press and release straight to the widget, so no focus or active window is needed, and both
// are handled before the function returns. The modifiers tell the numeric pad from the main
// keyboard, and the text is what a typed character would carry.
void choiceTestKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

QStringList choiceTestCheckedCaptions(QListWidget* list)
{
    QStringList captions;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) captions << list->item(i)->text();
    return captions;
}

// Runs the dialogs through TD2 without an event loop of their own: the modal runner gets the
// dialog, a test's handler clicks in it and returns its result. The recorder stands in for the
// message boxes and supplies the answers a test sets.
class ChoiceDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        d2 = std::make_unique<TD2>();
        messages = std::make_unique<testsupport::MessageRecorder>();
    }
    void TearDown() override
    {
        // The runner goes first: it holds this and whatever the last handler captured from a test
        // body that has already ended.
        core::setModalRunner({});
        messages.reset();
        d2.reset();
    }
    // Every modal run goes to work; the call counts the runs.
    void onModal(std::function<int(QDialog&)> work)
    {
        // work is captured by value because the runner is called after onModal has returned.
        core::setModalRunner([this, work](QDialog& dialog) {
            ++runs;
            return work(dialog);
        });
    }

    // Captions and values run in parallel: index 2 is shown as "Третій" and returned as "v2".
    const QStringList items{"Перший", "Другий", "Третій", "Четвертий"};
    const QStringList values{"v0", "v1", "v2", "v3"};
    const core::SettingsList settings;
    std::unique_ptr<TD2> d2;
    std::unique_ptr<testsupport::MessageRecorder> messages;
    int runs = 0;
};

const QString kChoiceTestNothingChosen = QStringLiteral("Не вибрано жодного елементу! Продовжити?");

} // namespace

// Each case starts a fresh dialog through SelectFromList, changes the checks and presses the
// execute button. The values must come back by position in the list, so checking 3 and then 1
// gives v1, v3.
TEST_F(ChoiceDialogs, CheckListReturnsTheCheckedValuesInListOrder)
{
    struct Case {
        const char* name;
        std::function<void(TSelectListForm&)> work;
        QStringList result;
    };
    const Case cases[] = {
        {"checked out of order",
         [](TSelectListForm& f) {
             f.CheckList()->item(3)->setCheckState(Qt::Checked);
             f.CheckList()->item(1)->setCheckState(Qt::Checked);
         },
         {"v1", "v3"}},
        {"all", [](TSelectListForm& f) { f.SelectAllAction()->trigger(); }, {"v0", "v1", "v2", "v3"}},
        {"inverted",
         [](TSelectListForm& f) {
             f.CheckList()->item(2)->setCheckState(Qt::Checked);
             f.InvertAction()->trigger();
         },
         {"v0", "v1", "v3"}},
        {"cleared, then one",
         [](TSelectListForm& f) {
             f.SelectAllAction()->trigger();
             f.ClearAllAction()->trigger();
             f.CheckList()->item(0)->setCheckState(Qt::Checked);
         },
         {"v0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runs = 0;
        onModal([&](QDialog& dialog) {
            auto* form = qobject_cast<TSelectListForm*>(&dialog);
            EXPECT_TRUE(form);
            // A manual return after EXPECT, because ASSERT cannot be used in a lambda that returns
            // int.
            if (!form) return int(core::mrCancel);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Вибір зі списку"));
            EXPECT_EQ(form->PromptLabel()->text(), QStringLiteral("Які поля?"));
            EXPECT_EQ(form->ListBox()->title(), QStringLiteral("Список доступних полів"));
            QStringList shown;
            for (int i = 0; i < form->CheckList()->count(); ++i) shown << form->CheckList()->item(i)->text();
            EXPECT_EQ(shown, items);
            EXPECT_TRUE(choiceTestCheckedCaptions(form->CheckList()).isEmpty());
            c.work(*form);
            form->ExecuteBtn()->click();
            return form->result();
        });
        // The old entry must be replaced, not added to.
        QStringList result{"старе"};
        EXPECT_TRUE(d2->SelectFromList(items, values, result, QStringLiteral("Які поля?"), settings));
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(messages->messages().isEmpty());
    }
}

// Follows three ways out when nothing is checked: No and then Esc, Yes, and cancelling before the
// execute button was pressed. They differ in the returned flag and in whether the caller's list
// survives.
TEST_F(ChoiceDialogs, CheckListWithNothingCheckedAsksAndNoKeepsItOpen)
{
    // No: the dialog stays; Esc then cancels, Result as the last "Виконати" left it.
    onModal([&](QDialog& dialog) {
        // The runner takes the place of exec(), so the dialog has to be shown here before its
        // visibility can mean anything.
        dialog.show();
        auto& form = static_cast<TSelectListForm&>(dialog);
        // Set before the click, because the question is asked and answered inside it.
        messages->answer(core::mrNo);
        form.ExecuteBtn()->click();
        EXPECT_TRUE(form.isVisible());
        // Rejected is 0 as well, so this alone would not tell an open dialog from a cancelled one;
        // the visibility check before it does.
        EXPECT_EQ(form.result(), 0);
        EXPECT_EQ(messages->texts(), QStringList{kChoiceTestNothingChosen});
        if (!messages->messages().isEmpty()) {
            EXPECT_EQ(messages->messages().at(0).kind, core::MsgKind::Warning);
            EXPECT_EQ(messages->messages().at(0).buttons, core::mbYesNo);
        }
        // The list has no use for Esc, so the key travels up to the dialog, which rejects itself.
        choiceTestKey(form.CheckList(), Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        return form.result();
    });
    QStringList result{"старе"};
    EXPECT_FALSE(d2->SelectFromList(items, values, result, QString(), settings));
    // Pressing the execute button has already emptied the list, and the later Esc does not bring
    // the old entry back.
    EXPECT_TRUE(result.isEmpty());

    // Yes: closes with OK and an empty Result.
    messages->clear();
    onModal([&](QDialog& dialog) {
        auto& form = static_cast<TSelectListForm&>(dialog);
        messages->answer(core::mrYes);
        form.ExecuteBtn()->click();
        return form.result();
    });
    result = QStringList{"старе"};
    EXPECT_TRUE(d2->SelectFromList(items, values, result, QString(), settings));
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(messages->texts(), QStringList{kChoiceTestNothingChosen});

    // Cancel before any "Виконати" leaves Result alone.
    onModal([&](QDialog& dialog) {
        static_cast<TSelectListForm&>(dialog).CancelBtn()->click();
        return dialog.result();
    });
    // Filled again, as the earlier run emptied it.
    result = QStringList{"старе"};
    EXPECT_FALSE(d2->SelectFromList(items, values, result, QString(), settings));
    EXPECT_EQ(result, QStringList{"старе"});
}

// One form is set up three times, and each Setup replaces the items of the one before: none, four,
// then two.
TEST_F(ChoiceDialogs, CheckListActionsKeysAndPopupMenu)
{
    TSelectListForm form;
    QStringList result;
    form.Setup({}, {}, &result, QString());
    // With no items there is nothing to check, so all three actions are off until a Setup brings
    // some.
    for (QAction* a : {form.SelectAllAction(), form.ClearAllAction(), form.InvertAction()}) EXPECT_FALSE(a->isEnabled());

    form.Setup(items, values, &result, QString());
    struct Case {
        QAction* action;
        const char* text;
        QKeySequence key;
    };
    const Case cases[] = {{form.SelectAllAction(), "Вибраті всі", QKeySequence(QStringLiteral("Ctrl+A"))},
                          {form.ClearAllAction(), "Очистити всі", QKeySequence(QStringLiteral("Ctrl+Q"))},
                          {form.InvertAction(), "Інвертувати", QKeySequence(QStringLiteral("Ctrl+I"))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(c.action->isEnabled());
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.action->shortcut(), c.key);
        EXPECT_TRUE(form.CheckList()->actions().contains(c.action));
        EXPECT_EQ(form.CheckList()->contextMenuPolicy(), Qt::ActionsContextMenu);
    }
    // Captions without a value are not offered.
    form.Setup(items, values.mid(0, 2), &result, QString());
    EXPECT_EQ(form.CheckList()->count(), 2);
    form.SelectAllAction()->trigger();
    form.ExecuteBtn()->click();
    EXPECT_EQ(result, (QStringList{"v0", "v1"}));
}

// Both dialogs follow the same column rule but show it differently: the check list by a wrapping
// view, the single choice by the places of its radio buttons.
TEST_F(ChoiceDialogs, ColumnsFollowTheClientWidth)
{
    QStringList many;
    for (int i = 0; i < 40; ++i) many << QStringLiteral("Пункт %1").arg(i);
    TSelectListForm list;
    QStringList result;
    list.Setup(many, many, &result, QString());
    TSelectOneForm one;
    QString value = many.first();
    one.Setup(many, many, &value, QString());
    list.show();
    one.show();
    struct Case {
        int width;
        int columns;
    };
    // The counts fit one column for each full 300 pixels and at least one: 299 gives 1, 480 gives
    // 1, 950 gives 3. The narrow width at the end comes after four columns, so wrapping has to be
    // switched off again.
    for (const Case c : {Case{299, 1}, Case{600, 2}, Case{950, 3}, Case{1250, 4}, Case{480, 1}}) {
        SCOPED_TRACE(c.width);
        list.resize(c.width, 400);
        one.resize(c.width, 400);
        // The new sizes reach the layouts through posted events, so these are run before anything
        // is measured.
        QApplication::processEvents();
        EXPECT_EQ(list.Columns(), c.columns);
        EXPECT_EQ(one.Columns(), c.columns);
        QListWidget* view = list.CheckList();
        if (c.columns == 1) {
            EXPECT_FALSE(view->isWrapping());
        } else {
            EXPECT_TRUE(view->isWrapping());
            EXPECT_EQ(view->gridSize().width(), view->viewport()->width() / c.columns);
            // The items flow down the first column and on into the next.
            const QRect first = view->visualItemRect(view->item(0));
            const QRect second = view->visualItemRect(view->item(1));
            EXPECT_EQ(second.left(), first.left());
            EXPECT_GT(second.top(), first.top());
        }
        // Radio items: down each column, ceil(40 / columns) to a column.
        const int rows = (40 + c.columns - 1) / c.columns;
        const QList<QRadioButton*> buttons = one.Buttons();
        ASSERT_EQ(buttons.size(), 40);
        EXPECT_EQ(buttons.at(1)->x(), buttons.at(0)->x());
        EXPECT_GT(buttons.at(1)->y(), buttons.at(0)->y());
        if (c.columns > 1) {
            // For 3 columns rows is (40 + 2) / 3 = 14: button 13 ends the first column and button
            // 14 opens the second, level with button 0.
            EXPECT_GT(buttons.at(rows)->x(), buttons.at(rows - 1)->x());
            EXPECT_EQ(buttons.at(rows)->y(), buttons.at(0)->y());
        }
    }
}

TEST_F(ChoiceDialogs, SingleChoicePreselectsAndReturnsTheValue)
{
    struct Case {
        const char* value;
        int preselected;
    };
    // Values are matched exactly, case and spaces included. An unknown value falls back to the
    // first item, while an empty one selects the last, so "V2" gives 0 and "" gives 3.
    const Case cases[] = {{"v2", 2}, {"V2", 0}, {"v2 ", 0}, {"нема", 0}, {"", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // -2 is no possible index, as -1 means nothing chosen; it shows up if the dialog was not
        // run.
        int shown = -2;
        onModal([&](QDialog& dialog) {
            auto* form = qobject_cast<TSelectOneForm*>(&dialog);
            EXPECT_TRUE(form);
            if (!form) return int(core::mrCancel);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Вибір зі списку"));
            EXPECT_EQ(form->RadioGroup()->title(), QStringLiteral("Виберіть один з варіантів"));
            EXPECT_EQ(form->PromptLabel()->text(), QStringLiteral("Який?"));
            shown = form->ItemIndex();
            form->ExecuteBtn()->click();
            return form->result();
        });
        QString value = QString::fromUtf8(c.value);
        EXPECT_TRUE(d2->SelectOne(items, values, value, QStringLiteral("Який?"), settings));
        EXPECT_EQ(shown, c.preselected);
        // The preselected item's value is written back even when the caller's was unknown: "нема"
        // returns as "v0".
        EXPECT_EQ(value, values.at(c.preselected));
    }

    // Another item chosen; then Esc leaves Value alone.
    onModal([&](QDialog& dialog) {
        auto& form = static_cast<TSelectOneForm&>(dialog);
        form.Buttons().at(1)->click();
        form.ExecuteBtn()->click();
        return form.result();
    });
    QString value = QStringLiteral("v3");
    EXPECT_TRUE(d2->SelectOne(items, values, value, QString(), settings));
    EXPECT_EQ(value, QStringLiteral("v1"));
    onModal([&](QDialog& dialog) {
        auto& form = static_cast<TSelectOneForm&>(dialog);
        form.Buttons().at(2)->click();
        // Item 2 is marked but not confirmed, so value keeps the v1 of the run before.
        choiceTestKey(&form, Qt::Key_Escape);
        return form.result();
    });
    EXPECT_FALSE(d2->SelectOne(items, values, value, QString(), settings));
    EXPECT_EQ(value, QStringLiteral("v1"));
    EXPECT_TRUE(messages->messages().isEmpty());
}

// With no items the single choice asks the same question as the check list with no checks. No
// keeps the dialog open, Yes closes it as accepted, and the value stays as it was in both cases
// because there is no item to take one from.
TEST_F(ChoiceDialogs, SingleChoiceOverAnEmptyListAsks)
{
    for (int answer : {int(core::mrNo), int(core::mrYes)}) {
        SCOPED_TRACE(answer);
        messages->clear();
        messages->answer(answer);
        bool open = false;
        onModal([&](QDialog& dialog) {
            dialog.show();
            auto& form = static_cast<TSelectOneForm&>(dialog);
            EXPECT_EQ(form.ItemIndex(), -1);
            form.ExecuteBtn()->click();
            open = form.isVisible();
            // After No the dialog still waits, so it is cancelled here to give the call its false
            // result.
            if (open) form.CancelBtn()->click();
            return form.result();
        });
        QString value = QStringLiteral("як було");
        const bool ok = d2->SelectOne({}, {}, value, QString(), settings);
        EXPECT_EQ(open, answer == core::mrNo);
        EXPECT_EQ(ok, answer == core::mrYes);
        EXPECT_EQ(value, QStringLiteral("як було"));
        EXPECT_EQ(messages->texts(), QStringList{kChoiceTestNothingChosen});
    }
}

// One handler serves the runs: it reads chosen and accept by reference, so changing accept later
// turns the same handler from confirming to cancelling.
TEST_F(ChoiceDialogs, TableChoiceOffersCaptionsAndReturnsTheName)
{
    const QStringList tables{"FIRM", "BANKS", "PERIOD"};
    QStringList shown;
    int chosen = 1;
    bool accept = true;
    onModal([&](QDialog& dialog) {
        auto& form = static_cast<TSelectOneForm&>(dialog);
        shown.clear();
        for (QRadioButton* b : form.Buttons()) shown << b->text();
        EXPECT_EQ(form.PromptLabel()->text(), QStringLiteral("Виберіть таблицю"));
        // The first table is preselected whatever the caller's variable holds: in the second run
        // it is "BANKS", which has index 1.
        EXPECT_EQ(form.ItemIndex(), 0);
        form.Buttons().at(chosen)->click();
        if (accept) form.ExecuteBtn()->click();
        else form.CancelBtn()->click();
        return form.result();
    });
    QString table = QStringLiteral("старе");
    d2->SelectTable(tables, settings, table);
    EXPECT_EQ(table, QStringLiteral("BANKS"));
    QStringList captions;
    for (const QString& t : tables) captions << core::TableCaption(t);
    EXPECT_EQ(shown, captions);
    // Makes sure the captions come from the dictionary and are not simply the table names, which
    // would make the comparison above prove nothing.
    EXPECT_NE(captions.at(0), QStringLiteral("FIRM"));

    accept = false;
    d2->SelectTable(tables, settings, table);
    // Unlike SelectOne, a cancelled table choice clears the caller's variable instead of leaving
    // it.
    EXPECT_TRUE(table.isEmpty());

    // No tables: nothing to offer, no dialog.
    runs = 0;
    table = QStringLiteral("старе");
    d2->SelectTable({}, settings, table);
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(runs, 0);
}

// Steps one form through the months by pad keys, buttons and the calendar's own paging, and checks
// after each step that the date, both long texts and the caption moved together.
TEST(DateSelect, NumericPadStepsTheMonthAndRefreshesTheTexts)
{
    TDateSelectForm form;
    form.SetDate(QDate(2025, 1, 31));
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("31 січня 2025 р."));
    EXPECT_EQ(form.Label2()->text(), QStringLiteral("31 января 2025 г."));
    EXPECT_EQ(form.windowTitle(), core::ShortDateText(QDate(2025, 1, 31)));
    EXPECT_EQ(form.MonthCalendar1()->firstDayOfWeek(), Qt::Monday);

    auto* view = form.MonthCalendar1()->findChild<QTableView*>();
    ASSERT_TRUE(view);
    struct Step {
        const char* name;
        std::function<void()> act;
        QDate date;
        const char* ukrainian;
        const char* russian;
    };
    // The steps build on one another. From 31 January one month on is cut to 28 February, and
    // stepping back gives 28 January, as the 31 is not remembered. The minus of the main keyboard
    // differs only in the missing keypad modifier and leaves the date alone. The calendar's own
    // paging leaves Qt's selected date where it was, so the form has to carry the date along.
    const Step steps[] = {
        {"pad +", [&] { choiceTestKey(view, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+")); },
         QDate(2025, 2, 28), "28 лютого 2025 р.", "28 февраля 2025 г."},
        {"pad -", [&] { choiceTestKey(view, Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-")); },
         QDate(2025, 1, 28), "28 січня 2025 р.", "28 января 2025 г."},
        {"main-keyboard - is no step",
         [&] { choiceTestKey(view, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-")); }, QDate(2025, 1, 28),
         "28 січня 2025 р.", "28 января 2025 г."},
        {"down arrow of the up-down", [&] { form.PriorMonthBtn()->click(); }, QDate(2024, 12, 28),
         "28 грудня 2024 р.", "28 декабря 2024 г."},
        {"pad + on the form", [&] { choiceTestKey(&form, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+")); },
         QDate(2025, 1, 28), "28 січня 2025 р.", "28 января 2025 г."},
        {"up arrow of the up-down", [&] { form.NextMonthBtn()->click(); }, QDate(2025, 2, 28),
         "28 лютого 2025 р.", "28 февраля 2025 г."},
        {"calendar's own page step", [&] { form.MonthCalendar1()->showNextMonth(); }, QDate(2025, 3, 28),
         "28 березня 2025 р.", "28 марта 2025 г."},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(form.Date(), s.date);
        EXPECT_EQ(form.Label1()->text(), QString::fromUtf8(s.ukrainian));
        EXPECT_EQ(form.Label2()->text(), QString::fromUtf8(s.russian));
        EXPECT_EQ(form.windowTitle(), core::ShortDateText(s.date));
    }
    EXPECT_EQ(form.result(), 0);

    // A leap February keeps the 29th.
    form.SetDate(QDate(2024, 1, 31));
    form.ChangeMonth(1);
    EXPECT_EQ(form.Date(), QDate(2024, 2, 29));
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("29 лютого 2024 р."));
}

// A month calendar takes no typed date: digits and the main keyboard's "-" open no
// entry box and leave the date alone (Qt's own box would also outlive a closed form).
TEST(DateSelect, TypedTextOpensNoDateEntry)
{
    TDateSelectForm form;
    form.SetDate(QDate(2025, 1, 31));
    form.show();
    QApplication::processEvents();
    auto* view = form.MonthCalendar1()->findChild<QTableView*>();
    ASSERT_TRUE(view);
    // Qt's date entry would come up as one more visible frame inside the calendar, so a count of
    // visible frames reveals it without naming its class.
    const auto shownFrames = [&] {
        int n = 0;
        for (const QFrame* f : form.MonthCalendar1()->findChildren<QFrame*>()) n += f->isVisible() ? 1 : 0;
        return n;
    };
    // The calendar has frames of its own, such as its table view, so the count is compared with
    // this start and not with zero.
    const int before = shownFrames();
    for (const char* text : {"1", "-", "7"}) {
        choiceTestKey(view, text[0] == '-' ? Qt::Key_Minus : Qt::Key_0 + (text[0] - '0'), Qt::NoModifier,
                      QString::fromLatin1(text));
        EXPECT_EQ(shownFrames(), before) << text;
    }
    EXPECT_EQ(form.Date(), QDate(2025, 1, 31));
}

// Goes the whole way from the session: PickDateIntoControl reads the control's text, the
// registered picker opens the form on that date, and the text changes only if the form was
// accepted.
TEST(DateSelect, RegisteredPickerFillsTheControl)
{
    TD1 td1;
    framework::RegisterDatePicker();
    struct Case {
        const char* name;
        std::function<void(TDateSelectForm&)> work;
        const char* text;
    };
    const Case cases[] = {
        {"Enter on the calendar after pad +",
         [](TDateSelectForm& f) {
             QWidget* view = f.MonthCalendar1()->findChild<QTableView*>();
             choiceTestKey(view, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
             choiceTestKey(view, Qt::Key_Return);
         },
         "28.02.2025"},
        {"double click on the 15th",
         [](TDateSelectForm& f) {
             auto* view = f.MonthCalendar1()->findChild<QTableView*>();
             QModelIndex day;
             // Takes the first cell that reads 15. January has one such day, and the days shown
             // from its neighbours lie near the start or the end of their months, so none of them
             // can match. The inner break leaves one row, hence the validity check in the outer
             // loop.
             for (int r = 0; r < view->model()->rowCount() && !day.isValid(); ++r)
                 for (int col = 0; col < view->model()->columnCount(); ++col) {
                     const QModelIndex at = view->model()->index(r, col);
                     if (at.data().toString() == QLatin1String("15")) {
                         day = at;
                         break;
                     }
                 }
             ASSERT_TRUE(day.isValid());
             const QPointF point = view->visualRect(day).center();
             const QPointF global = view->viewport()->mapToGlobal(point);
             // The order in which Qt delivers a real double click: the second press arrives as the
             // double-click event, between two releases. They go to the viewport, since
             // visualRect() is in its coordinates.
             for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                       QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                 QMouseEvent event(type, point, global, Qt::LeftButton,
                                   type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                   Qt::NoModifier);
                 QApplication::sendEvent(view->viewport(), &event);
             }
         },
         "15.01.2025"},
        {"Так", [](TDateSelectForm& f) { f.YesBtn()->click(); }, "31.01.2025"},
        {"Ні after a step", [](TDateSelectForm& f) {
             f.NextMonthBtn()->click();
             f.NoBtn()->click();
         },
         "31.01.2025"},
        {"Esc", [](TDateSelectForm& f) { choiceTestKey(&f, Qt::Key_Escape); }, "31.01.2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit edit(QStringLiteral("31.01.2025"));
        QDate shown;
        core::setModalRunner([&](QDialog& dialog) {
            auto* form = qobject_cast<TDateSelectForm*>(&dialog);
            EXPECT_TRUE(form);
            if (!form) return int(core::mrCancel);
            form->show();
            shown = form->Date();
            c.work(*form);
            EXPECT_FALSE(form->isVisible());
            return form->result();
        });
        td1.PickDateIntoControl(&edit);
        EXPECT_EQ(shown, QDate(2025, 1, 31));
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.text));
    }
    core::setModalRunner({});
    // The picker is registered with the class, not with td1, so it would stay on for later tests.
    TD1::SetDatePicker({});
}

TEST(DateSelect, CaptionIsTheShortDateAndAnEmptyDateOpensOnToday)
{
    // A machine set to another language still shows the program's dates.
    const QLocale machine;
    // English of the United States orders dates differently, so a text formed from the default
    // locale would not match the expected ones. machine keeps the former default for the end of
    // the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TD1 td1;
    framework::RegisterDatePicker();
    const QDate today = QDate::currentDate();
    struct Case {
        const char* name;
        QString controlText;
        QDate shown;
        const char* caption; // empty: today's
    };
    // The zero date 30.12.1899 and a text that is no date are treated like an empty control: the
    // form opens on today.
    const Case cases[] = {
        {"a date", QStringLiteral("31.01.2025"), QDate(2025, 1, 31), "31.01.2025"},
        {"no text", QString(), today, ""},
        {"the zero date", QStringLiteral("30.12.1899"), today, ""},
        {"not a date", QStringLiteral("30 Dec 1899"), today, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit edit(c.controlText);
        QDate shown;
        QString caption, label;
        core::setModalRunner([&](QDialog& dialog) {
            auto* form = qobject_cast<TDateSelectForm*>(&dialog);
            EXPECT_TRUE(form);
            if (!form) return int(core::mrCancel);
            form->show();
            shown = form->Date();
            caption = form->windowTitle();
            label = form->Label1()->text();
            form->NoBtn()->click();
            return form->result();
        });
        td1.PickDateIntoControl(&edit);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(caption, *c.caption ? QString::fromUtf8(c.caption) : today.toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_EQ(label, TDateSelectForm::UkrainianDateText(c.shown));
        EXPECT_EQ(edit.text(), c.controlText) << "cancelled: the text stays";
    }
    // The form itself, given the zero date.
    TDateSelectForm form;
    // SetDate handles the zero date itself, so a caller other than the picker gets the same
    // result.
    form.SetDate(QDate(1899, 12, 30));
    EXPECT_EQ(form.Date(), today);
    core::setModalRunner({});
    TD1::SetDatePicker({});
    QLocale::setDefault(machine);
}
