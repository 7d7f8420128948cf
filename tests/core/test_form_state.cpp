// A window's last values kept in the current profile's settings text between sessions:
// saving, restoring into a freshly built window, defaults, values that no longer fit,
// placement beside the menu form, queries, one state per window ident, the Esc handlers.
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/FormState.h"
#include "core/startup/VEDMainForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

// A list window: its class name is the key of its placement.
class TFormStateTestList : public QWidget {
    Q_OBJECT
public:
    // The object name is not what the placement is stored under: the tests read
    // "TFormStateTestList>State". Q_OBJECT gives the class that name in its meta-object; without
    // it the name reported there would be QWidget.
    TFormStateTestList() { setObjectName(QStringLiteral("ListForm")); }
};

// Stands for the session's menu form (Tag -1).
class TFormStateTestMenu : public QWidget {
    Q_OBJECT
public:
    TFormStateTestMenu()
    {
        setObjectName(QStringLiteral("ListMenuForm"));
        // Set in the constructor, so the mark is there before the window is added to the MDI area.
        // besideMenu() needs the main form to find this window through MenuFormWindow().
        setProperty(kFormTagProperty, -1);
    }
};

namespace {

// The section of one window: a common heading, ">" and the ident given to SaveFormState, here
// "USER_LOG".
const QString kFormStateUserLog = QStringLiteral("Останні значення>USER_LOG");

// The size matters for text fields; of the fields defined here only FirmName gives one, 40
// characters.
data::FieldDef formStateField(const QString& name, data::FieldKind kind, int size = 0)
{
    data::FieldDef def;
    def.name = name;
    def.kind = kind;
    def.size = size;
    return def;
}

// A list window with one control of each kind kept, as it is designed (built afresh for
// each opening, as the program does).
struct FormStateWindow {
    // The struct does not delete the form. A test deletes it, or the MDI window that holds it, and
    // the other members go with it as its children, so they must not be used afterwards.
    TFormStateTestList* form = new TFormStateTestList;
    QLineEdit* edit = nullptr;
    QPlainTextEdit* memo = nullptr;
    QToolButton* speed = nullptr;
    QCheckBox* check = nullptr;
    QRadioButton* radioA = nullptr;
    QRadioButton* radioB = nullptr;
    QButtonGroup* group = nullptr;
    QTabWidget* pages = nullptr;
    QComboBox* combo = nullptr;
    QDateEdit* date = nullptr;
    QSpinBox* spin = nullptr;
    data::MemDataSet* filter = nullptr;

    // The designed values differ from the defaults a restore gives wherever a kind has one: texts
    // are not empty, the check box is set and the second group button is chosen. A control that
    // restore had skipped would show up at once.
    FormStateWindow()
    {
        edit = make<QLineEdit>("FindEdit", form);
        edit->setText(QStringLiteral("як задумано"));
        memo = make<QPlainTextEdit>("NoteMemo", form);
        memo->setPlainText(QStringLiteral("задумано"));
        speed = make<QToolButton>("DeletedBtn", form);
        // Without this the button ignores setChecked(true), and the saved value could never be
        // "1".
        speed->setCheckable(true);
        check = make<QCheckBox>("PrintedCheck", form);
        check->setChecked(true);
        // Radio buttons with the same parent switch each other off, so checking radioB later
        // clears radioA without a line of its own.
        auto* radios = make<QWidget>("RadioPanel", form);
        radioA = make<QRadioButton>("AllRadio", radios);
        radioB = make<QRadioButton>("MineRadio", radios);
        radioA->setChecked(true);
        auto* box = make<QGroupBox>("KindBox", form);
        // The group is no widget; the form as parent makes it go with the window. Its value is the
        // place of the checked button in buttons(), so the third button is stored as "2".
        group = new QButtonGroup(form);
        group->setObjectName(QStringLiteral("KindGroup"));
        for (const char* name : {"KindAll", "KindIn", "KindOut"}) group->addButton(make<QRadioButton>(name, box));
        group->buttons().at(1)->setChecked(true);
        pages = make<QTabWidget>("PageControl1", form);
        for (const char* title : {"Список", "Фільтр", "Підсумки"}) pages->addTab(new QWidget, QString::fromUtf8(title));
        combo = make<QComboBox>("CurrencyCombo", form);
        combo->addItems({QStringLiteral("Гривня"), QStringLiteral("Долар"), QStringLiteral("Євро")});
        date = make<QDateEdit>("DateFrom", form);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setDate(QDate(2020, 1, 1));
        spin = make<QSpinBox>("DaysSpin", form);
        // The range gives the later test its limit: a saved 500 lies beyond 100.
        spin->setRange(0, 100);
        spin->setValue(30);
        // The fields are stored under their own names in the same section as the controls, with no
        // dataset name before them. A field and a control of one window must therefore not share a
        // name.
        filter = new data::MemDataSet(form);
        filter->setObjectName(QStringLiteral("FilterCDS"));
        filter->setFieldDefs({formStateField("GrpId", data::FieldKind::Integer),
                              formStateField("FirmName", data::FieldKind::String, 40),
                              formStateField("DateTo", data::FieldKind::Date),
                              formStateField("Note", data::FieldKind::Memo),
                              formStateField("Amount", data::FieldKind::Float)});
        // The dataset starts without rows, so a row present after a restore was added by the
        // restore.
        filter->createDataSet();
    }

    // The object name is the key a control's value is stored under, so renaming a control here
    // breaks the match with the stored texts below.
    template <class W>
    static W* make(const char* name, QWidget* parent)
    {
        auto* w = new W(parent);
        w->setObjectName(QString::fromUtf8(name));
        return w;
    }

    // What a save or restore touches is decided by this list. The three Kind buttons are missing
    // from it because the group speaks for them.
    QList<TD1::FormComponent> components() const
    {
        return {form, edit, memo, speed, check, radioA, radioB, group, pages, combo, date, spin, filter};
    }
};

} // namespace

// The fixture stands for a program with one profile. A save goes through the session's settings
// object into the Ini field of a single dataset row, and the tests read it back either from that
// row or through a new settings object built over it.
class FormStateSession : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The settings object made in nextSession() gets a plain pointer to this dataset. The
        // fixture keeps the ownership, so the dataset must stay alive as long as that object is in
        // use.
        profiles = std::make_unique<data::MemDataSet>();
        profiles->setFieldDefs({formStateField("Key", data::FieldKind::Integer),
                                formStateField("Ini", data::FieldKind::Memo)});
        profiles->createDataSet();
        profiles->append();
        profiles->setValue(QStringLiteral("Key"), 1);
        // An entry that belongs to no window. It shows later that saving a window leaves the rest
        // of the settings text alone.
        profiles->setValue(QStringLiteral("Ini"), QStringLiteral("[Останні значення]\nОстанній: база=1\n"));
        profiles->post();
        // Called after the row is posted, so the first settings object already starts from the
        // row's text.
        nextSession();

        mainForm = std::make_unique<TVEDMainForm>();
        // The main form is sized and shown so that the MDI area has real dimensions; the placement
        // tests calculate with them.
        mainForm->resize(1200, 800);
        mainForm->show();
        QMdiSubWindow* menu = mainForm->MdiArea()->addSubWindow(new TFormStateTestMenu);
        menu->resize(250, 300);
        menu->show();
        mainForm->ArrangeMdiChildren();
    }
    void TearDown() override
    {
        // Windows still open in the MDI area are destroyed here, before the session is taken down.
        mainForm.reset();
        SessionTest::TearDown();
    }

    // The program starts again: the settings come from the profile's row alone.
    void nextSession() { td1->SetProfileIni(std::make_unique<TDBMemIniFile>(profiles.get(), QStringLiteral("Ini"))); }
    // The settings text as it stands in the profile's row.
    MemIniFile storedText() const
    {
        // Reads the row's text with a parser of its own, not through the session's settings
        // object. A value held in memory but never written to the row would not be found.
        MemIniFile ini;
        ini.SetText(profiles->asString(QStringLiteral("Ini")));
        return ini;
    }
    QString stored(const QString& section, const QString& key) const
    {
        // The fallback text tells a missing key from one stored with an empty value.
        return storedText().ReadString(section, key, QStringLiteral("<missing>"));
    }
    QMdiSubWindow* open(QWidget* form)
    {
        // The MDI area takes over the new subwindow and the subwindow takes over the form, so
        // deleting the returned window deletes the form and its controls too.
        QMdiSubWindow* sub = mainForm->MdiArea()->addSubWindow(form);
        sub->show();
        return sub;
    }
    QRect besideMenu() const
    {
        // The expected place is everything to the right of the menu at full height. With a menu
        // 250 wide in an area of 1190 by 700 this gives x = 250, y = 0, width 940, height 700. The
        // area is measured because frames and bars take part of the main form's 1200 by 800.
        const QRect area = mainForm->MdiArea()->viewport()->rect();
        const int menu = mainForm->MenuFormWindow()->width();
        return {menu, 0, area.width() - menu, area.height()};
    }
    // A window closed with deleteLater() goes only when this event is delivered, and no event loop
    // runs between the steps of a test.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<data::MemDataSet> profiles;
    std::unique_ptr<TVEDMainForm> mainForm;
};

TEST_F(FormStateSession, SavedValuesComeBackInTheNextSession)
{
    {
        FormStateWindow w;
        QMdiSubWindow* sub = open(w.form);
        // The text holds the sign that parts key from value in the settings text, so reading must
        // split at the first "=" alone.
        w.edit->setText(QStringLiteral("Петренко = Іван"));
        // An entry takes a single line, so line breaks are stored as "///" and must come back as
        // breaks.
        w.memo->setPlainText(QStringLiteral("один\nдва\nтри"));
        w.speed->setChecked(true);
        w.check->setChecked(false);
        w.radioB->setChecked(true);
        w.group->buttons().at(2)->setChecked(true);
        w.pages->setCurrentIndex(2);
        w.combo->setCurrentIndex(2);
        w.date->setDate(QDate(2024, 2, 1));
        w.spin->setValue(7);
        w.filter->append();
        w.filter->setValue(QStringLiteral("GrpId"), 12);
        w.filter->setValue(QStringLiteral("FirmName"), QStringLiteral("ТОВ «Ромашка»"));
        w.filter->setValue(QStringLiteral("DateTo"), QDate(2024, 3, 31));
        w.filter->setValue(QStringLiteral("Note"), QStringLiteral("рядок 1\nрядок 2"));
        w.filter->setValue(QStringLiteral("Amount"), 1234.5);
        w.filter->post();

        td1->SaveFormState(QStringLiteral("USER_LOG"), w.components());
        // Takes the form and its controls along, so nothing in the second half can come from the
        // first window.
        delete sub;
    }

    // Written straight into the profile's row, in the settings text's forms.
    const QList<std::pair<const char*, const char*>> raw = {
        {"FindEdit", "Петренко = Іван"}, {"NoteMemo", "один///два///три"}, {"DeletedBtn", "1"},
        {"PrintedCheck", "0"}, {"AllRadio", "0"}, {"MineRadio", "1"}, {"KindGroup", "2"},
        {"PageControl1", "2"}, {"CurrencyCombo", "Євро"}, {"DateFrom", "01.02.2024"}, {"DaysSpin", "7"},
        {"GrpId", "12"}, {"FirmName", "ТОВ «Ромашка»"}, {"DateTo", "31.03.2024"},
        {"Note", "рядок 1///рядок 2"}, {"Amount", "1234.5"}, {"TFormStateTestList>State", "0"}};
    // Compares the stored text itself, so a change of format shows even if saving and restoring
    // still agree with each other. The combo box is kept by its text, "Євро", and not by its index
    // 2, and the number with a point.
    for (const auto& [key, value] : raw)
        EXPECT_EQ(stored(kFormStateUserLog, QString::fromUtf8(key)), QString::fromUtf8(value)) << key;
    // The exact numbers depend on where the MDI area put the window, so the test asks only that
    // they were written.
    for (const char* key : {"Left", "Top", "Height", "Width"})
        EXPECT_NE(stored(kFormStateUserLog, QStringLiteral("TFormStateTestList>") + QLatin1String(key)),
                  QStringLiteral("<missing>"));
    // The entry from SetUp() lives in the section without ">", and must survive the save.
    EXPECT_EQ(stored(QStringLiteral("Останні значення"), QStringLiteral("Останній: база")), QStringLiteral("1"));

    // Drops the settings object that did the saving. From here the values can come only from the
    // row.
    nextSession();
    FormStateWindow w;
    open(w.form);
    td1->RestoreFormState(QStringLiteral("USER_LOG"), w.components());
    EXPECT_EQ(w.edit->text(), QStringLiteral("Петренко = Іван"));
    EXPECT_EQ(w.memo->toPlainText(), QStringLiteral("один\nдва\nтри"));
    // Three blocks show that "///" became real line breaks.
    EXPECT_EQ(w.memo->document()->blockCount(), 3);
    EXPECT_TRUE(w.speed->isChecked());
    EXPECT_FALSE(w.check->isChecked());
    EXPECT_TRUE(w.radioB->isChecked());
    EXPECT_FALSE(w.radioA->isChecked());
    EXPECT_EQ(w.group->checkedButton(), w.group->buttons().at(2));
    EXPECT_EQ(w.pages->currentIndex(), 2);
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("Євро"));
    EXPECT_EQ(w.date->date(), QDate(2024, 2, 1));
    EXPECT_EQ(w.spin->value(), 7);
    // ASSERT, because the checks below read the current row and mean nothing without one.
    ASSERT_EQ(w.filter->recordCount(), 1);
    // The restored row must be posted; a row left in insert or edit state would get in the way of
    // the window's own work on it.
    EXPECT_EQ(w.filter->state(), data::MemDataSet::State::Browse);
    EXPECT_EQ(w.filter->asInteger(QStringLiteral("GrpId")), 12);
    EXPECT_EQ(w.filter->asString(QStringLiteral("FirmName")), QStringLiteral("ТОВ «Ромашка»"));
    EXPECT_EQ(w.filter->value(QStringLiteral("DateTo")).toDate(), QDate(2024, 3, 31));
    EXPECT_EQ(w.filter->asString(QStringLiteral("Note")), QStringLiteral("рядок 1\nрядок 2"));
    EXPECT_DOUBLE_EQ(w.filter->asFloat(QStringLiteral("Amount")), 1234.5);
}

TEST_F(FormStateSession, MissingOrEmptyValuesGiveTheDefaults)
{
    {
        // Saved empty: comes back empty whatever the window's designed text.
        FormStateWindow w;
        w.edit->clear();
        w.memo->clear();
        // The component list may be partial: the form is not in it, so no placement is involved
        // and the window need not be opened in the MDI area.
        td1->SaveFormState(QStringLiteral("Порожнє"), {w.edit, w.memo});
        delete w.form;
    }
    FormStateWindow w;
    td1->RestoreFormState(QStringLiteral("Порожнє"), {w.edit, w.memo});
    EXPECT_TRUE(w.edit->text().isEmpty());
    EXPECT_TRUE(w.memo->toPlainText().isEmpty());
    // The form was never given to an MDI area, so the test deletes it itself.
    delete w.form;

    // Never saved: the defaults of each kind; what has no default keeps its own value.
    FormStateWindow fresh;
    open(fresh.form);
    QStringList params;
    // Nothing was ever stored under this ident, so the three results below can be told apart: a
    // default (empty text, unchecked, first item), the designed value for date and spin box, and a
    // new row of nulls for the dataset.
    td1->RestoreFormState(QStringLiteral("Ніколи не відкрите"), fresh.components(), &params);
    EXPECT_TRUE(fresh.edit->text().isEmpty());
    EXPECT_TRUE(fresh.memo->toPlainText().isEmpty());
    EXPECT_FALSE(fresh.check->isChecked());
    EXPECT_EQ(fresh.group->checkedButton(), fresh.group->buttons().at(0));
    EXPECT_EQ(fresh.pages->currentIndex(), 0);
    EXPECT_EQ(fresh.combo->currentText(), QStringLiteral("Гривня"));
    EXPECT_EQ(fresh.date->date(), QDate(2020, 1, 1));
    EXPECT_EQ(fresh.spin->value(), 30);
    ASSERT_EQ(fresh.filter->recordCount(), 1);
    EXPECT_TRUE(fresh.filter->isNull(QStringLiteral("GrpId")));
    EXPECT_TRUE(fresh.filter->isNull(QStringLiteral("FirmName")));
    // The list is meant for closed queries, and this window has none.
    EXPECT_TRUE(params.isEmpty());
    // A restore must not write: looking at a window that was never saved leaves no empty section
    // behind.
    EXPECT_FALSE(storedText().SectionExists(QStringLiteral("Останні значення>Ніколи не відкрите")));
}

TEST_F(FormStateSession, ValuesThatNoLongerFitAreLeftAside)
{
    // The values are written straight into the live settings, since no control could be made to
    // save a page or date that does not exist.
    TDBMemIniFile& ini = *td1->ProfileIni();
    const QString section = QStringLiteral("Останні значення>DOC_LIST");
    const QList<std::pair<const char*, const char*>> saved = {
        {"CurrencyCombo", "Злотий"},   // the item is gone
        {"PageControl1", "5"},         // no such page
        {"KindGroup", "7"},            // no such button
        {"DaysSpin", "500"},           // beyond the range
        {"DateFrom", "32.13.2024"},    // no date
        {"GrpId", "дванадцять"},       // no integer for the field
        {"FirmName", "ТОВ Схід"}};
    for (const auto& [key, value] : saved) ini.WriteString(section, QString::fromUtf8(key), QString::fromUtf8(value));

    FormStateWindow w;
    // Page 1 and item 1 are neither the saved values nor the default 0, so the checks can tell
    // "left as it was" from "reset to the default".
    w.pages->setCurrentIndex(1);
    w.combo->setCurrentIndex(1);
    td1->RestoreFormState(QStringLiteral("DOC_LIST"), w.components());
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("Долар"));
    EXPECT_EQ(w.pages->currentIndex(), 1);
    EXPECT_EQ(w.group->checkedButton(), w.group->buttons().at(1));
    // The designed 30 stays. Passing 500 to the spin box would have cut it to 100, so the range
    // must be checked before the value is set.
    EXPECT_EQ(w.spin->value(), 30);
    EXPECT_EQ(w.date->date(), QDate(2020, 1, 1));
    // The other fields of the row still come back, and the row is posted.
    ASSERT_EQ(w.filter->recordCount(), 1);
    EXPECT_EQ(w.filter->state(), data::MemDataSet::State::Browse);
    // "дванадцять" cannot become an integer, so this field stays null while FirmName in the same
    // row is filled.
    EXPECT_TRUE(w.filter->isNull(QStringLiteral("GrpId")));
    EXPECT_EQ(w.filter->asString(QStringLiteral("FirmName")), QStringLiteral("ТОВ Схід"));

    // A page that is hidden now is not forced open; an editable combo takes any text.
    ini.WriteString(section, QStringLiteral("PageControl1"), QStringLiteral("2"));
    // Index 2 is within the page count, so a check of the range alone would let it through; the
    // restore must look at visibility too.
    w.pages->setTabVisible(2, false);
    // The same saved "Злотий" was refused above because no item has that text. An editable box can
    // show it without an item.
    w.combo->setEditable(true);
    td1->RestoreFormState(QStringLiteral("DOC_LIST"), {w.pages, w.combo});
    EXPECT_EQ(w.pages->currentIndex(), 1);
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("Злотий"));
    delete w.form;
}

TEST_F(FormStateSession, WindowsOpenBesideTheMenuOrOverTheWholeArea)
{
    // The saved geometry covers a window that fits, two that lie outside the area and a maximized
    // one. Of these differences only the last may affect where the window opens again.
    struct Case {
        const char* name;
        QRect savedGeometry;
        bool maximized;
    };
    const Case cases[] = {
        {"small window", QRect(400, 100, 300, 200), false},
        {"off the screen", QRect(-5000, -4000, 300, 200), false},
        {"beyond the right edge", QRect(30000, 20000, 4000, 3000), false},
        {"maximized", QRect(10, 10, 300, 200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* form = new TFormStateTestList;
        QMdiSubWindow* sub = open(form);
        sub->setGeometry(c.savedGeometry);
        if (c.maximized) sub->showMaximized();
        td1->SaveFormState(QString::fromUtf8(c.name), {form});
        EXPECT_EQ(stored(QStringLiteral("Останні значення>") + QString::fromUtf8(c.name),
                         QStringLiteral("TFormStateTestList>State")),
                  c.maximized ? QStringLiteral("1") : QStringLiteral("0"));
        if (!c.maximized) {
            // The save writes the position as it is, even -5000; it is the restore that keeps the
            // window inside the area.
            EXPECT_EQ(stored(QStringLiteral("Останні значення>") + QString::fromUtf8(c.name),
                             QStringLiteral("TFormStateTestList>Left")),
                      QString::number(c.savedGeometry.left()));
        }
        // A maximized child passes its state on to the next one the area shows.
        sub->showNormal();
        // The old window is removed before the next one opens, so a row starts with the menu as
        // the only other child.
        delete sub;

        auto* again = new TFormStateTestList;
        QMdiSubWindow* reopened = open(again);
        td1->RestoreFormState(QString::fromUtf8(c.name), {again});
        const QRect area = mainForm->MdiArea()->viewport()->rect();
        // The saved rectangle is not put back: 300 by 200 at (400, 100) reopens filling the space
        // beside the menu. The stored state decides between that place and the whole area, where
        // the menu is covered.
        EXPECT_EQ(reopened->geometry(), c.maximized ? area : besideMenu());
        EXPECT_TRUE(area.contains(reopened->geometry()));
        delete reopened;
    }
}

TEST_F(FormStateSession, QueriesLocateTheirRowOrHandTheValueToTheCaller)
{
    QObject owner;
    // Owner name, "_Q_" and query name form the key, here "ListUserLog_Q_ListDS". Without an owner
    // name, queries with the same name in two windows could not be told apart.
    owner.setObjectName(QStringLiteral("ListUserLog"));
    db::Query* query = td1->CreateQuery(&owner, QStringLiteral("ListDS"));
    // The system tables are there in any database of this kind, so no test data is needed, and the
    // sort gives the rows a fixed order.
    const QString sql = QStringLiteral(
        "SELECT TRIM(RDB$RELATION_NAME) AS NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 1 ORDER BY 1");
    query->setSql(sql);
    query->open();
    // Moves away from the starting row. Otherwise a restore that does nothing would still seem to
    // find the right one.
    for (int i = 0; i < 5; ++i) query->next();
    const QString current = query->field(0).asString();
    ASSERT_FALSE(current.isEmpty());

    td1->SaveFormState(QStringLiteral("USER_LOG"), {query});
    // Saving also closes the query and clears its SQL, so a caller must read what it needs before
    // the save and set the SQL again before the next opening. The value kept is that of the first
    // field in the current row.
    EXPECT_FALSE(query->isOpen());
    EXPECT_TRUE(query->sql().isEmpty());
    EXPECT_EQ(stored(kFormStateUserLog, QStringLiteral("ListUserLog_Q_ListDS")), current);

    // Opened again by the window: the saved row becomes current.
    nextSession();
    // The query must be open before the restore, which can move only within rows that are there.
    // The list of parameters stays empty in that case.
    query->setSql(sql);
    query->open();
    QStringList params;
    td1->RestoreFormState(QStringLiteral("USER_LOG"), {*query}, &params);
    EXPECT_EQ(query->field(0).asString(), current);
    EXPECT_TRUE(params.isEmpty());

    // Closed: the caller gets the value to open the query with.
    query->close();
    td1->RestoreFormState(QStringLiteral("USER_LOG"), {query}, &params);
    // A closed query has no rows to search, so the value goes to the caller as "name=value".
    EXPECT_EQ(params, QStringList{QStringLiteral("ListUserLog_Q_ListDS=") + current});

    // A closed query is not written, so the next restore has nothing for it.
    td1->SaveFormState(QStringLiteral("OTHER_LIST"), {query});
    EXPECT_FALSE(storedText().ValueExists(QStringLiteral("Останні значення>OTHER_LIST"),
                                          QStringLiteral("ListUserLog_Q_ListDS")));
    params.clear();
    td1->RestoreFormState(QStringLiteral("OTHER_LIST"), {query}, &params);
    // The entry is there even with nothing saved, with an empty value after "=", so a caller finds
    // the name in both cases.
    EXPECT_EQ(params, QStringList{QStringLiteral("ListUserLog_Q_ListDS=")});

    // Without profile settings nothing is kept, yet the query is still closed.
    td1->FreeProfileIni();
    query->setSql(sql);
    query->open();
    td1->SaveFormState(QStringLiteral("USER_LOG"), {query});
    EXPECT_FALSE(query->isOpen());
    params.clear();
    td1->RestoreFormState(QStringLiteral("USER_LOG"), {query}, &params);
    EXPECT_EQ(params, QStringList{QStringLiteral("ListUserLog_Q_ListDS=")});
}

TEST_F(FormStateSession, EachWindowIdentKeepsItsOwnState)
{
    // The same list in two periods, and another list.
    const QList<std::pair<QString, QString>> idents = {
        {QStringLiteral("Журнал входу: 1"), QStringLiteral("перший")},
        {QStringLiteral("Журнал входу: 2"), QStringLiteral("другий")},
        {QStringLiteral("Контрагенти: 1"), QStringLiteral("контрагенти")}};
    for (const auto& [ident, text] : idents) {
        FormStateWindow w;
        w.edit->setText(text);
        // The ident alone separates the states, as class and control names are the same in these
        // windows. The first two idents differ in their last character only.
        td1->SaveFormState(ident, {w.form, w.edit});
        delete w.form;
    }
    nextSession();
    // The second round shows that restoring one window does not change what is stored for the
    // others.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [ident, text] : idents) {
            FormStateWindow w;
            td1->RestoreFormState(ident, {w.form, w.edit});
            EXPECT_EQ(w.edit->text(), text) << ident.toStdString();
            delete w.form;
        }
    }
    // Counting the sections, rather than asking whether they exist, also catches a section written
    // twice.
    const QStringList sections = storedText().ReadSections();
    for (const auto& [ident, text] : idents)
        EXPECT_EQ(sections.count(QStringLiteral("Останні значення>") + ident), 1);
}

TEST_F(FormStateSession, EscapeClosesARestoredWindow)
{
    FormStateWindow w;
    QPointer<QMdiSubWindow> sub = open(w.form);
    td1->RestoreFormState(QStringLiteral("USER_LOG"), {w.form});
    // The second restore is deliberate: the handler is a child object of the form and must be
    // found and kept, not added again.
    td1->RestoreFormState(QStringLiteral("USER_LOG"), {w.form});
    EXPECT_EQ(w.form->findChildren<QObject*>(QStringLiteral("TD1CloseOnEscape"), Qt::FindDirectChildrenOnly).size(),
              1);

    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The key goes to the edit, not the form, as it does when a user types. The handler must
    // therefore notice keys that reach a child control.
    QApplication::sendEvent(w.edit, &other);
    // Delivers waiting deletions after the harmless key too; otherwise a window wrongly marked for
    // deletion would still look alive here.
    flushDeletes();
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->isVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w.edit, &escape);
    flushDeletes();
    // The QPointer becomes null when its window is destroyed, so this proves more than a hidden
    // window would. The form went with it, and the members of w must not be used below.
    EXPECT_FALSE(sub);

    // A window that was not restored keeps Esc to itself.
    FormStateWindow plain;
    QPointer<QMdiSubWindow> plainSub = open(plain.form);
    QKeyEvent escape2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(plain.edit, &escape2);
    flushDeletes();
    // Restoring is what installs the handler; opening a window in the MDI area does not.
    EXPECT_TRUE(plainSub);
}

TEST(FormStateKeys, EscapeHandlersActOnEscapeOnly)
{
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    int key = Qt::Key_Return;
    // The handler gets the control where the key was pressed and finds the dialog from it.
    TD1::CancelOnEscape(field, key, Qt::NoModifier);
    EXPECT_TRUE(dialog.isVisible());
    key = Qt::Key_Escape;
    TD1::CancelOnEscape(field, key, Qt::NoModifier);
    EXPECT_FALSE(dialog.isVisible());
    // Closing is not enough: the dialog must end with the cancel result, which is what its caller
    // looks at. The key keeps its value after the call.
    EXPECT_EQ(dialog.result(), int(core::mrCancel));
    EXPECT_EQ(key, int(Qt::Key_Escape));

    QWidget window;
    auto* child = new QLineEdit(&window);
    window.show();
    key = Qt::Key_F;
    // Takes a child control, like CancelOnEscape, but closes a plain window, which has no result
    // to set.
    TD1::CloseOnEscape(child, key, Qt::ControlModifier);
    EXPECT_TRUE(window.isVisible());
    key = Qt::Key_Escape;
    TD1::CloseOnEscape(child, key, Qt::NoModifier);
    EXPECT_FALSE(window.isVisible());

    // The step before closed the window, so it is shown again. Closing only hides it, because it
    // lives on the stack and is not set to be deleted on close.
    window.show();
    key = Qt::Key_Space;
    // This variant is handed the window itself instead of a control inside it, and must let other
    // keys pass in the same way.
    TD1::CloseFormOnEscape(&window, key, Qt::NoModifier);
    EXPECT_TRUE(window.isVisible());
    key = Qt::Key_Escape;
    TD1::CloseFormOnEscape(&window, key, Qt::NoModifier);
    EXPECT_FALSE(window.isVisible());
}

#include "test_form_state.moc"
