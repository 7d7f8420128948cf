#include "platform/db/BackupFile.h"

#include <QByteArray>
#include <QFile>
#include <QLocale>

namespace db {

namespace {
// The header opens every backup: a record of kind 0, then attributes of one byte of kind and
// one of length, the first the format's version (kind 2, four bytes). The start time is
// attribute 1, the C library's text of the time ("Sat Dec 26 00:56:45 2026", 24 characters).
// A header is written whole in the file's first block.
constexpr qsizetype kHeaderBytes = 4096;
constexpr char kStartTime = 1;
constexpr char kTimeLength = 24;

QDateTime fromCTime(const QByteArray& text)
{
    // The day of the month is padded with a blank ("Dec  1").
    const QString simplified = QString::fromLatin1(text).simplified();
    return QLocale::c().toDateTime(simplified, QStringLiteral("ddd MMM d hh:mm:ss yyyy"));
}
} // namespace

QDateTime backupStartTime(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray header = f.read(kHeaderBytes);
    if (header.size() < 8 || header.at(0) != 0 || header.at(1) != 2 || header.at(2) != 4) return {};
    // Walked attribute by attribute where the lengths hold; a text past 255 bytes (a long path
    // of the database) is written whole after a length of its lowest byte, so the attribute is
    // also looked for by its kind, its length and a text that reads as a time.
    for (qsizetype at = 1; at + 2 <= header.size();) {
        const char kind = header.at(at);
        if (kind == 0) break;
        const qsizetype length = static_cast<unsigned char>(header.at(at + 1));
        if (kind == kStartTime && length == kTimeLength && at + 2 + length <= header.size()) {
            const QDateTime t = fromCTime(header.mid(at + 2, length));
            if (t.isValid()) return t;
        }
        at += 2 + length;
    }
    const QByteArray mark = QByteArray(1, kStartTime) + QByteArray(1, kTimeLength);
    for (qsizetype at = header.indexOf(mark, 1); at >= 0 && at + 2 + kTimeLength <= header.size();
         at = header.indexOf(mark, at + 1)) {
        const QDateTime t = fromCTime(header.mid(at + 2, kTimeLength));
        if (t.isValid()) return t;
    }
    return {};
}

} // namespace db
