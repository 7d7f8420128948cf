#pragma once
// A long piece of work shown in a progress window with a "Відмінити" button. The window
// appears only when the work lasts; the work asks canceled() between its steps and stops
// cleanly. Tests hand the work a sink of their own instead.
#include "core/startup/Progress.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace framework {

class ProgressDialog : public core::ProgressSink {
public:
    explicit ProgressDialog(QWidget* parent);
    ~ProgressDialog() override;
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    void begin(const QString& text, int total) override;
    void step(int done) override;
    void end() override;
    bool canceled() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// While it lives, an office program started for the work (seconds, the first time) shows the
// progress window with the text, the windows keep being painted, and "Відмінити" gives the
// start up (AbortError out of the start). Nothing without a window system or off the main
// thread. Scopes nest: the outermost shows the window.
class OfficeStartProgress {
public:
    explicit OfficeStartProgress(const QString& text);
    ~OfficeStartProgress();
    OfficeStartProgress(const OfficeStartProgress&) = delete;
    OfficeStartProgress& operator=(const OfficeStartProgress&) = delete;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace framework
