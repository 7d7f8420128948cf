/*
 * Implements the shared module behind the global D2: menu icons, message and query balloons, help,
 * the tip of the day and the stopping of the mail thread. The constructor makes the object the
 * message presenter and, when VEDMainForm already exists, hangs its functions on the main form's
 * hooks; the destructor takes these back. Requests for a message go out through core, while the
 * show functions open the balloon over the window in front. The tip number travels between the
 * dialog and whichever store is available.
 */
#include "framework/dm2/TD2.h"
#include "framework/dm2/ShownCaptions.h"
#include "platform/db/ColumnCaption.h"
#include <QLineEdit>
#include "core/startup/SharedImages.h"

#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/BalloonDialog.h"
#include "framework/dm2/TipDialog.h"
#include "platform/Error.h"

#include <QAbstractItemView>
#include <QListView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QThread>
#include <QToolTip>

// Resources of a static library are registered by hand, outside any namespace.
static void td2InitIconResources() { Q_INIT_RESOURCE(dm2_icons); }

TD2* D2 = nullptr;

namespace {

struct Td2CadObjectKind {
    const char* code;
    const char* name;
};
// Codes and names are filled from the same rows, so an index in one list fits the other: "1" goes
// with "Стенд".
const Td2CadObjectKind kTd2CadObjectKinds[] = {{"1", "Стенд"}, {"2", "Острів"}};

} // namespace

TD2::TD2(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("D2"));
    D2 = this;
    m_mailBusy = false;
    // Comes before UpdateActions below, so the main form has its image list by then.
    LoadMenuIcons();
    core::setMessagePresenter(this);
    // Messages about a value name its column as the windows show it.
    db::SetColumnCaptionSource(&framework::ShownColumnCaption);
    if (VEDMainForm) {
        SharedModuleHooks& hooks = VEDMainForm->SharedModule();
        // The hooks capture this object, so each one set here has to be cleared in the destructor.
        hooks.mailBusy = [this] { return MailBusy(); };
        hooks.stopMailThread = [this] { StopMailThread(); };
        hooks.showStartupTip = [this] { ShowStartupTip(); };
        hooks.updateHelpAction = [this](QAction* action) { UpdateHelpAction(action); };
        hooks.sendMail = [this](const QString& subject, const QString& body, const QString& addresses,
                                const QString& name, const QStringList& files, bool dialog) {
            return SendMail(subject, body, addresses, name, files, dialog);
        };
        VEDMainForm->UpdateActions();
    }
}

TD2::~TD2()
{
    // Another presenter may have taken over since; that one must stay.
    if (core::messagePresenter() == this) core::setMessagePresenter(nullptr);
    db::SetColumnCaptionSource({});
    if (VEDMainForm) {
        SharedModuleHooks& hooks = VEDMainForm->SharedModule();
        hooks.mailBusy = nullptr;
        hooks.stopMailThread = nullptr;
        hooks.showStartupTip = nullptr;
        hooks.updateHelpAction = nullptr;
        hooks.sendMail = nullptr;
    }
    // A later TD2 may own the global by now, and it is left in place.
    if (D2 == this) D2 = nullptr;
}

// --- icons and balloon ------------------------------------------------------------

QString TD2::MenuIconResource(int number)
{
    return QStringLiteral(":/menu/MENU_ICO_%1.svg").arg(number);
}

namespace {
// A menu icon read from its drawing when first drawn: reading all of them at start-up
// costs more than drawing the few the first window shows.
class Td2LazyIconEngine : public QIconEngine {
public:
    explicit Td2LazyIconEngine(QString file) : m_file(std::move(file)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Answers without reading the file; LoadMenuIcons has already checked that it exists.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("vedarii-menu-icon"); }
    // The copy gets only the path and reads the drawing again at its own first use.
    QIconEngine* clone() const override { return new Td2LazyIconEngine(m_file); }

private:
    QIcon& icon()
    {
        // A flag of its own, not a test of m_icon, so a drawing that yields an empty icon is still
        // read only once.
        if (!m_loaded) {
            m_icon = QIcon(m_file);
            m_loaded = true;
        }
        return m_icon;
    }

    QString m_file;
    QIcon m_icon;
    bool m_loaded = false;
};
} // namespace

// Fills IL in number order, so MENU_ICO_1 sits at index 0 and icon n at n - 1. The resources must
// be registered first, or the existence check would find none of them.
void TD2::LoadMenuIcons()
{
    td2InitIconResources();
    IL.clear();
    for (int n = 1; n <= kMenuIconCount; ++n) {
        const QString resource = MenuIconResource(n);
        // Checked here because the lazy engine would not touch a missing drawing until something
        // painted it.
        if (!QFile::exists(resource)) throw ProgramError(QStringLiteral("Resource MENU_ICO_%1 not found").arg(n));
        // QIcon takes ownership of the engine.
        IL << QIcon(new Td2LazyIconEngine(resource));
    }
    core::setSharedImages(IL);
    if (VEDMainForm) VEDMainForm->SetImageList(IL);
}

// --- small utilities ----------------------------------------------------------------

void TD2::FillCadObjectKindNames(QStringList& list)
{
    list.clear();
    for (const Td2CadObjectKind& kind : kTd2CadObjectKinds) list << QString::fromUtf8(kind.name);
}

void TD2::FillCadObjectKindCodes(QStringList& list)
{
    list.clear();
    for (const Td2CadObjectKind& kind : kTd2CadObjectKinds) list << QString::fromUtf8(kind.code);
}

// Each match is cut out and the search starts again on the joined remainder, so matches formed by
// the cut count too: "ab" in "aabb" gives 2. Overlapping matches do not: "aa" in "aaa" gives 1.
// The empty part returns at once, since it would be found forever.
int TD2::CountOccurrences(const QString& text, const QString& part)
{
    if (part.isEmpty()) return 0;
    QString rest = text;
    int count = 0;
    for (qsizetype at = rest.indexOf(part); at >= 0; at = rest.indexOf(part)) {
        rest.remove(at, part.size());
        ++count;
    }
    return count;
}

void TD2::DrawNameValueText(QPainter* painter, const QString& itemText, const QRect& rect, const QBrush& ground,
                            const QColor& textColor)
{
    painter->save();
    // Only the brush's colour is used; a pattern or texture is dropped.
    painter->fillRect(rect, QBrush(ground.color()));
    // The text before the first "=" is drawn: "Name=5" shows "Name". Without "=" the whole text is
    // drawn.
    const QString name = itemText.section(QLatin1Char('='), 0, 0);
    painter->setClipRect(rect);
    painter->setPen(textColor);
    // The text box is far wider than a usual item, so the clip set above cuts a long name at the
    // item's edge.
    painter->drawText(QRect(rect.left() + 2, rect.top(), 1996, rect.height()), Qt::AlignLeft | Qt::AlignTop, name);
    painter->restore();
}

void TD2::DrawNameValueItem(QPainter* painter, QWidget* control, int index, const QRect& rect, bool selected)
{
    if (!painter || !control) return;
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(control)) text = combo->itemText(index);
    else if (auto* view = qobject_cast<QAbstractItemView*>(control); view && view->model()) {
        // A list view may show a column other than the first; for other views column 0 is taken.
        auto* list = qobject_cast<QListView*>(view);
        text = view->model()->index(index, list ? list->modelColumn() : 0, view->rootIndex()).data().toString();
    }
    const QPalette& pal = control->palette();
    DrawNameValueText(painter, text, rect, selected ? pal.highlight() : pal.base(),
                      selected ? pal.highlightedText().color() : pal.text().color());
}

// --- messages, hints and help --------------------------------------------------------

int TD2::AssistMessageDlg(const QString& msg, core::MsgKind kind, core::MsgButtons buttons, int helpCtx,
                          core::MsgButton defaultButton)
{
    return core::messageDlg(msg, kind, buttons, helpCtx, defaultButton);
}

bool TD2::AssistQueryDlg(const QString& caption, const QString& prompt, QString& value)
{
    return core::queryDlg(caption, prompt, value);
}

// The modal window comes first, so a balloon opened from a dialog lies over that dialog; the main
// form is the last resort and may be null.
QWidget* TD2::dialogParent() const
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return VEDMainForm;
}

int TD2::showMessage(const core::MessageRequest& request)
{
    TBalloonDialog balloon(request, dialogParent());
    return balloon.exec();
}

bool TD2::showQuery(const QString& caption, const QString& prompt, QString& value)
{
    TBalloonDialog balloon(caption, prompt, value, dialogParent());
    // FinishQuery gets the result code and value after the dialog has closed, and its answer is
    // passed on to the caller.
    const int result = balloon.exec();
    return balloon.FinishQuery(result, value);
}

bool TD2::showSecretQuery(const QString& caption, const QString& prompt, QString& value)
{
    TBalloonDialog balloon(caption, prompt, value, dialogParent());
    // Set before exec, so the text is masked from the first painting.
    balloon.Input()->setEchoMode(QLineEdit::Password);
    const int result = balloon.exec();
    return balloon.FinishQuery(result, value);
}

void TD2::ShowHintAtControl(QWidget* control, const QString& text)
{
    if (!control) return;
    // Inside the control, near its upper left: a control of 200 by 30 gets the hint at (20, 10).
    // It is shown for 1000 ms.
    const QPoint at = control->mapToGlobal(QPoint(control->width() / 10, control->height() / 3));
    QToolTip::showText(at, text, control, QRect(), 1000);
}

void TD2::ShowHelpTopic(const QString& topic)
{
    if (!core::applicationHelpJump(topic))
        AssistMessageDlg(QStringLiteral("Довідка по темі не знайдена !"), core::MsgKind::Error, core::mbOK);
}

void TD2::UpdateHelpAction(QAction* action)
{
    core::updateHelpControl(action);
}

// --- tip of the day -------------------------------------------------------------------

namespace {
const QString kTd2TipSection = QStringLiteral("Останні значення");
const QString kTd2TipKey = QStringLiteral("Останній: поради номер");

// The current profile's settings, none before a profile was chosen.
TDBMemIniFile* td2TipStore() { return D1 ? D1->ProfileIni() : nullptr; }
} // namespace

// One line of tips.txt is one tip, and blank lines in the middle stay as empty tips. Returns null
// when the file is missing or cannot be opened; otherwise the caller runs the dialog and deletes
// it, as ShowStartupTip does.
TTipDialog* TD2::PrepareStartupTip(QWidget* parent)
{
    QFile file(core::programFolder() + QStringLiteral("tips.txt"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return nullptr;
    QStringList tips = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& tip : tips)
        if (tip.endsWith(QLatin1Char('\r'))) tip.chop(1);
    if (!tips.isEmpty() && tips.last().isEmpty()) tips.removeLast(); // the final line break
    int start = m_tipNumber;
    // LoadTipNumber wins over the profile, and the profile over m_tipNumber.
    // Assistant1TipsTipChange stores in the same order, so the two must change together.
    if (LoadTipNumber) start = LoadTipNumber();
    else if (TDBMemIniFile* ini = td2TipStore()) start = ini->ReadInteger(kTd2TipSection, kTd2TipKey, 0);
    auto* dialog = new TTipDialog(tips, start, parent);
    connect(dialog, &TTipDialog::TipChanged, this, &TD2::Assistant1TipsTipChange);
    return dialog;
}

void TD2::ShowStartupTip()
{
    TTipDialog* dialog = PrepareStartupTip(dialogParent());
    if (!dialog) return;
    dialog->exec();
    delete dialog;
}

void TD2::Assistant1TipsTipChange(int tipNumber)
{
    if (StoreTipNumber) StoreTipNumber(tipNumber);
    else if (TDBMemIniFile* ini = td2TipStore()) ini->WriteInteger(kTd2TipSection, kTd2TipKey, tipNumber);
    else m_tipNumber = tipNumber;
}

// --- mailing --------------------------------------------------------------------------

QThread* TD2::MailThread() const { return m_mailThread; }
void TD2::SetMailThread(QThread* thread) { m_mailThread = thread; }

// Asks the thread to stop in both ways: the interruption request for a run that checks it, quit
// for an event loop. The wait has no time limit, so a thread that heeds neither keeps the caller
// here.
void TD2::StopMailThread()
{
    // The events handled while waiting may delete the thread object; the guarded pointer then
    // turns null and ends the loop.
    QPointer<QThread> thread = m_mailThread;
    if (thread) {
        thread->requestInterruption();
        thread->quit();
        // Waiting in short steps keeps the main thread serving the thread's calls.
        while (thread && !thread->wait(QDeadlineTimer(20)))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Cleared even when there was no thread to stop.
    m_mailBusy = false;
}
