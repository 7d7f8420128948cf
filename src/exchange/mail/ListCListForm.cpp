/*
 * Shows the mailings of EMAIL_TPL next to the EMAIL_LIST recipients of the current mailing, and
 * runs the actions on both. The base list holds the mailing query; AfterOpen adds the second query
 * and grid, and a move to another mailing reopens the recipients through OpenRecipients. The
 * recipient actions take their mailing from MailingKey, write through D1 or D2, and then reload
 * the right side, usually by OpenRecipients. The actions are built in the constructor, before the
 * recipient query and grid exist, so their enabling rules must cope with null pointers. Mail being
 * sent disables all but a few recipient actions.
 */
#include "exchange/mail/ListCListForm.h"

#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"
#include "exchange/mail/EmailTplForm.h"
#include "exchange/mail/ListActionForm.h"
#include "exchange/mail/ListSendEmailForm.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using directories::ListActionDef;

namespace exchange {

namespace {

const QString kClTable = QStringLiteral("EMAIL_LIST");

// The LEFT JOINs keep a recipient row in the list even when its firm, user or template is not
// found. OpenRecipients supplies the mailing key for the second half of the OR.
const QString kClRecipientSql = QStringLiteral(
    "SELECT EL.*, U.*, F.*, ET.* FROM EMAIL_LIST EL  LEFT JOIN FIRM_VIEW F ON (EL.EL_F_ID=F.F_KEY_ID)  LEFT JOIN "
    "USERS U ON U.U_KEY_ID=F.F_MASTER_USER LEFT JOIN EMAIL_TPL ET ON (ET.ET_KEY_ID=EL.EL_EMAIL_TPL_ID)  WHERE "
    "((EL.EL_KEY_ID=:EL_KEY_ID)  OR (EL.EL_EMAIL_TPL_ID=:EL_EMAIL_TPL_ID) )  ORDER BY F_SNAME COLLATE WIN1251_UA");

// FIRMF_KEY_ID is neither a column nor a parameter but a marker that PrintAddresses replaces with
// a comma-separated key list, since one bound parameter cannot stand for a whole IN list.
const QString kClPrintSql = QStringLiteral(
    "SELECT F.*, U.*, TP.*  FROM FIRM_VIEW F  LEFT JOIN USERS U ON (U.U_KEY_ID= F.F_MASTER_USER)  LEFT JOIN TYPES TP ON "
    "(TP.TP_VALUE_INTEGER= F.F_TYPE)  WHERE F.F_KEY_ID IN (FIRMF_KEY_ID)  ORDER BY F_SNAME COLLATE WIN1251_UA, F_KEY_ID");
// The contacts of one firm; the parameter carries the name of the key column of kClPrintSql, the
// query it is printed with.
const QString kClPrintSlaveSql =
    QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE FC_F_ID=:F_KEY_ID ORDER BY FC_MAIN_CONTACT, FC_CONTACT COLLATE WIN1251_UA, FC_KEY_ID");

// Mailing actions (rights on EMAIL_TPL, checked by the list) and recipient actions (rights
// on EMAIL_LIST, checked by their own rules).
const ListActionDef kClNew{"NewMailingAction", "Новий", nullptr, nullptr, core::akNew};
const ListActionDef kClCopy{"CopyMailingAction", "Копія", nullptr, nullptr, core::akNew | core::akEdit};
const ListActionDef kClEdit{"EditMailingAction", "Змінити", nullptr, nullptr, core::akEdit};
const ListActionDef kClDelete{"DeleteMailingAction", "Стерти", nullptr, nullptr, core::akDelete};
const ListActionDef kClClear{"ClearMailingAction", "Очистити", nullptr, nullptr, core::akDelete};
const ListActionDef kClSelect{"SelectMailingAction", "ВИБРАТИ", nullptr, nullptr, core::akEdit};

// The rights field inside def stays 0 in the table below; the real mask stands beside it because
// it concerns EMAIL_LIST, while the list itself works on EMAIL_TPL.
struct RecipientAction {
    ListActionDef def;
    unsigned rights;     // on EMAIL_LIST
    bool whileBusy;      // stays enabled while a mailing is being sent
};
// These values index kClRecipient, the runs array in the constructor and Private::actions, so all
// three must keep this order. A new action goes before rcCount, with an entry at the same place in
// both tables; a shifted entry would tie a caption to another action's code.
enum ClRecipient { rcAdd, rcChange, rcDelete, rcClear, rcEmail, rcPost, rcStatus, rcRefresh, rcFirm, rcExport,
                   rcDuplicates, rcCount };
const RecipientAction kClRecipient[rcCount] = {
    {{"AddFirmEmailListAction", "Додати", nullptr, "Ctrl+N", 0}, core::akNew, false},
    {{"ChangeFirmEmailListAction", "Змінити", nullptr, "Ctrl+O", 0}, core::akEdit, false},
    {{"DeleteEmailListAction", "Стерти", nullptr, "Ctrl+Del", 0}, core::akDelete, false},
    {{"ClearEmailListAction", "Очистити", nullptr, nullptr, 0}, core::akDelete, false},
    {{"EmailEmailListAction", "Розсилка e-mail", nullptr, "Ctrl+M", 0}, core::akEdit, false},
    {{"PostEmailListAction", "Розсилка поштою", nullptr, "Ctrl+P", 0}, core::akEdit, false},
    {{"StatusEmailListAction", "Статус", nullptr, nullptr, 0}, core::akDelete | core::akSave, false},
    {{"RefreshEmailListAction", "Обновити", nullptr, "Ctrl+R", 0}, core::akRefresh, true},
    {{"FirmEmailListAction", "Картка фірми", nullptr, "Ctrl+K", 0}, core::akEdit, false},
    {{"ExportEmailListAction", "Експорт списку", nullptr, "Ctrl+E", 0}, core::akExport, true},
    {{"DuplicatesEmailListAction", "Видалити дублікати", nullptr, nullptr, 0}, core::akDelete | core::akSave, true},
};

// The user's name in double quotes, inner quotes doubled.
QString clQuotedUser(const core::SettingsList& settings)
{
    // Inner quotes are doubled before the outer pair is added, otherwise the outer quotes would be
    // doubled too. The name O"K becomes "O""K".
    QString name = D1->GetCurrentUserName(settings);
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Without a D2 object nothing counts as being sent.
bool clBusy() { return D2 && D2->MailBusy(); }

// Whether the mailing already has a row of the counterparty.
bool clListed(int mailing, int firm)
{
    // COUNT(*) returns one row even when nothing matches, so the absence of the firm is read as 0.
    // A recipient row with a NULL firm never matches the equality.
    return D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM EMAIL_LIST WHERE EL_EMAIL_TPL_ID=:M AND EL_F_ID=:F"),
                           {QStringLiteral("M"), QStringLiteral("F")}, {mailing, firm}, QStringLiteral("N"),
                           QMetaType::Int)
               .toInt() > 0;
}

} // namespace

struct TListCListForm::Private {
    // Null until AfterOpen creates it, as is the panel; code that may run earlier has to test
    // both.
    db::Query* recipients = nullptr;
    TDocListGridForm* panel = nullptr;
    // Stays null when AfterOpen finds no GridHost box; the recipient grid is then placed on the
    // form itself.
    QGroupBox* host = nullptr;
    QMenu* popup = nullptr;
    QAction* actions[rcCount] = {};
    // The mailing whose recipients were last loaded. The start value -1 differs from the 0 that
    // MailingKey gives for "no mailing", so it cannot be mistaken for a loaded state.
    int shownMailing = -1;
};

TListCListForm::TListCListForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListCListForm"), QStringLiteral("EMAIL_TPL"), QStringLiteral("ET_KEY_ID"),
                         parent),
      d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Розсилки"));
    resize(1200, 560);
    SetListSql(TListSendEmailForm::ListSql(), QStringLiteral("EmailTplDS"));
    SetColumns({{"ET_SNAME", "Назва", 200},
                {"ET_TYPE_NAME", "Тип", 100},
                {"ET_SUBJECT", "Тема", 150},
                {"ET_TEXT", "Текст", 140},
                {"ET_PRIORITY", "Важливість", 80},
                {"ET_ATTACHFILE", "Документ", 60},
                {"U_SNAME", "Відповідальний К", 100},
                {"ET_USERNAME", "Змінив", 70},
                {"ET_CHNG_DDATE", "Змінено", 130},
                {"ET_CRT_DDATE", "Створено", 130}});
    // The two enabling rules of the mailing actions. New and Clear need no current row, so they
    // only wait for the sending to end; the others also need a current mailing.
    const auto notBusy = [] { return !clBusy(); };
    const auto oneMailing = [this] { return !clBusy() && MailingKey() > 0; };
    auto* select = AddAction(kClSelect, [this] {
        D1->SetSelectedText(QString::number(MailingKey()));
        SelectCurrent();
    }, oneMailing);
    select->setVisible(false);
    SetSelectAction(select);
    AddAction(kClNew, [this] {
        // Key 0 opens the form for a new mailing. Copy passes the current key with the third
        // argument true, and edit passes the same key with false.
        if (TEmailTplForm::Run(ListQuery(), 0, false, 0, QString(), Settings()) == QDialog::Accepted) RefreshList();
    }, notBusy);
    AddAction(kClCopy, [this] {
        if (TEmailTplForm::Run(ListQuery(), MailingKey(), true, 0, QString(), Settings()) == QDialog::Accepted)
            RefreshList();
    }, oneMailing);
    SetEditAction(AddAction(kClEdit, [this] {
        // Editing hands its key to RefreshList so that the same mailing is the target after the
        // reload; new and copied mailings are refreshed without a key.
        if (TEmailTplForm::Run(ListQuery(), MailingKey(), false, 0, QString(), Settings()) == QDialog::Accepted)
            RefreshList(MailingKey());
    }, oneMailing));
    AddAction(kClDelete, [this] {
        D2->DeleteToBin(ListQuery(), QStringLiteral("EMAIL_TPL"), true, false, Settings(),
                        Panel()->GetSelectedKeys(QStringLiteral("ET_KEY_ID")), QStringLiteral("ET_KEY_ID"));
        RefreshList();
    }, oneMailing);
    AddAction(kClClear, [this] {
        // Clear collects the keys from the open list query, so it covers the mailings which that
        // query returned. The walk moves the query's current row, which is why nothing after it
        // relies on MailingKey.
        QStringList keys;
        db::Query* q = ListQuery();
        for (q->first(); !q->eof(); q->next()) keys << QString::number(q->field(QStringLiteral("ET_KEY_ID")).asInteger());
        // An empty list is passed as "0" and not as an empty string; the rest of the form treats
        // keys of 0 and below as no mailing.
        D2->DeleteToBin(ListQuery(), QStringLiteral("EMAIL_TPL"), true, false, Settings(),
                        keys.isEmpty() ? QStringLiteral("0") : keys.join(QLatin1Char(',')), QStringLiteral("ET_KEY_ID"));
        RefreshList();
    }, notBusy);
    AddSeparator();

    // Created before the loop below, which puts each recipient action into it; AfterOpen later
    // hands it to the recipient grid.
    d->popup = new QMenu(this);
    // One entry per ClRecipient value, in the same order. Refresh calls OpenRecipients itself
    // because RefreshList returns to the same mailing, and the row handler in AfterOpen skips a
    // mailing that is already shown.
    const std::function<void()> runs[rcCount] = {
        [this] { AddFirms(); },        [this] { ChangeFirm(); },    [this] { DeleteRecipients(); },
        [this] { ClearRecipients(); }, [this] { StartMailing(); },  [this] { PrintAddresses(); },
        [this] { ToggleStatus(); },    [this] { RefreshList(MailingKey()); OpenRecipients(); },
        [this] {
            if (d->recipients && !d->recipients->isEmpty())
                D2->OpenFirmCard(QString::number(d->recipients->field(QStringLiteral("EL_F_ID")).asInteger()), Settings());
        },
        [this] { D1->ExportListGrid(d->panel, kClTable, Settings()); },
        [this] { RemoveDuplicates(); },
    };
    for (int i = 0; i < rcCount; ++i) {
        const RecipientAction& a = kClRecipient[i];
        // The rule is called long after the loop has ended, so a and i are captured by value.
        d->actions[i] = AddAction(a.def, runs[i], [this, a, i] {
            if (!a.whileBusy && clBusy()) return false;
            // Refresh is decided before the mailing test, so it stays available when there is no
            // current mailing.
            if (i == rcRefresh) return D1->CheckActionRight(kClTable, 1, a.rights);
            if (MailingKey() <= 0) return false;
            // Before AfterOpen has finished, the panel or the query can still be null; that counts
            // as nothing selected.
            const int selected = d->panel && d->recipients && !d->recipients->isEmpty() ? d->panel->SelectedCount() : 0;
            const bool rowNeeded = i == rcChange || i == rcDelete || i == rcStatus || i == rcFirm;
            if (rowNeeded && selected == 0) return false;
            // The right is checked for the number of selected rows, but for at least one. With
            // three rows selected it asks for 3; adding to an empty list asks for 1 and not 0.
            bool ok = D1->CheckActionRight(kClTable, qMax(selected, 1), a.rights);
            // Adding also changes the mailing.
            if (i == rcAdd) ok = ok && D1->CheckActionRight(QStringLiteral("EMAIL_TPL"), 1, core::akEdit);
            return ok;
        });
        d->popup->addAction(d->actions[i]);
    }
    WindowMenu()->setTitle(QStringLiteral("Розсилки"));
}

TListCListForm::~TListCListForm()
{
    SaveQueryState(d->recipients);
}

TDocListGridForm* TListCListForm::RecipientPanel() const { return d->panel; }
db::Query* TListCListForm::RecipientQuery() const { return d->recipients; }

int TListCListForm::MailingKey() const
{
    // Returns 0 when the list query is missing, closed or empty. Callers treat any key of 0 or
    // below as "no mailing" and do nothing.
    db::Query* q = ListQuery();
    return q && q->isOpen() && !q->isEmpty() ? q->field(QStringLiteral("ET_KEY_ID")).asInteger() : 0;
}

void TListCListForm::AfterOpen()
{
    // The order in this method matters: the query must exist before OpenRecipients, which returns
    // at once without it, and the recipient grid is set up over a query that is already open. The
    // signals are connected last, when everything their handlers use is in place.
    d->recipients = D1->CreateQuery(this, QStringLiteral("EmailListDS"));
    D1->RestoreFormState(Ident(), {ListQuery()});
    if (auto* host = findChild<QGroupBox*>(QStringLiteral("GridHost"))) {
        // The mailings on the left, the recipients of the current one on the right.
        auto* splitter = new QSplitter(Qt::Horizontal, host);
        splitter->setObjectName(QStringLiteral("MailingSplitter"));
        auto* mailings = new QGroupBox(QStringLiteral("Списки розсилок"), splitter);
        mailings->setObjectName(QStringLiteral("MailingHost"));
        // The constructor installs the layout on the box, so mailings->layout() is valid from the
        // next line on.
        new QVBoxLayout(mailings);
        mailings->layout()->setContentsMargins(2, 2, 2, 2);
        // The existing mailing grid is moved, not created again: it leaves the old layout first,
        // and adding it to the new one gives it the new parent.
        host->layout()->removeWidget(Panel());
        mailings->layout()->addWidget(Panel());
        d->host = new QGroupBox(QStringLiteral("Фірми розсилки"), splitter);
        d->host->setObjectName(QStringLiteral("RecipientHost"));
        new QVBoxLayout(d->host);
        d->host->layout()->setContentsMargins(2, 2, 2, 2);
        // Both boxes already have the splitter as parent; adding them again in this order fixes
        // the mailings on the left and the recipients on the right.
        splitter->addWidget(mailings);
        splitter->addWidget(d->host);
        splitter->setStretchFactor(0, 1);
        splitter->setStretchFactor(1, 1);
        host->layout()->addWidget(splitter);
    }
    Panel()->setToolTip(QStringLiteral("Фільтр по списку розсилки"));
    // Called while d->panel is still null, so it only loads the query and updates the actions; the
    // grid created next takes over the open query.
    OpenRecipients();
    d->panel = new TDocListGridForm(this);
    // The casts give both branches one type, as QGroupBox* and the pointer to this form do not
    // convert to each other.
    d->panel->SetupListGrid(d->host ? static_cast<QWidget*>(d->host) : static_cast<QWidget*>(this),
                            {"F_SNAME", "EL_DOC_DESC", "EL_DESC", "EL_RESULT", "EL_USERNAME", "EL_CHNG_DDATE",
                             "EL_CRT_DDATE"},
                            {"Фірма", "Документ", "Опис", "Результат", "Змінив", "Змінено", "Створено"},
                            {160, 100, 140, 100, 70, 130, 130}, d->popup, d->recipients, d->actions[rcChange], nullptr,
                            kClTable, QStringLiteral("EL_KEY_ID"), QString(), true, QString(), true, &Settings());
    // The enabling rules depend on the selected rows, so a change of either the current row or the
    // selection has to evaluate them again.
    connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TListCListForm::UpdateActions);
    connect(d->panel, &TDocListGridForm::selectionChanged, this, &TListCListForm::UpdateActions);
    // Every move to another mailing shows its recipients.
    connect(Panel(), &TDocListGridForm::currentRowChanged, this, [this] {
        // A row signal for the mailing already shown does not repeat the query. Code that changes
        // recipients without changing the mailing must therefore call OpenRecipients itself.
        if (MailingKey() != d->shownMailing) OpenRecipients();
    });
}

void TListCListForm::OpenRecipients(int locateKey)
{
    // Loads the recipients of the current mailing and remembers which one they belong to. A
    // nonzero locateKey names the EL_KEY_ID row to return to; with 0 the locate field stays empty.
    // With no current mailing the query still runs, with key 0, so the rows of the previous
    // mailing do not stay on screen.
    if (!d->recipients) return;
    d->shownMailing = MailingKey();
    D1->OpenQuerySql(*d->recipients, kClRecipientSql, true, {}, {}, locateKey,
                     locateKey ? QStringLiteral("EL_KEY_ID") : QString(), {QString::number(d->shownMailing)},
                     {QStringLiteral("EL_EMAIL_TPL_ID")});
    if (d->panel) d->panel->DataSetChanged();
    UpdateActions();
}

// --- recipient actions --------------------------------------------------------------------

void TListCListForm::AddFirms()
{
    // Adds the firms chosen in D2->SelectFirms, which come back as a comma-separated string. Each
    // firm is inserted in its own RunWrite, so Cancel halfway only stops the loop: the firms
    // inserted before it stay.
    const int mailing = MailingKey();
    if (mailing <= 0) return;
    QString chosen;
    D2->SelectFirms(Settings(), chosen);
    QStringList keys;
    // Empty parts, zeros and text that is not a number are dropped: "12, 0,,7" leaves 12 and 7.
    for (const QString& k : chosen.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (k.trimmed().toInt() > 0) keys << k.trimmed();
    if (keys.isEmpty()) return;
    const QString desc = QStringLiteral("Додано ") + clQuotedUser(Settings());
    core::ProgressStart(int(keys.size()) - 1);
    // Holds only the two "to all" answers and matters only for firms already listed. With firms 5,
    // 8 and 9 chosen and 8 and 9 listed, 5 goes in without a question; "yes to all" at 8 also adds
    // 9 silently, while "no to all" skips both.
    int answerAll = 0;   // mrYesToAll or mrNoToAll once given
    bool cancelled = false;
    try {
        for (const QString& key : keys) {
            bool add = true;
            if (clListed(mailing, key.toInt())) {
                if (answerAll == core::mrNoToAll) add = false;
                else if (answerAll != core::mrYesToAll) {
                    const int answer = core::messageDlg(QStringLiteral("Фірма вже присутня в списку! Додати все одно?"),
                                                        core::MsgKind::Confirmation,
                                                        core::mbYes | core::mbNo | core::mbCancel | core::mbNoToAll |
                                                            core::mbYesToAll);
                    if (answer == core::mrCancel) {
                        cancelled = true;
                        break;
                    }
                    if (answer == core::mrNoToAll || answer == core::mrYesToAll) answerAll = answer;
                    // Any answer other than yes or yes to all leaves this firm out and goes on to
                    // the next.
                    add = answer == core::mrYes || answer == core::mrYesToAll;
                }
            }
            if (add)
                D1->RunWrite([&] {
                    D1->InsertRecord(kClTable,
                                     {QStringLiteral("EL_EMAIL_TPL_ID"), QStringLiteral("EL_F_ID"), QStringLiteral("EL_DESC")},
                                     {mailing, key.toInt(), desc}, false);
                });
            core::ProgressStep();
        }
    } catch (...) {
        // An insert that fails must not leave the progress display running; the exception then
        // goes on to the caller.
        core::ProgressStop();
        throw;
    }
    core::ProgressStop();
    if (!cancelled) OpenRecipients();
}

void TListCListForm::ChangeFirm()
{
    // Replaces the firm of the current recipient row only, even when several rows are selected.
    // The row key is read before the firm dialog opens, so the update and the final locate use the
    // row the user started from.
    const int mailing = MailingKey();
    if (mailing <= 0 || !d->recipients || d->recipients->isEmpty()) return;
    const int row = d->recipients->field(QStringLiteral("EL_KEY_ID")).asInteger();
    const int firm = D2->SelectFirm(d->recipients->field(QStringLiteral("EL_F_ID")).asInteger(), Settings());
    // No firm was chosen, so the row stays as it is.
    if (firm <= 0) return;
    if (clListed(mailing, firm) &&
        core::messageDlg(QStringLiteral("Фірма вже присутня в списку! Додати все одно?"), core::MsgKind::Confirmation,
                         core::mbYesNo) != core::mrYes)
        return;
    D1->RunWrite([&] {
        // The row keeps its EL_KEY_ID, and EL_DESC is overwritten with a note of who changed it.
        D1->UpdateRecord(kClTable, {QStringLiteral("EL_KEY_ID")}, {row},
                         {QStringLiteral("EL_EMAIL_TPL_ID"), QStringLiteral("EL_F_ID"), QStringLiteral("EL_DESC")},
                         {mailing, firm, QStringLiteral("Змінено ") + clQuotedUser(Settings())}, false, false);
    });
    OpenRecipients(row);
}

void TListCListForm::DeleteRecipients()
{
    // Works on all selected rows. The panel is used without a null test because the enabling rule
    // of the action requires a selected row, which cannot exist without a panel.
    const QString keys = d->panel->GetSelectedKeys(QStringLiteral("EL_KEY_ID"));
    if (keys.trimmed().isEmpty()) return;
    D2->DeleteToBin(d->recipients, kClTable, true, false, Settings(), keys, QStringLiteral("EL_KEY_ID"));
    OpenRecipients();
}

void TListCListForm::ClearRecipients()
{
    const int mailing = MailingKey();
    if (mailing <= 0) return;
    const QString name = ListQuery()->field(QStringLiteral("ET_SNAME")).asString();
    if (core::messageDlg(QStringLiteral("Стерти всі дані в списку \"") + name + QStringLiteral("\"?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    // The keys are read from the table by a separate query and not from the grid, so the whole
    // mailing is cleared whatever the grid shows or has selected.
    QStringList keys;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT EL_KEY_ID FROM EMAIL_LIST WHERE EL_EMAIL_TPL_ID=:M"));
    q->setParam(QStringLiteral("M"), mailing);
    q->open();
    for (; !q->eof(); q->next()) keys << QString::number(q->field(0).asInteger());
    q->close();
    // An already empty mailing has nothing to pass on, so the deletion is skipped.
    if (!keys.isEmpty())
        D2->DeleteToBin(d->recipients, kClTable, true, true, Settings(), keys.join(QLatin1Char(',')),
                        QStringLiteral("EL_KEY_ID"));
    OpenRecipients();
}

void TListCListForm::StartMailing()
{
    // Lets the user check the template once more, then has D2 generate the letters. This only
    // queues them; the sending itself is started from the message window, as the closing text
    // says.
    const int mailing = MailingKey();
    if (mailing <= 0) return;
    {
        // The form lives in its own block, so it is destroyed before the letters are generated.
        TEmailTplForm form(QApplication::activeWindow());
        form.OpenTemplate(ListQuery(), mailing, Settings());
        // The button is looked up by object name. If that name changes, the form still opens, but
        // its button keeps the usual caption.
        if (auto* save = form.findChild<QPushButton*>(QStringLiteral("SaveBtn"))) {
            save->setText(QStringLiteral("ПОЧАТИ РОЗСИЛКУ"));
            save->setToolTip(QStringLiteral("Записати зміни і почати розсилку"));
        }
        // Leaving the form without accepting it ends here, before any letter is generated.
        if (core::execModal(form) != QDialog::Accepted) return;
    }
    QStringList notQueued;
    // Returns the number of letters queued and fills notQueued with one text for each letter left
    // out.
    const int queued = D2->GenerateMailing(mailing, Settings(), &notQueued);
    // The new letters change three views: open message lists, the mailing list and the recipients.
    // The last needs its own call because the mailing key is unchanged and the row handler would
    // skip it.
    TListActionForm::RefreshOpenLists();
    RefreshList(mailing);
    OpenRecipients();
    const QString done = QStringLiteral("Листи сформовані. Відправку можна виконати у вікні "
                                        "'БІЗНЕС-ПАРТНЕРИ\\Повідомлення'");
    if (notQueued.isEmpty()) {
        core::messageDlg(done, core::MsgKind::Information, core::mbOK);
        return;
    }
    // Each letter left out by its recipient and why; the first twenty, then how many more.
    QString list = notQueued.mid(0, 20).join(QStringLiteral("\r\n"));
    // With 23 letters left out, 20 lines are shown and the tail says 3 more; with exactly 20 there
    // is no tail.
    if (notQueued.size() > 20) list += QStringLiteral("\r\n… і ще ") + QString::number(notQueued.size() - 20);
    const QString head = queued > 0 ? QStringLiteral("Сформовано листів: ") + QString::number(queued) +
                                          QStringLiteral(". Відправку можна виконати у вікні "
                                                         "'БІЗНЕС-ПАРТНЕРИ\\Повідомлення'.")
                                    : QStringLiteral("Жодного листа не сформовано.");
    core::messageDlg(head + QStringLiteral("\r\n\r\nНе сформовано листів: ") + QString::number(notQueued.size()) +
                         QStringLiteral(" (їх рядки залишаються в списку невиконаними):\r\n") + list,
                     core::MsgKind::Warning, core::mbOK);
}

void TListCListForm::PrintAddresses()
{
    // Prints the firms of the whole mailing, not just the selected rows. DISTINCT prints a firm
    // once even if it is listed twice, and rows without a firm are left out because they have no
    // key to look up.
    const int mailing = MailingKey();
    if (mailing <= 0) return;
    QStringList firms;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT DISTINCT EL_F_ID FROM EMAIL_LIST WHERE EL_EMAIL_TPL_ID=:M AND EL_F_ID IS NOT NULL"));
    q->setParam(QStringLiteral("M"), mailing);
    q->open();
    for (; !q->eof(); q->next()) firms << QString::number(q->field(0).asInteger());
    q->close();
    QString sql = kClPrintSql;
    // Firms 5 and 9 turn the condition into IN (5,9). With no firms it becomes IN (0), since an
    // empty IN () would be a syntax error.
    sql.replace(QStringLiteral("FIRMF_KEY_ID"), firms.isEmpty() ? QStringLiteral("0") : firms.join(QLatin1Char(',')));
    D1->PrintDocument(QStringLiteral("FIRM"), sql, core::TableCaption(QStringLiteral("FIRM")), QStringLiteral("F_KEY_ID"),
                      firms.isEmpty() ? 0 : firms.first().toInt(), Settings(), QString(), false, false, kClPrintSlaveSql);
}

void TListCListForm::ToggleStatus()
{
    // Switches EL_RESULT between 0 and -1 for all selected rows, after a confirmation.
    if (!d->recipients || d->recipients->isEmpty()) return;
    const QString name = ListQuery()->field(QStringLiteral("ET_SNAME")).asString();
    if (core::messageDlg(QStringLiteral("Очистити статус вибраних елементів списку \"") + name + QStringLiteral("\"?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    const int current = d->recipients->field(QStringLiteral("EL_KEY_ID")).asInteger();
    // The new value comes from the current row alone and is written to the whole selection. If the
    // current row has 0 and the others 0 and -1, all become -1; the rows are not flipped one by
    // one, so a mixed selection ends up uniform.
    const int status = d->recipients->field(QStringLiteral("EL_RESULT")).asInteger() != 0 ? 0 : -1;
    const QString keys = d->panel->GetSelectedKeys(QStringLiteral("EL_KEY_ID"));
    D1->RunWrite([&] {
        D1->UpdateRecord(kClTable, {QStringLiteral("EL_KEY_ID")}, {keys}, {QStringLiteral("EL_RESULT")}, {status}, false,
                         false);
    });
    // The key was read before the update, so the reopened list can return to the same row.
    OpenRecipients(current);
}

void TListCListForm::RemoveDuplicates()
{
    const int mailing = MailingKey();
    if (mailing <= 0) return;
    if (core::messageDlg(QStringLiteral("Список буде очищений від дублікатів. Продовжити?"), core::MsgKind::Confirmation,
                         core::mbYesNo) != core::mrYes)
        return;
    // The newest row of each counterparty stays; two rows without one count as the same.
    D1->RunWrite([&] {
        // With rows 10 and 12 for firm 5 and row 15 for firm 7, row 10 goes because 12 has the
        // same firm and a higher key; 12 and 15 stay. IS NOT DISTINCT FROM is needed because a
        // plain = is never true for two NULL firms. The rows are deleted directly in the table,
        // not through D2->DeleteToBin as in the other deletions here.
        D1->ExecSqlParams(QStringLiteral("DELETE FROM EMAIL_LIST EL WHERE EL.EL_EMAIL_TPL_ID=:M AND EXISTS (SELECT 1 FROM "
                                         "EMAIL_LIST E2 WHERE E2.EL_EMAIL_TPL_ID=EL.EL_EMAIL_TPL_ID AND E2.EL_KEY_ID > "
                                         "EL.EL_KEY_ID AND E2.EL_F_ID IS NOT DISTINCT FROM EL.EL_F_ID)"),
                          {QStringLiteral("M")}, {mailing}, false);
    });
    OpenRecipients();
}

} // namespace exchange
