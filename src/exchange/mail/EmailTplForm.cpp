/*
 * Edits one EMAIL_TPL text with its files in two languages and copies texts between mailings and
 * templates. OpenTemplate has to come first: it opens a session of three data sets (the row, then
 * the files of each language) that the other methods reach through Record() and Files().
 * InitTemplate turns what is in hand into a new row, and both copying methods use it to set keys,
 * kind and owner. Changes of the row's type or kind return through its dataChanged signal and
 * adjust the variables, the panel and the buttons.
 */
#include "exchange/mail/EmailTplForm.h"

#include "core/data/TableDict.h"

#include "core/controls/DBControls.h"
#include "core/data/ReportVariables.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace exchange {

namespace {

// The values the type box can store in ET_TYPE, in the order it offers them. The same strings are
// compared in VariablesOfType and TypeChanged, so a new entry needs a branch there too if it has
// variables of its own.
const char* const kEmailTplTypes[] = {"FIRM", "DOG", "SCHET", "OFFER", "FORMA", "PROEKT", "PDRAFT", "ACT", "RASHOD", "STAND"};

directories::RecordDef emailTplRecordDef()
{
    directories::RecordDef def;
    def.table = QStringLiteral("EMAIL_TPL");
    def.keyColumn = QStringLiteral("ET_KEY_ID");
    def.generator = QStringLiteral("EMAIL_TPL_KEY_GEN");
    def.userColumn = QStringLiteral("ET_USERNAME");
    def.changeDateColumn = QStringLiteral("ET_CHNG_DDATE");
    return def;
}

// The variable list hands a dragged variable over as plain text, which the text boxes
// insert where it is dropped.
class VariableList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Replaces the list's own item format, because a text box accepts a drop of plain text. Only
    // the first dragged item counts; with no items the object is returned empty. Qt takes over the
    // returned object with the drag, so it is not freed here.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        auto* data = new QMimeData;
        if (!items.isEmpty()) data->setText(items.first()->text());
        return data;
    }
};

// Selects files by their own key or by the table and key of their master. templateNames names the
// master pair alone, so here the second half of the condition does the selecting. TF_KEY_ID
// settles the order of files with equal names.
const QString kFilesSql = QStringLiteral(
    "SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  ((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  "
    "(TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY TF_FILENAME COLLATE WIN1251_UA, TF_KEY_ID");

// The row of a key and its files of both languages, as an edit session opens them.
TStr1Array templateSql()
{
    // The position of each statement is the index used later with ClientDataSet: 0 the row, 1 the
    // files of language 1, 2 those of language 2. A statement put in between would shift Files()
    // and LoadFromTemplate.
    return TClientDS::MakeSqlList(D1->RecordSelectSql(QStringLiteral("EMAIL_TPL"), false), kFilesSql, kFilesSql);
}
TStr2Array templateNames()
{
    // One list of parameter names for each statement of templateSql, in the same order;
    // templateValues must match both position by position.
    return TClientDS::MakeRows3({QStringLiteral("ET_KEY_ID")},
                                {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID")},
                                {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID")});
}
TStr2Array templateValues(int key)
{
    // The languages' files share the master key and differ by the master table's name. Key 12
    // gives {12}, {EMAIL_TPL, 12} and {EMAIL_TPL_LANG2, 12}; WriteDetails has to write under the
    // same two names, or saved files would not be found again.
    const QString k = QString::number(key);
    return TClientDS::MakeRows3({k}, {QStringLiteral("EMAIL_TPL"), k}, {QStringLiteral("EMAIL_TPL_LANG2"), k});
}

const QString kTypeLockedTip =
    QStringLiteral("Тип не можна змінити: розсилка вже має список одержувачів, складений для цього типу.");

} // namespace

// The form's controls and what it remembers between calls. The controls are children of the form,
// so Qt frees them; the grids in filesPanel are deleted by hand earlier, in the destructor and on
// each opening.
struct TEmailTplForm::Private {
    VariableList* variables = nullptr;
    TDBLookupComboBox* type = nullptr;
    TDBCheckBox* attach = nullptr;
    TDBEdit* name = nullptr;
    QGroupBox* fromTemplate = nullptr;
    QComboBox* templates = nullptr;
    // Stays null when the constructor does not find the button row, so it is tested before use.
    QPushButton* asTemplate = nullptr;
    // The empty places on the two language pages, and the file grids OpenTemplate puts in them.
    // Index 0 is language 1, while Files() counts languages from 1.
    QWidget* filesHost[2] = {};
    QWidget* filesPanel[2] = {};
    // The link to the current record's dataChanged, kept so that opening another row can cut it
    // first.
    QMetaObject::Connection changes;
    // The type whose variables are listed now. The starting "?" equals no type, so the first
    // TypeChanged fills the list even for an empty type.
    QString shownType = QStringLiteral("?");
};

// Builds the controls and sets their column names; they have no data until OpenTemplate binds them
// to a record.
TEmailTplForm::TEmailTplForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("EmailTplForm"), emailTplRecordDef(), parent), d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Шаблон e-mail повідомлення"));
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    layout->addLayout(head);
    d->name = new TDBEdit(this);
    d->name->setObjectName(QStringLiteral("SNameDBEdit"));
    d->name->SetDataField(QStringLiteral("ET_SNAME"));
    head->addRow(QStringLiteral("Назва"), d->name);
    auto* typeRow = new QHBoxLayout;
    d->type = new TDBLookupComboBox(this);
    d->type->setObjectName(QStringLiteral("TypeDBComboBox"));
    // The kind of document by its name; the table's name is what the row keeps.
    QStringList typeNames;
    QVariantList typeKeys;
    // Names and keys are filled side by side, so a position in one list means the same type in the
    // other.
    for (const char* t : kEmailTplTypes) {
        typeNames << core::TableCaption(QString::fromLatin1(t));
        typeKeys << QString::fromLatin1(t);
    }
    d->type->SetListItems(typeNames, typeKeys);
    d->type->SetDataField(QStringLiteral("ET_TYPE"));
    d->attach = new TDBCheckBox(this);
    d->attach->setObjectName(QStringLiteral("AttachDBCheckBox"));
    d->attach->setText(QStringLiteral("Додавати документ"));
    d->attach->SetDataField(QStringLiteral("ET_ATTACHFILE"));
    typeRow->addWidget(d->type);
    typeRow->addWidget(d->attach);
    typeRow->addStretch(1);
    head->addRow(QStringLiteral("Тип"), typeRow);
    d->type->setToolTip(QStringLiteral("Тип документа, для якого пишеться текст"));

    // A mailing may start from a template: its texts and files.
    d->fromTemplate = new QGroupBox(QStringLiteral("Відкрити з шаблону"), this);
    d->fromTemplate->setObjectName(QStringLiteral("FromTemplatePanel"));
    auto* fromLayout = new QHBoxLayout(d->fromTemplate);
    d->templates = new QComboBox(d->fromTemplate);
    d->templates->setObjectName(QStringLiteral("TemplateDBLookupComboBox"));
    d->templates->setToolTip(QStringLiteral("Взяти тему, тексти та файли обох мов з вибраного шаблону; назва, тип і "
                                            "одержувачі розсилки залишаються"));
    d->templates->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    d->templates->setMinimumContentsLength(30);
    fromLayout->addWidget(d->templates);
    fromLayout->addStretch(1);
    layout->addWidget(d->fromTemplate);
    // activated comes from a choice by the user and not from filling the box, so
    // FillTemplateChoice can rebuild the list without loading anything. The empty first entry has
    // key 0 and is ignored.
    connect(d->templates, &QComboBox::activated, this, [this](int index) {
        const int key = d->templates->itemData(index).toInt();
        if (key > 0) LoadFromTemplate(key);
    });

    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("LanguagePC"));
    body->addWidget(tabs, 3);
    // Both pages are built alike; the second adds "2" to the object names and the columns, so the
    // subject is ET_SUBJECT on the first and ET_SUBJECT2 on the second.
    for (int lang = 0; lang < 2; ++lang) {
        const QString suffix = lang == 0 ? QString() : QStringLiteral("2");
        auto* page = new QWidget(tabs);
        auto* pageLayout = new QFormLayout(page);
        auto* subject = new TDBEdit(page);
        subject->setObjectName(QStringLiteral("SubjectDBEdit") + suffix);
        subject->SetDataField(QStringLiteral("ET_SUBJECT") + suffix);
        // The subject takes no dropped variables.
        subject->setAcceptDrops(false);
        pageLayout->addRow(QStringLiteral("Тема"), subject);
        auto* text = new TDBMemo(page);
        text->setObjectName(QStringLiteral("TextDBMemo") + suffix);
        text->SetDataField(QStringLiteral("ET_TEXT") + suffix);
        pageLayout->addRow(QStringLiteral("Текст"), text);
        auto* html = new TDBMemo(page);
        html->setObjectName(QStringLiteral("HtmlDBMemo") + suffix);
        html->SetDataField(QStringLiteral("ET_TEXT_HTML") + suffix);
        pageLayout->addRow(QStringLiteral("HTML"), html);
        d->filesHost[lang] = new QWidget(page);
        d->filesHost[lang]->setObjectName(QStringLiteral("FilesHost") + suffix);
        d->filesHost[lang]->setMinimumHeight(100);
        pageLayout->addRow(QStringLiteral("Файли в повідомленні"), d->filesHost[lang]);
        tabs->addTab(page, lang == 0 ? QStringLiteral("Мова 1") : QStringLiteral("Мова 2"));
    }
    auto* side = new QVBoxLayout;
    body->addLayout(side, 1);
    auto* hint = new QLabel(
        QStringLiteral("Доступні поля для підстановки в тексті (тягніть поле мишкою в потрібне місце тексту)"), this);
    hint->setWordWrap(true);
    side->addWidget(hint);
    d->variables = new VariableList(this);
    d->variables->setObjectName(QStringLiteral("VariablesLB"));
    d->variables->setSortingEnabled(true);
    d->variables->setDragEnabled(true);
    d->variables->setDragDropMode(QAbstractItemView::DragOnly);
    side->addWidget(d->variables, 1);

    // Must add the last item of the layout: the next step takes the item at count() - 1 as the
    // button row and puts its own button into it.
    AddButtonRow(layout);
    // "Як шаблон" beside "Записати": a template made of the mailing.
    if (auto* buttons = qobject_cast<QHBoxLayout*>(layout->itemAt(layout->count() - 1)->layout())) {
        d->asTemplate = new QPushButton(QStringLiteral("Як шаблон"), this);
        d->asTemplate->setObjectName(QStringLiteral("SaveAsTemplateBtn"));
        d->asTemplate->setToolTip(QStringLiteral("Записати як шаблон"));
        buttons->insertWidget(buttons->indexOf(findChild<QPushButton*>(QStringLiteral("SaveBtn"))) + 1, d->asTemplate);
        connect(d->asTemplate, &QPushButton::clicked, this, [this] {
            // The mailing stays in hand: the user saves or leaves its own changes.
            SaveAsTemplate();
        });
    }
}

TEmailTplForm::~TEmailTplForm()
{
    // The grids show the session's data sets, so they go before CloseSession. Left to Qt, they
    // would be destroyed with the other children, after the session was already closed.
    for (QWidget*& panel : d->filesPanel) {
        delete panel;
        panel = nullptr;
    }
    CloseSession();
}

QListWidget* TEmailTplForm::Variables() const { return d->variables; }
QComboBox* TEmailTplForm::TemplateChoice() const { return d->templates; }
data::MemDataSet* TEmailTplForm::Files(int language) const
{
    // Language 2 gives data set 2 and any other number gives data set 1; null while no session is
    // open.
    return Session() ? Session()->ClientDataSet(language == 2 ? 2 : 1) : nullptr;
}

// Collects the tables whose fields may stand in a text of this type, then lists their variables.
// SCHET gives the three FIRM tables, the three MY_FIRM tables, SCHET, ZAKAZ and PERIOD, nine in
// all. FIRM keeps to its own three; an empty or unknown type gets those and the MY_FIRM ones,
// without PERIOD.
QStringList TEmailTplForm::VariablesOfType(const QString& type)
{
    QStringList tables{QStringLiteral("FIRM"), QStringLiteral("FIRM_BANK"), QStringLiteral("FIRM_CONTACT")};
    if (type != QLatin1String("FIRM"))
        tables << QStringLiteral("MY_FIRM") << QStringLiteral("MY_FIRM_BANK") << QStringLiteral("MY_FIRM_CONTACT");
    const QString period = QStringLiteral("PERIOD");
    if (type == QLatin1String("PDRAFT") || type == QLatin1String("PROEKT") || type == QLatin1String("RASHOD") ||
        type == QLatin1String("ACT") || type == QLatin1String("STAND"))
        tables << type << period;
    else if (type == QLatin1String("OFFER"))
        tables << type << QStringLiteral("DOG") << QStringLiteral("SCHET") << QStringLiteral("ZAKAZ") << period;
    else if (type == QLatin1String("DOG") || type == QLatin1String("SCHET"))
        tables << type << QStringLiteral("ZAKAZ") << period;
    else if (type == QLatin1String("FORMA"))
        tables << type << QStringLiteral("DOG") << QStringLiteral("SCHET") << period;
    QStringList list;
    core::ListTemplateVariables(tables, list);
    return list;
}

// Can be called again on the same form: the old grids and the old signal link are dropped before
// new ones are made. With key 0 the user gets a new text, which InitTemplate has to fill
// afterwards.
void TEmailTplForm::OpenTemplate(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    OpenSession(listDataSet, key, settings, templateSql(), templateNames(), templateValues(key));
    // Reads the period from Settings(), so it follows OpenSession, which was handed them.
    FillTemplateChoice();
    BindControls(this, Record());
    d->type->SetDataSource(Record());
    d->attach->SetDataSource(Record());
    for (int lang = 0; lang < 2; ++lang) {
        delete d->filesPanel[lang];
        d->filesPanel[lang] = D1->EmbedFileGrid(d->filesHost[lang], Files(lang + 1), QStringLiteral("TF_KEY_ID"),
                                                QStringLiteral("TF_FILE"), QStringLiteral("TF_FILENAME"),
                                                QStringLiteral("TF_FILESIZE"), QStringLiteral("TF_NOTES"), Settings());
    }
    // Without this a second opening would leave the handler attached to the earlier record as
    // well. On the first opening there is no link yet, and disconnecting does nothing.
    QObject::disconnect(d->changes);
    d->changes = connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QLatin1String("ET_TYPE"), Qt::CaseInsensitive) == 0) TypeChanged();
        if (field.compare(QLatin1String("ET_IS_TEMPLATE"), Qt::CaseInsensitive) == 0) KindChanged();
    });
    // The signal tells of later changes only, so the state of the row just opened is applied by
    // hand.
    TypeChanged();
    KindChanged();
    UpdateTypeLock();
    // Comes last because TypeChanged may already have cleared ET_ATTACHFILE in the row; marked
    // here, that does not count as a change of the user's.
    Session()->MarkProgramState();
}

void TEmailTplForm::FillTemplateChoice()
{
    d->templates->clear();
    // Key 0 stands for no choice; the handler of the box loads keys above 0 alone.
    d->templates->addItem(QString(), 0);
    auto q = D1->NewQuery();
    // In ET_IS_TEMPLATE -1 marks a template and 0 a mailing; InitTemplate writes the same two
    // values.
    q->setSql(QStringLiteral("SELECT ET_KEY_ID, ET_SNAME, ET_TYPE FROM EMAIL_TPL WHERE ET_IS_TEMPLATE=-1 AND "
                             "ET_PERIOD_ID=:ET_PERIOD_ID AND ET_IS_DELETED=0 ORDER BY ET_SNAME COLLATE WIN1251_UA, ET_KEY_ID"));
    q->setParam(QStringLiteral("ET_PERIOD_ID"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt());
    q->open();
    for (; !q->eof(); q->next()) {
        const QString type = q->field(QStringLiteral("ET_TYPE")).asString().trimmed();
        // The type follows the name in brackets as it is stored, for example "Name (SCHET)";
        // without a type the name stands alone.
        d->templates->addItem(q->field(QStringLiteral("ET_SNAME")).asString() +
                                  (type.isEmpty() ? QString() : QStringLiteral(" (") + type + QLatin1Char(')')),
                              q->field(QStringLiteral("ET_KEY_ID")).asInteger());
    }
    q->close();
}

void TEmailTplForm::KindChanged()
{
    data::MemDataSet* r = Record();
    // An empty row or a null kind is not taken for a mailing, so the panel and the button stay
    // hidden until InitTemplate or the stored row says 0.
    const bool mailing = r && !r->isEmpty() && !r->isNull(QStringLiteral("ET_IS_TEMPLATE")) &&
                         r->asInteger(QStringLiteral("ET_IS_TEMPLATE")) == 0;
    d->fromTemplate->setVisible(mailing);
    if (d->asTemplate) {
        d->asTemplate->setVisible(mailing);
        d->asTemplate->setEnabled(mailing);
    }
}

// Counts the EMAIL_LIST rows that refer to this key and disables the type box when there are some.
// A row without a key has no recipients, so it is left open without asking the database.
void TEmailTplForm::UpdateTypeLock()
{
    data::MemDataSet* r = Record();
    const int key = r && !r->isEmpty() ? r->asInteger(QStringLiteral("ET_KEY_ID")) : 0;
    // Recipients were chosen for this type: their documents' variables fill the texts.
    const bool referred =
        key > 0 && D1->CountRecords(QStringLiteral("EMAIL_LIST"), QStringLiteral("*"), {key},
                                    {QStringLiteral("EL_EMAIL_TPL_ID")}) > 0;
    d->type->setEnabled(!referred);
    d->type->setToolTip(referred ? kTypeLockedTip : QStringLiteral("Тип документа, для якого пишеться текст"));
}

// Copies a template over the row in hand in three steps: the row's columns, the files of each
// language, then the values that must stay the mailing's. Nothing is written to the database here.
void TEmailTplForm::LoadFromTemplate(int templateKey)
{
    data::MemDataSet* r = Record();
    if (!r || templateKey <= 0) return;
    TClientDS source(nullptr);
    // The template is read afresh into a data set of its own, since the box may still offer one
    // erased meanwhile; in that case the user is told and the box refilled. The set goes at
    // return, so its values are copied out.
    source.OpenTables(D1->Database(), D1->ReadTransaction(), templateSql(), templateNames(), templateValues(templateKey));
    data::MemDataSet* from = source.ClientDataSet(0);
    if (!from || from->isEmpty()) {
        core::messageDlg(QStringLiteral("Шаблон не знайдено: можливо, його вже стерто."), core::MsgKind::Error,
                         core::mbOK);
        FillTemplateChoice();
        return;
    }
    // What stays the mailing's own.
    const QVariant key = r->value(QStringLiteral("ET_KEY_ID"));
    const QVariant type = r->value(QStringLiteral("ET_TYPE"));
    const QVariant name = r->value(QStringLiteral("ET_SNAME"));
    // Values can be set while the row is being added or edited; a row already in either state is
    // left in it.
    if (r->isEmpty()) r->append();
    else if (r->state() == data::MemDataSet::State::Browse) r->edit();
    // Columns the template must not overwrite. Its period, owner, deleted mark and kind do get
    // copied, and InitTemplate then sets them for the mailing.
    static const QStringList own = {QStringLiteral("ET_KEY_ID"), QStringLiteral("ET_TYPE"), QStringLiteral("ET_SNAME"),
                                    QStringLiteral("ET_CRT_DDATE"), QStringLiteral("ET_CHNG_DDATE"),
                                    QStringLiteral("ET_USERNAME")};
    for (const data::FieldDef& f : r->fieldDefs()) {
        if (!f.name.startsWith(QLatin1String("ET_"), Qt::CaseInsensitive) || own.contains(f.name, Qt::CaseInsensitive) ||
            f.readOnly || !from->hasField(f.name))
            continue;
        r->setValue(f.name, from->value(f.name));
    }
    // The template's files become new files of the mailing; the mailing's own go when saved.
    for (int lang = 1; lang <= 2; ++lang) {
        data::MemDataSet* files = Files(lang);
        data::MemDataSet* taken = source.ClientDataSet(lang);
        if (!files || !taken) continue;
        files->checkBrowseMode();
        // Removing the first row until none is left needs no row index, which would shift with
        // each removal.
        while (!files->isEmpty()) {
            files->first();
            files->remove();
        }
        // The template's rows are read by number and its cursor stays put. The file's key and its
        // master columns are left empty, which makes each row a new file; columns missing from the
        // source or read-only are skipped.
        for (int row = 0; row < taken->recordCount(); ++row) {
            files->append();
            for (const data::FieldDef& f : files->fieldDefs()) {
                const int at = taken->fieldIndex(f.name);
                if (at < 0 || f.readOnly || f.name == QLatin1String("TF_KEY_ID") ||
                    f.name == QLatin1String("TF_MASTER_ID") || f.name == QLatin1String("TF_MASTER_TABLE"))
                    continue;
                files->setValue(f.name, taken->value(row, at));
            }
            files->post();
        }
        files->first();
    }
    // Clears the row's key along with the files' keys, so the saved key goes back in after it; the
    // other way round the mailing would lose its key and be written as a new row. The type lock
    // was judged there without a key, so UpdateTypeLock runs again at the end.
    InitTemplate(true, 0);
    r->setValue(QStringLiteral("ET_KEY_ID"), key);
    r->setValue(QStringLiteral("ET_TYPE"), type);
    r->setValue(QStringLiteral("ET_SNAME"), name);
    TypeChanged();
    KindChanged();
    UpdateTypeLock();
}

bool TEmailTplForm::SaveAsTemplate()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || r->asInteger(QStringLiteral("ET_IS_TEMPLATE")) != 0) return false;
    // Brings what is still being typed into the row before it is checked and copied.
    if (!CommitTyped()) return false;
    if (!CheckFields()) return false;
    // The template is a copy: the mailing keeps its row, and with it its recipients, whose
    // rows refer to it; what is in hand of the mailing stays in the editor.
    TEmailTplForm copy(this);
    // Key 0 and no list query open a second, unseen editor for a new row, with the same period and
    // user settings. It lives until the method returns.
    copy.OpenTemplate(nullptr, 0, Settings());
    data::MemDataSet* to = copy.Record();
    to->append();
    // Shorter than the list in LoadFromTemplate: the template takes over the mailing's name and
    // type as well.
    static const QStringList own = {QStringLiteral("ET_KEY_ID"), QStringLiteral("ET_CRT_DDATE"),
                                    QStringLiteral("ET_CHNG_DDATE")};
    for (const data::FieldDef& f : r->fieldDefs()) {
        if (!f.name.startsWith(QLatin1String("ET_"), Qt::CaseInsensitive) || own.contains(f.name, Qt::CaseInsensitive) ||
            f.readOnly || !to->hasField(f.name))
            continue;
        to->setValue(f.name, r->value(f.name));
    }
    to->post();
    for (int lang = 1; lang <= 2; ++lang) {
        data::MemDataSet* from = Files(lang);
        data::MemDataSet* files = copy.Files(lang);
        if (!from || !files) continue;
        // Ends an edit under way in the file grid, so that the loop reads finished rows.
        from->checkBrowseMode();
        for (int row = 0; row < from->recordCount(); ++row) {
            files->append();
            for (const data::FieldDef& f : files->fieldDefs()) {
                const int at = from->fieldIndex(f.name);
                if (at < 0 || f.readOnly || f.name == QLatin1String("TF_KEY_ID") ||
                    f.name == QLatin1String("TF_MASTER_ID") || f.name == QLatin1String("TF_MASTER_TABLE"))
                    continue;
                files->setValue(f.name, from->value(row, at));
            }
            files->post();
        }
    }
    // Marks the copy as a template (-1), gives it the current user and period and leaves its key
    // empty for saving. When the save fails, the mailing's editor is as it was and false is
    // returned.
    copy.InitTemplate(true, 1);
    if (!copy.SaveRecord()) return false;
    FillTemplateChoice();
    core::messageDlg(QStringLiteral("Шаблон \"") + r->asString(QStringLiteral("ET_SNAME")) +
                         QStringLiteral("\" записано. Розсилка та її одержувачі залишились, як були."),
                     core::MsgKind::Information, core::mbOK);
    return true;
}

bool TEmailTplForm::HasUnsavedChanges()
{
    // What the program filled in (a new text's defaults) is not the user's to be asked about.
    return Session() && Session()->HasUserChanges();
}

void TEmailTplForm::TypeChanged()
{
    data::MemDataSet* r = Record();
    const QString type = r && !r->isEmpty() ? r->asString(QStringLiteral("ET_TYPE")).trimmed() : QString();
    const bool firm = type == QLatin1String("FIRM");
    d->attach->setEnabled(!firm);
    // A FIRM text goes with no document, so a set attachment mark is cleared. The test for
    // non-zero keeps a row that already has 0 from being put into edit for nothing.
    if (firm && r && r->asInteger(QStringLiteral("ET_ATTACHFILE")) != 0) {
        if (r->state() == data::MemDataSet::State::Browse) r->edit();
        r->setValue(QStringLiteral("ET_ATTACHFILE"), 0);
    }
    // Other changes call this method too; without the test each would refill the list and lose its
    // selection and scroll position.
    if (type == d->shownType) return;
    d->shownType = type;
    d->variables->clear();
    d->variables->addItems(VariablesOfType(type));
}

// Prepares the row for writing; without a record it does nothing. The owner, period and deleted
// mark are set each time, while the texts' defaults go into empty fields, so a copy keeps its own
// texts.
void TEmailTplForm::InitTemplate(bool clearKeys, int templateMode)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    if (r->isEmpty()) r->append();
    else if (r->state() == data::MemDataSet::State::Browse) r->edit();
    if (clearKeys) {
        r->setValue(QStringLiteral("ET_KEY_ID"), QVariant());
        for (int lang = 1; lang <= 2; ++lang) {
            data::MemDataSet* files = Files(lang);
            if (!files) continue;
            // Each file row is visited and posted by itself. Without its old key and master it no
            // longer points at the file it was copied from, and saving gives it a new place.
            for (int row = 0; row < files->recordCount(); ++row) {
                files->setRecNo(row);
                files->edit();
                for (const char* f : {"TF_KEY_ID", "TF_MASTER_ID", "TF_MASTER_TABLE"})
                    files->setValue(QString::fromLatin1(f), QVariant());
                files->post();
            }
        }
    }
    // 0 makes a mailing, 1 a template (stored as -1); another value leaves the column as it was,
    // so a plain copy keeps the kind of its source.
    if (templateMode == 0) r->setValue(QStringLiteral("ET_IS_TEMPLATE"), 0);
    else if (templateMode == 1) r->setValue(QStringLiteral("ET_IS_TEMPLATE"), -1);
    r->setValue(QStringLiteral("ET_IS_DELETED"), 0);
    r->setValue(QStringLiteral("ET_PERIOD_ID"), Settings().value(QStringLiteral("PD_KEY_ID")));
    r->setValue(QStringLiteral("ET_MASTER_USER"), Settings().value(QStringLiteral("U_KEY_ID")));
    r->setValue(QStringLiteral("ET_USERNAME"), D1->GetCurrentUserName(Settings()));
    if (r->isNull(QStringLiteral("ET_ATTACHFILE"))) r->setValue(QStringLiteral("ET_ATTACHFILE"), 0);
    // The default subject and signature are given to language 1; the second language is left as it
    // stands.
    if (r->isNull(QStringLiteral("ET_SUBJECT")))
        r->setValue(QStringLiteral("ET_SUBJECT"), Settings().value(QStringLiteral("e-mail: тема email за умовчанням")));
    if (r->isNull(QStringLiteral("ET_TEXT")))
        r->setValue(QStringLiteral("ET_TEXT"), TD2::DefaultEmailSignature(Settings()));
    KindChanged();
    // A copy is a row of its own, with no recipients yet.
    UpdateTypeLock();
}

bool TEmailTplForm::CheckFields()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || TD1::IsFieldEmpty(*r, QStringLiteral("ET_SNAME"))) {
        // A hint alone goes with the next move of the mouse: the user is told.
        core::messageDlg(QStringLiteral("Вкажіть назву: без назви текст не записати."), core::MsgKind::Warning,
                         core::mbOK);
        TD1::FocusControl(d->name);
        TD1::ShowControlHint(d->name, QStringLiteral("Потрібно заповнити це поле"));
        return false;
    }
    return true;
}

// Writes both file sets under the row's key, told apart by TF_MASTER_TABLE: EMAIL_TPL for language
// 1, EMAIL_TPL_LANG2 for language 2. Keys come from TF_KEY_GEN.
void TEmailTplForm::WriteDetails(int key, db::Query& aux)
{
    for (int lang = 1; lang <= 2; ++lang)
        if (data::MemDataSet* files = Files(lang))
            Session()->WriteDetail(key, lang == 1 ? QStringLiteral("EMAIL_TPL") : QStringLiteral("EMAIL_TPL_LANG2"),
                                   QStringLiteral("TF_MASTER_TABLE"), *files, QStringLiteral("TF_MASTER_ID"),
                                   QStringLiteral("TF_KEY_ID"), QStringLiteral("TBL_FILES"), aux, D1->WriteQuery(), {},
                                   {}, QStringLiteral("TF_KEY_GEN"));
}

QString TEmailTplForm::CloseQuestion() const { return QStringLiteral("Були внесені зміни !\r\nЗаписати?"); }

int TEmailTplForm::Run(db::Query* listDataSet, int key, bool copy, int templateMode, const QString& type,
                       const core::SettingsList& settings)
{
    TEmailTplForm form(QApplication::activeWindow());
    form.OpenTemplate(listDataSet, key, settings);
    // A new text and a copy both start as a row without a key; plain editing skips this, and
    // templateMode then has no effect.
    if (key == 0 || copy) {
        form.InitTemplate(true, templateMode);
        // A text made in a list of one document type is of that type.
        if (key == 0 && !type.isEmpty()) form.Record()->setValue(QStringLiteral("ET_TYPE"), type);
        // Marks once more, since the defaults and the type were filled in after OpenTemplate had
        // marked its own state. Without it, closing an untouched new text would bring up the
        // question about changes.
        form.Session()->MarkProgramState();
    }
    return core::execModal(form);
}

} // namespace exchange
