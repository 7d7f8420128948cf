#pragma once
// A long piece of work shown in a progress window with a "Відмінити" button. The window
// appears only when the work lasts; the work asks canceled() between its steps and stops
// cleanly. Tests hand the work a sink of their own instead.
#include "core/startup/Progress.h"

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

} // namespace framework
