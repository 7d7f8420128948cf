/*
 * Asks for two users and hands the documents of the first over to the second. Both choices live in
 * a single row of an in-memory dataset, which the two lookup boxes edit and from which the
 * action's state and the move itself read. OpenMove may fill in the first user beforehand; Execute
 * then checks the row, asks for confirmation, runs the move and closes the dialog only when it was
 * written.
 */
#include "users/rights/UserMoveDocForm.h"
#include "ui_UserMoveDocForm.h"

#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "users/rights/UserRules.h"

#include <QAction>
#include <QPushButton>

struct TUserMoveDocForm::Private {
    core::SettingsList settings;
    data::MemDataSet* users = nullptr;
};

TUserMoveDocForm::TUserMoveDocForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TUserMoveDocForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    d->users = new data::MemDataSet(this);
    d->users->setObjectName(QStringLiteral("UserCDS"));
    d->users->setFieldDefs({{QStringLiteral("From"), data::FieldKind::Integer},
                            {QStringLiteral("To"), data::FieldKind::Integer}});
    d->users->createDataSet();
    // The one row is posted empty at once: the boxes have a row to edit from the start, and UserOf
    // reads 0 until a user is chosen.
    d->users->append();
    d->users->post();

    // Without D1 or the lookup dataset the boxes simply stay without a list.
    if (db::Query* lookup = D1 ? D1->LookupDataSet(QStringLiteral("UsersLookupDS")) : nullptr) {
        // Read again: users another workplace added since are offered too.
        if (lookup->isOpen()) D1->RefreshDataSet(*lookup);
        else lookup->open();
        ui->FromDBLookupComboBox->SetListTable(QStringLiteral("USERS"));
        ui->FromDBLookupComboBox->LoadList(*lookup, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
        ui->ToDBLookupComboBox->SetListTable(QStringLiteral("USERS"));
        ui->ToDBLookupComboBox->LoadList(*lookup, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    }
    ui->FromDBLookupComboBox->SetDataField(QStringLiteral("From"));
    ui->ToDBLookupComboBox->SetDataField(QStringLiteral("To"));
    ui->FromDBLookupComboBox->SetDataSource(d->users);
    ui->ToDBLookupComboBox->SetDataSource(d->users);

    SaveUserMoveAction = new QAction(QStringLiteral("Виконати"), this);
    SaveUserMoveAction->setObjectName(QStringLiteral("SaveUserMoveAction"));
    SaveUserMoveAction->setToolTip(QStringLiteral("Виконати операцію по переносу документів між користувачами"));
    ui->SaveBtn->setDefaultAction(SaveUserMoveAction);
    // The action is offered only when both users are chosen, 0 standing for no choice.
    core::SetActionUpdate(SaveUserMoveAction,
                          [this] { return UserOf(QStringLiteral("From")) != 0 && UserOf(QStringLiteral("To")) != 0; });
    core::SetActionExecute(SaveUserMoveAction, [this] { Execute(); });
    // Any change in the row works the action's state out again, so it follows the boxes as they
    // are edited.
    connect(d->users, &data::MemDataSet::dataChanged, this, [this] { core::UpdateAction(SaveUserMoveAction); });
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TUserMoveDocForm::~TUserMoveDocForm() = default;

data::MemDataSet* TUserMoveDocForm::UserCDS() const { return d->users; }
TDBLookupComboBox* TUserMoveDocForm::FromBox() const { return ui->FromDBLookupComboBox; }
TDBLookupComboBox* TUserMoveDocForm::ToBox() const { return ui->ToDBLookupComboBox; }

int TUserMoveDocForm::UserOf(const QString& field) const
{
    // A field without a value converts to 0, the same answer as for an empty dataset.
    return d->users->isEmpty() ? 0 : d->users->value(field).toInt();
}

void TUserMoveDocForm::OpenMove(int fromUser, const core::SettingsList& settings)
{
    d->settings = settings;
    // With 0 the row stays untouched and the user picks the first name himself.
    if (fromUser != 0) {
        d->users->edit();
        d->users->setValue(QStringLiteral("From"), fromUser);
        d->users->post();
    }
    // Asked for explicitly because with fromUser 0 the row does not change and gives no signal.
    core::UpdateAction(SaveUserMoveAction);
}

void TUserMoveDocForm::Execute()
{
    // A choice still being edited is posted first, so that the keys read below are the ones the
    // boxes show.
    if (d->users->state() != data::MemDataSet::State::Browse) d->users->post();
    const int from = UserOf(QStringLiteral("From"));
    const int to = UserOf(QStringLiteral("To"));
    // Execute is public and can be called without the action, so its condition is checked here
    // again.
    if (from == 0 || to == 0) return;
    const auto name = [](int key) {
        return D1->LookupField(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID")}, {key}, QStringLiteral("U_SNAME"),
                               false);
    };
    if (core::messageDlg(QStringLiteral("Перенести всі документи від користувача ") + core::QuoteStr(name(from)) +
                             QStringLiteral(" до ") + core::QuoteStr(name(to)),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    // When the move was not written the dialog stays open with both choices kept.
    if (MoveDocuments(from, to)) accept();
}

bool TUserMoveDocForm::MoveDocuments(int fromUser, int toUser) { return users::MoveUserDocuments(fromUser, toUser); }
