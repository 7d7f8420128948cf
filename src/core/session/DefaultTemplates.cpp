/*
 * Fills the SHABLON table with the default templates: constant tables list them, and their content
 * is read from files on disk. The tables are expanded once into lists of DefaultTemplate, which
 * the accessor functions hand out by reference and the installer walks. InstallDefaultTemplateRows
 * deletes the earlier default rows and inserts the new ones through one prepared statement, all in
 * a single transaction, so a failure leaves the table as it was. Report templates go in once,
 * while document and order templates go in once for each template set, each set with its own
 * subfolder.
 */
#include "core/session/DefaultTemplates.h"
#include "core/data/TableDict.h"
#include "core/startup/AppFiles.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace core {

namespace {

// Plain constant data, with text kept as UTF-8 literals until defExpand turns it into QString. In
// a row with a series, name and file are only stems: the number is added to both, and the file
// gets its extension there too, so the stem must be written without one.
struct DefTplRow {
    const char* kind;
    const char* name;
    const char* file;
    // For a series this is the first code of the run, so the codes up to code + series - 1 are
    // taken as well and no other row of the table may use them.
    int code;
    int series = 0;   // rows "… followed by N" for N = 1 .. series, codes from code on
};

// The report families' templates. A series row stands for its five numbered rows.
const DefTplRow kDefReportRows[] = {
    {"TSNalog2", "Книга продаж", "_Книга_продаж.xls", 1},
    {"TSNalog1", "Реєстр вихідних податкових (Excel)", "_Реестр_исходящих_налоговых.xls", 2},
    {"TSNalog1", "Реєстр вихідних податкових", "_Налоговые_исходящие.frf", 3},
    {"TSNalog0", "Реєстр вхідних податкових (Excel)", "_Реестр_входящих_налоговых.xls", 4},
    {"TSNalog0", "Реєстр вхідних податкових", "_Налоговые_входящие.frf", 5},
    {"TSFirm0", "Каталог фірм картки (детально)", "_Фирмы_карточка.frf", 6},
    {"TSFirm0", "Каталог фірм простий", "_Фирмы_отчет_1.frf", 7},
    {"TSFirm0", "Наклейки 3х8", "_Почта_наклейки_3x8.frf", 8},
    {"TSFirm1", "Каталог фірм по групах", "_Фирмы_отчет_2.frf", 9},
    {"TSPDraft0", "Реєстр платіжних доручень", "_Реестр_платежей_1.frf", 10},
    {"TSPDraft1", "Сума платіжних доручень по фірмах", "_Реестр_платежей_2.frf", 11},
    {"TSTovarPRIHODIN0", "Акт списання МШП (112) (Excel)", "_Реестр_акт_списания_112.xls", 12},
    {"TSTovarPRIHODIN0", "Акт списання МШП (112)", "_Акт_списания_МШП.frf", 13},
    {"TSTovarPRIHODIN0", "Прибутковий ордер МШП (112) (Excel)", "_Реестр_приходный_ордер_112.xls", 14},
    {"TSTovarPRIHODIN0", "Прибутковий ордер МШП (112)", "_Ордер_прихода_МШП.frf", 15},
    {"TSTovarPRIHODIN0", "Акт списання матеріалів (209) (Excel)", "_Реестр_акт_списания_209.xls", 16},
    {"TSTovarPRIHODIN0", "Акт списання матеріалів (209)", "_Акт_списания_материалов.frf", 17},
    {"TSTovarPRIHODIN0", "Прибутковий ордер матеріалів (209) (Excel)", "_Реестр_приходный_ордер_209.xls", 18},
    {"TSTovarPRIHODIN0", "Прибутковий ордер матеріалів (209)", "_Ордер_прихода_материалов.frf", 19},
    {"TSSklad", "Прайс лист (3 ціни)", "_СкладПрайс123.frf", 20},
    {"TSSklad", "Залишки по складу", "_СкладОстатки.frf", 21},
    {"TSSklad", "Рух по складу", "_СкладДвижениеГруппы.frf", 22},
    {"TSSklad", "Конференції", "_Склад_Семинары.frf", 23},
    {"TSForma", "Список", "_Форма_список_1.frf", 24},
    {"TSForma", "Товари", "_Форма_товар_1.frf", 25},
    {"TSForma", "Товари детально", "_Форма_товар_детально_1.frf", 26},
    {"TSSklad", "Послуги детально", "_Склад_ТоварыДетально.frf", 27},
    {"TSSklad", "Послуги лише існуючі", "_Склад_ТоварыДокументов.frf", 28},
    {"TSForma", "Фірми", "_Форма_фирмы.frf", 29},
    {"TSDocDOG", "Документи з товарами", "_Док_товар.frf", 30},
    {"TSDogSlave10", "Баланс дог детальный + выписки", "_Баланс_дог_детальный_выписки.frf", 31},
    {"TSDogSlave10", "Баланс дог детальный + налоговые", "_Баланс_дог_детальный_налоговые.frf", 32},
    {"TSDogSlave30", "Баланс дог заказ", "_Баланс_дог_заказ.frf", 33},
    {"TSDogSlave31", "Баланс дог заказ предложения", "_Баланс_дог_заказ_предложения.frf", 34},
    {"TSDogSlave32", "Баланс дог заказ предложения", "_Баланс_дог_заказ_предложения.frf", 35},
    {"TSDogSlave40", "Баланс дог заказ кат", "_Баланс_дог_заказ_кат", 36, 5},
    {"TSDogSlave41", "Баланс дог заказ кат предложения", "_Баланс_дог_заказ_кат_предложения", 41, 5},
    {"TSDogSlave42", "Баланс дог заказ кат предложения", "_Баланс_дог_заказ_кат_предложения", 46, 5},
    {"TSDogSlave00", "Баланс дог общий", "_Баланс_дог_общий.frf", 51},
    {"TSDogSlave01", "Баланс дог общий предложения", "_Баланс_дог_общий_предложения.frf", 52},
    {"TSDogSlave02", "Баланс дог общий предложения", "_Баланс_дог_общий_предложения.frf", 53},
    {"TSDogSlave20", "Баланс дог фирмы", "_Баланс_дог_фирмы.frf", 54},
    {"TSSchetSlave10", "Баланс счет детальный + выписки", "_Баланс_счет_детальный_выписки.frf", 55},
    {"TSSchetSlave10", "Баланс счет детальный + налоговые", "_Баланс_счет_детальный_налоговые.frf", 56},
    {"TSSchetSlave30", "Баланс счет заказ", "_Баланс_счет_заказ.frf", 57},
    {"TSSchetSlave31", "Баланс счет заказ предложения", "_Баланс_счет_заказ_предложения.frf", 58},
    {"TSSchetSlave32", "Баланс счет заказ предложения", "_Баланс_счет_заказ_предложения.frf", 59},
    {"TSSchetSlave40", "Баланс счет заказ кат", "_Баланс_счет_заказ_кат", 60, 5},
    {"TSSchetSlave41", "Баланс счет заказ кат предложения", "_Баланс_счет_заказ_кат_предложения", 65, 5},
    {"TSSchetSlave42", "Баланс счет заказ кат предложения", "_Баланс_счет_заказ_кат_предложения", 70, 5},
    {"TSSchetSlave00", "Баланс счет общий", "_Баланс_счет_общий.frf", 75},
    {"TSSchetSlave01", "Баланс счет общий предложения", "_Баланс_счет_общий_предложения.frf", 76},
    {"TSSchetSlave02", "Баланс счет общий предложения", "_Баланс_счет_общий_предложения.frf", 77},
    {"TSSchetSlave20", "Баланс счет фирмы", "_Баланс_счет_фирмы.frf", 78},
    {"TSOplata1", "Расход вх счет", "_Расход_вх_счет", 79, 5},
    {"TSOplata0", "Расход вх товар", "_Расход_вх_товар", 84, 5},
    {"TSRashodSlave10", "Баланс расходная детальный + выписки", "_Баланс_расходная_детальный_выписки.frf", 89},
    {"TSRashodSlave10", "Баланс расходная детальный + налоговые", "_Баланс_расходная_детальный_налоговые.frf", 90},
    {"TSRashodSlave00", "Баланс расходная общий", "_Баланс_расходная_общий.frf", 91},
    {"TSRashodSlave20", "Баланс расходная фирмы", "_Баланс_расходная_фирмы.frf", 92},
    {"TSNalog2", "НДС Дополнение5", "_НДС_Дополнение5.frf", 93},
    {"TSNalog3", "НДС Дополнение5 груп", "_НДС_Дополнение5_груп.frf", 94},
    {"TSDov", "Журнал довіреностей", "_Журнал_Доверенностей.frf", 95},
    {"TSNalog1", "Реєстр вихідних податкових 582 (Excel)", "_Реестр_исходящих_налоговых_582.xls", 96},
    {"TSNalog1", "Реєстр вихідних податкових 582", "_Налоговые_исходящие_582.frf", 97},
    {"TSNalog0", "Реєстр вхідних податкових 582 (Excel)", "_Реестр_входящих_налоговых_582.xls", 98},
    {"TSNalog0", "Реєстр вхідних податкових 582", "_Налоговые_входящие_582.frf", 99},
    {"TSNalog1", "Реєстр вихідних податкових 582+# (Excel)", "_Реестр_исходящих_налоговых_582_номер.xls", 1000},
    {"TSNalog1", "Реєстр вихідних податкових 582+#", "_Налоговые_исходящие_582_номер.frf", 1001},
    {"TSNalog0", "Реєстр вхідних податкових 582+# (Excel)", "_Реестр_входящих_налоговых_582_номер.xls", 1002},
    {"TSNalog0", "Реєстр вхідних податкових 582+#", "_Налоговые_входящие_582_номер.frf", 1003},
    {"TSNalog1", "Реєстр виданих податкових 2011 - N1002 (Excel)", "_Реестр_выданных_налоговых_1002.xls", 1101},
    {"TSNalog1", "Реєстр виданих податкових 2011 - N1002", "_Налоговые_выданные_1002.frf", 1102},
    {"TSNalog0", "Реєстр отриманих податкових 2011 - N1002 (Excel)", "_Реестр_полученных_налоговых_1002.xls", 1103},
    {"TSNalog0", "Реєстр отриманих податкових 2011 - N1002", "_Налоговые_полученные_1002.frf", 1104},
    {"Фірми", "Фірма наклейки адреса 3x8", "_Фирма_наклейки_3x8.frf", 1207},
    {"Фірми", "Фірма детальна картка", "_Фирма_подробно.frf", 1208},
    {"Фірми", "Фірма список", "_Фирма_список.frf", 1209},
    {"Товари", "Товар склад", "_Товар_склад.frf", 1210},
    {"Товари", "Товар прайс-лист (3 ціни)", "_Товар_прайс123.frf", 1211},
    {"Товари", "Товар прайс-лист (1 ціна)", "_Товар_прайс1.frf", 1212},
    {"TSFirm2", "Акт звірки", "_Акт_сверки.xls", 1220},
};

// Here kind is a key that goes through TableCaption before it is stored, unlike the report rows,
// whose kind is stored as written. One kind may have several templates, told apart by code; the
// codes need not be consecutive. File names are relative to the folder of a set, so the same name
// is looked up separately in each set.
const DefTplRow kDefDocumentRows[] = {
    {"SCHET", "Рахунок Excel", "Счет.xls", 101},
    {"SCHET", "Рахунок Word", "Счет.doc", 102},
    {"SCHET", "Рахунок міні", "Счет_мини.xls", 103},
    {"NALOG_KOREG", "Коригуюча до податкової", "Корректировка_Налоговой.xls", 106},
    {"RASHOD", "Видаткова", "Расходная.xls", 107},
    {"RASHOD", "Видаткова міні", "Расходная_мини.xls", 108},
    {"PDRAFT", "Платіжка (1 копія)", "Платежка_1.frf", 109},
    {"PDRAFT", "Платіжка (2 копії)", "Платежка_2.frf", 110},
    {"ACT", "Акт", "Акт.xls", 111},
    {"DOG", "Договір 1 сума", "Дог_1сумма.doc", 112},
    {"DOG", "Договір 2 суми", "Дог_2суммы.doc", 113},
    {"ACTIN", "Вхідний: акт", "Вх_акт.xls", 114},
    {"SCHETIN", "Вхідний: рахунок", "Вх_счет.xls", 115},
    {"NALOGIN", "Вхідний: податкова", "Вх_налоговая.xls", 116},
    {"NALOGIN_KOREG", "Вхідний: коригуюча до податкової", "Вх_Корректировка_Налоговой.xls", 117},
    {"PRIHODIN", "Прибуткова", "Приходная.xls", 118},
    {"VYPISKA", "Виписка з банку", "Выписка.xls", 119},
    {"AVANS", "Авансовий звіт", "Авансовый_отчет.xls", 120},
    {"OPLATA", "Оплата з р/р", "Оплата.xls", 121},
    {"OSTATIN", "Внесення залишків", "Ввод_остатков.xls", 122},
    {"ACTSPIS", "Списання товарів", "Акт_списание.xls", 123},
    {"KASIN", "Прибутковий касовий ордер", "Кассовый_приходный.xls", 124},
    {"KASOUT", "Видатковий касовий ордер", "Кассовый_расходный.xls", 125},
    {"RASHOD", "Чек 1", "Чек.xls", 126},
    {"DOV", "Довіреність", "Доверенность.xls", 127},
    {"NALOG", "Податкова 2011-N969 клетки", "Налоговая_2011_N969_клетки.xls", 129},
    {"NALOG_KOREG", "Коригуюча 2011-N969 клетки", "Корректировка_налоговой_2011_N969_клетки.xls", 131},
    {"VOZVRATC", "Накладна на повернення від клієнта", "Возвратная_клиенту.xls", 132},
    {"VOZVRATP", "Накладна на повернення постачальнику", "Возвратная_поставщику.xls", 133},
    {"NALOG", "Міні-Податкова 2011-N969 клетки", "Налоговая_2011_N969_клетки_мини.xls", 134},
    {"NALOG", "Податкова 2011-N1379", "Налоговая_2011_N1379_клетки.xls", 135},
    {"NALOG", "Податкова 2011-N1379, горизонтальна", "Налоговая_2011_N1379_клетки_гор.xls", 136},
    {"NALOG_KOREG", "Коригуюча 2011-N1379, горизонтальна", "Корректировка_налоговой_2011_N1379_клетки_гор.xls", 137},
};

// Installed in the same pass and under the same set codes as the document rows, so these codes
// must stay clear of theirs: documents use 101 to 137, orders start at 201.
const DefTplRow kDefOrderRows[] = {
    {"ZAKAZ", "Замовлення 1", "Заказ1.xls", 201},
    {"ZAKAZ", "Замовлення 2", "Заказ2.doc", 202},
    {"OFFER", "Пропозиція-рахунок Excel", "Предложение_счет1.xls", 203},
    {"OFFER", "Пропозиція-рахунок Word", "Предложение_счет2.doc", 204},
    {"OFFER", "Пропозиція-договір Word", "Предложение_договор1.doc", 205},
    {"PROEKT", "Проект", "Проект.xls", 206},
};

// Taking the array by reference lets the compiler deduce N, so a row added to a table is picked up
// without a count to maintain. The output keeps the order of the table, with each series unfolded
// in its place.
template <size_t N> QList<DefaultTemplate> defExpand(const DefTplRow (&rows)[N])
{
    QList<DefaultTemplate> out;
    for (const DefTplRow& r : rows) {
        // An ordinary row is copied as it stands, its file name already complete.
        if (r.series == 0) {
            out.push_back({QString::fromUtf8(r.kind), QString::fromUtf8(r.name), QString::fromUtf8(r.file), r.code});
            continue;
        }
        // Numbering starts at 1 while codes start at the row's own code, hence the - 1. The row
        // with code 36 and series 5 gives names and files ending in 1 to 5, the files with .frf
        // added, and codes 36 to 40; the next row of the table therefore begins at 41.
        for (int n = 1; n <= r.series; ++n)
            out.push_back({QString::fromUtf8(r.kind), QString::fromUtf8(r.name) + QString::number(n),
                           QString::fromUtf8(r.file) + QString::number(n) + QStringLiteral(".frf"), r.code + n - 1});
    }
    return out;
}

// A column added here needs its parameter set in defInsert too. That function sets all twelve on
// every call, in both of its branches, so nothing from the preceding row can be carried into the
// next.
const char* const kDefInsertSql =
    " INSERT INTO SHABLON (SH_KEY_ID, SH_KIND, SH_NAME, SH_FILENAME, SH_FILE, SH_USERNAME, SH_IS_DELETED, SH_IS_DEF, "
    "SH_DEF_NAME, SH_DEF_CODE, SH_MF_ID, SH_PERIOD_ID) VALUES (:SH_KEY_ID, :SH_KIND, :SH_NAME, :SH_FILENAME, :SH_FILE, "
    ":SH_USERNAME, :SH_IS_DELETED, :SH_IS_DEF, :SH_DEF_NAME, :SH_DEF_CODE, :SH_MF_ID, :SH_PERIOD_ID)";

// Expects q to hold kDefInsertSql already prepared, and runs it once. The kind is passed apart
// from the row because documents are stored under a table caption instead of row.kind. Database
// errors are not caught here: they travel up to InstallDefaultTemplateRows, which undoes the whole
// installation.
void defInsert(db::Query& q, const QString& kind, const DefaultTemplate& row, const QString& category,
               const QString& subfolder)
{
    q.setParamNull(QStringLiteral("SH_KEY_ID"));   // the trigger gives the key
    q.setParam(QStringLiteral("SH_KIND"), kind);
    q.setParam(QStringLiteral("SH_NAME"), row.name);
    q.setParam(QStringLiteral("SH_PERIOD_ID"), 0);
    q.setParam(QStringLiteral("SH_MF_ID"), 0);
    q.setParam(QStringLiteral("SH_IS_DELETED"), 0);
    // The mark by which the next installation finds and deletes these rows. It must match the
    // condition of the DELETE in InstallDefaultTemplateRows, or repeated runs would pile up
    // duplicates.
    q.setParam(QStringLiteral("SH_IS_DEF"), -1);
    // Either REPORT or a set code. Document and order codes repeat from set to set, so only this
    // value together with SH_DEF_CODE tells such rows apart.
    q.setParam(QStringLiteral("SH_DEF_NAME"), category);
    // The code is stored as text, so 101 goes in as the string 101.
    q.setParam(QStringLiteral("SH_DEF_CODE"), QString::number(row.code));
    q.setParam(QStringLiteral("SH_USERNAME"), QString());
    const QString path = QDir(subfolder).filePath(row.file);
    QFile file(path);
    // A file that is absent or cannot be opened is not an error: the row is still inserted, and
    // the installation goes on. An empty file counts as found and takes this branch.
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
        q.setParam(QStringLiteral("SH_FILENAME"), row.file);
        q.setParamBlob(QStringLiteral("SH_FILE"), file.readAll());
    } else {
        q.setParam(QStringLiteral("SH_FILENAME"), QStringLiteral("???: ") + row.file);
        q.setParamNull(QStringLiteral("SH_FILE"));
    }
    q.exec();
}

} // namespace

// The list is built on the first call and kept until the program ends, so callers may hold the
// reference or pointers into it. C++ makes the initialisation of such a local static happen once
// even with several threads.
const QList<DefaultTemplate>& DefaultReportTemplates()
{
    static const QList<DefaultTemplate> rows = defExpand(kDefReportRows);
    return rows;
}

// Built on first use and kept, like the report list. The kinds in it are still the raw keys; the
// caption is looked up at installation, not here.
const QList<DefaultTemplate>& DefaultDocumentTemplates()
{
    static const QList<DefaultTemplate> rows = defExpand(kDefDocumentRows);
    return rows;
}

// Kept apart from the document list for callers, although the installer treats both alike.
const QList<DefaultTemplate>& DefaultOrderTemplates()
{
    static const QList<DefaultTemplate> rows = defExpand(kDefOrderRows);
    return rows;
}

// Each code serves twice: as the name of the subfolder the files are read from and as the
// SH_DEF_NAME of the rows. A new code therefore needs a folder of the same name, otherwise all its
// rows are stored without content.
QStringList TemplateSetCodes()
{
    return {QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("10"), QStringLiteral("11")};
}

// The parts are joined as plain text, so programFolder() has to end with a separator. The
// installer does not call this itself; it works on whatever folder it is given.
QString DefaultTemplatesFolder() { return programFolder() + QStringLiteral("files/"); }

// Returns true on success and false after a database or standard exception, with the message put
// in error if the caller passed a pointer. On success error is left untouched, so the return value
// is what to test. Template files that are not found do not make the result false.
bool InstallDefaultTemplateRows(db::Database& database, const QString& folder, QString* error)
{
    // An empty folder means there is nothing to install. Leaving before the transaction starts
    // also keeps the DELETE from running, so the default rows already in the table survive.
    if (folder.isEmpty()) return true;
    // Declared outside the try block so that both handlers can still reach it to roll back.
    db::Transaction tr(database, db::Transaction::writeParams());
    try {
        tr.start();
        db::Query q(database, tr);
        // Rows with any other SH_IS_DEF are left alone. Changes made to a default row itself are
        // lost, since it is deleted and inserted anew. Running this in the same transaction as the
        // inserts means a later failure brings the old rows back.
        q.setSql(QStringLiteral("DELETE FROM SHABLON WHERE SH_IS_DEF=-1"));
        q.exec();
        q.setSql(QString::fromLatin1(kDefInsertSql));
        // Prepared once and then executed for every row: 114 reports, plus 33 documents and 6
        // orders in each of four sets, 270 inserts in all.
        q.prepare();
        const QDir root(folder);
        for (const DefaultTemplate& row : DefaultReportTemplates())
            defInsert(q, row.kind, row, QStringLiteral("REPORT"), root.filePath(QStringLiteral("report")));
        // Every set receives the same rows, differing in category and in the folder the content
        // comes from. Счет.xls with code 101 is thus read from 00, 01, 10 and 11 in turn and
        // stored four times.
        for (const QString& set : TemplateSetCodes()) {
            // Going through pointers avoids copying the lists; they stay valid because both lists
            // are static.
            for (const auto* list : {&DefaultDocumentTemplates(), &DefaultOrderTemplates()})
                for (const DefaultTemplate& row : *list)
                    defInsert(q, TableCaption(row.kind), row, set, root.filePath(set));
        }
        // The query is closed while its transaction is still open, before the commit ends it.
        q.close();
        tr.commit();
        return true;
    } catch (const db::DbError& e) {
        // The check covers a failure in start() itself, when there is nothing to roll back. The
        // query was local to the try block and is already destroyed by now.
        if (tr.inTransaction()) tr.rollback();
        if (error) *error = e.text();
        return false;
    } catch (const std::exception& e) {
        // Errors from outside the database, such as running out of memory while reading a large
        // template, must undo the DELETE just the same. The message is read as UTF-8.
        if (tr.inTransaction()) tr.rollback();
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace core
