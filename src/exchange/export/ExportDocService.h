#pragma once
// The document exporter: a list of documents of one table written by an export profile
// into one text or DBF file, checked for required fields, delivered to a folder, an FTP
// server and a mailbox, and recorded in the exchange journal. It runs on the connection it
// is given, so the program and the database manager can both use it; every message goes
// through the one message dialog service unless SilentDlg is set.
#include "core/session/Messages.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <map>
#include <memory>
#include <utility>

namespace db { class Database; class Field; class Query; class Transaction; }

namespace exchange {

// One named data source of a document: its statement with one parameter set, the open
// query, the comma list of its field names and its caption.
struct TDataSetSource {
    QString SQL;
    QStringList ParamNames;
    QStringList ParamValues;
    db::Query* DataSet = nullptr;
    QString FieldNames;
    QString Caption;
};
using TDataSetArray = QList<TDataSetSource>;

// A profile as stored: the EXP_CONF row and its text lines, DBF columns and required
// fields, each row by column name.
struct ExportProfile {
    QVariantMap conf;
    QList<QVariantMap> text;    // by EXPT_INDEX
    QList<QVariantMap> dbf;     // by EXPD_INDEX
    QList<QVariantMap> check;   // by EXPC_FIELD
    QString value(const char* column) const;
};
ExportProfile LoadExportProfile(db::Database& database, db::Transaction& read, int key);

// The value formatting options of a profile.
struct ExportFormat {
    QString sumSep = QStringLiteral(",");
    QString sumMult = QStringLiteral("1");
    QString codePage = QStringLiteral("Win");
    bool translit = false;
    QString dateFormat = QStringLiteral("dd/mm/yyyy");
    QString dateSep = QStringLiteral(".");
    QString boolTrue = QStringLiteral("-1");
    QString boolFalse = QStringLiteral("0");
    static ExportFormat FromProfile(const ExportProfile& profile);

    // The text of one field value under the options (code-page conversion is the file's).
    QString FormatFieldValue(const db::Field& field) const;
    // The same for a value of a kind: 'S' text, 'I' integer, 'B' flag (SMALLINT), 'F'
    // floating or money, 'D' date or date-time.
    QString FormatValue(char kind, const QVariant& value) const;
    // A date-time in a format of the old notation ("dd/mm/yyyy", "hh:nn:ss", quoted
    // literals); "/" gives separator.
    static QString FormatDateTime(const QString& format, const QDateTime& value, const QString& separator);
    // A value text of the file read back for a DBF column: a number with the profile's
    // separator, a date in its format, a flag by its texts; a text that does not convert
    // is refused with a VedError naming the column.
    QVariant DbfValue(char type, const QString& column, const QString& text) const;
};

// The characters a part of a DOS file (a document, by its description; the header or the
// footer) is written with in place of others its page lacks.
struct OemReplaced {
    QString part;
    QList<std::pair<QChar, QString>> letters;
};
// The parts one line each, at most twenty, "part: «Ґ» → «Г», «І» → «I» (латинська)"; empty
// when nothing is replaced.
QString OemReplacementText(const QList<OemReplaced>& replaced);

// A layout text with every "_FIELD_" of the query's fields replaced by its formatted value.
QString FillLayoutText(const QString& text, const db::Query& source, const ExportFormat& format);

// Why a delivery target failed: the target's name and the reason.
struct DeliveryFailure {
    QString target;
    QString reason;
};

class TExportDocService : public QObject {
    Q_OBJECT
public:
    explicit TExportDocService(QObject* owner = nullptr);
    ~TExportDocService() override;

    void SetConnection(db::Database& database, db::Transaction& read, db::Transaction& write);

    QString ErrorMessage;
    // What a run did that the user should know of without it stopping the run (with
    // SilentDlg, the letters a DOS file writes as others); stamped as ErrorMessage is.
    QString WarningMessage;
    bool SilentDlg = false;
    QString UserName;
    // The temporary folder of the working file; the system's when empty.
    QString TempFolder;

    // Exports the documents (a comma list of keys) by the profile; true when the file was
    // written, delivered and journaled. A refusal is reported and raises AbortError.
    bool Export(int profileKey, const QString& keys);
    // Why payment orders of the keys cannot go to the bank: each order whose payee's or
    // payer's IBAN fails its check digits, named with the account; empty when none does.
    QString WrongIbanRefusal(const QStringList& keys);
    // The keys of the documents an automatic export of a profile takes, "0" when none;
    // a failed statement is reported with its text and raises AbortError.
    QString ListDocuments(const QString& table, int period, int user, int state, int type, int myFirm);
    // The sources of one document of the table (key 0: every source empty, with its
    // columns), opened; returns the document's description.
    QString BuildDocumentData(const QString& table, int key, TDataSetArray& sources);
    // The file name from a template: date letters outside quotes, template variables of the
    // sources' current rows; never a folder part.
    QString BuildFileName(const QString& nameTemplate, const TDataSetArray& sources) const;
    void ReportMessage(const QString& text, core::MsgKind kind);

    // The file the last Export delivered, under its final name (it is deleted afterwards).
    QString LastFileName() const { return m_lastFileName; }
    // Every source list of the last document.
    const TDataSetArray& Sources() const { return m_sources; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    TDataSetArray m_sources;
    QString m_lastFileName;

    void OpenSources(TDataSetArray& sources);
    db::Query* SourceByIndex(int index);
    bool CheckRequiredFields(const ExportProfile& profile, QStringList& missing) const;
    void WriteTextDocument(const ExportProfile& profile, const ExportFormat& format, QString& output,
                           const QString& description);
    void WriteDbfDocument(const ExportProfile& profile, const ExportFormat& format, const QString& description,
                          QString& written);
    // Before a DOS file is delivered: which letters of which documents its page cannot hold
    // and what they are written as; false when the user stops the export (with SilentDlg it
    // goes on, told in WarningMessage).
    bool AcceptOemReplacements(const QList<OemReplaced>& replaced);
    QString DeliverFile(const ExportProfile& profile, const QString& workingPath);
    void WriteLog(const ExportProfile& profile, const QList<std::pair<int, QString>>& documents,
                  const QString& filePath, int profileKey);
};

// Field names of the profile's layouts the editor lists: "_NAME_" of every source field.
QStringList ListAllFields(const TDataSetArray& sources);

} // namespace exchange
