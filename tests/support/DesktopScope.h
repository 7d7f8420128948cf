#pragma once
// For the scope of a test the desktop's tables of programs by file type live in folders
// of the test's own: at first no program handles any type, and a test may name a
// recording viewer for some types. The desktop is the plain one (no GNOME, KDE …), so
// xdg-mime and xdg-open answer from those folders alone, whatever the machine has.
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

class DesktopScope {
public:
    DesktopScope();
    ~DesktopScope();
    DesktopScope(const DesktopScope&) = delete;
    DesktopScope& operator=(const DesktopScope&) = delete;

    // A viewer for these media types that writes down each file it is given.
    void addViewer(const QStringList& mimeTypes);
    // The files the viewer was given, one a call, waiting (a generous while) until it
    // has been given at least count of them.
    QStringList viewed(int count = 1) const;
    // A program of this name, found before any other on the PATH, running this shell
    // script body.
    void putProgramFirst(const QString& name, const QString& script);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace testsupport
