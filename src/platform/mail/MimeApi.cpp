/*
 * Fills the one table of GMime functions on its first use and starts GMime through it. Code that
 * cannot work without the library calls RequireMime, which turns a failed load into an exception.
 */
#define VEDARII_MIME_LOADER
#include "platform/mail/MimeApi.h"

#include "platform/Error.h"
#include "platform/SharedLibrary.h"

namespace platform {

const MimeApi& mimeApi()
{
    static const MimeApi api = [] {
        MimeApi a;
        SharedLibrary library({"libgmime-3.0.so.0"}, QStringLiteral("GMime"));
        bool whole = library.isOpen();
#define VEDARII_MIME_RESOLVE(name) whole = whole && library.resolve(#name, a.name);
        VEDARII_MIME_FUNCTIONS(VEDARII_MIME_RESOLVE)
#undef VEDARII_MIME_RESOLVE
        if (!whole) {
            // One function not found empties the whole table, so no caller meets a half-filled
            // one.
            a = MimeApi();
            a.failure = library.failure();
            return a;
        }
        a.g_mime_init();
        static const char* fallback[] = {"utf-8", "windows-1251", "koi8-r", nullptr};
        a.g_mime_parser_options_set_fallback_charsets(a.g_mime_parser_options_get_default(), fallback);
        return a;
    }();
    return api;
}

void RequireMime()
{
    if (const QString& failure = mimeApi().failure; !failure.isEmpty()) throw VedError(failure);
}

} // namespace platform
