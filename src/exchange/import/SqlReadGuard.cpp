#include "exchange/import/SqlReadGuard.h"

#include "core/session/TD1.h"
#include "platform/db/Query.h"
#include "users/rights/AccessRights.h"

namespace exchange {

namespace {

void readNames(const QString& sql, const std::function<void(db::Query&)>& row)
{
    auto q = D1->NewQuery();
    q->setSql(sql);
    q->open();
    for (; !q->eof(); q->next()) row(*q);
    q->close();
}

bool identStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool identPart(QChar c) { return identStart(c) || (c >= u'0' && c <= u'9') || c == u'$'; }

QChar closingOf(QChar open)
{
    switch (open.unicode()) {
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    case u'<': return u'>';
    default: return open;
    }
}

QString caption(const QString& table)
{
    const QString shown = users::TableRightsCaption(table);
    return shown == table ? table : shown + QStringLiteral(" (") + table + u')';
}

} // namespace

SqlReadGuard::SqlReadGuard(std::function<bool(const QString& code)> mayRead) : m_mayRead(std::move(mayRead))
{
    readNames(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0)=0"),
              [this](db::Query& q) { m_tables.insert(q.field(0).asString()); });
    readNames(QStringLiteral("SELECT TRIM(RDB$VIEW_NAME), TRIM(RDB$RELATION_NAME) FROM RDB$VIEW_RELATIONS"),
              [this](db::Query& q) { m_viewSources[q.field(0).asString()] << q.field(1).asString(); });
    readNames(QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0)=0"),
              [this](db::Query& q) { m_procedures.insert(q.field(0).asString()); });
    readNames(QStringLiteral("SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0)=0 "
                             "UNION SELECT TRIM(RDB$PACKAGE_NAME) FROM RDB$PACKAGES WHERE COALESCE(RDB$SYSTEM_FLAG, 0)=0"),
              [this](db::Query& q) { m_functions.insert(q.field(0).asString()); });
    // A password by its name; a login only where it is text (a journal's login time is none).
    readNames(QStringLiteral("SELECT DISTINCT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS RF "
                             "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME=RF.RDB$FIELD_SOURCE "
                             "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0)=0"),
              [this](db::Query& q) {
                  const QString name = q.field(0).asString();
                  const int type = q.field(1).asInteger();
                  const bool text = type == 14 || type == 37 || type == 261;
                  if (name.endsWith(QLatin1String("PASSWORD")) || name.endsWith(QLatin1String("_PASS")) ||
                      (text && name.endsWith(QLatin1String("_LOGIN"))))
                      m_secretColumns.insert(name);
              });
}

QStringList SqlReadGuard::Words(const QString& sql)
{
    QStringList words;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"') {
            // A quote inside is doubled; in this dialect double quotes delimit texts too.
            ++i;
            while (i < n) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if ((c == u'q' || c == u'Q') && i + 2 < n && sql.at(i + 1) == u'\'' &&
                   (i == 0 || !identPart(sql.at(i - 1)))) {
            // q'{…}': a text up to the closing delimiter followed by a quote.
            const QChar close = closingOf(sql.at(i + 2));
            qsizetype j = i + 3;
            while (j + 1 < n && !(sql.at(j) == close && sql.at(j + 1) == u'\'')) ++j;
            i = j + 2;
        } else if (identStart(c)) {
            const qsizetype start = i;
            while (i < n && identPart(sql.at(i))) ++i;
            words << sql.mid(start, i - start).toUpper();
        } else {
            if (c == u';') words << QStringLiteral(";");
            ++i;
        }
    }
    return words;
}

bool SqlReadGuard::IsSecretColumn(const QString& column) const { return m_secretColumns.contains(column.toUpper()); }

bool SqlReadGuard::MayReadTable(const QString& relation) const { return tableRefusal(relation).isEmpty(); }

QString SqlReadGuard::tableRefusal(const QString& relation) const
{
    const QString name = relation.toUpper();
    // A view with a code of its own is opened under it, as its list is; any other view
    // under the codes of every table it reads.
    if (m_mayRead(name)) return {};
    if (const auto view = m_viewSources.constFind(name); view != m_viewSources.cend()) {
        for (const QString& source : *view)
            if (source != name)
                if (QString why = tableRefusal(source); !why.isEmpty()) return why;
        return {};
    }
    const QString code = users::RightsCodeOfTable(name);
    if (code.isEmpty()) return QStringLiteral("Таблицю %1 читає лише адміністратор").arg(name);
    if (code != name) {
        if (m_mayRead(code)) return {};
        return QStringLiteral("У Вас недостатньо прав відкривати таблицю %1, записам якої належить таблиця %2")
            .arg(caption(code), name);
    }
    return QStringLiteral("У Вас недостатньо прав відкривати таблицю %1").arg(caption(name));
}

QString SqlReadGuard::Refusal(const QString& sql) const
{
    const QStringList words = Words(sql);
    const auto refuse = [](const QString& why) { return why + QStringLiteral(". Запит не виконано."); };
    if (words.isEmpty() || words.first() != QLatin1String("SELECT"))
        return refuse(QStringLiteral("З цієї сторінки Ви можете виконувати лише запити SELECT"));
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words.at(i);
        if (w == QLatin1String(";")) {
            if (i + 1 < words.size()) return refuse(QStringLiteral("Виконується лише один запит за раз"));
            continue;
        }
        if (w == QLatin1String("GEN_ID") ||
            (w == QLatin1String("NEXT") && i + 2 < words.size() && words.at(i + 1) == QLatin1String("VALUE") &&
             words.at(i + 2) == QLatin1String("FOR")))
            return refuse(QStringLiteral("Запит змінює генератор (%1); такі запити виконує лише адміністратор")
                              .arg(w == QLatin1String("NEXT") ? QStringLiteral("NEXT VALUE FOR") : w));
        if (w == QLatin1String("EXECUTE"))
            return refuse(QStringLiteral("Запит виконує EXECUTE; такі запити виконує лише адміністратор"));
        if (m_procedures.contains(w))
            return refuse(QStringLiteral("Запит викликає процедуру %1; процедури викликає лише адміністратор").arg(w));
        if (m_functions.contains(w))
            return refuse(QStringLiteral("Запит викликає функцію %1; функції бази даних викликає лише адміністратор").arg(w));
        if (m_secretColumns.contains(w))
            return refuse(QStringLiteral("Поле %1 зберігає пароль або логін; його читає лише адміністратор").arg(w));
        if (m_tables.contains(w))
            if (QString why = tableRefusal(w); !why.isEmpty()) return refuse(why);
    }
    return {};
}

QString SqlReadGuard::PreparedRefusal(const db::Query& prepared) const
{
    const auto refuse = [](const QString& why) { return why + QStringLiteral(". Запит не виконано."); };
    if (!prepared.isSelect())
        return refuse(QStringLiteral("З цієї сторінки Ви можете виконувати лише запити SELECT"));
    for (int i = 0; i < prepared.fieldCount(); ++i) {
        const auto [relation, column] = prepared.fieldSource(i);
        if (!column.isEmpty() && m_secretColumns.contains(column))
            return refuse(QStringLiteral("Поле %1 зберігає пароль або логін; його читає лише адміністратор").arg(column));
        if (!relation.isEmpty())
            if (QString why = tableRefusal(relation); !why.isEmpty()) return refuse(why);
    }
    return {};
}

} // namespace exchange
