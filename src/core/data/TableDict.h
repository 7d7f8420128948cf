#pragma once
// The table dictionary: every database table with its caption, kind and the
// columns that play a fixed role, the master/slave pairs documents may be
// linked by, and the action codes of the change history. Generic code builds
// SQL for any table from these, and labels tables and actions for the user.
// The data is constant for the life of the program.
#include <QString>
#include <QStringList>
#include <span>

namespace core {

enum class TableKind { Dictionary, System, Document, Slave };

// The kind as the dictionary spells it: "dictionary", "system", "document", "slave".
QString tableKindName(TableKind kind);

// Cells of a dictionary row, as TableColumn() numbers them.
enum TableCell : int {
    tcName = 0, tcCaption = 1, tcKind = 2,
    tcDeleted = 3, tcNumber = 4, tcDate = 5, tcFirm = 6, tcMyFirm = 7, tcUserName = 8,
    tcKey = 9, tcTotal = 10, tcMasterUser = 11, tcTemplate = 12, tcActive = 13,
    tcCount = 14
};
constexpr int tableRoleCount = tcCount - tcDeleted;

struct TableDictRow {
    const char* name;
    const char* caption;    // UTF-8
    TableKind kind;
    const char* prefix;     // "" when the table has none
    bool isView;            // a view over another table, reusing its columns
    const char* roles[tableRoleCount]; // cells tcDeleted..tcActive; "" when absent
};

// Every row, in dictionary order.
std::span<const TableDictRow> tableDictRows();

// Lookups compare texts exactly; the first matching row wins.
QString TableCaption(const QString& table);    // the table name itself when unknown
QString TableByCaption(const QString& caption); // "" when unknown
// Cell 0..13 of the table's row; "" when the table is unknown or the cell empty.
// Any other cell index throws ProgramError.
QString TableColumn(const QString& table, int cell);

QString TableDeletedColumn(const QString& table);
QString TableNumberColumn(const QString& table);
QString TableDateColumn(const QString& table);
QString TableFirmColumn(const QString& table);
QString TableMyFirmColumn(const QString& table);
QString TableUserNameColumn(const QString& table);
QString TableKeyColumn(const QString& table);
QString TableTotalColumn(const QString& table);
QString TableMasterUserColumn(const QString& table);
QString TableTemplateColumn(const QString& table);
QString TableActiveColumn(const QString& table);

// Names (captions) of all rows of a kind, in dictionary order, joined by sep.
QString TableNamesOfKind(const QString& kind, const QString& sep);
QString TableNamesOfKind(TableKind kind, const QString& sep);
QString TableCaptionsOfKind(const QString& kind, const QString& sep);
QString TableCaptionsOfKind(TableKind kind, const QString& sep);

// Captions of the tables that may hang under a master, in link order.
QString SlaveTableCaptions(const QString& masterTable, const QString& sep);
// Names of the tables a slave may hang under, in link order.
QString MasterTableNames(const QString& slaveTable, const QString& sep);

QString HistoryActionCaption(const QString& code); // the code itself when unknown
QString HistoryActionCode(const QString& caption); // "" when unknown

QString FieldCaption(const QString& field); // the field name itself when it has no caption

} // namespace core
