#pragma once
// A file search over a folder tree: whole-name or "*"/"?" mask matching, an optional list
// of the files found, a status label and an event per entry found that can stop the walk.
#include <QObject>
#include <QStringList>
#include <functional>

class QFileInfo;
class QLabel;

// Attribute bits of the directory scan, as the scan mask counts them.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;

class TFileFinder : public QObject {
public:
    explicit TFileFinder(QObject* owner = nullptr);
    ~TFileFinder() override;

    // The folder to search, ending with "/".
    QString Root;
    // Name or mask to find; nothing is found while it is empty.
    QString Filename;
    bool FuzzySearch = false;
    bool IgnoreCase = true;
    bool SubFolders = true;
    // Besides plain files the scan lists hidden entries (faHidden: names beginning with
    // "."), special files (faSysFile: devices, sockets, pipes) and folders (faDirectory)
    // only when their bit is set.
    int FileAttr = faAnyFile;
    bool AddToFileList = false;
    QStringList FileList;
    bool ProcessMessages = true;
    QLabel* StatusLabel = nullptr;
    bool Stopped = false;

    // Sender, folder (ending with "/"), stop flag, the entry.
    std::function<void(TFileFinder*, const QString&, bool&, const QFileInfo&)> OnFileFound;
    // Fired when the search of Root ends.
    std::function<void(TFileFinder*)> OnStop;

    void Search();

    // The mask comparison of the fuzzy search.
    static bool MatchMask(const QString& name, const QString& mask, bool ignoreCase);

private:
    void ScanFolder(const QString& folder);
    bool Matches(const QString& name) const;
};
