/*
 * Walks a folder tree, comparing each listed entry's name with Filename and reporting matches
 * through FileList and OnFileFound. Search starts the walk at Root; ScanFolder goes through one
 * folder's entries first and then calls itself for the subfolders it gathered. The Stopped flag is
 * shared by all levels, so setting it ends the whole walk. FileList is appended to and not
 * cleared, so repeated searches accumulate.
 */
#include "core/data/FileFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace {

// Whether part occurs in text from position from on, "?" in part taking any character;
// the position of the first occurrence or -1.
int fileFinderFindPart(const QString& text, int from, const QString& part)
{
    // The bound keeps the whole part inside the text, so the inner loop cannot read past its end.
    for (int start = from; start + part.size() <= text.size(); ++start) {
        bool equal = true;
        for (int k = 0; k < part.size() && equal; ++k)
            equal = part[k] == u'?' || part[k] == text[start + k];
        if (equal) return start;
    }
    return -1;
}

bool fileFinderEntryListed(const QFileInfo& entry, int attr)
{
    // The name is tested before the kind, so a folder beginning with "." needs both faHidden and
    // faDirectory.
    if (entry.fileName().startsWith(u'.') && !(attr & faHidden)) return false;
    if (entry.isDir()) return attr & faDirectory;
    // A link whose target is missing is neither file nor folder, yet is listed like a plain file.
    if (!entry.isFile() && !entry.isSymLink()) return attr & faSysFile;
    return true;
}

} // namespace

TFileFinder::TFileFinder(QObject* owner) : QObject(owner), Root(QDir::rootPath()) {}

TFileFinder::~TFileFinder() = default;

void TFileFinder::Search()
{
    Stopped = false;
    if (!Root.endsWith(u'/')) Root += u'/';
    ScanFolder(Root);
}

bool TFileFinder::Matches(const QString& name) const
{
    if (FuzzySearch) return MatchMask(name, Filename, IgnoreCase);
    return name.compare(Filename, IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

void TFileFinder::ScanFolder(const QString& folder)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name | QDir::IgnoreCase);
    QStringList folders;
    bool eventStop = false;
    for (const QFileInfo& entry : entries) {
        if (Stopped || eventStop) break;
        // An entry skipped here is not gathered for descent either: without faDirectory no
        // subfolder is searched.
        if (!fileFinderEntryListed(entry, FileAttr)) continue;
        const QString name = entry.fileName();
        // Linked folders are not followed: a link to a parent would never end.
        if (entry.isDir() && !entry.isSymLink() && !name.startsWith(u'.')) folders << name;
        if (!Filename.isEmpty() && Matches(name)) {
            if (AddToFileList && !entry.isDir()) FileList << folder + name;
            if (OnFileFound) {
                OnFileFound(this, folder, eventStop, entry);
                Stopped = eventStop;
            }
        }
        if (StatusLabel) StatusLabel->setText(folder);
        // Handlers run here may set Stopped, which the loops test before their next step.
        if (ProcessMessages) QCoreApplication::processEvents();
    }
    if (SubFolders && !Stopped) {
        for (const QString& sub : folders) {
            if (Stopped) break;
            ScanFolder(folder + sub + u'/');
        }
    }
    // Deeper calls have longer paths, so this holds for the outermost call alone, after a stop as
    // well. Root must therefore stay unchanged during the walk.
    if (folder == Root && OnStop) OnStop(this);
}

// A "*" also stands for no characters. For "a*b?.txt" and "a1b2.txt", "a" matches, then "b?.txt"
// is compared with the last six characters, "b2.txt".
bool TFileFinder::MatchMask(const QString& name, const QString& maskText, bool ignoreCase)
{
    if (maskText == name) return true;
    QString mask = maskText;
    while (mask.contains(QLatin1String("**"))) mask.replace(QLatin1String("**"), QLatin1String("*"));
    if (mask == QLatin1String("*")) return true;
    QString text = name;
    if (ignoreCase) {
        text = text.toUpper();
        mask = mask.toUpper();
    }
    int i = 0; // in text
    int j = 0; // in mask
    for (;;) {
        if (j == mask.size()) return i == text.size();
        if (i == text.size()) return mask.mid(j) == QLatin1String("*");
        const QChar m = mask[j];
        if (m == u'*') {
            const int nextStar = mask.indexOf(u'*', j + 1);
            if (nextStar < 0) {
                // The rest of the mask against the end of what is left of the name.
                const QString rest = mask.mid(j + 1);
                // Without this check the tail could reuse characters already matched: "ab*ba"
                // would accept "aba".
                if (rest.size() > text.size() - i) return false;
                const int offset = text.size() - rest.size();
                for (int k = 0; k < rest.size(); ++k)
                    if (rest[k] != u'?' && rest[k] != text[offset + k]) return false;
                return true;
            }
            const QString part = mask.mid(j + 1, nextStar - j - 1);
            // Taking the leftmost occurrence is enough, as it leaves the most text for the rest of
            // the mask.
            const int pos = fileFinderFindPart(text, i, part);
            if (pos < 0) return false;
            i = pos + part.size();
            j = nextStar;
            continue;
        }
        if (m != u'?' && m != text[i]) return false;
        ++i;
        ++j;
    }
}
