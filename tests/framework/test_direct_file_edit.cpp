// Editing a file kept in a blob field with an outside program: the program here is a
// real process that stays running like an editor would.
#include "framework/files/DirectFileEdit.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "support/DesktopScope.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class DirectFileEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.setFieldDefs({{QStringLiteral("SL_FILE"), data::FieldKind::Blob},
                         {QStringLiteral("SL_FILENAME"), data::FieldKind::String, 100}});
        ds.createDataSet();
        ds.append();
        ds.setValue(QStringLiteral("SL_FILE"), QByteArray("перша версія"));
        ds.setValue(QStringLiteral("SL_FILENAME"), QStringLiteral("../../шаблон.txt"));
        ds.post();
        ds.mergeChangeLog();
        // An "editor" that keeps running until it is ended.
        TDirectFileEdit::SetOpenCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60"), QStringLiteral("sh")});
    }
    void TearDown() override { TDirectFileEdit::SetOpenCommand(QString()); }
    static void changeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime);
    }
    data::MemDataSet ds;
    testsupport::MessageRecorder messages;
    const QString closing = QStringLiteral("Програма редагування файлу буде закрита. Натисніть <ОК> для продовження.");
};

TEST_F(DirectFileEditTest, EditsAndStoresOnlyAChangedFile)
{
    TDirectFileEdit edit;
    EXPECT_THROW(edit.Edit(), AbortError);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не заповнені початові дані!")});
    messages.clear();

    edit.DataSet = &ds;
    edit.FileFN = QStringLiteral("SL_FILE");
    edit.FileNameFN = QStringLiteral("SL_FILENAME");
    edit.Edit();
    // The stored name's folders lead nowhere: the file is in the work folder.
    const QString work = edit.WorkFile();
    EXPECT_EQ(QFileInfo(work).absolutePath() + QLatin1Char('/'), edit.WorkFolder());
    EXPECT_TRUE(work.endsWith(QStringLiteral(".txt")));
    QFile f(work);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("перша версія"));
    f.close();
    EXPECT_TRUE(edit.EditorRunning());

    // Nothing saved in the program: the program is closed after the message, the record untouched.
    edit.Finish(true);
    EXPECT_EQ(messages.texts(), QStringList{closing});
    EXPECT_FALSE(edit.EditorRunning());
    EXPECT_FALSE(ds.hasChanges());

    // Editing again, the program saves; the store takes it even while the program runs on.
    messages.clear();
    edit.Edit();
    changeFile(work, "друга версія");
    edit.Finish(true);
    EXPECT_EQ(messages.texts(), QStringList{closing});
    EXPECT_EQ(ds.value(QStringLiteral("SL_FILE")).toByteArray(), QByteArray("друга версія"));
    EXPECT_EQ(ds.state(), data::MemDataSet::State::Browse);

    // Edit twice in a row: the first program is closed before the file is written anew.
    messages.clear();
    edit.Edit();
    edit.Edit();
    EXPECT_EQ(messages.texts(), QStringList{closing});
    edit.Finish(false);
}

TEST_F(DirectFileEditTest, AFailedStoreKeepsTheChangesForTheNextOne)
{
    TDirectFileEdit edit;
    edit.DataSet = &ds;
    edit.FileFN = QStringLiteral("SL_FILE");
    edit.FileNameFN = QStringLiteral("SL_FILENAME");
    edit.Edit();
    edit.Finish(false);
    const QString work = edit.WorkFile();
    changeFile(work, "зміни");
    // The copy cannot be made (a folder stands where it would go).
    const QString copy = QDir(edit.WorkFolder() + QStringLiteral("..")).absoluteFilePath(QFileInfo(work).fileName());
    ASSERT_TRUE(QDir().mkpath(copy));
    messages.clear();
    edit.Finish(true);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().at(0).startsWith(QStringLiteral("Не вдалося прочитати змінений файл")));
    EXPECT_EQ(ds.value(QStringLiteral("SL_FILE")).toByteArray(), QByteArray("перша версія"));
    ASSERT_TRUE(QDir(copy).removeRecursively());
    edit.Finish(true);
    EXPECT_EQ(ds.value(QStringLiteral("SL_FILE")).toByteArray(), QByteArray("зміни"));
}

TEST_F(DirectFileEditTest, AProgramThatCannotStartIsReportedAndGoingAwayRemovesOnlyItsFile)
{
    TDirectFileEdit::SetOpenCommand(QStringLiteral("/nonexistent/editor"));
    QString work, other;
    {
        TDirectFileEdit edit;
        edit.DataSet = &ds;
        edit.FileFN = QStringLiteral("SL_FILE");
        edit.FileNameFN = QStringLiteral("SL_FILENAME");
        edit.Edit();
        work = edit.WorkFile();
        EXPECT_FALSE(edit.EditorRunning());
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.texts().at(0), QStringLiteral("Помилка при запуску програми для відкриття файлу \"")
                                              + QFileInfo(work).fileName()
                                              + QStringLiteral("\"\r\nНевідома програма, що відкриває даний тип файлів"));
        // Another editor's file in the same folder.
        other = edit.WorkFolder() + QStringLiteral("інший.txt");
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("чужий");
    }
    EXPECT_FALSE(QFile::exists(work));
    EXPECT_TRUE(QFile::exists(other));
    QFile::remove(other);
}

TEST_F(DirectFileEditTest, AFileNoProgramOfTheDesktopHandlesIsToldAndNothingRuns)
{
    TDirectFileEdit::SetOpenCommand(QString());   // the desktop's opener
    testsupport::DesktopScope desktop;             // with no program for any type
    TDirectFileEdit edit;
    edit.DataSet = &ds;
    edit.FileFN = QStringLiteral("SL_FILE");
    edit.FileNameFN = QStringLiteral("SL_FILENAME");
    edit.Edit();
    EXPECT_FALSE(edit.EditorRunning());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Помилка при запуску програми для відкриття файлу \"") +
                                            QFileInfo(edit.WorkFile()).fileName() +
                                            QStringLiteral("\"\r\nНевідома програма, що відкриває даний тип файлів")});
}

} // namespace
