// The modal run of a dialog under a test's runner ends as the real modal loop ends it: the
// dialog is no longer shown, one made to be deleted on closing is deleted once the run is
// over (never under its caller while the run goes on), and the answer is the runner's.
#include "core/session/ModalRun.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct ModalRunGuard {
    explicit ModalRunGuard(core::ModalRunner runner) { core::setModalRunner(std::move(runner)); }
    ~ModalRunGuard() { core::setModalRunner({}); }
};

// What is left of a dialog once its modal run returned.
struct ModalRunOutcome {
    int result = -1;
    bool deleted = false;
    bool visible = false;
};

// Runs a dialog made on the heap through execModal; `end` ends it as a user would.
ModalRunOutcome runHeapDialog(bool deleteOnClose, const std::function<void(QDialog&)>& end, bool underRunner)
{
    auto* dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DontShowOnScreen);
    dialog->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    QPointer<QDialog> guard = dialog;
    ModalRunOutcome outcome;
    if (underRunner) {
        ModalRunGuard runner([&](QDialog& shown) {
            shown.show();
            end(shown);
            // Still there for the caller while the run goes on.
            EXPECT_FALSE(guard.isNull());
            return shown.result();
        });
        outcome.result = core::execModal(*dialog);
    } else {
        QTimer::singleShot(0, dialog, [dialog, &end] { end(*dialog); });
        outcome.result = core::execModal(*dialog);
    }
    outcome.deleted = guard.isNull();
    outcome.visible = guard && guard->isVisible();
    delete guard.data();
    return outcome;
}

TEST(ModalRunTest, TheRunnersRunEndsTheDialogAsTheModalLoopDoes)
{
    struct Case {
        const char* name;
        std::function<void(QDialog&)> end;
        int result;
    };
    const std::vector<Case> cases = {
        {"accepted", [](QDialog& d) { d.accept(); }, QDialog::Accepted},
        {"rejected", [](QDialog& d) { d.reject(); }, QDialog::Rejected},
        {"closed", [](QDialog& d) { d.close(); }, QDialog::Rejected},
        {"done with 7", [](QDialog& d) { d.done(7); }, 7},
    };
    for (const Case& c : cases)
        for (const bool deleteOnClose : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (deleteOnClose ? ", deleted on closing" : ""));
            const ModalRunOutcome program = runHeapDialog(deleteOnClose, c.end, false);
            const ModalRunOutcome test = runHeapDialog(deleteOnClose, c.end, true);
            EXPECT_EQ(program.result, c.result);
            EXPECT_EQ(program.deleted, deleteOnClose);
            EXPECT_FALSE(program.visible);
            EXPECT_EQ(test.result, program.result);
            EXPECT_EQ(test.deleted, program.deleted);
            EXPECT_EQ(test.visible, program.visible);
        }
}

TEST(ModalRunTest, ADialogTheRunnerLeavesOpenIsHiddenAndFreedAsOnClosing)
{
    for (const bool deleteOnClose : {false, true}) {
        SCOPED_TRACE(deleteOnClose ? "deleted on closing" : "kept");
        const ModalRunOutcome left = runHeapDialog(deleteOnClose, [](QDialog&) {}, true);
        EXPECT_EQ(left.result, QDialog::Rejected);
        EXPECT_EQ(left.deleted, deleteOnClose);
        EXPECT_FALSE(left.visible);
    }
    // A dialog on the caller's stack stays the caller's, answered as the runner says.
    ModalRunGuard runner([](QDialog&) { return int(QDialog::Accepted); });
    QDialog dialog;
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    EXPECT_EQ(core::execModal(dialog), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ModalRunTest, ARunnerMayInstallAnotherWhileItRuns)
{
    int inner = 0;
    ModalRunGuard outer([&](QDialog&) {
        core::setModalRunner([&](QDialog&) { return ++inner; });
        QDialog nested;
        return core::execModal(nested) + 10;
    });
    QDialog dialog;
    EXPECT_EQ(core::execModal(dialog), 11);
    EXPECT_EQ(core::execModal(dialog), 2);
}

} // namespace
