/*
 * Edits one e-mail message of ACTION_F with its files, as a dialog or without being shown.
 * OpenMessage comes first: it loads the message and its files into the session's two data sets and
 * binds the controls, and InitNewMessage may then turn what was loaded into a new message. Changed
 * fields are reported to FieldChanged, which fills those that depend on them: firm to contact to
 * address, and user to sender address. SaveMessage goes through the base form's save, to which
 * CheckFields and WriteDetails add this form's part.
 */
#include "exchange/mail/ActionForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/RequiredFieldLine.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ClientDS.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace exchange {

namespace {

// The fields a message needs, in the order they are checked, with the words the user knows.
struct MessageField {
    const char* field;
    const char* caption;
};
// Each field named here is also a key of the control map filled in the constructor, so that
// CheckFields can focus its control; a field added here needs such an entry. The caption serves
// only the message box of a hidden form.
const MessageField kRequiredFields[] = {
    {"ACT_DDATE", "Дата"},           {"ACT_ACTION_SUBJECT", "Тема"},      {"ACT_MASTER_USER", "Користувач"},
    {"ACT_F_ID", "Фірма"},           {"ACT_F_CONTACT_ID", "Контакт"},     {"ACT_ACTION_USER_ADDR", "Наша адреса"},
    {"ACT_ACTION_F_ADDR", "Адреса фірми"},
};

// The table and key must agree with OpenMessage, which reads ACTION_F by ACT_KEY_ID, and with
// WriteDetails, which stores ACTION_F as the master table of the files.
directories::RecordDef actionRecordDef()
{
    directories::RecordDef def;
    def.table = QStringLiteral("ACTION_F");
    def.keyColumn = QStringLiteral("ACT_KEY_ID");
    def.generator = QStringLiteral("ACTION_KEY_GEN");
    def.userColumn = QStringLiteral("ACT_USERNAME");
    def.changeDateColumn = QStringLiteral("ACT_CHNG_DDATE");
    return def;
}

} // namespace

// The widgets made in the constructor belong to their Qt parents, so these are plain pointers.
// type stays null until the first OpenMessage and filesPanel until the first ShowModal.
struct TActionForm::Private {
    QLineEdit* firmName = nullptr;
    TDBLookupComboBox* user = nullptr;
    TDBLookupComboBox* contact = nullptr;
    QLineEdit* typeBox = nullptr;            // stands in the form until the tree replaces it
    TRyDBComboTreeView* type = nullptr;
    QToolButton* pickFirm = nullptr;
    QToolButton* editTypes = nullptr;
    TDBLookupComboBox* priority = nullptr;
    QWidget* filesHost = nullptr;
    QWidget* filesPanel = nullptr;
    QMap<QString, QWidget*> controls;
    // The link from the message data set to FieldChanged, kept so that OpenMessage can cut it
    // before making a new one.
    QMetaObject::Connection changes;
    bool visibleUse = false;
};

// Builds the form without data: the bound controls get their field names here and their data set
// in OpenMessage. The button handlers therefore have to cope with a form that has no message yet.
TActionForm::TActionForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("ActionForm"), actionRecordDef(), parent), d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("E-mail повідомлення"));
    resize(640, 520);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Makes the row of a plain text field and registers it for CheckFields. The editor is returned
    // so that the caller can make it read-only.
    const auto edit = [this, form](const char* field, const char* caption) {
        auto* e = new TDBEdit(this);
        e->setObjectName(QString::fromLatin1(field) + QStringLiteral("DBEdit"));
        e->SetDataField(QString::fromLatin1(field));
        form->addRow(QString::fromUtf8(caption), e);
        d->controls.insert(QString::fromLatin1(field), e);
        return e;
    };
    d->user = new TDBLookupComboBox(this);
    d->user->setObjectName(QStringLiteral("UserDBLookupCB"));
    d->user->SetDataField(QStringLiteral("ACT_MASTER_USER"));
    form->addRow(QStringLiteral("Користувач"), d->user);
    d->controls.insert(QStringLiteral("ACT_MASTER_USER"), d->user);

    auto* firmRow = new QHBoxLayout;
    // Not a bound control: ACT_F_ID holds the firm's key, while this box shows the name that
    // ShowFirmName looks up for it.
    d->firmName = new QLineEdit(this);
    d->firmName->setObjectName(QStringLiteral("FirmNameEdit"));
    d->firmName->setReadOnly(true);
    auto* firmButton = new QToolButton(this);
    firmButton->setObjectName(QStringLiteral("FirmBtn"));
    firmButton->setText(QStringLiteral("..."));
    // "?" finds the counterparty in the advanced search; "..." opens the chooser on the current one.
    d->pickFirm = new QToolButton(this);
    d->pickFirm->setObjectName(QStringLiteral("PickFirmBtn"));
    d->pickFirm->setText(QStringLiteral("?"));
    firmRow->addWidget(d->firmName, 1);
    firmRow->addWidget(d->pickFirm);
    firmRow->addWidget(firmButton);
    form->addRow(QStringLiteral("Фірма"), firmRow);
    d->controls.insert(QStringLiteral("ACT_F_ID"), d->firmName);
    connect(d->pickFirm, &QToolButton::clicked, this, [this] {
        if (!Message() || Message()->isEmpty() || !D2) return;
        // A changed ACT_F_ID reloads the contacts through FieldChanged; the call here also covers
        // a pick that leaves the key as it was.
        if (D2->PickFirm(nullptr, Message(), QStringLiteral("ACT_F_ID"), Settings())) LoadContacts();
    });
    connect(firmButton, &QToolButton::clicked, this, [this] {
        if (!Message() || Message()->isEmpty()) return;
        D1->PickFirmIntoField(nullptr, Message()->asInteger(QStringLiteral("ACT_F_ID")), Message(),
                              QStringLiteral("ACT_F_ID"), Settings());
    });

    d->contact = new TDBLookupComboBox(this);
    d->contact->setObjectName(QStringLiteral("ContactDBLookupCB"));
    d->contact->SetDataField(QStringLiteral("ACT_F_CONTACT_ID"));
    form->addRow(QStringLiteral("Контакт"), d->contact);
    d->controls.insert(QStringLiteral("ACT_F_CONTACT_ID"), d->contact);
    edit("ACT_DDATE", "Дата");
    edit("ACT_ACTION_SUBJECT", "Тема");
    edit("ACT_ACTION_USER_ADDR", "Наша адреса");
    edit("ACT_ACTION_F_ADDR", "Адреса фірми");
    // What a received message brought with it: shown, never typed into.
    edit("ACT_ACTION_F_ORG", "Організація: ")->SetAlwaysReadOnly(true);
    edit("ACT_ACTION_RECEIVED_DDATE", "Отримано:")->SetAlwaysReadOnly(true);
    // The kind of the message (the types of "ActionType" by their value) and its priority.
    d->typeBox = new QLineEdit(this);
    d->typeBox->setObjectName(QStringLiteral("TypeDBTree"));
    d->editTypes = new QToolButton(this);
    d->editTypes->setObjectName(QStringLiteral("EditTypesBtn"));
    d->editTypes->setText(QStringLiteral("..."));
    // Off until a message with a type is loaded; OpenMessage and FieldChanged decide about it
    // later.
    d->editTypes->setEnabled(false);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(d->typeBox, 1);
    typeRow->addWidget(d->editTypes);
    form->addRow(QStringLiteral("Тип"), typeRow);
    connect(d->editTypes, &QToolButton::clicked, this, [this] {
        if (!D2) return;
        D2->EditTypeCategory(QStringLiteral("ActionType"), QStringLiteral("Типи повідомлення"),
                             QStringLiteral("ACTION_F"), 0, QStringLiteral("ACT_TYPE"), [this] { LoadTypeTree(); },
                             Settings());
    });
    d->priority = new TDBLookupComboBox(this);
    d->priority->setObjectName(QStringLiteral("PriorityDBLookupCB"));
    d->priority->SetDataField(QStringLiteral("ACT_ACTION_PRIORITY"));
    // Captions and values pair up by position: the third caption, «Низький», stores -1.
    // InitNewMessage starts a message at 0, the first one.
    d->priority->SetListItems({QStringLiteral("Нормальний"), QStringLiteral("Високий"), QStringLiteral("Низький")},
                              {0, 1, -1});
    form->addRow(QStringLiteral("Важливість"), d->priority);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("TextPages"));
    auto* text = new TDBMemo(tabs);
    text->setObjectName(QStringLiteral("TextDBMemo"));
    text->SetDataField(QStringLiteral("ACT_ACTION_TEXT"));
    tabs->addTab(text, QStringLiteral("Простий текст"));
    auto* html = new TDBMemo(tabs);
    html->setObjectName(QStringLiteral("HtmlDBMemo"));
    html->SetDataField(QStringLiteral("ACT_ACTION_TEXT_HTML"));
    tabs->addTab(html, QStringLiteral("HTML"));
    layout->addWidget(tabs, 1);
    auto* header = new TDBMemo(this);
    header->setObjectName(QStringLiteral("HeaderDBMemo"));
    header->SetDataField(QStringLiteral("ACT_ACTION_HEADER"));
    header->SetAlwaysReadOnly(true);
    header->setMaximumHeight(80);
    layout->addWidget(new QLabel(QStringLiteral("e-mail: заголовки"), this));
    layout->addWidget(header);
    d->filesHost = new QWidget(this);
    d->filesHost->setObjectName(QStringLiteral("FilesHost"));
    d->filesHost->setMinimumHeight(110);
    layout->addWidget(new QLabel(QStringLiteral("Файли"), this));
    layout->addWidget(d->filesHost);

    AddButtonRow(layout);
}

TActionForm::~TActionForm()
{
    // The grid was built on the session's file data set, so it goes before CloseSession. Left to
    // the form's own child clean-up, it would outlive the session, because Qt deletes child
    // widgets only after this body has run.
    delete d->filesPanel;
    d->filesPanel = nullptr;
    CloseSession();
}

data::MemDataSet* TActionForm::Message() const { return Record(); }
// Index 1 is the second statement that OpenMessage hands to the session; the first one is the
// message. Null while no session is open.
data::MemDataSet* TActionForm::Files() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }

// Quotes inside the name are doubled: the name A "B" with the address X gives "A ""B""" <X>. A
// blank name still gives a result, with an empty pair of quotes. Only the name is trimmed; the
// address goes in as it came.
QString TActionForm::NamedAddress(const QString& name, const QString& address)
{
    if (address.trimmed().isEmpty()) return QString();
    QString quoted = name.trimmed();
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QStringLiteral("\" <") + address + QLatin1Char('>');
}

// May be called again on the same form: the type tree is made once, while data sources, user list
// and signal are set up afresh. The session has to be opened before the rest, since the firm name
// and the contact list are read from the loaded message.
void TActionForm::OpenMessage(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    // Three lists run in step: statements, parameter names, parameter values. For key 42 the first
    // statement gets ACT_KEY_ID=42, the second TF_MASTER_TABLE=ACTION_F and TF_MASTER_ID=42.
    // TF_KEY_ID gets no value, so the files are found by their master.
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(D1->RecordSelectSql(QStringLiteral("ACTION_F"), false),
                                       QStringLiteral("SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  "
                                                      "((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  "
                                                      "(TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY TF_FILENAME COLLATE WIN1251_UA, TF_KEY_ID")),
                TClientDS::MakeRows2({QStringLiteral("ACT_KEY_ID")},
                                     {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID")}),
                TClientDS::MakeRows2({k}, {QStringLiteral("ACTION_F"), k}));
    BindControls(this, Message());
    d->user->SetDataSource(Message());
    d->contact->SetDataSource(Message());
    if (!d->type) {
        d->type = D1->ReplaceEditByComboTree(d->typeBox);
        d->type->SetDataField(QStringLiteral("ACT_TYPE"));
        LoadTypeTree();
    }
    d->type->SetDataSource(Message());
    d->priority->SetDataSource(Message());
    auto users = D1->NewQuery();
    users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS ORDER BY U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
    users->open();
    d->user->SetListTable(QStringLiteral("USERS"));
    d->user->LoadList(*users, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    // Without this a second OpenMessage on the same data set would leave two links, and each
    // change would run the rules twice. On the first call there is no link yet, which Qt accepts.
    QObject::disconnect(d->changes);
    d->changes = connect(Message(), &data::MemDataSet::dataChanged, this, &TActionForm::FieldChanged);
    // A stored message shows its firm as it is; the change rules run only for a new choice.
    ShowFirmName();
    LoadContacts();
    // The same condition as in FieldChanged, repeated because the signal was connected only after
    // the message had been loaded.
    d->editTypes->setEnabled(!Message()->isEmpty() && Message()->asInteger(QStringLiteral("ACT_TYPE")) != 0 &&
                             TD2::HasTypeCategoryEditor());
}

// Works on what OpenMessage has loaded and does nothing without a message data set. A loaded
// message becomes a copy together with its files; if the key found nothing, one row is appended.
// The row stays in edit state, and storing it is up to SaveMessage.
void TActionForm::InitNewMessage(int firmKey, int actType)
{
    data::MemDataSet* m = Message();
    if (!m) return;
    using State = data::MemDataSet::State;
    // The loop below moves from row to row, so a pending edit is posted first.
    if (m->state() != State::Browse) m->post();
    // Every row's key goes, so the message and its files are written as new rows.
    for (int row = 0; row < m->recordCount(); ++row) {
        m->setRecNo(row);
        m->edit();
        m->setValue(QStringLiteral("ACT_KEY_ID"), QVariant());
        m->post();
    }
    if (data::MemDataSet* files = Files()) {
        for (int row = 0; row < files->recordCount(); ++row) {
            files->setRecNo(row);
            files->edit();
            files->setValue(QStringLiteral("TF_KEY_ID"), QVariant());
            files->post();
        }
    }
    // Each pass of the loop ended with a post, so the current row has to be opened for editing
    // again.
    if (m->isEmpty()) m->append();
    else m->edit();
    // A firm key of 0 is stored as null, not as a firm numbered 0.
    m->setValue(QStringLiteral("ACT_F_ID"), firmKey ? QVariant(firmKey) : QVariant());
    // A firm that did not change runs no rule: its contact and address are set here too.
    FieldChanged(QStringLiteral("ACT_F_ID"));
    // TEmailSMTP::OpenQueue selects by -502, so an actType of 0 puts the message into that queue.
    // A value such as -503 is stored as given.
    m->setValue(QStringLiteral("ACT_TYPE"), actType ? actType : -502);
    m->setValue(QStringLiteral("ACT_DDATE"), QDateTime::currentDateTime());
    m->setValue(QStringLiteral("ACT_PERIOD_ID"), Settings().value(QStringLiteral("PD_KEY_ID")));
    m->setValue(QStringLiteral("ACT_MASTER_USER"), Settings().value(QStringLiteral("U_KEY_ID")));
    // Called directly for the same reason as with the firm: a copy may already hold this user, and
    // the sender's address must still come from the current settings.
    FieldChanged(QStringLiteral("ACT_MASTER_USER"));
    m->setValue(QStringLiteral("ACT_ACTIVE"), -1);
    m->setValue(QStringLiteral("ACT_ACTION_TEXT"), TD2::DefaultEmailSignature(Settings()));
    m->setValue(QStringLiteral("ACT_ACTION_PRIORITY"), 0);
}

void TActionForm::LoadTypeTree()
{
    if (!d->type) return;
    // The tree of the message kinds: the nodes carry the kind's value, which ACT_TYPE holds.
    auto types = D1->NewQuery();
    // Nodes hang together by TP_KEY_ID and TP_PARENT_ID, but the value they carry is
    // TP_VALUE_INTEGER. The <> test drops types whose value is null as well as those with -1.
    types->setSql(QStringLiteral("SELECT TP_KEY_ID, TP_PARENT_ID, TP_SNAME, TP_VALUE_INTEGER FROM TYPES WHERE "
                                 "TP_CATEGORY='ActionType' AND TP_VALUE_INTEGER<>-1 ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID"));
    types->open();
    d->type->LoadTree(*types, QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_SNAME"), QStringLiteral("TP_PARENT_ID"),
                      QStringLiteral("TP_VALUE_INTEGER"));
    // The tree has just been rebuilt, so it has to find the node of the current ACT_TYPE again.
    d->type->RefreshFromField();
}

// Rules form a chain: a firm sets the contact, a contact sets the address. The setValue calls can
// come back here through dataChanged, so a rule may run twice, but it comes to an end because no
// rule writes the field that started it.
void TActionForm::FieldChanged(const QString& field)
{
    data::MemDataSet* m = Message();
    if (!m || m->isEmpty()) return;
    const QString f = field.toUpper();
    if (f == QLatin1String("ACT_TYPE"))
        d->editTypes->setEnabled(m->asInteger(QStringLiteral("ACT_TYPE")) != 0 && TD2::HasTypeCategoryEditor());
    if (f == QLatin1String("ACT_F_ID")) {
        const int firm = m->asInteger(QStringLiteral("ACT_F_ID"));
        ShowFirmName();
        // The old firm's address goes first, so it cannot stay beside the new firm.
        m->setValue(QStringLiteral("ACT_ACTION_F_ADDR"), QVariant());
        // The main contact is the row with FC_MAIN_CONTACT=-1. No firm, or no such row, makes the
        // contact null.
        const QString contact = firm ? D1->LookupField(QStringLiteral("FIRM_CONTACT"),
                                                       {QStringLiteral("FC_F_ID"), QStringLiteral("FC_MAIN_CONTACT")},
                                                       {firm, -1}, QStringLiteral("FC_KEY_ID"), false)
                                     : QString();
        m->setValue(QStringLiteral("ACT_F_CONTACT_ID"), contact.isEmpty() ? QVariant() : QVariant(contact.toInt()));
        // A contact that stays the same, such as null before and after, runs no rule by itself.
        // This call still reloads the list for the new firm and settles the address.
        FieldChanged(QStringLiteral("ACT_F_CONTACT_ID"));
    } else if (f == QLatin1String("ACT_F_CONTACT_ID")) {
        LoadContacts();
        const int contact = m->asInteger(QStringLiteral("ACT_F_CONTACT_ID"));
        const QString email = contact ? D1->LookupField(QStringLiteral("FIRM_CONTACT"), {QStringLiteral("FC_KEY_ID")},
                                                        {contact}, QStringLiteral("FC_EMAIL"), false)
                                      : QString();
        // The address follows the contact, so one typed by hand is replaced when another contact
        // is chosen.
        m->setValue(QStringLiteral("ACT_ACTION_F_ADDR"), email.isEmpty() ? QVariant() : QVariant(email));
    } else if (f == QLatin1String("ACT_MASTER_USER")) {
        QStringList user;
        D1->LookupFields(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID")},
                         {m->asInteger(QStringLiteral("ACT_MASTER_USER"))},
                         {QStringLiteral("U_LNAME"), QStringLiteral("U_EMAIL")}, user);
        // value() gives an empty string for a missing entry, so a user without data here yields an
        // empty address and not an out-of-range access.
        QString address = NamedAddress(user.value(0), user.value(1));
        const QString name = Settings().value(QStringLiteral("E-mail: відправник - ім’я"));
        const QString email = Settings().value(QStringLiteral("E-mail: відправник - e-mail"));
        // The sender from the settings wins only if name and e-mail are both filled. With the name
        // alone, the address from USERS stays.
        if (!name.trimmed().isEmpty() && !email.trimmed().isEmpty()) address = NamedAddress(name, email);
        m->setValue(QStringLiteral("ACT_ACTION_USER_ADDR"), address.isEmpty() ? QVariant() : QVariant(address));
    }
}

void TActionForm::ShowFirmName()
{
    data::MemDataSet* m = Message();
    const int firm = m && !m->isEmpty() ? m->asInteger(QStringLiteral("ACT_F_ID")) : 0;
    d->firmName->setText(firm ? D1->LookupField(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {firm},
                                                QStringLiteral("F_SNAME"), false)
                              : QString());
}

// Fills the choice list only; ACT_F_CONTACT_ID itself is not touched.
void TActionForm::LoadContacts()
{
    data::MemDataSet* m = Message();
    const int firm = m && !m->isEmpty() ? m->asInteger(QStringLiteral("ACT_F_ID")) : 0;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT F.*, FC.* FROM FIRM F  LEFT JOIN FIRM_CONTACT FC ON (F.F_KEY_ID=FC.FC_F_ID)  WHERE "
                             "F.F_KEY_ID=:F_KEY_ID ORDER BY FC_CONTACT COLLATE WIN1251_UA"));
    q->setParam(QStringLiteral("F_KEY_ID"), firm);
    q->open();
    QStringList names;
    QVariantList keys;
    for (; !q->eof(); q->next()) {
        // For a firm without contacts the left join still returns one row, with a null contact
        // key. It is skipped, so the list stays empty.
        if (q->field(QStringLiteral("FC_KEY_ID")).isNull()) continue;
        // names and keys must grow together, because SetListItems pairs them by position.
        names << q->field(QStringLiteral("FC_CONTACT")).asString() + QStringLiteral(" - ") +
                     q->field(QStringLiteral("FC_EMAIL")).asString();
        keys << q->field(QStringLiteral("FC_KEY_ID")).asInteger();
    }
    q->close();
    d->contact->SetListTable(QStringLiteral("FIRM"));
    d->contact->SetListItems(names, keys);
}

// Stops at the first empty field, so the user hears of one at a time, in the order of
// kRequiredFields. Having no message at all also counts as not ready to be saved.
bool TActionForm::CheckFields()
{
    data::MemDataSet* m = Message();
    if (!m || m->isEmpty()) return false;
    D1->ConfirmOtherResponsible(m->asInteger(QStringLiteral("ACT_MASTER_USER")), Settings());
    for (const MessageField& f : kRequiredFields) {
        const QString field = QString::fromLatin1(f.field);
        if (!TD1::IsFieldEmpty(*m, field)) continue;
        if (isVisible()) {
            QWidget* control = d->controls.value(field);
            TD1::FocusControl(control);
            TD1::ShowControlHint(control, QStringLiteral("Потрібно заповнити це поле"));
            core::ShowRequiredFieldLine(control, *m, field);
        } else {
            // Nobody sees the editor: the message itself says what is missing.
            core::messageDlg(QStringLiteral("Повідомлення не записане: не заповнене поле «") +
                                 QString::fromUtf8(f.caption) + QStringLiteral("».") +
                                 (d->firmName->text().isEmpty() ? QString()
                                                                : QStringLiteral("\r\nФірма: ") + d->firmName->text()),
                             core::MsgKind::Error, core::mbOK);
        }
        return false;
    }
    // Takes away the line that an earlier failed check may have left.
    core::HideRequiredFieldLine(this);
    return true;
}

// key is the message's key, which links the file rows to it through TF_MASTER_ID. Rows whose
// TF_KEY_ID was cleared by InitNewMessage need a key of their own, for which TF_KEY_GEN is named.
void TActionForm::WriteDetails(int key, db::Query& aux)
{
    data::MemDataSet* files = Files();
    if (!files) return;
    Session()->WriteDetail(key, QStringLiteral("ACTION_F"), QStringLiteral("TF_MASTER_TABLE"), *files,
                           QStringLiteral("TF_MASTER_ID"), QStringLiteral("TF_KEY_ID"), QStringLiteral("TBL_FILES"), aux,
                           D1->WriteQuery(), {}, {}, QStringLiteral("TF_KEY_GEN"));
}

QString TActionForm::CloseQuestion() const { return QStringLiteral("Були внесені зміни !\r\nЗаписати?"); }

bool TActionForm::SaveMessage() { return SaveRecord(); }

bool TActionForm::ShowModal()
{
    // The grid is made only for a form that is shown, so unseen use does without it, and only
    // once, since filesPanel then stays set.
    if (!d->filesPanel && Files())
        d->filesPanel = D1->EmbedFileGrid(d->filesHost, Files(), QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_FILE"),
                                          QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILESIZE"),
                                          QStringLiteral("TF_NOTES"), Settings());
    return core::execModal(*this) == QDialog::Accepted;
}

} // namespace exchange
