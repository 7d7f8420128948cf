/*
 * Starts GMime and sets its fallback character sets on the first call; the static initialiser
 * makes later calls do nothing.
 */
#include <gmime/gmime.h>

#include "platform/mail/MimeInit.h"

namespace platform {

void EnsureMimeInit()
{
    static const bool started = [] {
        g_mime_init();
        static const char* fallback[] = {"utf-8", "windows-1251", "koi8-r", nullptr};
        g_mime_parser_options_set_fallback_charsets(g_mime_parser_options_get_default(), fallback);
        return true;
    }();
    (void)started;
}

} // namespace platform
