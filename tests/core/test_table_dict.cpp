/*
 * Pins down the contents of the table dictionary and the free functions that search it. Some tests
 * walk all the rows and check rules that hold between them; others compare single lookups with
 * fixed answers. The two constants below serve the walk over role columns, giving the usual suffix
 * of each role and the exceptions. A table name that is not found is answered with an empty text,
 * or with the name itself where a caption is wanted; a column index out of range raises
 * ProgramError. Counts and lists are exact, so a change to the dictionary has to be repeated here.
 */
#include "core/data/TableDict.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace core;

namespace {

QString tdName(const TableDictRow& row) { return QString::fromLatin1(row.name); }

// Indexed by cell minus tcDeleted, so the order must follow the tc constants. For SCHET with
// prefix S_, the tcNumber cell is S_NUMBER.
const char* const tdSuffixes[tableRoleCount] = {
    "IS_DELETED", "NUMBER", "DDATE", "F_ID", "MF_ID", "USERNAME",
    "KEY_ID", "TOTAL", "MASTER_USER", "IS_TEMPLATE", "ACTIVE"};

// Full column names that break the prefix and suffix rule. OFFER, for instance, keeps its total in
// OF_DOC_TOTAL, not OF_TOTAL. A new exception has to be added here or the prefix test fails.
const QStringList tdOddColumns = {"OF_DOC_TOTAL", "ZR_TOTAL_RATED", "N_K_TOTAL", "NIN_K_TOTAL",
                                  "SC_AREA", "CS_AREA", "CI_SNAME", "CI_AREA"};

} // namespace

TEST(TableDict, RowsAreTheNinetyNineTablesWithSevenViews)
{
    const auto rows = tableDictRows();
    // Stops the test on a wrong count, since front and back below need rows to exist.
    ASSERT_EQ(rows.size(), 99u);
    EXPECT_EQ(tdName(rows.front()), "GRP");
    EXPECT_EQ(tdName(rows.back()), "IE_LOG_DOC");

    QSet<QString> names;
    QStringList views;
    for (const TableDictRow& row : rows) {
        // Names must be unique, because the lookups identify a table by its name alone.
        EXPECT_FALSE(names.contains(tdName(row))) << row.name;
        names.insert(tdName(row));
        if (row.isView)
            views << tdName(row);
    }
    EXPECT_EQ(views, QStringList({"ZAKAZ1", "ZAKAZ2", "ZAKAZ3", "ZAKAZ4", "ZAKAZ5",
                                  "NALOG_KOREG", "NALOGIN_KOREG"}));
}

TEST(TableDict, RoleColumnsCarryTheTablePrefix)
{
    for (const TableDictRow& row : tableDictRows()) {
        const QString table = tdName(row);
        const QString prefix = QString::fromLatin1(row.prefix);
        // CAD_LAYOUT has neither prefix nor role columns. It is left here because the prefix check
        // below would end the whole test, not just this row.
        if (table == "CAD_LAYOUT") {
            EXPECT_TRUE(prefix.isEmpty());
            for (int cell = tcDeleted; cell < tcCount; ++cell)
                EXPECT_TRUE(TableColumn(table, cell).isEmpty()) << cell;
            continue;
        }
        ASSERT_TRUE(prefix.endsWith('_')) << row.name;
        // Every table but CAD_LAYOUT has a key column.
        EXPECT_EQ(TableKeyColumn(table), prefix + "KEY_ID");
        for (int cell = tcDeleted; cell < tcCount; ++cell) {
            // An empty answer means the table lacks that role, which is allowed in general;
            // documents are held to more below.
            const QString column = TableColumn(table, cell);
            if (column.isEmpty())
                continue;
            // A role column is the prefix and the role's suffix, save the few named otherwise.
            if (!tdOddColumns.contains(column)) {
                EXPECT_EQ(column, prefix + QLatin1StringView(tdSuffixes[cell - tcDeleted]))
                    << row.name << " cell " << cell;
            } else {
                EXPECT_TRUE(column.startsWith(prefix)) << row.name << " " << column.toStdString();
            }
        }
        // Documents carry the whole frame of roles but the ones the dictionary lists as absent.
        if (row.kind == TableKind::Document) {
            // Total, responsible user and template are left out since some documents lack them:
            // PROEKT has no total, ACT no responsible user, VYPISKA no template. The key was
            // checked above.
            for (int cell : {tcDeleted, tcNumber, tcDate, tcFirm, tcMyFirm, tcUserName, tcActive})
                EXPECT_FALSE(TableColumn(table, cell).isEmpty()) << row.name << " cell " << cell;
        }
    }
}

TEST(TableDict, ColumnLookups)
{
    struct Case {
        // A pointer to the lookup under test, so one loop can run all the role functions.
        QString (*lookup)(const QString&);
        const char* table;
        const char* expected;
    };
    // SCHET goes through every role once, as the regular case. The other rows cover odd names,
    // absent roles, a view and names that are not in the dictionary.
    const Case cases[] = {
        {TableTotalColumn, "OFFER", "OF_DOC_TOTAL"},
        {TableKeyColumn, "CAD_LAYOUT", ""},
        {TableKeyColumn, "STAND_ATT", "SA_KEY_ID"},
        {TableDeletedColumn, "SCHET", "S_IS_DELETED"},
        {TableNumberColumn, "SCHET", "S_NUMBER"},
        {TableDateColumn, "SCHET", "S_DDATE"},
        {TableFirmColumn, "SCHET", "S_F_ID"},
        {TableMyFirmColumn, "SCHET", "S_MF_ID"},
        {TableUserNameColumn, "SCHET", "S_USERNAME"},
        {TableKeyColumn, "SCHET", "S_KEY_ID"},
        {TableTotalColumn, "SCHET", "S_TOTAL"},
        {TableMasterUserColumn, "SCHET", "S_MASTER_USER"},
        {TableTemplateColumn, "SCHET", "S_IS_TEMPLATE"},
        {TableActiveColumn, "SCHET", "S_ACTIVE"},
        {TableMasterUserColumn, "ACT", ""},      // acts have no responsible user
        {TableTemplateColumn, "VYPISKA", ""},    // statements are never templates
        {TableTotalColumn, "PROEKT", ""},
        {TableNumberColumn, "CAD_ISLAND", "CI_SNAME"},
        {TableTotalColumn, "CAD_ISLAND", "CI_AREA"},
        {TableTotalColumn, "STAND", "SC_AREA"},
        {TableTotalColumn, "ZAKAZ_R", "ZR_TOTAL_RATED"},
        {TableTotalColumn, "NALOG_KOREG", "N_K_TOTAL"},
        {TableTotalColumn, "NALOGIN_KOREG", "NIN_K_TOTAL"},
        {TableKeyColumn, "ZAKAZ3", "TT_KEY_ID"},
        {TableFirmColumn, "EMAIL_LIST", "EL_F_ID"},
        {TableKeyColumn, "NO_SUCH_TABLE", ""},
        {TableKeyColumn, "schet", ""},           // names compare case-sensitively
        {TableKeyColumn, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lookup(QString::fromLatin1(c.table)), QString::fromLatin1(c.expected))
            << c.table << " -> " << c.expected;
}

TEST(TableDict, TableColumnCellsAndRange)
{
    EXPECT_EQ(TableColumn("DOG", tcName), "DOG");
    EXPECT_EQ(TableColumn("DOG", tcCaption), "Договори");
    EXPECT_EQ(TableColumn("DOG", tcKind), "document");
    EXPECT_EQ(TableColumn("DOC_TOVAR", tcKind), "slave");
    EXPECT_EQ(TableColumn("TAX", tcKind), "system");
    EXPECT_EQ(TableColumn("BANKS", tcKind), "dictionary");
    // 13 is the last valid cell, the active flag; 14 below is the first one refused.
    EXPECT_EQ(TableColumn("DOG", 13), "D_ACTIVE");
    EXPECT_EQ(TableColumn("NO_SUCH_TABLE", tcName), "");

    EXPECT_THROW(TableColumn("DOG", 14), ProgramError);
    EXPECT_THROW(TableColumn("DOG", -1), ProgramError);
    // The index is checked before the table is looked up.
    EXPECT_THROW(TableColumn("NO_SUCH_TABLE", 14), ProgramError);
}

TEST(TableDict, CaptionsAndNames)
{
    EXPECT_EQ(TableCaption("SCHET"), "Рахунки");
    EXPECT_EQ(TableCaption("EXP_CHECK"), "Експортні конфіг. - обов’язкові");
    // The two directions treat the unknown differently: a table without an entry is shown under
    // its own name, while an unknown caption gives an empty name.
    EXPECT_EQ(TableCaption("NO_SUCH_TABLE"), "NO_SUCH_TABLE");
    EXPECT_EQ(TableCaption(""), "");

    EXPECT_EQ(TableByCaption("Рахунки"), "SCHET");
    EXPECT_EQ(TableByCaption("Cad плани"), "CAD_LAYOUT");
    // Two tables share this caption; the first in dictionary order wins.
    EXPECT_EQ(TableByCaption("Товари"), "DOC_TOVAR");
    EXPECT_EQ(TableByCaption("+ Всі"), "");
    EXPECT_EQ(TableByCaption("рахунки"), "");
    EXPECT_EQ(TableByCaption(""), "");

    // Every caption but the shared one leads back to its own table.
    for (const TableDictRow& row : tableDictRows()) {
        const QString caption = TableCaption(tdName(row));
        // TableByCaption returns the first match, so the later of the two tables sharing this
        // caption cannot lead back to itself. Any further duplicate caption would fail here.
        if (caption != "Товари") {
            EXPECT_EQ(TableByCaption(caption), tdName(row)) << row.name;
        }
    }
}

TEST(TableDict, TablesOfKind)
{
    const QString documents = TableNamesOfKind("document", ",");
    EXPECT_EQ(documents,
              "ACT,DOG,NALOG,NALOGIN,OFFER,PDRAFT,PROEKT,FORMA,RASHOD,VOZVRATP,VOZVRATC,SCHET,"
              "VYPISKA,AVANS,KASIN,KASOUT,ACTIN,PRIHODIN,DOV,SCHETIN,OPLATA,ACTSPIS,OSTATIN,"
              "STAND,CAD_STAND");
    // The kind may be given as text or as the enum value, and both must give the same list.
    EXPECT_EQ(TableNamesOfKind(TableKind::Document, ","), documents);
    EXPECT_EQ(TableNamesOfKind("unknown", ","), "");
    // The text form is case-sensitive, and an unknown kind gives an empty list, not an error.
    EXPECT_EQ(TableNamesOfKind("Document", ","), "");

    const QStringList captions = TableCaptionsOfKind("document", "\n").split('\n');
    ASSERT_EQ(captions.size(), 25);
    EXPECT_EQ(captions.front(), "Акти");
    EXPECT_EQ(captions.back(), "Cad Стенди");
    EXPECT_EQ(TableCaptionsOfKind(TableKind::Document, "\n"), captions.join('\n'));
    EXPECT_EQ(TableCaptionsOfKind("unknown", ","), "");

    // A separator of several characters is removed whole after the last item.
    EXPECT_EQ(TableNamesOfKind("slave", "; ").split("; ").size(), 27);
    // Cutting one character instead of the whole separator would leave a trailing semicolon.
    EXPECT_FALSE(TableNamesOfKind("slave", "; ").endsWith(";"));

    // The four kinds cover every row.
    int total = 0;
    for (TableKind kind : {TableKind::Dictionary, TableKind::System, TableKind::Document, TableKind::Slave})
        total += TableNamesOfKind(kind, ",").split(',').size();
    EXPECT_EQ(total, 99);
}

// Links are read from both ends, but the answers differ in form: from the master come the captions
// of its slaves, from the slave the names of its masters.
TEST(TableDict, LinkTables)
{
    const QString sep = "|";
    // The order is that of the links, not of the dictionary: DOG comes after NALOG here and before
    // it in the list of documents.
    EXPECT_EQ(SlaveTableCaptions("RASHOD", sep),
              QStringList({TableCaption("NALOG"), TableCaption("SCHET"), TableCaption("VYPISKA"),
                           TableCaption("KASIN"), TableCaption("DOG"), TableCaption("VOZVRATC")})
                  .join(sep));
    EXPECT_EQ(SlaveTableCaptions("NALOG", sep), "Податкові корегуючі");
    EXPECT_EQ(MasterTableNames("SCHETIN", sep), "FIRM|AVANS|OPLATA|PDRAFT");
    EXPECT_EQ(MasterTableNames("ACTION_F", ", "), "PROEKT");
    EXPECT_EQ(SlaveTableCaptions("TOVAR", sep), "");
    EXPECT_EQ(SlaveTableCaptions("NO_SUCH_TABLE", sep), "");
    EXPECT_EQ(MasterTableNames("FIRM", sep), "");

    // 74 pairs, every one between tables of the dictionary.
    int pairs = 0;
    for (const TableDictRow& row : tableDictRows()) {
        const QString masters = MasterTableNames(tdName(row), ",");
        // Needed for the count: splitting an empty text would give one empty master and add a
        // false pair.
        if (masters.isEmpty())
            continue;
        for (const QString& master : masters.split(',')) {
            // The name cell returns the table's own name when the table exists and an empty text
            // otherwise, so this proves the master is in the dictionary.
            EXPECT_EQ(TableColumn(master, tcName), master);
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 74);
    EXPECT_EQ(SlaveTableCaptions("FIRM", ",").split(',').size(), 23);
}

// Action codes and captions convert both ways. An unknown code is returned unchanged so that
// something can be shown, while an unknown caption gives no code.
TEST(TableDict, HistoryActionsAndFieldCaptions)
{
    const char* const actions[][2] = {
        {"I", "Вставка"}, {"U", "Зміна"}, {"D", "Стирання"}, {"R", "Відновлення"}};
    for (const auto& a : actions) {
        EXPECT_EQ(HistoryActionCaption(QString::fromUtf8(a[0])), QString::fromUtf8(a[1]));
        EXPECT_EQ(HistoryActionCode(QString::fromUtf8(a[1])), QString::fromUtf8(a[0]));
    }
    EXPECT_EQ(HistoryActionCaption("X"), "X");
    // Codes are case-sensitive: a small u is not the code for a change.
    EXPECT_EQ(HistoryActionCaption("u"), "u");
    EXPECT_EQ(HistoryActionCaption(""), "");
    EXPECT_EQ(HistoryActionCode("Невідомо"), "");
    EXPECT_EQ(HistoryActionCode("UPDATE"), "");

    // A field in the caption list gets its text, here a dash; a field outside it, or one in
    // another case, comes back as given.
    EXPECT_EQ(FieldCaption("ET_KEY_ID"), "-");
    EXPECT_EQ(FieldCaption("P_TYPE"), "P_TYPE");
    EXPECT_EQ(FieldCaption("et_key_id"), "et_key_id");
    EXPECT_EQ(FieldCaption(""), "");
}
