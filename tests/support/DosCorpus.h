#pragma once
// Text files as DOS programs wrote them, made by Python's own encoders (tests/platform/dos_corpus.py):
// firms of every DOS kind, clean and mixing the pages, with a manifest of what each holds.
#include <QJsonArray>
#include <QString>

namespace testsupport {

// Writes count files of each clean kind and the mixed ones into folder, fields separated by tabs
// (or ";"), and returns the manifest's entries; a failure of the script fails the test and gives
// an empty list.
QJsonArray MakeDosCorpus(const QString& folder, int count, bool tabs = false);

} // namespace testsupport
