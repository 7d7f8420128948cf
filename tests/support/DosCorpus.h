#pragma once
// Text files as DOS programs wrote them, made by Python's own encoders: firms of every DOS kind, clean
// and mixing the pages, with a manifest of what each holds. Three vocabularies: the firms, people and
// towns of tests/platform/dos_corpus.py; the trade of tests/platform/dos_trade_corpus.py (goods,
// services, towns and people none of the first holds), whose manifest also says whether the
// dictionaries can tell a file's page at all; and the farm, pharmacy and village of
// tests/platform/dos_roles_corpus.py (none of the others' words), in which each byte the two DOS
// pages read differently stands in every role it has, its manifest naming the roles and whether
// what tells a page can tell the file's; and the shapes users met (a degree before a letter, initials,
// "сім'ї" at a field's end, a line told by a name, a Belarusian line) in words drawn from the hunspell
// word lists themselves, by tests/platform/dos_shapes_corpus.py.
#include <QJsonArray>
#include <QString>

namespace testsupport {

// Writes count files of each clean kind and the mixed ones into folder, fields separated by tabs
// (or ";"), and returns the manifest's entries; a failure of the script fails the test and gives
// an empty list.
enum class DosVocabulary { Firms, Trade, Roles, Shapes };
QJsonArray MakeDosCorpus(const QString& folder, int count, bool tabs = false, DosVocabulary vocabulary = DosVocabulary::Firms);

} // namespace testsupport
