// Window, file-security and service helpers of the session data module, the memo field
// editor and the about box.
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/ServiceTool.h"
#include "core/session/TD1.h"
#include "core/settings/FileSecurity.h"
#include "core/settings/MemoFieldEditForm.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "core/startup/FormAbout.h"
#include "core/startup/VEDMainForm.h"
#include "platform/data/MemDataSet.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QThread>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Installs a modal runner for one test and removes it again.
struct WindowHelpersModalGuard {
    // The runner is held by the core module, not by this guard, so it stays in force for every
    // modal dialog run until the guard is destroyed. Lambdas that capture test locals by reference
    // rely on this scope.
    explicit WindowHelpersModalGuard(core::ModalRunner runner) { core::setModalRunner(std::move(runner)); }
    // Puts in an empty runner, not the one that was there before, so guards must follow one
    // another and not nest: the end of an inner guard would leave the outer one without its
    // runner.
    ~WindowHelpersModalGuard() { core::setModalRunner({}); }
};

// Points the program folder at a fresh temporary directory. The destructor body runs before the
// member dir is destroyed, so the setting is cleared while the directory still exists.
struct WindowHelpersProgramFolder {
    testsupport::TempDir dir;
    // The folder is handed over with its trailing slash, while path() adds a slash of its own to
    // the bare directory path.
    WindowHelpersProgramFolder() { core::setProgramFolder(dir.path() + u'/'); }
    ~WindowHelpersProgramFolder() { core::setProgramFolder(QString()); }
    QString path(const QString& name) const { return dir.path() + u'/' + name; }
};

// Returns void because ASSERT_TRUE leaves a function with a plain return. A failed open ends only
// this helper, and the calling test goes on. The file is closed by the destructor of f, so its
// bytes are written out by the time the caller reads it.
void windowHelpersWrite(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Builds a line edit two tab levels deep, then checks that focusing it opens the page at each
// level and shows the form.
TEST(WindowHelpers, FocusOpensNestedPages)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* outer = new QTabWidget;
    layout->addWidget(outer);
    outer->addTab(new QWidget, "1");
    outer->addTab(new QWidget, "2");
    auto* outerPage3 = new QWidget;
    outer->addTab(outerPage3, "3");
    auto* inner = new QTabWidget(outerPage3);
    inner->addTab(new QWidget, "a");
    auto* innerPage2 = new QWidget;
    inner->addTab(innerPage2, "b");
    auto* edit = new QLineEdit(innerPage2);

    // The form starts hidden on purpose: the checks below then prove that FocusControl shows the
    // window itself and does not rely on the caller.
    ASSERT_FALSE(form.isVisible());
    TD1::FocusControl(edit);
    EXPECT_TRUE(form.isVisible());
    // Indexes count from zero: the page titled 3 is index 2 of the outer tabs, and the page titled
    // b is index 1 of the inner ones. Both tab widgets started on index 0.
    EXPECT_EQ(outer->currentIndex(), 2);
    EXPECT_EQ(inner->currentIndex(), 1);
    EXPECT_TRUE(edit->isVisible());
    // Asks the form for its focus widget, not the application, so the result does not depend on
    // the test window being the active one.
    EXPECT_EQ(form.focusWidget(), edit);

    // A control that cannot take the focus even on its page: the page opens, no focus.
    auto* other = new QLineEdit(outer->widget(0));
    // The control sits on the first outer page, so the outer tabs have to go back from index 2 to
    // 0 although the focus itself cannot follow.
    other->setEnabled(false);
    TD1::FocusControl(other);
    EXPECT_EQ(outer->currentIndex(), 0);
    EXPECT_NE(form.focusWidget(), other);
    TD1::FocusControl(nullptr);

    // The parent of a class, or the top-most control when there is none.
    EXPECT_EQ(TD1::FindParentOfClass(edit, QTabWidget::staticMetaObject), inner);
    // The search starts with the control itself, not with its parent: a line edit asked for the
    // line edit class gets itself back.
    EXPECT_EQ(TD1::FindParentOfClass(edit, QLineEdit::staticMetaObject), edit);
    EXPECT_EQ(TD1::FindParentOfClass(innerPage2, QTabWidget::staticMetaObject), inner);
    // No ancestor is an MDI area, so the walk ends at the top and returns the form. A non-null
    // result is therefore no proof that the class was found; only a null control gives null.
    EXPECT_EQ(TD1::FindParentOfClass(edit, QMdiArea::staticMetaObject), &form);
    EXPECT_EQ(TD1::FindParentOfClass(nullptr, QWidget::staticMetaObject), nullptr);
}

// The form holds a nested panel and also owns a dialog. Both are its children in Qt terms, but the
// dialog is a window of its own and has to keep working.
TEST(WindowHelpers, EnablingReachesNestedControlsButNotOtherWindows)
{
    QWidget form;
    auto* panel = new QWidget(&form);
    auto* edit = new QLineEdit(panel);
    auto* button = new QPushButton(&form);
    auto* child = new QDialog(&form);
    auto* childEdit = new QLineEdit(child);

    TD1::SetControlsEnabled(&form, false);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_Disabled));
    EXPECT_TRUE(edit->testAttribute(Qt::WA_Disabled));
    EXPECT_TRUE(button->testAttribute(Qt::WA_Disabled));
    // Qt does not pass the disabled state down into child windows, so these two checks fail only
    // if the function itself disables the dialog or walks into it.
    EXPECT_TRUE(child->isEnabled());
    EXPECT_TRUE(childEdit->isEnabled());
    // The form passed in is left enabled; only what lies inside it changes.
    EXPECT_TRUE(form.isEnabled());

    TD1::SetControlsEnabled(&form, true);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(button->isEnabled());
}

namespace {

// One way of ending the memo editor. The four cases cross Save or Cancel with a row that is at
// rest or already in edit, and expectedNote is the NOTE value found after the call.
struct MemoEditCase {
    const char* name;
    bool save;           // Save, else Cancel
    bool callerEditing;  // the caller's row is in edit with another change
    const char* expectedNote;
    bool expectedResult;
};

} // namespace

// Runs the editor over a one-row dataset built anew for each case, with the modal runner playing
// the user.
TEST(WindowHelpers, EditMemoField)
{
    const MemoEditCase cases[] = {
        {"save", true, false, "новий текст", true},
        {"cancel", false, false, "старий", false},
        {"save while editing", true, true, "новий текст", true},
        {"cancel while editing", false, true, "старий", false},
    };
    for (const MemoEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        data::MemDataSet ds;
        ds.setFieldDefs({{"NOTE", data::FieldKind::Memo}, {"NAME", data::FieldKind::String, 20}});
        ds.createDataSet();
        ds.append();
        ds.setValue("NOTE", "старий");
        ds.setValue("NAME", "a");
        ds.post();
        if (c.callerEditing) {
            // The change to NAME is left unposted, so the editor meets a row already in edit and
            // must neither lose that change nor start from a clean state.
            ds.edit();
            ds.setValue("NAME", "b");
        }
        QString shown;
        QString title;
        WindowHelpersModalGuard guard([&](QDialog& dialog) {
            // The cast holds because EditMemoField is the only call that runs a dialog under this
            // guard, and the dialog it runs is the memo form.
            auto& form = static_cast<TMemoFieldEditForm&>(dialog);
            title = form.windowTitle();
            // Taken before the new text goes in, so it records what the editor loaded from the
            // field.
            shown = form.DBMemo1()->toPlainText();
            // The text is replaced in the cancel cases too, which makes them prove that typed text
            // is thrown away, not merely that an untouched field stays the same.
            form.DBMemo1()->setPlainText("новий текст");
            (c.save ? form.SaveBtn() : form.CancelBtn())->click();
            // click() runs the button's handlers before it returns, so the form's result is
            // already set here and can be handed back as a modal loop would do.
            return form.result();
        });
        EXPECT_EQ(TD1::EditMemoField(&ds, "NOTE", core::SettingsList()), c.expectedResult);
        EXPECT_EQ(title, "Редагування параметру");
        EXPECT_EQ(shown, "старий");
        EXPECT_EQ(ds.asString("NOTE"), QString::fromUtf8(c.expectedNote));
        if (c.save) {
            // Saving posts the whole row, not just the memo. In the case "save while editing" the
            // caller's pending NAME change from a to b is posted along with the note, and the
            // dataset returns to Browse.
            EXPECT_EQ(ds.state(), data::MemDataSet::State::Browse);
            EXPECT_EQ(ds.asString("NAME"), c.callerEditing ? "b" : "a");
        } else {
            // The caller's own change survives a cancelled text edit.
            EXPECT_EQ(ds.state(), c.callerEditing ? data::MemDataSet::State::Edit : data::MemDataSet::State::Browse);
            EXPECT_EQ(ds.asString("NAME"), c.callerEditing ? "b" : "a");
        }
    }
    // No dataset: false, nothing shown.
    bool shown = false;
    // The guards of the loop are gone by now, so this one does not overlap them. Its runner
    // answers OK, so a dialog opened by mistake would show up in the flag.
    WindowHelpersModalGuard guard([&](QDialog&) {
        shown = true;
        return int(core::mrOk);
    });
    EXPECT_FALSE(TD1::EditMemoField(nullptr, "NOTE", core::SettingsList()));
    EXPECT_FALSE(shown);
}

// Checks the form on its own, without a dataset: wrapping and the horizontal scroll bar change
// together, since wrapped text has nothing to scroll sideways to.
TEST(WindowHelpers, MemoEditorKeysAndWordWrap)
{
    TMemoFieldEditForm form;
    EXPECT_EQ(form.size(), QSize(343, 301));
    EXPECT_TRUE(form.WordWrapCB()->isChecked());
    EXPECT_EQ(form.DBMemo1()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(form.DBMemo1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    form.WordWrapCB()->click();
    EXPECT_EQ(form.DBMemo1()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form.DBMemo1()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(form.SaveBtn()->text(), "Записати");
    EXPECT_EQ(form.CancelBtn()->text(), "Відмінити");
    EXPECT_EQ(form.WordWrapCB()->text(), "Переносити слова");

    // Shown first, so that the form being invisible after Escape means it was closed.
    form.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key straight to the form and returns when it is handled, so neither
    // keyboard focus nor an event loop is needed.
    QApplication::sendEvent(&form, &esc);
    EXPECT_EQ(form.result(), core::mrCancel);
    EXPECT_FALSE(form.isVisible());
}

// Checks the resulting permission bits from three starting points, and that a missing file gives
// false and is not created.
TEST(WindowHelpers, GrantFileAccessOpensTheFileToTheGroupOnly)
{
    testsupport::TempDir dir;
    const QString missing = dir.path() + "/missing";
    EXPECT_FALSE(TD1::GrantFileAccess(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));

    using P = QFileDevice::Permission;
    // In octal the cases run 0600 to 0660, 0646 to 0660 and 0705 to 0770. The owner's bits stay,
    // the group gets read and write, plus execute where the owner has it, and others lose
    // everything.
    struct Case {
        const char* name;
        QFileDevice::Permissions before;
        QFileDevice::Permissions after;
    } const cases[] = {
        {"private", P::ReadOwner | P::WriteOwner, P::ReadOwner | P::WriteOwner | P::ReadGroup | P::WriteGroup},
        {"world writable", P::ReadOwner | P::WriteOwner | P::ReadGroup | P::ReadOther | P::WriteOther,
         P::ReadOwner | P::WriteOwner | P::ReadGroup | P::WriteGroup},
        {"program", P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadOther | P::ExeOther,
         P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadGroup | P::WriteGroup | P::ExeGroup},
    };
    // Qt also reports the rights of the current user, which depend on who runs the test. They are
    // masked out so that only the owner, group and other bits are compared.
    const auto bits = [](const QString& f) {
        return QFile(f).permissions() & ~(P::ReadUser | P::WriteUser | P::ExeUser);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.path() + "/" + c.name;
        windowHelpersWrite(file, "secret");
        // Set after the file is written, so the starting bits are exactly those of the case,
        // whatever the umask gave the new file.
        ASSERT_TRUE(QFile(file).setPermissions(c.before));
        ASSERT_TRUE(core::MayChangeAccess(file));
        EXPECT_TRUE(TD1::GrantFileAccess(file));
        EXPECT_EQ(bits(file), c.after);
        // Twice gives the same.
        EXPECT_TRUE(TD1::GrantFileAccess(file));
        EXPECT_EQ(bits(file), c.after);
    }
}

// Starts a real script as the service program, then checks which modes reach the registered window
// opener.
TEST(WindowHelpers, DatabaseManagerProgramAndWindow)
{
    WindowHelpersProgramFolder folder;
    EXPECT_FALSE(TD1::ServiceProgramExists());
    EXPECT_FALSE(TD1::RunServiceProgram());

    const QString program = folder.path("vedarii-service");
    // The script leaves a marker file beside itself. It finds the folder from its own path, so the
    // working directory it is started in does not matter.
    windowHelpersWrite(program, "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    // A newly written file has no execute bit, and the script could not be started without it.
    QFile(program).setPermissions(QFile(program).permissions() | QFileDevice::ExeOwner);
    EXPECT_TRUE(TD1::ServiceProgramExists());
    EXPECT_TRUE(TD1::RunServiceProgram());
    // The started program runs as a separate process, so the marker may appear only after the call
    // has returned. The loop looks every 20 ms and gives up after 10 seconds.
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(folder.path("started")) && timer.elapsed() < 10000) QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(folder.path("started")));

    // The manager's window is registered by the exchange subsystem.
    core::RegisterServiceManager({});
    EXPECT_FALSE(TD1::OpenServiceManager(1));
    QList<int> modes;
    // Mode 2 is refused by the handler itself, which shows that its answer is passed back to the
    // caller.
    core::RegisterServiceManager([&](int mode) {
        modes << mode;
        return mode != 2;
    });
    EXPECT_TRUE(TD1::OpenServiceManager(1));
    EXPECT_FALSE(TD1::OpenServiceManager(2));
    EXPECT_TRUE(TD1::OpenServiceManager(3));
    // The handler would accept 0 and 4, so a false here means the mode was turned down before
    // reaching it. The recorded list of 1, 2 and 3 confirms that, and also that the refused mode 2
    // did arrive.
    EXPECT_FALSE(TD1::OpenServiceManager(0));
    EXPECT_FALSE(TD1::OpenServiceManager(4));
    EXPECT_EQ(modes, QList<int>({1, 2, 3}));
    // The handler refers to a local of this test and must be taken out before that local goes
    // away.
    core::RegisterServiceManager({});
}

// Adds the conditions for sending one by one: an address file, a main window, then a sender. Each
// attempt before the last condition is met has to return false.
TEST(WindowHelpers, MailToTheMakerGoesThroughTheMailSender)
{
    WindowHelpersProgramFolder folder;
    windowHelpersWrite(folder.path("contacts.ini"), "[Maker]\nMail=support@example.org\n");
    EXPECT_FALSE(TD1::SendFileToAuthor("text", "/tmp/file")); // no main window: nothing happens
    TVEDMainForm mainForm;
    EXPECT_FALSE(TD1::SendFileToAuthor("text", "/tmp/file")); // no mail sender yet: nothing happens
    QStringList call;
    QStringList attachments;
    bool dialog = false;
    mainForm.SharedModule().sendMail = [&](const QString& subject, const QString& body, const QString& address,
                                          const QString& name, const QStringList& files, bool showDialog) {
        call << subject << body << address << name;
        attachments = files;
        dialog = showDialog;
        return true;
    };
    EXPECT_TRUE(TD1::SendFileToAuthor("Помилка у файлі", "/tmp/dir_uriv_db.xml"));
    // Asserted, not expected, because the lines below index into the list.
    ASSERT_EQ(call.size(), 4);
    EXPECT_EQ(call[0], "Ведарій Dizi 5.17 - 015");
    EXPECT_EQ(call[1], "Помилка у файлі");
    EXPECT_EQ(call[2], "support@example.org"); // the installation's address
    EXPECT_EQ(call[3], "DIR_Uriv");
    EXPECT_EQ(attachments, QStringList({"/tmp/dir_uriv_db.xml"}));
    EXPECT_TRUE(dialog);

    // An installation that names no address sends nothing anywhere.
    call.clear();
    QFile::remove(folder.path("contacts.ini"));
    core::reloadMakerAddresses();
    // The sender is still installed and would return true, so the false can only come from the
    // address being gone.
    EXPECT_FALSE(TD1::SendFileToAuthor("Помилка у файлі", "/tmp/dir_uriv_db.xml"));
    EXPECT_TRUE(call.isEmpty());
}

// Covers the RTF reader first, then the three states of the licence file: absent, plain text and
// RTF.
TEST(AboutBox, LicenceTexts)
{
    // cp1251 bytes and a \u character with its fallback; font table and generator skipped.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}"
                           "{\\*\\generator Msftedit 5.41;}\\viewkind4\\uc1\\pard\\f0\\fs20 "
                           "\\'cb\\'b3\\'f6\\'e5\\'ed\\'e7\\'b3\\'ff\\par Second line\\tab end \\u1111?\\par\r\n"
                           "\\{braces\\} and \\\\\\par}";
    EXPECT_EQ(TFormAbout::RtfToPlainText(rtf), "Ліцензія\nSecond line\tend ї\n{braces} and \\");

    WindowHelpersProgramFolder folder;
    EXPECT_EQ(TFormAbout::LicenseFileName(), folder.path("ved_license.rtf"));
    {
        // Without the file the page says what is missing rather than standing empty.
        TFormAbout absent;
        EXPECT_EQ(absent.LicenseMemo()->toPlainText(),
                  "Умови використання не знайдено: у каталозі програми немає файлу «ved_license.rtf».");
    }
    windowHelpersWrite(folder.path("ved_license.rtf"), "Умови: без RTF");
    {
        // A new box is made for each state of the file, as the text is filled in when the box is
        // constructed. Content without an RTF header is shown as it stands.
        TFormAbout plain;
        EXPECT_EQ(plain.LicenseMemo()->toPlainText(), "Умови: без RTF");
    }
    windowHelpersWrite(folder.path("ved_license.rtf"), rtf);
    TFormAbout box;
    EXPECT_TRUE(box.LicenseMemo()->toPlainText().startsWith("Ліцензія\nSecond line"));
}

TEST(AboutBox, AboutActionShowsTheTermsOfUse)
{
    TVEDMainForm mainForm;
    // The main window opens the about box through this callback, so the test supplies the one that
    // shows the real form.
    mainForm.SetAboutBox([&mainForm] { TFormAbout::ShowAbout(&mainForm); });
    int shown = 0;
    QWidget* current = nullptr;
    QWidget* useSheet = nullptr;
    QString title;
    WindowHelpersModalGuard guard([&](QDialog& dialog) {
        ++shown;
        auto& box = static_cast<TFormAbout&>(dialog);
        current = box.PageControl1()->currentWidget();
        useSheet = box.TabSheetUse();
        title = box.windowTitle();
        EXPECT_EQ(box.parentWidget(), &mainForm);
        return int(core::mrOk);
    });
    QAction* about = mainForm.Action("AboutAction");
    ASSERT_NE(about, nullptr);
    // trigger() runs the connected handler before it returns, so the runner has already done its
    // work when the count is checked.
    about->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(current, useSheet);
    EXPECT_EQ(title, "Про програму");
}

// The terms of use come with the program: the box shows the program's terms and the
// licences of the libraries it is built on, not a note that the file is missing.
TEST(AboutBox, TheTermsOfUseDeliveredBesideTheProgramAreShown)
{
    // The path comes from the build as a macro. This test reads the delivered licence file, not
    // one written by the test.
    core::setProgramFolder(QStringLiteral(VEDARII_PROGRAM_DIR));
    ASSERT_TRUE(QFileInfo::exists(TFormAbout::LicenseFileName())) << TFormAbout::LicenseFileName().toStdString();
    QFile file(TFormAbout::LicenseFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("{\\rtf1")) << "an RTF document, as its name says";
    QString text;
    {
        TFormAbout box;
        // The sheet is brought to the front so that the saved picture shows the terms.
        box.PageControl1()->setCurrentWidget(box.TabSheetUse());
        box.resize(640, 480);
        box.show();
        QApplication::processEvents();
        text = box.LicenseMemo()->toPlainText();
        testsupport::TempDir dir;
        const QString picture = dir.filePath(QStringLiteral("about.png"));
        box.grab().save(picture);
        // The picture is passed on while the temporary directory still exists; the directory goes
        // at the end of this block.
        testsupport::KeepTestOutput(picture, QStringLiteral("about-box/terms-of-use.png"));
    }
    core::setProgramFolder(QString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ведарій Dizi 5.17 — умови використання\n"))) << text.left(200).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("не знайдено")));
    // Each library the program links or loads, with its licence.
    const char* const named[][2] = {
        {"Qt 6", "LGPLv3"},
        {"Firebird 3", "InterBase Public License 1.0"},
        {"libcurl", "Ліцензія curl"},
        {"GMime 3", "GNU Lesser General Public License версії 2.1"},
        {"muparser", "BSD (2 пункти)"},
        {"libarchive", "BSD (2 пункти)"},
        {"libxlsxwriter", "BSD (2 пункти)"},
        {"libjpeg-turbo", "Independent JPEG Group"},
        {"LibreOffice, середовище UNO", "Mozilla Public License 2.0"},
        {"FreeXL", "Mozilla Public License 1.1"},
        {"SANE", "винятком SANE"},
    };
    // The reader turns each \par into a newline, so one line here is one paragraph. A library and
    // its licence must stand in the same paragraph, with the library's name at its start.
    const QStringList paragraphs = text.split(u'\n');
    for (const auto& row : named) {
        const QString library = QString::fromUtf8(row[0]);
        const auto paragraph = std::find_if(paragraphs.begin(), paragraphs.end(),
                                            [&](const QString& p) { return p.startsWith(library); });
        // Asserted so that the iterator is not dereferenced below when no paragraph was found.
        ASSERT_NE(paragraph, paragraphs.end()) << row[0];
        EXPECT_TRUE(paragraph->contains(QString::fromUtf8(row[1]))) << paragraph->toStdString();
    }
}

// Adds nothing to the session fixture; it gives the tests here a suite name of their own.
class WindowHelpersSession : public testsupport::SessionTest {};

TEST_F(WindowHelpersSession, OwnFirmLegalEntity)
{
    // Names and values are matched by position: K takes 501 and J takes 77.
    td1->ExecSqlParams("INSERT INTO MY_FIRM (M_KEY_ID, M_JUR_ID, M_PERIOD_ID) VALUES (:K, :J, 1)",
                       {"K", "J"}, {501, 77}, true);
    td1->ExecSqlParams("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID) VALUES (:K, 1)", {"K"}, {502}, true);
    EXPECT_EQ(td1->OwnFirmJurId(501), 77);
    // A firm stored without a legal entity and a key that does not exist both give 0, so callers
    // cannot tell the two apart by the result.
    EXPECT_EQ(td1->OwnFirmJurId(502), 0);
    EXPECT_EQ(td1->OwnFirmJurId(999), 0);
}
