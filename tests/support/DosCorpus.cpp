/*
 * Has a Python script write a set of text files into a folder and returns the entries of the
 * manifest.json found there afterwards. The vocabulary picks the script, which runs as a child
 * process to its end before the manifest is opened. A script that does not end or exits with an
 * error, or a manifest that cannot be opened, is recorded as a test failure and gives an empty
 * array.
 */
#include "support/DosCorpus.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace testsupport {

QJsonArray MakeDosCorpus(const QString& folder, int count, bool tabs, DosVocabulary vocabulary)
{
    // Debian's interpreter, as every fixture script of the tests runs under.
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    const QString script = vocabulary == DosVocabulary::Trade    ? QStringLiteral(VEDARII_SOURCE_DIR "/tests/platform/dos_trade_corpus.py")
                           : vocabulary == DosVocabulary::Roles  ? QStringLiteral(VEDARII_SOURCE_DIR "/tests/platform/dos_roles_corpus.py")
                           : vocabulary == DosVocabulary::Shapes ? QStringLiteral(VEDARII_SOURCE_DIR "/tests/platform/dos_shapes_corpus.py")
                                                                 : QStringLiteral(VEDARII_SOURCE_DIR "/tests/platform/dos_corpus.py");
    QStringList arguments{script, folder, QString::number(count)};
    if (tabs) arguments << QStringLiteral("tab");
    QProcess python;
    python.start(system.isEmpty() ? QStringLiteral("python3") : system, arguments);
    // A program that could not be started also gives false here, so a missing python3 ends with
    // this message too.
    if (!python.waitForFinished(120000)) {
        ADD_FAILURE() << script.toStdString() << " did not end";
        return {};
    }
    if (python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!manifest.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no manifest.json";
        return {};
    }
    // Text that is not a JSON array becomes an empty array here.
    return QJsonDocument::fromJson(manifest.readAll()).array();
}

} // namespace testsupport
