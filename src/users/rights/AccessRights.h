#pragma once
// What access groups hold rights over and how a group's rights are written: the 71 table
// codes and the 6 settings-object codes with their captions, the seven kinds of right, and
// the rights grid of the group editor decoded from the seven rights strings and encoded
// back into them. Text logic over an in-memory dataset, no session and no window.
#include <QList>
#include <QString>
#include <QStringList>
#include <span>

namespace data { class MemDataSet; }

namespace users {

// An object of the rights: a table name or a settings-object text, and its caption in the
// grid ("Таблиця: Договори", "Настройки: Настройки (локальні)").
struct AccessObject {
    QString code;
    QString caption;
};

// The 71 tables in their order, then the 6 settings objects.
const QList<AccessObject>& AccessObjects();
inline constexpr int kTableObjectCount = 71;
inline constexpr int kSettingsObjectCount = 6;

// The code whose rights hold over a table's rows: the table itself when it is one of the
// 71; for a table that keeps parts of another's records (a firm's accounts and contacts,
// a profile's layout rows …) that table's code; empty for the rest (settings, journals,
// link tables), which no group is granted.
QString RightsCodeOfTable(const QString& table);
// The caption of a table code as the rights grid names it, without "Таблиця: "; the code
// itself when it is none.
QString TableRightsCaption(const QString& code);

// A kind of right: its USERS column, its field and caption in the grid, its label in the
// row dialog. In the order of core::RightKind (read first).
struct RightKindDef {
    const char* column;
    const char* field;
    const char* caption;
    const char* rowLabel;
};
std::span<const RightKindDef> RightKindDefs();

// The three texts a cell holds.
QString CellAllowed();    // "Дозвіл"
QString CellDenied();     // "Заборона"
QString CellNotSet();     // "*"
QStringList CellTexts();  // "*", "Дозвіл", "Заборона": the choices the dialogs offer
bool IsCellText(const QString& text);

// The cell of code in a rights string as the login reads it: a denial wins, so a string
// holding both tokens of the code shows "Заборона"; neither token: "*".
QString DecodeRightCell(const QString& code, const QString& rights);

// The rights grid (Access_Table): TableNameOrig, TableNameUkr and the seven kind fields,
// shown and walked in caption order (index on TableNameUkr).
void CreateAccessTable(data::MemDataSet& grid);
// One row per object, each cell decoded from the string of its kind (strings in kind
// order; a missing one counts as empty).
void LoadRightCells(data::MemDataSet& grid, const QStringList& rights);
// A new group's rights: every table code allowed in every kind; a settings object allowed
// to read and write, not set otherwise.
void FillDefaultRightCells(data::MemDataSet& grid);
// The kind's rights string: the grid's rows in caption order, the allowed token for
// "Дозвіл", the denied one for "Заборона", nothing for "*".
QString EncodeRights(data::MemDataSet& grid, const QString& kindField);
// Every cell of the grid, row by row in caption order (what a change is measured by).
QStringList RightCellsOf(data::MemDataSet& grid);

} // namespace users
