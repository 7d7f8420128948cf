/*
 * Edits one rule of FIRM_HIS_DOC, made of a document table, an operation and an active flag.
 * OpenRecord loads the row, or none for key 0, and PrepareNewRule may then fill a new one; ShowRow
 * copies the row into the widgets and CheckFields copies them back. The widgets are not bound to
 * the dataset, so those two methods are the only link between them. RuleEditor wraps the form for
 * the setup editor registry.
 */
#include "users/settings/FirmHistoryDocForm.h"

#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "platform/data/MemDataSet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// OpenRecord fills only the key parameter. The period then has no value, and a comparison with
// null matches no row, so the second condition adds nothing.
const QString kSql = QStringLiteral(
    "SELECT FHD.* FROM FIRM_HIS_DOC FHD  WHERE (FHD.FHD_KEY_ID=:FHD_KEY_ID )  or  "
    "(FHD.FHD_PERIOD_ID=:FHD_PERIOD_ID)  ORDER BY FHD_ACTIVE, FHD_TABLE, FHD_OPERATION");
// ShowRow repeats these codes when it checks a stored operation; a code added here must be added
// there too, or its rules would show no selection.
const char* const kOperations[] = {"I", "U", "D", "R"};

directories::RecordDef ruleRecord()
{
    directories::RecordDef def;
    def.table = QStringLiteral("FIRM_HIS_DOC");
    def.keyColumn = QStringLiteral("FHD_KEY_ID");
    def.generator = QStringLiteral("FIRM_HIS_DOC_KEY_GEN");
    def.userColumn = QStringLiteral("FHD_USERNAME");
    def.changeDateColumn = QStringLiteral("FHD_CHNG_DDATE");
    return def;
}

} // namespace

TFirmHistoryDocForm::TFirmHistoryDocForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("FirmHistoryDocForm"), ruleRecord(), parent)
{
    setWindowTitle(QStringLiteral("Документ для запиту історії"));
    auto* layout = new QVBoxLayout(this);
    m_active = new QCheckBox(QStringLiteral("Активний"), this);
    m_active->setObjectName(QStringLiteral("ActiveCB"));
    m_active->setToolTip(QStringLiteral("Конфігурація є активною"));
    layout->addWidget(m_active);
    auto* lists = new QHBoxLayout;
    // Puts a caption above a list, adds both as the next column and returns the list for the
    // member to keep.
    const auto column = [&](const QString& caption, const QString& name) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(caption, this));
        auto* list = new QListWidget(this);
        list->setObjectName(name);
        box->addWidget(list);
        lists->addLayout(box);
        return list;
    };
    m_documents = column(QStringLiteral("Документ"), QStringLiteral("DocumentLB"));
    m_operations = column(QStringLiteral("Операція"), QStringLiteral("OperationLB"));
    layout->addLayout(lists);

    QStringList captions;
    for (const QString& table : RuleTables()) captions << core::TableCaption(table);
    // Sorted by the text shown, so a row number in the list says nothing about the position in
    // RuleTables. Selecting and reading back therefore go by caption.
    captions.sort();
    m_documents->addItems(captions);
    for (const char* code : kOperations) m_operations->addItem(core::HistoryActionCaption(QString::fromLatin1(code)));

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("Довідка"), this);
    help->setObjectName(QStringLiteral("HelpBtn"));
    auto* save = new QPushButton(QStringLiteral("Записати"), this);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінит&и"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Push buttons in a dialog are auto-default, so a focused help button would otherwise take the
    // Enter key from the save button.
    help->setAutoDefault(false);
    save->setDefault(true);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    WireButtons(save, cancel, help);
    resize(420, 320);
}

TFirmHistoryDocForm::~TFirmHistoryDocForm() { CloseSession(); }

const QStringList& TFirmHistoryDocForm::RuleTables()
{
    // Both fills the document list and limits what ShowRow selects. Being static, the list stays
    // valid for callers that keep the reference.
    static const QStringList tables = {
        QStringLiteral("PROEKT"), QStringLiteral("OFFER"),   QStringLiteral("DOG"),     QStringLiteral("SCHET"),
        QStringLiteral("NALOG"),  QStringLiteral("ACT"),     QStringLiteral("RASHOD"),  QStringLiteral("VYPISKA"),
        QStringLiteral("STAND"),  QStringLiteral("PDRAFT")};
    return tables;
}

void TFirmHistoryDocForm::OpenRecord(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // Only the key is given: exactly the one rule, or nothing for key 0.
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(kSql),
                TClientDS::MakeRows1({QStringLiteral("FHD_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    // Nothing updates the widgets by itself, so they are filled after each opening.
    ShowRow();
}

void TFirmHistoryDocForm::PrepareNewRule()
{
    data::MemDataSet* r = Record();
    if (!r) return;
    // A row already there is edited, so calling this twice does not leave two rows.
    if (r->isEmpty()) r->append();
    else r->edit();
    // The period comes from the settings given to OpenRecord, which therefore has to run first.
    r->setValue(QStringLiteral("FHD_PERIOD_ID"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt());
    r->setValue(QStringLiteral("FHD_ACTIVE"), -1);
    r->post();
    // Table and operation are still empty in a new row, so both lists show no choice and
    // CheckFields will ask for them.
    ShowRow();
}

void TFirmHistoryDocForm::ShowRow()
{
    data::MemDataSet* r = Record();
    const bool row = r && !r->isEmpty();
    m_active->setChecked(row && r->asInteger(QStringLiteral("FHD_ACTIVE")) == -1);
    const auto choose = [](QListWidget* list, const QString& text) {
        // The old choice is cleared first; otherwise a row whose text is not found would seem to
        // have the previous row's value.
        list->setCurrentRow(-1);
        list->clearSelection();
        const QList<QListWidgetItem*> found = text.isEmpty() ? QList<QListWidgetItem*>{}
                                                             : list->findItems(text, Qt::MatchExactly);
        if (!found.isEmpty()) list->setCurrentItem(found.first());
    };
    const QString table = row ? r->asString(QStringLiteral("FHD_TABLE")) : QString();
    // A table outside RuleTables is shown as no choice, and the rule then cannot be saved until a
    // listed document is picked.
    choose(m_documents, RuleTables().contains(table) ? core::TableCaption(table) : QString());
    const QString operation = row ? r->asString(QStringLiteral("FHD_OPERATION")) : QString();
    choose(m_operations, QStringList{"I", "U", "D", "R"}.contains(operation) ? core::HistoryActionCaption(operation)
                                                                              : QString());
}

bool TFirmHistoryDocForm::CheckFields()
{
    QListWidgetItem* document = m_documents->currentItem();
    QListWidgetItem* operation = m_operations->currentItem();
    // Both choices are checked before the record is touched, so a refused save leaves it as it
    // was. When both are missing the focus goes to the operation.
    if (!operation) {
        m_operations->setFocus();
        return false;
    }
    if (!document) {
        m_documents->setFocus();
        return false;
    }
    data::MemDataSet* r = Record();
    if (r->isEmpty()) r->append();
    else r->edit();
    // The lists hold only captions, so the table name and the code are found back from the text.
    // Captions therefore have to differ from one another, or the wrong table would be stored.
    r->setValue(QStringLiteral("FHD_TABLE"), core::TableByCaption(document->text()));
    r->setValue(QStringLiteral("FHD_OPERATION"), core::HistoryActionCode(operation->text()));
    // The flag is stored as -1 or 0, and ShowRow ticks the box for -1 alone.
    r->setValue(QStringLiteral("FHD_ACTIVE"), m_active->isChecked() ? -1 : 0);
    r->post();
    return true;
}

namespace users {

namespace {

// Passes the registry's calls on to the form and owns it. The form is also a child of the given
// parent, so the editor has to be destroyed before that parent.
class RuleEditor : public framework::SetupEditor {
public:
    explicit RuleEditor(QWidget* parent) : form(new TFirmHistoryDocForm(parent)) {}
    ~RuleEditor() override { delete form; }
    void Open(db::Query* list, int key, const core::SettingsList& settings) override
    {
        form->OpenRecord(list, key, settings);
    }
    // Both arguments are ignored because the form takes the period from its settings; Open has to
    // come before this.
    void InitNew(const QString&, int) override { form->PrepareNewRule(); }
    QList<data::MemDataSet*> DataSets() const override { return {form->Record()}; }
    int ShowModal() override { return core::execModal(*form); }
    TFirmHistoryDocForm* form;
};

} // namespace

void RegisterFirmHistoryDocForm()
{
    // Files the editor under the form's name and its table. The factory makes a new editor, and
    // with it a new form, at each call.
    framework::RegisterSetupEditor(QStringLiteral("TFirmHistoryDocForm"), QStringLiteral("FIRM_HIS_DOC"),
                                   [](QWidget* parent) { return std::make_unique<RuleEditor>(parent); });
}

} // namespace users
