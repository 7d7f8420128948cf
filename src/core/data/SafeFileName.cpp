#include "core/data/SafeFileName.h"

namespace core {

QString MakeSafeFileName(const QString& text)
{
    // The order matters only for readability: no replacement creates a later one's text.
    static const char16_t* const pairs[][2] = {
        {u"\\", u"-"}, {u"/", u"-"},
        {u":", u"_"},  {u"*", u"_"}, {u"?", u"_"}, {u"\"", u"_"}, {u"|", u"_"}, {u" ", u"_"},
        {u"<", u"("},  {u">", u")"},
        {u"і", u"и"},  {u"ї", u"и"}, {u"І", u"И"}, {u"Ї", u"И"},
        {u"є", u"е"},  {u"Є", u"Е"}, {u"ґ", u"г"}, {u"Ґ", u"Г"},
        {u".", u""},
    };
    QString result = text;
    for (const auto& p : pairs)
        result.replace(QString::fromUtf16(p[0]), QString::fromUtf16(p[1]));
    return result;
}

} // namespace core
