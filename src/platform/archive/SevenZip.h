#pragma once
// 7z archives of database backups (libarchive): one file packed with LZMA at the
// highest level under its file name alone; reading lists an archive and takes out its
// first file. Failures throw VedError with a text for the user.
#include <QString>
#include <QStringList>
#include <functional>

class QFileDevice;

namespace platform {

using ArchiveProgress = std::function<void(qint64 bytesDone)>;

// Writes archive anew with file in it, no more open to others than the file itself. A
// failed pack leaves no archive behind.
void SevenZipPack(const QString& file, const QString& archive, const ArchiveProgress& progress = {});

// Writes the archive of file into out, a file the caller has opened for writing (and given
// its rights and name): a worker thread writes into it while the caller alone names and
// removes the file, so that nothing the worker does can make a file appear after the caller
// took its name away. archiveName names the archive in messages.
void SevenZipPackInto(const QString& file, QFileDevice& out, const QString& archiveName,
                      const ArchiveProgress& progress = {});

// The names of the archive's items, in order, as stored.
QStringList SevenZipList(const QString& archive);

// Takes the first file of the archive out into folder, under the last part of its stored
// name (folders and ".." of the name are dropped), replacing a file of that name. Returns
// the path written. A failure leaves no partial file.
QString SevenZipExtractFirst(const QString& archive, const QString& folder, const ArchiveProgress& progress = {});

} // namespace platform
