#include "platform/text/Lexicon.h"

#include <QFile>
#include <QMutex>
#include <QString>
#include <array>
#include <hunspell.hxx>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

namespace {

// Where Debian installs the dictionaries of hunspell (and those of the older myspell).
const char* const kFolders[] = {"/usr/share/hunspell", "/usr/share/myspell/dicts", "/usr/share/myspell"};

struct Dictionary {
    const char* name;
    unsigned language;
    bool cyrillicI;   // the language writes "і"
};
constexpr Dictionary kDictionaries[] = {
    {"uk_UA", kUkrainian, true}, {"ru_RU", kRussian, false}, {"be_BY", kBelarusian, true}};

// The answers kept, at most this many: past it they are dropped and asked again.
constexpr qsizetype kKeptAnswers = 1 << 18;
// No word of the three languages is longer; a longer run of letters is no word.
constexpr qsizetype kLongestWord = 48;

class Lexicon {
public:
    unsigned languagesOf(QStringView word)
    {
        if (word.isEmpty() || word.size() > kLongestWord) return 0;
        const std::u16string_view key(word.utf16(), size_t(word.size()));
        QMutexLocker lock(&m_mutex);
        load();
        if (!m_loaded) return 0;
        if (const auto it = m_known.find(key); it != m_known.cend()) return it->second;
        unsigned found = 0;
        const QString asIs = word.toString(), cyrillicI = withCyrillicI(asIs);
        for (size_t d = 0; d < m_spellers.size(); ++d) {
            if (!m_spellers[d]) continue;
            const QString& asked = kDictionaries[d].cyrillicI ? cyrillicI : asIs;
            if (m_spellers[d]->spell(asked.toStdString())) found |= kDictionaries[d].language;
        }
        if (m_known.size() >= kKeptAnswers) m_known.clear();
        m_known.emplace(key, found);
        return found;
    }

private:
    static QString withCyrillicI(QString word)
    {
        bool cyrillic = false;
        for (const QChar c : word) cyrillic |= c.unicode() >= 0x0400 && c.unicode() <= 0x04FF;
        if (!cyrillic) return word;
        for (QChar& c : word) {
            if (c == u'i') c = QChar(0x0456);
            else if (c == u'I') c = QChar(0x0406);
        }
        return word;
    }
    void load()
    {
        if (m_tried) return;
        m_tried = true;
        // One after another: this library's instances share tables that two threads must not build
        // at once.
        for (size_t d = 0; d < std::size(kDictionaries); ++d)
            for (const char* folder : kFolders) {
                const QString base = QStringLiteral("%1/%2").arg(QLatin1String(folder), QLatin1String(kDictionaries[d].name));
                const QString aff = base + QStringLiteral(".aff"), dic = base + QStringLiteral(".dic");
                if (!QFile::exists(aff) || !QFile::exists(dic)) continue;
                m_spellers[d] = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
                m_loaded = true;
                break;
            }
    }
    QMutex m_mutex;
    bool m_tried = false;
    bool m_loaded = false;
    std::array<std::unique_ptr<Hunspell>, std::size(kDictionaries)> m_spellers;
    // Looked up by the word's characters where they stand, without a copy.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view key) const { return std::hash<std::u16string_view>{}(key); }
    };
    std::unordered_map<std::u16string, unsigned, KeyHash, std::equal_to<>> m_known;
};

Lexicon& lexicon()
{
    static Lexicon instance;
    return instance;
}

} // namespace

unsigned LanguagesOfWord(QStringView word) { return lexicon().languagesOf(word); }

} // namespace platform
