/*
 * Runs the card of one firm with its contacts, accounts, partners and groups, held in one session
 * whose data sets follow the order of the SELECTs in OpenFirm. A list passed in drives the card:
 * its scroll callback is chained, so moving the list reloads the card, and the former callback
 * must be put back before the card goes. Names filled by the program are remembered in d->filled
 * and follow their source until the user changes them. PrepareSave and SaveRefused bracket those
 * fillings, so a refused save leaves none behind.
 */
#include "directories/common/DataSetEdit.h"
#include "core/session/WindowAction.h"
#include "directories/firms/FirmForm.h"
#include "ui_FirmForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/controls/NumberEntry.h"
#include "core/controls/WrappedText.h"
#include "core/data/ConstUnit.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/firms/FirmRowForms.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>

// Field, caption and width of each column, in display order. CreatePanels uses the table for the
// partners panel. The size is written out, so adding a column means changing the number too.
const FirmListColumn kFirmListColumns[14] = {
    {"F_SNAME", "Фірма", 190},        {"F_SAP_BP", "Код SAP", 60},       {"FC_CONTACT", "Контакт", 160},
    {"FC_TEL", "Телефон", 120},       {"FC_FAX", "Факс", 120},           {"FC_MOBILE", "Мобільний", 120},
    {"FC_EMAIL", "e-mail", 120},      {"F_B_CODE", "ЄДРПОУ", 80},        {"F_PRICEID", "Цінова група", 100},
    {"FIRMTOTAL", "Накопичено", 80},  {"U_SNAME", "Відповідальний К", 80}, {"F_USERNAME", "Змінив", 70},
    {"F_CHNG_DDATE", "Змінено", 130}, {"F_CRT_DDATE", "Створено", 130},
};

namespace {

const QString kFirm = QStringLiteral("FIRM");
// Stands for an empty value in the text FillBankDetails builds, leaving a line to be filled in by
// hand.
const QString kUnderscores = QStringLiteral("____________________________");

struct PanelDef {
    const char* host;
    const char* table;
    const char* key;
    QList<std::tuple<const char*, const char*, int>> columns;
};





} // namespace

struct TFirmForm::Private {
    // The four panels are null until CreatePanels runs, while the actions exist from the
    // constructor on; that is why the counting functions in CreateActions test them.
    TDocListGridForm* contacts = nullptr;
    TDocListGridForm* accounts = nullptr;
    TDocListGridForm* partners = nullptr;
    TDocListGridForm* groups = nullptr;
    QMenu* contactsMenu = nullptr;
    QMenu* accountsMenu = nullptr;
    QMenu* partnersMenu = nullptr;
    QMenu* groupsMenu = nullptr;
    // Every action MakeAction creates, so UpdateActionStates can refresh them together.
    QList<QAction*> actions;
    QAction* sendMail = nullptr;
    QAction* editContact = nullptr;
    QAction* editAccount = nullptr;
    // The callback the list had before the card chained its own. It is called first on each scroll
    // and put back by RestoreChain.
    TD1::QueryCallback previousScroll;
    // True while the list holds the card's callback, so RestoreChain does its work once even when
    // both done and the destructor call it.
    bool chained = false;
    // Set by the first question and not cleared by a reload, so the card asks about the postal
    // name at most once while it lives.
    bool postalAsked = false;
    // Example: the user declined to cut a long full name into the short one. The entry for F_SNAME
    // then holds that full name, and CopyName asks again only when the full name has changed.
    QHash<QString, QString> typedHimself;   // field: the text its cut copy was declined for
    // Fields the card filled from another, with what it put in: they follow their source
    // while they hold it (the user's own text stops that).
    QHash<QString, QString> filled;
    // What a save filled in for itself, taken back when the save writes nothing.
    QHash<QString, QVariant> beforeSave;
    // The state of d->filled before the save, restored together with the texts so that the marks
    // and the fields agree.
    QHash<QString, QString> filledBeforeSave;
    // True from AfterSave to AfterRefresh. Meanwhile the scroll callback does not reload the card,
    // because the list may pass over other rows while it is being refreshed.
    bool loading = false;
    // The key the card shows; 0 for a new firm. ReloadFirm falls back on it when the list gives no
    // row.
    int key = 0;
};

TFirmForm::TFirmForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("FirmForm"),
                         {kFirm, QStringLiteral("F_KEY_ID"), QStringLiteral("FIRM_KEY_GEN"), QStringLiteral("F_USERNAME"),
                          QStringLiteral("F_CHNG_DDATE"), QStringLiteral("Коротка назва"), {QStringLiteral("F_SNAME")}},
                         parent),
      ui(std::make_unique<Ui::TFirmForm>()), d(std::make_unique<Private>())
{
    // The controls must exist before fields are bound to them, and CreateActions comes last
    // because it sets its actions on the buttons of the form.
    ui->setupUi(this);
    const std::pair<TDBEdit*, const char*> edits[] = {
        {ui->SnameDBEdit, "F_SNAME"},     {ui->LNameDBEdit, "F_LNAME"},      {ui->TypeDBEdit, "F_TYPE"},
        {ui->RNameDBEdit, "F_RNAME"},     {ui->BTelDBEdit, "F_B_TEL"},        {ui->BAddrDBEdit, "F_B_ADDR"},
        {ui->NalogSysDBEdit, "F_B_NALOGSYS"}, {ui->UstavDBEdit, "F_B_USTAV"}, {ui->DirDBEdit, "F_B_DIR"},
        {ui->BuchDBEdit, "F_B_BUCH"},     {ui->CodeDBEdit, "F_B_CODE"},       {ui->NalogDBEdit, "F_B_NALOG"},
        {ui->SvidDBEdit, "F_B_SVID_NO"},  {ui->ZipDBEdit, "F_ADDR_ZIP"},      {ui->RayonDBEdit, "F_ADDR_RAYON"},
        {ui->OblastDBEdit, "F_ADDR_OBLAST"}, {ui->AddrNameDBEdit, "F_ADDR_NAME"}, {ui->SapCodeDBEdit, "F_SAP_BP"},
        {ui->SapVatDBEdit, "F_SAP_VAT"},  {ui->P1N_DBE, "F_P1_NAME"},        {ui->P2N_DBE, "F_P2_NAME"},
        {ui->P3N_DBE, "F_P3_NAME"},       {ui->P4N_DBE, "F_P4_NAME"},        {ui->P5N_DBE, "F_P5_NAME"},
    };
    for (const auto& [edit, field] : edits) edit->SetDataField(QString::fromLatin1(field));
    const std::pair<TDBComboBox*, const char*> combos[] = {
        {ui->CityDBComboBox, "F_ADDR_CITY"}, {ui->StreetDBComboBox, "F_ADDR_STREET"}, {ui->P1_CB, "F_P1"},
        {ui->P2_CB, "F_P2"}, {ui->P3_CB, "F_P3"}, {ui->P4_CB, "F_P4"}, {ui->P5_CB, "F_P5"},
    };
    for (const auto& [combo, field] : combos) combo->SetDataField(QString::fromLatin1(field));
    // F_B_ADDR and F_P1 to F_P5 are bound here a second time, besides the edit and combo boxes
    // above, so both controls work on the same field.
    const std::pair<TDBMemo*, const char*> memos[] = {
        {ui->BAddrDBMemo, "F_B_ADDR"}, {ui->BuchDataDBMemo, "F_B_BUCHDATA"}, {ui->P1DBMemo, "F_P1"},
        {ui->P2DBMemo, "F_P2"}, {ui->P3DBMemo, "F_P3"}, {ui->P4DBMemo, "F_P4"}, {ui->P5DBMemo, "F_P5"},
    };
    for (const auto& [memo, field] : memos) memo->SetDataField(QString::fromLatin1(field));
    ui->NotesDBRichEdit->SetDataField(QStringLiteral("F_NOTES"));
    ui->DeletedDBCheckBox->SetDataField(QStringLiteral("F_IS_DELETED"));
    ui->MasterUserCB->SetDataField(QStringLiteral("F_MASTER_USER"));
    ui->CountryCB->SetDataField(QStringLiteral("F_ADDR_COUNTRY_ID"));
    ui->PriceTypeRG->SetDataField(QStringLiteral("F_PRICEID"));
    // The captions and the stored values run in parallel: choosing the third caption stores "3" in
    // F_PRICEID. InitNewFirm starts a new firm with 1.
    ui->PriceTypeRG->SetItems({QStringLiteral("Ціна 1"), QStringLiteral("Ціна 2"), QStringLiteral("Ціна 3"),
                               QStringLiteral("Ціна 4"), QStringLiteral("Ціна 5")},
                              {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                               QStringLiteral("5")});
    // Each prefix ends in a blank, so the street name can be typed straight after it.
    ui->StreetDBComboBox->addItems({QStringLiteral("вул. "), QStringLiteral("пр. "), QStringLiteral("пров. "),
                                    QStringLiteral("пл. "), QStringLiteral("узвіз "), QStringLiteral("бул. "),
                                    QStringLiteral("шлях ")});
    // The address is a plain text without a click signal of its own, so eventFilter watches it for
    // the click that copies the address.
    ui->AddressFullDBText->installEventFilter(this);
    // The argument tells which name was left: true copies the short name to the full one, false
    // the other way round.
    connect(ui->SnameDBEdit, &TDBEdit::Exited, this, [this] { NameExit(true); });
    connect(ui->LNameDBEdit, &TDBEdit::Exited, this, [this] { NameExit(false); });
    connect(ui->CodeDBEdit, &TDBEdit::Exited, this, [this] { CheckCode(); });
    connect(ui->HelpBtn, &QPushButton::clicked, this, &TFirmForm::HelpBtnClick);
    core::updateHelpControl(ui->HelpBtn);
    connect(ui->ExitBtn, &QPushButton::clicked, this, &TFirmForm::CancelBtnClick);
    CreateActions();
}

TFirmForm::~TFirmForm()
{
    // The list's callback captures this card, so it is taken off the list before the session
    // closes and the card is gone.
    RestoreChain();
    CloseSession();
}

// The numbers in these four accessors are the positions of the SELECTs in OpenFirm and have to
// change with them. Without a session each returns null.
data::MemDataSet* TFirmForm::Contacts() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }
data::MemDataSet* TFirmForm::Accounts() const { return Session() ? Session()->ClientDataSet(2) : nullptr; }
data::MemDataSet* TFirmForm::Partners() const { return Session() ? Session()->ClientDataSet(3) : nullptr; }
data::MemDataSet* TFirmForm::Groups() const { return Session() ? Session()->ClientDataSet(4) : nullptr; }
TDocListGridForm* TFirmForm::ContactsPanel() const { return d->contacts; }
TDocListGridForm* TFirmForm::AccountsPanel() const { return d->accounts; }
TDocListGridForm* TFirmForm::PartnersPanel() const { return d->partners; }
TDocListGridForm* TFirmForm::GroupsPanel() const { return d->groups; }

QString TFirmForm::CloseQuestion() const { return QStringLiteral("В документ були внесені зміни !\n\rЗаписати?"); }

// --- actions ------------------------------------------------------------------------------

QAction* TFirmForm::MakeAction(const char* name, const char* caption, const char* shortcut,
                               std::function<bool()> enabled, std::function<void()> execute)
{
    // Adding the action to the window makes its shortcut work there even when it stands only in a
    // context menu.
    auto* action = core::NewWindowAction(this, name, caption, nullptr, shortcut, Qt::WindowShortcut);
    addAction(action);
    core::SetActionUpdate(action, std::move(enabled));
    // Each execution is followed by a refresh of all the actions, since one may change what
    // another allows: after the last partner is removed, the delete action has to go grey.
    core::SetActionExecute(action, [this, execute = std::move(execute)] {
        execute();
        UpdateActionStates();
    });
    d->actions << action;
    return action;
}

// Builds every action of the card with its enabling rule, and puts it in a panel menu or on a
// button. The rules are small functions put together from right, both and a few counters. They are
// evaluated anew on each UpdateActionStates, so they must look up rows and panels when called and
// not keep them.
void TFirmForm::CreateActions()
{
    // Rights on FIRM (or GRP) with the selected rows of the panel the action works on.
    auto right = [](const QString& code, unsigned kinds, std::function<int()> count = {},
                    std::function<const data::MemDataSet*()> ds = {}) {
        // Captures its arguments by value, because the rule outlives this method. Without a
        // counter it checks the right for one row; with a data set function it also passes that
        // data set to the check.
        return [code, kinds, count = std::move(count), ds = std::move(ds)] {
            if (!D1) return false;
            const int n = count ? count() : 1;
            return ds ? D1->CheckActionRight(code, n, kinds, ds()) : D1->CheckActionRight(code, n, kinds);
        };
    };
    // Counts as one row until CreatePanels has made the panel.
    auto contactsCount = [this] { return d->contacts ? d->contacts->SelectedCount() : 1; };
    auto accountsCount = [this] { return d->accounts ? d->accounts->SelectedCount() : 1; };
    auto contacts = [this]() -> const data::MemDataSet* { return Contacts(); };
    auto accounts = [this]() -> const data::MemDataSet* { return Accounts(); };
    const auto write = right(kFirm, core::akSave);
    const auto read = right(kFirm, core::akFind);
    // Stops at the first function that says no, so the second is then not called.
    auto both = [](std::function<bool()> a, std::function<bool()> b) { return [a, b] { return a() && b(); }; };
    // A card opened without a list has nothing to start a new firm from or to search in, so the
    // actions using this stay disabled.
    auto hasList = [this] { return ListDataSet() != nullptr; };

    d->contactsMenu = new QMenu(this);
    d->accountsMenu = new QMenu(this);
    d->partnersMenu = new QMenu(this);
    d->groupsMenu = new QMenu(this);

    QAction* a = MakeAction("NewContactAction", "Новий", "Ctrl+Alt+N",
                            right(kFirm, core::akNew | core::akSave, contactsCount, contacts), [this] { NewContact(false); });
    d->contactsMenu->addAction(a);
    a = MakeAction("CopyContactAction", "Копія", "Ctrl+Alt+D", right(kFirm, core::akNew | core::akSave),
                   [this] { NewContact(true); });
    d->contactsMenu->addAction(a);
    d->editContact = MakeAction("EditContactAction", "Редагувати", "Ctrl+Alt+O",
                                both(right(kFirm, core::akEdit, contactsCount, contacts), write), [this] { EditContact(); });
    d->contactsMenu->addAction(d->editContact);
    a = MakeAction("DeleteContactAction", "Стерти", nullptr,
                   both(right(kFirm, core::akDelete, contactsCount, contacts), write), [this] {
                       // Removes the row from the session's data set only; the database follows
                       // when WriteDetails writes the contacts on a save.
                       if (Contacts() && !Contacts()->isEmpty()) Contacts()->remove();
                   });
    d->contactsMenu->addAction(a);
    // Kept in d because the contact form gets this same action through BindToFirmCard.
    d->sendMail = MakeAction("SendEmailContactAction", "@ - відправити e-mail", "Ctrl+M",
                             [this, read] { return read() && !directories::FieldText(Contacts(), QStringLiteral("FC_EMAIL")).isEmpty(); },
                             [this] { SendMailToContact(); });
    d->contactsMenu->addAction(d->sendMail);
    // The flag holds -1 for the main row. The action is disabled on a row that already has it, as
    // there would be nothing to change.
    a = MakeAction("MakeMainContactAction", "Головний контакт", "Ctrl+Alt+M",
                   [this, r = both(right(kFirm, core::akEdit, contactsCount, contacts), write)] {
                       return r() && directories::FieldText(Contacts(), QStringLiteral("FC_MAIN_CONTACT")) != QLatin1String("-1");
                   },
                   [this] { MakeMainRow(*Contacts(), QStringLiteral("FC_MAIN_CONTACT")); });
    d->contactsMenu->addAction(a);

    a = MakeAction("NewAccountAction", "Новий", nullptr, right(kFirm, core::akNew | core::akSave), [this] { NewAccount(); });
    d->accountsMenu->addAction(a);
    d->editAccount = MakeAction("EditAccountAction", "Редагувати", nullptr,
                                both(right(kFirm, core::akEdit, accountsCount, accounts), write), [this] { EditAccount(); });
    d->accountsMenu->addAction(d->editAccount);
    a = MakeAction("DeleteAccountAction", "Стерти", nullptr,
                   both(right(kFirm, core::akDelete, accountsCount, accounts), write), [this] {
                       if (Accounts() && !Accounts()->isEmpty()) Accounts()->remove();
                   });
    d->accountsMenu->addAction(a);
    a = MakeAction("MakeMainBankAction", "Головний банк", nullptr,
                   [this, r = both(right(kFirm, core::akEdit, accountsCount, accounts), write)] {
                       return r() && directories::FieldText(Accounts(), QStringLiteral("FB_MAIN_BANK")) != QLatin1String("-1");
                   },
                   [this] { MakeMainRow(*Accounts(), QStringLiteral("FB_MAIN_BANK")); });
    d->accountsMenu->addAction(a);
    a = MakeAction("CreateBuchDataAccountAction", "Створити підпис", nullptr, write, [this] { FillBankDetails(); });
    d->accountsMenu->addAction(a);

    // The order matters: the tables are emptied first, so no row of the former firm is left when
    // InitNewFirm writes the defaults, and the marking comes last so that it covers those
    // defaults.
    a = MakeAction("NewFirmAction", "Нова", "Ctrl+N", both(right(kFirm, core::akNew), hasList), [this] {
        Session()->EmptyTables();
        InitNewFirm();
        // A new card begun within the card: its defaults are the program's, not a change.
        MarkProgramFilled();
    });
    ui->NewFirmBtn->setDefaultAction(a);
    // The right is checked against the row of the list, not the record of the card, because the
    // deletion takes its key from the list too.
    a = MakeAction("DeleteFirmAction", "Стерти", "Ctrl+Del",
                   [this] {
                       return ListDataSet() && D1 &&
                              D1->CheckActionRight(kFirm, 1, core::akDelete, static_cast<const db::Query*>(ListDataSet()));
                   },
                   [this] {
                       // The key is read before the deletion, since the list stands on another row
                       // afterwards. ReloadFirm then shows the firm the list has moved to.
                       const int key = ListDataSet()->field(QStringLiteral("F_KEY_ID")).asInteger();
                       D2->DeleteFirms(QString::number(key), ListDataSet(), Settings());
                       ReloadFirm();
                   });
    ui->DeleteFirmBtn->setDefaultAction(a);
    // The card is reloaded only when the search reports a result; otherwise the list, and with it
    // the card, stays as it was.
    a = MakeAction("FindFirmAction", "Пошук", "Ctrl+F",
                   [this, read, hasList] { return read() && hasList() && TD2::HasAdvancedSearch(); }, [this] {
                       if (D2->ShowAdvancedSearch(kFirm, ListDataSet(), nullptr, Settings())) ReloadFirm();
                   });
    a->setToolTip(QStringLiteral("Розширений пошук"));
    ui->FindFirmBtn->setDefaultAction(a);
    a = MakeAction("SaveFirmAction", "Записати", "Ctrl+S", write, [this] { SaveFirm(); });
    ui->SaveFirmBtn->setDefaultAction(a);
    a = MakeAction("CancelFirmAction", "Відмінити", "Ctrl+Q", read, [this] { ReloadFirm(); });
    ui->CancelFirmBtn->setDefaultAction(a);
    // Files hang on the key of a firm, so a new card without F_KEY_ID cannot open them until it
    // has been saved.
    a = MakeAction("FilesFirmAction", "Файли", nullptr,
                   [this, write] {
                       return write() && D1 && !directories::FieldText(Record(), QStringLiteral("F_KEY_ID")).isEmpty() &&
                              D1->CheckActionRight(kFirm, 1, core::akEdit) && framework::HasEditor(QStringLiteral("TFirmFilesForm"));
                   },
                   [this] { OpenFiles(); });
    ui->FilesFirmBtn->setDefaultAction(a);
    // The firm's contact history, as a document header offers it for its counterparty.
    const auto firmKey = [this] { return directories::FieldText(Record(), QStringLiteral("F_KEY_ID")).toInt(); };
    // A new firm has an empty F_KEY_ID, which firmKey turns into 0, so the action stays disabled
    // for it. The list window must also be registered.
    a = MakeAction("ListFirmHistoryAction", "Історія контактів", "Ctrl+0",
                   [read, firmKey] {
                       return read() && firmKey() > 0 && D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akOpen) &&
                              framework::FindListWindow(QStringLiteral("TListFirmHistoryForm"));
                   },
                   [this, firmKey] {
                       // The key is put into a copy, so the settings of the card itself do not
                       // carry it on.
                       core::SettingsList settings = Settings();
                       TD1::SetSettingValue(QStringLiteral("F_KEY_ID"), QString::number(firmKey()), settings);
                       D2->OpenTableList(QStringLiteral("FIRM>FIRM_HIS"), true, &settings);
                   });
    a->setToolTip(QStringLiteral("Показати історію контактів з фірмою"));
    QAction* history = a;
    a = MakeAction("NewMasterFirmHistoryAction", "+ Новий (майстер)", "Ctrl+1",
                   [read, firmKey] {
                       return read() && firmKey() > 0 && D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akNew);
                   },
                   [this, firmKey] {
                       D2->NewFirmHistoryEntry(QString(), nullptr, {QStringLiteral("FH_F_ID")}, {QString::number(firmKey())},
                                               Settings());
                   });
    a->setToolTip(QStringLiteral("Новий контакт з фірмою"));
    // The buttons go right after the Files button. With that one at position 5, the history button
    // gets 6 and the new entry 7, because the position is raised before each insertion.
    int at = ui->ButtonLayout->indexOf(ui->FilesFirmBtn);
    for (auto [name, action] : {std::pair{"HistoryFirmBtn", history}, std::pair{"NewHistoryFirmBtn", a}}) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefaultAction(action);
        ui->ButtonLayout->insertWidget(++at, button);
    }

    const auto grpRead = right(QStringLiteral("GRP"), core::akFind);
    a = MakeAction("NewPartnerAction", "Додати", "Ctrl+H", both(write, read), [this] { NewPartner(); });
    d->partnersMenu->addAction(a);
    // Unlike the contact actions, this one also needs a row to be there, so it is disabled while
    // the firm has no partners.
    a = MakeAction("DeletePartnerAction", "Видалити", nullptr,
                   [this, w = both(write, read)] { return w() && Partners() && !Partners()->isEmpty(); }, [this] {
                       if (Partners() && !Partners()->isEmpty()) Partners()->remove();
                   });
    d->partnersMenu->addAction(a);
    a = MakeAction("NewGrpAction", "Додати", "Ctrl+G", both(write, grpRead), [this] { NewGroup(); });
    d->groupsMenu->addAction(a);
    a = MakeAction("DeleteGrpAction", "Видалити", nullptr,
                   [this, w = both(write, grpRead)] { return w() && Groups() && !Groups()->isEmpty(); }, [this] {
                       if (Groups() && !Groups()->isEmpty()) Groups()->remove();
                   });
    d->groupsMenu->addAction(a);

    // Clearing writes a null type. The rule disables the action when the type is empty or 0, as
    // both read as 0.
    a = MakeAction("ClearFirmTypeAction", "X", nullptr,
                   [this, read] { return read() && directories::FieldText(Record(), QStringLiteral("F_TYPE")).toInt() != 0; }, [this] {
                       directories::EditRow(*Record());
                       Record()->setValue(QStringLiteral("F_TYPE"), QVariant());
                   });
    ui->ClearFirmTypeBtn->setDefaultAction(a);
    // The responsible user is not emptied but set to the current user, the same value InitNewFirm
    // gives a new firm.
    a = MakeAction("ClearMasterUserAction", "X", nullptr,
                   [this, read] { return read() && directories::FieldText(Record(), QStringLiteral("F_MASTER_USER")).toInt() != 0; },
                   [this] {
                       directories::EditRow(*Record());
                       Record()->setValue(QStringLiteral("F_MASTER_USER"), Settings().intValue(QStringLiteral("U_KEY_ID"), 0));
                   });
    ui->ClearMasterUserBtn->setDefaultAction(a);
    a = MakeAction("OpenFirmTypeAction", "...", nullptr,
                   [this] {
                       return directories::FieldText(Record(), QStringLiteral("F_TYPE")).toInt() != 0 &&
                              TD2::HasTypeCategoryEditor();
                   },
                   [this] {
                       D2->EditTypeCategory(QStringLiteral("FirmType"), QStringLiteral("Типи фірм"), kFirm, 0,
                                            QStringLiteral("F_TYPE"), {}, Settings());
                   });
    a->setIconText(a->text());  // a button shows the icon text, from which "..." would be stripped
    ui->OpenFirmTypeBtn->setDefaultAction(a);


    // The steps are the codes MoveList reads: -2 first, -1 previous, 1 next, 2 last. The same
    // codes come from keyPressEvent.
    for (auto [button, step] : {std::pair{ui->FirstBtn, -2}, std::pair{ui->PriorBtn, -1}, std::pair{ui->NextBtn, 1},
                                std::pair{ui->LastBtn, 2}})
        connect(button, &QToolButton::clicked, this, [this, step] { MoveList(step); });
}

// The four moving buttons are not driven by actions, so they are enabled here, by whether the card
// has a list at all.
void TFirmForm::UpdateActionStates()
{
    core::UpdateActions(d->actions);
    const bool list = ListDataSet() != nullptr;
    for (QToolButton* b : {ui->FirstBtn, ui->PriorBtn, ui->NextBtn, ui->LastBtn}) b->setEnabled(list);
}

// --- opening ------------------------------------------------------------------------------

void TFirmForm::CreatePanels()
{
    // Makes one panel inside its group box. The column table is split into the three parallel
    // lists SetupListGrid takes, so fields, captions and widths stay in step. A null edit action
    // leaves the panel without one, as for groups and partners.
    auto make = [this](QGroupBox* host, QMenu* menu, data::MemDataSet* ds, const QString& table, const QString& key,
                       const QList<std::tuple<const char*, const char*, int>>& columns, QAction* edit) {
        TOpenArray fields, captions;
        TIntArr widths;
        for (const auto& [f, c, w] : columns) {
            fields << QString::fromLatin1(f);
            captions << QString::fromUtf8(c);
            widths << w;
        }
        auto* panel = new TDocListGridForm(this);
        panel->setObjectName(host->objectName() + QStringLiteral("Grid"));
        panel->SetupListGrid(host, fields, captions, widths, menu, ds, edit, nullptr, table, key, QString(), true,
                             QString(), true, &Settings());
        // A change of row or selection can change what the rules in CreateActions allow, such as
        // making an already main contact current.
        connect(panel, &TDocListGridForm::currentRowChanged, this, &TFirmForm::UpdateActionStates);
        connect(panel, &TDocListGridForm::selectionChanged, this, &TFirmForm::UpdateActionStates);
        return panel;
    };
    d->contacts = make(ui->ContactsGroupBox, d->contactsMenu, Contacts(), QStringLiteral("FIRM_CONTACT"),
                       QStringLiteral("FC_KEY_ID"),
                       {{"FC_MAIN_CONTACT", "Г", 10}, {"FC_CONTACT", "Контакт", 150}, {"FC_POSITION", "Посада", 50},
                        {"FC_TEL", "Телефон", 150}, {"FC_FAX", "Факс", 100}, {"FC_MOBILE", "Мобільний", 100},
                        {"FC_EMAIL", "EMAIL", 150}, {"FC_NOTES", "Примітки", 250}},
                       d->editContact);
    d->contacts->SetMultilineColumns({QStringLiteral("FC_CONTACT"), QStringLiteral("FC_NOTES")}, 2);
    d->accounts = make(ui->AccountsGroupBox, d->accountsMenu, Accounts(), QStringLiteral("FIRM_BANK"),
                       QStringLiteral("FB_KEY_ID"),
                       // An IBAN (29 characters) is shown whole, as the note that takes it.
                       {{"FB_MAIN_BANK", "Г", 10}, {"FB_SNAME", "Примітка", 240}, {"FB_CURRENCY", "Валюта", 60},
                        {"FB_ACCOUNT", "Рахунок", 240}, {"FB_MFO", "МФО", 70}, {"FB_BANK", "Банк", 300}},
                       d->editAccount);
    // The key is TG_KEY_ID, that of the link in TBL_GRP, not of the group: removing a row takes
    // the firm out of the group and leaves the group itself.
    d->groups = make(ui->GroupsGroupBox, d->groupsMenu, Groups(), QStringLiteral("GRP"), QStringLiteral("TG_KEY_ID"),
                     {{"G_KEY_ID", "Т", 10}, {"G_SNAME", "Назва", 120}, {"G_LNAME", "Опис", 200},
                      {"G_CHILD_COUNT", "Підлеглих", 80}},
                     nullptr);
    QList<std::tuple<const char*, const char*, int>> partnerColumns;
    for (const FirmListColumn& c : kFirmListColumns) partnerColumns.append({c.field, c.caption, c.width});
    // The rows are links of TBL_SLAVE joined with FIRM, so the key is TS_KEY_ID while the columns
    // are those of the firm list.
    d->partners = make(ui->PartnersGroupBox, d->partnersMenu, Partners(), kFirm, QStringLiteral("TS_KEY_ID"),
                       partnerColumns, nullptr);
}

void TFirmForm::CopyFullAddress()
{
    const QString address = directories::FieldText(Record(), QStringLiteral("F_ADDRESS_FULL"));
    // Nothing to copy leaves what the clipboard holds.
    if (address.isEmpty()) return;
    QGuiApplication::clipboard()->setText(address);
    // Clicking a text gives no sign of itself, so a hint under the address tells that it was
    // copied.
    QToolTip::showText(ui->AddressFullDBText->mapToGlobal(QPoint(0, ui->AddressFullDBText->height())),
                       QStringLiteral("Адреса скопійована до буферу обміну (Ctrl+V)"), ui->AddressFullDBText);
}

// Takes the release of the left button over the address and ends the event there. Everything else
// goes to the base class.
bool TFirmForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->AddressFullDBText && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        CopyFullAddress();
        return true;
    }
    return TDirectoryEditForm::eventFilter(watched, event);
}

// Connects the record with the controls, and with the texts that are not bound to a field by
// themselves. The connections are made once and outlive a reload, since ReloadFirm reopens the
// tables of the same session.
void TFirmForm::BindRecord()
{
    BindControls(this, Record());
    ui->PriceTypeRG->SetDataSource(Record());
    ui->DeletedDBCheckBox->SetDataSource(Record());
    ui->MasterUserCB->SetDataSource(Record());
    ui->CountryCB->SetDataSource(Record());
    // CountryChanged writes F_ADDR_COUNTRY, which sends dataChanged again. The comparison with the
    // field name keeps that second signal from starting it anew.
    connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QStringLiteral("F_ADDR_COUNTRY_ID"), Qt::CaseInsensitive) == 0) CountryChanged();
    });
    // Fills the texts shown for key, address, user and change time from the current record, and
    // refreshes the actions, many of which depend on the record. An empty change date shows as
    // nothing.
    auto refreshTexts = [this] {
        if (!Record()) return;
        ui->KeyDBText->setText(directories::FieldText(Record(), QStringLiteral("F_KEY_ID")));
        core::SetWrappedText(ui->AddressFullDBText, directories::FieldText(Record(), QStringLiteral("F_ADDRESS_FULL")));
        ui->UserNameDBText->setText(directories::FieldText(Record(), QStringLiteral("F_USERNAME")));
        const QVariant changed = Record()->isEmpty() ? QVariant() : Record()->value(QStringLiteral("F_CHNG_DDATE"));
        ui->ChangeDateDBText->setText(changed.isNull() ? QString()
                                                       : changed.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        UpdateActionStates();
    };
    connect(Record(), &data::MemDataSet::rowsReset, this, refreshTexts);
    // Rows loaded later are looked at through this signal. The direct call below is for the rows
    // OpenSession had loaded before the connection was made.
    connect(Record(), &data::MemDataSet::rowsReset, this, [this] { RecordLoaded(); });
    RecordLoaded();
    connect(Record(), &data::MemDataSet::afterScroll, this, refreshTexts);
    connect(Record(), &data::MemDataSet::dataChanged, this, refreshTexts);
    refreshTexts();
}

// Opens the session first, then binds the record and builds the panels, which both need its data
// sets. The lookups follow, and the list's callback is chained last, so a scroll cannot reach a
// card that is still half built.
void TFirmForm::OpenFirm(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    d->key = key;
    const QString k = QString::number(key);
    // One SELECT for each data set, 0 the firm and 1 to 4 the details, with parameter names and
    // values in parallel lists. For key 25 the partners get TS_MASTER_ID 25 and both table names
    // FIRM. The same lists stand in ReloadFirm and AfterRefresh and must be changed there too.
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(
                    D1->RecordSelectSql(kFirm, false),
                    QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE (FC_KEY_ID=:FC_KEY_ID)  or (FC_F_ID=:F_KEY_ID)  "
                                   "ORDER BY FC_MAIN_CONTACT, FC_CONTACT COLLATE WIN1251_UA, FC_KEY_ID"),
                    QStringLiteral("SELECT * FROM FIRM_BANK WHERE FB_F_ID=:F_KEY_ID ORDER BY FB_MAIN_BANK,FB_SNAME COLLATE WIN1251_UA, FB_KEY_ID"),
                    QStringLiteral("SELECT TS.*, F.* FROM TBL_SLAVE TS  LEFT JOIN FIRM F ON (TS.TS_SLAVE_ID=F_KEY_ID) AND "
                                   "(TS.TS_SLAVE_TABLE=:TS_SLAVE_TABLE)  WHERE (TS.TS_KEY_ID=:TS_KEY_ID)  OR "
                                   "((TS.TS_MASTER_ID=:TS_MASTER_ID) AND (TS.TS_MASTER_TABLE=:TS_MASTER_TABLE))  "
                                   "ORDER BY F_SNAME COLLATE WIN1251_UA, F_KEY_ID"),
                    QStringLiteral("SELECT TG.*, G.* FROM TBL_GRP TG  LEFT JOIN GRP G ON (G.G_KEY_ID=TG_GRP_ID)  WHERE "
                                   "(TG.TG_KEY_ID=:TG_KEY_ID)  OR ((TG.TG_MASTER_ID=:TG_MASTER_ID) AND  "
                                   "(TG.TG_MASTER_TABLE=:TG_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID")),
                TClientDS::MakeRows5({QStringLiteral("F_KEY_ID")}, {QStringLiteral("F_KEY_ID")},
                                     {QStringLiteral("F_KEY_ID")},
                                     {QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_MASTER_TABLE"),
                                      QStringLiteral("TS_SLAVE_TABLE")},
                                     {QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_MASTER_TABLE")}),
                TClientDS::MakeRows5({k}, {k}, {k}, {k, kFirm, kFirm}, {k, kFirm}));
    BindRecord();
    CreatePanels();

    // Lookups of the record.
    auto users = D1->NewQuery();
    users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_SNAME IS NOT NULL ORDER BY U_SNAME COLLATE WIN1251_UA"));
    users->open();
    // The users are loaded as key and name, so the box shows the name while the record keeps the
    // key.
    ui->MasterUserCB->SetListTable(QStringLiteral("USERS"));
    ui->MasterUserCB->LoadList(*users, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    auto countries = D1->NewQuery();
    countries->setSql(QStringLiteral("SELECT DICC_KEY_ID, DICC_COUNTRY_UKR FROM DIC_COUNTRY ORDER BY DICC_COUNTRY_UKR COLLATE WIN1251_UA"));
    countries->open();
    ui->CountryCB->LoadList(*countries, QStringLiteral("DICC_KEY_ID"), QStringLiteral("DICC_COUNTRY_UKR"));
    QStringList cities;
    D1->GetCityList(cities);
    ui->CityDBComboBox->addItems(cities);
    D1->AttachTypeComboTree(ui->TypeDBEdit, Record(), QStringLiteral("F_TYPE"), QStringLiteral("FirmType"),
                            QStringLiteral("0"), QStringLiteral("TP_VALUE_INTEGER"));

    FillExtraFieldNames();
    ShowFirmTotal();
    D1->RestoreFormState(kFirm, {this, ui->PCMain, ui->PCParams});
    if (listDataSet) {
        // The former callback is saved before it is replaced; otherwise the list's own reaction to
        // scrolling would be lost.
        d->previousScroll = D1->AfterScroll(*listDataSet);
        d->chained = true;
        D1->SetAfterScroll(
            *listDataSet,
            [this](db::Query& q) {
                // The list's own callback runs first, then the card follows to the new row. During
                // a save d->loading holds the reload back.
                if (d->previousScroll) d->previousScroll(q);
                if (!d->loading) ReloadFirm();
            },
            this);
    }
    UpdateActionStates();
}

void TFirmForm::RestoreChain()
{
    // Called from done and again from the destructor. The flag makes the second call do nothing,
    // so a callback set on the list in between is not overwritten.
    if (!d->chained || !D1 || !ListDataSet()) return;
    d->chained = false;
    D1->SetAfterScroll(*ListDataSet(), d->previousScroll);
}

// Reads the firm and its details again, dropping what was not saved. It serves cancelling, moving
// in the list, and the return from deletion, search and the files dialog.
void TFirmForm::ReloadFirm()
{
    // The row of the list decides which firm is shown. When the list is missing, closed or empty,
    // the card keeps the key it had.
    int key = d->key;
    if (ListDataSet() && ListDataSet()->isOpen() && !ListDataSet()->isEmpty())
        key = ListDataSet()->field(QStringLiteral("F_KEY_ID")).asInteger();
    d->key = key;
    const QString k = QString::number(key);
    Session()->ReopenTables(
        TClientDS::MakeRows5({QStringLiteral("F_KEY_ID")}, {QStringLiteral("F_KEY_ID")}, {QStringLiteral("F_KEY_ID")},
                             {QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                             {QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_MASTER_TABLE")}),
        TClientDS::MakeRows5({k}, {k}, {k}, {k, kFirm, kFirm}, {k, kFirm}));
    // The marks in d->filled belong to the record shown before, so they are worked out again for
    // the new one.
    RecordLoaded();
    ShowFirmTotal();
    UpdateActionStates();
}

// Sets the defaults of a new firm. Detail rows that are present are kept but lose their own key
// and the key of the firm, so they no longer point at the rows they came from.
void TFirmForm::InitNewFirm()
{
    data::MemDataSet* r = Record();
    directories::EditRow(*r);
    for (int i = 1; i <= 4; ++i) {
        data::MemDataSet* ds = Session()->ClientDataSet(i);
        if (!ds) continue;
        // Indexed by data set number. The first entry is empty because set 0 is the firm itself
        // and the loop starts at 1.
        static const QStringList keys[] = {{},
                                           {QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_F_ID")},
                                           {QStringLiteral("FB_KEY_ID"), QStringLiteral("FB_F_ID")},
                                           {QStringLiteral("TS_KEY_ID"), QStringLiteral("TS_MASTER_ID")},
                                           {QStringLiteral("TG_KEY_ID"), QStringLiteral("TG_MASTER_ID")}};
        // A QVariantList of the given size holds null values, one for each key field.
        TD1::SetFieldsOnAllRows(*ds, keys[i], QVariantList(keys[i].size()));
    }
    directories::EditRow(*r);
    r->setValue(QStringLiteral("F_KEY_ID"), QVariant());
    r->setValue(QStringLiteral("F_IS_DELETED"), 0);
    r->setValue(QStringLiteral("F_MASTER_USER"), Settings().intValue(QStringLiteral("U_KEY_ID"), 0));
    r->setValue(QStringLiteral("F_PRICEID"), 1);
    FillExtraFieldNames();
    // With key 0 a reload without a list row does not fall back on the firm shown before.
    d->key = 0;
    ShowFirmTotal();
    UpdateActionStates();
}

// Gives the five extra fields the names from the settings, but only where the record has none. A
// name stored with the firm is kept even when the setting has changed since.
void TFirmForm::FillExtraFieldNames()
{
    data::MemDataSet* r = Record();
    for (int i = 1; i <= 5; ++i) {
        const QString field = QStringLiteral("F_P%1_NAME").arg(i);
        const QString setting = Settings().value(QStringLiteral("Фірми: назва додаткового поля %1").arg(i));
        if (setting.isEmpty() || !directories::FieldText(r, field).isEmpty()) continue;
        if (r->isEmpty() && r->state() == data::MemDataSet::State::Browse) continue;   // nothing loaded, nothing to name
        directories::EditRow(*r);
        r->setValue(field, setting);
    }
}

// The total is looked up by the key of the record, so a firm not yet saved shows 0. With the
// automatic price type on, the text also names the price type that belongs to this total.
void TFirmForm::ShowFirmTotal()
{
    const int key = directories::FieldText(Record(), QStringLiteral("F_KEY_ID")).toInt();
    const double total = key ? TD2::FirmTotal(key) : 0;
    QString text = QStringLiteral("Всього накопичено: \r\n") + core::FormatFloat(QStringLiteral("#,##0.00"), total);
    if (Settings().isTrue(QStringLiteral("Фірми: автозміна типу ціни")))
        text += QStringLiteral("\r\n\r\nЦіна відноситься до типу \"Ціна") +
                QString::number(TD2::PriceTypeForTotal(Settings(), total)) + QLatin1Char('"');
    ui->FirmTotalLabel->setText(text);
}

// --- fields -------------------------------------------------------------------------------

bool TFirmForm::CopyName(bool shortName)
{
    // Returns false only when the user has declined a cut copy; having nothing to copy counts as
    // success. Example: the short name "Alfa" fills an empty full name. When the short name
    // becomes "Alfa Plus", the full name follows as long as it still reads "Alfa"; once the user
    // has typed another, it is left alone.
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return true;
    const QString from = shortName ? QStringLiteral("F_SNAME") : QStringLiteral("F_LNAME");
    const QString to = shortName ? QStringLiteral("F_LNAME") : QStringLiteral("F_SNAME");
    const QString text = directories::FieldText(r, from);
    // The other name is filled while it is empty, and follows while it holds what was filled.
    if (!Follows(to) || text.isEmpty() || directories::FieldText(r, to) == text) return true;
    // A name the user chose to type himself is not offered again for the same text: the
    // empty field then stops the save as any required field does.
    if (d->typedHimself.value(to) == text) return false;
    // Taken as declined until agreed: the focus the refusal moves leaves the other name field,
    // whose leaving copies again.
    d->typedHimself.insert(to, text);
    if (!PutDerivedName(to, shortName ? static_cast<QWidget*>(ui->LNameDBEdit) : ui->SnameDBEdit,
                        shortName ? QStringLiteral("Коротка назва фірми") : QStringLiteral("Повна назва фірми"), text))
        return false;
    d->typedHimself.remove(to);
    // Remembers what the field now holds and not the source text, because PutDerivedName may have
    // cut it. Follows compares with exactly this.
    d->filled.insert(to, directories::FieldText(r, to));
    // The name it was filled from follows nothing.
    d->filled.remove(from);
    return true;
}

// A field follows its source while it is empty or still holds, letter for letter, what the program
// put there. Any change by the user breaks the match, and no separate mark is needed.
bool TFirmForm::Follows(const QString& field) const
{
    const QString text = directories::FieldText(Record(), field);
    return text.isEmpty() || (d->filled.contains(field) && d->filled.value(field) == text);
}

// Works out the report name the program would give: the field named in the settings, F_SNAME
// without one, transliterated if so set, and cut to the size of F_RNAME. A size of 0 means no cut.
QString TFirmForm::ReportNameOf() const
{
    QString field = Settings().value(QStringLiteral("Фірми: назва для звітів - брати з"));
    if (field.isEmpty()) field = QStringLiteral("F_SNAME");
    QString name = directories::FieldText(Record(), field);
    if (Settings().isTrue(QStringLiteral("Фірми: назва для звітів - транслітерація"))) name = TD1::Transliterate(name);
    const int size = Record() ? directories::FieldSize(*Record(), QStringLiteral("F_RNAME")) : 0;
    return size > 0 ? name.left(size) : name;
}

void TFirmForm::RecordLoaded()
{
    // Starts from nothing for each record. A loaded report name equal to the one the program would
    // build is taken as filled by it and goes on following; a different one is the user's own. The
    // postal name gets no such mark, so a loaded one follows only while it is empty.
    d->filled.clear();
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    const QString report = directories::FieldText(r, QStringLiteral("F_RNAME"));
    if (!report.isEmpty() && report == ReportNameOf()) d->filled.insert(QStringLiteral("F_RNAME"), report);
}

// Writes a derived text into a field, asking first when it is too long. With room for 40
// characters and a text of 55, the user may accept the first 40. Declining moves the focus to the
// field, leaves its value alone and returns false, which stops the save or the copy.
bool TFirmForm::PutDerivedName(const QString& field, QWidget* control, const QString& source, const QString& text)
{
    data::MemDataSet* r = Record();
    const int size = directories::FieldSize(*r, field);
    QString value = text;
    if (size > 0 && text.size() > size) {
        const QString target = TD1::ControlCaption(control);
        const QString question =
            QStringLiteral("%1 не вміщується в поле «%2»: воно вміщує %3, а в назві їх %4.\r\n"
                           "Записати в «%2» перші %5?\r\n\r\n«Ні» — не записувати, щоб ви ввели «%2» самі.")
                .arg(source, target, core::NoMoreThanCharacters(size))
                .arg(text.size())
                .arg(size);
        // Closing the question without an answer counts as No, since only Yes goes on to the cut.
        if (core::messageDlg(question, core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes) {
            TD1::FocusControl(control);
            return false;
        }
        value = text.left(size);
    }
    // The row is put into edit only after the question, so declining does not mark it as changed.
    directories::EditRow(*r);
    r->setValue(field, value);
    return true;
}

void TFirmForm::NameExit(bool shortName)
{
    // A declined copy has already moved the focus to the other name, so the postal question, which
    // may move it too, is left out.
    if (!CopyName(shortName)) return;
    if (!shortName && AskPostalName()) TD1::FocusControl(ui->AddrNameDBEdit);
}

// Tells whether the user wants to correct the postal name after changing the full one. The list's
// row serves as the stored state to compare with, so without such a row nothing is asked.
bool TFirmForm::AskPostalName()
{
    data::MemDataSet* r = Record();
    if (d->postalAsked || !ListDataSet() || !ListDataSet()->isOpen() || ListDataSet()->isEmpty()) return false;
    // A firm without a key was never saved, so it has no earlier name that could have been
    // changed.
    if (directories::FieldText(r, QStringLiteral("F_KEY_ID")).isEmpty()) return false;
    const QString edited = directories::FieldText(r, QStringLiteral("F_LNAME"));
    if (ListDataSet()->field(QStringLiteral("F_LNAME")).asString() == edited) return false;
    if (edited == directories::FieldText(r, QStringLiteral("F_ADDR_NAME"))) return false;
    // Set before the message opens, so a name field losing the focus to it cannot ask a second
    // time.
    d->postalAsked = true;
    return core::messageDlg(QStringLiteral("Ви змінили повну назву підприємства. Виправити поштову назву одержувача?"),
                            core::MsgKind::Warning, core::mbYesNo) == core::mrYes;
}

// Fills the report name and the postal name from their sources where they still follow them. False
// means the user declined a cut, and the caller then has to stop the save.
bool TFirmForm::DerivedNames()
{
    data::MemDataSet* r = Record();
    // The report name follows its source until the user gives it one of his own.
    if (Follows(QStringLiteral("F_RNAME"))) {
        // The same source as in ReportNameOf, but the name stays uncut here, so that
        // PutDerivedName can ask the user about the length.
        QString field = Settings().value(QStringLiteral("Фірми: назва для звітів - брати з"));
        if (field.isEmpty()) field = QStringLiteral("F_SNAME");
        QString name = directories::FieldText(r, field);
        // Latin letters may take more room than the Cyrillic ones they stand for.
        if (Settings().isTrue(QStringLiteral("Фірми: назва для звітів - транслітерація"))) name = TD1::Transliterate(name);
        // An empty source does not wipe out the report name, and an equal one does not touch the
        // row.
        if (!name.isEmpty() && name != directories::FieldText(r, QStringLiteral("F_RNAME"))) {
            if (!PutDerivedName(QStringLiteral("F_RNAME"), ui->RNameDBEdit, QStringLiteral("Назва фірми для звітів"), name))
                return false;
            d->filled.insert(QStringLiteral("F_RNAME"), directories::FieldText(r, QStringLiteral("F_RNAME")));
        }
    }
    // The addressee of the post is the full name, unless the user types another.
    const QString full = directories::FieldText(r, QStringLiteral("F_LNAME"));
    if (Follows(QStringLiteral("F_ADDR_NAME")) && !full.isEmpty() &&
        full != directories::FieldText(r, QStringLiteral("F_ADDR_NAME"))) {
        if (!PutDerivedName(QStringLiteral("F_ADDR_NAME"), ui->AddrNameDBEdit, QStringLiteral("Повна назва фірми"), full))
            return false;
        d->filled.insert(QStringLiteral("F_ADDR_NAME"), directories::FieldText(r, QStringLiteral("F_ADDR_NAME")));
    }
    return true;
}

// Builds the block of requisites from the record and from the account that is current in the
// accounts data set, which need not be the main one. Empty values become a line of underscores.
void TFirmForm::FillBankDetails()
{
    data::MemDataSet* r = Record();
    auto value = [](const QString& text) { return text.isEmpty() ? kUnderscores : text; };
    data::MemDataSet* acc = Accounts();
    const QString text = QStringLiteral("ЄДРПОУ: ") + value(directories::FieldText(r, QStringLiteral("F_B_CODE"))) +
                         QStringLiteral("\r\nАдреса: ") + value(directories::FieldText(r, QStringLiteral("F_B_ADDR"))) +
                         QStringLiteral("\r\nІнд.номер: ") + value(directories::FieldText(r, QStringLiteral("F_B_NALOG"))) +
                         QStringLiteral("\r\nCвід.плат. ПДВ: ") + value(directories::FieldText(r, QStringLiteral("F_B_SVID_NO"))) +
                         QStringLiteral("\r\nТел.: ") + value(directories::FieldText(r, QStringLiteral("F_B_TEL"))) +
                         QStringLiteral("\r\nР/р: ") + value(directories::FieldText(acc, QStringLiteral("FB_ACCOUNT"))) +
                         QStringLiteral("\r\nБанк: ") + value(directories::FieldText(acc, QStringLiteral("FB_BANK"))) +
                         QStringLiteral("\r\nМФО: ") + value(directories::FieldText(acc, QStringLiteral("FB_MFO")));
    directories::EditRow(*r);
    const int size = directories::FieldSize(*r, QStringLiteral("F_B_BUCHDATA"));
    // Cut to the size of the field without a question, unlike the names.
    r->setValue(QStringLiteral("F_B_BUCHDATA"), size > 0 ? text.left(size) : text);
}

bool TFirmForm::CheckCode()
{
    const QString code = directories::FieldText(Record(), QStringLiteral("F_B_CODE"));
    return !directories::FirmCodeAccepted(code, Settings(), ui->CodeDBEdit);
}

// Looks for another firm with the same value and returns its short name, or an empty text when
// there is none. An empty value is not looked for, so firms without a code do not clash with each
// other.
QString TFirmForm::FindDuplicate(const QString& column, const QString& value) const
{
    if (value.isEmpty()) return QString();
    // The firm must not find itself. A new one has no key, so it compares with 0.
    const int own = directories::FieldText(Record(), QStringLiteral("F_KEY_ID")).toInt();
    auto q = D1->NewQuery();
    // A column name cannot be a query parameter, so it is joined into the text and has to be a
    // constant of the code. The value typed by the user is bound.
    q->setSql(QStringLiteral("select F_KEY_ID, F_SNAME from FIRM where (") + column +
              QStringLiteral("=:V) and (F_KEY_ID<>:K)"));
    q->setParam(QStringLiteral("V"), value);
    q->setParam(QStringLiteral("K"), own);
    q->open();
    return q->isEmpty() ? QString() : q->field(QStringLiteral("F_SNAME")).asString();
}

// Copies the name of the chosen country into the record, which keeps both key and name. With the
// country cleared, the stored name stays as it is.
void TFirmForm::CountryChanged()
{
    data::MemDataSet* r = Record();
    const QVariant id = r->isEmpty() ? QVariant() : r->value(QStringLiteral("F_ADDR_COUNTRY_ID"));
    if (id.isNull()) return;
    const QString name = D1->SelectValue(QStringLiteral("SELECT DICC_COUNTRY_UKR FROM DIC_COUNTRY WHERE DICC_KEY_ID=:K"),
                                         {QStringLiteral("K")}, {id}, QStringLiteral("DICC_COUNTRY_UKR"), QMetaType::QString)
                             .toString();
    // Leaves the row alone when the name already matches, so the record is not put into edit for
    // nothing.
    if (name.isEmpty() || name == directories::FieldText(r, QStringLiteral("F_ADDR_COUNTRY"))) return;
    directories::EditRow(*r);
    r->setValue(QStringLiteral("F_ADDR_COUNTRY"), name);
}

// --- rows ---------------------------------------------------------------------------------

void TFirmForm::MakeMainRow(data::MemDataSet& ds, const QString& flag)
{
    // Clears the flag on all rows and then sets it on the current one. The row number is kept
    // because the cursor may move on the way. The row is left in edit and is posted later, by
    // PrepareSave at the latest.
    if (ds.isEmpty()) return;
    directories::PostRow(ds);
    const int current = ds.recNo();
    TD1::SetFieldsOnAllRows(ds, {flag}, {0});
    ds.setRecNo(current);
    ds.edit();
    ds.setValue(flag, -1);
}

// Leaves exactly one row with -1 in a data set that has rows. Flags 0, -1, -1 become 0, -1, 0, as
// the first main row wins; 0, 0, 0 become -1, 0, 0, as the first row is taken when none is marked.
void TFirmForm::EnsureMainRow(data::MemDataSet& ds, const QString& flag)
{
    directories::PostRow(ds);
    if (ds.isEmpty()) return;
    const int current = ds.recNo();
    // This needs a pass of its own: whether the first row has to become the main one depends on
    // rows further down.
    bool found = false;
    for (ds.first(); !ds.eof(); ds.next())
        if (ds.asString(flag) == QLatin1String("-1")) found = true;
    bool seen = false;
    for (ds.first(); !ds.eof(); ds.next()) {
        const bool main = ds.asString(flag) == QLatin1String("-1");
        const QVariant want = (!found && !seen) || (main && !seen) ? QVariant(-1) : QVariant(0);
        // Only rows with a different flag are edited, so the others are not marked as changed.
        if (ds.value(flag) != want) {
            ds.edit();
            ds.setValue(flag, want);
            ds.post();
        }
        if (want.toInt() == -1) seen = true;
    }
    // The passes end behind the last row, so the cursor goes back to the row the user was on.
    ds.setRecNo(current);
}

void TFirmForm::NewContact(bool copy)
{
    data::MemDataSet* ds = Contacts();
    // A row still in edit is posted before another is appended. Whether the set was empty is read
    // here as well, because after append it no longer is.
    directories::PostRow(*ds);
    const bool wasEmpty = ds->isEmpty();
    // The key, the main flag and the language field are not copied: a copy is a contact of its own
    // and must not become a second main one.
    static const QStringList copied{QStringLiteral("FC_CONTACT"), QStringLiteral("FC_POSITION"), QStringLiteral("FC_TEL"),
                                    QStringLiteral("FC_FAX"),     QStringLiteral("FC_MOBILE"),   QStringLiteral("FC_EMAIL"),
                                    QStringLiteral("FC_NOTES")};
    QVariantList values;
    // The values are taken before append, which makes the new, empty row the current one. With no
    // contact to copy from, the list stays empty and a blank contact is opened.
    if (copy && !wasEmpty)
        for (const QString& f : copied) values << ds->value(f);
    ds->append();
    if (copy)
        for (int i = 0; i < values.size(); ++i) ds->setValue(copied.at(i), values.at(i));
    ds->setValue(QStringLiteral("FC_LANG2"), 0);
    // The first contact of a firm becomes its main one.
    ds->setValue(QStringLiteral("FC_MAIN_CONTACT"), wasEmpty ? -1 : 0);
    TFirmContactForm form(this);
    form.BindToFirmCard(ds, d->sendMail, Settings());
    // Accepting posts the row into the session, and it reaches the database with the save of the
    // card. Otherwise cancel drops the appended row.
    if (core::execModal(form) == QDialog::Accepted) directories::PostRow(*ds);
    else ds->cancel();
}

void TFirmForm::EditContact()
{
    data::MemDataSet* ds = Contacts();
    if (ds->isEmpty()) return;
    // The form works directly on this row, so cancel is what brings the old values back when it is
    // not accepted.
    ds->edit();
    TFirmContactForm form(this);
    form.BindToFirmCard(ds, d->sendMail, Settings());
    if (core::execModal(form) == QDialog::Accepted) directories::PostRow(*ds);
    else ds->cancel();
}

void TFirmForm::NewAccount()
{
    data::MemDataSet* ds = Accounts();
    directories::PostRow(*ds);
    // Read before append, as for contacts: the first account of a firm becomes its main bank.
    const bool wasEmpty = ds->isEmpty();
    ds->append();
    ds->setValue(QStringLiteral("FB_MAIN_BANK"), wasEmpty ? -1 : 0);
    TFirmAccountForm form(this);
    form.BindToFirmCard(ds, Settings());
    form.InitNewAccount();
    if (core::execModal(form) == QDialog::Accepted) directories::PostRow(*ds);
    else ds->cancel();
}

void TFirmForm::EditAccount()
{
    data::MemDataSet* ds = Accounts();
    if (ds->isEmpty()) return;
    ds->edit();
    TFirmAccountForm form(this);
    form.BindToFirmCard(ds, Settings());
    if (core::execModal(form) == QDialog::Accepted) directories::PostRow(*ds);
    else ds->cancel();
}

void TFirmForm::NewPartner()
{
    const int chosen = D2->SelectFirm(0, Settings());
    // A key of 0 or less means that no firm was chosen.
    if (chosen <= 0) return;
    // A firm not yet saved has key 0 here, which a chosen key cannot equal, so the test lets every
    // choice through.
    if (chosen == directories::FieldText(Record(), QStringLiteral("F_KEY_ID")).toInt()) {
        core::messageDlg(QStringLiteral("Не можна вибирати в партнери саму ж фірму!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    data::MemDataSet* ds = Partners();
    // Posted first, so that locate looks through finished rows only.
    directories::PostRow(*ds);
    if (ds->locate(QStringLiteral("TS_SLAVE_ID"), chosen)) {
        core::messageDlg(QStringLiteral("Така фірма вже є!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    QStringList names;
    // The names belong to FIRM and not to the link, so they are looked up just to show the new
    // row. Its other firm columns stay empty until the data is read again.
    D1->LookupFields(kFirm, {QStringLiteral("F_KEY_ID")}, {chosen}, {QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME")},
                     names);
    ds->append();
    // The key of this firm is not set here; WriteDetails passes it on a save, when a new firm has
    // got one.
    ds->setValue(QStringLiteral("TS_MASTER_TABLE"), kFirm);
    ds->setValue(QStringLiteral("TS_SLAVE_TABLE"), kFirm);
    ds->setValue(QStringLiteral("TS_SLAVE_ID"), chosen);
    ds->setValue(QStringLiteral("F_SNAME"), names.value(0));
    ds->setValue(QStringLiteral("F_LNAME"), names.value(1));
    ds->post();
}

void TFirmForm::NewGroup()
{
    const int chosen = D2->SelectGroups(
        QStringLiteral(" SELECT G.*, TG.*  FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID and "
                       "TG.TG_MASTER_TABLE='GRP' WHERE (G.G_KEY_ID=:G_KEY_ID)  OR (((G.G_PERIOD_ID=:G_PERIOD_ID) OR "
                       "(G.G_MF_ID=:G_MF_ID))  AND (G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID"),
        kFirm, 0, 0, Settings());
    // Nothing chosen leaves the groups untouched.
    if (chosen <= 0) return;
    directories::AddChosenGroup(*Groups(), chosen, kFirm);
}

void TFirmForm::SendMailToContact()
{
    // The message opens with the name of the contact and a few empty lines to write in, and ends
    // with the default signature.
    const QString body = directories::FieldText(Contacts(), QStringLiteral("FC_CONTACT")) + QStringLiteral("\r\n\r\n\r\n") +
                         TD2::DefaultEmailSignature(Settings());
    D2->SendMail(Settings().value(QStringLiteral("e-mail: тема email за умовчанням")), body,
                 directories::FieldText(Contacts(), QStringLiteral("FC_EMAIL")), directories::FieldText(Record(), QStringLiteral("F_SNAME")), {}, true);
}

void TFirmForm::OpenFiles()
{
    // No list is handed over, so the files dialog has none to put back on the firm. The card reads
    // itself again afterwards.
    framework::OpenEditor(QStringLiteral("TFirmFilesForm"), nullptr, directories::FieldText(Record(), QStringLiteral("F_KEY_ID")).toInt(),
                          Settings());
    ReloadFirm();
}

// --- saving -------------------------------------------------------------------------------

void TFirmForm::PrepareSave()
{
    // What the save fills in for itself, to take back should it write nothing.
    d->beforeSave.clear();
    // These are the fields a save may fill: the two names by CopyName, the report and postal names
    // by DerivedNames, the requisites by FillBankDetails. A further field filled during a save has
    // to be added here, or SaveRefused will not take it back.
    if (data::MemDataSet* r = Record(); r && !r->isEmpty())
        for (const char* f : {"F_SNAME", "F_LNAME", "F_RNAME", "F_ADDR_NAME", "F_B_BUCHDATA"})
            d->beforeSave.insert(QString::fromLatin1(f), r->value(QString::fromLatin1(f)));
    d->filledBeforeSave = d->filled;
    // Each name fills the other when that one is empty, at the start of every save.
    CopyName(true);
    // When the first call has filled the full name, this one finds a short name that is neither
    // empty nor marked as filled, so it changes nothing.
    CopyName(false);
    // Rows still in edit are posted before the main rows are settled and the details are written.
    for (data::MemDataSet* ds : {Contacts(), Accounts(), Partners(), Groups()})
        if (ds) directories::PostRow(*ds);
    EnsureMainRow(*Contacts(), QStringLiteral("FC_MAIN_CONTACT"));
    EnsureMainRow(*Accounts(), QStringLiteral("FB_MAIN_BANK"));
}

void TFirmForm::SaveRefused()
{
    // A refused save leaves nothing it filled behind: a name taken from a refused attempt
    // would otherwise stay when the user changes the name it came from.
    data::MemDataSet* r = Record();
    // An empty snapshot means there is nothing to take back, either because no save was begun or
    // because it has been undone already.
    if (!r || r->isEmpty() || d->beforeSave.isEmpty()) return;
    for (auto it = d->beforeSave.cbegin(); it != d->beforeSave.cend(); ++it) {
        // Fields the save did not change are skipped, so they do not put the row into edit.
        if (r->value(it.key()) == it.value()) continue;
        directories::EditRow(*r);
        r->setValue(it.key(), it.value());
    }
    d->filled = d->filledBeforeSave;
    d->beforeSave.clear();
}

// Runs the cheap checks first: required fields, derived names, form of the code, and then the
// queries for duplicates. Each refusal leaves the focus on the field to correct. The steps that
// fill fields are part of the order, since DerivedNames needs the names that were just required.
bool TFirmForm::CheckFields()
{
    data::MemDataSet* r = Record();
    if (!TD1::CheckRequiredFields(*r, {ui->SnameDBEdit, ui->LNameDBEdit}, {QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME")}))
        return false;
    if (Settings().isTrue(QStringLiteral("Фірми: поля - вимагати заповнення"))) {
        QList<QWidget*> controls;
        QStringList fields;
        QList<bool> checks;
        const QList<QWidget*> combos{ui->P1_CB, ui->P2_CB, ui->P3_CB, ui->P4_CB, ui->P5_CB};
        for (int i = 1; i <= 5; ++i) {
            controls << combos.at(i - 1);
            fields << QStringLiteral("F_P%1").arg(i);
            // An extra field is required only when the firm has a name for it. With F_P2_NAME
            // filled and F_P2 empty the save stops; with both empty it goes on.
            checks << !directories::FieldText(r, QStringLiteral("F_P%1_NAME").arg(i)).isEmpty();
        }
        if (!TD1::CheckRequiredFields(*r, controls, fields, checks)) return false;
    }
    if (!DerivedNames()) return false;
    // Yes means the user wants to correct the postal name, so this save stops. The question is not
    // repeated on the next one.
    if (AskPostalName()) {
        TD1::FocusControl(ui->AddrNameDBEdit);
        return false;
    }
    // A code of the wrong form stops the save; a wrong check digit is only told.
    if (!directories::CheckFirmCodeForm(directories::FieldText(r, QStringLiteral("F_B_CODE")), ui->CodeDBEdit))
        return false;
    CheckCode();
    const QString sap = FindDuplicate(QStringLiteral("F_SAP_BP"), directories::FieldText(r, QStringLiteral("F_SAP_BP")));
    // A repeated SAP code stops the save outright, while a repeated registration code below only
    // asks whether to save all the same.
    if (!sap.isEmpty()) {
        core::messageDlg(QStringLiteral("В базі є фірма з таким значенням \"Код фірми BP\":\r\n\"") + sap +
                             QStringLiteral("\"\r\n\r\nЗапис відмінено!"),
                         core::MsgKind::Error, core::mbOK);
        TD1::FocusControl(ui->SapCodeDBEdit);
        return false;
    }
    const QString code = FindDuplicate(QStringLiteral("F_B_CODE"), directories::FieldText(r, QStringLiteral("F_B_CODE")));
    if (!code.isEmpty() &&
        core::messageDlg(QStringLiteral("В базі є фірма з таким значенням \"Код ЄДРПОУ\":\r\n\"") + code +
                             QStringLiteral("\"\r\n\r\nЗаписати все одно?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes) {
        TD1::FocusControl(ui->CodeDBEdit);
        return false;
    }
    // Built once every check passed, so it carries what is saved, not a refused attempt's values.
    if (directories::FieldText(r, QStringLiteral("F_B_BUCHDATA")).trimmed().isEmpty()) FillBankDetails();
    return true;
}

// Writes the details under the key of the saved firm. Contacts and accounts have a column of their
// own for the firm, so their table name stays empty. Partners and groups live in tables shared
// with other owners, so they also get FIRM for the master table column.
void TFirmForm::WriteDetails(int key, db::Query& aux)
{
    db::Query& w = D1->WriteQuery();
    // Contacts take their keys from the generator the contact editor alone uses too.
    Session()->WriteDetail(key, QString(), QString(), *Contacts(), QStringLiteral("FC_F_ID"), QStringLiteral("FC_KEY_ID"),
                           QStringLiteral("FIRM_CONTACT"), aux, w, {}, {}, QStringLiteral("FCONTACT_KEY_GEN"));
    Session()->WriteDetail(key, QString(), QString(), *Accounts(), QStringLiteral("FB_F_ID"), QStringLiteral("FB_KEY_ID"),
                           QStringLiteral("FIRM_BANK"), aux, w, {}, {}, QStringLiteral("FBANK_KEY_GEN"));
    Session()->WriteDetail(key, kFirm, QStringLiteral("TS_MASTER_TABLE"), *Partners(), QStringLiteral("TS_MASTER_ID"),
                           QStringLiteral("TS_KEY_ID"), QStringLiteral("TBL_SLAVE"), aux, w, {}, {},
                           QStringLiteral("TBL_SLAVE_KEY_GEN"));
    Session()->WriteDetail(key, kFirm, QStringLiteral("TG_MASTER_TABLE"), *Groups(), QStringLiteral("TG_MASTER_ID"),
                           QStringLiteral("TG_KEY_ID"), QStringLiteral("TBL_GRP"), aux, w, {}, {},
                           QStringLiteral("TBL_GRP_KEY_GEN"));
    // The write query has served the details and is used again, so it is closed before it gets new
    // SQL. The procedure comes last because the rows of this save have to be in place by then.
    w.close();
    w.setSql(QStringLiteral("execute procedure FIRM_MAIN_UPD"));
    w.exec();
}

void TFirmForm::AfterSave(int key)
{
    // A new firm has its key from here on, so a later reload finds it.
    d->key = key;
    // An invalid time takes the place of the recorded load time of the firm list.
    D1->SetFirmListLoadTime(QDateTime());
    // Keeps the scroll callback quiet while the list is refreshed; AfterRefresh clears it again.
    d->loading = true;
}

void TFirmForm::AfterRefresh(int key)
{
    // Cleared first, so the scroll callback works again whichever branch follows.
    d->loading = false;
    // The list's row may not be this firm (a list of other firms, or none): read it back.
    if (!ListDataSet() || !ListDataSet()->isOpen() || ListDataSet()->isEmpty() ||
        ListDataSet()->field(QStringLiteral("F_KEY_ID")).asInteger() != key) {
        const QString k = QString::number(key);
        // Opened by the saved key and not through ReloadFirm, which takes its key from the list's
        // row and would show another firm.
        Session()->ReopenTables(
            TClientDS::MakeRows5({QStringLiteral("F_KEY_ID")}, {QStringLiteral("F_KEY_ID")}, {QStringLiteral("F_KEY_ID")},
                                 {QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_MASTER_TABLE"),
                                  QStringLiteral("TS_SLAVE_TABLE")},
                                 {QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_MASTER_TABLE")}),
            TClientDS::MakeRows5({k}, {k}, {k}, {k, kFirm, kFirm}, {k, kFirm}));
        RecordLoaded();
    } else {
        ReloadFirm();
    }
    // The key of the record is known only now for a new firm, so its total is worked out again.
    ShowFirmTotal();
}

// --- moving and closing -------------------------------------------------------------------

void TFirmForm::MoveList(int step)
{
    // Moves the list and lets its callback bring the card along. Cancel, or a save that fails,
    // leaves both where they are. With No the changes are dropped by the reload.
    db::Query* list = ListDataSet();
    if (!list || !list->isOpen()) return;
    if (HasUnsavedChanges()) {
        const int answer = core::messageDlg(CloseQuestion(), core::MsgKind::Confirmation, core::mbYesNoCancel);
        if (answer == core::mrCancel) return;
        if (answer == core::mrYes && !SaveFirm()) return;
    }
    switch (step) {
    case -2: list->first(); break;
    case -1: list->prior(); break;
    case 1: list->next(); break;
    default: list->last(); break;
    }
    // Calls the callback chained in OpenFirm, which runs the list's own reaction and then reloads
    // the card for the new row.
    if (auto handler = D1->AfterScroll(*list)) handler(*list);
}

void TFirmForm::done(int result)
{
    // The base class may keep the card open, for instance when the user cancels the closing. A
    // card that was visible and still is has not closed, so its state and callback are left alone.
    const bool wasVisible = isVisible();
    TDirectoryEditForm::done(result);
    if (wasVisible && isVisible()) return;   // kept open
    D1->SetSelectedKey(directories::FieldText(Record(), QStringLiteral("F_KEY_ID")).toInt());
    // A failure to store the layout must not get in the way of closing, and RestoreChain below has
    // to run in any case.
    try {
        D1->SaveFormState(kFirm, {this, ui->PCMain, ui->PCParams});
    } catch (const std::exception&) {
    }
    RestoreChain();
}

void TFirmForm::keyPressEvent(QKeyEvent* event)
{
    // Both Ctrl and Shift are needed, which leaves the plain arrows and Page keys to the controls
    // and grids.
    if ((event->modifiers() & Qt::ControlModifier) && (event->modifiers() & Qt::ShiftModifier)) {
        int step = 0;
        switch (event->key()) {
        case Qt::Key_PageUp: case Qt::Key_Left: case Qt::Key_Up: step = -1; break;
        case Qt::Key_PageDown: case Qt::Key_Right: case Qt::Key_Down: step = 1; break;
        case Qt::Key_Home: step = -2; break;
        case Qt::Key_End: step = 2; break;
        default: break;
        }
        // Other keys with Ctrl and Shift keep step 0 and go on to the handling below.
        if (step) {
            event->accept();
            MoveList(step);
            return;
        }
    }
    // Ctrl+Enter is not bound here: the card closes only through its buttons or Escape.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Enter is taken here and does nothing, so QDialog does not get to press a default button
        // with it.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace directories {

// Opens the card as a modal window that deletes itself on closing, so the pointer must not be used
// after the modal run. The list may be null; the card then works without moving, searching or
// starting a new firm.
int RunFirmCard(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    auto* form = new TFirmForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->OpenFirm(listDataSet, key, settings);
    return core::execModal(*form);
}

} // namespace directories
