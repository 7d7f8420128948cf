/*
 * Edits one project in a modal window: its type, state, priority, responsible user and notes, its
 * characteristics, and a read-only style view of the goods gathered from its documents. The
 * constructor builds the widgets and goods queries, and OpenKind later binds them to the header
 * data set and creates the directory actions. From then on header changes arrive in HeaderChanged,
 * which refreshes the actions and may run the one for the responsible user. The goods are not read
 * on opening but when ShowGoods runs, because they are looked up by the project's key. InitKind,
 * RequiredColumns and WriteKind supply the starting values, the mandatory fields and the extra
 * step on writing.
 */
#include "documents/sales/project/ProektForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/project/PlainDocLayout.h"
#include "documents/sales/project/ProjectRules.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/panels/DocHeaderForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

// Holds plain pointers to the controls and queries of the form. The two goods panels stay null
// until ShowGoods first runs, and the form's destructor deletes them explicitly.
struct TProektForm::Private {
    PlainDocLayout layout;
    TDBEdit* typeEdit = nullptr;
    TDBEdit* stateEdit = nullptr;
    TDBEdit* priorityEdit = nullptr;
    QToolButton* typeButton = nullptr;
    QToolButton* stateButton = nullptr;
    QToolButton* priorityButton = nullptr;
    QToolButton* clearUserButton = nullptr;
    TDBLookupComboBox* userBox = nullptr;
    TDBMemo* notes = nullptr;
    TDBCheckBox* active = nullptr;
    QGroupBox* goodsBox = nullptr;
    QGroupBox* orderBox = nullptr;
    QToolButton* showGoods = nullptr;
    QWidget* characteristics = nullptr;
    db::Query* goods = nullptr;
    db::Query* orderGoods = nullptr;
    TDocListGridForm* goodsPanel = nullptr;
    TDocListGridForm* orderPanel = nullptr;
    // Kept so that the destructor can cut the link to the header before the document is closed.
    QMetaObject::Connection headerConnection;
};

TProektForm::TProektForm(QWidget* parent)
    : TSalesDocForm(SalesDocKindOf(QStringLiteral("PROEKT")), parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("ProektForm"));
    setWindowTitle(QStringLiteral("Проект"));
    d->layout = BuildPlainDocLayout(*this);
    QFormLayout* main = AddFormPage(d->layout.pages, QStringLiteral("TSProekt"), QStringLiteral("Проект"));
    d->typeEdit = AddEditRow(main, QStringLiteral("TypeDBEdit"), QStringLiteral("Тип:"), &d->typeButton);
    d->stateEdit = AddEditRow(main, QStringLiteral("StateDBEdit"), QStringLiteral("Стан:"), &d->stateButton);
    d->priorityEdit =
        AddEditRow(main, QStringLiteral("PriorityDBEdit"), QStringLiteral("Важливість:"), &d->priorityButton);
    QWidget* page = main->parentWidget();
    d->userBox = new TDBLookupComboBox(page);
    d->userBox->setObjectName(QStringLiteral("MasterUserCB"));
    d->clearUserButton = new QToolButton(page);
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(d->userBox, 1);
    userRow->addWidget(d->clearUserButton);
    main->addRow(QStringLiteral("Відповідальний:"), userRow);
    d->active = new TDBCheckBox(page);
    d->active->setObjectName(QStringLiteral("ActiveDBCheckBox"));
    d->active->setText(QStringLiteral("Активний"));
    main->addRow(QString(), d->active);
    d->notes = new TDBMemo(page);
    d->notes->setObjectName(QStringLiteral("NotesDBMemo"));
    main->addRow(QStringLiteral("Примітки:"), d->notes);

    // The page stays empty here: its edits take their data source from the header, so OpenKind
    // fills it.
    d->characteristics = new QWidget(d->layout.pages);
    d->characteristics->setObjectName(QStringLiteral("TSParams"));
    d->layout.pages->addTab(d->characteristics, QStringLiteral("П1-П5"));

    auto* goodsPage = new QWidget(d->layout.pages);
    goodsPage->setObjectName(QStringLiteral("TSTovar"));
    auto* goodsLayout = new QVBoxLayout(goodsPage);
    d->showGoods = new QToolButton(goodsPage);
    d->showGoods->setToolButtonStyle(Qt::ToolButtonTextOnly);
    d->showGoods->setObjectName(QStringLiteral("ShowTovarBtn"));
    goodsLayout->addWidget(d->showGoods, 0, Qt::AlignLeft);
    d->goodsBox = new QGroupBox(QStringLiteral("Товари договорів та рахунків"), goodsPage);
    d->goodsBox->setObjectName(QStringLiteral("GoodsGB"));
    d->orderBox = new QGroupBox(QStringLiteral("Товари замовлення"), goodsPage);
    d->orderBox->setObjectName(QStringLiteral("OrderGoodsGB"));
    goodsLayout->addWidget(d->goodsBox, 1);
    goodsLayout->addWidget(d->orderBox, 1);
    d->layout.pages->addTab(goodsPage, QStringLiteral("Товари проекту"));
    // Hands the frame's widgets to the base form, which knows nothing of PlainDocLayout and
    // receives them through this struct.
    CommonControls c;
    c.panelHeader = d->layout.panelHeader;
    c.pages = d->layout.pages;
    c.templateBox = d->layout.templateBox;
    c.save = d->layout.save;
    c.cancel = d->layout.cancel;
    c.help = d->layout.help;
    c.keyLabel = d->layout.keyLabel;
    SetCommonControls(c);

    ShowTovarAction = new QAction(QStringLiteral("Показати товари"), this);
    ShowTovarAction->setObjectName(QStringLiteral("ShowTovarAction"));
    addAction(ShowTovarAction);
    d->showGoods->setDefaultAction(ShowTovarAction);
    // A new project has no goods to show yet, since the goods queries select by the project's key;
    // the action is therefore enabled only when IsNew is false.
    core::SetActionUpdate(ShowTovarAction, [this] { return !IsNew(); });
    core::SetActionExecute(ShowTovarAction, [this] { ShowGoods(); });
    d->goods = D1->CreateQuery(this, QStringLiteral("TovarDS"));
    d->orderGoods = D1->CreateQuery(this, QStringLiteral("ZakazDS"));
}

TProektForm::~TProektForm()
{
    // The order matters. The header link goes first, so that changes made while closing no longer
    // reach HeaderChanged. The panels go next, while the document and the queries they display
    // still exist. If the goods were never shown, both panel pointers are null and the deletes do
    // nothing.
    QObject::disconnect(d->headerConnection);
    delete d->goodsPanel;
    delete d->orderPanel;
    CloseDocument();
}

// Both queries exist from the constructor on, but it is ShowGoods that opens them, so a caller
// that wants rows has to run it first.
db::Query* TProektForm::GoodsQuery() const { return d->goods; }
db::Query* TProektForm::OrderGoodsQuery() const { return d->orderGoods; }

int TProektForm::EditProekt(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The form lives on the stack for the length of the modal run, so nothing may keep a pointer
    // to it or its controls after the return. The result is whatever execModal gives.
    TProektForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

void TProektForm::OpenKind()
{
    data::MemDataSet* h = Header();
    // The lambda is generic because edits, the memo, the check box and the combo box are different
    // types that all go through the same BindField call.
    const auto bind = [h](auto* control, const char* field) { BindField(control, h, field); };
    bind(d->typeEdit, "PK_TYPE");
    bind(d->stateEdit, "PK_STATE");
    bind(d->priorityEdit, "PK_PRIORITY");
    bind(d->notes, "PK_NOTES");
    bind(d->active, "PK_ACTIVE");
    LoadUserBox(*d->userBox);
    bind(d->userBox, "PK_MASTER_USER");
    // The layout check keeps the five rows from being built a second time if OpenKind runs again
    // on the same form.
    if (!d->characteristics->layout()) AddCharacteristics(d->characteristics, new QGridLayout(d->characteristics), *this);
    // The same period key goes to all three trees, so the type, state and priority choices are
    // attached for one period.
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    D1->AttachTypeComboTree(d->typeEdit, h, QStringLiteral("PK_TYPE"), QStringLiteral("ProektType"), period);
    D1->AttachTypeComboTree(d->stateEdit, h, QStringLiteral("PK_STATE"), QStringLiteral("ProektState"), period);
    D1->AttachTypeComboTree(d->priorityEdit, h, QStringLiteral("PK_PRIORITY"), QStringLiteral("ProektPriority"), period);
    // The actions are created once and reused: openType doubles as the mark that this block, the
    // priority action included, has already run.
    if (!TypeActions.openType) {
        TypeActions = CreateTypeStateActions(
            *this,
            {"OpenProektTypeAction", "OpenProektStateAction", "ClearMasterUserProektAction", "Довідник типів проекту",
             "Довідник станів проекту", "ProektType", "ProektState", "Типи проекту", "Стани проекту"},
            d->typeButton, d->stateButton, d->clearUserButton);
        TypeActions.clearMasterUser->setToolTip(QStringLiteral("Очистити поле відповідального користувача"));
        OpenProektPriorityAction = new QAction(QStringLiteral("..."), this);
        OpenProektPriorityAction->setIconText(OpenProektPriorityAction->text());  // the button shows the dots
        OpenProektPriorityAction->setObjectName(QStringLiteral("OpenProektPriorityAction"));
        OpenProektPriorityAction->setToolTip(QStringLiteral("Довідник пріоритетів проекту"));
        addAction(OpenProektPriorityAction);
        d->priorityButton->setDefaultAction(OpenProektPriorityAction);
        // The button works only when D2 exists and the header row has a priority other than 0. The
        // execute handler below uses D2 without testing it, so this condition has to go on doing
        // so.
        core::SetActionUpdate(OpenProektPriorityAction, [this] {
            data::MemDataSet* hd = Header();
            return D2 && hd && !hd->isEmpty() && hd->asInteger(QStringLiteral("PK_PRIORITY")) != 0;
        });
        core::SetActionExecute(OpenProektPriorityAction, [this] {
            D2->EditTypeCategory(QStringLiteral("ProektPriority"), QStringLiteral("Пріоритети проекту"),
                                 QStringLiteral("PROEKT"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt(),
                                 QStringLiteral("PK_PRIORITY"), {}, Settings());
        });
    }
    d->headerConnection =
        connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& f) { HeaderChanged(f); });
    UpdateActions();
}

void TProektForm::UpdateActions()
{
    // Evaluates the enabled state of the form's five actions together. It is called on opening, on
    // showing and on header changes, because the conditions read the current header row.
    core::UpdateActions({ShowTovarAction, TypeActions.openType, TypeActions.openState, TypeActions.clearMasterUser,
                         OpenProektPriorityAction});
}

void TProektForm::HeaderChanged(const QString& field)
{
    // With the setting at "-1", a change of the firm also runs the responsible user action. The
    // setting is trimmed, so " -1 " counts as well, while any other value leaves the user alone.
    if (field == QLatin1String("PK_F_ID") &&
        Settings().value(QStringLiteral("Проект: відповідальний з фірми")).trimmed() == QLatin1String("-1")) {
        // The next line reads isEnabled, which may still reflect the header before this change, so
        // the states are refreshed first.
        UpdateActions();
        if (TypeActions.clearMasterUser && TypeActions.clearMasterUser->isEnabled()) TD1::ExecuteAction(TypeActions.clearMasterUser);
    }
    // Refreshed for every field, and again after the action above, which may itself have changed
    // the responsible user.
    UpdateActions();
}

bool TProektForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    data::MemDataSet& h = *Header();
    EditRow(h);
    const auto initial = [&](const char* setting, const char* field) {
        const QString v = Settings().value(QString::fromUtf8(setting)).trimmed();
        // An empty setting or "0" gives a null field, not the number 0, so no type, state or
        // priority is chosen. For example, " 3 " is trimmed and stored as 3, while "0" leaves the
        // column null.
        h.setValue(QString::fromLatin1(field), v.isEmpty() || v == QLatin1String("0") ? QVariant() : QVariant(v.toInt()));
    };
    initial("Проект: початковий тип", "PK_TYPE");
    initial("Проект: початковий стан", "PK_STATE");
    initial("Проект: початковий пріоритет", "PK_PRIORITY");
    // A new project starts with the user from the U_KEY_ID setting as the responsible one; it can
    // be changed on the first page.
    h.setValue(QStringLiteral("PK_MASTER_USER"), Settings().value(QStringLiteral("U_KEY_ID")).toInt());
    return true;
}

QList<TSalesDocForm::Required> TProektForm::RequiredColumns() const
{
    QWidget* header = HeaderPanel();
    // Header controls are found by object name at run time. A renamed control, or a header panel
    // that is not there, gives a null widget without any compile error, while the column stays in
    // the list.
    const auto inHeader = [header](const char* name) -> QWidget* {
        return header ? header->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    return {{QStringLiteral("PK_F_ID"), inHeader("FirmsLookupCB")},
            {QStringLiteral("PK_NUMBER"), inHeader("NumberDBE")},
            {QStringLiteral("PK_DDATE"), inHeader("DateDBE")},
            {QStringLiteral("PK_SHABLON_ID"), d->layout.templateBox}};
}

void TProektForm::WriteKind(int key, bool isNew)
{
    Q_UNUSED(key)
    Q_UNUSED(isNew)
    data::MemDataSet& h = *Header();
    // Uses the same rule as invoices, passing the firm and the responsible user as they stand in
    // the header. It runs on each write, for new and existing projects alike.
    invoice::GiveFirmResponsibleUser(h.asInteger(QStringLiteral("PK_F_ID")), h.asInteger(QStringLiteral("PK_MASTER_USER")));
}

void TProektForm::ShowGoods()
{
    const int key = Header()->asInteger(QStringLiteral("PK_KEY_ID"));
    // Key 0 means there is no project row to search by, so neither query is opened and no panel is
    // created.
    if (!key) return;
    // The three lists below are matched by position and hold eight entries each: TT_SNAME goes
    // with "Назва" and width 140, TT_NUMBER with "Кількість" and 65. A new column needs an entry
    // in all three, and in both SQL texts, since the two panels share the lists.
    const QStringList fields{QStringLiteral("TT_SNAME"), QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE0"),
                             QStringLiteral("TT_DISCOUNT"), QStringLiteral("TT_PRICE"), QStringLiteral("TT_TOTAL_NET"),
                             QStringLiteral("TT_VAT"), QStringLiteral("TT_TOTAL")};
    const QStringList captions{QStringLiteral("Назва"), QStringLiteral("Кількість"), QStringLiteral("Ціна 0"),
                               QStringLiteral("Знижка, %"), QStringLiteral("Ціна"), QStringLiteral("Всього -"),
                               QStringLiteral("ПДВ"), QStringLiteral("Всього +")};
    const TIntArr widths{140, 65, 65, 65, 65, 65, 65, 65};
    // The queries are opened on each call, so pressing the button again reads the goods afresh.
    // The key travels as a parameter value beside its name PK_KEY_ID and is not pasted into the
    // SQL text.
    D1->OpenQuerySql(*d->goods, project::GoodsSql(), true, {}, {}, 0, QString(), {QString::number(key)},
                     {QStringLiteral("PK_KEY_ID")});
    D1->OpenQuerySql(*d->orderGoods, project::OrderGoodsSql(), true, {}, {}, 0, QString(), {QString::number(key)},
                     {QStringLiteral("PK_KEY_ID")});
    // Each panel is set up once, after its query has been opened; on later calls the existing grid
    // stays attached to the same query object. Without the check every press would put another
    // grid into the same group box.
    if (!d->orderPanel) {
        d->orderPanel = new TDocListGridForm(this);
        d->orderPanel->SetupListGrid(d->orderBox, fields, captions, widths, nullptr, d->orderGoods, nullptr, nullptr,
                                     QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_KEY_ID"), QString(), false,
                                     QString(), true, &Settings());
    }
    if (!d->goodsPanel) {
        d->goodsPanel = new TDocListGridForm(this);
        d->goodsPanel->SetupListGrid(d->goodsBox, fields, captions, widths, nullptr, d->goods, nullptr, nullptr,
                                     QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_KEY_ID"), QString(), false,
                                     QString(), true, &Settings());
    }
}

void TProektForm::ShownKind() { UpdateActions(); }

} // namespace sales
