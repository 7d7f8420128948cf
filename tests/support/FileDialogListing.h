#pragma once
// What a file dialog of the program lists: the dialog as the program opens it, turned to
// a folder of the test's, its listing read once the folder has loaded, then cancelled.
#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

struct FileDialogListing {
    bool shown = false;
    QString title;
    QString nameFilter;   // the filter the dialog opened with
    QStringList files;    // the names it lists in the folder, sorted
};

// Runs open, which shows a file dialog modally, and answers that dialog: it is turned to
// folder, what it lists there is read, and it is cancelled.
FileDialogListing ListFileDialog(const std::function<void()>& open, const QString& folder);

} // namespace testsupport
