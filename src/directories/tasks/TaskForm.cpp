/*
 * Builds the editor of one TASK row in code and runs it in two modes: OpenTask opens a session of
 * its own, while BindToGoodsCard works on rows that belong to the goods card. Both end in BindAll,
 * which sets m_task, the row the other steps work on, and ties the controls to it. Changes of that
 * row come back through dataChanged, which spreads new-form values and refreshes the enabled
 * states; m_copying silences this while the code itself writes fields. InitNewTask needs a bound
 * row, so it follows one of the two openers.
 */
#include "directories/tasks/TaskForm.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/data/MemDataSet.h"

#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace directories {

namespace {

// Type and state columns of the new, deleted and restored "Форма", with their categories.
struct TaskTypeField {
    const char* field;
    const char* category;
};
// The order is binding: BuildControls fills TypeEdits and ClearButtons in it, and BindAll and
// UpdateStates use the same index for table, box and button. Each pair is type, then state, and
// the pairs start at 0, 2 and 4.
const TaskTypeField kTaskTypeFields[] = {
    {"TSK_FORMA_TYPE", "FormaType"},     {"TSK_FORMA_STATE", "FormaState"},
    {"TSK_DEL_FORMA_TYPE", "FormaType"}, {"TSK_DEL_FORMA_STATE", "FormaState"},
    {"TSK_RES_FORMA_TYPE", "FormaType"}, {"TSK_RES_FORMA_STATE", "FormaState"},
};

// Makes the current row writable. A set already in insert or edit is left alone, so values entered
// but not yet posted survive; an empty set gets a new row.
void taskEditRow(data::MemDataSet& ds)
{
    if (ds.state() != data::MemDataSet::State::Browse) return;
    if (ds.isEmpty()) ds.append();
    else ds.edit();
}

} // namespace

TTaskForm::TTaskForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("TaskForm"),
                         {QStringLiteral("TASK"), QStringLiteral("TSK_KEY_ID"), QStringLiteral("TASK_KEY_GEN"),
                          QStringLiteral("TSK_USERNAME"), QStringLiteral("TSK_CHNG_DDATE"), QString(), {}},
                         parent)
{
    setWindowTitle(QStringLiteral("Завдання на створення форми"));
    BuildControls();
}

TTaskForm::~TTaskForm() { CloseSession(); }

data::MemDataSet* TTaskForm::Task() const { return m_task; }

// Controls only learn their field names here; the data source follows in BindAll, so the form can
// be built before there is a row.
void TTaskForm::BuildControls()
{
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* key = new QLabel(this);
    // BindAll finds the label by this name.
    key->setObjectName(QStringLiteral("DBText1"));
    form->addRow(QStringLiteral("Ключ"), key);
    SnameDBE = new TDBEdit(this);
    SnameDBE->setObjectName(QStringLiteral("SnameDBE"));
    SnameDBE->SetDataField(QStringLiteral("TSK_SNAME"));
    form->addRow(QStringLiteral("Назва"), SnameDBE);
    DateDBE = new TDBEdit(this);
    DateDBE->setObjectName(QStringLiteral("DateDBE"));
    DateDBE->SetDataField(QStringLiteral("TSK_TERM_DDATE"));
    DateDBE->installEventFilter(this);
    form->addRow(QStringLiteral("Термін"), DateDBE);
    DocTableCB = new TDBLookupComboBox(this);
    DocTableCB->setObjectName(QStringLiteral("DocTableCB"));
    QStringList captions;
    QVariantList tables;
    // Captions and table names are collected in step, so a caption and its stored value share a
    // position. "DOG" has to stay among them, as InitNewTask sets it as the default.
    for (const char* table : {"ZAKAZ1", "ZAKAZ2", "ZAKAZ3", "ZAKAZ4", "ZAKAZ5", "DOG", "SCHET"}) {
        captions << core::TableCaption(QString::fromLatin1(table));
        tables << QString::fromLatin1(table);
    }
    DocTableCB->SetListItems(captions, tables);
    DocTableCB->SetDataField(QStringLiteral("TSK_DOCUMENT_TABLE"));
    form->addRow(QStringLiteral("Документ"), DocTableCB);
    auto* active = new TDBCheckBox(this);
    active->setObjectName(QStringLiteral("ActiveDBCB"));
    active->setText(QStringLiteral("Активність"));
    active->SetDataField(QStringLiteral("TSK_ACTIVE"));
    form->addRow(QString(), active);
    top->addLayout(form);

    // Adds one box with a type row, a state row and an active flag. The argument first is the
    // index of the type entry in kTaskTypeFields; a null deleteField leaves out the delete flag.
    const auto group = [this, top](const char* title, int first, const char* activeField, const char* deleteField) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        auto* grid = new QGridLayout(box);
        const char* labels[] = {"Тип", "Стан"};
        for (int i = 0; i < 2; ++i) {
            const TaskTypeField& f = kTaskTypeFields[first + i];
            auto* edit = new QLineEdit(box);
            edit->setObjectName(QString::fromLatin1(f.field) + QStringLiteral("Edit"));
            auto* clear = new QToolButton(box);
            clear->setObjectName(QString::fromLatin1(f.field) + QStringLiteral("Clear"));
            clear->setText(QStringLiteral("X"));
            clear->setToolTip(QStringLiteral("Очистити"));
            const QString field = QString::fromLatin1(f.field);
            // The lambda keeps its own copy of the field name and looks up m_task at the click,
            // when the row is bound. A delete or restore value cleared here counts as empty again,
            // so the next change of the matching new-form value fills it.
            connect(clear, &QToolButton::clicked, this, [this, field] {
                if (!m_task) return;
                taskEditRow(*m_task);
                m_task->setValue(field, QVariant());
                UpdateStates();
            });
            grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), box), i, 0);
            grid->addWidget(edit, i, 1);
            grid->addWidget(clear, i, 2);
            TypeEdits << edit;
            ClearButtons << clear;
        }
        // No pointer to the flags is kept: BindAll finds every TDBCheckBox among the form's
        // children.
        auto* flag = new TDBCheckBox(box);
        flag->setObjectName(QString::fromLatin1(activeField) + QStringLiteral("CB"));
        flag->setText(QStringLiteral("Активність"));
        flag->SetDataField(QString::fromLatin1(activeField));
        grid->addWidget(flag, 2, 1);
        if (deleteField) {
            auto* del = new TDBCheckBox(box);
            del->setObjectName(QString::fromLatin1(deleteField) + QStringLiteral("CB"));
            del->setText(QStringLiteral("Видалити"));
            del->SetDataField(QString::fromLatin1(deleteField));
            grid->addWidget(del, 3, 1);
        }
        top->addWidget(box);
    };
    group("Параметри нової форми", 0, "TSK_FORMA_ACTIVE", nullptr);
    // With first = 2 the box gets entries 2 and 3, TSK_DEL_FORMA_TYPE and TSK_DEL_FORMA_STATE.
    group("Параметри форми при видаленні товару (договору/рахунку)", 2, "TSK_DEL_FORMA_ACTIVE",
          "TSK_DEL_FORMA_DELETE");
    group("Параметри форми при відновленні товару (договору/рахунку)", 4, "TSK_RES_FORMA_ACTIVE", nullptr);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Записати"), this);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    // The save button is not handed over here but connected to SaveBtn below, because an embedded
    // form must not take the base's way of saving.
    WireButtons(nullptr, cancel, nullptr);
    SetSaveButton(save);
    connect(save, &QPushButton::clicked, this, &TTaskForm::SaveBtn);
    resize(520, 560);
}

// Needs a set that is not null. Every call connects another change handler, so a form is bound
// once.
void TTaskForm::BindAll(data::MemDataSet* ds)
{
    m_task = ds;
    for (TDBEdit* e : {SnameDBE, DateDBE}) e->SetDataSource(ds);
    DocTableCB->SetDataSource(ds);
    for (TDBCheckBox* box : findChildren<TDBCheckBox*>()) box->SetDataSource(ds);
    // Read through TaskSettings, so for an embedded form m_cardSettings must be set by now.
    const QString period = TaskSettings().value(QStringLiteral("PD_KEY_ID"));
    for (int i = 0; i < TypeEdits.size(); ++i)
        D1->AttachTypeComboTree(TypeEdits[i], ds, QString::fromLatin1(kTaskTypeFields[i].field),
                                QString::fromLatin1(kTaskTypeFields[i].category), period);
    connect(ds, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        // CopyNewFormValue writes to the same set and so triggers this handler again; the flag
        // makes those inner calls return at once. Only type, state and active flag of the new form
        // are spread.
        if (m_copying || !m_task) return;
        if (field == QLatin1String("TSK_FORMA_TYPE") || field == QLatin1String("TSK_FORMA_STATE") ||
            field == QLatin1String("TSK_FORMA_ACTIVE")) {
            m_copying = true;
            CopyNewFormValue(*m_task, field);
            m_copying = false;
        }
        UpdateStates();
    });
    // The label is plain text, not a bound control: it shows the key as it was at binding.
    if (auto* key = findChild<QLabel*>(QStringLiteral("DBText1")))
        key->setText(ds->isEmpty() ? QString() : ds->asString(QStringLiteral("TSK_KEY_ID")));
    UpdateStates();
}

void TTaskForm::OpenTask(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(D1->RecordSelectSql(QStringLiteral("TASK"), false)),
                TClientDS::MakeRows1({QStringLiteral("TSK_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    BindAll(Record());
}

void TTaskForm::BindToGoodsCard(data::MemDataSet* tasks, const core::SettingsList& settings)
{
    // Set before BindAll, which already reads the settings, and this also turns Embedded() on.
    // Only the address is kept, so the card's settings must outlive the form's use of them.
    m_cardSettings = &settings;
    BindAll(tasks);
}

// An embedded form has opened no session, so its settings are the card's.
const core::SettingsList& TTaskForm::TaskSettings() const { return m_cardSettings ? *m_cardSettings : Settings(); }

void TTaskForm::SaveBtn()
{
    if (!Embedded()) {
        SaveBtnClick();
        return;
    }
    // What the focused control holds goes into the row first. The card writes the row with
    // the goods item, so a task without name or deadline is stopped here, not stored.
    SnameDBE->UpdateRecord();
    DateDBE->UpdateRecord();
    DocTableCB->UpdateRecord();
    // m_task is tested first because CheckFields uses it without a test of its own.
    if (!m_task || !CheckFields()) return;
    accept();
}

void TTaskForm::UpdateStates()
{
    // The kind of document is chosen only for a goods item's own task.
    const QString master = m_task && !m_task->isEmpty() ? m_task->asString(QStringLiteral("TSK_MASTER_TABLE")) : QString();
    // A row whose master table is not filled in counts as well, and so does having no row.
    DocTableCB->setEnabled(master.isEmpty() || master == QLatin1String("TOVAR"));
    // A clear button is on only while its field holds something.
    for (int i = 0; i < ClearButtons.size(); ++i)
        ClearButtons[i]->setEnabled(m_task && !m_task->isEmpty() &&
                                    !m_task->isNull(QString::fromLatin1(kTaskTypeFields[i].field)));
}

void TTaskForm::InitNewTask(const QDate& today)
{
    if (!m_task) return;
    taskEditRow(*m_task);
    // All three states and the flags are written explicitly below, so the handler's copying and
    // its refresh after each write are held back; UpdateStates runs once at the end.
    m_copying = true;
    // The deadline is midnight at the start of the third day: opened on 30 January it is 2
    // February, 00:00.
    m_task->setValue(QStringLiteral("TSK_TERM_DDATE"), QDateTime(today.addDays(3), QTime(0, 0)));
    m_task->setValue(QStringLiteral("TSK_DOCUMENT_TABLE"), QStringLiteral("DOG"));
    // The types are left alone, so in an empty row the first type chosen for the new form also
    // fills the other two. A later change of its state does not spread, because the delete and
    // restore states already hold a value here.
    for (const char* f : {"TSK_FORMA_STATE", "TSK_DEL_FORMA_STATE", "TSK_RES_FORMA_STATE"})
        m_task->setValue(QString::fromLatin1(f), -1201);
    for (const char* f : {"TSK_ACTIVE", "TSK_FORMA_ACTIVE", "TSK_DEL_FORMA_ACTIVE", "TSK_DEL_FORMA_DELETE",
                          "TSK_RES_FORMA_ACTIVE"})
        m_task->setValue(QString::fromLatin1(f), -1);
    m_copying = false;
    UpdateStates();
}

void TTaskForm::CopyNewFormValue(data::MemDataSet& task, const QString& field)
{
    // TSK_FORMA_TYPE leaves FORMA_TYPE, which gives the targets TSK_DEL_FORMA_TYPE and
    // TSK_RES_FORMA_TYPE. The field must start with TSK_, as four characters are cut unseen.
    const QString tail = field.mid(QStringLiteral("TSK_").size());   // FORMA_TYPE ...
    for (const QString& target : {QStringLiteral("TSK_DEL_") + tail, QStringLiteral("TSK_RES_") + tail})
        if (task.isNull(target) || task.asString(target).isEmpty()) task.setValue(target, task.value(field));
}

// Collects the messages instead of stopping at the first, so an empty set yields both. A name of
// blanks counts as missing; the deadline is only tested for null, so a past date passes.
QString TTaskForm::CheckTask(const data::MemDataSet& task)
{
    QString text;
    if (task.isEmpty() || task.asString(QStringLiteral("TSK_SNAME")).trimmed().isEmpty())
        text += QStringLiteral("\r\nНе вказана назва завдання!");
    if (task.isEmpty() || task.isNull(QStringLiteral("TSK_TERM_DDATE")))
        text += QStringLiteral("\r\nНе вказаний термін виконання завдання (дата)!");
    return text;
}

bool TTaskForm::CheckFields()
{
    const QString text = CheckTask(*m_task);
    if (text.isEmpty()) return true;
    // When both values are missing the name gets the focus; with a name present, the deadline is
    // the only check that can have failed.
    TD1::FocusControl(m_task->asString(QStringLiteral("TSK_SNAME")).trimmed().isEmpty() ? SnameDBE : DateDBE);
    core::messageDlg(text, core::MsgKind::Information, core::mbOK);
    return false;
}

QString TTaskForm::CloseQuestion() const { return QStringLiteral("В документ були внесені зміни !\n\rЗаписати?"); }

bool TTaskForm::eventFilter(QObject* watched, QEvent* event)
{
    // Releasing the mouse over the deadline box opens the date choice for the row's field, and the
    // release goes no further. Other events, key presses among them, pass to the base, so a date
    // can still be typed.
    if (watched == DateDBE && event->type() == QEvent::MouseButtonRelease && m_task) {
        D1->PickDateIntoField(*m_task, QStringLiteral("TSK_TERM_DDATE"));
        return true;
    }
    return TDirectoryEditForm::eventFilter(watched, event);
}

} // namespace directories
