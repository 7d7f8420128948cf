/*
 * Leads the user through the first creation of the databases in three steps: choose a folder,
 * create, finish. The constructor builds the pages and proposes a folder with enough room.
 * validateCurrentPage() guards each step forward, storing the checked folder on the first page and
 * asking for finished databases on the second. CreateDBBtnClick() has the manager do the work,
 * whose progress signals feed the stage label and bar. The creating flag links these parts: it
 * lets the signals through, blocks a second start and keeps the window from closing.
 * RunFirstRunWizard() runs it all as a modal dialog.
 */
#include "exchange/manager/WizardDbDirForm.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "exchange/manager/DatabaseManager.h"
#include "exchange/manager/ManagerDialogs.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Ends with a slash, as do the folders built from it, and is joined directly to a root that must
// end with one too.
const QString kDatabaseSubfolder = QStringLiteral("dir_uriv5/database/");
} // namespace

// bar counts the whole job, while stageBar follows the single stage being run.
struct TWizardDbDirForm::Private {
    exchange::DatabaseManager* manager = nullptr;
    QLineEdit* dirEdit = nullptr;
    QPushButton* dirSelect = nullptr;
    QPushButton* create = nullptr;
    QProgressBar* bar = nullptr;
    // The stage of the making (the database, the script) and how far it is.
    QLabel* stage = nullptr;
    QProgressBar* stageBar = nullptr;
    QString script;  // the script whose check came last: its run follows
    QListWidget* route = nullptr;
    // Empty until the first page has passed its checks; from then on an absolute or typed path
    // with forward slashes and a closing slash.
    QString folder;
    // Set after a successful run and not cleared again in this wizard; it opens the way past the
    // second page.
    bool created = false;
    // True while CreateInitialDatabases runs, and put back before the result is reported.
    bool creating = false;
};

TWizardDbDirForm::TWizardDbDirForm(exchange::DatabaseManager& manager, QWidget* parent)
    : QWizard(parent), d(std::make_unique<Private>())
{
    // Held as a plain pointer, so the manager must outlive the wizard.
    d->manager = &manager;
    setObjectName(QStringLiteral("WizardDbDirForm"));
    setWindowTitle(QStringLiteral("Створення баз даних"));
    setWizardStyle(QWizard::ModernStyle);
    // There is no way back from the last page, where the databases already exist.
    setOption(QWizard::NoBackButtonOnStartPage);
    setOption(QWizard::NoBackButtonOnLastPage);
    setButtonText(QWizard::NextButton, QStringLiteral("Наступна"));
    setButtonText(QWizard::BackButton, QStringLiteral("Попередня"));
    setButtonText(QWizard::FinishButton, QStringLiteral("Закінчити"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Відмінити"));

    auto* dirPage = new QWizardPage;
    dirPage->setObjectName(QStringLiteral("DirSelectPage"));
    dirPage->setTitle(QStringLiteral("Вибір каталогу"));
    dirPage->setSubTitle(QStringLiteral("Виберіть каталог, де буде зберігатись база даних."));
    auto* dirLayout = new QVBoxLayout(dirPage);
    dirLayout->addWidget(new QLabel(QStringLiteral("Каталог")));
    auto* row = new QHBoxLayout;
    d->dirEdit = new QLineEdit;
    d->dirEdit->setObjectName(QStringLiteral("DirEdit"));
    d->dirSelect = new QPushButton(QStringLiteral("..."));
    d->dirSelect->setObjectName(QStringLiteral("DirSelectSB"));
    d->dirSelect->setToolTip(QStringLiteral("Відкрити"));
    row->addWidget(d->dirEdit);
    row->addWidget(d->dirSelect);
    dirLayout->addLayout(row);
    dirLayout->addStretch();
    setPage(DirSelectPage, dirPage);

    auto* createPage = new QWizardPage;
    createPage->setObjectName(QStringLiteral("DBCreatePage"));
    createPage->setTitle(QStringLiteral("Створення баз"));
    createPage->setSubTitle(QStringLiteral("Натисніть кнопку «Створити бази» для створення початкових баз даних."));
    auto* createLayout = new QVBoxLayout(createPage);
    d->create = new QPushButton(QStringLiteral("Створити бази"));
    d->create->setObjectName(QStringLiteral("CreateDBBtn"));
    d->bar = new QProgressBar;
    d->bar->setObjectName(QStringLiteral("ProgressBar1"));
    // Both bars and the stage label stay hidden until creation starts, and are hidden again when
    // it ends.
    d->bar->hide();
    d->stage = new QLabel;
    d->stage->setObjectName(QStringLiteral("StageLabel"));
    d->stage->hide();
    d->stageBar = new QProgressBar;
    d->stageBar->setObjectName(QStringLiteral("StageProgressBar"));
    d->stageBar->hide();
    createLayout->addWidget(d->create, 0, Qt::AlignLeft);
    createLayout->addWidget(d->bar);
    createLayout->addWidget(d->stage);
    createLayout->addWidget(d->stageBar);
    createLayout->addStretch();
    setPage(DBCreatePage, createPage);

    auto* finishPage = new QWizardPage;
    finishPage->setObjectName(QStringLiteral("FinishPage"));
    finishPage->setTitle(QStringLiteral("Закінчити"));
    finishPage->setSubTitle(QStringLiteral("Бази даних успішно створені. Натисніть кнопку «Закінчити» для продовження"));
    setPage(FinishPage, finishPage);

    // The route map: where the wizard is among its pages. Owned from the start: the wizard
    // moves it into its side frame only once shown, and one closed unshown would lose it.
    d->route = new QListWidget(this);
    d->route->setObjectName(QStringLiteral("RouteMap"));
    // The row numbers must match the page ids, since the page id is used directly as the row when
    // the page changes. A new page needs its entry at the same position.
    d->route->addItems({QStringLiteral("Вибір каталогу"), QStringLiteral("Створення баз"), QStringLiteral("Закінчити")});
    d->route->setFocusPolicy(Qt::NoFocus);
    d->route->setSelectionMode(QAbstractItemView::SingleSelection);
    d->route->setFixedWidth(170);
    setSideWidget(d->route);
    // The id is -1 when the wizard has no current page; the marked row then stays as it was.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (id >= 0) d->route->setCurrentRow(id);
    });
    // Marked by hand because the wizard does not enter its first page, and so sends no page
    // change, until it is started.
    d->route->setCurrentRow(0);

    // While the databases are made, the manager's every stage shows here: which database,
    // which step or script, and how far it is.
    connect(&manager, &exchange::DatabaseManager::progressStarted, this,
            [this](const QString& caption, int minimum, int maximum) {
                // The manager may report progress for other work as well; outside creation it is
                // ignored here.
                if (!d->creating) return;
                // The caption is matched letter for letter, with its closing space, so it has to
                // equal the text the manager sends. What follows it is kept as the script name.
                // After a check of "a.sql", the caption for running a script is shown with "
                // a.sql" added, because that caption does not carry the name itself.
                static const QString check = QStringLiteral("Первірка скрипта ");
                QString text = caption;
                if (caption.startsWith(check)) d->script = caption.mid(check.size());
                else if (caption == QStringLiteral("Виконання скрипта") && !d->script.isEmpty())
                    text += QLatin1Char(' ') + d->script;
                // Read from the manager's current database row at the start of each stage; an
                // empty name leaves out the prefix and its colon.
                const QString name = d->manager->DBCDS().asString(QStringLiteral("Name"));
                d->stage->setText(name.isEmpty() ? text : name + QStringLiteral(": ") + text);
                d->stage->show();
                // A check counts its statements to an unknown end: the bar only moves.
                if (maximum - minimum >= 1000000000) d->stageBar->setRange(0, 0);
                else d->stageBar->setRange(minimum, qMax(minimum, maximum));
                // Set after the range, because a progress bar ignores a value outside its range.
                // The range itself is kept from running backwards when the maximum is below the
                // minimum.
                d->stageBar->setValue(minimum);
                d->stageBar->show();
            });
    connect(&manager, &exchange::DatabaseManager::progressChanged, this, [this](int position) {
        // A bar with range 0 to 0 is in busy mode and has maximum 0, so positions are dropped then
        // and it goes on moving.
        if (d->creating && d->stageBar->maximum() > 0) d->stageBar->setValue(position);
    });
    connect(d->dirSelect, &QPushButton::clicked, this, &TWizardDbDirForm::DirSelectSBClick);
    connect(d->create, &QPushButton::clicked, this, &TWizardDbDirForm::CreateDBBtnClick);
    resize(680, 420);

    // An empty proposal still opens the wizard after the message, with an empty field. The first
    // page refuses to go on until a folder is entered.
    const QString proposed = ProposedFolder();
    if (proposed.isEmpty())
        core::messageDlg(QStringLiteral("На жодному з дисків системи немає достатньо вільного місця \r\n для розміщення "
                                        "баз даних.\r\nЗвільніть місце та перезапустіть програму!\r\nДля бази даних "
                                        "потрібно ") +
                             NeededSpaceText(),
                         core::MsgKind::Error, core::mbOK);
    d->dirEdit->setText(QDir::toNativeSeparators(proposed));
}

TWizardDbDirForm::~TWizardDbDirForm() = default;

// Counted in bytes. The text below divides by a decimal million, so 1000000000 is shown as 1000.
qint64 TWizardDbDirForm::NeededSpace() { return 1000000000; }
QString TWizardDbDirForm::NeededSpaceText() { return QString::number(NeededSpace() / 1000000) + QStringLiteral(" Мб"); }

// Returns the first folder with enough room, or else the first one whose free space could not be
// read, or else empty text. With 500 million bytes free at the documents folder, an unreadable
// second drive and 20 billion on a third, the third drive wins; were the third too small as well,
// the second would be proposed.
QString TWizardDbDirForm::ProposedFolder()
{
    // The documents folder, else the fixed drives in order; the first with room measured.
    // Where no room could be measured at all, the first such folder: the user is told of it
    // on going on; "no room" is said only of drives measured too small.
    QStringList folders{exchange::DefaultDatabaseFolder()};
    // Taken by value because the closing slash may be added to it. Roots that cannot be written to
    // are left out before their space is measured.
    for (QString root : exchange::FixedDriveRoots()) {
        if (!QFileInfo(root).isWritable()) continue;
        if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
        folders << root + kDatabaseSubfolder;
    }
    QString unmeasured;
    for (const QString& folder : folders) {
        const qint64 free = exchange::FreeBytes(folder);
        if (free >= NeededSpace()) return folder;
        // A negative count stands for "could not be measured" and is kept apart from a drive that
        // is merely too small. Only the first such folder is remembered, which keeps the order of
        // preference.
        if (free < 0 && unmeasured.isEmpty()) unmeasured = folder;
    }
    return unmeasured;
}

QString TWizardDbDirForm::Folder() const { return d->folder; }
bool TWizardDbDirForm::DatabasesCreated() const { return d->created; }
QLineEdit* TWizardDbDirForm::DirEdit() const { return d->dirEdit; }
QPushButton* TWizardDbDirForm::DirSelectButton() const { return d->dirSelect; }
QPushButton* TWizardDbDirForm::CreateButton() const { return d->create; }
QProgressBar* TWizardDbDirForm::ProgressBar() const { return d->bar; }

// Opens the folder choice at the path now in the field, and does nothing when the field is empty.
// The chosen folder gets the database subfolder added without a slash in between, so it has to end
// with one. An empty answer leaves the field unchanged.
void TWizardDbDirForm::DirSelectSBClick()
{
    const QString current = QDir::fromNativeSeparators(d->dirEdit->text().trimmed());
    if (current.isEmpty()) return;
    const QString chosen = exchange::ChooseFolder(
        QStringLiteral("Початкова установка баз даних.\r\nВиберіть каталог для розміщення баз."), current);
    if (!chosen.isEmpty()) d->dirEdit->setText(QDir::toNativeSeparators(chosen + kDatabaseSubfolder));
}

// Called by QWizard before it moves forward or finishes; false keeps the user on the page. Any
// message about the reason is shown from here.
bool TWizardDbDirForm::validateCurrentPage()
{
    switch (currentId()) {
    case DirSelectPage: {
        // Slashes are turned forward for the work inside, and back to the platform's form for the
        // field and the messages.
        QString folder = QDir::fromNativeSeparators(d->dirEdit->text().trimmed());
        if (folder.isEmpty()) {
            core::messageDlg(QStringLiteral("Виберіть каталог"), core::MsgKind::Warning, core::mbOK);
            return false;
        }
        const qint64 free = exchange::FreeBytes(folder);
        // Unknown space is put to the user as a question, and any answer but yes stays on the
        // page. Known space is decided here: 999999999 bytes are refused, 1000000000 pass.
        if (free < 0) {
            if (core::messageDlg(QStringLiteral("Не вдалося визначити вільне місце на диску каталогу\r\n") +
                                     QDir::toNativeSeparators(folder) + QStringLiteral("\r\nДля бази даних потрібно ") +
                                     NeededSpaceText() + QStringLiteral(". Продовжити?"),
                                 core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
                return false;
        } else if (free < NeededSpace()) {
            core::messageDlg(QStringLiteral("Вибраний диск не має достатньо вільного місця. Потрібно ") +
                                 NeededSpaceText() + QLatin1Char('.'),
                             core::MsgKind::Information, core::mbOK);
            return false;
        }
        // Stored after the checks, so the creation step does not see a refused folder. Coming back
        // and choosing another one replaces it.
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        d->folder = folder;
        return true;
    }
    case DBCreatePage:
        // The Next button can be pressed before the databases exist; this is what holds the user
        // on the page, without a message.
        return d->created;
    default:
        return QWizard::validateCurrentPage();
    }
}

// Escape, the Cancel button and the window's close button end up here through QDialog, so this one
// test covers them all while the databases are being made.
void TWizardDbDirForm::done(int result)
{
    if (d->creating) return;  // the databases are being made: not now
    QWizard::done(result);
}

// Runs the creation within the click handler and returns when it is over. The flag is set and the
// buttons are disabled before the manager is called, because clicks and close requests may be
// handled during the call. A failure leaves the folder chosen, so the button can be pressed again.
void TWizardDbDirForm::CreateDBBtnClick()
{
    if (d->creating) return;
    if (d->folder.isEmpty()) {
        core::messageDlg(QStringLiteral("Не вибраний каталог."), core::MsgKind::Error, core::mbOK);
        return;
    }
    // mkpath creates the missing parents too and also succeeds when the folder already exists, so
    // a repeated attempt gets past this point.
    if (!QDir().mkpath(d->folder)) {
        core::messageDlg(QStringLiteral("Неможливо створити каталог бази даних."), core::MsgKind::Error, core::mbOK);
        return;
    }
    // While the databases are made the wizard takes no other step.
    d->creating = true;
    const QList<QWizard::WizardButton> buttons = {QWizard::NextButton, QWizard::BackButton, QWizard::CancelButton};
    for (QWizard::WizardButton b : buttons)
        if (button(b)) button(b)->setEnabled(false);
    d->create->setEnabled(false);
    // A starting range to show at once; the manager's first progress call replaces it with the
    // real total.
    d->bar->setRange(0, 3);
    d->bar->setValue(0);
    d->bar->show();
    bool ok = false;
    QString detail;
    // ok stays false after either exception. An abort brings no text, so the message below is then
    // the general one; a VedError adds its own text on a second line.
    try {
        ok = d->manager->CreateInitialDatabases(d->folder, [this](int done, int total) {
            d->bar->setRange(0, total);
            d->bar->setValue(done);
        });
    } catch (const AbortError&) {
    } catch (const VedError& e) {
        detail = e.text();
    }
    // Restored for success and failure alike, before the result is looked at. The script name is
    // cleared so that a later run does not start with the name from this one.
    d->bar->hide();
    d->stage->hide();
    d->stageBar->hide();
    d->script.clear();
    for (QWizard::WizardButton b : buttons)
        if (button(b)) button(b)->setEnabled(true);
    d->create->setEnabled(true);
    // Cleared before the messages, so that the wizard can be closed again once they are answered.
    d->creating = false;
    if (!ok) {
        core::messageDlg(QStringLiteral("Неможливо створити бази даних.") +
                             (detail.isEmpty() ? QString() : QStringLiteral("\r\n") + detail),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    // From here validateCurrentPage() lets the user leave the creation page.
    d->created = true;
    // Enter goes on, as the message says: the pressed button was disabled meanwhile, and without a
    // focus the wizard, active again after the message, would give it to "Попередня".
    if (QAbstractButton* next = button(QWizard::NextButton)) next->setFocus();
    core::messageDlg(QStringLiteral("Бази створені успішно. Натисніть \"Наступна\" для продовження."),
                     core::MsgKind::Information, core::mbOK);
}

namespace exchange {

// Marks a task as running for as long as the wizard is open and then puts back the earlier state,
// so a call made during another task does not end that task's mark. The result tells whether the
// wizard was finished; cancelling after the databases were created still gives false.
bool DatabaseManager::RunFirstRunWizard()
{
    const bool wasTask = IsTaskRunning();
    SetTaskRunning(true);
    // Rejected is the starting value; the modal run replaces it.
    int result = QDialog::Rejected;
    {
        // The inner block destroys the wizard, and with it the connections to this manager, before
        // the task mark is put back.
        TWizardDbDirForm wizard(*this, QApplication::activeWindow());
        result = core::execModal(wizard);
    }
    SetTaskRunning(wasTask);
    return result == QDialog::Accepted;
}

} // namespace exchange
