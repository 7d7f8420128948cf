#pragma once
// Zip packages (.xlsx) that a library wrote, changed after the fact: each entry's content
// passes through an editor, and the package is written again with its entries in their
// order (libarchive).
#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// Rewrites the package file in place; edit may change an entry's content (given its stored
// name). A failure throws VedError and leaves the file as it was.
void RewriteZipEntries(const QString& file, const std::function<void(const QString& name, QByteArray& data)>& edit);

} // namespace platform
