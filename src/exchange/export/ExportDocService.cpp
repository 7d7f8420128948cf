/*
 * Runs an export of documents by a stored profile: reads each document's data from the database,
 * lays it out as a text file or a DBF table, delivers the file and journals it. Export drives the
 * run. For each key BuildDocumentData opens the document's sources into m_sources,
 * CheckRequiredFields looks at them, and WriteTextDocument or WriteDbfDocument reads their rows;
 * one file collects all the documents. DeliverFile and WriteLog follow once that file is complete.
 * The source queries are shared and reopened for each document, so a document must be written
 * before the next is built. SetConnection has to come before the other database work.
 */
#include "exchange/export/ExportDocService.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/startup/Progress.h"
#include "documents/purchase/pdraft/ListPDraftForm.h"
#include "documents/purchase/vypiska/ListVypiskaForm.h"
#include "documents/sales/act/ActRules.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/forma/FormaRules.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/offer/OfferRules.h"
#include "documents/sales/project/ProjectRules.h"
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"
#include "documents/sales/waybill/WaybillRules.h"
#include "exchange/journal/JournalNotes.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/Dbf.h"
#include "platform/mail/SmtpMail.h"
#include "platform/net/FtpUpload.h"
#include "platform/text/CodePages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

namespace exchange {

namespace {

// Which key of the document a source's parameter takes.
enum class Link { Key, Project, MasterDog, MasterSchet, SlaveDog, SlaveSchet };

// One entry of a table's source list: the query, the name of its single key parameter, and which
// of the keys found by BuildDocumentData is put into it.
struct SourceDef {
    QString caption;
    QString sql;
    QString param;
    Link link;
};

QString one(const char* key) { return QString::fromLatin1(key); }

// Builds the query for a table that has no source list of its own. A table T with key column
// T_KEY_ID and no firm column gives "select * from T where T_KEY_ID=:T_KEY_ID"; the parameter
// bears the key column's name, and the caller passes that same name as the source's parameter. The
// firm is a left join, so a document without one still gives its row.
QString genericSql(const QString& table)
{
    const QString firm = core::TableFirmColumn(table);
    const QString key = core::TableKeyColumn(table);
    QString sql = QStringLiteral(" select * from ") + table;
    if (!firm.isEmpty()) sql += QStringLiteral(" left join FIRM on F_KEY_ID=") + firm;
    return sql + QStringLiteral(" where ") + key + QStringLiteral("=:") + key;
}

// Alias, table and prefix fill %1, %2 and %3: with SC and SC_ the text "%1.%3F_ID" becomes
// SC.SC_F_ID. Own firm and period are inner joins, so a stand without either gives no row at all.
// The project is looked up by a FIRST 1 subquery rather than by joining TBL_SLAVE, which would
// repeat the stand for each project it is linked to.
QString standSql(const QString& table, const QString& alias, const QString& prefix)
{
    // The stand with its counterparty (a left join), own firm, period and project.
    return QStringLiteral("SELECT %1.*, F.*, MF.*, PD.*, PK.*, U.U_SNAME FROM %2 %1 "
                          "LEFT JOIN FIRM_VIEW F ON F.F_KEY_ID=%1.%3F_ID "
                          "INNER JOIN MY_FIRM MF ON MF.M_KEY_ID=%1.%3MF_ID "
                          "INNER JOIN PERIOD PD ON PD.PD_KEY_ID=MF.M_PERIOD_ID "
                          "LEFT JOIN USERS U ON U.U_KEY_ID=%1.%3MASTER_USER "
                          "LEFT JOIN PROEKT PK ON PK.PK_KEY_ID=(SELECT FIRST 1 TS.TS_MASTER_ID FROM TBL_SLAVE TS "
                          "WHERE TS.TS_SLAVE_TABLE='%2' AND TS.TS_SLAVE_ID=%1.%3KEY_ID AND TS.TS_MASTER_TABLE='PROEKT') "
                          "WHERE %1.%3KEY_ID=:%3KEY_ID")
        .arg(alias, table, prefix);
}

// Gives one row for each goods line of the tax invoice, with the invoice's own columns repeated in
// each.
QString nalogGoodsSql()
{
    // The 'tara' lines are left out in the join condition, not in WHERE: an invoice with no other
    // lines still gives one row, its goods columns null. The separate IS NULL test is needed
    // because NULL<>'tara' is not true in SQL, and lines without a kind would drop out.
    return QStringLiteral("SELECT N.*, NT.*, F.*, MF.*, MFB.*, PD.*, SH.* FROM NALOG N "
                          "LEFT JOIN DOC_TOVAR NT ON ((NT.TT_DOC_ID=N.N_KEY_ID) AND (NT.TT_DOC_TABLE='NALOG') AND "
                          "(NT.TT_KIND IS NULL OR NT.TT_KIND<>'tara')) "
                          "LEFT JOIN FIRM_VIEW F ON (N.N_F_ID=F.F_KEY_ID) "
                          "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=N.N_MF_ID) "
                          "LEFT JOIN MY_FIRM_BANK MFB ON (MFB.MFB_KEY_ID=N.N_MF_ACC_ID) "
                          "LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
                          "LEFT JOIN SHABLON SH ON (N.N_SHABLON_ID=SH.SH_KEY_ID) "
                          "WHERE N_KEY_ID=:N_KEY_ID ORDER BY NT.TT_SNAME COLLATE WIN1251_UA");
}

// The source list of a document table, in the order stored profiles point into.
QList<SourceDef> sourcesOf(const QString& table)
{
    using namespace sales;
    // The project of any document is found through the Project link; only in the PROEKT list does
    // the document's own key serve instead.
    const SourceDef project{QStringLiteral("Проект"), project::ListSql({one("PK_KEY_ID")}), one("PK_KEY_ID"), Link::Project};
    // Contract and invoice appear in several lists with the same query and different keys. DOG
    // passes its own key, NALOG that of the contract it is subordinate to, OFFER that of the
    // contract subordinate to it.
    const auto dogDoc = [](Link link) {
        return SourceDef{QStringLiteral("Договір"), contract::ListSql({one("D_KEY_ID")}), one("D_KEY_ID"), link};
    };
    const auto schetDoc = [](Link link) {
        return SourceDef{QStringLiteral("Рахунок"), invoice::ListSql({one("S_KEY_ID")}), one("S_KEY_ID"), link};
    };
    // Profiles store positions in these lists, counted from 0: for DOG, 2 means the contract's
    // goods. Inserting or reordering entries would make stored profiles read other data, so a new
    // source belongs at the end.
    if (table == QLatin1String("DOG"))
        return {dogDoc(Link::Key), project,
                {QStringLiteral("Товари договору"), contract::PrintSql(), one("D_KEY_ID"), Link::Key},
                {QStringLiteral("Товари замовлення"), contract::OrderPrintSql(), one("D_KEY_ID"), Link::Key}};
    if (table == QLatin1String("SCHET"))
        return {schetDoc(Link::Key), project,
                {QStringLiteral("Товари рахунку"), invoice::PrintSql(), one("S_KEY_ID"), Link::Key},
                {QStringLiteral("Товари замовлення"), invoice::OrderPrintSql(), one("S_KEY_ID"), Link::Key}};
    // The offer's goods come from the contract and the invoice subordinate to it, so their sources
    // take the SlaveDog and SlaveSchet keys and not the offer's own.
    if (table == QLatin1String("OFFER"))
        return {{QStringLiteral("Пропозиція"), offer::ListSql({one("OF_KEY_ID")}), one("OF_KEY_ID"), Link::Key},
                project,
                dogDoc(Link::SlaveDog),
                {QStringLiteral("Товари договору"), contract::PrintSql(), one("D_KEY_ID"), Link::SlaveDog},
                {QStringLiteral("Товари замовлення договору"), contract::OrderPrintSql(), one("D_KEY_ID"), Link::SlaveDog},
                schetDoc(Link::SlaveSchet),
                {QStringLiteral("Товари рахунку"), invoice::PrintSql(), one("S_KEY_ID"), Link::SlaveSchet},
                {QStringLiteral("Товари замовлення рахунку"), invoice::OrderPrintSql(), one("S_KEY_ID"), Link::SlaveSchet}};
    if (table == QLatin1String("FORMA"))
        return {{QStringLiteral("Форма"), forma::ListSql({one("FR_KEY_ID")}), one("FR_KEY_ID"), Link::Key}, project,
                {QStringLiteral("Товари форми"), forma::PrintSql(), one("FR_KEY_ID"), Link::Key}};
    if (table == QLatin1String("STAND"))
        return {{QStringLiteral("Стенд"), standSql(table, one("SC"), one("SC_")), one("SC_KEY_ID"), Link::Key}, project};
    if (table == QLatin1String("CAD_STAND"))
        return {{QStringLiteral("Cad Стенд"), standSql(table, one("CS"), one("CS_")), one("CS_KEY_ID"), Link::Key}, project};
    if (table == QLatin1String("PROEKT"))
        return {{QStringLiteral("Проект"), project::ListSql({one("PK_KEY_ID")}), one("PK_KEY_ID"), Link::Key}};
    if (table == QLatin1String("NALOG"))
        return {{QStringLiteral("Податкова"), taxinvoice::ListSql({one("N_KEY_ID")}), one("N_KEY_ID"), Link::Key},
                dogDoc(Link::MasterDog), schetDoc(Link::MasterSchet),
                {QStringLiteral("Товари податкової"), nalogGoodsSql(), one("N_KEY_ID"), Link::Key}};
    // RASHOD, ACT and NALOG share one order: the document, its contract, its invoice, its goods.
    // They carry no project source, unlike the contract and the invoice.
    if (table == QLatin1String("RASHOD"))
        return {{QStringLiteral("Видаткова"), waybill::ListSql({one("R_KEY_ID")}), one("R_KEY_ID"), Link::Key},
                dogDoc(Link::MasterDog), schetDoc(Link::MasterSchet),
                {QStringLiteral("Товари видаткової"), waybill::PrintSql(), one("R_KEY_ID"), Link::Key}};
    if (table == QLatin1String("ACT"))
        return {{QStringLiteral("Акт"), act::ListSql(table, {one("A_KEY_ID")}), one("A_KEY_ID"), Link::Key},
                dogDoc(Link::MasterDog), schetDoc(Link::MasterSchet),
                {QStringLiteral("Товари акту"), act::PrintSql(table), one("A_KEY_ID"), Link::Key}};
    if (table == QLatin1String("VYPISKA"))
        return {{QStringLiteral("Виписка"), purchase::TListVypiskaForm::ListSqlText(), one("V_KEY_ID"), Link::Key},
                dogDoc(Link::MasterDog), schetDoc(Link::MasterSchet)};
    if (table == QLatin1String("PDRAFT"))
        return {{QStringLiteral("Платіжне доручення"), purchase::TListPDraftForm::ListSqlText(), one("P_KEY_ID"), Link::Key}};
    if (table == QLatin1String("TOVAR"))
        return {{QStringLiteral("Товар"),
                 QStringLiteral("SELECT T.TV_SNAME AS NonSearch1, T.TV_KEY_ID AS NonSearch2, T.*, TC.*, TK.*, TPAC.*, "
                                "(SELECT COUNT(*) FROM TBL_GRP G WHERE G.TG_MASTER_TABLE='TOVAR' AND "
                                "G.TG_MASTER_ID=T.TV_KEY_ID) AS TV_SLAVE_GRP_N, "
                                "(SELECT COUNT(*) FROM TASK TS WHERE TS.TSK_MASTER_TABLE='TOVAR' AND "
                                "TS.TSK_MASTER_ID=T.TV_KEY_ID) AS TV_SLAVE_TASK_N "
                                "FROM TOVAR T LEFT JOIN TOVAR_CAT TC ON TC.TC_KEY_ID=T.TV_CAT_ID "
                                "LEFT JOIN TOVAR_KIND TK ON TK.TK_CODE_ID=T.TV_KIND "
                                "LEFT JOIN TYPES TPAC ON TPAC.TP_VALUE_INTEGER=T.TV_AC_ID "
                                "WHERE T.TV_KEY_ID=:TV_KEY_ID"),
                 one("TV_KEY_ID"), Link::Key},
                {QStringLiteral("Завдання товару"),
                 QStringLiteral("SELECT DISTINCT TSK_SNAME, TASK.* FROM TASK WHERE TSK_MASTER_TABLE='TOVAR' AND "
                                "TSK_MASTER_ID=:TV_KEY_ID ORDER BY 1 COLLATE WIN1251_UA, 2 DESC"),
                 one("TV_KEY_ID"), Link::Key},
                {QStringLiteral("Замовлення товару"),
                 QStringLiteral("SELECT Z.*  FROM ZAKAZ Z  WHERE ((Z.Z_KEY_ID=:Z_KEY_ID) OR  ((Z.Z_MASTER_ID=:Z_MASTER_ID) "
                                "AND  (Z.Z_MASTER_TABLE='TOVAR')))  ORDER BY Z_SNAME COLLATE WIN1251_UA, Z_KEY_ID"),
                 one("Z_MASTER_ID"), Link::Key}};
    if (table == QLatin1String("FIRM"))
        return {{QStringLiteral("Фірма"),
                 QStringLiteral("SELECT F.*, U.*, FT.FIRMTOTAL FROM FIRM_VIEW F LEFT JOIN USERS U ON "
                                "U.U_KEY_ID=F.F_MASTER_USER LEFT JOIN GET_FIRM_TOTAL(F.F_KEY_ID) FT ON (1=1) "
                                "WHERE F.F_KEY_ID=:F_KEY_ID ORDER BY F.F_SNAME COLLATE WIN1251_UA"),
                 one("F_KEY_ID"), Link::Key},
                {QStringLiteral("Контакти фірми"),
                 QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE (FC_KEY_ID=:FC_KEY_ID)  or (FC_F_ID=:F_KEY_ID)  ORDER "
                                "BY FC_MAIN_CONTACT, FC_CONTACT COLLATE WIN1251_UA, FC_KEY_ID"),
                 one("F_KEY_ID"), Link::Key},
                {QStringLiteral("Рахунки фірми"),
                 QStringLiteral("SELECT * FROM FIRM_BANK WHERE FB_F_ID=:F_KEY_ID ORDER BY FB_MAIN_BANK,FB_SNAME COLLATE WIN1251_UA, FB_KEY_ID"),
                 one("F_KEY_ID"), Link::Key}};
    // A table without a list above still exports, with a single source at position 0 made from the
    // table dictionary.
    return {{core::TableCaption(table), genericSql(table), core::TableKeyColumn(table), Link::Key}};
}

// "Файл на диску", "FTP", "e-mail": the targets as the refusal names them.
struct DeliveryError : VedError {
    using VedError::VedError;
};

QString readMemo(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Why a file could not be written, in the user's words; the system's own text otherwise.
QString writeFailure(int error, const QString& systemText)
{
    // The codes come from errno, which the callers set to 0 before the operation. A failure that
    // leaves it at 0 falls to the default branch and shows the text Qt gives.
    switch (error) {
    case ENOSPC: return QStringLiteral("на диску немає вільного місця");
    case EDQUOT: return QStringLiteral("вичерпано дискову квоту користувача");
    case EFBIG: return QStringLiteral("файл завеликий для цього диска");
    case EACCES:
    case EPERM: return QStringLiteral("немає права на запис у цей каталог");
    case EROFS: return QStringLiteral("диск доступний лише для читання");
    case EIO: return QStringLiteral("помилка читання або запису диска");
    default: return systemText;
    }
}

// The file's bytes into out, not yet committed; false with why when they are not all there.
bool copyWhole(const QString& source, QSaveFile& out, QString& why)
{
    // On success the copy is left open and uncommitted in out, and the caller commits it. When
    // false is returned, the QSaveFile is dropped without a commit, and the file already standing
    // under that name is not touched.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("не вдалося прочитати файл експорту ") + source;
        return false;
    }
    // Cleared first, because errno keeps the code of some earlier failure and a stale one would
    // name the wrong reason to the user.
    errno = 0;
    // Unbuffered: a write that fails says so at once, with the system's reason.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        why = writeFailure(errno, out.errorString());
        return false;
    }
    QByteArray chunk;
    while (!in.atEnd()) {
        // Copied in pieces of 1 << 20 = 1048576 bytes, so a large table is not held in memory
        // whole.
        chunk = in.read(1 << 20);
        // The read returns an empty array both at the end of the file and on an error, so the
        // error state has to be asked for; without it a truncated copy would pass for a whole one.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            why = QStringLiteral("не вдалося прочитати файл експорту ") + source;
            return false;
        }
        errno = 0;
        // A short write counts as a failure too: on a filling disk fewer bytes may be taken than
        // were given.
        if (out.write(chunk) != chunk.size()) {
            why = writeFailure(errno, out.errorString());
            return false;
        }
    }
    return true;
}

} // namespace

// ------------------------------------------------------------------------- profile

ExportProfile LoadExportProfile(db::Database& database, db::Transaction& read, int key)
{
    ExportProfile p;
    // Reads a whole result into maps keyed by column name, so the profile stays usable after its
    // query is gone. Each of the four queries has exactly one parameter, and it is the profile's
    // key.
    const auto rows = [&](const QString& sql, const QString& param) {
        QList<QVariantMap> out;
        db::Query q(database, read);
        q.setSql(sql);
        q.setParam(param, key);
        q.open();
        for (; !q.eof(); q.next()) {
            QVariantMap row;
            for (int k = 0; k < q.fieldCount(); ++k) row.insert(q.fieldName(k), q.field(k).asVariant());
            out << row;
        }
        return out;
    };
    const QList<QVariantMap> conf =
        rows(QStringLiteral("SELECT EC.* FROM EXP_CONF EC WHERE EXP_KEY_ID=:EXP_KEY_ID"), one("EXP_KEY_ID"));
    // A key with no profile leaves conf empty and raises nothing here; Export checks that the
    // profile exists before it loads it.
    if (!conf.isEmpty()) p.conf = conf.first();
    // The order matters: WriteTextDocument forms its repeating groups from neighbouring lines, and
    // in the DBF layout below the order gives the table's columns and decides whose sources
    // WriteDbfDocument takes.
    p.text = rows(QStringLiteral("SELECT ET.* FROM EXP_TEXT ET  WHERE EXPT_MASTER_ID=:EXPT_MASTER_ID ORDER BY EXPT_INDEX"),
                  one("EXPT_MASTER_ID"));
    p.dbf = rows(QStringLiteral("SELECT ED.* FROM EXP_DBF ED  WHERE EXPD_MASTER_ID=:EXPD_MASTER_ID ORDER BY EXPD_INDEX"),
                 one("EXPD_MASTER_ID"));
    p.check = rows(QStringLiteral("SELECT EC.* FROM EXP_CHECK EC  WHERE EXPC_EXP_ID=:EXPC_EXP_ID ORDER BY EXPC_FIELD"),
                   one("EXPC_EXP_ID"));
    return p;
}

// ------------------------------------------------------------------------- service

struct TExportDocService::Private {
    // The database and both transactions belong to the caller and are used through these pointers,
    // so they must stay alive as long as the service works with them.
    db::Database* database = nullptr;
    db::Transaction* read = nullptr;
    db::Transaction* write = nullptr;
    // Slot i serves the i-th source of whatever document is current. The queries are held by
    // pointer because TDataSetSource::DataSet keeps their addresses, which must not move when the
    // vector grows.
    std::vector<std::unique_ptr<db::Query>> sourceQueries;
    std::unique_ptr<db::Query> links;
    // One query for each description statement, keyed by its SQL text, so documents of the same
    // table reuse it with another key.
    std::map<QString, std::unique_ptr<db::Query>> descriptions;
    // Exists only while a table is being written: Export creates it, WriteDbfDocument appends to
    // it for each document, and Export resets it at the end or on failure.
    std::unique_ptr<platform::dbf::DbfWriter> dbf;
    // Filled by DeliverFile target by target, so a refusal can tell the user where the file has
    // already gone.
    QStringList served;   // delivery targets already served in this run

    // Hands out a closed query with the given text, ready for parameters. The text is set only
    // when it differs, so a statement used for many documents is not set again for each of them.
    db::Query& scratch(std::unique_ptr<db::Query>& slot, const QString& sql)
    {
        if (!slot) slot = std::make_unique<db::Query>(*database, *read);
        if (slot->sql() != sql) slot->setSql(sql);
        slot->close();
        return *slot;
    }
    // Called on entry by the methods that go on to dereference the pointers without another test.
    void requireConnection() const
    {
        if (!database || !read || !write)
            throw ProgramError(QStringLiteral("Помилка програми. Модулю експорту не задане з’єднання з базою даних."));
    }
};

TExportDocService::TExportDocService(QObject* owner) : QObject(owner), d(std::make_unique<Private>()) {}

// Defaulted here and not in the class, because destroying the unique_ptr needs the complete
// Private type.
TExportDocService::~TExportDocService() = default;

void TExportDocService::SetConnection(db::Database& database, db::Transaction& read, db::Transaction& write)
{
    d->database = &database;
    d->read = &read;
    d->write = &write;
}

// Adds the text with its time to ErrorMessage whatever its kind, so information and warnings land
// there as well. Each entry begins with a line break, the first one included. SilentDlg holds back
// only the dialog, never the record.
void TExportDocService::ReportMessage(const QString& text, core::MsgKind kind)
{
    ErrorMessage += QStringLiteral("\r\n") + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                    QStringLiteral(": ") + text;
    if (!SilentDlg) core::messageDlg(text, kind, core::mbOK);
}

// Prepares everything the layout reads for one document: finds the linked keys, composes the
// description for messages and the journal, and refills and opens the sources. The previous
// contents of the array are discarded.
QString TExportDocService::BuildDocumentData(const QString& table, int key, TDataSetArray& sources)
{
    d->requireConnection();
    // 1. The linked keys, each the first link found or 0.
    db::Query& links = d->scratch(
        d->links,
        QStringLiteral(
            "SELECT "
            "(SELECT FIRST 1 TS_MASTER_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PROEKT' AND TS_SLAVE_TABLE=:T1 AND "
            "TS_SLAVE_ID=:K1) AS L_PROJECT, "
            "(SELECT FIRST 1 TS_MASTER_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE='DOG' AND TS_SLAVE_TABLE=:T2 AND "
            "TS_SLAVE_ID=:K2) AS L_DOG, "
            "(SELECT FIRST 1 TS_MASTER_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE='SCHET' AND TS_SLAVE_TABLE=:T3 AND "
            "TS_SLAVE_ID=:K3) AS L_SCHET, "
            "(SELECT FIRST 1 TS_SLAVE_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE=:T4 AND TS_SLAVE_TABLE='DOG' AND "
            "TS_MASTER_ID=:K4) AS L_SLAVE_DOG, "
            "(SELECT FIRST 1 TS_SLAVE_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE=:T5 AND TS_SLAVE_TABLE='SCHET' AND "
            "TS_MASTER_ID=:K5) AS L_SLAVE_SCHET "
            "FROM RDB$DATABASE"));
    // Each of the five subselects has its own T and K parameter, all given the same table and key.
    // RDB$DATABASE has exactly one row, so there is one result row even for a document without
    // links; the columns are then null.
    for (int k = 1; k <= 5; ++k) {
        links.setParam(QStringLiteral("T%1").arg(k), table);
        links.setParam(QStringLiteral("K%1").arg(k), key);
    }
    links.open();
    const auto linked = [&](const char* column) { return links.field(QString::fromLatin1(column)).asInteger(); };
    // The first three come from links where this document is the subordinate side, the last two
    // from links where it is the master. The same contract table is thus reached in both
    // directions.
    const int project = linked("L_PROJECT"), masterDog = linked("L_DOG"), masterSchet = linked("L_SCHET"),
              slaveDog = linked("L_SLAVE_DOG"), slaveSchet = linked("L_SLAVE_SCHET");
    links.close();

    // 2. The description.
    QString description;
    const QString keyColumn = core::TableKeyColumn(table);
    const QString numberColumn = core::TableNumberColumn(table);
    // Both columns are needed: one finds the document, the other names it. Without them goods and
    // firms are described by name, and anything else by its bare key.
    if (!keyColumn.isEmpty() && !numberColumn.isEmpty()) {
        const QString firmColumn = core::TableFirmColumn(table);
        // A table without a firm column selects a null in its place, so the result has two columns
        // in either case and field(1) can be read.
        const QString sql =
            QStringLiteral("SELECT X.%1 AS DESC_NUMBER, %2 AS DESC_FIRM FROM %3 X WHERE X.%4=:K")
                .arg(numberColumn,
                     firmColumn.isEmpty() ? QStringLiteral("CAST(NULL AS VARCHAR(10))")
                                          : QStringLiteral("(SELECT F_SNAME FROM FIRM WHERE F_KEY_ID=X.%1)").arg(firmColumn),
                     table, keyColumn);
        db::Query& q = d->scratch(d->descriptions[sql], sql);
        q.setParam(QStringLiteral("K"), key);
        q.open();
        // A key that matches no document leaves number and firm empty; the description is still
        // composed, and the export goes on.
        const QString number = q.isEmpty() ? QString() : q.field(0).asString();
        const QString firm = q.isEmpty() ? QString() : q.field(1).asString();
        q.close();
        description = QStringLiteral("№ ") + number + QStringLiteral(", Фірма: ") + firm;
    } else if (table == QLatin1String("TOVAR") || table == QLatin1String("FIRM")) {
        const QString sql = table == QLatin1String("TOVAR") ? QStringLiteral("SELECT TV_SNAME FROM TOVAR WHERE TV_KEY_ID=:K")
                                                            : QStringLiteral("SELECT F_SNAME FROM FIRM WHERE F_KEY_ID=:K");
        db::Query& q = d->scratch(d->descriptions[sql], sql);
        q.setParam(QStringLiteral("K"), key);
        q.open();
        description = q.isEmpty() ? QString() : q.field(0).asString();
        q.close();
    } else {
        description = QStringLiteral("Ключ: ") + QString::number(key);
    }

    // 3. The sources.
    sources.clear();
    // A document without the linked contract, invoice or project gets 0 as the key of that source.
    // The source stays in the list and is opened like the rest, so the positions used by the
    // profile do not shift.
    for (const SourceDef& def : sourcesOf(table)) {
        TDataSetSource s;
        s.Caption = def.caption;
        s.SQL = def.sql;
        s.ParamNames = {def.param};
        int value = key;
        switch (def.link) {
        case Link::Key: value = key; break;
        case Link::Project: value = project; break;
        case Link::MasterDog: value = masterDog; break;
        case Link::MasterSchet: value = masterSchet; break;
        case Link::SlaveDog: value = slaveDog; break;
        case Link::SlaveSchet: value = slaveSchet; break;
        }
        // Kept as text because OpenSources may either bind the value or write it straight into the
        // SQL.
        s.ParamValues = {QString::number(value)};
        sources << s;
    }
    // 4. Open them.
    OpenSources(sources);
    return description;
}

// Opens each source on the query of its position and stores that query in DataSet. The queries are
// reused, so opening another array, or the same one for the next document, also changes what
// earlier DataSet pointers show.
void TExportDocService::OpenSources(TDataSetArray& sources)
{
    for (int i = 0; i < sources.size(); ++i) {
        TDataSetSource& s = sources[i];
        if (int(d->sourceQueries.size()) <= i) {
            d->sourceQueries.push_back(std::make_unique<db::Query>(*d->database, *d->read));
            d->sourceQueries.back()->setObjectName(QStringLiteral("DSArrayQuery%1").arg(i));
        }
        db::Query& q = *d->sourceQueries[i];
        QString text = s.SQL;
        for (int p = 0; p < s.ParamNames.size(); ++p) {
            // A parameter written as " IN (:NAME)" is replaced by the value's text, since a bound
            // parameter carries one value and not a list. With ParamValues "12,15" the piece " IN
            // (:D_KEY_ID)" becomes " IN (12,15)".
            const QString piece = QStringLiteral(" IN (:") + s.ParamNames[p] + QLatin1Char(')');
            if (text.contains(piece, Qt::CaseInsensitive))
                text.replace(piece, QStringLiteral(" IN (") + s.ParamValues.value(p) + QLatin1Char(')'), Qt::CaseInsensitive);
        }
        // For the next document of the same table the text is usually the one already set, so the
        // prepared statement is kept and only closed for the new key. A value pasted into an IN
        // list changes the text and so brings a new prepare.
        if (q.sql().trimmed() != text.trimmed()) {
            q.setSql(text);
            q.prepare();
        } else {
            q.close();
        }
        // A parameter replaced in the text above no longer exists in the statement, hence the
        // hasParam test before binding.
        for (int p = 0; p < s.ParamNames.size(); ++p)
            if (q.hasParam(s.ParamNames[p])) q.setParam(s.ParamNames[p], s.ParamValues.value(p));
        q.open();
        s.DataSet = &q;
        QStringList names;
        for (int k = 0; k < q.fieldCount(); ++k) names << q.fieldName(k);
        s.FieldNames = names.join(u',');
    }
}

// Turns a position stored in the profile into an open query. A position outside the current
// document's list is reported and ends the export, so the callers use the result without testing
// it for null.
db::Query* TExportDocService::SourceByIndex(int index)
{
    if (index < 0 || index >= m_sources.size() || !m_sources[index].DataSet) {
        ReportMessage(QStringLiteral("Помилка конфігурації. Помилковий індекс даних"), core::MsgKind::Error);
        throw AbortError();
    }
    return m_sources[index].DataSet;
}

// Collects the names of required fields that are empty in the current row of any source that has
// them. It reads without moving, so it must run right after the sources are opened, while each
// stands on its first row.
bool TExportDocService::CheckRequiredFields(const ExportProfile& profile, QStringList& missing) const
{
    for (const TDataSetSource& s : m_sources) {
        // A source without rows has nothing to check (a contract without orders is whole).
        if (!s.DataSet || !s.DataSet->isOpen() || s.DataSet->isEmpty()) continue;
        for (const QVariantMap& row : profile.check) {
            const QString field = row.value(one("EXPC_FIELD")).toString();
            // The field is stored with one enclosing character on each side, which mid() strips:
            // six characters leave the middle four. Anything under three characters has no name
            // inside.
            if (field.size() < 3) continue;
            const QString name = field.mid(1, field.size() - 2);
            // A row applies only where the source has the field and the condition is -1. A
            // required field that no source with rows contains is therefore not reported as
            // missing.
            if (s.DataSet->fieldIndex(name) < 0 || row.value(one("EXPC_COND")).toInt() != -1) continue;
            if (s.DataSet->field(name).asString().isEmpty() && !missing.contains(name)) missing << name;
        }
    }
    return missing.isEmpty();
}

namespace {

// The mark "-" joins the next line straight on, and an empty mark counts as CR LF. A mark that is
// none of the known names is written out as it stands, so a separator such as ";" works too.
void appendLine(QString& output, const QString& text, const QString& endChar)
{
    output += text;
    if (endChar == QLatin1String("-")) return;
    if (endChar == QLatin1String("LF")) output += u'\n';
    else if (endChar == QLatin1String("CR")) output += u'\r';
    else if (endChar == QLatin1String("TAB")) output += u'\t';
    else if (endChar.isEmpty() || endChar == QLatin1String("CR LF")) output += QStringLiteral("\r\n");
    else output += endChar;
}

// Brings both stored spellings to the names appendLine knows: a real line feed and the text "#10"
// both become "LF". Other values pass unchanged.
QString endCharOf(const ExportProfile& p)
{
    // Stored as the characters themselves or as their names.
    QString e = p.value("EXP_TEXT_END_CHAR");
    if (e == QLatin1String("\r\n") || e == QLatin1String("#13#10")) return QStringLiteral("CR LF");
    if (e == QLatin1String("\n") || e == QLatin1String("#10")) return QStringLiteral("LF");
    if (e == QLatin1String("\r") || e == QLatin1String("#13")) return QStringLiteral("CR");
    if (e == QLatin1String("\t") || e == QLatin1String("#9")) return QStringLiteral("TAB");
    return e;
}

bool onRow(const db::Query* q) { return q && q->isOpen() && !q->isEmpty() && !q->eof(); }

// A missing or null column gives 0, so a layout line with no source set reads the first source of
// the list.
int intOf(const QVariantMap& row, const char* column) { return row.value(QString::fromLatin1(column)).toInt(); }

} // namespace

// Writes one document by the text layout. Neighbouring lines with the same EXPT_ROW_TABLE_ID form
// a group, which is repeated for each row of that source. With lines A and B on a source of two
// rows and then C on a source of one row, the output is A B A B C. The sources must stand on their
// first rows at the start.
void TExportDocService::WriteTextDocument(const ExportProfile& profile, const ExportFormat& format, QString& output,
                                          const QString& description)
{
    Q_UNUSED(description);
    const QString endChar = endCharOf(profile);
    const QList<QVariantMap>& lines = profile.text;
    const int n = int(lines.size());
    int i = 0;
    bool groupSet = false;
    int group = 0;
    int groupStart = 0;
    while (i < n) {
        const QVariantMap& line = lines[i];
        // S supplies the values of the line, while R only decides whether and how often it is
        // written. When both are the same source the values follow the rows; otherwise S stays on
        // its current row and its values repeat.
        db::Query* S = SourceByIndex(intOf(line, "EXPT_SOURCE_ID"));
        db::Query* R = SourceByIndex(intOf(line, "EXPT_ROW_TABLE_ID"));
        if (!groupSet) {
            group = intOf(line, "EXPT_ROW_TABLE_ID");
            groupSet = true;
            groupStart = i;
        }
        // A row source without rows gives no output for its lines, but the loop still steps
        // through them to reach the next group.
        if (onRow(R)) {
            QString text = FillLayoutText(readMemo(line.value(one("EXPT_TEXT"))), *S, format);
            const int length = intOf(line, "EXPT_LENGTH");
            // Only lines of type 1 are padded, and a longer text is never cut. With length 5 and
            // fill "0" the text "12" becomes "00012" when the fill type is -1 and "12000"
            // otherwise; without a fill character blanks are used.
            if (intOf(line, "EXPT_TYPE") == 1 && length > 0 && text.size() < length) {
                const QString fillText = line.value(one("EXPT_FILL_CHAR")).toString();
                const QChar fill = fillText.isEmpty() ? QChar(u' ') : fillText.at(0);
                text = intOf(line, "EXPT_FILL_TYPE") == -1 ? text.rightJustified(length, fill)
                                                           : text.leftJustified(length, fill);
            }
            appendLine(output, text, endChar);
        }
        ++i;
        // The next line belongs to the same group: go on without moving the row source, so that
        // all lines of a group see the same row.
        if (i < n && intOf(lines[i], "EXPT_ROW_TABLE_ID") == group) continue;
        // The group has ended: once more for the next row of its row source, or on.
        if (!onRow(R)) {
            if (R && R->isOpen()) R->first();
            groupSet = false;
            continue;
        }
        R->next();
        // After the last row the source goes back to its first, because a later group or line may
        // read it again and would find it past the end.
        if (!onRow(R)) {
            R->first();
            groupSet = false;
            continue;
        }
        // The source stands on a further row, so the group is written again from its first line.
        i = groupStart;
    }
}

// Appends one record to the open table for each row of the row source; a source without rows adds
// none. The texts put into the fields are also gathered in written, from which Export finds the
// letters a DOS code page would replace.
void TExportDocService::WriteDbfDocument(const ExportProfile& profile, const ExportFormat& format,
                                         const QString& description, QString& written)
{
    Q_UNUSED(description);
    if (profile.dbf.isEmpty() || !d->dbf) return;
    // Every document takes the sources of the layout's first column.
    const QVariantMap& first = profile.dbf.first();
    db::Query* S = SourceByIndex(intOf(first, "EXPD_SOURCE_ID"));
    db::Query* R = SourceByIndex(intOf(first, "EXPD_ROW_TABLE_ID"));
    const QList<platform::dbf::FieldDef>& fields = d->dbf->fields();
    // Begins from the first row, as the source may have been moved. The value source S stays where
    // it is unless it is the same query as R, so a heading value repeats in every record.
    for (R->first(); onRow(R); R->next()) {
        QVariantList values;
        // The fields are matched to layout columns by name and not by position, because Export
        // leaves out columns of an unsupported type. Where a name occurs twice, the first column's
        // text is taken.
        for (const platform::dbf::FieldDef& f : fields) {
            QString text;
            for (const QVariantMap& col : profile.dbf)
                if (col.value(one("EXPD_NAME")).toString() == f.name) {
                    text = FillLayoutText(readMemo(col.value(one("EXPD_TEXT"))), *S, format);
                    break;
                }
            written += text;
            values << format.DbfValue(f.type, f.name, text);
        }
        d->dbf->appendRecord(values);
    }
    // Leaves the source on a row again: BuildFileName later fills the file name from the same
    // sources.
    R->first();
}

// Makes the file name from a date format and then from the fields of each open source in turn.
// After the last document the sources still hold its data, so the name of a file with several
// documents takes its values from the last one.
QString TExportDocService::BuildFileName(const QString& nameTemplate, const TDataSetArray& sources) const
{
    QString format = nameTemplate;
    // A template without a double quote is taken as plain text: it is quoted whole, so letters
    // such as "d" or "m" in it are not read as parts of a date. Once it contains a quote, only its
    // quoted parts are literal.
    if (!format.contains(u'"')) format = QLatin1Char('"') + format + QLatin1Char('"');
    // "/" stands for the system's date separator, the Ukrainian ".".
    QString name = ExportFormat::FormatDateTime(format, QDateTime::currentDateTime(), QStringLiteral("."));
    for (const TDataSetSource& s : sources) {
        if (!s.DataSet || !s.DataSet->isOpen()) continue;
        QString filled;
        // Each source works on the result of the one before, so a name may mix fields of several
        // sources, and the earlier source in the list comes first.
        TD2::FillTemplateVariables(name, *s.DataSet, std::numeric_limits<int>::max(), QStringLiteral(" "), QStringLiteral(" "), TD2::kAutoDigits, filled);
        name = filled;
    }
    // Values from the documents never give the name a folder part.
    name.replace(u'/', u'-');
    name.replace(u'\\', u'-');
    // These two names mean folders to the file system, so "." becomes "-" and ".." becomes "--".
    if (name == QLatin1String(".") || name == QLatin1String("..")) name.replace(u'.', u'-');
    return name;
}

// Gives the working file its final name, then sends it to the folder, the FTP server and the mail
// address, each if the profile switches it on with -1. The first failure throws and skips the
// remaining targets; what was already delivered is not taken back, only listed in the message.
// Returns the path the file now has, which Export needs for the journal and for removing it.
QString TExportDocService::DeliverFile(const ExportProfile& profile, const QString& workingPath)
{
    QString path = workingPath;
    d->served.clear();
    const QString name = BuildFileName(profile.value("EXP_R_FILENAME"), m_sources);
    // With an empty name the file keeps its working name, and it goes under that name by FTP and
    // mail; the folder target below is skipped.
    if (!name.isEmpty()) {
        const QString target = QFileInfo(path).dir().filePath(name);
        if (target != path) {
            // QFile::rename refuses to overwrite, so a file left under this name has to go first.
            QFile::remove(target);
            // Worked out from the old path while it is still known; after the rename path points
            // to the new name.
            const QString memo = platform::dbf::DbfWriter::memoPath(path);
            if (QFile::rename(path, target)) {
                // A table's memo file goes with it, named after it.
                if (profile.value("EXP_TYPE").toInt() != 0 && QFileInfo::exists(memo)) {
                    QFile::remove(platform::dbf::DbfWriter::memoPath(target));
                    QFile::rename(memo, platform::dbf::DbfWriter::memoPath(target));
                }
                path = target;
            }
        }
    }
    // The files delivered: the text or the table, and the table's memo file.
    QStringList files{path};
    // A table has a memo file only in some cases, so its existence is tested. Where there is one
    // it must travel with the table, and every target therefore works on the list and not on the
    // single path.
    if (profile.value("EXP_TYPE").toInt() != 0 && QFileInfo::exists(platform::dbf::DbfWriter::memoPath(path)))
        files << platform::dbf::DbfWriter::memoPath(path);
    const QString fileName = QFileInfo(path).fileName();
    // Builds the exception instead of throwing it, so the calls read "throw failed(...)". The text
    // is reported once, in Export.
    const auto failed = [this](const QString& target, const QString& reason) {
        QString text = QStringLiteral("Файл експорту не доставлено: ") + target;
        if (!reason.isEmpty()) text += QStringLiteral("\r\n") + reason;
        text += QStringLiteral("\r\nВже доставлено: ") +
                (d->served.isEmpty() ? QStringLiteral("нікуди") : d->served.join(QStringLiteral(", ")));
        text += QStringLiteral("\r\nЕкспорт відмінено!");
        return DeliveryError(text);
    };

    // Folder.
    if (profile.value("EXP_R_SAVE_FILE") == QLatin1String("-1") && !name.isEmpty()) {
        const QString folder = profile.value("EXP_R_PATH");
        // The folder is created with all its missing parents. It is the first target, so a failure
        // here has nothing delivered to list.
        if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
            ReportMessage(QStringLiteral("Помилка при створенні каталогу '") + folder +
                              QStringLiteral("'\r\nФайл експорту не записаний"),
                          core::MsgKind::Error);
            throw AbortError();
        }
        // Each file is written beside its target and takes its place only when whole: a copy
        // that fails (a full disk) leaves the file a run before delivered there as it was.
        std::vector<std::unique_ptr<QSaveFile>> copies;
        const auto refused = [&](const QString& copy, const QString& why) {
            return failed(QStringLiteral("каталог '") + folder + QLatin1Char('\''),
                          QStringLiteral("Файл '") + copy + QStringLiteral("' не записаний: ") + why +
                              (QFileInfo::exists(copy) ? QStringLiteral(". Файл, що вже був там, залишився як був.")
                                                       : QStringLiteral(".")));
        };
        // First all files are written in full, and only the next loop puts them in place. If the
        // memo file cannot be written, the new table does not replace the old one either, and
        // uncommitted copies vanish with the vector.
        for (const QString& file : files) {
            const QString copy = QDir(folder).filePath(QFileInfo(file).fileName());
            copies.push_back(std::make_unique<QSaveFile>(copy));
            QString why;
            if (!copyWhole(file, *copies.back(), why)) throw refused(copy, why);
        }
        for (const auto& copy : copies) {
            errno = 0;
            // The commit can fail as well, for instance when the target may not be replaced, so
            // its result has to be checked before the folder counts as served.
            if (!copy->commit()) throw refused(copy->fileName(), writeFailure(errno, copy->errorString()));
        }
        d->served << QStringLiteral("каталог '") + folder + QLatin1Char('\'');
    }

    // FTP.
    if (profile.value("EXP_R_SAVE_FTP") == QLatin1String("-1")) {
        net::FtpTarget t;
        t.host = profile.value("EXP_R_FTP_ADDRESS");
        t.port = profile.value("EXP_R_FTP_PORT");
        t.login = profile.value("EXP_R_FTP_LOGIN");
        t.password = profile.value("EXP_R_FTP_PASS");
        t.passive = profile.value("EXP_R_FTP_PASSIVE") == QLatin1String("-1");
        t.folder = profile.value("EXP_R_FTP_DIR");
        t.firewallHost = profile.value("EXP_R_FTP_FW_ADDRESS");
        t.firewallPort = profile.value("EXP_R_FTP_FW_PORT");
        t.firewallLogin = profile.value("EXP_R_FTP_FW_LOGIN");
        t.firewallPassword = profile.value("EXP_R_FTP_FW_PASS");
        t.proxyType = profile.value("EXP_R_FTP_PROXY_TYPE");
        t.proxyHost = profile.value("EXP_R_FTP_PROXY_ADDRESS");
        t.proxyPort = profile.value("EXP_R_FTP_PROXY_PORT");
        t.proxyLogin = profile.value("EXP_R_FTP_PROXY_LOGIN");
        t.proxyPassword = profile.value("EXP_R_FTP_PROXY_PASS");
        // The closing quote is added last and shared by both forms: 'host' without a folder, and
        // 'host', папка 'dir' with one.
        const QString target = QStringLiteral("FTP-сервер '") + t.host +
                               (t.folder.isEmpty() ? QString() : QStringLiteral("', папка '") + t.folder) + QLatin1Char('\'');
        // The server counts as served only when each file has been stored; the second one failing
        // makes the whole target fail.
        for (const QString& file : files) {
            const net::FtpResult r = net::FtpStoreFile(t, file, QFileInfo(file).fileName());
            if (!r.stored)
                throw failed(target, (r.loginRefused ? QStringLiteral("Сервер не прийняв логін. ") : QString()) + r.reason);
        }
        d->served << target;
    }

    // E-mail.
    if (profile.value("EXP_R_SAVE_EMAIL") == QLatin1String("-1")) {
        platform::SmtpMail mail;
        mail.fromAddress = profile.value("EXP_R_EMAIL_FROM");
        mail.toAddresses = profile.value("EXP_R_EMAIL_ADDRESS");
        mail.subject = fileName;
        // A text file is the message's text too; a table goes as the attachment only.
        if (profile.value("EXP_TYPE").toInt() == 0) {
            // The text is decoded with the code page the file was written in, or the message would
            // show wrong letters. If the file cannot be opened here, the message is sent with the
            // attachment list and without a text.
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                mail.text = platform::DecodeText(f.readAll(), profile.value("EXP_F_CODEPAGE") == QLatin1String("Dos")
                                                                  ? platform::CodePage::Oem
                                                                  : platform::CodePage::Ansi);
        }
        mail.attachments = files;
        mail.xMailer = QStringLiteral("DIR_Uriv 5.17");
        mail.host = profile.value("EXP_R_EMAIL_SMTP_SERVER");
        mail.port = profile.value("EXP_R_EMAIL_SMTP_PORT");
        mail.login = profile.value("EXP_R_EMAIL_SMTP_LOGIN");
        mail.password = profile.value("EXP_R_EMAIL_SMTP_PASS");
        const QString target = QStringLiteral("e-mail '") + mail.toAddresses + QLatin1Char('\'');
        const platform::SmtpResult r = platform::SendMailSmtp(mail);
        if (!r.sent) throw failed(target, r.FailureText());
        d->served << target;
    }
    return path;
}

// Records the delivered file, its contents and the exported documents in one transaction, so the
// journal has either the whole entry or none of it. It must run while the file still exists,
// because its bytes are read here. A failure is reported and not thrown on: the file has already
// been delivered, and the export counts as done.
void TExportDocService::WriteLog(const ExportProfile& profile, const QList<std::pair<int, QString>>& documents,
                                 const QString& filePath, int profileKey)
{
    db::Transaction& tr = *d->write;
    // A transaction the caller has already started is used as it is, and the commit or rollback
    // below then ends the caller's changes as well.
    if (!tr.inTransaction()) tr.start();
    try {
        db::Query q(*d->database, tr);
        // The key is drawn from the generator beforehand because the file and document rows below
        // refer to it. Firebird does not take generator values back on rollback, so gaps in the
        // keys are normal.
        q.setSql(QStringLiteral("SELECT GEN_ID(IE_LOG_FILE_KEY_GEN, 1) as S FROM RDB$DATABASE"));
        q.open();
        const int key = q.field(0).asInteger();
        q.close();
        q.setSql(QStringLiteral("INSERT INTO IE_LOG_FILE (IELF_KEY_ID, IELF_CONF_TABLE, IELF_CONF_ID, IELF_USERNAME) "
                                "VALUES (:IELF_KEY_ID, :IELF_CONF_TABLE, :IELF_CONF_ID, :IELF_USERNAME)"));
        q.setParam(one("IELF_KEY_ID"), key);
        q.setParam(one("IELF_CONF_TABLE"), one("EXP_CONF"));
        q.setParam(one("IELF_CONF_ID"), profileKey);
        q.setParam(one("IELF_USERNAME"), UserName);
        q.exec();
        // The file, and a table's memo file beside it under its note: the journal gives the
        // table back whole.
        const auto store = [&](const QString& path, const QString& note) {
            QFile file(path);
            const bool exists = file.open(QIODevice::ReadOnly);
            const QByteArray bytes = exists ? file.readAll() : QByteArray();
            q.setSql(QStringLiteral("INSERT INTO TBL_FILES (TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILESIZE, "
                                    "TF_NOTES, TF_FILE) VALUES (:TF_MASTER_TABLE, :TF_MASTER_ID, :TF_FILENAME, "
                                    ":TF_FILESIZE, :TF_NOTES, :TF_FILE)"));
            q.setParam(one("TF_MASTER_TABLE"), one("IE_LOG_FILE"));
            q.setParam(one("TF_MASTER_ID"), key);
            q.setParam(one("TF_FILENAME"), QFileInfo(path).fileName());
            // The size is stored in whole kilobytes, rounded down: 1500 bytes give 1, and a file
            // under 1024 bytes gives 0.
            q.setParam(one("TF_FILESIZE"), exists ? int(bytes.size() / 1024) : 0);
            if (note.isEmpty()) q.setParamNull(one("TF_NOTES"));
            else q.setParam(one("TF_NOTES"), note);
            if (exists) q.setParamBlob(one("TF_FILE"), bytes);
            else q.setParamNull(one("TF_FILE"));
            q.exec();
        };
        store(filePath, QString());
        const QString memo = platform::dbf::DbfWriter::memoPath(filePath);
        if (profile.value("EXP_TYPE").toInt() != 0 && QFileInfo::exists(memo)) store(memo, kJournalMemoNote);
        q.setSql(QStringLiteral("INSERT INTO IE_LOG_DOC (IELD_LOG_FILE_ID, IELD_DOC_TABLE, IELD_DOC_ID, IELD_DOC_NOTES) "
                                "VALUES (:IELD_LOG_FILE_ID, :IELD_DOC_TABLE, :IELD_DOC_ID, :IELD_DOC_NOTES)"));
        // One row for each exported key. The statement is set once and only its parameters change.
        for (const auto& [docKey, notes] : documents) {
            q.setParam(one("IELD_LOG_FILE_ID"), key);
            q.setParam(one("IELD_DOC_TABLE"), profile.value("EXP_MASTER_DOC"));
            q.setParam(one("IELD_DOC_ID"), docKey);
            // The description contains firm and goods names of any length, so it is cut to 50
            // characters for the journal.
            q.setParam(one("IELD_DOC_NOTES"), notes.left(50));
            q.exec();
        }
        tr.commit();
    } catch (const std::exception& e) {
        // The failure may itself have ended the transaction, and a rollback without one would
        // raise a second error.
        if (tr.inTransaction()) tr.rollback();
        const QString why = dynamic_cast<const VedError*>(&e) ? static_cast<const VedError&>(e).text()
                                                              : QString::fromUtf8(e.what());
        ReportMessage(QStringLiteral("Файл експорту доставлено, але журнал експорту не записаний:\r\n") + why,
                      core::MsgKind::Error);
    }
}

// Returns the refusal text for all wrong accounts of the given payment orders, or an empty string
// when there is nothing to refuse. Gathering them all lets the user mend them in one go instead of
// meeting them one export at a time.
QString TExportDocService::WrongIbanRefusal(const QStringList& keys)
{
    d->requireConnection();
    QStringList wrong;
    db::Query q(*d->database, *d->read);
    q.setSql(QStringLiteral("SELECT P_NUMBER, P_DDATE, P_F_ACCOUNT, P_MF_ACCOUNT FROM PDRAFT WHERE P_KEY_ID=:K"));
    for (const QString& item : keys) {
        bool ok = false;
        const int key = item.toInt(&ok);
        // Items that are not numbers are passed over here, as are keys with no order; Export
        // itself raises the error for a malformed key when it comes to it.
        if (!ok) continue;
        q.close();
        q.setParam(QStringLiteral("K"), key);
        q.open();
        if (q.isEmpty()) continue;
        const QString order = QStringLiteral("№ ") + q.field(0).asString().trimmed() + QStringLiteral(" від ") +
                              q.field(1).asDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
        // The numbers are column positions in the SELECT above, so the two must change together.
        const struct {
            const char* whose;
            int field;
        } accounts[] = {{"одержувача", 2}, {"платника", 3}};
        for (const auto& a : accounts) {
            const QString account = q.field(a.field).asString().trimmed();
            // Only accounts recognised as IBANs are judged. An account in another form, or an
            // empty one, does not stop the export.
            if (core::IsIbanAccount(account) && !core::IbanCheckDigitsRight(account))
                wrong << QStringLiteral("доручення ") + order + QStringLiteral(": рахунок ") +
                             QString::fromUtf8(a.whose) + QLatin1Char(' ') + account;
        }
    }
    q.close();
    if (wrong.isEmpty()) return QString();
    return QStringLiteral("Рахунок не проходить перевірку контрольних цифр IBAN, і банк не прийме такий платіж:\r\n") +
           wrong.join(QStringLiteral(";\r\n")) +
           QStringLiteral(".\r\nВиправте рахунок у дорученні. Експорт відмінено, файл не записано.");
}

// One line for each part of the file, listing the letters replaced in it. No more than 20 parts
// are shown, the rest as a count: 25 parts give 20 lines and "і ще 5".
QString OemReplacementText(const QList<OemReplaced>& replaced)
{
    constexpr int kShown = 20;
    QStringList lines;
    for (const OemReplaced& r : replaced) {
        if (lines.size() == kShown) break;
        QStringList letters;
        for (const auto& [from, to] : r.letters) {
            // A letter below 0x80 is a Latin one. It is marked, since otherwise both sides of the
            // arrow could look the same and the message would make no sense.
            QString shown = QStringLiteral("«%1» → «%2»").arg(QString(from), to);
            // A Latin letter looks like the Cyrillic one it stands for.
            if (to.size() == 1 && to.at(0).isLetter() && to.at(0).unicode() < 0x80) shown += QStringLiteral(" (латинська)");
            letters << shown;
        }
        lines << r.part + QStringLiteral(": ") + letters.join(QStringLiteral(", "));
    }
    if (replaced.size() > kShown) lines << QStringLiteral("і ще %1").arg(replaced.size() - kShown);
    return lines.join(QStringLiteral("\r\n"));
}

// Decides whether the file may go out with letters the DOS code page lacks. A silent run accepts
// and leaves a warning, as there is nobody to ask; otherwise the user chooses. Export treats false
// as a cancelled run and removes the working file.
bool TExportDocService::AcceptOemReplacements(const QList<OemReplaced>& replaced)
{
    if (replaced.isEmpty()) return true;
    const QString text = QStringLiteral("У кодуванні DOS (CP866) немає деяких літер і знаків, і у файлі вони будуть "
                                        "записані іншими:\r\n") +
                         OemReplacementText(replaced) +
                         QStringLiteral("\r\nПрочитані з файлу назад, ці тексти не збігатимуться з тими, що в базі.");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (SilentDlg) {
        WarningMessage += QStringLiteral("\r\n") + stamp + QStringLiteral(": ") + text;
        return true;
    }
    if (core::messageDlg(text + QStringLiteral("\r\n\r\nЗаписати файл із цими замінами?"), core::MsgKind::Confirmation,
                         core::mbYesNo) == core::mrYes)
        return true;
    // Written to ErrorMessage directly and not through ReportMessage, which would show the user a
    // second dialog about the answer just given.
    ErrorMessage += QStringLiteral("\r\n") + stamp + QStringLiteral(": ") + text +
                    QStringLiteral("\r\nЕкспорт відмінено!");
    return false;
}

// Runs the whole export for a profile and a list of document keys. It returns true or throws,
// never false: once inside the try block each failure is reported and leaves as AbortError, so
// callers need not show it again. A failure in any document ends the run before anything is
// delivered.
bool TExportDocService::Export(int profileKey, const QString& keys)
{
    d->requireConnection();
    // Tells the handlers below whether the progress display was started, so they stop it only
    // then.
    bool progress = false;
    try {
        // 1. The profile must exist.
        {
            db::Query q(*d->database, *d->read);
            q.setSql(QStringLiteral("SELECT EXP_KEY_ID FROM EXP_CONF WHERE EXP_KEY_ID=:K"));
            q.setParam(QStringLiteral("K"), profileKey);
            q.open();
            if (q.isEmpty() || q.field(0).asInteger() != profileKey) {
                ReportMessage(QStringLiteral("Невідомий профіль експорту! Виберіть профіль експорту зі списку"),
                              core::MsgKind::Error);
                throw AbortError();
            }
        }
        // 2.
        if (UserName.isEmpty()) UserName = QStringLiteral("автоекспорт");
        // 3.
        const ExportProfile profile = LoadExportProfile(*d->database, *d->read, profileKey);
        const ExportFormat format = ExportFormat::FromProfile(profile);
        // 4. The keys: commas and blanks separate, an item may be quoted.
        QStringList items;
        // The list 12, "15" 18 is split into 12, "15" and 18, and the quotes then come off, giving
        // 12, 15 and 18. Commas in a row or at the ends give no empty items.
        for (QString item : keys.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
            if (item.size() >= 2 && item.startsWith(u'"') && item.endsWith(u'"')) item = item.mid(1, item.size() - 2);
            items << item;
        }
        // No document (an automatic export whose filters matched nothing gives "0").
        if (items.isEmpty() || items == QStringList{QStringLiteral("0")}) {
            ReportMessage(QStringLiteral("Немає жодного документу для експорту"), core::MsgKind::Information);
            throw AbortError();
        }
        // A bank refuses a payment order whose IBAN fails its check digits: none is written
        // into its file, and the export says which orders and accounts to mend.
        if (profile.value("EXP_MASTER_DOC").trimmed().compare(QLatin1String("PDRAFT"), Qt::CaseInsensitive) == 0) {
            // Checked before the working file is made, so a refusal leaves nothing to clean up.
            const QString refusal = WrongIbanRefusal(items);
            if (!refusal.isEmpty()) {
                ReportMessage(refusal, core::MsgKind::Error);
                throw AbortError();
            }
        }
        // 5. The working file.
        // Not the shared temporary folder: what is exported is nobody else's to read.
        const QString folder = TempFolder.isEmpty() ? core::GetSpecialFolder(core::sfProgramTemp) : TempFolder;
        QDir().mkpath(folder);
        const bool text = profile.value("EXP_TYPE").toInt() == 0;
        // A fixed name is enough while the file is being made; DeliverFile gives it the name the
        // profile asks for.
        const QString working = QDir(folder).filePath(text ? QStringLiteral("export.txt") : QStringLiteral("export.dbf"));
        const platform::CodePage page =
            format.codePage == QLatin1String("Dos") ? platform::CodePage::Oem : platform::CodePage::Ansi;
        if (!text) {
            QList<platform::dbf::FieldDef> fields;
            for (const QVariantMap& col : profile.dbf) {
                const QString type = col.value(one("EXPD_TYPE")).toString().trimmed().toUpper();
                // The length test is needed because contains() looks for a substring: an empty
                // type or "CM" would pass without it. Columns of any other type are left out of
                // the table.
                if (type.size() != 1 || !QStringLiteral("CMDLNF").contains(type)) continue;
                fields << platform::dbf::StandardField(col.value(one("EXPD_NAME")).toString().trimmed(),
                                                       type.at(0).toLatin1(), intOf(col, "EXPD_SIZE"));
            }
            const QString version = profile.value("EXP_DBF_VERSION");
            // A version that is neither of the two named ones, an empty value included, gives
            // level IV.
            const platform::dbf::Level level = version == QLatin1String("DBaseIII")  ? platform::dbf::Level::III
                                               : version == QLatin1String("DBaseVII") ? platform::dbf::Level::VII
                                                                                      : platform::dbf::Level::IV;
            d->dbf = std::make_unique<platform::dbf::DbfWriter>(working, level, fields, page);
        }
        // 6.
        core::ProgressStart(int(items.size()));
        progress = true;
        // 7.
        QString output;
        const QString endChar = endCharOf(profile);
        // What a DOS page writes as other letters, part by part: told before the file goes.
        QList<OemReplaced> replaced;
        // Notes the replaced letters under the name of the part they occur in: the header, the
        // footer or a document's description. Only the DOS page is examined; for the Windows page
        // the list stays empty and no question is asked.
        const auto noteReplaced = [&](const QString& part, const QString& written) {
            if (page != platform::CodePage::Oem) return;
            const QList<std::pair<QChar, QString>> letters = platform::BestFitReplacements(written, page);
            if (!letters.isEmpty()) replaced << OemReplaced{part, letters};
        };
        if (text && !readMemo(profile.conf.value(one("EXP_TEXT_HEADER"))).isEmpty()) {
            appendLine(output, readMemo(profile.conf.value(one("EXP_TEXT_HEADER"))), endChar);
            noteReplaced(QStringLiteral("заголовок файлу"), readMemo(profile.conf.value(one("EXP_TEXT_HEADER"))));
        }
        // 8.
        QList<std::pair<int, QString>> documents;
        for (const QString& item : items) {
            bool ok = false;
            const int key = item.toInt(&ok);
            // Stops at the first item that is not a number. Documents before it may already be
            // laid out, but nothing has been delivered.
            if (!ok) throw VedError(QStringLiteral("\"%1\" не є ключем документу.").arg(item));
            // Reopens the shared sources for this key. The check and the writing below read
            // m_sources, so the order of these three steps is fixed.
            const QString description = BuildDocumentData(profile.value("EXP_MASTER_DOC"), key, m_sources);
            documents << std::make_pair(key, description);
            QStringList missing;
            // One document with empty required fields cancels the whole export, and the message
            // names that document and the fields to fill in.
            if (!CheckRequiredFields(profile, missing)) {
                ReportMessage(QStringLiteral("Не всі поля заповнені для '") + description +
                                  QStringLiteral("'\r\n\r\nПерелік: ") + missing.join(QStringLiteral(", ")) +
                                  QStringLiteral("\r\nЕкспорт відмінено!"),
                              core::MsgKind::Warning);
                throw AbortError();
            }
            try {
                QString part;
                if (text) {
                    WriteTextDocument(profile, format, part, description);
                    output += part;
                } else {
                    WriteDbfDocument(profile, format, description, part);
                }
                noteReplaced(description, part);
            } catch (const AbortError&) {
                throw;
            } catch (const VedError& e) {
                throw VedError(QStringLiteral("Документ '") + description + QStringLiteral("': ") + e.text());
            }
            core::ProgressStep(1);
        }
        // 9.
        if (text) {
            if (!readMemo(profile.conf.value(one("EXP_TEXT_FOOTER"))).isEmpty()) {
                appendLine(output, readMemo(profile.conf.value(one("EXP_TEXT_FOOTER"))), endChar);
                noteReplaced(QStringLiteral("кінцівка файлу"), readMemo(profile.conf.value(one("EXP_TEXT_FOOTER"))));
            }
            QByteArray bytes;
            // Each CR LF, CR or LF in the text becomes CR LF in the file, whichever end mark the
            // profile uses. CR LF stands first in the pattern so that it counts as one break and
            // not two.
            for (const QString& line : output.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
                bytes += platform::EncodeTextBestFit(line, page) + "\r\n";
            // A layout ending in a line break leaves no extra empty line.
            if (output.endsWith(u'\n') || output.endsWith(u'\r')) bytes.chop(2);
            QFile file(working);
            // The file object ends with this block, so the file is closed before DeliverFile
            // renames and reads it.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                throw VedError(QStringLiteral("Не вдалося записати файл ") + working);
        } else {
            // The table has to be closed before its file is examined, renamed or sent. The writer
            // is then released so that the next export starts with a new one.
            d->dbf->close();
            d->dbf.reset();
        }
        // Nothing goes out before the user knows what it will not give back as it was.
        if (!AcceptOemReplacements(replaced)) {
            QFile::remove(working);
            if (!text) QFile::remove(platform::dbf::DbfWriter::memoPath(working));
            throw AbortError();
        }
        // 10.
        core::ShowStartupStatus(QStringLiteral("Відправка файлу експорту"));
        const QString delivered = DeliverFile(profile, working);
        // Only the name is kept, since the file itself is removed a few steps later.
        m_lastFileName = QFileInfo(delivered).fileName();
        // 11.
        core::ShowStartupStatus(QStringLiteral("Запис логу"));
        // Comes after delivery, so only delivered files are journaled, and before the removal,
        // because the journal stores the file's contents.
        WriteLog(profile, documents, delivered, profileKey);
        // 12.
        QFile::remove(delivered);
        if (!text) QFile::remove(platform::dbf::DbfWriter::memoPath(delivered));
        core::ProgressStop();
        return true;
    } catch (const AbortError&) {
        d->dbf.reset();
        if (progress) core::ProgressStop();
        throw;
    } catch (const VedError& e) {
        d->dbf.reset();
        if (progress) core::ProgressStop();
        ReportMessage(e.text(), core::MsgKind::Error);
        throw AbortError();
    } catch (const std::exception& e) {
        d->dbf.reset();
        if (progress) core::ProgressStop();
        ReportMessage(QString::fromUtf8(e.what()), core::MsgKind::Error);
        throw AbortError();
    }
}

// Builds the key list for an unattended export: the active, undeleted, non-template documents of a
// table, narrowed by the given filters. A filter of 0 means no restriction. The result has the
// form Export splits, such as "12,15", and is "0" when nothing matched.
QString TExportDocService::ListDocuments(const QString& table, int period, int user, int state, int type, int myFirm)
{
    d->requireConnection();
    struct Kind {
        const char* table;
        const char* type;
        const char* state;
        const char* user;
        const char* myFirm;
        const char* name;
    };
    // The filter columns of each table and the column the list is sorted by. An empty string means
    // the table has no such column, and that filter is then ignored: goods have no state or user,
    // firms no state and no own firm. For goods the type filter selects the category.
    static const Kind kinds[] = {
        {"PROEKT", "PK_TYPE", "PK_STATE", "PK_MASTER_USER", "PK_MF_ID", "F_SNAME"},
        {"DOG", "D_TYPE", "D_STATE", "D_MASTER_USER", "D_MF_ID", "F_SNAME"},
        {"SCHET", "S_TYPE", "S_STATE", "S_MASTER_USER", "S_MF_ID", "F_SNAME"},
        {"PDRAFT", "P_TYPE", "P_STATE", "P_MASTER_USER", "P_MF_ID", "F_SNAME"},
        {"STAND", "SC_TYPE", "SC_STATE", "SC_MASTER_USER", "SC_MF_ID", "F_SNAME"},
        {"CAD_STAND", "CS_TYPE", "CS_STATE", "CS_MASTER_USER", "CS_MF_ID", "F_SNAME"},
        {"FORMA", "FR_TYPE", "FR_STATE", "FR_MASTER_USER", "FR_MF_ID", "F_SNAME"},
        {"OFFER", "OF_TYPE", "OF_STATE", "OF_MASTER_USER", "OF_MF_ID", "F_SNAME"},
        {"TOVAR", "TV_CAT_ID", "", "", "TV_MF_ID", "TV_SNAME"},
        {"FIRM", "F_TYPE", "", "F_MASTER_USER", "", "F_SNAME"},
    };
    const Kind* kind = nullptr;
    for (const Kind& k : kinds)
        if (table == QLatin1String(k.table)) kind = &k;
    const auto col = [](const char* c) { return QString::fromLatin1(c ? c : ""); };
    const QString keyColumn = core::TableKeyColumn(table);
    // The own firm is joined by the kind's column where the dictionary names none (goods).
    QString myFirmColumn = core::TableMyFirmColumn(table);
    if (myFirmColumn.isEmpty() && kind) myFirmColumn = col(kind->myFirm);
    const QString firmColumn = core::TableFirmColumn(table);
    QString sql = QStringLiteral("select ") + keyColumn + QStringLiteral(" from ") + table;
    // Both joins are needed beyond the keys themselves: MY_FIRM supplies M_PERIOD_ID for the
    // period filter, and FIRM supplies F_SNAME for sorting.
    if (!myFirmColumn.isEmpty()) sql += QStringLiteral(" left join MY_FIRM on M_KEY_ID=") + myFirmColumn;
    if (!firmColumn.isEmpty()) sql += QStringLiteral(" left join FIRM on F_KEY_ID=") + firmColumn;
    QStringList conditions;
    if (!core::TableDeletedColumn(table).isEmpty()) conditions << core::TableDeletedColumn(table) + QStringLiteral(" = 0");
    if (!core::TableTemplateColumn(table).isEmpty()) conditions << core::TableTemplateColumn(table) + QStringLiteral(" = 0");
    if (!core::TableActiveColumn(table).isEmpty()) conditions << core::TableActiveColumn(table) + QStringLiteral(" = -1");
    // Contracts and invoices marked as offers are kept out of the list, although they lie in the
    // same tables.
    if (table == QLatin1String("DOG")) conditions << QStringLiteral("D_IS_OFFER = 0");
    if (table == QLatin1String("SCHET")) conditions << QStringLiteral("S_IS_OFFER = 0");
    if (kind) {
        // Adds a condition only when the table has the column and the filter is not 0; type 3 for
        // DOG gives "D_TYPE = 3".
        const auto add = [&](const char* column, int value) {
            if (*column && value != 0) conditions << col(column) + QStringLiteral(" = ") + QString::number(value);
        };
        add(kind->type, type);
        add(kind->state, state);
        add(kind->user, user);
        add(kind->myFirm, myFirm);
        // The period belongs to the own firm and not to the document, so it can be filtered only
        // where MY_FIRM is joined.
        if (*kind->myFirm && period != 0) conditions << QStringLiteral("M_PERIOD_ID = ") + QString::number(period);
    }
    if (!conditions.isEmpty()) {
        sql += QStringLiteral(" where ");
        QStringList wrapped;
        // Each condition gets its own brackets, so one that contained an OR would still combine
        // properly with the others.
        for (const QString& c : conditions) wrapped << QLatin1Char('(') + c + QLatin1Char(')');
        sql += wrapped.join(QStringLiteral(" and "));
    }
    sql += QStringLiteral(" ORDER BY ") + (kind ? col(kind->name) + QStringLiteral(" COLLATE WIN1251_UA") : QString());
    QStringList list;
    try {
        db::Query q(*d->database, *d->read);
        q.setSql(sql);
        q.open();
        for (; !q.eof(); q.next()) list << q.field(0).asString();
    } catch (const std::exception& e) {
        const QString why = dynamic_cast<const VedError*>(&e) ? static_cast<const VedError&>(e).text()
                                                              : QString::fromUtf8(e.what());
        ReportMessage(QStringLiteral("Помилка при запиті на формування списку документів для експорту: ") + why,
                      core::MsgKind::Error);
        throw AbortError();
    }
    // An empty result becomes "0", which Export recognises as a list without documents and reports
    // as such.
    return list.isEmpty() ? QStringLiteral("0") : list.join(u',');
}

} // namespace exchange
