#include "framework/dm2/ProgressDialog.h"
#include "platform/Error.h"
#include "platform/office/OfficeProcess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>

namespace framework {

struct ProgressDialog::Private {
    QPointer<QWidget> parent;
    std::unique_ptr<QProgressDialog> dialog;
    bool canceled = false;
};

ProgressDialog::ProgressDialog(QWidget* parent) : d(std::make_unique<Private>()) { d->parent = parent; }

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::begin(const QString& text, int total)
{
    if (!d->dialog) {
        d->dialog = std::make_unique<QProgressDialog>(d->parent);
        d->dialog->setObjectName(QStringLiteral("ProgressDialog"));
        d->dialog->setWindowTitle(QCoreApplication::applicationName());
        d->dialog->setCancelButtonText(QStringLiteral("Відмінити"));
        d->dialog->setWindowModality(Qt::WindowModal);
        d->dialog->setMinimumDuration(500);
        d->dialog->setAutoClose(false);
        d->dialog->setAutoReset(false);
        QObject::connect(d->dialog.get(), &QProgressDialog::canceled, [this] { d->canceled = true; });
    }
    d->dialog->setLabelText(text);
    d->dialog->setRange(0, qMax(0, total));
    d->dialog->setValue(0);
}

void ProgressDialog::step(int done)
{
    if (!d->dialog) return;
    d->dialog->setValue(qBound(d->dialog->minimum(), done, qMax(d->dialog->minimum(), d->dialog->maximum())));
    // Once shown, the window-modal progress window takes the user's click on "Відмінити"
    // and keeps the window of the work from its clicks; before that no click reaches the
    // window of the work, which is still busy.
    QCoreApplication::processEvents(d->dialog->isVisible() ? QEventLoop::AllEvents
                                                           : QEventLoop::ExcludeUserInputEvents);
}

void ProgressDialog::end()
{
    // Gone, not hidden: a hidden window still shows itself once its minimum duration has
    // passed, over whatever the finished work shows next. A cancel stays in d->canceled.
    if (d->dialog) d->canceled = d->canceled || d->dialog->wasCanceled();
    d->dialog.reset();
}

bool ProgressDialog::canceled() const { return d->canceled || (d->dialog && d->dialog->wasCanceled()); }

namespace {
int& officeStartScopes()
{
    static int scopes = 0;
    return scopes;
}
} // namespace

struct OfficeStartProgress::Private {
    QString text;
    bool counted = false;
    std::unique_ptr<ProgressDialog> progress;
    office::StartNotice notice;
    office::StartTick tick;
};

OfficeStartProgress::OfficeStartProgress(const QString& text) : d(std::make_unique<Private>())
{
    d->text = text;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    d->counted = true;
    if (officeStartScopes()++ > 0) return;
    d->progress = std::make_unique<ProgressDialog>(QApplication::activeWindow());
    d->notice = office::SetStartNotice([this](bool starting) {
        if (d->notice) d->notice(starting);
        if (starting) {
            d->progress->begin(d->text, 0);
            d->progress->step(0);
        } else {
            d->progress->end();
        }
    });
    d->tick = office::SetStartTick([this] {
        if (d->tick) d->tick();
        d->progress->step(0);
        if (d->progress->canceled()) throw AbortError();
    });
}

OfficeStartProgress::~OfficeStartProgress()
{
    if (d->progress) {
        office::SetStartTick(std::move(d->tick));
        office::SetStartNotice(std::move(d->notice));
        d->progress->end();
    }
    if (d->counted) --officeStartScopes();
}

} // namespace framework
