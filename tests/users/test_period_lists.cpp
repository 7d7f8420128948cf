// The period's lists in the period settings dialog over a real database: goods categories
// and their guards, the group trees, the icons' import and export, the document fields,
// the default templates, the CAD and stand set-up lists and the counterparty-history rules.
#include "OptionsFixture.h"

#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/SettingsList.h"
#include "directories/goods/TovarCatForm.h"
#include "directories/history/WizardFirmHistory.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"
#include "users/settings/FirmHistoryDocForm.h"
#include "users/settings/OptionsForm.h"
#include "users/settings/OptionsLists.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QTableView>
#include <QtTest/QTest>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTableView>

using testsupport::OptionsTest;

namespace {

// Literals with Ukrainian text must pass through here. QString::fromLatin1 would turn each UTF-8
// byte into its own character, so it is kept for plain ASCII names.
QString u(const char* text) { return QString::fromUtf8(text); }

// What an independent reader (Python's PIL) reads in a file: "BMP 16 16".
QString identify(const QString& file)
{
    QProcess p;
    // The script receives the path as its own argument, so spaces or quotes in a file name cannot
    // break it. Only standard output is read: if Python or PIL fails, the result is an empty
    // string and the caller's comparison fails.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nprint(im.format, *im.size)"),
             file});
    // With -1 the wait has no time limit, so the output read next is that of a finished process.
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// An .ico file of the images, in their order (each entry as Qt writes a one-image icon).
QByteArray iconFile(const QList<QImage>& images)
{
    // Qt writes one image per icon, so each image is saved alone and cut apart: 6 bytes of file
    // header, 16 bytes of directory entry, then the picture data. The entries and the data are
    // collected separately because a joint file needs all the entries before the first picture.
    QList<QByteArray> entries, data;
    for (const QImage& image : images) {
        QByteArray one;
        QBuffer b(&one);
        b.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&b, "ICO"));
        entries << one.mid(6, 16);
        data << one.mid(6 + 16);
    }
    QByteArray out;
    const auto le16 = [&out](int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    // The joint header is three 16-bit little-endian words: the reserved zero, type 1 for icons,
    // and the number of images.
    le16(0);
    le16(1);
    le16(images.size());
    // The first picture starts after the header and all the entries. With two images that is 6 +
    // 32 = 38, and the second starts at 38 plus the length of the first.
    int offset = 6 + 16 * images.size();
    for (int i = 0; i < images.size(); ++i) {
        QByteArray e = entries.at(i);
        const quint32 off = quint32(offset);
        // Bytes 12 to 15 of an entry hold the picture's offset in the file, lowest byte first. The
        // copied entry still says 22, right for a one-image file, so it has to be rewritten; 38
        // becomes 26 00 00 00 in hex.
        for (int k = 0; k < 4; ++k) e[12 + k] = char((off >> (8 * k)) & 0xff);
        out += e;
        offset += data.at(i).size();
    }
    for (const QByteArray& d : data) out += d;
    return out;
}

QImage filled(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Creates missing parent folders, so a test can name a file in a subfolder that does not exist
// yet. The ASSERT leaves only this helper when the file cannot be opened: the failure is recorded,
// but the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The same image gives the same bytes on each call, so a test can compare a stored picture with a
// fresh encoding of its source.
QByteArray bmpBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "BMP");
    return bytes;
}

// The fixture for the period's lists. It answers modal windows in place of a user, runs actions by
// their object name, selects rows in a list by key, and counts table rows after renewing the read
// transaction. A test sets folderAnswer or modal before it runs an action that opens a window.
class PeriodListsTest : public OptionsTest {
protected:
    void SetUp() override
    {
        OptionsTest::SetUp();
        // Folder dialogs are dealt with first, so they never reach the test's own handler. Any
        // other window goes to modal when one is set; without one it is reported as a failure and
        // rejected, so an unforeseen window fails the test instead of blocking it.
        core::setModalRunner([this](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                folderCaptions << files->windowTitle();
                // Recorded before the answer moves the dialog, so this is the folder the program
                // itself opened it in.
                folderStarts << files->directory().absolutePath();
                if (folderAnswer.isEmpty()) return int(QDialog::Rejected);
                files->setDirectory(folderAnswer);
                return int(QDialog::Accepted);
            }
            if (modal) return modal(dialog);
            ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        // The runner captures this fixture, so it has to be removed before the fixture is
        // destroyed.
        core::setModalRunner({});
        OptionsTest::TearDown();
    }
    // A missing action is recorded as a failure and returned as null. The callers that use the
    // result at once rely on the action being there; run checks for null.
    QAction* action(TOptionsForm& form, const char* name)
    {
        auto* a = form.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Gives false for a missing action, otherwise whatever ExecuteAction reports. Windows opened
    // by the action pass through the runner set in SetUp before this returns.
    bool run(TOptionsForm& form, const char* name)
    {
        QAction* a = action(form, name);
        return a && TD1::ExecuteAction(a);
    }
    // Brings a list up to date with rows the test wrote by SQL, then selects the given keys. It
    // must get at least one key, because the first one is used to place the cursor.
    void select(TOptionsForm& form, const char* box, const char* keyColumn, const QList<int>& keys)
    {
        TDocListGridForm* panel = form.Lists()->Panel(QString::fromLatin1(box));
        ASSERT_NE(panel, nullptr);
        // The order matters: the query is closed and the read transaction committed before the
        // data set is refreshed, and the panel is told only afterwards, so that it shows the new
        // rows.
        form.Lists()->Query(QString::fromLatin1(box))->close();
        td1->ReadTransaction().commitRetaining();
        td1->RefreshDataSet(form.Lists()->Query(QString::fromLatin1(box)));
        panel->DataSetChanged();
        QStringList texts;
        for (int k : keys) texts << QString::number(k);
        // If the first key is not in the list, the helper stops here with a failure, and the
        // selection stays unset.
        ASSERT_TRUE(panel->LocateRecord(QString::fromLatin1(keyColumn), keys.first()));
        // The keys go in as one comma-separated text, for example "901,903" for two export sets.
        panel->SelectByKeys(QString::fromLatin1(keyColumn), texts.join(QLatin1Char(',')));
        // Whether an action is enabled depends on the selection, so the actions are brought up to
        // date after it changes.
        form.Lists()->UpdateActions();
    }
    // Like select, but without closing the query or choosing rows: for actions that work on the
    // whole list, such as exporting or clearing the icons.
    void refresh(TOptionsForm& form, const char* box)
    {
        td1->ReadTransaction().commitRetaining();
        td1->RefreshDataSet(form.Lists()->Query(QString::fromLatin1(box)));
        form.Lists()->Panel(QString::fromLatin1(box))->DataSetChanged();
        form.Lists()->UpdateActions();
    }
    // Commits the read transaction before counting, so that the count is taken after the changes
    // an action has just made. Use it, not count, to check the outcome of an action.
    int countNow(const QString& table, const QString& where = QString())
    {
        td1->ReadTransaction().commitRetaining();
        return count(table, where);
    }

    // The folder given to the next folder dialogs. While it is empty they are cancelled.
    QString folderAnswer;
    QStringList folderCaptions, folderStarts;
    std::function<int(QDialog&)> modal;
    // Source of keys for rows the tests write themselves. It is raised before use, so the first
    // key given out is 8001.
    int key = 8000;
};

// --- goods categories ------------------------------------------------------------------------

TEST_F(PeriodListsTest, CategoriesInUseAreRefusedByTheLastTableThatUsesThemAndUnusedOnesGoAfterTheQuestion)
{
    // This category is used by two goods and by three invoice lines. The expected refusal names
    // the goods with their count of 2 and says nothing of the lines, so just one of the two uses
    // is reported.
    const int used = addCategory(u("Меблі"));
    const int unused = addCategory(u("Посуд"));
    const int goods = addGoods(u("Стіл"), 100, {QStringLiteral("TV_CAT_ID")}, {used});
    addGoods(u("Стілець"), 50, {QStringLiteral("TV_CAT_ID")}, {used});
    const int invoice = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"));
    for (int i = 0; i < 3; ++i) addLine(QStringLiteral("SCHET"), invoice, goods, 1, {QStringLiteral("TT_CAT_ID")}, {used});
    auto form = openOptions();
    struct Case {
        int category;
        int answer;
        QStringList messages;
        bool gone;
    };
    // The refusal case answers Yes, which shows that no question is put for a category in use. For
    // the unused one, No must come before Yes, as Yes removes the row that the No case needs.
    const Case cases[] = {
        {used, core::mrYes, {u("На вибрані категорії є посилання серед каталогу товарів: 2. Стерти неможливо")}, false},
        {unused, core::mrNo, {u("Стерти вибрані категорії: Посуд?")}, false},
        {unused, core::mrYes, {u("Стерти вибрані категорії: Посуд?")}, true},
    };
    for (const Case& c : cases) {
        select(*form, "TovarCatGB", "TC_KEY_ID", {c.category});
        // Cleared after the selection, so the texts compared below come from the delete action
        // alone.
        messages->clear();
        messages->answer(c.answer);
        EXPECT_TRUE(run(*form, "DeleteTovarCatAction"));
        EXPECT_EQ(messages->texts(), c.messages);
        // The row count is checked in each case, so a refusal or a No that deleted the category
        // all the same would be caught.
        EXPECT_EQ(countNow(QStringLiteral("TOVAR_CAT"), QStringLiteral("TC_KEY_ID=%1").arg(c.category)), c.gone ? 0 : 1);
    }
}

// Four categories stand in two groups each, which makes eight membership rows. Clearing the three
// chosen ones must remove six of them and leave the two of the fourth.
TEST_F(PeriodListsTest, ClearingAllGroupsOfSelectedCategoriesAsksNothingAndLeavesOthersInTheirGroups)
{
    QList<int> chosen;
    for (const char* name : {"А", "Б", "В"}) chosen << addCategory(u(name));
    const int other = addCategory(u("Г"));
    const int g1 = addGroup(u("Перша")), g2 = addGroup(u("Друга"));
    // The fourth category gets the same groups as the chosen three, so an action that cleared by
    // group instead of by category would be noticed.
    for (int c : chosen + QList<int>{other})
        for (int g : {g1, g2})
            insert(QStringLiteral("TBL_GRP"), {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                   {QStringLiteral("TOVAR_CAT"), c, g});
    auto form = openOptions();
    select(*form, "TovarCatGB", "TC_KEY_ID", chosen);
    messages->clear();
    EXPECT_TRUE(run(*form, "GClearGrpTovarCatAction"));
    // No answer is prepared, because the action is expected to ask nothing; any message at all
    // fails the test.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(countNow(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='TOVAR_CAT' AND TG_MASTER_ID IN (%1,%2,%3)")
                                                      .arg(chosen[0]).arg(chosen[1]).arg(chosen[2])),
              0);
    EXPECT_EQ(countNow(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='TOVAR_CAT' AND TG_MASTER_ID=%1").arg(other)), 2);
}

// Runs the copy action through its real editor window, with the test as the user who changes the
// name and saves.
TEST_F(PeriodListsTest, ACopiedCategoryKeepsItsValuesAndGroupsUnderANewKey)
{
    const int source = addCategory(u("Меблі"), u("Дерево"));
    const int g = addGroup(u("Основні"));
    insert(QStringLiteral("TBL_GRP"), {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
           {QStringLiteral("TOVAR_CAT"), source, g});
    auto form = openOptions();
    select(*form, "TovarCatGB", "TC_KEY_ID", {source});
    modal = [](QDialog& dialog) {
        auto* editor = qobject_cast<TTovarCatForm*>(&dialog);
        EXPECT_NE(editor, nullptr);
        if (!editor) return int(QDialog::Rejected);
        // The new name is posted to the record before saving, so the save button finds a complete
        // row. The name is also the mark by which the copy is found in the table afterwards.
        editor->Record()->edit();
        editor->Record()->setValue(QStringLiteral("TC_SNAME"), u("Меблі (копія)"));
        editor->Record()->post();
        editor->SaveBtnClick();
        // The runner passes this on as the window's result, so the action learns whether the save
        // was accepted.
        return editor->result();
    };
    EXPECT_TRUE(run(*form, "CopyTovarCatAction"));
    // If no copy was stored, the query gives no value, toInt makes it 0, and the next check stops
    // the test.
    const int copy = value(QStringLiteral("SELECT TC_KEY_ID FROM TOVAR_CAT WHERE TC_SNAME=:P1"), {u("Меблі (копія)")}).toInt();
    ASSERT_GT(copy, 0);
    EXPECT_NE(copy, source);
    EXPECT_EQ(value(QStringLiteral("SELECT TC_GRP1 FROM TOVAR_CAT WHERE TC_KEY_ID=:P1"), {copy}).toString(), u("Дерево"));
    // Two memberships are expected in the group: one of the source and one of the copy. Together
    // with the next check, which finds exactly one for the source, this proves that the other
    // belongs to the copy.
    EXPECT_EQ(countNow(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='TOVAR_CAT' AND TG_GRP_ID=%1").arg(g)), 2);
    // The source keeps its own membership.
    EXPECT_EQ(countNow(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='TOVAR_CAT' AND TG_MASTER_ID=%1").arg(source)), 1);
}

// --- group trees -----------------------------------------------------------------------------

TEST_F(PeriodListsTest, FirmAndHistoryGroupsAreTheSameInEveryPeriodGoodsGroupsAreThePeriodsOwn)
{
    // The counterparty and history groups are written with period 0, and the cases below expect
    // them in both periods. The goods group is expected in period 1 alone.
    insert(QStringLiteral("GRP"), {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")},
           {9001, u("Постачальники"), QStringLiteral("FIRM"), 0});
    insert(QStringLiteral("GRP"), {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")},
           {9002, u("Дзвінки"), QStringLiteral("FIRM_HIS"), 0});
    addGroup(u("Товари періоду 1"));
    struct Case {
        int period, myFirm;
        const char* box;
        const char* text;
        bool shown;
    };
    const Case cases[] = {
        {1, 101, "FirmGrpGB", "Постачальники", true},   {2, 201, "FirmGrpGB", "Постачальники", true},
        {1, 101, "FirmHistoryGrpGB", "Дзвінки", true},   {2, 201, "FirmHistoryGrpGB", "Дзвінки", true},
        {1, 101, "TovarGrpGB", "Товари періоду 1", true}, {2, 201, "TovarGrpGB", "Товари періоду 1", false},
    };
    // Each case loads the settings of its own period and firm and opens a form of its own, since
    // the trees are filled for the period the form was opened with.
    for (const Case& c : cases) {
        core::SettingsList list;
        td1->ReadTransaction().commitRetaining();
        td1->LoadSettings(c.period, c.myFirm, list, 7);
        TOptionsForm form;
        form.OpenOptions(QStringLiteral("Настройки (період): %1").arg(c.period), u("Настройки (період)"), list);
        TGrpListTreeForm* tree = form.Lists()->Tree(QString::fromLatin1(c.box));
        ASSERT_NE(tree, nullptr) << c.box;
        // LocateByText tells whether the tree has a node with that text, so one comparison serves
        // both the groups that must be shown and the one that must not.
        EXPECT_EQ(tree->LocateByText(u(c.text)), c.shown) << c.box << " " << c.period;
    }
}

TEST_F(PeriodListsTest, AGoodsGroupIsDeletedUnlessItHasDirectMembersAndNestsOnlyOutsideItsOwnBranch)
{
    // The parent has no goods of its own, only a nested group that has some. The third group holds
    // goods directly. This separates direct members, which block deletion, from members further
    // down, which do not.
    const int parent = addGroup(u("Меблі"));
    const int child = addGroup(u("Столи"), parent);
    const int other = addGroup(u("Посуд"));
    putInGroup(addGoods(u("Стіл"), 100), child);
    putInGroup(addGoods(u("Чашка"), 10), other);
    auto form = openOptions();
    TGrpListTreeForm* tree = form->Lists()->Tree(QStringLiteral("TovarGrpGB"));
    ASSERT_NE(tree, nullptr);
    struct Case {
        int group;
        QStringList messages;
        bool gone;
    };
    // The group that is refused comes first and survives; the second half of the test needs it as
    // the place to drop another group on.
    const Case cases[] = {
        {other, {u("На вибрані групи є посилання серед товарів. Стерти неможливо")}, false},
        {parent, {u("Стерти групу: Меблі?")}, true},
    };
    for (const Case& c : cases) {
        // The delete action works on the node selected in the tree, so the selection is checked
        // before anything is deleted.
        tree->LocateNode(c.group, true);
        ASSERT_EQ(tree->SelectedId(), c.group);
        form->Lists()->UpdateActions();
        messages->clear();
        messages->answer(core::mrYes);
        EXPECT_TRUE(run(*form, "DeleteGrpTovarAction"));
        EXPECT_EQ(messages->texts(), c.messages);
        EXPECT_EQ(countNow(QStringLiteral("GRP"), QStringLiteral("G_KEY_ID=%1").arg(c.group)), c.gone ? 0 : 1);
    }

    // Dropping: a group onto another nests it; onto its own descendant is refused.
    const int a = addGroup(u("А")), b = addGroup(u("Б"), a);
    // The two new groups were written after the tree had been filled, so it is reloaded before
    // they are moved.
    tree->RefreshTree();
    messages->clear();
    // The group moves from the top level, given as "0", under the third group. The second call
    // below names that group as the old parent, as the first call has just put it there.
    d2->MoveGroupToParent(*tree, QString::number(a), QStringLiteral("0"), QString::number(other), false);
    // Nesting is kept in the same table as membership, but the other way round: for 'GRP' rows
    // TG_MASTER_ID is the containing group and TG_GRP_ID the nested one, while for goods
    // categories TG_MASTER_ID is the member.
    EXPECT_EQ(countNow(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='GRP' AND TG_MASTER_ID=%1 AND TG_GRP_ID=%2").arg(other).arg(a)), 1);
    messages->clear();
    try {
        d2->MoveGroupToParent(*tree, QString::number(a), QString::number(other), QString::number(b), false);
    } catch (const std::exception&) {
        // The refusal aborts silently after its warning.
    }
    EXPECT_EQ(messages->texts(), QStringList{u("Циклічне посилання на вкладену групу")});
    // A refusal must also leave the table alone: a row here would make the group a descendant of
    // its own child.
    EXPECT_EQ(countNow(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='GRP' AND TG_MASTER_ID=%1 AND TG_GRP_ID=%2").arg(b).arg(a)), 0);
}

// --- icons -------------------------------------------------------------------------------------

TEST_F(PeriodListsTest, IconsAreImportedFromAFolderAndItsSubfoldersAndExportedUnderFreeNames)
{
    testsupport::TempDir dir;
    const QString in = dir.filePath(QStringLiteral("in"));
    // The upper-case extension shows that files are matched regardless of case. This picture is 20
    // × 20 and is expected to be stored as it is, byte for byte, without being brought to 16 × 16.
    writeFile(in + QStringLiteral("/X.BMP"), bmpBytes(filled(20, Qt::green)));
    // Two images: the 16 × 16 one is taken, whatever its place.
    writeFile(in + QStringLiteral("/sub/y.ico"), iconFile({filled(32, Qt::red), filled(16, Qt::blue)}));
    // This file must be passed over: the question below speaks of 2 files, not 3.
    writeFile(in + QStringLiteral("/notes.txt"), "not an icon");
    const QString empty = dir.filePath(QStringLiteral("empty"));
    writeFile(empty + QStringLiteral("/readme.txt"), "nothing here");
    // The export makes its default folder under the home directory, so the home directory is moved
    // into the temporary folder to keep the test's files together.
    qputenv("HOME", dir.path().toUtf8());

    auto form = openOptions();
    // A folder without images: nothing asked, nothing stored.
    folderAnswer = empty;
    messages->clear();
    // Choosing a folder without pictures still counts as a completed action; it only has nothing
    // to do.
    EXPECT_TRUE(run(*form, "ImportIconAction"));
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(countNow(QStringLiteral("TYPES"), QStringLiteral("TP_CATEGORY='Images'")), 0);

    folderAnswer = in;
    messages->clear();
    messages->answer(core::mrYes);
    EXPECT_TRUE(run(*form, "ImportIconAction"));
    EXPECT_EQ(folderCaptions.last(), u("Вибір каталогу для імпорту"));
    EXPECT_EQ(messages->texts(), QStringList{u("Знайдено 2 файлів. Виконати імпорт?")});
    // Imported icons are stored with period 0, not with the period the form is open for.
    EXPECT_EQ(countNow(QStringLiteral("TYPES"), QStringLiteral("TP_CATEGORY='Images' AND TP_PERIOD_ID=0")), 2);
    // The icon's name is the file name without folder and extension, so sub/y.ico becomes 'y'.
    const QByteArray y = value(QStringLiteral("SELECT TP_IMAGE FROM TYPES WHERE TP_SNAME='y'")).toByteArray();
    const QString yFile = dir.filePath(QStringLiteral("y.bmp"));
    writeFile(yFile, y);
    // The size is read by an independent program and the colour by Qt. Both are needed: the red 32
    // × 32 image scaled down would pass the size check, but not the check for blue.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^BMP\\d? 16 16$")).match(identify(yFile)).hasMatch()) << identify(yFile).toStdString();
    EXPECT_EQ(QImage::fromData(y).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(value(QStringLiteral("SELECT TP_IMAGE FROM TYPES WHERE TP_SNAME='X'")).toByteArray(),
              bmpBytes(filled(20, Qt::green)));
    EXPECT_EQ(td1->DataSetRecordCount(*form->Lists()->Query(QStringLiteral("IconGB"))), 2);

    // Two icons of one name: the second goes under its key.
    exec(QStringLiteral("UPDATE TYPES SET TP_SNAME='a' WHERE TP_CATEGORY='Images'"));
    // The names were changed by SQL behind the list's back, so the list is reloaded before it is
    // exported.
    refresh(*form, "IconGB");
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    folderAnswer = out;
    EXPECT_TRUE(run(*form, "ExportIconAction"));
    // The default folder is created and offered as the starting place even though the files are
    // then written to another folder, the one chosen in the dialog.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Documents/dev_avo_images"))).isDir());
    EXPECT_EQ(folderStarts.last(), dir.filePath(QStringLiteral("Documents/dev_avo_images")));
    // Which of the two icons comes first in the list is left open. Either may get the plain name
    // a.bmp, and the other must then carry its own key, so both outcomes are accepted.
    const int second = value(QStringLiteral("SELECT MAX(TP_KEY_ID) FROM TYPES WHERE TP_CATEGORY='Images'")).toInt();
    const int first = value(QStringLiteral("SELECT MIN(TP_KEY_ID) FROM TYPES WHERE TP_CATEGORY='Images'")).toInt();
    QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
    EXPECT_TRUE(written == QStringList({QStringLiteral("a.bmp"), QStringLiteral("a_%1.bmp").arg(second)}) ||
                written == QStringList({QStringLiteral("a.bmp"), QStringLiteral("a_%1.bmp").arg(first)}))
        << written.join(u',').toStdString();
    // Each exported file has to be a bitmap for the outside reader as well, and is kept as test
    // output so that it can be looked at.
    for (const QString& f : written) {
        EXPECT_TRUE(identify(QDir(out).filePath(f)).startsWith(QStringLiteral("BMP"))) << f.toStdString();
        testsupport::KeepTestOutput(QDir(out).filePath(f), QStringLiteral("period-icons/") + f);
    }

    // "Очистити" takes the icons of every period.
    insert(QStringLiteral("TYPES"), {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"), QStringLiteral("TP_PERIOD_ID")},
           {QStringLiteral("Images"), QStringLiteral("other"), 2});
    // The icon of period 2 was added by SQL. It has to go too, which is why the count below does
    // not filter by period.
    refresh(*form, "IconGB");
    messages->clear();
    messages->answer(core::mrYes);
    EXPECT_TRUE(run(*form, "EmptyIconAction"));
    EXPECT_EQ(messages->texts(), QStringList{u("Очистити весь каталог зображень?")});
    EXPECT_EQ(countNow(QStringLiteral("TYPES"), QStringLiteral("TP_CATEGORY='Images'")), 0);
    qunsetenv("HOME");
}

// The three files are given in a fixed order, good, bad, good, so the place where the import stops
// can be seen from what was stored.
TEST_F(PeriodListsTest, AFileThatIsNoImageStopsTheImportByNameKeepingTheRowsBefore)
{
    testsupport::TempDir dir;
    const QString good = dir.filePath(QStringLiteral("a.bmp"));
    const QString bad = dir.filePath(QStringLiteral("b.bmp"));
    const QString after = dir.filePath(QStringLiteral("c.ico"));
    writeFile(good, bmpBytes(filled(8, Qt::red)));
    // The text begins with "BM", the signature of a bitmap, so the file can be refused only by
    // really trying to read the picture.
    writeFile(bad, "BM this is no bitmap at all");
    writeFile(after, iconFile({filled(16, Qt::blue)}));
    auto form = openOptions();
    messages->clear();
    // The result is the number of icons stored before the stop: 1 for a.bmp. The valid c.ico after
    // the bad file is not reached, so the table also holds a single row.
    EXPECT_EQ(form->Lists()->ImportIconFiles({good, bad, after}), 1);
    EXPECT_EQ(messages->texts(), QStringList{u("Файл «") + bad + u("» не є зображенням. Імпорт зупинено.")});
    EXPECT_EQ(countNow(QStringLiteral("TYPES"), QStringLiteral("TP_CATEGORY='Images'")), 1);
    EXPECT_EQ(countNow(QStringLiteral("TYPES"), QStringLiteral("TP_SNAME='a'")), 1);
}

// Ten thousand damaged files go through the import one at a time, bitmaps for even numbers and
// icons for odd ones. Four kinds of damage take turns, 2500 files each, half of them in either
// format. For each file the import must either refuse it by name or store a picture that can be
// read.
TEST_F(PeriodListsTest, DamagedBitmapsAndIconsCrashNothingAndAreRefusedByName)
{
    testsupport::TempDir dir;
    const QByteArray bmp = bmpBytes(filled(16, Qt::red));
    const QByteArray ico = iconFile({filled(32, Qt::red), filled(16, Qt::blue)});
    auto form = openOptions();
    // The seed is fixed, so each run makes the same files and a failing number can be repeated.
    QRandomGenerator random(20261213);
    int refused = 0, stored = 0;
    const int total = 10000;
    for (int i = 0; i < total; ++i) {
        const bool isIco = i % 2;
        QByteArray bytes = isIco ? ico : bmp;
        // The header of a bitmap as Qt writes it is 14 + 40 = 54 bytes. For an icon, 22 covers the
        // 6-byte header and the first of the two directory entries.
        const int header = isIco ? 22 : 54;
        switch (i / 2 % 4) {
        case 0: // cut inside the header
            // The remaining length lies between 0 and one less than the header, so the file may be
            // empty but never keeps a whole header.
            bytes.truncate(random.bounded(header));
            break;
        case 1: // the signature broken
            // In an icon, byte 2 is the type, which must be 1 and becomes 7. In a bitmap, the
            // leading "BM" becomes "XM".
            bytes[isIco ? 2 : 0] = char(isIco ? 7 : 'X');
            break;
        case 2: // header bytes scrambled, then cut somewhere
            for (int k = 0; k < 6; ++k) bytes[random.bounded(header)] = char(random.bounded(256));
            // At least one byte is always lost, because the new length is drawn from below the
            // current size.
            bytes.truncate(random.bounded(bytes.size()));
            break;
        default: // absurd sizes and depths
            // In a bitmap the range is bytes 18 to 29: width, height, planes and colour depth. In
            // an icon it is bytes 6 to 21, the first directory entry. The same byte may be drawn
            // twice, so up to four bytes become 0xff.
            for (int k = 0; k < 4; ++k) bytes[(isIco ? 6 : 18) + random.bounded(isIco ? 16 : 12)] = char(0xff);
            // Byte 4 of an icon is the low byte of the image count, and byte 28 of a bitmap the
            // low byte of the colour depth.
            bytes[isIco ? 4 : 28] = char(random.bounded(256));
            break;
        }
        // The number in the name makes each icon's name unique, so a stored row can be found again
        // as "f" with that number.
        const QString file = dir.filePath(QStringLiteral("f%1.%2").arg(i).arg(isIco ? u("ico") : u("bmp")));
        writeFile(file, bytes);
        messages->clear();
        const int n = form->Lists()->ImportIconFiles({file});
        if (n == 0) {
            ++refused;
            EXPECT_EQ(messages->texts(), QStringList{u("Файл «") + file + u("» не є зображенням. Імпорт зупинено.")});
        } else {
            ++stored;
            // What was stored reads as a picture.
            const QByteArray image = value(QStringLiteral("SELECT TP_IMAGE FROM TYPES WHERE TP_SNAME=:P1"),
                                           {QStringLiteral("f%1").arg(i)})
                                         .toByteArray();
            EXPECT_FALSE(QImage::fromData(image).isNull()) << file.toStdString();
        }
        // Each file is removed once checked, so the folder does not grow to ten thousand files.
        QFile::remove(file);
    }
    EXPECT_EQ(refused + stored, total);
    // The rows must match the accepted files exactly, so a refused file that left a row behind
    // would show up here.
    EXPECT_EQ(countNow(QStringLiteral("TYPES"), QStringLiteral("TP_CATEGORY='Images'")), stored);
    // Every file cut inside its header or with a broken signature is refused.
    EXPECT_GE(refused, total / 2);
}

// --- document fields and default templates ---------------------------------------------------

// The e-mail templates of the period name the kind of document each is for as the menu does;
// the template keeps the table's code.
TEST_F(PeriodListsTest, EmailTemplatesShowTheKindOfDocumentByItsName)
{
    for (const auto& [name, type] : {std::pair{"Привітання", "FIRM"}, std::pair{"Договір", "DOG"}})
        insert(QStringLiteral("EMAIL_TPL"),
               {QStringLiteral("ET_SNAME"), QStringLiteral("ET_TYPE"), QStringLiteral("ET_IS_TEMPLATE"),
                QStringLiteral("ET_PERIOD_ID"), QStringLiteral("ET_IS_DELETED")},
               {u(name), QString::fromLatin1(type), -1, 1, 0});
    TOptionsForm form;
    form.OpenOptions(QStringLiteral("Настройки (період): 1"), u("Настройки (період)"), freshSettings());
    form.ShowPage(QStringLiteral("EMailTS"));
    TDocListGridForm* panel = form.Lists()->Panel(QStringLiteral("EmailDefGB"));
    ASSERT_NE(panel, nullptr);
    // The kinds are read through the grid's model, so they are the texts a user sees, not the
    // codes in the table.
    QueryListModel* model = panel->Model();
    QHash<QString, QString> kinds;
    for (int row = 0; row < model->rowCount(); ++row)
        kinds.insert(model->data(model->index(row, model->columnOfField(QStringLiteral("ET_SNAME")))).toString(),
                     model->data(model->index(row, model->columnOfField(QStringLiteral("ET_TYPE")))).toString());
    EXPECT_EQ(kinds.value(u("Привітання")), u("Фірми"));
    EXPECT_EQ(kinds.value(u("Договір")), u("Договори"));
    // The model showed "Фірми" for this row, while the table must still hold the code FIRM: the
    // translation is made for display alone.
    EXPECT_EQ(countNow(QStringLiteral("EMAIL_TPL"), QStringLiteral("ET_TYPE='FIRM' AND ET_SNAME='Привітання'")), 1);
}

TEST_F(PeriodListsTest, APageOfAListGivesTheListTheHeightOfAnEnlargedWindow)
{
    TOptionsForm form;
    form.OpenOptions(QStringLiteral("Настройки (період): 1"), u("Настройки (період)"), freshSettings());
    // The window has to be shown, because the heights measured below come from a layout that is
    // really in force.
    form.show();
    for (const char* page : {"ShablonDefTS", "FieldsTS"}) {
        SCOPED_TRACE(page);
        const QString pageName = QString::fromLatin1(page);
        form.ShowPage(pageName);
        QWidget* pageWidget = control<QWidget>(form, pageName);
        auto* box = control<QGroupBox>(form, pageName == QLatin1String("FieldsTS") ? QStringLiteral("FieldGB")
                                                                                 : QStringLiteral("ShablonDefGB"));
        ASSERT_TRUE(pageWidget && box);
        // The window is first set to 600 pixels and then to 1200, with pending events handled
        // after each change so that the layout has settled before the height is read. Of the 600
        // pixels gained, the list may miss at most 50.
        form.resize(900, 600);
        QApplication::processEvents();
        const int small = box->height();
        form.resize(900, 1200);
        QApplication::processEvents();
        // The window grew by 600 pixels: the list takes nearly all of them.
        EXPECT_GE(box->height(), small + 550) << small << " -> " << box->height();
    }
}

// The page "Поля" lists every template variable once, each column under a caption that
// says what it holds, with a description in Ukrainian where the dictionary gives none.
TEST_F(PeriodListsTest, TheFieldsPageListsEachVariableOnceWithItsDescription)
{
    // The table is emptied first, so the counts below speak of what RewriteFieldsTable writes and
    // of nothing older.
    exec(QStringLiteral("DELETE FROM FIELDS"));
    td1->RewriteFieldsTable(freshSettings());
    // The report's computed fields stand in both dictionaries: once in the table.
    EXPECT_EQ(countNow(QStringLiteral("FIELDS"), QStringLiteral("FLD_ALIAS='F1F'")), 1);
    // Taken before a duplicate row is added by hand further down: the page must then show this
    // number of rows and not one more. The check after it counts rows that have an earlier twin
    // with the same column and variable, so a pair would count as one and a clean table gives
    // zero.
    const int rowsOnce = countNow(QStringLiteral("FIELDS"));
    // No column and variable stand twice.
    EXPECT_EQ(countNow(QStringLiteral("FIELDS"), QStringLiteral("EXISTS (SELECT 1 FROM FIELDS F2 WHERE F2.FLD_OBJ_FLD="
                                                               "FIELDS.FLD_OBJ_FLD AND F2.FLD_ALIAS=FIELDS.FLD_ALIAS AND "
                                                               "F2.FLD_KEY_ID<FIELDS.FLD_KEY_ID)")),
              0);
    // A database written before keeps its second rows; the page shows each once.
    insert(QStringLiteral("FIELDS"), {QStringLiteral("FLD_OBJ_FLD"), QStringLiteral("FLD_ALIAS")},
           {QStringLiteral("F1F"), QStringLiteral("F1F")});
    TOptionsForm form;
    form.OpenOptions(QStringLiteral("Настройки (період): 1"), u("Настройки (період)"), freshSettings());
    form.ShowPage(QStringLiteral("FieldsTS"));
    TDocListGridForm* panel = form.Lists()->Panel(QStringLiteral("FieldGB"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Captions(), (TOpenArray{u("Поле"), u("Змінна шаблону"), u("Опис"), u("Примітки"), u("Змінив"),
                                             u("Змінено"), u("Створено")}));
    db::Query* q = form.Lists()->Query(QStringLiteral("FieldGB"));
    QHash<QString, QString> described;
    int rows = 0;
    // The rows are counted as well as collected, because the hash keeps one entry per field name
    // and would hide a field listed twice.
    for (q->first(); !q->eof(); q->next(), ++rows)
        described.insert(q->field(QStringLiteral("FLD_OBJ_FLD")).asString(), q->field(QStringLiteral("FLD_DES")).asString());
    EXPECT_EQ(rows, rowsOnce);
    // Three kinds of description are checked: a field computed by the report gets a general text
    // with its name, a document's column gets the document's name in front, and the last one has a
    // wording of its own.
    EXPECT_EQ(described.value(QStringLiteral("F2F")), u("Поле, яке обчислює звіт: F2F"));
    EXPECT_EQ(described.value(QStringLiteral("S_TOTAL_PAID")), u("Рахунки: S_TOTAL_PAID"));
    EXPECT_EQ(described.value(QStringLiteral("TT_UKTZED")), u("УКТЗЕД код товару в списку товарів документу"));
}

TEST_F(PeriodListsTest, DefaultFieldsReplaceTheListWithoutAQuestionAndDefaultTemplatesComeFromTheChosenFolder)
{
    insert(QStringLiteral("FIELDS"), {QStringLiteral("FLD_OBJ_FLD"), QStringLiteral("FLD_ALIAS")}, {QStringLiteral("OLD"), QStringLiteral("_old_")});
    data::MemDataSet profile;
    prepareDocumentFirm(profile);
    core::SettingsList list = freshSettings();
    list.setValue(QStringLiteral("Сервер Interbase: шлях"), dbPath);
    TOptionsForm form;
    form.OpenOptions(QStringLiteral("Настройки (період): 1"), u("Настройки (період)"), list);

    // No answer is prepared, since the default fields are expected to be written without a
    // question.
    messages->clear();
    EXPECT_TRUE(run(form, "CreateDefFieldAction"));
    EXPECT_TRUE(messages->texts().isEmpty());
    QStringList variables;
    TD1::ListReportParams({}, variables);
    EXPECT_EQ(countNow(QStringLiteral("FIELDS"), QStringLiteral("FLD_OBJ_FLD='OLD'")), 0);
    EXPECT_GT(countNow(QStringLiteral("FIELDS")), 0);
    // The test does not refresh the list itself, so equal counts show that the action has reloaded
    // the page after rewriting the table.
    EXPECT_EQ(td1->DataSetRecordCount(*form.Lists()->Query(QStringLiteral("FieldGB"))), countNow(QStringLiteral("FIELDS")));

    exec(QStringLiteral("DELETE FROM SHABLON"));
    insert(QStringLiteral("SHABLON"), {QStringLiteral("SH_NAME"), QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_IS_DELETED")},
           {QStringLiteral("Старий"), -1, 0});
    // No: nothing asked further, nothing changed.
    messages->clear();
    // With No, the old template must still be there afterwards, although a folder has already been
    // made ready for the dialog.
    messages->answer(core::mrNo);
    folderAnswer = QStringLiteral(VEDARII_TEMPLATES_DIR);
    EXPECT_TRUE(run(form, "CreateShablonDefAction"));
    EXPECT_EQ(messages->texts(), QStringList{u("Всі шаблони будуть стерті і створені стандартні за умовчанням. Продовжити?")});
    EXPECT_EQ(countNow(QStringLiteral("SHABLON"), QStringLiteral("SH_NAME='Старий'")), 1);
    // Yes: rebuilt from the folder chosen, which is remembered.
    messages->clear();
    messages->answer(core::mrYes);
    EXPECT_TRUE(run(form, "CreateShablonDefAction"));
    EXPECT_EQ(folderCaptions.last(), u("Виберіть каталог з шаблонами для всіх типів фірм (data)"));
    EXPECT_EQ(countNow(QStringLiteral("SHABLON"), QStringLiteral("SH_NAME='Старий'")), 0);
    // The first check shows that the old template is gone, this one that new default templates
    // took its place, so an action that merely emptied the table would fail.
    EXPECT_GT(countNow(QStringLiteral("SHABLON"), QStringLiteral("SH_IS_DEF=-1")), 0);
    // The folder is kept in the user's profile, not in the period's settings. Both paths are
    // compared as absolute ones, so a different spelling of the same folder does not matter.
    const QString remembered = td1->ProfileIni()->ReadString(u("Останні значення"), u("Останні: каталог шаблонів за умовчанням"), QString());
    EXPECT_EQ(QDir(remembered).absolutePath(), QDir(QStringLiteral(VEDARII_TEMPLATES_DIR)).absolutePath());
    // The next time the folder dialog starts there.
    EXPECT_TRUE(run(form, "CreateShablonDefAction"));
    // The runner notes the starting folder before it applies folderAnswer, so this is the
    // program's own choice, taken from the remembered value.
    EXPECT_EQ(QDir(folderStarts.last()).absolutePath(), QDir(remembered).absolutePath());
}

// --- CAD and stand set-up lists ----------------------------------------------------------------

// An editor standing in for the CAD subsystem's: it reads the template with its attributes
// and tells what it was opened with.
struct FakeCall {
    QString editor;
    // Minus one marks a value that was never set. Here it would mean that Open was not called; in
    // period it means that InitNew was not, as expected for copying and editing.
    int key = -1;
    QString masterTable;
    int period = -1;
    QStringList keysShown;   // "null" or the value, of every row of every dataset, by key field
};

// Open loads the rows, the program may then change them through DataSets or call InitNew, and
// ShowModal records the state it finds. The list of calls is held by reference and has to outlive
// each editor.
class FakeEditor : public framework::SetupEditor {
public:
    FakeEditor(QString name, QList<FakeCall>& calls) : name(std::move(name)), calls(calls), session(nullptr) {}
    void Open(db::Query*, int key, const core::SettingsList&) override
    {
        call.editor = name;
        call.key = key;
        // Two queries share one parameter, the template's key: the template itself goes to data
        // set 0 and its attributes to data set 1. The parameter names and values are given as one
        // row per query. For key 0 both stay empty.
        session.OpenTables(D1->Database(), D1->ReadTransaction(),
                           TClientDS::MakeSqlList(QStringLiteral("SELECT * FROM CAD_TEMPLATE WHERE CT_KEY_ID=:K"),
                                                  QStringLiteral("SELECT * FROM CAD_ATT WHERE CA_TEMPLATE_ID=:K ORDER BY CA_KEY_ID")),
                           TClientDS::MakeRows2({QStringLiteral("K")}, {QStringLiteral("K")}),
                           TClientDS::MakeRows2({QString::number(key)}, {QString::number(key)}));
    }
    void InitNew(const QString& masterTable, int period) override
    {
        call.masterTable = masterTable;
        call.period = period;
    }
    // Hands out the live data sets, so that the program can change the loaded rows before the
    // window is shown.
    QList<data::MemDataSet*> DataSets() const override { return {session.ClientDataSet(0), session.ClientDataSet(1)}; }
    int ShowModal() override
    {
        // The keys are read here and not in Open, because a copy has its keys cleared between the
        // two calls.
        for (int i = 0; i < 2; ++i) {
            data::MemDataSet* ds = session.ClientDataSet(i);
            const QString field = i == 0 ? QStringLiteral("CT_KEY_ID") : QStringLiteral("CA_KEY_ID");
            for (ds->first(); !ds->eof(); ds->next())
                call.keysShown << (ds->isNull(field) ? QStringLiteral("null") : ds->asString(field));
        }
        calls << call;
        // Always rejected, so the program takes the window as cancelled.
        return QDialog::Rejected;
    }
    QString name;
    QList<FakeCall>& calls;
    FakeCall call;
    TClientDS session;
};

TEST_F(PeriodListsTest, CadListsOpenTheirRegisteredEditorsAndWaitForThemOtherwise)
{
    // The form is open for period 1. Plan 701 belongs to period 2 but names period 1 as its
    // second, plan 702 as its third, and plan 703 does not name it at all, so the first two are
    // expected in the list.
    insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID"), QStringLiteral("CL_PERIOD_ID2")},
           {701, u("Другий період"), 2, 1});
    insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID"), QStringLiteral("CL_PERIOD_ID3")},
           {702, u("Третій період"), 2, 1});
    insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID")},
           {703, u("Чужий"), 2});
    insert(QStringLiteral("CAD_TEMPLATE"), {QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_SNAME"), QStringLiteral("CT_PERIOD_ID"), QStringLiteral("CT_KIND")},
           {801, u("Стенд 3х3"), 1, 1});
    for (int i = 0; i < 3; ++i)
        insert(QStringLiteral("CAD_ATT"), {QStringLiteral("CA_KEY_ID"), QStringLiteral("CA_TEMPLATE_ID"), QStringLiteral("CA_TAG")},
               {811 + i, 801, QStringLiteral("TAG%1").arg(i)});
    for (int i = 0; i < 3; ++i)
        insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_SNAME"), QStringLiteral("CE_PERIOD_ID")},
               {901 + i, QStringLiteral("Експорт %1").arg(i), 1});

    auto form = openOptions();
    // Plans of the period as its second or third period are listed.
    QStringList plans;
    db::Query* q = form->Lists()->Query(QStringLiteral("CadLayoutGB"));
    for (q->first(); !q->eof(); q->next()) plans << q->field(QStringLiteral("CL_SNAME")).asString();
    plans.sort();
    EXPECT_EQ(plans, QStringList({u("Другий період"), u("Третій період")}));

    // Without the editors: disabled, each saying which editor it waits for.
    select(*form, "CadTemplateGB", "CT_KEY_ID", {801});
    // A template is selected at this point, so the lack of a selection cannot be why these actions
    // are disabled; the tooltip has to give the real reason.
    for (const char* name : {"NewCadTemplateAction", "CopyCadTemplateAction", "EditCadTemplateAction"}) {
        QAction* a = action(*form, name);
        EXPECT_FALSE(a->isEnabled()) << name;
        EXPECT_EQ(a->toolTip(), u("Редактор «Шаблон CAD стенду» у цій версії програми ще не підключено.")) << name;
    }
    // Deleting needs no editor, so it stays available.
    EXPECT_TRUE(action(*form, "DeleteCadTemplateAction")->isEnabled());

    // Two export sets after one question.
    select(*form, "CadExportGB", "CE_KEY_ID", {901, 903});
    messages->clear();
    messages->answer(core::mrYes);
    EXPECT_TRUE(run(*form, "DeleteCadExportAction"));
    EXPECT_EQ(messages->texts(), QStringList{u("Відновлення буде неможливе! \n\rСтерти вибрані записи?")});
    // Three export sets were written and two selected, 901 and 903, so one is left, and the next
    // check makes sure that it is 902.
    EXPECT_EQ(countNow(QStringLiteral("CAD_EXPORT")), 1);
    EXPECT_EQ(countNow(QStringLiteral("CAD_EXPORT"), QStringLiteral("CE_KEY_ID=902")), 1);

    // With the editors registered.
    QList<FakeCall> calls;
    // The factory makes a new editor each time. It takes the class name by value, since the loop
    // variable changes, but refers to the list of calls in this test.
    for (const char* cls : {"TCadTemplateForm", "TStandTemplateForm"})
        framework::RegisterSetupEditor(QString::fromLatin1(cls), QString(), [&calls, cls](QWidget*) {
            return std::make_unique<FakeEditor>(QString::fromLatin1(cls), calls);
        });
    // The registry outlives the test, while the factories refer to its local list. The guard
    // removes them even when an ASSERT leaves the test early.
    auto unregister = qScopeGuard([] {
        framework::UnregisterSetupEditor(QStringLiteral("TCadTemplateForm"));
        framework::UnregisterSetupEditor(QStringLiteral("TStandTemplateForm"));
    });
    // Registering an editor does not touch a form that is already open, so its actions are brought
    // up to date here.
    form->Lists()->UpdateActions();
    for (const char* name : {"NewCadTemplateAction", "CopyCadTemplateAction", "EditCadTemplateAction"}) {
        EXPECT_TRUE(action(*form, name)->isEnabled()) << name;
        EXPECT_NE(action(*form, name)->toolTip(), u("Редактор «Шаблон CAD стенду» у цій версії програми ще не підключено.")) << name;
    }
    struct Case {
        const char* action;
        const char* editor;
        int key;
        const char* masterTable;
        int period;
        QStringList keysShown;
    };
    // A new record opens with key 0, shows no rows and gets its period through InitNew; a stand
    // template is also told its master table, PERIOD. Copying and editing both open 801 and show
    // four rows, the template and its three attributes. The copy sees them with empty keys, so
    // they would be saved as new rows.
    const Case cases[] = {
        {"NewCadTemplateAction", "TCadTemplateForm", 0, "", 1, {}},
        {"NewStandTemplateAction", "TStandTemplateForm", 0, "PERIOD", 1, {}},
        {"CopyCadTemplateAction", "TCadTemplateForm", 801, "", -1,
         {QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("null")}},
        {"EditCadTemplateAction", "TCadTemplateForm", 801, "", -1,
         {QStringLiteral("801"), QStringLiteral("811"), QStringLiteral("812"), QStringLiteral("813")}},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_TRUE(run(*form, c.action)) << c.action;
        // Stops the test when no editor was opened, as the lines below read the first call.
        ASSERT_EQ(calls.size(), 1) << c.action;
        EXPECT_EQ(calls[0].editor, QString::fromLatin1(c.editor)) << c.action;
        EXPECT_EQ(calls[0].key, c.key) << c.action;
        EXPECT_EQ(calls[0].masterTable, QString::fromLatin1(c.masterTable)) << c.action;
        EXPECT_EQ(calls[0].period, c.period) << c.action;
        EXPECT_EQ(calls[0].keysShown, c.keysShown) << c.action;
    }
}

// The keys of every list in the CAD plans' grid: Ctrl+N makes a plan, pressed where the user
// works, as the window system sends it; the lists beside it on the page keep their own.
TEST_F(PeriodListsTest, CtrlNInTheCadPlansGridMakesAPlanAndInTheTemplatesATemplate)
{
    insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID")},
           {701, u("Зал"), 1});
    QList<FakeCall> calls;
    for (const char* cls : {"TCadLayoutForm", "TCadTemplateForm"})
        framework::RegisterSetupEditor(QString::fromLatin1(cls), QString(), [&calls, cls](QWidget*) {
            return std::make_unique<FakeEditor>(QString::fromLatin1(cls), calls);
        });
    // The registered factories refer to the local list of calls, so they are removed however the
    // test ends.
    auto unregister = qScopeGuard([] {
        framework::UnregisterSetupEditor(QStringLiteral("TCadLayoutForm"));
        framework::UnregisterSetupEditor(QStringLiteral("TCadTemplateForm"));
    });
    auto form = openOptions();
    // The page is brought to the front before the window is shown, because a grid on a hidden page
    // is not visible and cannot take the focus.
    form->ShowPage(QStringLiteral("CadTS"));
    form->show();
    // Qt matches a shortcut against the active window, so the form is made active before keys are
    // sent.
    QApplication::setActiveWindow(form.get());
    form->Lists()->UpdateActions();
    QApplication::processEvents();
    for (const auto& [box, editor] : {std::pair{"CadLayoutGB", "TCadLayoutForm"}, std::pair{"CadTemplateGB", "TCadTemplateForm"}}) {
        SCOPED_TRACE(box);
        calls.clear();
        QTableView* grid = form->Lists()->Panel(QString::fromLatin1(box))->Grid();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->isVisible());
        grid->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        // The key goes to the window and not to the grid, so it takes Qt's usual path through the
        // shortcuts. Sent straight to the widget, it would not show which of the lists on the page
        // answers.
        QTest::keyClick(form->windowHandle(), Qt::Key_N, Qt::ControlModifier);
        QApplication::processEvents();
        // Exactly one editor must open. Both lists use Ctrl+N on the same page, so this fails if
        // neither answers or if both do.
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].editor, QString::fromLatin1(editor));
        EXPECT_EQ(calls[0].key, 0);
    }
    QAction* plans = action(*form, "NewCadLayoutAction");
    EXPECT_EQ(plans->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(action(*form, "EditCadLayoutAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(action(*form, "DeleteCadLayoutAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
}

// A set-up record that other rows use is not deleted: the refusal names the rows (an island
// left without its template could not be saved again); one that nothing uses goes after the
// question, as before.
TEST_F(PeriodListsTest, ASetupRecordInUseIsNotDeletedAndTheRowsThatUseItAreNamed)
{
    // Plan 701 will be used by two templates, two islands and a stand; plan 702 by nothing. Each
    // kind of record below likewise has one that is in use and one that is free.
    insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID")},
           {701, u("Зал"), 1});
    insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID")},
           {702, u("Порожній зал"), 1});
    // Templates 801 and 802 lie on plan 701, and 803 has no plan. Only 802 has a text style, font
    // 851. So 803 uses nothing and, as no island or stand names it, nothing uses it.
    for (const auto& [key, name] : {std::pair{801, "Острівний"}, std::pair{802, "Стендовий"}, std::pair{803, "Зайвий"}})
        insert(QStringLiteral("CAD_TEMPLATE"), {QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_SNAME"), QStringLiteral("CT_PERIOD_ID"), QStringLiteral("CT_KIND"),
                                                QStringLiteral("CT_LAYOUT_ID"), QStringLiteral("CT_MTEXT_STYLE")},
               {key, u(name), 1, key == 801 ? 2 : 1, key == 803 ? QVariant() : QVariant(701), key == 802 ? QVariant(851) : QVariant()});
    insert(QStringLiteral("CAD_FONT"), {QStringLiteral("CF_KEY_ID"), QStringLiteral("CF_SNAME"), QStringLiteral("CF_PERIOD_ID")},
           {851, u("Написи"), 1});
    insert(QStringLiteral("CAD_FONT"), {QStringLiteral("CF_KEY_ID"), QStringLiteral("CF_SNAME"), QStringLiteral("CF_PERIOD_ID")},
           {852, u("Вільний"), 1});
    // Both islands are made from template 801, so its refusal has to list two names in one line.
    for (const auto& [key, name] : {std::pair{901, "Острів А"}, std::pair{902, "Острів Б"}})
        insert(QStringLiteral("CAD_ISLAND"), {QStringLiteral("CI_KEY_ID"), QStringLiteral("CI_SNAME"), QStringLiteral("CI_LAYOUT_ID"), QStringLiteral("CI_TEMPLATE_ID")},
               {key, u(name), 701, 801});
    insert(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("M_SNAME")},
           {951, 1, u("Своя")});
    // The stand uses plan 701, template 802 and island 901, and is named by its number in the
    // refusal, as «№ 15».
    insert(QStringLiteral("CAD_STAND"), {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_NUMBER"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_TEMPLATE_ID"),
                                         QStringLiteral("CS_ISLAND_ID"), QStringLiteral("CS_MF_ID")},
           {961, QStringLiteral("15"), 701, 802, 901, 951});
    auto form = openOptions();
    // The order matters. The refusals come first, and template 803 is first selected together with
    // 802, which is in use: the whole selection must be refused, so that 803 is still there to be
    // deleted alone later.
    const struct {
        const char* box;
        const char* keyColumn;
        QList<int> keys;
        const char* action;
        const char* table;
        QStringList told;   // the lines of the refusal; empty: deleted after the question
    } cases[] = {
        {"CadTemplateGB", "CT_KEY_ID", {801}, "DeleteCadTemplateAction", "CAD_TEMPLATE",
         {u("Вибрані записи «Шаблон CAD стенду» використовують:"), u("острови CAD: «Острів А», «Острів Б»"),
          u("Стерти неможливо: спершу виберіть їм інші або зітріть їх.")}},
        {"CadTemplateGB", "CT_KEY_ID", {802, 803}, "DeleteCadTemplateAction", "CAD_TEMPLATE",
         {u("Вибрані записи «Шаблон CAD стенду» використовують:"), u("стенди CAD: «№ 15»"),
          u("Стерти неможливо: спершу виберіть їм інші або зітріть їх.")}},
        {"CadLayoutGB", "CL_KEY_ID", {701}, "DeleteCadLayoutAction", "CAD_LAYOUT",
         {u("Вибрані записи «План павільйону» використовують:"), u("острови CAD: «Острів А», «Острів Б»"),
          u("стенди CAD: «№ 15»"), u("шаблони CAD: «Острівний», «Стендовий»"),
          u("Стерти неможливо: спершу виберіть їм інші або зітріть їх.")}},
        {"CadFontGB", "CF_KEY_ID", {851}, "DeleteCadFontAction", "CAD_FONT",
         {u("Вибрані записи «Стиль шрифту» використовують:"), u("шаблони CAD (стиль тексту): «Стендовий»"),
          u("Стерти неможливо: спершу виберіть їм інші або зітріть їх.")}},
        {"CadTemplateGB", "CT_KEY_ID", {803}, "DeleteCadTemplateAction", "CAD_TEMPLATE", {}},
        {"CadLayoutGB", "CL_KEY_ID", {702}, "DeleteCadLayoutAction", "CAD_LAYOUT", {}},
        {"CadFontGB", "CF_KEY_ID", {852}, "DeleteCadFontAction", "CAD_FONT", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        SCOPED_TRACE(c.keys.first());
        // Counted anew for each case, because the later cases delete rows from the same tables.
        const int before = countNow(QString::fromLatin1(c.table));
        select(*form, c.box, c.keyColumn, c.keys);
        messages->clear();
        messages->answer(core::mrYes);
        // The result is not checked, since refused and completed deletions both pass here; the
        // messages and the row count tell them apart.
        run(*form, c.action);
        if (c.told.isEmpty()) {
            EXPECT_EQ(messages->texts(), QStringList{u("Відновлення буде неможливе! \n\rСтерти вибрані записи?")});
            EXPECT_EQ(countNow(QString::fromLatin1(c.table)), before - int(c.keys.size()));
        } else {
            ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
            // The refusal is one message of several lines: a heading, one line for each kind of
            // record that uses the selection, and a closing advice. For plan 701 that makes five
            // lines, with islands, stands and templates in the middle.
            EXPECT_EQ(messages->texts().first().split(QStringLiteral("\r\n")), c.told);
            EXPECT_EQ(countNow(QString::fromLatin1(c.table)), before) << "nothing deleted";
        }
    }
    // Both islands must still point to template 801 after all the deletions.
    EXPECT_EQ(countNow(QStringLiteral("CAD_ISLAND"), QStringLiteral("CI_TEMPLATE_ID=801")), 2);
}

TEST_F(PeriodListsTest, StandSchemesDeleteTheChosenSchemesNotACadPlan)
{
    // A scheme belongs to the period through its master table and master key, here PERIOD and 1.
    // The CAD plan added below is there only to show that it is left alone.
    insert(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"), QStringLiteral("SL_MASTER_TABLE"), QStringLiteral("SL_MASTER_ID")},
           {601, u("Схема А"), QStringLiteral("PERIOD"), 1});
    insert(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"), QStringLiteral("SL_MASTER_TABLE"), QStringLiteral("SL_MASTER_ID")},
           {602, u("Схема Б"), QStringLiteral("PERIOD"), 1});
    insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID")},
           {701, u("План"), 1});
    auto form = openOptions();
    select(*form, "StandLayoutGB", "SL_KEY_ID", {602});
    messages->clear();
    messages->answer(core::mrYes);
    EXPECT_TRUE(run(*form, "DeleteStandLayoutAction"));
    // One scheme is chosen out of two, so the pair of checks shows that the selection, not the
    // whole list, was deleted.
    EXPECT_EQ(countNow(QStringLiteral("STAND_LAYOUT"), QStringLiteral("SL_KEY_ID=602")), 0);
    EXPECT_EQ(countNow(QStringLiteral("STAND_LAYOUT"), QStringLiteral("SL_KEY_ID=601")), 1);
    EXPECT_EQ(countNow(QStringLiteral("CAD_LAYOUT")), 1);
    // "Новий" and "Відкрити" wait for the stand layout editor.
    EXPECT_FALSE(action(*form, "NewStandLayoutAction")->isEnabled());
    EXPECT_EQ(action(*form, "NewStandLayoutAction")->toolTip(), u("Редактор «Схема стендів» у цій версії програми ще не підключено."));
    // Unlocking works without the editor, so it is not disabled along with the others.
    EXPECT_TRUE(action(*form, "UnlockStandLayoutAction")->isEnabled());
}

// --- counterparty-history rules ------------------------------------------------------------------

TEST_F(PeriodListsTest, RulesAreAddedCopiedAndOpenedThroughTheirEditor)
{
    insert(QStringLiteral("FIRM_HIS_DOC"), {QStringLiteral("FHD_KEY_ID"), QStringLiteral("FHD_PERIOD_ID"), QStringLiteral("FHD_TABLE"), QStringLiteral("FHD_OPERATION"), QStringLiteral("FHD_ACTIVE")},
           {501, 1, QStringLiteral("KASIN"), QStringLiteral("U"), 0});
    auto form = openOptions();
    // This list takes a single row at a time, unlike the lists above, where several can be
    // selected.
    EXPECT_FALSE(form->Lists()->Panel(QStringLiteral("FirmHistoryDocGB"))->MultiSelect());

    // "Додати": a new active rule of the period; saving needs a document and an operation.
    int saves = 0;
    // The rule is saved three times: with nothing chosen, with an operation but no document, and
    // with both. The first two must leave the window open and unaccepted.
    modal = [&](QDialog& dialog) {
        auto* rule = qobject_cast<TFirmHistoryDocForm*>(&dialog);
        EXPECT_NE(rule, nullptr);
        if (!rule) return int(QDialog::Rejected);
        EXPECT_TRUE(rule->ActiveBox()->isChecked());
        EXPECT_EQ(rule->DocumentList()->currentItem(), nullptr);
        rule->SaveBtnClick();
        EXPECT_NE(rule->result(), QDialog::Accepted);
        rule->OperationList()->setCurrentRow(0);
        rule->SaveBtnClick();
        EXPECT_NE(rule->result(), QDialog::Accepted);
        // If no item has this text, value(0) gives null and nothing gets chosen, so the save is
        // refused and the test fails without a crash.
        rule->DocumentList()->setCurrentItem(rule->DocumentList()->findItems(u("Рахунки"), Qt::MatchExactly).value(0));
        rule->SaveBtnClick();
        ++saves;
        return rule->result();
    };
    EXPECT_TRUE(run(*form, "NewFirmHistoryDocAction"));
    // Shows that the window really opened and that the checks inside it ran through once.
    EXPECT_EQ(saves, 1);
    const int added = value(QStringLiteral("SELECT FHD_KEY_ID FROM FIRM_HIS_DOC WHERE FHD_TABLE='SCHET'")).toInt();
    ASSERT_GT(added, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT FHD_PERIOD_ID || '/' || FHD_OPERATION || '/' || FHD_ACTIVE FROM FIRM_HIS_DOC WHERE FHD_KEY_ID=:P1"), {added})
                  .toString(),
              QStringLiteral("1/I/-1"));

    // A rule of a table none of the ten opens with no document chosen.
    select(*form, "FirmHistoryDocGB", "FHD_KEY_ID", {501});
    // Rule 501 names the table KASIN, which the document list does not offer. Its operation U and
    // its cleared active box must still be shown.
    modal = [&](QDialog& dialog) {
        auto* rule = qobject_cast<TFirmHistoryDocForm*>(&dialog);
        if (!rule) return int(QDialog::Rejected);
        EXPECT_EQ(rule->DocumentList()->currentItem(), nullptr);
        EXPECT_EQ(rule->OperationList()->currentItem()->text(), u("Зміна"));
        EXPECT_FALSE(rule->ActiveBox()->isChecked());
        rule->SaveBtnClick();
        EXPECT_NE(rule->result(), QDialog::Accepted);
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(run(*form, "EditFirmHistoryDocAction"));
    // Opening the rule and trying to save it without a document must not overwrite the table name
    // it came with.
    EXPECT_EQ(value(QStringLiteral("SELECT FHD_TABLE FROM FIRM_HIS_DOC WHERE FHD_KEY_ID=501")).toString(), QStringLiteral("KASIN"));

    // "Копія": a new key with the copied values.
    select(*form, "FirmHistoryDocGB", "FHD_KEY_ID", {added});
    modal = [&](QDialog& dialog) {
        auto* rule = qobject_cast<TFirmHistoryDocForm*>(&dialog);
        if (!rule) return int(QDialog::Rejected);
        EXPECT_EQ(rule->DocumentList()->currentItem()->text(), u("Рахунки"));
        rule->SaveBtnClick();
        return rule->result();
    };
    EXPECT_TRUE(run(*form, "CopyFirmHistoryDocAction"));
    // Two equal rules are expected, the one added above and its copy; the copy was saved without
    // any change in the window.
    EXPECT_EQ(countNow(QStringLiteral("FIRM_HIS_DOC"), QStringLiteral("FHD_TABLE='SCHET' AND FHD_OPERATION='I' AND FHD_ACTIVE=-1 AND FHD_PERIOD_ID=1")), 2);
}

TEST_F(PeriodListsTest, OnlyAnActiveRuleOfThePeriodWritesTheContactHistoryEntry)
{
    data::MemDataSet profile;
    prepareDocumentFirm(profile);
    insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_IS_DELETED")}, {9901, u("Альфа"), 0});
    insert(QStringLiteral("SCHET"), {QStringLiteral("S_KEY_ID"), QStringLiteral("S_F_ID"), QStringLiteral("S_NUMBER"), QStringLiteral("S_MF_ID"), QStringLiteral("S_IS_DELETED")},
           {9911, 9901, QStringLiteral("15"), 101, 0});
    // The wizard opens only when a rule applies. Should it open for one of the other cases, an
    // entry would be written and the count below would give it away.
    modal = [](QDialog& dialog) {
        auto* w = qobject_cast<TWizardFirmHistoryForm*>(&dialog);
        if (!w) return int(QDialog::Rejected);
        // The entry as the wizard starts it, written as its last page writes it.
        return w->WriteEntry() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    struct Case {
        int period;
        int active;
        bool written;
    };
    // The first rule is active but belongs to period 2, the second belongs to period 1 but is
    // switched off, and the third meets both conditions.
    const Case cases[] = {{2, -1, false}, {1, 0, false}, {1, -1, true}};
    for (const Case& c : cases) {
        // The rules and the history are emptied for each case, so neither an earlier rule nor an
        // earlier entry can affect the result.
        exec(QStringLiteral("DELETE FROM FIRM_HIS_DOC"));
        insert(QStringLiteral("FIRM_HIS_DOC"), {QStringLiteral("FHD_KEY_ID"), QStringLiteral("FHD_PERIOD_ID"), QStringLiteral("FHD_TABLE"), QStringLiteral("FHD_OPERATION"), QStringLiteral("FHD_ACTIVE")},
               {++key, c.period, QStringLiteral("SCHET"), QStringLiteral("I"), c.active});
        exec(QStringLiteral("DELETE FROM FIRM_HIS"));
        d2->LogDocOperation(QStringLiteral("SCHET"), 9911, QStringLiteral("I"), freshSettings());
        // The entry is looked up by the firm of the invoice, 9901, and by its subject, which is
        // built from the operation, the kind of document and the invoice number 15.
        EXPECT_EQ(countNow(QStringLiteral("FIRM_HIS"), QStringLiteral("FH_F_ID=9901 AND FH_SUBJECT='Вставка Рахунки №15'")),
                  c.written ? 1 : 0)
            << c.period << " " << c.active;
    }
}

} // namespace

// The lists of the period's settings are captioned in Ukrainian: a title without a Cyrillic
// letter is one of the accepted short forms, never an internal or English name, but for the
// CAD hatches' "Pattern name", the name of the CAD program's own hatch pattern.
TEST_F(PeriodListsTest, EveryListColumnIsCaptionedInUkrainian)
{
    auto form = openOptions();
    // The letters І, Ї, Є and Ґ lie outside the range А to Я in Unicode, so they are listed one by
    // one.
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яІіЇїЄєҐґ]"));
    const QStringList asTheCadProgramSays{QStringLiteral("CadHatchGB:Pattern name")};
    QStringList foreign;
    QStringList kept;
    // The panels are found among the form's children, so a list added to the form later is checked
    // without a change here. Panels without a grid or a model are passed over.
    for (TDocListGridForm* panel : form->findChildren<TDocListGridForm*>()) {
        QAbstractItemModel* model = panel->Grid() ? panel->Grid()->model() : nullptr;
        if (!model) continue;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString caption = model->headerData(c, Qt::Horizontal).toString();
            // One Cyrillic letter is enough, so mixed captions pass, and a column without a
            // caption is not an error.
            if (caption.isEmpty() || caption.contains(cyrillic)) continue;
            // The caption is tied to the box that holds the list, so an exception granted to one
            // list does not cover the same words in another.
            const QString where = panel->parentWidget()->objectName() + QLatin1Char(':') + caption;
            (asTheCadProgramSays.contains(where) ? kept : foreign) << where;
        }
    }
    EXPECT_EQ(foreign, QStringList()) << foreign.join(u' ').toStdString();
    // The exception has to occur exactly as listed. Once the column is renamed or removed this
    // fails, so the list cannot keep entries that no longer apply.
    EXPECT_EQ(kept, asTheCadProgramSays);
}
