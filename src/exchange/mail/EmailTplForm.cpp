#include "exchange/mail/EmailTplForm.h"

#include "core/data/TableDict.h"

#include "core/controls/DBControls.h"
#include "core/data/ReportVariables.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace exchange {

namespace {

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
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        auto* data = new QMimeData;
        if (!items.isEmpty()) data->setText(items.first()->text());
        return data;
    }
};

const QString kFilesSql = QStringLiteral(
    "SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  ((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  "
    "(TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY TF_FILENAME, TF_KEY_ID");

} // namespace

struct TEmailTplForm::Private {
    VariableList* variables = nullptr;
    TDBLookupComboBox* type = nullptr;
    TDBCheckBox* attach = nullptr;
    TDBEdit* name = nullptr;
    QWidget* filesHost[2] = {};
    QWidget* filesPanel[2] = {};
    QMetaObject::Connection changes;
    QString shownType = QStringLiteral("?");
};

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

    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("LanguagePC"));
    body->addWidget(tabs, 3);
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

    AddButtonRow(layout);
}

TEmailTplForm::~TEmailTplForm()
{
    for (QWidget*& panel : d->filesPanel) {
        delete panel;
        panel = nullptr;
    }
    CloseSession();
}

QListWidget* TEmailTplForm::Variables() const { return d->variables; }
data::MemDataSet* TEmailTplForm::Files(int language) const
{
    return Session() ? Session()->ClientDataSet(language == 2 ? 2 : 1) : nullptr;
}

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

void TEmailTplForm::OpenTemplate(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(D1->RecordSelectSql(QStringLiteral("EMAIL_TPL"), false), kFilesSql, kFilesSql),
                TClientDS::MakeRows3({QStringLiteral("ET_KEY_ID")},
                                     {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID")},
                                     {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID")}),
                TClientDS::MakeRows3({k}, {QStringLiteral("EMAIL_TPL"), k}, {QStringLiteral("EMAIL_TPL_LANG2"), k}));
    BindControls(this, Record());
    d->type->SetDataSource(Record());
    d->attach->SetDataSource(Record());
    for (int lang = 0; lang < 2; ++lang) {
        delete d->filesPanel[lang];
        d->filesPanel[lang] = D1->EmbedFileGrid(d->filesHost[lang], Files(lang + 1), QStringLiteral("TF_KEY_ID"),
                                                QStringLiteral("TF_FILE"), QStringLiteral("TF_FILENAME"),
                                                QStringLiteral("TF_FILESIZE"), QStringLiteral("TF_NOTES"), Settings());
    }
    QObject::disconnect(d->changes);
    d->changes = connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QLatin1String("ET_TYPE"), Qt::CaseInsensitive) == 0) TypeChanged();
    });
    TypeChanged();
}

void TEmailTplForm::TypeChanged()
{
    data::MemDataSet* r = Record();
    const QString type = r && !r->isEmpty() ? r->asString(QStringLiteral("ET_TYPE")).trimmed() : QString();
    const bool firm = type == QLatin1String("FIRM");
    d->attach->setEnabled(!firm);
    if (firm && r && r->asInteger(QStringLiteral("ET_ATTACHFILE")) != 0) {
        if (r->state() == data::MemDataSet::State::Browse) r->edit();
        r->setValue(QStringLiteral("ET_ATTACHFILE"), 0);
    }
    if (type == d->shownType) return;
    d->shownType = type;
    d->variables->clear();
    d->variables->addItems(VariablesOfType(type));
}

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
            for (int row = 0; row < files->recordCount(); ++row) {
                files->setRecNo(row);
                files->edit();
                for (const char* f : {"TF_KEY_ID", "TF_MASTER_ID", "TF_MASTER_TABLE"})
                    files->setValue(QString::fromLatin1(f), QVariant());
                files->post();
            }
        }
    }
    if (templateMode == 0) r->setValue(QStringLiteral("ET_IS_TEMPLATE"), 0);
    else if (templateMode == 1) r->setValue(QStringLiteral("ET_IS_TEMPLATE"), -1);
    r->setValue(QStringLiteral("ET_IS_DELETED"), 0);
    r->setValue(QStringLiteral("ET_PERIOD_ID"), Settings().value(QStringLiteral("PD_KEY_ID")));
    r->setValue(QStringLiteral("ET_MASTER_USER"), Settings().value(QStringLiteral("U_KEY_ID")));
    r->setValue(QStringLiteral("ET_USERNAME"), D1->GetCurrentUserName(Settings()));
    if (r->isNull(QStringLiteral("ET_ATTACHFILE"))) r->setValue(QStringLiteral("ET_ATTACHFILE"), 0);
    if (r->isNull(QStringLiteral("ET_SUBJECT")))
        r->setValue(QStringLiteral("ET_SUBJECT"), Settings().value(QStringLiteral("e-mail: тема email за умовчанням")));
    if (r->isNull(QStringLiteral("ET_TEXT")))
        r->setValue(QStringLiteral("ET_TEXT"), TD2::DefaultEmailSignature(Settings()));
}

bool TEmailTplForm::CheckFields()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || TD1::IsFieldEmpty(*r, QStringLiteral("ET_SNAME"))) {
        TD1::FocusControl(d->name);
        TD1::ShowControlHint(d->name, QStringLiteral("Потрібно заповнити це поле"));
        return false;
    }
    return true;
}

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
    if (key == 0 || copy) {
        form.InitTemplate(true, templateMode);
        // A text made in a list of one document type is of that type.
        if (key == 0 && !type.isEmpty()) form.Record()->setValue(QStringLiteral("ET_TYPE"), type);
    }
    return core::execModal(form);
}

} // namespace exchange
