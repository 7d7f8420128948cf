/*
 * Drives a window that imports reference lists: it reads a workbook, dBASE table or tab-separated
 * text into an in-memory table, lets the user pair its columns with database captions, and writes
 * the rows to banks, firms, goods or goods categories. A load fills a table of its own, and only a
 * finished one becomes the held file from which all pages are drawn. Writing freezes the pairing,
 * checks rights, then runs one writer inside one transaction, so a failing row undoes the file. A
 * second tab runs SQL and exports its result, and another entry imports a predecessor program's
 * database.
 */
#include "exchange/import/ImportForm.h"
#include "core/data/ValueRules.h"
#include "exchange/import/ImportRights.h"
#include "exchange/import/SqlReadGuard.h"

#include "core/data/ConstUnit.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/FormState.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "core/startup/Progress.h"
#include "core/startup/VedApplication.h"
#include "exchange/import/ImportDocService.h"
#include "exchange/import/PredecessorImport.h"
#include "exchange/import/XlsStructure.h"
#include "exchange/manager/ManagerDialogs.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Codec1251.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/Services.h"
#include "platform/desktop/DesktopOpen.h"
#include "platform/settings/RegistryStore.h"
#include "platform/dbf/Dbf.h"
#include "platform/text/Charset.h"
#include "platform/text/CodePages.h"
#include "platform/text/DosJudgement.h"
#include "platform/text/Lexicon.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>
#include <QSplitter>
#include <QSaveFile>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <functional>
#include <map>
#include <optional>

namespace exchange {

using core::ProgressStart;
using core::ProgressStep;
using core::ProgressStop;

namespace {

// Saved pairings live in this section of the settings store, one key each: the prefix below plus
// the name the user gave. loadConfigList finds them by that prefix and cuts it off to get the name
// back, so a changed section or prefix hides the pairings users have already saved.
const QString kSection = QStringLiteral("Імпорт-Експорт");
const QString kKeyPrefix = QStringLiteral("Імпорт-Експорт: Імпорт ");
// The first entry of the duplicate-key box, also used as a marker: keyColumn compares the chosen
// text with this constant and falls back to the target's default key. A different text in the box
// alone would be looked up as a caption instead.
const QString kAddAll = QStringLiteral("-ДОДАВАТИ ВСІ-");
const QString kFirstLineHint = QStringLiteral("Не імпортувати першу строку з файлу в базу");
// Why "Далі" and "Завершити імпорт" are off while the window holds no file.
const QString kOpenFirst = QStringLiteral("Спершу відкрийте файл для імпорту");
const QString kOemQuestion =
    QStringLiteral("Програма визначила, що текст в кодуванні OEM (866).\n\rВстановити відповідний режим ДЕКОДУВАННЯ?");
// The national bank's page with its list of banks; a setting of the profile may name another.
const QString kBankListAddress = QStringLiteral("https://bank.gov.ua/ua/supervision/institutions");


// Both pointers are borrowed, so the texts must outlive the table: string literals, or the static
// buffers that GoodsPairs keeps. The caption does double duty as an identifier. The pairing grid,
// the saved configurations and the writers all find a column by its caption text, so rewording one
// detaches the pairings saved under the old words.
struct Pair {
    const char* column;
    const char* caption;
};

const std::vector<Pair>& BankPairs()
{
    static const std::vector<Pair> p = {{"B_MFO", "МФО"}, {"B_NAME", "Назва банку"}};
    return p;
}

// The captions offered for a firms file reach beyond one table. importFirms sends a column to its
// table by the name's prefix (FB_ to the accounts, FC_ to the contacts) or by the whole name
// (TP_SNAME, G_SNAME), and takes the rest for the firm's own, so a new entry here needs its place
// there too.
const std::vector<Pair>& FirmPairs()
{
    static const std::vector<Pair> p = {
        {"F_SNAME", "Фірма: Коротка назва"}, {"F_B_CODE", "Фірма: Код ЄДРПОУ"}, {"F_LNAME", "Фірма: Повна назва"},
        {"G_SNAME", "Група"}, {"FC_CONTACT", "Фірма: Контакт"}, {"FC_POSITION", "Фірма: Посада"},
        {"FC_TEL", "Фірма: Телефон"}, {"FC_FAX", "Фірма: Факс"}, {"FC_MOBILE", "Фірма: Моб.тел."},
        {"FC_EMAIL", "Фірма: EMAIL"}, {"F_ADDR_NAME", "Фірма: Адреса назва (кому)"},
        {"F_ADDR_STREET", "Фірма: Адреса вулиця"}, {"F_ADDR_CITY", "Фірма: Адреса місто"},
        {"F_ADDR_ZIP", "Фірма: Адреса індекс"}, {"F_ADDR_OBLAST", "Фірма: Адреса область"},
        {"F_ADDR_RAYON", "Фірма: Адреса район"}, {"F_ADDR_COUNTRY", "Фірма: Адреса країна"},
        {"F_B_ADDR", "Фірма: Юр.адреса"}, {"F_B_TEL", "Фірма: Юр.телефон"}, {"F_B_DIR", "Фірма: Директор"},
        {"F_B_BUCH", "Фірма: Бухгалтер"}, {"F_B_NALOG", "Фірма: Інд.номер"}, {"F_B_SVID_NO", "Фірма: № свід.ПДВ"},
        {"F_B_NALOGSYS", "Фірма: Система податків"}, {"F_B_USTAV", "Фірма: Діє на основі"},
        {"F_NOTES", "Фірма: Примітки"}, {"F_P1", "Фірма: П1"}, {"F_P2", "Фірма: П2"}, {"F_P3", "Фірма: П3"},
        {"F_P4", "Фірма: П4"}, {"F_P5", "Фірма: П5"}, {"FB_ACCOUNT", "Фірма: Рахунок"},
        {"FB_CURRENCY", "Фірма: Валюта рахунку"}, {"FB_BANK", "Фірма: Банк"}, {"FB_MFO", "Фірма: МФО"},
        {"FB_SNAME", "Фірма: Примітки до банку"}, {"TP_SNAME", "Тип фірми"}};
    return p;
}

const std::vector<Pair>& GoodsPairs()
{
    static const std::vector<Pair> p = [] {
        // The generated names need storage that lasts as long as the pairs pointing into it. The
        // three loops make 10 + 10 + 5 = 25 pairs, that is 50 byte arrays, so the reserve of 64
        // below keeps the vector from growing while pointers into its elements are being handed
        // out.
        static std::vector<QByteArray> texts;   // the generated names live as long as the table
        std::vector<Pair> v = {{"TV_SNAME", "Коротка назва"}, {"TV_LNAME", "Повна назва"}, {"G_SNAME", "Група"},
                               {"TV_UNIT", "Од.вим."}};
        texts.reserve(64);
        auto add = [&](const QString& column, const QString& caption) {
            texts.push_back(column.toUtf8());
            const char* c = texts.back().constData();
            texts.push_back(caption.toUtf8());
            v.push_back({c, texts.back().constData()});
        };
        for (int i = 1; i <= 10; ++i) add(QStringLiteral("TV_P%1").arg(i), QStringLiteral("П%1").arg(i));
        for (int i = 1; i <= 10; ++i)
            add(QStringLiteral("TV_P%1_NAME").arg(i), QStringLiteral("Підказка до П%1").arg(i));
        for (int i = 1; i <= 5; ++i) add(QStringLiteral("TV_PRICE%1").arg(i), QStringLiteral("Ціна %1").arg(i));
        // These come after the generated columns because the order of the vector is the order of
        // the drop-down list in the pairing grid. The same order also decides the order of columns
        // in the statements importGoods builds, where names and values are matched by position.
        const std::vector<Pair> rest = {
            {"TV_FACTOR", "Ціна за кількість"}, {"TV_INPRICE", "Собівартість"}, {"TV_CURRENCY", "Валюта"},
            {"TV_CODE", "Штрих-код"}, {"TV_UKTZED", "УКТ ЗЕД"}, {"TV_LOCAL_TAXES", "Спец.податок (-1)"},
            {"TV_VAT_VAL", "Спец. ПДВ"}, {"TV_NR_VAL", "Спец. ПзР"}, {"TV_KIND", "Тип (tovar, service)"},
            {"TC_SNAME", "Категорія витрат (назва)"}, {"TV_RNAME", "Назва для звітів"},
            {"TV_FORMULA_PRICE", "Формула ціни"}, {"TV_FORMULA_INPRICE", "Формула собівартості"}};
        v.insert(v.end(), rest.begin(), rest.end());
        return v;
    }();
    return p;
}

const std::vector<Pair>& CategoryPairs()
{
    static const std::vector<Pair> p = {{"TC_SNAME", "Категорія"}, {"TC_GRP1", "Група 1"}, {"TC_GRP2", "Група 2"},
                                        {"TC_GRP3", "Група 3"},   {"TC_GRP4", "Група 4"}, {"TC_GRP5", "Група 5"},
                                        {"TC_NOTES", "Примітки"}};
    return p;
}

// Anything but the three names tested here gets the category captions, an empty target included.
// Callers therefore receive a usable table for any text, but a new target must be given a branch
// of its own or it will silently be offered the captions of goods categories.
const std::vector<Pair>& PairsOf(const QString& target)
{
    if (target == QLatin1String("BANKS")) return BankPairs();
    if (target == QLatin1String("FIRM")) return FirmPairs();
    if (target == QLatin1String("TOVAR")) return GoodsPairs();
    return CategoryPairs();
}

// A file value that does not fit its column: the write stops at its row.
class ValueError : public VedError {
public:
    using VedError::VedError;
};

// The refusal of a file's value, by its row and field.
ValueError RowValueError(int row, const QString& caption, const QString& text, const QString& why)
{
    // The row goes in first and the three texts together in one call. That single call replaces
    // its places in one pass, so a file value such as "5 %4" is printed as it stands and is not
    // itself taken for a place to fill.
    return ValueError(QStringLiteral("рядок %1, поле \"%2\", значення \"%3\": %4").arg(row).arg(caption, text, why));
}

// A column with no caption in the table comes back under its own name, so a message built with it
// still names something. ApplyImport and unstoredFirmPairing also use the result as the key into
// the frozen pairing, where the caption and not the column name is what is stored.
QString CaptionOf(const std::vector<Pair>& pairs, const char* column)
{
    for (const Pair& p : pairs)
        if (qstrcmp(p.column, column) == 0) return QString::fromUtf8(p.caption);
    return QString::fromLatin1(column);
}

// A chosen file with nothing in it: told in the words of its own ("Файл пустий !").
class EmptyFileError : public VedError {
public:
    // The type carries the meaning: OpenSourceFile recognises it among the failures of a load and
    // tells the text alone, without the usual sentence that names the file and says why it was not
    // read.
    EmptyFileError() : VedError(QStringLiteral("Файл пустий !")) {}
};

// Why a chosen file cannot be opened at all, told alike for every kind of file; empty when it can.
QString UnopenedReason(const QFileInfo& info)
{
    // A folder is ruled out first, then a path with nothing at it. The real test is the attempt to
    // open: the permission check comes after a failed open and merely picks the words, so a file
    // that does open is accepted whatever its permission flags say.
    if (info.isDir()) return QStringLiteral("це папка, а не файл.");
    if (!info.exists()) return QStringLiteral("його немає на цьому місці: його перейменовано, перенесено або стерто.");
    QFile file(info.filePath());
    if (file.open(QIODevice::ReadOnly)) return {};
    if (!info.isReadable()) return QStringLiteral("у Вас немає прав читати його.");
    return QStringLiteral("він не відкривається: ") + file.errorString() + u'.';
}

// A firm's contact details are written to its contact person, and its bank details to its
// account: without the column that names them the details would be stored nowhere.
const char* const kContactDetails[] = {"FC_POSITION", "FC_TEL", "FC_FAX", "FC_MOBILE", "FC_EMAIL"};
// This list and the one above are used twice by the firms import: unstoredFirmPairing checks
// whether the pairing has the naming column at all, and importFirms checks each row for a blank in
// it. FB_ACCOUNT and FC_CONTACT are left out because they are the naming columns themselves.
const char* const kAccountDetails[] = {"FB_MFO", "FB_BANK", "FB_CURRENCY", "FB_SNAME"};

// The drop-down list of the database captions in the mapping grid's second column.
class CaptionDelegate : public QStyledItemDelegate {
public:
    explicit CaptionDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
    QStringList items;
    // The blank first entry is how the user takes a pairing back. The list is copied from items
    // when the editor opens, so showHeld can change the target's captions at any time and the next
    // editor opened shows the new ones.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->addItem(QString());
        box->addItems(items);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        // A caption that is not in the list, for example one restored from a configuration saved
        // for another target, gives -1 from the search. The maximum turns that into 0, so the
        // editor opens on the blank entry instead of on none.
        box->setCurrentIndex(std::max(0, box->findText(index.data().toString())));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }
};

} // namespace

// The widget pointers here are plain because the widgets belong to their Qt parents; the queries
// and the held rows are owned through unique_ptr. The two grid panels are the exception to
// leave-it-to-Qt: they are deleted by hand, since each is set up over data that is replaced while
// the window lives.
struct TImportForm::Private {
    TImportForm* q = nullptr;
    core::SettingsList settings;
    QString ident;
    MemIniFile* configStore = nullptr;
    TDocListGridForm* panel = nullptr;
    QWidget* panelHost = nullptr;
    // What the window holds of a file read: the file, its rows and the target they were read
    // for, which "Далі" leads to and "Завершити імпорт" writes. A file read replaces it whole and
    // every file refused clears it whole; the label, the rows shown, the file's columns in the
    // pairing grid and the buttons are drawn from it, so that no exit of a load leaves a part of
    // the file before to be written as the one chosen.
    struct SourceFile {
        QString name;         // without its folder, as the label shows it
        QString target;       // "BANKS", "FIRM", "TOVAR", "TOVAR_CAT"
        bool dbase = false;   // a dBASE table: its first record is data, as every other one
        std::unique_ptr<data::MemDataSet> rows;
    };
    std::optional<SourceFile> held;
    data::MemDataSet* none = nullptr;   // the table shown while no file is held: no columns, no rows
    // With no file held this gives the empty table, so callers can ask for fields, rows or the
    // active state without testing for a file first. The reference is good only until the next
    // hold() or forget(), which destroy the held rows.
    data::MemDataSet& rows() const { return held ? *held->rows : *none; }
    QString target() const { return held ? held->target : QString(); }
    void hold(SourceFile file);
    void forget();
    void showHeld();
    // One open query per table, made by metaOf on first use. ApplyImport empties this map together
    // with columnInfo before each write, so a write works with the column types and sizes the
    // database has at that moment.
    std::map<QString, std::unique_ptr<db::Query>> meta;   // column types and sizes per table

    QTabWidget* mainPages = nullptr;
    // The user the table tree was listed for: another user logged in meanwhile sees his own.
    int treeUser = -1;
    int resultUser = -1;   // whose statement the result on the SQL page is
    QStackedWidget* wizard = nullptr;
    QLabel* pageTitle = nullptr;
    QCheckBox* ukrRepl = nullptr;
    QComboBox* coding = nullptr;
    QTableWidget* grid = nullptr;
    CaptionDelegate* delegate = nullptr;
    QComboBox* configBox = nullptr;
    QCheckBox* dontApplyFirst = nullptr;
    QComboBox* keyBox = nullptr;
    QRadioButton* addAndUpdate = nullptr;
    QRadioButton* addOnly = nullptr;
    QRadioButton* updateOnly = nullptr;
    QPushButton* applyBtn = nullptr;
    QPushButton* prevBtn = nullptr;
    QPushButton* nextBtn = nullptr;
    QLabel* fileLabel = nullptr;
    // The file read is a dBASE table, whose records are all data; firstLineChoice keeps the
    // user's "БЕЗ першого рядку" for the next text file or workbook.
    bool tableFile = false;
    bool firstLineChoice = true;
    void setTableFile(bool table);
    // The answer for a dBASE table does not depend on the tick box at all: the names of its
    // columns stand outside the records, so its first record is written like the others. For text
    // files and workbooks the box decides.
    bool skipsFirstRow() const { return !tableFile && dontApplyFirst->isChecked(); }

    // A store set from outside wins over the profile of the program's data module. Without either
    // the result is null, which loadConfigList and applyConfig take as nothing saved and
    // saveConfig tells the user.
    MemIniFile* store() const { return configStore ? configStore : (D1 ? D1->ProfileIni() : nullptr); }
    int periodKey() const { return settings.value(QStringLiteral("PD_KEY_ID")).toInt(); }
    int myFirmKey() const { return settings.value(QStringLiteral("M_KEY_ID")).toInt(); }
    QString userName() { return D1 ? D1->GetCurrentUserName(settings) : QString(); }

    void build();
    void buildSqlPage();
    void fillDatabaseTree();
    void insertTreeName();
    void showSqlResult();
    void followUser();
    void exportDbf(db::Query& q, const QString& path);
    void exportText(db::Query& q, const QString& path, bool csv);

    // the SQL page
    QPlainTextEdit* sqlMemo = nullptr;
    QTreeWidget* tree = nullptr;
    QGroupBox* sqlGB = nullptr;
    QPushButton* sqlExportBtn = nullptr;
    TDocListGridForm* sqlPanel = nullptr;
    std::unique_ptr<db::Query> sqlQuery;
    void showPage(int index);
    void loadConfigList();
    void applyConfig();
    void saveConfig();
    void fillSourceColumns();
    void showTable();

    // Bytes of the file as text in the decoding mode; "OEM to WIN" reads them in the DOS page
    // the file's words chose (dosPage).
    QString decode(const QByteArray& bytes, int mode, platform::CodePage dosPage) const;
    // The OEM question, asked when the sample looks like OEM text or the file holds a byte
    // no CP1251 text has (CP866's "Ш"), wherever it stands; never where the decoding chosen
    // reads the file (chosenReads: UTF-8 chosen for a file of valid UTF-8), nor where "OEM to
    // WIN" would only send the user back to the decoding chosen (oemSendsBack, asked last).
    bool askOem(const QByteArray& sample, bool notAnsi, bool chosenReads, const std::function<bool()>& oemSendsBack);
    // Each reads the file whole, then fills the new table given with it; a file refused throws.
    void loadText(const QString& path, data::MemDataSet& into);
    void loadDbf(const QString& path, data::MemDataSet& into);
    void loadXls(const QString& path, data::MemDataSet& into);
    static void defineStringTable(data::MemDataSet& into, int columns);

    // --- writing ---
    db::Query& metaOf(const QString& table);
    // The column by which rows of the file are matched to records. The result goes straight into
    // statement text, so it must come from the fixed caption tables or the fixed defaults and not
    // from anything typed.
    QString keyColumn() const;
    // The file's text for a caption in the current row; nothing when no column carries it.
    std::optional<QString> fileText(const QString& caption) const;
    void mapColumns();
    QHash<QString, int> mapped;   // caption: the file column that feeds it
    // Mutable because typeOf is a const lookup that fills it on the way. It keeps the importers
    // from asking the query's field description again for each value of each row.
    mutable QHash<QString, QPair<db::FieldType, int>> columnInfo;   // "TABLE.COLUMN": type and size
    QVariant convert(const QString& table, const QString& column, const QString& caption, const QString& text,
                     int row) const;
    QPair<db::FieldType, int> typeOf(const QString& table, const QString& column) const;
    void importBanks();
    void importFirms();
    // Why the pairing would leave a firm's column stored nowhere; empty when it does not.
    QString unstoredFirmPairing() const;
    void importGoods();
    void importCategories();
    void writeGroupLink(const QString& name, const QString& masterTable, int period, int myFirm, int masterKey);
};

// ---------------------------------------------------------------------------------------------
// The window

TImportForm::TImportForm(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    // The order of these steps matters. The empty table has to exist before showHeld, because
    // rows() answers with it while no file is held, and build() has to come before everything that
    // touches a widget. The settings are still empty here; Setup brings them.
    d->q = this;
    setObjectName(QStringLiteral("ImportForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Імпорт довідників"));
    d->none = new data::MemDataSet(this);
    d->none->setObjectName(QStringLiteral("ImportTable"));
    d->build();
    d->loadConfigList();
    d->showHeld();
    d->showPage(0);
}

TImportForm::~TImportForm() = default;

// The saved form state goes back only when the data module exists. The list of configurations is
// then read again, which leaves none of them selected and does not touch the pairing grid.
void TImportForm::Setup(const QString& ident, const QString& caption, const core::SettingsList& settings)
{
    d->settings = settings;
    d->ident = ident;
    setWindowTitle(caption);
    if (D1) D1->RestoreFormState(ident, {this});
    d->loadConfigList();
}

void TImportForm::SetConfigStore(MemIniFile* store)
{
    // The store is borrowed, not owned: it has to stay alive as long as this window may read or
    // save configurations. The list is refilled at once so that the box does not go on offering
    // names from the store used before.
    d->configStore = store;
    d->loadConfigList();
}

data::MemDataSet& TImportForm::ImportTable() const { return d->rows(); }
QTableWidget* TImportForm::MappingGrid() const { return d->grid; }
int TImportForm::WizardPage() const { return d->wizard->currentIndex(); }
QString TImportForm::DuplicateKeyCaption() const { return d->keyBox->currentText(); }
// Rebuilt each time the last page is entered, since the pairing may have changed on the page
// before it; a choice made earlier in the box is therefore replaced by the default. Firms default
// to the tax code and banks to the MFO, provided that caption is paired. Otherwise, and for goods
// and categories, entry 0 stands: add all.
void TImportForm::RefillDuplicateKeys()
{
    d->keyBox->clear();
    d->keyBox->addItem(kAddAll);
    for (int r = 0; r < d->grid->rowCount(); ++r) {
        const QString text = d->grid->item(r, 1) ? d->grid->item(r, 1)->text() : QString();
        if (!text.isEmpty()) d->keyBox->addItem(text);
    }
    int index = 0;
    if (d->target() == QLatin1String("FIRM")) index = std::max(0, d->keyBox->findText(QStringLiteral("Фірма: Код ЄДРПОУ")));
    else if (d->target() == QLatin1String("BANKS")) index = std::max(0, d->keyBox->findText(QStringLiteral("МФО")));
    d->keyBox->setCurrentIndex(index);
}

QStringList TImportForm::ConfigNames() const
{
    QStringList names;
    for (int i = 0; i < d->configBox->count(); ++i) names << d->configBox->itemText(i);
    return names;
}

QStringList TImportForm::TargetCaptions(const QString& target)
{
    QStringList list;
    for (const Pair& p : PairsOf(target)) list << QString::fromUtf8(p.caption);
    return list;
}

// Expects text already read as CP1251 and looks for characters that Cyrillic letters do not give
// there. The DOS letter "о" is byte 0xAE, which CP1251 reads as "®", code 174: inside the second
// range, so the sample counts as DOS text. CP1251's own Cyrillic letters have codes above 1000 and
// pass.
bool TImportForm::LooksLikeOem(const QString& sample)
{
    for (const QChar c : sample) {
        const ushort u = c.unicode();
        if ((u > 127 && u < 168) || (u > 168 && u < 176)) return true;
    }
    return false;
}

namespace {
QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    return b;
}
} // namespace

// The pages are added to the stack in the order of their numbers, and the rest of the code speaks
// of them by index 0 to 3: showPage has one title for each, and entering index 3 refills the key
// box. A page inserted here shifts all of these.
void TImportForm::Private::build()
{
    auto* root = new QVBoxLayout(q);
    mainPages = new QTabWidget(q);
    mainPages->setObjectName(QStringLiteral("MainPages"));
    root->addWidget(mainPages);

    // --- the wizard ---
    auto* importPage = new QWidget;
    importPage->setObjectName(QStringLiteral("TabSheetImport"));
    mainPages->addTab(importPage, QStringLiteral("І&мпорт"));
    auto* il = new QVBoxLayout(importPage);
    pageTitle = new QLabel(importPage);
    pageTitle->setObjectName(QStringLiteral("WizardPageTitle"));
    QFont bold = pageTitle->font();
    bold.setBold(true);
    pageTitle->setFont(bold);
    il->addWidget(pageTitle);
    wizard = new QStackedWidget(importPage);
    wizard->setObjectName(QStringLiteral("ImportWizard"));
    il->addWidget(wizard, 1);

    // page 1
    auto* p1 = new QWidget;
    p1->setObjectName(QStringLiteral("ImpWizTabSheet1"));
    auto* l1 = new QVBoxLayout(p1);
    auto* gb = new QGroupBox(QStringLiteral("Настройки імпорту"), p1);
    auto* gl = new QVBoxLayout(gb);
    ukrRepl = new QCheckBox(QStringLiteral("Заміни для літер:  І, Ї, Є"), gb);
    ukrRepl->setObjectName(QStringLiteral("UkrReplCB"));
    ukrRepl->setToolTip(QStringLiteral("Повинно бути позначене при імпорті бази банків НБУ!\nОзначає, чи замінювати спец. "
                                       "символи в базі DBF\nна укр. літери і, І, ї, Ї, є, Є."));
    gl->addWidget(ukrRepl);
    auto* cl = new QHBoxLayout;
    auto* codingLabel = new QLabel(QStringLiteral("Де&кодування"), gb);
    coding = new QComboBox(gb);
    coding->setObjectName(QStringLiteral("CodingCB"));
    // The position in this list is the decoding mode itself: decode() switches on the index,
    // OpenSourceFile and askOem set index 1, and the UTF-8 tests look for index 4. The two dashed
    // entries, 0 and 2, both mean no decoding, that is CP1251. Reordering the list changes how
    // files are read.
    coding->addItems({QStringLiteral("--------------"), QStringLiteral("OEM to WIN"), QStringLiteral("--------------"),
                      QStringLiteral("KOI8-R to win"), QStringLiteral("UTF-8  to win"), QStringLiteral("UTF-7  to win")});
    coding->setToolTip(QStringLiteral("Select coding page to decode the text"));
    codingLabel->setBuddy(coding);
    cl->addWidget(codingLabel);
    cl->addWidget(coding, 1);
    gl->addLayout(cl);
    l1->addWidget(gb);
    auto* download = button(p1, "BankDownloadBtn", QStringLiteral("Скачати базу банків"),
                            QStringLiteral("Скачати базу с сайту НБУ"));
    auto* banks = button(p1, "ImportBanksBtn", QStringLiteral("Відкрити файл банків"),
                         QStringLiteral("Імпорт банків України"));
    auto* firms = button(p1, "ImportFirmsBtn", QStringLiteral("Відкрити файл фірм"), QStringLiteral("Імпорт бази фірм"));
    auto* goods = button(p1, "ImportTovarBtn", QStringLiteral("Відкрити файл товарів"),
                         QStringLiteral("Імпорт бази товарів"));
    auto* cats = button(p1, "ImportTovarCatImp", QStringLiteral("Відкрити категорії товарів"),
                        QStringLiteral("Імпорт бази категорій товарів"));
    auto* predecessor = button(p1, "ImportVedPro4Btn", QStringLiteral("Імпорт бази з програми Ведарій Zuv"),
                               QStringLiteral("Імпорт бази даних програми \"Ведарій Zuv 4\""));
    for (QPushButton* b : {download, banks, firms, goods, cats, predecessor}) l1->addWidget(b);
    l1->addStretch();
    wizard->addWidget(p1);

    // page 2
    auto* p2 = new QWidget;
    p2->setObjectName(QStringLiteral("ImpWizTabSheet2"));
    auto* l2 = new QVBoxLayout(p2);
    panelHost = new QWidget(p2);
    panelHost->setObjectName(QStringLiteral("ImportTableHost"));
    new QVBoxLayout(panelHost);
    l2->addWidget(panelHost, 1);
    wizard->addWidget(p2);

    // page 3
    auto* p3 = new QWidget;
    p3->setObjectName(QStringLiteral("ImpWizTabSheet3"));
    auto* l3 = new QVBoxLayout(p3);
    auto* cfgRow = new QHBoxLayout;
    cfgRow->addWidget(new QLabel(QStringLiteral("Вибір конфігурації полів:"), p3));
    configBox = new QComboBox(p3);
    configBox->setObjectName(QStringLiteral("ImportConfigCB"));
    configBox->setToolTip(QStringLiteral("Виберіть необхідну конфігурацію"));
    cfgRow->addWidget(configBox, 1);
    auto* saveCfg = button(p3, "SaveImportConfigBtn", QStringLiteral("Зберегти конфігурацію"),
                           QStringLiteral("Записати співставлення полів для майбутнього використання"));
    cfgRow->addWidget(saveCfg);
    l3->addLayout(cfgRow);
    grid = new QTableWidget(0, 2, p3);
    grid->setObjectName(QStringLiteral("MappingGrid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Поля файлу"), QStringLiteral("Поля бази даних")});
    grid->setColumnWidth(0, 300);
    grid->setColumnWidth(1, 300);
    QFont gridFont = grid->font();
    gridFont.setBold(true);
    grid->setFont(gridFont);
    delegate = new CaptionDelegate(grid);
    grid->setItemDelegateForColumn(1, delegate);
    // With all triggers on, reaching a cell of the second column is enough to open its drop-down
    // list. The first column does not react because fillSourceColumns takes the editable flag off
    // its items.
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    l3->addWidget(grid, 1);
    wizard->addWidget(p3);

    // page 4
    auto* p4 = new QWidget;
    p4->setObjectName(QStringLiteral("ImpWizTabSheet4"));
    auto* l4 = new QVBoxLayout(p4);
    auto* wgb = new QGroupBox(QStringLiteral("Параметри запису до бази"), p4);
    auto* wl = new QVBoxLayout(wgb);
    dontApplyFirst = new QCheckBox(QStringLiteral("БЕЗ &першого рядку"), wgb);
    dontApplyFirst->setObjectName(QStringLiteral("DontApplyFirstLine"));
    dontApplyFirst->setChecked(true);
    dontApplyFirst->setToolTip(kFirstLineHint);
    wl->addWidget(dontApplyFirst);
    wl->addWidget(new QLabel(QStringLiteral("Уникати дублікатів в ключовому полі"), wgb));
    keyBox = new QComboBox(wgb);
    keyBox->setObjectName(QStringLiteral("AvoidDuplicatesFieldCB"));
    wl->addWidget(keyBox);
    addAndUpdate = new QRadioButton(QStringLiteral("Добавляти нові та оновлювати"), wgb);
    addAndUpdate->setObjectName(QStringLiteral("ImpAddNewAndUpdateRB"));
    addAndUpdate->setToolTip(QStringLiteral("Добавляти нові записи та оновлювати існуючі (згідно ключового поля)"));
    addAndUpdate->setChecked(true);
    addOnly = new QRadioButton(QStringLiteral("Лише добавляти нові"), wgb);
    addOnly->setObjectName(QStringLiteral("ImpAddNewOnlyRB"));
    addOnly->setToolTip(QStringLiteral("Добавляти нові записи та ігнорувати існуючі (згідно ключового поля)"));
    updateOnly = new QRadioButton(QStringLiteral("Лише оновлювати"), wgb);
    updateOnly->setObjectName(QStringLiteral("ImpUpdateOnlyRB"));
    updateOnly->setToolTip(QStringLiteral("Добавляти оновлювати існуючі записи (згідно ключового поля), нові не добавляти"));
    for (QRadioButton* b : {addAndUpdate, addOnly, updateOnly}) wl->addWidget(b);
    l4->addWidget(wgb);
    applyBtn = button(p4, "ImportApplyFieldsBtn", QStringLiteral("Завершити імпорт"), QString());
    l4->addWidget(applyBtn);
    l4->addStretch();
    wizard->addWidget(p4);

    auto* nav = new QHBoxLayout;
    nav->addWidget(new QLabel(QStringLiteral("Імпортується: "), importPage));
    fileLabel = new QLabel(QStringLiteral("..."), importPage);
    fileLabel->setObjectName(QStringLiteral("ImpFileLabel"));
    fileLabel->setFont(bold);
    fileLabel->setStyleSheet(QStringLiteral("color: green"));
    nav->addWidget(fileLabel, 1);
    prevBtn = button(importPage, "PrevBtn", QStringLiteral("На&зад"), QString());
    nextBtn = button(importPage, "NextBtn", QStringLiteral("Да&лі"), QString());
    nav->addWidget(prevBtn);
    nav->addWidget(nextBtn);
    il->addLayout(nav);

    buildSqlPage();

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* help = button(q, "HelpBtn", QStringLiteral("Довідка"), QString());
    bottom->addWidget(help);
    QObject::connect(help, &QPushButton::clicked, q, [] {
        if (D2) D2->ShowHelpTopic(QStringLiteral("TImportForm"));
    });
    core::updateHelpControl(help);
    auto* close = button(q, "CloseBtn", QStringLiteral("Вих&ід"), QString());
    bottom->addWidget(close);
    root->addLayout(bottom);

    // In the MDI area the frame closes, not only the form inside it.
    QObject::connect(close, &QPushButton::clicked, q, [this] { core::CloseForm(q); });
    QObject::connect(prevBtn, &QPushButton::clicked, q, [this] {
        if (wizard->currentIndex() > 0) showPage(wizard->currentIndex() - 1);
    });
    QObject::connect(nextBtn, &QPushButton::clicked, q, [this] {
        if (wizard->currentIndex() < 3) showPage(wizard->currentIndex() + 1);
    });
    QObject::connect(download, &QPushButton::clicked, q, [this] {
        QString address = settings.value(QStringLiteral("Імпорт: адреса бази банків НБУ"));
        if (address.isEmpty()) address = kBankListAddress;
        // The opener answers success whether or not a browser takes the page: a page that
        // does not open is told with the reason.
        QString reason;
        if (!desktop::OpenWebPage(address, &reason))
            core::messageDlg(QStringLiteral("Не вдалося відкрити адресу ") + address + QStringLiteral("\r\n") + reason,
                             core::MsgKind::Error, core::mbOK);
    });
    // Makes one click handler per target. The handler keeps the bare pointer, so the argument must
    // be a string literal. When nothing new was loaded it stops and leaves the page and the modes
    // alone; after a load it clears the key choice, moves from the first page to the second and
    // sets the mode back to add and update.
    auto opener = [this](const char* t) {
        return [this, t] {
            if (!q->OpenSourceFile(QString::fromLatin1(t))) return;
            keyBox->setCurrentIndex(-1);
            if (wizard->currentIndex() == 0) showPage(1);
            for (QRadioButton* b : {addAndUpdate, addOnly, updateOnly}) b->setEnabled(true);
            addAndUpdate->setChecked(true);
        };
    };
    QObject::connect(banks, &QPushButton::clicked, q, opener("BANKS"));
    QObject::connect(firms, &QPushButton::clicked, q, opener("FIRM"));
    QObject::connect(goods, &QPushButton::clicked, q, opener("TOVAR"));
    QObject::connect(cats, &QPushButton::clicked, q, opener("TOVAR_CAT"));
    QObject::connect(predecessor, &QPushButton::clicked, q, [this] {
        // An exception must not travel out of a slot into Qt's event loop. That matters here in
        // the normal course too: an import of directories alone ends by throwing AbortError from
        // ImportPredecessorData, and it is caught at this point.
        try {
            q->ImportPredecessorDatabase();
        } catch (...) {
            HandleApplicationException(q, std::current_exception());
        }
    });
    QObject::connect(saveCfg, &QPushButton::clicked, q, [this] { saveConfig(); });
    // The activated signal comes from the user's own choice and not from setCurrentIndex. So
    // loadConfigList and forget can move the selection without overwriting the pairing, and
    // OpenSourceFile has to call applyConfig itself.
    QObject::connect(configBox, &QComboBox::activated, q, [this] { applyConfig(); });
    QObject::connect(applyBtn, &QPushButton::clicked, q, [this] { q->ApplyImport(); });
}

// The index must be 0 to 3, as it also picks the title from a table of four. Besides turning the
// page this sets the navigation buttons again, which is why showHeld calls it with the page
// already open: after a load or a refusal the page may stay while the buttons must change.
void TImportForm::Private::showPage(int index)
{
    wizard->setCurrentIndex(index);
    static const char* const titles[] = {"1: відкрийте файл бази для імпорту даних",
                                         "2: перевірте коректність даних, що будуть імпортуватись",
                                         "3: виконайте співставлення полів",
                                         "4: Для завершення імпорту натисніть відповідну кнопку"};
    pageTitle->setText(QString::fromUtf8(titles[index]));
    nextBtn->setEnabled(index < 3 && held);
    nextBtn->setToolTip(held || index >= 3 ? QString() : kOpenFirst);
    prevBtn->setEnabled(index > 0);
    if (index == 3) q->RefillDuplicateKeys();
}

// The new file is stored before showHeld runs, because everything drawn there is read from it.
// With the panel gone, showHeld is bound to build a new one over the new rows, and through it the
// pairing grid gets the new file's columns.
void TImportForm::Private::hold(SourceFile file)
{
    // The panel shows the rows it was set up over: it goes before they do.
    delete panel;
    panel = nullptr;
    held = std::move(file);
    showHeld();
}

// The panel goes before the rows it displays, then the choices that belonged to the file are
// emptied. showHeld, finding nothing held, clears the pairing grid and turns the write button off,
// and the wizard returns to its first page, where a file can be opened.
void TImportForm::Private::forget()
{
    delete panel;
    panel = nullptr;
    held.reset();
    configBox->setCurrentIndex(-1);
    keyBox->clear();
    showHeld();
    showPage(0);
}

// Redraws the window from the held state and can be called repeatedly: the panel is built only
// when there is none, so callers that swap the rows must delete it first. The call to showPage at
// the end brings the buttons in line with whether a file is held.
void TImportForm::Private::showHeld()
{
    setTableFile(held && held->dbase);
    fileLabel->setText(held ? held->name : QStringLiteral("..."));
    if (held) {
        delegate->items = TargetCaptions(held->target);
        if (!panel) showTable();
    } else {
        grid->setRowCount(0);
    }
    applyBtn->setEnabled(bool(held));
    applyBtn->setToolTip(held ? QString() : kOpenFirst);
    showPage(wizard->currentIndex());
}

// ---------------------------------------------------------------------------------------------
// Saved pairings

void TImportForm::Private::loadConfigList()
{
    // The box is emptied even when there is no store, so names from an earlier store do not
    // linger. Names are what follows the prefix in each key, taken once each.
    configBox->clear();
    MemIniFile* ini = store();
    if (!ini) return;
    QStringList names;
    for (const QString& key : ini->ReadSection(kSection))
        if (key.startsWith(kKeyPrefix) && !names.contains(key.mid(kKeyPrefix.size())))
            names << key.mid(kKeyPrefix.size());
    configBox->addItems(names);
    // Filling an empty combo box selects its first entry by itself. Taking the selection off again
    // keeps the box from naming a configuration that was not applied to the grid.
    configBox->setCurrentIndex(-1);
}

// The saved value is a list of captions by row, each followed by "///", so it is matched by the
// position of the file's columns and not by their names. "МФО//////Назва банку///" gives row 0
// МФО, row 1 nothing and row 2 Назва банку. Rows beyond the saved ones are blanked, and saved
// captions beyond the grid are dropped.
void TImportForm::Private::applyConfig()
{
    MemIniFile* ini = store();
    if (!ini || configBox->currentIndex() < 0) return;
    QString value = ini->ReadString(kSection, kKeyPrefix + configBox->currentText(), QString());
    for (int r = 0; r < grid->rowCount(); ++r) {
        const int at = value.indexOf(QStringLiteral("///"));
        const QString caption = at < 0 ? value : value.left(at);
        value = at < 0 ? QString() : value.mid(at + 3);
        grid->setItem(r, 1, new QTableWidgetItem(caption));
    }
}

void TImportForm::Private::saveConfig()
{
    MemIniFile* ini = store();
    if (!ini) {
        core::messageDlg(QStringLiteral("Настройки бази даних не відкриті: конфігурацію нікуди записати."),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    // The proposed name is that of the file in hand, and it is worth keeping: OpenSourceFile looks
    // for a configuration named like the file it has just read and applies it unasked. Under
    // another name the pairing has to be picked from the box.
    QString name = fileLabel->text();
    if (!core::queryDlg(QStringLiteral("Конфігурація імпорту"), QStringLiteral("Введіть назву:"), name)) return;
    if (name.trimmed().isEmpty()) return;
    QString value;
    // A row without a caption still adds its separator. The empty places are what keeps the later
    // captions on their own rows when applyConfig counts them off again.
    for (int r = 0; r < grid->rowCount(); ++r)
        value += (grid->item(r, 1) ? grid->item(r, 1)->text() : QString()) + QStringLiteral("///");
    ini->WriteString(kSection, kKeyPrefix + name, value);
    ini->UpdateFile();
    // The list is read back from the store rather than extended, so saving under a name already
    // there does not show it twice. The reload drops the selection, hence the new name is selected
    // again afterwards.
    loadConfigList();
    configBox->setCurrentIndex(configBox->findText(name));
}

// ---------------------------------------------------------------------------------------------
// Reading the file

bool TImportForm::OpenSourceFile(const QString& target)
{
    // True means a new file is held. Of the three ways to get false, two leave the window as it
    // was: no file chosen, and a load the user called off. A failed load empties the window before
    // the reason is told, so after an error message there is nothing left to write.
    const QString title = QStringLiteral("Вибір файлу для імпорту");
    const QString filter = QStringLiteral("MS EXCEL файли (*.xls)|*.xls|dBASE файли (*.dbf *.DBF)|*.DBF|TXT файли "
                                          "(розділені табуляцією) (*.txt)|*.txt");
    const QString path = ChooseFile(title, filter);
    // Nothing chosen: the window keeps the file it holds, and names it as before.
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    // The load itself may move these two controls: a list of banks ticks the letters and picks the
    // DOS decoding, and a "yes" to the OEM question picks it too. Such a choice is meant for this
    // one file, so all ways out after this point put the user's own settings back.
    const bool ukr = d->ukrRepl->isChecked();
    const int coding = d->coding->currentIndex();
    const auto restoreChoices = [&] {
        d->ukrRepl->setChecked(ukr);
        d->coding->setCurrentIndex(coding);
    };
    // Recognised by its name alone, in any letter case. The controls have to be set before the
    // load starts, because the readers take the decoding and the bank letters from the widgets and
    // not from parameters.
    const bool bankList = info.fileName().toUpper() == QLatin1String("RCUKRU.DBF");
    if (bankList) {
        d->ukrRepl->setChecked(true);
        d->coding->setCurrentIndex(1);
    }
    // Read whole into a table of its own: the window takes it only once the file is read.
    Private::SourceFile loaded{info.fileName(), target, ext == QLatin1String("dbf"), std::make_unique<data::MemDataSet>()};
    loaded.rows->setObjectName(QStringLiteral("ImportTable"));
    try {
        // Thrown rather than told here, so that a file that cannot be opened goes through the same
        // steps as one that cannot be read: progress stopped, choices restored, window emptied,
        // one message.
        if (const QString why = UnopenedReason(info); !why.isEmpty()) throw VedError(why);
        if (ext == QLatin1String("dbf")) d->loadDbf(path, *loaded.rows);
        else if (ext == QLatin1String("txt")) d->loadText(path, *loaded.rows);
        else if (ext == QLatin1String("xls")) d->loadXls(path, *loaded.rows);
        else throw VedError(QStringLiteral("імпортуються лише файли .xls, .dbf та .txt."));
    } catch (const AbortError&) {
        // The user chose not to open the file: the window keeps the one it holds.
        ProgressStop();
        restoreChoices();
        return false;
    } catch (const std::exception& e) {
        ProgressStop();
        restoreChoices();
        // Whatever of the file before stayed would be taken for this one's.
        d->forget();
        if (dynamic_cast<const EmptyFileError*>(&e)) {
            core::messageDlg(QStringLiteral("Файл пустий !"), core::MsgKind::Error, core::mbOK);
            return false;
        }
        // The file is named once: where the reader names it too, by "він", or by the place alone.
        QString why = QString::fromUtf8(e.what());
        const QString named = QStringLiteral("Файл \"%1\"").arg(info.fileName());
        if (why.startsWith(named + u' ')) why = QStringLiteral("він ") + why.mid(named.size() + 1);
        else if (why.startsWith(named + QStringLiteral(", "))) why = why.mid(named.size() + 2);
        core::messageDlg(QStringLiteral("Файл «%1» не прочитано: %2").arg(info.fileName(), why), core::MsgKind::Error,
                         core::mbOK);
        return false;
    }
    restoreChoices();
    d->hold(std::move(loaded));
    if (bankList
        && core::messageDlg(QStringLiteral("Програма визначила, що це файл банків України. Виконати імпорт в "
                                           "автоматичному режимі?"),
                            core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes) {
        // The automatic pairing first wipes the second column, since fillSourceColumns carries
        // captions over from the file before and a second МФО would compete with the right one.
        // Rows 12 and 13, counted from zero, are the table's 13th and 14th columns; the row counts
        // are tested so that a shorter table is simply left unpaired.
        for (int r = 0; r < d->grid->rowCount(); ++r) d->grid->setItem(r, 1, new QTableWidgetItem(QString()));
        if (d->grid->rowCount() >= 13) d->grid->setItem(12, 1, new QTableWidgetItem(QStringLiteral("Назва банку")));
        if (d->grid->rowCount() >= 14) d->grid->setItem(13, 1, new QTableWidgetItem(QStringLiteral("МФО")));
        d->dontApplyFirst->setChecked(false);
        d->firstLineChoice = false;
        core::messageDlg(QStringLiteral("Всі настройки виконані. Натискайте кнопки \"Далі\" та \"Завершити імпорт\"!"),
                         core::MsgKind::Information, core::mbOK);
    }
    // This comes last, so a configuration saved under the file's name has the final word over
    // captions carried from the earlier file and over the automatic pairing of banks. When there
    // is none, the index -1 just shows that no configuration is in use.
    const int cfg = d->configBox->findText(info.fileName());
    d->configBox->setCurrentIndex(cfg);
    if (cfg >= 0) d->applyConfig();
    return true;
}

void TImportForm::Private::setTableFile(bool table)
{
    // The early return protects the remembered choice. When a second table follows the first, the
    // box is already unticked by this very method, and storing its state again would replace what
    // the user had chosen for text files and workbooks.
    if (table == tableFile) return;
    if (table) {
        firstLineChoice = dontApplyFirst->isChecked();
        dontApplyFirst->setChecked(false);
        dontApplyFirst->setToolTip(QStringLiteral("Таблиця dBASE тримає назви стовпчиків окремо від записів: її перший "
                                                  "запис — такі самі дані, як інші, і записується до бази"));
    } else {
        dontApplyFirst->setChecked(firstLineChoice);
        dontApplyFirst->setToolTip(kFirstLineHint);
    }
    dontApplyFirst->setEnabled(!table);
    tableFile = table;
}

// The mode is the index of the decoding box. The DOS page counts only in mode 1, where
// DosPageOfFile has settled it beforehand; the other modes ignore it. Text that does not fit the
// chosen set is refused with that set's name, and the readers add the row or record in front.
QString TImportForm::Private::decode(const QByteArray& bytes, int mode, platform::CodePage dosPage) const
{
    const char* charset = nullptr;
    switch (mode) {
    // CP866's "∙" is CP1251's "·", as Windows' OEM-to-ANSI conversion gives it.
    case 1: return platform::DosSignsAsWindows(platform::DecodeText(bytes, dosPage));
    case 3: charset = "KOI8-R"; break;
    case 4: charset = "UTF-8"; break;
    case 5: charset = "UTF-7"; break;
    default: return platform::DecodeText(bytes, platform::CodePage::Ansi);
    }
    // The message names the set the user chose, not another one tried behind his back.
    QString out;
    if (!text::Decode(bytes, charset, out))
        throw VedError(QStringLiteral("Текст не прочитано в кодуванні %1.").arg(QLatin1String(charset)));
    return out;
}

namespace {
// The one byte CP1251 leaves without a character; in CP866 it is "Ш".
constexpr char kNotAnsiByte = char(0x98);

// The sample as the OEM test sees it: CP1251, its empty place as the code of the byte.
QString AnsiSample(const QByteArray& bytes)
{
    // Byte 0x98 has no character in CP1251, so the text is decoded around it and the gap is filled
    // with code 152. That value lies inside the range LooksLikeOem tests, so a sample holding the
    // byte is judged to be DOS text on that ground alone.
    const QList<QByteArray> parts = bytes.split(kNotAnsiByte);
    QString out;
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) out += QChar(0x98);
        out += platform::DecodeText(parts[i], platform::CodePage::Ansi);
    }
    return out;
}

// The judgement of a file's texts as DOS text that DosPageOfFile goes by.
// units: the record of each of a table's cells, which count the pages by records.
platform::ForeignText JudgedAsDos(const QList<QByteArray>& pieces, const QList<int>& groups, bool bankLetters,
                                  const QList<int>& units = {})
{
    return platform::FindForeignText(QList<QByteArrayView>(pieces.cbegin(), pieces.cend()), platform::CodePage::Oem,
                                     groups, bankLetters ? platform::CodePage::OemUkrainian : platform::CodePage::Oem,
                                     units);
}

// The DOS page of a file's texts (its lines, or its table's cells by column) read through "OEM
// to WIN" or as a table's header names DOS text (headerNamed): CP866 or CP1125, as the words
// that the two pages read differently say. Where no word tells, CP866, or CP1125 for the national
// bank's letters (its list is written in that page). A file that mixes the two pages, or whose
// text is of no DOS page, is refused by where its text of the other page begins (where(i) names
// piece i). judged: the judgement of the pieces, when the OEM question made it already. A DOS text
// whose page nothing certain tells is refused without the dictionaries that could tell it, by the
// piece untoldAt(i) names (where(i) unless given). Where nothing of the text tells its page (but
// the national bank's letters, ticked, which tell CP1125), or only a name says a piece of CP866 text
// is CP1125's, the user is asked, shown both readings; his "Скасувати" ends the load (AbortError).
// A file whose lines (a table's records: units) are as many of one DOS page as of the other is
// refused by the first of each.
platform::CodePage DosPageOfFile(const QList<QByteArray>& pieces, const QList<int>& groups, bool bankLetters,
                                 bool headerNamed, const std::function<QString(int)>& where,
                                 const platform::ForeignText* judged = nullptr,
                                 const std::function<QString(int)>& untoldAt = {}, const QList<int>& units = {})
{
    // Mind the counting in the judgement: piece, untold, undecided and own are numbered from 1,
    // with 0 for none, and need one taken off before they index the pieces. The entries of
    // doubtful are plain indexes from 0. The branches below go from what cannot be told, through
    // what the user can answer, to the refusals.
    const platform::ForeignText found = judged ? *judged : JudgedAsDos(pieces, groups, bankLetters, units);
    const auto placeOf = [&](int i) {
        const QString place = (untoldAt ? untoldAt : where)(i);
        return place.left(1).toUpper() + place.mid(1);
    };
    if (found.piece <= 0 && found.dictionariesNeeded)
        throw VedError(QStringLiteral("%1: ").arg((untoldAt ? untoldAt : where)(found.untold - 1)) +
                       platform::UntoldDosPageReason(pieces.at(found.untold - 1)) + u' ' +
                       platform::InstallDictionariesAdvice() + QStringLiteral(" і відкрийте файл знову."));
    if (found.piece <= 0 && found.undecided > 0 && !bankLetters) {
        // Not reached when the bank letters are ticked, as the tick already answers the question.
        // Closing the dialog counts as cancelling: both end in AbortError, which OpenSourceFile
        // takes as the user's wish and keeps the file held before.
        const int at = found.undecided - 1;
        switch (core::messageDlg(placeOf(at) + QStringLiteral(": ") + platform::UndecidedDosPageReason(pieces.at(at)) +
                                     QStringLiteral(".\nПрочитати файл у кодуванні CP1125? «Ні» — прочитати його в "
                                                    "кодуванні CP866, «Скасувати» — не відкривати файл."),
                                 core::MsgKind::Confirmation, core::mbYesNoCancel, 0, core::mbCancel)) {
        case core::mrYes: return platform::CodePage::OemUkrainian;
        case core::mrNo: return platform::CodePage::Oem;
        default: throw AbortError();
        }
    }
    if (found.piece <= 0 && !found.doubtful.isEmpty()) {
        // One question covers the whole file: the first doubtful place is shown and the others are
        // counted. With three such places the text names the first and adds that there are 2 more.
        // A "yes" accepts the page already found for the file, a "no" makes the file a mixed one
        // and refuses it.
        const int at = found.doubtful.first();
        const QString more = found.doubtful.size() > 1
                                 ? QStringLiteral(" (і ще %1 таких місць у файлі)").arg(found.doubtful.size() - 1)
                                 : QString();
        switch (core::messageDlg(placeOf(at) + QStringLiteral(": ") + platform::DoubtfulDosPageReason(pieces.at(at)) +
                                     more +
                                     QStringLiteral(".\nЦей текст теж записано в кодуванні CP866? «Так» — прочитати файл "
                                                    "у кодуванні CP866, «Ні» — файл змішує кодування DOS і не буде "
                                                    "відкритий, «Скасувати» — не відкривати файл."),
                                 core::MsgKind::Confirmation, core::mbYesNoCancel, 0, core::mbCancel)) {
        case core::mrYes: return found.readIn;
        case core::mrNo:
            throw VedError(QStringLiteral("%1: текст записано в кодуванні CP1125, а решта файлу — в кодуванні CP866: файл "
                                          "змішує кодування DOS, і літери однієї з частин прочиталися б іншими "
                                          "літерами. Збережіть файл в одному кодуванні і відкрийте його знову.")
                               .arg(where(at)));
        default: throw AbortError();
        }
    }
    if (found.piece <= 0) return found.readIn;
    const QString at = where(found.piece - 1);
    if (found.even) {
        // Neither page is the rest of the file: both are named, the one met first first.
        const QString ownPage = QLatin1String(platform::CodePageName(found.readIn));
        const auto place = untoldAt ? untoldAt : where;
        // The two places are named in the order they stand in the file, each with its own page.
        // With own at 5 and piece at 2, the message starts with the second piece and found.page
        // and goes on with the fifth and the page of the rest.
        const bool ownFirst = found.own < found.piece;
        throw VedError(QStringLiteral("%1: текст записано в кодуванні %2, а %3 — в кодуванні %4: файл змішує кодування "
                                      "DOS, і жодного з них у ньому не більше, ніж іншого: літери однієї з частин "
                                      "прочиталися б іншими літерами. Збережіть файл в одному кодуванні і відкрийте його "
                                      "знову.")
                           .arg(place((ownFirst ? found.own : found.piece) - 1), ownFirst ? ownPage : found.page,
                                place((ownFirst ? found.piece : found.own) - 1), ownFirst ? found.page : ownPage));
    }
    if (found.page == QLatin1String("CP866") || found.page == QLatin1String("CP1125"))
        throw VedError(QStringLiteral("%1: текст записано в кодуванні %2, а решта файлу — в кодуванні %3: файл змішує "
                                      "кодування DOS, і літери однієї з частин прочиталися б іншими літерами. Збережіть "
                                      "файл в одному кодуванні і відкрийте його знову.")
                           .arg(at, found.page,
                                found.page == QLatin1String("CP866") ? QStringLiteral("CP1125") : QStringLiteral("CP866")));
    // Another decoding reads the file only where all of it is of the other page: a part of
    // it pasted among DOS text would leave the DOS text to be read as other letters.
    const bool whole =
        found.page == QLatin1String("UTF-8") ? found.utf8 : found.pieces.size() == pieces.size();
    if (!whole)
        throw VedError(QStringLiteral("%1: текст записано в кодуванні %2, а решта файлу — в кодуванні %3: файл змішує "
                                      "кодування, і за будь-якого декодування літери однієї з частин прочиталися б "
                                      "іншими літерами. Збережіть файл в одному кодуванні і відкрийте його знову.")
                           .arg(at, found.page, QLatin1String(platform::CodePageName(found.readIn))));
    // For a table whose header names a DOS page the advice further down would lead nowhere,
    // because loadDbf reads such texts by the header and not by the decoding box. The user is told
    // to save the table again instead.
    if (headerNamed)
        throw VedError(QStringLiteral("%1: текст записано в кодуванні %2, а заголовок таблиці називає кодування DOS "
                                      "(CP866): його літери прочиталися б іншими літерами. Збережіть таблицю в кодуванні "
                                      "%2 заново і відкрийте її знову.")
                           .arg(at, found.page));
    // Only a file wholly in one other page gets this far, and only when the DOS reading was chosen
    // in the window. Here another entry of the decoding box does read the file, so the message
    // names that entry.
    const QString advice = found.page == QLatin1String("UTF-8")
                               ? QStringLiteral("Виберіть декодування «UTF-8  to win» і відкрийте файл знову.")
                               : QStringLiteral("Виберіть декодування «--------------» (без декодування) і відкрийте "
                                                "файл знову.");
    throw VedError(QStringLiteral("%1: текст записано в кодуванні %2, а декодування «OEM to WIN» читає текст DOS "
                                  "(CP866 або CP1125): його літери прочиталися б іншими літерами. %3")
                       .arg(at, found.page, advice));
}

// Whether "OEM to WIN" would refuse the file (of pieces pieces, judged so) only to advise the
// decoding chosen (mode): a text wholly of CP1251 with no decoding chosen, of UTF-8 with
// "UTF-8  to win". A file of DOS text, or one that mixes DOS text with another, is not so.
bool OemSendsBack(const platform::ForeignText& found, qsizetype pieces, int mode)
{
    // The modes tested are indexes of the decoding box: 4 is UTF-8, 0 and 2 are no decoding. DOS
    // pages are let through first, since a "yes" to the question would read such a file, and a
    // mixed file is let through so that its proper refusal is reached.
    if (found.piece <= 0 || found.page == QLatin1String("CP866") || found.page == QLatin1String("CP1125")) return false;
    if (found.page == QLatin1String("UTF-8")) return found.utf8 && mode == 4;
    return found.pieces.size() == pieces && (mode == 0 || mode == 2);
}

// A reader's message after the place it names ("рядок 3: байт 0x98 …").
QString AtPlace(const QString& place, const QString& text)
{
    return place + QStringLiteral(": ") + (text.isEmpty() ? text : text.left(1).toLower() + text.mid(1));
}

// A value as a message shows it; a C1 control, which would stand there unseen, by its code too.
QString ShownValue(const QString& value)
{
    QString shown = ImportShownText(value, 80);
    // Walked from the end because each replacement makes the string longer: the characters still
    // to be visited stand before the change and keep their positions.
    for (qsizetype i = shown.size(); i-- > 0;)
        if (const char16_t u = shown.at(i).unicode(); u >= 0x80 && u < 0xa0)
            shown.replace(i, 1, QStringLiteral("(символ з кодом %1)").arg(int(u)));
    return shown;
}

// The kinds of file the window reads, as a refusal names them.
enum class FileKind { Text, Table, Workbook };

// Why a value read from a file (a text file's, a table's or a workbook's cell) cannot be taken
// for a control character it holds; empty when it can. kept: the control characters the value
// may hold.
QString ControlCharRefusal(const QString& value, QStringView kept, FileKind kind)
{
    // Looks for the first control character that the caller has not allowed: a text file keeps
    // tabs, a memo or a workbook cell keeps tabs and line ends, a dBASE character field keeps
    // none. The kind of file changes only the words of the refusal, not the test.
    const auto bad = std::find_if(value.cbegin(), value.cend(),
                                  [&](QChar c) { return ImportIsControlChar(c.unicode()) && !kept.contains(c); });
    if (bad == value.cend()) return {};
    QString notText, faulty;
    switch (kind) {
    case FileKind::Text:
        notText = QStringLiteral("файл пошкоджений або записаний не як текст");
        faulty = QStringLiteral("файл пошкоджений або записаний іншою програмою з помилкою");
        break;
    case FileKind::Table:
        notText = QStringLiteral("таблиця пошкоджена або записана не як текст");
        faulty = QStringLiteral("таблиця пошкоджена або записана іншою програмою з помилкою");
        break;
    case FileKind::Workbook:
        notText = QStringLiteral("робоча книга пошкоджена або клітинку записано не як текст");
        faulty = QStringLiteral("робоча книга пошкоджена або записана іншою програмою з помилкою");
        break;
    }
    // A NUL gets words of its own: it points to data that is not text at all, while any other
    // control character is told as the mistake of the program that wrote the file. The kind's two
    // phrases above are prepared for these two cases.
    if (bad->unicode() == 0)
        return QStringLiteral("значення «%1» містить символ NUL (код 0): у тексті такого символу не буває, %2.")
            .arg(ShownValue(value), notText);
    return QStringLiteral("значення «%1» містить керуючий символ з кодом %2, якого текст поля не може містити: %3.")
        .arg(ShownValue(value))
        .arg(int(bad->unicode()))
        .arg(faulty);
}
} // namespace

bool TImportForm::Private::askOem(const QByteArray& sample, bool notAnsi, bool chosenReads,
                                  const std::function<bool()>& oemSendsBack)
{
    // The cheap tests stand first and the judgement of the whole file last, as it goes through
    // every piece with both DOS pages in mind. A byte 0x98 anywhere in the file is enough to go
    // on, even when the sample looks like ordinary CP1251.
    if (coding->currentIndex() == 1 || chosenReads || (!notAnsi && !LooksLikeOem(AnsiSample(sample)))) return false;
    // "Так" would end in advice to choose what the user has: the file is read in his decoding,
    // which names a byte it cannot read, as after "Ні".
    if (oemSendsBack()) return false;
    if (core::messageDlg(kOemQuestion, core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes) return false;
    // The answer is passed on through the decoding box itself. Both readers therefore ask for the
    // current index after this call and not before it; an index read earlier would decode the file
    // the old way in spite of the user's "yes".
    coding->setCurrentIndex(1);
    return true;
}

void TImportForm::Private::defineStringTable(data::MemDataSet& into, int columns)
{
    // Fields are named Field0, Field1 and so on, which is how the readers address them when they
    // store values. The label starts out equal to the name and is replaced by the text of the
    // first row once the rows are in.
    into.close();
    QList<data::FieldDef> defs;
    for (int i = 0; i < columns; ++i) {
        data::FieldDef f;
        f.name = QStringLiteral("Field%1").arg(i);
        f.kind = data::FieldKind::Memo;   // a value is kept whole; its column's size is checked when written
        f.label = f.name;
        defs << f;
    }
    into.setFieldDefs(defs);
    into.createDataSet();
}

namespace {
// A CR followed by LF is one line end, while CR or LF alone is one each: "a\r\nb\n" gives a and b,
// "a\r\rb" gives a, an empty line and b. An end after the last line adds no empty line. Only a
// file of no bytes gives an empty list, which loadText reports as an empty file.
QList<QByteArray> SplitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    int start = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            lines << bytes.mid(start, i - start);
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < bytes.size()) lines << bytes.mid(start);
    return lines;
}

// "x""y"z → x"yz: the quoted part unquoted, then whatever follows the closing quote.
QString Unquote(const QString& value)
{
    // Starts at the second character: the caller has already seen the opening quote. A quote that
    // is not doubled closes the quoted part and the remainder is added untouched. If no closing
    // quote comes, everything after the opening one is returned, so "abc with a lone quote in
    // front gives abc.
    QString out;
    int i = 1;
    for (; i < value.size(); ++i) {
        if (value[i] == u'"') {
            if (i + 1 < value.size() && value[i + 1] == u'"') {
                out += u'"';
                ++i;
            } else return out + value.mid(i + 1);
        } else out += value[i];
    }
    return out;
}
} // namespace

// Works in three passes: settle the decoding from the raw lines, turn all lines into values, then
// fill the table. The table is touched in the last pass alone, so any refusal for a byte, a
// control character or a mixed page leaves it empty of partial data.
void TImportForm::Private::loadText(const QString& path, data::MemDataSet& into)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw VedError(file.errorString());
    const QByteArray bytes = file.readAll();
    // "Unicode text" of a spreadsheet holds two bytes a character: read byte by byte, its NULs
    // would say a damaged file, which it is not.
    if (const platform::Utf16Shape utf16 = platform::Utf16ShapeOf(bytes); utf16 != platform::Utf16Shape::None)
        throw VedError(QStringLiteral("файл записано в кодуванні %1 (так зберігають «Текст Юнікод» таблиці та інші "
                                      "програми): у ньому кожен символ займає два байти, і жодне декодування вікна його "
                                      "не читає. Збережіть файл як текст у кодуванні UTF-8, виберіть декодування "
                                      "«UTF-8  to win» і відкрийте файл знову.")
                           .arg(utf16 == platform::Utf16Shape::LittleEndian ? QStringLiteral("UTF-16LE")
                                                                            : QStringLiteral("UTF-16BE")));
    const QList<QByteArray> lines = SplitLines(bytes);
    if (lines.isEmpty()) throw EmptyFileError();
    // The national bank's letters are of its tables alone. Judged once, for the question and
    // for the reading.
    std::optional<platform::ForeignText> judged;
    // A file of one line is asked about only when it holds the byte 0x98; from two lines on the
    // first two serve as the sample. The judgement is made inside the callback, that is only when
    // the question comes near being asked, and DosPageOfFile then uses it again rather than
    // judging the lines twice.
    if (lines.size() > 1 || bytes.contains(kNotAnsiByte))
        askOem(lines.size() > 1 ? lines[0] + lines[1] : lines[0], bytes.contains(kNotAnsiByte),
               coding->currentIndex() == 4 && platform::Utf8ShapeOf(bytes) != platform::Utf8Shape::Other, [&] {
                   judged = JudgedAsDos(lines, {}, false);
                   return OemSendsBack(*judged, lines.size(), coding->currentIndex());
               });
    // Read here and not earlier, because the question just above may have moved the box to the DOS
    // decoding.
    const int mode = coding->currentIndex();
    const platform::CodePage dosPage =
        mode == 1 ? DosPageOfFile(lines, {}, false, false, [](int i) { return QStringLiteral("з рядка %1").arg(i + 1); },
                                  judged ? &*judged : nullptr, [](int i) { return QStringLiteral("рядок %1").arg(i + 1); })
                  : platform::CodePage::Oem;
    const int columns = int(lines[0].count('\t')) + 1;
    // Read whole before the table is filled: a file refused halfway leaves no part of itself.
    QList<QStringList> rows;
    rows.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringList values;
        QByteArray rest = lines[i];
        for (int c = 0; c < columns; ++c) {
            QByteArray raw;
            const int tab = c + 1 < columns ? int(rest.indexOf('\t')) : -1;
            if (tab >= 0) {
                raw = rest.left(tab);
                rest = rest.mid(tab + 1);
            } else {
                raw = rest;
                rest.clear();
            }
            QString value;
            try {
                // Decoding is done value by value after the bytes were cut at the tabs, which lets
                // a failure be told with its line.
                value = decode(raw, mode, dosPage);
            } catch (const VedError& e) {
                throw VedError(AtPlace(QStringLiteral("рядок %1").arg(i + 1), e.text()));
            }
            // Tabs beyond the first line's columns stay in the last value; a line end cannot
            // be inside one. Anything else of the kind is refused whatever the decoding.
            if (const QString refusal = ControlCharRefusal(value, u"\t", FileKind::Text); !refusal.isEmpty())
                throw VedError(AtPlace(QStringLiteral("рядок %1, стовпчик %2").arg(i + 1).arg(c + 1), refusal));
            // Quotes are taken off after the split, so a tab inside quotes still divides two
            // columns. The test for control characters runs on the value as read, before the
            // quotes go, so the message shows what the file holds.
            if (value.startsWith(u'"')) value = Unquote(value);
            values << value;
        }
        rows << values;
    }
    into.disableControls();
    defineStringTable(into, columns);
    ProgressStart(int(rows.size()) + 1);
    for (const QStringList& values : std::as_const(rows)) {
        into.append();
        for (int c = 0; c < columns; ++c) into.setValue(QStringLiteral("Field%1").arg(c), values.at(c));
        into.post();
        ProgressStep();
    }
    // The first line gives the captions and still stays in the table as row 1. Whether it is
    // written as data is decided later by skipsFirstRow. There is a first row for certain here, as
    // an empty file was refused at the start.
    for (int c = 0; c < columns; ++c) into.fieldDef(QStringLiteral("Field%1").arg(c)).label = rows.first().at(c);
    into.first();
    into.enableControls();
    ProgressStop();
}

// Three sources of truth meet here. A header that names a page is believed; a table without one is
// read by the window's decoding; DOS text in either case has its exact page judged by its words.
// Only character and memo cells take part in that judgement.
void TImportForm::Private::loadDbf(const QString& path, data::MemDataSet& into)
{
    // A table whose header names its code page is read in it. One that names none (DOS
    // programs leave the byte 0) is read as DOS text, which keeps every byte as a character, so
    // that its bytes come back whole for the decoding the window chooses.
    const platform::dbf::DbfTable dbf = platform::dbf::ReadDbf(path, platform::CodePage::Oem);
    // Turns a cell back into the bytes it came from, or, for typed cells, into text as the window
    // shows it and ConvertAs reads it: 12.5 becomes "12,5", a date dd.MM.yyyy, a logical value T
    // or F. Text must be encoded with the same page the table was read in, or the original bytes
    // would not come back.
    auto raw = [&](const QVariant& v) -> QByteArray {
        if (v.isNull()) return {};
        if (v.typeId() == QMetaType::QString) return platform::EncodeText(v.toString(), dbf.page);
        if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
        if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15).replace(u'.', u',').toLatin1();
        if (v.typeId() == QMetaType::Bool) return v.toBool() ? "T" : "F";
        return v.toString().toLatin1();
    };
    const auto isText = [&](int column) { return dbf.fields.at(column).type == 'C' || dbf.fields.at(column).type == 'M'; };
    const auto placeOf = [&](int record, int column) {
        return QStringLiteral("запис %1, стовпчик %2").arg(record + 1).arg(dbf.fields.at(column).name);
    };
    // The text cells, as DOS text is judged by them: by column, each named by its place.
    QList<QByteArray> cells;
    // The cell texts, their columns, their places and their records run in parallel: item i of
    // each belongs to the same cell. The judgement speaks of cells by that number, and the place
    // list turns it back into a record and a column for messages, so all four must be added to
    // together.
    QList<int> columns;
    QList<std::pair<int, int>> places;
    QList<int> records;   // the record of each cell: the pages are counted by records
    for (int rec = 0; rec < dbf.records.size(); ++rec)
        for (int c = 0; c < dbf.fields.size() && c < dbf.records.at(rec).size(); ++c)
            if (isText(c) && !dbf.records.at(rec).at(c).isNull()) {
                cells << raw(dbf.records.at(rec).at(c));
                columns << c;
                places << std::pair{rec, c};
                records << rec;
            }
    // Judged once, for the question and for the reading.
    std::optional<platform::ForeignText> judged;
    if (!dbf.pageMarked && !dbf.records.isEmpty()) {
        QByteArray sample;
        const auto& first = dbf.records.first();
        // A table of a single record serves as its own second one, so the sample needs no special
        // case. It is no more than a first glance: the search for byte 0x98 just below goes
        // through all records.
        const auto& second = dbf.records.size() > 1 ? dbf.records[1] : first;
        for (const QVariant& v : first) sample += raw(v);
        for (const QVariant& v : second) sample += raw(v);
        const auto anyText = [&](const std::function<bool(const QByteArray&)>& holds) {
            return std::any_of(dbf.records.cbegin(), dbf.records.cend(), [&](const QVariantList& record) {
                return std::any_of(record.cbegin(), record.cend(),
                                   [&](const QVariant& v) { return v.typeId() == QMetaType::QString && holds(raw(v)); });
            });
        };
        const bool notAnsi = anyText([](const QByteArray& b) { return b.contains(kNotAnsiByte); });
        // UTF-8 counts as reading the table only when it is the decoding chosen and no text cell
        // has bytes of another shape. The question about DOS text is then not asked.
        const bool utf8Reads = coding->currentIndex() == 4 && !anyText([](const QByteArray& b) {
            return platform::Utf8ShapeOf(b) == platform::Utf8Shape::Other;
        });
        askOem(sample, notAnsi, utf8Reads, [&] {
            judged = JudgedAsDos(cells, columns, ukrRepl->isChecked(), records);
            return OemSendsBack(*judged, cells.size(), coding->currentIndex());
        });
    }
    const int mode = coding->currentIndex();
    // DOS text: a table marked so, or one without a page read through "OEM to WIN". Its page is
    // judged by its words, the national bank's letters ticked or not.
    const bool dosText = dbf.pageMarked ? platform::IsDosPage(dbf.page) : mode == 1;
    // The value used when the text is not DOS text. It is then passed to decode() as a formality,
    // as the modes left do not look at it.
    platform::CodePage dosPage = platform::CodePage::Oem;
    if (dosText)
        dosPage = DosPageOfFile(cells, columns, ukrRepl->isChecked(), dbf.pageMarked,
                                [&](int i) { return placeOf(places.at(i).first, places.at(i).second); },
                                judged ? &*judged : nullptr, {}, records);
    // Read whole before the table is replaced, as a text file is.
    QList<QStringList> rows;
    rows.reserve(dbf.records.size());
    for (int rec = 0; rec < dbf.records.size(); ++rec) {
        const QVariantList& record = dbf.records.at(rec);
        QStringList values;
        for (int c = 0; c < dbf.fields.size(); ++c) {
            // A record shorter than the list of fields yields an empty value here rather than an
            // index out of range, and it ends up as an empty text in the table.
            const QVariant cell = record.value(c);
            const bool text = cell.typeId() == QMetaType::QString;
            // Four ways lead to the value. Text already read in the right page is taken as it is.
            // DOS text read in the other DOS page is turned back into bytes and read again. Text
            // of an unmarked table goes back to bytes and through the chosen decoding, KOI8-R for
            // example. Numbers, dates and logical values go through their text form.
            QString value;
            try {
                // The table was read in its page: its text stands as it is where that is the page
                // the window reads it in.
                if (text && (dosText ? dosPage == dbf.page : dbf.pageMarked)) value = cell.toString();
                else if (text && dosText) value = platform::DecodeText(raw(cell), dosPage);
                else value = decode(raw(cell), mode, dosPage);
                // CP866's "∙" is CP1251's "·", as Windows' OEM-to-ANSI conversion gives it.
                if (text && dosText && dosPage == platform::CodePage::Oem)
                    value = platform::DosSignsAsWindows(value);
            } catch (const VedError& e) {
                throw VedError(AtPlace(placeOf(rec, c), e.text()));
            }
            // No control character reaches a column: a memo keeps its lines and tabs, a
            // character field nothing of the kind.
            if (const QString refusal =
                    ControlCharRefusal(value, dbf.fields.at(c).type == 'M' ? u"\t\r\n" : u"", FileKind::Table);
                !refusal.isEmpty())
                throw VedError(AtPlace(placeOf(rec, c), refusal));
            values << value;
        }
        rows << values;
    }
    into.disableControls();
    into.close();
    QList<data::FieldDef> defs;
    // The field names of the table serve as both names and captions, and no record is used up for
    // them. Every column becomes a memo, whatever its dBASE type: by now all values are texts, and
    // they are measured against the database columns only when written.
    for (const auto& f : dbf.fields) {
        data::FieldDef def;
        def.name = f.name;
        def.kind = data::FieldKind::Memo;
        def.label = f.name;
        defs << def;
    }
    into.setFieldDefs(defs);
    into.createDataSet();
    ProgressStart(int(rows.size()) + 1);
    for (const QStringList& values : std::as_const(rows)) {
        into.append();
        for (int c = 0; c < dbf.fields.size(); ++c) into.setValue(dbf.fields.at(c).name, values.at(c));
        into.post();
        ProgressStep();
    }
    into.first();
    into.enableControls();
    ProgressStop();
}

namespace {
// A cell as the workbook reader hands it over: its kind and its number or text.
struct XlsCell {
    // Tells which of the other members counts: the integer for whole numbers, the double for
    // fractions, the text for all other kinds that hold something. The default is the empty cell,
    // for which none of them is read.
    unsigned char type = FREEXL_CELL_NULL;
    qint64 integer = 0;
    double number = 0;
    QByteArray text;
};

QString CellText(const XlsCell& cell)
{
    const QString text = QString::fromUtf8(cell.text);
    switch (cell.type) {
    case FREEXL_CELL_INT: return QString::number(cell.integer);
    case FREEXL_CELL_DOUBLE: return QString::number(cell.number, 'g', 15).replace(u'.', u',');
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME: return text;
    case FREEXL_CELL_DATE: {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : text;
    }
    case FREEXL_CELL_DATETIME: {
        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")) : text;
    }
    default: return QString();
    }
}

// Copies the value's bytes as they lie in memory. That is enough for a format only the two halves
// of one forked program speak, with equal sizes and byte order on both sides; the reading half
// must take the same types in the same order.
void Put(std::string& out, const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }

// Runs in the reader's own process: a damaged workbook that upsets the library ends that
// process, never the program. Writes the status, the sheet's size and its cells.
[[noreturn]] void ReadXlsChild(const char* path, int fd)
{
    // The answer is collected whole before a byte of it is sent, so a process that dies in the
    // library sends nothing, which the parent takes as failure. It starts with a status: 0 good, 1
    // the file did not open, 2 no usable sheet, 3 a cell failed. Leaving through _exit keeps this
    // copy of the program from running the parent's destructors and exit handlers.
    std::string out;
    const void* handle = nullptr;
    unsigned int rows = 0;
    unsigned short cols = 0;
    unsigned char status = 0;
    if (freexl_open(path, &handle) != FREEXL_OK) status = 1;
    else if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
             || freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
        status = 2;
    Put(out, &status, 1);
    if (status == 0) {
        Put(out, &rows, sizeof rows);
        Put(out, &cols, sizeof cols);
        for (unsigned int r = 0; r < rows && status == 0; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) {
                    // The break leaves the inner loop, and the changed status ends the outer one
                    // through its condition. The size already written and the cells before this
                    // one remain in the answer, but the parent rejects it on the first byte.
                    status = 3;
                    break;
                }
                const unsigned char type = cell.type;
                Put(out, &type, 1);
                if (type == FREEXL_CELL_INT) {
                    const qint64 v = cell.value.int_value;
                    Put(out, &v, sizeof v);
                } else if (type == FREEXL_CELL_DOUBLE) Put(out, &cell.value.double_value, sizeof(double));
                else if (type != FREEXL_CELL_NULL) {
                    const char* t = cell.value.text_value ? cell.value.text_value : "";
                    // The length is measured up to the first NUL, so a cell text with a NUL inside
                    // arrives cut. loadXls restores such a text from the one read directly out of
                    // the workbook's structure.
                    const quint32 n = quint32(strlen(t));
                    Put(out, &n, sizeof n);
                    Put(out, t, n);
                }
            }
        // The status byte was put in first, before the cells were known, so a failure on the way
        // is entered by overwriting it in place.
        if (status == 3) out[0] = 3;
    }
    if (handle) freexl_close(handle);
    size_t done = 0;
    // A pipe takes a large answer in portions, and each write may accept less than was offered, so
    // the rest is sent from where the last one stopped. On an error the loop gives up; the parent
    // then finds the data too short and refuses the workbook.
    while (done < out.size()) {
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::_exit(0);
}

// The first worksheet's used range, read in a process of its own. texts: the first sheet's
// text cells, whole (XlsStructureDamage).
QList<QList<XlsCell>> ReadXlsSheet(const QString& path, QHash<quint32, QString>& texts)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw VedError(QStringLiteral("не вдалося відкрити файл: ") + file.errorString());
        // The structure is checked on the raw bytes before the library sees the file, and the same
        // pass collects the sheet's full texts for loadXls. A damage found here is told in its own
        // words, while a library that fails later yields the general refusal.
        const QString damage = XlsStructureDamage(file.readAll(), &texts);
        if (!damage.isEmpty()) throw VedError(damage);
    }
    // The name is encoded here, ahead of the fork, so the child merely uses a finished byte
    // string.
    const QByteArray local = QFile::encodeName(path);
    int fds[2];
    if (::pipe(fds) != 0) throw VedError(QStringLiteral("не вдалося запустити читання робочої книги"));
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw VedError(QStringLiteral("не вдалося запустити читання робочої книги"));
    }
    if (pid == 0) {
        // A fault of the library ends this process as such, never through the handlers it inherited.
        for (const int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::signal(sig, SIG_DFL);
        ::close(fds[0]);
        // Does not return: the child ends inside. Everything below this branch is the parent's
        // work alone.
        ReadXlsChild(local.constData(), fds[1]);
    }
    ::close(fds[1]);
    // By this point the parent has closed its copy of the writing end. That is what lets read()
    // report the end of the data once the child is done; with a copy left open here, the loop
    // would wait for more until the time limit ran out.
    QByteArray data;
    char buffer[65536];
    bool timedOut = false;
    for (;;) {
        // The two minutes limit the silence between portions and not the whole transfer. As the
        // child sends nothing until it has read the sheet, the first wait is in effect the time it
        // has for reading.
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 120000);   // a reader that hangs is given up
        if (ready == 0) {
            timedOut = true;
            break;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buffer, n);
    }
    ::close(fds[0]);
    // A child given up on has to be killed before waitpid, which would otherwise wait for it as
    // long as it hangs. waitpid is needed in every case, to collect the ended process and to learn
    // whether it ended by itself or by a signal.
    if (timedOut) ::kill(pid, SIGKILL);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
    const QString broken = QStringLiteral("це не робоча книга Excel (.xls), яку програма може прочитати");
    // A time limit passed, an end by a signal and an empty answer are all told alike, as a file
    // that is no readable workbook. Past this test there is at least one byte, so looking at the
    // status is within bounds.
    if (timedOut || !WIFEXITED(wstatus) || data.isEmpty()) throw VedError(broken);
    if (data[0] != 0) throw VedError(data[0] == 3 ? QStringLiteral("робоча книга пошкоджена") : broken);
    int at = 1;
    // Takes the next value in the order ReadXlsChild wrote it and moves on. The check comes before
    // the copy, so an answer cut short ends in a refusal and not in a read past its end.
    auto take = [&](void* into, int size) {
        if (at + size > data.size()) throw VedError(broken);
        memcpy(into, data.constData() + at, size_t(size));
        at += size;
    };
    unsigned int rows = 0;
    unsigned short cols = 0;
    take(&rows, sizeof rows);
    take(&cols, sizeof cols);
    QList<QList<XlsCell>> sheet;
    for (unsigned int r = 0; r < rows; ++r) {
        QList<XlsCell> row;
        for (unsigned short c = 0; c < cols; ++c) {
            XlsCell cell;
            take(&cell.type, 1);
            if (cell.type == FREEXL_CELL_INT) take(&cell.integer, sizeof cell.integer);
            else if (cell.type == FREEXL_CELL_DOUBLE) take(&cell.number, sizeof cell.number);
            else if (cell.type != FREEXL_CELL_NULL) {
                quint32 n = 0;
                take(&n, sizeof n);
                // The length comes from the answer itself and is held against what is left of it.
                // The position cannot be past the end, because take() has just checked it, so the
                // difference is not negative and the cast keeps its value.
                if (n > quint32(data.size() - at)) throw VedError(broken);
                cell.text = data.mid(at, int(n));
                at += int(n);
            }
            row << cell;
        }
        sheet << row;
    }
    return sheet;
}
} // namespace

namespace {
// A column as the workbook shows it: A … Z, AA …
QString ColumnLetters(int column)
{
    // Counts in letters without a zero, which is why one is subtracted at each step. Column 25
    // gives Z. Column 27 starts at 28: 27 % 26 = 1 gives B, then 27 / 26 = 1 gives A in front, so
    // AB.
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}
} // namespace

void TImportForm::Private::loadXls(const QString& path, data::MemDataSet& into)
{
    // Read whole before the table is filled, as a text file is.
    QHash<quint32, QString> whole;
    const QList<QList<XlsCell>> sheet = ReadXlsSheet(path, whole);
    // Every row of the sheet was built with the same number of cells, so the first row speaks for
    // all and the values can later be taken by index. A sheet without rows gives no columns.
    const int cols = sheet.isEmpty() ? 0 : int(sheet.first().size());
    QList<QStringList> values;
    for (int r = 0; r < sheet.size(); ++r) {
        QStringList texts;
        for (int c = 0; c < sheet.at(r).size(); ++c) {
            const XlsCell& cell = sheet.at(r).at(c);
            QString text = CellText(cell);
            // The library's text ends at a NUL of the cell: the cell's own text, read whole, is
            // judged and kept where the library's is its beginning.
            if (cell.type == FREEXL_CELL_TEXT || cell.type == FREEXL_CELL_SST_TEXT) {
                const auto found = whole.constFind(XlsCellKey(quint32(r), quint32(c)));
                // The full text replaces the library's only when the latter is its beginning and a
                // NUL follows at once. For a cell "ab", NUL, "cd" the library gives "ab", the full
                // text has the NUL at position 2, and so it is taken, which lets the control
                // character test below refuse the cell instead of passing a shortened value.
                if (found != whole.constEnd() && found->size() > text.size() && found->startsWith(text)
                    && found->at(text.size()) == QChar(0))
                    text = *found;
            }
            // A cell holds line breaks (Alt+Enter) and tabs as text does; nothing else of the kind.
            if (const QString refusal = ControlCharRefusal(text, u"\t\r\n", FileKind::Workbook); !refusal.isEmpty())
                throw VedError(
                    AtPlace(QStringLiteral("рядок %1, стовпчик %2").arg(r + 1).arg(ColumnLetters(c)), refusal));
            texts << text;
        }
        values << texts;
    }
    into.disableControls();
    defineStringTable(into, cols);
    ProgressStart(int(values.size()));
    for (const QStringList& row : values) {
        into.append();
        for (int c = 0; c < cols; ++c) into.setValue(QStringLiteral("Field%1").arg(c), row[c]);
        into.post();
        ProgressStep();
    }
    // As with a text file, the first row gives the captions and remains a row of the table, to be
    // left out or written by the user's choice on the last page.
    if (!values.isEmpty())
        for (int c = 0; c < cols; ++c) into.fieldDef(QStringLiteral("Field%1").arg(c)).label = values[0][c];
    into.first();
    into.enableControls();
    ProgressStop();
}

void TImportForm::Private::showTable()
{
    // The panel keeps a pointer to the current rows, so it belongs to one held file. hold() and
    // forget() delete it before they replace the rows; here the delete covers a call made while
    // one still exists.
    delete panel;
    panel = new TDocListGridForm(panelHost);
    panel->setObjectName(QStringLiteral("ImportTablePanel"));
    panelHost->layout()->addWidget(panel);
    // The columns under the captions of the file's first line (a .dbf file's are its field names).
    QStringList names, captions;
    for (const data::FieldDef& f : rows().fieldDefs()) {
        names << f.name;
        captions << (f.label.isEmpty() ? f.name : f.label);
    }
    panel->SetupListGrid(panelHost, names, captions, {}, nullptr, &rows(), nullptr, nullptr, QString(), QString(),
                         QString(), false, QStringLiteral("Дані файлу"), false, &settings);
    fillSourceColumns();
}

void TImportForm::Private::fillSourceColumns()
{
    // Captions chosen for the previous file are put aside by row number and laid on the new file's
    // columns at the same rows. Files of one layout can thus be opened one after another without
    // pairing them again. Rows the earlier file did not have start blank.
    const int fields = rows().fieldCount();
    QStringList kept;
    for (int r = 0; r < grid->rowCount(); ++r) kept << (grid->item(r, 1) ? grid->item(r, 1)->text() : QString());
    grid->setRowCount(fields);
    for (int r = 0; r < fields; ++r) {
        auto* item = new QTableWidgetItem(rows().fieldDefs()[r].label);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid->setItem(r, 0, item);
        grid->setItem(r, 1, new QTableWidgetItem(kept.value(r)));
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

db::Query& TImportForm::Private::metaOf(const QString& tableName)
{
    // A query that can return no row still describes its columns, and that description is all that
    // is wanted: types and sizes for conversion. It stays open because the field descriptions are
    // read from it later. The data module must exist, which ApplyImport has checked by then.
    auto& slot = meta[tableName];
    if (!slot) {
        slot = D1->NewQuery();
        slot->setSql(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(tableName));
        slot->open();
    }
    return *slot;
}

QString TImportForm::Private::keyColumn() const
{
    // For firms, goods and categories the default is the key column, which the importers read as
    // no match wanted. For banks it is B_MFO, so banks are matched by their code even when adding
    // all was chosen.
    const QString caption = keyBox->currentText();
    const QString target = this->target();
    QString fallback = target == QLatin1String("BANKS") ? QStringLiteral("B_MFO")
                     : target == QLatin1String("FIRM")  ? QStringLiteral("F_KEY_ID")
                     : target == QLatin1String("TOVAR") ? QStringLiteral("TV_KEY_ID")
                                                        : QStringLiteral("TC_KEY_ID");
    if (caption.isEmpty() || caption == kAddAll) return fallback;
    const QString prefix = target == QLatin1String("BANKS") ? QStringLiteral("B_")
                         : target == QLatin1String("FIRM")  ? QStringLiteral("F_")
                         : target == QLatin1String("TOVAR") ? QStringLiteral("TV_")
                                                            : QStringLiteral("TC_");
    for (const Pair& p : PairsOf(target))
        if (QString::fromUtf8(p.caption) == caption) {
            // The prefix test keeps out captions that belong to neighbouring tables. For a firms
            // file FB_ACCOUNT does not start with F_, and for goods TC_SNAME does not start with
            // TV_; choosing either falls back to the default key rather than naming a column the
            // record's table does not have.
            const QString column = QString::fromLatin1(p.column);
            // Only a column of the record itself can find it again.
            return column.startsWith(prefix) && column != QLatin1String("F_NOTES") ? column : fallback;
        }
    return fallback;
}

std::optional<QString> TImportForm::Private::fileText(const QString& caption) const
{
    // No result and an empty text are different answers. The first means that no column of the
    // file is paired with the caption, so updates leave the stored value alone; the second is a
    // blank cell, which is written. The row is the one the table currently stands on, moved by
    // RowWalk.
    const auto it = mapped.constFind(caption);
    if (it == mapped.constEnd()) return std::nullopt;
    return rows().value(rows().recNo(), it.value()).toString();
}

void TImportForm::Private::mapColumns()
{
    // The pairing holds still while a write runs; the last file column of a caption wins.
    mapped.clear();
    // Bounded by both the grid and the table, so each number stored here is a valid field of the
    // current file. Rows without a caption are passed over, and their columns take no part in the
    // write.
    for (int r = 0; r < grid->rowCount() && r < rows().fieldCount(); ++r)
        if (grid->item(r, 1) && !grid->item(r, 1)->text().isEmpty()) mapped[grid->item(r, 1)->text()] = r;
}

namespace {
QVariant ConvertAs(QPair<db::FieldType, int> info, const QString& caption, const QString& text, int row);
} // namespace

QPair<db::FieldType, int> TImportForm::Private::typeOf(const QString& tableName, const QString& column) const
{
    // Looked up by table and column together, as the same statement may need types from several
    // tables. The cast is there because metaOf opens a query on first use, while this lookup is
    // called from const methods.
    const QString id = tableName + u'.' + column;
    auto info = columnInfo.constFind(id);
    if (info == columnInfo.constEnd()) {
        const db::Field f = const_cast<Private*>(this)->metaOf(tableName).field(column);
        info = columnInfo.insert(id, {f.type(), f.size()});
    }
    return info.value();
}

QVariant TImportForm::Private::convert(const QString& tableName, const QString& column, const QString& caption,
                                       const QString& text, int row) const
{
    // Type and size come first, the column's own rule second, so the rule sees a value already
    // converted. A blank text skips the rule: it stands for no value and is stored as the empty
    // value of the type.
    QVariant value = ConvertAs(typeOf(tableName, column), caption, text, row);
    // The rule of the column's values holds as in its editor: an MFO of digits, a rate above zero.
    if (!text.trimmed().isEmpty())
        if (const QString breach = core::ValueRuleBreach(core::ValueRuleOf(column), value); !breach.isEmpty())
            throw RowValueError(row, caption, text, breach);
    return value;
}

namespace {
// A file's text as the value of a column of the given type and size; text that does not fit
// the column stops the write with the row, the caption and the value.
QVariant ConvertAs(QPair<db::FieldType, int> info, const QString& caption, const QString& text, int row)
{
    struct {
        db::FieldType t;
        int s;
        db::FieldType type() const { return t; }
        int size() const { return s; }
    } const f{info.first, info.second};
    auto fail = [&](const QString& why) { return RowValueError(row, caption, text, why); };
    // Numbers and dates are read from the trimmed text, and a text column keeps its blanks. Error
    // messages quote the value as the file has it.
    const QString t = text.trimmed();
    // The database keeps its text in CP1251: a sign of a DOS page it lacks ("∙") is named with
    // the row, and with what the file may hold instead.
    if (f.type() == db::FieldType::String || f.type() == db::FieldType::TextBlob) {
        if (const QString c = db::firstUnrepresentable(text); !c.isEmpty()) {
            // A character outside the basic plane arrives as two code units and is joined before
            // its code is printed. The code is padded to four hex digits: "∙" is told as U+2219.
            const char32_t u = c.size() == 2 ? QChar::surrogateToUcs4(c[0], c[1]) : c[0].unicode();
            const QString code = QStringLiteral("%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
            QStringList options = ImportStandInsFor(u);
            for (QString& option : options) option = QStringLiteral("«%1»").arg(option);
            // Builds the list of replacements as a phrase. Two options, "·" and "x", give «·» чи
            // «x»; with three, the first two are joined by a comma; with one, it stands alone.
            // Without any, the user is asked in general terms for a character CP1251 has.
            const QString instead = options.isEmpty() ? QStringLiteral("символом, який є в кодуванні CP1251,")
                                                      : QStringLiteral("на ") +
                                                            (options.size() > 1 ? options.mid(0, options.size() - 1)
                                                                                          .join(QStringLiteral(", ")) +
                                                                                      QStringLiteral(" чи ")
                                                                                : QString()) +
                                                            options.last();
            throw fail(QStringLiteral("база даних не може зберегти символ «%1» (U+%2). Замініть його у файлі %3 або "
                                      "вилучіть і відкрийте файл знову.")
                           .arg(c, code, instead));
        }
    }
    switch (f.type()) {
    case db::FieldType::String: {
        // The text is brought to the column's form before it is measured: a CR LF pair shrinks to
        // one character and tabs become blanks. A six-character value with one such pair therefore
        // fits a column of five. What is still too long is refused and not cut.
        QString s = text;
        if (s.contains(u'\r')) s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (s.contains(u'\t')) s.replace(u'\t', u' ');
        if (s.size() > f.size()) throw fail(QStringLiteral("текст довший за %1 символів поля").arg(f.size()));
        return s;
    }
    case db::FieldType::TextBlob: return text;
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt: {
        // A blank cell gives the empty value of its type: 0 here, 0.0 for fractions, a null for
        // dates, the empty text for strings. importGoods relies on exactly this when it asks for
        // the empty value of each unpaired column to write it into its insert.
        if (t.isEmpty()) return 0;
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        // The range is checked here so that a number too large for the column is refused with its
        // row and caption, rather than by the database in the middle of the file.
        if (!ok || (f.type() == db::FieldType::SmallInt && (v < -32768 || v > 32767))
            || (f.type() == db::FieldType::Integer && (v < INT_MIN || v > INT_MAX)))
            throw fail(QStringLiteral("це не ціле число"));
        return v;
    }
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric: {
        if (t.isEmpty()) return 0.0;
        bool ok = false;
        QString n = t;
        // Takes out blanks and no-break blanks used between thousands and accepts a comma for the
        // point: "1 234,50" becomes 1234.5. With a point between thousands, "1.234,50" becomes
        // "1.234.50" and is refused as no number.
        n.remove(u' ').remove(QChar(0x00A0)).replace(u',', u'.');
        const double v = n.toDouble(&ok);
        // The conversion accepts words such as inf and nan as numbers, so a finite result has to
        // be asked for separately.
        if (!ok || !std::isfinite(v)) throw fail(QStringLiteral("це не число"));
        return v;
    }
    case db::FieldType::Date:
    case db::FieldType::DateTime: {
        if (t.isEmpty()) return QVariant();
        // Only the first ten characters are read, so a date with a time after it, as CellText
        // writes for workbook cells, is accepted and its time is dropped.
        const QDate date = QDate::fromString(t.left(10), QStringLiteral("dd.MM.yyyy"));
        if (!date.isValid()) throw fail(QStringLiteral("це не дата"));
        return date;
    }
    default: return text;
    }
}

} // namespace

namespace {
std::map<QString, std::unique_ptr<db::Query>>& StatementCache();
// The write under way: its table and what its mode lets it do there. A statement the mode
// keeps from running (the update of a write that only adds) needs no right.
struct WriteScope {
    // Holds what the write in progress may do to its main table, read by RunsUnderTheMode. Other
    // tables touched by the same file, such as accounts or group links, are not covered by these
    // flags.
    QString target;
    bool inserts = true;
    bool updates = true;
};
// One scope for the whole program, set by ApplyImport right before the importer starts. It has to
// be set before the first statement is prepared, because that is the moment at which rights are
// checked.
WriteScope& CurrentWriteScope()
{
    static WriteScope scope;
    return scope;
}

} // namespace

void TImportForm::ApplyImport()
{
    // Nothing held or no connection module: the call simply does nothing. Past these two lines the
    // held file, its active table and the module can be relied on by everything called from here.
    if (!d->held || !d->rows().isActive()) return;
    if (!D1) return;
    d->meta.clear();
    d->columnInfo.clear();
    // Freezes the pairing for the write. It comes before the checks below because they already ask
    // whether a caption is paired.
    d->mapColumns();
    const QString t = d->held->target;
    // What the mode writes, the working user's groups must allow, before anything is written.
    for (const auto& [wanted, kind] : {std::pair{!d->updateOnly->isChecked(), ImportWrite::Insert},
                                       std::pair{!d->addOnly->isChecked(), ImportWrite::Update}}) {
        // A mode that only adds asks for no right to change, and one that only updates asks for
        // none to add. The first refusal ends the write before a transaction is begun.
        if (!wanted) continue;
        if (const QString refusal = ImportWriteRefusal(t, kind); !refusal.isEmpty()) {
            core::messageDlg(refusal + QStringLiteral(". Нічого не записано."), core::MsgKind::Error, core::mbOK);
            return;
        }
    }
    // The rows are matched to those the table holds, and a group or a goods category is
    // found by its name in its own table: whoever may not open a table reads nothing of it.
    if (const QString refusal = ImportReadRefusal(t); !refusal.isEmpty()) {
        core::messageDlg(refusal + QStringLiteral(". Нічого не записано."), core::MsgKind::Error, core::mbOK);
        return;
    }
    static const struct {
        const char* target;
        const char* column;
        const char* table;
    } kLookedUpByName[] = {{"FIRM", "G_SNAME", "GRP"},
                           {"FIRM", "TP_SNAME", "TYPES"},
                           {"TOVAR", "G_SNAME", "GRP"},
                           {"TOVAR", "TC_SNAME", "TOVAR_CAT"}};
    for (const auto& look : kLookedUpByName) {
        if (t != QLatin1String(look.target)) continue;
        const QString caption = CaptionOf(PairsOf(t), look.column);
        // Tables found by name are checked only when the file really feeds the caption in
        // question: a goods file without a category column needs no right to the list of
        // categories.
        if (!d->mapped.contains(caption)) continue;
        if (const QString refusal = ImportReadRefusal(QString::fromLatin1(look.table)); !refusal.isEmpty()) {
            core::messageDlg(refusal + QStringLiteral(", а поле «") + caption +
                                 QStringLiteral("» шукається в ній за назвою. Нічого не записано."),
                             core::MsgKind::Error, core::mbOK);
            return;
        }
    }
    // Rights are checked when a statement enters the cache and not when it is used again. A
    // statement left from an earlier write would therefore pass unchecked for another user or
    // mode, so the cache is emptied before the new scope is set, and once more when the write is
    // over.
    StatementCache().clear();
    CurrentWriteScope() = {t, !d->updateOnly->isChecked(), !d->addOnly->isChecked()};
    if (t == QLatin1String("BANKS")) d->importBanks();
    else if (t == QLatin1String("FIRM")) d->importFirms();
    else if (t == QLatin1String("TOVAR")) d->importGoods();
    else d->importCategories();
    StatementCache().clear();
}

namespace {
// The rows to write: every row of the table, the first left out when the user says so.
struct RowWalk {
    data::MemDataSet& table;
    bool skipFirst;
    int row = 0;   // 1-based position in the file
    // Keeps the table's position and the row number of messages together. With the first row left
    // out the walk starts on row 2, so a message names the row as it is counted in the file. An
    // empty table ends at once, as its end is tested before the skip.
    void start()
    {
        table.first();
        row = 1;
        if (skipFirst && !table.eof()) {
            table.next();
            row = 2;
        }
    }
    bool more() const { return !table.eof(); }
    void next()
    {
        table.next();
        ++row;
    }
};

// A file is written whole or not at all: a failure at any row takes back every row before it.
// The connection may be gone with the failure; the failure is what the user must see.
void RollBackFile()
{
    try {
        D1->RollbackWrite();
    } catch (const std::exception&) {
    }
}

// The failure told once: a file's value names its row and field itself; a failure of the
// database is given the row it stopped at (and the firm, where it has its name).
void ReportWriteError(const std::exception& e, int row, const QString& record = QString())
{
    QString text = QString::fromUtf8(e.what());
    // Row 0 means the walk had not started, so a failure to begin the transaction or to prepare
    // the first statements is told without a row. A ValueError already names its row and gets no
    // second one.
    if (!dynamic_cast<const ValueError*>(&e) && row > 0)
        text = QStringLiteral("рядок %1%2: ").arg(row).arg(record.isEmpty() ? QString() : u' ' + record) + text;
    // The text may come from this file or from the database, with or without an end mark, and
    // another sentence follows it. A full stop is added only where none of the usual marks stands.
    if (!text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?')) text += u'.';
    core::messageDlg(QStringLiteral("Помилка запису: ") + text + QStringLiteral("\r\nЖодного рядка файлу не записано."),
                     core::MsgKind::Error, core::mbOK);
}

// The statements of one write, each prepared once and run again for every row.
std::map<QString, std::unique_ptr<db::Query>>& StatementCache()
{
    static std::map<QString, std::unique_ptr<db::Query>> cache;
    return cache;
}

bool RunsUnderTheMode(const QString& sql)
{
    // Reads the verb and the table from the head of the statement, up to its first bracket.
    // "INSERT INTO FIRM (" has FIRM as its third word and follows the mode's flag when firms are
    // imported; "INSERT INTO FIRM_BANK (" is another table and counts as running, so its right is
    // always asked for.
    const WriteScope& scope = CurrentWriteScope();
    const QString head = sql.trimmed().left(sql.trimmed().indexOf(u'(') < 0 ? 200 : sql.trimmed().indexOf(u'(')).toUpper();
    const QStringList words = head.simplified().split(u' ');
    if (words.size() < 2) return true;
    if (words[0] == QLatin1String("INSERT") && words.value(2) == scope.target) return scope.inserts;
    if (words[0] == QLatin1String("UPDATE") && words[1] == scope.target) return scope.updates;
    return true;
}

db::Query& WriteStatement(const QString& sql)
{
    // Keyed by the full statement text, so rows that write the same columns in the same order
    // share one prepared query. The map does not move its entries when it grows, which lets
    // importers keep pointers to several statements while others are being added.
    auto& slot = StatementCache()[sql];
    if (!slot) {
        // Every table a file's rows reach, not only the one the window names.
        if (const QString refusal = RunsUnderTheMode(sql) ? ImportStatementRefusal(sql) : QString(); !refusal.isEmpty()) {
            // Asking for the slot has already created an empty entry. It is removed again before
            // the refusal is thrown, so the cache holds prepared statements and nothing else.
            StatementCache().erase(sql);
            throw VedError(refusal);
        }
        slot = D1->NewWriteQuery();
        slot->setSql(sql);
    }
    // A statement taken from the cache may still have the cursor of its last use open. It is
    // closed here so that every caller gets one ready for new parameters; as a result, two uses of
    // the same text cannot be open side by side.
    slot->close();
    return *slot;
}

int NewKey(const char* generator)
{
    // The database advances a generator outside the transaction, so numbers taken for a file that
    // is later rolled back are not given out again and leave gaps in the keys. The generator's
    // name becomes part of the statement text, which is why it must be one of the fixed names used
    // in this file.
    db::Query* q = &WriteStatement(QStringLiteral("SELECT GEN_ID(%1, 1) AS MAX_KEY_ID FROM RDB$DATABASE")
                                .arg(QString::fromLatin1(generator)));
    q->open();
    return q->field(0).asInteger();
}
} // namespace

// Both questions to the user come before the transaction begins, so it is not held open while a
// dialog waits. Each row is then looked up by the key column and either added, changed or passed
// over according to the mode.
void TImportForm::Private::importBanks()
{
    // The list is cleared only by who may delete banks; anyone else is told it stays.
    const QString mayNotDelete = ImportWriteRefusal(QStringLiteral("BANKS"), ImportWrite::Delete);
    if (!mayNotDelete.isEmpty())
        core::messageDlg(mayNotDelete + QStringLiteral(": база банків перед імпортом не очищається."),
                         core::MsgKind::Information, core::mbOK);
    const bool clear = mayNotDelete.isEmpty() &&
                       core::messageDlg(QStringLiteral("Очистити базу банків перед імпортом?"),
                                        core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes;
    const QString key = keyColumn();
    const bool mayInsert = !updateOnly->isChecked();
    const bool mayUpdate = !addOnly->isChecked();
    RowWalk walk{rows(), skipsFirstRow()};
    const QString user = userName();
    ProgressStart(rows().recordCount() + 1);
    try {
        D1->StartWrite();
        // Clearing belongs to the same transaction as the new rows: when a later row fails, the
        // old list comes back with the rollback.
        if (clear) WriteStatement(QStringLiteral("DELETE FROM BANKS")).exec();
        db::Query* search = &WriteStatement(QStringLiteral("SELECT * FROM BANKS WHERE %1=:FPARAM").arg(key));
        // The keys come from the table's own trigger; the editor's name from the import, as
        // the bank editor writes it.
        db::Query* insert = &WriteStatement(QStringLiteral(
            "INSERT INTO BANKS (B_MFO, B_NAME, B_USERNAME)  VALUES (:B_MFO, :B_NAME, :B_USERNAME)"));
        db::Query* update = &WriteStatement(
            QStringLiteral("UPDATE BANKS SET B_NAME=:B_NAME, B_MFO=:B_MFO, B_USERNAME=:B_USERNAME WHERE %1=:FPARAM")
                .arg(key));
        for (walk.start(); walk.more(); walk.next()) {
            ProgressStep();
            // An unpaired caption counts as a blank value here, unlike in the other importers.
            // Both columns are written in any case, and a row without one of them is passed over
            // just below.
            auto value = [&](const char* column, const char* caption) {
                return convert(QStringLiteral("BANKS"), QString::fromLatin1(column), QString::fromUtf8(caption),
                               fileText(QString::fromUtf8(caption)).value_or(QString()), walk.row)
                    .toString();
            };
            const QString mfo = value("B_MFO", "МФО");
            const QString name = value("B_NAME", "Назва банку");
            if (mfo.isEmpty() || name.isEmpty()) continue;
            // The lookup column can be nothing but the name or the MFO, since the caption table
            // for banks holds just these two and the default is the MFO.
            const QString keyValue = key == QLatin1String("B_NAME") ? name : mfo;
            search->close();
            search->setParam(QStringLiteral("FPARAM"), keyValue);
            search->open();
            db::Query* statement = nullptr;
            // A bank not found is added if the mode adds, a bank found is changed if it updates.
            // In the remaining cases no statement is chosen and the row is left out without a
            // message.
            if (search->isEmpty()) {
                if (mayInsert) statement = insert;
            } else if (mayUpdate) {
                statement = update;
                update->setParam(QStringLiteral("FPARAM"), keyValue);
            }
            search->close();
            if (!statement) continue;
            statement->setParam(QStringLiteral("B_MFO"), mfo);
            statement->setParam(QStringLiteral("B_NAME"), name);
            statement->setParam(QStringLiteral("B_USERNAME"), user);
            statement->exec();
        }
        D1->CommitWrite();
    } catch (const std::exception& e) {
        RollBackFile();
        ProgressStop();
        ReportWriteError(e, walk.row);
        return;
    }
    ProgressStop();
    core::messageDlg(QStringLiteral("Записано успішно !"), core::MsgKind::Information, core::mbOK);
}

// Finds or makes the group by name, then ties the record to it. The master table is part of both
// searches, so a group of firms and a group of goods may share a name. Firms pass 0 for period and
// own firm, while goods pass the current ones.
void TImportForm::Private::writeGroupLink(const QString& name, const QString& masterTable, int period, int myFirm,
                                          int masterKey)
{
    db::Query* search = &WriteStatement(QStringLiteral(
        "SELECT * FROM GRP WHERE (G_SNAME=:G_SNAME) AND (G_MASTER_TABLE=:G_MASTER_TABLE) AND ((G_PERIOD_ID=:G_PERIOD_ID) "
        "OR (G_MF_ID=:G_MF_ID))"));
    search->setParam(QStringLiteral("G_SNAME"), name);
    search->setParam(QStringLiteral("G_MASTER_TABLE"), masterTable);
    search->setParam(QStringLiteral("G_PERIOD_ID"), period);
    search->setParam(QStringLiteral("G_MF_ID"), myFirm);
    search->open();
    // A group counts as found when either its period or its own firm matches. The first match is
    // used, and a new group is made only when there is none.
    int group = search->isEmpty() ? 0 : search->field(QStringLiteral("G_KEY_ID")).asInteger();
    search->close();
    if (!group) {
        group = NewKey("GRP_KEY_GEN");
        db::Query* insert = &WriteStatement(QStringLiteral(
            "INSERT INTO GRP (G_KEY_ID, G_SNAME, G_MASTER_TABLE, G_MF_ID, G_PERIOD_ID, G_USERNAME)  VALUES (:G_KEY_ID, "
            ":G_SNAME, :G_MASTER_TABLE, :G_MF_ID, :G_PERIOD_ID, :G_USERNAME)"));
        insert->setParam(QStringLiteral("G_KEY_ID"), group);
        insert->setParam(QStringLiteral("G_SNAME"), name);
        insert->setParam(QStringLiteral("G_MASTER_TABLE"), masterTable);
        insert->setParam(QStringLiteral("G_MF_ID"), myFirm);
        insert->setParam(QStringLiteral("G_PERIOD_ID"), period);
        insert->setParam(QStringLiteral("G_USERNAME"), userName());
        insert->exec();
    }
    db::Query* link = &WriteStatement(QStringLiteral("SELECT * FROM TBL_GRP WHERE (TG_MASTER_ID=:TG_MASTER_ID) AND "
                                              "(TG_MASTER_TABLE=:TG_MASTER_TABLE) AND (TG_GRP_ID=:TG_GRP_ID)"));
    link->setParam(QStringLiteral("TG_MASTER_ID"), masterKey);
    link->setParam(QStringLiteral("TG_MASTER_TABLE"), masterTable);
    link->setParam(QStringLiteral("TG_GRP_ID"), group);
    link->open();
    const bool linked = !link->isEmpty();
    link->close();
    // The tie is looked for before it is added, so importing the same file again does not put a
    // record into its group twice.
    if (linked) return;
    db::Query* insert = &WriteStatement(QStringLiteral(
        "INSERT INTO TBL_GRP (TG_MASTER_TABLE, TG_MASTER_ID, TG_GRP_ID)  VALUES (:TG_MASTER_TABLE, :TG_MASTER_ID, "
        ":TG_GRP_ID)"));
    insert->setParam(QStringLiteral("TG_MASTER_TABLE"), masterTable);
    insert->setParam(QStringLiteral("TG_MASTER_ID"), masterKey);
    insert->setParam(QStringLiteral("TG_GRP_ID"), group);
    insert->exec();
}

namespace {
// One statement built from the columns a row writes: an insert gets every column of its
// list, an update only those the file carries.
struct Columns {
    // Names and values run in parallel, and the index gives the position of a name in both.
    // Setting a name a second time replaces its value, so a column cannot appear twice in a
    // statement. The order of setting becomes the order in the statement text.
    QStringList names;
    QVariantList values;
    QHash<QString, int> index;
    void set(const QString& name, const QVariant& value)
    {
        const auto it = index.constFind(name);
        if (it != index.constEnd()) values[it.value()] = value;
        else {
            index.insert(name, int(names.size()));
            names << name;
            values << value;
        }
    }
    QVariant get(const QString& name) const
    {
        const auto it = index.constFind(name);
        return it == index.constEnd() ? QVariant() : values[it.value()];
    }
    bool has(const QString& name) const { return index.contains(name); }
};

void ExecInsert(const QString& table, const Columns& c)
{
    // Each parameter is named after its column. Rows carrying the same columns in the same order
    // produce the same text and so run one prepared statement from the cache, while another set of
    // columns makes another statement.
    QStringList params;
    for (const QString& n : c.names) params << u':' + n;
    db::Query* q = &WriteStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, c.names.join(QStringLiteral(", ")),
                                                                                 params.join(QStringLiteral(", "))));
    for (int i = 0; i < c.names.size(); ++i) q->setParam(c.names[i], c.values[i]);
    q->exec();
}

void ExecUpdate(const QString& table, const Columns& c, const QString& where, const QStringList& whereNames,
                const QVariantList& whereValues)
{
    // With nothing to set there would be no valid statement, so the call does nothing. This
    // happens for a contact already on record when the file carries only the contact's name.
    if (c.names.isEmpty()) return;
    QStringList sets;
    for (const QString& n : c.names) sets << n + QStringLiteral("=:") + n;
    db::Query* q = &WriteStatement(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), where));
    for (int i = 0; i < c.names.size(); ++i) q->setParam(c.names[i], c.values[i]);
    // The parameters of the condition need names that no column has, because the set list already
    // uses the column names. Hence W_KEY and W_P in the callers: a category can be found by its
    // old TC_SNAME and have TC_SNAME set in the same statement.
    for (int i = 0; i < whereNames.size(); ++i) q->setParam(whereNames[i], whereValues[i]);
    q->exec();
}

QVariant FirstValue(const QString& sql, const QStringList& names, const QVariantList& values, const QString& column,
                    int* count = nullptr)
{
    db::Query* q = &WriteStatement(sql);
    for (int i = 0; i < names.size(); ++i) q->setParam(names[i], values[i]);
    q->open();
    // The value is read before the rows are counted, as counting moves the cursor away. No row and
    // a null in the column both come back as a null value.
    QVariant v = q->isEmpty() ? QVariant() : q->field(column).asVariant();
    if (count) {
        int n = 0;
        // Stops at two, which is all the caller needs to tell one match from several. The count is
        // therefore 0, 1 or 2, and 2 stands for two or more.
        for (q->first(); !q->eof() && n < 2; q->next()) ++n;
        *count = n;
    }
    q->close();
    return v;
}
} // namespace

// Checks the pairing as a whole before any row is read: contact details need a paired contact
// name, bank details need a paired account number, and an account needs a paired MFO. The first
// breach found is returned with the file column's caption and advice. Blank cells in single rows
// are a separate check in importFirms.
QString TImportForm::Private::unstoredFirmPairing() const
{
    const auto paired = [&](const char* column) { return mapped.contains(CaptionOf(FirmPairs(), column)); };
    const auto fileColumn = [&](const char* column) {
        const int r = mapped.value(CaptionOf(FirmPairs(), column));
        return grid->item(r, 0) ? grid->item(r, 0)->text() : QString::number(r + 1);
    };
    const auto refusal = [&](const char* column, const QString& why, const char* needed, const QString& advice) {
        return QStringLiteral("Файл не записано: стовпчик «%1» поєднано з «%2», а %3, і стовпчика, поєднаного з «%4», "
                              "немає: ці дані нікуди записати. %5 і запишіть файл знову.")
            .arg(fileColumn(column), CaptionOf(FirmPairs(), column), why, CaptionOf(FirmPairs(), needed), advice);
    };
    for (const char* c : kContactDetails)
        if (paired(c) && !paired("FC_CONTACT"))
            return refusal(c, QStringLiteral("посаду, телефон, факс, мобільний та EMAIL програма записує до контактної "
                                             "особи фірми, яка записується з іменем"),
                           "FC_CONTACT",
                           QStringLiteral("Поєднайте стовпчик з іменем контактної особи з «Фірма: Контакт» (телефон самої "
                                          "фірми — з «Фірма: Юр.телефон»)"));
    for (const char* c : kAccountDetails)
        if (paired(c) && !paired("FB_ACCOUNT"))
            return refusal(c, QStringLiteral("МФО, банк, валюту та примітки до банку програма записує до рахунку фірми, "
                                             "який записується з номером"),
                           "FB_ACCOUNT", QStringLiteral("Поєднайте стовпчик з номером рахунку з «Фірма: Рахунок»"));
    if (paired("FB_ACCOUNT") && !paired("FB_MFO"))
        return refusal("FB_ACCOUNT", QStringLiteral("рахунок фірми записується з МФО її банку"), "FB_MFO",
                       QStringLiteral("Поєднайте стовпчик з МФО банку з «Фірма: МФО»"));
    return {};
}

// For each row the order is: convert the values, settle the names, find the country, the type and
// the bank, find or write the firm, then its account, contact and group. The later steps need the
// firm's key, and everything happens in one transaction, so a refusal at the last step also takes
// back the firm.
void TImportForm::Private::importFirms()
{
    const QString key = keyColumn();
    const bool mayInsert = !updateOnly->isChecked();
    const bool mayUpdate = !addOnly->isChecked();
    const QString user = userName();
    if (const QString refusal = unstoredFirmPairing(); !refusal.isEmpty()) {
        core::messageDlg(refusal, core::MsgKind::Error, core::mbOK);
        return;
    }
    RowWalk walk{rows(), skipsFirstRow()};
    ProgressStart(rows().recordCount() + 1);
    // Declared outside the try block because the error report uses it, and cleared at each row's
    // start. A value that fails before the name is known is then told by its row alone, without
    // the name of the firm before it.
    QString rowName;
    try {
        D1->StartWrite();
        for (walk.start(); walk.more(); walk.next()) {
            ProgressStep();
            rowName.clear();
            // The values the file carries, converted against their tables' columns.
            std::map<QString, QVariant> carried;
            // Only paired captions enter the map. Presence in it later decides whether an update
            // touches a column, so an unpaired column must not be entered even with a blank value.
            for (const Pair& p : FirmPairs()) {
                const QString column = QString::fromLatin1(p.column);
                const auto text = fileText(QString::fromUtf8(p.caption));
                if (!text) continue;
                const QString tableName = column.startsWith(QLatin1String("FB_"))   ? QStringLiteral("FIRM_BANK")
                                        : column.startsWith(QLatin1String("FC_"))   ? QStringLiteral("FIRM_CONTACT")
                                        : column == QLatin1String("TP_SNAME")       ? QStringLiteral("TYPES")
                                        : column == QLatin1String("G_SNAME")        ? QStringLiteral("GRP")
                                                                                    : QStringLiteral("FIRM");
                if (column == QLatin1String("F_LNAME") || column == QLatin1String("F_SNAME")) {
                    carried[column] = *text;   // sizes checked below, after the short name is made
                    continue;
                }
                carried[column] = convert(tableName, column, QString::fromUtf8(p.caption), *text, walk.row);
            }
            auto str = [&](const char* c) {
                auto it = carried.find(QString::fromLatin1(c));
                return it == carried.end() ? QString() : it->second.toString();
            };
            // A short name of nothing but blanks is treated as none, so that one can be made from
            // the full name.
            QString sname = str("F_SNAME").trimmed().isEmpty() ? QString() : str("F_SNAME");
            QString lname = str("F_LNAME");
            rowName = sname;
            // A line with no name at all (a blank line of the file) is no counterparty.
            if (sname.trimmed().isEmpty() && lname.trimmed().isEmpty()) continue;
            const int snameSize = metaOf(QStringLiteral("FIRM")).field(QStringLiteral("F_SNAME")).size();
            // Each name stands in for the other when blank. A short name made here is cut to its
            // column's size, whereas one that the file itself brings too long is refused by the
            // conversion below. If the column held ten characters, a full name of thirty would
            // give its first ten.
            if (sname.isEmpty()) sname = lname.left(snameSize);   // cut on purpose
            if (lname.trimmed().isEmpty()) lname = sname;
            sname = convert(QStringLiteral("FIRM"), QStringLiteral("F_SNAME"), QStringLiteral("Фірма: Коротка назва"),
                            sname, walk.row)
                        .toString();
            lname = convert(QStringLiteral("FIRM"), QStringLiteral("F_LNAME"), QStringLiteral("Фірма: Повна назва"),
                            lname, walk.row)
                        .toString();
            rowName = sname;

            // Country: the text is a parameter, whatever it holds.
            int country = 0;
            const bool hasCountry = carried.count(QStringLiteral("F_ADDR_COUNTRY"));
            const QString countryText = str("F_ADDR_COUNTRY").trimmed();
            if (countryText.size() > 1) {
                // The text is compared only with the columns that can hold it.
                QStringList where, names;
                QVariantList values;
                db::Query& countries = metaOf(QStringLiteral("DIC_COUNTRY"));
                for (const char* col : {"DICC_COUNTRY_UKR", "DICC_COUNTRY_RUS", "DICC_COUNTRY_ENG", "DICC_ISONUM",
                                        "DICC_ISO2", "DICC_ISO3"}) {
                    // Codes and names are searched with one text, and columns too narrow for it
                    // are left out: "Україна", with its seven letters, is not compared with a
                    // two-letter code column. The parameter names are numbered by how many columns
                    // remain.
                    if (countries.field(QString::fromLatin1(col)).size() < countryText.size()) continue;
                    names << QStringLiteral("S%1").arg(names.size());
                    where << QString::fromLatin1(col) + QStringLiteral("=:") + names.last();
                    values << countryText;
                }
                int n = 0;
                const QVariant v =
                    where.isEmpty()
                        ? QVariant()
                        : FirstValue(QStringLiteral("select DICC_KEY_ID from DIC_COUNTRY where ") +
                                         where.join(QStringLiteral(" or ")),
                                     names, values, QStringLiteral("DICC_KEY_ID"), &n);
                // Only a single match is accepted. With no match or several, the country stays 0
                // rather than being guessed, and the text of the file is still stored in the
                // address.
                if (n == 1) country = v.toInt();
            }
            // Firm type of period 0, made when unknown.
            QVariant type;
            const QString typeName = str("TP_SNAME").trimmed();
            if (typeName.size() > 1) {
                type = FirstValue(QStringLiteral("SELECT TP_KEY_ID FROM TYPES WHERE TP_PERIOD_ID=0 AND "
                                                 "TP_CATEGORY='FirmType' AND TP_SNAME=:N"),
                                  {QStringLiteral("N")}, {typeName}, QStringLiteral("TP_KEY_ID"));
                // A type made for one firm is found by the next one that names it, as both go
                // through the same transaction. Names of a single character are not looked up or
                // made.
                if (type.isNull()) {
                    const int k = NewKey("TYPES_KEY_GEN");
                    Columns t;
                    t.set(QStringLiteral("TP_KEY_ID"), k);
                    t.set(QStringLiteral("TP_PERIOD_ID"), 0);
                    t.set(QStringLiteral("TP_CATEGORY"), QStringLiteral("FirmType"));
                    t.set(QStringLiteral("TP_SNAME"), typeName);
                    t.set(QStringLiteral("TP_PARENT_ID"), 0);
                    ExecInsert(QStringLiteral("TYPES"), t);
                    type = k;
                }
            }
            // The bank of an account given by MFO alone; not for whoever may not open the banks.
            QString bank = str("FB_BANK");
            const QString mfo = str("FB_MFO");
            const QString banksRefused = ImportReadRefusal(QStringLiteral("BANKS"));
            if (bank.isEmpty() && !mfo.isEmpty() && banksRefused.isEmpty())
                bank = FirstValue(QStringLiteral("SELECT B_NAME FROM BANKS WHERE B_MFO=:B_MFO"), {QStringLiteral("B_MFO")},
                                  {mfo}, QStringLiteral("B_NAME"))
                           .toString();

            // The firm: by its tax code first, then by the key column.
            int firm = 0;
            const QString code = str("F_B_CODE");
            if (!code.trimmed().isEmpty())
                firm = FirstValue(QStringLiteral("SELECT F_KEY_ID FROM FIRM WHERE F_B_CODE=:C AND F_B_CODE<>''"),
                                  {QStringLiteral("C")}, {code}, QStringLiteral("F_KEY_ID"))
                           .toInt();
            // The tax code is tried first whatever key the user chose, so a firm with a known code
            // is matched even when adding all is selected. The key column F_KEY_ID stands for no
            // key chosen and ends the search there.
            if (!firm && key != QLatin1String("F_KEY_ID")) {
                // The names are taken in their final form, after one may have been made from the
                // other, because that is the form in which they would have been stored by an
                // earlier import of the same file.
                QVariant keyValue = key == QLatin1String("F_SNAME") ? QVariant(sname)
                                  : key == QLatin1String("F_LNAME") ? QVariant(lname)
                                  : carried.count(key)              ? carried[key]
                                                                    : QVariant();
                if (!keyValue.isNull() && !keyValue.toString().isEmpty())
                    firm = FirstValue(QStringLiteral("SELECT F_KEY_ID FROM FIRM WHERE %1=:K").arg(key),
                                      {QStringLiteral("K")}, {keyValue}, QStringLiteral("F_KEY_ID"))
                               .toInt();
            }
            // The firm's text columns apart from its two names. An update sets those the file
            // carries and leaves the others as stored, and an insert goes through the whole list.
            // A new firm column in the caption table has to be added here as well, or it is
            // converted and not written.
            static const char* const firmColumns[] = {
                "F_B_CODE", "F_ADDR_STREET", "F_ADDR_CITY", "F_ADDR_ZIP", "F_ADDR_COUNTRY", "F_P1", "F_P2", "F_P3",
                "F_P4", "F_P5", "F_B_NALOGSYS", "F_B_USTAV", "F_B_ADDR", "F_B_TEL", "F_B_DIR", "F_B_BUCH", "F_B_NALOG",
                "F_B_SVID_NO", "F_ADDR_NAME", "F_ADDR_OBLAST", "F_ADDR_RAYON", "F_NOTES"};
            bool exists = firm != 0;
            if (firm) {
                if (mayUpdate) {
                    Columns c;
                    c.set(QStringLiteral("F_SNAME"), sname);
                    c.set(QStringLiteral("F_LNAME"), lname);
                    for (const char* col : firmColumns)
                        if (carried.count(QString::fromLatin1(col)))
                            c.set(QString::fromLatin1(col), carried[QString::fromLatin1(col)]);
                    // Written whenever the country column is paired, even if the text was not
                    // recognised: the key then becomes 0, so it does not go on pointing to a
                    // country other than the one in the text. Without the column the stored key is
                    // kept.
                    if (hasCountry) c.set(QStringLiteral("F_ADDR_COUNTRY_ID"), country);
                    if (!type.isNull()) c.set(QStringLiteral("F_TYPE"), type);
                    c.set(QStringLiteral("F_USERNAME"), user);
                    ExecUpdate(QStringLiteral("FIRM"), c, QStringLiteral("F_KEY_ID=:W_KEY"), {QStringLiteral("W_KEY")},
                               {firm});
                }
            } else if (mayInsert) {
                firm = NewKey("FIRM_KEY_GEN");
                Columns c;
                c.set(QStringLiteral("F_KEY_ID"), firm);
                c.set(QStringLiteral("F_IS_DELETED"), 0);
                c.set(QStringLiteral("F_SNAME"), sname);
                c.set(QStringLiteral("F_LNAME"), lname);
                for (const char* col : firmColumns) {
                    const QString n = QString::fromLatin1(col);
                    // A new firm gets an empty text in each listed column the file does not carry.
                    // Four of them, the addressee, region, district and notes, are left out of the
                    // statement instead and take whatever the table gives by default.
                    if (carried.count(n)) c.set(n, carried[n]);
                    else if (n != QLatin1String("F_ADDR_NAME") && n != QLatin1String("F_ADDR_OBLAST")
                             && n != QLatin1String("F_ADDR_RAYON") && n != QLatin1String("F_NOTES"))
                        c.set(n, QString());
                }
                c.set(QStringLiteral("F_ADDR_COUNTRY_ID"), country);
                c.set(QStringLiteral("F_TYPE"), type);
                c.set(QStringLiteral("F_USERNAME"), user);
                ExecInsert(QStringLiteral("FIRM"), c);
                exists = true;
            }
            // A firm neither found nor added ends the row here, with no account, contact or group.
            // A firm that was found goes on even when the mode only adds: its record is not
            // changed, but a new account or contact of the row is still added to it.
            if (!exists) continue;
            // Details without the account or the contact they belong to would be stored nowhere.
            const auto has = [&](const char* c) { return !str(c).trimmed().isEmpty(); };
            const auto refuseRow = [&](const char* c, const QString& why) {
                return RowValueError(walk.row, CaptionOf(FirmPairs(), c), str(c), why);
            };
            // These checks come after the firm has been written. That does no harm, because the
            // refusal they throw rolls back the whole file; it also means a row passed over above
            // is not refused for its details.
            if (has("FB_ACCOUNT")) {
                if (!has("FB_MFO"))
                    throw refuseRow("FB_ACCOUNT", QStringLiteral("рахунок фірми записується з МФО її банку, а поле "
                                                                 "«Фірма: МФО» цього рядка порожнє"));
                if (bank.trimmed().isEmpty() && !banksRefused.isEmpty())
                    throw refuseRow("FB_MFO", banksRefused + QStringLiteral(", тож назви банку за МФО не знайти, а "
                                                                            "поле «Фірма: Банк» цього рядка порожнє: "
                                                                            "рахунок фірми записується з назвою банку"));
                if (bank.trimmed().isEmpty())
                    throw refuseRow("FB_MFO", QStringLiteral("банку з таким МФО немає в довіднику банків, а поле «Фірма: "
                                                             "Банк» цього рядка порожнє: рахунок фірми записується з "
                                                             "назвою банку"));
            } else {
                for (const char* c : kAccountDetails)
                    if (has(c))
                        throw refuseRow(c, QStringLiteral("це дані рахунку фірми, а поле «Фірма: Рахунок» цього рядка "
                                                          "порожнє: без номера рахунку їх нікуди записати"));
            }
            if (!has("FC_CONTACT"))
                for (const char* c : kContactDetails)
                    if (has(c))
                        throw refuseRow(c, QStringLiteral("це дані контактної особи фірми, а поле «Фірма: Контакт» цього "
                                                          "рядка порожнє: контакт записується з іменем, без нього ці "
                                                          "дані нікуди записати"));
            // Bank account.
            const QString account = str("FB_ACCOUNT");
            if (has("FB_ACCOUNT")) {
                const QVariant fb = FirstValue(
                    QStringLiteral("SELECT FB_KEY_ID FROM FIRM_BANK WHERE (FB_F_ID=:FB_F_ID) AND (FB_ACCOUNT=:FB_ACCOUNT)"),
                    {QStringLiteral("FB_F_ID"), QStringLiteral("FB_ACCOUNT")}, {firm, account},
                    QStringLiteral("FB_KEY_ID"));
                if (fb.isNull() && mayInsert) {
                    Columns c;
                    c.set(QStringLiteral("FB_KEY_ID"), NewKey("FBANK_KEY_GEN"));
                    c.set(QStringLiteral("FB_F_ID"), firm);
                    c.set(QStringLiteral("FB_ACCOUNT"), account);
                    c.set(QStringLiteral("FB_CURRENCY"), str("FB_CURRENCY"));
                    c.set(QStringLiteral("FB_BANK"), bank);
                    c.set(QStringLiteral("FB_MFO"), mfo);
                    // An account without a note is labelled with the first 20 characters of the
                    // firm's short name. This is done for new accounts; an existing one keeps its
                    // note unless the file carries the column.
                    c.set(QStringLiteral("FB_SNAME"), str("FB_SNAME").isEmpty() ? sname.left(20) : str("FB_SNAME"));
                    ExecInsert(QStringLiteral("FIRM_BANK"), c);
                } else if (!fb.isNull() && mayUpdate) {
                    Columns c;
                    for (const char* col : {"FB_CURRENCY", "FB_MFO", "FB_SNAME"})
                        if (carried.count(QString::fromLatin1(col)))
                            c.set(QString::fromLatin1(col), carried[QString::fromLatin1(col)]);
                    // The bank's name is set in any case, as it may have been looked up by the MFO
                    // and not carried by the file. The checks above have made sure that it is not
                    // blank at this point.
                    c.set(QStringLiteral("FB_BANK"), bank);
                    ExecUpdate(QStringLiteral("FIRM_BANK"), c, QStringLiteral("FB_KEY_ID=:W_KEY"),
                               {QStringLiteral("W_KEY")}, {fb});
                }
            }
            // Contact.
            const QString contact = str("FC_CONTACT");
            if (has("FC_CONTACT")) {
                const QVariant fc = FirstValue(
                    QStringLiteral("SELECT FC_KEY_ID FROM FIRM_CONTACT WHERE (FC_F_ID=:FC_F_ID) AND (FC_CONTACT=:FC_CONTACT)"),
                    {QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT")}, {firm, contact},
                    QStringLiteral("FC_KEY_ID"));
                if (fc.isNull() && mayInsert) {
                    Columns c;
                    c.set(QStringLiteral("FC_KEY_ID"), NewKey("FCONTACT_KEY_GEN"));
                    c.set(QStringLiteral("FC_F_ID"), firm);
                    c.set(QStringLiteral("FC_CONTACT"), contact);
                    // A new contact gets all its details, with an empty text for those the file
                    // does not carry. For a contact already on record, just below, only the paired
                    // ones are changed.
                    for (const char* col : kContactDetails) c.set(QString::fromLatin1(col), str(col));
                    ExecInsert(QStringLiteral("FIRM_CONTACT"), c);
                } else if (!fc.isNull() && mayUpdate) {
                    Columns c;
                    for (const char* col : kContactDetails)
                        if (carried.count(QString::fromLatin1(col)))
                            c.set(QString::fromLatin1(col), carried[QString::fromLatin1(col)]);
                    ExecUpdate(QStringLiteral("FIRM_CONTACT"), c, QStringLiteral("FC_KEY_ID=:W_KEY"),
                               {QStringLiteral("W_KEY")}, {fc});
                }
            }
            const QString group = str("G_SNAME");
            // Groups of firms are kept under period 0 and own firm 0, unlike the groups of goods,
            // which belong to the current period and firm.
            if (!group.isEmpty()) writeGroupLink(group, QStringLiteral("FIRM"), 0, 0, firm);
        }
        D1->CommitWrite();
    } catch (const std::exception& e) {
        RollBackFile();
        ProgressStop();
        ReportWriteError(e, walk.row, rowName.isEmpty() ? QString() : QStringLiteral("(фірма «%1»)").arg(rowName));
        return;
    }
    ProgressStop();
    core::messageDlg(QStringLiteral("Записано успішно !"), core::MsgKind::Information, core::mbOK);
}

// Does the same work as the other importers, but settles everything that is alike for all rows
// beforehand: column types, statements and parameter positions. The loop then only converts and
// binds. The lists of names and the list of values are matched by position alone, so they must be
// built in the same order.
void TImportForm::Private::importGoods()
{
    const QString key = keyColumn();
    const bool mayInsert = !updateOnly->isChecked();
    const bool mayUpdate = !addOnly->isChecked();
    const QString user = userName();
    const int period = periodKey();
    const int myFirm = myFirmKey();
    RowWalk walk{rows(), skipsFirstRow()};
    ProgressStart(rows().recordCount() + 1);
    try {
        D1->StartWrite();
        // The own firm's currency for goods, used when the file has no currency column and also
        // when a row leaves that cell blank.
        const QString ownCurrency =
            FirstValue(QStringLiteral("SELECT M_TOVAR_CURRENCY FROM MY_FIRM WHERE M_KEY_ID=:M"), {QStringLiteral("M")},
                       {myFirm}, QStringLiteral("M_TOVAR_CURRENCY"))
                .toString();

        // Every row carries the same columns: their types, the statements and their
        // parameters are found once, and each row only converts and binds its values.
        struct Carried {
            // One paired column: where it goes, where it comes from, and the value of the row in
            // hand, which is replaced at each step of the walk. The caption is kept for error
            // messages.
            QString column;
            QString caption;
            QPair<db::FieldType, int> type;
            int fileColumn;
            QVariant value;
        };
        std::vector<Carried> carried;
        QStringList literalNames, literals;   // a new item's columns the file does not carry, with their empty values
        for (const Pair& p : GoodsPairs()) {
            const QString column = QString::fromLatin1(p.column);
            const QString caption = QString::fromUtf8(p.caption);
            const QString tableName = column == QLatin1String("TC_SNAME") ? QStringLiteral("TOVAR_CAT")
                                    : column == QLatin1String("G_SNAME")  ? QStringLiteral("GRP")
                                                                          : QStringLiteral("TOVAR");
            const auto it = mapped.constFind(caption);
            if (it != mapped.constEnd()) {
                carried.push_back({column, caption, typeOf(tableName, column), it.value(), {}});
                continue;
            }
            if (!column.startsWith(QLatin1String("TV_")) || column == QLatin1String("TV_CURRENCY")) continue;
            // Asks the conversion what a blank means for the column and writes that into the
            // insert as a constant: NULL for a date, '' for text, 0 for a number. The constants
            // are thus the same for all rows and need no parameters. The currency is left out, as
            // it has its own default.
            const QVariant empty = convert(tableName, column, caption, QString(), 0);
            literalNames << column;
            literals << (empty.isNull() ? QStringLiteral("NULL")
                         : empty.typeId() == QMetaType::QString ? QStringLiteral("''")
                                                                : QStringLiteral("0"));
        }
        const auto indexOf = [&](const char* column) {
            for (size_t i = 0; i < carried.size(); ++i)
                if (carried[i].column == QLatin1String(column)) return int(i);
            return -1;
        };
        const int snameAt = indexOf("TV_SNAME");
        const int currencyAt = indexOf("TV_CURRENCY");
        const int categoryAt = indexOf("TC_SNAME");
        const int groupAt = indexOf("G_SNAME");
        // Stays -1 when no key was chosen. No search is prepared then, and each row counts as a
        // new item.
        int keyAt = -1;
        if (key != QLatin1String("TV_KEY_ID"))
            for (size_t i = 0; i < carried.size(); ++i)
                if (carried[i].column == key) keyAt = int(i);

        // The values a row writes, by parameter name: the carried columns of the record,
        // then those the write adds.
        QStringList updateNames;
        // The order set here is the contract for the values of each row. With name, first price
        // and category paired it is TV_SNAME, TV_PRICE1, TV_CAT_ID, TV_USERNAME; an insert adds
        // the key, own firm and period, and the currency when the file has none. The loop appends
        // its values in just this order.
        for (const Carried& c : carried)
            if (c.column.startsWith(QLatin1String("TV_"))) updateNames << c.column;
        if (categoryAt >= 0) updateNames << QStringLiteral("TV_CAT_ID");
        updateNames << QStringLiteral("TV_USERNAME");
        const int currencyValueAt = int(updateNames.indexOf(QStringLiteral("TV_CURRENCY")));
        QStringList insertNames = updateNames;
        insertNames << QStringLiteral("TV_KEY_ID") << QStringLiteral("TV_MF_ID") << QStringLiteral("TV_PERIOD_ID");
        if (currencyAt < 0) insertNames << QStringLiteral("TV_CURRENCY");

        QStringList sets, params;
        for (const QString& n : updateNames) sets << n + QStringLiteral("=:") + n;
        for (const QString& n : insertNames) params << u':' + n;
        // Both statements are prepared whatever the mode, although only one may be used. The right
        // for the unused one is not asked for, because RunsUnderTheMode knows from the scope that
        // it will not run.
        db::Query* update = &WriteStatement(QStringLiteral("UPDATE TOVAR SET %1 WHERE TV_KEY_ID=:W_KEY")
                                                .arg(sets.join(QStringLiteral(", "))));
        db::Query* insert = &WriteStatement(QStringLiteral("INSERT INTO TOVAR (%1) VALUES (%2)")
                                                .arg((insertNames + literalNames).join(QStringLiteral(", ")),
                                                     (params + literals).join(QStringLiteral(", "))));
        db::Query* newKey = &WriteStatement(QStringLiteral("SELECT GEN_ID(TOVAR_KEY_GEN, 1) AS MAX_KEY_ID FROM RDB$DATABASE"));
        // Limited to goods of the own firm or the current period, so an item that shares the key
        // value but belongs elsewhere is not changed.
        db::Query* find = keyAt < 0 ? nullptr
                                    : &WriteStatement(QStringLiteral("SELECT TV_KEY_ID FROM TOVAR WHERE %1=:K AND "
                                                                     "(TV_MF_ID=:M OR TV_PERIOD_ID=:P)")
                                                          .arg(key));
        // A name may exist in several periods. The order puts the current period's category first
        // and then the lowest key, so the first row is the one to use and repeated imports choose
        // alike.
        db::Query* findCategory =
            categoryAt < 0 ? nullptr
                           : &WriteStatement(QStringLiteral("SELECT TC_KEY_ID FROM TOVAR_CAT WHERE TC_SNAME=:N ORDER BY "
                                                            "CASE WHEN TC_PERIOD_ID=:P THEN 0 ELSE 1 END, TC_KEY_ID"));
        if (find) {
            find->setParam(QStringLiteral("M"), myFirm);
            find->setParam(QStringLiteral("P"), period);
        }
        if (findCategory) findCategory->setParam(QStringLiteral("P"), period);
        // Turns parameter names into positions once, so that the loop binds by number. The result
        // has the order of the names, and value i goes to handle i.
        const auto handles = [](db::Query* q, const QStringList& names) {
            std::vector<int> v;
            for (const QString& n : names) v.push_back(q->paramIndex(n));
            return v;
        };
        const std::vector<int> updateAt = handles(update, updateNames);
        const std::vector<int> insertAt = handles(insert, insertNames);
        const int updateKeyAt = update->paramIndex(QStringLiteral("W_KEY"));
        const int findKeyAt = find ? find->paramIndex(QStringLiteral("K")) : -1;
        const int findCategoryAt = findCategory ? findCategory->paramIndex(QStringLiteral("N")) : -1;
        QHash<QString, QVariant> categories;   // a name's category, found once per write
        QVariantList values;

        for (walk.start(); walk.more(); walk.next()) {
            ProgressStep();
            const int rec = rows().recNo();
            // All paired values are converted before the name is looked at, so a bad number
            // refuses the file even on a line that has no item name and would have been passed
            // over.
            for (Carried& c : carried)
                c.value = ConvertAs(c.type, c.caption, rows().value(rec, c.fileColumn).toString(), walk.row);
            if (snameAt < 0 || carried[snameAt].value.toString().isEmpty()) continue;
            int goods = 0;
            if (keyAt >= 0 && !carried[keyAt].value.toString().isEmpty()) {
                find->close();
                find->setParam(findKeyAt, carried[keyAt].value);
                find->open();
                goods = find->isEmpty() ? 0 : find->field(0).asInteger();
                find->close();
            }
            // A known item is passed over when the mode only adds, an unknown one when it only
            // updates. Such a row gets no group tie either, as that comes later in the same pass.
            if (goods ? !mayUpdate : !mayInsert) continue;

            values.clear();
            for (const Carried& c : carried)
                if (c.column.startsWith(QLatin1String("TV_"))) values << c.value;
            // The position in the values differs from that among the paired columns, because the
            // category and group columns do not go into the list. Hence the separate index, taken
            // from the list of names.
            if (currencyAt >= 0 && carried[currencyAt].value.toString().isEmpty())
                values[currencyValueAt] = ownCurrency;
            if (categoryAt >= 0) {
                const QString cat = carried[categoryAt].value.toString();
                QVariant catKey;
                if (!cat.isEmpty()) {
                    // Each category name is searched once per write and then answered from memory,
                    // which spares a query for every row of a long list of goods.
                    auto known = categories.constFind(cat);
                    if (known == categories.constEnd()) {
                        findCategory->close();
                        findCategory->setParam(findCategoryAt, cat);
                        findCategory->open();
                        known = categories.insert(cat, findCategory->isEmpty() ? QVariant()
                                                                               : findCategory->field(0).asVariant());
                        findCategory->close();
                    }
                    catKey = known.value();
                    // The item's category is written as the category's key: a name the list
                    // lacks would be stored nowhere.
                    if (catKey.isNull())
                        throw RowValueError(walk.row, carried[categoryAt].caption, cat,
                                            QStringLiteral("такої категорії немає в довіднику категорій товарів. Додайте "
                                                           "її (або імпортуйте категорії товарів) і запишіть файл знову"));
                }
                // A blank cell in a paired category column is written as a null key, so updating
                // an item with it takes the item out of its category. To leave categories alone
                // the column has to be unpaired.
                values << catKey;
            }
            values << user;
            if (goods) {
                update->close();
                for (size_t i = 0; i < updateAt.size(); ++i) update->setParam(updateAt[i], values[int(i)]);
                update->setParam(updateKeyAt, goods);
                update->exec();
            } else {
                newKey->close();
                newKey->open();
                goods = newKey->field(0).asInteger();
                newKey->close();
                // Appended in the order in which the names were added for the insert: key, own
                // firm, period, and the currency last when the file carries none. The update path
                // binds only the shared first part of the list.
                values << goods << myFirm << period;
                if (currencyAt < 0) values << ownCurrency;
                insert->close();
                for (size_t i = 0; i < insertAt.size(); ++i) insert->setParam(insertAt[i], values[int(i)]);
                insert->exec();
            }
            if (groupAt >= 0) {
                const QString group = carried[groupAt].value.toString();
                if (!group.isEmpty()) writeGroupLink(group, QStringLiteral("TOVAR"), period, myFirm, goods);
            }
        }
        D1->CommitWrite();
    } catch (const std::exception& e) {
        RollBackFile();
        ProgressStop();
        ReportWriteError(e, walk.row);
        return;
    }
    ProgressStop();
    core::messageDlg(QStringLiteral("Записано успішно !"), core::MsgKind::Information, core::mbOK);
}

// The simplest of the writers: one table and no linked records. It collects the paired columns of
// a row, looks for the category within the current period and then changes or adds it under the
// chosen mode.
void TImportForm::Private::importCategories()
{
    const QString key = keyColumn();
    const bool mayInsert = !updateOnly->isChecked();
    const bool mayUpdate = !addOnly->isChecked();
    const QString user = userName();
    const int period = periodKey();
    RowWalk walk{rows(), skipsFirstRow()};
    ProgressStart(rows().recordCount() + 1);
    try {
        D1->StartWrite();
        for (walk.start(); walk.more(); walk.next()) {
            ProgressStep();
            // Starts empty for each row, so that only paired columns get in. The update below sets
            // just these plus the user's name; the insert fills up the rest.
            Columns c;
            for (const Pair& p : CategoryPairs()) {
                const QString column = QString::fromLatin1(p.column);
                const auto text = fileText(QString::fromUtf8(p.caption));
                if (text)
                    c.set(column, convert(QStringLiteral("TOVAR_CAT"), column, QString::fromUtf8(p.caption), *text,
                                          walk.row));
            }
            c.set(QStringLiteral("TC_USERNAME"), user);
            bool found = false;
            // Only this period's categories: a file for this period changes no other.
            if (key != QLatin1String("TC_KEY_ID") && c.has(key) && !c.get(key).toString().isEmpty())
                found = !FirstValue(QStringLiteral("SELECT TC_KEY_ID FROM TOVAR_CAT WHERE %1=:K AND TC_PERIOD_ID=:P")
                                        .arg(key),
                                    {QStringLiteral("K"), QStringLiteral("P")}, {c.get(key), period},
                                    QStringLiteral("TC_KEY_ID"))
                             .isNull();
            // A row counts as known only when a key column was chosen, is paired and is not blank
            // in this row. In all other cases it is treated as new, so with adding all selected
            // each row of the file becomes a category.
            if (found) {
                if (!mayUpdate) continue;
                ExecUpdate(QStringLiteral("TOVAR_CAT"), c, QStringLiteral("%1=:W_KEY AND TC_PERIOD_ID=:W_P").arg(key),
                           {QStringLiteral("W_KEY"), QStringLiteral("W_P")}, {c.get(key), period});
            } else {
                if (!mayInsert) continue;
                // The columns the file does not carry are set to an empty text for a new category.
                // They are added after the paired ones, so rows with the same pairing give the
                // same statement text.
                for (const Pair& p : CategoryPairs())
                    if (!c.has(QString::fromLatin1(p.column))) c.set(QString::fromLatin1(p.column), QString());
                c.set(QStringLiteral("TC_PERIOD_ID"), period);
                ExecInsert(QStringLiteral("TOVAR_CAT"), c);
            }
        }
        D1->CommitWrite();
    } catch (const std::exception& e) {
        RollBackFile();
        ProgressStop();
        ReportWriteError(e, walk.row);
        return;
    }
    ProgressStop();
    core::messageDlg(QStringLiteral("Записано успішно !"), core::MsgKind::Information, core::mbOK);
}

// ---------------------------------------------------------------------------------------------
// The SQL page

namespace {
TImportForm::ExportFileChooser& exportChooser()
{
    // One chooser for all windows of the program. While it is empty, ExportResult asks with the
    // ordinary save dialog; once set, it receives the proposed name and returns the path, an empty
    // one meaning that nothing is exported.
    static TImportForm::ExportFileChooser chooser;
    return chooser;
}
} // namespace

void TImportForm::SetExportFileChooser(ExportFileChooser chooser) { exportChooser() = std::move(chooser); }

QString TImportForm::ProposedExportName()
{
    return QStringLiteral("export_") + QDate::currentDate().toString(QStringLiteral("dd-MM-yy"));
}

db::Query* TImportForm::SqlResult() const { return d->sqlQuery.get(); }

void TImportForm::Private::buildSqlPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetExportSQL"));
    mainPages->addTab(page, QStringLiteral("Виконання та експорт SQL"));
    auto* l = new QVBoxLayout(page);
    auto* top = new QSplitter(Qt::Horizontal, page);
    auto* memoBox = new QWidget(top);
    auto* ml = new QVBoxLayout(memoBox);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(new QLabel(QStringLiteral("Текст SQL"), memoBox));
    sqlMemo = new QPlainTextEdit(memoBox);
    sqlMemo->setObjectName(QStringLiteral("SQLMemo"));
    sqlMemo->setToolTip(QStringLiteral("SQL запит до бази даних"));
    ml->addWidget(sqlMemo);
    auto* treeBox = new QWidget(top);
    auto* tl = new QVBoxLayout(treeBox);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(new QLabel(QStringLiteral("База даних"), treeBox));
    tree = new QTreeWidget(treeBox);
    tree->setObjectName(QStringLiteral("DBFieldsTreeView"));
    tree->setHeaderHidden(true);
    tree->setToolTip(QStringLiteral("Таблиці бази даних та поля в них.\nДвічі клікніть мишкою для вставки"));
    tl->addWidget(tree);
    l->addWidget(top, 1);
    auto* buttons = new QHBoxLayout;
    auto* run = button(page, "SQLprepareBtn", QStringLiteral("Виконати SQL"), QStringLiteral("Виконати SQL запит"));
    sqlExportBtn = button(page, "SQLexportBtn", QStringLiteral("Експорт результату"),
                          QStringLiteral("Експорт SQL запиту до бази даних.\nДив. список таблиць та полів в них."));
    sqlExportBtn->setEnabled(false);
    sqlExportBtn->setToolTip(sqlExportBtn->toolTip() +
                             QStringLiteral("\nНемає результату запиту для експорту: спершу виконайте запит SELECT."));
    buttons->addWidget(run);
    buttons->addWidget(sqlExportBtn);
    buttons->addStretch();
    l->addLayout(buttons);
    sqlGB = new QGroupBox(QStringLiteral("Результат SQL запиту"), page);
    sqlGB->setObjectName(QStringLiteral("SQLGB"));
    sqlGB->setToolTip(QStringLiteral("Результат SQL запиту до бази даних\nЦя таблиця буде експортована."));
    new QVBoxLayout(sqlGB);
    l->addWidget(sqlGB, 2);
    QObject::connect(run, &QPushButton::clicked, q, [this] { q->RunSql(); });
    QObject::connect(sqlExportBtn, &QPushButton::clicked, q, [this] { q->ExportResult(); });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, q, [this] { insertTreeName(); });
    // Another user may have logged in while the window was open on its first tab. Coming to this
    // tab lists the tables again if the list was made for someone else.
    QObject::connect(mainPages, &QTabWidget::currentChanged, q, [this, page](int index) {
        if (mainPages->widget(index) == page && D1 && D1->CurrentUserKey() != treeUser) fillDatabaseTree();
    });
    fillDatabaseTree();
    // After a change of user the window asks its actions again (as every window that
    // stays does): the page then follows the new user, and no result of the one before
    // stays to be seen or exported.
    auto* follow = new QAction(q);
    follow->setObjectName(QStringLiteral("SQLFollowUserAction"));
    core::SetActionUpdate(follow, [this] {
        followUser();
        return sqlQuery && sqlQuery->isOpen();
    });
}

void TImportForm::Private::fillDatabaseTree()
{
    // The user is noted at the start, whatever the listing then brings, since the callers compare
    // this number with the current user to decide whether to list again. Without a data module it
    // is -1.
    treeUser = D1 ? D1->CurrentUserKey() : -1;
    tree->setUpdatesEnabled(false);
    tree->clear();
    auto* root = new QTreeWidgetItem(tree, {QStringLiteral("Таблиці бази даних")});
    if (D1 && D1->IsConnected()) {
        // Anyone but an administrator sees only the tables and columns he may read.
        std::optional<SqlReadGuard> guard;
        // An administrator gets no guard at all, and the tests below treat that as permission to
        // see everything. For others the guard leaves out tables they may not read and, in the
        // tables left, the columns it holds secret.
        if (!D1->IsAdmin(D1->CurrentUserKey(), false))
            guard.emplace([](const QString& code) { return D1->HasReadRight(code); });
        auto tables = D1->NewQuery();
        tables->setSql(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG=0 AND "
                                      "RDB$VIEW_BLR IS NULL ORDER BY RDB$RELATION_ID"));
        auto columns = D1->NewQuery();
        columns->setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:T "
                                       "ORDER BY RDB$FIELD_POSITION"));
        tables->open();
        for (tables->first(); !tables->eof(); tables->next()) {
            const QString name = tables->field(0).asString();
            if (name == QLatin1String("DB_VER")) continue;
            if (guard && !guard->MayReadTable(name)) continue;
            auto* item = new QTreeWidgetItem(root, {name});
            // One query lists the columns of all tables in turn. It is closed before the next
            // table's name is set, as the cursor of the last table is still open on it.
            columns->close();
            columns->setParam(QStringLiteral("T"), name);
            columns->open();
            for (columns->first(); !columns->eof(); columns->next()) {
                const QString column = columns->field(0).asString();
                if (!guard || !guard->IsSecretColumn(column)) new QTreeWidgetItem(item, {column});
            }
        }
        columns->close();
        tables->close();
    }
    root->setExpanded(true);
    tree->setUpdatesEnabled(true);
}

void TImportForm::Private::insertTreeName()
{
    QTreeWidgetItem* item = tree->currentItem();
    if (!item) return;
    QTextCursor cursor = sqlMemo->textCursor();
    // Setting the text anew sends the cursor back to the start, so the position is taken first and
    // restored past the inserted name. At position 7 the name FIRM with its two blanks takes six
    // characters and the cursor ends at 13.
    const int p = cursor.position();
    const QString text = sqlMemo->toPlainText();
    const QString inserted = u' ' + item->text(0) + u' ';
    sqlMemo->setPlainText(text.left(p) + inserted + text.mid(p));
    cursor = sqlMemo->textCursor();
    cursor.setPosition(p + int(inserted.size()));
    sqlMemo->setTextCursor(cursor);
    sqlMemo->setFocus();
}

// The checks run from the cheapest to the most specific: the forbidden sign, the kind of
// statement, the right to this window, the administrator's right, and the confirmation. A query is
// opened for display; any other statement is run through the write side and leaves no result.
void TImportForm::RunSql()
{
    const QString text = d->sqlMemo->toPlainText();
    // A refused statement leaves no result behind: what stays on the page, and what
    // "Експорт результату" writes, is never another statement's.
    const auto refuse = [this](const QString& why) {
        if (d->sqlQuery) d->sqlQuery->setSql(QString());
        d->showSqlResult();
        core::messageDlg(why, core::MsgKind::Error, core::mbOK);
    };
    // The sign is looked for in the raw text, so it is refused inside a quoted value or a comment
    // too.
    if (text.toLower().contains(u'$')) {
        // The reason with it: the "$" that names the engine's own tables is not for this page.
        refuse(QStringLiteral("Заборонений текст: знак «$» (ним названо системні таблиці) у запиті не дозволено. "
                              "Запит не виконано."));
        return;
    }
    if (!D1) return;
    if (D1->CurrentUserKey() != d->treeUser) d->fillDatabaseTree();
    if (!d->sqlQuery) d->sqlQuery = D1->NewQuery();
    // The engine's failure, in the words the rest of the program tells it in.
    const auto failed = [this](const std::exception& e) {
        if (d->sqlQuery) d->sqlQuery->setSql(QString());
        d->showSqlResult();
        core::messageDlg(QStringLiteral("Помилка запиту до бази даних. \r\n") + D1->ErrorText(e), core::MsgKind::Error,
                         core::mbOK);
    };
    // A query begins with SELECT or, when it names its sub-queries first, WITH.
    const QList<SqlReadGuard::Token> words = SqlReadGuard::Tokens(text);
    bool isQuery = !words.isEmpty() && words.first().kind == SqlReadGuard::Token::Word &&
                   (words.first().text == QLatin1String("SELECT") || words.first().text == QLatin1String("WITH"));
    // Whether any other statement is a command at all the engine tells, preparing it (which runs
    // nothing): one it cannot read is told by what is wrong, not as one that would change data.
    if (!isQuery) {
        try {
            // A query object of its own, so that preparing an unknown statement does not disturb
            // the one behind the page. The engine's answer decides: a statement that returns rows
            // is treated as a query from here on, whatever word it starts with.
            auto probe = D1->NewQuery();
            probe->setSql(text);
            probe->prepare();
            isQuery = probe->isSelect();
        } catch (const std::exception& e) {
            failed(e);
            return;
        }
    }
    const bool admin = D1->IsAdmin(D1->CurrentUserKey(), false);
    if (!isQuery) {
        // A statement that changes data is committed at once: only for who may change this
        // window's data, and only when he says so.
        if (!D1->HasWriteRight(QStringLiteral("Імпорт (період)"))) {
            refuse(QStringLiteral("У Вас недостатньо прав змінювати дані з вікна «Імпорт (період)»: "
                                  "виконуються лише запити SELECT."));
            return;
        }
        // It passes by every right of the access groups (users, their groups and rights
        // among them): an administrator's, who holds them all anyway.
        if (!admin) {
            refuse(QStringLiteral("Команди, що змінюють базу даних, минають права груп доступу, тож з цієї сторінки "
                                  "їх виконує лише адміністратор; Ви можете виконувати запити SELECT. Запит не "
                                  "виконано."));
            return;
        }
        // "No" is the default button, so pressing Enter out of habit runs nothing. A refusal here
        // leaves the page and its result as they were.
        if (core::messageDlg(QStringLiteral("Команда змінить дані бази одразу, і її дію не можна буде скасувати. "
                                            "Виконати?"),
                             core::MsgKind::Confirmation, core::mbYesNo, 0, core::mbNo) != core::mrYes)
            return;
    }
    try {
        if (isQuery) {
            d->sqlQuery->close();
            if (admin) {
                d->sqlQuery->setSql(text);
            } else {
                // Anyone but an administrator reads only what his groups may open, and
                // nothing he runs here changes the database. The engine gets the words
                // judged, without the comments between them.
                const QString judged = SqlReadGuard::WithoutComments(text);
                // Judged twice for anyone but an administrator. The words are checked before the
                // engine gets them, and the prepared statement is checked again for what it would
                // really read. Only when both find nothing is it opened.
                const SqlReadGuard guard([](const QString& code) { return D1->HasReadRight(code); });
                QString refusal = guard.Refusal(judged);
                if (refusal.isEmpty()) {
                    d->sqlQuery->setSql(judged);
                    d->sqlQuery->prepare();
                    refusal = guard.PreparedRefusal(*d->sqlQuery);
                }
                if (!refusal.isEmpty()) {
                    refuse(refusal);
                    return;
                }
            }
            d->sqlQuery->open();
            // Remembers whose rights the rows on the page were read with. followUser compares it
            // with the current user to drop the result when someone else has logged in.
            d->resultUser = D1->CurrentUserKey();
        } else {
            // The former query's rows are dropped before the command runs, so the page does not
            // show data read before the change.
            d->sqlQuery->setSql(QString());
            auto statement = D1->NewWriteQuery();
            statement->setSql(text);
            D1->ExecWrite(*statement);
        }
    } catch (const std::exception& e) {
        failed(e);
        return;
    }
    d->showSqlResult();
}

void TImportForm::Private::followUser()
{
    // The result and the tree are followed separately, as each may have been made for a different
    // user. A result that belongs to someone else is dropped together with its panel, and the tree
    // is listed again. ExportResult calls this first, so an export does not depend on the window
    // having been refreshed.
    if (!D1) return;
    const int user = D1->CurrentUserKey();
    if (sqlQuery && sqlQuery->isOpen() && user != resultUser) {
        sqlQuery->setSql(QString());
        showSqlResult();
    }
    if (user != treeUser) fillDatabaseTree();
}

void TImportForm::Private::showSqlResult()
{
    // The panel is built anew for each result because its columns come from the query, and it is
    // removed before the state is looked at, so a page without a result shows none. The export
    // button is set in both cases, with its reason in the hint when it is off.
    delete sqlPanel;
    sqlPanel = nullptr;
    const bool shown = sqlQuery && sqlQuery->isOpen();
    // Only a result on the page is exported, and only by whom the lists of its tables would let
    // export them: the button says why while it is off.
    QString why;
    if (!shown) why = QStringLiteral("Немає результату запиту для експорту: спершу виконайте запит SELECT.");
    else why = ResultExportRefusal(*sqlQuery);
    sqlExportBtn->setEnabled(why.isEmpty());
    sqlExportBtn->setToolTip(QStringLiteral("Експорт SQL запиту до бази даних.\nДив. список таблиць та полів в них.") +
                             (why.isEmpty() ? QString() : u'\n' + why));
    if (!shown) return;
    sqlPanel = new TDocListGridForm(sqlGB);
    sqlPanel->setObjectName(QStringLiteral("SQLResultPanel"));
    sqlGB->layout()->addWidget(sqlPanel);
    sqlPanel->SetupListGrid(sqlGB, {}, {}, {}, nullptr, sqlQuery.get(), nullptr, nullptr, QString(), QString(),
                            QString(), false, QStringLiteral("Результат SQL запиту"), false, &settings);
}

void TImportForm::ExportResult()
{
    d->followUser();
    if (!d->sqlQuery || !d->sqlQuery->isOpen()) {
        core::messageDlg(QStringLiteral("Немає результату запиту для експорту."), core::MsgKind::Information, core::mbOK);
        return;
    }
    // The rights of the user who asks now, over every table the result reads.
    if (const QString refusal = ResultExportRefusal(*d->sqlQuery); !refusal.isEmpty()) {
        core::messageDlg(refusal + QStringLiteral(". Нічого не експортовано."), core::MsgKind::Error, core::mbOK);
        return;
    }
    QString path;
    if (exportChooser()) path = exportChooser()(ProposedExportName());
    else
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Вкажіть файл для експорту"), ProposedExportName(),
                                            QStringLiteral("MS EXCEL файли (*.xls);;dBASE файли (*.dbf *.DBF);;TXT "
                                                           "файли (розділені табуляцією) (*.txt);;CSV файли "
                                                           "(розділені комою) (*.csv)"),
                                            nullptr);
    if (path.isEmpty()) return;
    // The extension of the chosen name, in any letter case, decides the format, and not the filter
    // picked in the dialog.
    const QString ext = QFileInfo(path).suffix().toLower();
    db::Query& q = *d->sqlQuery;
    // All rows are brought in before a file is begun, so the writers can count them for the
    // progress and go through them from the start.
    q.fetchAll();
    try {
        if (ext == QLatin1String("dbf")) d->exportDbf(q, path);
        else if (ext == QLatin1String("txt")) d->exportText(q, path, false);
        else if (ext == QLatin1String("csv")) d->exportText(q, path, true);
        else if (ext == QLatin1String("xls"))
            D1->ExportDataSet(q, QStringLiteral("Export Database"), d->settings, path, {}, {});
    } catch (const std::exception& e) {
        ProgressStop();
        core::messageDlg(QStringLiteral("Файл «%1» не записано: %2").arg(QFileInfo(path).fileName(),
                                                                        QString::fromUtf8(e.what())),
                         core::MsgKind::Error, core::mbOK);
    }
}

namespace {
QString ValueText(const db::Field& f)
{
    // Text for the tab and comma formats, in the form the import reads back: a comma for the
    // decimal point and dd.MM.yyyy for dates. In a comma-separated file 12.5 becomes 12,5 and then
    // gets quotes in exportText, because it contains the separator. A null is an empty cell.
    if (f.isNull()) return QString();
    switch (f.type()) {
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric: return QString::number(f.asFloat(), 'g', 15).replace(u'.', u',');
    case db::FieldType::Date: return f.asDate().toString(QStringLiteral("dd.MM.yyyy"));
    case db::FieldType::DateTime: return f.asDateTime().toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    default: return f.asString();
    }
}
} // namespace

void TImportForm::Private::exportDbf(db::Query& q, const QString& path)
{
    // Column i of the query becomes field i of the table, and both loops below depend on that.
    // Names are cut to ten characters, the most a dBASE field name holds.
    QList<platform::dbf::FieldDef> fields;
    for (int i = 0; i < q.fieldCount(); ++i) {
        const db::Field f = q.field(i);
        const QString name = f.name().left(10);
        switch (f.type()) {
        case db::FieldType::String:
            // A dBASE character column holds at most 254; a wider text goes to a memo.
            fields << (f.size() > 254 ? platform::dbf::StandardField(name, 'M')
                                      : platform::dbf::StandardField(name, 'C', std::max(1, f.size())));
            break;
        case db::FieldType::TextBlob: fields << platform::dbf::StandardField(name, 'M'); break;
        case db::FieldType::SmallInt:
        case db::FieldType::Integer:
        case db::FieldType::BigInt: fields << platform::dbf::StandardField(name, 'N'); break;
        case db::FieldType::Float:
        case db::FieldType::Double:
        case db::FieldType::Numeric: fields << platform::dbf::StandardField(name, 'F'); break;
        case db::FieldType::Date:
        case db::FieldType::DateTime: fields << platform::dbf::StandardField(name, 'D'); break;
        case db::FieldType::Boolean: fields << platform::dbf::StandardField(name, 'L'); break;
        default: fields << platform::dbf::StandardField(name, 'M'); break;
        }
    }
    ProgressStart(D1->DataSetRecordCount(q));
    platform::dbf::DbfWriter writer(path, platform::dbf::Level::IV, fields, platform::CodePage::Ansi);
    for (q.first(); !q.eof(); q.next()) {
        QVariantList values;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const db::Field f = q.field(i);
            if (f.isNull()) {
                values << QVariant();
                continue;
            }
            // Follows the type chosen for the field and not the one in the database, as the writer
            // expects a value that suits the field. A date with a time keeps the date alone,
            // because the dBASE date holds nothing more; whatever is not a number, date or logical
            // value goes as text.
            switch (fields[i].type) {
            case 'N': values << f.asInt64(); break;
            case 'F': values << f.asFloat(); break;
            case 'D': values << (f.type() == db::FieldType::DateTime ? f.asDateTime().date() : f.asDate()); break;
            case 'L': values << f.asBoolean(); break;
            default: values << f.asString(); break;
            }
        }
        writer.appendRecord(values);
        ProgressStep();
    }
    // Closed explicitly so that a failure to finish the file is raised here, where ExportResult
    // can tell it.
    writer.close();
    ProgressStop();
}

void TImportForm::Private::exportText(db::Query& q, const QString& path, bool csv)
{
    const QChar sep = csv ? u',' : u'\t';
    auto cell = [&](QString v) {
        // A line end inside a value would break the row in the tab format, which has no quoting,
        // so it is taken out. The comma format keeps it and quotes the value: a "b", c becomes "a
        // ""b"", c" with its inner quotes doubled.
        if (!csv) return v.remove(u'\r').remove(u'\n');
        // Quoted where a reader would otherwise cut or unquote it.
        if (v.contains(u',') || v.contains(u'\r') || v.contains(u'\n') || v.startsWith(u'"'))
            return u'"' + v.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        return v;
    };
    QStringList names;
    for (int i = 0; i < q.fieldCount(); ++i) names << cell(q.fieldName(i));
    QString out = names.join(sep) + QStringLiteral("\r\n");
    ProgressStart(D1->DataSetRecordCount(q));
    for (q.first(); !q.eof(); q.next()) {
        QStringList values;
        for (int i = 0; i < q.fieldCount(); ++i) values << cell(ValueText(q.field(i)));
        out += values.join(sep) + QStringLiteral("\r\n");
        ProgressStep();
    }
    // The whole text is encoded before the file is opened, so a character the page does not have
    // is dealt with while there is no file yet.
    const QByteArray bytes = platform::EncodeText(out, platform::CodePage::Ansi);
    // This class writes to a temporary file and puts it in place only on commit. When a write
    // fails, a file that stood under the chosen name before remains as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ProgressStop();
        throw VedError(file.errorString());
    }
    ProgressStop();
}

// ---------------------------------------------------------------------------------------------

void RegisterImportWizard()
{
    // The name is the key under which the window is found, and UnregisterImportWizard takes it out
    // by the same text. Setup is a second step after construction, because the list registry
    // supplies the settings only when the window is opened.
    framework::RegisterListWindow(
        QStringLiteral("TImportForm"),
        {[]() -> QWidget* { return new TImportForm(); },
         [](QWidget& window, const TListOpenArgs& a) {
             static_cast<TImportForm&>(window).Setup(a.ident, a.caption, *a.settings);
         }});
    // The start-up offer: a hidden window of its own runs the import of the found database.
    TD1::SetPredecessorImport([](const core::SettingsList& settings) {
        // The form is never shown and lives on the stack for the length of one import. It needs
        // Setup first, since the import takes its settings, the period and the own firm from
        // there. An exception, AbortError after an import of directories included, goes on to
        // whoever made the offer.
        TImportForm form;
        form.Setup(QStringLiteral("Імпорт (період)"), QStringLiteral("Імпорт (період)"), settings);
        form.ImportPredecessorDatabase();
    });
}

void UnregisterImportWizard()
{
    framework::UnregisterListWindow(QStringLiteral("TImportForm"));
    TD1::SetPredecessorImport({});
}


// ---------------------------------------------------------------------------------------------
// The predecessor program's database

namespace {

const QString kPredecessorSetupKey = QStringLiteral("SOFTWARE\\Norvo\\DEV_Avo");

} // namespace

void TImportForm::ImportPredecessorDatabase()
{
    // The dialog starts in the database folder of the other program's installation if the registry
    // names a folder that exists, and in the user's documents otherwise. Either is only a starting
    // point; the user still picks the file.
    const QString setup =
        platform::RegistryStore(platform::RegistryRoot::LocalMachine).ReadString(kPredecessorSetupKey, QStringLiteral("Setup Directory"));
    const QString folder = !setup.isEmpty() && QFileInfo(setup).isDir()
                               ? QDir(setup).filePath(QStringLiteral("database"))
                               : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = ChooseFile(QStringLiteral("Вибір файлу бази \"Ведарій Zuv\" для імпорту"),
                                    QStringLiteral("Файли бази даних (*.gdb *.gbk *.fbk)|*.gdb;*.gbk;*.fbk"), false,
                                    folder);
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    if (core::messageDlg(QStringLiteral("Виконати імпорт бази даних програми 'Ведарій Zuv 4'?\r\nІмпорт триває 1-10 хв."),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    ImportPredecessorData(path);
}

bool TImportForm::ImportPredecessorData(const QString& path)
{
    // The absolute path is used from here on, for opening the file, for finding an earlier import
    // of it and in the saved report, so the same file is named alike wherever the program was
    // started from.
    const QString source = QFileInfo(path).absoluteFilePath();
    const QString directories = QStringLiteral("Довідники (фірми, товари)");
    const QString documents = QStringLiteral("Довідники + документи (рахунки, накладні, ...)");
    QString scope = directories;
    // The scope is chosen before rights are checked, because the rights needed depend on whether
    // documents come along. Cancelling the choice returns false with nothing opened.
    if (!D2 || !D2->SelectOne({directories, documents}, {directories, documents}, scope,
                              QStringLiteral("Виберіть тип імпорту"), d->settings))
        return false;
    const bool withDocuments = scope == documents;
    // Nothing is read for a user who may not add what the run writes.
    PredecessorImport::CheckRights(withDocuments);
    PredecessorImport run(d->settings);
    run.Open(source);
    if (const PredecessorImport::EarlierRun earlier = run.FindEarlierRun(source); !earlier.when.isEmpty()) {
        // Only the last 250 characters of the path take part in the comparison, so for a path of
        // 300 characters the first 50 do not count. Equal paths mean the same file and need no
        // further words; a different path is named, as the data was recognised in spite of it.
        const QString elsewhere = earlier.path == source.right(250)
                                      ? QString()
                                      : QStringLiteral(" з файлу «%1», у якому ті самі наші фірми, фірми і товари")
                                            .arg(QDir::toNativeSeparators(earlier.path));
        if (core::messageDlg(QStringLiteral("Базу «%1» вже імпортовано %2%3.\r\nПовторний імпорт скопіює всі її дані ще "
                                            "раз, і вони будуть подвоєні. Імпортувати ще раз?")
                                 .arg(QFileInfo(path).fileName(), earlier.when, elsewhere),
                             core::MsgKind::Warning, core::mbYesNo, 0, core::mbNo) != core::mrYes)
            return false;
    }
    run.Run(withDocuments, source);
    run.Close();

    // The end of the run is told, with the texts cut and the rows left out; the list of those
    // is also kept in a file, for the user to enter them after the program has ended.
    const QString what = withDocuments ? QStringLiteral("Імпорт") : QStringLiteral("Імпорт довідників");
    const int leftOut = run.LeftOutCount();
    // A row that came in without a link or a value is no row to enter again.
    const int incomplete = run.IncompleteCount();
    // Rows left out weigh more than rows brought in incompletely: when there are both, the message
    // speaks of the former, and the report below lists both kinds.
    QString done = leftOut > 0    ? what + QStringLiteral(" виконано, окрім записів, названих нижче.")
                   : incomplete > 0 ? what + QStringLiteral(" виконано; записи, названі нижче, імпортовано не повністю.")
                                  : what + QStringLiteral(" виконаний успішно.");
    if (!run.TextPage().isEmpty())
        done += QStringLiteral("\r\nТексти бази записано в кодуванні %1, у ньому їх і прочитано.").arg(run.TextPage());
    QString report;
    const QStringList cut = run.CutValues();
    if (!cut.isEmpty())
        report += QStringLiteral("Задовгі тексти обрізано до розміру поля (таблиця.поле — кількість значень):\r\n") +
                  cut.join(QStringLiteral("\r\n"));
    if (const QStringList cleared = run.ClearedValues(); !cleared.isEmpty()) {
        if (!report.isEmpty()) report += QStringLiteral("\r\n\r\n");
        report += QStringLiteral("Значень, яких не може бути в полі, не перенесено, поле залишено порожнім (таблиця.поле — "
                                 "кількість значень):\r\n") +
                  cleared.join(QStringLiteral("\r\n"));
    }
    if (leftOut > 0 || incomplete > 0) {
        for (const QString& part : {run.LeftOutText(), run.IncompleteText()}) {
            if (part.isEmpty()) continue;
            if (!report.isEmpty()) report += QStringLiteral("\r\n\r\n");
            report += part;
        }
        // By now the import is done, so a report that cannot be saved must not turn it into a
        // failure. The reason is added to the closing message, which carries the full list in any
        // case.
        try {
            const QString kept = run.SaveReport(core::UserFilesFolder(), source, report);
            done += QStringLiteral("\r\nЇх список збережено у файлі «%1».").arg(QDir::toNativeSeparators(kept));
        } catch (const VedError& e) {
            done += QStringLiteral("\r\n") + e.text() + u'.';
        }
    }
    if (!report.isEmpty()) done += QStringLiteral("\r\n\r\n") + report;
    core::messageDlg(done, leftOut == 0 && incomplete == 0 ? core::MsgKind::Information : core::MsgKind::Warning,
                     core::mbOK);
    // An import of directories ends here by the silent abort, so the caller gets no return value
    // from it. What follows, the stock and the restart, concerns documents alone, and true is
    // returned only on that path.
    if (!withDocuments) throw AbortError();
    try {
        core::ShowStartupStatus(QStringLiteral("Оновлення даних"));
        if (core::messageDlg(QStringLiteral("Перерахувати склад товарів? Процедура може тривати до 10 хв. часу"),
                             core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes) {
            // The stock is worked out for the period and own firm of this window's settings. The
            // totals of contracts and invoices are refreshed after it, and an error in any of the
            // three skips the remaining ones without undoing the import.
            D1->RecalcStock(d->periodKey(), d->myFirmKey());
            D1->TouchContractTotals();
            D1->TouchInvoiceTotals();
        }
    } catch (const std::exception&) {
        // the import itself is committed; the recomputation can be run again later
    }
    core::messageDlg(QStringLiteral("Перезапустіть програму!"), core::MsgKind::Information, core::mbOK);
    TVedApplication::Terminate();
    return true;
}

} // namespace exchange
