/*
 * Loads libcurl on the first call and keeps its function table for the rest of the run. The static
 * initialiser lets one thread do the loading while the others wait.
 */
#include "platform/net/CurlApi.h"

#include "platform/SharedLibrary.h"

namespace net {

const CurlApi& curlApi()
{
    static const CurlApi api = [] {
        CurlApi a;
        platform::SharedLibrary library({"libcurl.so.4", "libcurl-gnutls.so.4"}, QStringLiteral("libcurl"));
        if (!library.isOpen() || !library.resolve("curl_global_init", a.globalInit) ||
            !library.resolve("curl_easy_init", a.easyInit) || !library.resolve("curl_easy_cleanup", a.easyCleanup) ||
            !library.resolve("curl_easy_reset", a.easyReset) || !library.resolve("curl_easy_setopt", a.easySetopt) ||
            !library.resolve("curl_easy_perform", a.easyPerform) ||
            !library.resolve("curl_easy_getinfo", a.easyGetinfo) ||
            !library.resolve("curl_easy_strerror", a.easyStrerror) ||
            !library.resolve("curl_slist_append", a.slistAppend) ||
            !library.resolve("curl_slist_free_all", a.slistFreeAll)) {
            // One missing function empties the whole table, so callers need to test easyInit
            // alone.
            a = CurlApi();
            a.failure = library.failure();
            return a;
        }
        // Runs before the table is handed out, so global setup precedes every handle.
        a.globalInit(CURL_GLOBAL_DEFAULT);
        return a;
    }();
    return api;
}

} // namespace net
