/*
 * Packs one file into a 7z archive and reads such archives back through libarchive. Both packing
 * functions open the source and hand it to archivePackInto, which streams it in 1 MB pieces to the
 * output's descriptor; SevenZipPack also looks after the ".part" file and the final rename.
 * Listing and extraction start from archiveOpenForReading, which checks the file's own checksum
 * before the library sees it. Library handles are held by unique_ptr, so the exceptions that
 * report failures also release them.
 */
#include "platform/archive/SevenZip.h"
#include "platform/Error.h"
#include "platform/archive/ArchiveHandles_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace platform {

namespace {
using archivehandles::EntryFree;
using archivehandles::ReadFree;
using archivehandles::WriteFree;

QString archiveQuoted(const QString& path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

// The Unix mode of rights (owner, group, others).
mode_t archiveMode(QFileDevice::Permissions rights)
{
    mode_t mode = 0;
    // Qt's flags have other values than the Unix bits, so they are matched one by one: ReadOwner,
    // WriteOwner and ReadGroup give 0400 | 0200 | 0040 = 0640.
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 0040}, {QFileDevice::WriteGroup, 0020}, {QFileDevice::ExeGroup, 0010},
        {QFileDevice::ReadOther, 0004}, {QFileDevice::WriteOther, 0002}, {QFileDevice::ExeOther, 0001}};
    for (const auto& [flag, bit] : bits)
        if (rights.testFlag(flag)) mode |= bit;
    return mode;
}

// Adds the library's reason on a second line when there is one; a null handle gives the bare text.
// The reason is copied before the throw, whose unwinding frees the handle.
[[noreturn]] void archiveFail(const QString& text, archive* a)
{
    const QString detail = archivehandles::ErrorText(a);
    throw VedError(detail.isEmpty() ? text : text + QStringLiteral("\r\n") + detail);
}

// The stored name of an entry, whichever form the archive gave it in.
QString archiveEntryName(archive_entry* entry)
{
    // Each call returns null when the name can't be given in that form, so the next is tried. With
    // none left the name is empty, which SevenZipExtractFirst replaces with a fixed one.
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const wchar_t* wide = archive_entry_pathname_w(entry)) return QString::fromWCharArray(wide);
    if (const char* local = archive_entry_pathname(entry)) return QString::fromLocal8Bit(local);
    return QString();
}

// The usual CRC-32, lowest bit first, worked out bit by bit without a table, which is enough for
// the 20 bytes checked here.
quint32 archiveCrc32(const unsigned char* bytes, int size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        crc ^= bytes[i];
        // 0 - 1 is a mask of all ones and 0 - 0 is zero, so the polynomial is applied only when
        // the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The signature header of a 7z file: its checksum covers where the archive's own header
// lies. The library goes looking for the header when that checksum is wrong; a file whose
// checksum is wrong is damaged all the same.
bool archiveStartHeaderIntact(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return true;  // the library says why it cannot open it
    const QByteArray head = f.read(32);
    // A short file or one with another signature has no checksum to compare; it passes here and is
    // left to the library to refuse.
    if (head.size() < 32 || !head.startsWith(QByteArray("7z\xBC\xAF\x27\x1C", 6))) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    // The stored checksum is bytes 8 to 11, lowest first. It covers the 20 bytes from 12 to 31:
    // the offset, size and checksum of the archive's own header.
    const quint32 stored = quint32(p[8]) | quint32(p[9]) << 8 | quint32(p[10]) << 16 | quint32(p[11]) << 24;
    return archiveCrc32(p + 12, 20) == stored;
}

// Returns a handle that stands before the first entry; the caller goes on with
// archive_read_next_header.
std::unique_ptr<archive, ReadFree> archiveOpenForReading(const QString& file)
{
    if (!archiveStartHeaderIntact(file))
        throw VedError(QStringLiteral("Архів ") + archiveQuoted(file) + QStringLiteral(" пошкоджений."));
    std::unique_ptr<archive, ReadFree> a(archive_read_new());
    if (!a) throw VedError(QStringLiteral("Недостатньо пам’яті для читання архіву."));
    archive_read_support_format_7zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(file).constData(), 64 * 1024) != ARCHIVE_OK)
        archiveFail(QStringLiteral("Неможливо відкрити архів ") + archiveQuoted(file) + QLatin1Char('.'), a.get());
    return a;
}
} // namespace

namespace {
// The rights of the file packed, for the archive that holds it: no more open to others.
QFileDevice::Permissions archiveRightsOf(const QFile& in)
{
    constexpr QFileDevice::Permissions kUnixBits =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
        QFileDevice::ExeOther;
    // The mask leaves just the nine Unix rights, without Qt's separate flags for the current user.
    // The owner can always read and write the result: a source of 0440 gives 0640.
    return (in.permissions() & kUnixBits) | QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

// Returns its argument, so that a file can be opened within a call, as SevenZipPackInto does.
QFile& archiveOpenSource(QFile& in)
{
    if (!in.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Неможливо прочитати файл ") + archiveQuoted(in.fileName()) + QLatin1Char('.'));
    return in;
}

// Expects in open at its start and out open for writing on a real descriptor. It doesn't close
// out, and the caller must not close it before this returns or throws: freeing an unfinished
// archive closes it first, which may still write to the descriptor.
void archivePackInto(QFile& in, QFileDevice& out, const QString& archiveFile, const ArchiveProgress& progress)
{
    const QString file = in.fileName();
    std::unique_ptr<archive, WriteFree> a(archive_write_new());
    if (!a) throw VedError(QStringLiteral("Недостатньо пам’яті для створення архіву."));
    if (archive_write_set_format_7zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_format_option(a.get(), "7zip", "compression", "lzma1") != ARCHIVE_OK ||
        archive_write_set_format_option(a.get(), "7zip", "compression-level", "9") != ARCHIVE_OK)
        archiveFail(QStringLiteral("Неможливо створити архів 7z."), a.get());
    // The library writes straight to the descriptor, past Qt's buffer, so what is buffered has to
    // go out first or it would land among the archive's bytes.
    if (!out.flush() || out.handle() < 0 || archive_write_open_fd(a.get(), out.handle()) != ARCHIVE_OK)
        archiveFail(QStringLiteral("Неможливо створити файл ") + archiveQuoted(archiveFile) + QLatin1Char('.'), a.get());
    const QFileInfo info(file);
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), info.fileName().toUtf8().constData());
    // The size is fixed before the data. If the source grows after this, the library takes no more
    // than the declared size and the write check below fails.
    archive_entry_set_size(entry.get(), info.size());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), archiveMode(archiveRightsOf(in)));
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    auto fail = [&](const QString& text) {
        const QString detail = archivehandles::ErrorText(a.get());
        throw VedError(detail.isEmpty() ? text : text + QStringLiteral("\r\n") + detail);
    };
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
        fail(QStringLiteral("Неможливо додати файл ") + archiveQuoted(file) + QStringLiteral(" до архіву."));
    std::vector<char> buffer(1024 * 1024);
    qint64 done = 0;
    for (;;) {
        const qint64 n = in.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n < 0) fail(QStringLiteral("Неможливо прочитати файл ") + archiveQuoted(file) + QLatin1Char('.'));
        if (n == 0) break;
        if (archive_write_data(a.get(), buffer.data(), static_cast<size_t>(n)) != n)
            fail(QStringLiteral("Помилка запису архіву ") + archiveQuoted(archiveFile) + QLatin1Char('.'));
        done += n;
        // Counts bytes read from the source, not bytes of the archive. An exception thrown by
        // progress ends the packing like any other failure.
        if (progress) progress(done);
    }
    // The archive's header is written only on closing, so the archive isn't complete until this
    // succeeds.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        fail(QStringLiteral("Помилка запису архіву ") + archiveQuoted(archiveFile) + QLatin1Char('.'));
}
} // namespace

void SevenZipPackInto(const QString& file, QFileDevice& out, const QString& archiveName, const ArchiveProgress& progress)
{
    QFile in(file);
    archivePackInto(archiveOpenSource(in), out, archiveName, progress);
}

void SevenZipPack(const QString& file, const QString& archiveFile, const ArchiveProgress& progress)
{
    QFile in(file);
    // Opened before anything is touched on the disk: an unreadable source leaves an earlier
    // archive as it was.
    archiveOpenSource(in);
    // Written beside its place and put there whole, so a failure leaves no broken archive.
    const QString partial = archiveFile + QStringLiteral(".part");
    // A leftover from an interrupted run would be reused by the open below with the rights it
    // already has.
    QFile::remove(partial);
    {
        // The archive is no more open than the file it holds: it is made empty with those
        // rights before a byte goes in.
        QFile made(partial);
        if (!made.open(QIODevice::WriteOnly) || !made.setPermissions(archiveRightsOf(in))) {
            made.remove();
            throw VedError(QStringLiteral("Неможливо створити файл ") + archiveQuoted(archiveFile) + QLatin1Char('.'));
        }
        try {
            archivePackInto(in, made, archiveFile, progress);
        } catch (...) {
            // By now archivePackInto has freed its handle, so nothing more is written to the
            // descriptor.
            made.close();
            QFile::remove(partial);
            throw;
        }
        made.close();
    }
    // QFile::rename doesn't replace an existing file, so the old archive goes first. If the rename
    // then fails, neither the old nor the new one is left.
    QFile::remove(archiveFile);
    if (!QFile::rename(partial, archiveFile)) {
        QFile::remove(partial);
        throw VedError(QStringLiteral("Неможливо створити файл ") + archiveQuoted(archiveFile) + QLatin1Char('.'));
    }
}

QStringList SevenZipList(const QString& archiveFile)
{
    auto a = archiveOpenForReading(archiveFile);
    QStringList names;
    archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        // libarchive's codes fall as they get worse: a warning is -20, a failed entry -25 and a
        // fatal error -30. So an entry with only a warning is still listed.
        if (rc < ARCHIVE_WARN)
            archiveFail(QStringLiteral("Архів ") + archiveQuoted(archiveFile) + QStringLiteral(" пошкоджений."), a.get());
        names << archiveEntryName(entry);
        archive_read_data_skip(a.get());
    }
    return names;
}

QString SevenZipExtractFirst(const QString& archiveFile, const QString& folder, const ArchiveProgress& progress)
{
    auto a = archiveOpenForReading(archiveFile);
    const QString damaged = QStringLiteral("Архів ") + archiveQuoted(archiveFile) + QStringLiteral(" пошкоджений.");
    archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(a.get(), &entry);
        // Reached before the folder or any file is made, so an archive of folders alone leaves
        // nothing on the disk.
        if (rc == ARCHIVE_EOF)
            throw VedError(QStringLiteral("Архів ") + archiveQuoted(archiveFile) + QStringLiteral(" не містить файлів."));
        if (rc < ARCHIVE_WARN) archiveFail(damaged, a.get());
        if (archive_entry_filetype(entry) == AE_IFREG) break;
        archive_read_data_skip(a.get());
    }
    // Only the name's last part, and never a name that climbs out of the folder.
    QString name = archiveEntryName(entry);
    // Backslashes count as separators too: "data\old\base.fdb" becomes "base.fdb". A name that
    // ends in a separator has an empty last part and gets the fixed name.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("archive-item");
    // A folder that can't be made shows itself when the file in it fails to open.
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(name);
    // QSaveFile writes to a temporary file and puts it in place on commit. A throw before that
    // discards it, and a file already under the name stays as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw VedError(QStringLiteral("Неможливо створити файл ") + target + QLatin1Char('.'));
    std::vector<char> buffer(1024 * 1024);
    qint64 done = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
        if (n < 0) archiveFail(damaged, a.get());
        if (n == 0) break;
        if (out.write(buffer.data(), n) != n)
            throw VedError(QStringLiteral("Неможливо записати файл ") + target + QLatin1Char('.'));
        done += n;
        if (progress) progress(done);
    }
    if (!out.commit()) throw VedError(QStringLiteral("Неможливо записати файл ") + target + QLatin1Char('.'));
    return target;
}

} // namespace platform
