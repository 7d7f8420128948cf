/*
 * Shows one server row in a form and hands back two snapshots of it, leaving the row itself
 * untouched. The constructor fills the edits from the row and keeps the opening values as Shown().
 * On saving, accept() checks the port and then stores the final values as Given(). Both maps are
 * built by the same helper, so comparing them by key shows what the user changed. A caller that
 * knows its own server's port has to pass it in before the user saves.
 */
#include "exchange/manager/VedServiceServerForm.h"
#include "core/controls/TextLimit.h"
#include "core/controls/WindowFit.h"
#include "core/session/Messages.h"
#include "core/startup/AppFiles.h"
#include "exchange/manager/DatabaseManager.h"
#include "platform/data/MemDataSet.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QShowEvent>
#include <QVBoxLayout>

// given stays empty until accept() succeeds, so a cancelled dialog gives no values. ownPort 0
// matches no port that passes the range check.
struct TVedServiceServerForm::Private {
    QVariantMap shown;
    QVariantMap given;
    QLineEdit* fileName = nullptr;
    QLineEdit* utilsPath = nullptr;
    QLineEdit* port = nullptr;
    QLineEdit* login = nullptr;
    QLineEdit* password = nullptr;
    int ownPort = 0;
};

namespace {
// What the dialog gives of its fields, as the server row holds them.
QVariantMap serverFormValues(const QString& fileName, const QString& utilsPath, int port, const QString& login,
                             const QString& password)
{
    // Outer spaces are cut from the paths and the login, but the password is kept exactly as
    // typed, since a space may belong to it. The port is held as a number, not as text.
    return {{QStringLiteral("FileName"), fileName.trimmed()}, {QStringLiteral("UtilsPath"), utilsPath.trimmed()},
            {QStringLiteral("Port"), port},                   {QStringLiteral("Login"), login.trimmed()},
            {QStringLiteral("Password"), password}};
}
} // namespace

// The row is read here and not kept, so the dialog does not need it after construction.
TVedServiceServerForm::TVedServiceServerForm(const data::MemDataSet& server, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("VedServiceServerForm"));
    setWindowTitle(QStringLiteral("Параметри серверу Firebird SQL Server"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Creates one edit, stores it through the reference to the Private member and adds its form
    // row. The field name is looked up without a check for a missing one, so the names used below
    // must exist in the data set.
    const auto edit = [&](QLineEdit*& target, const char* name, const char* caption, const QString& field) {
        target = new QLineEdit(server.asString(field));
        target->setObjectName(QString::fromLatin1(name));
        const data::FieldDef& def = server.fieldDefs().at(server.fieldIndex(field));
        // Past the field's size the text is refused with a message, never cut.
        if (def.kind == data::FieldKind::String && def.size > 0) core::RefuseTextLongerThan(*target, def.size);
        form->addRow(QString::fromUtf8(caption), target);
    };
    edit(d->fileName, "FileNameEdit", "Розміщення файлу серверу", QStringLiteral("FileName"));
    edit(d->utilsPath, "UtilsPathEdit", "Розміщення службових програм", QStringLiteral("UtilsPath"));
    edit(d->port, "PortEdit", "Порт", QStringLiteral("Port"));
    edit(d->login, "LoginEdit", "Логін", QStringLiteral("Login"));
    edit(d->password, "PasswordEdit", "Пароль", QStringLiteral("Password"));
    // This masks the display; text() still returns the real password, which the snapshots below
    // depend on.
    d->password->setEchoMode(QLineEdit::Password);
    // Taken from the filled edits rather than the row, so both snapshots go through the same
    // trimming and stray spaces in the row do not count as an edit. The port comes from the row as
    // a number, ready for the comparison in accept().
    d->shown = serverFormValues(d->fileName->text(), d->utilsPath->text(), server.value(QStringLiteral("Port")).toInt(),
                                d->login->text(), d->password->text());
    // The paths show whole (within half the screen's width).
    const int widest = screen() ? screen()->availableGeometry().width() / 2 : 700;
    // The wanted width is the text plus two average characters, and the style then adds its frame
    // and margins. The cap is half the available screen width: 1920 pixels give at most 960, and
    // without a screen the cap is 700. A minimum is set, so the user can still widen the window.
    for (QLineEdit* path : {d->fileName, d->utilsPath}) {
        QStyleOptionFrame option;
        option.initFrom(path);
        const QSize text(path->fontMetrics().horizontalAdvance(path->text()) + 2 * path->fontMetrics().averageCharWidth(),
                         path->sizeHint().height());
        path->setMinimumWidth(qMin(widest, path->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, path).width()));
    }
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("Записати"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkBtn"));
    // Enter in a field presses this button and so goes through the port checks.
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Відмінити"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    QPushButton* help = buttons->addButton(QStringLiteral("Довідка"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("HelpBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TVedServiceServerForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TVedServiceServerForm::reject);
    // The help topic is found by the dialog's object name, so renaming the object would lose the
    // topic. The dialog stays open after the jump.
    connect(help, &QPushButton::clicked, this, [this] {
        if (!core::applicationHelpJump(objectName()))
            core::messageDlg(QStringLiteral("Довідка по темі не знайдена !"), core::MsgKind::Error, core::mbOK);
    });
    core::updateHelpControl(help);
    layout->addWidget(buttons);
    // The caption is longer than the fields need: the window is as wide as it.
    adjustSize();
    core::FitWindowToTitle(this);
}

TVedServiceServerForm::~TVedServiceServerForm() = default;

// The base class handles the event first; the fit from the constructor is then repeated on each
// showing.
void TVedServiceServerForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The frame is known once the window is on the screen: the caption is fitted again.
    core::FitWindowToTitle(this);
}

// Checks the port's form, then whether it is free, and records the values last. Each refusal
// returns before given is touched and puts the focus back on the port.
void TVedServiceServerForm::accept()
{
    bool ok = false;
    const int port = d->port->text().trimmed().toInt(&ok);
    // Empty text and "80a" fail the conversion; 0 and 70000 convert but fall outside the range.
    if (!ok || port < 1 || port > 65535) {
        core::messageDlg(QStringLiteral("Порт серверу має бути числом від 1 до 65535."), core::MsgKind::Error, core::mbOK);
        d->port->setFocus();
        return;
    }
    // Said now, not first when the server is started on it.
    QString detail;
    // The probe comes last, so it is skipped for a port that was already shown or that the
    // manager's own server holds. With 4000 shown and 4001 as the own port, typing either one
    // passes unprobed, while 4002 is tested. Without these exceptions the manager's running server
    // would count as a stranger on its own port.
    if (port != d->shown.value(QStringLiteral("Port")).toInt() && port != d->ownPort &&
        exchange::ServerPortTaken(port, &detail)) {
        core::messageDlg(QStringLiteral("Порт %1 зайнятий іншою програмою (можливо, іншим сервером Firebird): сервер "
                                        "менеджера баз на ньому не запуститься. Виберіть інший порт.\r\n\r\nПодробиці: ")
                                 .arg(port) +
                             detail,
                         core::MsgKind::Error, core::mbOK);
        d->port->setFocus();
        // With the text selected, the next number typed replaces the refused one.
        d->port->selectAll();
        return;
    }
    // Stored before the dialog closes, so Given() is ready as soon as the modal run returns.
    d->given = serverFormValues(d->fileName->text(), d->utilsPath->text(), port, d->login->text(), d->password->text());
    QDialog::accept();
}

// Takes effect at the next accept(); nothing is checked again when it is called.
void TVedServiceServerForm::SetOwnServerPort(int port) { d->ownPort = port; }

QVariantMap TVedServiceServerForm::Shown() const { return d->shown; }
QVariantMap TVedServiceServerForm::Given() const { return d->given; }
