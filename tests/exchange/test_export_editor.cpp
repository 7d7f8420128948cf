// The export profile editor over a real database and real widgets: a new profile's
// defaults, the filter, the required-field list, the DBF column checks, layouts through
// files, copies of profiles and a save another user's change declined.
#include "ExportFixture.h"

#include "core/data/ConstUnit.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "exchange/export/DocExportOptionsForm.h"
#include "exchange/export/ExportDocService.h"
#include "framework/dm2/ClientDS.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include "platform/Error.h"
#include "platform/dbf/Dbf.h"
#include "support/HomeScope.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"
#include "support/TextPastSize.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <gtest/gtest.h>

using exchange::TDocExportOptionsForm;
using testsupport::ExportFixture;

namespace {

// Fixture for the editor tests: set-up fills the settings and the document sources, open() builds
// an editor over them, and rows() reads back what reached the database. The tests change the
// editor's record or its widgets and then compare the tables, so most expectations cover both the
// form and what SaveProfile stored.
class ExportEditorTest : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        grantAll();
        settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("901"));
        // The service that fills sources for contract 45 moves into engine instead of ending with
        // this method, so it lives as long as the editors a test opens over those sources.
        auto s = service();
        s->BuildDocumentData(QStringLiteral("DOG"), 45, sources);
        engine = std::move(s);
    }
    // The modal runner and the file chooser are set through static calls and outlive a test.
    // Emptying them here keeps a lambda that captured a test's locals from being called later,
    // also when a failed ASSERT left the test before its own reset.
    void TearDown() override
    {
        core::setModalRunner({});
        TDocExportOptionsForm::SetFileChooser({});
        engine.reset();
        ExportFixture::TearDown();
    }
    // Key 0 opens an empty profile and fills in the defaults. With copy set, the stored profile is
    // loaded first and InitNewProfile then turns the loaded data into a new profile, so the order
    // of the two calls matters.
    std::unique_ptr<TDocExportOptionsForm> open(int key, bool copy = false)
    {
        auto form = std::make_unique<TDocExportOptionsForm>();
        form->OpenProfile(nullptr, sources, settings, key, QStringLiteral("DOG"));
        if (key == 0 || copy) form->InitNewProfile();
        return form;
    }
    // Gives one string per row with the cells joined by '|' in SELECT order, such as "Новий
    // профіль|DOG|1". A query without rows gives an empty list, so one comparison checks both the
    // number of rows and their content.
    QStringList rows(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        QStringList out;
        for (; !q->eof(); q->next()) {
            QStringList cells;
            for (int k = 0; k < q->fieldCount(); ++k) cells << q->field(k).asString();
            out << cells.join(u'|');
        }
        return out;
    }

    core::SettingsList settings;
    exchange::TDataSetArray sources;
    std::unique_ptr<exchange::TExportDocService> engine;
};

// A DBF column's name holds 10 characters and a text field's padding character one: a text
// typed or pasted past them is refused with a message naming the field, never cut.
TEST_F(ExportEditorTest, TheRowEditorsRefuseATextLongerThanItsFieldHolds)
{
    // The dbf flag picks both the kind of profile and the action that opens the matching row
    // editor; size is the longest text the field takes.
    const struct {
        bool dbf;
        const char* edit;
        const char* caption;
        int size;
    } cases[] = {
        {true, "NameEdit", "Назва поля", 10},
        {false, "FillCharEdit", "Символ доповнення", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        auto form = open(c.dbf ? addDbfProfile(QStringLiteral("DBaseIV"), QStringLiteral("x.dbf")) : addTextProfile());
        // The runner stands in for the dialog's own modal loop: the checks run inside it, while
        // the action triggered below is still waiting for the dialog's result.
        core::setModalRunner([&](QDialog& dialog) {
            dialog.show();
            // The padding character belongs to the fixed-length field.
            if (auto* type = dialog.findChild<QComboBox*>(QStringLiteral("TypeCB"))) type->setCurrentIndex(1);
            // Handles the pending show and type change events before the edit is looked up and
            // typed into.
            QApplication::processEvents();
            testsupport::expectRefusedPastSize(dialog.findChild<QLineEdit*>(QString::fromLatin1(c.edit)), c.size,
                                               QString::fromUtf8(c.caption), *messages);
            return int(QDialog::Rejected);
        });
        QAction* add = form->findChild<QAction*>(QString::fromLatin1(c.dbf ? "DbfNewAction" : "TextNewAction"));
        ASSERT_TRUE(add);
        // Opens the row editor, which hands its dialog to the runner above.
        add->trigger();
        core::setModalRunner({});
    }
}

} // namespace

TEST_F(ExportEditorTest, NewProfileOfTheContractListAndItsFilter)
{
    auto form = open(0);
    data::MemDataSet* r = form->Record();
    EXPECT_EQ(r->asString(QStringLiteral("EXP_MASTER_DOC")), QStringLiteral("DOG"));
    EXPECT_EQ(r->asInteger(QStringLiteral("EXP_TYPE")), 0);
    // The default name is a date pattern with the extension as quoted literal text. In the
    // delivered file the slashes come out as dots, dd.MM.yyyy.txt, which is the name the delivery
    // test further down looks for.
    EXPECT_EQ(r->asString(QStringLiteral("EXP_R_FILENAME")), QStringLiteral("dd/mm/yyyy\".txt\""));
    EXPECT_EQ(r->asInteger(QStringLiteral("EXP_R_SAVE_FILE")), -1);
    EXPECT_EQ(r->asString(QStringLiteral("EXP_R_PATH")), core::UserFilesFolder());
    EXPECT_TRUE(QFileInfo(r->asString(QStringLiteral("EXP_R_PATH"))).isDir());
    EXPECT_EQ(r->asInteger(QStringLiteral("EXP_PERIOD_ID")), 1);
    // Another table clears the type and state filters; the same table again does not.
    r->setValue(QStringLiteral("EXP_DOC_TYPE_ID"), 5);
    r->setValue(QStringLiteral("EXP_DOC_STATE_ID"), 6);
    // Writing the value the field already holds must not count as a change of table, so 5 and 6
    // stay.
    r->setValue(QStringLiteral("EXP_MASTER_DOC"), QStringLiteral("DOG"));
    EXPECT_EQ(r->asInteger(QStringLiteral("EXP_DOC_TYPE_ID")), 5);
    EXPECT_EQ(r->asInteger(QStringLiteral("EXP_DOC_STATE_ID")), 6);
    // The type and state were chosen for contracts and mean nothing for another table, so both
    // become null rather than zero.
    r->setValue(QStringLiteral("EXP_MASTER_DOC"), QStringLiteral("SCHET"));
    EXPECT_TRUE(r->isNull(QStringLiteral("EXP_DOC_TYPE_ID")));
    EXPECT_TRUE(r->isNull(QStringLiteral("EXP_DOC_STATE_ID")));
    // A table without a filter is still accepted as the master document; the filter group says in
    // its title that it is unavailable.
    r->setValue(QStringLiteral("EXP_MASTER_DOC"), QStringLiteral("BANKS"));
    EXPECT_EQ(form->findChild<QGroupBox*>(QStringLiteral("FilterGB"))->title(), QStringLiteral("Фільтр недоступний"));
    // Saved with a name.
    r->setValue(QStringLiteral("EXP_MASTER_DOC"), QStringLiteral("DOG"));
    r->setValue(QStringLiteral("EXP_SNAME"), QStringLiteral("Новий профіль"));
    EXPECT_TRUE(form->SaveProfile());
    // There is no WHERE, so this also proves that the save made exactly one profile. The period 1
    // is the default, never set by the test.
    EXPECT_EQ(rows(QStringLiteral("SELECT EXP_SNAME, EXP_MASTER_DOC, EXP_PERIOD_ID FROM EXP_CONF")),
              QStringList{QStringLiteral("Новий профіль|DOG|1")});
}

TEST_F(ExportEditorTest, CheckListHoldsEachUsedFieldOnce)
{
    const int profile = addTextProfile();
    auto form = open(profile);
    // The answer has to be waiting before BuildCheckList asks its question.
    messages->answer(core::mrYes);
    form->BuildCheckList();
    QStringList fields;
    data::MemDataSet* checks = form->CheckFields_();
    for (int row = 0; row < checks->recordCount(); ++row)
        fields << checks->value(row, checks->fieldIndex(QStringLiteral("EXPC_FIELD"))).toString();
    // Sorted because the order in which the fields are collected is not part of what is tested.
    fields.sort();
    // _D_NUMBER_ is offered by the contract, its goods and its orders: listed once.
    EXPECT_EQ(fields, (QStringList{"_D_DDATE_", "_D_NUMBER_", "_D_TOTAL_", "_F_SNAME_", "_TT_NUMBER_", "_TT_PRICE0_",
                                   "_TT_SNAME_"}));
    EXPECT_TRUE(form->SaveProfile());
    // The header line of the text layout uses four fields and the goods line three, so seven rows
    // are stored, all with condition 0.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EXP_CHECK WHERE EXPC_EXP_ID=%1 AND EXPC_COND=0").arg(profile)),
              QStringList{QStringLiteral("7")});
}

TEST_F(ExportEditorTest, DbfColumnSizesAndCopies)
{
    const int profile = addDbfProfile(QStringLiteral("DBaseIV"), QStringLiteral("x.dbf"));
    auto form = open(profile);
    data::MemDataSet* cols = form->DbfColumns();
    struct Case {
        const char* type;
        int size;
        int stored;
        bool told;
    };
    // Numeric without a size becomes 20, a date's 8 becomes 0, and 300 characters are cut to the
    // limit of 254, each with a message. A size of 30 characters fits and stays, and type F keeps
    // 0 without a message.
    const Case cases[] = {{"N", 0, 20, true}, {"D", 8, 0, true}, {"C", 300, 254, true}, {"C", 30, 30, false}, {"F", 0, 0, false}};
    for (const Case& c : cases) {
        // The editor works on the data set's current row, so an appended row must be waiting
        // before it is built, and the post comes only after Save has written the values.
        cols->append();
        exchange::TDocExportDbfFieldForm editor(cols, sources);
        editor.findChild<QLineEdit*>(QStringLiteral("NameEdit"))->setText(QStringLiteral("COL"));
        editor.findChild<QRadioButton*>(QStringLiteral("Type") + QString::fromLatin1(c.type))->setChecked(true);
        editor.findChild<QSpinBox*>(QStringLiteral("SizeEdit"))->setValue(c.size);
        // Drops the messages of earlier cases, so that the comparison below sees only what this
        // Save said.
        messages->clear();
        // A wrong size is corrected and told, not refused: Save succeeds in all five cases.
        EXPECT_TRUE(editor.Save()) << c.type << c.size;
        cols->post();
        EXPECT_EQ(cols->asInteger(QStringLiteral("EXPD_SIZE")), c.stored) << c.type << c.size;
        EXPECT_EQ(messages->texts(), c.told ? QStringList{QStringLiteral("Розмір поля виправлений на стандартний")} : QStringList())
            << c.type << c.size;
    }
    // A copy of a full-length name keeps ten characters.
    cols->first();
    cols->edit();
    cols->setValue(QStringLiteral("EXPD_NAME"), QStringLiteral("ABCDEFGHIJ"));
    cols->post();
    // The runner receives a plain QDialog, so the cast checks that the copy action really opened
    // the column editor. It saves the proposed values unchanged; any other dialog is rejected and
    // no row would be added.
    core::setModalRunner([](QDialog& dialog) {
        auto* dbf = dynamic_cast<exchange::TDocExportDbfFieldForm*>(&dialog);
        return dbf && dbf->Save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    const int before = cols->recordCount();
    // The copy action takes the current row, so the cursor goes back to the row with the
    // ten-character name.
    cols->first();
    form->findChild<QAction*>(QStringLiteral("DbfCopyAction"))->trigger();
    ASSERT_EQ(cols->recordCount(), before + 1);
    cols->last();
    // ABCDEFGHIJ already fills the ten characters, so the last letter gives way to the number that
    // tells the copy apart: nine letters and 1.
    EXPECT_EQ(cols->asString(QStringLiteral("EXPD_NAME")), QStringLiteral("ABCDEFGHI1"));
}

TEST_F(ExportEditorTest, LayoutFilesAreLoadedAsNewRows)
{
    const int source = addTextProfile();
    const int target = addTextProfile();
    // The target starts without rows, so what is found after the first load can only come from the
    // file. In the second round it already holds the two rows saved in the first, and still
    // exactly two are expected: loading replaces the rows and does not add to them.
    exec(QStringLiteral("DELETE FROM EXP_TEXT WHERE EXPT_MASTER_ID=%1").arg(target));
    for (const char* suffix : {"xml", "cds"}) {
        const QString file = m_dir.filePath(QStringLiteral("layout.") + QString::fromLatin1(suffix));
        {
            auto form = open(source);
            // The first argument picks the layout: 0 for the text rows, 1 for the DBF columns. The
            // form of the file differs only by the suffix given here.
            form->SaveLayout(0, file);
        }
        auto form = open(target);
        form->LoadLayout(0, file);
        // The check reads the table, so the loaded rows have to be saved first.
        ASSERT_TRUE(form->SaveProfile()) << suffix;
        EXPECT_EQ(rows(QStringLiteral("SELECT EXPT_TEXT FROM EXP_TEXT WHERE EXPT_MASTER_ID=%1 ORDER BY EXPT_INDEX").arg(target)),
                  (QStringList{"Д;_D_NUMBER_;_D_DDATE_;_D_TOTAL_;_F_SNAME_", "Т;_TT_SNAME_;_TT_NUMBER_;_TT_PRICE0_"}))
            << suffix;
        // The source profile keeps its own rows.
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EXP_TEXT WHERE EXPT_MASTER_ID=%1").arg(source)), QStringList{"2"})
            << suffix;
    }
}

TEST_F(ExportEditorTest, DamagedLayoutAndSampleFilesAreRefused)
{
    const int profile = addDbfProfile(QStringLiteral("DBaseIV"), QStringLiteral("x.dbf"));
    // Good files to damage: a layout of each form and a sample table.
    auto form = open(profile);
    const QString xml = m_dir.filePath(QStringLiteral("good.xml"));
    const QString cds = m_dir.filePath(QStringLiteral("good.cds"));
    form->SaveLayout(1, xml);
    form->SaveLayout(1, cds);
    {
        // A real export writes x.dbf, which then serves as the intact sample table.
        auto s = service();
        s->Export(profile, QStringLiteral("45"));
    }
    const QString dbf = QDir(folder()).filePath(QStringLiteral("x.dbf"));
    // A file that cannot be opened gives an empty array.
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray goods[] = {bytesOf(xml), bytesOf(cds), bytesOf(dbf)};
    const QString names[] = {QStringLiteral("bad.xml"), QStringLiteral("bad.cds"), QStringLiteral("bad.dbf")};
    // The damage loop draws a position below the size, so it needs bytes to start from.
    ASSERT_FALSE(goods[2].isEmpty());
    // The fixed seed repeats the same sequence of damage in every run, so a failure can be
    // reproduced.
    QRandomGenerator random(44);
    // zlib's complaints about the damaged files are not the test's output.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int refused = 0;
    for (int round = 0; round < 10000; ++round) {
        for (int kind = 0; kind < 3; ++kind) {
            // Even rounds damage the xml layout and odd rounds the cds one, while the DBF sample
            // is damaged in every round: 5 000, 5 000 and 10 000 files.
            if (kind < 2 && round % 2 != kind) continue;   // 10 000 layout files, half of each form
            QByteArray bytes = goods[kind];
            // One to four changes per file; each overwrites a byte, cuts the file at a position or
            // inserts a byte.
            const int damage = 1 + int(random.bounded(4));
            for (int k = 0; k < damage; ++k) {
                const int at = int(random.bounded(bytes.size()));
                switch (random.bounded(3)) {
                case 0: bytes[at] = char(random.bounded(256)); break;
                case 1: bytes.truncate(at); break;
                default: bytes.insert(at, char(random.bounded(256)));
                }
                // Cutting at position 0 leaves nothing, and the next change would have no position
                // to draw.
                if (bytes.isEmpty()) break;
            }
            const QString file = m_dir.filePath(names[kind]);
            QFile out(file);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            out.write(bytes);
            out.close();
            // Taken anew for each file, because a damaged file may still be readable and its load
            // may change the number of rows.
            const int rowsBefore = form->DbfColumns()->recordCount();
            // Damage that leaves the file readable is allowed. Only VedError counts as a refusal;
            // an exception of another type is not caught here and fails the test.
            try {
                if (kind == 2) form->ImportDbfSample(file);
                else form->LoadLayout(1, file);
            } catch (const VedError& e) {
                ++refused;
                EXPECT_FALSE(e.text().isEmpty());
                // A refused file leaves the layout as it was.
                ASSERT_EQ(form->DbfColumns()->recordCount(), rowsBefore);
            }
        }
    }
    qInstallMessageHandler(previous);
    // Shows that the loop did reach the refusal path, since a run in which each file was accepted
    // would check nothing above.
    EXPECT_GT(refused, 0);
}

TEST_F(ExportEditorTest, CopyOfAProfileHasItsOwnRequiredFields)
{
    const int profile = addTextProfile();
    // The required field is put straight into the table, with a condition of -1, so the copy has
    // something to take over that the text layout does not mention.
    exec(QStringLiteral("INSERT INTO EXP_CHECK (EXPC_KEY_ID, EXPC_EXP_ID, EXPC_FIELD, EXPC_COND) VALUES (1, %1, '_D_NOTES_', -1)")
             .arg(profile));
    // Loads the stored profile and then makes it new, so saving has to create a second set of rows
    // under its own key.
    auto copy = open(profile, true);
    copy->Record()->setValue(QStringLiteral("EXP_SNAME"), QStringLiteral("Копія"));
    ASSERT_TRUE(copy->SaveProfile()) << messages->texts().join(u'|').toStdString();
    // Ordered by profile, with the original expected first, so the copy's key must be the greater
    // one. Both rows have to be there: the field is copied, not moved.
    EXPECT_EQ(rows(QStringLiteral("SELECT EXPC_EXP_ID, EXPC_FIELD FROM EXP_CHECK ORDER BY EXPC_EXP_ID")),
              (QStringList{QStringLiteral("%1|_D_NOTES_").arg(profile), QStringLiteral("%1|_D_NOTES_").arg(copy->Key())}));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EXP_TEXT WHERE EXPT_MASTER_ID=%1").arg(copy->Key())), QStringList{"2"});
    // The original still has its two lines after the copy was saved.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EXP_TEXT WHERE EXPT_MASTER_ID=%1").arg(profile)), QStringList{"2"});
}

TEST_F(ExportEditorTest, DeclinedSaveKeepsTheEditorOpen)
{
    const int profile = addTextProfile();
    // Opened before the other user's update, so the form holds the older state of the row when it
    // saves.
    auto form = open(profile);
    // Another user changes the profile meanwhile.
    exec(QStringLiteral("UPDATE EXP_CONF SET EXP_SNAME='Чужа зміна', EXP_USERNAME='Інший', "
                        "EXP_CHNG_DDATE=CURRENT_TIMESTAMP WHERE EXP_KEY_ID=%1").arg(profile));
    form->Record()->edit();
    form->Record()->setValue(QStringLiteral("EXP_SNAME"), QStringLiteral("Моя зміна"));
    // Declines the question that the save asks about the other user's change.
    messages->answer(core::mrNo);
    // The form must be shown first, otherwise the visibility check after the click would tell
    // nothing about the save.
    form->show();
    form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
    EXPECT_TRUE(form->isVisible());
    // A dialog that closed itself after saving would carry Accepted here.
    EXPECT_NE(form->result(), int(QDialog::Accepted));
    // The declined save loses neither side: the user's text stays in the editor and the other
    // user's name stays in the table.
    EXPECT_EQ(form->Record()->asString(QStringLiteral("EXP_SNAME")), QStringLiteral("Моя зміна"));
    EXPECT_EQ(rows(QStringLiteral("SELECT EXP_SNAME FROM EXP_CONF WHERE EXP_KEY_ID=%1").arg(profile)),
              QStringList{QStringLiteral("Чужа зміна")});
    form->hide();
}

// A new profile delivers to a folder of the user's that is there (the desktop, else the
// documents, else the home folder), so that a first run with the defaults lands where the
// user looks; stored profiles and their copies keep the folder they have.
TEST_F(ExportEditorTest, ANewProfileDeliversToAFolderOfTheUsersThatExists)
{
    const int stored = addTextProfile(QStringLiteral("stored.txt"));
    const QString layout = m_dir.filePath(QStringLiteral("layout.xml"));
    // This layout is loaded into each new profile below, so that the first run has lines to write.
    open(stored)->SaveLayout(0, layout);
    struct Case {
        const char* name;
        QStringList folders;   // made in the home folder
        QString expected;      // relative to the home folder
    };
    const Case cases[] = {
        {"a home without a desktop", {}, QString()},
        {"documents only", {QStringLiteral("Documents")}, QStringLiteral("Documents")},
        {"desktop and documents", {QStringLiteral("Desktop"), QStringLiteral("Documents")}, QStringLiteral("Desktop")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The home folder is replaced before the editor opens, because the default path is worked
        // out while the new profile is being filled in. Each case gets a home with just its own
        // folders.
        testsupport::HomeScope home(c.folders);
        // An empty expected value means the home folder itself. The path ends with a slash, so the
        // file name can be appended directly below.
        const QString expected = (c.expected.isEmpty() ? home.path() : home.filePath(c.expected)) + QLatin1Char('/');
        auto form = open(0);
        data::MemDataSet* r = form->Record();
        EXPECT_EQ(r->asString(QStringLiteral("EXP_R_PATH")), expected);
        // The widget has to show the same path as the record, not only store it.
        EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("PathDBEdit"))->text(), expected);
        EXPECT_EQ(r->asInteger(QStringLiteral("EXP_R_SAVE_FILE")), -1);
        // The first run with the defaults: the file lands in that folder, no other is made.
        r->setValue(QStringLiteral("EXP_SNAME"), QString::fromUtf8(c.name));
        form->LoadLayout(0, layout);
        ASSERT_TRUE(form->SaveProfile()) << messages->texts().join(u'|').toStdString();
        {
            auto s = service();
            ASSERT_TRUE(s->Export(form->Key(), QStringLiteral("45"))) << s->ErrorMessage.toStdString();
        }
        const QString file = expected + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(".txt");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << file.toStdString();
        // The separators on both sides keep a longer number that contains 45 from matching.
        EXPECT_TRUE(out.readAll().contains(";45;"));
        // The delivery must not create a missing Desktop or Documents. The list comes sorted by
        // name, which is the order the folders are written in the case table.
        EXPECT_EQ(QDir(home.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), c.folders);
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
    }
    // A stored profile, and a copy of it, keep the folder they have.
    testsupport::HomeScope home;
    EXPECT_EQ(open(stored)->Record()->asString(QStringLiteral("EXP_R_PATH")), folder());
    // The copy goes through InitNewProfile as well, yet its folder must not be replaced by the
    // default.
    EXPECT_EQ(open(stored, true)->Record()->asString(QStringLiteral("EXP_R_PATH")), folder());
}

// The layout file dialogs open in the user's own files, not in the folder the program was
// started in.
TEST_F(ExportEditorTest, LayoutFileDialogsOpenInAFolderOfTheUsersThatExists)
{
    // With Documents but no desktop in the home, the expected folder cannot be confused with the
    // home folder itself.
    testsupport::HomeScope home({QStringLiteral("Documents")});
    const int text = addTextProfile();
    const int dbf = addDbfProfile(QStringLiteral("DBaseIV"), QStringLiteral("x.dbf"));
    QStringList opened;
    // Notes the title and start folder of each file dialog and rejects it, so no layout is read or
    // written.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog))
            opened << files->windowTitle() + u'|' + files->directory().absolutePath();
        return int(QDialog::Rejected);
    });
    for (const int profile : {text, dbf}) {
        auto form = open(profile);
        const QString prefix = profile == text ? QStringLiteral("Text") : QStringLiteral("Dbf");
        for (const char* what : {"Open", "Save"}) {
            ASSERT_TRUE(TD1::ExecuteAction(form->findChild<QAction*>(prefix + QString::fromLatin1(what) + QStringLiteral("Action"))))
                << what;
        }
        // Only the DBF page is asked for the import of a sample table, which makes the fifth
        // dialog.
        if (profile == dbf) {
            ASSERT_TRUE(TD1::ExecuteAction(form->findChild<QAction*>(QStringLiteral("DbfImportAction"))));
        }
    }
    const QString documents = home.filePath(QStringLiteral("Documents"));
    const QString layoutDialog = QStringLiteral("Вибір файлу для формату експорту|") + documents;
    // Open and save for the text profile, the same two for the DBF profile, then the import: four
    // equal entries and one with its own title, in the order the actions ran.
    EXPECT_EQ(opened, (QStringList{layoutDialog, layoutDialog, layoutDialog, layoutDialog,
                                   QStringLiteral("Файл зразка зі структурою|") + documents}));
}

// "Активний" can be checked only for the kinds the automatic export selects by a filter;
// for the others it is disabled and its hint says why.
TEST_F(ExportEditorTest, ActiveIsDisabledWithTheReasonForKindsWithoutAFilter)
{
    // A new profile starts with contracts, which have a filter, so the box begins enabled with its
    // usual hint.
    auto form = open(0);
    auto* active = form->findChild<QCheckBox*>(QStringLiteral("ActiveDBCheckBox"));
    ASSERT_TRUE(active);
    EXPECT_TRUE(active->isEnabled());
    EXPECT_EQ(active->toolTip(), QStringLiteral("Служба автоматичного експорту активна"));
    const QString kinds = QStringLiteral("\nФільтр є лише для: Проекти, Пропозиції, Стенди, Cad Стенди, Форми, Договори, "
                                         "Рахунки, Видаткові, Фірми.");
    struct Case {
        const char* table;
        const char* caption;
    };
    for (const Case& c : {Case{"PDRAFT", "Платіжні доручення"}, Case{"TOVAR", "Товари"}}) {
        // The table is changed through the record, and the check box has to follow at once without
        // a save or a reopening.
        form->Record()->setValue(QStringLiteral("EXP_MASTER_DOC"), QString::fromLatin1(c.table));
        EXPECT_FALSE(active->isEnabled()) << c.table;
        EXPECT_EQ(active->toolTip(), QStringLiteral("Служба автоматичного експорту вибирає документи за фільтром, а для «") +
                                         QString::fromUtf8(c.caption) +
                                         QStringLiteral("» фільтра немає, тому ця конфігурація не може бути активною.") +
                                         kinds);
    }
    // Going back to a kind with a filter must enable the box again and bring back the usual hint,
    // not leave the reason of the previous kind.
    form->Record()->setValue(QStringLiteral("EXP_MASTER_DOC"), QStringLiteral("FIRM"));
    EXPECT_TRUE(active->isEnabled());
    EXPECT_EQ(active->toolTip(), QStringLiteral("Служба автоматичного експорту активна"));
    // Returns to a kind without a filter, so the picture shows the disabled state.
    form->Record()->setValue(QStringLiteral("EXP_MASTER_DOC"), QStringLiteral("PDRAFT"));
    {
        // The page as the user sees it, for review.
        testsupport::TempDir out;
        form->resize(820, 620);
        const QString picture = out.filePath(QStringLiteral("export-active-disabled.png"));
        // Grabbing renders the form into a picture without its being shown on the screen.
        ASSERT_TRUE(form->grab().save(picture));
        // The picture is passed on while the temporary folder that holds it is still in scope.
        testsupport::KeepTestOutput(picture, QStringLiteral("exchange/export-active-disabled.png"));
    }
}
