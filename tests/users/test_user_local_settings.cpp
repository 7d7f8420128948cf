// The user's and the computer's settings dialogs over a real database, the registry store
// and a profile: what each page stores, what it refuses, and what reaches windows opened
// afterwards.
#include "OptionsFixture.h"

#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Rights.h"
#include "core/settings/Scrambler.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/purchase/vypiska/ListVypiskaForm.h"
#include "framework/files/FileStore.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/office/TKExcel.h"
#include "platform/office/TKWord.h"
#include "platform/settings/CommonFolders.h"
#include "platform/settings/RegistryStore.h"
#include "support/LocaleScope.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"
#include "users/settings/ColorBox.h"
#include "users/settings/OptionsForm.h"
#include "users/settings/OptionsLocalForm.h"
#include "users/settings/OptionsUserForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <functional>
#include <unistd.h>

using testsupport::OptionsTest;

namespace {

// A settings window in an MDI area as the main window holds it.
struct MdiSettings {
    // The area owns the sub-window, and the sub-window owns the form. Callers therefore pass a
    // released pointer, and both go with this object if they were not closed before.
    QMdiArea area;
    QMdiSubWindow* sub = nullptr;
    QWidget* form = nullptr;
    explicit MdiSettings(QWidget* made) : form(made)
    {
        sub = area.addSubWindow(made);
        area.resize(900, 700);
        area.show();
        sub->show();
        // A widget gets the keyboard focus only in the active window, and close() relies on focus
        // for Esc. The events are processed so that showing and activation have taken effect
        // before the test goes on.
        QApplication::setActiveWindow(&area);
        QCoreApplication::processEvents();
    }
    // The list of sub-windows is asked first, because closing may delete the form: with an empty
    // list the form pointer is not touched.
    bool open() const { return !area.subWindowList().isEmpty() && form->isVisible(); }
    // Esc in a field, or the window's own close button.
    void close(bool byEscape, QWidget* field)
    {
        // The field is used for Esc alone, so it may be null when the window is closed by its
        // button.
        if (byEscape) {
            field->setFocus();
            testsupport::pressKey(field, Qt::Key_Escape);
        } else {
            sub->close();
        }
        // Runs what the closing posted, so that the caller sees the settled state.
        QCoreApplication::processEvents();
    }
};

// The user's and the computer's windows ask the same question, and the tests of both compare with
// this text.
const QString kSettingsCloseQuestion = QStringLiteral("Були внесені зміни !\n\rЗаписати?");

// Opens the user's window on stored settings and reads the stored rows back past the form, so that
// what a page shows and what it wrote are checked separately.
class UserSettingsTest : public OptionsTest {
protected:
    std::unique_ptr<TOptionsUserForm> openUser(int user = 7)
    {
        auto form = std::make_unique<TOptionsUserForm>();
        core::SettingsList list;
        // The read transaction is committed before the settings are loaded, so that the form is
        // filled with what an earlier save in the same test wrote.
        td1->ReadTransaction().commitRetaining();
        td1->LoadSettings(1, 101, list, user);
        form->OpenOptions(QStringLiteral("Настройки (користувач): 1"), QStringLiteral("Настройки (користувач)"), list);
        return form;
    }
    // The user store's row of a setting: integer, date, string ("" for null).
    QStringList userRow(int user, const QString& name)
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT INI_SECTION, INI_VAL_INTEGER, INI_VAL_DDATE, INI_VAL_STRING FROM INI_TBL "
                                 "WHERE INI_PERIOD_ID=0 AND INI_NAME=:N"));
        // The rows of users lie in period 0 under a name made of the user's key, ">" and the
        // setting's name. User 7 and "e-mail: ..." give "7>e-mail: ...", which is also why the
        // tests count one user's rows by the prefix "7>".
        q->setParam(QStringLiteral("N"), QString::number(user) + u'>' + name);
        q->open();
        QStringList row;
        // Without a row the list is empty, and value(n) on it gives an empty string. Callers can
        // thus compare a missing row and a null column in the same way.
        if (q->eof()) return row;
        // The section comes first, so callers find the integer at index 1, the date at 2 and the
        // string at 3.
        for (int i = 0; i < 4; ++i)
            row << (q->field(i).isNull() ? QString()
                    : i == 2             ? q->field(i).asDateTime().date().toString(QStringLiteral("dd.MM.yyyy"))
                                         : q->field(i).asString());
        return row;
    }
    void addUser(int key, const QString& name)
    {
        insert(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN")},
               {key, name, 0});
    }
};

TEST_F(UserSettingsTest, ColoursSavedUntouchedStoreTheSixteenValuesLoaded)
{
    auto form = openUser();
    // Saved just as loaded: the page has to write its colours even though none was changed.
    form->findChild<QPushButton*>(QStringLiteral("SaveColorBtn"))->click();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
    const struct {
        const char* name;
        // The number expected in the integer column. Negative values occur and have to come back
        // with their sign, not cut down to a plain colour.
        int value;
    } colours[] = {
        {"Інтерфейс: фон-колір таблиць", -16777211},           {"Інтерфейс: текст-колір таблиць", -16777208},
        {"Інтерфейс: фон-колір таблиць multiline", 16773329},  {"Інтерфейс: текст-колір таблиць multiline", -16777208},
        {"Інтерфейс: фон-колір результату пошуку", 15780518},  {"Інтерфейс: текст-колір результату пошуку", -16777208},
        {"Інтерфейс: фон-колір фільтру тип", 16448250},        {"Інтерфейс: текст-колір фільтру тип", -16777208},
        {"Інтерфейс: фон-колір фільтру група", -16777211},     {"Інтерфейс: текст-колір фільтру група", -16777208},
        {"Інтерфейс: фон-колір головне меню", 16773329},       {"Інтерфейс: текст-колір головне меню", -16777208},
        {"Інтерфейс: фон-колір меню підлеглих", 16775154},     {"Інтерфейс: текст-колір меню підлеглих", -16777208},
        {"Інтерфейс: фон-колір реквізитів НФ", -16777201},     {"Інтерфейс: текст-колір реквізитів НФ", -16777187},
    };
    for (const auto& c : colours)
        EXPECT_EQ(userRow(7, QString::fromUtf8(c.name)),
                  (QStringList{QStringLiteral("Користувач: інтерфейс"), QString::number(c.value), QString(), QString()}))
            << c.name;
    // The exact count shows that the button of the colour page wrote the colours and no setting of
    // another page. The ">" in the prefix keeps out users such as 70.
    EXPECT_EQ(count(QStringLiteral("INI_TBL"), QStringLiteral("INI_PERIOD_ID=0 AND INI_NAME STARTING WITH '7>'")), 16);
}

TEST_F(UserSettingsTest, ColourChosenInTheDialogIsStoredAsBgrAndDefaultsComeBack)
{
    auto form = openUser();
    TColorBox* box = form->ColorBox(QStringLiteral("Інтерфейс: фон-колір таблиць"));
    ASSERT_NE(box, nullptr);
    // The runner stands in for the modal loop: it picks the colour in the dialog and accepts. Any
    // other dialog is rejected, so that an unexpected one cannot hang the test.
    core::setModalRunner([](QDialog& dialog) {
        auto* colours = dynamic_cast<QColorDialog*>(&dialog);
        if (!colours) return int(QDialog::Rejected);
        colours->setCurrentColor(QColor(0x12, 0x34, 0x56));
        colours->accept();
        return int(QDialog::Accepted);
    });
    box->ChooseColor();
    // The stored number has blue in the high byte and red in the low one: red 0x12, green 0x34 and
    // blue 0x56 give 0x563412, not 0x123456.
    EXPECT_EQ(box->Value(), 0x563412);
    form->findChild<QPushButton*>(QStringLiteral("SaveColorBtn"))->click();
    EXPECT_EQ(userRow(7, QStringLiteral("Інтерфейс: фон-колір таблиць")).value(1), QString::number(0x563412));
    // Restoring the defaults changes the boxes, and the row checked below still holds the colour
    // saved before.
    form->findChild<QPushButton*>(QStringLiteral("StandardColorsBtn"))->click();
    EXPECT_EQ(box->Value(), -16777211);
    // Nothing is written until "Записати".
    EXPECT_EQ(userRow(7, QStringLiteral("Інтерфейс: фон-колір таблиць")).value(1), QString::number(0x563412));
}

// A list opened after the save shows the colour; a list already open keeps its own.
TEST_F(UserSettingsTest, SavedGridColourReachesListsOpenedAfterwards)
{
    // The lists need a data set with a column but no rows, since only the palette of the grid is
    // compared. It is declared before the host widgets and so outlives the panels that use it.
    data::MemDataSet rows;
    rows.setFieldDefs({{QStringLiteral("N"), data::FieldKind::Integer}});
    rows.createDataSet();
    // Loads the settings anew for each list, as opening a window does, and returns the background
    // colour its grid received.
    const auto openList = [&](QWidget& host) {
        core::SettingsList list;
        td1->ReadTransaction().commitRetaining();
        td1->LoadSettings(1, 101, list, 7);
        static QList<core::SettingsList> kept;
        kept << list;
        // The host is the parent and destroys the panel with itself.
        auto* panel = new TDocListGridForm(&host);
        panel->SetupListGrid(&host, {}, {}, {}, nullptr, &rows, nullptr, nullptr, QStringLiteral("ROWS"), QString(),
                             QString(), false, QString(), false, &kept.last());
        return panel->Grid()->palette().color(QPalette::Base);
    };
    QWidget before;
    // Opened before the save, this list provides the colour that must still be there at the end.
    const QColor old = openList(before);
    auto form = openUser();
    // With red in the low byte, 0x0000FF is pure red, which the list opened afterwards shows as
    // QColor(255, 0, 0).
    form->ColorBox(QStringLiteral("Інтерфейс: фон-колір таблиць"))->SetValue(0x0000FF);
    form->findChild<QPushButton*>(QStringLiteral("SaveColorBtn"))->click();
    QWidget after;
    EXPECT_EQ(openList(after), QColor(255, 0, 0));
    EXPECT_EQ(before.findChild<TDocListGridForm*>()->Grid()->palette().color(QPalette::Base), old);
}

TEST_F(UserSettingsTest, SignatureLinesAndTwoUsersKeepTheirOwnRows)
{
    addUser(8, QStringLiteral("Петро"));
    {
        // Each form lives in its own block, so the window of one user is gone before that of the
        // next is opened.
        auto form = openUser(7);
        form->findChild<QLineEdit*>(QStringLiteral("SubjectEdit"))->setText(QStringLiteral("Рахунок"));
        form->findChild<QPlainTextEdit*>(QStringLiteral("SignatureMemo"))
            ->setPlainText(QStringLiteral("З повагою,\nОксана\nтел. 123"));
        form->findChild<QPushButton*>(QStringLiteral("SaveEmailBtn"))->click();
    }
    {
        auto form = openUser(8);
        form->findChild<QPlainTextEdit*>(QStringLiteral("SignatureMemo"))->setPlainText(QStringLiteral("Петро"));
        form->findChild<QPushButton*>(QStringLiteral("SaveEmailBtn"))->click();
    }
    // The text is stored on one line, with "///" in place of each line break and an underscore at
    // either end: three lines become "_З повагою,///Оксана///тел. 123_". The section is filled,
    // and the integer and the date stay null.
    EXPECT_EQ(userRow(7, QStringLiteral("e-mail: підпис email за умовчанням")),
              (QStringList{QStringLiteral("Користувач: e-mail"), QString(), QString(),
                           QStringLiteral("_З повагою,///Оксана///тел. 123_")}));
    EXPECT_EQ(userRow(8, QStringLiteral("e-mail: підпис email за умовчанням")).value(3), QStringLiteral("_Петро_"));
    // The subject of user 8 was left empty but is written with the rest of the page. Nothing
    // between the two underscores gives "__", which differs from a row that does not exist.
    EXPECT_EQ(userRow(8, QStringLiteral("e-mail: тема email за умовчанням")).value(3), QStringLiteral("__"));
    auto again = openUser(7);
    // Loading takes the underscores off and turns "///" back into line breaks, and the rows of
    // user 8 have not replaced those of user 7.
    EXPECT_EQ(again->findChild<QPlainTextEdit*>(QStringLiteral("SignatureMemo"))->toPlainText(),
              QStringLiteral("З повагою,\nОксана\nтел. 123"));
    EXPECT_EQ(again->findChild<QLineEdit*>(QStringLiteral("SubjectEdit"))->text(), QStringLiteral("Рахунок"));
}

// A subject or a colour changed and not written is asked about on closing: Cancel keeps
// the window, No closes writing nothing, Yes writes the changed pages and closes; a page
// written with its button, or nothing changed, closes without a word.
TEST_F(UserSettingsTest, ClosingWithChangesAsksWhetherToWriteThem)
{
    const QString subjectKey = QStringLiteral("e-mail: тема email за умовчанням");
    const QString colourKey = QStringLiteral("Інтерфейс: фон-колір таблиць");
    const struct {
        const char* title;
        bool change;
        // Both pages are written with their own buttons before the window is closed, which should
        // leave nothing to ask about.
        bool saveFirst;
        bool byEscape;
        // Yes is given even where no question is expected: a question asked by mistake in the
        // unchanged case would then also show up as rows written.
        int answer;
        bool asked;
        // True for Cancel alone; the other cases end with the window gone.
        bool staysOpen;
        bool written;
    } cases[] = {
        {"unchanged", false, false, true, core::mrYes, false, false, false},
        {"written with its button", true, true, false, core::mrYes, false, false, true},
        {"Esc, Cancel", true, false, true, core::mrCancel, true, true, false},
        {"close button, No", true, false, false, core::mrNo, true, false, false},
        {"Esc, Yes", true, false, true, core::mrYes, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The cases share one database, so the user's rows are removed first; a subject written by
        // one case would otherwise be found by the next.
        td1->RunWrite([this] {
            td1->ExecSqlParams(QStringLiteral("DELETE FROM INI_TBL WHERE INI_PERIOD_ID=0 AND INI_NAME STARTING WITH '7>'"),
                               {}, {}, false);
        });
        // The form passes to the MDI area, so the raw pointers taken from it hold only while the
        // window is open.
        MdiSettings window(openUser().release());
        auto* form = static_cast<TOptionsUserForm*>(window.form);
        auto* subject = form->findChild<QLineEdit*>(QStringLiteral("SubjectEdit"));
        if (c.change) {
            // Changes lie on two pages, e-mail and colours, so that Yes has to write both and not
            // just the page in view.
            subject->setText(QStringLiteral("Документи від Альфи"));
            form->ColorBox(colourKey)->SetValue(0x563412);
        }
        if (c.saveFirst) {
            form->findChild<QPushButton*>(QStringLiteral("SaveEmailBtn"))->click();
            // Each button writes its own page, so both are clicked; with one left out the closing
            // would still have something to ask.
            form->findChild<QPushButton*>(QStringLiteral("SaveColorBtn"))->click();
        }
        // Cleared after any saving, so that the texts compared below come from the closing alone.
        messages->clear();
        messages->answer(c.answer);
        window.close(c.byEscape, subject);
        EXPECT_EQ(messages->texts(), c.asked ? QStringList{kSettingsCloseQuestion} : QStringList());
        EXPECT_EQ(window.open(), c.staysOpen);
        // Where nothing was written there is no row, and value() gives the empty string expected
        // here.
        EXPECT_EQ(userRow(7, subjectKey).value(3), c.written ? QStringLiteral("_Документи від Альфи_") : QString());
        EXPECT_EQ(userRow(7, colourKey).value(1), c.written ? QString::number(0x563412) : QString());
        // After Cancel the typed text is still in the field. The window is then closed with No, so
        // that it does not reach the next case open and with unsaved changes.
        if (c.staysOpen) {
            EXPECT_EQ(subject->text(), QStringLiteral("Документи від Альфи"));
            messages->answer(core::mrNo);
            window.close(true, subject);
            EXPECT_FALSE(window.open());
        }
    }
}

// A user's e-mail texts saved while his lists are open reach them (the next letter from the
// list is signed as saved); a list of another user keeps its own.
TEST_F(UserSettingsTest, EmailTextsSavedReachTheUsersListsAlreadyOpen)
{
    addUser(8, QStringLiteral("Петро"));
    const QString signatureKey = QStringLiteral("e-mail: підпис email за умовчанням");
    // Opens a real document list with the settings of the given user. The returned form is kept,
    // so that it is open while the settings window saves.
    const auto openList = [this](int user) {
        core::SettingsList list;
        td1->ReadTransaction().commitRetaining();
        td1->LoadSettings(1, 101, list, user);
        auto form = std::make_unique<purchase::TListVypiskaForm>();
        // Names and values are parallel lists: M_KEY_ID is 101 and V_DDATE is 01.01.2000.
        form->OpenList(QStringLiteral("Виписки: 1"), QStringLiteral("Виписки"),
                       {QStringLiteral("M_KEY_ID"), QStringLiteral("V_DDATE")},
                       {QStringLiteral("101"), QStringLiteral("01.01.2000")}, {}, {}, list);
        return form;
    };
    auto mine = openList(7);
    auto theirs = openList(8);
    // Remembered before the save, because the test needs no particular signature for user 8, only
    // an unchanged one.
    const QString theirsBefore = theirs->Settings().value(signatureKey);
    auto form = openUser(7);
    form->findChild<QLineEdit*>(QStringLiteral("SubjectEdit"))->setText(QStringLiteral("Рахунок"));
    form->findChild<QPlainTextEdit*>(QStringLiteral("SignatureMemo"))->setPlainText(QStringLiteral("З повагою,\nОксана"));
    form->findChild<QPushButton*>(QStringLiteral("SaveEmailBtn"))->click();
    // The open list holds the loaded form of the text: without the underscores of the stored row,
    // but with "///" still standing for the line break.
    EXPECT_EQ(mine->Settings().value(signatureKey), QStringLiteral("З повагою,///Оксана"));
    EXPECT_EQ(mine->Settings().value(QStringLiteral("e-mail: тема email за умовчанням")), QStringLiteral("Рахунок"));
    EXPECT_EQ(theirs->Settings().value(signatureKey), theirsBefore);
}

// The sample grids of the interface page are captioned in Ukrainian and show their texts
// whole, sums with their kopecks as the lists show them.
TEST_F(UserSettingsTest, TheSampleGridsShowUkrainianCaptionsTheirTextsWholeAndSumsAsTheListsDo)
{
    // The sums are formatted by the locale, so it is fixed before the form is made, and it is
    // declared first so that it also outlasts the form.
    testsupport::LocaleScope ukrainian(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    auto form = openUser();
    form->show();
    // Column widths are settled once the window has been shown and its events processed; measured
    // earlier they could be those of an unfinished layout.
    QApplication::processEvents();
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        auto* panel = form->findChild<TDocListGridForm*>(QStringLiteral("SamplePanel%1").arg(kind));
        ASSERT_TRUE(panel);
        QTableView* grid = panel->Grid();
        ASSERT_TRUE(grid);
        const QAbstractItemModel* model = grid->model();
        QStringList captions;
        for (int c = 0; c < model->columnCount(); ++c) captions << model->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(captions, (QStringList{QStringLiteral("Номер"), QStringLiteral("Дата"), QStringLiteral("Фірма"),
                                         QStringLiteral("Код"), QStringLiteral("Банк"), QStringLiteral("МФО"),
                                         QStringLiteral("Р/Р"), QStringLiteral("Сума")}));
        const QFontMetrics cells(grid->font());
        // Item views draw text with a margin on each side of the style's focus frame width plus
        // one pixel. With a frame margin of 2 the text needs 2 * (2 + 1) = 6 pixels more than its
        // own width.
        const int pad = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        // Asserted because the lists compared below have three entries each.
        ASSERT_EQ(model->rowCount(), 3);
        QStringList sums, dates;
        for (int r = 0; r < model->rowCount(); ++r) {
            // By the captions checked above, column 7 holds the sum and column 1 the date.
            sums << model->index(r, 7).data().toString();
            dates << model->index(r, 1).data().toString();
        }
        // Thousands apart by the locale's no-break space.
        EXPECT_EQ(sums, (QStringList{QStringLiteral("12\u00A0500,00"), QStringLiteral("860,50"),
                                     QStringLiteral("47\u00A0310,20")}));
        EXPECT_EQ(dates, (QStringList{QStringLiteral("01.03.2024"), QStringLiteral("04.03.2024"), QStringLiteral("05.03.2024")}));
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                const QString text = model->index(r, c).data().toString();
                // A column may be wider than its text but not narrower, or the text would be cut
                // short.
                EXPECT_GE(grid->horizontalHeader()->sectionSize(c), cells.horizontalAdvance(text) + pad)
                    << text.toStdString();
            }
    }
}

TEST_F(UserSettingsTest, InterfacePageRefusesADateThatIsNone)
{
    auto form = openUser();
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("StartDateEdit"))->text(), QString());
    form->findChild<QLineEdit*>(QStringLiteral("StartDateEdit"))->setText(QStringLiteral("31.02.2024"));
    // A valid change on the same page as the wrong date. As no row at all is found below, the date
    // is checked before anything of the page is written.
    form->findChild<QComboBox*>(QStringLiteral("GridKindCB"))->setCurrentIndex(0);
    messages->clear();
    form->findChild<QPushButton*>(QStringLiteral("SaveInterfaceBtn"))->click();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("'31.02.2024' не є вірною датою та часом")});
    EXPECT_EQ(count(QStringLiteral("INI_TBL"), QStringLiteral("INI_PERIOD_ID=0 AND INI_NAME STARTING WITH '7>'")), 0);

    // With the date corrected, the same button writes the page, including the grid kind chosen
    // before the refusal.
    form->findChild<QLineEdit*>(QStringLiteral("StartDateEdit"))->setText(QStringLiteral("01.02.2024"));
    form->findChild<QPushButton*>(QStringLiteral("SaveInterfaceBtn"))->click();
    EXPECT_EQ(userRow(7, QStringLiteral("Інтерфейс: початкова дата відображення")).value(2), QStringLiteral("01.02.2024"));
    EXPECT_EQ(userRow(7, QStringLiteral("Інтерфейс: тип таблиць")).value(1), QStringLiteral("0"));
    // The toolbar box was not touched here, but it is written together with the rest of its page.
    EXPECT_EQ(userRow(7, QStringLiteral("Інтерфейс: показувати toolbar")).value(1), QStringLiteral("-1"));
    // Emptied, the start date is the zero date again: no start date.
    form->findChild<QLineEdit*>(QStringLiteral("StartDateEdit"))->clear();
    form->findChild<QPushButton*>(QStringLiteral("SaveInterfaceBtn"))->click();
    EXPECT_EQ(userRow(7, QStringLiteral("Інтерфейс: початкова дата відображення")).value(2), QStringLiteral("30.12.1899"));
}

TEST_F(UserSettingsTest, MinimisingGoesToTheNotificationAreaOnlyWhereThereIsOne)
{
    {
        // The probe replaces the question to the desktop, so the test does not depend on where it
        // runs. It has to be set before the form is opened, because the check box is enabled or
        // disabled by then.
        TVEDMainForm::SetTrayProbe([] { return false; });
        auto form = openUser();
        auto* tray = form->findChild<QCheckBox*>(QStringLiteral("TrayCB"));
        EXPECT_FALSE(tray->isEnabled());
        EXPECT_TRUE(tray->toolTip().contains(QStringLiteral("не має області сповіщень")));
    }
    TVEDMainForm::SetTrayProbe([] { return true; });
    auto form = openUser();
    auto* tray = form->findChild<QCheckBox*>(QStringLiteral("TrayCB"));
    ASSERT_TRUE(tray->isEnabled());
    tray->setChecked(true);
    form->findChild<QPushButton*>(QStringLiteral("SaveInterfaceBtn"))->click();
    // The main window asks this function, and the function reads the setting of user 7 from the
    // database. The saved check box thus decides, not a value set by the test.
    main->Session().minimizeToTray = [this] {
        core::SettingsList list;
        td1->LoadUserInterfaceSettings(7, list);
        return list.isTrue(QStringLiteral("Інтерфейс: мінімізація в трей"));
    };
    main->show();
    main->setWindowState(Qt::WindowMinimized);
    // The change of window state is handled through events, so they are processed before the main
    // window is checked.
    QApplication::processEvents();
    EXPECT_TRUE(main->InTray());
    EXPECT_FALSE(main->isVisible());
    ASSERT_NE(main->TrayIcon(), nullptr);
    // Emitting the signal stands in for a click on the icon, which the test cannot make on a real
    // desktop. The window has to come back shown and no longer minimised.
    Q_EMIT main->TrayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(main->InTray());
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->isMinimized());
    // The probe is set through the class and outlives this test, so it is emptied to keep later
    // tests from being told that there is a notification area.
    TVEDMainForm::SetTrayProbe({});
}

// Opens the computer's settings window on freshly loaded settings and reads the profile directly,
// so that what was written is checked apart from what the form shows.
class LocalSettingsTest : public OptionsTest {
protected:
    void SetUp() override
    {
        OptionsTest::SetUp();
        environment = std::make_unique<testsupport::ProgramEnvironment>();
        prepareDocumentFirm(profile);
    }
    void TearDown() override
    {
        // The temporary root is not a member of the fixture and would stay in force for the tests
        // that follow, so it is cleared here. The environment is then released before the base
        // fixture takes down its own part.
        platform::SetTempRoot(QString());
        environment.reset();
        OptionsTest::TearDown();
    }
    std::unique_ptr<TOptionsLocalForm> openLocal()
    {
        auto form = std::make_unique<TOptionsLocalForm>();
        form->OpenOptions(QStringLiteral("Настройки (локальні): 1"), QStringLiteral("Настройки (локальні)"),
                          freshSettings());
        return form;
    }
    QString profileValue(const QString& section, const QString& key)
    {
        // The default text marks a key that is not in the profile, which an empty stored value
        // could not be told from.
        return td1->ProfileIni()->ReadString(section, key, QStringLiteral("<немає>"));
    }
    std::unique_ptr<testsupport::ProgramEnvironment> environment;
    data::MemDataSet profile;
};

TEST_F(LocalSettingsTest, DatabasePageStoresScrambledCredentialsAPortAndTheChoiceOfDatabase)
{
    auto form = openLocal();
    const platform::RegistryStore registry;
    const QString key = QString::fromUtf16(platform::ProgramRegistryKey);
    // Nothing is stored yet, and the box is nevertheless shown checked: a missing value counts as
    // "choose the database".
    EXPECT_FALSE(registry.ValueExists(key, QStringLiteral("База даних: вибір бази")));
    EXPECT_TRUE(form->findChild<QCheckBox*>(QStringLiteral("ChooseDatabaseCB"))->isChecked());
    form->findChild<QLineEdit*>(QStringLiteral("LoginEdit"))->setText(QStringLiteral("operator"));
    form->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->setText(QStringLiteral("таємне"));
    // Not a number; the page stores 3055 instead and reports no error, as checked below.
    form->findChild<QLineEdit*>(QStringLiteral("PortEdit"))->setText(QStringLiteral("abc"));
    form->findChild<QCheckBox*>(QStringLiteral("MenuAnimationCB"))->setChecked(false);
    form->findChild<QPushButton*>(QStringLiteral("SaveDatabaseBtn"))->click();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();

    // Written although the box was not touched.
    EXPECT_EQ(platform::RegistryStore().ReadString(key, QStringLiteral("База даних: вибір бази")), QStringLiteral("1"));
    // The login is compared with the scrambled text itself and the password is unscrambled, so
    // both directions of the conversion are covered. Both use the same key, and a change of it
    // would make stored values unreadable.
    const QString login = profileValue(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: логін"));
    const QString password = profileValue(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: пароль"));
    EXPECT_EQ(login, core::ScrambleToHex(QStringLiteral("operator"), core::ServerCredentialsKey));
    EXPECT_NE(login, QStringLiteral("operator"));
    EXPECT_EQ(core::UnscrambleHex(password, core::ServerCredentialsKey), QStringLiteral("таємне"));
    EXPECT_EQ(profileValue(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: порт")), QStringLiteral("3055"));
    EXPECT_EQ(profileValue(QStringLiteral("База даних"), QStringLiteral("Інтерфейс: анімація меню")), QStringLiteral("0"));

    // Shown plain when opened again.
    auto again = openLocal();
    EXPECT_EQ(again->findChild<QLineEdit*>(QStringLiteral("LoginEdit"))->text(), QStringLiteral("operator"));
    EXPECT_EQ(again->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->text(), QStringLiteral("таємне"));
    EXPECT_FALSE(again->findChild<QCheckBox*>(QStringLiteral("MenuAnimationCB"))->isChecked());
    // Unchecked and saved, the choice of database is off.
    again->findChild<QCheckBox*>(QStringLiteral("ChooseDatabaseCB"))->setChecked(false);
    again->findChild<QPushButton*>(QStringLiteral("SaveDatabaseBtn"))->click();
    EXPECT_EQ(platform::RegistryStore().ReadString(key, QStringLiteral("База даних: вибір бази")), QStringLiteral("0"));
}

// The computer's settings ask too: Cancel keeps what was typed, Yes writes it to the
// profile and closes, and nothing changed closes without a word.
TEST_F(LocalSettingsTest, ClosingWithChangesAsksWhetherToWriteThem)
{
    const QString folders = QStringLiteral("Локальні каталоги");
    const QString versions = QStringLiteral("Каталоги: нові версії програми");
    {
        MdiSettings window(openLocal().release());
        messages->clear();
        // Nothing was typed, so the window closes by its button; the field may be null since it is
        // used for Esc alone.
        window.close(false, nullptr);
        EXPECT_EQ(messages->texts(), QStringList());
        EXPECT_FALSE(window.open());
    }
    MdiSettings window(openLocal().release());
    auto* edit = window.form->findChild<QLineEdit*>(QStringLiteral("NewVersionsEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("/srv/оновлення"));
    messages->clear();
    messages->answer(core::mrCancel);
    window.close(true, edit);
    EXPECT_EQ(messages->texts(), QStringList{kSettingsCloseQuestion});
    EXPECT_TRUE(window.open());
    // The marker text shows that the key was not created at all, rather than written empty.
    EXPECT_EQ(profileValue(folders, versions), QStringLiteral("<немає>"));
    messages->clear();
    messages->answer(core::mrYes);
    // After Cancel the window is the same one with the same text, so Yes now writes what was typed
    // before the first attempt to close.
    window.close(false, edit);
    EXPECT_EQ(messages->texts(), QStringList{kSettingsCloseQuestion});
    EXPECT_FALSE(window.open());
    EXPECT_EQ(profileValue(folders, versions), QStringLiteral("/srv/оновлення"));
}

TEST_F(LocalSettingsTest, ProgramListsShowWhatTheComputerHas)
{
    QStringList word, excel;
    // The expected lists come from the same functions that look for installed programs, so the
    // test holds on a computer with or without them.
    office::TKWord::ListInstalledVersions(word);
    office::TKExcel::ListInstalledVersions(excel);
    // Stored before the form is opened, to see how the page treats a version that its list does
    // not offer.
    td1->ProfileIni()->WriteString(QStringLiteral("Програми комп’ютера"), QStringLiteral("Програми: Microsoft Word - версія"),
                                   QStringLiteral("Microsoft Word 97"));
    auto form = openLocal();
    auto items = [](QComboBox* box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
        return list;
    };
    auto* wordBox = form->findChild<QComboBox*>(QStringLiteral("WordVersionCB"));
    EXPECT_EQ(items(wordBox), word);
    EXPECT_EQ(items(form->findChild<QComboBox*>(QStringLiteral("ExcelVersionCB"))), excel);
    // A stored version that is not installed chooses none; saving leaves the stored keys.
    EXPECT_EQ(wordBox->currentIndex(), -1);
    // The program's own CAD driver is there, and stands in for the stored default engine.
    auto* cad = form->findChild<QComboBox*>(QStringLiteral("CadVersionCB"));
    EXPECT_EQ(items(cad), QStringList{QStringLiteral("Ведарій CAD")});
    EXPECT_EQ(cad->currentText(), QStringLiteral("Ведарій CAD"));
    // Chooses the first version found, or none where the list is empty; the check of the stored
    // value below is skipped in that case.
    form->findChild<QComboBox*>(QStringLiteral("ExcelVersionCB"))->setCurrentIndex(excel.isEmpty() ? -1 : 0);
    form->findChild<QPushButton*>(QStringLiteral("SaveOfficeBtn"))->click();
    // With no version chosen, saving the page keeps the stored text instead of replacing it with
    // an empty one.
    EXPECT_EQ(profileValue(QStringLiteral("Програми комп’ютера"), QStringLiteral("Програми: Microsoft Word - версія")),
              QStringLiteral("Microsoft Word 97"));
    if (!excel.isEmpty())
        EXPECT_EQ(profileValue(QStringLiteral("Програми комп’ютера"), QStringLiteral("Програми: Microsoft Excel - версія")),
                  excel.front());

    // The CAD page writes the chosen driver, the export method and the plotter texts.
    form->findChild<QAbstractButton*>(QStringLiteral("ExportMethod2"))->click();
    form->findChild<QComboBox*>(QStringLiteral("BmpPlotCB"))->setCurrentText(QStringLiteral("bmp.pc3"));
    form->findChild<QPushButton*>(QStringLiteral("SaveCadBtn"))->click();
    EXPECT_EQ(profileValue(QStringLiteral("Настройки Cad"), QStringLiteral("Cad: Export Method")), QStringLiteral("2"));
    EXPECT_EQ(profileValue(QStringLiteral("Настройки Cad"), QStringLiteral("Cad: BMP Plot Config")), QStringLiteral("bmp.pc3"));
    // The PDF plotter was not touched, and its preset text is written along with the chosen BMP
    // one.
    EXPECT_EQ(profileValue(QStringLiteral("Настройки Cad"), QStringLiteral("Cad: Adobe PDF Plot Config")),
              QStringLiteral("Adobe PDF.pc3"));
    EXPECT_EQ(profileValue(QStringLiteral("Програми комп’ютера"), QStringLiteral("Програми: Cad")), QStringLiteral("-1"));
    EXPECT_EQ(profileValue(QStringLiteral("Програми комп’ютера"), QStringLiteral("Програми: Cad - версія")),
              QStringLiteral("Ведарій CAD"));
    // The firewall has no counterpart here.
    auto* firewall = form->findChild<QPushButton*>(QStringLiteral("FirewallBtn"));
    // The button stays visible but disabled, and its hint names the port to be opened by hand.
    EXPECT_FALSE(firewall->isEnabled());
    EXPECT_TRUE(firewall->toolTip().contains(QStringLiteral("3055")));
}

TEST_F(LocalSettingsTest, TemporaryFilesAreMadeUnderTheChosenFolder)
{
    testsupport::TempDir chosen;
    ASSERT_TRUE(chosen.isValid());
    const QString folder = chosen.path() + QStringLiteral("/Тимчасові");
    // The user's own folder carries the effective user id, so user 1000 gets "vedarii-1000" and
    // two users of one computer do not share a folder.
    const QString own = QStringLiteral("vedarii-") + QString::number(::geteuid());
    {
        auto form = openLocal();
        // While the computer names none, the folder shown is the user's own folder in the
        // system's temporary folder, where the files go.
        auto* edit = form->findChild<QLineEdit*>(QStringLiteral("TempFolderEdit"));
        EXPECT_EQ(edit->text(), QDir::tempPath() + u'/' + own + u'/');
        EXPECT_EQ(edit->text(), files::PrivateTempFolder());
        EXPECT_TRUE(edit->toolTip().contains(own)) << edit->toolTip().toStdString();
        // Written unchanged, the setting stays as it was: no folder inside the own folder.
        form->findChild<QPushButton*>(QStringLiteral("SaveFoldersBtn"))->click();
        // Either value leads to the system's folder. What must not be stored is the path shown,
        // because the own folder would be added to it again at the next start.
        EXPECT_TRUE((QStringList{QString(), QDir::tempPath() + u'/'})
                        .contains(profileValue(QStringLiteral("Локальні каталоги"),
                                               QStringLiteral("Каталоги: тимчасові файли"))));
        // Loads the settings again, which puts the stored folder into force; the path asked for
        // after it shows the effect of the save.
        freshSettings();
        EXPECT_EQ(files::PrivateTempFolder(), QDir::tempPath() + u'/' + own + u'/');
    }
    {
        // Another folder typed: the files go to the user's own folder inside it.
        auto form = openLocal();
        auto* edit = form->findChild<QLineEdit*>(QStringLiteral("TempFolderEdit"));
        edit->setText(folder);
        form->findChild<QPushButton*>(QStringLiteral("SaveFoldersBtn"))->click();
    }
    // The profile keeps the folder as typed; the user's own folder is added when the path is used
    // and is not stored.
    EXPECT_EQ(profileValue(QStringLiteral("Локальні каталоги"), QStringLiteral("Каталоги: тимчасові файли")), folder);
    freshSettings();
    // The slash after the name keeps a neighbouring folder that merely begins with the same name
    // from passing.
    EXPECT_TRUE(core::GetSpecialFolder(core::sfProgramTemp).startsWith(folder + u'/'))
        << core::GetSpecialFolder(core::sfProgramTemp).toStdString();
    EXPECT_EQ(files::PrivateTempFolder(), folder + u'/' + own + u'/');
    {
        auto form = openLocal();
        auto* edit = form->findChild<QLineEdit*>(QStringLiteral("TempFolderEdit"));
        EXPECT_EQ(edit->text(), files::PrivateTempFolder());
        // The folder shown written back names the same folder.
        edit->setText(edit->text() + QStringLiteral(" "));
        form->findChild<QPushButton*>(QStringLiteral("SaveFoldersBtn"))->click();
        EXPECT_EQ(profileValue(QStringLiteral("Локальні каталоги"), QStringLiteral("Каталоги: тимчасові файли")), folder);
        // "..." of the folder: the folder chosen is shown with the user's own folder in it.
        testsupport::TempDir other;
        // The runner points the file dialog at the other folder and accepts it, in place of a
        // user's choice. Any other dialog is rejected.
        core::setModalRunner([&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (!files) return int(QDialog::Rejected);
            files->setDirectory(other.path());
            files->selectFile(other.path());
            return int(QDialog::Accepted);
        });
        // The choice of a folder opens on a double click in the field, so one is made by hand,
        // with its position given both in the field and on the screen.
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &click);
        // The runner refers to the folder object of this block and is removed before that object
        // goes.
        core::setModalRunner({});
        EXPECT_EQ(edit->text(), QDir::cleanPath(other.path()) + u'/' + own + u'/');
    }
    // A profile that names none: the system's folder again.
    td1->ProfileIni()->DeleteKey(QStringLiteral("Локальні каталоги"), QStringLiteral("Каталоги: тимчасові файли"));
    freshSettings();
    EXPECT_FALSE(files::PrivateTempFolder().startsWith(folder));
}

} // namespace

// A group that may open the three settings windows but whose «Записати» right on them is
// denied writes nothing from any page of any of them (neither the period's nor the user's rows,
// nor the computer's profile or registry), and each page says why.
TEST_F(LocalSettingsTest, NoSettingsWindowWritesForAGroupDeniedItsWriteRight)
{
    const QStringList codes{QStringLiteral("Настройки (період)"), QStringLiteral("Настройки (користувач)"),
                            QStringLiteral("Настройки (локальні)")};
    // One string gathers the tokens that grant and the other those that deny, for all three
    // windows, so a single login covers the whole test.
    QString read, denied;
    for (const QString& code : codes) {
        read += core::RightToken(code, true);
        denied += core::RightToken(code, false);
    }
    loginWithRights({read, denied});
    // Flattens the whole profile, section by section, so that a key written anywhere in it changes
    // the result and not just the keys a page is known to use.
    const auto profileText = [this] {
        QStringList all;
        for (const QString& section : td1->ProfileIni()->ReadSections())
            all << section + u':' + td1->ProfileIni()->ReadSectionValues(section).join(u'|');
        return all;
    };
    const QString key = QString::fromUtf16(platform::ProgramRegistryKey);
    struct Window {
        const char* code;
        // A function and not a ready form: each window is made when its turn comes, and is gone
        // before the next one is opened.
        std::function<std::unique_ptr<QWidget>()> open;
        // The save buttons of the window's pages; each is clicked in turn and has to refuse by
        // itself.
        QStringList buttons;
    };
    const QList<Window> windows = {
        {"Настройки (період)", [this] { return std::unique_ptr<QWidget>(openOptions().release()); },
         {QStringLiteral("btnSaveMain"), QStringLiteral("btnSaveDatabase"), QStringLiteral("SaveFirmBtn")}},
        {"Настройки (користувач)",
         [this] {
             auto form = std::make_unique<TOptionsUserForm>();
             form->OpenOptions(QStringLiteral("Настройки (користувач): 1"), QStringLiteral("Настройки (користувач)"),
                               freshSettings());
             return std::unique_ptr<QWidget>(form.release());
         },
         {QStringLiteral("SaveInterfaceBtn"), QStringLiteral("SaveColorBtn"), QStringLiteral("SaveEmailBtn")}},
        {"Настройки (локальні)", [this] { return std::unique_ptr<QWidget>(openLocal().release()); },
         {QStringLiteral("SaveFoldersBtn"), QStringLiteral("SaveDatabaseBtn"), QStringLiteral("SaveCadBtn"),
          QStringLiteral("SaveOfficeBtn")}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.code);
        std::unique_ptr<QWidget> form = w.open();
        // The folder a newer program is taken from at start-up, among what would go.
        if (auto* versions = form->findChild<QLineEdit*>(QStringLiteral("NewVersionsEdit")))
            versions->setText(QStringLiteral("/куди/завгодно"));
        // The condition is true for any row, so rows of periods and of users are counted together.
        // Both this and the profile are taken after the window is opened, so that the comparison
        // covers the clicks alone.
        const int rows = iniRows(QStringLiteral("1=1"));
        const QStringList profile = profileText();
        for (const QString& button : w.buttons) {
            SCOPED_TRACE(button.toStdString());
            messages->clear();
            auto* save = form->findChild<QPushButton*>(button);
            ASSERT_NE(save, nullptr);
            save->click();
            // Exactly one message for each click, naming the window concerned.
            EXPECT_EQ(messages->texts(),
                      QStringList{QStringLiteral("У Вас недостатньо прав записувати настройки вікна «%1»: Ваша група доступу "
                                                 "не має права «Записати» на нього. Настройки не записані.")
                                      .arg(QString::fromUtf8(w.code))});
            EXPECT_EQ(iniRows(QStringLiteral("1=1")), rows);
            EXPECT_EQ(profileText(), profile);
        }
        // The database page writes this value even when its box was not touched, so its absence
        // shows that the refusal comes before the registry is written.
        EXPECT_FALSE(platform::RegistryStore().ValueExists(key, QStringLiteral("База даних: вибір бази")));
    }
}
