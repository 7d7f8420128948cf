#include "platform/text/Lexicon.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QString>
#include <array>
#include <hunspell.hxx>
#include <memory>
#include <string>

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
        QMutexLocker lock(&m_mutex);
        load();
        if (!m_loaded) return 0;
        const QString key = word.toString();
        if (const auto it = m_known.constFind(key); it != m_known.cend()) return *it;
        unsigned found = 0;
        const QString cyrillicI = withCyrillicI(key);
        for (size_t d = 0; d < m_spellers.size(); ++d) {
            if (!m_spellers[d]) continue;
            const QString& asked = kDictionaries[d].cyrillicI ? cyrillicI : key;
            if (m_spellers[d]->spell(asked.toStdString())) found |= kDictionaries[d].language;
        }
        if (m_known.size() >= kKeptAnswers) m_known.clear();
        m_known.insert(key, found);
        return found;
    }
    bool available()
    {
        QMutexLocker lock(&m_mutex);
        load();
        return m_loaded;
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
    QHash<QString, unsigned> m_known;
};

Lexicon& lexicon()
{
    static Lexicon instance;
    return instance;
}

} // namespace

bool LexiconAvailable() { return lexicon().available(); }

unsigned LanguagesOfWord(QStringView word) { return lexicon().languagesOf(word); }

} // namespace platform
