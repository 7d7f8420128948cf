#pragma once
// What the window system reports of one window held back, as when those reports are slow to
// reach the program: where the window stands and how big it is, its being shown, framed and
// exposed, the properties told on it, its focus. Meanwhile the program knows of the window
// only what it asked itself. Installed for as long as it lives.
#include <QAbstractNativeEventFilter>

namespace testsupport {

class HeldWindowReports : public QAbstractNativeEventFilter {
public:
    explicit HeldWindowReports(unsigned long window);
    ~HeldWindowReports() override;
    HeldWindowReports(const HeldWindowReports&) = delete;
    HeldWindowReports& operator=(const HeldWindowReports&) = delete;

    // The reports from now on reach the program; those held so far are lost.
    void release() { m_holding = false; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    unsigned long m_window;
    bool m_holding = true;
};

} // namespace testsupport
