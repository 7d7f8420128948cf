#include "exchange/import/ImportDocService.h"

#include "core/data/ConstUnit.h"
#include "core/data/DocumentYears.h"
#include "core/data/ValueRules.h"
#include "core/startup/Progress.h"
#include "documents/purchase/pdraft/ListPDraftForm.h"
#include "documents/purchase/vypiska/ListVypiskaForm.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/project/ProjectRules.h"
#include "platform/Error.h"
#include "platform/db/Codec1251.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/data/MemDataSet.h"
#include "platform/dbf/Dbf.h"
#include "platform/mail/Pop3Receive.h"
#include "platform/net/FtpUpload.h"
#include "platform/text/CodePages.h"
#include "platform/text/DosJudgement.h"
#include "platform/text/Lexicon.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

namespace exchange {

using db::FieldType;

namespace {

// A table or column name given as ASCII text. The writers name the same few columns for
// every record, so each name is made once and shared after.
QString A(const char* text)
{
    thread_local QHash<const char*, QString> made;
    auto it = made.find(text);
    if (it == made.end() || *it != QLatin1String(text)) it = made.insert(text, QString::fromLatin1(text));
    return *it;
}

const QString kConfigError = QStringLiteral("Помилка конфігурації. Помилковий індекс даних ");
// The significant digits a number column (a double) keeps exactly.
constexpr int kNumberDigits = 15;

struct ImportSourceDef {
    QString caption;
    QString sql;
    QString param;
};

QList<ImportSourceDef> importSources(const QString& key)
{
    using namespace sales;
    const ImportSourceDef project{QStringLiteral("Проект"), project::ListSql({A("PK_KEY_ID")}), A("PK_KEY_ID")};
    const ImportSourceDef dog{QStringLiteral("Договір"), contract::ListSql({A("D_KEY_ID")}), A("D_KEY_ID")};
    const ImportSourceDef schet{QStringLiteral("Рахунок"), invoice::ListSql({A("S_KEY_ID")}), A("S_KEY_ID")};
    if (key == QLatin1String("DOG"))
        return {dog, project, {QStringLiteral("Товари договору"), contract::PrintSql(), A("D_KEY_ID")}};
    if (key == QLatin1String("SCHET"))
        return {schet, project, {QStringLiteral("Товари рахунку"), invoice::PrintSql(), A("S_KEY_ID")}};
    if (key == QLatin1String("STAND"))
        return {{QStringLiteral("Стенд"),
                 QStringLiteral("SELECT SC.*, F.*, MF.*, PD.* FROM STAND SC LEFT JOIN FIRM_VIEW F ON F.F_KEY_ID=SC.SC_F_ID "
                                "LEFT JOIN MY_FIRM MF ON MF.M_KEY_ID=SC.SC_MF_ID LEFT JOIN PERIOD PD ON "
                                "PD.PD_KEY_ID=MF.M_PERIOD_ID WHERE SC.SC_KEY_ID=:SC_KEY_ID"),
                 A("SC_KEY_ID")},
                project};
    if (key == QLatin1String("PROEKT")) return {project};
    if (key == QLatin1String("VYPISKA"))
        return {{QStringLiteral("Виписка"), purchase::TListVypiskaForm::ListSqlText(), A("V_KEY_ID")}, dog, schet};
    if (key == QLatin1String("PDRAFT"))
        return {{QStringLiteral("Платіжне доручення"), purchase::TListPDraftForm::ListSqlText(), A("P_KEY_ID")}};
    if (key == QLatin1String("TOVAR"))
        return {{QStringLiteral("Товар"),
                 QStringLiteral("SELECT T.TV_SNAME AS NonSearch1, T.TV_KEY_ID AS NonSearch2, T.*, TC.*, TK.* FROM TOVAR T "
                                "LEFT JOIN TOVAR_CAT TC ON TC.TC_KEY_ID=T.TV_CAT_ID LEFT JOIN TOVAR_KIND TK ON "
                                "TK.TK_CODE_ID=T.TV_KIND WHERE T.TV_KEY_ID=:TV_KEY_ID"),
                 A("TV_KEY_ID")}};
    if (key == QLatin1String("FIRM"))
        return {{QStringLiteral("Фірма"),
                 QStringLiteral("SELECT F.*, U.*, FT.FIRMTOTAL FROM FIRM_VIEW F LEFT JOIN USERS U ON "
                                "U.U_KEY_ID=F.F_MASTER_USER LEFT JOIN GET_FIRM_TOTAL(F.F_KEY_ID) FT ON (1=1) "
                                "WHERE F.F_KEY_ID=:F_KEY_ID ORDER BY F.F_SNAME COLLATE WIN1251_UA"),
                 A("F_KEY_ID")},
                {QStringLiteral("Контакти фірми"),
                 QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE (FC_KEY_ID=:FC_KEY_ID)  or (FC_F_ID=:F_KEY_ID)  ORDER "
                                "BY FC_MAIN_CONTACT, FC_CONTACT COLLATE WIN1251_UA, FC_KEY_ID"),
                 A("F_KEY_ID")},
                {QStringLiteral("Рахунки фірми"),
                 QStringLiteral("SELECT * FROM FIRM_BANK WHERE FB_F_ID=:F_KEY_ID ORDER BY FB_MAIN_BANK,FB_SNAME COLLATE WIN1251_UA, FB_KEY_ID"),
                 A("F_KEY_ID")}};
    return {};
}

// The tables the record writers fill from target number n of the key: the document or
// directory itself, the firm (with its contacts and accounts) a document target also
// describes, the goods lines. Kinds the import does not write name the table they stand for.
QStringList writtenTables(const QString& key, int n)
{
    const QStringList firm{A("FIRM"), A("FIRM_CONTACT"), A("FIRM_BANK")};
    if (key == QLatin1String("DOG") || key == QLatin1String("SCHET")) {
        if (n == 0) return QStringList{key} + firm;
        if (n == 1) return QStringList{A("PROEKT")} + firm;
        if (n == 2) return {A("DOC_TOVAR")};
    } else if (key == QLatin1String("FIRM")) {
        if (n < firm.size()) return {firm.at(n)};
    } else if (key == QLatin1String("VYPISKA")) {
        if (n == 0) return QStringList{key} + firm;
        if (n == 1) return {A("DOG")};
        if (n == 2) return {A("SCHET")};
    } else if (key == QLatin1String("STAND")) {
        return {n == 0 ? key : A("PROEKT")};
    } else if (n == 0 && !key.isEmpty()) {
        return {key};
    }
    return {};
}

// The pairs by which the firm writer looks up a firm's country, in the order tried: the
// column of the firm's row, the column of DIC_COUNTRY.
const std::pair<const char*, const char*> kCountryLookups[] = {
    {"DICC_COUNTRY_UKR", "DICC_COUNTRY_UKR"}, {"DICC_COUNTRY_RUS", "DICC_COUNTRY_RUS"},
    {"DICC_COUNTRY_ENG", "DICC_COUNTRY_ENG"}, {"DICC_ISONUM", "DICC_ISONUM"}, {"DICC_ISO2", "DICC_ISO2"},
    {"DICC_ISO3", "DICC_ISO3"}, {"F_ADDR_COUNTRY", "DICC_COUNTRY_UKR"}, {"F_ADDR_COUNTRY", "DICC_COUNTRY_RUS"},
    {"F_ADDR_COUNTRY", "DICC_COUNTRY_ENG"}};

// The lines of a text: a line ends at CR, LF or CR LF; a last line end adds no line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) lines << text.mid(start);
    return lines;
}

bool importBlank(const QVariant& v)
{
    if (v.isNull()) return true;
    // Most values are texts: looked at in place.
    if (v.typeId() == QMetaType::QString) return QStringView(*static_cast<const QString*>(v.constData())).trimmed().isEmpty();
    return v.toString().trimmed().isEmpty();
}

bool isTextType(FieldType t) { return t == FieldType::String || t == FieldType::TextBlob; }
bool isFloatType(FieldType t) { return t == FieldType::Float || t == FieldType::Double || t == FieldType::Numeric; }
bool isIntType(FieldType t) { return t == FieldType::Integer || t == FieldType::BigInt; }
bool isDateType(FieldType t) { return t == FieldType::Date || t == FieldType::DateTime; }

// An end-character code as text: "-" one blank; the names of the control characters
// (as older profiles and their files hold them) the characters themselves.
QString importEndChar(const QString& code)
{
    if (code == QLatin1String("-")) return QStringLiteral(" ");
    if (code == QLatin1String("CR LF") || code == QLatin1String("#13#10") || code == QLatin1String("\\r\\n"))
        return QStringLiteral("\r\n");
    if (code == QLatin1String("LF") || code == QLatin1String("#10") || code == QLatin1String("\\n")) return QStringLiteral("\n");
    if (code == QLatin1String("CR") || code == QLatin1String("#13") || code == QLatin1String("\\r")) return QStringLiteral("\r");
    if (code == QLatin1String("TAB") || code == QLatin1String("#9") || code == QLatin1String("\\t")) return QStringLiteral("\t");
    return code;
}

// The line end of the text the reader cuts (JoinLines).
const QString kLineEnd = QStringLiteral("\r\n");

// An end-character code as the reader meets it: the file's lines are joined again with CR LF
// (JoinLines), so any line end the profile names ends at the line's CR LF, and no CR is left
// behind in a value.
QString joinedEndChar(const QString& code)
{
    const QString end = importEndChar(code);
    return end == QLatin1String("\n") || end == QLatin1String("\r") ? QStringLiteral("\r\n") : end;
}

// Blanks and line ends between records; any other control character (a NUL) is content,
// refused where a value holds it.
bool blankChar(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// An end character as the profile editor names it.
QString endCharName(const QString& end)
{
    if (end == QLatin1String("\r\n")) return QStringLiteral("новий рядок #13#10");
    if (end == QLatin1String("\n")) return QStringLiteral("новий рядок #10");
    if (end == QLatin1String("\r")) return QStringLiteral("новий рядок #13");
    if (end == QLatin1String("\t")) return QStringLiteral("табуляція");
    if (end == QLatin1String(" ")) return QStringLiteral("пробіл");
    return QStringLiteral("«%1»").arg(end);
}

QString boolList(const QString& values)
{
    QString list = QLatin1Char(',') + values + QLatin1Char(',');
    list.replace(QStringLiteral(", "), QStringLiteral(","));
    list.replace(QStringLiteral(" ,"), QStringLiteral(","));
    list.replace(QStringLiteral(",,"), QStringLiteral(","));
    return list == QLatin1String(",") ? QString() : list;
}

// A refusal that ends saying the file stays where it was, once.
QString withFileKept(QString text)
{
    if (!text.contains(kFileKept)) text += (text.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". ")) + kFileKept;
    return text;
}

// Text as a message shows it to people: a tab, a line end and other control characters by
// their names, a byte its page has no character for by its code; a long text cut after limit
// characters (and said so).
QString shownText(QStringView text, qsizetype limit, bool counted = true)
{
    QString shown;
    const QStringView head = text.left(limit);
    // The name of a character that is not shown as it stands, and how many characters it takes
    // (a CR LF is one line end); an empty name for a character shown as it is.
    const auto unitAt = [&head](qsizetype i, qsizetype& size) -> QString {
        const char16_t u = head[i].unicode();
        size = 1;
        if (u == u'\t') return QStringLiteral("табуляція");
        if (u == u'\r' || u == u'\n') {
            if (u == u'\r' && i + 1 < head.size() && head[i + 1] == u'\n') size = 2;
            return QStringLiteral("кінець рядка");
        }
        if (u == 0) return QStringLiteral("символ NUL");
        if (u < 0x20 || u == 0x7f) return QStringLiteral("символ з кодом %1").arg(int(u));
        if (const int b = platform::LackedByteOf(head[i]); b >= 0)
            return QStringLiteral("байт 0x%1").arg(uint(b), 2, 16, QLatin1Char('0'));
        return {};
    };
    for (qsizetype i = 0; i < head.size();) {
        qsizetype size = 1;
        const QString name = unitAt(i, size);
        if (name.isEmpty()) {
            shown += head[i++];
            continue;
        }
        // A run of one such character is named once, with its count.
        const QStringView unit = head.sliced(i, size);
        int times = 0;
        while (i + size <= head.size() && head.sliced(i, size) == unit) i += size, ++times;
        // Counted in words: the journal keeps its notes in CP1251, which has no "×".
        const auto timesWord = [](int n) {
            if (n % 10 == 1 && n % 100 != 11) return QStringLiteral("раз");
            if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14)) return QStringLiteral("рази");
            return QStringLiteral("разів");
        };
        shown += times > 1 ? QStringLiteral("(%1, %2 %3)").arg(name).arg(times).arg(timesWord(times))
                           : QStringLiteral("(%1)").arg(name);
    }
    if (text.size() > limit) shown += counted ? QStringLiteral("… (%1 символів)").arg(text.size()) : QStringLiteral("…");
    return shown;
}

// A column's target field name: the stored "_NAME_" without its first and last character.
QString fieldOf(const QString& stored) { return stored.size() >= 2 ? stored.mid(1, stored.size() - 2) : QString(); }

QVariant typedText(const QString& text, FieldType type)
{
    QVariant out;
    return ImportDefaultValue(text, type, out) ? out : QVariant(text);
}

} // namespace

QString ImportShownText(QStringView text, qsizetype limit) { return shownText(text, limit); }

bool ImportIsControlChar(char16_t c) { return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0); }

QStringList ImportStandInsFor(char32_t code)
{
    switch (code) {
    case 0x2219:   // bullet operator of DOS, "2∙3"
    case 0x22C5: return {QStringLiteral("·"), QStringLiteral("x")};
    case 0x00D7: return {QStringLiteral("x")};
    case 0x2212: return {QStringLiteral("-")};
    case 0x2248: return {QStringLiteral("~")};
    case 0x2260: return {QStringLiteral("<>")};
    case 0x2264: return {QStringLiteral("<=")};
    case 0x2265: return {QStringLiteral(">=")};
    case 0x00B2: return {QStringLiteral("2")};
    case 0x00B3: return {QStringLiteral("3")};
    case 0x00BD: return {QStringLiteral("1/2")};
    case 0x00BC: return {QStringLiteral("1/4")};
    case 0x00BE: return {QStringLiteral("3/4")};
    case 0x2032: return {QStringLiteral("'")};
    case 0x2033: return {QStringLiteral("\"")};
    default: break;
    }
    // The frames DOS programs drew with lines.
    if (code >= 0x2500 && code <= 0x257F) return {QStringLiteral("-"), QStringLiteral("|"), QStringLiteral("+")};
    return {};
}

bool ImportDefaultValue(const QString& text, FieldType type, QVariant& out)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (isTextType(type) || type == FieldType::Blob || type == FieldType::Unknown) {
        out = text;
        return true;
    }
    if (t.isEmpty()) return false;
    if (isIntType(type) || type == FieldType::SmallInt || type == FieldType::Boolean) {
        const qlonglong n = t.toLongLong(&ok);
        if (ok) out = n;
        return ok;
    }
    if (isFloatType(type)) {
        // The decimal comma of the screen or a point; blanks between digit groups.
        QString number = t;
        number.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F)).replace(QLatin1Char(','), QLatin1Char('.'));
        const double x = number.toDouble(&ok);
        if (ok) out = x;
        return ok;
    }
    if (isDateType(type) || type == FieldType::Time) {
        if (type == FieldType::Time) {
            for (const char* f : {"hh:mm:ss", "hh:mm"}) {
                const QTime time = QTime::fromString(t, QLatin1String(f));
                if (time.isValid()) {
                    out = time;
                    return true;
                }
            }
            return false;
        }
        for (const char* f : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
            const QDate date = QDate::fromString(t, QLatin1String(f));
            if (date.isValid()) {
                out = type == FieldType::Date ? QVariant(date) : QVariant(QDateTime(date, QTime(0, 0)));
                return true;
            }
        }
        if (type == FieldType::DateTime)
            for (const char* f : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm"}) {
                const QDateTime at = QDateTime::fromString(t, QLatin1String(f));
                if (at.isValid()) {
                    out = at;
                    return true;
                }
            }
        return false;
    }
    out = text;
    return true;
}

ImportRow& ImportTarget::current()
{
    if (rows.isEmpty()) rows.append(ImportRow());
    return rows.last();
}

QStringList ImportTargetCaptions(const QString& key)
{
    QStringList captions;
    for (const ImportSourceDef& s : importSources(key)) captions << s.caption;
    return captions;
}

// ---------------------------------------------------------------- value conversion

ImportFormat ImportFormat::FromConf(const QVariantMap& conf)
{
    ImportFormat f;
    const auto text = [&](const char* column) { return conf.value(A(column)).toString(); };
    f.sumSep = text("IMP_F_SUM_SEP");
    f.sumMult = conf.value(A("IMP_F_SUM_MULT")).isNull() ? 1.0 : conf.value(A("IMP_F_SUM_MULT")).toDouble();
    f.dos = text("IMP_F_CODEPAGE") == QLatin1String("Dos");
    if (!text("IMP_F_DATE_FORMAT").isEmpty()) f.dateFormat = text("IMP_F_DATE_FORMAT");
    f.dateSep = text("IMP_F_DATE_SEP");
    f.boolTrue = text("IMP_F_BOOL_TRUE");
    f.boolFalse = text("IMP_F_BOOL_FALSE");
    const QString order = f.dateFormat.toLower();
    const qsizetype dPos = order.indexOf(u'd'), mPos = order.indexOf(u'm'), yPos = order.indexOf(u'y');
    f.dateOrderKnown = dPos >= 0 && mPos >= 0 && yPos >= 0;
    f.dayAt = int(dPos > mPos) + int(dPos > yPos);
    f.monthAt = int(mPos > dPos) + int(mPos > yPos);
    f.yearAt = int(yPos > dPos) + int(yPos > mPos);
    return f;
}

QDate ImportFormat::ReadDate(QStringView text) const
{
    if (dateSep.isEmpty()) throw VedError(QStringLiteral("Не вказано роздільник дати в настройках імпорту"));
    if (!dateOrderKnown) return {};
    // The date part only: a date-time of the file may carry its time after a blank.
    QStringView value = text.trimmed();
    const qsizetype blank = value.indexOf(u' ');
    if (blank > 0) value = value.left(blank);
    const QChar sep = dateSep.at(0);
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (const QChar c : value) {
        if (c == sep) {
            if (++part > 2) return {};
        } else if (c >= u'0' && c <= u'9') {
            if (++digits[part] > 4) return {};
            parts[part] = parts[part] * 10 + (c.unicode() - u'0');
        } else {
            return {};
        }
    }
    if (part != 2 || !digits[0] || !digits[1] || !digits[2]) return {};
    int year = parts[yearAt];
    if (digits[yearAt] <= 2) year += year < 50 ? 2000 : 1900;
    const QDate date(year, parts[monthAt], parts[dayAt]);
    return date.isValid() ? date : QDate();
}

namespace {

// The columns of the tables an import writes (firms with their contacts, projects, contracts,
// invoices, statements, goods lines, and the goods a goods profile names) that the database's
// triggers fill on every write of their row (sql/ved.sql), and those the importer stamps.
struct ComputedColumn {
    const char* column;
    const char* source;
};

const char* const kWriteTime = "база даних ставить час запису";
const char* const kPayments = "база даних рахує його з оплат документа";
const char* const kStock = "база даних рахує його з товарних документів";
const char* const kRunUser = "імпорт записує ім’я користувача, що його виконує";

const ComputedColumn kComputedColumns[] = {
    {"F_ADDRESS_FULL", "база даних складає його з полів F_ADDR_STREET, F_ADDR_CITY, F_ADDR_RAYON, F_ADDR_OBLAST, "
                       "F_ADDR_ZIP і F_ADDR_COUNTRY"},
    {"F_CRT_DDATE", kWriteTime},
    {"F_CHNG_DDATE", kWriteTime},
    {"F_USERNAME", kRunUser},
    {"FC_FULL", "база даних складає його з полів FC_CONTACT, FC_POSITION, FC_TEL, FC_MOBILE і FC_EMAIL"},
    {"PK_CRT_DDATE", kWriteTime},
    {"PK_CHNG_DDATE", kWriteTime},
    {"PK_USERNAME", kRunUser},
    {"D_CRT_DDATE", kWriteTime},
    {"D_CHNG_DDATE", kWriteTime},
    {"D_USERNAME", kRunUser},
    {"D_TOTAL_PAID", kPayments},
    {"D_TOTAL_DEBT", kPayments},
    {"D_TOTAL_DEBT_KURS", kPayments},
    {"D_PAID1", kPayments},
    {"D_PAID2", kPayments},
    {"S_CRT_DDATE", kWriteTime},
    {"S_CHNG_DDATE", kWriteTime},
    {"S_USERNAME", kRunUser},
    {"S_TOTAL_PAID", kPayments},
    {"S_TOTAL_DEBT", kPayments},
    {"S_PAID", kPayments},
    {"V_CRT_DDATE", kWriteTime},
    {"V_CHNG_DDATE", kWriteTime},
    {"V_USERNAME", kRunUser},
    {"TT_P_FULL", "база даних складає його з параметрів рядка TT_P1 … TT_P10 та їх назв"},
    {"TV_CRT_DDATE", kWriteTime},
    {"TV_CHNG_DDATE", kWriteTime},
    {"TV_SKLAD_NUMBER", kStock},
    {"TV_SKLAD_RESERV", kStock},
    {"TV_SKLAD_PRESENT", kStock},
    {"FC_F_ID", "імпорт прив’язує контакт до фірми, яку записує"},
    {"FB_F_ID", "імпорт прив’язує рахунок до фірми, яку записує"},
};

// The columns the program keeps itself in those tables, whose value from a file would do
// harm rather than be lost: the key a writer finds its record by (a file's key is another
// record's here), the mark of the bin (the list shows no record that holds -1), the
// responsible user (a key of this database's users) and the document a goods line belongs to
// (a line found again would move to the document the file names). The key is the only
// column of those tables whose name ends in _KEY_ID.
const ComputedColumn kOwnedColumns[] = {
    {"_KEY_ID", "це ключ, який програма дає запису сама: за ключем з файлу імпорт переписав би інший запис цієї "
                "бази"},
    {"_IS_DELETED", "це позначка кошика, яку веде програма: значення з файлу сховало б запис у кошик або повернуло б "
                    "його звідти"},
    {"_MASTER_USER", "це ключ відповідального користувача цієї бази: число з файлу назвало б іншого користувача або "
                     "такого, якого немає"},
};
const char* const kLineDocument = "імпорт сам прив’язує рядок до документа, який записує: значення з файлу перенесло "
                                  "б наявний рядок до іншого документа";

// Neither the database nor the program fills the column itself.
bool importFillable(const QString& column)
{
    return ImportComputedColumnSource(column).isEmpty() && ImportOwnedColumnHarm(column).isEmpty();
}

QString noSuchFieldReason(const ImportTarget& target)
{
    return QStringLiteral("у джерела «%1» такого поля немає").arg(target.caption);
}

} // namespace

namespace {
// Why a stored target field ("_F_SNAME_") gets no value; empty when it does, and for no field
// at all. A name too short to hold a column between its underscores is no field either.
QString storedFieldReason(const ImportTarget* target, const QString& stored)
{
    const QString column = fieldOf(stored);
    if (column.isEmpty() && !stored.isEmpty() && target && !target->types.isEmpty()) return noSuchFieldReason(*target);
    return ImportUnfillableReason(target, column);
}
} // namespace

QString ImportComputedColumnSource(const QString& column)
{
    for (const ComputedColumn& c : kComputedColumns)
        if (column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0) return QString::fromUtf8(c.source);
    return {};
}

QString ImportOwnedColumnHarm(const QString& column)
{
    for (const ComputedColumn& c : kOwnedColumns)
        if (column.endsWith(QLatin1String(c.column), Qt::CaseInsensitive)) return QString::fromUtf8(c.source);
    if (column.compare(QLatin1String("TT_DOC_ID"), Qt::CaseInsensitive) == 0 ||
        column.compare(QLatin1String("TT_DOC_TABLE"), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(kLineDocument);
    return {};
}

QStringList ImportOfferedColumns(const QStringList& columns)
{
    QStringList offered;
    for (const QString& c : columns)
        if (importFillable(c)) offered << c;
    return offered;
}

QStringList ImportOfferedColumns(const ImportTarget& target)
{
    QStringList offered;
    for (const QString& c : target.columns)
        if (target.writes(c) && importFillable(c)) offered << c;
    return offered;
}

QString ImportUnfillableReason(const ImportTarget* target, const QString& column)
{
    if (column.isEmpty()) return {};
    if (const QString source = ImportComputedColumnSource(column); !source.isEmpty()) return source;
    // A name that is no column of the target would have its value dropped while the run says
    // it succeeded; a layout passes over a value of the file by naming no field at all.
    // Targets not described from the database know no columns to tell.
    if (target && !target->types.isEmpty() && !target->has(column)) return noSuchFieldReason(*target);
    if (target && !target->writes(column))
        return QStringLiteral("це поле зв’язаної таблиці, джерело «%1» лише показує його й не записує").arg(target->caption);
    return ImportOwnedColumnHarm(column);
}

QString ImportUnfillableFieldText(const ImportTarget* target, const QString& storedField)
{
    const QString field = storedField.trimmed();
    const QString reason = storedFieldReason(target, field);
    if (reason.isEmpty()) return {};
    return QStringLiteral("Поле «%1» не може отримати значення з файлу: %2. Виберіть інше поле.").arg(field, reason);
}

QString ImportStoredFieldName(const ImportTarget* target, const QString& typed)
{
    const QString field = typed.trimmed();
    if (!target || field.isEmpty()) return field;
    if (field.size() > 2 && field.startsWith(u'_') && field.endsWith(u'_') && target->has(field.mid(1, field.size() - 2)))
        return field;
    // The column's own name, whatever underscores or case it was typed with.
    QString bare = field;
    while (bare.startsWith(u'_')) bare.remove(0, 1);
    while (bare.endsWith(u'_')) bare.chop(1);
    for (const QString& column : target->columns)
        if (column.compare(bare, Qt::CaseInsensitive) == 0) return u'_' + column + u'_';
    return field;
}

QString ImportComputedFieldText(const QString& storedField) { return ImportUnfillableFieldText(nullptr, storedField); }

QString ImportShownField(const QString& place, const QString& description, const QString& storedField)
{
    QString shown = place;
    if (const QString about = description.trimmed(); !about.isEmpty()) shown += QStringLiteral(" «%1»").arg(about);
    // A value the layout passes over names no field: only its place.
    if (const QString field = storedField.trimmed(); !fieldOf(field).isEmpty())
        shown += QStringLiteral(" (%1)").arg(field);
    return shown;
}

QString ImportUnfillableFieldsList(const ImportTargets& targets, const QList<ImportNamedField>& fields, bool* harmful)
{
    QStringList found;
    if (harmful) *harmful = false;
    for (const ImportNamedField& f : fields) {
        const QString field = f.stored.trimmed();
        const ImportTarget* target = f.source >= 0 && f.source < targets.size() ? &targets.at(f.source) : nullptr;
        const QString reason = storedFieldReason(target, field);
        if (reason.isEmpty()) continue;
        found << QStringLiteral("«%1» (%2: %3)").arg(field, f.place, reason);
        if (harmful && reason == ImportOwnedColumnHarm(fieldOf(field))) *harmful = true;
    }
    return found.join(QStringLiteral("; "));
}

bool ImportFormat::Convert(QStringView text, FieldType type, QVariant& out) const
{
    if (isTextType(type)) {
        out = text.toString();
        return true;
    }
    const QStringView trimmed = text.trimmed();
    if (isFloatType(type)) {
        if (trimmed.isEmpty() || sumMult == 0) return false;
        // Blanks and no-break spaces between digit groups are thousands separators; the
        // profile's decimal separator becomes a point. Anything else is no number.
        char buffer[64];
        int n = 0;
        const QChar sep = sumSep.isEmpty() ? QChar(u'.') : sumSep.at(0);
        for (const QChar c : trimmed) {
            if (c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F)) continue;
            char b;
            if (c == sep) b = '.';
            else if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+') b = char(c.unicode());
            else if ((c == u'e' || c == u'E') && n > 0) b = 'e';
            else throw VedError(QStringLiteral("не є числом"));
            if (n >= int(sizeof buffer) - 1) throw VedError(QStringLiteral("не є числом"));
            buffer[n++] = b;
        }
        buffer[n] = 0;
        // A point with no digit before or after it reads as a typed number does ("5." is 5,
        // ".5" is 0.5): the missing digit is a zero. A point alone is no number.
        if (const char* point = std::strchr(buffer, '.'); point && n + 2 < int(sizeof buffer)) {
            const auto digit = [](char c) { return c >= '0' && c <= '9'; };
            const int at = int(point - buffer);
            const bool before = at > 0 && digit(buffer[at - 1]), after = digit(buffer[at + 1]);
            if (before || after) {
                if (!after) {
                    std::memmove(buffer + at + 2, buffer + at + 1, size_t(n - at));
                    buffer[at + 1] = '0';
                    ++n;
                }
                if (!before) {
                    std::memmove(buffer + at + 1, buffer + at, size_t(n - at + 1));
                    buffer[at] = '0';
                    ++n;
                }
            }
        }
        double x = 0;
        const char* from = buffer[0] == '+' ? buffer + 1 : buffer;
        const auto [end, error] = std::from_chars(from, buffer + n, x);
        if (error == std::errc::result_out_of_range && end == buffer + n) {
            // A number all the same, past what a number of the database holds: too far from
            // zero (1e400) or too near it (1e-400).
            const char* e = std::strchr(buffer, 'e');
            if (e && e[1] == '-')
                throw VedError(QStringLiteral("є числом, ближчим до нуля, ніж може зберегти поле: воно збереглося б як 0"));
            throw VedError(QStringLiteral("є числом, більшим за модулем, ніж може зберегти поле"));
        }
        if (error != std::errc() || end != buffer + n || n == 0) throw VedError(QStringLiteral("не є числом"));
        // A number column keeps 15 significant digits: more would come back as other digits
        // (12345678901234567890 as 12345678901234567000).
        int digits = 0, zeros = 0;
        bool started = false, fraction = false;
        for (int i = 0; i < n && buffer[i] != 'e'; ++i) {
            const char b = buffer[i];
            if (b == '.') fraction = true;
            if (b < '0' || b > '9') continue;
            if (!started && b == '0') continue;
            started = true;
            if (b == '0') {
                ++zeros;   // counted once a digit other than 0 follows, or in the whole part
                if (!fraction) digits += std::exchange(zeros, 0);
            } else {
                digits += std::exchange(zeros, 0) + 1;
            }
        }
        if (digits > kNumberDigits)
            throw VedError(QStringLiteral("має %1 значущих цифр, а поле зберігає число не більше ніж з %2 значущими "
                                          "цифрами: воно збереглося б з іншими цифрами")
                               .arg(digits)
                               .arg(kNumberDigits));
        out = sumMult == 1 ? x : x / sumMult;
        return true;
    }
    if (type == FieldType::SmallInt || type == FieldType::Boolean) {
        if (trimmed.isEmpty()) return false;
        const QString t = boolList(boolTrue), f = boolList(boolFalse);
        const QString probe = QLatin1Char(',') + text.toString() + QLatin1Char(',');
        if (!t.isEmpty()) out = t.contains(probe) ? -1 : 0;
        else if (!f.isEmpty()) out = f.contains(probe) ? 0 : -1;
        else return false;
        return true;
    }
    if (isDateType(type)) {
        if (trimmed.isEmpty()) return false;
        const QDate date = ReadDate(text);
        if (!date.isValid()) throw VedError(QStringLiteral("не є датою у форматі ") + dateFormat);
        // The import of the predecessor's database and every editor refuse such a year too.
        if (!core::IsDocumentYear(date)) throw VedError(QStringLiteral("є датою ") + core::OutsideDocumentYearsText());
        out = type == FieldType::Date ? QVariant(date) : QVariant(QDateTime(date, QTime(0, 0)));
        return true;
    }
    if (isIntType(type)) {
        if (trimmed.isEmpty() || trimmed == QLatin1String("0")) return false;
        bool ok = false;
        const qlonglong n = trimmed.toLongLong(&ok);
        // Digits past the column's range are refused as such, not stored as other digits.
        const qlonglong low = type == FieldType::Integer ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint64>::min();
        const qlonglong high = type == FieldType::Integer ? std::numeric_limits<qint32>::max() : std::numeric_limits<qint64>::max();
        static const QRegularExpression whole(QStringLiteral("^[-+]?[0-9]+$"));
        if ((!ok && whole.match(trimmed.toString()).hasMatch()) || (ok && (n < low || n > high)))
            throw VedError(QStringLiteral("поза межами цілих чисел, які зберігає поле (від %1 до %2)").arg(low).arg(high));
        if (!ok) throw VedError(QStringLiteral("не є цілим числом"));
        if (n == 0) return false;
        out = n;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- text reader

namespace {

struct LayoutRow {
    int index = 0;
    bool fixed = false;
    int length = 0;
    QChar pad = u' ';
    bool padLeft = false;
    QString end;
    int source = 0;
    int rowTable = -1;
    QString column;
    QString shown;   // the field as the profile's layout shows it
    QStringList cycleValues;
    QString cycleEnd;
    int cycleIndex = -1;
};

QList<LayoutRow> layoutOf(const QList<QVariantMap>& rows)
{
    QList<LayoutRow> layout;
    for (const QVariantMap& r : rows) {
        // Named by its place in the layout, counted from 1 as lines and records are.
        LayoutRow l;
        l.index = r.value(A("IMPT_INDEX")).toInt();
        l.length = r.value(A("IMPT_LENGTH")).toInt();
        l.fixed = r.value(A("IMPT_TYPE")).toInt() == 1 && l.length > 0;
        const QString fill = r.value(A("IMPT_FILL_CHAR")).toString();
        l.pad = fill.isEmpty() ? QChar(u' ') : fill.at(0);
        l.padLeft = r.value(A("IMPT_FILL_TYPE")).toInt() == -1;
        l.end = joinedEndChar(r.value(A("IMPT_END_CHAR")).toString());
        l.source = r.value(A("IMPT_SOURCE_ID")).toInt();
        l.rowTable = r.value(A("IMPT_ROW_TABLE_ID")).isNull() ? -1 : r.value(A("IMPT_ROW_TABLE_ID")).toInt();
        l.column = fieldOf(r.value(A("IMPT_TEXT")).toString());
        l.shown = ImportShownField(QStringLiteral("поле %1").arg(layout.size() + 1), r.value(A("IMPT_DESC")).toString(),
                                   r.value(A("IMPT_TEXT")).toString());
        const QString cycle = r.value(A("IMPT_CYCLE_VALUE")).toString();
        if (!cycle.isEmpty())
            for (const QString& line : splitLines(cycle)) l.cycleValues << line.toLower();
        l.cycleEnd = joinedEndChar(r.value(A("IMPT_CYCLE_END_CHAR")).toString());
        l.cycleIndex = r.value(A("IMPT_CYCLE_INDEX")).isNull() ? -1 : r.value(A("IMPT_CYCLE_INDEX")).toInt();
        layout << l;
    }
    return layout;
}

QString profilePageText(const ImportFormat& format)
{
    return format.dos ? QStringLiteral("CP866 або CP1125 (кодова сторінка «Dos»)")
                      : QStringLiteral("CP1251 (кодова сторінка «Win»)");
}

// What the user can do with a file whose text is not in the profile's page: only the advice
// that can work. Saving the file in the profile's page is offered where that page holds every
// character of the text ("®" and "™" are in no DOS page); choosing the other page in the
// profile, where that page reads the text (a file of UTF-8 no page reads).
QString pageAdvice(const QString& text, const ImportFormat& format, const QString& foundPage)
{
    QString savePage;
    const platform::CodePage pages[] = {platform::CodePage::Ansi, platform::CodePage::Oem, platform::CodePage::OemUkrainian};
    for (const platform::CodePage page : pages)
        if (platform::IsDosPage(page) == format.dos && savePage.isEmpty() && platform::FirstUnencodable(text, page).isEmpty())
            savePage = QLatin1String(platform::CodePageName(page));
    const bool otherReads = foundPage == QLatin1String("CP1251") ? format.dos
                                                                  : foundPage != QLatin1String("UTF-8") && !format.dos;
    const QString choose = QStringLiteral("Виберіть у профілі кодову сторінку «%1»").arg(format.dos ? QStringLiteral("Win")
                                                                                                    : QStringLiteral("Dos"));
    if (otherReads && !savePage.isEmpty())
        return choose + QStringLiteral(" або збережіть файл у кодуванні %1 і запустіть імпорт знову.").arg(savePage);
    if (otherReads) return choose + QStringLiteral(" і запустіть імпорт знову.");
    if (!savePage.isEmpty()) return QStringLiteral("Збережіть файл у кодуванні %1 і запустіть імпорт знову.").arg(savePage);
    // UTF-8 that no page of the profile holds: in CP1251 through "Win", where it can be.
    if (format.dos && platform::FirstUnencodable(text, platform::CodePage::Ansi).isEmpty())
        return QStringLiteral("Збережіть файл у кодуванні CP1251, виберіть у профілі кодову сторінку «Win» і запустіть "
                              "імпорт знову.");
    // A character that no page of the database holds: the file cannot be imported as it is.
    return QStringLiteral("Символ «%1» не може зберегти база даних: приберіть його з файлу, збережіть файл у кодуванні "
                          "CP1251%2 і запустіть імпорт знову.")
        .arg(platform::FirstUnencodable(text, platform::CodePage::Ansi),
             format.dos ? QStringLiteral(", виберіть у профілі кодову сторінку «Win»") : QString());
}

QString utf8FileRefusal(const QString& fileName, const ImportFormat& format, const QString& text)
{
    // A profile's code pages are those of Windows and DOS; UTF-8 read as either gives other
    // letters, never an error.
    return QStringLiteral("Файл «%1» записано в кодуванні UTF-8, а профіль читає файли в кодуванні %2: його літери "
                          "прочиталися б іншими літерами. Файл не імпортовано і не видалено. ")
               .arg(fileName, profilePageText(format)) +
           pageAdvice(text, format, QStringLiteral("UTF-8"));
}

// Text of another page from a line on: named with the page it seems to be in and that line.
// The text is the file's (or the cell's) as that page reads it.
QString foreignTextRefusal(const QString& where, const QString& page, const ImportFormat& format, const QString& text)
{
    // Both pages of DOS through "Dos": the file mixes them, and no choice of the profile helps.
    if (format.dos && page != QLatin1String("CP1251") && page != QLatin1String("UTF-8"))
        return QStringLiteral("%1: текст записано в кодуванні %2, а решта файлу — в кодуванні %3: файл змішує кодування "
                              "DOS, і літери однієї з частин прочиталися б іншими літерами. Файл не імпортовано і не "
                              "видалено. Збережіть файл в одному кодуванні і запустіть імпорт знову.")
            .arg(where, page, page == QLatin1String("CP866") ? QStringLiteral("CP1125") : QStringLiteral("CP866"));
    return QStringLiteral("%1: текст записано в кодуванні %2, а профіль читає файли в кодуванні %3: його літери "
                          "прочиталися б іншими літерами. Файл не імпортовано і не видалено. ")
               .arg(where, page, profilePageText(format)) +
           pageAdvice(text, format, page);
}

// Of pieces of a file (its lines, a table's cells) that are mostly UTF-8, the first that is not
// UTF-8 (from 0); -1 where most of those beyond ASCII are not UTF-8, or all are.
int firstNotUtf8(const QList<QByteArrayView>& pieces)
{
    int utf8 = 0, other = 0, first = -1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        switch (platform::Utf8ShapeOf(pieces.at(i))) {
        case platform::Utf8Shape::Utf8: ++utf8; break;
        case platform::Utf8Shape::Other:
            if (other++ == 0) first = int(i);
            break;
        case platform::Utf8Shape::Ascii: break;
        }
    }
    return other > 0 && utf8 > other ? first : -1;
}

// What a user does with a file that mixes pages: no choice of the profile reads it, and the file
// is saved again whole in one page that holds every character of its text (the text as each
// part reads in its own page). Of those pages the one of the file's rest comes first (the fewest
// letters to convert), then the profile's, then the other part's; never one that would lose a
// letter (CP866 has no "І", no DOS page has "«"). The profile's page is changed where the page
// advised is of the other kind.
QString wholeFileAdvice(const QString& text, const ImportFormat& format, const QString& restPage, const QString& partPage)
{
    QList<platform::CodePage> pages;
    const auto add = [&pages](platform::CodePage page) {
        if (!pages.contains(page)) pages << page;
    };
    const auto addNamed = [&add](const QString& name) {
        if (name == QLatin1String("CP866")) add(platform::CodePage::Oem);
        else if (name == QLatin1String("CP1125")) add(platform::CodePage::OemUkrainian);
        else if (name == QLatin1String("CP1251")) add(platform::CodePage::Ansi);
    };
    addNamed(restPage);
    // Of the DOS pages CP1125 first: it holds the Ukrainian letters CP866 lacks.
    for (const platform::CodePage page : format.dos ? QList{platform::CodePage::OemUkrainian, platform::CodePage::Oem}
                                                    : QList{platform::CodePage::Ansi})
        add(page);
    addNamed(partPage);
    for (const platform::CodePage page : {platform::CodePage::Ansi, platform::CodePage::OemUkrainian, platform::CodePage::Oem})
        add(page);
    for (const platform::CodePage page : pages) {
        if (!platform::FirstUnencodable(text, page).isEmpty()) continue;
        const QString choose = platform::IsDosPage(page) == format.dos
                                   ? QString()
                                   : QStringLiteral(" виберіть у профілі кодову сторінку «%1»")
                                         .arg(format.dos ? QStringLiteral("Win") : QStringLiteral("Dos"));
        return QStringLiteral("Збережіть увесь файл в одному кодуванні, %1,%2 і запустіть імпорт знову.")
            .arg(QLatin1String(platform::CodePageName(page)), choose);
    }
    // A character that no page of the database holds: the file cannot be imported as it is.
    return QStringLiteral("Символ «%1» не може зберегти база даних: приберіть його з файлу, збережіть увесь файл в одному "
                          "кодуванні, CP1251,%2 і запустіть імпорт знову.")
        .arg(platform::FirstUnencodable(text, platform::CodePage::Ansi),
             format.dos ? QStringLiteral(" виберіть у профілі кодову сторінку «Win»") : QString());
}

// A file of UTF-8 with a piece of another page in it: named by that piece, not by the UTF-8. The
// text is the file's as each piece reads in its own page.
QString mixedUtf8Refusal(const QString& file, const QString& place, const ImportFormat& format, const QString& text,
                         const QString& piecePage)
{
    return QStringLiteral("%1 записано в кодуванні UTF-8, але %2 — ні: файл змішує кодування, і літери однієї з частин "
                          "прочиталися б іншими літерами. Файл не імпортовано і не видалено. ")
               .arg(file, place) +
           wholeFileAdvice(text, format, QStringLiteral("UTF-8"), piecePage);
}

// A file of one page with a line of another: the line named with its page and the page of the
// rest. The text is the file's as each part reads in its own page.
QString mixedPagesRefusal(const QString& where, const QString& page, const QString& restPage, const ImportFormat& format,
                          const QString& text)
{
    return QStringLiteral("%1: текст записано в кодуванні %2, а решта файлу — в кодуванні %3: файл змішує кодування, і "
                          "літери однієї з частин прочиталися б іншими літерами. Файл не імпортовано і не видалено. ")
               .arg(where, page, restPage) +
           wholeFileAdvice(text, format, restPage, page);
}

// The page a refusal names, for reading the text in it.
platform::CodePage pageNamed(const QString& name)
{
    if (name == QLatin1String("CP866")) return platform::CodePage::Oem;
    if (name == QLatin1String("CP1125")) return platform::CodePage::OemUkrainian;
    return platform::CodePage::Ansi;
}

// Pieces of a file (its lines, a table's cells) as text of the page a refusal names (UTF-8
// too), for its advice.
QString textInPage(const QList<QByteArrayView>& pieces, const QList<int>& which, const QString& page)
{
    QString text;
    for (const int i : which) {
        const QByteArrayView piece = pieces.at(i);
        text += (page == QLatin1String("UTF-8") ? QString::fromUtf8(piece)
                                                 : platform::DecodeTextMarkingLacked(piece, pageNamed(page))) +
                u'\n';
    }
    return text;
}

// The page a piece of text reads in on its own, judged from the page given ("UTF-8" too).
QString pageOfPiece(QByteArrayView piece, platform::CodePage page)
{
    const platform::ForeignText found = platform::FindForeignText({piece}, page);
    return found.piece > 0 ? found.page : QLatin1String(platform::CodePageName(found.readIn));
}

// A file (its lines, a table's cells) that mixes pages, as people wrote it: every piece read in
// its own page. The pieces named are of the page given with them; any other piece beyond ASCII is
// of the page it reads in on its own, judged from the page given, but that a piece of DOS text is
// of the DOS page the whole text was judged to be in (dosPage; CP1251 where it was not DOS text):
// a piece alone may say too little of its DOS page. units: the record of each of a table's cells,
// by which the pages are counted (a record of many cells is one voice); none: each piece its own.
struct MixedPages {
    QString text;
    int piece = -1;   // the first piece (from 0) not of the page most pieces are in; -1: none
    QString page;     // its page
    QString rest;     // the page most pieces are in
};
MixedPages mixedPages(const QList<QByteArrayView>& pieces, const QList<int>& named, const QString& namedPage,
                      platform::CodePage page, platform::CodePage dosPage = platform::CodePage::Ansi,
                      const QList<int>& units = {})
{
    MixedPages mixed;
    QStringList pages;
    QList<bool> isNamed(pieces.size(), false);
    for (const int i : named) isNamed[i] = true;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QByteArrayView piece = pieces.at(i);
        const bool ascii = platform::Utf8ShapeOf(piece) == platform::Utf8Shape::Ascii;
        QString in = ascii ? QString() : isNamed.at(i) ? namedPage : pageOfPiece(piece, page);
        if (!ascii && !isNamed.at(i) && platform::IsDosPage(dosPage) && in != QLatin1String("UTF-8") &&
            platform::IsDosPage(pageNamed(in)))
            in = QLatin1String(platform::CodePageName(dosPage));
        pages << in;
        mixed.text += (ascii                          ? QString::fromLatin1(piece)
                       : in == QLatin1String("UTF-8") ? QString::fromUtf8(piece)
                                                      : platform::DecodeTextMarkingLacked(piece, pageNamed(in))) +
                      u'\n';
    }
    // The page most pieces (or units) are in (of as many, the one met first).
    const bool byUnit = units.size() == pages.size();
    QHash<QString, int> counts, first;
    QHash<QString, QSet<int>> unitsIn;
    for (qsizetype i = 0; i < pages.size(); ++i)
        if (!pages.at(i).isEmpty()) {
            if (!byUnit) ++counts[pages.at(i)];
            else if (QSet<int>& seen = unitsIn[pages.at(i)]; !seen.contains(units.at(i)))
                ++counts[pages.at(i)], seen.insert(units.at(i));
            if (!first.contains(pages.at(i))) first.insert(pages.at(i), int(i));
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (mixed.rest.isEmpty() || it.value() > counts.value(mixed.rest) ||
            (it.value() == counts.value(mixed.rest) && first.value(it.key()) < first.value(mixed.rest)))
            mixed.rest = it.key();
    for (qsizetype i = 0; i < pages.size() && mixed.piece < 0; ++i)
        if (!pages.at(i).isEmpty() && pages.at(i) != mixed.rest) {
            mixed.piece = int(i);
            mixed.page = pages.at(i);
        }
    return mixed;
}

// The refusal of a file whose pieces mix pages, from a verdict that named pieces (found, from 0,
// the first) of a page in text read in a page (readIn) when judged from another (judgedIn). Named
// by the first piece of the page fewer pieces are in, whichever page the profile reads, so that
// either profile says the same; where the pieces alone do not tell, by the piece found, the rest
// being in the page the text was read in (for a piece of the other DOS page, the DOS page that
// piece is not in). where(i) names piece i.
QString mixedRefusal(const QList<QByteArrayView>& pieces, const QList<int>& named, int found, const QString& page,
                     platform::CodePage readIn, platform::CodePage judgedIn, const ImportFormat& format,
                     const std::function<QString(int)>& where, const QList<int>& units = {})
{
    const MixedPages mixed = mixedPages(pieces, named, page, judgedIn, readIn, units);
    if (mixed.piece >= 0) return mixedPagesRefusal(where(mixed.piece), mixed.page, mixed.rest, format, mixed.text);
    QString rest = QLatin1String(platform::CodePageName(readIn));
    if (rest == page) rest = page == QLatin1String("CP866") ? QStringLiteral("CP1125") : QStringLiteral("CP866");
    return mixedPagesRefusal(where(found), page, rest, format, mixed.text);
}

// A file (its lines, a table's cells) whose lines or records are as many of one DOS page as of the
// other, from a verdict that named the pieces of the other (found.even): neither is the rest of the
// file, and the first piece of each is named with its page, the one met first first. where(i) names
// piece i with the file, place(i) without it.
QString evenDosRefusal(const QList<QByteArrayView>& pieces, const platform::ForeignText& found, const ImportFormat& format,
                       const std::function<QString(int)>& where, const std::function<QString(int)>& place)
{
    const QString own = QLatin1String(platform::CodePageName(found.readIn));
    const MixedPages mixed = mixedPages(pieces, found.pieces, found.page, found.readIn, found.readIn);
    const bool ownFirst = found.own < found.piece;
    const int first = (ownFirst ? found.own : found.piece) - 1, second = (ownFirst ? found.piece : found.own) - 1;
    const QString firstPage = ownFirst ? own : found.page, secondPage = ownFirst ? found.page : own;
    return QStringLiteral("%1: текст записано в кодуванні %2, а %3 — в кодуванні %4: файл змішує кодування DOS, і "
                          "жодного з них у ньому не більше, ніж іншого: літери однієї з частин прочиталися б іншими "
                          "літерами. Файл не імпортовано і не видалено. ")
               .arg(where(first), firstPage, place(second), secondPage) +
           wholeFileAdvice(mixed.text, format, firstPage, secondPage);
}

// The line (from 1) of the first byte a text read in its page holds the mark of.
int lineOfLackedByte(QStringView text, qsizetype* at = nullptr)
{
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (platform::LackedByteOf(text[i]) >= 0) {
            if (at) *at = i;
            return line;
        }
        if (text[i] == u'\n') ++line;
    }
    return 0;
}

// Why a byte the page lacks cannot be read; names the byte and the page.
QString lackedByteText(int byte, const ImportFormat& format)
{
    return QStringLiteral("містить байт 0x%1, який не означає жодного символу в кодуванні %2: файл пошкоджений або "
                          "записаний не як текст. Файл не імпортовано і не видалено.")
        .arg(uint(byte), 2, 16, QLatin1Char('0'))
        .arg(profilePageText(format));
}

// A DOS text whose page nothing certain tells, without the dictionaries that could tell it: where
// names the piece, which is shown in both pages' readings.
QString untoldDosRefusal(const QString& where, QByteArrayView piece)
{
    return QStringLiteral("%1: ").arg(where) + platform::UntoldDosPageReason(piece) +
           QStringLiteral(" Файл не імпортовано і не видалено. ") + platform::InstallDictionariesAdvice() +
           QStringLiteral(" і запустіть імпорт знову.");
}

// A DOS text whose page nothing tells (undecided), or a piece of it whose page only a name says is
// the other (doubtful): where names the piece, which is shown in both pages' readings. A profile
// runs unattended: no one is there to say which reading is right, and none is taken as a guess.
QString undecidedDosRefusal(const QString& where, QByteArrayView piece, bool doubtful)
{
    return QStringLiteral("%1: ").arg(where) +
           (doubtful ? platform::DoubtfulDosPageReason(piece) : platform::UndecidedDosPageReason(piece)) +
           QStringLiteral(": файл не прочитано, щоб не записати його літери навздогад. ") + kFileKept +
           QStringLiteral(" Збережіть файл у правильному прочитанні в кодуванні CP1251, виберіть у профілі кодову "
                          "сторінку «Win» і запустіть імпорт знову.");
}

} // namespace

QString TImportDocService::FileText(const QByteArray& bytes, const QVariantMap& conf, const QString& fileName)
{
    const ImportFormat format = ImportFormat::FromConf(conf);
    const QString name = fileName.isEmpty() ? QStringLiteral("файл імпорту") : fileName;
    const platform::Utf16Shape utf16 = platform::Utf16ShapeOf(bytes);
    if (utf16 != platform::Utf16Shape::None)
        throw VedError(QStringLiteral("Файл «%1» записано в кодуванні %2 (так зберігають «Текст Юнікод» таблиці та "
                                      "інші програми), а профіль читає файли в кодуванні %3: у такому файлі кожен символ "
                                      "займає два байти, і профіль прочитав би кожен байт як окремий символ. Файл не "
                                      "імпортовано і не видалено. Збережіть його як "
                                      "текст у кодуванні %4 і запустіть імпорт знову.")
                           .arg(name,
                                utf16 == platform::Utf16Shape::LittleEndian ? QStringLiteral("UTF-16LE")
                                                                             : QStringLiteral("UTF-16BE"),
                                profilePageText(format), QLatin1String(platform::CodePageName(format.Page()))));
    // A byte-order mark is no data: it says the file is UTF-8, and the file is read or
    // refused as such.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        const QByteArray rest = bytes.mid(3);
        switch (platform::Utf8ShapeOf(rest)) {
        case platform::Utf8Shape::Ascii:
            // Letters of ASCII alone read alike in UTF-8 and in either page.
            return QString::fromLatin1(rest);
        case platform::Utf8Shape::Utf8:
            throw VedError(utf8FileRefusal(name, format, QString::fromUtf8(rest)));
        case platform::Utf8Shape::Other: {
            int line = 1;
            for (qsizetype start = 0; start < rest.size(); ++line) {
                qsizetype end = rest.indexOf('\n', start);
                if (end < 0) end = rest.size();
                if (platform::Utf8ShapeOf(QByteArrayView(rest).sliced(start, end - start)) == platform::Utf8Shape::Other)
                    break;
                start = end + 1;
            }
            throw VedError(QStringLiteral("Файл «%1» починається з позначки кодування UTF-8, але з рядка %2 його текст не є "
                                          "текстом UTF-8: файл змішує кодування, і його літери прочиталися б іншими "
                                          "літерами. Файл не імпортовано і не видалено. Збережіть його в кодуванні %3 без "
                                          "позначки UTF-8 і запустіть імпорт знову.")
                               .arg(name)
                               .arg(line)
                               .arg(format.dos ? QStringLiteral("CP866 або CP1125")
                                               : QLatin1String(platform::CodePageName(format.Page()))));
        }
        }
    }
    // The file is judged whole, then line by line: one line of another page (pasted from a
    // UTF-8 window, or a DOS file read through a Windows profile) reads as garbage without any
    // error. One reading of the lines answers both questions, and for "Dos" which of the two DOS
    // pages the file is in.
    const platform::ForeignLine foreign = platform::FindForeignLine(bytes, format.Page());
    // Valid UTF-8 whose letters UTF-8 reads no worse than any page: a page's letters are
    // seldom valid UTF-8, and then read as letters of other languages ("Ні" of CP1251 as "ͳ").
    if (foreign.utf8) throw VedError(utf8FileRefusal(name, format, QString::fromUtf8(bytes)));
    if (foreign.line > 0) {
        const QList<QByteArrayView> lines = platform::LinesOf(bytes);
        if (foreign.page == QLatin1String("UTF-8"))
            if (const int at = firstNotUtf8(lines); at >= 0) {
                const QString page = pageOfPiece(lines.at(at), format.Page());
                throw VedError(mixedUtf8Refusal(QStringLiteral("Файл «%1»").arg(name), QStringLiteral("рядок %1").arg(at + 1),
                                                format, mixedPages(lines, {at}, page, format.Page()).text, page));
            }
        // A line of another page in a file of one: no choice of the profile reads both.
        const auto lineAt = [&name](int i) { return QStringLiteral("Файл «%1», рядок %2").arg(name).arg(i + 1); };
        if (foreign.even) {
            platform::ForeignText even;
            even.piece = foreign.line;
            even.page = foreign.page;
            even.readIn = foreign.readIn;
            even.pieces = foreign.lines;
            even.own = foreign.own;
            throw VedError(evenDosRefusal(lines, even, format, lineAt,
                                          [](int i) { return QStringLiteral("рядок %1").arg(i + 1); }));
        }
        const auto mixed = [&](const platform::ForeignLine& found, platform::CodePage judgedIn) {
            return mixedRefusal(lines, found.lines, found.line - 1, found.page, found.readIn, judgedIn, format, lineAt);
        };
        if (foreign.lines.size() < lines.size()) throw VedError(mixed(foreign, format.Page()));
        // The whole file reads in the other page. Choosing it helps unless a line of the file is
        // of another page still (the profile's own, or UTF-8): then the file mixes pages, and
        // the advice to choose the other page would only lead to its refusal of that line.
        if (foreign.page != QLatin1String("UTF-8") && platform::IsDosPage(pageNamed(foreign.page)) != format.dos) {
            const platform::CodePage other = format.dos ? platform::CodePage::Ansi : platform::CodePage::Oem;
            const platform::ForeignLine again = platform::FindForeignLine(bytes, other);
            if (again.line > 0 && again.lines.size() < lines.size()) throw VedError(mixed(again, other));
        }
        throw VedError(foreignTextRefusal(QStringLiteral("Файл «%1», з рядка %2").arg(name).arg(foreign.line), foreign.page,
                                          format, textInPage(lines, foreign.lines, foreign.page)));
    }
    if (foreign.dictionariesNeeded)
        throw VedError(untoldDosRefusal(QStringLiteral("Файл «%1», рядок %2").arg(name).arg(foreign.untold),
                                        platform::LinesOf(bytes).at(foreign.untold - 1)));
    if (foreign.undecided > 0)
        throw VedError(undecidedDosRefusal(QStringLiteral("Файл «%1», рядок %2").arg(name).arg(foreign.undecided),
                                           platform::LinesOf(bytes).at(foreign.undecided - 1), false));
    if (!foreign.doubtful.isEmpty())
        throw VedError(undecidedDosRefusal(QStringLiteral("Файл «%1», рядок %2").arg(name).arg(foreign.doubtful.first() + 1),
                                           platform::LinesOf(bytes).at(foreign.doubtful.first()), true));
    // Read once in the page of the file: a CP866 byte that CP1251 lacks (0x98, "Ш") is a letter.
    // A byte the page lacks stays a mark: the reader names the value that holds it. CP866's "∙"
    // is CP1251's "·", as Windows' OEM-to-ANSI conversion gives it.
    const QString text = platform::DecodeTextMarkingLacked(bytes, foreign.readIn);
    return foreign.readIn == platform::CodePage::Oem ? platform::DosSignsAsWindows(text) : text;
}

QString TImportDocService::JoinLines(const QString& text)
{
    QString joined;
    joined.reserve(text.size() + text.size() / 16 + 2);
    for (const QString& line : splitLines(text)) {
        joined += line;
        joined += QStringLiteral("\r\n");
    }
    return joined;
}

namespace {

// Why a text is too long for its field: its length as stored (blanks after it are not kept).
const QString kLengthHead = QStringLiteral("має ");
const QString kLengthTail = QStringLiteral(" символів, а поле вміщує не більше ");
QString lengthRefusal(qsizetype length, int size)
{
    return kLengthHead + QString::number(length) + kLengthTail + QString::number(size);
}
bool tellsLength(const QString& why) { return why.startsWith(kLengthHead) && why.contains(kLengthTail); }

// The record and place a value came from, for the message of a value that does not read.
QString shownValue(QStringView value, bool counted = true) { return shownText(value, 80, counted); }

// A value refused: the file, the record and line it came from, the field as the profile shows
// it, the value, why, and that the file was kept. A reason that tells the value's length
// (lengthRefusal) is the one count the message gives.
[[noreturn]] void refuseValue(const QString& fileName, int record, int line, const QString& field, const QString& value,
                              const QString& why)
{
    QString where = QStringLiteral("Файл «%1», запис %2").arg(fileName).arg(record);
    if (line > 0) where += QStringLiteral(", рядок %1").arg(line);
    throw VedError(withFileKept(
        where + QStringLiteral(", %1: значення «%2» %3").arg(field, shownValue(value, !tellsLength(why)), why)));
}

// A field the file ends before: the record is cut short, and its fields from this one on would
// be stored empty. laterLine: the field stands on a line of the record after its last one.
[[noreturn]] void refuseMissingField(const QString& fileName, int record, int line, const QString& field, bool laterLine)
{
    const QString why =
        laterLine ? QStringLiteral("за макетом профілю запис продовжується наступним рядком, а після рядка %1 у файлі "
                                   "немає даних")
                        .arg(line)
                  : QStringLiteral("у рядку %1 менше полів, ніж у макеті профілю").arg(line);
    throw VedError(QStringLiteral("Файл «%1», запис %2, рядок %3, %4: файл закінчується перед цим полем: %5, тож запис "
                                  "обірваний. ")
                       .arg(fileName)
                       .arg(record)
                       .arg(line)
                       .arg(field, why) +
                   kFileKept);
}

// Why a text value cannot be kept by the database in the column; empty when it can. The
// database keeps its texts in CP1251 and each column up to its size: found here, the value is
// refused by its place in the file rather than by the database in the middle of a record. A
// character the database cannot keep is named with what to do about it in the file.
QString storableRefusal(int size, FieldType type, QStringView value)
{
    if (!isTextType(type)) return {};
    if (const QString c = db::firstUnrepresentable(value); !c.isEmpty()) {
        const char32_t code = c.size() == 2 ? QChar::surrogateToUcs4(c[0], c[1]) : c[0].unicode();
        // The file is the user's to change: the character replaced or removed, the value imports.
        const QStringList options = ImportStandInsFor(code);
        QString standIn;
        for (qsizetype i = 0; i < options.size(); ++i)
            standIn += (i == 0 ? QString() : i + 1 == options.size() ? QStringLiteral(" або ") : QStringLiteral(", ")) +
                       QStringLiteral("«%1»").arg(options.at(i));
        return QStringLiteral("містить символ «%1» (U+%2), якого не може зберегти база даних. %3 Замініть у файлі символ "
                              "«%1» символом, який зберігає база даних%4, або приберіть його і запустіть імпорт знову.")
            .arg(c, QStringLiteral("%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper(), kFileKept,
                 standIn.isEmpty() ? QString() : QStringLiteral(" (наприклад, %1)").arg(standIn));
    }
    qsizetype length = value.size();
    while (length > 0 && value[length - 1] == u' ') --length;
    if (size > 0 && length > size && type != FieldType::TextBlob) return lengthRefusal(length, size);
    return {};
}

QString storableRefusal(const ImportTarget& target, const QString& column, FieldType type, QStringView value)
{
    return storableRefusal(target.sizes.value(column), type, value);
}

// Why a value the file gives is none its column keeps by the rule of its values (an MFO
// with a letter where a digit stands, a rate not above zero), as the editors refuse it;
// empty when it keeps the rule.
QString valueRuleRefusal(const QString& column, const QVariant& stored)
{
    const QString breach = core::ValueRuleBreach(core::ValueRuleOf(column), stored);
    return breach.isEmpty() ? QString() : QStringLiteral("не підходить: ") + breach + QStringLiteral(".");
}

// A value that runs on past its line: the line lacks the field's end.
QString lineEndRefusal(int line, const QString& end)
{
    return QStringLiteral("переходить на наступний рядок: у рядку %1 поле не закінчується своїм символом кінця (%2), і "
                          "наступний запис потрапив би в це поле. Файл не імпортовано і не видалено.")
        .arg(line)
        .arg(end);
}

// A value that holds a separator of the layout: its line has more columns than the layout.
QString extraColumnsRefusal(int line, const QString& separator)
{
    const QString holds = separator == QLatin1String("\t")
                              ? QStringLiteral("містить табуляцію")
                              : QStringLiteral("містить роздільник полів %1").arg(endCharName(separator));
    return holds + QStringLiteral(": у рядку %1 більше стовпчиків, ніж полів у макеті профілю, і зайві стовпчики потрапили "
                                  "б у це поле разом із роздільниками. Файл не імпортовано і не видалено. Додайте до "
                                  "макета поля для цих стовпчиків або приберіть їх з файлу.")
                       .arg(line);
}

// Why a value of the file cannot go into a column of the type for a control character it
// holds; empty when it can. A memo keeps tabs where no field of the layout ends at one;
// nothing keeps a NUL, a line end inside a line-based value or any other control character.
// A DBF table (line 0) has no lines: its memo keeps line ends too.
QString controlCharRefusal(QStringView value, FieldType type, bool tabSeparates, int line, const QString& end)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (!ImportIsControlChar(u)) continue;
        if (u == u'\t' && type == FieldType::TextBlob && !tabSeparates) continue;
        if ((u == u'\r' || u == u'\n') && type == FieldType::TextBlob && line == 0) continue;
        if (u == 0)
            return QStringLiteral("містить символ NUL (код 0): у тексті такого символу не буває, файл пошкоджений або "
                                  "записаний не як текст. Файл не імпортовано і не видалено.");
        if ((u == u'\r' || u == u'\n') && line > 0) return lineEndRefusal(line, end);
        if (u == u'\t' && tabSeparates) return extraColumnsRefusal(line, QStringLiteral("\t"));
        return QStringLiteral("містить керуючий символ з кодом %1, якого поле не може зберігати. Файл не імпортовано і не "
                              "видалено.")
            .arg(int(u));
    }
    return {};
}

ImportTarget& targetAt(ImportTargets& targets, int number)
{
    if (number < 0 || number >= targets.size()) throw VedError(kConfigError + QString::number(number));
    return targets[number];
}

} // namespace

void TImportDocService::ReadText(const QString& source, const QVariantMap& conf, const QList<QVariantMap>& layoutRows,
                                 ImportTargets& targets, const std::function<void(int)>& onRecord, const QString& fileName)
{
    const ImportFormat format = ImportFormat::FromConf(conf);
    QList<LayoutRow> layout = layoutOf(layoutRows);
    // Each field's column looked up once for the file, not once per value.
    QList<std::pair<bool, FieldType>> columnOf;
    QList<int> sizeOf;   // the characters a text column holds
    for (const LayoutRow& row : layout) {
        const bool inRange = row.source >= 0 && row.source < targets.size();
        const bool has = inRange && targets.at(row.source).has(row.column);
        columnOf.append({has, has ? targets.at(row.source).types.value(row.column) : FieldType::Unknown});
        sizeOf.append(has ? targets.at(row.source).sizes.value(row.column) : 0);
    }
    bool tabSeparates = false;
    QStringList endNames;
    for (const LayoutRow& row : layout) {
        if (!row.fixed && row.end.contains(u'\t')) tabSeparates = true;
        endNames << endCharName(row.end);
    }
    // The characters that end fields within a line. A value holding one has taken in the
    // columns after it. A blank is left out: it ends a field of one word, and the words of
    // a name or an address after it are blanks too.
    QStringList separators;
    for (const LayoutRow& row : layout)
        if (!row.fixed && !row.end.isEmpty() && row.end != kLineEnd && row.end != QLatin1String(" ") &&
            !separators.contains(row.end))
            separators << row.end;
    QString text = source;
    const QString fileEnd = joinedEndChar(conf.value(A("IMP_TEXT_END_CHAR")).toString());
    for (const char* column : {"IMP_TEXT_HEADER", "IMP_TEXT_FOOTER"}) {
        const QString part = conf.value(A(column)).toString();
        if (part.isEmpty()) continue;
        const int at = text.indexOf(part);
        if (at >= 0) text.remove(at, part.size() + fileEnd.size());
    }
    const int n = text.size();
    int pos = 0;
    // The first character past blanks and control characters at or after pos: the text
    // never changes, so the answer moves only forward.
    int solid = -1;
    const QChar* chars = text.constData();
    const auto solidAhead = [&] {
        if (solid < pos) {
            solid = pos;
            while (solid < n && blankChar(chars[solid])) ++solid;
        }
        return solid < n;
    };
    // The line of a place in the text, counted on from the place asked before (places only
    // move forward), so that a file costs the same for every line.
    int countedTo = 0, countedLines = 1;
    const auto lineAt = [&](int at) {
        if (at < countedTo) {
            countedTo = 0;
            countedLines = 1;
        }
        countedLines += int(QStringView(text).mid(countedTo, at - countedTo).count(u'\n'));
        countedTo = at;
        return countedLines;
    };
    const auto lineEndAt = [&](int at) { return at < n && (chars[at] == u'\r' || chars[at] == u'\n'); };
    const auto lineEndSize = [&](int at) { return chars[at] == u'\r' && at + 1 < n && chars[at + 1] == u'\n' ? 2 : 1; };
    // A byte the file's page has no character for is refused by the value that holds it, or
    // by its line where no value does.
    const bool lackedBytes = lineOfLackedByte(text) > 0;
    int record = 0;
    while (solidAhead()) {
        // An empty line (or one of blanks) between records is no record.
        for (int at = pos;; ++at) {
            if (at < n && (chars[at] == u' ' || chars[at] == u'\t')) continue;
            if (!lineEndAt(at)) break;
            pos = at + lineEndSize(at);
            at = pos - 1;
        }
        ++record;
        // A value its column's rule refuses is told once the record is read whole: what keeps
        // the file's layout from reading it at all comes first.
        std::function<void()> ruleRefusal;
        const int passStart = pos;
        int lastJumpPos = -1;
        for (int r = 0; r < layout.size();) {
            const LayoutRow& row = layout.at(r);
            ImportTarget& target = targetAt(targets, row.source);
            bool reads = solidAhead();
            // A fixed field of blanks on the line in hand is read as on any other line: left
            // unread, its blanks would go to the field after it.
            if (!reads && row.fixed && pos < n && !lineEndAt(pos) && pos > 0 && chars[pos - 1] != u'\n') reads = true;
            if (!reads && !row.fixed && !row.end.isEmpty()) {
                // Only blanks and line ends lie ahead. The field is still there where its end
                // stands on the line in hand: a last field that ends with its line (empty), or
                // a field between two tabs. Any other lies past the file's end: the file was
                // cut inside the record, and the record would be stored without its later
                // fields. A blank line after the record's last one is no line of it.
                const bool lineStart = pos == 0 || chars[pos - 1] == u'\n';
                int lineEnd = pos;
                while (lineEnd < n && !lineEndAt(lineEnd)) ++lineEnd;
                const int at = int(text.indexOf(row.end, pos));
                reads = row.end == kLineEnd ? !lineStart : at >= 0 && at < lineEnd;
                if (!reads) {
                    const int line = lineAt(pos);
                    refuseMissingField(fileName, record, lineStart ? line - 1 : line, row.shown, lineStart);
                }
            }
            if (reads) {
                const int valueAt = pos;
                QStringView value;
                bool endMissing = false;
                if (row.fixed) {
                    // A fixed field ends with its line, short or not: a line end is no value.
                    const int room = std::min(row.length, n - pos);
                    int take = 0;
                    while (take < room && !lineEndAt(pos + take)) ++take;
                    value = QStringView(text).mid(pos, take);
                    pos += take;
                    if (row.padLeft) {
                        while (!value.isEmpty() && value.front() == row.pad) value = value.mid(1);
                    } else {
                        while (!value.isEmpty() && value.back() == row.pad) value.chop(1);
                    }
                    if (lineEndAt(pos)) {
                        // The line ends here: the fields after this one on the same line are
                        // empty. A fixed field that follows reads nothing and decides alike; a
                        // field that ends at the line end takes the line end as its own (an
                        // empty value). After the last field, or before a field that ends at
                        // another character (one of the next line), the line end is the
                        // record's end, dropped.
                        const LayoutRow* next = r + 1 < layout.size() ? &layout.at(r + 1) : nullptr;
                        if (!next || (!next->fixed && next->end != kLineEnd)) pos += lineEndSize(pos);
                    } else if (!fileEnd.isEmpty() && QStringView(text).mid(pos).startsWith(fileEnd)) {
                        pos += fileEnd.size();
                    }
                } else if (!row.end.isEmpty()) {
                    const int at = int(text.indexOf(row.end, pos));
                    if (at >= 0) {
                        value = QStringView(text).mid(pos, at - pos);
                        pos = std::min(n, at + int(row.end.size()));
                    } else {
                        // No end to the end of the file: the line has fewer fields than the
                        // layout, the last line as any other (a file cut short ends so). The
                        // text ends with a line end whether the file does or not, so a field
                        // that ends at a line end always finds its own.
                        int lineEnd = pos;
                        while (lineEnd < n && !lineEndAt(lineEnd)) ++lineEnd;
                        value = QStringView(text).mid(pos, lineEnd - pos);
                        pos = lineEnd;
                        endMissing = true;
                    }
                }
                if (row.rowTable >= 0) {
                    ImportTarget& rows = targetAt(targets, row.rowTable);
                    rows.rows.append(ImportRow());
                }
                const int line = lineAt(valueAt);
                if (lackedBytes)
                    for (const QChar c : value)
                        if (const int b = platform::LackedByteOf(c); b >= 0)
                            refuseValue(fileName, record, line, row.shown, value.toString(), lackedByteText(b, format));
                if (columnOf.at(r).first) {
                    const QString refused =
                        controlCharRefusal(value, columnOf.at(r).second, tabSeparates, line, endNames.at(r));
                    if (!refused.isEmpty()) refuseValue(fileName, record, line, row.shown, value.toString(), refused);
                }
                if (!row.fixed) {
                    // A field the layout passes over is cut by its end all the same.
                    if (value.contains(u'\r') || value.contains(u'\n'))
                        refuseValue(fileName, record, line, row.shown, value.toString(), lineEndRefusal(line, endNames.at(r)));
                    // A field the layout passes over may hold the rest of the line by design
                    // (the columns after the ones read); only a written value has taken in
                    // columns that would be lost.
                    for (const QString& separator : separators)
                        if (columnOf.at(r).first && value.contains(separator))
                            refuseValue(fileName, record, line, row.shown, value.toString(),
                                        extraColumnsRefusal(line, separator));
                    if (endMissing)
                        refuseValue(fileName, record, line, row.shown, value.toString(),
                                    QStringLiteral("не має свого кінцевого символу (%1) до кінця файлу: у рядку %2 менше "
                                                   "полів, ніж у макеті профілю, і значення наступних полів потрапили б в "
                                                   "інші поля. Файл не імпортовано і не видалено.")
                                        .arg(endNames.at(r))
                                        .arg(line));
                }
                if (columnOf.at(r).first) {
                    if (const QString refused = storableRefusal(sizeOf.at(r), columnOf.at(r).second, value);
                        !refused.isEmpty())
                        refuseValue(fileName, record, line, row.shown, value.toString(), refused);
                    QVariant stored;
                    bool converted = false;
                    try {
                        converted = format.Convert(value, columnOf.at(r).second, stored);
                    } catch (const VedError& e) {
                        refuseValue(fileName, record, line, row.shown, value.toString(), e.text());
                    }
                    if (converted) {
                        if (const QString refused = valueRuleRefusal(row.column, stored); !refused.isEmpty() && !ruleRefusal)
                            ruleRefusal = [=, shown = row.shown, text = value.toString()] {
                                refuseValue(fileName, record, line, shown, text, refused);
                            };
                        target.current().insert(row.column, std::move(stored));
                    }
                }
            }
            int next = r + 1;
            if (!row.cycleValues.isEmpty() && !row.cycleEnd.isEmpty() && row.cycleIndex >= 0 && solidAhead()) {
                const int at = text.indexOf(row.cycleEnd, pos);
                const QString ahead = at >= 0 ? text.mid(pos, at - pos).toLower() : QString();
                if (!row.cycleValues.contains(ahead)) {
                    for (int j = 0; j < layout.size(); ++j)
                        if (layout.at(j).index == row.cycleIndex) {
                            // A jump that comes round again with nothing read would repeat forever.
                            if (pos == lastJumpPos)
                                throw VedError(QStringLiteral("Помилка конфігурації. Перехід на індекс %1 повторюється, не "
                                                              "зчитавши жодного символу файлу «%2» (запис %3)")
                                                   .arg(row.cycleIndex).arg(fileName).arg(record));
                            lastJumpPos = pos;
                            next = j;
                            break;
                        }
                }
            }
            r = next;
        }
        if (pos == passStart)
            throw VedError(QStringLiteral("Помилка конфігурації. Макет файлу не зчитує жодного символу (порожній макет або "
                                          "поле без символу кінця): файл «%1», запис %2")
                               .arg(fileName).arg(record));
        if (ruleRefusal) ruleRefusal();
        onRecord(record);
    }
    if (lackedBytes) {
        qsizetype at = 0;
        const int line = lineOfLackedByte(text, &at);
        throw VedError(QStringLiteral("Файл «%1», рядок %2: текст ").arg(fileName).arg(line) +
                       lackedByteText(platform::LackedByteOf(text.at(at)), format));
    }
}

// ---------------------------------------------------------------- engine

struct TImportDocService::Private {
    db::Database* database = nullptr;
    db::Transaction* read = nullptr;
    db::Transaction* write = nullptr;
    QVariantMap conf;
    QList<QVariantMap> text, dbf, values;
    int profileId = 0;
    int logFileId = 0;
    int journaled = 0;   // document rows of the file in hand
    bool blankRecord = false;   // the last record held no value for any field of the document
    QHash<QString, bool> notNullKnown;   // by column name: whether a table holds it NOT NULL
    QHash<QString, QHash<QString, FieldType>> tableColumns;
    QHash<QString, QStringList> tableOrder;
    // The characters each text column of a table holds.
    QHash<QString, QHash<QString, int>> tableSizes;
    QString userName;

    QString confText(const char* column) const { return conf.value(A(column)).toString(); }
    // The fields of the profile's layout in use and of its values that the import cannot fill
    // from the targets, each with where the profile names it and why its value would be
    // lost; empty when none.
    QString unfillableFields(const ImportTargets& targets) const
    {
        QList<ImportNamedField> fields;
        const auto note = [&fields](const QVariantMap& r, const char* field, const char* source, const QString& where) {
            const QVariant n = r.value(A(source));
            fields.append({r.value(A(field)).toString(), n.isNull() ? -1 : n.toInt(), where});
        };
        if (conf.value(A("IMP_TYPE")).toInt() != 0) {
            for (const QVariantMap& r : dbf)
                note(r, "IMPD_TEXT", "IMPD_SOURCE_ID",
                     QStringLiteral("стовпчик ") + r.value(A("IMPD_NAME")).toString().trimmed());
        } else {
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QVariantMap& r = text.at(i);
                const QString desc = r.value(A("IMPT_DESC")).toString().trimmed();
                note(r, "IMPT_TEXT", "IMPT_SOURCE_ID",
                     QStringLiteral("поле %1").arg(i + 1) + (desc.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(desc)));
            }
        }
        for (const QVariantMap& r : values)
            note(r, "IMPV_FIELD", "IMPV_SOURCE_ID", QStringLiteral("значення за умовчанням"));
        // A value the program would have put in a column of its own is not lost but harmful;
        // each field says why.
        bool harmful = false;
        const QString found = ImportUnfillableFieldsList(targets, fields, &harmful);
        if (found.isEmpty()) return {};
        return QStringLiteral("Профіль направляє значення у поля, яких імпорт не заповнює: %1. %2 Виберіть у профілі "
                              "інші поля.")
            .arg(found, harmful ? QStringLiteral("Тому файли не імпортовано і не видалено.")
                                : QStringLiteral("Ці значення були б втрачені, тому файли не імпортовано і не видалено."));
    }
    // Which of the names are columns that some table of the database holds NOT NULL. Each
    // name is looked up once, by the catalogue's index of names: reading the whole catalogue
    // took longer than the import of a thousand records.
    QSet<QString> notNullAmong(const QStringList& names)
    {
        QSet<QString> found;
        for (const QString& name : names) {
            auto known = notNullKnown.constFind(name);
            if (known == notNullKnown.constEnd()) {
                const bool notNull =
                    !rows(*read, QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                                                "F.RDB$FIELD_NAME=RF.RDB$FIELD_SOURCE WHERE RF.RDB$FIELD_NAME=:N AND "
                                                "TRIM(RF.RDB$FIELD_NAME)=:N AND COALESCE(RF.RDB$SYSTEM_FLAG, 0)=0 AND "
                                                "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0)=1"),
                          {{A("N"), name}})
                         .isEmpty();
                known = notNullKnown.insert(name, notNull);
            }
            if (*known) found.insert(name);
        }
        return found;
    }
    bool flag(const char* column) const { return conf.value(A(column)).toInt() == -1; }
    // What every record asks of the profile, read once when the profile is loaded.
    struct Modes {
        QString kind;   // IMP_MASTER_DOC
        int ownFirm = 0;
        bool addNew = false, updateFull = false, updateMain = false;
    } modes;
    void readModes()
    {
        modes = {confText("IMP_MASTER_DOC"), conf.value(A("IMP_MF_ID")).toInt(), flag("IMP_M_NEW"), flag("IMP_M_UPDATE_FULL"),
                 flag("IMP_M_UPDATE_MAIN")};
    }

    // The run's statements, each prepared once and run again for every record with its
    // values: a record of a long file costs what one of a short file does.
    QHash<QString, std::shared_ptr<db::Query>> statements[2];
    std::function<QString(const QString&)> writeRefusal;
    std::function<QString(const QString&)> readRefusal;
    // A table the run looks rows up in: refused whole for whoever may not open it.
    void requireReadable(const QString& table)
    {
        if (readRefusal)
            if (const QString refusal = readRefusal(table); !refusal.isEmpty()) throw VedError(refusal);
    }
    // The run's journal of files and records, which every run writes.
    static bool journalStatement(const QString& sql)
    {
        static const QRegularExpression journal(
            QStringLiteral(R"(^\s*(INSERT\s+INTO|UPDATE)\s+(IE_LOG_FILE|IE_LOG_DOC|TBL_FILES)\b)"),
            QRegularExpression::CaseInsensitiveOption);
        return journal.match(sql).hasMatch();
    }
    db::Query& statement(db::Transaction& tr, const QString& sql)
    {
        auto& cache = statements[&tr == write ? 1 : 0];
        auto it = cache.find(sql);
        if (it == cache.end()) {
            if (&tr == write && writeRefusal && !journalStatement(sql))
                if (const QString refusal = writeRefusal(sql); !refusal.isEmpty()) throw VedError(refusal);
            auto q = std::make_shared<db::Query>(*database, tr);
            q->setSql(sql);
            it = cache.insert(sql, std::move(q));
        }
        return **it;
    }
    // The statements store() and findExisting() make, by the shape of what they write or look
    // for (the table and the columns in their order), with the handles of their parameters in
    // that order: a record shaped as the one before finds its statement without the text of
    // the statement being written out and looked up again.
    struct ShapedStatement {
        db::Query* query = nullptr;
        QVarLengthArray<int, 16> params;   // -1: set by name
        int keyParam = -1;
    };
    QHash<QString, ShapedStatement> shaped;
    QString shapeKey;   // reused, so that its room stays
    QHash<QString, db::Query*> generators;
    db::Query* journalQuery = nullptr;
    int journalParams[4] = {};
    void forgetStatements()
    {
        lastInsert = {};
        lastLook = {};
        defaultPlans.clear();
        shaped.clear();
        generators.clear();
        journalQuery = nullptr;
        for (auto& cache : statements) cache.clear();
    }
    static void setShaped(db::Query& q, int handle, const QString& name, const QVariant& value)
    {
        if (handle >= 0) q.setParam(handle, value);
        else q.setParam(name, value);
    }

    QList<QVariantMap> rows(db::Transaction& tr, const QString& sql, const QVariantMap& params = {})
    {
        db::Query& q = statement(tr, sql);
        for (auto it = params.begin(); it != params.end(); ++it) q.setParam(it.key(), it.value());
        q.open();
        QList<QVariantMap> result;
        while (!q.eof()) {
            QVariantMap row;
            for (int i = 0; i < q.fieldCount(); ++i) {
                const db::Field f = q.field(i);
                QVariant v = f.asVariant();
                if (f.type() == FieldType::TextBlob && !v.isNull()) v = f.asString();
                row.insert(q.fieldName(i), v);
            }
            result << row;
            q.next();
        }
        q.close();
        return result;
    }
    QVariant scalar(db::Transaction& tr, const QString& sql, const QVariantMap& params = {})
    {
        const QList<QVariantMap> r = rows(tr, sql, params);
        return r.isEmpty() ? QVariant() : r.first().first();
    }
    int nextKey(const QString& generator)
    {
        db::Query*& made = generators[generator];
        if (!made)
            made = &statement(*write, QStringLiteral("SELECT GEN_ID(") + generator + QStringLiteral(", 1) as S FROM RDB$DATABASE"));
        db::Query& q = *made;
        q.open();
        const int key = q.field(0).asInteger();
        q.close();
        return key;
    }
    const QHash<QString, FieldType>& columnsOf(const QString& table)
    {
        auto it = tableColumns.constFind(table);
        if (it != tableColumns.constEnd()) return *it;
        db::Query q(*database, *read);
        q.setSql(QStringLiteral("select * from %1 where 1=0").arg(table));
        q.open();
        QHash<QString, FieldType> types;
        QStringList order;
        QHash<QString, int> sizes;
        for (int i = 0; i < q.fieldCount(); ++i) {
            types.insert(q.fieldName(i), q.field(i).type());
            order << q.fieldName(i);
            if (q.field(i).size() > 0) sizes.insert(q.fieldName(i), q.field(i).size());
        }
        tableOrder.insert(table, order);
        tableSizes.insert(table, sizes);
        return *tableColumns.insert(table, types);
    }
    void exec(const QString& sql, const QVariantMap& params)
    {
        db::Query& q = statement(*write, sql);
        for (auto it = params.begin(); it != params.end(); ++it) q.setParam(it.key(), it.value());
        q.exec();
    }
    // Inserts the row (columns with a value) or, with a key, updates its changed columns.
    // The statement is made by appending, and the values go straight to it: this runs for
    // every record.
    void store(const QString& table, const QString& keyColumn, int key, const QVariantMap& row, const QVariantMap& original)
    {
        if (key == 0 && insertLikeLast(table, keyColumn, row)) return;
        const auto& columns = columnsOf(table);
        QVarLengthArray<QVariantMap::const_iterator, 32> values;
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (!columns.contains(it.key()) || it.key() == keyColumn) continue;
            if (key == 0 ? it.value().isNull() : (original.value(it.key()) == it.value())) continue;
            values.append(it);
        }
        if (key == 0) {
            const auto keyValue = row.find(keyColumn);
            if (keyValue != row.end() && !keyValue->isNull()) values.append(keyValue);
        } else if (values.isEmpty()) {
            return;
        }
        shapeKey.resize(0);
        shapeKey += key == 0 ? u'I' : u'U';
        shapeKey += table;
        shapeKey += u' ';
        shapeKey += keyColumn;
        for (const auto& it : values) {
            shapeKey += u' ';
            shapeKey += it.key();
        }
        auto found = shaped.constFind(shapeKey);
        if (found == shaped.constEnd()) {
            ShapedStatement s;
            s.query = &statement(*write, storeSql(table, keyColumn, key, values));
            for (const auto& it : values) s.params.append(s.query->paramIndex(it.key()));
            if (key != 0) s.keyParam = s.query->paramIndex(keyColumn);
            found = shaped.insert(shapeKey, s);
        }
        if (key == 0) {
            // Remembered for the next record: which of the row's columns went where.
            lastInsert.table = table;
            lastInsert.keyColumn = keyColumn;
            lastInsert.names.clear();
            lastInsert.nulls.clear();
            lastInsert.slots.clear();
            for (auto it = row.begin(); it != row.end(); ++it) {
                lastInsert.names.append(it.key());
                lastInsert.nulls.push_back(it.value().isNull());
                int slot = -1;
                for (qsizetype i = 0; i < values.size(); ++i)
                    if (values.at(i) == it) slot = int(i);
                lastInsert.slots.push_back(slot);
            }
            lastInsert.shape = *found;
        }
        db::Query& q = *found->query;
        for (qsizetype i = 0; i < values.size(); ++i)
            setShaped(q, found->params.at(i), values.at(i).key(), values.at(i).value());
        if (key != 0) setShaped(q, found->keyParam, keyColumn, key);
        q.exec();
    }
    // The row an insert store() made last, so that the next one of the same columns, empty
    // alike, goes to the same statement by a comparison of names rather than a look-up of
    // each column: a file's records are shaped alike.
    struct LastInsert {
        QString table, keyColumn;
        QStringList names;         // the row's columns in their order
        std::vector<bool> nulls;   // which of them were empty
        std::vector<int> slots;    // each one's place among the statement's values, -1: none
        ShapedStatement shape;
    } lastInsert;
    bool insertLikeLast(const QString& table, const QString& keyColumn, const QVariantMap& row)
    {
        if (!lastInsert.shape.query || row.size() != lastInsert.names.size() || table != lastInsert.table ||
            keyColumn != lastInsert.keyColumn)
            return false;
        qsizetype i = 0;
        for (auto it = row.begin(); it != row.end(); ++it, ++i)
            if (it.value().isNull() != lastInsert.nulls[size_t(i)] || it.key() != lastInsert.names.at(i)) return false;
        db::Query& q = *lastInsert.shape.query;
        i = 0;
        for (auto it = row.begin(); it != row.end(); ++it, ++i)
            if (const int slot = lastInsert.slots[size_t(i)]; slot >= 0)
                setShaped(q, lastInsert.shape.params.at(slot), it.key(), it.value());
        q.exec();
        return true;
    }
    static QString storeSql(const QString& table, const QString& keyColumn, int key,
                            const QVarLengthArray<QVariantMap::const_iterator, 32>& values)
    {
        QString sql;
        sql.reserve(64 + 40 * int(values.size()));
        if (key == 0) {
            QString marks;
            sql += QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (");
            for (qsizetype i = 0; i < values.size(); ++i) {
                if (i > 0) {
                    sql += QStringLiteral(", ");
                    marks += QStringLiteral(", ");
                }
                sql += values.at(i).key();
                marks += u':' + values.at(i).key();
            }
            sql += QStringLiteral(") VALUES (") + marks + u')';
        } else {
            sql += QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
            for (qsizetype i = 0; i < values.size(); ++i) {
                if (i > 0) sql += QStringLiteral(", ");
                sql += values.at(i).key() + QStringLiteral("=:") + values.at(i).key();
            }
            sql += QStringLiteral(" WHERE ") + keyColumn + QStringLiteral("=:") + keyColumn;
        }
        return sql;
    }
    // The journal entry of a file in the write transaction: its IE_LOG_FILE row and its
    // TBL_FILES row (the bytes when there are any, the note when there is one).
    void journalFile(const QString& name, const QByteArray* bytes, const QString& note)
    {
        logFileId = nextKey(A("IE_LOG_FILE_KEY_GEN"));
        exec(QStringLiteral("INSERT INTO IE_LOG_FILE (IELF_KEY_ID, IELF_CONF_TABLE, IELF_CONF_ID, IELF_USERNAME) "
                            "VALUES (:IELF_KEY_ID, :IELF_CONF_TABLE, :IELF_CONF_ID, :IELF_USERNAME)"),
             {{A("IELF_KEY_ID"), logFileId}, {A("IELF_CONF_TABLE"), A("IMP_CONF")}, {A("IELF_CONF_ID"), profileId},
              {A("IELF_USERNAME"), userName}});
        QVariantMap params{{A("TF_MASTER_TABLE"), A("IE_LOG_FILE")}, {A("TF_MASTER_ID"), logFileId},
                           {A("TF_FILENAME"), name}, {A("TF_FILESIZE"), bytes ? int(bytes->size() / 1024) : 0}};
        if (!note.isEmpty()) params.insert(A("TF_NOTES"), note);
        if (bytes) params.insert(A("TF_FILE"), *bytes);
        QStringList columns = params.keys(), marks;
        for (const QString& c : columns) marks << QLatin1Char(':') + c;
        exec(QStringLiteral("INSERT INTO TBL_FILES (%1) VALUES (%2)")
                 .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
             params);
    }
    void journal(const QString& table, int key, const QString& note)
    {
        ++journaled;
        if (!journalQuery) {
            journalQuery = &statement(*write, QStringLiteral("INSERT INTO IE_LOG_DOC (IELD_LOG_FILE_ID, IELD_DOC_TABLE, "
                                                             "IELD_DOC_ID, IELD_DOC_NOTES) VALUES (:IELD_LOG_FILE_ID, "
                                                             ":IELD_DOC_TABLE, :IELD_DOC_ID, :IELD_DOC_NOTES)"));
            const char* names[] = {"IELD_LOG_FILE_ID", "IELD_DOC_TABLE", "IELD_DOC_ID", "IELD_DOC_NOTES"};
            for (int i = 0; i < 4; ++i) journalParams[i] = journalQuery->paramIndex(A(names[i]));
        }
        db::Query& q = *journalQuery;
        q.setParam(journalParams[0], logFileId);
        q.setParam(journalParams[1], table);
        q.setParam(journalParams[2], key);
        q.setParam(journalParams[3], note.left(30));
        q.exec();
    }
    QString ownFirmsOfPeriod()
    {
        QStringList keys;
        for (const QVariantMap& r : rows(*write, QStringLiteral("SELECT DISTINCT M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID=:P"),
                                         {{A("P"), conf.value(A("IMP_PERIOD_ID"))}}))
            keys << QString::number(r.first().toInt());
        return keys.isEmpty() ? QStringLiteral("0") : keys.join(u',');
    }

    int findExisting(const QString& table, const QString& keyColumn, const QStringList& match, const ImportRow& row,
                     const QStringList& filters);
    // The look-up statement of findExisting() for the columns used (its shape in shapeKey).
    ShapedStatement lookShape(const QString& table, const QString& keyColumn,
                              const QVarLengthArray<std::pair<QString, QVariant>, 8>& used, const QStringList& filters);
    struct LastLook {
        QString key;
        ShapedStatement shape;
    } lastLook;
    void fillValues(ImportTargets& targets);
    template <class Row>
    void fillDefaults(Row& row, const QHash<QString, FieldType>& types, const QList<std::pair<QString, QString>>& defaults)
    {
        for (const auto& [column, value] : defaults) {
            if (!types.contains(column) || !row.value(column).isNull()) continue;
            if (types.contains(value)) row[column] = row.value(value);
            else row[column] = typedText(value, types.value(column));
        }
    }
    // The same for a writer's own defaults (a list that lives as long as the program), made
    // ready at the run's first record: which of them the table has, and the typed value of
    // each that names no column. The table's columns do not change within a run.
    struct DefaultStep {
        QString column, source;
        bool fromColumn = false;
        QVariant typed;
    };
    QHash<const void*, std::vector<DefaultStep>> defaultPlans;
    void fillOwnDefaults(QVariantMap& row, const QHash<QString, FieldType>& types,
                         const QList<std::pair<QString, QString>>& defaults)
    {
        auto plan = defaultPlans.constFind(&defaults);
        if (plan == defaultPlans.constEnd()) {
            std::vector<DefaultStep> steps;
            for (const auto& [column, value] : defaults) {
                if (!types.contains(column)) continue;
                DefaultStep step{column, value, types.contains(value), {}};
                if (!step.fromColumn) step.typed = typedText(value, types.value(column));
                steps.push_back(std::move(step));
            }
            plan = defaultPlans.insert(&defaults, std::move(steps));
        }
        for (const DefaultStep& step : *plan) {
            auto it = row.find(step.column);
            if (it != row.end() && !it->isNull()) continue;
            QVariant value = step.fromColumn ? row.value(step.source) : step.typed;
            if (it != row.end()) *it = std::move(value);
            else row.insert(step.column, std::move(value));
        }
    }
    void mergeRows(const QList<QVariantMap>& target, QList<QVariantMap>& session, const QStringList& keys,
                   const QString& protectedColumn);
    void matchGoods(ImportTarget& goods);
    int writeFirm(ImportTarget& firm, ImportTarget* contacts, ImportTarget* accounts);
    int writeDocument(const QString& table, ImportTarget& header, ImportTarget* goods,
                      const QList<std::pair<QString, QString>>& defaults, bool ownRates);
    // Writes one record's targets; what kept a record with values from being written at
    // all (empty when it was written or held nothing).
    QString writeRecords(ImportTargets& targets);
    void link(const QString& master, int masterKey, const QString& slave, int slaveKey);
};

TImportDocService::TImportDocService(QObject* owner) : QObject(owner), d(std::make_unique<Private>()) {}

TImportDocService::~TImportDocService() = default;

void TImportDocService::SetConnection(db::Database& database, db::Transaction& read, db::Transaction& write)
{
    d->forgetStatements();
    d->database = &database;
    d->read = &read;
    d->write = &write;
}

void TImportDocService::BuildSources(const QString& key, ImportTargets& targets)
{
    const QList<ImportSourceDef> defs = importSources(key);
    if (defs.isEmpty()) return;
    targets.clear();
    for (const ImportSourceDef& def : defs) {
        ImportTarget t;
        t.caption = def.caption;
        t.sql = def.sql;
        t.param = def.param;
        db::Query q(*d->database, *d->read);
        q.setSql(def.sql);
        // Only the columns are wanted: every parameter, a date among them, is NULL.
        for (const QString& p : q.paramNames()) q.setParamNull(p);
        q.open();
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QString name = q.fieldName(i);
            if (t.types.contains(name)) continue;
            t.columns << name;
            t.types.insert(name, q.field(i).type());
        }
        t.notNull = d->notNullAmong(t.columns);
        for (const QString& table : writtenTables(key, int(targets.size()))) {
            for (const QString& column : d->columnsOf(table).keys())
                if (t.types.contains(column)) t.written.insert(column);
            // A text is held by the narrowest of the tables it is written to.
            const QHash<QString, int>& sizes = d->tableSizes.value(table);
            for (auto it = sizes.begin(); it != sizes.end(); ++it)
                if (t.types.contains(it.key()) && (!t.sizes.contains(it.key()) || it.value() < t.sizes.value(it.key())))
                    t.sizes.insert(it.key(), it.value());
            // The firm's country is looked up by any of its names or codes.
            if (table == QLatin1String("FIRM"))
                for (const auto& [from, to] : kCountryLookups)
                    if (t.types.contains(A(from))) t.written.insert(A(from));
        }
        targets << t;
    }
}

// ---------------------------------------------------------------- record writers

namespace {
struct WriterState {
    ImportTargets* targets = nullptr;
    QString* errors = nullptr;
    QString fileName;
    int record = 0;
    QString ambiguous;
};
thread_local WriterState g_state;

QString prefixOf(const QString& table)
{
    if (table == QLatin1String("DOG")) return A("D_");
    if (table == QLatin1String("SCHET")) return A("S_");
    if (table == QLatin1String("VYPISKA")) return A("V_");
    return A("PK_");
}

QString dateText(const QVariant& v) { return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("dd.MM.yyyy")); }

template <class Row>
bool rowBlank(const Row& row)
{
    for (const QVariant& v : row)
        if (!importBlank(v)) return false;
    return true;
}

void setMainRow(QList<QVariantMap>& rows, const QString& flag)
{
    if (rows.isEmpty()) return;
    int first = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].value(flag).toInt() == -1) {
            first = i;
            break;
        }
    if (first < 0) {
        rows[0][flag] = -1;
        return;
    }
    for (int i = first + 1; i < rows.size(); ++i)
        if (rows[i].value(flag).toInt() != -1) rows[i][flag] = 0;
}
} // namespace

TImportDocService::Private::ShapedStatement TImportDocService::Private::lookShape(
    const QString& table, const QString& keyColumn, const QVarLengthArray<std::pair<QString, QVariant>, 8>& used,
    const QStringList& filters)
{
    auto shape = shaped.constFind(shapeKey);
    if (shape != shaped.constEnd()) return *shape;
    QString sql = QStringLiteral("select ") + keyColumn;
    QString where;
    for (const auto& u : used) {
        const QString& column = u.first;
        sql += QStringLiteral(", IIF(") + column + QStringLiteral("=:") + column + QStringLiteral(", 1, 0)");
        if (!where.isEmpty()) where += QStringLiteral(" or ");
        where += column + QStringLiteral("=:") + column;
    }
    sql += QStringLiteral(" from ") + table + QStringLiteral(" where (") + where + u')';
    for (const QString& f : filters) sql += QStringLiteral(" and ") + f;
    ShapedStatement s;
    s.query = &statement(*write, sql);
    for (const auto& u : used) s.params.append(s.query->paramIndex(u.first));
    return *shaped.insert(shapeKey, s);
}

int TImportDocService::Private::findExisting(const QString& table, const QString& keyColumn, const QStringList& match,
                                             const ImportRow& row, const QStringList& filters)
{
    // One look for all the columns with a value: each row found says which of them it
    // matches, and the columns are then weighed in their order as if looked up one by one.
    QVarLengthArray<std::pair<QString, QVariant>, 8> used;
    for (const QString& column : match) {
        QVariant value = row.value(column);
        if (importBlank(value)) continue;
        used.append({column, std::move(value)});
    }
    if (used.isEmpty()) return 0;
    requireReadable(table);
    shapeKey.resize(0);
    shapeKey += u'L';
    shapeKey += table;
    shapeKey += u'\1';
    shapeKey += keyColumn;
    for (const auto& u : used) {
        shapeKey += u'\1';
        shapeKey += u.first;
    }
    for (const QString& f : filters) {
        shapeKey += u'\2';
        shapeKey += f;
    }
    // Most often the look of the record before.
    if (!lastLook.shape.query || shapeKey != lastLook.key) {
        lastLook.shape = lookShape(table, keyColumn, used, filters);
        lastLook.key.resize(0);
        lastLook.key += shapeKey;
    }
    const ShapedStatement& shape = lastLook.shape;
    db::Query& q = *shape.query;
    for (qsizetype i = 0; i < used.size(); ++i) setShaped(q, shape.params.at(i), used.at(i).first, used.at(i).second);
    QList<std::pair<int, QVarLengthArray<bool, 8>>> found;
    for (q.open(); !q.eof(); q.next()) {
        QVarLengthArray<bool, 8> matches;
        for (qsizetype i = 0; i < used.size(); ++i) matches.append(q.field(int(i) + 1).asInteger() == 1);
        found.append({q.field(0).asInteger(), matches});
    }
    q.close();
    int key = 0;
    for (qsizetype i = 0; i < used.size(); ++i) {
        int matches = 0, matched = 0;
        for (const auto& [foundKey, flags] : found)
            if (flags.at(i)) {
                ++matches;
                matched = foundKey;
            }
        if (matches == 1) {
            if (matched != 0) key = matched;
        } else if (matches > 1 && g_state.ambiguous.isEmpty()) {
            g_state.ambiguous = QStringLiteral("У таблиці %1 знайдено кілька записів з %2 = «%3»; не можна визначити, "
                                               "який з них оновлювати (файл «%4», запис %5)")
                                    .arg(table, used.at(i).first, used.at(i).second.toString(), g_state.fileName)
                                    .arg(g_state.record);
        }
    }
    return key;
}

void TImportDocService::Private::fillValues(ImportTargets& targets)
{
    for (const QVariantMap& v : values) {
        const int source = v.value(A("IMPV_SOURCE_ID")).toInt();
        if (source < 0 || source >= targets.size()) throw VedError(kConfigError + QString::number(source));
        ImportTarget& t = targets[source];
        const QString column = fieldOf(v.value(A("IMPV_FIELD")).toString());
        if (!t.has(column)) continue;
        const QString value = v.value(A("IMPV_VALUE")).toString();
        for (ImportRow& row : t.rows)
            row[column] = t.has(value) ? row.value(value) : typedText(value, t.types.value(column));
    }
}

void TImportDocService::Private::mergeRows(const QList<QVariantMap>& target, QList<QVariantMap>& session,
                                           const QStringList& keys, const QString& protectedColumn)
{
    for (const QVariantMap& in : target) {
        int at = -1;
        if (!session.isEmpty())
            for (const QString& k : keys) {
                if (importBlank(in.value(k))) continue;
                for (int i = 0; i < session.size(); ++i)
                    if (session[i].value(k) == in.value(k) && !importBlank(session[i].value(protectedColumn))) {
                        at = i;
                        break;
                    }
                if (at >= 0) break;
            }
        if (at < 0) {
            session.append(QVariantMap());
            at = session.size() - 1;
        }
        QVariantMap& out = session[at];
        for (auto it = in.begin(); it != in.end(); ++it) {
            if (it.value().isNull()) continue;
            if (it.key() == protectedColumn && !importBlank(out.value(it.key()))) continue;
            out[it.key()] = it.value();
        }
    }
}

void TImportDocService::Private::matchGoods(ImportTarget& goods)
{
    const QVariant firm = conf.value(A("IMP_MF_ID")), period = conf.value(A("IMP_PERIOD_ID"));
    for (ImportRow& row : goods.rows) {
        QString key, column;
        if (goods.has(A("TT_CODE")) && !row.value(A("TT_CODE")).isNull()) key = A("TT_CODE"), column = A("TV_CODE");
        else if (goods.has(A("TT_SNAME")) && !row.value(A("TT_SNAME")).isNull()) key = A("TT_SNAME"), column = A("TV_SNAME");
        else continue;
        requireReadable(QStringLiteral("TOVAR"));
        const QVariant value = row.value(key);
        QList<QVariantMap> found = rows(*write, QStringLiteral("SELECT * FROM TOVAR WHERE %1=:V AND TV_MF_ID=:F AND "
                                                               "TV_PERIOD_ID=0").arg(column),
                                        {{A("V"), value}, {A("F"), firm}});
        if (found.isEmpty())
            found = rows(*write, QStringLiteral("SELECT * FROM TOVAR WHERE %1=:V AND TV_PERIOD_ID=:P").arg(column),
                         {{A("V"), value}, {A("P"), period}});
        if (found.isEmpty()) {
            *g_state.errors += QStringLiteral("Не знайдено товар в каталозі: ") + key + QStringLiteral(": ") +
                               value.toString() + QStringLiteral("\r\n");
            throw AbortError();
        }
        const QVariantMap& tv = found.first();
        const std::pair<const char*, const char*> copy[] = {
            {"TT_TOVAR_ID", "TV_KEY_ID"}, {"TT_SNAME", "TV_SNAME"}, {"TT_CAT_ID", "TV_CAT_ID"}, {"TT_LNAME", "TV_LNAME"},
            {"TT_RNAME", "TV_RNAME"},     {"TT_CODE", "TV_CODE"},   {"TT_UNIT", "TV_UNIT"},     {"TT_KIND", "TV_KIND"},
            {"TT_PRICE0", "TV_PRICE1"},   {"TT_CURRENCY", "TV_CURRENCY"}};
        for (const auto& [to, from] : copy) row[A(to)] = tv.value(A(from));
    }
}

int TImportDocService::Private::writeDocument(const QString& table, ImportTarget& header, ImportTarget* goods,
                                              const QList<std::pair<QString, QString>>& defaults, bool ownRates)
{
    if (header.rows.isEmpty()) return 0;
    const QString p = prefixOf(table), keyColumn = p + A("KEY_ID"), number = p + A("NUMBER");
    const QHash<QString, FieldType> columns = columnsOf(table);
    g_state.ambiguous.clear();
    int key = 0;
    if (table == QLatin1String("PROEKT")) {
        key = findExisting(table, keyColumn, {keyColumn, number}, header.rows.last(),
                           {QStringLiteral("PK_MF_ID in (%1)").arg(ownFirmsOfPeriod())});
    } else {
        key = findExisting(table, keyColumn, {keyColumn, number}, header.rows.last(),
                           {QStringLiteral("%1MF_ID in (%2)").arg(p).arg(conf.value(A("IMP_MF_ID")).toInt())});
        if (key == 0)
            key = findExisting(table, keyColumn, {keyColumn, number}, header.rows.last(),
                               {QStringLiteral("%1MF_ID in (%2)").arg(p, ownFirmsOfPeriod())});
    }
    if (key == 0 && !g_state.ambiguous.isEmpty()) throw VedError(g_state.ambiguous);
    const bool isNew = key == 0;
    const bool headerOk = isNew ? modes.addNew : (modes.updateFull || modes.updateMain);
    const bool detailOk = isNew ? modes.addNew : modes.updateFull;

    QVariantMap master, original;
    if (!isNew) {
        const QList<QVariantMap> found =
            rows(*write, QStringLiteral("select * from %1 where %2=:%2").arg(table, keyColumn), {{keyColumn, key}});
        if (!found.isEmpty()) master = original = found.first();
    }
    QList<QVariantMap> lines, linesBefore;
    if (goods && !isNew) {
        lines = linesBefore = rows(*write, QStringLiteral("SELECT TT.* FROM DOC_TOVAR TT  WHERE (TT.TT_DOC_ID=:TT_DOC_ID) AND "
                                                          "(TT_DOC_TABLE=:TT_DOC_TABLE)  ORDER BY TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID"),
                                   {{A("TT_DOC_ID"), key}, {A("TT_DOC_TABLE"), table}});
    }
    if (isNew) {
        fillValues(*g_state.targets);
        for (ImportRow& row : header.rows) fillDefaults(row, header.types, defaults);
        if (ownRates) {
            const QList<QVariantMap> mf = rows(*write, QStringLiteral("SELECT MF.* FROM MY_FIRM MF WHERE MF.M_KEY_ID=:K"),
                                               {{A("K"), conf.value(A("IMP_MF_ID"))}});
            if (!mf.isEmpty())
                for (ImportRow& row : header.rows)
                    for (const char* rate : {"VAT_VAL", "VAT_RATE", "NR_VAL"})
                        if (header.has(p + A(rate)) && row.value(p + A(rate)).isNull())
                            row[p + A(rate)] = mf.first().value(A("M_") + A(rate));
        }
        QList<std::pair<QString, QString>> own;
        if (table == QLatin1String("DOG")) {
            const ImportRow& cur = header.rows.last();
            double total = cur.value(A("D_TOTAL")).toDouble();
            if (total < 0.01) total = cur.value(A("D_SUM1")).toDouble() + cur.value(A("D_SUM2")).toDouble();
            own = {{A("D_ACTIVE"), A("-1")}, {A("D_IS_OFFER"), A("0")}, {A("D_IS_TEMPLATE"), A("0")},
                   {A("D_IS_DELETED"), A("0")}, {A("D_SVC_ALERT_ACTIVE"), A("-1")}, {A("D_IMPORTANCE"), A("100")},
                   {A("D_KURS"), A("1")}, {A("D_TOTAL"), QString::number(total, 'g', 15)}};
        } else if (table == QLatin1String("SCHET")) {
            own = {{A("S_ACTIVE"), A("-1")}, {A("S_IS_OFFER"), A("0")}, {A("S_IS_TEMPLATE"), A("0")},
                   {A("S_IS_DELETED"), A("0")}, {A("S_SVC_ALERT_ACTIVE"), A("-1")}, {A("S_KURS"), A("1")},
                   {A("S_IMPORTANCE"), A("100")}};
        } else if (table == QLatin1String("VYPISKA")) {
            own = {{A("V_ACTIVE"), A("-1")}, {A("V_IS_DELETED"), A("0")}, {A("V_KURS"), A("1")}};
        } else {
            own = {{A("PK_IS_DELETED"), A("0")}, {A("PK_ACTIVE"), A("-1")}, {A("PK_IS_TEMPLATE"), A("0")}};
        }
        for (ImportRow& row : header.rows) fillDefaults(row, header.types, own);
    }
    if (goods) matchGoods(*goods);
    for (const ImportRow& row : header.rows)
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it.value().isNull() || !columns.contains(it.key())) continue;
            if (it.key() == keyColumn && !importBlank(master.value(keyColumn))) continue;
            master[it.key()] = it.value();
        }
    if (goods) {
        const auto& lineColumns = columnsOf(A("DOC_TOVAR"));
        QList<QVariantMap> imported;
        for (const ImportRow& row : goods->rows) {
            QVariantMap line;
            for (auto it = row.begin(); it != row.end(); ++it)
                if (lineColumns.contains(it.key())) line.insert(it.key(), it.value());
            imported << line;
        }
        mergeRows(imported, lines, {A("TT_KEY_ID"), A("TT_SNAME"), A("TT_TOVAR_ID"), A("TT_CODE")}, A("TT_KEY_ID"));
    }
    if (!headerOk) return key;
    QStringList missing;
    QStringList required{number, p + A("MF_ID"), p + A("MF_ACC_ID"), p + A("F_ID")};
    for (const QString& c : required)
        if (master.value(c).isNull()) missing << c;
    if (!missing.isEmpty())
        throw VedError(QStringLiteral("Файл «%1», запис %2: запис таблиці %3 не має обов’язкових полів: %4")
                           .arg(g_state.fileName)
                           .arg(g_state.record)
                           .arg(table, missing.join(QStringLiteral(", "))));
    if (columns.contains(p + A("USERNAME"))) master[p + A("USERNAME")] = userName;
    if (columns.contains(p + A("CHNG_DDATE"))) master[p + A("CHNG_DDATE")] = QDateTime::currentDateTime();
    if (isNew) {
        key = nextKey(table + A("_KEY_GEN"));
        master[keyColumn] = key;
        store(table, keyColumn, 0, master, {});
    } else {
        store(table, keyColumn, key, master, original);
    }
    if (goods && detailOk) {
        for (QVariantMap& line : lines) {
            const int lineKey = line.value(A("TT_KEY_ID")).toInt();
            if (lineKey == 0) {
                line[A("TT_DOC_ID")] = key;
                line[A("TT_DOC_TABLE")] = table;
                line.remove(A("TT_KEY_ID"));
                store(A("DOC_TOVAR"), A("TT_KEY_ID"), 0, line, {});
            } else {
                QVariantMap before;
                for (const QVariantMap& b : linesBefore)
                    if (b.value(A("TT_KEY_ID")).toInt() == lineKey) before = b;
                store(A("DOC_TOVAR"), A("TT_KEY_ID"), lineKey, line, before);
            }
        }
    }
    journal(table, key, master.value(number).toString() + QStringLiteral(", ") + dateText(master.value(p + A("DDATE"))));
    return key;
}

int TImportDocService::Private::writeFirm(ImportTarget& firm, ImportTarget* contacts, ImportTarget* accounts)
{
    if (firm.rows.isEmpty()) return 0;
    // The names a firm is written by, made once.
    static const QStringList matched{A("F_KEY_ID"), A("F_LNAME"), A("F_B_CODE"), A("F_SNAME"), A("F_SAP_BP")};
    static const QStringList notDeleted{QStringLiteral("F_IS_DELETED in (0)")};
    static const QList<std::pair<QString, QString>> firmDefaults{
        {A("F_IS_DELETED"), A("0")}, {A("F_SNAME"), A("F_LNAME")}, {A("F_LNAME"), A("F_SNAME")}, {A("F_RNAME"), A("F_SNAME")}};
    static const QList<std::pair<QString, QString>> countryLookups = [] {
        QList<std::pair<QString, QString>> list;
        for (const auto& [from, to] : kCountryLookups) list.append({A(from), A(to)});
        return list;
    }();
    const auto& columns = columnsOf(QStringLiteral("FIRM"));
    g_state.ambiguous.clear();
    int key = findExisting(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), matched, firm.rows.last(), notDeleted);
    if (key == 0 && !g_state.ambiguous.isEmpty()) throw VedError(g_state.ambiguous);
    const bool isNew = key == 0;
    const bool headerOk = isNew ? modes.addNew : (modes.updateFull || modes.updateMain);
    const bool detailOk = isNew ? modes.addNew : modes.updateFull;
    QVariantMap master, original;
    QList<QVariantMap> fc, fcBefore, fb, fbBefore;
    if (!isNew) {
        const QList<QVariantMap> found = rows(*write, QStringLiteral("select * from FIRM where F_KEY_ID=:K"), {{A("K"), key}});
        if (!found.isEmpty()) master = original = found.first();
        fc = fcBefore = rows(*write, QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE FC_F_ID=:K ORDER BY FC_KEY_ID"),
                             {{A("K"), key}});
        fb = fbBefore = rows(*write, QStringLiteral("SELECT * FROM FIRM_BANK WHERE FB_F_ID=:K ORDER BY FB_KEY_ID"),
                             {{A("K"), key}});
    } else {
        fillValues(*g_state.targets);
    }
    for (const ImportRow& row : firm.rows)
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it.value().isNull() || !columns.contains(it.key())) continue;
            if (it.key() == QLatin1String("F_KEY_ID") && !importBlank(master.value(it.key()))) continue;
            master[it.key()] = it.value();
        }
    const auto detailRows = [&](ImportTarget* t, const QString& table) {
        QList<QVariantMap> out;
        if (!t) return out;
        const auto& cols = columnsOf(table);
        for (const ImportRow& row : t->rows) {
            QVariantMap r;
            for (auto it = row.begin(); it != row.end(); ++it)
                if (cols.contains(it.key()) && !it.value().isNull()) r.insert(it.key(), it.value());
            out << r;
        }
        return out;
    };
    mergeRows(detailRows(contacts, QStringLiteral("FIRM_CONTACT")), fc, {QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_CONTACT")},
              QStringLiteral("FC_KEY_ID"));
    mergeRows(detailRows(accounts, QStringLiteral("FIRM_BANK")), fb, {QStringLiteral("FB_KEY_ID"), QStringLiteral("FB_ACCOUNT")},
              QStringLiteral("FB_KEY_ID"));
    // Rows the file left blank are dropped before the defaults would make them look filled.
    fc.erase(std::remove_if(fc.begin(), fc.end(), rowBlank<QVariantMap>), fc.end());
    fb.erase(std::remove_if(fb.begin(), fb.end(), rowBlank<QVariantMap>), fb.end());
    fillOwnDefaults(master, columns, firmDefaults);
    for (QVariantMap& c : fc) fillDefaults(c, columnsOf(A("FIRM_CONTACT")), {{A("FC_LANG2"), A("0")}});
    // The country by any of its names or codes.
    for (const auto& [from, to] : countryLookups) {
        QVariant value;
        for (const ImportRow& row : firm.rows)
            if (QVariant v = row.value(from); !importBlank(v)) value = std::move(v);
        if (importBlank(value) && from == QLatin1String("F_ADDR_COUNTRY")) value = master.value(from);
        if (importBlank(value)) continue;
        const QList<QVariantMap> found =
            rows(*write, QStringLiteral("SELECT DICC_KEY_ID, DICC_COUNTRY_UKR FROM DIC_COUNTRY WHERE %1=:V").arg(to),
                 {{A("V"), value}});
        if (found.isEmpty() || found.first().value(A("DICC_KEY_ID")).toInt() == 0) continue;
        master[A("F_ADDR_COUNTRY_ID")] = found.first().value(A("DICC_KEY_ID"));
        master[A("F_ADDR_COUNTRY")] = found.first().value(A("DICC_COUNTRY_UKR"));
        break;
    }
    setMainRow(fc, QStringLiteral("FC_MAIN_CONTACT"));
    setMainRow(fb, QStringLiteral("FB_MAIN_BANK"));
    if (!headerOk) return key;
    if (master.value(QStringLiteral("F_SNAME")).isNull() && master.value(QStringLiteral("F_LNAME")).isNull())
        throw VedError(QStringLiteral("Файл «%1», запис %2: фірма не має назви (F_SNAME або F_LNAME)")
                           .arg(g_state.fileName)
                           .arg(g_state.record));
    master[QStringLiteral("F_USERNAME")] = userName;
    master[QStringLiteral("F_CHNG_DDATE")] = QDateTime::currentDateTime();
    if (isNew) {
        key = nextKey(QStringLiteral("FIRM_KEY_GEN"));
        master[QStringLiteral("F_KEY_ID")] = key;
        store(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), 0, master, {});
    } else {
        store(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), key, master, original);
    }
    if (detailOk) {
        const auto writeDetail = [&](QList<QVariantMap>& list, const QList<QVariantMap>& before, const QString& table,
                                     const QString& keyColumn, const QString& masterColumn) {
            for (QVariantMap& row : list) {
                const int rowKey = row.value(keyColumn).toInt();
                row[masterColumn] = key;
                if (rowKey == 0) {
                    row.remove(keyColumn);
                    store(table, keyColumn, 0, row, {});
                } else {
                    QVariantMap b;
                    for (const QVariantMap& r : before)
                        if (r.value(keyColumn).toInt() == rowKey) b = r;
                    store(table, keyColumn, rowKey, row, b);
                }
            }
        };
        writeDetail(fc, fcBefore, QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_F_ID"));
        writeDetail(fb, fbBefore, QStringLiteral("FIRM_BANK"), QStringLiteral("FB_KEY_ID"), QStringLiteral("FB_F_ID"));
    }
    journal(QStringLiteral("FIRM"), key, master.value(QStringLiteral("F_SNAME")).toString());
    return key;
}

void TImportDocService::Private::link(const QString& master, int masterKey, const QString& slave, int slaveKey)
{
    const QVariantMap params{{A("MT"), master}, {A("MI"), masterKey}, {A("ST"), slave}, {A("SI"), slaveKey}};
    if (!rows(*write, QStringLiteral("SELECT TS_KEY_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE=:MT AND TS_MASTER_ID=:MI AND "
                                     "TS_SLAVE_TABLE=:ST AND TS_SLAVE_ID=:SI"),
              params)
             .isEmpty())
        return;
    exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
                        "(:MT, :MI, :ST, :SI)"),
         params);
}

namespace {
bool hasFirmName(const ImportTarget& t)
{
    if (t.rows.isEmpty()) return false;
    return !importBlank(t.rows.last().value(QStringLiteral("F_SNAME"))) ||
           !importBlank(t.rows.last().value(QStringLiteral("F_LNAME")));
}
} // namespace

QString TImportDocService::Private::writeRecords(ImportTargets& targets)
{
    for (ImportTarget& t : targets) t.rows.erase(std::remove_if(t.rows.begin(), t.rows.end(), rowBlank<ImportRow>), t.rows.end());
    const QString& kind = modes.kind;
    // A record that holds values the profile's document cannot be written from.
    const auto has = [&](int n) { return n < targets.size() && !targets[n].rows.isEmpty(); };
    blankRecord = !has(0) && !has(1) && !has(2);
    const QString unwritable = [&]() -> QString {
        if (!has(0) && !has(1) && !has(2)) return {};   // a blank record: nothing to write, nothing lost
        if (kind == QLatin1String("FIRM") && !hasFirmName(targets[0]))
            return QStringLiteral("фірма не має назви (F_SNAME або F_LNAME)");
        if ((kind == QLatin1String("DOG") || kind == QLatin1String("SCHET")) && !has(0) && !has(1))
            return kind == QLatin1String("DOG") ? QStringLiteral("немає полів ні договору, ні проекту")
                                                : QStringLiteral("немає полів ні рахунку, ні проекту");
        if (kind == QLatin1String("VYPISKA") && !has(1) && !has(2))
            return QStringLiteral("виписка не має ні договору, ні рахунку (D_NUMBER, S_NUMBER)");
        return {};
    }();
    if (!unwritable.isEmpty()) {
        for (ImportTarget& t : targets) t.rows.clear();
        return unwritable;
    }
    const int ownFirm = modes.ownFirm;
    int ownAccount = 0;
    if (kind == QLatin1String("DOG") || kind == QLatin1String("SCHET")) {
        const QVariant acc = scalar(*write, QStringLiteral("SELECT MFB_KEY_ID FROM MY_FIRM_BANK WHERE MFB_MF_ID=:F AND "
                                                           "MFB_MAIN_BANK=-1"),
                                    {{A("F"), ownFirm}});
        if (acc.isNull())
            throw VedError(QStringLiteral("Власна фірма «%1» не має основного рахунку: документи не можуть бути записані")
                               .arg(scalar(*write, QStringLiteral("SELECT M_SNAME FROM MY_FIRM WHERE M_KEY_ID=:F"),
                                           {{A("F"), ownFirm}})
                                        .toString()));
        ownAccount = acc.toInt();
    }
    const auto s = [](int n) { return QString::number(n); };
    if (kind == QLatin1String("DOG") || kind == QLatin1String("SCHET")) {
        const QString p = prefixOf(kind);
        int projectFirm = 0, project = 0;
        if (!targets[1].rows.isEmpty()) {
            if (hasFirmName(targets[1])) projectFirm = writeFirm(targets[1], &targets[1], &targets[1]);
            project = writeDocument(A("PROEKT"), targets[1], nullptr,
                                    {{A("PK_F_ID"), s(projectFirm)}, {A("PK_MF_ID"), s(ownFirm)}, {A("PK_MF_ACC_ID"), s(ownAccount)}},
                                    false);
        }
        if (!targets[0].rows.isEmpty()) {
            int docFirm = 0;
            if (hasFirmName(targets[0])) docFirm = writeFirm(targets[0], &targets[0], &targets[0]);
            if (docFirm == 0 && projectFirm > 0) docFirm = projectFirm;
            const int doc = writeDocument(kind, targets[0], &targets[2],
                                          {{p + A("F_ID"), s(docFirm)}, {p + A("MF_ID"), s(ownFirm)}, {p + A("MF_ACC_ID"), s(ownAccount)}},
                                          true);
            if (project > 0 && doc > 0) link(A("PROEKT"), project, kind, doc);
        }
    } else if (kind == QLatin1String("FIRM")) {
        if (hasFirmName(targets[0])) writeFirm(targets[0], &targets[1], &targets[2]);
    } else if (kind == QLatin1String("VYPISKA")) {
        // The contract and the invoice of a statement: their headers only.
        const int dog = targets[1].rows.isEmpty() ? 0 : writeDocument(A("DOG"), targets[1], nullptr, {}, false);
        const int schet = targets[2].rows.isEmpty() ? 0 : writeDocument(A("SCHET"), targets[2], nullptr, {}, false);
        if ((dog > 0 || schet > 0) && !targets[0].rows.isEmpty()) {
            int firm = hasFirmName(targets[0]) ? writeFirm(targets[0], &targets[0], &targets[0]) : 0;
            const QString master = dog > 0 ? A("DOG") : A("SCHET");
            const QString mp = prefixOf(master);
            const int masterKey = dog > 0 ? dog : schet;
            const QVariantMap doc =
                rows(*write, QStringLiteral("SELECT * FROM %1 WHERE %2KEY_ID=:K").arg(master, mp), {{A("K"), masterKey}}).value(0);
            if (firm == 0) firm = doc.value(mp + A("F_ID")).toInt();
            const int statement = writeDocument(
                A("VYPISKA"), targets[0], nullptr,
                {{A("V_F_ID"), s(firm)}, {A("V_MF_ID"), s(doc.value(mp + A("MF_ID")).toInt())},
                 {A("V_MF_ACC_ID"), s(doc.value(mp + A("MF_ACC_ID")).toInt())}},
                true);
            if (statement > 0) link(master, masterKey, A("VYPISKA"), statement);
        }
    }
    for (ImportTarget& t : targets) t.rows.clear();
    return {};
}

// ---------------------------------------------------------------- run

namespace {

bool isDateLetter(QChar c)
{
    const QChar k = c.toLower();
    return k == u'd' || k == u'm' || k == u'y' || k == u'h' || k == u'n' || k == u's';
}

} // namespace

// The file-name mask of the moment: day, month and year letters (and hour, minute, second),
// "/" the date separator, quoted text as it stands. A word of letters is a date field only
// when every letter of it is a date letter ("dd", "ddmmyyyy", "YYMMDD"); any other word is a
// name and stays as typed, so the mask "FIRMS.DBF" is the file FIRMS.DBF, not FIR…BF.
QString ImportFileNameOfDay(const QString& mask, const QDateTime& now)
{
    QString out;
    for (int i = 0; i < mask.size();) {
        const QChar c = mask.at(i);
        if (c == u'"' || c == u'\'') {
            const int end = int(mask.indexOf(c, i + 1));
            out += mask.mid(i + 1, (end < 0 ? mask.size() : end) - i - 1);
            i = end < 0 ? int(mask.size()) : end + 1;
            continue;
        }
        if (!c.isLetter()) {
            out += c == u'/' ? QChar(u'.') : c;
            ++i;
            continue;
        }
        int wordEnd = i;
        bool date = true;
        for (; wordEnd < mask.size() && mask.at(wordEnd).isLetter(); ++wordEnd)
            if (!isDateLetter(mask.at(wordEnd))) date = false;
        if (!date) {
            out += mask.mid(i, wordEnd - i);
            i = wordEnd;
            continue;
        }
        while (i < wordEnd) {
            const QChar k = mask.at(i).toLower();
            int run = 1;
            while (i + run < wordEnd && mask.at(i + run).toLower() == k) ++run;
            if (k == u'd') out += run >= 2 ? now.toString(QStringLiteral("dd")) : QString::number(now.date().day());
            else if (k == u'm') out += run >= 2 ? now.toString(QStringLiteral("MM")) : QString::number(now.date().month());
            else if (k == u'y') out += run >= 3 ? now.toString(QStringLiteral("yyyy")) : now.toString(QStringLiteral("yy"));
            else if (k == u'h') out += now.toString(run >= 2 ? QStringLiteral("hh") : QStringLiteral("h"));
            else if (k == u'n') out += now.toString(run >= 2 ? QStringLiteral("mm") : QStringLiteral("m"));
            else out += now.toString(run >= 2 ? QStringLiteral("ss") : QStringLiteral("s"));
            i += run;
        }
    }
    return out.isEmpty() ? QStringLiteral("*") : out;
}

namespace {

struct Fetched {
    enum Kind { Folder, Ftp, Mail };
    QString path;    // in the working folder
    Kind kind = Folder;
    QString source;  // the file it was copied from, the remote name, or the message's unique id
    // A DBF table's memo file, which travels with it: its copy beside the table's (the
    // copy's name with ".dbt") and its source (file or remote name); empty without one.
    QString memoPath;
    QString memoSource;
    // The names the user knows the file and its memo file by (the folder's or the server's
    // name, the attachment's): the messages and the journal give these, never the copies'.
    QString name;
    QString memoName;
    // The letter a file of the mailbox came with, as the user finds it there ("лист «…» від …").
    QString letter;
    QString shownName() const { return name; }
};

// The name of an attachment as a file name: its last part; the copy's own name for a
// nameless one.
QString attachmentName(const QString& given, const QString& copy)
{
    const QString name = QFileInfo(QString(given).replace(u'\\', u'/')).fileName().trimmed();
    return name.isEmpty() ? QFileInfo(copy).fileName() : name;
}

bool isMemoName(const QString& name) { return QFileInfo(name).suffix().compare(QLatin1String("dbt"), Qt::CaseInsensitive) == 0; }

// The memo files of the tables among names (each claimed by one table).
QSet<QString> memoFilesOf(const QStringList& tables, const QStringList& names)
{
    QSet<QString> memos;
    for (const QString& t : tables) {
        const QString memo = MemoFileOf(t, names);
        if (!memo.isEmpty()) memos.insert(memo);
    }
    return memos;
}

// Copies the files of the profile's folder that match the mask as "file_" + n; a DBF
// profile's table takes its memo file along as "file_" + n + ".dbt".
void fetchFolder(const QVariantMap& conf, const QString& work, const QString& mask, bool dbf, QList<Fetched>& fetched)
{
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    const QDir dir(conf.value(A("IMP_R_PATH")).toString());
    QStringList names, matches;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        names << info.fileName();
        if (re.match(info.fileName()).hasMatch()) matches << info.fileName();
    }
    std::sort(matches.begin(), matches.end());
    // A memo file goes with its table, not as a file of its own.
    const QSet<QString> memos = dbf ? memoFilesOf(matches, names) : QSet<QString>();
    int n = 0;
    for (const QString& name : std::as_const(matches)) {
        if (memos.contains(name)) continue;
        const QString copy = work + QStringLiteral("file_") + QString::number(n++);
        const QString memo = dbf ? MemoFileOf(name, names) : QString();
        const QString memoCopy = memo.isEmpty() ? QString() : platform::dbf::DbfWriter::memoPath(copy);
        QFile::remove(copy);
        if (!QFile::copy(dir.absoluteFilePath(name), copy)) continue;
        if (!memo.isEmpty()) {
            QFile::remove(memoCopy);
            if (!QFile::copy(dir.absoluteFilePath(memo), memoCopy)) {
                QFile::remove(copy);
                continue;
            }
        }
        fetched << Fetched{copy, Fetched::Folder, dir.absoluteFilePath(name), memoCopy,
                           memo.isEmpty() ? QString() : dir.absoluteFilePath(memo), name, memo};
    }
}

net::FtpTarget ftpTargetOf(const QVariantMap& conf)
{
    const auto t = [&](const char* column) { return conf.value(A(column)).toString(); };
    net::FtpTarget target;
    target.host = t("IMP_R_FTP_ADDRESS");
    target.port = t("IMP_R_FTP_PORT");
    target.login = t("IMP_R_FTP_LOGIN");
    target.password = t("IMP_R_FTP_PASS");
    target.passive = t("IMP_R_FTP_PASSIVE").trimmed() == QLatin1String("-1");
    target.folder = t("IMP_R_FTP_DIR");
    target.firewallHost = t("IMP_R_FTP_FW_ADDRESS");
    target.firewallPort = t("IMP_R_FTP_FW_PORT");
    target.firewallLogin = t("IMP_R_FTP_FW_LOGIN");
    target.firewallPassword = t("IMP_R_FTP_FW_PASS");
    target.proxyType = t("IMP_R_FTP_PROXY_TYPE");
    target.proxyHost = t("IMP_R_FTP_PROXY_ADDRESS");
    target.proxyPort = t("IMP_R_FTP_PROXY_PORT");
    target.proxyLogin = t("IMP_R_FTP_PROXY_LOGIN");
    target.proxyPassword = t("IMP_R_FTP_PROXY_PASS");
    return target;
}

QString ftpServerName(const net::FtpTarget& target)
{
    return target.host.trimmed() + (target.port.trimmed().isEmpty() ? QString() : u':' + target.port.trimmed());
}

// Retrieves the names of the server folder that match the mask as "ftp_" + name. A name the
// working copy could not safely carry is left on the server and named in refused; a failed
// login, listing or transfer stops the run.
void fetchFtp(const QVariantMap& conf, const QString& work, const QString& mask, bool dbf, QList<Fetched>& fetched,
              QStringList& refused)
{
    const net::FtpTarget target = ftpTargetOf(conf);
    const QString server = ftpServerName(target);
    net::FtpSession ftp(target);
    QStringList names;
    if (!ftp.ListNames(names)) {
        if (ftp.FolderRefused()) {
            QString folder = target.folder;
            folder.replace(u'\'', QStringLiteral("''"));
            throw VedError(QStringLiteral("Сервер FTP %1: неможливо відкрити або створити каталог '%2' на сервері FTP: %3")
                               .arg(server, folder, ftp.Reason()));
        }
        throw VedError(QStringLiteral("Сервер FTP %1: не вдалося %2: %3")
                           .arg(server,
                                ftp.LoginRefused() ? QStringLiteral("увійти") : QStringLiteral("прочитати каталог"),
                                ftp.Reason()));
    }
    std::sort(names.begin(), names.end());
    QStringList matches;
    for (const QString& name : std::as_const(names))
        if (core::MatchWildcard(mask, name)) matches << name;
    const QSet<QString> memos = dbf ? memoFilesOf(matches, names) : QSet<QString>();
    for (const QString& name : std::as_const(matches)) {
        if (memos.contains(name)) continue;
        const QString copy = FtpWorkingCopy(work, name);
        if (copy.isEmpty()) {
            refused << FtpRefusedNameText(server, name);
            continue;
        }
        if (!ftp.Retrieve(name, copy)) {
            // The listing names the folders too: they are no files to import.
            if (ftp.IsFolder(name)) continue;
            throw VedError(QStringLiteral("Сервер FTP %1: файл «%2» не отримано: %3").arg(server, name, ftp.Reason()));
        }
        const QString memo = dbf ? MemoFileOf(name, names) : QString();
        const QString memoCopy = memo.isEmpty() ? QString() : platform::dbf::DbfWriter::memoPath(copy);
        if (!memo.isEmpty() && !ftp.Retrieve(memo, memoCopy))
            throw VedError(QStringLiteral("Сервер FTP %1: файл «%2» (текстові поля таблиці «%3») не отримано: %4")
                               .arg(server, memo, name, ftp.Reason()));
        fetched << Fetched{copy, Fetched::Ftp, name, memoCopy, memo, name, memo};
    }
}

struct MailBox {
    data::MemDataSet messages;
    data::MemDataSet files;
    platform::Pop3Fields fields;
    MailBox()
    {
        messages.setFieldDefs({{A("ACT_KEY_ID"), data::FieldKind::Integer},
                               {A("ACT_ACTION_SUBJECT"), data::FieldKind::Memo},
                               {A("ACT_ACTION_TEXT"), data::FieldKind::Memo},
                               {A("ACT_UID"), data::FieldKind::String, 100},
                               {A("ACT_FROM_ADDR"), data::FieldKind::String, 255}});
        messages.createDataSet();
        files.setFieldDefs({{A("TF_MASTER_UID"), data::FieldKind::String, 100},
                            {A("TF_FILENAME"), data::FieldKind::String, 255},
                            {A("TF_FILE"), data::FieldKind::Blob}});
        files.createDataSet();
        fields.subject = A("ACT_ACTION_SUBJECT");
        fields.text = A("ACT_ACTION_TEXT");
        fields.uid = A("ACT_UID");
        fields.fromAddress = A("ACT_FROM_ADDR");
        fields.attachmentName = A("TF_FILENAME");
        fields.attachmentData = A("TF_FILE");
    }
    // Reads the mailbox (with deletion, only the messages of the unique ids in onlyUids).
    QString receive(const QVariantMap& conf, bool remove, const QSet<QString>* onlyUids,
                    QList<platform::Pop3Unreadable>* unreadable = nullptr)
    {
        platform::Pop3Hooks hooks;
        // Each attachment keeps the unique id of its message.
        hooks.onBeforeAttachmentPost = [this](platform::TEmailPop3* pop) {
            files.setValue(A("TF_MASTER_UID"), pop->UniqueId());
        };
        if (onlyUids)
            hooks.onAcceptMessage = [onlyUids](int, int, const QString& uid, int) { return onlyUids->contains(uid); };
        const auto t = [&](const char* column) { return conf.value(A(column)).toString(); };
        return platform::RunPop3Receive(0, remove, &messages, &files, t("IMP_R_EMAIL_POP3_SERVER"),
                                        t("IMP_R_EMAIL_POP3_PORT"), t("IMP_R_EMAIL_POP3_LOGIN"),
                                        t("IMP_R_EMAIL_POP3_PASS"), fields, nullptr, hooks, unreadable);
    }
};

// Saves the attachments of the messages that pass the subject and text filters as "email_" + n;
// a DBF profile's table attached with its memo file takes it along as "email_" + n + ".dbt".
void fetchMail(const QVariantMap& conf, const QString& work, bool dbf, QList<Fetched>& fetched, QStringList& refused)
{
    MailBox box;
    QList<platform::Pop3Unreadable> unreadable;
    const QString failure = box.receive(conf, false, nullptr, &unreadable);
    if (!failure.isEmpty()) throw VedError(failure);
    const QString subject = conf.value(A("IMP_R_EMAIL_SUBJECT")).toString().toLower();
    const QString text = conf.value(A("IMP_R_EMAIL_BODY")).toString().toLower();
    // A damaged letter is named, not taken for an empty mailbox; the others are imported.
    // One whose subject shows it is not the profile's is left alone.
    for (const platform::Pop3Unreadable& u : std::as_const(unreadable)) {
        if (!subject.isEmpty() && !u.subject.isEmpty() && !u.subject.toLower().contains(subject)) continue;
        refused << QStringLiteral("Поштова скринька %1 на сервері %2: %3. Лист не імпортовано, він залишається у "
                                  "скриньці.")
                       .arg(conf.value(A("IMP_R_EMAIL_POP3_LOGIN")).toString().trimmed(),
                            conf.value(A("IMP_R_EMAIL_POP3_SERVER")).toString().trimmed(), u.Text());
    }
    QStringList passed;
    QHash<QString, QString> letters;
    for (box.messages.first(); !box.messages.eof(); box.messages.next()) {
        if (!subject.isEmpty() && !box.messages.asString(A("ACT_ACTION_SUBJECT")).toLower().contains(subject)) continue;
        if (!text.isEmpty() && !box.messages.asString(A("ACT_ACTION_TEXT")).toLower().contains(text)) continue;
        const QString uid = box.messages.asString(A("ACT_UID"));
        passed << uid;
        const QString letterSubject = box.messages.asString(A("ACT_ACTION_SUBJECT")).simplified();
        const QString from = box.messages.asString(A("ACT_FROM_ADDR")).trimmed();
        letters.insert(uid, QStringLiteral("лист") +
                                (letterSubject.isEmpty() ? QString() : QStringLiteral(" «") + letterSubject + u'»') +
                                (from.isEmpty() ? QString() : QStringLiteral(" від ") + from) + QStringLiteral(" (") +
                                uid + u')');
    }
    const auto save = [](const QString& path, const QByteArray& bytes) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) < 0)
            throw VedError(QStringLiteral("Вкладення листа не збережено у файл %1: %2").arg(path, out.errorString()));
    };
    int n = 0;
    for (const QString& uid : passed) {
        QStringList names;
        QList<QByteArray> contents;
        for (box.files.first(); !box.files.eof(); box.files.next()) {
            if (box.files.asString(A("TF_MASTER_UID")) != uid) continue;
            names << box.files.asString(A("TF_FILENAME"));
            contents << box.files.value(A("TF_FILE")).toByteArray();
        }
        const QSet<QString> memos = dbf ? memoFilesOf(names, names) : QSet<QString>();
        for (int i = 0; i < names.size(); ++i) {
            if (memos.contains(names[i])) continue;
            const QString copy = work + QStringLiteral("email_") + QString::number(n++);
            save(copy, contents[i]);
            const QString memo = dbf ? MemoFileOf(names[i], names) : QString();
            QString memoCopy;
            if (!memo.isEmpty()) {
                memoCopy = platform::dbf::DbfWriter::memoPath(copy);
                save(memoCopy, contents[int(names.indexOf(memo))]);
            }
            fetched << Fetched{copy, Fetched::Mail, uid, memoCopy, memo, attachmentName(names[i], copy),
                               memo.isEmpty() ? QString() : attachmentName(memo, memoCopy), letters.value(uid)};
        }
    }
}

// Removes the sources of the committed files: the folder's files, the server's files, and
// the messages every attachment of which was imported (by their unique ids from the fetch, so
// that mail the filters left out, or that came later, stays). What could not be removed is told.
QStringList cleanUpSources(const QVariantMap& conf, const QList<Fetched>& committed, const QList<Fetched>& fetched)
{
    QStringList failures;
    const auto on = [&](const char* column) { return conf.value(A(column)).toInt() == -1; };
    QStringList ftpNames;
    QSet<QString> uids;
    for (const Fetched& f : committed) {
        if (f.kind == Fetched::Folder && on("IMP_R_READ_FILE")) {
            for (const QString& source : {f.source, f.memoSource})
                if (!source.isEmpty() && QFileInfo(source).isFile() && !QFile::remove(source))
                    failures << QStringLiteral("Файл %1 імпортовано, але не стерто").arg(source);
        } else if (f.kind == Fetched::Ftp && on("IMP_R_READ_FTP")) {
            ftpNames << f.source;
            if (!f.memoSource.isEmpty()) ftpNames << f.memoSource;
        } else if (f.kind == Fetched::Mail && on("IMP_R_READ_EMAIL")) {
            uids.insert(f.source);
        }
    }
    for (const Fetched& f : fetched) {
        if (f.kind != Fetched::Mail || !uids.contains(f.source)) continue;
        bool done = false;
        for (const Fetched& c : committed)
            if (c.path == f.path) done = true;
        if (!done) uids.remove(f.source);
    }
    if (!ftpNames.isEmpty()) {
        const net::FtpTarget target = ftpTargetOf(conf);
        net::FtpSession ftp(target);
        for (const QString& name : ftpNames)
            if (!ftp.Delete(name))
                failures << QStringLiteral("Сервер FTP %1: файл «%2» імпортовано, але не стерто: %3")
                                .arg(ftpServerName(target), name, ftp.Reason());
    }
    if (!uids.isEmpty()) {
        MailBox box;
        const QString failure = box.receive(conf, true, &uids);
        if (!failure.isEmpty()) failures << QStringLiteral("Імпортовані листи не стерто: ") + failure;
    }
    return failures;
}

// Where a run that found no file looked, and for which name.
QString notFoundText(const QVariantMap& conf, const QString& name)
{
    const auto t = [&](const char* column) { return conf.value(A(column)).toString().trimmed(); };
    const auto on = [&](const char* column) { return conf.value(A(column)).toInt() == -1; };
    QStringList where;
    if (on("IMP_R_READ_FILE"))
        where << QStringLiteral("у каталозі «%1» немає файлу «%2»").arg(conf.value(A("IMP_R_PATH")).toString(), name);
    if (on("IMP_R_READ_FTP")) {
        const QString folder = t("IMP_R_FTP_DIR");
        where << QStringLiteral("на сервері FTP %1%2 немає файлу «%3»")
                     .arg(ftpServerName(ftpTargetOf(conf)),
                          folder.isEmpty() ? QString() : QStringLiteral(" у каталозі «%1»").arg(folder), name);
    }
    if (on("IMP_R_READ_EMAIL"))
        where << QStringLiteral("у поштовій скриньці %1 на сервері %2 немає листа з вкладенням")
                     .arg(t("IMP_R_EMAIL_POP3_LOGIN"), t("IMP_R_EMAIL_POP3_SERVER"));
    if (where.isEmpty()) where << QStringLiteral("у профілі не вибрано жодного джерела файлу");
    return QStringLiteral("Файл для імпорту не знайдено: ") + where.join(QStringLiteral("; ")) + u'.';
}

// The records that were not written, the first twenty by number and reason.
QString unwrittenText(const QStringList& unwritten)
{
    QString text = unwritten.mid(0, 20).join(QStringLiteral("; "));
    if (unwritten.size() > 20) text += QStringLiteral("; і ще %1").arg(unwritten.size() - 20);
    return text;
}

} // namespace

QString RecordRefusal(const QString& fileName, int record, const QString& reason)
{
    // A mistake of the profile is told as the profile's, in its own words.
    if (reason.startsWith(kConfigError)) return reason;
    QString text = reason;
    if (!text.startsWith(QStringLiteral("Файл «"))) text = QStringLiteral("Файл «%1», запис %2: ").arg(fileName).arg(record) + text;
    return withFileKept(text);
}

QString RefusedJournalNote(const QString& reason)
{
    constexpr int kNoteLength = 2000;   // TBL_FILES.TF_NOTES
    QString note = kJournalRefusedNote + QStringLiteral(": ") + reason.simplified();
    // The database keeps its notes in CP1251: a sign of a value read in another page shows as "?".
    for (QChar& c : note)
        if (c.unicode() >= 0x80 && !platform::FirstUnencodable(QString(c), platform::CodePage::Ansi).isEmpty()) c = u'?';
    return note.size() <= kNoteLength ? note : note.left(kNoteLength - 1) + QChar(0x2026);
}

QString MemoFileOf(const QString& tableName, const QStringList& names)
{
    if (isMemoName(tableName)) return {};
    // DOS programs wrote WIN4.DBF beside WIN4.DBT: the names are compared without regard to case.
    const QString base = QFileInfo(tableName).completeBaseName();
    for (const QString& name : names)
        if (name != tableName && isMemoName(name) && QFileInfo(name).completeBaseName().compare(base, Qt::CaseInsensitive) == 0)
            return name;
    return {};
}

QString FtpWorkingCopy(const QString& workFolder, const QString& remoteName)
{
    if (remoteName.isEmpty() || remoteName.contains(u'/') || remoteName.contains(u'\\') ||
        remoteName.contains(QStringLiteral("..")) || !remoteName.isValidUtf16())
        return {};
    for (const QChar c : remoteName)
        if (c.category() == QChar::Other_Control) return {};
    const QString fileName = QStringLiteral("ftp_") + remoteName;
    // A name the file system cannot hold is refused rather than cut.
    if (fileName.toUtf8().size() > 255) return {};
    QString folder = workFolder;
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder + fileName;
}

QString FtpRefusedNameText(const QString& server, const QString& remoteName)
{
    // The name shown as it stands, its control characters by their names and a long one cut.
    const QString shown = shownText(remoteName, 200);
    return QStringLiteral("Сервер FTP %1: файл «%2» не отримано: така назва не може бути назвою файлу").arg(server, shown);
}

bool TImportDocService::Import(int profileId)
{
    ErrorMessage.clear();
    WarningMessage.clear();
    NotFoundMessage.clear();
    d->profileId = profileId;
    const QVariant found = d->scalar(*d->read, QStringLiteral("SELECT IMP_KEY_ID FROM IMP_CONF WHERE IMP_KEY_ID=:K"),
                                     {{A("K"), profileId}});
    if (found.isNull() || found.toString() != QString::number(profileId)) {
        ErrorMessage += QStringLiteral("Невідомий профіль імпорту! Виберіть профіль імпорту зі списку\r\n");
        throw AbortError();
    }
    if (UserName.isEmpty()) UserName = QStringLiteral("автоімпорт");
    d->userName = UserName;
    d->writeRefusal = WriteRefusal;
    d->readRefusal = ReadRefusal;
    // The profile by its key alone: the period and document conditions of the list's query
    // would bring in other profiles whose period equals this key.
    d->conf = d->rows(*d->read,
                      QStringLiteral("SELECT IC.*, MF.*, PD.* FROM IMP_CONF IC  LEFT JOIN MY_FIRM MF ON "
                                     "(MF.M_KEY_ID=IC.IMP_MF_ID)  LEFT JOIN PERIOD PD ON (PD.PD_KEY_ID=IC.IMP_PERIOD_ID)  "
                                     "WHERE IMP_KEY_ID=:IMP_KEY_ID"),
                      {{A("IMP_KEY_ID"), profileId}})
                  .value(0);
    d->readModes();
    d->text = d->rows(*d->read, QStringLiteral("SELECT ET.* FROM IMP_TEXT ET  WHERE IMPT_MASTER_ID=:M ORDER BY IMPT_INDEX"),
                      {{A("M"), profileId}});
    d->dbf = d->rows(*d->read, QStringLiteral("SELECT ED.* FROM IMP_DBF ED  WHERE IMPD_MASTER_ID=:M ORDER BY IMPD_INDEX"),
                     {{A("M"), profileId}});
    d->values = d->rows(*d->read, QStringLiteral("SELECT EV.* FROM IMP_VALUE EV  WHERE IMPV_MASTER_ID=:M ORDER BY IMPV_KEY_ID"),
                        {{A("M"), profileId}});
    QList<Fetched> committed;
    QList<Fetched> fetchedAll;
    const QString work = WorkFolder.isEmpty() ? core::GetSpecialFolder(core::sfProgramTemp) + QStringLiteral("import/")
                                              : QDir(WorkFolder).absolutePath() + u'/';
    // A refused file, or a run refused before any file was fetched, is journaled as refused
    // with its reason (the file itself kept with the entry), outside the rolled back writes.
    const auto journalRefused = [&](const QString& name, const QByteArray* bytes, const QString& reason) {
        db::Transaction& tr = *d->write;
        try {
            if (tr.inTransaction()) tr.rollback();
            tr.start();
            d->journalFile(name, bytes, RefusedJournalNote(reason));
            tr.commit();
        } catch (const VedError& e) {
            if (tr.inTransaction()) tr.rollback();
            ErrorMessage += QStringLiteral("Відмову не записано до журналу імпорту: ") + e.text() + QStringLiteral("\r\n");
        }
    };
    const auto refuseRun = [&](const QString& reason) {
        journalRefused(ImportFileNameOfDay(d->confText("IMP_R_FILENAME"), QDateTime::currentDateTime()).left(500), nullptr,
                       reason);
        throw VedError(reason);
    };
    try {
        const QString kind = d->confText("IMP_MASTER_DOC");
        if (kind != QLatin1String("DOG") && kind != QLatin1String("SCHET") && kind != QLatin1String("FIRM") &&
            kind != QLatin1String("VYPISKA"))
            refuseRun(QStringLiteral("Імпорт записів виду «%1» у цій версії програми не виконується: файли не "
                                     "імпортовано і не видалено")
                          .arg(kind));
        // A value the database would replace by its own, or one sent to a column the list
        // only shows from a joined table, is lost without a word: the profile is to be
        // mended before any file is touched.
        // Described once for the run: every file starts from a copy.
        ImportTargets described;
        BuildSources(kind, described);
        if (const QString unfillable = d->unfillableFields(described); !unfillable.isEmpty()) refuseRun(unfillable);
        // The working folder may hold what is not the import's: the run's copies go into a
        // folder of its own made inside it, removed with them when the run ends.
        if (!QDir().mkpath(work))
            throw VedError(QStringLiteral("Не вдалося створити робочий каталог імпорту ") + QDir::toNativeSeparators(work));
        QTemporaryDir own(work + QStringLiteral("import-XXXXXX"));
        if (!own.isValid())
            throw VedError(QStringLiteral("Не вдалося створити тимчасовий каталог імпорту в ") +
                           QDir::toNativeSeparators(work) + QStringLiteral(": ") + own.errorString());
        const QString copies = own.path() + u'/';
        const QString mask = ImportFileNameOfDay(d->confText("IMP_R_FILENAME"), QDateTime::currentDateTime());
        const bool dbf = d->conf.value(A("IMP_TYPE")).toInt() != 0;
        QList<Fetched> files;
        QStringList refused;
        if (d->flag("IMP_R_READ_FILE")) fetchFolder(d->conf, copies, mask, dbf, files);
        if (d->flag("IMP_R_READ_FTP")) fetchFtp(d->conf, copies, mask, dbf, files, refused);
        if (d->flag("IMP_R_READ_EMAIL")) fetchMail(d->conf, copies, dbf, files, refused);
        // Names left on the server are told, and the run does not count as clean.
        for (const QString& text : refused) ErrorMessage += text + QStringLiteral("\r\n");
        std::sort(files.begin(), files.end(), [](const Fetched& a, const Fetched& b) {
            return QFileInfo(a.path).fileName().compare(QFileInfo(b.path).fileName(), Qt::CaseInsensitive) < 0;
        });
        fetchedAll = files;
        // A run that finds nothing is no success: it says where it looked for which name,
        // and its journal entry names the file that was not there.
        if (files.isEmpty() && ErrorMessage.isEmpty()) {
            NotFoundMessage = notFoundText(d->conf, mask);
            db::Transaction& tr = *d->write;
            if (!tr.inTransaction()) tr.start();
            d->journalFile(mask.left(500), nullptr, kJournalNotFoundNote);
            tr.commit();
        }
        // The shared progress bar of the main window counts the files (none without one).
        core::ProgressStart(int(files.size()));
        // A letter one of whose files was refused: its other files are not imported either,
        // and it stays in the mailbox; the other letters go on.
        QSet<QString> refusedLetters;
        for (const Fetched& file : files) {
            if (file.kind == Fetched::Mail && refusedLetters.contains(file.source)) {
                core::ProgressStep();
                continue;
            }
            ImportTargets targets = described;
            g_state = WriterState{&targets, &ErrorMessage, file.shownName(), 0, {}};
            const auto readAll = [&](const QString& path, const QString& name) {
                QFile in(path);
                if (!in.open(QIODevice::ReadOnly))
                    throw VedError(QStringLiteral("Не вдалося прочитати файл імпорту ") + name);
                return in.readAll();
            };
            const QByteArray bytes = readAll(file.path, file.name);
            const QByteArray memoBytes = file.memoPath.isEmpty() ? QByteArray() : readAll(file.memoPath, file.memoName);
            db::Transaction& tr = *d->write;
            if (!tr.inTransaction()) tr.start();
            try {
                d->journalFile(file.name, &bytes, QString());
                // The memo file is kept with its table under the same entry, told apart by its note.
                if (!file.memoPath.isEmpty())
                    d->exec(QStringLiteral("INSERT INTO TBL_FILES (TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILESIZE, "
                                           "TF_NOTES, TF_FILE) VALUES (:TF_MASTER_TABLE, :TF_MASTER_ID, :TF_FILENAME, "
                                           ":TF_FILESIZE, :TF_NOTES, :TF_FILE)"),
                            {{A("TF_MASTER_TABLE"), A("IE_LOG_FILE")}, {A("TF_MASTER_ID"), d->logFileId},
                             {A("TF_FILENAME"), file.memoName},
                             {A("TF_FILESIZE"), int(memoBytes.size() / 1024)}, {A("TF_NOTES"), kJournalMemoNote},
                             {A("TF_FILE"), memoBytes}});
                // Every record is counted; one the document cannot be written from is named.
                d->journaled = 0;
                int records = 0;
                int blank = 0;
                QStringList unwritten;
                const auto onRecord = [&](int record) {
                    g_state.record = record;
                    ++records;
                    QString why;
                    try {
                        why = d->writeRecords(targets);
                    } catch (const AbortError&) {
                        throw;
                    } catch (const VedError& e) {
                        throw VedError(RecordRefusal(file.shownName(), record, e.text()));
                    }
                    if (d->blankRecord) ++blank;
                    if (!why.isEmpty()) unwritten << QStringLiteral("запис %1 — %2").arg(record).arg(why);
                };
                if (d->conf.value(A("IMP_TYPE")).toInt() != 0) {
                    ReadDbfFile(file.path, d->conf, d->dbf, targets, onRecord, file.shownName());
                } else {
                    ReadText(JoinLines(FileText(bytes, d->conf, file.shownName())), d->conf, d->text, targets, onRecord,
                             file.shownName());
                }
                // A file that yields no record imports nothing: it is no import.
                if (records == 0)
                    throw VedError(QStringLiteral("Файл «%1» не містить жодного запису: %2. Файл не імпортовано і не "
                                                  "видалено.")
                                       .arg(file.shownName(),
                                            d->conf.value(A("IMP_TYPE")).toInt() != 0
                                                ? QStringLiteral("таблиця DBF не має записів")
                                                : bytes.isEmpty() ? QStringLiteral("файл порожній")
                                                                  : QStringLiteral("у файлі лише порожні рядки")));
                // Records that gave no field of the document a value (a DBF profile whose
                // columns were never listed) import nothing: that is no import, and the
                // user's file must not be removed as if it were.
                if (records > 0 && blank == records)
                    throw VedError(QStringLiteral("Файл «%1» не імпортовано: жоден із записів файлу (%2) не дав значення "
                                                  "жодному полю документа. Перевірте стовпчики профілю на сторінці «%3».")
                                       .arg(file.shownName())
                                       .arg(records)
                                       .arg(d->conf.value(A("IMP_TYPE")).toInt() != 0 ? QStringLiteral("DBF файл")
                                                                                       : QStringLiteral("Текстовий файл")));
                if (!unwritten.isEmpty()) {
                    const QString listed = unwrittenText(unwritten);
                    // A file of which nothing could be written is no import: it stays for a
                    // better profile, and leaves no empty journal entry.
                    if (d->journaled == 0)
                        throw VedError(QStringLiteral("Файл «%1» не імпортовано: жоден із записів файлу (%2) не записано: %3.")
                                           .arg(file.shownName())
                                           .arg(records)
                                           .arg(listed));
                    ErrorMessage += QStringLiteral("Файл «%1»: не записано %2 із %3 записів: %4.\r\n")
                                        .arg(file.shownName())
                                        .arg(unwritten.size())
                                        .arg(records)
                                        .arg(listed);
                }
                tr.commit();
            } catch (const AbortError&) {
                if (tr.inTransaction()) tr.rollback();
                journalRefused(file.name, &bytes, ErrorMessage);
                throw;
            } catch (const VedError& e) {
                if (tr.inTransaction()) tr.rollback();
                journalRefused(file.name, &bytes, e.text());
                // What the letter brought is refused with it; the database's own failures and
                // the program's stop the run as before.
                if (file.kind != Fetched::Mail || dynamic_cast<const db::DbError*>(&e) ||
                    dynamic_cast<const ProgramError*>(&e))
                    throw;
                refusedLetters.insert(file.source);
                ErrorMessage += QStringLiteral("Поштова скринька %1 на сервері %2, %3: %4 Лист не імпортовано, він "
                                               "залишається у скриньці.\r\n")
                                    .arg(d->confText("IMP_R_EMAIL_POP3_LOGIN").trimmed(),
                                         d->confText("IMP_R_EMAIL_POP3_SERVER").trimmed(), file.letter, e.text());
                core::ProgressStep();
                continue;
            } catch (...) {
                if (tr.inTransaction()) tr.rollback();
                throw;
            }
            committed << file;
            core::ProgressStep();
        }
    } catch (const AbortError&) {
        ErrorMessage += QStringLiteral("Операція перервана\r\n");
    } catch (const VedError& e) {
        ErrorMessage += e.text() + QStringLiteral("\r\n");
    } catch (const std::exception& e) {
        ErrorMessage += QString::fromUtf8(e.what()) + QStringLiteral("\r\n");
    }
    core::ProgressStop();
    // The status line says what the run's message says: a run that found no file or failed
    // did not import.
    core::ShowStartupStatus(!ErrorMessage.isEmpty()
                                ? (committed.isEmpty() ? QStringLiteral("Імпорт не виконано.")
                                                       : QStringLiteral("Імпорт виконано з помилками."))
                                : !NotFoundMessage.isEmpty() ? QStringLiteral("Імпорт не виконано: файл не знайдено.")
                                                             : QStringLiteral("Імпорт завершено."));
    if (d->write->inTransaction()) d->write->rollback();
    d->forgetStatements();
    g_state = WriterState{};
    // The sources of the files that were committed go, so the next run does not import
    // them again; a failed file and those after it stay.
    // A source left in place does not undo the import: it is a warning, not a failure.
    for (const QString& text : cleanUpSources(d->conf, committed, fetchedAll))
        WarningMessage += text + QStringLiteral("\r\n");
    return ErrorMessage.isEmpty();
}

void TImportDocService::ReadDbfFile(const QString& path, const QVariantMap& conf, const QList<QVariantMap>& layoutRows,
                                    ImportTargets& targets, const std::function<void(int)>& onRecord,
                                    const QString& shownName)
{
    const ImportFormat format = ImportFormat::FromConf(conf);
    // A table read in the page its header names; one that names none (DOS programs leave
    // the byte 0) in the profile's.
    const QString fileName = shownName.isEmpty() ? QFileInfo(path).fileName() : shownName;
    const platform::CodePage otherPage = format.dos ? platform::CodePage::Ansi : platform::CodePage::Oem;
    // The first text of the table whose letters are another page's than the one it is read
    // in: refused by its record and column.
    const auto refuseForeign = [&](const platform::dbf::DbfTable& t, platform::CodePage readIn, bool failing) {
        // The texts of the table as its bytes, cell by cell, each with its column.
        QList<QByteArray> cells;
        QList<int> columns;
        QList<std::pair<int, int>> places;
        QList<int> records;   // the record of each cell: the DOS pages are counted by records
        for (int rec = 0; rec < t.records.size(); ++rec)
            for (int f = 0; f < t.fields.size(); ++f) {
                if (t.fields.at(f).type != 'C' && t.fields.at(f).type != 'M') continue;
                try {
                    cells << platform::EncodeText(t.records.at(rec).value(f).toString(), t.page);
                } catch (const VedError&) {
                    continue;
                }
                columns << f;
                places << std::pair{rec, f};
                records << rec;
            }
        // The table is judged whole, then column by column, then cell by cell, as a text file
        // is judged whole and then line by line.
        const platform::ForeignText foreign = platform::FindForeignText(
            QList<QByteArrayView>(cells.cbegin(), cells.cend()), readIn, columns, platform::CodePage::Oem, records);
        int found = foreign.piece - 1;
        QString page = foreign.page;
        // Read in the other page because the profile's could not: at the latest, the first text
        // the profile's page lacks bytes for.
        for (qsizetype i = 0; failing && found < 0 && i < cells.size(); ++i) {
            try {
                platform::DecodeText(cells.at(i), readIn);
            } catch (const VedError&) {
                found = int(i);
                page = QLatin1String(platform::CodePageName(t.page));
            }
        }
        const auto placeAt = [&](int i) {
            return QStringLiteral("Файл «%1», запис %2, стовпчик %3")
                .arg(fileName)
                .arg(places.at(i).first + 1)
                .arg(t.fields.at(places.at(i).second).name);
        };
        if (found < 0 && foreign.dictionariesNeeded && !failing)
            throw VedError(untoldDosRefusal(placeAt(foreign.untold - 1), cells.at(foreign.untold - 1)));
        if (found < 0 && foreign.undecided > 0 && !failing)
            throw VedError(undecidedDosRefusal(placeAt(foreign.undecided - 1), cells.at(foreign.undecided - 1), false));
        if (found < 0 && !foreign.doubtful.isEmpty() && !failing)
            throw VedError(undecidedDosRefusal(placeAt(foreign.doubtful.first()), cells.at(foreign.doubtful.first()), true));
        if (found < 0) return;
        if (page == QLatin1String("UTF-8"))
            if (const int at = firstNotUtf8(QList<QByteArrayView>(cells.cbegin(), cells.cend())); at >= 0) {
                const QList<QByteArrayView> pieces(cells.cbegin(), cells.cend());
                const QString piecePage = pageOfPiece(pieces.at(at), readIn);
                throw VedError(mixedUtf8Refusal(QStringLiteral("Файл «%1»").arg(fileName),
                                                QStringLiteral("запис %1, стовпчик %2")
                                                    .arg(places.at(at).first + 1)
                                                    .arg(t.fields.at(places.at(at).second).name),
                                                format, mixedPages(pieces, {at}, piecePage, readIn).text, piecePage));
            }
        const QString where = placeAt(found);
        // The header names DOS Cyrillic for both DOS pages: one of them against the other is a
        // table that mixes them.
        platform::CodePage named = t.page;
        const bool dosMixed = page != QLatin1String("UTF-8") && platform::IsDosPage(pageNamed(page)) &&
                              platform::IsDosPage(t.page);
        if (t.pageMarked && !failing && !dosMixed && platform::dbf::PageOfLanguageDriver(t.languageDriver, named))
            throw VedError(QStringLiteral("%1: текст записано в кодуванні %2, а заголовок таблиці називає "
                                          "кодування %3: його літери прочиталися б іншими літерами. Файл не "
                                          "імпортовано і не видалено. Збережіть таблицю в кодуванні %2 заново "
                                          "і запустіть імпорт знову.")
                               .arg(where, page, QLatin1String(platform::CodePageName(named))));
        const QList<QByteArrayView> pieces(cells.cbegin(), cells.cend());
        // A text or a column of another page in a table of one: no choice of the profile reads
        // both, nor does a table of one page whose other page is the profile's.
        if (!failing && foreign.piece > 0 && (dosMixed || !t.pageMarked)) {
            platform::ForeignText verdict = foreign;
            platform::CodePage judgedIn = readIn;
            if (verdict.pieces.size() == cells.size() && page != QLatin1String("UTF-8") && !t.pageMarked &&
                platform::IsDosPage(pageNamed(page)) != format.dos) {
                judgedIn = format.dos ? platform::CodePage::Ansi : platform::CodePage::Oem;
                verdict = platform::FindForeignText(pieces, judgedIn, columns, platform::CodePage::Oem, records);
            }
            if (verdict.even)
                throw VedError(evenDosRefusal(pieces, verdict, format, placeAt, [&](int i) {
                    return QStringLiteral("запис %1, стовпчик %2")
                        .arg(places.at(i).first + 1)
                        .arg(t.fields.at(places.at(i).second).name);
                }));
            if (verdict.piece > 0 && verdict.pieces.size() < cells.size())
                throw VedError(mixedRefusal(pieces, verdict.pieces, verdict.piece - 1, verdict.page, verdict.readIn, judgedIn,
                                            format, placeAt, records));
        }
        throw VedError(foreignTextRefusal(where, page, format,
                                          textInPage(pieces, foreign.piece > 0 ? foreign.pieces : QList<int>{found}, page)));
    };
    platform::dbf::DbfTable table;
    try {
        table = platform::dbf::ReadDbf(path, format.Page(), shownName, platform::dbf::Utf8Texts::AsUtf8);
    } catch (const VedError& e) {
        // A table without its page whose bytes the profile's page lacks may be of the other page.
        platform::dbf::DbfTable other;
        bool read = false;
        try {
            other = platform::dbf::ReadDbf(path, otherPage, shownName, platform::dbf::Utf8Texts::AsUtf8);
            read = !other.pageMarked && !other.utf8;
        } catch (const VedError&) {
        }
        if (read) refuseForeign(other, format.Page(), true);
        throw VedError(withFileKept(e.text()));
    }
    struct Column {
        int field = -1;
        int source = 0;
        int rowTable = -1;
        QString column;
        QString name;
        QString shown;   // the column as the profile's layout shows it
    };
    if (table.utf8) {
        QString texts;
        for (const QVariantList& record : std::as_const(table.records))
            for (int f = 0; f < table.fields.size(); ++f)
                if (table.fields.at(f).type == 'C' || table.fields.at(f).type == 'M') texts += record.value(f).toString() + u'\n';
        throw VedError(utf8FileRefusal(fileName, format, texts));
    }
    refuseForeign(table, table.page, false);
    QList<Column> layout;
    for (const QVariantMap& r : layoutRows) {
        Column c;
        c.name = r.value(A("IMPD_NAME")).toString().trimmed();
        for (int i = 0; i < table.fields.size(); ++i)
            if (table.fields.at(i).name.compare(c.name, Qt::CaseInsensitive) == 0) c.field = i;
        if (c.field < 0)
            throw VedError(QStringLiteral("У файлі DBF «%1» немає колонки %2. Файл не імпортовано і не видалено.")
                               .arg(fileName, c.name));
        c.source = r.value(A("IMPD_SOURCE_ID")).toInt();
        c.rowTable = r.value(A("IMPD_ROW_TABLE_ID")).isNull() ? -1 : r.value(A("IMPD_ROW_TABLE_ID")).toInt();
        c.column = fieldOf(r.value(A("IMPD_TEXT")).toString());
        c.shown = ImportShownField(QStringLiteral("стовпчик %1").arg(c.name), QString(), r.value(A("IMPD_TEXT")).toString());
        layout << c;
    }
    for (int rec = 0; rec < table.records.size(); ++rec) {
        const QVariantList& values = table.records.at(rec);
        for (const Column& c : layout) {
            ImportTarget& target = targetAt(targets, c.source);
            if (c.rowTable >= 0) targetAt(targets, c.rowTable).rows.append(ImportRow());
            if (!target.has(c.column)) continue;
            const char type = table.fields.at(c.field).type;
            const QVariant raw = values.value(c.field);
            if (raw.isNull()) continue;
            const FieldType to = target.types.value(c.column);
            QVariant stored;
            if (type == 'C' || type == 'M') {
                // CP866's "∙" is CP1251's "·", as Windows' OEM-to-ANSI conversion gives it.
                const QString text =
                    table.page == platform::CodePage::Oem ? platform::DosSignsAsWindows(raw.toString()) : raw.toString();
                // A blank cell is no value: dBASE has no NULL of its own.
                if (text.isEmpty() && !target.notNull.contains(c.column)) continue;
                QString refused = controlCharRefusal(text, to, false, 0, QString());
                if (refused.isEmpty()) refused = storableRefusal(target, c.column, to, text);
                if (!refused.isEmpty()) refuseValue(fileName, rec + 1, 0, c.shown, text, refused);
                try {
                    if (!format.Convert(text, to, stored)) continue;
                } catch (const VedError& e) {
                    refuseValue(fileName, rec + 1, 0, c.shown, text, e.text());
                }
            } else if (type == 'L') {
                stored = raw.toBool() ? -1 : 0;
                if (isTextType(to)) stored = stored.toString();
            } else if (type == 'D') {
                stored = isTextType(to) ? QVariant(raw.toDate().toString(QStringLiteral("dd.MM.yyyy"))) : raw;
            } else {
                // A whole number of the table is refused as a typed one is where its column
                // would keep other digits or none of it.
                if (raw.typeId() == QMetaType::LongLong && !isTextType(to)) {
                    const QString digits = raw.toString().remove(u'-');
                    if (isFloatType(to) && digits.size() > kNumberDigits)
                        refuseValue(fileName, rec + 1, 0, c.shown, raw.toString(),
                                    QStringLiteral("має %1 значущих цифр, а поле зберігає число не більше ніж з %2 "
                                                   "значущими цифрами: воно збереглося б з іншими цифрами")
                                        .arg(digits.size())
                                        .arg(kNumberDigits));
                    const qlonglong n = raw.toLongLong();
                    if (to == FieldType::Integer &&
                        (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()))
                        refuseValue(fileName, rec + 1, 0, c.shown, raw.toString(),
                                    QStringLiteral("поза межами цілих чисел, які зберігає поле (від %1 до %2)")
                                        .arg(std::numeric_limits<qint32>::min())
                                        .arg(std::numeric_limits<qint32>::max()));
                }
                stored = isTextType(to) ? QVariant(raw.toString()) : raw;
            }
            if (const QString refused = valueRuleRefusal(c.column, stored); !refused.isEmpty())
                refuseValue(fileName, rec + 1, 0, c.shown, raw.toString(), refused);
            target.current().insert(c.column, stored);
        }
        onRecord(rec + 1);
    }
}

} // namespace exchange
