// Column layouts of the list panels: the stored texts, loading at set-up, saving,
// restoring the default, the configuration menu's states and the column chooser.
#include "ColumnSearchFixture.h"

#include "framework/lists/ColumnLayout.h"
#include "framework/lists/QueryListModel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

using colsearch::ListPanelSession;

namespace {

// The three profile keys under which one panel keeps its field names, titles and widths. The tests
// that read through Stored spell the same keys out as literals, and the seeded panels have to load
// from them, so a changed key must be changed in both places.
const lists::LayoutKeys kColLayoutKeys{QStringLiteral("SchetGBSCHET_field"), QStringLiteral("SchetGBSCHET_name"),
                                       QStringLiteral("SchetGBSCHET_size")};

// Writes the three texts raw instead of through WriteColumnLayout, so a test can also seed texts
// that the writer would never produce, such as a missing last ">" or a width that is not a number.
void colLayoutStore(MemIniFile& ini, const QString& names, const QString& titles, const QString& sizes)
{
    ini.WriteString(lists::LayoutSection(), kColLayoutKeys.field, names);
    ini.WriteString(lists::LayoutSection(), kColLayoutKeys.name, titles);
    ini.WriteString(lists::LayoutSection(), kColLayoutKeys.size, sizes);
}

// Asks the panel for the field names alone, in column order; the null arguments leave out the
// titles and widths.
QStringList colLayoutFields(const TDocListGridForm& panel)
{
    TOpenArray fields;
    panel.GetVisibleColumns(&fields, nullptr, nullptr);
    return fields;
}

// The chooser's rows in Key order as "Name|Caption|Size|Included".
QStringList colLayoutChooserRows(const TGridFieldsForm& form)
{
    data::MemDataSet& rows = form.FieldsCDS();
    QStringList out;
    for (int r = 0; r < rows.recordCount(); ++r) {
        // Size goes through toInt and Included becomes 1 or 0, so a whole row compares as one
        // text, for example "S_TOTAL|Сума|60|1".
        out << rows.value(r, rows.fieldIndex(QStringLiteral("Name"))).toString() + u'|'
                + rows.value(r, rows.fieldIndex(QStringLiteral("Caption"))).toString() + u'|'
                + QString::number(rows.value(r, rows.fieldIndex(QStringLiteral("Size"))).toInt()) + u'|'
                + (rows.value(r, rows.fieldIndex(QStringLiteral("Included"))).toBool() ? u'1' : u'0');
        // Key has to run 0, 1, 2 and so on without gaps, in step with the row position. EXPECT
        // lets the helper still return every row when one is out of step.
        EXPECT_EQ(rows.value(r, rows.fieldIndex(QStringLiteral("Key"))).toInt(), r);
    }
    return out;
}

// Finds an item by its exact caption and gives null when there is none. The callers use the
// pointer at once, so the caption they pass has to be in the list.
QListWidgetItem* colLayoutCheckItem(const TGridFieldsForm& form, const QString& caption)
{
    const auto found = form.FieldsCheckList()->findItems(caption, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

} // namespace

TEST(ColumnLayoutStore, ReadsTheStoredTexts)
{
    struct Case {
        const char* names;
        const char* titles;
        const char* sizes;
        // The expected return value of ReadColumnLayout. Where it is false, the three expected
        // lists are simply the defaults, since the arguments must come back untouched.
        bool replaced;
        QStringList fields;
        QStringList captions;
        QList<int> widths;
    };
    // The default widths 11 and 12 differ from the 20 that a stored layout falls back to, so a
    // result shows which of the two it came from.
    const QStringList defFields{"A", "B"}, defCaptions{"a", "b"};
    const QList<int> defWidths{11, 12};
    // The names decide how many columns there are, and only a piece closed by ">" counts.
    // "90>abc>" gives 90 and then 20, because "abc" is no number. With the names "C>D>", the
    // titles "x>" leave the second title empty and the empty sizes give 20 twice.
    const Case cases[] = {
        {"", "", "", false, defFields, defCaptions, defWidths},
        {"X", "Y", "5", false, defFields, defCaptions, defWidths},   // one character: no layout
        {"S_NUMBER>S_TOTAL>", "Номер>Сума>", "90>abc>", true, {"S_NUMBER", "S_TOTAL"}, {"Номер", "Сума"}, {90, 20}},
        {"C>D>", "x>", "", true, {"C", "D"}, {"x", ""}, {20, 20}},
        {"C>D", "x>y", "1>2", true, {"C"}, {"x"}, {1}},   // the last name lacks its ">"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        MemIniFile ini;
        colLayoutStore(ini, QString::fromUtf8(c.names), QString::fromUtf8(c.titles), QString::fromUtf8(c.sizes));
        // ReadColumnLayout changes its arguments in place, so each case starts from new copies;
        // otherwise the result of one row would become the defaults of the next.
        TOpenArray fields = defFields, captions = defCaptions;
        TIntArr widths = defWidths;
        EXPECT_EQ(lists::ReadColumnLayout(ini, kColLayoutKeys, fields, captions, widths), c.replaced);
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(widths, c.widths);
    }
}

TEST(ColumnLayoutStore, WritesReadsBackAndErases)
{
    MemIniFile ini;
    EXPECT_FALSE(lists::ColumnLayoutExists(ini, kColLayoutKeys));
    // A ">" in a title would shift every later title and width when read back.
    lists::WriteColumnLayout(ini, kColLayoutKeys, {"S_NUMBER", "S_DOGOVOR", "S_TOTAL"}, {"№ > рах", "Договір", ""},
                             {80, 250, 60});
    EXPECT_EQ(ini.ReadString(lists::LayoutSection(), kColLayoutKeys.field, {}), "S_NUMBER>S_DOGOVOR>S_TOTAL>");
    EXPECT_EQ(ini.ReadString(lists::LayoutSection(), kColLayoutKeys.size, {}), "80>250>60>");
    EXPECT_TRUE(lists::ColumnLayoutExists(ini, kColLayoutKeys));
    // These start empty, so whatever they hold after the read came from the stored texts.
    TOpenArray fields, captions;
    TIntArr widths;
    ASSERT_TRUE(lists::ReadColumnLayout(ini, kColLayoutKeys, fields, captions, widths));
    EXPECT_EQ(fields, QStringList({"S_NUMBER", "S_DOGOVOR", "S_TOTAL"}));
    // Only the ">" is dropped from the title, which leaves the two spaces around it. The empty
    // third title is kept as an empty piece, so the titles still line up with the fields and
    // widths.
    EXPECT_EQ(captions, QStringList({"№  рах", "Договір", ""}));
    EXPECT_EQ(widths, QList<int>({80, 250, 60}));

    // With one of the three keys gone the layout no longer counts as existing, but the other two
    // are still stored. EraseColumnLayout must remove those as well and not stop because
    // ColumnLayoutExists says false.
    ini.DeleteKey(lists::LayoutSection(), kColLayoutKeys.name);
    EXPECT_FALSE(lists::ColumnLayoutExists(ini, kColLayoutKeys));
    lists::EraseColumnLayout(ini, kColLayoutKeys);
    EXPECT_FALSE(ini.ValueExists(lists::LayoutSection(), kColLayoutKeys.field));
    EXPECT_FALSE(ini.ValueExists(lists::LayoutSection(), kColLayoutKeys.size));
}

TEST_F(ListPanelSession, SavedLayoutShapesThePanelOnlyWithColumnConfiguration)
{
    // The layout has to be stored before the panel is made, as the panel loads it during set-up.
    // It puts S_TOTAL, which is not a default field, ahead of S_NUMBER, so both the choice and the
    // order of the columns are seen to come from the profile.
    colLayoutStore(*td1->ProfileIni(), "S_TOTAL>S_NUMBER>", "Сума>Номер рах.>", "70>125>");
    TDocListGridForm* configured = MakeDefaultPanel(true);
    const QList<TDocListGridForm::Column> columns = configured->Columns();
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0].field, "S_TOTAL");
    EXPECT_EQ(columns[0].title, "Сума");
    EXPECT_EQ(columns[0].width, 70);
    EXPECT_EQ(columns[1].title, "Номер рах.");
    EXPECT_EQ(columns[1].width, 125);
    // The default set stays as the host gave it.
    EXPECT_EQ(configured->DefaultFieldNames(), DefaultFields());

    // The same layout is still in the profile here; only the flag differs, so the default columns
    // must come from the flag.
    TDocListGridForm* plain = MakeDefaultPanel(false);
    EXPECT_EQ(colLayoutFields(*plain), DefaultFields());
}

TEST_F(ListPanelSession, SavingWritesTheGridsColumnsIntoTheProfile)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    // Resizes the contract column in the grid's header only. Finding 333 in the stored sizes
    // proves that saving reads the live grid and not the widths given at set-up.
    panel->Grid()->horizontalHeader()->resizeSection(1, 333);
    panel->SaveColumnLayout();
    EXPECT_EQ(Stored("SchetGBSCHET_field"), "S_NUMBER>S_DOGOVOR>S_TEMPLATE_SNAME>");
    EXPECT_EQ(Stored("SchetGBSCHET_name"), "Номер>Договір>Шаблон>");
    EXPECT_EQ(Stored("SchetGBSCHET_size"), "80>333>120>");

    // The next session's panel opens with it.
    UseProfile();
    TDocListGridForm* next = MakeDefaultPanel();
    // The default width of this column is 200, so 333 can only have come from the saved layout.
    EXPECT_EQ(next->Columns().at(1).width, 333);
}

TEST_F(ListPanelSession, SavingWithTheListClosedWritesNothing)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    // The data set is closed after the panel was built, and DataSetChanged lets the panel take
    // note of that before the save is tried.
    panel->GetDataSet()->close();
    panel->DataSetChanged();
    panel->SaveColumnLayout();
    // An absent key is not the same as an empty text: "<missing>" shows that the save was skipped
    // altogether, so it could not have replaced a stored layout with an empty one.
    EXPECT_EQ(Stored("SchetGBSCHET_field"), "<missing>");
    EXPECT_EQ(Stored("SchetGBSCHET_size"), "<missing>");
}

TEST_F(ListPanelSession, RestoringTheDefaultAsksAndOnlyYesErases)
{
    colLayoutStore(*td1->ProfileIni(), "S_TOTAL>", "Сума>", "70>");
    td1->ProfileIni()->UpdateFile();
    TDocListGridForm* panel = MakeDefaultPanel();
    // The stored layout must be in effect first, or the check after the "No" answer would prove
    // nothing.
    ASSERT_EQ(colLayoutFields(*panel), QStringList({"S_TOTAL"}));

    // The answer is set before the call because RestoreDefaultLayout asks its question while it
    // runs.
    messages->answer(core::mrNo);
    panel->RestoreDefaultLayout();
    // Exactly one question is expected, and ASSERT stops the test before front() is called on an
    // empty list.
    ASSERT_EQ(messages->messages().size(), 1);
    const core::MessageRequest& asked = messages->messages().front();
    EXPECT_EQ(asked.text, "Відновити перелік та розміщення стовпчиків за умовчанням?");
    EXPECT_EQ(asked.kind, core::MsgKind::Confirmation);
    EXPECT_EQ(asked.buttons, core::mbYesNo);
    EXPECT_EQ(colLayoutFields(*panel), QStringList({"S_TOTAL"}));
    EXPECT_EQ(Stored("SchetGBSCHET_field"), "S_TOTAL>");

    messages->answer(core::mrYes);
    panel->RestoreDefaultLayout();
    // After "Yes" both sides go back: the open panel shows the default columns with their default
    // widths at once, and all three keys leave the profile.
    EXPECT_EQ(colLayoutFields(*panel), DefaultFields());
    EXPECT_EQ(panel->Columns().at(1).width, 200);
    EXPECT_EQ(Stored("SchetGBSCHET_field"), "<missing>");
    EXPECT_EQ(Stored("SchetGBSCHET_name"), "<missing>");
    EXPECT_EQ(Stored("SchetGBSCHET_size"), "<missing>");
}

TEST_F(ListPanelSession, ConfigurationMenuStates)
{
    // profile, open and stored describe the situation to set up; restore, save and choose are the
    // expected enabled states of the three actions.
    struct Case {
        const char* what;
        bool profile;
        bool open;
        bool stored;
        bool restore, save, choose;
    };
    // Saving and choosing need both the profile settings and an open list; restoring needs a
    // stored layout on top of that. The first two rows do have a stored layout, so restoring is
    // off there for the other reasons.
    const Case cases[] = {
        {"no profile settings", false, true, true, false, false, false},
        {"list closed", true, false, true, false, false, false},
        {"nothing stored", true, true, false, false, true, true},
        {"layout stored", true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have freed the profile settings, so they are set up again before the
        // next line uses ProfileIni.
        UseProfile();
        // Both branches set the stored state outright, so a layout left by the case before cannot
        // decide the result.
        if (c.stored) colLayoutStore(*td1->ProfileIni(), "S_TOTAL>", "Сума>", "70>");
        else lists::EraseColumnLayout(*td1->ProfileIni(), kColLayoutKeys);
        TDocListGridForm* panel = MakeDefaultPanel();
        // The list is closed and the profile freed only after the panel was built normally.
        // UpdateLayoutActions then has to work out the states from the present situation, not from
        // what held at set-up.
        if (!c.open) panel->GetDataSet()->close();
        if (!c.profile) td1->FreeProfileIni();
        panel->UpdateLayoutActions();
        EXPECT_EQ(panel->RestoreLayoutAction()->isEnabled(), c.restore);
        EXPECT_EQ(panel->SaveLayoutAction()->isEnabled(), c.save);
        EXPECT_EQ(panel->ChooseFieldsAction()->isEnabled(), c.choose);
        delete panel;
    }
}

TEST_F(ListPanelSession, ChooserListsDefaultsFirstThenTheOtherFields)
{
    db::Query* list = OpenList();
    TGridFieldsForm form;
    // Shown now: the contract renamed and widened, the template hidden, the total added.
    TOpenArray fields{"s_dogovor", "S_NUMBER", "S_TOTAL"}, captions{"Договір>№", "Номер", "Сума"};
    TIntArr widths{300, 80, 60};
    // Setup takes the default names, titles and widths first and the columns now shown after them;
    // the chooser merges the two sets with the fields of the query.
    form.Setup(list, DefaultFields(), DefaultCaptions(), DefaultWidths(), fields, captions, widths, nullptr);
    const QStringList rows = colLayoutChooserRows(form);
    ASSERT_EQ(rows.size(), 5);
    // The rows follow the order of the defaults, not that of the shown columns, where the contract
    // comes first.
    EXPECT_EQ(rows[0], "S_NUMBER|Номер|80|1");
    // "s_dogovor" is matched without regard to case and listed under the default's spelling. The
    // shown title and width win over the defaults, 300 instead of 200, and the ">" is taken out of
    // the title.
    EXPECT_EQ(rows[1], "S_DOGOVOR|Договір№|300|1");
    // A default field that is not shown keeps its default title and width and is merely switched
    // off.
    EXPECT_EQ(rows[2], "S_TEMPLATE_SNAME|Шаблон|120|0");
    EXPECT_EQ(rows[3], "S_TOTAL|Сума|60|1");
    // A field that is neither a default nor shown takes its own name as caption. Its width is not
    // pinned down, so only the start and the end of the row are compared.
    EXPECT_TRUE(rows[4].startsWith("S_KEY_ID|S_KEY_ID|"));
    EXPECT_TRUE(rows[4].endsWith("|0"));
    // The check list shows the same rows.
    ASSERT_EQ(form.FieldsCheckList()->count(), 5);
    EXPECT_EQ(form.FieldsCheckList()->item(2)->text(), "Шаблон");
    EXPECT_EQ(form.FieldsCheckList()->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form.FieldsCheckList()->item(3)->checkState(), Qt::Checked);
    EXPECT_EQ(form.windowTitle(), "Поля таблиці");
    EXPECT_EQ(form.FieldsPages()->tabText(0), "Вибір доступних полів");
    EXPECT_EQ(form.FieldsPages()->tabText(1), "Розширена настройка полів");
    EXPECT_EQ(form.SaveBtn()->text(), "Записати");
    EXPECT_EQ(form.CancelBtn()->text(), "Відмінити");
    const QAbstractItemModel* model = form.FieldsGrid()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Назва");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Поле");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Ширина");
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Вкл");
    // Column 0 is read-only, while column 1 takes edits; what is typed there becomes the caption
    // in the check list and the title in the panel.
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
}

// The check list shows every caption whole: the long titles of the lists ("Фінанси|Сума",
// "Відповідальний К", "Підлеглі - кількість (#)|Дог.") measured against the room their item
// gets, and each names itself whole on hover too.
TEST_F(ListPanelSession, TheCheckListShowsEveryCaptionWhole)
{
    db::Query* list = OpenList();
    TGridFieldsForm form;
    const TOpenArray captions{QStringLiteral("Фінанси|Сума"), QStringLiteral("Відповідальний К"),
                              QStringLiteral("Підлеглі - кількість (#)|Дог.")};
    TOpenArray fields = DefaultFields(), shown = captions;
    TIntArr widths = DefaultWidths();
    form.Setup(list, DefaultFields(), captions, DefaultWidths(), fields, shown, widths, nullptr);
    // The form must be shown and its events processed before measuring, as the item rectangles are
    // only meaningful once the list has been laid out.
    form.show();
    QApplication::processEvents();
    QListWidget* checks = form.FieldsCheckList();
    ASSERT_GE(checks->count(), 4);
    const QFontMetrics metrics(checks->font());
    const int indicator = checks->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, checks);
    for (int i = 0; i < checks->count(); ++i) {
        QListWidgetItem* item = checks->item(i);
        SCOPED_TRACE(item->text().toStdString());
        // The room an item needs is its text in the list's own font, plus the check box, plus 4
        // pixels to spare: a text 150 wide with an indicator of 13 needs 167.
        const int need = metrics.horizontalAdvance(item->text()) + indicator + 4;
        EXPECT_GE(checks->visualItemRect(item).width(), need);
        // The grid cell is one size for all items, so it has to be wide enough for the longest
        // caption. Without a grid set, its width would be -1 and the check would fail.
        EXPECT_GE(checks->gridSize().width(), need);
        EXPECT_EQ(item->toolTip(), item->text());
    }
    form.hide();
}

TEST_F(ListPanelSession, ChoosingAFieldShowsItAfterTheDefaultsUntilSaved)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    // The runner stands in for the modal loop and must be set before ChooseColumns, which hands it
    // the dialog. It acts as the user would, and the result it returns tells the panel whether to
    // take the choice over.
    core::setModalRunner([](QDialog& dialog) {
        auto& form = dynamic_cast<TGridFieldsForm&>(dialog);
        // S_TOTAL has no title of its own in this panel, so it is found under its field name; the
        // template is found under its default title.
        colLayoutCheckItem(form, "S_TOTAL")->setCheckState(Qt::Checked);
        colLayoutCheckItem(form, "Шаблон")->setCheckState(Qt::Unchecked);
        // The click has to come before result() is read, since it is what ends the dialog with its
        // outcome.
        form.SaveBtn()->click();
        return form.result();
    });
    panel->ChooseColumns();
    // The template drops out and the total follows the remaining defaults, which is the row order
    // of the chooser.
    EXPECT_EQ(colLayoutFields(*panel), QStringList({"S_NUMBER", "S_DOGOVOR", "S_TOTAL"}));
    // Kept for this panel only until "Записати вигляд".
    EXPECT_EQ(Stored("SchetGBSCHET_field"), "<missing>");
    panel->SaveColumnLayout();
    EXPECT_EQ(Stored("SchetGBSCHET_field"), "S_NUMBER>S_DOGOVOR>S_TOTAL>");
}

TEST_F(ListPanelSession, ChooserGridEditsReachTheChecksAndTheColumns)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    core::setModalRunner([](QDialog& dialog) {
        auto& form = dynamic_cast<TGridFieldsForm&>(dialog);
        form.FieldsPages()->setCurrentIndex(1);
        // Edits go through the grid's model, where column 1 is the title, column 2 the width and
        // column 3 the switch.
        QAbstractItemModel* model = form.FieldsGrid()->model();
        // Row 3 is the total: title, width and switched on; row 0 switched off.
        EXPECT_TRUE(model->setData(model->index(3, 1), QStringLiteral("Сума, грн"), Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(3, 2), 150, Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(3, 3), true, Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(0, 3), false, Qt::EditRole));
        form.FieldsPages()->setCurrentIndex(0);
        // Both pages show the same rows, so the new title and both switches must be visible in the
        // check list before anything is saved.
        EXPECT_EQ(form.FieldsCheckList()->item(3)->text(), "Сума, грн");
        EXPECT_EQ(form.FieldsCheckList()->item(3)->checkState(), Qt::Checked);
        EXPECT_EQ(form.FieldsCheckList()->item(0)->checkState(), Qt::Unchecked);
        form.SaveBtn()->click();
        return form.result();
    });
    panel->ChooseColumns();
    const QList<TDocListGridForm::Column> columns = panel->Columns();
    // Three defaults less S_NUMBER plus S_TOTAL again make three columns, with the template
    // between the two checked here.
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns[0].field, "S_DOGOVOR");
    EXPECT_EQ(columns[2].field, "S_TOTAL");
    EXPECT_EQ(columns[2].title, "Сума, грн");
    EXPECT_EQ(columns[2].width, 150);

    // Cancel changes nothing.
    core::setModalRunner([](QDialog& dialog) {
        auto& form = dynamic_cast<TGridFieldsForm&>(dialog);
        // Row 4 is S_KEY_ID, which is not shown; if the cancelled choice were taken over, it would
        // appear as a fourth column.
        form.FieldsCheckList()->item(4)->setCheckState(Qt::Checked);
        form.CancelBtn()->click();
        return form.result();
    });
    panel->ChooseColumns();
    EXPECT_EQ(colLayoutFields(*panel), QStringList({"S_DOGOVOR", "S_TEMPLATE_SNAME", "S_TOTAL"}));
}
