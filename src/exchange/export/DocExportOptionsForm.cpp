/*
 * The editor of one export profile, with the dialogs for single rows of its three detail lists.
 * Run opens the profile through a session of four data sets (the record, text lines, DBF columns,
 * check fields), turns it into a new one when asked, and shows the form. Controls edit the record
 * directly, while row dialogs write into the current row of a list and leave posting or cancelling
 * to their caller. OpenProfile has to come before anything that touches the data, since panels,
 * bindings and the change handler are made there. Saving goes through SaveRecord, with CheckFields
 * and WriteDetails as this form's part.
 */
#include "exchange/export/DocExportOptionsForm.h"

#include "core/controls/TextLimit.h"
#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ClientDS.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/dbf/Dbf.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace exchange {

namespace {

// The profile is found by its key. The second branch of the condition selects by period instead,
// for one master document or, when FILTER_FEXP_MASTER_DOC is -1, for any document. OpenProfile
// names only EXP_KEY_ID among the parameters it passes.
const QString kConfSql = QStringLiteral(
    "SELECT EC.*, PD.* FROM EXP_CONF EC  LEFT JOIN PERIOD PD ON (PD.PD_KEY_ID=EC.EXP_PERIOD_ID)  WHERE "
    "EXP_KEY_ID=:EXP_KEY_ID OR (((EXP_MASTER_DOC=:EXP_MASTER_DOC) OR (:FILTER_FEXP_MASTER_DOC = -1)) and "
    "EXP_PERIOD_ID=:EXP_PERIOD_ID)  ORDER BY EXP_SNAME COLLATE WIN1251_UA");
// The three detail queries take the profile's key as their master and return the rows sorted, the
// layouts by their index column and the check fields by name. Their place in the list given to
// OpenSession fixes the data set numbers 1, 2 and 3 used by the accessors below.
const QString kTextSql = QStringLiteral("SELECT ET.* FROM EXP_TEXT ET  WHERE EXPT_MASTER_ID=:EXPT_MASTER_ID ORDER BY EXPT_INDEX");
const QString kDbfSql = QStringLiteral("SELECT ED.* FROM EXP_DBF ED  WHERE EXPD_MASTER_ID=:EXPD_MASTER_ID ORDER BY EXPD_INDEX");
const QString kCheckSql = QStringLiteral("SELECT EC.* FROM EXP_CHECK EC  WHERE EXPC_EXP_ID=:EXPC_EXP_ID ORDER BY EXPC_FIELD");

// Tells the base form which table, key, generator and stamp columns belong to the profile. The
// detail tables are not described here; WriteDetails handles them.
directories::RecordDef expRecordDef()
{
    directories::RecordDef def;
    def.table = QStringLiteral("EXP_CONF");
    def.keyColumn = QStringLiteral("EXP_KEY_ID");
    def.generator = QStringLiteral("EXP_CONF_KEY_GEN");
    def.userColumn = QStringLiteral("EXP_USERNAME");
    def.changeDateColumn = QStringLiteral("EXP_CHNG_DDATE");
    return def;
}

// One document table that has an export filter, with the TP_CATEGORY values under which its types
// and states are kept in TYPES. An empty category means that the table has no such list, as with
// the states of FIRM.
struct Category {
    const char* table;
    const char* type;
    const char* state;
};
// Being in this table is what makes a document filterable: ShowFilter enables the filter and the
// "Активний" box for these tables alone, and noAutoExportReason lists them to the user. A new
// entry therefore changes all three at once.
const Category kCategories[] = {
    {"PROEKT", "ProektType", "ProektState"}, {"OFFER", "OfferType", "OfferState"},   {"STAND", "StandType", "StandState"},
    {"CAD_STAND", "CadStandType", "CadStandState"}, {"FORMA", "FormaType", "FormaState"}, {"DOG", "DogType", "DogState"},
    {"SCHET", "SchetType", "SchetState"},    {"RASHOD", "RashodType", "RashodState"}, {"FIRM", "FirmType", ""},
};

// Returns a pointer into the static table, so it stays valid and is not to be freed. Null, also
// for an empty name, means a document without a filter. The comparison is case-sensitive.
const Category* categoryOf(const QString& table)
{
    for (const Category& c : kCategories)
        if (table == QLatin1String(c.table)) return &c;
    return nullptr;
}

const QString kExportActiveHint = QStringLiteral("Служба автоматичного експорту активна");

// Why "Активний" cannot be checked: the service picks a profile's documents by its filter.
QString noAutoExportReason(const QString& table)
{
    // The list of supported kinds is built from kCategories at each call, so the hint cannot drift
    // away from what categoryOf accepts. It ends both variants of the message: the one for a
    // profile with no document and the one for a document without a filter.
    QStringList filtered;
    for (const Category& k : kCategories) filtered << core::TableCaption(QString::fromLatin1(k.table));
    const QString kinds = QStringLiteral("\nФільтр є лише для: ") + filtered.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (table.isEmpty())
        return QStringLiteral("Документ конфігурації не вказано, тому служба автоматичного експорту не може її "
                              "виконувати.") + kinds;
    return QStringLiteral("Служба автоматичного експорту вибирає документи за фільтром, а для «%1» фільтра немає, "
                          "тому ця конфігурація не може бути активною.")
               .arg(core::TableCaption(table)) + kinds;
}

// One chooser for the whole process, created empty on first use and shared by every form. Whatever
// SetFileChooser stores stays in force until it is replaced, also after the form that was open at
// the time is gone.
TDocExportOptionsForm::FileChooser& exportFileChooser()
{
    static TDocExportOptionsForm::FileChooser chooser;
    return chooser;
}

QString chooseFile(QWidget* parent, bool save, const QString& title, const QString& filter)
{
    return profile::ChooseFile(exportFileChooser(), parent, save, title, filter);
}

} // namespace

// Widgets, menus and panels are held here as plain pointers. The widgets and menus belong to their
// Qt parents; the three panels are deleted explicitly, because they are rebuilt by each
// OpenProfile and must go before the session.
struct TDocExportOptionsForm::Private {
    TDataSetArray sources;
    // The document the editor was called for. ShowFilter falls back on it while the record names
    // no document, and InitNewProfile writes it into the new profile.
    QString table;
    // The table whose type and state lists are loaded now. "?" matches no real table, not even the
    // empty name, so the first ShowFilter with a connection goes on to set up the two boxes.
    QString shownTable = QStringLiteral("?");
    // The last EXP_MASTER_DOC the form has seen. The change handler compares against it to tell a
    // real change of document from the same value being set again.
    QString storedTable;
    QTabWidget* pages = nullptr;
    QWidget* textPage = nullptr;
    QWidget* dbfPage = nullptr;
    QGroupBox* filter = nullptr;
    TDBCheckBox* active = nullptr;
    TDBLookupComboBox* type = nullptr;
    TDBLookupComboBox* state = nullptr;
    TDBLookupComboBox* user = nullptr;
    TDBLookupComboBox* myFirm = nullptr;
    // The clear buttons in the order type, state, user, own firm. The field arrays in the
    // constructor, in ShowFilter and in the change handler all use this order, so a change to one
    // must be made in all of them.
    QToolButton* clear[4] = {};
    TDBEdit* name = nullptr;
    TDBEdit* fileName = nullptr;
    QWidget* textHost = nullptr;
    QWidget* dbfHost = nullptr;
    QWidget* checkHost = nullptr;
    TDocListGridForm* textPanel = nullptr;
    TDocListGridForm* dbfPanel = nullptr;
    TDocListGridForm* checkPanel = nullptr;
    QMenu* textMenu = nullptr;
    QMenu* dbfMenu = nullptr;
    QMenu* checkMenu = nullptr;
    // The connection to the open record, kept so that a second OpenProfile can drop it before
    // connecting again.
    QMetaObject::Connection changes;
};

// Builds the pages, the menus and the actions without any data. The controls only learn their
// field names here, and the grids get empty host widgets, since both need the data sets that
// OpenProfile opens.
TDocExportOptionsForm::TDocExportOptionsForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("DocExportOptionsForm"), expRecordDef(), parent), d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Настройки формату експорту документів"));
    resize(820, 620);
    auto* layout = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    layout->addLayout(head);
    d->name = new TDBEdit(this);
    d->name->setObjectName(QStringLiteral("SNameDBEdit"));
    d->name->SetDataField(QStringLiteral("EXP_SNAME"));
    d->name->setToolTip(QStringLiteral("Назва конфігурації експорту"));
    head->addRow(QStringLiteral("Назва"), d->name);
    d->pages = new QTabWidget(this);
    d->pages->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(d->pages, 1);

    using profile::FieldCheck;
    using profile::FieldCombo;
    using profile::FieldEdit;

    // 1. "Служба експорту".
    {
        auto* page = new QWidget(d->pages);
        auto* v = new QVBoxLayout(page);
        d->active = FieldCheck(page, "EXP_DOC_ACTIVE", QStringLiteral("Активний"), "ActiveDBCheckBox");
        d->active->setToolTip(kExportActiveHint);
        v->addWidget(d->active);
        d->filter = new QGroupBox(QStringLiteral("Фільтр"), page);
        d->filter->setObjectName(QStringLiteral("FilterGB"));
        auto* f = new QFormLayout(d->filter);
        const char* fields[] = {"EXP_DOC_TYPE_ID", "EXP_DOC_STATE_ID", "EXP_DOC_USER_ID", "EXP_DOC_MY_FIRM_ID"};
        const char* captions[] = {"Тип", "Стан", "Користувач", "Наша фірма"};
        const char* hints[] = {"Очистити фільтр по типу документу", "Очистити фільтр по стану документу",
                               "Очистити фільтр по користувачу документу", "Очистити фільтр по нашій фірмі документу"};
        // Pointers to the members themselves, so the loop can create the four boxes and store them
        // in their named fields. The four arrays run in parallel: number 0 is the type with its
        // field, caption, hint and box, number 3 the own firm.
        TDBLookupComboBox** boxes[] = {&d->type, &d->state, &d->user, &d->myFirm};
        for (int k = 0; k < 4; ++k) {
            auto* row = new QHBoxLayout;
            *boxes[k] = new TDBLookupComboBox(d->filter);
            (*boxes[k])->setObjectName(QString::fromLatin1(fields[k]) + QStringLiteral("LCB"));
            (*boxes[k])->SetDataField(QString::fromLatin1(fields[k]));
            d->clear[k] = new QToolButton(d->filter);
            d->clear[k]->setObjectName(QString::fromLatin1(fields[k]) + QStringLiteral("ClearBtn"));
            d->clear[k]->setText(QStringLiteral("X"));
            d->clear[k]->setToolTip(QString::fromUtf8(hints[k]));
            // The name is copied for the lambda, which runs long after the loop and its arrays are
            // gone.
            const QString field = QString::fromLatin1(fields[k]);
            connect(d->clear[k], &QToolButton::clicked, this, [this, field] {
                // Before a profile is open there is no record and the button does nothing. The
                // record is put into editing first, then the field becomes null, which is "no
                // filter" rather than a key, and ShowFilter brings the buttons up to date. The
                // change is not posted here.
                if (!Record()) return;
                profile::EditRow(*Record());
                Record()->setValue(field, QVariant());
                ShowFilter();
            });
            row->addWidget(*boxes[k], 1);
            row->addWidget(d->clear[k]);
            f->addRow(QString::fromUtf8(captions[k]), row);
        }
        d->user->setToolTip(QStringLiteral("Відповідальний користувач"));
        d->myFirm->setToolTip(QStringLiteral("Наша фірма документів"));
        v->addWidget(d->filter);
        v->addStretch(1);
        d->pages->addTab(page, QStringLiteral("Служба експорту"));
    }
    // 2. "Загальні параметри".
    {
        auto* page = new QWidget(d->pages);
        auto* v = new QVBoxLayout(page);
        auto* format = new TDBRadioGroup(page);
        format->setObjectName(QStringLiteral("FormatDBRadioGroup"));
        format->setTitle(QStringLiteral("Формат експорту"));
        // The stored value is the position: 0 for text, 1 for DBF. ShowFormatPage, BuildCheckList
        // and the layout functions' own type argument use the same numbers.
        format->SetItems({QStringLiteral("Текстовий файл"), QStringLiteral("DBF файл")}, {QStringLiteral("0"), QStringLiteral("1")});
        format->SetDataField(QStringLiteral("EXP_TYPE"));
        v->addWidget(format);
        auto* tabs = new QTabWidget(page);
        tabs->setObjectName(QStringLiteral("OptionsPC"));
        auto* sum = new QWidget(tabs);
        auto* sf = new QFormLayout(sum);
        auto* sep = FieldCombo(sum, "EXP_F_SUM_SEP", {QStringLiteral(","), QStringLiteral(".")}, "SumSepDBComboBox");
        sep->setToolTip(QStringLiteral("Кома або крапка як розділювач гривень та копійок"));
        sf->addRow(QStringLiteral("Розділювач копійок"), sep);
        auto* mult = FieldEdit(sum, "EXP_F_SUM_MULT", "SumMultDBEdit");
        mult->setToolTip(QStringLiteral("Щоб виводити суми в копійках множник = 100"));
        sf->addRow(QStringLiteral("Множник для сум"), mult);
        tabs->addTab(sum, QStringLiteral("Сума"));
        auto* code = new QWidget(tabs);
        auto* cf = new QFormLayout(code);
        cf->addRow(QStringLiteral("Кодова сторінка"),
                   FieldCombo(code, "EXP_F_CODEPAGE", {QStringLiteral("Win"), QStringLiteral("Dos")}, "CodePageDBComboBox"));
        cf->addRow(QStringLiteral("Транслітерація"), FieldCheck(code, "EXP_F_TRANSLIT", QStringLiteral("Виконувати"), "TranslitDBCheckBox"));
        tabs->addTab(code, QStringLiteral("Кодування"));
        profile::AddDateAndLogicTabs(tabs, QStringLiteral("EXP"));
        v->addWidget(tabs);
        auto* checkGroup = new QGroupBox(QStringLiteral("Обов’язкові поля"), page);
        auto* cv = new QVBoxLayout(checkGroup);
        // Only a place for the grid: the check panel is created inside it by OpenProfile. The
        // minimum height keeps the empty host from collapsing under the option tabs.
        d->checkHost = new QWidget(checkGroup);
        d->checkHost->setObjectName(QStringLiteral("CheckHost"));
        d->checkHost->setMinimumHeight(120);
        cv->addWidget(d->checkHost);
        v->addWidget(checkGroup, 1);
        d->pages->addTab(page, QStringLiteral("Загальні параметри"));
    }
    // 3. "Текстовий файл".
    {
        d->textPage = new QWidget(d->pages);
        auto* v = new QVBoxLayout(d->textPage);
        auto* end = new TDBRadioGroup(d->textPage);
        end->setObjectName(QStringLiteral("EndCharDBRadioGroup"));
        end->setTitle(QStringLiteral("Кінцевий символ текстових полів"));
        // Captions and stored codes are paired by position, so the two lists must stay equally
        // long and in the same order. The record keeps the code, for example "CR LF", never the
        // caption.
        end->SetItems({QStringLiteral("Win новий рядок (#13#10)"), QStringLiteral("Unix новий рядок (#10)"),
                       QStringLiteral("MacOS новий рядок (#13)"), QStringLiteral("Табуляція"), QStringLiteral("Нічого")},
                      {QStringLiteral("CR LF"), QStringLiteral("LF"), QStringLiteral("CR"), QStringLiteral("TAB"), QStringLiteral("-")});
        end->SetDataField(QStringLiteral("EXP_TEXT_END_CHAR"));
        v->addWidget(end);
        auto* memos = new QHBoxLayout;
        profile::AddHeaderFooterMemos(d->textPage, memos, QStringLiteral("EXP"));
        v->addLayout(memos);
        d->textHost = new QWidget(d->textPage);
        d->textHost->setObjectName(QStringLiteral("TextHost"));
        v->addWidget(d->textHost, 1);
        d->pages->addTab(d->textPage, QStringLiteral("Текстовий файл"));
    }
    // 4. "DBF файл".
    {
        d->dbfPage = new QWidget(d->pages);
        auto* v = new QVBoxLayout(d->dbfPage);
        auto* f = new QFormLayout;
        f->addRow(QStringLiteral("Версія"),
                  FieldCombo(d->dbfPage, "EXP_DBF_VERSION",
                        {QStringLiteral("DBaseIII"), QStringLiteral("DBaseIV"), QStringLiteral("DBaseVII")}, "DbfVersionDBComboBox"));
        v->addLayout(f);
        d->dbfHost = new QWidget(d->dbfPage);
        d->dbfHost->setObjectName(QStringLiteral("DbfHost"));
        v->addWidget(d->dbfHost, 1);
        d->pages->addTab(d->dbfPage, QStringLiteral("DBF файл"));
    }
    // 5. "Відправка файлу".
    {
        auto* page = new QWidget(d->pages);
        auto* v = new QVBoxLayout(page);
        auto* targets = new QHBoxLayout;
        targets->addWidget(FieldCheck(page, "EXP_R_SAVE_FILE", QStringLiteral("Файл на диску"), "SaveFileDBCheckBox"));
        targets->addWidget(FieldCheck(page, "EXP_R_SAVE_FTP", QStringLiteral("Файл на FTP"), "SaveFtpDBCheckBox"));
        targets->addWidget(FieldCheck(page, "EXP_R_SAVE_EMAIL", QStringLiteral("Файл в email"), "SaveEmailDBCheckBox"));
        v->addLayout(targets);
        auto* nf = new QFormLayout;
        d->fileName = FieldEdit(page, "EXP_R_FILENAME", "FileNameDBEdit");
        nf->addRow(QStringLiteral("Назва файлу"), d->fileName);
        v->addLayout(nf);
        auto* tabs = new QTabWidget(page);
        auto* disk = new QWidget(tabs);
        auto* dl = new QHBoxLayout(disk);
        auto* path = FieldEdit(disk, "EXP_R_PATH", "PathDBEdit");
        auto* choose = profile::FolderButton(disk);
        connect(choose, &QToolButton::clicked, this, [this] {
            if (!Record() || !D1) return;
            // The path is normalized before the dialog and remembered in that form, so an
            // unchanged answer is recognized by comparison and leaves the record alone, without
            // even putting it into editing. A changed folder is posted at once, unlike the
            // clearing of a filter field, which leaves the record in editing.
            QString folder = QFileInfo(Record()->asString(QStringLiteral("EXP_R_PATH"))).path();
            const QString before = folder;
            D1->SelectFolder(QStringLiteral("Вкажіть папку з документами"), folder, folder);
            if (folder == before) return;
            profile::EditRow(*Record());
            Record()->setValue(QStringLiteral("EXP_R_PATH"), folder);
            Record()->post();
        });
        dl->addWidget(path, 1);
        dl->addWidget(choose);
        tabs->addTab(disk, QStringLiteral("Файл на диску"));
        auto* ftp = new QWidget(tabs);
        auto* fl = new QVBoxLayout(ftp);
        auto* server = new QFormLayout;
        // The function returns the control of the password row, which lets the echo mode be set in
        // the same statement.
        profile::AddFtpAccessRows(server, ftp, QStringLiteral("EXP_R_FTP"), QStringLiteral("Ftp"))
            ->setEchoMode(QLineEdit::Password);
        fl->addLayout(server);
        auto* fw = new QGroupBox(QStringLiteral("Firewall доступ"), ftp);
        profile::AddFtpAccessRows(new QFormLayout(fw), fw, QStringLiteral("EXP_R_FTP_FW"), QStringLiteral("Fw"));
        fl->addWidget(fw);
        auto* proxy = new QGroupBox(QStringLiteral("Proxy доступ"), ftp);
        auto* pl = new QFormLayout(proxy);
        pl->addRow(QStringLiteral("Тип"), FieldCombo(proxy, "EXP_R_FTP_PROXY_TYPE",
                                                {QStringLiteral("-"), QStringLiteral("Socks5"), QStringLiteral("Socks4"),
                                                 QStringLiteral("HTTP Tunnel")},
                                                "ProxyTypeDBComboBox"));
        profile::AddFtpAccessRows(pl, proxy, QStringLiteral("EXP_R_FTP_PROXY"), QStringLiteral("Proxy"));
        fl->addWidget(proxy);
        QWidget* folder = profile::FtpFolderGroup(ftp, QStringLiteral("EXP"));
        // The check box is looked up by its object name and used without a test, so the group has
        // to contain a control of exactly this name.
        folder->findChild<TDBCheckBox*>(QStringLiteral("FtpPassiveDBCheckBox"))
            ->setToolTip(QStringLiteral("Режим передачі даних. Зняти позначку для \"активного\" режиму"));
        fl->addWidget(folder);
        tabs->addTab(ftp, QStringLiteral("Файл на FTP"));
        auto* mail = new QWidget(tabs);
        auto* ml = new QFormLayout(mail);
        ml->addRow(QStringLiteral("Сервер"), FieldEdit(mail, "EXP_R_EMAIL_SMTP_SERVER", "SmtpServerDBEdit"));
        ml->addRow(QStringLiteral("Порт"), FieldEdit(mail, "EXP_R_EMAIL_SMTP_PORT", "SmtpPortDBEdit"));
        ml->addRow(QStringLiteral("Логін"), FieldEdit(mail, "EXP_R_EMAIL_SMTP_LOGIN", "SmtpLoginDBEdit"));
        auto* smtpPass = FieldEdit(mail, "EXP_R_EMAIL_SMTP_PASS", "SmtpPassDBEdit");
        smtpPass->setEchoMode(QLineEdit::Password);
        ml->addRow(QStringLiteral("Пароль"), smtpPass);
        ml->addRow(QStringLiteral("Адреса"), FieldEdit(mail, "EXP_R_EMAIL_ADDRESS", "EmailAddressDBEdit"));
        ml->addRow(QStringLiteral("Від кого"), FieldEdit(mail, "EXP_R_EMAIL_FROM", "EmailFromDBEdit"));
        tabs->addTab(mail, QStringLiteral("Файл в email"));
        v->addWidget(tabs, 1);
        d->pages->addTab(page, QStringLiteral("Відправка файлу"));
    }

    AddButtonRow(layout);

    // The layout actions, the same set for both layouts.
    for (int type = 0; type < 2; ++type) {
        QList<profile::RowActionDef> defs(std::begin(profile::kLayoutRowActions), std::end(profile::kLayoutRowActions));
        // The DBF menu gets one action more, the layout from a sample table; a text layout has no
        // counterpart.
        if (type == 1) defs << profile::kDbfSampleAction;
        (type == 0 ? d->textMenu : d->dbfMenu) =
            profile::BuildRowMenu(this, type == 0 ? QStringLiteral("Text") : QStringLiteral("Dbf"), defs, false,
                                  [this, type](const QString& what) { LayoutAction(type, what); });
    }
    d->checkMenu = new QMenu(this);
    d->checkMenu->setObjectName(QStringLiteral("CheckPopupMenu"));
    struct CheckDef {
        const char* object;
        const char* caption;
        const char* hint;
    };
    // The object name does double duty: the handler branches on it, and OpenProfile looks up
    // "CheckEditAction" for the grid. Renaming one of them here therefore changes behaviour.
    for (const CheckDef& def : {CheckDef{"CheckAddAction", "Додати", ""}, CheckDef{"CheckEditAction", "Редагувати", ""},
                                CheckDef{"CheckDeleteAction", "Стерти", ""},
                                CheckDef{"CheckListAction", "Створити список", "Зчитати всі використані поля для перевірки"}}) {
        auto* a = new QAction(QString::fromUtf8(def.caption), this);
        a->setObjectName(QString::fromLatin1(def.object));
        a->setStatusTip(QString::fromUtf8(def.hint));
        const QString object = QString::fromLatin1(def.object);
        connect(a, &QAction::triggered, this, [this, object] {
            // The data set is asked for at each click rather than captured, because the actions
            // exist before a session is open and outlive a reopened one.
            data::MemDataSet* rows = CheckFields_();
            if (!rows) return;
            if (object == QLatin1String("CheckListAction")) {
                BuildCheckList();
            } else if (object == QLatin1String("CheckDeleteAction")) {
                if (!rows->isEmpty()) rows->remove();
            } else {
                // Adding appends a row and editing opens the current one, so the dialog always
                // finds a row it may write into. Accepting posts that row; any other result
                // cancels it, which also takes an appended row away again. Editing an empty list
                // ends before the dialog.
                if (object == QLatin1String("CheckAddAction")) rows->append();
                else if (rows->isEmpty()) return;
                else profile::EditRow(*rows);
                TDocExportCheckFieldForm form(rows, ListAllFields(), this);
                if (core::execModal(form) == QDialog::Accepted) rows->post();
                else rows->cancel();
            }
        });
        d->checkMenu->addAction(a);
        addAction(a);
    }
}

// The panels go first because they were given the session's data sets; closing the session before
// them would leave them holding data sets that may be gone. Deleting a null panel, when no profile
// was ever opened, does nothing.
TDocExportOptionsForm::~TDocExportOptionsForm()
{
    delete d->textPanel;
    delete d->dbfPanel;
    delete d->checkPanel;
    CloseSession();
}

// Replaces the process-wide chooser, not one of a single form. An empty function brings the normal
// file dialog back.
void TDocExportOptionsForm::SetFileChooser(FileChooser chooser) { exportFileChooser() = std::move(chooser); }

// The number is the position of the query in OpenProfile's list, with 0 being the profile record.
// Without a session all three accessors return null, and the callers test for that.
data::MemDataSet* TDocExportOptionsForm::TextLines() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }
data::MemDataSet* TDocExportOptionsForm::DbfColumns() const { return Session() ? Session()->ClientDataSet(2) : nullptr; }
data::MemDataSet* TDocExportOptionsForm::CheckFields_() const { return Session() ? Session()->ClientDataSet(3) : nullptr; }
TDocListGridForm* TDocExportOptionsForm::TextPanel() const { return d->textPanel; }
TDocListGridForm* TDocExportOptionsForm::DbfPanel() const { return d->dbfPanel; }
TDocListGridForm* TDocExportOptionsForm::CheckPanel() const { return d->checkPanel; }
const TDataSetArray& TDocExportOptionsForm::Sources() const { return d->sources; }

QStringList TDocExportOptionsForm::ListAllFields() const { return exchange::ListAllFields(d->sources); }

// Opens the profile's four data sets and ties the existing controls to them. The order matters:
// the session first, then bindings and lookup lists, then the panels with the action states, and
// the change handler last, before the filter and the format page are shown once by hand.
void TDocExportOptionsForm::OpenProfile(db::Query* listDataSet, const TDataSetArray& sources,
                                        const core::SettingsList& settings, int key, const QString& table)
{
    // A copy is kept because the row dialogs and ListAllFields need the sources for as long as the
    // form lives, not just during this call.
    d->sources = sources;
    d->table = table;
    const QString k = QString::number(key);
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(kConfSql, kTextSql, kDbfSql, kCheckSql),
                TClientDS::MakeRows4({QStringLiteral("EXP_KEY_ID")}, {QStringLiteral("EXPT_MASTER_ID")},
                                     {QStringLiteral("EXPD_MASTER_ID")}, {QStringLiteral("EXPC_EXP_ID")}),
                TClientDS::MakeRows4({k}, {k}, {k}, {k}));
    BindControls(this, Record());
    profile::BindChoiceControls(this, Record());
    // Users and own firms of the filter.
    if (D1) {
        // The two lists that do not depend on the document are loaded once per opening; types and
        // states follow the document and are left to ShowFilter. Own firms are restricted to the
        // period in the settings, with 0 when the settings name none. Without a connection both
        // boxes stay without entries.
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_SNAME IS NOT NULL ORDER BY U_SNAME COLLATE WIN1251_UA"));
        q->open();
        d->user->SetListTable(QStringLiteral("USERS"));
        d->user->LoadList(*q, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
        q->close();
        q->setSql(QStringLiteral("SELECT M_KEY_ID, M_SNAME FROM MY_FIRM WHERE M_PERIOD_ID=:P ORDER BY M_SNAME COLLATE WIN1251_UA"));
        q->setParam(QStringLiteral("P"), settings.intValue(QStringLiteral("PD_KEY_ID"), 0));
        q->open();
        d->myFirm->SetListTable(QStringLiteral("MY_FIRM"));
        d->myFirm->LoadList(*q, QStringLiteral("M_KEY_ID"), QStringLiteral("M_SNAME"));
    }
    // The three panels.
    delete d->textPanel;
    // A form opened again gets fresh panels, as the old ones were built on the previous data sets.
    // On the first opening the pointers are null and the deletes have no effect.
    delete d->dbfPanel;
    delete d->checkPanel;
    d->dbfPanel = profile::NewDbfLayoutPanel(d->dbfHost, QStringLiteral("EXPD"), d->dbfMenu, DbfColumns(),
                                             findChild<QAction*>(QStringLiteral("DbfEditAction")), QStringLiteral("EXP_DBF"),
                                             QStringLiteral("EXPD_KEY_ID"), &Settings());
    d->textPanel = profile::NewTextLayoutPanel(d->textHost, QStringLiteral("EXPT"), d->textMenu, TextLines(),
                                               findChild<QAction*>(QStringLiteral("TextEditAction")),
                                               QStringLiteral("EXP_TEXT"), QStringLiteral("EXPT_KEY_ID"), &Settings());
    d->checkPanel = new TDocListGridForm(d->checkHost);
    d->checkPanel->SetupListGrid(d->checkHost, {QStringLiteral("EXPC_FIELD"), QStringLiteral("EXPC_COND")},
                                 {QStringLiteral("Поле"), QStringLiteral("Обов’язкове")}, {150, 80}, d->checkMenu,
                                 CheckFields_(), findChild<QAction*>(QStringLiteral("CheckEditAction")), nullptr,
                                 QStringLiteral("EXP_CHECK"), QStringLiteral("EXPC_KEY_ID"), QString(), true,
                                 QStringLiteral(" "), false, &Settings());
    // Enabling of the layout actions: only the selection counts.
    for (int type = 0; type < 2; ++type) {
        const QString prefix = type == 0 ? QStringLiteral("Text") : QStringLiteral("Dbf");
        // The callback keeps the panel and the data set by pointer. This loop must therefore run
        // again whenever the panels are rebuilt, or the actions would go on asking a deleted
        // panel.
        TDocListGridForm* panel = type == 0 ? d->textPanel : d->dbfPanel;
        data::MemDataSet* rows = type == 0 ? TextLines() : DbfColumns();
        for (QAction* a : (type == 0 ? d->textMenu : d->dbfMenu)->actions()) {
            // What is left is the bare action: "TextEditAction" loses four characters,
            // "DbfEditAction" three, and both give "EditAction".
            const QString n = a->objectName().mid(prefix.size());
            core::SetActionUpdate(a, [n, panel, rows] {
                // Editing and copying need exactly one selected row; deleting and saving need only
                // a layout that is not empty. Everything else, such as "New", "Open" or "Import",
                // is available on an empty layout too, since that is how it gets its first rows.
                const bool any = rows && !rows->isEmpty();
                if (n == QLatin1String("EditAction") || n == QLatin1String("CopyAction"))
                    return any && panel->SelectedCount() == 1;
                if (n == QLatin1String("DeleteAction") || n == QLatin1String("SaveAction")) return any;
                return true;
            });
        }
    }
    // Taken before the handler is connected, so the first change is compared with the document the
    // profile was stored for. An empty record has none, and then the caller's document counts.
    d->storedTable = Record() && !Record()->isEmpty() ? Record()->asString(QStringLiteral("EXP_MASTER_DOC")) : table;
    // Without this a second opening would leave the earlier handler connected along with the new
    // one. On the first opening the connection is empty and there is nothing to disconnect.
    QObject::disconnect(d->changes);
    d->changes = connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QLatin1String("EXP_TYPE"), Qt::CaseInsensitive) == 0) ShowFormatPage();
        if (field.compare(QLatin1String("EXP_MASTER_DOC"), Qt::CaseInsensitive) == 0) {
            const QString now = Record()->asString(QStringLiteral("EXP_MASTER_DOC"));
            // Types and states are keys from the TYPES categories of one document kind, so they
            // mean nothing for another one and are emptied. User and own firm do not depend on the
            // document and are kept. Setting the same document again clears nothing.
            if (now != d->storedTable) {
                Record()->setValue(QStringLiteral("EXP_DOC_TYPE_ID"), QVariant());
                Record()->setValue(QStringLiteral("EXP_DOC_STATE_ID"), QVariant());
                d->storedTable = now;
            }
            ShowFilter();
        }
        // Covers all filter fields by their common prefix and refreshes the four buttons together.
        // EXP_DOC_ACTIVE has the prefix too and causes a harmless refresh. A button is enabled
        // while its field reads as a number other than 0.
        if (field.startsWith(QLatin1String("EXP_DOC_"), Qt::CaseInsensitive)) {
            const char* fields[] = {"EXP_DOC_TYPE_ID", "EXP_DOC_STATE_ID", "EXP_DOC_USER_ID", "EXP_DOC_MY_FIRM_ID"};
            for (int k = 0; k < 4; ++k) d->clear[k]->setEnabled(Record()->asInteger(QString::fromLatin1(fields[k])) != 0);
        }
    });
    ShowFilter();
    ShowFormatPage();
}

// Brings the filter page in line with the record's document. The enabled states, the title and the
// hint are set at every call, while the lists of types and states are reloaded only when the
// document differs from the one shown last.
void TDocExportOptionsForm::ShowFilter()
{
    data::MemDataSet* r = Record();
    // The record decides if it names a document. A record that is empty or has no document yet, as
    // with a new profile before its defaults, is treated as belonging to the document given to
    // OpenProfile.
    const QString table = r && !r->isEmpty() && !r->asString(QStringLiteral("EXP_MASTER_DOC")).isEmpty()
                              ? r->asString(QStringLiteral("EXP_MASTER_DOC"))
                              : d->table;
    const Category* c = categoryOf(table);
    // A document that is not in kCategories cannot be picked by the service, so "Активний" is
    // disabled with the reason as its hint, and the whole filter group is disabled with it.
    d->active->setEnabled(c != nullptr);
    d->active->setToolTip(c ? kExportActiveHint : noAutoExportReason(table));
    d->filter->setEnabled(c != nullptr);
    d->filter->setTitle(c ? QStringLiteral("Фільтр на ") + core::TableCaption(table) : QStringLiteral("Фільтр недоступний"));
    const char* fields[] = {"EXP_DOC_TYPE_ID", "EXP_DOC_STATE_ID", "EXP_DOC_USER_ID", "EXP_DOC_MY_FIRM_ID"};
    for (int k = 0; k < 4; ++k)
        d->clear[k]->setEnabled(r && !r->isEmpty() && r->asInteger(QString::fromLatin1(fields[k])) != 0);
    // Saves two queries each time a filter field changes. The table is remembered only after the
    // connection test, so a call without a connection does not count as having loaded the lists.
    if (table == d->shownTable || !D1) return;
    d->shownTable = table;
    // Types and states of FIRM are looked up under period 0, those of all other documents under
    // the period of the settings.
    const QString period = table == QLatin1String("FIRM") ? QStringLiteral("0") : Settings().value(QStringLiteral("PD_KEY_ID"));
    for (int k = 0; k < 2; ++k) {
        TDBLookupComboBox* box = k == 0 ? d->type : d->state;
        // Empty in two cases: the document has no filter at all, or it is FIRM and the box is the
        // state. The box is then disabled and its old entries are removed, so that nothing of the
        // previous document can be chosen.
        const QString category = c ? QString::fromLatin1(k == 0 ? c->type : c->state) : QString();
        box->setEnabled(!category.isEmpty());
        if (category.isEmpty()) {
            box->SetListItems({}, {});
            continue;
        }
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT TP_KEY_ID, TP_SNAME FROM TYPES WHERE TP_CATEGORY=:C AND TP_PERIOD_ID=:P ORDER BY TP_SNAME COLLATE WIN1251_UA"));
        q->setParam(QStringLiteral("C"), category);
        q->setParam(QStringLiteral("P"), period.toInt());
        q->open();
        box->SetListTable(QStringLiteral("TYPES"));
        box->LoadList(*q, QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_SNAME"));
    }
}

// Brings the layout page of the chosen format to the front: 1 shows the DBF page, any other value
// the text page. It runs on opening as well as on each change of EXP_TYPE, so the form starts on a
// layout page rather than on the first tab.
void TDocExportOptionsForm::ShowFormatPage()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    d->pages->setCurrentWidget(r->asInteger(QStringLiteral("EXP_TYPE")) == 1 ? d->dbfPage : d->textPage);
}

// Turns what OpenProfile loaded into a new profile. With nothing loaded this gives an empty
// profile with defaults; with an existing one loaded it gives a copy. Nothing is written to the
// database until the profile is saved.
void TDocExportOptionsForm::InitNewProfile()
{
    data::MemDataSet* r = Record();
    if (!r) return;
    // Has to come first: it puts the record into editing and takes its key away, and the values
    // below are set on that record.
    profile::StartNewRecord(*r, QStringLiteral("EXP_KEY_ID"));
    // Every row of the copy is a new row of the new profile, its required fields too, so
    // the original keeps its own.
    profile::RenewDetailRows(TextLines(), QStringLiteral("EXPT_KEY_ID"), QStringLiteral("EXPT_MASTER_ID"));
    profile::RenewDetailRows(DbfColumns(), QStringLiteral("EXPD_KEY_ID"), QStringLiteral("EXPD_MASTER_ID"));
    profile::RenewDetailRows(CheckFields_(), QStringLiteral("EXPC_KEY_ID"), QStringLiteral("EXPC_EXP_ID"));
    r->setValue(QStringLiteral("EXP_PERIOD_ID"), Settings().value(QStringLiteral("PD_KEY_ID")));
    // The new profile goes to the document the editor was called for, even if the copied one
    // belonged to another. The remembered document is set to match, so that the next change is
    // compared with this one.
    r->setValue(QStringLiteral("EXP_MASTER_DOC"), d->table);
    d->storedTable = d->table;
    // Fills a column only when it is null or empty. The lines below therefore give a blank profile
    // its starting values and leave those of a copied one alone.
    const auto byDefault = [r](const char* column, const QVariant& value) { profile::SetIfEmpty(*r, column, value); };
    profile::SetCommonDefaults(*r, QStringLiteral("EXP"));
    byDefault("EXP_DBF_VERSION", QStringLiteral("DBaseIV"));
    byDefault("EXP_TEXT_END_CHAR", QStringLiteral("CR LF"));
    byDefault("EXP_F_TRANSLIT", 0);
    byDefault("EXP_R_SAVE_FILE", -1);
    byDefault("EXP_R_SAVE_FTP", 0);
    byDefault("EXP_R_SAVE_EMAIL", 0);
    byDefault("EXP_DOC_ACTIVE", 0);
    ShowFilter();
    ShowFormatPage();
}

bool TDocExportOptionsForm::SaveProfileQuietly() { return SaveRecord(); }

// Only the profile's name and the file name are required. They are checked in this order, and the
// first empty one gets the focus.
bool TDocExportOptionsForm::CheckFields()
{
    return profile::CheckRequired(Record(), {{"EXP_SNAME", d->name}, {"EXP_R_FILENAME", d->fileName}}, nullptr);
}

// The key is that of the profile the rows belong to. For each detail table the master column, the
// key column, the table and its generator must fit together, and the master columns are the ones
// the queries at the top select by.
void TDocExportOptionsForm::WriteDetails(int key, db::Query& aux)
{
    profile::WriteDetailRows(*Session(), key, TextLines(), QStringLiteral("EXPT_MASTER_ID"), QStringLiteral("EXPT_KEY_ID"),
                             QStringLiteral("EXP_TEXT"), QStringLiteral("EXP_TEXT_KEY_GEN"), aux);
    profile::WriteDetailRows(*Session(), key, DbfColumns(), QStringLiteral("EXPD_MASTER_ID"), QStringLiteral("EXPD_KEY_ID"),
                             QStringLiteral("EXP_DBF"), QStringLiteral("EXP_DBF_KEY_GEN"), aux);
    profile::WriteDetailRows(*Session(), key, CheckFields_(), QStringLiteral("EXPC_EXP_ID"), QStringLiteral("EXPC_KEY_ID"),
                             QStringLiteral("EXP_CHECK"), QStringLiteral("EXP_CHECK_KEY_GEN"), aux);
}

// Carries out one entry of a layout menu; type 0 is the text layout, 1 the DBF layout. The action
// name comes without its prefix, as listed in kLayoutRowActions and kDbfSampleAction, and an
// unknown name does nothing.
void TDocExportOptionsForm::LayoutAction(int type, const QString& what)
{
    data::MemDataSet* rows = type == 0 ? TextLines() : DbfColumns();
    if (!rows) return;
    // Shows the row dialog of the layout and tells whether it was accepted. The dialogs fill
    // defaults into the row as soon as they are constructed, so the row must already be in
    // editing, and each caller below has to finish it with post or cancel.
    const auto runEditor = [&]() -> bool {
        if (type == 0) {
            TDocExportTextFieldForm form(rows, d->sources, this);
            return core::execModal(form) == QDialog::Accepted;
        }
        TDocExportDbfFieldForm form(rows, d->sources, this);
        return core::execModal(form) == QDialog::Accepted;
    };
    const QString& title = profile::kLayoutFileTitle;
    const QString& filter = profile::kLayoutFileFilter;
    if (what == QLatin1String("New")) {
        rows->append();
        if (runEditor()) rows->post();
        else rows->cancel();
    } else if (what == QLatin1String("Copy")) {
        if (rows->isEmpty()) return;
        // The values are taken aside before the append, because afterwards the current row is the
        // new, empty one.
        QVariantMap current;
        for (const data::FieldDef& f : rows->fieldDefs()) current.insert(f.name, rows->value(f.name));
        rows->append();
        if (type == 0) {
            // The copy is placed one index after its original and its description gets "1" at the
            // end: index 4 with "Total" becomes 5 with "Total1". The index of other rows is not
            // moved, so two rows may share one.
            rows->setValue(QStringLiteral("EXPT_INDEX"), current.value(QStringLiteral("EXPT_INDEX")).toInt() + 1);
            rows->setValue(QStringLiteral("EXPT_DESC"), current.value(QStringLiteral("EXPT_DESC")).toString() + QLatin1Char('1'));
            // The key and master columns are left out on purpose: a copied key would tie the new
            // row to the original's database row. A new column of the layout has to be added here,
            // or copies will lose it.
            for (const char* c : {"EXPT_SOURCE", "EXPT_SOURCE_ID", "EXPT_ROW_TABLE", "EXPT_ROW_TABLE_ID", "EXPT_TEXT",
                                  "EXPT_TYPE", "EXPT_LENGTH", "EXPT_FILL_CHAR", "EXPT_FILL_TYPE"})
                rows->setValue(QString::fromLatin1(c), current.value(QString::fromLatin1(c)));
        } else {
            rows->setValue(QStringLiteral("EXPD_INDEX"), current.value(QStringLiteral("EXPD_INDEX")).toInt() + 1);
            // A DBF column name holds ten characters: a full one gets "1" as its last.
            QString name = current.value(QStringLiteral("EXPD_NAME")).toString();
            // "PRICE" becomes "PRICE1", while the ten characters of "INVOICENUM" are cut to nine
            // and give "INVOICENU1". Either way the result fits the limit that the column dialog
            // puts on names.
            name = name.size() >= 10 ? name.left(9) + QLatin1Char('1') : name + QLatin1Char('1');
            rows->setValue(QStringLiteral("EXPD_NAME"), name);
            for (const char* c : {"EXPD_TYPE", "EXPD_SOURCE", "EXPD_SOURCE_ID", "EXPD_ROW_TABLE", "EXPD_ROW_TABLE_ID",
                                  "EXPD_SIZE", "EXPD_TEXT"})
                rows->setValue(QString::fromLatin1(c), current.value(QString::fromLatin1(c)));
        }
        if (runEditor()) rows->post();
        else rows->cancel();
    } else if (what == QLatin1String("Edit")) {
        if (rows->isEmpty()) return;
        profile::EditRow(*rows);
        if (runEditor()) rows->post();
        else rows->cancel();
    } else if (what == QLatin1String("Delete")) {
        // The row goes without a question. An empty layout is tested here as well, so the call
        // does not depend on the menu entry being disabled.
        if (!rows->isEmpty()) rows->remove();
    } else if (what == QLatin1String("Open")) {
        const QString file = chooseFile(this, false, title, filter);
        // An empty name means that no file was chosen, and the layout stays as it is. The same
        // holds for saving and for the sample table.
        if (!file.isEmpty()) LoadLayout(type, file);
    } else if (what == QLatin1String("Save")) {
        const QString file = chooseFile(this, true, title, filter);
        if (!file.isEmpty()) SaveLayout(type, file);
    } else if (what == QLatin1String("Import")) {
        const QString file = chooseFile(this, false, profile::kDbfSampleTitle, profile::kDbfSampleFilter);
        if (!file.isEmpty()) ImportDbfSample(file);
    }
}

// Writes the layout as it stands in the editor, including rows not yet saved to the database. The
// file's suffix decides between XML and the binary form.
void TDocExportOptionsForm::SaveLayout(int type, const QString& fileName)
{
    data::MemDataSet* rows = type == 0 ? TextLines() : DbfColumns();
    if (rows) profile::SaveLayoutFile(*rows, fileName);
}

// Replaces a layout with the rows of a file. The file is opened, unpacked, parsed and checked for
// the right kind before the first existing row is touched, and each failure is thrown as a
// VedError with a text for the user.
void TDocExportOptionsForm::LoadLayout(int type, const QString& fileName)
{
    data::MemDataSet* rows = type == 0 ? TextLines() : DbfColumns();
    if (!rows) return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw VedError(QStringLiteral("Не вдалося відкрити файл ") + fileName);
    QByteArray bytes = file.readAll();
    // The suffix decides, regardless of case: ".xml" is parsed as it is, and any other file must
    // carry the tag of the binary form. After unpacking, both ways continue with the same XML data
    // packet.
    if (QFileInfo(fileName).suffix().toLower() != QLatin1String("xml")) {
        if (!profile::IsPackedLayout(bytes))
            throw VedError(QStringLiteral("Файл \"%1\" не є файлом конфігурації у внутрішньому форматі програми "
                                          "(.cds). Двійкові файли інших програм не читаються.")
                               .arg(QFileInfo(fileName).fileName()));
        bytes = profile::UnpackLayout(bytes, QFileInfo(fileName).fileName());
    }
    // Read apart first: a damaged file leaves the layout as it was.
    data::MemDataSet loaded;
    // The parser's own message is kept as the last part of the new text, so the user sees both the
    // file's name and the reason.
    try {
        loaded.loadFromXml(bytes);
    } catch (const VedError& e) {
        throw VedError(QStringLiteral("Файл \"%1\" не є правильним файлом конфігурації (XML пакет даних): %2")
                           .arg(QFileInfo(fileName).fileName(), e.text()));
    }
    const QString key = type == 0 ? QStringLiteral("EXPT_KEY_ID") : QStringLiteral("EXPD_KEY_ID");
    const QString master = type == 0 ? QStringLiteral("EXPT_MASTER_ID") : QStringLiteral("EXPD_MASTER_ID");
    // The text column tells the two layouts apart. A DBF layout opened on the text page has
    // EXPD_TEXT but no EXPT_TEXT and is refused here, before the present rows are replaced.
    if (!loaded.hasField(type == 0 ? QStringLiteral("EXPT_TEXT") : QStringLiteral("EXPD_TEXT")))
        throw VedError(QStringLiteral("Файл \"%1\" не містить рядків формату %2.")
                           .arg(QFileInfo(fileName).fileName(), type == 0 ? QStringLiteral("текстового файлу") : QStringLiteral("DBF")));
    // All rows or none: a value that does not fit its column leaves the layout as it was.
    profile::ReplaceLayoutRows(*rows, loaded, key, master, QFileInfo(fileName).fileName());
}

void TDocExportOptionsForm::ImportDbfSample(const QString& fileName)
{
    data::MemDataSet* rows = DbfColumns();
    // Column names are cut to the ten characters a DBF name can hold, and integers are not turned
    // into text columns.
    if (rows) profile::FillDbfLayoutFromSample(*rows, fileName, QStringLiteral("EXPD"), 10, false);
}

// Builds the check list anew from the fields that the active layout really uses. A field counts as
// used when its name occurs in the text of at least one row. Existing entries are lost, with their
// "required" marks, which is why the user is asked first.
void TDocExportOptionsForm::BuildCheckList()
{
    data::MemDataSet* checks = CheckFields_();
    data::MemDataSet* r = Record();
    if (!checks || !r) return;
    if (core::messageDlg(QStringLiteral("Створити перелік всіх використаних полів?\r\nЦя процедура зітре всі існуючі поля "
                                        "перевірки! \r\nПродовжити?"),
                         core::MsgKind::Warning, core::mbYes | core::mbNo) == core::mrNo)
        return;
    // Only the layout of the chosen format is searched; fields used in the other one do not get
    // into the list.
    const bool dbf = !r->isEmpty() && r->asInteger(QStringLiteral("EXP_TYPE")) == 1;
    data::MemDataSet* rows = dbf ? DbfColumns() : TextLines();
    QStringList texts;
    if (rows)
        for (int row = 0; row < rows->recordCount(); ++row)
            texts << rows->value(row, rows->fieldIndex(dbf ? QStringLiteral("EXPD_TEXT") : QStringLiteral("EXPT_TEXT"))).toString();
    // The line break between the texts keeps a name from being found across the end of one row and
    // the start of the next: "_SU" followed by "M_" does not count as "_SUM_".
    const QString joined = texts.join(QStringLiteral("\r\n"));
    // A row still being appended or edited is given up first, so that the removal starts from a
    // data set at rest.
    if (checks->state() != data::MemDataSet::State::Browse) checks->cancel();
    profile::RemoveAllRows(*checks);
    for (const QString& field : ListAllFields()) {
        // A plain case-sensitive search for the name anywhere in the joined texts. If nothing
        // matches, the list ends up empty.
        if (!joined.contains(field)) continue;
        checks->append();
        checks->setValue(QStringLiteral("EXPC_FIELD"), field);
        // 0 is "not required"; the user marks the required fields afterwards in the row dialog.
        checks->setValue(QStringLiteral("EXPC_COND"), 0);
        checks->post();
    }
}

// The whole life of the editor in one call, returning the result of the modal dialog. Key 0 stands
// for a new profile; with copy the given profile is loaded and then turned into a new one.
int TDocExportOptionsForm::Run(db::Query* listDataSet, const TDataSetArray& sources, const core::SettingsList& settings,
                               int key, bool copy, const QString& table)
{
    TDocExportOptionsForm form(QApplication::activeWindow());
    form.OpenProfile(listDataSet, sources, settings, copy || key ? key : 0, table);
    if (key == 0 || copy) form.InitNewProfile();
    // Comes after InitNewProfile, so the defaults and the renewed rows are already in place when
    // the state is marked.
    form.Session()->MarkProgramState();
    return core::execModal(form);
}

// -------------------------------------------------------------------------- row editors

namespace {

// The caption of a source index, and back; -1 / "" when outside the list.
QString sourceCaption(const TDataSetArray& sources, const QVariant& index)
{
    const int k = index.isNull() ? -1 : index.toInt();
    return k >= 0 && k < sources.size() ? sources[k].Caption : QString();
}
// The first source with the caption wins if several share it. A caption that is not found keeps
// the old index, so saving a row does not wipe a reference it could not resolve.
QVariant sourceIndex(const TDataSetArray& sources, const QString& caption, const QVariant& old)
{
    for (int k = 0; k < sources.size(); ++k)
        if (sources[k].Caption == caption) return k;
    return old;
}

// The shared part of both layout editors: the two source combos and the field list.
struct SourcePicker {
    QComboBox* source = nullptr;
    QComboBox* rowTable = nullptr;
    QListWidget* fields = nullptr;
    QAction* add = nullptr;
    QAction* all = nullptr;

    // Must be called once, before show and selected. The refill lambda keeps this object and the
    // sources by reference, so both have to live as long as the widgets: the dialogs pass the copy
    // in their Private and not the constructor's argument.
    void build(QWidget* parent, QFormLayout* form, const TDataSetArray& sources)
    {
        source = new QComboBox(parent);
        source->setObjectName(QStringLiteral("SourceCB"));
        rowTable = new QComboBox(parent);
        rowTable->setObjectName(QStringLiteral("RowTableCB"));
        for (const TDataSetSource& s : sources) {
            source->addItem(s.Caption);
            rowTable->addItem(s.Caption);
        }
        form->addRow(QStringLiteral("Джерело полів"), source);
        form->addRow(QStringLiteral("Поточний рядок"), rowTable);
        fields = new QListWidget(parent);
        fields->setObjectName(QStringLiteral("FieldsLB"));
        fields->setToolTip(QStringLiteral("Доступні поля"));
        fields->setSelectionMode(QAbstractItemView::ExtendedSelection);
        fields->setDragEnabled(true);
        fields->setViewMode(QListView::ListMode);
        form->addRow(QStringLiteral("Перелік доступних полів"), fields);
        add = new QAction(QStringLiteral("Додати"), parent);
        add->setObjectName(QStringLiteral("AddFieldAction"));
        add->setShortcut(QKeySequence(QStringLiteral("Ctrl+1")));
        all = new QAction(QStringLiteral("Вибрати всі"), parent);
        all->setObjectName(QStringLiteral("SelectAllAction"));
        all->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
        parent->addAction(add);
        parent->addAction(all);
        QObject::connect(all, &QAction::triggered, fields, &QListWidget::selectAll);
        const auto refill = [this, &sources] {
            fields->clear();
            const int k = source->currentIndex();
            if (k >= 0 && k < sources.size())
                for (const QString& n : sources[k].FieldNames.split(u',', Qt::SkipEmptyParts))
                    fields->addItem(QLatin1Char('_') + n + QLatin1Char('_'));
            // A source without fields leaves nothing to add or select, so both actions are
            // disabled. A double click goes through the add action and thus follows this state as
            // well.
            add->setEnabled(fields->count() > 0);
            all->setEnabled(fields->count() > 0);
        };
        QObject::connect(source, &QComboBox::currentIndexChanged, fields, refill);
        // The first item became current while the combos were being filled, before the signal was
        // connected, so the first list has to be filled by hand.
        refill();
    }
    // Selects the stored sources of a row. With a single source there is no choice, and it is
    // selected whatever the row says. Otherwise a null index starts on the first source, while an
    // index outside the list, say 7 of 3 sources, leaves the combo blank, and saving then keeps
    // the stored values.
    void show(const TDataSetArray& sources, const QVariant& sourceId, const QVariant& rowId)
    {
        if (sources.size() == 1) {
            source->setCurrentIndex(0);
            rowTable->setCurrentIndex(0);
            return;
        }
        // A new row starts on the first source.
        const int at = source->findText(sourceCaption(sources, sourceId));
        source->setCurrentIndex(at < 0 && sourceId.isNull() && !sources.isEmpty() ? 0 : at);
        const int row = rowTable->findText(sourceCaption(sources, rowId));
        rowTable->setCurrentIndex(row < 0 && rowId.isNull() && !sources.isEmpty() ? 0 : row);
    }
    QStringList selected() const
    {
        QStringList out;
        for (QListWidgetItem* item : fields->selectedItems()) out << item->text();
        return out;
    }
};


} // namespace

// The editor's widgets and the row it writes to. The data set belongs to the caller, and its
// current row must not move while the dialog is open.
struct TDocExportTextFieldForm::Private {
    data::MemDataSet* rows = nullptr;
    TDataSetArray sources;
    SourcePicker picker;
    QSpinBox* index = nullptr;
    QLineEdit* desc = nullptr;
    QComboBox* type = nullptr;
    QGroupBox* fixed = nullptr;
    QSpinBox* length = nullptr;
    QLineEdit* fill = nullptr;
    QComboBox* fillType = nullptr;
    QPlainTextEdit* text = nullptr;
};

// Shows the current row of rows, which the caller must have put into editing or appended. Defaults
// for a new row are written into it here, so a caller that gets no acceptance has to cancel the
// row.
TDocExportTextFieldForm::TDocExportTextFieldForm(data::MemDataSet* rows, const TDataSetArray& sources, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("DocExportTextFieldForm"));
    setWindowTitle(QStringLiteral("Текстове поле"));
    d->rows = rows;
    d->sources = sources;
    auto* layout = new QVBoxLayout(this);
    auto* params = new QGroupBox(QStringLiteral("Параметри"), this);
    auto* form = new QFormLayout(params);
    d->index = new QSpinBox(params);
    d->index->setObjectName(QStringLiteral("IndexEdit"));
    // The lowest value stands for "not filled in": -1 is displayed as a blank, and Save refuses
    // it. Real indexes start at 0.
    d->index->setRange(-1, 100000);
    d->index->setSpecialValueText(QStringLiteral(" "));
    d->index->setToolTip(QStringLiteral("Порядок сортування"));
    form->addRow(QStringLiteral("Індекс"), d->index);
    d->desc = new QLineEdit(params);
    d->desc->setObjectName(QStringLiteral("DescEdit"));
    d->desc->setToolTip(QStringLiteral("Опис текстового поля"));
    form->addRow(QStringLiteral("Опис"), d->desc);
    d->type = new QComboBox(params);
    d->type->setObjectName(QStringLiteral("TypeCB"));
    d->type->addItems({QStringLiteral("Стандартне"), QStringLiteral("Фіксованої довжини")});
    form->addRow(QStringLiteral("Тип поля"), d->type);
    layout->addWidget(params);
    d->fixed = new QGroupBox(QStringLiteral("Настройки фіксованої довжини"), this);
    d->fixed->setObjectName(QStringLiteral("FixedGB"));
    auto* ff = new QFormLayout(d->fixed);
    d->length = new QSpinBox(d->fixed);
    d->length->setObjectName(QStringLiteral("LengthEdit"));
    d->length->setRange(0, 100000);
    ff->addRow(QStringLiteral("Довжина поля"), d->length);
    d->fill = new QLineEdit(d->fixed);
    d->fill->setObjectName(QStringLiteral("FillCharEdit"));
    core::RefuseTextLongerThan(*d->fill, 1);
    ff->addRow(QStringLiteral("Символ доповнення"), d->fill);
    d->fillType = new QComboBox(d->fixed);
    d->fillType->setObjectName(QStringLiteral("FillTypeCB"));
    d->fillType->addItems({QStringLiteral("Зліва"), QStringLiteral("Справа")});
    ff->addRow(QStringLiteral("Доповнення поля"), d->fillType);
    layout->addWidget(d->fixed);
    // The fixed-length settings matter for type 1 only and are hidden otherwise. Their values stay
    // in the controls and are saved all the same, so switching the type back and forth loses
    // nothing.
    connect(d->type, &QComboBox::currentIndexChanged, this, [this](int k) { d->fixed->setVisible(k == 1); });
    auto* sourcesBox = new QWidget(this);
    auto* sf = new QFormLayout(sourcesBox);
    d->picker.build(this, sf, d->sources);
    layout->addWidget(sourcesBox);
    d->text = new QPlainTextEdit(this);
    d->text->setObjectName(QStringLiteral("TextMemo"));
    // The Tab key types a tab character into the text instead of leaving the memo, so tabs can be
    // part of an exported line.
    d->text->setTabChangesFocus(false);
    d->text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(new QLabel(QStringLiteral("Настройка для експорту"), this));
    layout->addWidget(d->text, 1);
    connect(d->picker.add, &QAction::triggered, this, [this] {
        // Each chosen field is added as a line of its own at the end of the text, wherever the
        // cursor is.
        for (const QString& f : d->picker.selected()) d->text->appendPlainText(f);
    });
    connect(d->picker.fields, &QListWidget::itemDoubleClicked, d->picker.add, &QAction::trigger);
    connect(profile::AddRowButtons(this, layout, false), &QPushButton::clicked, this, [this] {
        // The dialog closes only when Save has written the row; after a refused check it stays
        // open with the entries as they were.
        if (Save()) accept();
    });

    // The row's values; a new row gets its defaults.
    data::MemDataSet& r = *rows;
    // Only empty columns get a default, so an existing or copied row shows its own values. A blank
    // row becomes a standard field with length 10, filled with spaces on the right.
    if (r.isNull(QStringLiteral("EXPT_INDEX"))) r.setValue(QStringLiteral("EXPT_INDEX"), r.recordCount());
    if (r.isNull(QStringLiteral("EXPT_TYPE"))) r.setValue(QStringLiteral("EXPT_TYPE"), 0);
    if (r.isNull(QStringLiteral("EXPT_LENGTH"))) r.setValue(QStringLiteral("EXPT_LENGTH"), 10);
    if (r.isNull(QStringLiteral("EXPT_FILL_TYPE"))) r.setValue(QStringLiteral("EXPT_FILL_TYPE"), 1);
    if (r.asString(QStringLiteral("EXPT_FILL_CHAR")).isEmpty()) r.setValue(QStringLiteral("EXPT_FILL_CHAR"), QStringLiteral(" "));
    d->index->setValue(r.asInteger(QStringLiteral("EXPT_INDEX")));
    d->desc->setText(r.asString(QStringLiteral("EXPT_DESC")));
    d->type->setCurrentIndex(r.asInteger(QStringLiteral("EXPT_TYPE")) == 1 ? 1 : 0);
    // Needed besides the signal: for a standard field the index is already 0 and setting it again
    // signals nothing, so the group would stay visible.
    d->fixed->setVisible(d->type->currentIndex() == 1);
    d->length->setValue(r.asInteger(QStringLiteral("EXPT_LENGTH")));
    d->fill->setText(r.asString(QStringLiteral("EXPT_FILL_CHAR")));
    // The side is stored as -1 for left and 1 for right, while the combo has 0 and 1. Any value
    // other than -1 is shown as right.
    d->fillType->setCurrentIndex(r.asInteger(QStringLiteral("EXPT_FILL_TYPE")) == -1 ? 0 : 1);
    d->text->setPlainText(r.asString(QStringLiteral("EXPT_TEXT")));
    d->picker.show(d->sources, r.value(QStringLiteral("EXPT_SOURCE_ID")), r.value(QStringLiteral("EXPT_ROW_TABLE_ID")));
}

TDocExportTextFieldForm::~TDocExportTextFieldForm() = default;

// Checks first and writes afterwards, so a refused save leaves the row unchanged. Returns false
// after telling the user which control is incomplete. The row is not posted here; that is up to
// the caller.
bool TDocExportTextFieldForm::Save()
{
    data::MemDataSet& r = *d->rows;
    const QString source = d->picker.source->currentText();
    if (d->index->value() < 0) return profile::ReportIncomplete(d->index), false;
    // A blank combo is accepted if the row already has a source, which happens when the stored one
    // is not among those offered now.
    if (source.isEmpty() && r.asString(QStringLiteral("EXPT_SOURCE")).isEmpty()) return profile::ReportIncomplete(d->picker.source), false;
    // The length is checked only for a fixed-length field; for a standard one 0 is allowed and
    // stored.
    if (d->type->currentIndex() == 1 && d->length->value() <= 0) return profile::ReportIncomplete(d->length), false;
    r.setValue(QStringLiteral("EXPT_INDEX"), d->index->value());
    r.setValue(QStringLiteral("EXPT_DESC"), d->desc->text());
    r.setValue(QStringLiteral("EXPT_TYPE"), d->type->currentIndex());
    r.setValue(QStringLiteral("EXPT_LENGTH"), d->length->value());
    // An emptied fill character is stored as a space, the same default a new row gets.
    r.setValue(QStringLiteral("EXPT_FILL_CHAR"), d->fill->text().isEmpty() ? QStringLiteral(" ") : d->fill->text());
    r.setValue(QStringLiteral("EXPT_FILL_TYPE"), d->fillType->currentIndex() == 0 ? -1 : 1);
    r.setValue(QStringLiteral("EXPT_TEXT"), d->text->toPlainText());
    // Caption and index are written together, so they keep describing the same source. With a
    // blank combo neither is touched, and the row table below follows the same rule.
    if (!source.isEmpty()) {
        r.setValue(QStringLiteral("EXPT_SOURCE"), source);
        r.setValue(QStringLiteral("EXPT_SOURCE_ID"), sourceIndex(d->sources, source, r.value(QStringLiteral("EXPT_SOURCE_ID"))));
    }
    const QString rowTable = d->picker.rowTable->currentText();
    if (!rowTable.isEmpty()) {
        r.setValue(QStringLiteral("EXPT_ROW_TABLE"), rowTable);
        r.setValue(QStringLiteral("EXPT_ROW_TABLE_ID"),
                   sourceIndex(d->sources, rowTable, r.value(QStringLiteral("EXPT_ROW_TABLE_ID"))));
    }
    return true;
}

struct TDocExportDbfFieldForm::Private {
    data::MemDataSet* rows = nullptr;
    TDataSetArray sources;
    SourcePicker picker;
    QSpinBox* index = nullptr;
    QLineEdit* name = nullptr;
    QSpinBox* size = nullptr;
    QGroupBox* typeGroup = nullptr;
    // In the order of kDbfFieldTypes: button k stands for type k, and both loading and saving rely
    // on it.
    QList<QRadioButton*> types;
    QPlainTextEdit* text = nullptr;
};

namespace {
const auto& kDbfFieldTypes = profile::kDbfColumnTypes;
}

// Works like the text field editor on the caller's current row, which must be in editing or
// appended, and also writes the defaults of a new row into it straight away.
TDocExportDbfFieldForm::TDocExportDbfFieldForm(data::MemDataSet* rows, const TDataSetArray& sources, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("DocExportDbfFieldForm"));
    setWindowTitle(QStringLiteral("Стовпчик файлу DBF"));
    d->rows = rows;
    d->sources = sources;
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    d->index = new QSpinBox(this);
    d->index->setObjectName(QStringLiteral("IndexEdit"));
    d->index->setRange(-1, 100000);
    d->index->setSpecialValueText(QStringLiteral(" "));
    form->addRow(QStringLiteral("Індекс"), d->index);
    d->name = new QLineEdit(this);
    d->name->setObjectName(QStringLiteral("NameEdit"));
    core::RefuseTextLongerThan(*d->name, 10);   // a DBF column name holds 10 characters
    form->addRow(QStringLiteral("Назва поля"), d->name);
    d->size = new QSpinBox(this);
    d->size->setObjectName(QStringLiteral("SizeEdit"));
    // Wide enough to show odd stored sizes unchanged, negative ones included; the size is fitted
    // to the type when saving.
    d->size->setRange(-100000, 100000);
    form->addRow(QStringLiteral("Розмір"), d->size);
    layout->addLayout(form);
    d->typeGroup = new QGroupBox(QStringLiteral("Тип поля"), this);
    d->typeGroup->setObjectName(QStringLiteral("TypeRG"));
    auto* tl = new QVBoxLayout(d->typeGroup);
    // The buttons share one parent, so Qt lets only one of them be checked at a time. The object
    // name is made of the type code, for example "TypeN".
    for (const auto& [code, caption] : kDbfFieldTypes) {
        auto* b = new QRadioButton(QString::fromUtf8(caption), d->typeGroup);
        b->setObjectName(QStringLiteral("Type") + QString::fromLatin1(code));
        tl->addWidget(b);
        d->types << b;
    }
    layout->addWidget(d->typeGroup);
    auto* sourcesBox = new QWidget(this);
    auto* sf = new QFormLayout(sourcesBox);
    d->picker.build(this, sf, d->sources);
    layout->addWidget(sourcesBox);
    d->text = new QPlainTextEdit(this);
    d->text->setObjectName(QStringLiteral("TextMemo"));
    layout->addWidget(new QLabel(QStringLiteral("Настройка для експорту"), this));
    layout->addWidget(d->text, 1);
    connect(d->picker.add, &QAction::triggered, this, [this] {
        const QStringList picked = d->picker.selected();
        // The field replaces the whole text, since a column is set to a single field here. With
        // several selected, the last one returned counts; with none, the text stays.
        if (!picked.isEmpty()) d->text->setPlainText(picked.last());
    });
    connect(d->picker.fields, &QListWidget::itemDoubleClicked, d->picker.add, &QAction::trigger);
    connect(profile::AddRowButtons(this, layout, false), &QPushButton::clicked, this, [this] {
        if (Save()) accept();
    });

    data::MemDataSet& r = *rows;
    // A blank column starts as type "C" with size 100; a row that has values keeps them.
    if (r.isNull(QStringLiteral("EXPD_INDEX"))) r.setValue(QStringLiteral("EXPD_INDEX"), r.recordCount());
    if (r.asString(QStringLiteral("EXPD_TYPE")).isEmpty()) r.setValue(QStringLiteral("EXPD_TYPE"), QStringLiteral("C"));
    if (r.isNull(QStringLiteral("EXPD_SIZE"))) r.setValue(QStringLiteral("EXPD_SIZE"), 100);
    d->index->setValue(r.asInteger(QStringLiteral("EXPD_INDEX")));
    d->name->setText(r.asString(QStringLiteral("EXPD_NAME")));
    d->size->setValue(r.asInteger(QStringLiteral("EXPD_SIZE")));
    const QString type = r.asString(QStringLiteral("EXPD_TYPE")).trimmed();
    // The stored type is compared without surrounding spaces. A code that is not in the list
    // checks no button, and Save then asks for a type.
    for (int k = 0; k < d->types.size(); ++k) d->types[k]->setChecked(type == QLatin1String(kDbfFieldTypes[k].first));
    d->text->setPlainText(r.asString(QStringLiteral("EXPD_TEXT")));
    d->picker.show(d->sources, r.value(QStringLiteral("EXPD_SOURCE_ID")), r.value(QStringLiteral("EXPD_ROW_TABLE_ID")));
}

TDocExportDbfFieldForm::~TDocExportDbfFieldForm() = default;

// Follows the same order as the text editor: the required entries are checked before the row is
// written, and the caller posts it.
bool TDocExportDbfFieldForm::Save()
{
    data::MemDataSet& r = *d->rows;
    QString type;
    for (int k = 0; k < d->types.size(); ++k)
        if (d->types[k]->isChecked()) type = QString::fromLatin1(kDbfFieldTypes[k].first);
    if (d->index->value() < 0) return profile::ReportIncomplete(d->index), false;
    if (d->name->text().trimmed().isEmpty()) return profile::ReportIncomplete(d->name), false;
    if (type.isEmpty()) return profile::ReportIncomplete(d->typeGroup), false;
    // Done after the checks, so a message about the size appears only for a row that is really
    // going to be saved. The size never stops the saving: one the type cannot have is replaced by
    // its standard, 254 for "C" or 20 for "N".
    const int size = profile::FittedDbfSize(type, d->size->value());
    // Keeps the control equal to what is stored.
    d->size->setValue(size);
    r.setValue(QStringLiteral("EXPD_INDEX"), d->index->value());
    r.setValue(QStringLiteral("EXPD_NAME"), d->name->text().trimmed());
    r.setValue(QStringLiteral("EXPD_TYPE"), type);
    r.setValue(QStringLiteral("EXPD_SIZE"), size);
    r.setValue(QStringLiteral("EXPD_TEXT"), d->text->toPlainText());
    const QString source = d->picker.source->currentText();
    if (!source.isEmpty()) {
        r.setValue(QStringLiteral("EXPD_SOURCE"), source);
        r.setValue(QStringLiteral("EXPD_SOURCE_ID"), sourceIndex(d->sources, source, r.value(QStringLiteral("EXPD_SOURCE_ID"))));
    }
    const QString rowTable = d->picker.rowTable->currentText();
    if (!rowTable.isEmpty()) {
        r.setValue(QStringLiteral("EXPD_ROW_TABLE"), rowTable);
        r.setValue(QStringLiteral("EXPD_ROW_TABLE_ID"),
                   sourceIndex(d->sources, rowTable, r.value(QStringLiteral("EXPD_ROW_TABLE_ID"))));
    }
    return true;
}

struct TDocExportCheckFieldForm::Private {
    data::MemDataSet* rows = nullptr;
    QComboBox* field = nullptr;
    QCheckBox* required = nullptr;
};

// Edits one required-field entry in the caller's current row. Unlike the layout editors it writes
// nothing until Save, since a new row needs no defaults.
TDocExportCheckFieldForm::TDocExportCheckFieldForm(data::MemDataSet* rows, const QStringList& fields, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("DocExportCheckFieldForm"));
    setWindowTitle(QStringLiteral("Поле експорту"));
    d->rows = rows;
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    d->field = new QComboBox(this);
    d->field->setObjectName(QStringLiteral("FieldCB"));
    // A field name may also be typed in, so an entry that none of the present sources offers can
    // still be shown and kept.
    d->field->setEditable(true);
    d->field->addItems(fields);
    d->field->setCurrentText(rows->asString(QStringLiteral("EXPC_FIELD")));
    form->addRow(QStringLiteral("Поле"), d->field);
    d->required = new QCheckBox(QStringLiteral("Обов’язкове"), this);
    d->required->setObjectName(QStringLiteral("CondCheckBox"));
    // "Required" is stored as -1 and "not required" as 0. Any value but -1 is shown unchecked, and
    // saving turns it into 0.
    d->required->setChecked(rows->asInteger(QStringLiteral("EXPC_COND")) == -1);
    form->addRow(d->required);
    layout->addLayout(form);
    connect(profile::AddRowButtons(this, layout, false), &QPushButton::clicked, this, [this] {
        if (Save()) accept();
    });
}

TDocExportCheckFieldForm::~TDocExportCheckFieldForm() = default;

bool TDocExportCheckFieldForm::Save()
{
    // A name made of spaces counts as empty, and spaces around a name are dropped before it is
    // stored.
    if (d->field->currentText().trimmed().isEmpty()) return profile::ReportIncomplete(d->field), false;
    d->rows->setValue(QStringLiteral("EXPC_FIELD"), d->field->currentText().trimmed());
    d->rows->setValue(QStringLiteral("EXPC_COND"), d->required->isChecked() ? -1 : 0);
    return true;
}

} // namespace exchange
