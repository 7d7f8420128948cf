#include "directories/dpi/Dpi.h"

#include "core/settings/Rights.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/dm2/ListRegistry.h"

#include <QTableView>

using namespace directories;

namespace {
const ListActionDef kDpiSelect{"SelectDpiAction", "ВИБРАТИ", nullptr, nullptr, core::akEdit};
const ListActionDef kDpiFind{"FindDpiAction", "Розширений пошук", nullptr, "Ctrl+F", core::akFind};
} // namespace

TListDpiForm::TListDpiForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListDpiForm"), QStringLiteral("D_DPI"), QStringLiteral("DD_KEY_ID"), parent)
{
    setWindowTitle(QStringLiteral("Податкові інспекції України"));
    SetListSql(QStringLiteral("SELECT * FROM D_DPI WHERE (1=1)  ORDER BY DD_NAME_REG, DD_NAME_RAJ, DD_NAME_STI"),
               QStringLiteral("DpiDS"));
    SetColumns({{"DD_NAME_REG", "Регіон", 150},
                {"DD_NAME_RAJ", "Район", 150},
                {"DD_NAME_STI", "ДПІ", 200},
                {"DD_C_REG", "C_REG", 50},
                {"DD_C_RAJ", "C_RAJ", 50},
                {"DD_C_STI", "C_STI", 50},
                {"DD_T_STI", "T_STI", 50}});
    SelectDpiAction = AddAction(kDpiSelect, [this] { SelectCurrent(); });
    FindDpiAction = AddAction(kDpiFind, [this] { D2->ShowAdvancedSearch(QStringLiteral("D_DPI"), ListQuery(), Panel(), Settings()); },
                              [] { return TD2::HasAdvancedSearch(); });
    SetSelectAction(SelectDpiAction);
}

void TListDpiForm::AfterOpen()
{
    // One inspection at a time: the list is a chooser.
    if (QTableView* grid = Panel() ? Panel()->Grid() : nullptr) grid->setSelectionMode(QAbstractItemView::SingleSelection);
}

namespace directories {

void RegisterDpi()
{
    framework::RegisterListWindow(QStringLiteral("TListDpiForm"), framework::ListWindowOf<TListDpiForm>());
}

} // namespace directories
