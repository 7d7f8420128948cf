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
const QStringList& systemFolders()
{
    static const QStringList folders{QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell/dicts"),
                                     QStringLiteral("/usr/share/myspell")};
    return folders;
}

struct Dictionary {
    const char* name;
    const char* package;   // Debian's
    unsigned language;
    bool cyrillicI;   // the language writes "і"
};
constexpr Dictionary kDictionaries[] = {{"uk_UA", "hunspell-uk", kUkrainian, true},
                                        {"ru_RU", "hunspell-ru", kRussian, false},
                                        {"be_BY", "hunspell-be", kBelarusian, true}};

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
        if (!m_complete) return 0;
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

    bool installed()
    {
        QMutexLocker lock(&m_mutex);
        load();
        return m_complete;
    }
    void lookIn(const QStringList& folders)
    {
        QMutexLocker lock(&m_mutex);
        m_folders = folders;
        m_tried = false;
        m_complete = false;
        for (auto& speller : m_spellers) speller.reset();
        m_known.clear();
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
        int loaded = 0;
        for (size_t d = 0; d < std::size(kDictionaries); ++d)
            for (const QString& folder : m_folders.isEmpty() ? systemFolders() : m_folders) {
                const QString base = QStringLiteral("%1/%2").arg(folder, QLatin1String(kDictionaries[d].name));
                const QString aff = base + QStringLiteral(".aff"), dic = base + QStringLiteral(".dic");
                if (!QFile::exists(aff) || !QFile::exists(dic)) continue;
                m_spellers[d] = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
                ++loaded;
                break;
            }
        // A language without its dictionary would count as one no word is of: the lines of its
        // text judged in another language. Without all three, none is asked.
        m_complete = loaded == int(std::size(kDictionaries));
    }
    QMutex m_mutex;
    bool m_tried = false;
    bool m_complete = false;
    QStringList m_folders;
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

bool DictionariesInstalled() { return lexicon().installed(); }

QString InstallDictionariesAdvice()
{
    QStringList packages;
    for (const Dictionary& d : kDictionaries) packages << QLatin1String(d.package);
    return QStringLiteral("Встановіть словники української, російської та білоруської мов (пакети %1) командою "
                          "«apt-get install %2» від імені адміністратора")
        .arg(packages.join(QStringLiteral(", ")), packages.join(u' '));
}

void LookForDictionariesIn(const QStringList& folders) { lexicon().lookIn(folders); }

} // namespace platform
