/*
 * Adds to the common sales document form what is particular to FORMA: attached files, type and
 * state trees, a responsible user and a shipment term. DetailSets appends the query of the files
 * and notes its number, without which Files() gives null. OpenKind then binds the controls to the
 * header, builds the file panel and the trees, and listens to the header's changes. Each change
 * passes through HeaderChanged, which refreshes the totals and the actions, and WriteKind writes
 * the file rows under the document's key.
 */
#include "documents/sales/forma/FormaForm.h"
#include "ui_FormaForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/panels/DocHeaderForm.h"
#include "documents/sales/forma/FormaRules.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>

namespace sales {

namespace {
// A click on the shipment term opens the calendar for it.
class FormaTermDateClick : public QObject {
public:
    // The form is the filter's parent and deletes it, so the plain pointer back to the form does
    // not outlive it.
    explicit FormaTermDateClick(TFormaForm* form) : QObject(form), m_form(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The release is taken from the edit once the calendar has been run. Without a header
        // there is nothing to write the date into, and the event goes on as usual.
        if (event->type() == QEvent::MouseButtonRelease && m_form->Header()) {
            D1->PickDateIntoField(*m_form->Header(), QStringLiteral("FR_MAIN_TOVAR_DDATE"));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TFormaForm* m_form;
};

// A null TF_KEY_ID compares as unknown and matches no row, so the rows then come by their master
// table and id. The key settles the order of files with equal names.
const char* const kFormaFilesSql =
    "SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  ((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  "
    "(TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY TF_FILENAME COLLATE WIN1251_UA, TF_KEY_ID";
} // namespace

struct TFormaForm::Private {
    // Owned by this form: deleted in the destructor and before OpenKind builds another one.
    QWidget* files = nullptr;
    TRyDBComboTreeView* typeTree = nullptr;
    TRyDBComboTreeView* stateTree = nullptr;
    QList<QAction*> actions;
    // Kept so that the destructor can cut the link to the header before the document closes.
    QMetaObject::Connection headerConnection;
    // The number of the files set among the detail sets, counted from 1, with 0 meaning that
    // DetailSets has not run. If the base gives two sets, the files are number 3.
    int filesIndex = 0;
};

TFormaForm::TFormaForm(QWidget* parent)
    : TSalesDocForm(SalesDocKindOf(QStringLiteral("FORMA")), parent), ui(std::make_unique<Ui::TFormaForm>()),
      d(std::make_unique<Private>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FormaForm"));
    SetCommonControls(UsualControls<CommonControls>(*ui));
    ui->PCParams->setCurrentIndex(0);
    ui->TermDateDBEdit->installEventFilter(new FormaTermDateClick(this));

    // One row for each action of this form: where its pointer is stored, how it looks, the button
    // that shows it, and the header column that must be nonzero for the action to be enabled.
    struct Def {
        QAction** target;
        const char* name;
        const char* caption;
        const char* hint;
        QToolButton* button;
        const char* field;
        std::function<void()> run;
    };
    const Def defs[] = {
        {&OpenTypeFormaAction, "OpenTypeFormaAction", "...", "Довідник типів форми", ui->OpenTypeBtn, "FR_TYPE",
         [this] {
             D2->EditTypeCategory(QStringLiteral("FormaType"), QStringLiteral("Типи форми"), QStringLiteral("FORMA"),
                                  Settings().value(QStringLiteral("PD_KEY_ID")).toInt(), QStringLiteral("FR_TYPE"), {},
                                  Settings());
         }},
        {&OpenStateFormaAction, "OpenStateFormaAction", "...", "Довідник станів форми", ui->OpenStateBtn, "FR_STATE",
         [this] {
             D2->EditTypeCategory(QStringLiteral("FormaState"), QStringLiteral("Стани форми"), QStringLiteral("FORMA"),
                                  Settings().value(QStringLiteral("PD_KEY_ID")).toInt(), QStringLiteral("FR_STATE"),
                                  {}, Settings());
         }},
        {&ClearMasterUserFormaAction, "ClearMasterUserFormaAction", "X", "Очистити", ui->ClearMasterUserBtn,
         "FR_MASTER_USER",
         [this] {
             // The call works from the counterparty's id in the header. HeaderChanged triggers
             // this same action when the counterparty is replaced.
             TD2::SetResponsibleUser(Header()->asInteger(QStringLiteral("FR_F_ID")), Settings(), Header(),
                                     QStringLiteral("FR_MASTER_USER"));
         }},
    };
    for (const Def& def : defs) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setIconText(action->text());  // a button shows the icon text, from which "..." would be stripped
        action->setObjectName(QString::fromLatin1(def.name));
        action->setToolTip(QString::fromUtf8(def.hint));
        addAction(action);
        const QString field = QString::fromLatin1(def.field);
        // The two actions that open a directory also need a type category editor to be present.
        // The one for the responsible user does without it.
        const bool needsEditor = field != QLatin1String("FR_MASTER_USER");
        // The order of the tests matters: the header may be null before a document is opened, and
        // its value is read after it is known to be active and not empty.
        core::SetActionUpdate(action, [this, field, needsEditor] {
            data::MemDataSet* h = Header();
            return h && h->isActive() && !h->isEmpty() && h->asInteger(field) != 0 && D2 &&
                   (!needsEditor || TD2::HasTypeCategoryEditor());
        });
        // The function is copied into the handler because the table of definitions ends with the
        // constructor. The actions are updated afterwards, as the run may have changed the column
        // they depend on.
        core::SetActionExecute(action, [this, run = def.run] {
            run();
            UpdateActions();
        });
        def.button->setDefaultAction(action);
        *def.target = action;
        d->actions << action;
    }
}

TFormaForm::~TFormaForm()
{
    // Cut first, so that header changes made while closing no longer reach HeaderChanged. The file
    // panel goes next, while the document whose rows it shows is still open.
    QObject::disconnect(d->headerConnection);
    delete d->files;
    d->files = nullptr;
    CloseDocument();
}

data::MemDataSet* TFormaForm::Files() const
{
    // Null without a session or before the set has its number, so callers test the result.
    return Session() && d->filesIndex ? Session()->ClientDataSet(d->filesIndex) : nullptr;
}
QWidget* TFormaForm::FilePanel() const { return d->files; }
QTabWidget* TFormaForm::MainPages() const { return ui->PCMain; }
TRyDBComboTreeView* TFormaForm::TypeTree() const { return d->typeTree; }
TRyDBComboTreeView* TFormaForm::StateTree() const { return d->stateTree; }
void TFormaForm::UpdateActions() { core::UpdateActions(d->actions); }

// The form lives on the stack for the length of the modal run, so the caller's list must stay
// valid until this returns the dialog's result.
int TFormaForm::EditForma(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TFormaForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

QList<TSalesDocForm::DetailSet> TFormaForm::DetailSets(int key) const
{
    // Goods lines, links, then the attached files (their own key left without a value).
    QList<DetailSet> sets = TSalesDocForm::DetailSets(key);
    sets << DetailSet{QString::fromLatin1(kFormaFilesSql), {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID")},
                      {QStringLiteral("FORMA"), QString::number(key)}};
    // The size right after the append is the files' own number. Sets put in front of them are
    // counted by themselves, but a further set has to be appended below this line.
    d->filesIndex = int(sets.size());
    return sets;
}

void TFormaForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { BindField(control, h, field); };
    bind(ui->MainTovarNumberDBEdit, "FR_MAIN_TOVAR_NUMBER");
    bind(ui->TermDateDBEdit, "FR_MAIN_TOVAR_DDATE");
    bind(ui->NotesDBMemo, "FR_NOTES");
    bind(ui->ActiveCB, "FR_ACTIVE");
    bind(ui->TypeDBEdit, "FR_TYPE");
    bind(ui->StateDBEdit, "FR_STATE");
    {
        // The choice is limited to users whose group id is null or 0.
        auto users = D1->NewQuery();
        users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME, U_LNAME FROM USERS WHERE (U_GRP_ID IS NULL OR "
                                     "U_GRP_ID=0) ORDER BY U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
        users->open();
        users->fetchAll();
        QStringList names;
        QVariantList keys;
        for (int r = 0; r < users->fetchedCount(); ++r) {
            QString name = users->fieldAt(r, 1).asString();
            // The second name is added when there is one: "A" and "B" give "A | B", while "A"
            // alone stays "A" without a separator.
            if (!users->fieldAt(r, 2).asString().isEmpty()) name += QStringLiteral(" | ") + users->fieldAt(r, 2).asString();
            names << name;
            keys << users->fieldAt(r, 0).asVariant();
        }
        ui->MasterUserCB->SetListTable(QStringLiteral("USERS"));
        // Names and keys are parallel lists: item r of one belongs to item r of the other, so both
        // are filled in the same pass.
        ui->MasterUserCB->SetListItems(names, keys);
        bind(ui->MasterUserCB, "FR_MASTER_USER");
    }
    // A repeated opening replaces the panel; without this a second one would be put beside the
    // first. Deleting null on the first call does nothing.
    delete d->files;
    d->files = D1->EmbedFileGrid(ui->PanelFiles, Files(), QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_FILE"),
                                 QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILESIZE"), QStringLiteral("TF_NOTES"),
                                 Settings());
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    d->typeTree = D1->AttachTypeComboTree(ui->TypeDBEdit, h, QStringLiteral("FR_TYPE"), QStringLiteral("FormaType"), period);
    d->stateTree =
        D1->AttachTypeComboTree(ui->StateDBEdit, h, QStringLiteral("FR_STATE"), QStringLiteral("FormaState"), period);
    d->headerConnection = connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& f) { HeaderChanged(f); });
    connect(h, &data::MemDataSet::afterScroll, this, [this] { UpdateSums(); });
    // A document of files alone opens on its files.
    const bool filesOnly = Goods() && Goods()->isEmpty() && Files() && !Files()->isEmpty();
    // The goods page is shown in the other cases: when there are goods, when both sets are empty,
    // or when a set is absent.
    ui->PCMain->setCurrentWidget(filesOnly ? ui->TSFiles : ui->TSTovar);
    UpdateSums();
    UpdateActions();
}

// The responsible user is set first, so the refresh below already sees the new value. Should that
// write signal a change in turn, the column is no longer FR_F_ID and the action is not run again.
void TFormaForm::HeaderChanged(const QString& field)
{
    // Another counterparty: the responsible user follows it.
    if (field.compare(QLatin1String("FR_F_ID"), Qt::CaseInsensitive) == 0) TD1::ExecuteAction(ClearMasterUserFormaAction);
    UpdateSums();
    UpdateActions();
}

// These texts are not bound to the header, so each path that changes or shows it has to call this.
void TFormaForm::UpdateSums()
{
    const auto text = [this](const char* field) { return HeaderMoney(QString::fromLatin1(field)); };
    ui->NetDBText->setText(text("FR_TOTAL_NET"));
    ui->VatDBText->setText(text("FR_VAT"));
    ui->NrDBText->setText(text("FR_NR"));
}

// Gives a new document its starting values. The keys of the file rows are emptied first, so rows
// taken over from another document do not keep the identity of the originals when WriteKind writes
// them.
bool TFormaForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    // A copy gets copies of the files of its own.
    if (data::MemDataSet* files = Files()) TD1::SetFieldsOnAllRows(*files, {QStringLiteral("TF_KEY_ID")}, {QVariant()});
    data::MemDataSet& h = *Header();
    EditRow(h);
    // The term is counted from today at midnight and not from the document's date, so a later
    // change of that date does not move it here.
    h.setValue(QStringLiteral("FR_MAIN_TOVAR_DDATE"), QDateTime(forma::TermDate(QDate::currentDate()), QTime(0, 0)));
    h.setValue(QStringLiteral("FR_STATE"), forma::kNewState);
    // The responsible user starts as the user of the settings. A missing setting converts to 0.
    h.setValue(QStringLiteral("FR_MASTER_USER"), Settings().value(QStringLiteral("U_KEY_ID")).toInt());
    return true;
}

// Pairs each required column with its control in the header panel. The controls are found by
// object name, so renaming one there makes its entry a null widget without a compile error.
QList<TSalesDocForm::Required> TFormaForm::RequiredColumns() const
{
    QWidget* header = HeaderPanel();
    const auto inHeader = [header](const char* name) -> QWidget* {
        return header ? header->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    return {{QStringLiteral("FR_F_ID"), inHeader("FirmsLookupCB")}, {QStringLiteral("FR_DDATE"), inHeader("DateDBE")}};
}

// Writes the file rows with the document's key as their master id; TF_KEY_GEN names the generator
// for row keys. The auxiliary query is a separate one from the session's write query. Without a
// files set there is nothing to write.
void TFormaForm::WriteKind(int key, bool isNew)
{
    Q_UNUSED(isNew)
    data::MemDataSet* files = Files();
    if (!files) return;
    auto aux = D1->NewWriteQuery();
    Session()->WriteDetail(key, QStringLiteral("FORMA"), QStringLiteral("TF_MASTER_TABLE"), *files,
                           QStringLiteral("TF_MASTER_ID"), QStringLiteral("TF_KEY_ID"), QStringLiteral("TBL_FILES"), *aux,
                           D1->WriteQuery(), {}, {}, QStringLiteral("TF_KEY_GEN"));
}

void TFormaForm::ShownKind()
{
    UpdateSums();
    UpdateActions();
}

} // namespace sales
