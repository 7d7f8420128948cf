/*
 * Edits one SVC_ALARM row on one of two stacked pages: an editable reminder rule, or the read-only
 * view of a reminder already sent. OpenRecord loads the row through ReminderSql, binds the
 * controls, fills the lookups and lets ShowLayout pick the page from SVCA_MASTER_TABLE; InitRecord
 * then works on that opened record to make a new rule or a copy. The term box stands for two
 * columns at once, so it is not bound to the data: OpenRecord sets it from the row and WriteTerm
 * writes it back. A change of SVCA_TERM_TABLE reloads the templates, because a template's type has
 * to match the table of the term.
 */
#include "exchange/alarm/SvcAlarmForm.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/session/RequiredFieldLine.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace exchange {

namespace {

// Rules and sent reminders share this definition, since both are rows of the same table with the
// same key.
directories::RecordDef svcAlarmRecordDef()
{
    directories::RecordDef def;
    def.table = QStringLiteral("SVC_ALARM");
    def.keyColumn = QStringLiteral("SVCA_KEY_ID");
    def.generator = QStringLiteral("SVC_ALARM_KEY_GEN");
    def.userColumn = QStringLiteral("SVCA_USERNAME");
    def.changeDateColumn = QStringLiteral("SVCA_CHNG_DDATE");
    return def;
}

// The caption is UTF-8 for display; table and field are the plain column values stored in
// SVCA_TERM_TABLE and SVCA_TERM_FIELD.
struct TermItem {
    const char* caption;
    const char* table;
    const char* field;
};
// The position here is the item index of the term box. The count 3 is repeated in TermTable,
// TermField and OpenRecord, so a new entry has to be carried into those as well.
const TermItem kTerms[] = {
    {"Договори - термін першої оплати", "DOG", "D_DATE1"},
    {"Договори - термін другої оплати", "DOG", "D_DATE2"},
    {"Рахунки - термін оплати", "SCHET", "S_DATE_EX"},
};

// Suggestions for the days box, which is editable, so another number can be typed.
const int kDays[] = {-20, -15, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 60, 90, 120, 180, 365};

// A document table in SVCA_MASTER_TABLE marks a sent reminder. Another value, such as MY_FIRM or
// an empty one, makes the row a rule.
bool isSentTable(const QString& table) { return table == QLatin1String("DOG") || table == QLatin1String("SCHET"); }

// Writes the term choice into the record when it differs.
void setIfChanged(data::MemDataSet& r, const QString& field, const QVariant& value)
{
    // Compared as text, so a number 3 and the text "3" count as equal, and so do null and an empty
    // string. An equal value leaves the dataset in Browse state, and merely leaving the term box
    // does not mark the row as changed.
    if (r.value(field).toString() == value.toString()) return;
    // A row that is being appended or edited already keeps its state.
    if (r.state() == data::MemDataSet::State::Browse) r.edit();
    r.setValue(field, value);
}

// Leaving the term choice writes it, as a click does.
class TermFocusWatch : public QObject {
public:
    // The callback is run on leaving the watched control; the object is a child of the given
    // parent, but the editor deletes it earlier, see its destructor.
    TermFocusWatch(QObject* parent, std::function<void()> onLeave) : QObject(parent), m_leave(std::move(onLeave)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The reason for the focus loss is not looked at. Calling back once too often does no
        // harm, as setIfChanged skips equal values.
        if (event->type() == QEvent::FocusOut) m_leave();
        // The base returns false, so the box still gets its event.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_leave;
};

} // namespace

// The widgets belong to their Qt parents; these pointers only reach them.
struct TSvcAlarmForm::Private {
    QStackedWidget* pages = nullptr;
    QWidget* rulePage = nullptr;
    QWidget* sentPage = nullptr;
    TDBEdit* name = nullptr;
    TDBLookupComboBox* ownFirm = nullptr;
    TDBLookupComboBox* tpl = nullptr;
    QToolButton* tplButton = nullptr;
    QComboBox* term = nullptr;
    TDBComboBox* days = nullptr;
    TDBEdit* address = nullptr;
    TDBEdit* from = nullptr;
    TDBEdit* server = nullptr;
    TDBEdit* port = nullptr;
    QLineEdit* email = nullptr;
    QAction* mail = nullptr;
    QAction* editRule = nullptr;
    QPushButton* mailButton = nullptr;
    QPushButton* editRuleButton = nullptr;
    // Found by ShowLayout for a sent reminder and handed to the mail program by ComposeMail; empty
    // on the rule page and when the counterparty has no main contact.
    QString mainEmail;
    QString shownTable = QStringLiteral("?");
    QObject* termWatch = nullptr;
    // Kept so that OpenRecord can drop the previous handler before connecting a new one, and the
    // destructor can cut it before the session closes.
    QMetaObject::Connection changes;
    // True while LoadLookups runs, so that a change of the term table in that time does not start
    // it again.
    bool loading = false;
};

// The WHERE clause is a set of alternatives, each with its own parameter: one row by key, the
// reminders of given documents, the rules of a period, the sent ones of a period, and those sent
// by one rule. A caller picks one by the parameters it sets; a comparison with a null parameter
// matches nothing.
QString TSvcAlarmForm::ReminderSql()
{
    // Each document join also tests SVCA_MASTER_TABLE, because keys of different tables may
    // coincide. For SCHET and key 7, D and O stay null even if DOG has a row 7, so the number
    // comes from S_NUMBER and the firm from S_F_ID. The separate IS NULL test in the period branch
    // is needed because NOT IN gives no match for a null table.
    return QStringLiteral(
        "SELECT SVCA.*, ET.*, MF.*, F.*, coalesce (D.D_NUMBER, S.S_NUMBER, O.OF_NUMBER) AS SVCAQ_TABLE_NAME_SQL "
        "FROM SVC_ALARM SVCA  LEFT JOIN EMAIL_TPL ET ON (ET.ET_KEY_ID=SVCA.SVCA_EMAIL_TPL_ID)  "
        "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=SVCA.SVCA_MASTER_ID AND SVCA.SVCA_MASTER_TABLE='MY_FIRM')  "
        "LEFT JOIN DOG D ON (D.D_KEY_ID=SVCA.SVCA_MASTER_ID AND SVCA.SVCA_MASTER_TABLE='DOG')  "
        "LEFT JOIN SCHET S ON (S.S_KEY_ID=SVCA.SVCA_MASTER_ID AND SVCA.SVCA_MASTER_TABLE='SCHET')  "
        "LEFT JOIN OFFER O ON (O.OF_KEY_ID=SVCA.SVCA_MASTER_ID AND SVCA.SVCA_MASTER_TABLE='OFFER')  "
        "LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=coalesce (D.D_F_ID, S.S_F_ID, O.OF_F_ID))  "
        "WHERE (SVCA.SVCA_KEY_ID=:SVCA_KEY_ID)  OR ((SVCA.SVCA_MASTER_TABLE=:SVCA_MASTER_TABLE) AND "
        "(SVCA.SVCA_MASTER_ID IN (:SVCA_MASTER_ID)))  OR ((SVCA.SVCA_PERIOD_ID=:PD_KEY_ID) AND "
        "(SVCA.SVCA_MASTER_TABLE IS NULL OR SVCA.SVCA_MASTER_TABLE NOT IN ('DOG','SCHET')))  OR "
        "((SVCA.SVCA_PERIOD_ID=:SVCA_PERIOD_ID) AND (SVCA.SVCA_MASTER_TABLE IN ('DOG','SCHET')))  OR "
        "(SVCA.SVCA_SVC_ID=:SVCA_SVC_ID)  ORDER BY SVCA_SNAME COLLATE WIN1251_UA, SVCA_CRT_DDATE DESC ");
}

// An index outside 0 to 2, such as the -1 of a box with nothing chosen, gives an empty string
// rather than a null pointer.
const char* TSvcAlarmForm::TermTable(int item) { return item >= 0 && item < 3 ? kTerms[item].table : ""; }
const char* TSvcAlarmForm::TermField(int item) { return item >= 0 && item < 3 ? kTerms[item].field : ""; }

// Builds both pages once, with controls that know their column but have no data yet; OpenRecord
// supplies the record and may be followed by InitRecord.
TSvcAlarmForm::TSvcAlarmForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("SvcAlarmForm"), svcAlarmRecordDef(), parent), d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Попередження"));
    resize(620, 520);
    auto* layout = new QVBoxLayout(this);
    d->pages = new QStackedWidget(this);
    layout->addWidget(d->pages, 1);

    // The rule.
    d->rulePage = new QWidget(d->pages);
    d->rulePage->setObjectName(QStringLiteral("RulePage"));
    auto* rule = new QFormLayout(d->rulePage);
    d->name = new TDBEdit(d->rulePage);
    d->name->setObjectName(QStringLiteral("SNameDBEdit"));
    d->name->SetDataField(QStringLiteral("SVCA_SNAME"));
    rule->addRow(QStringLiteral("Назва"), d->name);
    d->ownFirm = new TDBLookupComboBox(d->rulePage);
    d->ownFirm->setObjectName(QStringLiteral("MyFirmDBLookupComboBox"));
    d->ownFirm->SetDataField(QStringLiteral("SVCA_MASTER_ID"));
    rule->addRow(QStringLiteral("Наша фірма"), d->ownFirm);
    auto* active = new TDBCheckBox(d->rulePage);
    active->setObjectName(QStringLiteral("ActiveDBCheckBox"));
    active->setText(QStringLiteral("Активне"));
    active->SetDataField(QStringLiteral("SVCA_ACTIVE"));
    rule->addRow(QString(), active);
    d->term = new QComboBox(d->rulePage);
    d->term->setObjectName(QStringLiteral("TermComboBox"));
    d->term->setToolTip(QStringLiteral("Таблиця та поле для попередження"));
    for (const TermItem& t : kTerms) d->term->addItem(QString::fromUtf8(t.caption));
    // Adding the first item to an empty combo box selects it. Undone here, so that the box shows
    // no term until the row gives one.
    d->term->setCurrentIndex(-1);
    rule->addRow(QStringLiteral("Таблиця та поле для попередження"), d->term);
    d->days = new TDBComboBox(d->rulePage);
    d->days->setObjectName(QStringLiteral("TermDaysDBComboBox"));
    d->days->setEditable(true);
    d->days->setToolTip(QStringLiteral("Кількість днів для попередження до терміну"));
    for (int n : kDays) d->days->addItem(QString::number(n));
    d->days->SetDataField(QStringLiteral("SVCA_TERM_DAYS"));
    rule->addRow(QStringLiteral("Термін (днів)"), d->days);
    auto* tplRow = new QHBoxLayout;
    d->tpl = new TDBLookupComboBox(d->rulePage);
    d->tpl->setObjectName(QStringLiteral("EmailTplDBLookupComboBox"));
    d->tpl->SetDataField(QStringLiteral("SVCA_EMAIL_TPL_ID"));
    d->tplButton = new QToolButton(d->rulePage);
    d->tplButton->setObjectName(QStringLiteral("EmailTplBtn"));
    d->tplButton->setText(QStringLiteral("..."));
    d->tplButton->setToolTip(QStringLiteral("Вибрати шаблон повідомлення"));
    tplRow->addWidget(d->tpl, 1);
    tplRow->addWidget(d->tplButton);
    rule->addRow(QStringLiteral("Повідомлення"), tplRow);
    auto* once = new TDBCheckBox(d->rulePage);
    once->setObjectName(QStringLiteral("SendOnceDBCheckBox"));
    once->setText(QStringLiteral("Один раз"));
    once->SetDataField(QStringLiteral("SVCA_SEND_ONCE"));
    rule->addRow(QString(), once);
    auto* account = new QGroupBox(QStringLiteral("Відправка попереджень по email"), d->rulePage);
    account->setObjectName(QStringLiteral("EmailGroupBox"));
    auto* acc = new QFormLayout(account);
    // Makes one bound edit inside the account group. The returned pointer is kept just for the
    // fields that CheckFields has to focus when they are empty.
    const auto edit = [&](const char* object, const char* field, const char* caption) {
        auto* e = new TDBEdit(account);
        e->setObjectName(QLatin1String(object));
        e->SetDataField(QLatin1String(field));
        acc->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    d->address = edit("EmailAddressDBEdit", "SVCA_EMAIL_ADDRESS", "Адреса відправника");
    d->from = edit("EmailFromDBEdit", "SVCA_EMAIL_FROM", "Ім’я відправника");
    edit("EmailCopyToDBEdit", "SVCA_EMAIL_COPYTO", "Копія на адресу");
    d->server = edit("SmtpServerDBEdit", "SVCA_EMAIL_SMTP_SERVER", "SMTP сервер");
    d->port = edit("SmtpPortDBEdit", "SVCA_EMAIL_SMTP_PORT", "Порт");
    edit("SmtpLoginDBEdit", "SVCA_EMAIL_SMTP_LOGIN", "Логін");
    TDBEdit* pass = edit("SmtpPassDBEdit", "SVCA_EMAIL_SMTP_PASS", "Пароль");
    pass->setEchoMode(QLineEdit::Password);
    rule->addRow(account);
    d->pages->addWidget(d->rulePage);

    // The sent reminder.
    d->sentPage = new QWidget(d->pages);
    d->sentPage->setObjectName(QStringLiteral("SentPage"));
    auto* sent = new QFormLayout(d->sentPage);
    const auto shown = [&](const char* object, const char* field, const char* caption) {
        auto* e = new TDBEdit(d->sentPage);
        e->setObjectName(QLatin1String(object));
        e->SetDataField(QLatin1String(field));
        e->setReadOnly(true);
        sent->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    shown("SentDateDBEdit", "SVCA_CRT_DDATE", "Відправлено");
    shown("FirmDBEdit", "F_SNAME", "Фірма");
    // A plain edit, not a bound one: the address is no column of the reminder but comes from
    // ShowLayout's own query.
    d->email = new QLineEdit(d->sentPage);
    d->email->setObjectName(QStringLiteral("EmailEdit"));
    d->email->setReadOnly(true);
    d->email->setToolTip(QStringLiteral("Клікніть, щоб сформувати листа"));
    // The form itself filters this edit, and its eventFilter turns a click into ComposeMail.
    d->email->installEventFilter(this);
    sent->addRow(QStringLiteral("e-mail"), d->email);
    shown("MasterTableDBEdit", "SVCA_MASTER_TABLE", "Документ");
    shown("NumberDBEdit", "SVCAQ_TABLE_NAME_SQL", "№");
    auto* text = new TDBMemo(d->sentPage);
    text->setObjectName(QStringLiteral("ResultDBMemo"));
    text->SetDataField(QStringLiteral("SVCA_RESULT"));
    text->setReadOnly(true);
    sent->addRow(QStringLiteral("Текст"), text);
    auto* sentButtons = new QHBoxLayout;
    d->mail = new QAction(QStringLiteral("Сформувати листа"), this);
    d->mail->setObjectName(QStringLiteral("MailAction"));
    d->mail->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    d->mail->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    d->editRule = new QAction(QStringLiteral("Редагувати шаблон"), this);
    d->editRule->setObjectName(QStringLiteral("EditRuleAction"));
    d->editRule->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    d->editRule->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcuts work through a widget that holds the actions. With the context set above they
    // answer while the focus is anywhere inside this form.
    addAction(d->mail);
    addAction(d->editRule);
    d->mailButton = new QPushButton(d->mail->text(), d->sentPage);
    d->mailButton->setObjectName(QStringLiteral("MailBtn"));
    d->editRuleButton = new QPushButton(d->editRule->text(), d->sentPage);
    d->editRuleButton->setObjectName(QStringLiteral("EditRuleBtn"));
    sentButtons->addWidget(d->mailButton);
    sentButtons->addWidget(d->editRuleButton);
    sentButtons->addStretch(1);
    sent->addRow(sentButtons);
    d->pages->addWidget(d->sentPage);

    AddButtonRow(layout);

    connect(d->mail, &QAction::triggered, this, [this] { ComposeMail(); });
    connect(d->editRule, &QAction::triggered, this, [this] { EditRule(); });
    // The buttons go through the actions, so a click and a shortcut take the same path.
    connect(d->mailButton, &QPushButton::clicked, d->mail, &QAction::trigger);
    connect(d->editRuleButton, &QPushButton::clicked, d->editRule, &QAction::trigger);
    connect(d->tplButton, &QToolButton::clicked, this, [this] { ChooseTemplate(); });
    // The activated signal comes from the user's choice alone. With currentIndexChanged, the
    // setCurrentIndex in OpenRecord would write to a row that was just being shown.
    connect(d->term, qOverload<int>(&QComboBox::activated), this, [this] { WriteTerm(); });
    d->termWatch = new TermFocusWatch(this, [this] { WriteTerm(); });
    d->term->installEventFilter(d->termWatch);
}

// Private is destroyed before the base class deletes the child widgets. A focus loss or click
// arriving in between would reach WriteTerm or ComposeMail with their state gone, so the filters
// are taken off first.
TSvcAlarmForm::~TSvcAlarmForm()
{
    // Nothing the controls tell while they go may reach this editor's state.
    delete d->termWatch;
    d->email->removeEventFilter(this);
    // Cut before CloseSession, so that nothing the record signals while closing can start
    // LoadLookups.
    QObject::disconnect(d->changes);
    CloseSession();
}

// Answers by the page shown, not by the record, so it follows the last ShowLayout; before that the
// rule page is current.
bool TSvcAlarmForm::IsSentLayout() const { return d->pages->currentWidget() == d->sentPage; }
QComboBox* TSvcAlarmForm::TermChoice() const { return d->term; }
QComboBox* TSvcAlarmForm::OwnFirms() const { return d->ownFirm; }
QComboBox* TSvcAlarmForm::Templates() const { return d->tpl; }
QLineEdit* TSvcAlarmForm::EmailEdit() const { return d->email; }
QAction* TSvcAlarmForm::MailAction() const { return d->mail; }
QAction* TSvcAlarmForm::EditRuleAction() const { return d->editRule; }

// Can be called again on the same editor: the controls are bound anew and the change handler is
// replaced. The lookups need the bound record, so they come after the binding.
void TSvcAlarmForm::OpenRecord(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // Of ReminderSql's parameters just SVCA_KEY_ID is given, which selects the single row.
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(ReminderSql()),
                TClientDS::MakeRows1({QStringLiteral("SVCA_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    BindControls(this, Record());
    // Found by type, so a lookup or check box added to either page needs no line of its own here.
    for (auto* box : findChildren<TDBLookupComboBox*>()) box->SetDataSource(Record());
    for (auto* box : findChildren<TDBCheckBox*>()) box->SetDataSource(Record());
    // Without this, opening a second row could leave two handlers and load the lookups twice for
    // each change.
    QObject::disconnect(d->changes);
    d->changes = connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (!d->loading && field.compare(QLatin1String("SVCA_TERM_TABLE"), Qt::CaseInsensitive) == 0) LoadLookups();
    });
    data::MemDataSet* r = Record();
    // The term item of the row.
    int item = -1;
    // Table and field must both match, as DOG stands in two items: DOG with D_DATE2 gives 1, SCHET
    // with S_DATE_EX gives 2. An unknown or empty pair leaves -1, and WriteTerm then keeps its
    // hands off the stored values.
    if (r && !r->isEmpty())
        for (int i = 0; i < 3; ++i)
            if (r->asString(QStringLiteral("SVCA_TERM_TABLE")).trimmed() == QLatin1String(kTerms[i].table) &&
                r->asString(QStringLiteral("SVCA_TERM_FIELD")).trimmed() == QLatin1String(kTerms[i].field))
                item = i;
    d->term->setCurrentIndex(item);
    LoadLookups();
    ShowLayout();
}

// Picks the page, title, address and enabled actions from the record as it is now. It does not
// follow later changes by itself, so OpenRecord and InitRecord call it when they are done.
void TSvcAlarmForm::ShowLayout()
{
    data::MemDataSet* r = Record();
    const QString table = r && !r->isEmpty() ? r->asString(QStringLiteral("SVCA_MASTER_TABLE")).trimmed() : QString();
    const bool sent = isSentTable(table);
    d->pages->setCurrentWidget(sent ? d->sentPage : d->rulePage);
    setWindowTitle(sent ? QStringLiteral("Попередження - відправлене") : QStringLiteral("Попередження - шаблон"));
    // Cleared first, so that an address from the row shown before cannot stay when this one finds
    // none.
    d->mainEmail.clear();
    if (sent) {
        // The main contact of the document's counterparty.
        const QString firmColumn = core::TableFirmColumn(table);
        const QString keyColumn = core::TableKeyColumn(table);
        if (!firmColumn.isEmpty() && !keyColumn.isEmpty() && !r->isNull(QStringLiteral("SVCA_MASTER_ID"))) {
            // The table name joined into the text can be just DOG or SCHET at this point, as
            // isSentTable has accepted it; the document's key goes as a parameter.
            auto q = D1->NewQuery();
            q->setSql(QStringLiteral("SELECT FC.FC_EMAIL FROM ") + table + QStringLiteral(" T  JOIN FIRM_CONTACT FC ON "
                                                                                         "(FC.FC_F_ID=T.") +
                      firmColumn + QStringLiteral(" AND FC.FC_MAIN_CONTACT=-1)  WHERE T.") + keyColumn +
                      QStringLiteral("=:K ORDER BY FC.FC_KEY_ID"));
            q->setParam(QStringLiteral("K"), r->value(QStringLiteral("SVCA_MASTER_ID")));
            q->open();
            // Should several contacts be marked as main, the one with the lowest key is taken.
            if (!q->isEmpty()) d->mainEmail = q->field(0).asString().trimmed();
            q->close();
        }
    }
    d->email->setText(d->mainEmail);
    const auto set = [](const data::MemDataSet* rec, const char* f) {
        return rec && !rec->isEmpty() && !TD1::IsFieldEmpty(*rec, QLatin1String(f));
    };
    // A letter needs the document and the stored text. The address is not required: without one
    // the letter is still composed.
    d->mail->setEnabled(sent && set(r, "SVCA_MASTER_TABLE") && set(r, "SVCA_MASTER_ID") && set(r, "SVCA_RESULT"));
    // An action's state does not pass to a button that merely triggers it, so it is copied.
    d->mailButton->setEnabled(d->mail->isEnabled());
    // SVCA_SVC_ID holds the key of the rule that sent the reminder; without it there is nothing to
    // open.
    d->editRule->setEnabled(sent && set(r, "SVCA_SVC_ID"));
    d->editRuleButton->setEnabled(d->editRule->isEnabled());
}

// Fills the own firms and the templates, both limited to the period in the settings. It may also
// change the record, by clearing a template that is no longer offered.
void TSvcAlarmForm::LoadLookups()
{
    data::MemDataSet* r = Record();
    if (!r) return;
    // Reset at the end. The code between has no return; one added there would have to reset the
    // flag, or later term changes would no longer reload the templates.
    d->loading = true;
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT M_KEY_ID, M_SNAME, M_LNAME FROM MY_FIRM WHERE M_PERIOD_ID=:P AND "
                             "COALESCE(M_IS_DELETED,0)=0 ORDER BY M_SNAME COLLATE WIN1251_UA"));
    q->setParam(QStringLiteral("P"), period.toInt());
    q->open();
    QStringList names;
    QVariantList keys;
    for (; !q->eof(); q->next()) {
        const QString lname = q->field(QStringLiteral("M_LNAME")).asString().trimmed();
        // A firm with the short name Alpha and the long name Alpha Trade is shown as "Alpha (Alpha
        // Trade)", and one without a long name as "Alpha". Names and keys run in parallel, so both
        // lists must grow together.
        names << q->field(QStringLiteral("M_SNAME")).asString().trimmed() +
                     (lname.isEmpty() ? QString() : QStringLiteral(" (") + lname + QLatin1Char(')'));
        keys << q->field(QStringLiteral("M_KEY_ID")).asInteger();
    }
    q->close();
    d->ownFirm->SetListTable(QStringLiteral("MY_FIRM"));
    d->ownFirm->SetListItems(names, keys);

    // The table of the term doubles as the template type: a rule on SCHET is offered templates
    // whose ET_TYPE is SCHET.
    const QString type = r->isEmpty() ? QString() : r->asString(QStringLiteral("SVCA_TERM_TABLE")).trimmed();
    q->setSql(QStringLiteral("SELECT ET_KEY_ID, ET_SNAME FROM EMAIL_TPL WHERE ET_IS_TEMPLATE=-1 AND ET_PERIOD_ID=:P "
                             "AND ET_TYPE=:T AND COALESCE(ET_IS_DELETED,0)=0 ORDER BY ET_SNAME COLLATE WIN1251_UA"));
    q->setParam(QStringLiteral("P"), period.toInt());
    q->setParam(QStringLiteral("T"), type);
    q->open();
    names.clear();
    keys.clear();
    // Keys of the templates just read, to test the row's own one. A rule whose template was marked
    // deleted or has another type loses it here, even on mere opening, and the record goes into
    // edit state. A sent reminder keeps its template.
    QSet<int> offered;
    for (; !q->eof(); q->next()) {
        names << q->field(QStringLiteral("ET_SNAME")).asString().trimmed();
        keys << q->field(QStringLiteral("ET_KEY_ID")).asInteger();
        offered.insert(keys.last().toInt());
    }
    q->close();
    // A template of another type than the term's table is no choice for the rule.
    if (!r->isEmpty() && !r->isNull(QStringLiteral("SVCA_EMAIL_TPL_ID")) &&
        !isSentTable(r->asString(QStringLiteral("SVCA_MASTER_TABLE")).trimmed()) &&
        !offered.contains(r->asInteger(QStringLiteral("SVCA_EMAIL_TPL_ID"))))
        setIfChanged(*r, QStringLiteral("SVCA_EMAIL_TPL_ID"), QVariant());
    d->tpl->SetListTable(QStringLiteral("EMAIL_TPL"));
    d->tpl->SetListItems(names, keys);
    d->tplButton->setEnabled(D1->CheckActionRight(QStringLiteral("EMAIL_TPL"), 0, core::akRefresh));
    d->loading = false;
}

// Runs on a choice, on leaving the box, from InitRecord and before saving. With no item chosen it
// returns, so a pair the list does not know stays as stored.
void TSvcAlarmForm::WriteTerm()
{
    data::MemDataSet* r = Record();
    const int item = d->term->currentIndex();
    if (!r || r->isEmpty() || item < 0) return;
    // The field goes first, because writing the table triggers the reload of templates and the
    // pair should be complete by then. Going from D_DATE1 to D_DATE2 changes the field alone, so
    // the templates are not reloaded.
    setIfChanged(*r, QStringLiteral("SVCA_TERM_FIELD"), QString::fromLatin1(kTerms[item].field));
    setIfChanged(*r, QStringLiteral("SVCA_TERM_TABLE"), QString::fromLatin1(kTerms[item].table));
}

// With an empty dataset a row is appended; otherwise the open row itself is turned into the copy,
// keeping its values except the key.
void TSvcAlarmForm::InitRecord()
{
    data::MemDataSet* r = Record();
    if (!r) return;
    if (r->isEmpty()) r->append();
    else if (r->state() == data::MemDataSet::State::Browse) r->edit();
    r->setValue(QStringLiteral("SVCA_KEY_ID"), QVariant());
    const core::SettingsList& s = Settings();
    // Fills nulls only, so a copy keeps its source's values; an empty string counts as a value
    // here.
    const auto preset = [&](const char* field, const QVariant& value) {
        if (r->isNull(QLatin1String(field))) r->setValue(QLatin1String(field), value);
    };
    preset("SVCA_PERIOD_ID", s.value(QStringLiteral("PD_KEY_ID")).toInt());
    // Makes the row a rule, and lets SVCA_MASTER_ID hold the key of the own firm, as the MY_FIRM
    // join in ReminderSql expects.
    preset("SVCA_MASTER_TABLE", QStringLiteral("MY_FIRM"));
    // -1 stands for true in these columns, as in the conditions on ET_IS_TEMPLATE and
    // FC_MAIN_CONTACT above.
    preset("SVCA_ACTIVE", -1);
    preset("SVCA_SEND_ONCE", -1);
    preset("SVCA_TERM_DAYS", 3);
    // The account starts from the general mail settings. Their names are lookup keys, so the texts
    // must stay exactly as they are.
    preset("SVCA_EMAIL_ADDRESS", s.value(QStringLiteral("E-mail: відправник - e-mail")));
    preset("SVCA_EMAIL_FROM", s.value(QStringLiteral("E-mail: відправник - ім’я")));
    preset("SVCA_EMAIL_SMTP_SERVER", s.value(QStringLiteral("E-mail: SMTP сервер")));
    preset("SVCA_EMAIL_SMTP_PORT", s.value(QStringLiteral("E-mail: порт")));
    preset("SVCA_EMAIL_SMTP_LOGIN", s.value(QStringLiteral("E-mail: логін")));
    preset("SVCA_EMAIL_SMTP_PASS", s.value(QStringLiteral("E-mail: пароль")));
    // Setting the index in code does not emit activated, so WriteTerm is called directly. A new
    // rule thus gets DOG and D_DATE1, and the changed table loads the matching templates.
    if (d->term->currentIndex() < 0) d->term->setCurrentIndex(0);
    WriteTerm();
    ShowLayout();
}

// Brings the term box and the record together once more before saving. On the sent page that box
// is hidden and the row must keep its own term.
void TSvcAlarmForm::PrepareSave()
{
    if (!IsSentLayout()) WriteTerm();
}

bool TSvcAlarmForm::CheckFields()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return false;
    // Returns true when the field is empty, after taking the user to its control.
    const auto missing = [&](const char* field, QWidget* control) {
        if (!TD1::IsFieldEmpty(*r, QLatin1String(field))) return false;
        TD1::FocusControl(control);
        TD1::ShowControlHint(control, QStringLiteral("Потрібно заповнити це поле"));
        core::ShowRequiredFieldLine(control, *r, QLatin1String(field));
        return true;
    };
    if (missing("SVCA_SNAME", d->name)) return false;
    // Takes away the mark of an earlier attempt before the remaining checks may set a new one.
    core::HideRequiredFieldLine(this);
    if (IsSentLayout()) return true;
    // The chain stops at the first empty field, so the user is shown one at a time, in the order
    // of the page.
    return !(missing("SVCA_MASTER_ID", d->ownFirm) || missing("SVCA_TERM_TABLE", d->term) ||
             missing("SVCA_EMAIL_TPL_ID", d->tpl) || missing("SVCA_EMAIL_ADDRESS", d->address) ||
             missing("SVCA_EMAIL_FROM", d->from) || missing("SVCA_EMAIL_SMTP_SERVER", d->server) ||
             missing("SVCA_EMAIL_SMTP_PORT", d->port));
}

// The enabled state is tested again because a click on the address edit comes here directly, past
// the action.
void TSvcAlarmForm::ComposeMail()
{
    data::MemDataSet* r = Record();
    if (!d->mail->isEnabled() || !r || r->isEmpty() || !D2) return;
    D2->SendMail(QString(), r->asString(QStringLiteral("SVCA_RESULT")), d->mainEmail,
                 r->asString(QStringLiteral("F_SNAME")).trimmed(), {}, true);
}

void TSvcAlarmForm::EditRule()
{
    data::MemDataSet* r = Record();
    if (!d->editRule->isEnabled() || !r || r->isEmpty()) return;
    // A second editor of the same class, living until its window closes. This form does not reload
    // its own row afterwards.
    TSvcAlarmForm rule(this);
    rule.OpenRecord(nullptr, r->asInteger(QStringLiteral("SVCA_SVC_ID")), Settings());
    core::execModal(rule);
}

void TSvcAlarmForm::ChooseTemplate()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || !D2) return;
    const int chosen = D2->SelectEmailTemplate(r->asInteger(QStringLiteral("SVCA_EMAIL_TPL_ID")),
                                               r->asString(QStringLiteral("SVCA_TERM_TABLE")).trimmed(), Settings());
    // 0 means that nothing was chosen, and the row stays untouched.
    if (chosen == 0) return;
    if (r->state() == data::MemDataSet::State::Browse) r->edit();
    r->setValue(QStringLiteral("SVCA_EMAIL_TPL_ID"), chosen);
    // Run after the value is set, so the choice is tested as well: a template not among those of
    // the term's table is cleared again.
    LoadLookups();
}

bool TSvcAlarmForm::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on release of whichever mouse button. The event is still passed on, so the edit handles
    // the click too.
    if (watched == d->email && event->type() == QEvent::MouseButtonRelease) ComposeMail();
    return TDirectoryEditForm::eventFilter(watched, event);
}

} // namespace exchange
