// The string grid with columns: row operations from the keyboard and from code, the
// minimum of rows, the columns following the column count, the cell editor's styles and
// the checks of number and date columns.
#include "framework/controls/DataGridSp.h"
#include "support/TestDb.h"
#include "core/session/TD1.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QLocale>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using testsupport::pressKey;
using testsupport::typeText;

namespace {

class GridLocale {
public:
    GridLocale() : m_saved(QLocale()) { QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine)); }
    ~GridLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// A grid of two columns (fields of the file, fields of the database) and one title row.
struct MappingGrid {
    TDataGridSp grid;
    MappingGrid(int rows)
    {
        grid.SetFixedCols(0);
        grid.SetColCount(2);
        grid.SetRowCount(rows);
        grid.Columns().Items(0)->Title().SetCaption(QStringLiteral("Поля файлу"));
        grid.Columns().Items(1)->Title().SetCaption(QStringLiteral("Поля бази даних"));
        for (int r = 1; r < rows; ++r) grid.SetCells(0, r, QStringLiteral("f%1").arg(r));
        grid.resize(400, 300);
        grid.show();
    }
    QStringList column(int col)
    {
        QStringList texts;
        for (int r = 0; r < grid.RowCount(); ++r) texts << grid.Cells(col, r);
        return texts;
    }
};

TEST(DataGridSp, NewGridAndItsProperties)
{
    TDataGridSp grid;
    EXPECT_EQ(grid.DefaultRowHeight(), 20);
    EXPECT_EQ(grid.Version(), QStringLiteral("2.0"));
    grid.SetVersion(QStringLiteral("3.0"));
    EXPECT_EQ(grid.Version(), QStringLiteral("2.0"));
    EXPECT_TRUE(grid.BGImage().isNull());
    EXPECT_EQ(grid.DataGridSpOptions(), 0u);
    EXPECT_EQ(grid.Columns().Count(), grid.ColCount());
    // A column follows the grid until its own values are set.
    TColumn* c = grid.Columns().Items(0);
    EXPECT_FALSE(c->ReadOnly());
    grid.SetEditing(false);
    EXPECT_TRUE(c->ReadOnly());
    c->SetReadOnly(false);
    EXPECT_FALSE(c->ReadOnly());
    EXPECT_EQ(c->DropDownRows, 7);
    EXPECT_EQ(c->ButtonStyle, TColumnButtonStyle::cbsAuto);
    c->DisplayMask = QStringLiteral("#0.00");
    c->SetFormat(TColumnFormat::cfNumber);
    EXPECT_TRUE(c->DisplayMask.isEmpty());  // changing the format clears the mask
    // Assigning returns to the defaults first.
    TDataGridSp other;
    other.Columns().Items(1)->SetColor(Qt::yellow);
    other.Columns().Items(1)->PickList() << QStringLiteral("a");
    other.Columns().Items(1)->Title().SetCaption(QStringLiteral("B"));
    c->SetColor(Qt::red);
    c->PickList() << QStringLiteral("x") << QStringLiteral("y");
    c->Assign(*other.Columns().Items(1));
    EXPECT_EQ(c->Color(), QColor(Qt::yellow));
    EXPECT_EQ(c->PickList(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(c->Title().Caption(), QStringLiteral("B"));
    EXPECT_FALSE(c->IsReadOnlyStored());
}

TEST(DataGridSp, ColumnsFollowTheColumnCount)
{
    TDataGridSp grid;
    grid.SetColCount(5);
    grid.Columns().Items(4)->SetColor(Qt::green);
    grid.SetColCount(3);
    EXPECT_EQ(grid.Columns().Count(), 3);
    grid.Columns().Add();
    EXPECT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.Columns().Count(), 4);
    EXPECT_EQ(grid.Columns().Items(3)->InternalCol(), 5);  // a column made after the first five
    grid.Columns().Delete(0);
    EXPECT_EQ(grid.ColCount(), 3);
    // A column moves with its settings and cells.
    grid.SetCells(0, 1, QStringLiteral("перша"));
    grid.Columns().Items(0)->SetColor(Qt::blue);
    grid.MoveColumn(0, 2);
    EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("перша"));
    EXPECT_EQ(grid.Columns().Items(2)->Color(), QColor(Qt::blue));
    // While a stored grid is loading, the columns stay.
    grid.SetLoading(true);
    grid.SetColCount(6);
    EXPECT_EQ(grid.Columns().Count(), 3);
    grid.SetLoading(false);
    grid.SetColCount(6);
    EXPECT_EQ(grid.Columns().Count(), 6);
}

TEST(DataGridSp, RowCountMinimum)
{
    TDataGridSp grid;
    grid.SetRowCount(4);
    grid.SetRowCountMin(-3);
    EXPECT_EQ(grid.RowCountMin(), 0);
    EXPECT_EQ(grid.RowCount(), 4);
    grid.SetRowCountMin(10);
    EXPECT_EQ(grid.RowCount(), 10);
}

TEST(DataGridSp, DeleteEmptiesTheRowThatMustStay)
{
    const struct {
        int rows;
        int rowMin;
        int rowsAfter;
        bool emptied;
    } cases[] = {
        {2, 0, 2, true},   // one title row and one data row
        {5, 5, 5, true},   // at the minimum
        {5, 0, 4, false},
        {6, 5, 5, false},
    };
    for (const auto& c : cases) {
        MappingGrid m(c.rows);
        m.grid.SetRowCountMin(c.rowMin);
        int before = 0;
        m.grid.BeforeDelete = [&](TDataGridSp&) { ++before; };
        m.grid.DeleteRow(1);
        EXPECT_EQ(before, 1);
        EXPECT_EQ(m.grid.RowCount(), c.rowsAfter) << c.rows << "/" << c.rowMin;
        if (c.emptied) EXPECT_EQ(m.grid.Cells(0, 1), QString()) << c.rows << "/" << c.rowMin;
        else EXPECT_EQ(m.grid.Cells(0, 1), QStringLiteral("f2")) << c.rows << "/" << c.rowMin;
    }
}

TEST(DataGridSp, KeyboardAppendsInsertsAndDeletesRows)
{
    MappingGrid m(3);
    int inserts = 0;
    m.grid.BeforeInsert = [&](TDataGridSp&) { ++inserts; };
    m.grid.setFocus();
    // Without the options the keys do nothing of the kind.
    m.grid.SetCell(1, 2);
    pressKey(&m.grid, Qt::Key_Down);
    EXPECT_EQ(m.grid.RowCount(), 3);
    m.grid.SetDataGridSpOptions(dgoAppendRow | dgoInsertRow | dgoDeleteRow);
    pressKey(&m.grid, Qt::Key_Down);
    EXPECT_EQ(m.grid.RowCount(), 4);
    EXPECT_EQ(m.grid.Row(), 3);
    EXPECT_EQ(m.grid.Col(), 1);
    // Tab on the last cell of the last row.
    pressKey(&m.grid, Qt::Key_Tab);
    EXPECT_EQ(m.grid.RowCount(), 5);
    EXPECT_EQ(inserts, 2);
    // Ctrl+Insert on row 1 pushes the rows down; Ctrl+Delete takes it back.
    m.grid.SetCell(0, 1);
    pressKey(&m.grid, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(m.column(0), (QStringList{QString(), QString(), QStringLiteral("f1"), QStringLiteral("f2"), QString(), QString()}));
    EXPECT_EQ(inserts, 3);
    pressKey(&m.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(m.column(0), (QStringList{QString(), QStringLiteral("f1"), QStringLiteral("f2"), QString(), QString()}));
}

TEST(DataGridSp, NumberAndDateColumnsCheckWhatIsTyped)
{
    const GridLocale uk;
    MappingGrid m(4);
    m.grid.SetColCount(3);
    m.grid.Columns().Items(1)->SetFormat(TColumnFormat::cfNumber);
    m.grid.Columns().Items(2)->SetFormat(TColumnFormat::cfDate);
    QStringList changed;
    m.grid.OnUserChanged = [&](TDataGridSpInplaceEdit& e) { changed << e.text(); };
    const auto typeInto = [&](int col, int row, const QString& text) {
        m.grid.SetCell(col, row);
        m.grid.ShowEditor();
        TDataGridSpInplaceEdit* editor = m.grid.InplaceEditor();
        EXPECT_NE(editor, nullptr);
        if (!editor) return;
        editor->selectAll();
        typeText(editor, text);
        pressKey(editor, Qt::Key_Down);  // a navigation key checks the cell
    };
    typeInto(1, 1, QStringLiteral("12,50"));
    EXPECT_EQ(m.grid.Cells(1, 1), QStringLiteral("12,5"));
    typeInto(2, 1, QStringLiteral("Today"));
    EXPECT_EQ(m.grid.Cells(2, 1), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    typeInto(2, 2, QStringLiteral("5.3.2025"));
    EXPECT_EQ(m.grid.Cells(2, 2), QStringLiteral("05.03.2025"));
    // A thirty-second day of a thirteenth month: the text before comes back.
    typeInto(2, 2, QStringLiteral("32.13.2025"));
    EXPECT_EQ(m.grid.Cells(2, 2), QStringLiteral("05.03.2025"));
    typeInto(1, 2, QStringLiteral("дванадцять"));
    EXPECT_EQ(m.grid.Cells(1, 2), QString());
    EXPECT_EQ(changed, (QStringList{QStringLiteral("12,5"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")),
                                    QStringLiteral("05.03.2025")}));
    // Shown through a display mask, kept as typed.
    m.grid.Columns().Items(1)->DisplayMask = QStringLiteral("#,##0.00");
    EXPECT_EQ(m.grid.DisplayText(1, 1), QStringLiteral("12,50"));
    m.grid.Columns().Items(2)->DisplayMask = QStringLiteral("yyyy/mm/dd");
    EXPECT_EQ(m.grid.DisplayText(2, 2), QStringLiteral("2025.03.05"));
}

TEST(DataGridSp, AGridGoesAwayWhileTheEditorsItClosedAwaitTheirEnd)
{
    // Closed editors end later, with the event loop, or with the grid's children when the
    // grid goes first: then the grid is half gone, and no editor may call back into it.
    auto m = std::make_unique<MappingGrid>(3);
    for (int row : {1, 2}) {
        m->grid.SetCell(1, row);
        m->grid.ShowEditor();
        ASSERT_NE(m->grid.InplaceEditor(), nullptr);
        m->grid.HideEditor();
        EXPECT_EQ(m->grid.InplaceEditor(), nullptr);
    }
    m->grid.SetCell(1, 1);
    m->grid.ShowEditor();
    ASSERT_NE(m->grid.InplaceEditor(), nullptr);
    m.reset();
}

TEST(DataGridSp, ATextPastTheColumnsSizeIsRefusedWholeNeverCut)
{
    MappingGrid m(3);
    m.grid.Columns().Items(1)->MaxLength = 10;
    testsupport::MessageRecorder told;
    m.grid.SetCell(1, 1);
    m.grid.ShowEditor();
    TDataGridSpInplaceEdit* editor = m.grid.InplaceEditor();
    ASSERT_NE(editor, nullptr);
    typeText(editor, QStringLiteral("F_SNAME"));
    // Pasted over the whole text, fifteen characters do not go in at all.
    QApplication::clipboard()->setText(QStringLiteral("F_SNAME_ADDRESS"));
    editor->selectAll();
    editor->paste();
    QApplication::processEvents();
    EXPECT_EQ(editor->text(), QStringLiteral("F_SNAME"));
    const auto words = [](int length) {
        return QStringLiteral("можна ввести не більше 10 символів, а з введеним у ньому було б %1. Введене не прийнято, "
                              "у полі залишилось попереднє значення.")
            .arg(length);
    };
    ASSERT_EQ(told.texts().size(), 1);
    EXPECT_TRUE(told.texts().front().endsWith(words(15))) << told.texts().front().toStdString();
    // Typing stops at the size with the same word; what fits goes in.
    told.clear();
    editor->end(false);
    for (QChar c : QStringLiteral("_ABCD")) pressKey(editor, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::processEvents();
    EXPECT_EQ(editor->text(), QStringLiteral("F_SNAME_AB"));
    ASSERT_FALSE(told.texts().isEmpty());
    EXPECT_TRUE(told.texts().front().endsWith(words(11))) << told.texts().front().toStdString();
    m.grid.HideEditor();
    EXPECT_EQ(m.grid.Cells(1, 1), QStringLiteral("F_SNAME_AB"));
    // A column without a size takes any length.
    m.grid.SetCell(0, 1);
    m.grid.ShowEditor();
    QApplication::clipboard()->setText(QString(300, u'x'));
    m.grid.InplaceEditor()->selectAll();
    m.grid.InplaceEditor()->paste();
    m.grid.HideEditor();
    EXPECT_EQ(m.grid.Cells(0, 1), QString(300, u'x'));
}

TEST(DataGridSp, CellEditorStylesByColumn)
{
    MappingGrid m(3);
    TColumn* fields = m.grid.Columns().Items(1);
    fields->PickList() << QStringLiteral("F_SNAME") << QStringLiteral("F_CODE") << QStringLiteral("F_ADDRESS");
    m.grid.SetCell(1, 1);
    m.grid.ShowEditor();
    ASSERT_NE(m.grid.InplaceEditor(), nullptr);
    EXPECT_EQ(m.grid.InplaceEditor()->EditStyle(), TDataGridSpInplaceEdit::Style::PickList);
    EXPECT_FALSE(m.grid.InplaceEditor()->isReadOnly());
    // The list opens, and Enter takes its item into the cell.
    m.grid.InplaceEditor()->DropDown();
    ASSERT_TRUE(m.grid.InplaceEditor()->ListVisible());
    m.grid.InplaceEditor()->PickListBox()->setCurrentRow(1);
    pressKey(m.grid.InplaceEditor()->PickListBox(), Qt::Key_Return);
    EXPECT_FALSE(m.grid.InplaceEditor()->ListVisible());
    EXPECT_EQ(m.grid.InplaceEditor()->text(), QStringLiteral("F_CODE"));
    m.grid.HideEditor();
    EXPECT_EQ(m.grid.Cells(1, 1), QStringLiteral("F_CODE"));

    // Limited to the list: read-only, a letter picks the first item that begins with it.
    fields->LimitToList = true;
    m.grid.SetCell(1, 2);
    m.grid.ShowEditor();
    ASSERT_NE(m.grid.InplaceEditor(), nullptr);
    EXPECT_TRUE(m.grid.InplaceEditor()->isReadOnly());
    pressKey(m.grid.InplaceEditor(), Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_EQ(m.grid.Cells(1, 2), QStringLiteral("F_SNAME"));
    m.grid.HideEditor();

    // A pick list without a button style edits as plain text.
    fields->ButtonStyle = TColumnButtonStyle::cbsNone;
    fields->LimitToList = false;
    m.grid.ShowEditor();
    EXPECT_EQ(m.grid.InplaceEditor()->EditStyle(), TDataGridSpInplaceEdit::Style::Plain);
    EXPECT_EQ(m.grid.InplaceEditor()->Button(), nullptr);
    m.grid.HideEditor();

    // The ellipsis button and Ctrl+Enter call the grid's handler.
    int clicks = 0;
    m.grid.OnEditButtonClick = [&](TDataGridSp&) { ++clicks; };
    fields->ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    m.grid.ShowEditor();
    ASSERT_NE(m.grid.InplaceEditor()->Button(), nullptr);
    EXPECT_EQ(m.grid.InplaceEditor()->Button()->text(), QStringLiteral("..."));
    m.grid.InplaceEditor()->Button()->click();
    pressKey(m.grid.InplaceEditor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 2);
    m.grid.HideEditor();

    // The mask of a cell: the column's, then the handler's word.
    fields->EditMask = QStringLiteral("99");
    m.grid.OnGetEditMask = [](TDataGridSp&, int col, int row, QString& value) {
        if (row == 2) value = QStringLiteral("000");
    };
    EXPECT_EQ(m.grid.GetEditMask(1, 1), QStringLiteral("99"));
    EXPECT_EQ(m.grid.GetEditMask(1, 2), QStringLiteral("000"));
    EXPECT_EQ(m.grid.GetEditMask(7, 1), QString());
    // Fixed rows are not edited.
    m.grid.SetCell(1, 0);
    m.grid.ShowEditor();
    EXPECT_EQ(m.grid.InplaceEditor(), nullptr);
}

TEST(DataGridSp, PopupListSearchesWhatIsTypedInTime)
{
    TPopupListbox list;
    list.addItems({QStringLiteral("Адреса"), QStringLiteral("Банк"), QStringLiteral("Банківський рахунок"), QStringLiteral("Код")});
    list.TypeChar(u'б', 0);
    EXPECT_EQ(list.currentRow(), 1);
    list.TypeChar(u'а', 500);
    list.TypeChar(u'н', 900);
    list.TypeChar(u'к', 1200);
    list.TypeChar(u'і', 1500);
    EXPECT_EQ(list.SearchText(), QStringLiteral("банкі"));
    EXPECT_EQ(list.currentRow(), 2);
    // Two seconds later a new search begins.
    list.TypeChar(u'к', 3600);
    EXPECT_EQ(list.SearchText(), QStringLiteral("к"));
    EXPECT_EQ(list.currentRow(), 3);
}

} // namespace
