// The shared data module: the balloon's contract (buttons, focus, Esc, Enter, results),
// queries, icons, the small utilities, help, tips, hints and the mailing thread.
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/BalloonDialog.h"
#include "framework/dm2/NameValueDelegate.h"
#include "framework/dm2/TD2.h"
#include "framework/dm2/TipDialog.h"
#include "platform/data/MemDataSet.h"
#include "support/BalloonFit.h"
#include "support/TempDir.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Waits while still handling events, so timers and tooltips go on working; a plain sleep would
// hold them up. The wait lasts at least ms and may run over by the handling of the last events.
void td2TestWait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One set of buttons with what the user should get from it: the captions in order, the button that
// has the focus, and the answer Escape gives.
struct BalloonCase {
    core::MsgButtons buttons;
    core::MsgButton defaultButton;
    QStringList captions; // in the order shown
    core::MsgButton focused;
    int escape;
};

} // namespace

TEST(Balloon, ButtonsFocusEscapeAndEnter)
{
    // Escape answers Cancel where there is one, else No, else OK; Retry with Ignore gives mrOk
    // although no OK is shown. A default that is not among the buttons gives way to OK: the last
    // case asks for Ignore and gets OK, not the first button Так. That case also names its flags
    // in reverse, to show that the order on screen doesn't follow them.
    const BalloonCase cases[] = {
        {core::mbYesNo, core::mbYes, {"Так", "Ні"}, core::mbYes, core::mrNo},
        {core::mbYesNoCancel, core::mbYes, {"Так", "Ні", "Скасувати"}, core::mbYes, core::mrCancel},
        {core::mbOKOnly, core::mbYes, {"OK"}, core::mbOK, core::mrOk},
        {core::mbOKCancel, core::mbYes, {"OK", "Скасувати"}, core::mbOK, core::mrCancel},
        {core::mbRetry | core::mbIgnore, core::mbIgnore, {"Повторити", "Пропустити"}, core::mbIgnore, core::mrOk},
        {core::mbYesNo, core::mbNo, {"Так", "Ні"}, core::mbNo, core::mrNo},
        {core::mbCancel | core::mbOK | core::mbYes, core::mbIgnore, {"Так", "OK", "Скасувати"}, core::mbOK,
         core::mrCancel},
    };
    for (const BalloonCase& c : cases) {
        SCOPED_TRACE(c.captions.join(QLatin1Char('/')).toStdString());
        const core::MessageRequest request{QStringLiteral("Питання?"), core::MsgKind::Confirmation, c.buttons, 0,
                                           c.defaultButton};
        {
            // Escape and Enter each end a dialog, so each is tried on a balloon of its own.
            TBalloonDialog balloon(request);
            QStringList captions;
            for (QPushButton* b : balloon.Buttons()) captions << b->text();
            EXPECT_EQ(captions, c.captions);
            ASSERT_TRUE(balloon.FocusButton());
            // The button is already picked before the balloon is shown; the check after show()
            // proves that the window system's focus agrees with it.
            EXPECT_EQ(balloon.FocusButton(), balloon.Button(c.focused));
            balloon.show();
            QApplication::processEvents();
            EXPECT_EQ(balloon.focusWidget(), balloon.Button(c.focused));
            balloon.PressEscape();
            EXPECT_EQ(balloon.result(), c.escape);
            EXPECT_FALSE(balloon.isVisible());
        }
        {
            TBalloonDialog balloon(request);
            balloon.show();
            QApplication::processEvents();
            balloon.PressEnter();
            EXPECT_EQ(balloon.result(), core::resultOf(c.focused)) << "Enter answers the focused button";
        }
    }
}

// Yes has the focus at first. Once it moves to No, Enter must answer No, so it has to follow the
// live focus and not the default chosen at the start.
TEST(Balloon, TabThenEnterAnswersTheNewFocus)
{
    TBalloonDialog balloon(core::MessageRequest{QStringLiteral("?"), core::MsgKind::Confirmation, core::mbYesNo});
    balloon.show();
    QApplication::processEvents();
    balloon.Button(core::mbNo)->setFocus();
    balloon.PressEnter();
    EXPECT_EQ(balloon.result(), core::mrNo);
}

TEST(Balloon, MessageLook)
{
    TBalloonDialog balloon(core::MessageRequest{QStringLiteral("Виникла помилка у X: \r\n'a'."), core::MsgKind::Error,
                                                core::mbOK});
    // The line break \r\n in the request comes back from Text() as \n.
    EXPECT_EQ(balloon.Text(), QStringLiteral("Виникла помилка у X: \n'a'."));
    // A message shows no title; its window bears the application's name, as every window does.
    EXPECT_TRUE(balloon.Caption().isEmpty()) << "messages have no title";
    // The caption label must not exist at all; an empty one would still take up room.
    EXPECT_EQ(balloon.findChild<QLabel*>(QStringLiteral("BalloonCaption")), nullptr);
    EXPECT_EQ(balloon.windowTitle(), QCoreApplication::applicationName());
    EXPECT_GE(balloon.minimumWidth(), 300);
    EXPECT_EQ(TBalloonDialog::BalloonColor(), QColor(209, 240, 255));
    auto* icon = balloon.findChild<QLabel*>(QStringLiteral("BalloonIcon"));
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->pixmap().isNull());
    // Every kind has a picture of its own.
    QList<QImage> pictures;
    for (core::MsgKind kind : {core::MsgKind::Warning, core::MsgKind::Error, core::MsgKind::Information,
                               core::MsgKind::Confirmation}) {
        TBalloonDialog b(core::MessageRequest{QStringLiteral("t"), kind, core::mbOK});
        pictures << b.findChild<QLabel*>(QStringLiteral("BalloonIcon"))->pixmap().toImage();
    }
    // Compares each pair once. Starting j at i + 1 keeps a picture from being compared with
    // itself.
    for (int i = 0; i < pictures.size(); ++i)
        for (int j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i << "," << j;
    // The balloon is painted in its colour.
    balloon.resize(320, 120);
    // Grabbing renders the widget without showing it. The sample is taken 4 pixels from the right
    // edge at half height, away from the icon and the text.
    const QImage shot = balloon.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 4, shot.height() / 2)), QColor(209, 240, 255));
}

// The input box is separate from the caller's value, and FinishQuery copies it over on OK alone.
// Both halves type the same new text and differ in how the dialog ends.
TEST(Balloon, QueryCancelLeavesValueOkStoresIt)
{
    {
        TBalloonDialog query(QStringLiteral("Назва"), QStringLiteral("Введіть назву:"), QStringLiteral("Стара"));
        EXPECT_EQ(query.Caption(), QStringLiteral("Назва"));
        EXPECT_EQ(query.Text(), QStringLiteral("Введіть назву:"));
        EXPECT_EQ(query.Input()->text(), QStringLiteral("Стара"));
        EXPECT_GE(query.minimumWidth(), 300);
        query.show();
        QApplication::processEvents();
        query.Input()->setText(QStringLiteral("Нова"));
        query.PressEscape();
        // The caller's variable starts from the old name, so a wrongly copied input would show up
        // at once.
        QString value = QStringLiteral("Стара");
        EXPECT_FALSE(query.FinishQuery(query.result(), value));
        EXPECT_EQ(value, QStringLiteral("Стара"));
    }
    {
        TBalloonDialog query(QStringLiteral("Назва"), QStringLiteral("Введіть назву:"), QStringLiteral("Стара"));
        query.show();
        QApplication::processEvents();
        // In a query the input box has the focus and not a button, so the user can type straight
        // away and confirm with Enter.
        EXPECT_EQ(query.focusWidget(), query.Input());
        query.Input()->setText(QStringLiteral("Нова"));
        query.PressEnter();
        EXPECT_EQ(query.result(), core::mrOk);
        QString value = QStringLiteral("Стара");
        EXPECT_TRUE(query.FinishQuery(query.result(), value));
        EXPECT_EQ(value, QStringLiteral("Нова"));
    }
}

// Messages of any length: the whole text (at once, or scrolling inside the balloon where the
// screen is too small), the buttons always below it and inside the balloon, never wider or
// taller than the screen, in the program's own font.
TEST(Balloon, LongMessagesFitTheScreenWithTheirButtonsClear)
{
    // Long enough to wrap within the balloon, so the height needed exceeds one row for each line
    // of the message.
    const QString line = QStringLiteral("Рядок повідомлення, довгий настільки, що в балоні він переноситься на кілька "
                                        "рядків тексту; ");
    QStringList six, thirty;
    for (int i = 0; i < 6; ++i) six << line + QString::number(i + 1);
    for (int i = 0; i < 30; ++i) thirty << line + QString::number(i + 1);
    // A text as the program might compose it: mixed languages, a long path without spaces to break
    // at, and \r\n between its parts.
    const QString restore =
        QStringLiteral("Базу 'DIR_URIV5' не відновлено з файлу '/home/buh/Документи/dir_uriv5/backup/DIR_URIV5_2026_12_"
                       "14.gbk':\r\nНе вдалось відновити базу з резервної копії: gbak: ERROR:Unexpected end of file "
                       "on backup file; gbak: ERROR:action cancelled by user; gbak:Exiting before completion due to "
                       "errors.\r\nОстанній крок: gbak:restoring table ALLDOCS");
    // scrolls tells whether the text is expected to outgrow the screen. Of these cases just the
    // thirty long lines do, and they come with the widest set of buttons.
    struct Case {
        const char* name;
        QString text;
        core::MsgButtons buttons;
        bool scrolls;
    };
    const Case cases[] = {
        {"six long lines", six.join(QStringLiteral("\r\n")), core::mbOKOnly, false},
        {"thirty long lines", thirty.join(QStringLiteral("\r\n")), core::mbYesNoCancel, true},
        {"a word of 600 letters", QString(600, QChar(u'Ж')), core::mbOKOnly, false},
        {"a failed restore", restore, core::mbOKOnly, false},
        {"a short question", QStringLiteral("Записати?"), core::mbYesNo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool scrolled = false;
        // The helper returns a description of what doesn't fit and an empty string when all is
        // well, so a failure prints its reason. The picture's name comes from the case: "six long
        // lines" gives messages/six_long_lines.png.
        EXPECT_EQ(testsupport::ShownMessageFitFault(c.text, c.buttons, &scrolled,
                                                    QStringLiteral("messages/%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'_'))),
                  QString());
        // Scrolling is checked in both directions: a text that would fit must not scroll either.
        EXPECT_EQ(scrolled, c.scrolls);
    }
    // The long word is broken inside the balloon, not cut; Text() is still the word itself.
    TBalloonDialog word(core::MessageRequest{QString(600, QChar(u'Ж')), core::MsgKind::Error, core::mbOK});
    word.show();
    QApplication::processEvents();
    EXPECT_EQ(word.Text(), QString(600, QChar(u'Ж')));
    // The word has no place to break at, so a document higher than three text lines proves that it
    // was broken inside the balloon.
    EXPECT_GT(word.TextView()->document()->documentLayout()->documentSize().height(),
              3 * word.TextView()->fontMetrics().lineSpacing());
    EXPECT_LE(word.width(), word.screen()->availableGeometry().width());
    EXPECT_EQ(word.TextView()->font().family(), QApplication::font().family());
    // A query with a long prompt keeps its input box and buttons too.
    TBalloonDialog query(QStringLiteral("Пошук"), thirty.join(QStringLiteral("\n")), QStringLiteral("x"));
    query.show();
    QApplication::processEvents();
    EXPECT_EQ(testsupport::BalloonFitFault(query), QString());
    // Both rectangles are mapped into the balloon's coordinates first, as the widgets' own
    // positions count from their parents.
    const QRect input(query.Input()->mapTo(&query, QPoint(0, 0)), query.Input()->size());
    EXPECT_TRUE(query.rect().contains(input));
    EXPECT_FALSE(input.intersects(QRect(query.TextView()->mapTo(&query, QPoint(0, 0)), query.TextView()->size())));
}

// The main form and the data module without a real user. Questions go to a replaceable answerer
// and are collected in shown, so no balloon waits for a click. A test that needs another answer
// installs its own answerer, and TearDown removes them.
struct TD2Fixture : ::testing::Test {
    std::unique_ptr<TVEDMainForm> form;
    std::unique_ptr<TD2> d2;
    QList<core::MessageRequest> shown;

    void SetUp() override
    {
        // The form comes first: the module hands its icons to the main window and hooks into it,
        // and on its way out clears those hooks.
        form = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        // Records the request and answers with the button that would have had the focus, as if the
        // user had just pressed Enter. Yes/No/Cancel with Yes as default gives mrYes.
        core::setMessageAnswerer([this](const core::MessageRequest& r) {
            shown << r;
            return core::resultOf(core::focusedButton(r.buttons, r.defaultButton));
        });
    }
    void TearDown() override
    {
        // The answerers are global and the one above holds a pointer to this fixture, so they are
        // dropped before it goes.
        core::setMessageAnswerer({});
        core::setQueryAnswerer({});
        // The module is destroyed while the form still stands, because it reaches into the form to
        // unhook itself.
        d2.reset();
        form.reset();
        // The program folder is global too; a test's temporary folder must not carry over to the
        // next test.
        core::setProgramFolder(QString());
    }
};

TEST_F(TD2Fixture, RegistersItselfAndRoutesThroughTheMessageService)
{
    // Creating the module is enough to register it, both as D2 and as the presenter of messages.
    EXPECT_EQ(D2, d2.get());
    EXPECT_EQ(core::messagePresenter(), d2.get());
    EXPECT_EQ(d2->AssistMessageDlg(QStringLiteral("Зберегти?"), core::MsgKind::Confirmation, core::mbYesNoCancel),
              core::mrYes);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Зберегти?"));
    EXPECT_EQ(shown[0].buttons, core::mbYesNoCancel);

    // Builds its answer from the caption, so the result shows two things: the caption arrived, and
    // the value passed back through the reference.
    core::setQueryAnswerer([](const QString& caption, const QString&, QString& value) {
        value = caption + QStringLiteral("!");
        return true;
    });
    QString value = QStringLiteral("a");
    EXPECT_TRUE(d2->AssistQueryDlg(QStringLiteral("b"), QStringLiteral("c"), value));
    EXPECT_EQ(value, QStringLiteral("b!"));

    // Destroyed early, with the form still alive, to see the global pointers and the form's hook
    // cleared. The reset in TearDown then finds nothing to do.
    d2.reset();
    EXPECT_EQ(D2, nullptr);
    EXPECT_EQ(core::messagePresenter(), nullptr);
    EXPECT_FALSE(form->SharedModule().mailBusy) << "hooks into a gone module are cleared";
}

TEST_F(TD2Fixture, MenuIcons)
{
    // Stops the test on a wrong count, as the fixed indexes below would read past the end of a
    // shorter list.
    ASSERT_EQ(d2->IL.size(), 30);
    QList<QImage> images;
    for (const QIcon& icon : d2->IL) {
        ASSERT_FALSE(icon.isNull());
        // Icons are compared as 16 by 16 images, since two QIcon objects can't be compared by what
        // they show.
        images << icon.pixmap(16, 16).toImage();
    }
    // Resources are numbered from 1 and the list from 0, so entry 7 is resource 8.
    EXPECT_EQ(images[7], QIcon(TD2::MenuIconResource(8)).pixmap(16, 16).toImage());
    // Each of the 435 pairs is compared, so a picture used twice is reported with both its
    // numbers, counted from 1.
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j)
            EXPECT_NE(images[i], images[j]) << "icons " << i + 1 << " and " << j + 1 << " look the same";
    // Handed to the main window: actions show the icon of their index.
    EXPECT_EQ(form->Action("CloseAllWindowAction")->icon().pixmap(16, 16).toImage(), images[28]);
    EXPECT_EQ(form->Action("HelpAction")->icon().pixmap(16, 16).toImage(), images[11]);
}

// The count behaves as if each match were cut out and the rest searched again. In "aabb" removing
// the inner "ab" leaves another "ab", which makes 2. "aaaa" holds "aa" twice and not three times,
// as matches don't overlap. An empty part counts 0, and letter case matters: "стенд" is not
// "Стенд".
TEST(TD2Utilities, CountOccurrences)
{
    struct Case {
        const char* text;
        const char* part;
        int count;
    } cases[] = {
        {"abab", "ab", 2}, {"aabb", "ab", 2}, {"xyz", "ab", 0}, {"", "ab", 0}, {"abc", "", 0},
        {"aaaa", "aa", 2}, {"Стенд, стенд, Стенд", "Стенд", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TD2::CountOccurrences(QString::fromUtf8(c.text), QString::fromUtf8(c.part)), c.count)
            << c.text << " / " << c.part;
}

TEST(TD2Utilities, CadObjectKinds)
{
    // The list starts with an old entry to show that filling replaces the contents and doesn't add
    // to them.
    QStringList names{QStringLiteral("old")}, codes;
    TD2::FillCadObjectKindNames(names);
    TD2::FillCadObjectKindCodes(codes);
    // Names and codes match by position: Стенд is 1 and Острів is 2. A kind added to one list
    // needs its partner at the same place in the other.
    EXPECT_EQ(names, (QStringList{"Стенд", "Острів"}));
    EXPECT_EQ(codes, (QStringList{"1", "2"}));
}

TEST(TD2Utilities, DrawNameValueItemDrawsOnlyTheName)
{
    QListWidget list;
    list.addItems({QStringLiteral("Високий=1"), QStringLiteral("Низький=2")});
    const QRect rect(0, 0, 160, 20);
    // Draws on a black image, so a spot the code under test leaves unpainted differs from the
    // expected picture.
    auto paint = [&](auto&& draw) {
        QImage image(rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setFont(list.font());
        draw(p);
        return image;
    };
    const QPalette pal = list.palette();
    const QImage drawn = paint([&](QPainter& p) { TD2::DrawNameValueItem(&p, &list, 0, rect, false); });
    // The expected picture, drawn step by step: the ground over the whole rectangle, then the text
    // 2 pixels from the left. The text box is far wider than the item, so a long name is cut by
    // the image's edge and doesn't wrap.
    auto byHand = [&](const QString& text, const QColor& ground, const QColor& pen) {
        return paint([&](QPainter& p) {
            p.fillRect(rect, ground);
            p.setPen(pen);
            p.drawText(QRect(2, 0, 1996, 20), Qt::AlignLeft | Qt::AlignTop, text);
        });
    };
    EXPECT_EQ(drawn, byHand(QStringLiteral("Високий"), pal.base().color(), pal.text().color()));
    // Makes sure the comparison can tell the two apart: a picture with "=1" in it must come out
    // different.
    EXPECT_NE(drawn, byHand(QStringLiteral("Високий=1"), pal.base().color(), pal.text().color()));
    // A selected item on the selection colours.
    const QImage selected = paint([&](QPainter& p) { TD2::DrawNameValueItem(&p, &list, 1, rect, true); });
    EXPECT_EQ(selected,
              byHand(QStringLiteral("Низький"), pal.highlight().color(), pal.highlightedText().color()));

    // The delegate paints list items the same way.
    TNameValueItemDelegate delegate;
    // The delegate learns its place, colours and state from the option. Without State_Selected it
    // must paint the plain colours, like the first picture.
    QStyleOptionViewItem option;
    option.rect = rect;
    option.palette = pal;
    option.state = QStyle::State_Enabled;
    const QImage delegated = paint([&](QPainter& p) { delegate.paint(&p, option, list.model()->index(0, 0)); });
    EXPECT_EQ(delegated, drawn);
}

TEST_F(TD2Fixture, HelpWithoutFile)
{
    QAction action;
    // An empty name means that no help file is set at all.
    core::setApplicationHelpFile(QString());
    d2->UpdateHelpAction(&action);
    EXPECT_FALSE(action.isEnabled());
    d2->ShowHelpTopic(QStringLiteral("TListSchetForm"));
    // Asking for a topic without a help file must tell the user, and do so once.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Довідка по темі не знайдена !"));
    EXPECT_EQ(shown[0].kind, core::MsgKind::Error);
    EXPECT_EQ(shown[0].buttons, core::mbOK);

    // A help file that is named but missing: help is disabled and its tip says why.
    action.setToolTip(QStringLiteral("Довідка по рахунках"));
    core::setApplicationHelpFile(QStringLiteral("/nonexistent/dir_uriv5.chm"));
    d2->UpdateHelpAction(&action);
    EXPECT_FALSE(action.isEnabled());
    // The tip names the file without its folder.
    EXPECT_EQ(action.toolTip(), QStringLiteral("Довідка недоступна: файл довідки «dir_uriv5.chm» не встановлено."));
    d2->ShowHelpTopic(QStringLiteral("TListSchetForm"));
    EXPECT_EQ(shown.size(), 2);
    // Once the file is there, the action is enabled with its own tip again.
    testsupport::TempDir dir;
    // An empty file will do: enabling the action depends on the file being there and not on what
    // it holds. The temporary QFile closes it at the end of the statement.
    QFile(dir.filePath(QStringLiteral("dir_uriv5.chm"))).open(QIODevice::WriteOnly);
    core::setApplicationHelpFile(dir.filePath(QStringLiteral("dir_uriv5.chm")));
    d2->UpdateHelpAction(&action);
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(action.toolTip(), QStringLiteral("Довідка по рахунках"));
    // A message's help button follows the same rule.
    core::setApplicationHelpFile(QString());
    TBalloonDialog withHelp(core::MessageRequest{QStringLiteral("?"), core::MsgKind::Information, core::mbOK | core::mbHelp});
    // The button stays in the balloon but can't be pressed, so the message looks the same with and
    // without a help file.
    EXPECT_FALSE(withHelp.Button(core::mbHelp)->isEnabled());

    // The main window's help action follows the same rule.
    core::setApplicationHelpFile(QString());
    form->UpdateActions();
    EXPECT_FALSE(form->Action("HelpAction")->isEnabled());
}

TEST_F(TD2Fixture, TipOfTheDayContinuesWhereItStopped)
{
    testsupport::TempDir dir;
    core::setProgramFolder(dir.path());
    // A missing file means no dialog at all, so a caller has to be ready for a null pointer.
    EXPECT_EQ(d2->PrepareStartupTip(), nullptr) << "no tips file, no tip";

    QFile file(dir.filePath(QStringLiteral("tips.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The lines end with \r\n; the texts expected below have no \r, so it must be dropped on
    // reading.
    for (int i = 0; i < 10; ++i) file.write(QStringLiteral("Порада %1\r\n").arg(i).toUtf8());
    file.close();

    // The dialog is handed over as a plain pointer and the caller owns it, hence the unique_ptr.
    std::unique_ptr<TTipDialog> tip(d2->PrepareStartupTip());
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->CurrentTip(), 0);
    EXPECT_EQ(tip->CurrentText(), QStringLiteral("Порада 0"));
    // Three steps from tip 0 lead to tip 3, and the next dialog has to open on that one: the
    // number kept is that of the tip last shown.
    for (int i = 0; i < 3; ++i) tip->findChild<QPushButton*>(QStringLiteral("TipNext"))->click();
    tip->accept();
    tip.reset(d2->PrepareStartupTip());
    EXPECT_EQ(tip->CurrentTip(), 3);
    EXPECT_EQ(tip->CurrentText(), QStringLiteral("Порада 3"));
    tip->PreviousTip();
    tip->PreviousTip();
    tip->PreviousTip();
    tip->PreviousTip();
    // Four steps back from 3 go 2, 1, 0 and then to the last of the ten, 9.
    EXPECT_EQ(tip->CurrentTip(), 9) << "moving back from the first goes round";

    // Once the profile keeps the number, it is read and written there.
    int stored = 5;
    // From here on the number comes from and goes to the two hooks. They refer to a local
    // variable, so they hold good for this test's body.
    d2->LoadTipNumber = [&] { return stored; };
    d2->StoreTipNumber = [&](int n) { stored = n; };
    tip.reset(d2->PrepareStartupTip());
    EXPECT_EQ(tip->CurrentTip(), 5);
    tip->NextTip();
    // Stored on the step itself, 5 to 6, without waiting for the dialog to be closed.
    EXPECT_EQ(stored, 6);
    // A number beyond the file (a shorter tips file) starts at the first tip.
    stored = 42;
    tip.reset(d2->PrepareStartupTip());
    EXPECT_EQ(tip->CurrentTip(), 0);
}

TEST_F(TD2Fixture, TipOfTheDayFromTheMenuKeepsItsNumberInTheProfile)
{
    testsupport::TempDir dir;
    core::setProgramFolder(dir.path());
    QFile file(dir.filePath(QStringLiteral("tips.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 10; ++i) file.write(QStringLiteral("Порада %1\n").arg(i).toUtf8());
    file.close();

    // The profile row as the profile file keeps it; the session reads its settings from it.
    data::MemDataSet profile;
    profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                          {QStringLiteral("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
    profile.createDataSet();
    profile.append();
    profile.setValue(QStringLiteral("Ini"), QStringLiteral("[Останні значення]\nОстанній: поради номер=6\n"));
    profile.post();
    TD1 session;
    // D1 points at a local session here, so it has to be cleared before the test returns.
    D1 = &session;
    session.SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
    // Reads the number from the row itself and not from the session's copy, so it shows what was
    // really saved. A missing entry gives -1.
    const auto storedNumber = [&] {
        MemIniFile text;
        text.SetText(profile.asString(QStringLiteral("Ini")));
        return text.ReadInteger(QStringLiteral("Останні значення"), QStringLiteral("Останній: поради номер"), -1);
    };

    // The main window's "Порада дня": the tip stored in the profile first, two steps on.
    form->UpdateActions();
    QAction* action = form->Action("TipHelpAction");
    ASSERT_TRUE(action && action->isEnabled());
    QString firstShown;
    // Queued before the trigger, because the modal dialog holds up the code after it until it
    // closes. The timer fires inside the dialog's own event loop and plays the user there.
    QTimer::singleShot(0, [&] {
        auto* tip = qobject_cast<TTipDialog*>(QApplication::activeModalWidget());
        // If no tip dialog came up, firstShown stays empty and the check after the trigger fails.
        if (!tip) return;
        firstShown = tip->CurrentText();
        tip->findChild<QPushButton*>(QStringLiteral("TipNext"))->click();
        tip->findChild<QPushButton*>(QStringLiteral("TipNext"))->click();
        // Closing is part of the script: without it the dialog would stay open and trigger() would
        // not return.
        tip->findChild<QPushButton*>(QStringLiteral("TipClose"))->click();
    });
    action->trigger();
    EXPECT_EQ(firstShown, QStringLiteral("Порада 6"));
    session.ProfileIni()->UpdateFile(); // as the end of the session does
    // Opened at 6 and moved on twice: 8.
    EXPECT_EQ(storedNumber(), 8);

    // The next session over the same profile row goes on from there.
    session.FreeProfileIni();
    session.SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
    std::unique_ptr<TTipDialog> tip(d2->PrepareStartupTip());
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->CurrentTip(), 8);
    // The dialog goes before the settings it was opened with.
    tip.reset();
    session.FreeProfileIni();
    D1 = nullptr;
}

// The tips come with the program: "Порада дня" is there from the first start and shows the
// first of the delivered tips, one tip a line, each a sentence of its own.
TEST_F(TD2Fixture, TheDeliveredTipsShowFromTheMenu)
{
    core::setProgramFolder(QStringLiteral(VEDARII_PROGRAM_DIR));
    // The name is joined on without a slash, so programFolder() has to end with a separator.
    QFile file(core::programFolder() + QStringLiteral("tips.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    // Split at \n alone: a stray \r would stay at the end of its line, where the loop below
    // reports it.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 10);
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(u'\r')) << line.toStdString();
        EXPECT_TRUE(line.endsWith(u'.') || line.endsWith(u'!')) << line.toStdString();
        EXPECT_EQ(line, line.trimmed()) << line.toStdString();
    }
    // A fixed 0 and a store that does nothing keep the start at the first tip, whatever the
    // profile or an earlier run may hold.
    d2->LoadTipNumber = [] { return 0; };
    d2->StoreTipNumber = [](int) {};
    form->UpdateActions();
    QAction* action = form->Action("TipHelpAction");
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(action->toolTip(), QStringLiteral("Показати пораду дня"));
    QString first, second, title;
    // Gathers the tips that don't fit, so one run names all of them and not just the first.
    QStringList cut;
    QTimer::singleShot(0, [&] {
        auto* tip = qobject_cast<TTipDialog*>(QApplication::activeModalWidget());
        if (!tip) return;
        title = tip->windowTitle();
        first = tip->CurrentText();
        tip->findChild<QPushButton*>(QStringLiteral("TipNext"))->click();
        second = tip->CurrentText();
        // Every tip is shown whole.
        auto* text = tip->findChild<QLabel*>(QStringLiteral("TipText"));
        // Shows each tip in turn and lets the layout settle. A text is cut when the height it
        // needs at the label's present width is more than the label has. The loop runs after the
        // first and second tips were noted, as it changes the tip shown.
        for (int i = 0; i < lines.size(); ++i) {
            tip->ShowTip(i);
            QApplication::processEvents();
            if (text->heightForWidth(text->width()) > text->height()) cut << text->text();
        }
        tip->findChild<QPushButton*>(QStringLiteral("TipClose"))->click();
    });
    action->trigger();
    EXPECT_EQ(title, QStringLiteral("Порада дня"));
    EXPECT_EQ(first, lines[0]);
    EXPECT_EQ(second, lines[1]);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
}

TEST_F(TD2Fixture, HintAtControlGoesAwayAfterASecond)
{
    QWidget host;
    host.resize(300, 200);
    // Owned by the host widget, which deletes it.
    auto* edit = new QLineEdit(&host);
    edit->setGeometry(50, 40, 100, 30);
    host.show();
    QApplication::processEvents();
    d2->ShowHintAtControl(edit, QStringLiteral("Заповніть поле"));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Заповніть поле"));
    // Longer than the hint's second, with room for a slow machine. Events must run meanwhile, as a
    // timer takes the hint away.
    td2TestWait(1500);
    EXPECT_FALSE(QToolTip::isVisible());
}

namespace {
// A mailing thread: works until asked to stop, calling into the main thread meanwhile.
class Td2TestMailThread : public QThread {
public:
    // Raised by the lambdas, which run in the thread of mainThreadObject, and read by the test;
    // atomic so that it may be used from both sides.
    std::atomic<int> calls{0};
    // Must be set before start(), as run() uses it at once. The thread this object lives in is the
    // one that carries out the calls.
    QObject* mainThreadObject = nullptr;
    void run() override
    {
        while (!isInterruptionRequested()) {
            // A blocking queued call stops this thread until the main thread handles its events.
            // Were the main thread to wait for the end without handling them, both would stand
            // still for good.
            QMetaObject::invokeMethod(mainThreadObject, [this] { ++calls; }, Qt::BlockingQueuedConnection);
            msleep(5);
        }
        // One more synchronised call while the main thread is waiting for the end.
        QMetaObject::invokeMethod(mainThreadObject, [this] { ++calls; }, Qt::BlockingQueuedConnection);
    }
};
} // namespace

TEST_F(TD2Fixture, ClosingDuringMailingStopsAndWaitsForTheThread)
{
    QObject target;
    Td2TestMailThread thread;
    // The target is created in the test's own thread, so the thread's calls land there and need
    // its event loop.
    thread.mainThreadObject = &target;
    d2->SetMailThread(&thread);
    // The module is told of the thread and marked as busy before the start, so closing finds a
    // mailing under way and asks about it.
    d2->SetMailBusy(true);
    thread.start();
    form->show();

    core::setMessageAnswerer([this](const core::MessageRequest& r) {
        shown << r;
        return int(core::mrNo);
    });
    // The user's No has to stop the closing itself, not just leave the thread alone.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(thread.isRunning()) << "No: the mailing goes on";
    EXPECT_TRUE(d2->MailBusy());

    core::setMessageAnswerer([this](const core::MessageRequest& r) {
        shown << r;
        return int(core::mrYes);
    });
    EXPECT_TRUE(form->close());
    // The thread is a local variable, and a QThread must not be destroyed while it runs, so the
    // wait inside close() is also what lets this test end properly.
    EXPECT_TRUE(thread.isFinished()) << "Yes: closing waits for the thread";
    EXPECT_FALSE(d2->MailBusy());
    // One question for each attempt to close. The thread's last call, made while the main thread
    // waits, must not bring up another.
    EXPECT_EQ(shown.size(), 2);
    // Shows that the main thread did serve the thread's calls, so the wait was tried against a
    // thread that really calls back.
    EXPECT_GT(thread.calls.load(), 0);
}
