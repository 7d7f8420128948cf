/*
 * Turns a group's seven rights strings into an editable grid and back. One fixed object list
 * drives it: CreateAccessTable must have built the fields and index before LoadRightCells or
 * FillDefaultRightCells refills the rows from that list. After editing, EncodeRights is called per
 * kind to rebuild that kind's string, while RightCellsOf flattens the grid for comparison. The
 * name lookups at the end use the same list, so a code added there reaches the grid, the strings
 * and the lookups together.
 */
#include "users/rights/AccessRights.h"

#include "core/settings/Rights.h"
#include "platform/data/MemDataSet.h"

#include <QHash>

namespace users {

namespace {

// Both literals are read as UTF-8, since settings codes are themselves Ukrainian text. The arrays
// have fixed sizes: a surplus entry does not compile, but a missing one leaves null pointers,
// which would become a row with an empty code. Change the count constant together with the
// entries.
struct ObjectText {
    const char* code;
    const char* text;
};

// The tables, in this order; each caption is "Таблиця: " and the text.
const ObjectText kTables[kTableObjectCount] = {
    {"MY_FIRM", "Наші фірми"},
    {"BANKS", "Банки"},
    {"DOG", "Договори"},
    {"SCHET", "Рахунки"},
    {"RASHOD", "Видаткові"},
    {"NALOG", "Податкові"},
    {"NALOGIN", "Вхідні податкові"},
    {"VYPISKA", "Виписки"},
    {"ZAKAZ", "Замовлення"},
    {"FIRM", "Фірми"},
    {"ACTION_F", "Повідомлення"},
    {"PDRAFT", "Платіжки"},
    {"TOVAR", "Товари"},
    {"KURS", "Курси"},
    {"OFFER", "Пропозиції"},
    {"TASK", "Завдання"},
    {"ACT", "Акти виконаних робіт"},
    {"ACTIN", "Вхідні акти виконаних робіт"},
    {"SCHETIN", "Вхідні рахунки"},
    {"PRIHODIN", "Прибуткові накладні"},
    {"AVANS", "Авансові звіти"},
    {"ACTSPIS", "Акти списання"},
    {"OSTATIN", "Акти внесення залишків"},
    {"KASIN", "Прибуткові касові ордери"},
    {"KASOUT", "Видаткові касові ордери"},
    {"OPLATA", "Оплати"},
    {"PROEKT", "Проекти"},
    {"USERS", "Користувачі"},
    {"SHABLON", "Шаблони"},
    {"HISTORY", "Історія"},
    {"FORMA", "Форми"},
    {"PERIOD", "Період"},
    {"EMAIL_LIST", "Розсилки (фірми)"},
    {"TOVAR_CAT", "Категорії товарів"},
    {"NALOG_KOREG", "Корегуючі податкові"},
    {"NALOGIN_KOREG", "Вхідні корегуючі податкові"},
    {"REPORT", "Звіти"},
    {"GRP", "Групи"},
    {"STAND", "Стенди"},
    {"STAND_LAYOUT", "Схеми стендів"},
    {"STAND_TEMPLATE", "Шаблони стендів"},
    {"STAND_HATCH", "Штриховки"},
    {"STAND_EXPORT", "Експорт схем"},
    {"STAND_ATT", "Атрибути"},
    {"DOC_NUM", "Нумерація"},
    {"DOC_TOVAR", "Товари документу"},
    {"FIRM_HIS", "Історія контактів"},
    {"EMAIL_TPL", "Розсилки"},
    {"JUR_FIRM", "Юридичні фірми"},
    {"EXP_CONF", "Конфігурації експорту"},
    {"FIRM_HIS_DOC", "Запит історії документу"},
    {"SVC_ALARM", "Попередження"},
    {"IMP_CONF", "Конфігурації імпорту"},
    {"IE_LOG_FILE", "Лог імпорту/експорту"},
    {"TYPES", "Типи та стани"},
    {"DOV", "Довіреності"},
    {"CAD_STAND", "Cad Стенди"},
    {"CAD_ATT", "Cad Атрибути"},
    {"CAD_CONFIG", "Cad Конфігурації"},
    {"CAD_EXPORT", "Cad Експорт"},
    {"CAD_EXPORT_PAGE", "Cad Експ. стор."},
    {"CAD_FONT", "Cad стилі"},
    {"CAD_HATCH", "Cad штриховки"},
    {"CAD_ISLAND", "Cad острови"},
    {"CAD_LAYOUT", "Cad плани"},
    {"CAD_NUM", "Cad нумерація"},
    {"CAD_TEMPLATE", "Cad шаблони"},
    {"CAD_ZONE", "Cad зони"},
    {"CAD_ELEMENT", "Cad елементи"},
    {"VOZVRATP", "повернення постачальнику"},
    {"VOZVRATC", "повернення клієнту"},
};

// The windows other than table lists; the program checks only their read right, when the
// list dispatcher opens them.
const ObjectText kSettingsObjects[kSettingsObjectCount] = {
    {"Настройки (локальні)", "Настройки: Настройки (локальні)"},
    {"Настройки (період)", "Настройки: Настройки (період)"},
    {"Настройки (користувач)", "Настройки: Настройки (користувач)"},
    {"Стерті документи", "Настройки: Стерті документи"},
    {"Імпорт (період)", "Настройки: Імпорт (період)"},
    {"Події", "Щоденник: Події"},
};

// The position here is the index of a kind everywhere: LoadRightCells takes string i for entry i,
// and refill writes cell i into its field. Reordering the entries would put rights under the wrong
// kind. The field names are also grid column names, so the write right is reached as "Save".
const RightKindDef kKinds[] = {
    {"U_READ_ACCESS", "Read", "Відкривати", "Читання"},
    {"U_WRITE_ACCESS", "Save", "Записувати", "Запис"},
    {"U_INSERT_ACCESS", "Insert", "Додавати", "Додати"},
    {"U_EDIT_ACCESS", "Edit", "Редагувати", "Змінити"},
    {"U_DELETE_ACCESS", "Delete", "Стирати", "Стерти"},
    {"U_PRINT_ACCESS", "Print", "Друкувати", "Друк"},
    {"U_EXPORT_ACCESS", "Export", "Експортувати", "Експорт"},
};

const QString kCodeField = QStringLiteral("TableNameOrig");
const QString kCaptionField = QStringLiteral("TableNameUkr");

// Rows keep their values in the dataset's order; an edited row counts once posted.
void postPending(data::MemDataSet& grid)
{
    using State = data::MemDataSet::State;
    // Callers read rows by number, so a cell still being edited has to be posted first or its new
    // value would be missed. In any other state there is nothing to post.
    if (grid.state() == State::Edit || grid.state() == State::Insert) grid.post();
}

// Refills the grid, cells(code, row) giving the seven cells of each object.
template <class Cells>
void refill(data::MemDataSet& grid, Cells cells)
{
    grid.disableControls();
    // A half-edited row is dropped rather than posted, because all rows are about to be replaced.
    grid.cancel();
    grid.emptyDataSet();
    int row = 0;
    for (const AccessObject& object : AccessObjects()) {
        grid.append();
        grid.setValue(kCodeField, object.code);
        grid.setValue(kCaptionField, object.caption);
        // The row number counts in AccessObjects order, not in the grid's caption order, so
        // callbacks may tell tables from settings objects by it. It runs from 0 to 76.
        const QStringList values = cells(object.code, row++);
        int i = 0;
        // A list shorter than seven leaves empty text in the remaining cells, not "*".
        for (const RightKindDef& kind : kKinds) grid.setValue(QString::fromLatin1(kind.field), values.value(i++));
        grid.post();
    }
    grid.first();
    grid.enableControls();
}

} // namespace

const QList<AccessObject>& AccessObjects()
{
    // Built once on the first call; the reference returned stays valid for the rest of the
    // program. Tables must come first, because other functions treat an index below
    // kTableObjectCount as a table.
    static const QList<AccessObject> objects = [] {
        QList<AccessObject> list;
        for (const ObjectText& t : kTables)
            list.append({QString::fromUtf8(t.code), QStringLiteral("Таблиця: ") + QString::fromUtf8(t.text)});
        for (const ObjectText& t : kSettingsObjects)
            list.append({QString::fromUtf8(t.code), QString::fromUtf8(t.text)});
        return list;
    }();
    return objects;
}

std::span<const RightKindDef> RightKindDefs() { return kKinds; }

// These texts are both what the user sees and what the grid stores, and encoding compares them
// exactly. IsCellText is case-sensitive too, so "дозвіл" is refused.
QString CellAllowed() { return QStringLiteral("Дозвіл"); }
QString CellDenied() { return QStringLiteral("Заборона"); }
QString CellNotSet() { return QStringLiteral("*"); }
QStringList CellTexts() { return {CellNotSet(), CellAllowed(), CellDenied()}; }
bool IsCellText(const QString& text) { return CellTexts().contains(text); }

// The order of the two tests is what makes the denial win. An empty rights string gives "*".
QString DecodeRightCell(const QString& code, const QString& rights)
{
    // As the login reads it: a denial in the string wins over the grant beside it, so a
    // save of the group keeps the right denied.
    if (rights.contains(core::RightToken(code, false))) return CellDenied();
    if (rights.contains(core::RightToken(code, true))) return CellAllowed();
    return CellNotSet();
}

void CreateAccessTable(data::MemDataSet& grid)
{
    grid.close();
    QList<data::FieldDef> defs;
    defs.append({kCodeField, data::FieldKind::String, 50});
    defs.append({kCaptionField, data::FieldKind::String, 50});
    for (const RightKindDef& kind : kKinds) defs.append({QString::fromLatin1(kind.field), data::FieldKind::String, 20});
    grid.setFieldDefs(defs);
    // Old index definitions go first, so that building the grid again does not add the same index
    // twice.
    grid.clearIndexDefs();
    grid.addIndex(QStringLiteral("TableNameUkrInd"), kCaptionField);
    grid.createDataSet();
    grid.setIndexName(QStringLiteral("TableNameUkrInd"));
}

void LoadRightCells(data::MemDataSet& grid, const QStringList& rights)
{
    refill(grid, [&rights](const QString& code, int) {
        QStringList cells;
        // A list with fewer than seven strings yields an empty string for the missing kinds, so
        // their cells become "*".
        for (int i = 0; i < core::kRightKindCount; ++i) cells << DecodeRightCell(code, rights.value(i));
        return cells;
    });
}

void FillDefaultRightCells(data::MemDataSet& grid)
{
    refill(grid, [](const QString&, int row) {
        QStringList cells;
        // Row 70 is the last table and gets seven grants; row 71 is the first settings object and
        // gets grants only for read and write, the first two kinds.
        const bool table = row < kTableObjectCount;
        for (int i = 0; i < core::kRightKindCount; ++i)
            cells << (table || i <= static_cast<int>(core::RightKind::Write) ? CellAllowed() : CellNotSet());
        return cells;
    });
}

// The string is rebuilt from the rows alone: a code that has no row loses its token, and a code
// that was both granted and denied comes back with only the denial. With no rows the result is
// empty.
QString EncodeRights(data::MemDataSet& grid, const QString& kindField)
{
    postPending(grid);
    const int codeIndex = grid.fieldIndex(kCodeField);
    const int cellIndex = grid.fieldIndex(kindField);
    QString rights;
    for (int row = 0; row < grid.recordCount(); ++row) {
        const QString cell = grid.value(row, cellIndex).toString();
        const QString code = grid.value(row, codeIndex).toString();
        if (cell == CellAllowed()) rights += core::RightToken(code, true);
        else if (cell == CellDenied()) rights += core::RightToken(code, false);
    }
    return rights;
}

// Code and caption are included with the seven kinds, so a full grid gives 77 × 9 = 693 texts. Two
// lists compare cell by cell only if both were taken under the same index.
QStringList RightCellsOf(data::MemDataSet& grid)
{
    postPending(grid);
    QStringList cells;
    for (int row = 0; row < grid.recordCount(); ++row)
        for (int f = 0; f < grid.fieldCount(); ++f) cells << grid.value(row, f).toString();
    return cells;
}

QString RightsCodeOfTable(const QString& table)
{
    static const QHash<QString, QString> masters{
        {QStringLiteral("FIRM_BANK"), QStringLiteral("FIRM")},
        {QStringLiteral("FIRM_CONTACT"), QStringLiteral("FIRM")},
        {QStringLiteral("MY_FIRM_BANK"), QStringLiteral("MY_FIRM")},
        {QStringLiteral("MY_FIRM_CONTACT"), QStringLiteral("MY_FIRM")},
        {QStringLiteral("D_DPI"), QStringLiteral("MY_FIRM")},
        {QStringLiteral("ZAKAZ_R"), QStringLiteral("ZAKAZ")},
        {QStringLiteral("EXP_TEXT"), QStringLiteral("EXP_CONF")},
        {QStringLiteral("EXP_DBF"), QStringLiteral("EXP_CONF")},
        {QStringLiteral("EXP_CHECK"), QStringLiteral("EXP_CONF")},
        {QStringLiteral("IMP_TEXT"), QStringLiteral("IMP_CONF")},
        {QStringLiteral("IMP_DBF"), QStringLiteral("IMP_CONF")},
        {QStringLiteral("IMP_VALUE"), QStringLiteral("IMP_CONF")},
        {QStringLiteral("IE_LOG_DOC"), QStringLiteral("IE_LOG_FILE")},
        {QStringLiteral("STAND_NUM"), QStringLiteral("STAND")},
        {QStringLiteral("TOVAR_KIND"), QStringLiteral("TOVAR")},
        {QStringLiteral("DOC_KIND"), QStringLiteral("TYPES")},
    };
    // Case and outer spaces do not matter: " firm_bank " becomes "FIRM_BANK", is not among the
    // tables, and resolves through the map to "FIRM".
    const QString name = table.trimmed().toUpper();
    const QList<AccessObject>& objects = AccessObjects();
    // The loop stops before the settings objects, so their texts are never returned as table
    // codes.
    for (int i = 0; i < kTableObjectCount && i < objects.size(); ++i)
        if (objects.at(i).code == name) return name;
    return masters.value(name);
}

// The code is matched exactly, without the trimming and upper-casing of RightsCodeOfTable. "DOG"
// gives "Договори", while a settings object keeps its whole caption because it lacks the prefix.
QString TableRightsCaption(const QString& code)
{
    const QString prefix = QStringLiteral("Таблиця: ");
    for (const AccessObject& o : AccessObjects())
        if (o.code == code) return o.caption.startsWith(prefix) ? o.caption.mid(prefix.size()) : o.caption;
    return code;
}

} // namespace users
