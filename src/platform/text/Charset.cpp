/*
 * Converts bytes of a named charset to a QString through iconv, with UTF-8 in between. The result
 * is assigned only once the whole input has converted, so an unknown charset or a bad sequence
 * returns false and leaves the caller's string as it was.
 */
#include "platform/text/Charset.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace text {

bool Decode(const QByteArray& bytes, const char* charset, QString& result)
{
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == iconv_t(-1)) return false;
    std::vector<char> out(std::size_t(bytes.size()) * 4 + 16);
    char* in = const_cast<char*>(bytes.constData());
    std::size_t inLeft = std::size_t(bytes.size());
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != std::size_t(-1)) continue;
        if (errno == E2BIG) {
            // Resizing may move the buffer, so the offset is saved first; in and inLeft already
            // stand past what was converted.
            const std::size_t used = std::size_t(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        ok = false;  // an invalid or cut sequence
        break;
    }
    // A stateful set (UTF-7) may hold back its last characters until flushed.
    if (ok && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == std::size_t(-1)) ok = false;
    iconv_close(cd);
    if (!ok) return false;
    result = QString::fromUtf8(out.data(), qsizetype(outPtr - out.data()));
    return true;
}

} // namespace text
