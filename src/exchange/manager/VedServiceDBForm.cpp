/*
 * Edits one database profile in place: the form shows the current row of the manager's data set,
 * and each change in a box goes straight into that row. The first change puts a browsing row into
 * edit, and the row stays open until saving posts it or cancelling drops it. After each change the
 * actions are judged anew from the row and the disk, so a database file has to exist before its
 * profile can be saved. The caller must have the wanted row current, or a new one inserted, before
 * the form is built.
 */
#include "exchange/manager/VedServiceDBForm.h"
#include "core/controls/TextLimit.h"
#include "core/session/Messages.h"
#include "core/session/Profiles.h"
#include "core/startup/AppFiles.h"
#include "exchange/manager/DatabaseManager.h"
#include "exchange/manager/ManagerDialogs.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "ui_VedServiceDBForm.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMouseEvent>

namespace {
// An unset or unreadable date gives empty text, so a profile never backed up or checked shows a
// blank.
QString dbFormDateText(const data::MemDataSet& ds, const QString& field)
{
    const QDateTime at = ds.value(field).toDateTime();
    return at.isValid() ? at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}
} // namespace

TVedServiceDBForm::TVedServiceDBForm(exchange::DatabaseManager& manager, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TVedServiceDBForm>()), m_manager(manager)
{
    ui->setupUi(this);
    // The help button passes this name on as its topic.
    setObjectName(QStringLiteral("VedServiceDBForm"));
    ui->AliasDBComboBox->addItems(core::ListDatabaseAliases());

    struct Def {
        // The name is the key by which Action() finds the action later, so it must match the
        // strings used there exactly.
        const char* name;
        const char* caption;
        const char* hint;
        QKeySequence key;
    };
    const Def defs[] = {
        {"SaveDBAction", "Записати", "Записати зміни", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"CancelDBAction", "Відмінити", "Відмінити зміни", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"CreateDBAction", "Створити", "Створити файл бази", QKeySequence()},
    };
    for (const Def& def : defs) {
        auto* a = new QAction(QString::fromUtf8(def.caption), this);
        a->setObjectName(QString::fromLatin1(def.name));
        a->setStatusTip(QString::fromUtf8(def.hint));
        a->setToolTip(QString::fromUtf8(def.hint));
        a->setShortcut(def.key);
        a->setShortcutContext(Qt::WindowShortcut);
        // Ctrl+S and Ctrl+Q work only once the action belongs to a widget; being a child object of
        // the form is not enough.
        addAction(a);
    }
    connect(Action("SaveDBAction"), &QAction::triggered, this, &TVedServiceDBForm::SaveDBActionExecute);
    connect(Action("CancelDBAction"), &QAction::triggered, this, &TVedServiceDBForm::CancelDBActionExecute);
    connect(Action("CreateDBAction"), &QAction::triggered, this, &TVedServiceDBForm::CreateDBActionExecute);
    // This button takes its text and enabled state from the action. The save and cancel buttons
    // are plain ones: their texts are copied below, and UpdateActions() carries the enabled state
    // over to the save button.
    ui->CreateDBBtn->setDefaultAction(Action("CreateDBAction"));
    connect(ui->SaveBtn, &QPushButton::clicked, Action("SaveDBAction"), &QAction::trigger);
    connect(ui->CancelBtn, &QPushButton::clicked, Action("CancelDBAction"), &QAction::trigger);
    ui->SaveBtn->setText(Action("SaveDBAction")->text());
    ui->CancelBtn->setText(Action("CancelDBAction")->text());
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (!core::applicationHelpJump(objectName()))
            core::messageDlg(QStringLiteral("Довідка по темі не знайдена !"), core::MsgKind::Error, core::mbOK);
    });
    core::updateHelpControl(ui->HelpBtn);
    ui->FilenameDBEdit->installEventFilter(this);
    // db.xml's texts hold 255 characters: more is refused with a message, never cut.
    core::RefuseTextLongerThan(*ui->NameDBEdit, 255);
    core::RefuseTextLongerThan(*ui->FilenameDBEdit, 255);

    data::MemDataSet& row = m_manager.DBCDS();
    // The boxes are filled before the handlers below are connected, so showing a profile does not
    // put its row into edit.
    ShowRow();
    // textEdited comes only from the user's typing, not from setText(). Code that fills a box must
    // therefore write the row itself.
    connect(ui->NameDBEdit, &QLineEdit::textEdited, this, [this, &row](const QString& text) {
        if (row.state() == data::MemDataSet::State::Browse) row.edit();
        row.setValue(QStringLiteral("Name"), text);
        UpdateActions();
    });
    connect(ui->FilenameDBEdit, &QLineEdit::textEdited, this, [this, &row](const QString& text) {
        if (row.state() == data::MemDataSet::State::Browse) row.edit();
        // The row holds the path trimmed and with forward slashes, while the box keeps what was
        // typed.
        row.setValue(QStringLiteral("Path"), QDir::fromNativeSeparators(text.trimmed()));
        UpdateActions();
    });
    // Unlike textEdited, this signal also comes when code changes the choice, which is why
    // ShowRow() blocks the box's signals.
    connect(ui->AliasDBComboBox, &QComboBox::currentTextChanged, this, [this, &row](const QString& text) {
        if (row.state() == data::MemDataSet::State::Browse) row.edit();
        row.setValue(QStringLiteral("AliasFB"), text);
        UpdateActions();
    });
    UpdateActions();
}

// Defined here because destroying the owned Ui object needs its full type, which comes from the ui
// header included above.
TVedServiceDBForm::~TVedServiceDBForm() = default;

// Gives null for an unknown name, and the callers use the result unchecked. The actions must exist
// before the first call.
QAction* TVedServiceDBForm::Action(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

void TVedServiceDBForm::ShowRow()
{
    const data::MemDataSet& row = m_manager.DBCDS();
    ui->NameDBEdit->setText(row.asString(QStringLiteral("Name")));
    ui->FilenameDBEdit->setText(QDir::toNativeSeparators(row.asString(QStringLiteral("Path"))));
    const QString alias = row.asString(QStringLiteral("AliasFB"));
    // The alias comes from the fixed list only.
    const QSignalBlocker block(ui->AliasDBComboBox);
    // An alias missing from the list gives index -1: the box shows no choice, while the row keeps
    // its alias.
    ui->AliasDBComboBox->setCurrentIndex(ui->AliasDBComboBox->findText(alias));
    ui->LastBackupDBText->setText(dbFormDateText(row, QStringLiteral("LastBackup")));
    ui->LastCheckDBText->setText(dbFormDateText(row, QStringLiteral("LastCheck")));
    ui->ChangedDBText->setText(dbFormDateText(row, QStringLiteral("Changed")));
    ui->CreatedDBText->setText(dbFormDateText(row, QStringLiteral("Created")));
}

// Creating and saving are never enabled together: creating needs a path where nothing exists yet,
// saving needs one that exists, plus a name and an alias. For a new path the order is therefore
// create, then save.
void TVedServiceDBForm::UpdateActions()
{
    const data::MemDataSet& row = m_manager.DBCDS();
    const QString path = row.asString(QStringLiteral("Path"));
    const bool exists = !path.isEmpty() && QFileInfo::exists(path);
    Action("CreateDBAction")->setEnabled(!path.isEmpty() && !exists);
    Action("SaveDBAction")->setEnabled(!row.asString(QStringLiteral("Name")).isEmpty() && !path.isEmpty() &&
                                       !row.asString(QStringLiteral("AliasFB")).isEmpty() && exists);
    ui->SaveBtn->setEnabled(Action("SaveDBAction")->isEnabled());
}

bool TVedServiceDBForm::eventFilter(QObject* watched, QEvent* event)
{
    // Releasing the left button over the path box opens the file choice, and the box does not see
    // that release. Other buttons and keys pass through, so the path can still be typed.
    if (watched == ui->FilenameDBEdit && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        FilenameDBEditClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TVedServiceDBForm::FilenameDBEditClick()
{
    // A new database is named here before "Створити" makes it: a name that is not there
    // yet is taken too.
    const QString file = exchange::ChooseFile(
        QStringLiteral("Вибір Файлу бази даних"),
        QStringLiteral("Файли баз даних (*.gdb *.fdb *.GDB *.FDB)|*.gdb;*.fdb;*.GDB;*.FDB|Всі файли (*.*)|*"), true,
        ui->FilenameDBEdit->text().trimmed().isEmpty()
            ? QString()
            : QFileInfo(QDir::fromNativeSeparators(ui->FilenameDBEdit->text().trimmed())).absolutePath(),
        QStringLiteral("database"));
    // An empty answer leaves the row and the box as they were.
    if (file.isEmpty()) return;
    data::MemDataSet& row = m_manager.DBCDS();
    if (row.state() == data::MemDataSet::State::Browse) row.edit();
    // Written by hand, since the setText() below does not reach the textEdited handler.
    row.setValue(QStringLiteral("Path"), file);
    ui->FilenameDBEdit->setText(QDir::toNativeSeparators(file));
    UpdateActions();
}

void TVedServiceDBForm::CreateDBActionExecute()
{
    // The file may have appeared or gone since the last change in the form, so the state is read
    // from the disk again before acting.
    UpdateActions();
    if (!Action("CreateDBAction")->isEnabled()) return;
    const QString path = m_manager.DBCDS().asString(QStringLiteral("Path"));
    const exchange::ManagerServer s = m_manager.Server();
    // Keeps the user from changing the row or starting a second creation while this one runs.
    setEnabled(false);
    // A false result and a VedError each show a message; an AbortError ends the attempt silently.
    // In all three cases the form is enabled again below.
    try {
        if (!m_manager.CreateDatabase(s.host, s.port, exchange::MainDatabaseScripts(), path, s.password, s.login))
            core::messageDlg(QStringLiteral("Неможливо створити базу даних ") + path +
                                 QStringLiteral(".\r\nПричини записані в лог менеджера."),
                             core::MsgKind::Error, core::mbOK);
    } catch (const AbortError&) {
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    }
    setEnabled(true);
    // Once the file exists, this turns creating off and allows saving.
    UpdateActions();
}

void TVedServiceDBForm::SaveDBActionExecute()
{
    UpdateActions();
    if (!Action("SaveDBAction")->isEnabled()) return;
    data::MemDataSet& row = m_manager.DBCDS();
    const QString alias = row.asString(QStringLiteral("AliasFB"));
    // Two profiles of one alias would give the engine two lines for it, and the second
    // profile's work would land on the first.
    const int self = row.recNo();
    const bool inserting = row.state() == data::MemDataSet::State::Insert;
    const int aliasField = row.fieldIndex(QStringLiteral("AliasFB"));
    for (int r = 0; r < row.recordCount(); ++r) {
        // An edited row would clash with its own alias, so it is skipped; during an insert no row
        // is skipped. Case is ignored: "Main" and "MAIN" count as the same alias.
        if (!inserting && r == self) continue;
        if (row.value(r, aliasField).toString().compare(alias, Qt::CaseInsensitive) == 0) {
            core::messageDlg(QStringLiteral("Вже існує база з таким псевдонімом: ") + alias, core::MsgKind::Error,
                             core::mbOK);
            return;
        }
    }
    try {
        // Saving without any change still opens the row, because the dates below have to be
        // written.
        if (row.state() == data::MemDataSet::State::Browse) row.edit();
        const QDateTime now = m_manager.Now();
        // The creation date is set by the first save that finds it empty and then kept, while the
        // change date moves with each save.
        if (row.value(QStringLiteral("Created")).isNull()) row.setValue(QStringLiteral("Created"), now);
        row.setValue(QStringLiteral("Changed"), now);
        row.post();
    } catch (const VedError&) {
        core::messageDlg(QStringLiteral("Вже існує база з таким псевдонімом: ") + alias, core::MsgKind::Error, core::mbOK);
        // The form stays open after a refused post, so the user can choose another alias.
        return;
    }
    accept();
}

void TVedServiceDBForm::CancelDBActionExecute()
{
    data::MemDataSet& row = m_manager.DBCDS();
    // Drops the unposted changes, or the whole row if it was being inserted.
    if (row.state() != data::MemDataSet::State::Browse) row.cancel();
    // Calls the base class directly: the form's own reject() leads back here and would recurse
    // without end.
    QDialog::reject();
}

// Escape and closing the window arrive here, so they drop the open row just as the cancel button
// does.
void TVedServiceDBForm::reject() { CancelDBActionExecute(); }
