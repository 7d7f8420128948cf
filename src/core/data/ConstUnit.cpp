#include "core/data/ConstUnit.h"
#include "platform/settings/CommonFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>
#include <vector>

#include <unistd.h>

namespace core {

namespace const_unit_impl {

bool isAsciiDigits(const QString& text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int digitAt(const QString& text, qsizetype i)
{
    return text.at(i).unicode() - u'0';
}

// EDRPOU weighted sum modulo 11 of the first seven digits; weights are `first` for the
// first digit and then base, base+1, ... for the following ones.
int edrpouRemainder(const QString& code, int first, int base)
{
    int sum = digitAt(code, 0) * first;
    for (int i = 1; i < 7; ++i)
        sum += digitAt(code, i) * (base + i - 1);
    return sum % 11;
}

inline QChar foldLatin(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + (u'a' - u'A'))) : c;
}

bool occursAt(const QString& source, qsizetype pos, const QString& what, bool caseSensitive)
{
    for (qsizetype k = 0; k < what.size(); ++k) {
        const QChar s = source.at(pos + k);
        if (s.isNull())
            return false;
        const QChar w = what.at(k);
        if (caseSensitive ? s != w : foldLatin(s) != foldLatin(w))
            return false;
    }
    return true;
}

// QDir::tempPath() is empty while TMPDIR names a folder that does not exist yet.
QString systemTempFolder()
{
    QString path = platform::TempRoot();
    if (path.isEmpty()) {
        const QString configured = QDir::cleanPath(qEnvironmentVariable("TMPDIR"));
        if (!configured.isEmpty() && QDir().mkpath(configured))
            path = QDir::tempPath();
        if (path.isEmpty())
            path = QStringLiteral("/tmp");
    }
    return path;
}

QString withTrailingSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

// A Ukrainian IBAN (ISO 13616): "UA", two check digits, the bank's six-digit MFO and the
// account of 19 digits, 29 characters; the blanks of its printed form are allowed. It is
// right when its check digits are (mod 97) and its MFO is the account's bank.
bool checkUkrainianIban(const QString& mfo, const QString& account)
{
    QString iban = account;
    iban.remove(u' ');
    if (iban.size() != 29 || iban.left(2).compare(QLatin1String("UA"), Qt::CaseInsensitive) != 0)
        return false;
    const QString digits = iban.mid(2);
    if (!isAsciiDigits(digits))
        return false;
    if (iban.mid(4, 6) != mfo.trimmed())
        return false;
    // The country and its check digits move to the end, the letters become 10 + their
    // place in the alphabet (U 30, A 10); the remainder of that number by 97 must be 1.
    const QString rearranged = iban.mid(4) + QStringLiteral("3010") + iban.mid(2, 2);
    int remainder = 0;
    for (QChar c : rearranged)
        remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
    return remainder == 1;
}

bool startsWithCountryCode(const QString& account)
{
    const auto isLatinLetter = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    };
    return account.size() >= 2 && isLatinLetter(account.at(0)) && isLatinLetter(account.at(1));
}

} // namespace const_unit_impl

bool IsIbanAccount(const QString& account)
{
    return const_unit_impl::startsWithCountryCode(account.trimmed());
}

bool IbanCheckDigitsRight(const QString& account)
{
    QString iban = account.trimmed();
    iban.remove(u' ');
    if (iban.size() < 5 || iban.size() > 34 || !const_unit_impl::startsWithCountryCode(iban))
        return false;
    const QString rearranged = iban.mid(4) + iban.left(4);
    int remainder = 0;
    for (QChar c : rearranged) {
        const char16_t u = c.unicode();
        int value = 0;
        if (u >= u'0' && u <= u'9')
            value = u - u'0';
        else if (u >= u'A' && u <= u'Z')
            value = 10 + (u - u'A');
        else if (u >= u'a' && u <= u'z')
            value = 10 + (u - u'a');
        else
            return false;
        remainder = (remainder * (value >= 10 ? 100 : 10) + value) % 97;
    }
    return remainder == 1;
}

bool CheckBankAccount(const QString& mfo, const QString& account)
{
    using namespace const_unit_impl;
    if (account.size() <= 5)
        return true;
    if (startsWithCountryCode(account))
        return checkUkrainianIban(mfo, account);
    if (!isAsciiDigits(mfo) || !isAsciiDigits(account))
        return false;

    QString s = mfo.left(qMax<qsizetype>(mfo.size() - 1, 0)) + account;
    s[s.size() - account.size() + 4] = u'0';

    static const char kWeights[] = "1371337137137137137";
    int sum = 0;
    const qsizetype n = qMin<qsizetype>(s.size(), 19);
    for (qsizetype i = 0; i < n; ++i)
        sum += (digitAt(s, i) * (kWeights[i] - '0')) % 10;
    const int check = (((sum + int(account.size())) % 10) * 7) % 10;
    return digitAt(account, 4) == check;
}

bool CheckEdrpouCode(const QString& code)
{
    using namespace const_unit_impl;
    if (code.size() != 8)
        return true;
    if (!isAsciiDigits(code))
        return false;

    const int n = code.toInt();
    const bool outer = n < 30000000 || n > 60000000;
    // Weights 1234567 or 7123456; the second pass adds 2 to each.
    int r = outer ? edrpouRemainder(code, 1, 2) : edrpouRemainder(code, 7, 1);
    if (r == 10) {
        r = outer ? edrpouRemainder(code, 3, 4) : edrpouRemainder(code, 9, 3);
        if (r == 10)
            r = 0;
    }
    return digitAt(code, 7) == r;
}

QString QuoteStr(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (QChar c : text) {
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

QString ReplaceAll(const QString& oldText, const QString& newText, const QString& source,
                   bool caseSensitive)
{
    using namespace const_unit_impl;
    if (oldText.isEmpty() || source.size() < oldText.size())
        return source;
    QString out;
    bool replaced = false;
    qsizetype copied = 0; // source[0, copied) is already in out
    qsizetype i = 0;
    const qsizetype last = source.size() - oldText.size();
    while (i <= last) {
        if (occursAt(source, i, oldText, caseSensitive)) {
            if (!replaced) {
                out.reserve(source.size());
                replaced = true;
            }
            out += QStringView(source).mid(copied, i - copied);
            out += newText;
            i += oldText.size();
            copied = i;
        } else {
            ++i;
        }
    }
    if (!replaced)
        return source;
    out += QStringView(source).mid(copied);
    return out;
}

void ReplaceInPlace(QString& text, const QString& oldText, const QString& newText)
{
    text = ReplaceAll(oldText, newText, text, false);
}

QString CutStr(QString& text, int start, int count)
{
    if (count <= 0)
        return QString();
    const qsizetype from = qMax(start, 1) - 1;
    if (from >= text.size())
        return QString();
    const QString part = text.mid(from, count);
    if (start >= 1)
        text.remove(from, count);
    return part;
}

QString TrimLeftStr(const QString& text, const QString& part)
{
    if (part.isEmpty())
        return text;
    qsizetype from = 0;
    while (QStringView(text).mid(from).startsWith(part))
        from += part.size();
    return text.mid(from);
}

QString TrimRightStr(const QString& text, const QString& part)
{
    if (part.isEmpty())
        return text;
    qsizetype len = text.size();
    while (QStringView(text).left(len).endsWith(part))
        len -= part.size();
    return text.left(len);
}

double StrToFloatSafe(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    QLocale loc;
    loc.setNumberOptions(loc.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = loc.toDouble(t, &ok);
    return ok && std::isfinite(v) ? v : 0;
}

int StrToIntSafe(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

QChar FilterNumericKey(const QString& text, QChar key)
{
    if ((key >= u'0' && key <= u'9') || key == QChar(u'\b'))
        return key;
    const QString sep = QLocale().decimalPoint();
    if (sep.size() == 1 && key == sep.at(0) && !text.contains(key))
        return key;
    return QChar();
}

bool HasFraction(double value)
{
    return value - std::trunc(value) > 0;
}

int BoolToInt(bool value)
{
    return value ? 1 : 0;
}

int BoolToDb(bool value)
{
    return value ? -1 : 0;
}

QTime CurrentTimeHM()
{
    const QTime now = QTime::currentTime();
    return QTime(now.hour(), now.minute());
}

bool IsShiftDown()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool MatchWildcard(const QString& pattern, const QString& text)
{
    // Table of "pattern from i matches text from j", built from the ends backward: the
    // same answers as trying every length of every star, without the exponential cost.
    const qsizetype m = pattern.size();
    const qsizetype n = text.size();
    std::vector<char> next(n + 1, 0); // row i + 1
    std::vector<char> cur(n + 1, 0);  // row i
    next[n] = 1;                      // empty pattern matches only the empty rest
    for (qsizetype i = m - 1; i >= 0; --i) {
        const QChar p = pattern.at(i);
        cur[n] = 0; // text exhausted before the pattern
        for (qsizetype j = n - 1; j >= 0; --j) {
            const QChar t = text.at(j);
            bool ok;
            if (p == u'*')
                ok = t != u'.' && (next[j + 1] || cur[j + 1]);
            else if (p == u'?')
                ok = t != u'.' && next[j + 1];
            else
                ok = p == t && next[j + 1];
            cur[j] = ok;
        }
        next.swap(cur);
    }
    return next[0] != 0;
}

namespace {

// The folders left by copies of the program that ended without emptying theirs (a crash, a kill).
void sweepFoldersOfEndedPrograms(const QString& root)
{
    const QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || pid <= 0 || pid == getpid()) continue;
        if (QFileInfo::exists(QStringLiteral("/proc/") + name)) continue;
        QDir(dir.filePath(name)).removeRecursively();
    }
}

} // namespace

QString GetSpecialFolder(int code)
{
    using namespace const_unit_impl;
    if (code == sfProgramTemp) {
        // One folder per user, for that user alone: a shared one could be read, filled,
        // emptied or linked elsewhere by another user of the machine. One that another user
        // made in its place is never used.
        QStringList candidates{systemTempFolder() + QStringLiteral("/DIR_Uriv-") + QString::number(geteuid())};
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (!cache.isEmpty()) candidates << cache + QStringLiteral("/vedarii/DIR_Uriv");
        const QString root = platform::FirstOwnPrivateFolder(candidates);
        // Each running program has a folder of its own inside: the folder is emptied when the
        // program ends, which must not take the files another running copy is working on.
        static QString swept;
        if (swept != root) {
            swept = root;
            sweepFoldersOfEndedPrograms(root);
        }
        return platform::FirstOwnPrivateFolder({root + u'/' + QString::number(getpid())}) + u'/';
    }
    if (code == sfSystemTemp) {
        const QString path = systemTempFolder();
        QDir().mkpath(path);
        return withTrailingSlash(path);
    }
    QStandardPaths::StandardLocation loc;
    switch (code) {
    case CSIDL_DESKTOP:
    case 16: // desktop directory
        loc = QStandardPaths::DesktopLocation;
        break;
    case CSIDL_PERSONAL:
    case 46: // common documents
        loc = QStandardPaths::DocumentsLocation;
        break;
    case 13: loc = QStandardPaths::MusicLocation; break;
    case 14: loc = QStandardPaths::MoviesLocation; break;
    case 20: loc = QStandardPaths::FontsLocation; break;
    case 39: loc = QStandardPaths::PicturesLocation; break;
    case 40: loc = QStandardPaths::HomeLocation; break;
    // No writable folder is shared by all users here: the user's data folder serves
    // the application-data codes.
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
        loc = QStandardPaths::GenericDataLocation;
        break;
    case CSIDL_PROGRAM_FILES:
        return QStringLiteral("/opt/");
    default:
        return QString();
    }
    return withTrailingSlash(QStandardPaths::writableLocation(loc));
}

QString UserFilesFolder()
{
    using namespace const_unit_impl;
    // A desktop or documents folder that the user never made is named all the same; a file
    // dialog given one opens in the working folder instead.
    for (const QStandardPaths::StandardLocation loc : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(loc);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return withTrailingSlash(QFileInfo(folder).absoluteFilePath());
    }
    return withTrailingSlash(QDir::homePath());
}

bool DeleteFolder(const QString& path)
{
    if (path.isEmpty()) // QDir("") is the working folder: never delete that
        return true;
    QDir dir(path);
    if (!dir.exists())
        return true;
    return dir.removeRecursively();
}

bool AddFirewallException()
{
    return true;
}

} // namespace core
