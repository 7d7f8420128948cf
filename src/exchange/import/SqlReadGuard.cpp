#include "exchange/import/SqlReadGuard.h"

#include "core/session/TD1.h"
#include "platform/db/Query.h"
#include "platform/db/TableUse.h"
#include "users/rights/AccessRights.h"

#include <algorithm>

namespace exchange {

namespace {

using Token = SqlReadGuard::Token;

const QString kKeeps = QStringLiteral("зберігає пароль або логін");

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
bool digit(QChar c) { return c >= u'0' && c <= u'9'; }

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

// Reads the statement as the engine's lexer does: literals ('…', "…" in this dialect,
// q'{…}'), comments, words, numbers (digits only: "1E5" is a number and a word) and
// signs. Either result may be left out.
void scan(const QString& sql, QList<Token>* tokens, QString* kept)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    const auto keep = [&](qsizetype from, qsizetype to) {
        if (kept) kept->append(QStringView(sql).mid(from, std::min(to, n) - from));
    };
    const auto add = [&](Token::Kind kind, const QString& text) {
        if (tokens) tokens->append(Token{kind, text, 0});
    };
    // A comment becomes blanks, its line breaks kept: every word stays at the line and column
    // the user wrote it at, as the engine's messages name them.
    const auto blank = [&](qsizetype from, qsizetype to) {
        if (!kept) return;
        for (qsizetype k = from; k < std::min(to, n); ++k)
            kept->append(sql.at(k) == u'\n' || sql.at(k) == u'\r' ? sql.at(k) : QChar(u' '));
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            const qsizetype start = i;
            while (i < n && sql.at(i) != u'\n') ++i;   // the line's end stays
            blank(start, i);
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype start = i;
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            blank(start, i);
        } else if (c == u'\'' || c == u'"') {
            // A quote inside is doubled; in this dialect double quotes delimit texts too.
            const qsizetype start = i++;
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
            keep(start, i);
            add(Token::Text, QStringLiteral("'"));
        } else if ((c == u'q' || c == u'Q') && i + 2 < n && sql.at(i + 1) == u'\'') {
            // q'{…}': a text up to the closing delimiter followed by a quote.
            const qsizetype start = i;
            const QChar close = closingOf(sql.at(i + 2));
            qsizetype j = i + 3;
            while (j + 1 < n && !(sql.at(j) == close && sql.at(j + 1) == u'\'')) ++j;
            i = j + 2;
            keep(start, i);
            add(Token::Text, QStringLiteral("'"));
        } else if (identStart(c)) {
            const qsizetype start = i;
            while (i < n && identPart(sql.at(i))) ++i;
            keep(start, i);
            add(Token::Word, sql.mid(start, i - start).toUpper());
        } else if (digit(c)) {
            const qsizetype start = i;
            while (i < n && (digit(sql.at(i)) || sql.at(i) == u'.')) ++i;
            keep(start, i);
            add(Token::Number, sql.mid(start, i - start));
        } else {
            keep(i, i + 1);
            if (!c.isSpace()) add(Token::Sign, QString(c));
            ++i;
        }
    }
}

bool isWord(const Token* t, const char* word) { return t && t->kind == Token::Word && t->text == QLatin1String(word); }
bool isSign(const Token* t, char sign) { return t && t->kind == Token::Sign && t->text == QLatin1Char(sign); }

// A sub-query: a parenthesis whose first word is SELECT or WITH.
struct Group {
    int parent = 0;
    qsizetype end = 0;          // the index of its closing parenthesis (the end when none)
    bool existence = false;     // under EXISTS or SINGULAR: its columns are never shown
};

// Gives every token the sub-query it stands in, and describes each sub-query.
QHash<int, Group> annotate(QList<Token>& tokens)
{
    QHash<int, Group> groups;
    groups[0] = Group{0, tokens.size(), false};
    struct Open {
        bool group;
        int id;
    };
    QList<Open> open;
    int current = 0;
    int next = 1;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        Token& t = tokens[k];
        t.group = current;
        if (isSign(&t, '(')) {
            const Token* after = k + 1 < tokens.size() ? &tokens[k + 1] : nullptr;
            if (isWord(after, "SELECT") || isWord(after, "WITH")) {
                const Token* before = k > 0 ? &tokens[k - 1] : nullptr;
                groups[next] = Group{current, tokens.size(), isWord(before, "EXISTS") || isWord(before, "SINGULAR")};
                open.append({true, next});
                current = next++;
            } else {
                open.append({false, current});
            }
        } else if (isSign(&t, ')') && !open.isEmpty()) {
            const Open o = open.takeLast();
            if (o.group) {
                groups[o.id].end = k;
                current = groups[o.id].parent;
                t.group = current;
            }
        }
    }
    return groups;
}

// The names a statement gives itself: a table's correlation name ("FROM FIRM AS DOG", "FROM
// FIRM D"), a derived table's or a value's ("(...) D", "COUNT(*) N", "F_SNAME AS U_LOGIN") and a
// CTE's ("WITH USERS AS (...)"). Where such a name is declared, where it qualifies a column
// ("DOG.F_SNAME", "DOG.*") and, for a CTE, wherever it stands, the word is no table's, view's
// or column's of the database, whatever its letters.
struct OwnNames {
    QSet<qsizetype> at;                // the positions of those words
    QHash<QString, QString> tableOf;   // a correlation name: the table or view it stands for
};

OwnNames ownNames(const QList<Token>& tokens, const QSet<QString>& relations)
{
    OwnNames own;
    QSet<QString> declared, ctes;
    const qsizetype n = tokens.size();
    const auto at = [&](qsizetype i) -> const Token* { return i >= 0 && i < n ? &tokens.at(i) : nullptr; };
    const auto isRelation = [&](const Token* t) { return t && t->kind == Token::Word && relations.contains(t->text); };
    for (qsizetype i = 0; i < n; ++i) {
        const Token& t = tokens.at(i);
        if (t.kind != Token::Word) continue;
        // "W AS (SELECT ...", "WITH [RECURSIVE] W (A, B) AS (...": a CTE.
        if ((isWord(at(i + 1), "AS") && isSign(at(i + 2), '(') &&
             (isWord(at(i + 3), "SELECT") || isWord(at(i + 3), "WITH"))) ||
            ((isWord(at(i - 1), "WITH") || isWord(at(i - 1), "RECURSIVE")) && isSign(at(i + 1), '('))) {
            ctes.insert(t.text);
            continue;
        }
        // A name after AS, after a relation ("FIRM D") or after a closing parenthesis ("(...) D").
        const bool afterAs = isWord(at(i - 1), "AS");
        const Token* owner = at(afterAs ? i - 2 : i - 1);
        const bool ofRelation = isRelation(owner) && !isSign(at((afterAs ? i - 2 : i - 1) - 1), '.');
        if (!afterAs && !ofRelation && !isSign(owner, ')')) continue;
        own.at.insert(i);
        declared.insert(t.text);
        if (ofRelation && !own.tableOf.contains(t.text)) own.tableOf.insert(t.text, owner->text);
    }
    for (qsizetype i = 0; i < n; ++i) {
        const Token& t = tokens.at(i);
        if (t.kind == Token::Word && (ctes.contains(t.text) || (declared.contains(t.text) && isSign(at(i + 1), '.'))))
            own.at.insert(i);
    }
    return own;
}

// The words of a statement that may name a table, a view or a column of the database.
QList<Token> DatabaseWords(const QList<Token>& tokens, const QSet<QString>& relations)
{
    const OwnNames own = ownNames(tokens, relations);
    QList<Token> words;
    for (qsizetype i = 0; i < tokens.size(); ++i)
        if (tokens.at(i).kind == Token::Word && !own.at.contains(i)) words << tokens.at(i);
    return words;
}

enum class Call { None, Generator, Execute, Procedure, Function, Lock };

struct Callee {
    Call kind = Call::None;
    QString name;
};

} // namespace

QList<Token> SqlReadGuard::Tokens(const QString& sql)
{
    QList<Token> tokens;
    scan(sql, &tokens, nullptr);
    annotate(tokens);
    return tokens;
}

QString SqlReadGuard::WithoutComments(const QString& sql)
{
    QString kept;
    kept.reserve(sql.size());
    scan(sql, nullptr, &kept);
    return kept;
}

namespace {

// The first thing in the words that changes the database or runs code of its own.
Callee calleeOf(const QList<Token>& tokens, const QSet<QString>& procedures, const QSet<QString>& functions)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens.at(i);
        if (t.kind != Token::Word) continue;
        const Token* next = i + 1 < tokens.size() ? &tokens.at(i + 1) : nullptr;
        const Token* third = i + 2 < tokens.size() ? &tokens.at(i + 2) : nullptr;
        if (t.text == QLatin1String("GEN_ID")) return {Call::Generator, t.text};
        if (t.text == QLatin1String("NEXT") && isWord(next, "VALUE") && isWord(third, "FOR"))
            return {Call::Generator, QStringLiteral("NEXT VALUE FOR")};
        if (t.text == QLatin1String("EXECUTE")) return {Call::Execute, t.text};
        if (t.text == QLatin1String("WITH") && isWord(next, "LOCK")) return {Call::Lock, QStringLiteral("WITH LOCK")};
        if (procedures.contains(t.text)) return {Call::Procedure, t.text};
        if (functions.contains(t.text)) return {Call::Function, t.text};
    }
    return {};
}

QString statementCallRefusal(const Callee& c)
{
    switch (c.kind) {
    case Call::None: return {};
    case Call::Generator:
        return QStringLiteral("Запит змінює генератор (%1); такі запити виконує лише адміністратор").arg(c.name);
    case Call::Execute: return QStringLiteral("Запит виконує EXECUTE; такі запити виконує лише адміністратор");
    case Call::Procedure:
        return QStringLiteral("Запит викликає процедуру %1; процедури викликає лише адміністратор").arg(c.name);
    case Call::Function:
        return QStringLiteral("Запит викликає функцію %1; функції бази даних викликає лише адміністратор").arg(c.name);
    case Call::Lock: return QStringLiteral("Запит блокує записи (WITH LOCK); такі запити виконує лише адміністратор");
    }
    return {};
}

// What a view or a computed column runs, as words after "викликає".
QString calleeWords(const Callee& c)
{
    switch (c.kind) {
    case Call::None: return {};
    case Call::Generator: return QStringLiteral("генератор (%1)").arg(c.name);
    case Call::Execute: return QStringLiteral("EXECUTE");
    case Call::Procedure: return QStringLiteral("процедуру %1").arg(c.name);
    case Call::Function: return QStringLiteral("функцію %1").arg(c.name);
    case Call::Lock: return QStringLiteral("блокування записів (WITH LOCK)");
    }
    return {};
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
    struct Computed {
        QString table, column, source;
    };
    QList<Computed> computed;
    readNames(QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
                             "F.RDB$COMPUTED_SOURCE, R.RDB$VIEW_BLR IS NULL FROM RDB$RELATION_FIELDS RF "
                             "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME=RF.RDB$FIELD_SOURCE "
                             "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME=RF.RDB$RELATION_NAME "
                             "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0)=0"),
              [&](db::Query& q) {
                  const QString table = q.field(0).asString();
                  const QString name = q.field(1).asString();
                  const int type = q.field(2).asInteger();
                  const bool isTable = q.field(4).asBoolean();
                  const bool text = type == 14 || type == 37 || type == 261;
                  if (name.endsWith(QLatin1String("PASSWORD")) || name.endsWith(QLatin1String("_PASS")) ||
                      (text && name.endsWith(QLatin1String("_LOGIN")))) {
                      m_secretColumns.insert(name);
                      if (isTable) m_secretTables[table] << name;
                  } else if (isTable && !q.field(3).isNull()) {
                      computed.append({table, name, q.field(3).asString()});
                  }
              });
    struct View {
        QString name, source;
    };
    QList<View> views;
    readNames(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), RDB$VIEW_SOURCE FROM RDB$RELATIONS "
                             "WHERE RDB$VIEW_BLR IS NOT NULL AND COALESCE(RDB$SYSTEM_FLAG, 0)=0"),
              [&](db::Query& q) { views.append({q.field(0).asString(), q.field(1).asString()}); });

    // A column the table computes from a password, through a view only an administrator
    // reads, or by running code is as secret as a password: until nothing more is found,
    // since one such column may be computed from another.
    for (bool found = true; found;) {
        found = false;
        for (qsizetype i = 0; i < computed.size(); ++i) {
            QList<Token> tokens;
            scan(computed[i].source, &tokens, nullptr);
            annotate(tokens);
            bool secret = calleeOf(tokens, m_procedures, m_functions).kind != Call::None ||
                          !secretStarTable(tokens).isEmpty();
            for (const Token& t : DatabaseWords(tokens, m_tables))
                if (m_secretColumns.contains(t.text) || m_viewRefusals.contains(t.text)) secret = true;
            if (!secret) continue;
            m_secretColumns.insert(computed[i].column);
            m_secretTables[computed[i].table] << computed[i].column;
            computed.removeAt(i--);
            found = true;
        }
        // Views that show a password, read such a view or run code are an administrator's.
        for (qsizetype i = 0; i < views.size(); ++i) {
            QList<Token> tokens;
            scan(views[i].source, &tokens, nullptr);
            annotate(tokens);
            const QString& name = views[i].name;
            QString why;
            if (const Callee c = calleeOf(tokens, m_procedures, m_functions); c.kind != Call::None)
                why = QStringLiteral("Представлення %1 викликає %2; його читає лише адміністратор").arg(name, calleeWords(c));
            const QList<Token> words = DatabaseWords(tokens, m_tables);
            for (qsizetype k = 0; why.isEmpty() && k < words.size(); ++k) {
                const Token& t = words.at(k);
                if (t.text == name) continue;
                if (m_secretColumns.contains(t.text))
                    why = QStringLiteral("Представлення %1 показує поле %2, що %3; його читає лише адміністратор")
                              .arg(name, t.text, kKeeps);
                else if (m_viewRefusals.contains(t.text))
                    why = QStringLiteral("Представлення %1 читає представлення %2, яке читає лише адміністратор")
                              .arg(name, t.text);
            }
            if (why.isEmpty())
                if (const QString table = secretStarTable(tokens); !table.isEmpty())
                    why = QStringLiteral("Представлення %1 показує всі поля %2; його читає лише адміністратор")
                              .arg(name, secretTableText(table));
            if (why.isEmpty()) continue;
            m_viewRefusals.insert(name, why);
            views.removeAt(i--);
            found = true;
        }
    }
}

bool SqlReadGuard::IsSecretColumn(const QString& column) const { return m_secretColumns.contains(column.toUpper()); }

bool SqlReadGuard::MayReadTable(const QString& relation) const { return tableRefusal(relation).isEmpty(); }

QString SqlReadGuard::tableRefusal(const QString& relation) const
{
    const QString name = relation.toUpper();
    if (const auto view = m_viewRefusals.constFind(name); view != m_viewRefusals.cend()) return *view;
    // A view with a code of its own is opened under it, as its list is; any other view
    // under the codes of every table it reads. (The plan names the tables of every view
    // too, and each must be open to the user.)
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

QString SqlReadGuard::secretTableText(const QString& table) const
{
    const QStringList& columns = m_secretTables.value(table);
    return QStringLiteral("таблиці %1, серед них %2 (%3 %4)")
        .arg(caption(table), columns.join(QStringLiteral(", ")),
             columns.size() == 1 ? QStringLiteral("поле") : QStringLiteral("кожне"), kKeeps);
}

// Every "*" that lists the columns of a table with a secret column: "T.*" of such a table
// or of an alias of one, and a bare "*" over the FROM of its own SELECT (only the tables
// of that SELECT: a derived table, CTE or sub-query is its own SELECT, judged by its own
// words). COUNT(*), a product and a "*" under EXISTS show no column. The table such a
// "*" lists, empty when none does.
QString SqlReadGuard::secretStarTable(const QList<Token>& tokens) const
{
    QList<Token> annotated = tokens;
    const QHash<int, Group> groups = annotate(annotated);
    const qsizetype n = annotated.size();
    const OwnNames own = ownNames(annotated, m_tables);
    const auto operandEnd = [](const Token* t) {
        if (!t) return false;
        if (t->kind == Token::Number || t->kind == Token::Text) return true;
        if (t->kind == Token::Sign) return t->text == QLatin1String(")");
        return t->text != QLatin1String("SELECT") && t->text != QLatin1String("DISTINCT") &&
               t->text != QLatin1String("ALL");
    };
    const auto operandStart = [](const Token* t) {
        if (!t) return false;
        if (t->kind == Token::Number || t->kind == Token::Text) return true;
        if (t->kind == Token::Sign) return QStringLiteral("(:?-+").contains(t->text);
        return t->text != QLatin1String("FROM");
    };
    for (qsizetype k = 0; k < n; ++k) {
        if (!isSign(&annotated.at(k), '*')) continue;
        const Token* before = k > 0 ? &annotated.at(k - 1) : nullptr;
        const Token* after = k + 1 < n ? &annotated.at(k + 1) : nullptr;
        if (isSign(before, '(') && isSign(after, ')')) continue;
        if (isSign(before, '.')) {
            const Token* owner = k > 1 ? &annotated.at(k - 2) : nullptr;
            if (!owner || owner->kind != Token::Word) continue;
            // A correlation name stands for its table; a CTE's or a derived table's "*" is judged
            // by the words of its own SELECT.
            const QString table = own.tableOf.contains(owner->text) ? own.tableOf.value(owner->text)
                                  : own.at.contains(k - 2)          ? QString()
                                                                    : owner->text;
            if (m_secretTables.contains(table)) return table;
            continue;
        }
        if (operandEnd(before) && operandStart(after)) continue;
        const int g = annotated.at(k).group;
        const Group group = groups.value(g);
        if (group.existence) continue;
        qsizetype start = k;
        while (start > 0 && !(annotated.at(start).group == g && isWord(&annotated.at(start), "SELECT"))) --start;
        for (qsizetype m = start; m < std::min(group.end, n); ++m) {
            const Token& t = annotated.at(m);
            if (t.group != g || t.kind != Token::Word || own.at.contains(m)) continue;
            if (m > k && t.text == QLatin1String("UNION")) break;
            if (m_secretTables.contains(t.text)) return t.text;
        }
    }
    return {};
}

QString SqlReadGuard::Refusal(const QString& sql) const
{
    const QList<Token> tokens = Tokens(sql);
    const auto refuse = [](const QString& why) { return why + QStringLiteral(". Запит не виконано."); };
    if (tokens.isEmpty() || !(isWord(&tokens.first(), "SELECT") || isWord(&tokens.first(), "WITH")))
        return refuse(QStringLiteral("З цієї сторінки Ви можете виконувати лише запити SELECT"));
    for (qsizetype i = 0; i < tokens.size(); ++i)
        if (isSign(&tokens.at(i), ';') && i + 1 < tokens.size())
            return refuse(QStringLiteral("Виконується лише один запит за раз"));
    if (QString why = statementCallRefusal(calleeOf(tokens, m_procedures, m_functions)); !why.isEmpty())
        return refuse(why);
    // The tables read are the plan's to name (PreparedRefusal); the words name the columns a
    // WHERE may test and the views whose own columns keep a secret.
    for (const Token& t : DatabaseWords(tokens, m_tables)) {
        if (m_secretColumns.contains(t.text))
            return refuse(QStringLiteral("Поле %1 %2; його читає лише адміністратор").arg(t.text, kKeeps));
        if (const auto view = m_viewRefusals.constFind(t.text); view != m_viewRefusals.cend()) return refuse(*view);
    }
    if (const QString table = secretStarTable(tokens); !table.isEmpty())
        return refuse(QStringLiteral("Запит читає всі поля (*) %1, а такі поля читає лише адміністратор: назвіть у "
                                     "запиті лише потрібні поля")
                          .arg(secretTableText(table)));
    return {};
}

QString SqlReadGuard::PreparedRefusal(const db::Query& prepared) const
{
    const auto refuse = [](const QString& why) { return why + QStringLiteral(". Запит не виконано."); };
    if (!prepared.isSelect())
        return refuse(QStringLiteral("З цієї сторінки Ви можете виконувати лише запити SELECT"));
    // What the engine will read, every branch and sub-query with it.
    const QString plan = prepared.plan();
    if (plan.trimmed().isEmpty() || plan.trimmed().endsWith(QLatin1String("...")))
        return refuse(QStringLiteral("Запит завеликий, щоб перевірити, які таблиці він читає; розбийте його на "
                                     "менші"));
    if (const QStringList procedures = db::PlanProcedures(plan); !procedures.isEmpty())
        return refuse(QStringLiteral("Запит викликає процедуру %1; процедури викликає лише адміністратор")
                          .arg(procedures.first()));
    for (const QString& table : db::PlanTables(plan))
        if (QString why = tableRefusal(table); !why.isEmpty()) return refuse(why);
    for (int i = 0; i < prepared.fieldCount(); ++i) {
        const auto [relation, column] = prepared.fieldSource(i);
        if (!column.isEmpty() && m_secretColumns.contains(column))
            return refuse(QStringLiteral("Поле %1 %2; його читає лише адміністратор").arg(column, kKeeps));
        // Its table is in the plan; a view is not, and one that keeps a secret is refused by it.
        if (const auto view = m_viewRefusals.constFind(relation.toUpper()); view != m_viewRefusals.cend())
            return refuse(*view);
    }
    return {};
}

} // namespace exchange
