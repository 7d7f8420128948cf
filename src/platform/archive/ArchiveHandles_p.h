#pragma once
// Owners of libarchive's handles and its last error, shared by the archive readers and writers.
#include <QString>
#include <archive.h>
#include <archive_entry.h>

namespace platform::archivehandles {

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The library's text of the last error of the handle; empty when it has none.
inline QString ErrorText(archive* a)
{
    const char* text = a ? archive_error_string(a) : nullptr;
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace platform::archivehandles
