// The check of the office programs at start: the installed programs against the ones the
// computer's settings name, with the user warned once.
#include "core/settings/IniText.h"
#include "core/settings/OfficePrograms.h"
#include "core/settings/SettingsList.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using core::SettingsList;

namespace {

// The setting names are Cyrillic, so the literals must be decoded as UTF-8 to match the keys.
QString op(const char* text) { return QString::fromUtf8(text); }

// A search path holding an office with the modules asked for, or none.
class OfficeProgramsCheck : public ::testing::Test {
protected:
    // The tests replace PATH for the whole process, so the old value is kept here and put back in
    // TearDown, even when a test stops at a failed assertion.
    void SetUp() override { oldPath = qgetenv("PATH"); }
    void TearDown() override { qputenv("PATH", oldPath); }
    // Builds a fake office: a soffice script with empty module files beside it, whose presence
    // stands for Writer and Calc. PATH is set to this one directory, so an office installed on the
    // test machine is not picked up through it. A second call with other flags creates or removes
    // the modules to match.
    void office(bool writer, bool calc)
    {
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/soffice"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        // A new file has no execute bit, and without one the script is not a program that can be
        // run from PATH.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (auto [wanted, module] : {std::pair{writer, "libswlo.so"}, std::pair{calc, "libsclo.so"}}) {
            QFile m(bin + QLatin1Char('/') + QLatin1String(module));
            if (wanted) ASSERT_TRUE(m.open(QIODevice::WriteOnly));
            else m.remove();
        }
        qputenv("PATH", QFile::encodeName(bin));
    }
    // Nothing here creates this directory, so the search path leads nowhere.
    void noOffice() { qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("empty")))); }
    // Each call starts from a new list, as a program start would, so only the store carries a
    // choice from one check to the next. The same answer is given to every warning, and the texts
    // pile up in asked until the test clears it.
    SettingsList check(MemIniFile& store, bool answer = true)
    {
        SettingsList list;
        core::CheckOfficePrograms(list, store, [&](const QString& text) {
            asked << text;
            return answer;
        });
        return list;
    }
    testsupport::TempDir dir;
    QByteArray oldPath;
    QStringList asked;
    const QString section = op("Програми комп’ютера");
};

} // namespace

TEST_F(OfficeProgramsCheck, AnEmptyChoiceTakesTheFirstProgramSilently)
{
    office(true, true);
    MemIniFile store;
    const SettingsList list = check(store);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(list.value(op("Програми: Microsoft Word - версія")), op("Writer Open Office"));
    // -1 marks printing through this program as available, 0 as not.
    EXPECT_EQ(list.value(op("Програми: Microsoft Word")), op("-1"));
    EXPECT_EQ(list.value(op("Програми: Microsoft Excel - версія")), op("Calc - Open Office"));
    EXPECT_EQ(list.value(op("Програми: Microsoft Excel")), op("-1"));
    // The stored choice is not rewritten.
    EXPECT_EQ(store.ReadString(section, op("Програми: Microsoft Word - версія"), op("none")), op("none"));
}

TEST_F(OfficeProgramsCheck, AChoiceNotInstalledIsReplacedAfterAWarningUntilTheUserSaysNo)
{
    office(true, true);
    MemIniFile store;
    store.WriteString(section, op("Програми: Microsoft Word - версія"), op("Microsoft Word 2003"));
    SettingsList list = check(store, false);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], op("Програма не знайшла \"Microsoft Word 2003\", який був встановлений в локальних настройках "
                           "програмою для друку документів '.doc'.\r\nАвтоматично вибрано першу доступну програму "
                           "\"Writer Open Office\".\r\nПопереджати наступного разу?"));
    EXPECT_EQ(list.value(op("Програми: Microsoft Word - версія")), op("Writer Open Office"));
    EXPECT_EQ(list.value(op("Програми: Microsoft Word")), op("-1"));
    // The refusal is kept per program: Word gets 0, while the Excel key stays unset.
    EXPECT_EQ(store.ReadString(section, op("Програми: Microsoft Word - зміна версії"), QString()), op("0"));
    EXPECT_EQ(store.ReadString(section, op("Програми: Microsoft Excel - зміна версії"), op("unset")), op("unset"));

    // No was the answer: the next start substitutes without asking.
    asked.clear();
    list = check(store);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(list.value(op("Програми: Microsoft Word - версія")), op("Writer Open Office"));
}

TEST_F(OfficeProgramsCheck, NothingInstalledWarnsAndMarksPrintingUnavailable)
{
    office(true, false);
    MemIniFile store;
    store.WriteString(section, op("Програми: Microsoft Excel - версія"), op("Calc - Open Office"));
    // Word has no stored choice and takes Writer silently, so the one question is about Excel.
    SettingsList list = check(store);
    ASSERT_EQ(asked.size(), 1);
    // Each sentence on a line of its own.
    EXPECT_EQ(asked[0], op("Програма не знайшла жодної програми для друку документів '.xls'.\r\nПотрібно встановити "
                           "Microsoft Excel 97-2007.\r\nПопереджати наступного разу?"));
    EXPECT_EQ(list.value(op("Програми: Microsoft Excel - версія")), QString());
    EXPECT_EQ(list.value(op("Програми: Microsoft Excel")), op("0"));
    EXPECT_EQ(list.value(op("Програми: Microsoft Word")), op("-1"));
    // Yes keeps the warning on.
    EXPECT_EQ(store.ReadString(section, op("Програми: Microsoft Excel - зміна версії"), op("unset")), op("unset"));

    noOffice();
    asked.clear();
    list = check(store);
    // Both programs are missing now, so both warn, Word as well though this test has stored no
    // choice for it.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(list.value(op("Програми: Microsoft Word")), op("0"));
    // Printing the user switched off stays off while the program is there.
    office(true, true);
    // With this key absent the check gave -1 above; a stored 0 is kept although Writer is found.
    store.WriteString(section, op("Програми: Microsoft Word"), op("0"));
    store.WriteString(section, op("Програми: Microsoft Word - версія"), op("Writer Open Office"));
    list = check(store);
    EXPECT_EQ(list.value(op("Програми: Microsoft Word")), op("0"));
    EXPECT_EQ(list.value(op("Програми: Microsoft Word - версія")), op("Writer Open Office"));
}
