/*
 * Builds the window in which a document import profile is edited, together with the dialog for one
 * column of a DBF layout. The profile is a master record of IMP_CONF with three detail sets: text
 * fields, DBF columns and default values, all held in the session's memory datasets until they are
 * written. OpenProfile loads them, binds the controls and creates the grids; the chosen table then
 * decides which pages show and which import targets the row dialogs offer. The grid menus all lead
 * to LayoutAction, which edits rows or moves layouts to and from files. CheckFields refuses a
 * profile that sends values where the import cannot put them, and WriteDetails stores the three
 * detail sets. InitNewProfile must follow OpenProfile, as Run does it.
 */
#include "exchange/import/DocImportOptionsForm.h"

#include "core/controls/DBControls.h"
#include "core/controls/TextLimit.h"
#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "exchange/import/DocImportRowForms.h"
#include "exchange/import/ImportDocService.h"
#include "framework/dm2/ClientDS.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/dbf/Dbf.h"
#include "platform/Error.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QIntValidator>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace exchange {

namespace {

// LEFT JOIN keeps the profile readable when its firm or period has no row; an inner join would
// return nothing and the window would open without a record.
const QString kImpConfSql = QStringLiteral(
    "SELECT IC.*, MF.*, PD.* FROM IMP_CONF IC  LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=IC.IMP_MF_ID)  LEFT JOIN PERIOD PD "
    "ON (PD.PD_KEY_ID=IC.IMP_PERIOD_ID)  WHERE IMP_KEY_ID=:IMP_KEY_ID ORDER BY IMP_SNAME COLLATE WIN1251_UA");
// Rows come in the order of their index, but a loaded file or a copied row can change that later,
// so code that needs a field's place counts it from IMPT_INDEX instead of trusting the row number.
const QString kImpTextSql = QStringLiteral("SELECT ET.* FROM IMP_TEXT ET  WHERE IMPT_MASTER_ID=:IMPT_MASTER_ID ORDER BY IMPT_INDEX");
const QString kImpDbfSql = QStringLiteral("SELECT ED.* FROM IMP_DBF ED  WHERE IMPD_MASTER_ID=:IMPD_MASTER_ID ORDER BY IMPD_INDEX");
// The default masks: the file of the day, text or DBF.
const QString kTextFileMask = QStringLiteral("dd/mm/yyyy\".txt\"");
// FitDefaultMask compares the stored mask with these two texts exactly, so changing either one
// makes profiles saved with the former text look like the user's own choice, and they no longer
// follow the format.
const QString kDbfFileMask = QStringLiteral("dd/mm/yyyy\".dbf\"");
const QString kImpValueSql =
    QStringLiteral("SELECT EV.* FROM IMP_VALUE EV  WHERE IMPV_MASTER_ID=:IMPV_MASTER_ID ORDER BY IMPV_KEY_ID");

// Tells the base edit form where the master record lives, which generator numbers it and which
// columns take the user and the date of change. The detail tables are not described here;
// WriteDetails names them itself.
directories::RecordDef impRecordDef()
{
    directories::RecordDef def;
    def.table = QStringLiteral("IMP_CONF");
    def.keyColumn = QStringLiteral("IMP_KEY_ID");
    def.generator = QStringLiteral("IMP_CONF_KEY_GEN");
    def.userColumn = QStringLiteral("IMP_USERNAME");
    def.changeDateColumn = QStringLiteral("IMP_CHNG_DDATE");
    return def;
}

// One chooser for the whole process, created empty on first use. The reference lets SetFileChooser
// replace it and chooseImpFile read it without a global object whose initialisation order would
// matter.
TDocImportOptionsForm::FileChooser& importFileChooser()
{
    static TDocImportOptionsForm::FileChooser chooser;
    return chooser;
}

// Every file question of this window passes through here, so a chooser set with SetFileChooser
// reaches all of them. An empty result means that no file was chosen, and LayoutAction then does
// nothing.
QString chooseImpFile(QWidget* parent, bool save, const QString& title, const QString& filter,
                      const QString& folder = QString())
{
    return profile::ChooseFile(importFileChooser(), parent, save, title, filter, folder);
}

// The target fields a layout (0 text, 1 DBF) names, each with where: "поле 3 «Код»", "стовпчик ADDR".
// A text field is named by its place in the layout's order (by "#"), counted from 1, as a run
// names it.
QList<ImportNamedField> importLayoutFields(const data::MemDataSet* rows, int type)
{
    QList<ImportNamedField> fields;
    if (!rows) return fields;
    // fieldIndex gives a negative number for a column the set lacks. Each use below tests for it,
    // so a layout without some column still yields a list, only with less detail.
    const int field = rows->fieldIndex(type == 0 ? QStringLiteral("IMPT_TEXT") : QStringLiteral("IMPD_TEXT"));
    const int source = rows->fieldIndex(type == 0 ? QStringLiteral("IMPT_SOURCE_ID") : QStringLiteral("IMPD_SOURCE_ID"));
    const int place = rows->fieldIndex(type == 0 ? QStringLiteral("IMPT_INDEX") : QStringLiteral("IMPD_NAME"));
    // Only the text layout has a description; for DBF the index stays -1 and the caption part is
    // left out.
    const int desc = type == 0 ? rows->fieldIndex(QStringLiteral("IMPT_DESC")) : -1;
    const auto placeOf = [&](int row) -> QString {
        if (place < 0) return QString();
        if (type != 0) return rows->value(row, place).toString().trimmed();
        // The place is one more than the number of rows that sort before this one. Indexes 10, 5,
        // 5 in row order give places 3, 1, 2: the first has two smaller ones before it, and the
        // two equal ones keep their row order.
        const int own = rows->value(row, place).toInt();
        int before = 0;
        for (int other = 0; other < rows->recordCount(); ++other) {
            const int index = rows->value(other, place).toInt();
            // Equal indexes do occur, since a copied row takes the index after its original
            // without renumbering the rest. The row number breaks the tie; without it both rows
            // would be reported under the same place.
            if (index < own || (index == own && other < row)) ++before;
        }
        return QString::number(before + 1);
    };
    // Testing the column in the loop condition means a set without a target column gives an empty
    // list, not a list of nameless fields.
    for (int row = 0; field >= 0 && row < rows->recordCount(); ++row) {
        const QVariant number = source >= 0 ? rows->value(row, source) : QVariant();
        const QString about = desc >= 0 ? rows->value(row, desc).toString().trimmed() : QString();
        // A row without a source number is passed on as -1. Plain toInt on a null would give 0,
        // which is the number of the first target.
        fields.append({rows->value(row, field).toString(), number.isNull() ? -1 : number.toInt(),
                       (type == 0 ? QStringLiteral("поле ") : QStringLiteral("стовпчик ")) + placeOf(row) +
                           (about.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(about))});
    }
    return fields;
}
} // namespace

// Replaces the chooser for every window of this kind, including those already open, because they
// ask for it anew at each question.
void TDocImportOptionsForm::SetFileChooser(FileChooser chooser) { importFileChooser() = std::move(chooser); }

// What the window keeps between calls. The pages, hosts and menus are made once by the
// constructor, while the three panels are remade at each OpenProfile and the sources and targets
// at each change of table.
struct TDocImportOptionsForm::Private {
    // Captions of the targets, in the same order as the targets built beside them. It starts with
    // one nameless entry, so a list filled from it has a line even before a table is chosen.
    QStringList sources{QString()};
    // The targets of the chosen table with their columns and types; one nameless entry before.
    ImportTargets targets{ImportTarget{}};
    QTabWidget* pages = nullptr;
    QWidget* settingsPage = nullptr;
    QWidget* loadPage = nullptr;
    QWidget* textPage = nullptr;
    QWidget* dbfPage = nullptr;
    TDBEdit* name = nullptr;
    TDBLookupComboBox* table = nullptr;
    TDBLookupComboBox* myFirm = nullptr;
    TDBEdit* fileName = nullptr;
    // Empty frames that mark where the grids go. The grids cannot be made in the constructor,
    // because they need the datasets that exist only once a session is open.
    QWidget* valueHost = nullptr;
    QWidget* textHost = nullptr;
    QWidget* dbfHost = nullptr;
    // Null until OpenProfile. Although the hosts are their parents, the form deletes them itself,
    // both before remaking them and before closing the session.
    TDocListGridForm* valuePanel = nullptr;
    TDocListGridForm* textPanel = nullptr;
    TDocListGridForm* dbfPanel = nullptr;
    QMenu* textMenu = nullptr;
    QMenu* dbfMenu = nullptr;
    QMenu* valueMenu = nullptr;
    // Kept so that a second OpenProfile can drop the former connection; otherwise one change of
    // the format would run the handlers twice.
    QMetaObject::Connection changes;
};

// Only lays out controls and names the columns they show; no data is read here. Controls carry
// their column name from the start and get their record later, when OpenProfile binds every child
// of the form, so a control added here needs no binding code of its own.
TDocImportOptionsForm::TDocImportOptionsForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("DocImportOptionsForm"), impRecordDef(), parent), d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Настройки формату імпорту документів"));
    resize(820, 620);
    auto* layout = new QVBoxLayout(this);
    using profile::FieldCheck;
    using profile::FieldCombo;
    using profile::FieldEdit;
    auto* head = new QHBoxLayout;
    auto* headForm = new QFormLayout;
    d->name = FieldEdit(this, "IMP_SNAME", "SNameDBEdit");
    d->name->setToolTip(QStringLiteral("Назва конфігурації експорту"));
    headForm->addRow(QStringLiteral("Назва"), d->name);
    head->addLayout(headForm, 1);
    auto* active = FieldCheck(this, "IMP_ACTIVE", QStringLiteral("Автоімпорт"), "ActiveDBCheckBox");
    active->setToolTip(QStringLiteral("Включити до служби автоімпорту на сервері"));
    head->addWidget(active);
    layout->addLayout(head);
    d->pages = new QTabWidget(this);
    d->pages->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(d->pages, 1);

    // "Настройки".
    {
        d->settingsPage = new QWidget(d->pages);
        auto* v = new QVBoxLayout(d->settingsPage);
        auto* f = new QFormLayout;
        d->table = new TDBLookupComboBox(d->settingsPage);
        d->table->setObjectName(QStringLiteral("MasterDocDBComboBox"));
        // The kinds as the menu names them; the profile keeps the table's code.
        QStringList kinds, captions;
        // The codes are what IMP_MASTER_DOC stores and what ShowTablePages passes on to find the
        // targets, so a code changed here would no longer match saved profiles. The caption is
        // taken for the code just appended, which keeps the two lists parallel.
        for (const char* table : {"DOG", "SCHET", "PROEKT", "VYPISKA", "FIRM", "TOVAR"}) {
            kinds << QString::fromLatin1(table);
            captions << core::TableCaption(kinds.last());
        }
        d->table->SetListItems(captions, QVariantList(kinds.cbegin(), kinds.cend()));
        d->table->SetDataField(QStringLiteral("IMP_MASTER_DOC"));
        d->table->setToolTip(QStringLiteral("Документ або довідник для імпорту"));
        f->addRow(QStringLiteral("Документ, що імпортується"), d->table);
        // The list is still empty here: OpenProfile fills it with the firms of the current period,
        // which is known only from the settings given there.
        d->myFirm = new TDBLookupComboBox(d->settingsPage);
        d->myFirm->setObjectName(QStringLiteral("MyFirmDBLookupComboBox"));
        d->myFirm->SetDataField(QStringLiteral("IMP_MF_ID"));
        f->addRow(QStringLiteral("Наша фірма для документів"), d->myFirm);
        v->addLayout(f);
        auto* format = new TDBRadioGroup(d->settingsPage);
        format->setObjectName(QStringLiteral("TypeDBRadioGroup"));
        format->setTitle(QStringLiteral("Формат файлу імпорту"));
        // The stored value, not the caption, decides the rest: 1 means DBF, and the code that
        // picks a page, a mask or a layout to check treats anything else as text.
        format->SetItems({QStringLiteral("Текстовий файл"), QStringLiteral("DBF файл")}, {QStringLiteral("0"), QStringLiteral("1")});
        format->SetDataField(QStringLiteral("IMP_TYPE"));
        v->addWidget(format);
        auto* values = new QGroupBox(QStringLiteral("Значення за умовчанням для полів"), d->settingsPage);
        auto* vl = new QVBoxLayout(values);
        d->valueHost = new QWidget(values);
        d->valueHost->setObjectName(QStringLiteral("ValueHost"));
        d->valueHost->setMinimumHeight(100);
        vl->addWidget(d->valueHost);
        v->addWidget(values, 1);
        auto* method = new QGroupBox(QStringLiteral("Метод імпорту"), d->settingsPage);
        auto* ml = new QVBoxLayout(method);
        auto* addNew = FieldCheck(method, "IMP_M_NEW", QStringLiteral("Додавати нові"), "NewDBCheckBox");
        addNew->setToolTip(QStringLiteral("Додавати нові документи"));
        auto* full = FieldCheck(method, "IMP_M_UPDATE_FULL", QStringLiteral("Оновлювати повністю"), "UpdateFullDBCheckBox");
        full->setToolTip(QStringLiteral("Повністю перезаписувати документ"));
        auto* main = FieldCheck(method, "IMP_M_UPDATE_MAIN", QStringLiteral("Оновлювати лише головний документ"),
                           "UpdateMainDBCheckBox");
        main->setToolTip(QStringLiteral("Оновлювати договір без товарів, фірму без контактів/рахунків і тп"));
        for (QWidget* w : {static_cast<QWidget*>(addNew), static_cast<QWidget*>(full), static_cast<QWidget*>(main)})
            ml->addWidget(w);
        v->addWidget(method);
        auto* tabs = new QTabWidget(d->settingsPage);
        tabs->setObjectName(QStringLiteral("FormatPC"));
        auto* sum = new QWidget(tabs);
        auto* sf = new QFormLayout(sum);
        sf->addRow(QStringLiteral("Розділювач копійок"),
                   FieldCombo(sum, "IMP_F_SUM_SEP", {QStringLiteral(","), QStringLiteral(".")}, "SumSepDBComboBox"));
        auto* mult = FieldEdit(sum, "IMP_F_SUM_MULT", "SumMultDBEdit");
        mult->setToolTip(QStringLiteral("Якщо сума вказана у копійках, введіть 100"));
        sf->addRow(QStringLiteral("Поділити суму на"), mult);
        tabs->addTab(sum, QStringLiteral("Сума"));
        auto* code = new QWidget(tabs);
        auto* cf = new QFormLayout(code);
        auto* page = FieldCombo(code, "IMP_F_CODEPAGE", {QStringLiteral("Win"), QStringLiteral("Dos")}, "CodePageDBComboBox");
        // Limits the choice to the two listed names, so no code page of another spelling can be
        // typed in.
        page->setEditable(false);
        cf->addRow(QStringLiteral("Кодова сторінка"), page);
        tabs->addTab(code, QStringLiteral("Кодування"));
        profile::AddDateAndLogicTabs(tabs, QStringLiteral("IMP"));
        v->addWidget(tabs);
        d->pages->addTab(d->settingsPage, QStringLiteral("Настройки"));
    }
    // "Загрузка файлів".
    {
        d->loadPage = new QWidget(d->pages);
        auto* v = new QVBoxLayout(d->loadPage);
        auto* from = new QGroupBox(QStringLiteral("Джерело файлу імпорту"), d->loadPage);
        auto* fl0 = new QHBoxLayout(from);
        fl0->addWidget(FieldCheck(from, "IMP_R_READ_FILE", QStringLiteral("Файл на диску"), "ReadFileDBCheckBox"));
        fl0->addWidget(FieldCheck(from, "IMP_R_READ_FTP", QStringLiteral("Файл на FTP"), "ReadFtpDBCheckBox"));
        fl0->addWidget(FieldCheck(from, "IMP_R_READ_EMAIL", QStringLiteral("Файл в email"), "ReadEmailDBCheckBox"));
        v->addWidget(from);
        auto* nf = new QFormLayout;
        d->fileName = FieldEdit(d->loadPage, "IMP_R_FILENAME", "FileNameDBEdit");
        // Beside the mask, the name it gives today: a mask read other than meant shows at once.
        auto* ofDay = new QLabel(d->loadPage);
        ofDay->setObjectName(QStringLiteral("FileNameOfDayLabel"));
        ofDay->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Runs at every change of the text, whether typed or set when the record is bound, so an
        // opened profile shows its name of the day without a separate call. The label is the
        // context object, so the connection ends with it.
        connect(d->fileName, &QLineEdit::textChanged, ofDay, [ofDay](const QString& mask) {
            ofDay->setText(QStringLiteral("Сьогодні: «%1»").arg(ImportFileNameOfDay(mask, QDateTime::currentDateTime())));
        });
        auto* nameRow = new QHBoxLayout;
        nameRow->addWidget(d->fileName, 1);
        nameRow->addWidget(ofDay);
        nf->addRow(QStringLiteral("Назва файлу"), nameRow);
        v->addLayout(nf);
        auto* tabs = new QTabWidget(d->loadPage);
        tabs->setObjectName(QStringLiteral("SourcePC"));
        auto* disk = new QWidget(tabs);
        auto* dl = new QFormLayout(disk);
        auto* pathRow = new QHBoxLayout;
        auto* path = FieldEdit(disk, "IMP_R_PATH", "PathDBEdit");
        auto* choose = profile::FolderButton(disk);
        // Asks for the folder and posts it at once. It does nothing without a record to write to
        // or without the session object that shows the question.
        connect(choose, &QToolButton::clicked, this, [this] {
            if (!Record() || Record()->isEmpty() || !D1) return;
            // path() drops what follows the last slash, so "C:/in/" gives "C:/in" as the starting
            // folder, while "C:/in" would give "C:/". This is why the value is stored with a
            // closing slash below.
            QString folder = QFileInfo(Record()->asString(QStringLiteral("IMP_R_PATH"))).path();
            const QString before = folder;
            D1->SelectFolder(QStringLiteral("Вкажіть папку з документами"), folder, folder);
            // The same folder or none is taken as no choice, and the record is left untouched. The
            // comparison is made before the slash is added, since the starting folder has none
            // either.
            if (folder == before || folder.isEmpty()) return;
            if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
            // The row has to be in an edit state before a value is set; posting then ends the
            // edit.
            profile::EditRow(*Record());
            Record()->setValue(QStringLiteral("IMP_R_PATH"), folder);
            Record()->post();
        });
        pathRow->addWidget(path, 1);
        pathRow->addWidget(choose);
        dl->addRow(QStringLiteral("Файл на диску, каталог"), pathRow);
        tabs->addTab(disk, QStringLiteral("Файл на диску"));
        // The server and its folder beside the firewall and the proxy: one above the other
        // they are taller than a screen of 768 pixels has room for.
        auto* ftp = new QWidget(tabs);
        auto* ftpColumns = new QHBoxLayout(ftp);
        auto* fl = new QVBoxLayout;
        auto* server = new QFormLayout;
        profile::AddFtpAccessRows(server, ftp, QStringLiteral("IMP_R_FTP"), QStringLiteral("Ftp"))
            ->setEchoMode(QLineEdit::Password);
        fl->addLayout(server);
        fl->addWidget(profile::FtpFolderGroup(ftp, QStringLiteral("IMP")));
        fl->addStretch(1);
        ftpColumns->addLayout(fl, 1);
        auto* access = new QVBoxLayout;
        auto* fw = new QGroupBox(QStringLiteral("Firewall доступ"), ftp);
        profile::AddFtpAccessRows(new QFormLayout(fw), fw, QStringLiteral("IMP_R_FTP_FW"), QStringLiteral("Fw"));
        access->addWidget(fw);
        auto* proxy = new QGroupBox(QStringLiteral("Proxy доступ"), ftp);
        auto* pl = new QFormLayout(proxy);
        profile::AddFtpAccessRows(pl, proxy, QStringLiteral("IMP_R_FTP_PROXY"), QStringLiteral("Proxy"));
        auto* proxyType = FieldCombo(proxy, "IMP_R_FTP_PROXY_TYPE",
                                {QStringLiteral("-"), QStringLiteral("Socks5"), QStringLiteral("Socks4"), QStringLiteral("HTTP Tunnel")},
                                "ProxyTypeDBComboBox");
        proxyType->setEditable(false);
        pl->addRow(QStringLiteral("Тип"), proxyType);
        access->addWidget(proxy);
        access->addStretch(1);
        ftpColumns->addLayout(access, 1);
        tabs->addTab(ftp, QStringLiteral("Файл на FTP"));
        auto* mail = new QWidget(tabs);
        auto* mf = new QFormLayout(mail);
        auto* pop = FieldEdit(mail, "IMP_R_EMAIL_POP3_SERVER", "Pop3ServerDBEdit");
        pop->setToolTip(QStringLiteral("SMTP сервер"));
        mf->addRow(QStringLiteral("Сервер"), pop);
        auto* port = FieldEdit(mail, "IMP_R_EMAIL_POP3_PORT", "Pop3PortDBEdit");
        port->setToolTip(QStringLiteral("POP3 порт"));
        mf->addRow(QStringLiteral("Порт"), port);
        mf->addRow(QStringLiteral("Логін"), FieldEdit(mail, "IMP_R_EMAIL_POP3_LOGIN", "Pop3LoginDBEdit"));
        mf->addRow(QStringLiteral("Пароль"), FieldEdit(mail, "IMP_R_EMAIL_POP3_PASS", "Pop3PassDBEdit"));
        mf->addRow(QStringLiteral("Тема"), FieldEdit(mail, "IMP_R_EMAIL_SUBJECT", "EmailSubjectDBEdit"));
        mf->addRow(QStringLiteral("Текст"), FieldEdit(mail, "IMP_R_EMAIL_BODY", "EmailBodyDBEdit"));
        tabs->addTab(mail, QStringLiteral("Файл в email"));
        v->addWidget(tabs, 1);
        d->pages->addTab(d->loadPage, QStringLiteral("Загрузка файлів"));
    }
    // "Текстовий файл".
    {
        d->textPage = new QWidget(d->pages);
        auto* v = new QHBoxLayout(d->textPage);
        auto* group = new QGroupBox(QStringLiteral("Настройки текстового файлу"), d->textPage);
        auto* gl = new QVBoxLayout(group);
        profile::AddHeaderFooterMemos(group, gl, QStringLiteral("IMP"));
        auto* end = new TDBRadioGroup(group);
        end->setObjectName(QStringLiteral("EndCharDBRadioGroup"));
        end->setTitle(QStringLiteral("Кінцевий символ шапки (та підвалу)"));
        // The record keeps the characters themselves, not the number of the choice, and "-" for no
        // character at all. The first pair is also the default InitNewProfile gives, so a new
        // profile opens with the first button set.
        end->SetItems({QStringLiteral("Win новий рядок (#13#10)"), QStringLiteral("Unix новий рядок (#10)"),
                       QStringLiteral("MacOS новий рядок (#13)"), QStringLiteral("Табуляція"), QStringLiteral("Нічого")},
                      {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\t"), QStringLiteral("-")});
        end->SetDataField(QStringLiteral("IMP_TEXT_END_CHAR"));
        gl->addWidget(end);
        gl->addStretch(1);
        v->addWidget(group);
        d->textHost = new QWidget(d->textPage);
        d->textHost->setObjectName(QStringLiteral("TextHost"));
        v->addWidget(d->textHost, 1);
        d->pages->addTab(d->textPage, QStringLiteral("Текстовий файл"));
    }
    // "DBF файл".
    {
        d->dbfPage = new QWidget(d->pages);
        auto* v = new QVBoxLayout(d->dbfPage);
        d->dbfHost = new QWidget(d->dbfPage);
        d->dbfHost->setObjectName(QStringLiteral("DbfHost"));
        v->addWidget(d->dbfHost, 1);
        d->pages->addTab(d->dbfPage, QStringLiteral("DBF файл"));
    }

    AddButtonRow(layout, QStringLiteral("Довідка"));

    // The row actions of the three grids.
    using profile::RowActionDef;
    // The numbers 0 for text, 1 for DBF and 2 for default values are a convention shared with
    // LayoutAction and with the loop in OpenProfile; all three places must agree.
    for (int grid = 0; grid < 3; ++grid) {
        // The prefix becomes part of the actions' object names. OpenProfile looks up
        // TextEditAction, DbfEditAction and ValueEditAction by these names, so a changed prefix
        // would leave a grid without its edit action.
        const QString prefix = grid == 0 ? QStringLiteral("Text") : grid == 1 ? QStringLiteral("Dbf") : QStringLiteral("Value");
        // The value grid gets a shorter list without copying, saving or opening. SaveLayout and
        // LoadLayout rely on that, as they know only the text and the DBF layout.
        QList<RowActionDef> all =
            grid < 2 ? QList<RowActionDef>(std::begin(profile::kLayoutRowActions), std::end(profile::kLayoutRowActions))
                     : QList<RowActionDef>{{"New", "Новий", "Створите нове значення за умовчанням"},
                                           {"Edit", "Редагувати", "Редагувати значення за умовчанням"},
                                           {"Delete", "Стерти", "Стерти значення за умовчанням"}};
        // Only the DBF layout can be taken from a sample file. The position is counted in the
        // shared list, which must hold at least four entries for the insertion to be valid.
        if (grid == 1) all.insert(4, profile::kDbfSampleAction);
        (grid == 0 ? d->textMenu : grid == 1 ? d->dbfMenu : d->valueMenu) = profile::BuildRowMenu(
            this, prefix, all, true, [this, grid](const QString& what) { LayoutAction(grid, what); });
    }
}

// The panels display the session's datasets, so they go first and the session is closed after
// them. In the reverse order the grids would for a moment refer to sets of a closed session.
TDocImportOptionsForm::~TDocImportOptionsForm()
{
    delete d->textPanel;
    delete d->dbfPanel;
    delete d->valuePanel;
    CloseSession();
}

// The number is the position of the query in the list OpenProfile hands to the session: 0 is the
// master record, 1 the text fields, 2 the DBF columns, 3 the default values. Without a session the
// result is null, which the callers check.
data::MemDataSet* TDocImportOptionsForm::TextLines() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }
data::MemDataSet* TDocImportOptionsForm::DbfColumns() const { return Session() ? Session()->ClientDataSet(2) : nullptr; }
data::MemDataSet* TDocImportOptionsForm::DefaultValues() const { return Session() ? Session()->ClientDataSet(3) : nullptr; }
QStringList TDocImportOptionsForm::Sources() const { return d->sources; }

// Gives the captions of the pages a user can reach now, in tab order. Before a table is chosen
// that is the settings page alone.
QStringList TDocImportOptionsForm::VisiblePages() const
{
    QStringList shown;
    for (int i = 0; i < d->pages->count(); ++i)
        if (d->pages->isTabVisible(i)) shown << d->pages->tabText(i);
    return shown;
}

// Opens the session for one profile and connects everything that depends on its data: controls,
// firm list, grids, action states and page switching. The order matters, since each step uses what
// the session delivered. For a new profile the key is 0, and the caller goes on with
// InitNewProfile.
void TDocImportOptionsForm::OpenProfile(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    // The queries, their key columns and the key values are matched by position. The same key
    // serves all four, because the detail rows refer to the profile through their master column.
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(kImpConfSql, kImpTextSql, kImpDbfSql, kImpValueSql),
                TClientDS::MakeRows4({QStringLiteral("IMP_KEY_ID")}, {QStringLiteral("IMPT_MASTER_ID")},
                                     {QStringLiteral("IMPD_MASTER_ID")}, {QStringLiteral("IMPV_MASTER_ID")}),
                TClientDS::MakeRows4({k}, {k}, {k}, {k}));
    BindControls(this, Record());
    profile::BindChoiceControls(this, Record());
    // Without the session object the window still opens; only the firm list stays empty.
    if (D1) {
        auto q = D1->NewQuery();
        // COALESCE counts a firm whose deletion mark is null as present. The key as second sort
        // column keeps firms of the same name in a steady order.
        q->setSql(QStringLiteral("SELECT M_KEY_ID, M_SNAME FROM MY_FIRM WHERE M_PERIOD_ID=:P AND COALESCE(M_IS_DELETED, 0)=0 "
                                 "ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID"));
        q->setParam(QStringLiteral("P"), settings.intValue(QStringLiteral("PD_KEY_ID"), 0));
        q->open();
        d->myFirm->SetListTable(QStringLiteral("MY_FIRM"));
        d->myFirm->LoadList(*q, QStringLiteral("M_KEY_ID"), QStringLiteral("M_SNAME"));
    }
    // A panel is tied to its dataset and settings when it is set up, so reopening needs new ones.
    // On the first call the pointers are null and delete does nothing.
    delete d->textPanel;
    delete d->dbfPanel;
    delete d->valuePanel;
    // The edit action given here is the one built with the menu, so editing started from the grid
    // and from the menu ends in the same LayoutAction.
    d->textPanel = profile::NewTextLayoutPanel(d->textHost, QStringLiteral("IMPT"), d->textMenu, TextLines(),
                                               findChild<QAction*>(QStringLiteral("TextEditAction")), QString(), QString(),
                                               &Settings());
    d->dbfPanel = profile::NewDbfLayoutPanel(d->dbfHost, QStringLiteral("IMPD"), d->dbfMenu, DbfColumns(),
                                             findChild<QAction*>(QStringLiteral("DbfEditAction")), QString(), QString(),
                                             &Settings());
    d->valuePanel = new TDocListGridForm(d->valueHost);
    d->valuePanel->SetupListGrid(d->valueHost, {QStringLiteral("IMPV_SOURCE"), QStringLiteral("IMPV_FIELD"), QStringLiteral("IMPV_VALUE")},
                                 {QStringLiteral("Джерело"), QStringLiteral("Поле"), QStringLiteral("Значення")}, {150, 150, 100},
                                 d->valueMenu, DefaultValues(), findChild<QAction*>(QStringLiteral("ValueEditAction")), nullptr,
                                 QString(), QString(), QString(), true, QStringLiteral(" "), false, &Settings());
    // The menus outlive a single opening, but the rules capture the dataset pointer, so they are
    // set again here for the datasets of this session.
    for (int grid = 0; grid < 3; ++grid) {
        data::MemDataSet* rows = grid == 0 ? TextLines() : grid == 1 ? DbfColumns() : DefaultValues();
        for (QAction* a : (grid == 0 ? d->textMenu : grid == 1 ? d->dbfMenu : d->valueMenu)->actions()) {
            const QString n = a->objectName();
            // Deleting and saving need at least one row, editing and copying also a current one.
            // New, open and import work on an empty layout, as that is how one is begun. An action
            // whose name matches none of these stays disabled.
            core::SetActionUpdate(a, [n, rows] {
                if (n.endsWith(QLatin1String("DeleteAction")) || n.endsWith(QLatin1String("SaveAction")))
                    return rows && !rows->isEmpty();
                if (n.endsWith(QLatin1String("NewAction"))) return true;
                if (n.endsWith(QLatin1String("EditAction")) || n.endsWith(QLatin1String("CopyAction")))
                    return rows && !rows->isEmpty() && rows->recNo() >= 0;
                return n.endsWith(QLatin1String("OpenAction")) || n.endsWith(QLatin1String("ImportAction"));
            });
        }
    }
    // Harmless on the first call, when the connection is still empty.
    QObject::disconnect(d->changes);
    // Connected only after the controls are bound, so the binding itself switches no page.
    // FitDefaultMask writes the file name from inside this handler, but that column matches
    // neither test, so the handler does not call itself again without end.
    d->changes = connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QLatin1String("IMP_TYPE"), Qt::CaseInsensitive) == 0) {
            FitDefaultMask();
            ShowFormatPage();
        }
        if (field.compare(QLatin1String("IMP_MASTER_DOC"), Qt::CaseInsensitive) == 0) ShowTablePages();
    });
    // The handler above reacts to changes alone, so the first state is set by hand. With a table
    // chosen the page of the format comes forward; without one the first call does nothing and the
    // second turns to the settings page.
    ShowFormatPage();
    ShowTablePages();
}

// Rebuilds everything that depends on the chosen table: the visible pages, the source captions and
// the targets. The row dialogs and CheckFields read the targets left here, so this must run after
// any change of IMP_MASTER_DOC.
void TDocImportOptionsForm::ShowTablePages()
{
    data::MemDataSet* r = Record();
    const QString table = r && !r->isEmpty() ? r->asString(QStringLiteral("IMP_MASTER_DOC")) : QString();
    for (QWidget* page : {d->loadPage, d->textPage, d->dbfPage}) d->pages->setTabVisible(d->pages->indexOf(page), !table.isEmpty());
    // Drops the targets of the former table at once, so an early return cannot leave them behind
    // for the row dialogs.
    d->targets = ImportTargets{ImportTarget{}};
    if (table.isEmpty()) {
        d->pages->setCurrentWidget(d->settingsPage);
        d->sources = QStringList{QString()};
        return;
    }
    d->sources = ImportTargetCaptions(table);
    // A table that has no known targets still gets the nameless entry, as when none is chosen.
    if (d->sources.isEmpty()) d->sources = QStringList{QString()};
    d->targets.clear();
    // Targets with a caption but no columns serve when there is no database connection: the
    // sources can then be chosen, though no columns are known for them.
    for (const QString& caption : d->sources) {
        ImportTarget t;
        t.caption = caption;
        d->targets.append(t);
    }
    // The captions are asked for again because d->sources may by now hold just the nameless entry,
    // which would make an unknown table look like a known one.
    if (D1 && !ImportTargetCaptions(table).isEmpty()) {
        // The engine describes its targets from their list queries; only the read transaction is used.
        TImportDocService service;
        service.SetConnection(D1->Database(), D1->ReadTransaction(), D1->ReadTransaction());
        ImportTargets targets;
        service.BuildSources(table, targets);
        d->targets = targets;
    }
}

// Pairs each target's caption with the columns the row dialogs would offer for it, in the order of
// the targets.
QList<QPair<QString, QStringList>> TDocImportOptionsForm::SourceColumns() const
{
    QList<QPair<QString, QStringList>> offered;
    for (const ImportTarget& t : d->targets) offered.append({t.caption, ImportOfferedColumns(t)});
    return offered;
}

// Adds, copies or changes one DBF column through the dialog. The dialog works directly on the
// dataset row, so the row is put into an edit or insert state first and the answer decides whether
// it is posted.
void TDocImportOptionsForm::EditDbfRow(const QString& what)
{
    data::MemDataSet* rows = DbfColumns();
    if (!rows) return;
    // Ends an edit still pending on some row, so that the steps below start from a settled state
    // and a later cancel undoes only this dialog's work.
    if (rows->state() != data::MemDataSet::State::Browse) rows->post();
    if (what == QLatin1String("Edit")) {
        if (rows->isEmpty()) return;
        rows->edit();
    } else if (what == QLatin1String("Copy")) {
        if (rows->isEmpty()) return;
        // Everything wanted from the original is read before append, which makes the new blank row
        // the current one.
        const int index = rows->asInteger(QStringLiteral("IMPD_INDEX"));
        // The copy needs a name of its own: "ADDR" becomes "ADDR1", and the 10 characters of
        // "CLIENTNAME" become "CLIENTNAM1".
        QString name = rows->asString(QStringLiteral("IMPD_NAME"));
        // A DBF column name holds 10 characters: a full one has its last replaced.
        name = name.size() >= 10 ? name.left(9) + QLatin1Char('1') : name + QLatin1Char('1');
        // Read as variants, so a null in the original stays null in the copy and does not turn
        // into 0 or an empty text.
        const QVariant type = rows->value(rows->recNo(), rows->fieldIndex(QStringLiteral("IMPD_TYPE")));
        const QVariant source = rows->value(rows->recNo(), rows->fieldIndex(QStringLiteral("IMPD_SOURCE")));
        const QVariant size = rows->value(rows->recNo(), rows->fieldIndex(QStringLiteral("IMPD_SIZE")));
        rows->append();
        rows->setValue(QStringLiteral("IMPD_INDEX"), index + 1);
        rows->setValue(QStringLiteral("IMPD_NAME"), name);
        rows->setValue(QStringLiteral("IMPD_TYPE"), type);
        rows->setValue(QStringLiteral("IMPD_SOURCE"), source);
        rows->setValue(QStringLiteral("IMPD_SIZE"), size);
    } else {
        TDocImportDbfFieldForm::InitRow(*rows);
    }
    TDocImportDbfFieldForm form(rows, d->targets, this);
    // Cancel restores an edited row and drops an appended one, so a refused new row leaves nothing
    // behind.
    if (core::execModal(form) == QDialog::Accepted) rows->post();
    else rows->cancel();
}

// The counterpart of EditDbfRow for the text layout, with the same protocol: settle the pending
// row, prepare the current one, then post or cancel by the dialog's answer.
void TDocImportOptionsForm::EditTextRow(const QString& what)
{
    data::MemDataSet* rows = TextLines();
    if (!rows) return;
    if (rows->state() != data::MemDataSet::State::Browse) rows->post();
    if (what == QLatin1String("Edit")) {
        if (rows->isEmpty()) return;
        rows->edit();
    } else if (what == QLatin1String("Copy")) {
        if (rows->isEmpty()) return;
        // The copy takes the next number, so a copy of row 3 gets 4 even if a row 4 exists. The
        // others are not renumbered; importLayoutFields settles such a tie by row order.
        const int index = rows->asInteger(QStringLiteral("IMPT_INDEX"));
        const QString source = rows->asString(QStringLiteral("IMPT_SOURCE"));
        const QString text = rows->asString(QStringLiteral("IMPT_TEXT"));
        QString desc = rows->asString(QStringLiteral("IMPT_DESC"));
        // The description holds 250 characters: a full one has its last replaced.
        desc = desc.size() >= 250 ? desc.left(249) + QLatin1Char('1') : desc + QLatin1Char('1');
        rows->append();
        rows->setValue(QStringLiteral("IMPT_INDEX"), index + 1);
        rows->setValue(QStringLiteral("IMPT_SOURCE"), source);
        rows->setValue(QStringLiteral("IMPT_DESC"), desc);
        rows->setValue(QStringLiteral("IMPT_TEXT"), text);
        TDocImportTextFieldForm::InitRow(*rows);
    } else {
        TDocImportTextFieldForm::InitRow(*rows);
    }
    TDocImportTextFieldForm form(rows, d->targets, this);
    if (core::execModal(form) == QDialog::Accepted) rows->post();
    else rows->cancel();
}

// There is no copying for default values: anything but "Edit" appends a blank row, which the
// dialog fills.
void TDocImportOptionsForm::EditValueRow(const QString& what)
{
    data::MemDataSet* rows = DefaultValues();
    if (!rows) return;
    if (rows->state() != data::MemDataSet::State::Browse) rows->post();
    if (what == QLatin1String("Edit")) {
        if (rows->isEmpty()) return;
        rows->edit();
    } else {
        rows->append();
    }
    TDocImportValueForm form(rows, d->targets, this);
    if (core::execModal(form) == QDialog::Accepted) rows->post();
    else rows->cancel();
}

void TDocImportOptionsForm::FitDefaultMask()
{
    // The default mask names the day's text file; a profile turned to DBF before its mask was
    // changed takes the day's DBF file instead (and back), a mask of the user's own stays.
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    const QString mask = r->asString(QStringLiteral("IMP_R_FILENAME"));
    const bool dbf = r->asInteger(QStringLiteral("IMP_TYPE")) == 1;
    // The mask of the format being left. When the type has just become DBF, only the default text
    // mask is exchanged; when it has become text, only the default DBF mask.
    const QString from = dbf ? kTextFileMask : kDbfFileMask;
    if (mask != from) return;
    profile::EditRow(*r);
    r->setValue(QStringLiteral("IMP_R_FILENAME"), dbf ? kDbfFileMask : kTextFileMask);
}

// Brings forward the page of the profile's format. Until a table is chosen it does nothing, since
// ShowTablePages keeps the layout pages hidden then. An unset type reads as 0 and counts as text.
void TDocImportOptionsForm::ShowFormatPage()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || r->asString(QStringLiteral("IMP_MASTER_DOC")).isEmpty()) return;
    d->pages->setCurrentWidget(r->asInteger(QStringLiteral("IMP_TYPE")) == 1 ? d->dbfPage : d->textPage);
}

// Turns the loaded data into a profile not yet stored. It serves both a blank profile and a copy:
// the keys are renewed in either case, while the defaults fill only what is empty, so a copy keeps
// its original's choices.
void TDocImportOptionsForm::InitNewProfile()
{
    data::MemDataSet* r = Record();
    if (!r) return;
    profile::StartNewRecord(*r, QStringLiteral("IMP_KEY_ID"));
    // Every layout row and value of a copy becomes a new row of the new profile, so the
    // original keeps its own.
    profile::RenewDetailRows(TextLines(), QStringLiteral("IMPT_KEY_ID"), QStringLiteral("IMPT_MASTER_ID"));
    profile::RenewDetailRows(DbfColumns(), QStringLiteral("IMPD_KEY_ID"), QStringLiteral("IMPD_MASTER_ID"));
    profile::RenewDetailRows(DefaultValues(), QStringLiteral("IMPV_KEY_ID"), QStringLiteral("IMPV_MASTER_ID"));
    // Set without regard to what is there, unlike the defaults below: a copy of another period's
    // profile belongs to the current period.
    r->setValue(QStringLiteral("IMP_PERIOD_ID"), Settings().value(QStringLiteral("PD_KEY_ID")));
    const auto byDefault = [r](const char* column, const QVariant& value) { profile::SetIfEmpty(*r, column, value); };
    bool isNumber = false;
    // The setting may be missing or not a number; isNumber tells that apart from a real key, and 0
    // is then stored for the firm.
    const int myFirm = Settings().value(QStringLiteral("M_KEY_ID")).toInt(&isNumber);
    byDefault("IMP_ACTIVE", 0);
    byDefault("IMP_MF_ID", isNumber ? myFirm : 0);
    byDefault("IMP_M_NEW", -1);
    byDefault("IMP_M_UPDATE_FULL", -1);
    byDefault("IMP_M_UPDATE_MAIN", 0);
    byDefault("IMP_TEXT_END_CHAR", QStringLiteral("\r\n"));
    profile::SetCommonDefaults(*r, QStringLiteral("IMP"));
    byDefault("IMP_R_READ_FILE", -1);
    byDefault("IMP_R_READ_FTP", 0);
    byDefault("IMP_R_READ_EMAIL", 0);
    // A copy arrives with its format and table filled in, and the pages have to follow them
    // whether or not the record has signalled each change.
    ShowFormatPage();
    ShowTablePages();
}

// Runs two checks in turn: the required fields first, then the target fields. The second relies on
// the targets ShowTablePages built for the current table. False means the user has been told and
// the profile must not be written.
bool TDocImportOptionsForm::CheckFields()
{
    if (!profile::CheckRequired(Record(),
                                {{"IMP_SNAME", d->name},
                                 {"IMP_MASTER_DOC", d->table},
                                 {"IMP_MF_ID", d->myFirm},
                                 {"IMP_R_FILENAME", d->fileName}},
                                d->pages))
        return false;
    // A field the import cannot fill (one its table lacks, one the database or the program
    // fills itself) would lose its value at every run: refused here by name, as a run
    // refuses it, for the layout the profile reads and for its default values.
    const bool dbf = Record() && Record()->asInteger(QStringLiteral("IMP_TYPE")) == 1;
    // Only the layout of the chosen format is examined. Rows of the other one do not stop the
    // saving, and they are examined once the profile is turned to that format.
    QList<ImportNamedField> fields = importLayoutFields(dbf ? DbfColumns() : TextLines(), dbf ? 1 : 0);
    if (data::MemDataSet* values = DefaultValues()) {
        const int field = values->fieldIndex(QStringLiteral("IMPV_FIELD"));
        const int source = values->fieldIndex(QStringLiteral("IMPV_SOURCE_ID"));
        // Default values are added to the same list, so one message names all the offenders. They
        // have no place in a file and share one description.
        for (int row = 0; field >= 0 && row < values->recordCount(); ++row) {
            const QVariant number = source >= 0 ? values->value(row, source) : QVariant();
            fields.append({values->value(row, field).toString(), number.isNull() ? -1 : number.toInt(),
                           QStringLiteral("значення за умовчанням")});
        }
    }
    const QString unfillable = ImportUnfillableFieldsList(d->targets, fields);
    if (unfillable.isEmpty()) return true;
    d->pages->setCurrentWidget(dbf ? d->dbfPage : d->textPage);
    core::messageDlg(QStringLiteral("Профіль направляє значення у поля, яких імпорт не заповнює: %1. Виберіть для цих "
                                    "рядків інші поля (або жодного, щоб значення файлу пропускалося). Профіль не "
                                    "записано.")
                         .arg(unfillable),
                     core::MsgKind::Error, core::mbOK);
    return false;
}

// Writes both layouts whatever the format, so a profile switched from text to DBF and back still
// finds its text fields. The key is that of the profile, and each set is given its own table and
// generator.
void TDocImportOptionsForm::WriteDetails(int key, db::Query& aux)
{
    profile::WriteDetailRows(*Session(), key, TextLines(), QStringLiteral("IMPT_MASTER_ID"), QStringLiteral("IMPT_KEY_ID"),
                             QStringLiteral("IMP_TEXT"), QStringLiteral("IMP_TEXT_KEY_GEN"), aux);
    profile::WriteDetailRows(*Session(), key, DbfColumns(), QStringLiteral("IMPD_MASTER_ID"), QStringLiteral("IMPD_KEY_ID"),
                             QStringLiteral("IMP_DBF"), QStringLiteral("IMP_DBF_KEY_GEN"), aux);
    profile::WriteDetailRows(*Session(), key, DefaultValues(), QStringLiteral("IMPV_MASTER_ID"),
                             QStringLiteral("IMPV_KEY_ID"), QStringLiteral("IMP_VALUE"), QStringLiteral("IMP_VALUE_KEY_GEN"),
                             aux);
}

// The single entry for the commands of the three menus. The text is the short name the action was
// defined with, not its caption, so captions can change freely; an unknown name does nothing.
void TDocImportOptionsForm::LayoutAction(int grid, const QString& what)
{
    data::MemDataSet* rows = grid == 0 ? TextLines() : grid == 1 ? DbfColumns() : DefaultValues();
    if (!rows) return;
    if (what == QLatin1String("New") || what == QLatin1String("Copy") || what == QLatin1String("Edit")) {
        if (grid == 1) EditDbfRow(what);
        else if (grid == 0) EditTextRow(what);
        else EditValueRow(what);
    } else if (what == QLatin1String("Delete")) {
        // Removes the current row from the dataset; the check is there because an empty set has no
        // row to remove.
        if (!rows->isEmpty()) rows->remove();
    } else if (what == QLatin1String("Save")) {
        const QString name = chooseImpFile(this, true, profile::kLayoutFileTitle, profile::kLayoutFileFilter);
        if (!name.isEmpty()) SaveLayout(grid, name);
    } else if (what == QLatin1String("Open")) {
        const QString name = chooseImpFile(this, false, profile::kLayoutFileTitle, profile::kLayoutFileFilter);
        if (!name.isEmpty()) LoadLayout(grid, name);
    } else if (what == QLatin1String("Import")) {
        const QString name =
            chooseImpFile(this, false, profile::kDbfSampleTitle, profile::kDbfSampleFilter, SampleFolder());
        if (!name.isEmpty()) ImportDbfStructure(name);
    }
}

// Type 0 is text, anything else is taken as DBF. The value grid would therefore be mistaken for a
// DBF layout, but its menu does not offer this command.
void TDocImportOptionsForm::SaveLayout(int type, const QString& fileName)
{
    data::MemDataSet* rows = type == 0 ? TextLines() : DbfColumns();
    if (rows) profile::SaveLayoutFile(*rows, fileName);
}

// Replaces a layout with the one in a file. A file that cannot be opened, read or matched to the
// type raises VedError before the current rows are touched.
void TDocImportOptionsForm::LoadLayout(int type, const QString& fileName)
{
    data::MemDataSet* rows = type == 0 ? TextLines() : DbfColumns();
    if (!rows) return;
    const QString shown = QFileInfo(fileName).fileName();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw VedError(QStringLiteral("Не вдалося відкрити файл ") + fileName);
    QByteArray bytes = file.readAll();
    // Both kinds of file are accepted: a packed one is unpacked to XML here, a plain one goes on
    // as read.
    if (profile::IsPackedLayout(bytes)) bytes = profile::UnpackLayout(bytes, shown);
    // Read and checked apart first: a wrong or damaged file leaves the layout as it was.
    data::MemDataSet loaded;
    // The reader's message does not say which file it means, so it is caught and raised again with
    // the file's name in front.
    try {
        loaded.loadFromXml(bytes);
    } catch (const VedError& e) {
        throw VedError(QStringLiteral("Файл \"%1\" не є правильним файлом конфігурації: %2").arg(shown, e.text()));
    }
    const QString key = type == 0 ? QStringLiteral("IMPT_KEY_ID") : QStringLiteral("IMPD_KEY_ID");
    const QString master = type == 0 ? QStringLiteral("IMPT_MASTER_ID") : QStringLiteral("IMPD_MASTER_ID");
    // The key column shows which kind of layout the file holds: a text layout has IMPT_KEY_ID and
    // no IMPD_KEY_ID, so opening it in the DBF grid is refused here.
    if (!loaded.hasField(key))
        throw VedError(QStringLiteral("Файл \"%1\" не містить рядків формату імпорту %2.")
                           .arg(shown, type == 0 ? QStringLiteral("текстового файлу") : QStringLiteral("DBF")));
    profile::ReplaceLayoutRows(*rows, loaded, key, master, shown);
    // A layout written before such fields were refused may still name them: the user is told
    // here, not only when a run is refused.
    const QString unfillable = ImportUnfillableFieldsList(d->targets, importLayoutFields(rows, type));
    // This is a warning alone: the rows stay loaded so that they can be corrected. CheckFields
    // still refuses to save the profile while they stand and their format is the chosen one.
    if (!unfillable.isEmpty())
        core::messageDlg(QStringLiteral("Конфігурація з файлу «%1» направляє значення у поля, яких імпорт не заповнює: %2. "
                                        "Виберіть для цих рядків інші поля: поки вони є, імпорт за профілем не "
                                        "виконується.")
                             .arg(shown, unfillable),
                         core::MsgKind::Warning, core::mbOK);
}

QString TDocImportOptionsForm::SampleFolder() const
{
    // A sample of the profile's files lies where the profile takes them from.
    const QString path = Record() && !Record()->isEmpty() ? Record()->asString(QStringLiteral("IMP_R_PATH")).trimmed() : QString();
    // A path that does not exist or names a file falls through to the user's own folder. A
    // relative path is made absolute, so the file question does not depend on how it would read
    // it.
    if (!path.isEmpty() && QFileInfo(path).isDir()) return QFileInfo(path).absoluteFilePath();
    return core::UserFilesFolder();
}

void TDocImportOptionsForm::ImportDbfStructure(const QString& fileName)
{
    data::MemDataSet* rows = DbfColumns();
    // The kind the reader delivers: integers of up to 9 digits come as 32-bit ones, which the
    // layout keeps as text.
    if (rows) profile::FillDbfLayoutFromSample(*rows, fileName, QStringLiteral("IMPD"), -1, true);
}

// -------------------------------------------------------------------------- DBF row editor

namespace {
const auto& kImpDbfTypes = profile::kDbfColumnTypes;

// A source's number is its position in this list, counted from 0, so the order must stay that of
// the targets.
QStringList dbfSourceCaptions(const ImportTargets& sources)
{
    QStringList captions;
    for (const ImportTarget& s : sources) captions << s.caption;
    return captions;
}

// Used when a row is opened: the stored number decides which caption the row shows.
void nameFromNumber(data::MemDataSet& rows, const ImportTargets& sources, const QString& number, const QString& name)
{
    ImportSourceNameFromNumber(rows, dbfSourceCaptions(sources), number, name);
}

// The reverse step, used when a row is saved: the caption chosen in the dialog decides the number
// stored.
void numberFromName(data::MemDataSet& rows, const ImportTargets& sources, const QString& number, const QString& name)
{
    ImportSourceNumberFromName(rows, dbfSourceCaptions(sources), number, name);
}
} // namespace

// Edits the current row of the dataset, which must outlive the dialog. The constructor may already
// change that row, by filling in the source, so the caller has to cancel it if the dialog is not
// accepted.
TDocImportDbfFieldForm::TDocImportDbfFieldForm(data::MemDataSet* rows, const ImportTargets& sources, QWidget* parent)
    : QDialog(parent), m_rows(rows), m_sources(sources)
{
    setObjectName(QStringLiteral("DocImportDbfFieldForm"));
    setWindowTitle(QStringLiteral("Стовпчик файлу DBF"));
    auto* layout = new QVBoxLayout(this);
    auto* column = new QGroupBox(QStringLiteral("Поле (стовпчик) "), this);
    auto* cf = new QFormLayout(column);
    m_index = new QLineEdit(column);
    m_index->setObjectName(QStringLiteral("IndexEdit"));
    // A validator does not stop the field from being left empty; Save tests for that itself.
    m_index->setValidator(new QIntValidator(0, 1000000, m_index));
    cf->addRow(QStringLiteral("Індекс"), m_index);
    m_name = new QLineEdit(column);
    m_name->setObjectName(QStringLiteral("NameEdit"));
    core::RefuseTextLongerThan(*m_name, 10);   // a DBF column name holds 10 characters
    cf->addRow(QStringLiteral("Назва поля"), m_name);
    m_size = new QLineEdit(column);
    m_size->setObjectName(QStringLiteral("SizeEdit"));
    cf->addRow(QStringLiteral("Розмір"), m_size);
    m_type = new QComboBox(column);
    m_type->setObjectName(QStringLiteral("TypeComboBox"));
    // The blank first entry stands for no type. It is also where an unknown stored code ends up,
    // and Save then reports the type as missing.
    m_type->addItem(QString(), QString());
    // The combo shows the caption and carries the code as item data; rows are read and written by
    // the code alone.
    for (const auto& [code, caption] : kImpDbfTypes) m_type->addItem(QString::fromUtf8(caption), QString::fromLatin1(code));
    cf->addRow(QStringLiteral("Тип поля"), m_type);
    layout->addWidget(column);
    auto* data = new QGroupBox(QStringLiteral("Дані"), this);
    auto* df = new QFormLayout(data);
    m_source = new QComboBox(data);
    m_source->setObjectName(QStringLiteral("SourceComboBox"));
    for (const ImportTarget& s : m_sources) m_source->addItem(s.caption);
    df->addRow(QStringLiteral("Джерело даних (таблиця)"), m_source);
    df->addRow(new QLabel(QStringLiteral("Джерело даних встановлюється у першому полі"), data));
    m_field = new QComboBox(data);
    m_field->setObjectName(QStringLiteral("FieldComboBox"));
    // A stored field outside the list (a layout read from a file) is kept as it is.
    m_field->setEditable(true);
    df->addRow(QStringLiteral("Поле для імпорту"), m_field);
    layout->addWidget(data);
    // The dialog closes only when Save succeeds; otherwise it stays open with what was typed.
    connect(profile::AddRowButtons(this, layout, true), &QPushButton::clicked, this, [this] {
        if (Save()) accept();
    });

    // What the row holds, with the target names following their numbers.
    data::MemDataSet& r = *m_rows;
    nameFromNumber(r, m_sources, QStringLiteral("IMPD_SOURCE_ID"), QStringLiteral("IMPD_SOURCE"));
    nameFromNumber(r, m_sources, QStringLiteral("IMPD_ROW_TABLE_ID"), QStringLiteral("IMPD_ROW_TABLE"));
    // With one target there is nothing to choose, so the row is given it, replacing any caption it
    // held.
    if (m_sources.size() == 1) {
        if (r.state() == data::MemDataSet::State::Browse) r.edit();
        r.setValue(QStringLiteral("IMPD_SOURCE"), m_sources.first().caption);
    } else if (r.asString(QStringLiteral("IMPD_SOURCE")).isEmpty()) {
        // The source is chosen in the first column: a row without one takes it from there.
        const QString first = FirstRowSource();
        if (!first.isEmpty()) {
            if (r.state() == data::MemDataSet::State::Browse) r.edit();
            r.setValue(QStringLiteral("IMPD_SOURCE"), first);
        }
    }
    m_index->setText(r.asString(QStringLiteral("IMPD_INDEX")));
    m_name->setText(r.asString(QStringLiteral("IMPD_NAME")));
    m_size->setText(r.asString(QStringLiteral("IMPD_SIZE")));
    // findData gives -1 for a code the list lacks, and qMax turns that into the blank entry at 0.
    m_type->setCurrentIndex(qMax(0, m_type->findData(r.asString(QStringLiteral("IMPD_TYPE")))));
    // A caption outside the list selects nothing, and ChosenSource then finds a target only if one
    // is nameless.
    m_source->setCurrentIndex(m_source->findText(r.asString(QStringLiteral("IMPD_SOURCE"))));
    FillFields();
    // Set after the list is filled, so that the text shown last is the stored field and not
    // something left by the filling.
    m_field->setEditText(r.asString(QStringLiteral("IMPD_TEXT")));
    // Connected last, so choosing the row's source above does not refill the list a second time
    // over the stored field.
    connect(m_source, &QComboBox::currentIndexChanged, this, [this] { FillFields(); });
}

// Finds the target by its caption, the first one if two were alike. The pointer leads into
// m_sources and holds only while that list is unchanged; null means no target matches.
const ImportTarget* TDocImportDbfFieldForm::ChosenSource() const
{
    for (const ImportTarget& s : m_sources)
        if (s.caption == m_source->currentText()) return &s;
    return nullptr;
}

void TDocImportDbfFieldForm::FillFields()
{
    const ImportTarget* source = ChosenSource();
    profile::FillFieldChoice(m_field, source ? ImportOfferedColumns(*source) : QStringList());
}

// Looks for a source in the other rows, in dataset order, by caption first and then by number.
// With three sources a row numbered 2 yields the third caption, while a row with number 3 or none
// is passed over.
QString TDocImportDbfFieldForm::FirstRowSource() const
{
    const data::MemDataSet& r = *m_rows;
    const int name = r.fieldIndex(QStringLiteral("IMPD_SOURCE"));
    const int number = r.fieldIndex(QStringLiteral("IMPD_SOURCE_ID"));
    for (int row = 0; row < r.recordCount(); ++row) {
        if (row == r.recNo()) continue;
        const QString caption = name >= 0 ? r.value(row, name).toString().trimmed() : QString();
        if (!caption.isEmpty()) return caption;
        const QVariant n = number >= 0 ? r.value(row, number) : QVariant();
        if (!n.isNull() && n.toInt() >= 0 && n.toInt() < m_sources.size()) return m_sources.at(n.toInt()).caption;
    }
    return {};
}

// Prepares a new column, filling only what is still empty. In a set with no edit pending it
// appends the row itself; a row already being edited or inserted is completed in place.
void TDocImportDbfFieldForm::InitRow(data::MemDataSet& rows)
{
    // Counted before the append, so the index goes on from the existing rows: 0 for the first
    // column, 3 after three others.
    const int before = rows.recordCount();
    if (rows.isEmpty() || rows.state() == data::MemDataSet::State::Browse) rows.append();
    if (rows.asString(QStringLiteral("IMPD_INDEX")).isEmpty()) rows.setValue(QStringLiteral("IMPD_INDEX"), before);
    if (rows.asString(QStringLiteral("IMPD_TYPE")).isEmpty()) rows.setValue(QStringLiteral("IMPD_TYPE"), QStringLiteral("C"));
    if (rows.asString(QStringLiteral("IMPD_SIZE")).isEmpty()) rows.setValue(QStringLiteral("IMPD_SIZE"), 100);
}

// Moves the dialog's values into the row and checks them. The row is filled even when the checks
// fail, which does no harm: it is not posted here, and the caller cancels it if the dialog is
// closed without success.
bool TDocImportDbfFieldForm::Save()
{
    data::MemDataSet& r = *m_rows;
    if (r.state() == data::MemDataSet::State::Browse) r.edit();
    const QString type = m_type->currentData().toString();
    QList<QWidget*> missing;
    for (QWidget* w : {static_cast<QWidget*>(m_index), static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_type)}) {
        // The type is judged by its code, as the combo has no text of its own to edit; the other
        // two are line edits, which makes the cast valid.
        const bool empty = w == m_type ? type.isEmpty() : static_cast<QLineEdit*>(w)->text().trimmed().isEmpty();
        if (empty) missing << w;
    }
    bool sizeRead = false;
    // Text that is not a number gives 0 with sizeRead false, so an unreadable size can be told
    // from a typed 0.
    int size = m_size->text().trimmed().toInt(&sizeRead);
    // A date, logical, number or memo column has the width its file gives it (a memo 10, a
    // date 8): that width stays as typed. Characters and whole numbers keep to their limits.
    const bool widthOfFile = DbfStandardSize(type) == 0 && sizeRead && size >= 0;
    if (!type.isEmpty() && !widthOfFile) {
        const int fitted = profile::FittedDbfSize(type, size, sizeRead);
        // The corrected size is shown as well, so the user sees what was stored. An unreadable
        // text is replaced even when the fitted size is also 0.
        if (fitted != size || !sizeRead) m_size->setText(QString::number(fitted));
        size = fitted;
    }
    r.setValue(QStringLiteral("IMPD_INDEX"), m_index->text().trimmed().isEmpty() ? QVariant() : QVariant(m_index->text().toInt()));
    r.setValue(QStringLiteral("IMPD_NAME"), m_name->text().trimmed());
    r.setValue(QStringLiteral("IMPD_TYPE"), type.isEmpty() ? QVariant() : QVariant(type));
    // The size becomes null only when no type is chosen and the text is not a number; in all other
    // cases there is a number to store.
    r.setValue(QStringLiteral("IMPD_SIZE"), sizeRead || !type.isEmpty() ? QVariant(size) : QVariant());
    r.setValue(QStringLiteral("IMPD_SOURCE"), m_source->currentText());
    // A column typed by its own name (F_SNAME) is the field the list offers as _F_SNAME_.
    m_field->setEditText(ImportStoredFieldName(ChosenSource(), m_field->currentText()));
    // Read back from the control, which by now holds the name in its stored form.
    r.setValue(QStringLiteral("IMPD_TEXT"), m_field->currentText().trimmed());
    // Missing values are reported before the target field is examined, so the user deals with one
    // message at a time.
    if (!missing.isEmpty()) {
        profile::ReportIncomplete(missing);
        return false;
    }
    if (const QString refused = ImportUnfillableFieldText(ChosenSource(), r.asString(QStringLiteral("IMPD_TEXT")));
        !refused.isEmpty()) {
        core::messageDlg(refused, core::MsgKind::Error, core::mbOK);
        m_field->setFocus();
        return false;
    }
    // The numbers are brought in line with the captions only once the row has passed every check.
    numberFromName(r, m_sources, QStringLiteral("IMPD_SOURCE_ID"), QStringLiteral("IMPD_SOURCE"));
    numberFromName(r, m_sources, QStringLiteral("IMPD_ROW_TABLE_ID"), QStringLiteral("IMPD_ROW_TABLE"));
    return true;
}

// Shows the editor for one profile and returns the dialog's result. A key of 0 starts a blank
// profile; a copy is opened under the original's key, so that its values and rows are loaded
// before they are renewed.
int TDocImportOptionsForm::Run(db::Query* listDataSet, const core::SettingsList& settings, int key, bool copy)
{
    TDocImportOptionsForm form(QApplication::activeWindow());
    form.OpenProfile(listDataSet, key, settings);
    if (key == 0 || copy) form.InitNewProfile();
    // Called after the defaults are in place, so the state it marks already includes everything
    // the program filled in.
    form.Session()->MarkProgramState();
    return core::execModal(form);
}

} // namespace exchange
