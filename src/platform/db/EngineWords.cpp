/*
 * Picks, out of the codes of one engine failure, the one that tells a user most, and builds a
 * sentence from it and the values that came with it. The helpers look a code up in the list and
 * read its values, giving empty text where something is absent. EngineFailureWords first works out
 * the place in the statement, then tries groups of codes in turn: the statement's words, values
 * that do not fit, required fields and keys. The first match returns, so the order of the tests
 * decides which message wins.
 */
#include "platform/db/EngineWords_p.h"

#include <QRegularExpression>

#include <ibase.h>

namespace db::fb {

namespace {

// The pointer leads into the caller's list and holds only as long as that list does.
const StatusPart* find(const QList<StatusPart>& parts, long code)
{
    for (const StatusPart& p : parts)
        if (p.code == code) return &p;
    return nullptr;
}

// A code that is absent and a value that is absent both read as empty text, so callers can chain
// this to find() without a test.
QString arg(const StatusPart* part, int i) { return part ? part->args.value(i) : QString(); }

// The name a code is about ("Column unknown", then "NO_SUCH_COLUMN"): the engine gives it as
// the text of the code after it.
QString nameAfter(const QList<StatusPart>& parts, long code)
{
    // The last part has nothing after it, hence i + 1. A following part of another code is not
    // taken for a name.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (parts.at(i).code == code && parts.at(i + 1).code == isc_random) return parts.at(i + 1).args.value(0);
    return {};
}

// "\"T\".\"ID\"" → T, ID.
QStringList columnOf(const QString& quoted)
{
    QString text = quoted;
    text.remove(u'"');
    return text.split(u'.');
}

// Takes the engine's quotes out of a key's text, which the messages put into a sentence as it is.
QString shown(const QString& text)
{
    QString out = text;
    out.remove(u'"');
    return out;
}

} // namespace

QString EngineFailureWords(const QList<StatusPart>& parts, const QString& sql)
{
    const auto has = [&](long code) { return find(parts, code) != nullptr; };
    // Where in the statement, as the engine counts it (lines and characters from 1).
    int line = 0, column = 0;
    // Any of these codes may carry the place; the first one with two values gives it. With none,
    // line stays 0 and the messages go out without a place.
    for (long code : {long(isc_dsql_line_col_error), long(isc_dsql_token_unk_err), long(isc_command_end_err2)})
        if (const StatusPart* at = find(parts, code); at && at->args.size() >= 2) {
            line = at->args.at(0).toInt();
            column = at->args.at(1).toInt();
            break;
        }
    const QString place = line > 0 ? QStringLiteral(" (рядок %1, стовпчик %2 запиту)").arg(line).arg(column) : QString();
    // The word of the statement at that place, up to the next blank.
    const auto wordThere = [&] {
        if (line <= 0 || column <= 0) return QString();
        const QString text = sql.split(u'\n').value(line - 1).mid(column - 1);
        // Without a blank after the word indexOf gives -1, and left(-1) returns the whole rest of
        // the line.
        return text.left(text.indexOf(QRegularExpression(QStringLiteral("\\s")))).trimmed();
    };
    // The place is added after the name is filled in, so only the name goes through arg().
    const auto named = [&](long code, const char* words) {
        return QString::fromUtf8(words).arg(nameAfter(parts, code)) + place + u'.';
    };

    // The statement: what it names that the database lacks, and its words.
    if (has(isc_dsql_field_err)) return named(isc_dsql_field_err, "Поля «%1» немає в таблицях запиту");
    if (has(isc_dsql_relation_err))
        return named(isc_dsql_relation_err, "Таблиці чи представлення «%1» у базі даних немає");
    if (has(isc_dsql_procedure_err)) return named(isc_dsql_procedure_err, "Процедури «%1» у базі даних немає");
    if (has(isc_dsql_function_err)) return named(isc_dsql_function_err, "Функції «%1» у базі даних немає");
    if (has(isc_dsql_token_unk_err)) {
        QString word = nameAfter(parts, isc_dsql_token_unk_err);
        // A word the engine cannot read at all (Cyrillic letters outside quotes) it does not
        // repeat: it is taken from the statement, up to the next blank.
        if (word.isEmpty()) word = wordThere();
        return (word.isEmpty() ? QStringLiteral("Помилка в тексті запиту: незрозуміле слово")
                               : QStringLiteral("Помилка в тексті запиту: «%1» тут стояти не може").arg(word)) +
               place + u'.';
    }
    if (has(isc_command_end_err) || has(isc_command_end_err2)) {
        const QString last = wordThere();
        return (last.isEmpty() ? QStringLiteral("Текст запиту обривається, не завершивши його")
                               : QStringLiteral("Текст запиту обривається на «%1», не завершивши його").arg(last)) +
               place + u'.';
    }
    if (has(isc_dsql_agg_column_err) || has(isc_dsql_agg_group_err))
        return QStringLiteral("Поле списку запиту не стоїть ні в агрегатній функції (COUNT, SUM, MAX …), ні в GROUP BY") +
               place + u'.';
    if (has(isc_sing_select_err))
        return QStringLiteral("Підзапит, який має дати одне значення, дав кілька рядків.");

    // A value that does not fit where it goes.
    if (const StatusPart* p = find(parts, isc_convert_error))
        return QStringLiteral("Значення «%1» не можна перетворити на тип, якого воно має бути.").arg(arg(p, 0));
    if (has(isc_exception_integer_divide_by_zero) || has(isc_exception_float_divide_by_zero))
        return QStringLiteral("Ділення на нуль.");
    if (has(isc_numeric_out_of_range)) return QStringLiteral("Число виходить за межі, які вміщує його тип.");
    // The first value is the room and the second the length given; without both, the sentence ends
    // after its first half.
    if (has(isc_string_truncation)) {
        const StatusPart* limits = find(parts, isc_trunc_limits);
        return QStringLiteral("Текст задовгий для свого поля") +
               (limits && limits->args.size() >= 2
                    ? QStringLiteral(": вміщується %1 символів, а дано %2").arg(limits->args.at(0), limits->args.at(1))
                    : QString()) +
               u'.';
    }

    // Required values and keys.
    if (const StatusPart* p = find(parts, isc_not_valid); p && arg(p, 1) == QLatin1String("*** null ***")) {
        // The engine names the table before the column, the sentence the column before the table.
        // Failed checks of values other than null do not come here.
        const QStringList column = columnOf(arg(p, 0));
        return QStringLiteral("Поле %1 таблиці %2 не може бути порожнім.").arg(column.value(1), column.value(0));
    }
    // The key's text carries its own leading blank, so a sentence without a key closes up with no
    // gap. Both kinds of key failure below use it.
    const QString key = shown(arg(find(parts, isc_idx_key_value), 0));
    const QString keyText = key.isEmpty() ? QString() : u' ' + key;
    // The first value is the constraint and the second the table. All three texts go in by one
    // arg() call, so a percent sign inside a key is not taken for a placeholder.
    if (const StatusPart* p = find(parts, isc_unique_key_violation))
        return QStringLiteral("У таблиці %1 вже є запис з таким значенням ключа%2 (обмеження %3).")
            .arg(arg(p, 1), keyText, arg(p, 0));
    if (const StatusPart* p = find(parts, isc_foreign_key)) {
        // The same foreign key fails from two sides: here the row is still referred to by others,
        // below the row refers to one that does not exist.
        if (has(isc_foreign_key_references_present))
            return QStringLiteral("На запис%1 посилаються записи таблиці %2: його не можна стерти чи змінити його ключ "
                                  "(обмеження %3).")
                .arg(keyText, arg(p, 1), arg(p, 0));
        return QStringLiteral("Запис таблиці %1 посилається%2 на запис, якого немає (обмеження %3).")
            .arg(arg(p, 1), keyText, arg(p, 0));
    }
    return {};
}

} // namespace db::fb
