// The program's one date format: dd.MM.yyyy on every machine, the zero date shown empty.
#include "core/settings/ShortDate.h"
#include "support/LocaleScope.h"

#include <QLocale>
#include <gtest/gtest.h>

TEST(ShortDate, UkrainianWhateverTheMachinesLocale)
{
    for (const QLocale& machine : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                   QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Ukrainian)}) {
        SCOPED_TRACE(machine.name().toStdString());
        // The scope object lives for one pass of the loop, so each locale in the list gets its own
        // scope around the checks below.
        testsupport::LocaleScope use(machine);
        EXPECT_EQ(core::ShortDateFormat(), QStringLiteral("dd.MM.yyyy"));
        EXPECT_EQ(core::DateSeparator(), QStringLiteral("."));
        EXPECT_EQ(core::ShortDateText(QDate(2025, 1, 31)), QStringLiteral("31.01.2025"));
        EXPECT_EQ(core::ShortDateText(QDate(1899, 12, 30)), QStringLiteral("30.12.1899")) << "kept in settings";
        EXPECT_EQ(core::ShortDateFromText(QStringLiteral(" 31.01.2025 ")), QDate(2025, 1, 31));
        // Day and month may have one digit, and the day comes first, so 1.2.2025 is 1 February.
        EXPECT_EQ(core::ShortDateFromText(QStringLiteral("1.2.2025")), QDate(2025, 2, 1));
        EXPECT_EQ(core::ShortDateFromText(core::ShortDateText(QDate(1899, 12, 30))), QDate(1899, 12, 30));
    }
}

TEST(ShortDate, EmptyDatesShowAsNothing)
{
    struct Case {
        QDate date;
        bool empty;
        const char* shown;
    };
    // The second and third rows mark the border: 30.12.1899 counts as empty, one day later is an
    // ordinary date.
    const Case cases[] = {
        {QDate(), true, ""},
        {QDate(1899, 12, 30), true, ""},
        {QDate(1899, 12, 31), false, "31.12.1899"},
        {QDate(2024, 2, 29), false, "29.02.2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(core::IsEmptyDate(c.date), c.empty);
        EXPECT_EQ(core::ShownDateText(c.date), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(core::ShortDateText(QDate()), QString());
    // 31.02.2025 has the right shape but names no real day. Such texts give an invalid QDate, not
    // the zero date.
    for (const char* notADate : {"", "30 Dec 1899", "31.02.2025", "2025-01-31"})
        EXPECT_FALSE(core::ShortDateFromText(QString::fromUtf8(notADate)).isValid()) << notADate;
}
