// The roll configuration and the editor of one of its columns.
#include "reports/roll/ReportRollForm.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Each entry serves three times: as the table whose caption labels a check box, as the tail of
// that box's object name, and as the tail of a REP_AC column, so "DOG" stands for RA_DOG.
// LoadControls and StoreControls pair the entries with the check boxes by index. A new entry needs
// its RA_ column and a default in OpenRoll.
const char* const kKinds[] = {"SCHETIN", "PRIHODIN", "NALOGIN", "DOG",   "SCHET",
                              "NALOG",   "RASHOD",   "ACT",     "VOZVRATP", "VOZVRATC"};

// Both texts are stored as they stand in RAF_SUM_TYPE and compared by text. If one is reworded,
// rows saved with the old wording are no longer found by Open and show as the first type.
const QString kFieldType = QStringLiteral("Поле (за умовчанням)");
const QString kFormulaType = QStringLiteral("Формула R1C1");

QAction* makeAction(QWidget* owner, const char* name, const char* caption, const char* hint)
{
    auto* a = new QAction(QString::fromUtf8(caption), owner);
    a->setObjectName(QString::fromLatin1(name));
    if (hint) a->setToolTip(QString::fromUtf8(hint));
    owner->addAction(a);
    return a;
}

} // namespace

// --- the configuration -----------------------------------------------------------------------

struct TReportRollForm::Private {
    // A copy, because the grid is given its address and the column editor reads it after OpenRoll
    // has returned. OpenRoll assigns into this same object, so the address stays valid.
    core::SettingsList settings;
    TClientDS* session = nullptr;
    TDocListGridForm* grid = nullptr;
    QGroupBox* configGB = nullptr;
    QLineEdit* name = nullptr;
    QList<QCheckBox*> kinds;
    QAction *add = nullptr, *edit = nullptr, *remove = nullptr, *save = nullptr;
    QMenu* popup = nullptr;
    int key = 0;
    int rollType = 0;
};

// Builds the controls, the actions and a closed session; no data is read here. OpenRoll has to run
// before EditColumn or SaveRoll, which use the datasets without a null check.
TReportRollForm::TReportRollForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("ReportRollForm"));
    setWindowTitle(QStringLiteral("Конфігурація відомості"));
    resize(760, 520);
    auto* top = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    d->name = new QLineEdit(this);
    d->name->setObjectName(QStringLiteral("RaSNameDBEdit"));
    head->addRow(QStringLiteral("Назва"), d->name);
    top->addLayout(head);
    auto* kindsGB = new QGroupBox(QStringLiteral("Документи"), this);
    kindsGB->setObjectName(QStringLiteral("RollDocsGB"));
    auto* grid = new QGridLayout(kindsGB);
    int i = 0;
    for (const char* k : kKinds) {
        auto* cb = new QCheckBox(core::TableCaption(QString::fromLatin1(k)), kindsGB);
        cb->setObjectName(QStringLiteral("RA_") + QString::fromLatin1(k) + QStringLiteral("CB"));
        // Five boxes to a row: index 7, ACT, lands in row 1, column 2, counted from zero.
        grid->addWidget(cb, i / 5, i % 5);
        d->kinds << cb;
        ++i;
    }
    top->addWidget(kindsGB);
    d->configGB = new QGroupBox(QStringLiteral("Конфігурація"), this);
    d->configGB->setObjectName(QStringLiteral("ConfigGB"));
    d->configGB->setLayout(new QVBoxLayout);
    d->configGB->layout()->setContentsMargins(2, 2, 2, 2);
    top->addWidget(d->configGB, 1);

    d->add = makeAction(this, "NewRollConfigAction", "Додати рядок", "Додати новий рядок, що є колонкою у відомості");
    d->edit = makeAction(this, "EditRollConfigAction", "Редагувати", "Редагувати вибраний рядок, що є колонкою у відомості");
    d->remove = makeAction(this, "DeleteRollConfigAction", "Стерти", "Стерти вибраний рядок, що є колонкою у відомості");
    d->save = makeAction(this, "SaveAction", "Записати", nullptr);
    d->popup = new QMenu(this);
    d->popup->addActions({d->add, d->edit, d->remove});
    // FieldsDS is null while the session has no child dataset, so the pointer is tested before the
    // state and the row count.
    const auto hasRows = [this] { return FieldsDS() && FieldsDS()->isActive() && !FieldsDS()->isEmpty(); };
    core::SetActionUpdate(d->add, [this] { return FieldsDS() && FieldsDS()->isActive(); });
    core::SetActionUpdate(d->edit, hasRows);
    core::SetActionUpdate(d->remove, hasRows);
    // Saving through the action needs at least one column row. SaveRoll itself does not test this.
    core::SetActionUpdate(d->save, hasRows);
    // Runs the work of an action and keeps two kinds of failure inside the handler: AbortError
    // ends the work without a message, VedError is shown with its text. Other exceptions pass
    // through.
    const auto reported = [](const std::function<void()>& work) {
        try {
            work();
        } catch (const AbortError&) {
        } catch (const VedError& e) {
            core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        }
    };
    core::SetActionExecute(d->add, [this, reported] { reported([this] { EditColumn(true); }); });
    core::SetActionExecute(d->edit, [this, reported] { reported([this] { EditColumn(false); }); });
    core::SetActionExecute(d->remove, [this, reported] {
        reported([this] {
            data::MemDataSet* f = FieldsDS();
            if (core::messageDlg(QStringLiteral("Стерти вибраний рядок №") + f->asString(QStringLiteral("RAF_SORT")) +
                                     QStringLiteral("?"),
                                 core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
                return;
            f->remove();
            if (d->grid) d->grid->DataSetChanged();
        });
    });
    core::SetActionExecute(d->save, [this, reported] {
        // Stays false when SaveRoll throws, so the dialog closes after a successful write and
        // otherwise keeps the user's entries on screen.
        bool saved = false;
        reported([&] { saved = SaveRoll(); });
        if (saved) accept();
    });
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({d->add, d->edit, d->remove});
    bar->addSeparator();
    bar->addAction(d->save);
    top->addWidget(bar);
    d->session = new TClientDS(this);
}

// Defined here because the unique_ptr needs the complete Private to delete it, and the header only
// declares that type.
TReportRollForm::~TReportRollForm() = default;

data::MemDataSet* TReportRollForm::MainDS() const { return d->session ? d->session->ClientDataSet(0) : nullptr; }
data::MemDataSet* TReportRollForm::FieldsDS() const
{
    return d->session && d->session->ChildCount() >= 1 ? d->session->ClientDataSet(1) : nullptr;
}
TDocListGridForm* TReportRollForm::ConfigGrid() const { return d->grid; }
QAction* TReportRollForm::NewRollConfigAction() const { return d->add; }
QAction* TReportRollForm::EditRollConfigAction() const { return d->edit; }
QAction* TReportRollForm::DeleteRollConfigAction() const { return d->remove; }
QAction* TReportRollForm::SaveAction() const { return d->save; }

// Opens master and detail under one key, leaves the master row in insert or edit state with its
// nulls filled, and then shows it. Nothing is written to the database before SaveRoll.
void TReportRollForm::OpenRoll(int key, const core::SettingsList& settings, int rollType)
{
    d->settings = settings;
    d->key = key;
    d->rollType = rollType;
    // The account a column is limited to is the TYPES row of its key.
    d->session->OpenTables(
        D1->Database(), D1->ReadTransaction(),
        TClientDS::MakeSqlList(
            QStringLiteral("SELECT RA.*  FROM REP_AC RA  WHERE (RA.RA_KEY_ID=:RA_KEY_ID)  ORDER BY RA_SNAME COLLATE WIN1251_UA, RA_KEY_ID"),
            QStringLiteral("SELECT RAF.*, TP.TP_SNAME FROM REP_AC_F RAF  LEFT JOIN TYPES TP ON TP.TP_KEY_ID=RAF.RAF_AC_ID "
                           "WHERE RAF_MASTER_ID=:RAF_MASTER_ID ORDER BY RAF_SORT, RAF_KEY_ID")),
        TClientDS::MakeRows2({QStringLiteral("RA_KEY_ID")}, {QStringLiteral("RAF_MASTER_ID")}),
        TClientDS::MakeRows2({QString::number(key)}, {QString::number(key)}));
    data::MemDataSet* m = MainDS();
    // Either branch leaves the row open for changes, which the defaults below need. StoreControls
    // posts it later.
    if (m->isEmpty()) m->append();
    else m->edit();
    // Fills nulls alone, so a stored 0 is not turned back into a default. It runs for existing
    // rows too: a flag left null in the table gets its value here.
    const auto setIfNull = [m](const char* field, const QVariant& value) {
        if (m->isNull(QString::fromLatin1(field))) m->setValue(QString::fromLatin1(field), value);
    };
    setIfNull("RA_TYPE_ID", rollType);
    setIfNull("RA_SNAME", QStringLiteral("Конфігурація..."));
    // -1 means ticked, 0 not ticked. A new configuration therefore starts with two document kinds
    // on, SCHETIN and NALOG, and the other eight off.
    setIfNull("RA_SCHETIN", -1);
    setIfNull("RA_NALOG", -1);
    for (const char* f : {"RA_NALOGIN", "RA_PRIHODIN", "RA_DOG", "RA_SCHET", "RA_RASHOD", "RA_ACT", "RA_VOZVRATP",
                          "RA_VOZVRATC"})
        setIfNull(f, 0);
    // Comes after the defaults, or a new row would show an empty name and no ticks.
    LoadControls();
    if (!d->grid) {
        d->grid = new TDocListGridForm(this);
        d->grid->setObjectName(QStringLiteral("pRollConfigGrid"));
        d->grid->SetupListGrid(d->configGB,
                               {QStringLiteral("RAF_SORT"), QStringLiteral("RAF_SNAME"), QStringLiteral("TP_SNAME"),
                                QStringLiteral("RAF_FIELD"), QStringLiteral("RAF_SUM_TYPE"), QStringLiteral("RAF_ADD_IF_EMPTY")},
                               {QStringLiteral("#"), QStringLiteral("Назва"), QStringLiteral("Рахунок"),
                                QStringLiteral("Поле"), QStringLiteral("Тип суми"), QStringLiteral("Пусті")},
                               {20, 200, 100, 200, 200, 30}, d->popup, FieldsDS(), d->edit, nullptr,
                               QStringLiteral("REP_AC_F"), QStringLiteral("RAF_KEY_ID"), QString(), false,
                               QStringLiteral("Конфігурація відомості"), false, &d->settings);
    }
    setWindowTitle(QStringLiteral("Конфігурація відомості ") + m->asString(QStringLiteral("RA_SNAME")));
    core::UpdateActions({d->add, d->edit, d->remove, d->save});
}

// A box is ticked for exactly -1; another number shows as not ticked, and the next StoreControls
// writes it back as 0.
void TReportRollForm::LoadControls()
{
    data::MemDataSet* m = MainDS();
    d->name->setText(m->asString(QStringLiteral("RA_SNAME")));
    for (int i = 0; i < d->kinds.size(); ++i)
        d->kinds[i]->setChecked(m->asInteger(QStringLiteral("RA_") + QString::fromLatin1(kKinds[i])) == -1);
}

void TReportRollForm::StoreControls()
{
    data::MemDataSet* m = MainDS();
    // After a save attempt the row has been posted and is back in Browse, so a second attempt must
    // reopen it before setting values.
    if (m->state() == data::MemDataSet::State::Browse) m->edit();
    m->setValue(QStringLiteral("RA_SNAME"), d->name->text());
    for (int i = 0; i < d->kinds.size(); ++i)
        m->setValue(QStringLiteral("RA_") + QString::fromLatin1(kKinds[i]), d->kinds[i]->isChecked() ? -1 : 0);
    m->post();
}

// Puts the row into insert or edit state, lets the modal editor work on it, then posts or cancels
// it. Both ways end with the grid redrawn and the actions evaluated again, since the first column
// enables saving.
void TReportRollForm::EditColumn(bool isNew)
{
    data::MemDataSet* f = FieldsDS();
    if (isNew) {
        // Counted before append, which would add the new row: three existing columns give the new
        // one number 4. The user can change it in the editor.
        const int count = f->recordCount();
        f->append();
        f->setValue(QStringLiteral("RAF_SORT"), count + 1);
        f->setValue(QStringLiteral("RAF_FIELD"), QStringLiteral("excelFormulaRowNumber"));
        f->setValue(QStringLiteral("RAF_SUM_TYPE"), kFieldType);
        f->setValue(QStringLiteral("RAF_ADD_IF_EMPTY"), -1);
    } else {
        f->edit();
    }
    TReportRollConfigForm editor(this);
    editor.Open(f, QStringLiteral("RAF_AC_ID"), d->settings);
    if (core::execModal(editor) == QDialog::Accepted) {
        // Store leaves the account alone; the picker attached in Open is given the row and
        // RAF_AC_ID, and the key is read from there next.
        editor.Store();
        // The account's name for the list.
        const int account = f->asInteger(QStringLiteral("RAF_AC_ID"));
        // TP_SNAME comes from the join, which is not run again here, so it is set by hand to match
        // the account. Account 0 clears the name.
        f->setValue(QStringLiteral("TP_SNAME"),
                    account == 0 ? QVariant()
                                 : QVariant(D1->LookupField(QStringLiteral("TYPES"), {QStringLiteral("TP_KEY_ID")}, {account},
                                                            QStringLiteral("TP_SNAME"), false)));
        f->post();
    } else {
        // Drops an appended row, or gives an edited one its former values.
        f->cancel();
    }
    if (d->grid) d->grid->DataSetChanged();
    core::UpdateActions({d->add, d->edit, d->remove, d->save});
}

// Stores the controls, then writes the master and its columns in one write transaction. The result
// decides whether the save action closes the dialog.
bool TReportRollForm::SaveRoll()
{
    StoreControls();
    data::MemDataSet* m = MainDS();
    data::MemDataSet* f = FieldsDS();
    // 0 stands for a configuration that has no key yet. The variable is handed to WriteMaster and
    // afterwards names the master of the column rows, so the detail has to be written second.
    int key = m->isNull(QStringLiteral("RA_KEY_ID")) ? 0 : m->asInteger(QStringLiteral("RA_KEY_ID"));
    try {
        D1->StartWrite();
        auto aux = D1->NewWriteQuery();
        if (!d->session->WriteMaster(D1->GetCurrentUserName(d->settings), m->asInteger(QStringLiteral("RA_TYPE_ID")),
                                     QStringLiteral("REP_AC_KEY_GEN"), QStringLiteral("RA_TYPE_ID"),
                                     QStringLiteral("RA_USERNAME"), QStringLiteral("RA_KEY_ID"),
                                     QStringLiteral("RA_CHNG_DDATE"), QStringLiteral("REP_AC"), {}, QString(),
                                     D1->WriteQuery(), *aux, *m, key)) {
            D1->RollbackWrite();
            return false;
        }
        d->session->WriteDetail(key, QString(), QString(), *f, QStringLiteral("RAF_MASTER_ID"),
                                QStringLiteral("RAF_KEY_ID"), QStringLiteral("REP_AC_F"), *aux, D1->WriteQuery(), {}, {},
                                QStringLiteral("REP_AC_F_KEY_GEN"));
        D1->CommitWrite();
        d->key = key;
    } catch (const db::DbError& e) {
        D1->ReportDbWriteError(e);
        return false;
    } catch (...) {
        // Failures other than database errors are rolled back here and passed on to the caller,
        // where the action's wrapper meets them.
        D1->RollbackWrite();
        throw;
    }
    return true;
}

// --- one column ------------------------------------------------------------------------------

struct TReportRollConfigForm::Private {
    // The caller's dataset, not owned. Open sets it, so Store must not be called before Open.
    data::MemDataSet* row = nullptr;
    QString accountColumn;
    QLineEdit* name = nullptr;
    QLineEdit* sort = nullptr;
    QLineEdit* account = nullptr;
    QComboBox* field = nullptr;
    QComboBox* sumType = nullptr;
    QCheckBox* addIfEmpty = nullptr;
    QAction* save = nullptr;
};

TReportRollConfigForm::TReportRollConfigForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("ReportRollConfigForm"));
    setWindowTitle(QStringLiteral("Конфігурація рядка відомості"));
    resize(520, 260);
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    d->name = new QLineEdit(this);
    d->name->setObjectName(QStringLiteral("RafSNameDBEdit"));
    d->sort = new QLineEdit(this);
    d->sort->setObjectName(QStringLiteral("RafSortDBEdit"));
    d->account = new QLineEdit(this);
    d->account->setObjectName(QStringLiteral("AcDBEdit"));
    d->account->setToolTip(QStringLiteral("Фільтр по рахунку обліку за планом рахунків"));
    d->field = new QComboBox(this);
    d->field->setObjectName(QStringLiteral("RafFieldCB"));
    d->sumType = new QComboBox(this);
    d->sumType->setObjectName(QStringLiteral("RafSumTypeCB"));
    // The plain field has to be first: Open falls back to index 0 when a row's type is empty or
    // unknown.
    d->sumType->addItems({kFieldType, kFormulaType});
    d->addIfEmpty = new QCheckBox(QStringLiteral("Додавати нульові"), this);
    d->addIfEmpty->setObjectName(QStringLiteral("RafAddIfEmptyCB"));
    form->addRow(QStringLiteral("Назва (заголовок)"), d->name);
    form->addRow(QStringLiteral("Номер по порядку"), d->sort);
    form->addRow(QStringLiteral("Рахунок"), d->account);
    form->addRow(QStringLiteral("Поле даних"), d->field);
    form->addRow(QStringLiteral("Тип суми"), d->sumType);
    form->addRow(QString(), d->addIfEmpty);
    top->addLayout(form);
    QStringList captions{QStringLiteral("excelFormulaRowNumber")};
    TD2::AddGoodsVariableCaptions(captions);
    d->field->addItems(captions);
    d->save = makeAction(this, "SaveAction", "Записати", "Записати і закрити вікно");
    // The order number must be a whole number other than 0: toInt gives 0 for text such as "abc",
    // which keeps the action off. An empty name is allowed.
    core::SetActionUpdate(d->save, [this] {
        return d->sort->text().trimmed().toInt() != 0 && !d->field->currentText().trimmed().isEmpty() &&
               !d->sumType->currentText().isEmpty();
    });
    core::SetActionExecute(d->save, [this] { accept(); });
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(d->save);
    top->addWidget(bar);
    // Connected after the lists are filled and d->save exists, since the handlers use both.
    connect(d->sumType, &QComboBox::currentIndexChanged, this, [this] { SumTypeChanged(); });
    for (QLineEdit* e : {d->sort}) connect(e, &QLineEdit::textChanged, this, [this] { core::UpdateAction(d->save); });
    connect(d->field, &QComboBox::currentTextChanged, this, [this] { core::UpdateAction(d->save); });
}

TReportRollConfigForm::~TReportRollConfigForm() = default;

QLineEdit* TReportRollConfigForm::NameEdit() const { return d->name; }
QLineEdit* TReportRollConfigForm::SortEdit() const { return d->sort; }
QLineEdit* TReportRollConfigForm::AccountEdit() const { return d->account; }
QComboBox* TReportRollConfigForm::FieldCombo() const { return d->field; }
QComboBox* TReportRollConfigForm::SumTypeCombo() const { return d->sumType; }
QCheckBox* TReportRollConfigForm::AddIfEmptyCB() const { return d->addIfEmpty; }
QAction* TReportRollConfigForm::SaveAction() const { return d->save; }

// The sum type is set before the field because it decides whether the field box takes free text,
// and a formula that is not in the list can be shown only in an editable box.
void TReportRollConfigForm::Open(data::MemDataSet* rollColumns, const QString& accountColumn,
                                 const core::SettingsList& settings)
{
    d->row = rollColumns;
    d->accountColumn = accountColumn;
    d->name->setText(rollColumns->asString(QStringLiteral("RAF_SNAME")));
    d->sort->setText(rollColumns->asString(QStringLiteral("RAF_SORT")));
    const int type = int(d->sumType->findText(rollColumns->asString(QStringLiteral("RAF_SUM_TYPE"))));
    d->sumType->setCurrentIndex(type < 0 ? 0 : type);
    // Called directly, because setCurrentIndex sends no signal when the index was already current.
    SumTypeChanged();
    const QString field = rollColumns->asString(QStringLiteral("RAF_FIELD"));
    const int at = int(d->field->findText(field));
    if (at >= 0) d->field->setCurrentIndex(at);
    else if (d->field->isEditable()) d->field->setEditText(field);
    d->addIfEmpty->setChecked(rollColumns->asInteger(QStringLiteral("RAF_ADD_IF_EMPTY")) == -1);
    QString period = settings.value(QStringLiteral("PD_KEY_ID"));
    if (period.isEmpty()) period = QStringLiteral("0");
    // Without a database session the editor still opens, with no account picker attached.
    if (D1) D1->AttachTypeComboTree(d->account, rollColumns, accountColumn, QStringLiteral("AccountCard"), period);
    core::UpdateAction(d->save);
}

void TReportRollConfigForm::SumTypeChanged()
{
    // A formula is typed; a field is one of the list.
    const bool formula = d->sumType->currentText() == kFormulaType;
    // Read before the switch, so what the user had chosen or typed survives it. Going to a formula
    // keeps the text as a starting point; going back to a field keeps it if the list has it and
    // otherwise selects the first entry.
    const QString text = d->field->currentText();
    d->field->setEditable(formula);
    if (formula) d->field->setEditText(text);
    else if (d->field->findText(text) < 0) d->field->setCurrentIndex(0);
    core::UpdateAction(d->save);
}

void TReportRollConfigForm::Store()
{
    data::MemDataSet* r = d->row;
    // The row may arrive in Browse or already open for changes. It is not posted here; EditColumn
    // does that next.
    if (r->state() == data::MemDataSet::State::Browse) r->edit();
    r->setValue(QStringLiteral("RAF_SNAME"), d->name->text());
    r->setValue(QStringLiteral("RAF_SORT"), d->sort->text().trimmed().toInt());
    r->setValue(QStringLiteral("RAF_FIELD"), d->field->currentText());
    r->setValue(QStringLiteral("RAF_SUM_TYPE"), d->sumType->currentText());
    r->setValue(QStringLiteral("RAF_ADD_IF_EMPTY"), d->addIfEmpty->isChecked() ? -1 : 0);
}
