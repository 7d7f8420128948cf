/*
 * Evaluates the expressions of report templates and turns values into the text a report shows.
 * ExpandText finds the bracketed expressions in a text and hands each one to its callback, while
 * Evaluate runs one expression through a parser that computes as it reads, without building a
 * tree. Names, fields and functions the parser does not know go to the caller's context, which may
 * start further evaluations; these share one nesting count per thread. Call arguments stay raw
 * text until a function needs them. Null, text, dates and numbers meet through the conversions
 * IsNumeric, ToNumber, ToText and ToBool, and DisplayText with the two Format functions produces
 * the final text.
 */
#include "platform/report/ReportExpr.h"
#include "platform/Error.h"
#include "platform/text/DecimalText.h"

#include <QDate>

#include <cmath>

namespace report {

namespace {

// Digits belong to names too, so a caller that must tell a number from a name has to test for the
// number first.
bool exprNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$'; }

bool exprIsDate(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime;
}

// Tries the listed patterns in turn on anything that is not already a date. A text that matches
// none gives an invalid QDateTime, which FormatDateTime prints as empty, so callers need no check
// of their own before formatting.
QDateTime exprDateTime(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    const QString t = v.toString().trimmed();
    for (const char* f : {"dd.MM.yyyy", "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "yyyy-MM-dd", "yyyy-MM-ddThh:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid()) return dt;
    }
    return QDateTime();
}

// Indexed by month number minus one, as is the short list below, so the order must stay January to
// December.
const char* const kExprMonthsGenitive[] = {"січня",  "лютого",   "березня", "квітня",  "травня",   "червня",
                                           "липня",  "серпня",   "вересня", "жовтня",  "листопада", "грудня"};
const char* const kExprMonthsShort[] = {"січ", "лют", "бер", "кві", "тра", "чер", "лип", "сер", "вер", "жов", "лис", "гру"};

// How deep expressions may nest, counting brackets, calls, signs and "not" alike, across
// the expressions one evaluation starts (arguments, bracketed names, the context's own);
// far more than a template needs, far less than the stack holds.
constexpr int kMaxExprNesting = 200;
// Kept outside the parser because each nested Evaluate creates a new parser; a member would start
// again from zero and the limit would not hold across them. Being per thread, it needs no lock.
thread_local int exprNesting = 0;

// An expression as a message quotes it: a long one cut, with "…".
QString exprQuoted(const QString& text)
{
    constexpr int kShown = 80;
    return text.size() <= kShown ? text : text.left(kShown) + QChar(0x2026);
}

// A recursive descent parser with one method per precedence level, loosest first: or, and, not,
// comparison, + and -, then * / div mod, signs, and primaries. Each method returns a value and
// leaves m_pos just behind what it consumed. For "2 + 3 * 4" parseAdd takes 2, and parseMul
// returns 12 for the right side, giving 14. Since reading and computing are one step, both sides
// of an operator are evaluated.
class ExprParser {
public:
    ExprParser(const QString& text, ExprContext& ctx) : m_text(text), m_ctx(ctx) {}

    // A blank expression is no error and yields an invalid QVariant, which counts as 0, false or
    // empty text. Text left over after a complete expression is refused, so "1 2" fails instead of
    // giving 1.
    QVariant parseAll()
    {
        skip();
        if (atEnd()) return QVariant();
        QVariant v = parseOr();
        skip();
        if (!atEnd()) fail(QStringLiteral("зайвий текст \"%1\"").arg(exprQuoted(m_text.mid(m_pos))));
        return v;
    }

private:
    // Being noreturn lets methods that hand back a value end with a call to it and no return after
    // it.
    [[noreturn]] void fail(const QString& why) const
    {
        throw VedError(QStringLiteral("Помилка у виразі [%1]: %2").arg(exprQuoted(m_text), why));
    }
    // One level deeper for the lifetime of the guard; refused beyond the depth.
    class Nesting {
    public:
        explicit Nesting(const ExprParser& parser)
        {
            // The check stands before the increment: when it throws, the guard was never
            // constructed, its destructor does not run, and the count stays balanced. Guards
            // already alive are undone as the exception unwinds.
            if (exprNesting >= kMaxExprNesting)
                parser.fail(QStringLiteral("вираз вкладено глибше за %1 рівнів").arg(kMaxExprNesting));
            ++exprNesting;
        }
        ~Nesting() { --exprNesting; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
    };
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a null character, which is neither a name character nor a sign the
    // parser looks for, so callers need no separate end check.
    QChar peek(int ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : QChar(); }
    void skip()
    {
        while (!atEnd() && m_text[m_pos].isSpace()) ++m_pos;
    }
    // A word operator (and, or, not, div, mod) standing as a whole word.
    bool word(const char* w)
    {
        skip();
        const QString s = QLatin1String(w);
        if (m_text.mid(m_pos, s.size()).compare(s, Qt::CaseInsensitive) != 0) return false;
        // The character behind the word must not continue a name, so "or" is not found at the
        // start of "order". Nothing but blanks is consumed when the word does not match.
        if (exprNameChar(peek(s.size()))) return false;
        m_pos += s.size();
        return true;
    }
    // Matches by prefix only, so a caller that tries several signs has to try the longer ones
    // first.
    bool symbol(const char* s)
    {
        skip();
        const QString t = QLatin1String(s);
        if (m_text.mid(m_pos, t.size()) != t) return false;
        m_pos += t.size();
        return true;
    }

    QVariant parseOr()
    {
        QVariant v = parseAnd();
        while (word("or")) {
            // The right side is parsed before || is applied, even when the left is already true:
            // skipping it would leave its text unread. An error on the right therefore surfaces
            // whatever the left side is; IF is the way to avoid evaluating a part.
            const QVariant r = parseAnd();
            v = ToBool(v) || ToBool(r);
        }
        return v;
    }
    QVariant parseAnd()
    {
        QVariant v = parseNot();
        while (word("and")) {
            const QVariant r = parseNot();
            v = ToBool(v) && ToBool(r);
        }
        return v;
    }
    // Binds looser than a comparison, so "not a = b" negates the whole comparison. It needs a
    // nesting guard of its own because a chain of "not" recurses here without reaching parseUnary.
    QVariant parseNot()
    {
        if (word("not")) {
            const Nesting deeper(*this);
            return !ToBool(parseNot());
        }
        return parseCompare();
    }
    // Returns -1, 0 or 1. One date is enough to compare both sides as dates; numbers are used only
    // when both sides are numeric, and the rest compares as case-sensitive text. So '10' is
    // greater than '9', although as text it would come first, and a null value equals 0.
    static int compare(const QVariant& a, const QVariant& b)
    {
        if (exprIsDate(a) || exprIsDate(b)) {
            const QDateTime x = exprDateTime(a), y = exprDateTime(b);
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        if (IsNumeric(a) && IsNumeric(b)) {
            const double x = ToNumber(a), y = ToNumber(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return QString::compare(ToText(a), ToText(b));
    }
    QVariant parseCompare()
    {
        QVariant v = parseAdd();
        // The two-character signs must come before "<" and ">", or "<=" would be taken as "<" and
        // leave "=" for parseAdd to fail on. One comparison at most is read: in "1 < 2 < 3" the
        // second "<" is left over and raises an error.
        for (const char* op : {"<>", "<=", ">=", "=", "<", ">"}) {
            if (!symbol(op)) continue;
            const QVariant r = parseAdd();
            const int c = compare(v, r);
            const QString o = QLatin1String(op);
            if (o == QLatin1String("<>")) return c != 0;
            if (o == QLatin1String("<=")) return c <= 0;
            if (o == QLatin1String(">=")) return c >= 0;
            if (o == QLatin1String("=")) return c == 0;
            if (o == QLatin1String("<")) return c < 0;
            return c > 0;
        }
        return v;
    }
    QVariant parseAdd()
    {
        QVariant v = parseMul();
        for (;;) {
            if (symbol("+")) {
                const QVariant r = parseMul();
                // "+" joins as text when either side is a text that is not a number, or when both
                // are texts; otherwise it adds. So '5' + 2 gives 7, '5' + '2' gives "52", and 'No
                // ' + 5 gives "No 5". A date added to a number goes through ToNumber and yields a
                // day number, not a date.
                const bool text = (v.typeId() == QMetaType::QString && !IsNumeric(v)) ||
                                  (r.typeId() == QMetaType::QString && !IsNumeric(r)) ||
                                  (v.typeId() == QMetaType::QString && r.typeId() == QMetaType::QString);
                v = text ? QVariant(ToText(v) + ToText(r)) : QVariant(ToNumber(v) + ToNumber(r));
            } else if (symbol("-")) {
                // The loop makes the operators group from the left: 10 - 3 - 2 is 7 - 2, which is
                // 5.
                v = ToNumber(v) - ToNumber(parseMul());
            } else {
                return v;
            }
        }
    }
    QVariant parseMul()
    {
        QVariant v = parseUnary();
        for (;;) {
            if (symbol("*")) {
                v = ToNumber(v) * ToNumber(parseUnary());
            } else if (symbol("/")) {
                const double r = ToNumber(parseUnary());
                if (r == 0) fail(QStringLiteral("ділення на нуль"));
                v = ToNumber(v) / r;
            } else if (word("div")) {
                // Both operands of div and mod lose their fraction towards zero before the
                // operation: 7.9 div 2.9 is 7 / 2, giving 3. A divisor such as 0.5 becomes 0 here,
                // so the zero test has to follow the conversion. The remainder takes the sign of
                // the left operand: -7 mod 3 is -1.
                const qint64 r = qint64(ToNumber(parseUnary()));
                if (r == 0) fail(QStringLiteral("ділення на нуль"));
                v = double(qint64(ToNumber(v)) / r);
            } else if (word("mod")) {
                const qint64 r = qint64(ToNumber(parseUnary()));
                if (r == 0) fail(QStringLiteral("ділення на нуль"));
                v = double(qint64(ToNumber(v)) % r);
            } else {
                return v;
            }
        }
    }
    // Every level of brackets, calls and bracketed names passes here once.
    QVariant parseUnary()
    {
        // The guard is released when the operand is done, so a long flat sum does not use up the
        // depth; only real nesting does.
        const Nesting deeper(*this);
        if (symbol("-")) return -ToNumber(parseUnary());
        if (symbol("+")) return ToNumber(parseUnary());
        return parsePrimary();
    }
    // Expects m_pos on the opening quote and leaves it behind the closing one. A doubled quote
    // stands for one quote inside the text.
    QString readQuoted(QChar quote)
    {
        ++m_pos;   // the opening quote
        QString out;
        for (;;) {
            if (atEnd()) fail(QStringLiteral("текст без закриваючої лапки"));
            const QChar c = m_text[m_pos++];
            if (c == quote) {
                // In 'it''s' the second quote is followed by another, so one is kept and the
                // reading goes on, giving it's.
                if (peek() == quote) {
                    out += quote;
                    ++m_pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }
    // The raw text between the brackets of a call, the closing bracket consumed.
    QString readArguments()
    {
        const int start = m_pos;
        int depth = 0;
        QChar quote;
        for (; !atEnd(); ++m_pos) {
            const QChar c = m_text[m_pos];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                continue;
            }
            if (c == u'\'' || c == u'"') quote = c;
            else if (c == u'(' || c == u'[') ++depth;
            else if (c == u')' || c == u']') {
                if (depth == 0) {
                    const QString args = m_text.mid(start, m_pos - start);
                    ++m_pos;
                    return args;
                }
                --depth;
            }
        }
        fail(QStringLiteral("немає закриваючої дужки"));
    }
    // Decides by the first character which kind of operand follows. The order of the tests
    // matters, because a digit would also pass as the start of a name.
    QVariant parsePrimary()
    {
        skip();
        if (atEnd()) fail(QStringLiteral("вираз обірвано"));
        const QChar c = peek();
        if (c == u'(') {
            ++m_pos;
            const QVariant v = parseOr();
            if (!symbol(")")) fail(QStringLiteral("немає закриваючої дужки"));
            return v;
        }
        if (c == u'[') {   // a bracketed expression inside an expression, up to its own "]"
            ++m_pos;
            const int start = m_pos;
            int depth = 0;
            QChar quote;
            for (; !atEnd(); ++m_pos) {
                const QChar t = m_text[m_pos];
                if (!quote.isNull()) {
                    if (t == quote) quote = QChar();
                } else if (t == u'\'' || t == u'"') {
                    quote = t;
                } else if (t == u'[') {
                    ++depth;
                } else if (t == u']') {
                    if (depth == 0) break;
                    --depth;
                }
            }
            if (atEnd()) fail(QStringLiteral("немає закриваючої дужки"));
            const QString inner = m_text.mid(start, m_pos - start);
            ++m_pos;
            // The inner text gets a parser of its own with the same context, so an error inside
            // quotes only the inner expression, and empty brackets yield an invalid value.
            return Evaluate(inner, m_ctx);
        }
        if (c == u'\'') return readQuoted(u'\'');
        // The run takes any number of points, so "1.2.3" is read whole and refused as one bad
        // number rather than split. The decimal sign is a point; a comma separates arguments.
        if (c.isDigit() || (c == u'.' && peek(1).isDigit())) {
            const int start = m_pos;
            while (!atEnd() && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.')) ++m_pos;
            bool ok = false;
            const double v = m_text.mid(start, m_pos - start).toDouble(&ok);
            if (!ok) fail(QStringLiteral("невірне число \"%1\"").arg(m_text.mid(start, m_pos - start)));
            return v;
        }
        if (!exprNameChar(c)) fail(QStringLiteral("незрозумілий знак \"%1\"").arg(c));
        const int start = m_pos;
        while (!atEnd() && exprNameChar(m_text[m_pos])) ++m_pos;
        const QString name = m_text.mid(start, m_pos - start);
        skip();
        if (peek() == u'(') {
            ++m_pos;
            return call(name, SplitArguments(readArguments()));
        }
        // A field reference, dataset.field or dataset."field"; the quoted form admits names with
        // blanks or other signs. The point must be followed directly by the field. A field the
        // context does not have raises an error.
        if (peek() == u'.' && (peek(1) == u'"' || exprNameChar(peek(1))) && !name.at(0).isDigit()) {
            ++m_pos;
            QString field;
            if (peek() == u'"') {
                field = readQuoted(u'"');
            } else {
                const int f = m_pos;
                while (!atEnd() && exprNameChar(m_text[m_pos])) ++m_pos;
                field = m_text.mid(f, m_pos - f);
            }
            const std::optional<QVariant> v = m_ctx.FieldValue(name, field);
            if (!v) fail(QStringLiteral("немає поля %1.\"%2\"").arg(name, field));
            return *v;
        }
        // Tested before the context is asked, so a plain variable of either name cannot replace
        // the constants.
        if (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        return m_ctx.Value(name);
    }

    // Evaluates the argument's text anew on each call, so a function should ask for each argument
    // once. Arguments beyond those a function asks for are never evaluated.
    QVariant arg(const QStringList& args, int i)
    {
        if (i >= args.size()) fail(QStringLiteral("бракує аргументу"));
        return Evaluate(args[i], m_ctx);
    }
    // Function names ignore case. The built-in functions come first, so the context cannot replace
    // them.
    QVariant call(const QString& name, const QStringList& args)
    {
        const QString n = name.toUpper();
        if (n == QLatin1String("IF") || n == QLatin1String("IIF")) {
            if (args.size() != 3) fail(QStringLiteral("%1 потребує трьох аргументів").arg(name));
            // Only the chosen branch is evaluated: IF(N = 0, 0, 10 / N) does not divide by zero
            // when N is 0.
            return ToBool(arg(args, 0)) ? arg(args, 1) : arg(args, 2);
        }
        if (n == QLatin1String("STR")) return DisplayText(arg(args, 0), QString());
        if (n == QLatin1String("INT")) return std::trunc(ToNumber(arg(args, 0)));
        if (n == QLatin1String("FRAC")) {
            const double v = ToNumber(arg(args, 0));
            return v - std::trunc(v);
        }
        if (n == QLatin1String("ABS")) return std::fabs(ToNumber(arg(args, 0)));
        // A half rounds away from zero: ROUND(2.5) is 3 and ROUND(-2.5) is -3. Negative digits
        // round left of the decimal sign, so ROUND(1234, -2) uses the scale 0.01 and gives 1200.
        if (n == QLatin1String("ROUND")) {
            const int digits = args.size() > 1 ? int(ToNumber(arg(args, 1))) : 0;
            const double scale = std::pow(10.0, digits);
            return std::round(ToNumber(arg(args, 0)) * scale) / scale;
        }
        // The format comes first and the value second, as in FORMATDATETIME.
        if (n == QLatin1String("FORMATFLOAT")) return FormatFloat(ToText(arg(args, 0)), ToNumber(arg(args, 1)));
        if (n == QLatin1String("FORMATDATETIME")) {
            const QVariant v = arg(args, 1);
            return FormatDateTime(ToText(arg(args, 0)), exprDateTime(v));
        }
        if (n == QLatin1String("DATETOSTR")) return FormatDateTime(QStringLiteral("dd.mm.yyyy"), exprDateTime(arg(args, 0)));
        if (n == QLatin1String("UPPERCASE")) return ToText(arg(args, 0)).toUpper();
        if (n == QLatin1String("LOWERCASE")) return ToText(arg(args, 0)).toLower();
        if (n == QLatin1String("TRIM")) return ToText(arg(args, 0)).trimmed();
        if (n == QLatin1String("LENGTH")) return double(ToText(arg(args, 0)).size());
        // The text sought is the first argument, the text searched the second. Positions count
        // from 1, and indexOf's -1 for "not found" becomes 0.
        if (n == QLatin1String("POS")) return double(ToText(arg(args, 1)).indexOf(ToText(arg(args, 0))) + 1);
        // Positions count from 1: COPY('report', 2, 3) gives "epo". A start below 1 is raised to
        // 1, and without a count the rest of the text is taken.
        if (n == QLatin1String("COPY")) {
            const QString s = ToText(arg(args, 0));
            const int from = qMax(1, int(ToNumber(arg(args, 1))));
            const int count = args.size() > 2 ? int(ToNumber(arg(args, 2))) : int(s.size());
            // A negative count must become 0, because mid reads a negative length as "up to the
            // end".
            return s.mid(from - 1, qMax(0, count));
        }
        // The context gets the name as written and the arguments as raw text, so it can decide
        // when and how often to evaluate them. An empty answer means that it does not know the
        // function either.
        if (const std::optional<QVariant> v = m_ctx.Function(name, args)) return *v;
        fail(QStringLiteral("невідома функція %1").arg(name));
    }

    // A reference, not a copy: the text must outlive the parser.
    const QString& m_text;
    ExprContext& m_ctx;
    int m_pos = 0;
};

QString exprPad(qint64 v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

} // namespace

// Raises VedError for a broken expression. It may be entered again from within an evaluation, by
// the parser itself or by a context; the depth limit covers the whole chain.
QVariant Evaluate(const QString& expression, ExprContext& context)
{
    ExprParser parser(expression, context);
    return parser.parseAll();
}

// Cuts only at commas outside quotes and brackets, so "IF(a, b, c), 2" gives two arguments. A
// blank text gives an empty list, but an empty place between commas stays as an empty argument:
// "a,,b" gives three.
QStringList SplitArguments(const QString& text)
{
    QStringList out;
    if (text.trimmed().isEmpty()) return out;
    int depth = 0, start = 0;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') quote = c;
        else if (c == u'(' || c == u'[') ++depth;
        else if (c == u')' || c == u']') --depth;
        else if (c == u',' && depth == 0) {
            out << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    out << text.mid(start).trimmed();
    return out;
}

namespace {
// The end of the expression that starts after "[" at from (the index of its "]"), or -1.
int exprClosing(const QString& text, int from)
{
    int depth = 0;
    QChar quote;
    for (int i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'') quote = c;
        else if (c == u'[') ++depth;
        else if (c == u']') {
            if (depth == 0) return i;
            --depth;
        }
    }
    return -1;
}
} // namespace

// Text outside the brackets is copied unchanged, and the result of eval is inserted as it is,
// without being scanned for brackets again. Nested brackets reach eval as part of the outer
// expression.
QString ExpandText(const QString& text, const std::function<QString(const QString& expression)>& eval)
{
    QString out;
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(u'[', i);
        if (open < 0) break;
        const int close = exprClosing(text, open + 1);
        // A "[" without its partner is ordinary text: the loop stops and the rest, bracket
        // included, is copied below.
        if (close < 0) break;
        out += text.mid(i, open - i);
        out += eval(text.mid(open + 1, close - open - 1));
        i = close + 1;
    }
    out += text.mid(i);
    return out;
}

// Runs ExpandText with a callback that only records, so the expressions listed are by construction
// the same ones that an expansion would evaluate.
QStringList ExpressionsOf(const QString& text)
{
    QStringList out;
    ExpandText(text, [&out](const QString& e) {
        out << e;
        return QString();
    });
    return out;
}

// Tells whether a value may take part in arithmetic and numeric comparison. Null and invalid
// values count as numeric, matching the 0 that ToNumber gives them; an empty text does not, nor
// does a date. Texts may use a comma or a point as the decimal sign.
bool IsNumeric(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::Bool:
        return true;
    case QMetaType::QString: {
        bool ok = false;
        QString t = value.toString().trimmed();
        t.replace(u',', u'.');
        t.toDouble(&ok);
        return ok;
    }
    default:
        return !value.isValid() || value.isNull();
    }
}

// Never fails: what cannot be read as a number gives 0.
double ToNumber(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return 0;
    if (value.typeId() == QMetaType::QString) {
        QString t = value.toString().trimmed();
        // Blanks and no-break spaces may group the digits, so "1 234,5" reads as 1234.5.
        t.remove(u' ').remove(QChar(0x00A0)).replace(u',', u'.');
        bool ok = false;
        const double v = t.toDouble(&ok);
        return ok ? v : 0;
    }
    // A date becomes its count of days from 30 December 1899, so 1 January 1900 is 2. The time of
    // day is dropped.
    if (exprIsDate(value)) return double(QDate(1899, 12, 30).daysTo(exprDateTime(value).date()));
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? v : 0;
}

QString ToText(const QVariant& value) { return DisplayText(value, QString()); }

bool ToBool(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return false;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed().toLower();
        if (t == QLatin1String("true")) return true;
        if (t.isEmpty() || t == QLatin1String("false")) return false;
        // Any other text is true only if it reads as a number other than 0; a word such as "yes"
        // gives 0 and is false.
        return ToNumber(value) != 0;
    }
    return ToNumber(value) != 0;
}

// A format holds a section for values in general and, after ";", an optional one for negative
// values. In a section "0" is a digit that is always shown, "#" one shown when needed, and a comma
// left of the point asks for grouping. The output uses a decimal comma and groups with blanks:
// 1234.5 under "#,##0.00" gives "1 234,50".
QString FormatFloat(const QString& format, double value)
{
    QString fmt = format;
    const QStringList sections = format.split(u';');
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        fmt = sections[1];
        // The negative section brings its own sign, so the value is made positive: -5 under
        // "0.00;(0.00)" gives "(5,00)".
        value = -value;
    } else {
        fmt = sections[0];
    }
    const auto isPlace = [](QChar c) { return c == u'0' || c == u'#' || c == u'.' || c == u','; };
    int first = 0;
    while (first < fmt.size() && !isPlace(fmt[first])) ++first;
    int last = fmt.size() - 1;
    while (last >= first && !isPlace(fmt[last])) --last;
    // A section without any digit place is returned as plain text, whatever the value.
    if (first > last) return fmt;
    const QString prefix = fmt.left(first), suffix = fmt.mid(last + 1), body = fmt.mid(first, last - first + 1);
    const int point = body.indexOf(u'.');
    const QString whole = point < 0 ? body : body.left(point), frac = point < 0 ? QString() : body.mid(point + 1);
    const int minFrac = int(frac.count(u'0')), maxFrac = minFrac + int(frac.count(u'#'));
    const int minWhole = int(whole.count(u'0'));
    const bool thousands = whole.contains(u',');
    const bool negative = value < 0;
    const QString digits = platform::DecimalText(std::fabs(value), minFrac, maxFrac);
    QString intPart = digits, fracPart;
    if (const int p = digits.indexOf(u'.'); p >= 0) {
        intPart = digits.left(p);
        fracPart = digits.mid(p + 1);
    }
    while (fracPart.size() > minFrac && fracPart.endsWith(u'0')) fracPart.chop(1);
    // Without a "0" left of the point the lone zero goes: 0.5 under "#.##" gives ",5".
    if (intPart == QLatin1String("0") && minWhole == 0) intPart.clear();
    while (intPart.size() < minWhole) intPart.prepend(u'0');
    if (thousands) {
        // Works from the right, so an inserted blank does not shift the places still to come:
        // 1234567 becomes "1234 567", then "1 234 567".
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3) intPart.insert(i, u' ');
    }
    QString out = intPart;
    if (!fracPart.isEmpty()) out += u',' + fracPart;
    // Under a format such as "#" a zero would otherwise print nothing.
    if (out.isEmpty()) out = QStringLiteral("0");
    // The sign depends on the digits as rounded: if -0.001 comes out as 0.00, it prints "0,00"
    // without a minus.
    const bool zero = digits.count(u'0') + digits.count(u'.') == digits.size();
    return (negative && !zero ? QStringLiteral("-") : QString()) + prefix + out + suffix;
}

// Pattern letters work in either case, and a run of the same letter is one field. Under "dd mmmm
// yyyy" 5 March 2024 gives "05 березня 2024". Other characters are copied.
QString FormatDateTime(const QString& format, const QDateTime& value)
{
    if (!value.isValid()) return QString();
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    int i = 0;
    const auto run = [&](QChar c) {
        int n = 0;
        while (i + n < format.size() && format[i + n].toLower() == c) ++n;
        return n;
    };
    // Makes "m" mean minutes when the previous field was the hour. Separators and quoted text skip
    // the assignment at the loop's end, so in "hh:mm" the colon keeps it set, while in "hh:nn
    // dd.mm" the fields between clear it and "mm" is the month.
    bool lastWasHour = false;
    while (i < format.size()) {
        const QChar c = format[i].toLower();
        if (c == u'\'' || c == u'"') {
            const int end = format.indexOf(format[i], i + 1);
            // Quoted text is copied without its quotes; if the closing quote is absent, the rest
            // of the format is taken literally.
            out += format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? int(format.size()) : end + 1;
            continue;
        }
        const int n = (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u'n' || c == u's') ? run(c) : 0;
        if (n == 0) {
            out += format[i++];
            continue;
        }
        i += n;
        switch (c.unicode()) {
        case 'y': out += n <= 2 ? exprPad(d.year() % 100, 2) : QString::number(d.year()); break;
        case 'm':
            if (lastWasHour && n <= 2) out += exprPad(t.minute(), n);   // "hh:mm"
            else if (n >= 4) out += QString::fromUtf8(kExprMonthsGenitive[d.month() - 1]);
            else if (n == 3) out += QString::fromUtf8(kExprMonthsShort[d.month() - 1]);
            else out += exprPad(d.month(), n);
            break;
        case 'd': out += exprPad(d.day(), n); break;
        case 'h': out += exprPad(t.hour(), n); break;
        case 'n': out += exprPad(t.minute(), n); break;
        case 's': out += exprPad(t.second(), n); break;
        default: break;
        }
        lastWasHour = c == u'h';
    }
    return out;
}

// The format's kind is read from its characters: with "0" or "#" it is a number format, otherwise
// a date format. A format that does not suit the value is ignored and the default form used.
QString DisplayText(const QVariant& value, const QString& format)
{
    // Null has to leave before the number format, since IsNumeric accepts it and it would print as
    // a zero.
    if (!value.isValid() || value.isNull()) return QString();
    const bool numberFormat = !format.isEmpty() && (format.contains(u'0') || format.contains(u'#'));
    const bool dateFormat = !format.isEmpty() && !numberFormat;
    if (exprIsDate(value)) {
        const QDateTime dt = exprDateTime(value);
        if (dateFormat) return FormatDateTime(format, dt);
        // A time of exactly midnight is taken as a plain date and not shown.
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    if (numberFormat && IsNumeric(value)) return FormatFloat(format, ToNumber(value));
    // A text that reads as a date is formatted like one, so "2024-03-05" under "dd.mm.yyyy" gives
    // "05.03.2024"; other texts pass unchanged.
    if (dateFormat && value.typeId() == QMetaType::QString) {
        const QDateTime dt = exprDateTime(value);
        if (dt.isValid()) return FormatDateTime(format, dt);
    }
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: case QMetaType::Float: return platform::ShortestDecimalText(value.toDouble(), u',');
    default: return value.toString();
    }
}

} // namespace report
