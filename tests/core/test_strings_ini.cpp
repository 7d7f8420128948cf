// Name=value lines over a string list and the control states of a form kept in them.
#include "core/controls/ComboTreeView.h"
#include "core/data/StringsIni.h"
#include "core/settings/ShortDate.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Stands for the embedded list panel, which carries its selection as text.
class ListPanelStandIn : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString SelectionText READ selectionText WRITE setSelectionText)
public:
    using QWidget::QWidget;
    QString selectionText() const { return m_selection; }
    void setSelectionText(const QString& text) { m_selection = text; }

private:
    // Kept exactly as given; the saved line and the loaded value are compared as plain text such
    // as 10,11.
    QString m_selection;
};


// The object works directly on the caller's list: each write shows up in lines at once, and the
// reads search that same list. Nothing has to be flushed between the two halves of the test.
TEST(StringsIni, TypedValues)
{
    QStringList lines;
    TStringsIni ini(&lines);
    ini.WriteInteger("Count", 42);
    ini.WriteBool("Flag", true);
    ini.WriteBool("Off", false);
    ini.WriteDate("Day", QDate(2024, 3, 1));
    // The value holds the separator itself. The line becomes Text=a=b and must be split at the
    // first = to read back as a=b.
    ini.WriteString("Text", "a=b");
    ini.WriteString("Bad", "12x");
    ini.WriteString("Count", "7");
    EXPECT_EQ(lines.first(), "Count=42");
    EXPECT_EQ(lines.size(), 7);   // a second write of a name appends

    EXPECT_EQ(ini.ReadInteger("Count", -1), 42);   // the first line of a name
    EXPECT_EQ(ini.ReadInteger("count", -1), 42);
    EXPECT_EQ(ini.ReadInteger("Missing", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Bad", -1), 0);       // not a number: 0, not the default
    EXPECT_EQ(ini.ReadString("Text", ""), "a=b");
    EXPECT_EQ(ini.ReadString("Missing", "def"), "def");
    EXPECT_TRUE(ini.ReadBool("Flag", false));
    EXPECT_FALSE(ini.ReadBool("Off", true));
    EXPECT_TRUE(ini.ReadBool("Missing", true));
    // The default is for a missing name. 12x is present but no number, so it reads as 0 and
    // therefore false, although the default passed is true.
    EXPECT_FALSE(ini.ReadBool("Bad", true));
    EXPECT_TRUE(ini.ReadBool("Count", false));      // a non-zero number
    // A date is stored as the number of days since 30.12.1899. 1 January 2024 is day 45292; adding
    // 31 days of January and 29 of February gives 45352.
    EXPECT_EQ(ini.ReadString("Day", ""), "45352");
    EXPECT_EQ(ini.ReadDate("Day", QDate()), QDate(2024, 3, 1));
    EXPECT_EQ(ini.ReadDate("Missing", QDate(2000, 1, 1)), QDate(2000, 1, 1));
    // An unreadable day number becomes 0, and day 0 is 30.12.1899, so the default of 2000 is not
    // used.
    EXPECT_EQ(ini.ReadDate("Bad", QDate(2000, 1, 1)), QDate(1899, 12, 30));

    // Another separator.
    QStringList colon{"A:1"};
    TStringsIni byColon(&colon, u':');
    EXPECT_EQ(byColon.ReadInteger("A", 0), 1);
}

TEST(StringsIni, ControlsWithoutListRaise)
{
    // Construction over a null list succeeds; the error comes when controls are saved or loaded.
    // The form has no children, so the exception does not depend on finding a control.
    TStringsIni ini(nullptr);
    QWidget form;
    // Caught by hand because the message is compared too, which EXPECT_THROW cannot do.
    try {
        ini.SaveControls(&form, nullptr);
        FAIL() << "no exception";
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), "Не заданий елемент TStrings");
    }
    EXPECT_THROW(ini.LoadControls(&form, nullptr), VedError);
}

namespace {

// A report form: pages, a group with nested controls, a grid, a record and a list panel.
struct StringsIniTestForm {
    QWidget form;
    QTabWidget* pages = new QTabWidget(&form);
    // Created without a parent; addTab in the constructor puts both pages into the tab widget, and
    // through it under form, which then deletes them.
    QWidget* page1 = new QWidget;
    QWidget* page2 = new QWidget;
    QGroupBox* box = new QGroupBox(page2);
    QComboBox* combo = new QComboBox(box);
    QCheckBox* check = new QCheckBox(box);
    QToolButton* speed = new QToolButton(box);
    QRadioButton* radio1 = new QRadioButton(box);
    QRadioButton* radio2 = new QRadioButton(box);
    QButtonGroup* group = new QButtonGroup(&form);
    QDateEdit* dateEdit = new QDateEdit(page1);
    QLineEdit* dateText = new QLineEdit(page1);
    TRyDBComboTreeView* tree = new TRyDBComboTreeView(page1);
    QSpinBox* spin = new QSpinBox(page1);
    QTableView* grid = new QTableView(&form);
    // Four rows by two columns. The first column is the one filled, with the keys by which the
    // grid's rows are saved.
    QStandardItemModel model{4, 2};
    data::MemDataSet* record = new data::MemDataSet(&form);
    ListPanelStandIn* panel = new ListPanelStandIn(&form);

    StringsIniTestForm()
    {
        pages->setObjectName("PageControl1");
        pages->addTab(page1, "1");
        pages->addTab(page2, "2");
        box->setObjectName("GroupBox1");
        combo->setObjectName("ComboBox1");
        combo->addItems({"a", "b", "c"});
        check->setObjectName("CheckBox1");
        speed->setObjectName("SpeedButton1");
        // Qt ignores setChecked on a button that is not checkable, so without this setState could
        // not press the button.
        speed->setCheckable(true);
        radio1->setObjectName("Radio1");
        radio2->setObjectName("Radio2");
        group->setObjectName("RadioGroup1");
        group->addButton(radio1);
        group->addButton(radio2);
        dateEdit->setObjectName("DateEdit1");
        dateText->setObjectName("DateEdit2");
        tree->setObjectName("TreeCombo1");
        tree->setText("not a date");
        spin->setObjectName("SpinEdit1");
        spin->setRange(0, 100);
        grid->setObjectName("FirmGrid");
        // The last key contains quotes, to exercise the doubling of quotes in the saved selection.
        const char* keys[] = {"1", "2", "3", "say \"x\""};
        for (int r = 0; r < 4; ++r) model.setItem(r, 0, new QStandardItem(QString::fromUtf8(keys[r])));
        grid->setModel(&model);
        grid->setSelectionMode(QAbstractItemView::MultiSelection);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        record->setObjectName("RI");
        // The fields are defined before createDataSet, which builds the record from them.
        record->setFieldDefs({{"PeriodId", data::FieldKind::Integer}, {"Title", data::FieldKind::String, 20}});
        record->createDataSet();
        panel->setObjectName("ListPanel");
    }

    // Moves the controls away from the state the constructor leaves, so a load that skipped one of
    // them would be noticed. The combo, for example, stands at 0 after addItems and goes to 2.
    void setState()
    {
        pages->setCurrentIndex(1);
        combo->setCurrentIndex(2);
        check->setChecked(true);
        speed->setChecked(true);
        radio2->setChecked(true);
        dateEdit->setDate(QDate(2023, 12, 31));
        dateText->setText(core::ShortDateText(QDate(2024, 2, 29)));
        spin->setValue(17);
        // Select without a clearing flag adds to the selection, so the next call keeps row 1. Rows
        // widens it to both columns, which isRowSelected needs to answer true.
        grid->selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        grid->selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        record->append();
        record->setValue("PeriodId", 5);
        record->setValue("Title", "Звіт");
        record->post();
        panel->setSelectionText("10,11");
    }
};

} // namespace

TEST(StringsIni, SaveAndLoadControlsOfAForm)
{
    StringsIniTestForm saved;
    saved.setState();
    QStringList lines;
    TStringsIni ini(&lines);
    // A null class means no filter: controls of every supported kind are written.
    ini.SaveControls(&saved.form, nullptr);

    TStringsIni reader(&lines);
    EXPECT_EQ(reader.ReadInteger("PageControl1", -1), 1);
    EXPECT_EQ(reader.ReadInteger("ComboBox1", -1), 2);
    EXPECT_EQ(reader.ReadString("CheckBox1", ""), "True");
    EXPECT_EQ(reader.ReadString("SpeedButton1", ""), "True");
    EXPECT_EQ(reader.ReadString("Radio1", ""), "False");
    // The group's line holds the position of the checked button in the group, counted from 0, so
    // radio2 gives 1. The default -5 could not be mistaken for a position.
    EXPECT_EQ(reader.ReadInteger("RadioGroup1", -5), 1);
    EXPECT_EQ(reader.ReadDate("DateEdit1", QDate()), QDate(2023, 12, 31));
    EXPECT_EQ(reader.ReadDate("DateEdit2", QDate()), QDate(2024, 2, 29));
    EXPECT_EQ(reader.ReadInteger("SpinEdit1", -1), 17);
    // Each selected key is put in quotes with its inner quotes doubled, and the items follow each
    // other without a separator: "2" and then "say ""x""".
    EXPECT_EQ(reader.ReadString("FirmGrid", ""), "\"2\"\"say \"\"x\"\"\"");
    // A record leaves one line per field, named by the record's object name and the field name run
    // together: RI and PeriodId.
    EXPECT_EQ(reader.ReadString("RIPeriodId", ""), "5");
    EXPECT_EQ(reader.ReadString("RITitle", ""), "Звіт");
    EXPECT_EQ(reader.ReadString("ListPanel", ""), "10,11");
    EXPECT_EQ(reader.ReadString("TreeCombo1", "absent"), "absent");
    // Inner parts of composite controls and unnamed objects leave no lines.
    for (const QString& line : lines) EXPECT_FALSE(line.startsWith("qt_")) << line.toStdString();

    StringsIniTestForm loaded;
    loaded.form.show();
    // A new object over the same list is enough, since the saved state lives in the lines and not
    // in the TStringsIni that wrote them.
    TStringsIni(&lines).LoadControls(&loaded.form, nullptr);
    EXPECT_EQ(loaded.pages->currentIndex(), 1);
    EXPECT_EQ(loaded.combo->currentIndex(), 2);
    EXPECT_TRUE(loaded.check->isChecked());
    EXPECT_TRUE(loaded.speed->isChecked());
    EXPECT_TRUE(loaded.radio2->isChecked());
    EXPECT_FALSE(loaded.radio1->isChecked());
    EXPECT_EQ(loaded.dateEdit->date(), QDate(2023, 12, 31));
    EXPECT_EQ(loaded.dateText->text(), core::ShortDateText(QDate(2024, 2, 29)));
    EXPECT_EQ(loaded.tree->text(), "not a date");
    EXPECT_EQ(loaded.spin->value(), 17);
    QItemSelectionModel* selection = loaded.grid->selectionModel();
    EXPECT_FALSE(selection->isRowSelected(0, {}));
    EXPECT_TRUE(selection->isRowSelected(1, {}));
    EXPECT_FALSE(selection->isRowSelected(2, {}));
    EXPECT_TRUE(selection->isRowSelected(3, {}));
    // Of several restored rows the last one, row 3, ends up current.
    EXPECT_EQ(selection->currentIndex().row(), 3);
    // The fresh record has no rows. Loading leaves it in Insert with the values filled in and not
    // yet posted.
    ASSERT_EQ(loaded.record->state(), data::MemDataSet::State::Insert);
    EXPECT_EQ(loaded.record->asInteger("PeriodId"), 5);
    EXPECT_EQ(loaded.record->asString("Title"), "Звіт");
    EXPECT_EQ(loaded.panel->selectionText(), "10,11");
}

TEST(StringsIni, LoadDefaultsAndClassFilter)
{
    StringsIniTestForm form;
    form.setState();
    QStringList lines;
    TStringsIni ini(&lines);
    // Only the check boxes, wherever they lie.
    ini.SaveControls(&form.form, &QCheckBox::staticMetaObject);
    EXPECT_EQ(lines, QStringList({"CheckBox1=True"}));

    // Nothing saved: every kind takes its default.
    lines.clear();
    // Puts the row posted by setState into editing, so the load below overwrites its fields.
    form.record->edit();
    ini.LoadControls(&form.form, nullptr);
    EXPECT_EQ(form.pages->currentIndex(), 0);
    EXPECT_EQ(form.combo->currentIndex(), -1);
    EXPECT_FALSE(form.check->isChecked());
    EXPECT_FALSE(form.speed->isChecked());
    // In an exclusive QButtonGroup setChecked(false) has no effect on the checked button, so
    // clearing radio2 takes more than unchecking it.
    EXPECT_EQ(form.group->checkedButton(), nullptr);
    EXPECT_EQ(form.dateEdit->date(), QDate::currentDate());
    EXPECT_EQ(form.dateText->text(), core::ShortDateText(QDate::currentDate()));
    EXPECT_EQ(form.record->asString("PeriodId"), "0");
    // The default for a record field is the text 0 whatever its kind, so a string field gets it as
    // well.
    EXPECT_EQ(form.record->asString("Title"), "0");
    EXPECT_EQ(form.panel->selectionText(), "");
    EXPECT_EQ(form.tree->text(), "not a date");

    // A negative page counts as the first; a first row is current when none is selected.
    lines = QStringList{"PageControl1=-3", "FirmGrid="};
    // Leaves page 0 first, so that the return to it comes from the load.
    form.pages->setCurrentIndex(1);
    form.grid->clearSelection();
    ini.LoadControls(&form.form, nullptr);
    EXPECT_EQ(form.pages->currentIndex(), 0);
    EXPECT_EQ(form.grid->selectionModel()->currentIndex().row(), 0);
}

TEST(StringsIni, EditWithoutDateRaisesTheConversionError)
{
    StringsIniTestForm form;
    form.dateText->setText("позавчора");
    QStringList lines;
    TStringsIni ini(&lines);
    // A line edit taken for a date edit must hold a date when it is saved; other text raises an
    // error and is not stored as day 0.
    EXPECT_THROW(ini.SaveControls(&form.form, &QLineEdit::staticMetaObject), VedError);
    // The tree combo alone is no date edit.
    form.dateText->setText(core::ShortDateText(QDate(2020, 1, 2)));
    lines.clear();
    // QDateEdit and QSpinBox have line edits of their own inside, which match this filter too, yet
    // DateEdit2 is the one line expected.
    ini.SaveControls(&form.form, &QLineEdit::staticMetaObject);
    EXPECT_EQ(lines, QStringList({"DateEdit2=" + QString::number(TStringsIni::DateToDays(QDate(2020, 1, 2)))}));
}

#include "test_strings_ini.moc"
