/*
 * Decides from a document's bytes whether it is whole and of the wanted kind, answering with an
 * empty string for yes and a short Ukrainian reason for no. OfficeFileProblem loads the file into
 * memory, and OfficeDocumentProblem picks the check by the leading bytes: compoundProblem,
 * zipProblem or a closing brace test for RTF. For a compound file CompoundFile::read must succeed
 * first, because it fills the sector table and the stream list that hasStream and streamWhole
 * search. zipProblem has libarchive unpack the entries and judges the type only after that. Damage
 * is reported before a wrong kind.
 */
#include "platform/archive/OfficeFileCheck.h"
#include "platform/archive/ArchiveHandles_p.h"

#include <QFile>
#include <QtEndian>

#include <memory>
#include <vector>

namespace platform {

namespace {

// The phrase is put after "а не" in the messages below, so a new kind needs words that fit there.
QString kindName(OfficeDocumentKind kind)
{
    return kind == OfficeDocumentKind::Text ? QStringLiteral("документ Word") : QStringLiteral("книга Excel");
}

QString cutText()
{
    return QStringLiteral("файл обрізаний або пошкоджений: частини даних, оголошених у ньому самому, у файлі немає");
}

// --- compound files (.doc, .xls) ------------------------------------------------------------

constexpr quint32 kMaxRegularSector = 0xFFFFFFFAu;
// Both markers lie above kMaxRegularSector, so inFile refuses them as sector numbers.
constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
constexpr quint32 kFreeSector = 0xFFFFFFFFu;

// Works on the caller's bytes in place: it keeps a reference, so the array must outlive the
// object. read() comes first, and the stream questions have meaning only after it returned an
// empty string.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& bytes) : m_bytes(bytes) {}

    // Empty when the file holds every sector it declares and names its streams.
    QString read()
    {
        // The header takes 512 bytes, and the fixed offsets read below all lie within it, the last
        // table number ending at 76 + 4 * 109 = 512.
        if (m_bytes.size() < 512) return cutText();
        if (u16(28) != 0xFFFE) return QStringLiteral("заголовок складеного файлу пошкоджений");
        // The sector size is stored as a power of two: 9 gives 512 bytes and 12 gives 4096. Other
        // values are refused before they reach the shift and the divisions.
        const int shift = u16(30);
        if (shift != 9 && shift != 12) return QStringLiteral("заголовок складеного файлу пошкоджений");
        m_sectorSize = qint64(1) << shift;
        const quint32 fatSectors = u32(44);
        const quint32 difatSectors = u32(72);
        // Each FAT sector maps sectorSize / 4 sectors: a table larger than the file is cut.
        if (fatSectors == 0 || qint64(fatSectors) > size() / m_sectorSize + 1) return cutText();

        // The sectors of the allocation table: 109 in the header, the rest in a chain.
        std::vector<quint32> fatList;
        for (quint32 i = 0; i < fatSectors && i < 109; ++i) fatList.push_back(u32(76 + 4 * i));
        quint32 difat = u32(68);
        // The last number of a chain sector is the next sector of the chain, not a table sector.
        // With 512-byte sectors that leaves 512 / 4 - 1 = 127 numbers, and the link is at byte
        // 508.
        const qint64 perDifat = m_sectorSize / 4 - 1;
        for (quint32 n = 0; n < difatSectors && fatList.size() < fatSectors; ++n) {
            if (!inFile(difat)) return cutText();
            const qint64 at = offsetOf(difat);
            for (qint64 i = 0; i < perDifat && fatList.size() < fatSectors; ++i) fatList.push_back(u32(at + 4 * i));
            difat = u32(at + 4 * perDifat);
        }
        // The chain may end, or be declared too short, before it names as many table sectors as
        // the header promised.
        if (fatList.size() < fatSectors) return cutText();
        for (quint32 sector : fatList) {
            if (!inFile(sector)) return cutText();
            const qint64 at = offsetOf(sector);
            for (qint64 i = 0; i < m_sectorSize / 4; ++i) m_fat.push_back(u32(at + 4 * i));
        }
        // Every sector the table gives a use must be there.
        for (size_t i = 0; i < m_fat.size(); ++i)
            if (m_fat[i] != kFreeSector && !inFile(quint32(i))) return cutText();

        // The directory and its entries.
        std::vector<quint32> chain;
        // The directory's length is not known here, so -1 asks only for an unbroken chain.
        if (!follow(u32(48), -1, chain)) return cutText();
        for (quint32 sector : chain) {
            const qint64 at = offsetOf(sector);
            for (qint64 e = 0; e + 128 <= m_sectorSize; e += 128) {
                const qint64 entry = at + e;
                const int nameBytes = u16(entry + 64);
                const int type = quint8(m_bytes.at(entry + 66));
                // Type 0 is an unused slot. A name takes at most 64 bytes with its closing zero; a
                // length under 2 would make the count below -1, which fromUtf16 takes as "read up
                // to a zero".
                if (type == 0 || nameBytes < 2 || nameBytes > 64) continue;
                // The stored length is in bytes and counts the closing zero: "Book" is stored as
                // 10, and 10 / 2 - 1 = 4 characters.
                const QString name =
                    QString::fromUtf16(reinterpret_cast<const char16_t*>(m_bytes.constData() + entry), nameBytes / 2 - 1);
                const quint32 start = u32(entry + 116);
                const qint64 length = u32(entry + 120);
                m_streams.push_back({name, type, start, length});
            }
        }
        // The root entry (type 5) has to come first, since streamWhole takes the front of the list
        // as the root.
        if (m_streams.empty() || m_streams.front().type != 5) return QStringLiteral("каталог складеного файлу пошкоджений");
        return QString();
    }

    bool hasStream(const QString& name) const
    {
        for (const Stream& s : m_streams)
            if (s.type == 2 && s.name.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }

    // The stream holds every sector its length needs; small streams live in the root's.
    bool streamWhole(const QString& name) const
    {
        // The header's limit between streams with sectors of their own and small ones packed
        // together in the root's stream.
        const qint64 cutoff = u32(56);
        for (const Stream& s : m_streams) {
            if (s.type != 2 || s.name.compare(name, Qt::CaseInsensitive) != 0) continue;
            std::vector<quint32> chain;
            if (s.length >= cutoff) return follow(s.start, s.length, chain);
            // A small stream's start counts small sectors inside the root's stream, so it can't be
            // looked up in m_fat; the root's own chain is followed instead.
            const Stream& root = m_streams.front();
            return follow(root.start, root.length, chain);
        }
        return false;
    }

private:
    struct Stream {
        QString name;
        int type;
        quint32 start;
        qint64 length;
    };

    qint64 size() const { return m_bytes.size(); }
    // Neither reader checks its range: callers first make sure that the header or the sector is
    // there.
    int u16(qint64 at) const { return qFromLittleEndian<quint16>(m_bytes.constData() + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(m_bytes.constData() + at); }
    // The header fills the place of one sector, so sector 0 begins at byte 512 with 512-byte
    // sectors and at 4096 with the larger ones. The sum is done in 64 bits, so a high sector
    // number doesn't wrap round.
    qint64 offsetOf(quint32 sector) const { return (qint64(sector) + 1) * m_sectorSize; }
    bool inFile(quint32 sector) const { return sector <= kMaxRegularSector && offsetOf(sector) + m_sectorSize <= size(); }

    // The chain from start, each sector in the file; with a length, long enough for it.
    bool follow(quint32 start, qint64 length, std::vector<quint32>& chain) const
    {
        quint32 sector = start;
        while (sector != kEndOfChain) {
            // The last test ends a chain that runs in a circle: with 128 table entries, a sector
            // that points to itself is added 129 times and then refused.
            if (!inFile(sector) || sector >= m_fat.size() || chain.size() > m_fat.size()) return false;
            chain.push_back(sector);
            sector = m_fat[sector];
        }
        // The chain is measured in whole sectors: 4097 bytes need nine sectors of 512, as eight
        // hold only 4096.
        return length < 0 || qint64(chain.size()) * m_sectorSize >= length;
    }

    const QByteArray& m_bytes;
    qint64 m_sectorSize = 512;
    std::vector<quint32> m_fat;
    std::vector<Stream> m_streams;
};

QString compoundProblem(const QByteArray& bytes, OfficeDocumentKind kind)
{
    CompoundFile file(bytes);
    const QString damaged = file.read();
    if (!damaged.isEmpty()) return damaged;
    const bool word = file.hasStream(QStringLiteral("WordDocument"));
    // "Workbook" is preferred when both names are there, and the name found is the stream checked
    // for wholeness below.
    const QString book = file.hasStream(QStringLiteral("Workbook")) ? QStringLiteral("Workbook")
                         : file.hasStream(QStringLiteral("Book")) ? QStringLiteral("Book")
                                                                  : QString();
    // The wanted kind's stream decides; the other kind's serves only to give a more exact message
    // when the wanted one is missing.
    if (kind == OfficeDocumentKind::Text) {
        if (!word) return book.isEmpty() ? QStringLiteral("у складеному файлі немає документа Word")
                                         : QStringLiteral("це книга Excel, а не документ Word");
        return file.streamWhole(QStringLiteral("WordDocument")) ? QString() : cutText();
    }
    if (book.isEmpty()) return word ? QStringLiteral("це документ Word, а не книга Excel")
                                    : QStringLiteral("у складеному файлі немає книги Excel");
    return file.streamWhole(book) ? QString() : cutText();
}

// --- zip packages (.docx, .xlsx, .odt, .ods) ---------------------------------------------------

using archivehandles::ReadFree;

// Checks the closing record, then unpacks the archive to its end, and only then compares the type.
// So a damaged package is reported as damaged even when its type is wrong too.
QString zipProblem(const QByteArray& bytes, OfficeDocumentKind kind)
{
    // The end of the central directory closes every whole zip file.
    const qsizetype tail = qMax<qsizetype>(0, bytes.size() - (0xFFFF + 22));
    // The record is 22 bytes plus a comment of up to 0xFFFF, so it can't begin before tail; a
    // result of -1 fails the same test. The comment's length, at byte 20, is read only once the 22
    // bytes are known to be there. A record at 978 without a comment fits a file of 1000 bytes,
    // but not one cut to 990.
    const qsizetype end = bytes.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (end < tail || end + 22 > bytes.size() ||
        end + 22 + qFromLittleEndian<quint16>(bytes.constData() + end + 20) > bytes.size())
        return cutText();

    std::unique_ptr<archive, ReadFree> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_memory(a.get(), bytes.constData(), size_t(bytes.size())) != ARCHIVE_OK) return cutText();
    QByteArray mimetype, contentTypes;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // A mere warning counts as damage here as well.
        if (r != ARCHIVE_OK) return cutText();
        const char* path = archive_entry_pathname(entry);
        const QByteArray name = path ? QByteArray(path) : QByteArray();
        // Every entry read whole: a damaged one fails here, not in the office.
        QByteArray data;
        char buffer[16384];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n < 0) return cutText();
            if (n == 0) break;
            // Only the two entries that tell the type are kept; the others are unpacked and
            // dropped, so memory use doesn't grow with them.
            if (name == "mimetype" || name == "[Content_Types].xml") data.append(buffer, qsizetype(n));
        }
        // The comparisons below are exact, so a line end after the type would spoil them.
        if (name == "mimetype") mimetype = data.trimmed();
        else if (name == "[Content_Types].xml") contentTypes = data;
    }
    const QString wanted = kindName(kind);
    // A mimetype entry settles the answer either way; the content types are looked at only without
    // one.
    if (!mimetype.isEmpty()) {
        const bool text = mimetype == "application/vnd.oasis.opendocument.text" ||
                          mimetype == "application/vnd.oasis.opendocument.text-template";
        const bool sheet = mimetype == "application/vnd.oasis.opendocument.spreadsheet" ||
                           mimetype == "application/vnd.oasis.opendocument.spreadsheet-template";
        if ((kind == OfficeDocumentKind::Text && text) || (kind == OfficeDocumentKind::Spreadsheet && sheet))
            return QString();
        return QStringLiteral("це документ OpenDocument іншого виду (%1), а не %2")
            .arg(QString::fromLatin1(mimetype), wanted);
    }
    if (!contentTypes.isEmpty()) {
        // Part of the type's name is enough, which takes in documents, templates and the
        // macro-enabled forms, whose types begin with "application/vnd.ms-word." or
        // "application/vnd.ms-excel.".
        const bool text = contentTypes.contains("wordprocessingml.") || contentTypes.contains("ms-word.");
        const bool sheet = contentTypes.contains("spreadsheetml.") || contentTypes.contains("ms-excel.");
        if ((kind == OfficeDocumentKind::Text && text) || (kind == OfficeDocumentKind::Spreadsheet && sheet))
            return QString();
        return QStringLiteral("це документ Office Open XML іншого виду, а не %1").arg(wanted);
    }
    return QStringLiteral("це zip-архів, а не %1").arg(wanted);
}

} // namespace

QString OfficeDocumentProblem(const QByteArray& bytes, OfficeDocumentKind kind)
{
    // Has to come before the text test below, which an empty array would pass for want of a zero
    // byte.
    if (bytes.isEmpty()) return QStringLiteral("файл порожній");
    if (bytes.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))) return compoundProblem(bytes, kind);
    if (bytes.startsWith(QByteArrayLiteral("PK\x03\x04"))) return zipProblem(bytes, kind);
    // Word reads and writes RTF under its own name; a cut one lacks its closing brace.
    if (kind == OfficeDocumentKind::Text && bytes.startsWith(QByteArrayLiteral("{\\rtf")))
        return bytes.trimmed().endsWith('}') ? QString() : cutText();
    // RTF also gets here when a workbook is wanted, and is then described as plain text. Text in
    // UTF-16 usually has zero bytes and gets the last message instead.
    const QString wanted = kindName(kind);
    // No zero byte at the start: text of some kind (plain, HTML, XML, CSV …).
    if (!bytes.left(4096).contains('\0')) return QStringLiteral("це звичайний текстовий файл, а не %1").arg(wanted);
    return QStringLiteral("вміст файлу не є ні документом Word, ні книгою Excel");
}

QString OfficeFileProblem(const QString& path, OfficeDocumentKind kind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("файл не читається: ") + file.errorString();
    return OfficeDocumentProblem(file.readAll(), kind);
}

} // namespace platform
