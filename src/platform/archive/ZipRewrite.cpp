/*
 * Passes every entry of a zip file through a caller's function and writes the package anew. The
 * work goes in stages: all entries are unpacked into memory, edited, packed into one byte array,
 * and only then put in the file's place. Until that last step the file on disk is only read, so a
 * failure or an exception from the caller's function leaves it unchanged. The price is that the
 * unpacked entries and the new package are in memory together.
 */
#include "platform/archive/ZipRewrite.h"
#include "platform/Error.h"
#include "platform/archive/ArchiveHandles_p.h"

#include <QFile>
#include <QSaveFile>
#include <memory>
#include <vector>

namespace platform {

namespace {

using archivehandles::EntryFree;
using archivehandles::ReadFree;
using archivehandles::WriteFree;

// One entry between reading and packing. Name, data and time are all that is carried over; other
// attributes are set afresh.
struct ZipItem {
    QString name;
    QByteArray data;
    time_t mtime = 0;
};

// Serves failures of reading as well as of writing; the library's reason, when there is one, tells
// them apart.
[[noreturn]] void zipFail(const QString& file, archive* a)
{
    const QString detail = archivehandles::ErrorText(a);
    throw VedError(QStringLiteral("Неможливо записати файл ") + file +
                   (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
}

// libarchive's write callback: target is the byte array given to archive_write_open2. Returning
// the full size says that the whole block was taken.
la_ssize_t zipAppend(archive*, void* target, const void* bytes, size_t size)
{
    static_cast<QByteArray*>(target)->append(static_cast<const char*>(bytes), qsizetype(size));
    return la_ssize_t(size);
}

} // namespace

void RewriteZipEntries(const QString& file, const std::function<void(const QString& name, QByteArray& data)>& edit)
{
    std::vector<ZipItem> items;
    {
        // The block closes the input before the file is replaced.
        std::unique_ptr<archive, ReadFree> in(archive_read_new());
        archive_read_support_format_zip(in.get());
        if (archive_read_open_filename(in.get(), QFile::encodeName(file).constData(), 64 * 1024) != ARCHIVE_OK)
            zipFail(file, in.get());
        archive_entry* entry = nullptr;
        for (int r; (r = archive_read_next_header(in.get(), &entry)) != ARCHIVE_EOF;) {
            if (r != ARCHIVE_OK) zipFail(file, in.get());
            ZipItem item;
            const char* utf8 = archive_entry_pathname_utf8(entry);
            item.name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
            item.mtime = archive_entry_mtime(entry);
            char buffer[65536];
            for (la_ssize_t n; (n = archive_read_data(in.get(), buffer, sizeof buffer)) != 0;) {
                if (n < 0) zipFail(file, in.get());
                item.data.append(buffer, qsizetype(n));
            }
            items.push_back(std::move(item));
        }
    }
    // Runs in stored order, which the new package keeps. The function can change the data but not
    // rename, add or drop an entry.
    for (ZipItem& item : items) edit(item.name, item.data);

    // Declared outside the block because the writer appends to it until it is closed or freed.
    QByteArray packed;
    {
        std::unique_ptr<archive, WriteFree> out(archive_write_new());
        // No padding after the package's end: office programs refuse it.
        archive_write_set_bytes_in_last_block(out.get(), 1);
        if (archive_write_set_format_zip(out.get()) != ARCHIVE_OK ||
            archive_write_set_format_option(out.get(), "zip", "compression", "deflate") != ARCHIVE_OK ||
            archive_write_open2(out.get(), &packed, nullptr, zipAppend, nullptr, nullptr) != ARCHIVE_OK)
            zipFail(file, out.get());
        for (const ZipItem& item : items) {
            std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
            archive_entry_set_pathname_utf8(entry.get(), item.name.toUtf8().constData());
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            // Taken after the edit, which may have changed the length.
            archive_entry_set_size(entry.get(), la_int64_t(item.data.size()));
            archive_entry_set_mtime(entry.get(), item.mtime, 0);
            if (archive_write_header(out.get(), entry.get()) != ARCHIVE_OK ||
                archive_write_data(out.get(), item.data.constData(), size_t(item.data.size())) != la_ssize_t(item.data.size()))
                zipFail(file, out.get());
        }
        // Closing writes the zip's central directory through zipAppend; before that, packed is not
        // a whole package.
        if (archive_write_close(out.get()) != ARCHIVE_OK) zipFail(file, out.get());
    }
    QSaveFile target(file);
    // The new content takes the old file's place only on commit, so a short write leaves the old
    // one there.
    if (!target.open(QIODevice::WriteOnly) || target.write(packed) != packed.size() || !target.commit())
        throw VedError(QStringLiteral("Неможливо записати файл ") + file + QStringLiteral(": ") + target.errorString());
}

} // namespace platform
