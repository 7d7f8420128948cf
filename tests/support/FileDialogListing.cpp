/*
 * Reads what a modal file dialog lists while the call that opened it is still waiting for it. A
 * timer started before open fires in the dialog's own event loop, finds the dialog, turns it to
 * the folder, reads the names and rejects it, which lets open return. If no dialog was seen by
 * then, shown stays false.
 */
#include "support/FileDialogListing.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QListView>
#include <QThread>
#include <QTimer>

namespace testsupport {

namespace {
QStringList fileDialogNames(QFileDialog& dialog)
{
    QStringList names;
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!view || !view->model()) return names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    names.sort();
    return names;
}
} // namespace

FileDialogListing ListFileDialog(const std::function<void()>& open, const QString& folder)
{
    FileDialogListing listing;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Later ticks do nothing, so one dialog at most is answered.
        if (listing.shown) return;
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        if (!dialog) return;
        listing.shown = true;
        listing.title = dialog->windowTitle();
        listing.nameFilter = dialog->selectedNameFilter();
        dialog->setDirectory(folder);
        // The folder is read by a thread of the dialog's model: its listing is taken once
        // it has stopped changing.
        QStringList seen;
        int unchanged = 0;
        // Ten readings in a row equal to the one before, at least 20 ms apart, count as settled.
        // An empty listing never does, so an empty folder takes the whole 10 seconds.
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && unchanged < 10;) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
            const QStringList now = fileDialogNames(*dialog);
            unchanged = !now.isEmpty() && now == seen ? unchanged + 1 : 0;
            seen = now;
        }
        listing.files = seen;
        dialog->reject();
    });
    poll.start();
    open();
    poll.stop();
    return listing;
}

} // namespace testsupport
