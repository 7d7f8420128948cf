/*
 * Turns a bank's statement file into entries of the VYPISKA table in three steps that share one
 * in-memory data set. ReadFile or ReadBytes decodes the file, cuts it by the delimiters from the
 * settings and adds a row per payment; FindStatementDocuments puts the matching contract or
 * invoice into each row; PostStatementPayments writes the matched rows, one transaction per
 * payment. The steps must run in this order, since the third takes the document key that the
 * second leaves in the row. A payment that could not be read in full or matched is told in the
 * state column and the reports, while an unreadable file raises VedError.
 */
#include "documents/purchase/vypiska/StatementImport.h"

#include "core/data/DocTotals.h"
#include "core/data/DocumentYears.h"
#include "documents/purchase/common/PaymentShare.h"
#include "core/session/DisplayFormat.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/Charset.h"
#include "core/startup/Progress.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

namespace purchase {

namespace {

// The position in this array is the column number that the settings use for a slot, and the text
// is also the field name in the data set. Reordering the lines would send the values of existing
// settings to other columns.
const char* const kStatementColumnNames[StatementImport::ColumnCount] = {
    "-",
    "Фірма: Код ЄГРПОУ",
    "Фірма: Рахунок",
    "Фірма: Назва",
    "Платіжка: Призначення",
    "Платіжка: Сума",
    "Контроль: Унікальна строка",
    "НОМЕР",
    "Платіжка: Дата",
    "ДОК.: НОМЕР",
    "ДОК.: ФІРМА",
    "ДОК.: СУМА",
    "ДОК.: КЛЮЧ",
    "ДОК.: РАХУНОК",
    "ДОК.: КЛЮЧ РАХУНКУ",
    "Стан",
};

const QString kImportPrefix = QStringLiteral("Імпорт В: ");
// A statement file is a few hundred payments; anything far larger is no statement.
constexpr qsizetype kStatementMaxBytes = 20 * 1024 * 1024;

// A whole-number setting; an empty value takes the default, anything else that is no
// number is refused with the setting's name.
int statementIntSetting(const core::SettingsList& settings, const QString& name, int fallback)
{
    const QString text = settings.value(name).trimmed();
    if (text.isEmpty()) return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw VedError(QStringLiteral("Настройка «%1» має бути цілим числом, а містить «%2».").arg(name, text));
    return value;
}

// "^p" becomes a blank, runs of blanks one blank, blanks at both ends go.
QString statementCleanText(QString text)
{
    // The marks must go first, since they leave blanks behind: "a^p^pb" becomes "a  b" and then "a
    // b". A "^t" is left in place.
    text.replace(QStringLiteral("^p"), QStringLiteral(" "));
    while (text.contains(QStringLiteral("  "))) text.replace(QStringLiteral("  "), QStringLiteral(" "));
    while (text.startsWith(QLatin1Char(' '))) text.remove(0, 1);
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    return text;
}

// Any letter counts, so "грн", "UAH" and "USD" pass without a list of currencies; the two code
// points are the hryvnia and the euro sign.
bool statementCurrencyChar(QChar c)
{
    return c.isLetter() || c == QChar(0x20B4) || c == QLatin1Char('$') || c == QChar(0x20AC);
}
// Besides the plain blank and the tab: the no-break, narrow no-break and thin spaces, which
// programs put between thousands.
bool statementBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009) ||
           c == QLatin1Char('\t');
}
// U+2212 is the typographic minus, which is a different character from the hyphen on the keyboard.
bool statementSign(QChar c) { return c == QLatin1Char('-') || c == QChar(0x2212) || c == QLatin1Char('+'); }

} // namespace

// A number outside the table gives an empty name instead of reading past the array.
QString StatementImport::ColumnName(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kStatementColumnNames[column]) : QString();
}

// Takes all settings of the cutting once, so later changes to them do not reach this object, apart
// from those read again from m_settings. A setting that is no number, or a column out of range,
// throws VedError and no object comes into being.
StatementImport::StatementImport(const core::SettingsList& settings)
    : m_settings(settings), m_data(std::make_unique<data::MemDataSet>())
{
    // The settings count the slots from 1 to 10, the array from 0 to 9.
    for (int n = 1; n <= 10; ++n) {
        Slot& s = m_slots[n - 1];
        const QString num = QString::number(n);
        s.left = settings.value(kImportPrefix + QStringLiteral("додаток зліва ") + num);
        s.right = settings.value(kImportPrefix + QStringLiteral("додаток справа ") + num);
        // The limit is compared with the value's length plus one, so the default of 20 lets
        // through at most 19 characters.
        s.limit = statementIntSetting(settings, kImportPrefix + QStringLiteral("довжина ") + num, 20);
        const QString columnSetting = kImportPrefix + QStringLiteral("відповідає поле ") + num;
        s.column = statementIntSetting(settings, columnSetting, 0);
        // AddStatementRecord uses the column as an array index without testing it again, so a
        // number out of range has to be refused here.
        if (s.column < 0 || s.column >= ColumnTableSize)
            throw VedError(QStringLiteral("Настройка «%1» має бути номером поля від 0 до %2, а містить «%3».")
                               .arg(columnSetting)
                               .arg(ColumnTableSize - 1)
                               .arg(s.column));
    }
    m_regionLeft = settings.value(kImportPrefix + QStringLiteral("додаток зліва регіону"));
    m_regionRight = settings.value(kImportPrefix + QStringLiteral("додаток справа регіону"));
    m_regionLimit = statementIntSetting(settings, kImportPrefix + QStringLiteral("довжина регіону"), 500);
    const QString requiredSetting = kImportPrefix + QStringLiteral("ключове поле");
    m_requiredColumn = statementIntSetting(settings, requiredSetting, 0);
    if (m_requiredColumn < 0 || m_requiredColumn >= ColumnTableSize)
        throw VedError(QStringLiteral("Настройка «%1» має бути номером поля від 0 до %2, а містить «%3».")
                           .arg(requiredSetting)
                           .arg(ColumnTableSize - 1)
                           .arg(m_requiredColumn));
    m_method = statementIntSetting(settings, kImportPrefix + QStringLiteral("метод пошуку"), 1);
    m_myFirm = settings.value(QStringLiteral("M_KEY_ID")).toInt();
    // Blank lines are dropped, but a prefix keeps the blanks at its ends; just the "\r" of a
    // Windows line end is removed.
    for (const QString& line : settings.value(kImportPrefix + QStringLiteral("список префіксів")).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) m_prefixes << QString(line).remove(QLatin1Char('\r'));
    m_codePage = settings.value(kImportPrefix + QStringLiteral("кодування")).trimmed();
    if (m_codePage.isEmpty()) m_codePage = QStringLiteral("CP1251");

    QList<data::FieldDef> defs;
    // The fields are defined in column order, which lets Cell read by column number while the
    // writers go by name. The document keys are string fields too and are turned back into numbers
    // where they are used.
    for (int c = 0; c < ColumnCount; ++c) {
        data::FieldDef f;
        f.name = ColumnName(c);
        f.kind = data::FieldKind::String;
        f.size = 1000;
        if (c == ColAmount || c == ColDocTotal) {
            f.kind = data::FieldKind::Float;
            f.size = 0;
            f.displayFormat = QStringLiteral("#,##0.00");
        } else if (c == ColDate) {
            f.kind = data::FieldKind::Date;
            f.size = 0;
        }
        defs << f;
    }
    m_data->setFieldDefs(defs);
    m_data->createDataSet();
}

StatementImport::~StatementImport() = default;

data::MemDataSet& StatementImport::DataSet() const { return *m_data; }
// The number counts from 1 and is clamped: 0 gives the first slot and 11 the tenth.
const StatementImport::Slot& StatementImport::SlotAt(int n) const { return m_slots[qBound(1, n, 10) - 1]; }

QVariant StatementImport::Cell(int row, int column) const { return m_data->value(row, column); }

// Makes the row the current record and leaves it so after the post.
void StatementImport::SetCell(int row, int column, const QVariant& value)
{
    m_data->setRecNo(row);
    m_data->edit();
    m_data->setValue(ColumnName(column), value);
    m_data->post();
}

// --- step 1 ---------------------------------------------------------------------------

namespace {

// The user stopped the reading; nothing of it is kept.
struct StatementReadCanceled {};

// A delimiter's first occurrence at or after a position that only moves forward. An
// occurrence found stays the first one until the cutting passes it, and a delimiter absent
// from the rest of the text stays absent, so each delimiter is searched over the text once
// and the reading takes time in proportion to the text, however damaged the file.
class ForwardFinder {
public:
    // The text is held as a view, so it must outlive the finder; the delimiter is copied.
    ForwardFinder(QStringView text, const QString& needle) : m_text(text), m_needle(needle) {}
    // The positions passed in must not go down from call to call. With occurrences at 5 and 40,
    // find(0) searches and gives 5, find(3) gives 5 again without a search, find(6) gives 40, and
    // find(41) gives -1 from then on.
    qsizetype find(qsizetype from)
    {
        // The test for kAbsent has to stand before the comparison below: -1 is less than any
        // position and would start a new search of the rest at each call. An empty delimiter
        // counts as absent, as indexOf would find it everywhere.
        if (m_needle.isEmpty() || m_next == kAbsent) return -1;
        if (m_next < from) {
            m_next = m_text.indexOf(m_needle, from);
            if (m_next < 0) m_next = kAbsent;
        }
        return m_next == kAbsent ? -1 : m_next;
    }

private:
    static constexpr qsizetype kAbsent = -1;
    QStringView m_text;
    QString m_needle;
    qsizetype m_next = -2;   // not looked for yet
};

// Bytes that are UTF-8 text with Cyrillic letters were written in UTF-8, whatever the
// code page setting says: read in an 8-bit code page they would be stored garbled
// ("РўРћР’"). A CP1251 text is practically never valid UTF-8 (its lower-case letters are
// UTF-8 lead bytes without their continuation).
bool statementIsUtf8(const QByteArray& bytes)
{
    // A byte order mark settles the matter, even when the text has no Cyrillic letter.
    if (bytes.startsWith("\xEF\xBB\xBF")) return true;
    bool high = false;
    for (char c : bytes)
        if (uchar(c) >= 0x80) {
            high = true;
            break;
        }
    // Plain ASCII reads the same in UTF-8 and in CP1251, so the code page of the settings stands.
    if (!high) return false;
    // Stateless makes a character broken off at the end of the bytes an error, where the decoder
    // would otherwise wait for the rest in a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return false;
    // Valid UTF-8 without a letter of the Cyrillic block is not enough to overrule the setting.
    for (QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

bool statementIsUtf8Name(const QString& codePage)
{
    const QString n = codePage.trimmed().toUpper();
    return n == QLatin1String("UTF-8") || n == QLatin1String("UTF8");
}

} // namespace

// One reading: the text to cut, where each of its lines begins, the payments read and what
// was skipped or not read on the way.
struct StatementImport::ReadRow {
    QStringList values;   // the ten slots' values
    QStringList notes;    // values that were not read, for the row's state
};

// The report is gathered here and copied to m_lastRead when the reading has succeeded, so a
// cancelled one leaves no half of it.
struct StatementImport::Reading {
    QString text;
    QList<qsizetype> lineStarts;
    std::vector<ReadRow> rows;
    ReadReport report;
    core::ProgressSink* progress = nullptr;
    int ticks = 0;

    int lineAt(qsizetype pos) const
    {
        return int(std::upper_bound(lineStarts.cbegin(), lineStarts.cend(), pos) - lineStarts.cbegin());
    }
    // The list of texts stops growing at kListedNotes, while the counter goes on, so the report
    // can name the first ones and still give the full number. cut works the same way.
    void skip(qsizetype pos, const QString& why)
    {
        if (report.skipped.size() < kListedNotes)
            report.skipped << QStringLiteral("рядок %1: %2").arg(lineAt(pos)).arg(why);
        ++report.skippedCount;
    }
    void cut(qsizetype pos, const QString& why)
    {
        if (report.cut.size() < kListedNotes) report.cut << QStringLiteral("рядок %1: %2").arg(lineAt(pos)).arg(why);
        ++report.cutCount;
    }
    // Progress at a position of the text; a cancel ends the reading.
    void tick(qsizetype pos)
    {
        // The sink is asked once in 256 calls, which keeps the display from slowing the cutting.
        // Without a sink the reading cannot be cancelled.
        if (!progress || ++ticks % 256) return;
        progress->step(int(qMin<qsizetype>(pos, std::numeric_limits<int>::max())));
        if (progress->canceled()) throw StatementReadCanceled{};
    }
};

const StatementImport::ReadReport& StatementImport::LastRead() const { return m_lastRead; }
void StatementImport::SetProgress(core::ProgressSink* progress) { m_progress = progress; }

// Checks the size before reading, so a huge file is never loaded, and leaves the rest to
// ReadBytes. Its errors name the file without its folder.
bool StatementImport::ReadFile(const QString& path, int* rowsAdded)
{
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Файл «%1» не відкрито: %2").arg(name, file.errorString()));
    if (file.size() > kStatementMaxBytes)
        throw VedError(QStringLiteral("Файл «%1» завеликий для виписки (%2 байт).").arg(name).arg(file.size()));
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before a failure and does not tell of the failure itself, so the
    // error is asked for separately; half a statement must not be taken for a whole one.
    if (file.error() != QFileDevice::NoError)
        throw VedError(QStringLiteral("Файл «%1» не прочитано: %2").arg(name, file.errorString()));
    return ReadBytes(bytes, name, rowsAdded);
}

// Returns true when the file was read, even if it held no payment, and false when the same content
// was read before or the user cancelled; LastRead tells the two apart by its canceled flag. A file
// that cannot be read as text throws VedError and adds no row.
bool StatementImport::ReadBytes(const QByteArray& source, const QString& fileName, int* rowsAdded)
{
    // Both results are reset before anything can fail, so that no exit leaves the numbers of an
    // earlier file.
    if (rowsAdded) *rowsAdded = 0;
    m_lastRead = ReadReport();
    if (source.size() > kStatementMaxBytes)
        throw VedError(QStringLiteral("Файл «%1» завеликий для виписки (%2 байт).").arg(fileName).arg(source.size()));
    // The file is known by its content, not by its name, so a renamed copy is recognised as read
    // already.
    const QByteArray digest = QCryptographicHash::hash(source, QCryptographicHash::Sha1);
    if (m_readFiles.contains(digest)) return false;
    QString probe;
    // Decoding an empty array tests the code page name alone. It comes before the UTF-8 detection,
    // so an unknown name in the setting is refused even for a file that would not need it.
    if (!text::Decode(QByteArray(), m_codePage.toLatin1().constData(), probe))
        throw VedError(QStringLiteral("Кодування «%1» з настройки «Імпорт В: кодування» невідоме.").arg(m_codePage));
    QString codePage = m_codePage;
    QByteArray bytes = source;
    // A UTF-8 setting is taken at its word, while for another code page the bytes can overrule it;
    // codePageDiffers then lets the caller tell the user. The byte order mark is removed, or it
    // would stand before the first delimiter as a character.
    if (statementIsUtf8Name(codePage) || statementIsUtf8(bytes)) {
        if (!statementIsUtf8Name(codePage)) {
            m_lastRead.codePageDiffers = true;
            codePage = QStringLiteral("UTF-8");
        }
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    }
    const QByteArray charset = codePage.toLatin1();
    if (m_progress) m_progress->begin(QStringLiteral("Читання файлу «%1»").arg(fileName), int(bytes.size()));
    // The destructor ends the progress on every way out of this method, the returns as well as the
    // exceptions below.
    struct EndProgress {
        core::ProgressSink* p;
        ~EndProgress()
        {
            if (p) p->end();
        }
    } endProgress{m_progress};
    // Binary data or bytes that are no text in the code page refuse the file, naming the line.
    const auto lineOf = [&bytes](qsizetype at) { return int(QByteArrayView(bytes).first(at).count('\n')) + 1; };
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        throw VedError(QStringLiteral("Файл «%1» не прочитано: рядок %2 містить двійкові дані, а не текст.")
                           .arg(fileName)
                           .arg(lineOf(zero)));
    QString decoded;
    // The whole text is decoded at once in the usual case; the slower way by lines is taken after
    // a failure, to find the line to name. Should each line decode by itself, the joined lines are
    // used and nothing is thrown.
    if (!text::Decode(bytes, charset.constData(), decoded)) {
        // Line by line, the first line that is no text is the one to name.
        decoded.clear();
        qsizetype start = 0;
        for (int number = 1; start < bytes.size(); ++number) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0) end = bytes.size();
            QString line;
            if (!text::Decode(bytes.mid(start, end - start), charset.constData(), line))
                throw VedError(QStringLiteral("Файл «%1» не прочитано: рядок %2 не є текстом у кодуванні %3.")
                                   .arg(fileName)
                                   .arg(number)
                                   .arg(codePage));
            decoded += line;
            // The line end was left out of the decoded piece and is put back, except after a last
            // line that had none.
            if (end < bytes.size()) decoded += QLatin1Char('\n');
            start = end + 1;
        }
    }
    // A cancel here returns before the digest is stored, so the same file can be read again.
    if (m_progress) {
        m_progress->step(int(bytes.size()));
        if (m_progress->canceled()) {
            m_lastRead.canceled = true;
            return false;
        }
    }
    // Every line ends with "\r\n", as the bank's program wrote it on its system.
    QString text;
    // The extra sixteenth leaves room for the "\r" added to lines that came without one.
    text.reserve(decoded.size() + decoded.size() / 16 + 2);
    // Takes both kinds of line end and completes a last line that has none: "a\nb" becomes
    // "a\r\nb\r\n". A text that already ends with a line end gets no further empty line.
    for (qsizetype start = 0; start < decoded.size();) {
        qsizetype end = decoded.indexOf(QLatin1Char('\n'), start);
        const qsizetype next = end < 0 ? decoded.size() : end + 1;
        if (end < 0) end = decoded.size();
        if (end > start && decoded.at(end - 1) == QLatin1Char('\r')) --end;
        text += QStringView(decoded).mid(start, end - start);
        text += QStringLiteral("\r\n");
        start = next;
    }
    // The decoded copy is no longer needed and is emptied before the cutting builds another text
    // of the same size.
    decoded.clear();
    // ImportStatementText replaces m_lastRead with its own report, so the flag is kept aside and
    // put back together with the code page actually used.
    const bool differs = m_lastRead.codePageDiffers;
    // False means a cancel, which the report already states.
    if (!ImportStatementText(text)) return false;
    m_lastRead.codePage = codePage;
    m_lastRead.codePageDiffers = differs;
    // Stored after success alone: a file that was refused or cancelled may be tried again.
    m_readFiles.insert(digest);
    if (rowsAdded) *rowsAdded = m_lastRead.added;
    return true;
}

// Reads a text that is already decoded. It first puts in the marks of the settings, then cuts the
// payments into a list, and at the end adds them to the data set. Returns false after a cancel,
// with the data set as it was before.
bool StatementImport::ImportStatementText(const QString& source)
{
    Reading reading;
    reading.progress = m_progress;
    reading.report.codePage = m_codePage;
    // The text with "^p" and "^t" put in, and where each of its lines begins (a line ends
    // with "\n"), so that what is told names the line of the file.
    const bool enter = m_settings.isTrue(kImportPrefix + QStringLiteral("замінювати Enter"));
    const bool tab = m_settings.isTrue(kImportPrefix + QStringLiteral("замінювати табуляцію"));
    QString& text = reading.text;
    text.reserve(source.size() + source.size() / 8);
    reading.lineStarts << 0;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        // "\r\n" is taken as one line end, so it gives one "^p" and one new line; the second
        // character is stepped over.
        if (c == QLatin1Char('\r') && i + 1 < source.size() && source.at(i + 1) == QLatin1Char('\n')) {
            text += enter ? QStringLiteral("^p") : QStringLiteral("\r\n");
            ++i;
            // The start is recorded in the changed text, whose length may differ from the source:
            // "a\r\nb" becomes "a^pb", with lines starting at 0 and 3.
            reading.lineStarts << text.size();
        } else if (c == QLatin1Char('\n')) {
            text += enter ? QStringLiteral("^p") : QStringLiteral("\n");
            reading.lineStarts << text.size();
        } else if (c == QLatin1Char('\r') && enter) {
            // A lone "\r" becomes the mark too but begins no new line, as lineStarts follows "\n"
            // alone.
            text += QStringLiteral("^p");
        } else if (c == QLatin1Char('\t') && tab) {
            text += QStringLiteral("^t");
        } else {
            text += c;
        }
    }
    if (m_progress) m_progress->begin(QStringLiteral("Розбір платежів"), int(qMin<qsizetype>(text.size(), INT_MAX)));
    try {
        // Both region marks are needed to split the text into payments. Otherwise the whole text
        // is one region, and the slots' own delimiters repeat through it.
        if (m_regionLeft.isEmpty() || m_regionRight.isEmpty()) {
            ParseStatementText(reading, 0, text.size());
        } else {
            ForwardFinder lefts(text, m_regionLeft);
            ForwardFinder rights(text, m_regionRight);
            qsizetype pos = 0;
            for (;;) {
                // A region keeps the slots' searches inside one payment. With the left mark "<P>"
                // at 10 and the right mark "</P>" at 20, pos is 13, p is 8, the region is the 7
                // characters from 13 to 19, and the next search starts at 24.
                const qsizetype left = lefts.find(pos);
                if (left < 0) break;
                reading.tick(left);
                pos = left + m_regionLeft.size();
                const qsizetype right = rights.find(pos);
                const qsizetype p = right < 0 ? 0 : right - pos + 1;   // from 1, 0 when absent
                if (p == 0)
                    reading.skip(left, QStringLiteral("після «%1» немає «%2»; пропущено").arg(m_regionLeft, m_regionRight));
                else if (p > m_regionLimit)
                    reading.skip(left, QStringLiteral("платіж має %1 символів, а «Імпорт В: довжина регіону» дозволяє "
                                                      "до %2; пропущено")
                                           .arg(p - 1)
                                           .arg(qMax(0, m_regionLimit - 1)));
                else
                    ParseStatementText(reading, pos, pos + p - 1);
                // A region that is too long is jumped over whole, so none of its parts is taken
                // for a payment. The left mark is not empty, so pos grows in each round and the
                // loop ends.
                pos = qMin(text.size(), pos + qMax<qsizetype>(0, p + m_regionRight.size() - 1));
            }
        }
        if (m_progress) m_progress->begin(QStringLiteral("Додавання платежів"), int(reading.rows.size()));
        // The rows go in whole or not at all: a cancel while adding takes them out again.
        const data::MemDataSet::SavePoint before = m_data->savePoint();
        try {
            // The controls bound to the data set stay off while the rows go in; both ways out of
            // the try turn them on again.
            m_data->disableControls();
            int done = 0;
            for (const ReadRow& row : reading.rows) {
                AddStatementRecord(row);
                // Asked once in 1024 rows, as the adding of a row is quick.
                if (m_progress && ++done % 1024 == 0) {
                    m_progress->step(done);
                    if (m_progress->canceled()) throw StatementReadCanceled{};
                }
            }
            m_data->enableControls();
        } catch (...) {
            // The rows are taken out before the controls are turned on, so that a half-filled list
            // is not displayed.
            m_data->restoreSavePoint(before);
            m_data->enableControls();
            throw;
        }
    } catch (const StatementReadCanceled&) {
        if (m_progress) m_progress->end();
        // A new report replaces what was gathered so far, as none of those payments was kept.
        m_lastRead = ReadReport();
        m_lastRead.canceled = true;
        return false;
    }
    if (m_progress) m_progress->end();
    reading.report.added = int(reading.rows.size());
    m_lastRead = reading.report;
    return true;
}

// Cuts one region into payments. Each round of the outer loop makes at most one payment: the ten
// slots are tried in their order, each from the place where the one before ended, so the slots
// must be numbered in the order in which the values stand in the file. Rounds go on while some
// slot's left delimiter still lies ahead.
void StatementImport::ParseStatementText(Reading& reading, qsizetype begin, qsizetype end)
{
    // Positions below count from the start of the region; begin is added wherever a position goes
    // into a report, as the line numbers go by the whole text.
    const QStringView region = QStringView(reading.text).mid(begin, end - begin);
    std::vector<ForwardFinder> lefts, rights;
    lefts.reserve(10);
    rights.reserve(10);
    // One pair of finders per slot serves all rounds, which works because pos never moves back.
    for (const Slot& s : m_slots) {
        lefts.emplace_back(region, s.left);
        rights.emplace_back(region, s.right);
    }
    qsizetype pos = 0;
    // A slot with an empty left delimiter is never found, so unused slots do not keep the loop
    // going.
    const auto open = [&] {
        for (ForwardFinder& f : lefts)
            if (f.find(pos) >= 0) return true;
        return false;
    };
    // A value the slot's limit or a missing end kept out: told, not taken.
    struct Cut {
        int slot;
        qsizetype at;
        qsizetype length;   // -1: no end
    };
    const auto cutText = [this](const Cut& c) {
        const Slot& s = m_slots[c.slot];
        return c.length < 0
                   ? QStringLiteral("«%1»: після «%2» немає «%3»; не прочитано").arg(ColumnName(s.column), s.left, s.right)
                   : QStringLiteral("«%1» має %2 символів, а «Імпорт В: довжина %3» дозволяє до %4; не прочитано")
                         .arg(ColumnName(s.column))
                         .arg(c.length)
                         .arg(c.slot + 1)
                         .arg(qMax(0, s.limit - 1));
    };
    QString values[10];
    std::vector<Cut> cuts;
    while (open()) {
        reading.tick(begin + pos);
        cuts.clear();
        qsizetype rowStart = -1;
        bool told = false;   // a slot of a column was met: its payment is worth telling about
        bool valid = false;
        for (int n = 0; n < 10; ++n) {
            const Slot& s = m_slots[n];
            // The array is reused from round to round, and a slot that is not met must not keep
            // the value of the previous payment.
            values[n].clear();
            const qsizetype left = lefts[n].find(pos);
            // A delimiter that is missing leaves pos where it was, so the next slot searches from
            // the same place and an optional value may be absent.
            if (left < 0) continue;
            if (rowStart < 0) rowStart = begin + left;
            if (s.column != ColScratch) told = true;
            pos = left + s.left.size();
            const qsizetype right = rights[n].find(pos);
            const qsizetype p = right < 0 ? 0 : right - pos + 1;
            // With a limit of 20 and a value of 19 characters, p is 20 and the value is taken; one
            // character more is cut. An empty value, p equal to 1, is accepted but does not by
            // itself make the payment valid.
            if (p <= s.limit && p > 0) {
                values[n] = region.mid(pos, p - 1).toString();
                valid = valid || p > 1;
            } else if (s.column != ColScratch && !s.right.isEmpty()) {
                // Kept out of the row but remembered for its state. A slot that fills no column,
                // or has no right delimiter and so never yields a value, is passed over without a
                // note.
                cuts.push_back(Cut{n, begin + pos, p == 0 ? -1 : p - 1});
            }
            // Steps behind the right delimiter: for a value of 4 characters p is 5, and with a
            // delimiter of one character pos moves by 5. A value over the limit is stepped over in
            // the same way, so its text is not searched for the next slots.
            pos = qMin(region.size(), pos + qMax<qsizetype>(0, p + s.right.size() - 1));
        }
        // Cut values are reported whether or not their payment is kept. The text is built while
        // the list still has room, so a damaged file with thousands of them costs just the
        // counting.
        for (const Cut& c : cuts) {
            if (reading.report.cut.size() < kListedNotes) reading.cut(c.at, cutText(c));
            else ++reading.report.cutCount;
        }
        QString missing;
        // The key column is demanded when a slot is assigned to it; with no such slot, missing
        // stays empty and nothing is refused on its account.
        if (valid && m_requiredColumn > 0)
            for (int n = 0; n < 10; ++n)
                if (m_slots[n].column == m_requiredColumn && values[n].isEmpty()) missing = ColumnName(m_requiredColumn);
        // One value that is not empty is enough for a payment when no key column is asked for. The
        // cut values travel with it as notes.
        if (valid && missing.isEmpty()) {
            ReadRow row;
            for (const QString& v : values) row.values << v;
            for (const Cut& c : cuts) row.notes << cutText(c);
            reading.rows.push_back(std::move(row));
        } else if (told) {
            // Reached when nothing usable was read or the key value is missing. A round that met
            // nothing but slots without a column is dropped without a word.
            if (reading.report.skipped.size() < kListedNotes)
                reading.skip(rowStart, missing.isEmpty()
                                           ? QStringLiteral("жодного значення не прочитано; пропущено")
                                           : QStringLiteral("немає «%1» («Імпорт В: ключове поле»); пропущено").arg(missing));
            else
                ++reading.report.skippedCount;
        }
    }
}

// Adds one payment to the data set. Whatever cannot be read leaves its field unset and a note in
// the state column, so the row is still shown, and PostStatementPayments later holds back a row
// without an amount or a date.
void StatementImport::AddStatementRecord(const ReadRow& row)
{
    const QStringList& values = row.values;
    QString texts[ColumnTableSize];
    bool mapped[ColumnTableSize] = {};
    // When two slots name the same column, the one with the higher number wins, even with an empty
    // value. mapped tells a column no slot fills from one whose value was empty.
    for (int n = 0; n < 10; ++n) {
        texts[m_slots[n].column] = values[n];
        mapped[m_slots[n].column] = true;
    }
    QStringList notes = row.notes;
    m_data->append();
    for (int c = 0; c < ColumnTableSize; ++c) {
        const QString cleaned = statementCleanText(texts[c]);
        if (c == ColAmount) {
            // An amount that cannot be read stays NULL and is not set to 0, so it cannot be
            // mistaken for a payment of nothing.
            if (const std::optional<double> amount = ParseStatementAmount(cleaned))
                m_data->setValue(ColumnName(c), *amount);
            else
                notes << (cleaned.isEmpty() ? QStringLiteral("суму не знайдено")
                                            : QStringLiteral("суму не прочитано: «%1»").arg(cleaned));
        } else if (c == ColDate) {
            // Three outcomes are told apart: a valid date is stored, a date in a year outside the
            // documents' range gets its own note, and a text that is no date is quoted.
            const QDate date = ParseStatementDate(cleaned);
            // A year no document has would give an entry shown in no list: the date is not read.
            if (date.isValid() && !core::IsDocumentYear(date))
                notes << QStringLiteral("дата %1 %2").arg(cleaned, core::OutsideDocumentYearsText());
            else if (date.isValid())
                m_data->setValue(ColumnName(c), date);
            else
                notes << (!mapped[ColDate]   ? QStringLiteral("дату платежу не налаштовано")
                          : cleaned.isEmpty() ? QStringLiteral("дату не знайдено")
                                              : QStringLiteral("дату не прочитано: «%1»").arg(cleaned));
        } else {
            m_data->setValue(ColumnName(c), cleaned);
        }
    }
    // Runs after the loop, as the purpose has to be in the row by then. A number read by a slot
    // takes precedence over one found in the purpose.
    if (m_data->asString(ColumnName(ColNumber)).isEmpty())
        m_data->setValue(ColumnName(ColNumber), ExtractNumberFromPurpose(m_data->asString(ColumnName(ColPurpose))));
    // "0" means that no document is assigned yet; DocKey reads it as none.
    m_data->setValue(ColumnName(ColDocKey), QStringLiteral("0"));
    // FindStatementDocuments splits this text at "; " again, so the separator must be the same in
    // both places.
    m_data->setValue(ColumnName(ColState), notes.join(QStringLiteral("; ")));
    m_data->post();
}

// Reads an amount as banks write it, or gives nothing when the text is open to doubt: "1 234,56
// грн." is 1234.56, "UAH -100" is -100, and "12 34" is refused. The steps strip signs and currency
// from both ends first, then test that just digits and separators are left, and then settle what
// each separator means.
std::optional<double> StatementImport::ParseStatementAmount(const QString& source)
{
    QString s = source;
    // The cleaning before has turned "^p" into blanks but left "^t", and other callers may pass a
    // text that was not cleaned.
    s.replace(QStringLiteral("^p"), QStringLiteral(" ")).replace(QStringLiteral("^t"), QStringLiteral(" "));
    const auto trim = [&s] {
        while (!s.isEmpty() && statementBlank(s.front())) s.remove(0, 1);
        while (!s.isEmpty() && statementBlank(s.back())) s.chop(1);
    };
    trim();
    bool negative = false;
    bool signed_ = false;
    const auto takeSign = [&](QChar c) {
        // A second sign makes the text unreadable, so "-100-" is refused and not taken as a
        // positive number.
        if (signed_) return false;
        signed_ = true;
        negative = c != QLatin1Char('+');
        return true;
    };
    // A sign and a currency word or sign may stand before the number, in either order ...
    for (int round = 0; round < 2; ++round) {
        trim();
        if (!s.isEmpty() && statementSign(s.front())) {
            if (!takeSign(s.front())) return std::nullopt;
            s.remove(0, 1);
        }
        trim();
        bool currency = false;
        while (!s.isEmpty() && statementCurrencyChar(s.front())) {
            s.remove(0, 1);
            currency = true;
        }
        // The stop or colon belongs to the word before the number, as in "грн. 100" or "Сума:
        // 100". It is removed after a currency word alone, so ".50" keeps its point and is refused
        // below.
        if (currency && !s.isEmpty() && (s.front() == QLatin1Char('.') || s.front() == QLatin1Char(':'))) s.remove(0, 1);
    }
    trim();
    // ... and a currency word ("грн.") and a trailing minus after it.
    if (!s.isEmpty() && statementSign(s.back()) && s.back() != QLatin1Char('+')) {
        // A minus may close the number, as in "100,00-"; a plus in that place is not accepted.
        if (!takeSign(s.back())) return std::nullopt;
        s.chop(1);
        trim();
    }
    {
        qsizetype end = s.size();
        // The stop is dropped together with the word it follows: "100 грн." ends as "100 " before
        // trimming, while "100." keeps its stop and is refused below.
        if (end > 1 && s[end - 1] == QLatin1Char('.') && statementCurrencyChar(s[end - 2])) --end;
        qsizetype start = end;
        while (start > 0 && statementCurrencyChar(s[start - 1])) --start;
        if (start < end) s.truncate(start);
    }
    trim();
    // A digit is required at both ends, so an empty text, ",50" and "100," are all refused.
    if (s.isEmpty() || !s.front().isDigit() || !s.back().isDigit()) return std::nullopt;
    // isDigit also accepts the digits of other scripts, hence the limit to codes below 128. A
    // letter or a minus inside the number ends the reading here.
    for (QChar c : s)
        if (!(c.isDigit() && c.unicode() < 128) && !statementBlank(c) && c != QLatin1Char('\'') && c != QChar(0x2019) &&
            c != QLatin1Char('.') && c != QLatin1Char(','))
            return std::nullopt;
    // The last "." or "," is the decimal separator, unless it occurs more than once: then
    // it only separates thousands.
    const qsizetype lastDot = s.lastIndexOf(QLatin1Char('.'));
    const qsizetype lastComma = s.lastIndexOf(QLatin1Char(','));
    qsizetype decimalAt = qMax(lastDot, lastComma);
    // In "1.234,56" the comma stands last and occurs once, so it is the decimal separator. In
    // "1.234.567" the stop occurs twice and there is none. A lone comma is always decimal, so
    // "1,234" is read as 1.234.
    if (decimalAt >= 0 && s.count(s[decimalAt]) > 1) decimalAt = -1;
    const QString intPart = decimalAt >= 0 ? s.left(decimalAt) : s;
    const QString fracPart = decimalAt >= 0 ? s.mid(decimalAt + 1) : QString();
    // A separator of thousands behind the decimal one, as in "1,5 00", is refused.
    for (QChar c : fracPart)
        if (!c.isDigit()) return std::nullopt;
    // Groups of the integer part: the first of one to three digits, the others of three.
    QStringList groups;
    QString group;
    for (QChar c : intPart) {
        if (c.isDigit()) {
            group += c;
            continue;
        }
        if (group.isEmpty()) return std::nullopt;   // two separators in a row
        groups << group;
        group.clear();
    }
    if (group.isEmpty()) return std::nullopt;
    groups << group;
    // "1 234 567" passes, "1234 567" and "12 34" do not. A number without separators is one group
    // and may have any length up to the limit below.
    if (groups.size() > 1) {
        if (groups.first().size() > 3) return std::nullopt;
        for (int i = 1; i < groups.size(); ++i)
            if (groups[i].size() != 3) return std::nullopt;
    }
    const QString digits = groups.join(QString());
    // A double keeps 15 decimal digits faithfully; a longer number could be changed without
    // notice, so it is refused.
    if (digits.size() + fracPart.size() > 15) return std::nullopt;
    bool ok = false;
    const double value = (digits + QLatin1Char('.') + (fracPart.isEmpty() ? QStringLiteral("0") : fracPart)).toDouble(&ok);
    if (!ok) return std::nullopt;
    // "-0,00" gives plain 0, not a negative zero.
    return negative && value != 0 ? -value : value;
}

// Takes "2024-03-05", with a time after it or not, and "5.3.2024", "05/03/24" or "05-03-24" with
// the day first. The whole text has to fit; otherwise, or for a day such as 31.02, the result is
// an invalid date.
QDate StatementImport::ParseStatementDate(const QString& source)
{
    QString s = source.trimmed();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[T ].*)?$"));
    // The first group has at most two digits, so a text that begins with a four-digit year cannot
    // match here and the two patterns do not compete.
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{4}|\\d{2})(?: .*)?$"));
    if (const QRegularExpressionMatch m = iso.match(s); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (const QRegularExpressionMatch m = dmy.match(s); m.hasMatch()) {
        int year = m.captured(3).toInt();
        // A year of two digits belongs to this century: "24" is 2024 and "99" is 2099.
        if (m.captured(3).size() == 2) year += 2000;
        return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
    }
    return QDate();
}

// Looks for a document number behind one of the prefixes. The prefixes are tried in the order of
// the list, and the first that occurs decides even if nothing follows it, so more exact ones
// should stand before shorter ones.
QString StatementImport::ExtractNumberFromPurpose(const QString& purpose) const
{
    const QString lower = purpose.toLower();
    for (const QString& prefix : m_prefixes) {
        // A prefix starts a word: "рах" is no prefix inside "зарахованих".
        qsizetype at = lower.indexOf(prefix);
        while (at > 0 && lower.at(at - 1).isLetterOrNumber()) at = lower.indexOf(prefix, at + 1);
        // The prefix does not occur at the start of a word anywhere, so the next one is tried.
        if (at < 0) continue;
        const QString rest = lower.mid(at + prefix.size()).trimmed();
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        QString number = (blank < 0 ? rest : rest.left(blank)).trimmed();
        // "№ 17, без ПДВ": the punctuation after a number is the sentence's, not the number's.
        while (!number.isEmpty() && QStringLiteral(",;:.").contains(number.back())) number.chop(1);
        return number;
    }
    return QString();
}

// Describes a row for the user in one line: date, amount, payer and purpose, with the state behind
// a dash. The code stands in for a payer without a name, and a missing date or amount is said in
// words.
QString StatementImport::RowText(int row) const
{
    const QVariant date = Cell(row, ColDate);
    const QVariant amount = Cell(row, ColAmount);
    QStringList parts;
    parts << (date.isNull() ? QStringLiteral("без дати") : core::ShortDateText(date.toDate()));
    parts << (amount.isNull() ? QStringLiteral("сума не прочитана") : core::FormatFloat(QStringLiteral("#,##0.00"), amount.toDouble()));
    const QString payer = Cell(row, ColName).toString();
    parts << (payer.isEmpty() ? Cell(row, ColCode).toString() : payer);
    parts << Cell(row, ColPurpose).toString();
    QString text = parts.join(QStringLiteral("; "));
    const QString state = Cell(row, ColState).toString();
    if (!state.isEmpty()) text += QStringLiteral(" — ") + state;
    return text;
}

// --- step 2 ---------------------------------------------------------------------------

StatementImport::Match StatementImport::MatchStatementDocument(const QString& number, const QString& code,
                                                               const QString& account, const QString& table,
                                                               const QString& p) const
{
    // Looks for the document in two independent ways, by its number and by the payer's code or
    // account, both within the own firm. A way counts when it finds exactly one row. With one row
    // each, the payer's is read last and wins; with 3 by number and 1 by payer it is the payer's;
    // with 0 and 4 there is no key and count is 4, which the caller reports as several.
    Match result;
    auto q = D1->NewQuery();
    const QString numberCol = p + QStringLiteral("NUMBER");
    const QString ownCol = p + QStringLiteral("MF_ID");
    const QString firmCol = p + QStringLiteral("F_ID");
    const QString keyCol = p + QStringLiteral("KEY_ID");
    const QString totalCol = p + QStringLiteral("TOTAL");
    const auto read = [&](db::Query& query) {
        query.open();
        if (query.isEmpty()) return;
        result.key = query.field(keyCol).asInteger();
        result.number = query.field(numberCol).asString();
        result.firm = query.field(QStringLiteral("F_SNAME")).asString();
        result.total = query.field(totalCol).asFloat();
    };
    int byNumber = 0;
    int byPayer = 0;
    if (!number.isEmpty()) {
        // Table and column names cannot be parameters, so they are put into the text; the callers
        // here pass fixed names. The values go in as parameters.
        q->setSql(QStringLiteral("SELECT COUNT(*) AS CountDocN FROM %1 WHERE (%2=:NUM) AND (%3=:MF)")
                      .arg(table, numberCol, ownCol));
        q->setParam(QStringLiteral("NUM"), number);
        q->setParam(QStringLiteral("MF"), m_myFirm);
        q->open();
        byNumber = q->field(QStringLiteral("CountDocN")).asInteger();
        q->close();
    }
    // An empty code or account is no condition: as a value it would match every firm
    // whose code is empty.
    const QString payerJoin =
        QStringLiteral("FROM %1 D INNER JOIN FIRM F ON (D.%2=:MF) AND (F.F_KEY_ID=D.%3) "
                       "LEFT JOIN FIRM_BANK FB ON FB.FB_F_ID=F.F_KEY_ID "
                       "WHERE (F.F_B_CODE=:CODE) OR (FB.FB_ACCOUNT=:ACC)")
            .arg(table, ownCol, firmCol);
    const auto payerParams = [&](db::Query& query) {
        query.setParam(QStringLiteral("MF"), m_myFirm);
        // A comparison with NULL is never true in SQL, so a missing code leaves the account to
        // decide alone, and the other way round.
        if (code.isEmpty()) query.setParamNull(QStringLiteral("CODE"));
        else query.setParam(QStringLiteral("CODE"), code);
        if (account.isEmpty()) query.setParamNull(QStringLiteral("ACC"));
        else query.setParam(QStringLiteral("ACC"), account);
    };
    // With neither a code nor an account there is nothing to search by, and byPayer stays 0.
    if (!code.isEmpty() || !account.isEmpty()) {
        q->setSql(QStringLiteral("SELECT COUNT(*) AS CountDocFirmN ") + payerJoin);
        payerParams(*q);
        q->open();
        byPayer = q->field(QStringLiteral("CountDocFirmN")).asInteger();
        q->close();
    }
    if (byNumber == 1) {
        q->setSql(QStringLiteral("SELECT F.F_SNAME, D.* FROM FIRM F, %1 D WHERE (D.%2=:NUM) AND (D.%3=:MF) AND "
                                 "(F.F_KEY_ID=D.%4)")
                      .arg(table, numberCol, ownCol, firmCol));
        q->setParam(QStringLiteral("NUM"), number);
        q->setParam(QStringLiteral("MF"), m_myFirm);
        read(*q);
        q->close();
    }
    // Must stay behind the reading by number: read overwrites the whole result, and that is how
    // the payer's document takes precedence.
    if (byPayer == 1) {
        q->setSql(QStringLiteral("SELECT D.*, F.F_SNAME ") + payerJoin);
        payerParams(*q);
        read(*q);
        q->close();
    }
    // One row from either way settles the match, however many the other found; otherwise the
    // larger count is kept to tell "several" from "none".
    result.count = byPayer == 1 || byNumber == 1 ? 1 : qMax(byNumber, byPayer);
    if (result.count != 1) result.key = 0;
    return result;
}

// Follows the link in TBL_SLAVE from an invoice up to its contract, leaving out contracts in the
// recycle bin. The first row found is taken; with none, the key stays empty and the caller notes
// an invoice without a contract.
StatementImport::Match StatementImport::FindContractOfInvoice(int invoiceKey) const
{
    Match result;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT D.D_KEY_ID, D.D_NUMBER, D.D_TOTAL, F.F_SNAME FROM DOG D, FIRM F WHERE "
                             "(D.D_F_ID=F.F_KEY_ID) AND (D.D_IS_DELETED=0) AND D.D_KEY_ID IN (SELECT TS_MASTER_ID "
                             "FROM TBL_SLAVE WHERE TS_MASTER_TABLE='DOG' AND TS_SLAVE_TABLE='SCHET' AND "
                             "TS_SLAVE_ID=:S_KEY_ID)"));
    q->setParam(QStringLiteral("S_KEY_ID"), invoiceKey);
    q->open();
    if (!q->isEmpty()) {
        result.key = q->field(QStringLiteral("D_KEY_ID")).asInteger();
        result.number = q->field(QStringLiteral("D_NUMBER")).asString();
        result.firm = q->field(QStringLiteral("F_SNAME")).asString();
        result.total = q->field(QStringLiteral("D_TOTAL")).asFloat();
        result.count = 1;
    }
    return result;
}

// Fills the document columns of every row and returns the texts of those left without a document.
// It may be run again, as each run overwrites its columns and replaces its own earlier note.
QStringList StatementImport::FindStatementDocuments()
{
    QStringList unmatched;
    for (int row = 0; row < m_data->recordCount(); ++row) {
        const QString number = Cell(row, ColNumber).toString();
        const QString code = Cell(row, ColCode).toString();
        const QString account = Cell(row, ColAccount).toString();
        Match found;
        Match invoice;
        QString why;
        const auto contracts = [&] {
            return MatchStatementDocument(number, code, account, QStringLiteral("DOG"), QStringLiteral("D_"));
        };
        const auto invoices = [&] {
            return MatchStatementDocument(number, code, account, QStringLiteral("SCHET"), QStringLiteral("S_"));
        };
        // Method 0 looks among contracts, 2 among invoices, and 1 among contracts first and then
        // for an invoice whose contract is taken. Any other number leaves all rows unmatched with
        // a note.
        switch (m_method) {
        case 0: found = contracts(); break;
        case 1:
            found = contracts();
            if (!found.key) {
                const Match byContract = found;
                invoice = invoices();
                // The invoice serves as a way to the contract, so an invoice without one is still
                // no match and gets its own reason. If neither search was unique, the larger count
                // is kept: 0 contracts and 3 invoices are told as 3 documents.
                if (invoice.key) {
                    found = FindContractOfInvoice(invoice.key);
                    if (!found.key) why = QStringLiteral("рахунок %1 без договору").arg(invoice.number);
                } else if (byContract.count > 1 || invoice.count > 1) {
                    found.count = qMax(byContract.count, invoice.count);
                }
            }
            break;
        case 2: found = invoices(); break;
        default: why = QStringLiteral("невідомий метод пошуку %1").arg(m_method); break;
        }
        if (!found.key && why.isEmpty())
            why = found.count > 1 ? QStringLiteral("знайдено кілька документів (%1)").arg(found.count)
                                  : QStringLiteral("документ не знайдено");
        m_data->setRecNo(row);
        m_data->edit();
        m_data->setValue(ColumnName(ColDocNumber), found.number);
        m_data->setValue(ColumnName(ColDocFirm), found.firm);
        m_data->setValue(ColumnName(ColDocTotal), found.total);
        m_data->setValue(ColumnName(ColDocKey), QString::number(found.key));
        // The invoice columns are filled when method 1 went through an invoice. Under method 2 the
        // invoice itself stands in the document columns.
        m_data->setValue(ColumnName(ColInvoice), invoice.key ? invoice.number : QString());
        m_data->setValue(ColumnName(ColInvoiceKey), QString::number(invoice.key));
        // The reading notes stay; the note of an earlier search goes.
        QStringList notes = m_data->asString(ColumnName(ColState)).split(QStringLiteral("; "), Qt::SkipEmptyParts);
        // These beginnings have to agree with the texts put into why above. A reason worded anew
        // without a change here would pile up in the state with each search.
        notes.removeIf([](const QString& n) {
            return n.startsWith(QStringLiteral("документ не знайдено")) ||
                   n.startsWith(QStringLiteral("знайдено кілька")) || n.startsWith(QStringLiteral("рахунок ")) ||
                   n.startsWith(QStringLiteral("невідомий метод"));
        });
        if (!found.key) notes << why;
        m_data->setValue(ColumnName(ColState), notes.join(QStringLiteral("; ")));
        m_data->post();
        if (!found.key) unmatched << RowText(row);
    }
    return unmatched;
}

// --- step 3 ---------------------------------------------------------------------------

int StatementImport::DocKey(int row) const
{
    // An empty text, one that is no number, zero and a negative number all mean that no document
    // is assigned.
    bool ok = false;
    const int key = Cell(row, ColDocKey).toString().trimmed().toInt(&ok);
    return ok && key > 0 ? key : 0;
}

// Counts the entries that look like this payment: same day, firm, amount and notes, leaving out
// those in the recycle bin. It runs on the caller's query, so PostStatementPayments counts by an
// ordinary read and WriteStatementEntry inside its write transaction. Amounts are compared with a
// tolerance of half a kopeck, as they are floating-point numbers.
int StatementImport::EqualEntryCount(db::Query& q, int row, int firmKey) const
{
    q.close();
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM VYPISKA WHERE (V_IS_DELETED=0) AND (V_DDATE=:D) AND "
                            "(V_F_ID=:F) AND (ABS(V_TOTAL-:T)<0.005) AND (V_NOTES=:NOTES)"));
    // Entries are written with the time 0:00, so the parameter must have it too.
    q.setParam(QStringLiteral("D"), QDateTime(Cell(row, ColDate).toDate(), QTime(0, 0)));
    q.setParam(QStringLiteral("F"), firmKey);
    q.setParam(QStringLiteral("T"), Cell(row, ColAmount).toDouble());
    // Has to be put together exactly as V_NOTES is in WriteStatementEntry, or a repeated payment
    // would no longer be recognised.
    q.setParam(QStringLiteral("NOTES"), Cell(row, ColName).toString() + QStringLiteral("\r\n") +
                                            Cell(row, ColPurpose).toString());
    q.open();
    const int n = q.field(QStringLiteral("N")).asInteger();
    q.close();
    return n;
}

// Writes the matched rows in two passes. The first sorts them without writing: rows that cannot be
// written, new payments, and payments that equal existing entries, about which the user is asked
// once for all. The second writes one by one, so a failed payment or a cancel leaves the ones
// before it in the database.
StatementImport::PostReport StatementImport::PostStatementPayments(
    const std::function<bool(const QStringList& repeats)>& confirmRepeat)
{
    PostReport report;
    // A payment waiting to be written. equalAllowed is the number of equal entries the user has
    // been told of; 0 means that none was there.
    struct Pending {
        int row;
        int key;
        int invoiceKey;
        int equalAllowed;
    };
    QList<Pending> fresh, repeats;
    QStringList repeatTexts;
    // These have to follow the method of FindStatementDocuments: under method 2 the row's key is
    // that of an invoice, otherwise of a contract.
    const QString table = m_method == 2 ? QStringLiteral("SCHET") : QStringLiteral("DOG");
    const QString p = m_method == 2 ? QStringLiteral("S_") : QStringLiteral("D_");
    // No search assigns documents under another method, so the report is returned empty.
    if (m_method < 0 || m_method > 2) return report;
    for (int row = 0; row < m_data->recordCount(); ++row) {
        const int key = DocKey(row);
        if (!key) {
            report.notMatched << RowText(row);
            continue;
        }
        // A NULL amount or date would be written as 0 or as no date, so such a row is held back
        // even if it has a document.
        if (Cell(row, ColAmount).isNull() || Cell(row, ColDate).isNull()) {
            report.notMatched << RowText(row);
            continue;
        }
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT %1F_ID FROM %2 WHERE %1KEY_ID=:K").arg(p, table));
        q->setParam(QStringLiteral("K"), key);
        q->open();
        // The document may have been removed since the search; the row is reported with that
        // reason added.
        if (q->isEmpty()) {
            report.notMatched << RowText(row) + QStringLiteral(" — документ %1 більше не існує").arg(key);
            continue;
        }
        const int firmKey = q->field(p + QStringLiteral("F_ID")).asInteger();
        bool invoiceOk = false;
        const int invoiceKey = m_method == 1 ? Cell(row, ColInvoiceKey).toString().toInt(&invoiceOk) : 0;
        Pending pending{row, key, invoiceOk ? invoiceKey : 0, 0};
        // A payment without a unique string that equals entries written before is the user's
        // to decide; the write itself looks again for every payment.
        const int equal = Cell(row, ColUniq).toString().isEmpty() ? EqualEntryCount(*q, row, firmKey) : 0;
        if (equal > 0) {
            // The count seen now becomes the limit for the write. Suppose one equal entry exists
            // and two equal rows are confirmed: the first is written, as 1 is not above 1, and the
            // second then finds 2 and is reported as equal.
            pending.equalAllowed = equal;
            repeats << pending;
            repeatTexts << RowText(row);
        } else {
            fresh << pending;
        }
    }
    if (!repeats.isEmpty()) {
        // Without a callback the answer counts as no, and the repeats are listed as skipped.
        if (confirmRepeat && confirmRepeat(repeatTexts)) fresh << repeats;
        else report.repeatedSkipped = repeatTexts;
    }
    // Confirmed repeats were appended at the end; sorting by row brings the entries back into the
    // order of the file.
    std::sort(fresh.begin(), fresh.end(), [](const Pending& a, const Pending& b) { return a.row < b.row; });
    if (m_progress) m_progress->begin(QStringLiteral("Запис виписок"), int(fresh.size()));
    for (int i = 0; i < fresh.size(); ++i) {
        if (m_progress) {
            m_progress->step(i);
            if (m_progress->canceled()) {
                // Of 10 payments, a stop at i = 4 leaves 4 tried and 6 reported as cancelled. What
                // is written stays.
                report.canceled = int(fresh.size()) - i;
                break;
            }
        }
        const Pending& w = fresh[i];
        // Each outcome has its own place in the report, so every payment tried is accounted for; a
        // failure does not stop the loop.
        switch (WriteStatementEntry(w.row, table, w.key, w.invoiceKey, w.equalAllowed)) {
        case EntryWrite::Written: ++report.written; break;
        case EntryWrite::Known: report.known << RowText(w.row); break;
        case EntryWrite::Equal: report.equal << RowText(w.row); break;
        case EntryWrite::Gone:
            report.notMatched << RowText(w.row) + QStringLiteral(" — документ %1 більше не існує").arg(w.key);
            break;
        case EntryWrite::Failed: ++report.failed; break;
        }
    }
    if (m_progress) m_progress->end();
    return report;
}

// Writes one payment as an entry with its links, in a transaction of its own. The order matters:
// lock the document, look for an entry of the same payment, then insert. The loop repeats the
// whole try after a lock conflict, and every other outcome leaves it.
StatementImport::EntryWrite StatementImport::WriteStatementEntry(int row, const QString& table, int docKey,
                                                                  int invoiceKey, int equalAllowed)
{
    const QString p = table == QLatin1String("SCHET") ? QStringLiteral("S_") : QStringLiteral("D_");
    const QString uniq = Cell(row, ColUniq).toString();
    const QString user = D1->GetCurrentUserName(m_settings);
    // Another user's write of the same document makes a try fail with a lock conflict as
    // soon as it commits; the next try finds that user's entry. Only a document held longer
    // than the write's lock time-out gives up.
    const QDeadlineTimer deadline(qint64(D1->WriteLockTimeout()) * 1000);
    for (;;) {
        // Tells the handlers below whether there is a transaction to roll back; it is set anew for
        // each try.
        bool started = false;
        try {
            // Read again in each try, so after a conflict the entry is made from the document as
            // the other user left it.
            auto doc = D1->NewQuery();
            doc->setSql(QStringLiteral("SELECT * FROM %1 WHERE %2KEY_ID=:K").arg(table, p));
            doc->setParam(QStringLiteral("K"), docKey);
            doc->open();
            if (doc->isEmpty()) return EntryWrite::Gone;
            D1->StartWrite();
            started = true;
            auto check = D1->NewWriteQuery();
            // The document stays locked until this write ends: every entry of a payment is
            // linked to its document, so two writers of one payment meet here, and the second
            // looks for the entry only once the first has committed it.
            check->setSql(QStringLiteral("SELECT %1KEY_ID FROM %2 WHERE %1KEY_ID=:K WITH LOCK").arg(p, table));
            check->setParam(QStringLiteral("K"), docKey);
            check->open();
            const bool docGone = check->isEmpty();
            check->close();
            // Written stands here for "nothing in the way"; the checks below replace it when the
            // document is gone or the payment is there already.
            EntryWrite already = EntryWrite::Written;
            if (docGone) {
                already = EntryWrite::Gone;
            } else if (!uniq.isEmpty()) {
                check->setSql(QStringLiteral("SELECT COUNT(*) AS UniqCount FROM VYPISKA WHERE V_UNIQSTRING=:V_UNIQSTRING"));
                check->setParam(QStringLiteral("V_UNIQSTRING"), uniq);
                check->open();
                // Entries in the recycle bin count here, as the query has no condition on
                // V_IS_DELETED, while EqualEntryCount leaves them out.
                if (check->field(QStringLiteral("UniqCount")).asInteger() > 0) already = EntryWrite::Known;
                check->close();
            } else if (EqualEntryCount(*check, row, doc->field(p + QStringLiteral("F_ID")).asInteger()) > equalAllowed) {
                already = EntryWrite::Equal;
            }
            check.reset();
            if (already != EntryWrite::Written) {
                // Nothing was changed, but the transaction has to end, or the document would stay
                // locked for other users.
                D1->CommitWrite();
                return already;
            }
            const double total = Cell(row, ColAmount).toDouble();
            const double vatVal = doc->field(p + QStringLiteral("VAT_VAL")).asFloat();
            const double nrVal = doc->field(p + QStringLiteral("NR_VAL")).asFloat();
            // Takes the two percentages out of the total: with VAT 20 and the other rate 0, a
            // total of 120 gives 120 / 1.2 = 100. It is used when the share could not be taken
            // from the documents.
            const double net = total / (1 + vatVal / 100 + nrVal / 100);
            // The entry states the VAT of what it pays as the editors do: the invoice's (or
            // the contract's) own in its share, the remainder when it completes the payments.
            PaidDocuments paid;
            if (invoiceKey > 0 && table == QLatin1String("DOG")) paid[QStringLiteral("SCHET")] << invoiceKey;
            else paid[table] << docKey;
            auto shareQuery = D1->NewWriteQuery();
            // Runs on a write query while the document is locked, so another run of this method
            // cannot add a payment to the same document between the reckoning and the insert.
            const PaymentShare share =
                SharePayment(*shareQuery, total, paid, QStringLiteral("VYPISKA"), 0, core::DocumentRounding(m_settings));
            shareQuery.reset();
            const QDate docDate = doc->field(p + QStringLiteral("DDATE")).asDate();
            const QString orderText =
                (table == QLatin1String("SCHET") ? QStringLiteral("Рах. ") : QStringLiteral("Дог. ")) +
                doc->field(p + QStringLiteral("NUMBER")).asString() + QStringLiteral(" від ") + core::ShortDateText(docDate);
            // The key is taken before the insert because the link rows need it as well. A repeated
            // try takes a new one.
            const int key = D1->GetGeneratorValue(QStringLiteral("VYPISKA_KEY_GEN"), true);
            db::Query& w = D1->WriteQuery();
            w.setSql(QStringLiteral(
                "INSERT INTO VYPISKA (V_KEY_ID, V_MF_ID, V_MF_ACC_ID, V_DDATE, V_NUMBER, V_F_ID, V_ORDER_TEXT, V_TOTAL, "
                "V_TOTAL_NET, V_VAT, V_NR, V_VAT_VAL, V_NR_VAL, V_VAT_RATE, V_NOTES, V_UNIQSTRING, V_USERNAME)  VALUES "
                "(:V_KEY_ID, :V_MF_ID, :V_MF_ACC_ID, :V_DDATE, :V_NUMBER, :V_F_ID, :V_ORDER_TEXT, :V_TOTAL, :V_TOTAL_NET, "
                ":V_VAT, :V_NR, :V_VAT_VAL, :V_NR_VAL, :V_VAT_RATE, :V_NOTES, :V_UNIQSTRING, :V_USERNAME)"));
            w.setParam(QStringLiteral("V_KEY_ID"), key);
            w.setParam(QStringLiteral("V_MF_ID"), m_myFirm);
            w.setParam(QStringLiteral("V_MF_ACC_ID"), doc->field(p + QStringLiteral("MF_ACC_ID")).asVariant());
            w.setParam(QStringLiteral("V_DDATE"), QDateTime(Cell(row, ColDate).toDate(), QTime(0, 0)));
            w.setParam(QStringLiteral("V_NUMBER"), QString());
            w.setParam(QStringLiteral("V_F_ID"), doc->field(p + QStringLiteral("F_ID")).asVariant());
            w.setParam(QStringLiteral("V_ORDER_TEXT"), orderText);
            w.setParam(QStringLiteral("V_TOTAL"), total);
            // Without a share by documents the parts are computed from the unrounded net sum and
            // rounded one by one: 100 with VAT 20 gives 83.33 and 16.67.
            w.setParam(QStringLiteral("V_TOTAL_NET"), share.byDocuments ? share.amounts.net : core::RoundToDigits(net, 2));
            w.setParam(QStringLiteral("V_VAT"),
                       share.byDocuments ? share.amounts.vat : core::RoundToDigits(net * vatVal / 100, 2));
            w.setParam(QStringLiteral("V_NR"),
                       share.byDocuments ? share.amounts.tax : core::RoundToDigits(net * nrVal / 100, 2));
            w.setParam(QStringLiteral("V_VAT_VAL"), doc->field(p + QStringLiteral("VAT_VAL")).asVariant());
            w.setParam(QStringLiteral("V_NR_VAL"), doc->field(p + QStringLiteral("NR_VAL")).asVariant());
            w.setParam(QStringLiteral("V_VAT_RATE"), doc->field(p + QStringLiteral("VAT_RATE")).asVariant());
            w.setParam(QStringLiteral("V_NOTES"), Cell(row, ColName).toString() + QStringLiteral("\r\n") +
                                                      Cell(row, ColPurpose).toString());
            // The next import of the same payment finds the entry by this text; when it is empty,
            // the comparison by date, firm, amount and notes takes over.
            w.setParam(QStringLiteral("V_UNIQSTRING"), uniq);
            w.setParam(QStringLiteral("V_USERNAME"), user);
            w.exec();
            // Reuses the write query with a new text, so it must be called after the insert of the
            // entry has run.
            const auto link = [&w, key](const QString& masterTable, int masterKey) {
                w.setSql(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_ID, TS_MASTER_TABLE, TS_SLAVE_ID, "
                                        "TS_SLAVE_TABLE)  VALUES (:TS_MASTER_ID, :TS_MASTER_TABLE, :TS_SLAVE_ID, "
                                        ":TS_SLAVE_TABLE)"));
                w.setParam(QStringLiteral("TS_MASTER_ID"), masterKey);
                w.setParam(QStringLiteral("TS_MASTER_TABLE"), masterTable);
                w.setParam(QStringLiteral("TS_SLAVE_ID"), key);
                w.setParam(QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("VYPISKA"));
                w.exec();
            };
            link(table, docKey);
            // A contract found through one of its invoices: the entry stands under the invoice too.
            if (invoiceKey > 0 && table == QLatin1String("DOG")) link(QStringLiteral("SCHET"), invoiceKey);
            // The entry and its links become visible together; a failure before this point leaves
            // neither.
            D1->CommitWrite();
            return EntryWrite::Written;
        } catch (const db::DbError& e) {
            // The rollback releases everything held by this try, and the loop starts over from
            // reading the document. A conflict after the deadline falls through to the report.
            if (started && e.isLockConflict() && !deadline.hasExpired()) {
                D1->RollbackWrite();
                continue;
            }
            // Any other database error, or an error before the transaction began, is shown to the
            // user and counted as failed; PostStatementPayments goes on with the next payment.
            D1->ReportDbWriteError(e);
            return EntryWrite::Failed;
        } catch (...) {
            // Exceptions that are no database errors are not turned into an outcome: the open
            // transaction is undone and the whole posting ends.
            if (started) D1->RollbackWrite();
            throw;
        }
    }
}

} // namespace purchase
