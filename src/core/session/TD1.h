#pragma once
// The session data module: the database connection with its one read and one
// write transaction, and the shared SQL, transaction and record helpers every
// window uses. One global instance, D1.
#include "platform/db/dbfwd.h"
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QAbstractButton;
class QIODevice;
class QLabel;
class TDBLookupComboBox;

namespace db {
struct ConnectParams;
}
namespace data {
class MemDataSet;
}
namespace report {
class Report;
}
namespace core {
struct TDataSetSource;
class SettingsList;
class PeriodKeyMap;
struct TableCopyStep;
}

class TD1 : public QObject {
    Q_OBJECT
public:
    explicit TD1(QObject* parent = nullptr);
    ~TD1() override;

    // --- connection ---------------------------------------------------------
    // Attaches the session's database and starts its read transaction.
    void OpenConnection(const db::ConnectParams& params);
    void CloseConnection();
    bool IsConnected() const;
    // False when the connection was lost (the server answered no more).
    bool ConnectionAlive();
    db::Database& Database() const;
    db::Transaction& ReadTransaction() const;
    db::Transaction& WriteTransaction() const;
    db::Query& WriteQuery() const;   // the shared write query, for one-off statements
    bool IsEmbeddedServer() const;
    void SetEmbeddedServer(bool embedded);

    // --- write transaction ----------------------------------------------------
    // How long a write waits for a row another user's transaction holds before it gives
    // up with a lock conflict; applies from the next start.
    static constexpr int kWriteLockTimeoutSeconds = 10;
    void SetWriteLockTimeout(int seconds);
    int WriteLockTimeout() const;
    void StartWrite();
    void CommitWrite();
    void RollbackWrite();
    // Start, execute the query, commit; on a failure roll back, report and rethrow.
    void ExecWrite(db::Query& query);
    // The multi-statement write: start, run the statements, commit; on a failure
    // roll back, report and rethrow.
    void RunWrite(const std::function<void()>& statements);
    // After a write of the session's attachment outside the session's write (a transaction
    // of its own, ended): the tables the attachment wrote since the last notice, told at once
    // by RecordsChanged.
    void NotifyTablesWritten();
    // Counts the notices of written tables: a list re-read at or after a count shows what
    // those notices told.
    quint64 ChangeSerial() const;
    // Rolls back and shows the error; a lock conflict tells that another user is changing
    // the record, so the user keeps what he typed and tries again later.
    void ReportDbWriteError(const std::exception& e);
    void ReportUnknownError(const std::exception& e);

    // --- queries ------------------------------------------------------------
    // A new query on the session's database and read transaction.
    std::unique_ptr<db::Query> NewQuery() const;
    std::unique_ptr<db::Query> NewWriteQuery() const;
    // A query owned by owner, named owner's name + "_Q_" + data source name (or
    // the first free number).
    db::Query* CreateQuery(QObject* owner, const QString& dataSourceName = QString());
    void ResetQuery(db::Query& query);
    void BindQuery(db::Query& query);
    using QueryCallback = std::function<void(db::Query&)>;
    void OpenQuerySql(db::Query& query, const QString& sql, bool open, const QueryCallback& afterOpen,
                      const QueryCallback& beforeOpen, int locateKey, const QString& locateField,
                      const QStringList& values, const QStringList& names);
    void OpenQuerySqlVar(db::Query& query, const QString& sql, bool open, const QueryCallback& afterOpen,
                         const QueryCallback& beforeOpen, int locateKey, const QString& locateField,
                         const QVariantList& values, const QStringList& names);
    void SetFilterParams(db::Query& query, const QStringList& names, const QList<bool>& active,
                         const QVariantList& values);
    bool DeleteRecord(const QString& table, const QStringList& fields, const QVariantList& values,
                      bool ownTransaction, bool quoteValues);
    QVariant LocateByFields(db::Query& query, const QStringList& keyFields, const QVariantList& keyValues,
                            const QString& resultFields);
    int GetGeneratorValue(const QString& generator, bool increment);
    void SetTriggerActive(const QString& trigger, int state, bool ownTransaction);
    void RecalcStock(int periodKey, int myFirmKey);
    void TouchContractTotals();
    void TouchInvoiceTotals();
    QString DatabaseConnectionString(const QString& server, const QString& port, const QString& path) const;
    bool TestDatabaseAttach(const QString& server, const QString& path, int port, const QString& password,
                            const QString& user, QString* errorText = nullptr) const;
    // Refreshes a list: close and open again with the same parameters.
    void RefreshDataSet(db::Query& query);

    // --- record SQL builders and lookups -------------------------------------
    void SetParamValue(db::Query& query, const QString& name, const QVariant& value);
    bool UpdateRecord(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                      const QStringList& setFields, const QVariantList& setValues, bool ownTransaction,
                      bool quoteValues, const QString& blobParam = QString(), const QString& blobFile = QString());
    bool InsertRecord(const QString& table, const QStringList& fields, const QVariantList& values,
                      bool ownTransaction, const QString& blobParam = QString(), QIODevice* blobStream = nullptr);
    bool ExecSqlParams(const QString& sql, const QStringList& names, const QVariantList& values,
                       bool ownTransaction);
    // Selects one record of the table by its key: the key column of the table dictionary, or
    // for a table the dictionary gives none (CAD_LAYOUT) the table's own primary key of
    // one column. A table with neither throws ProgramError.
    QString RecordSelectSql(const QString& table, bool joinFirm) const;
    QString RecordKeyColumn(const QString& table) const;
    QString BuildLookupSql(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                           const QString& resultField, bool quoteValues, const QString& expression = QString()) const;
    QString LookupField(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                        const QString& resultField, bool quoteValues, const QString& expression = QString());
    // The value of resultField in the first row, converted to wantedType; the empty
    // value of that type when there is no row. Database errors are raised.
    QVariant SelectValue(const QString& sql, const QStringList& names, const QVariantList& values,
                         const QString& resultField, QMetaType::Type wantedType);
    bool LookupFields(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                      const QStringList& resultFields, QStringList& output);
    double SumLinkedDocs(const QString& masterTable, const QString& slaveTable, const QString& slaveKeyColumn,
                         const QString& masterSumColumn, const QString& slaveSumColumn, int masterKey,
                         const QString& masterKeyColumn, const QString& slaveDeleteColumn, bool remainder);
    QVariant TextToFieldValue(const db::Query& dataset, const QString& fieldName, const QString& text,
                              int maxLength) const;

    // Report queries (the master one doubles as SumLinkedDocs' scratch query).
    db::Query& RQ1() const;
    db::Query& LookupQuery() const;

    // Called after every open of a bound query (field display formats).
    void SetAfterOpenHook(QueryCallback hook);

    // ===== Each block below belongs to one area; add declarations only inside your own block. =====
    // --- [profiles, start-up and shut-down] ---
    // The whole start-up: choose a profile and open its database. A step that must end
    // the program requests termination and aborts silently (AbortError).
    void DataModuleCreate();
    void DataModuleDestroy();
    bool SelectDatabaseProfile(bool forceDialog);
    void LoadDatabase();
    bool ConnectDatabase(const core::SettingsList& settings);
    bool OpenDatabase(const core::SettingsList& settings);
    bool CheckDbVersion();
    void CloseDatabase();
    // Ends the program when the connection no longer answers.
    void CheckConnection();
    // The same, the cause put first in the one message that tells the lost connection (a
    // write cut with the connection: its error, then what it means for the session).
    void CheckConnection(const QString& cause);
    // The session's watch found the connection ended (the administrator shut the database
    // down or stopped the server, the server went): the user is told at once, as at a call.
    void ConnectionEnded(const db::DbError& reason);
    // What the user is told of a failure: a connection to the server that broke names the
    // server and its port in the program's words (whether the administrator ended it, the
    // server was restarted, or it went away); any other failure its own text.
    QString ErrorText(const std::exception& e) const;
    void CloseAllWindows();
    void CreateMenuForm();
    void SetMdiTabImages();
    void EnsureOwnFirm(int periodKey, core::SettingsList& settings);
    // Replaces the program by a newer copy from folder; true when a restart was requested.
    bool SelfUpdateFromFolder(const QString& folder);
    void StartTimerTimer();
    void OfferOldDatabaseImport(int periodKey, int myFirmKey, int userKey);
    // Where the session writes its status (the splash, then the status bar).
    data::MemDataSet& DBCDS() const;
    int CurrentProfileKey() const;
    void SetCurrentProfileKey(int key);
    QString CurrentProfileName() const;
    bool SessionOpen() const;   // logged in with the menu form shown
    // Steps of later parts of the start-up that other subsystems register.
    using SettingsStep = std::function<bool(core::SettingsList&)>;
    // The own-firm wizard (registered by the directories): creates an own firm from the
    // settings' period, refreshing listDataSet (may be null) afterwards; true only when
    // the firm was written.
    using OwnFirmWizard = std::function<bool(db::Query* listDataSet, const core::SettingsList& settings)>;
    static void SetOwnFirmWizard(OwnFirmWizard wizard);
    static bool HasOwnFirmWizard();
    // Runs the wizard with the splash hidden meanwhile; false when none is registered or
    // it ended without writing a firm.
    bool RunOwnFirmWizard(db::Query* listDataSet, const core::SettingsList& settings);
    static void SetPredecessorImport(std::function<void(const core::SettingsList&)> import);
    static QString ProgramTitle();   // "Ведарій Dizi 5.17"
    // Opens the shared lookup queries of the session (own firms, users, periods …).
    void OpenLookupQueries();
    db::Query* LookupDataSet(const QString& dataSourceName) const;  // e.g. "PeriodDS"
    // A closed master report query no longer drives its slave query.
    void RQ1AfterClose();
    // --- [end profiles, start-up and shut-down] ---
    // --- [rights and login] ---
    // The login dialog and, on OK, the chosen user's rights strings, allowed periods and
    // own firms, the current user and a new session row. False when not confirmed (the
    // previous user and rights stay).
    bool LoginUser(core::SettingsList& settings);
    // Why the next login dialog is asked, shown in it (once); empty: nothing to say.
    void SetNextLoginReason(const QString& text);
    // The user logged in is told, once, that the database was restored from its archive and
    // what was entered after the archive's time is not there (the notice the restore left).
    void TellOfRestore();
    // What a login gives a user: the seven rights strings and the allowed lists.
    struct UserRights {
        QStringList rights;   // read, write, insert, edit, delete, print, export
        QString periods;      // ",key,key," or "-1"
        QString myFirms;
    };
    // Read from the database for the user; the session's own stay as they are.
    UserRights ReadUserRights(int userKey);
    // Steps of the login after the dialog: the seven rights strings and the allowed lists.
    void LoadUserRights(int userKey);
    // Runs check with the session's rights replaced by rights (HasReadRight,
    // IsPeriodAllowed … answer for them); the session's own come back after it.
    bool CheckUnderRights(const UserRights& rights, const std::function<bool()>& check);
    // A change of user, registered by the framework. Before anything changes, guard gets the
    // rights the chosen user will have: it closes the windows he may not open (asking about
    // their unsaved changes under the rights of the user who made them) and answers false
    // when one of them stays open, which keeps the previous user. changed runs once the new
    // user is the session's (the windows that stay name him). The first login of the
    // session, with no user before it, runs neither.
    using UserChangeGuard = std::function<bool(const UserRights& next)>;
    static void SetUserChangeHooks(UserChangeGuard guard, std::function<void()> changed);
    // The distinct values of a rights column over the user's groups joined with ",", and
    // 'U_ADMIN' appended for an administrator.
    QString GetUserRights(const QString& column, int userKey);
    // The logged-in user's rights strings: read, write, insert, edit, delete, print, export.
    const QStringList& SessionRights() const;
    // ",key,key," or "-1" (every one).
    QString AllowedPeriods() const;
    QString AllowedMyFirms() const;
    bool IsPeriodAllowed(const QString& key) const;
    bool IsMyFirmAllowed(const QString& key) const;
    // Log in: closes an open session row, then inserts a new one. Log out: sets the
    // logout time of the open row, if any.
    void WriteUserLog(int userKey, bool logIn);
    void WriteUserLogout();
    int SessionLogKey() const;   // UL_KEY_ID of the open session row, 0 when none
    // Writes the row of a start-up login, held back so that the main window does not wait
    // for its commit; every other write of the journal writes it first.
    void WritePendingLoginLog();
private:
    void WriteUserLogAt(int userKey, bool logIn, const QDateTime& loginTime);
public:
    // U_SNAME of the settings' U_KEY_ID, else the computer's name.
    QString GetCurrentUserName(const core::SettingsList& settings);
    // Before a document of another responsible user is changed: asks for that user's
    // password. False when nothing was asked (he is the settings' user, the setting is off
    // or the current user is an administrator); true when he has no row or the password
    // matches; a wrong password or a cancelled prompt aborts silently (AbortError).
    bool ConfirmOtherResponsible(int responsibleUserKey, const core::SettingsList& settings);
    // Whether the typed password is the user's; a password still stored the old,
    // reversible way is stored as a hash from then on.
    bool CheckUserPassword(int userKey, const QString& typed);
    // Every password still stored the old, reversible way is stored as a hash: run once
    // the database is open, before anyone logs in.
    void UpgradeUserPasswords();

    static bool HasRightToken(const QString& code, const QString& rights);
    bool HasReadRight(const QString& code) const;
    bool HasWriteRight(const QString& code) const;
    bool HasInsertRight(const QString& code) const;
    bool HasEditRight(const QString& code) const;
    bool HasDeleteRight(const QString& code) const;
    bool HasPrintRight(const QString& code) const;
    bool HasExportRight(const QString& code) const;
    // Whether the current user may do kinds (core::ActionKind bits) on code; selectedCount
    // is the caller's selected rows (editors pass 0 or 1), dataSet what the action works
    // on. Shows no message.
    bool CheckActionRight(const QString& code, int selectedCount, unsigned kinds) const;
    bool CheckActionRight(const QString& code, int selectedCount, unsigned kinds, const db::Query* dataSet) const;
    bool CheckActionRight(const QString& code, int selectedCount, unsigned kinds,
                          const data::MemDataSet* dataSet) const;
    bool CheckActionRight(const QString& code, int selectedCount, unsigned kinds, std::nullptr_t) const;
    // U_ADMIN of the user is -1; otherwise, with showMessage, tells that only an
    // administrator may do this.
    bool IsAdmin(int userKey, bool showMessage);
    // Runs the action's update handler, then the action when it is enabled; true when run.
    static bool ExecuteAction(class QAction* action);
    // --- [end rights and login] ---
    // --- [current period, own firm and user] ---
    // PFilterCDS: one row with PeriodId, MyFirmId, UserId and DateId (lists start there).
    data::MemDataSet& PFilterCDS() const;
    void PFilterDSDataChange(const QString& field);
    void ReloadPeriodData();
    void ShowPeriodInStatusBar();
    void ApplyUserStartDate();
    void LoadLastValues(core::SettingsList& settings);
    void LoadLastValues();
    void SaveLastValues();
    void LoadCityList();
    void GetCityList(QStringList& list) const;
    void OpenFirmList(db::Query& dataset, const core::SettingsList& settings);
    void SetFirmListLoadTime(const QDateTime& time);
    void OpenCountries(db::Query& dataset, const core::SettingsList& settings);
    void CheckDirectoryTables(int periodKey);
    void EnsureReportTypes(int userKey);
    int CurrentPeriodKey() const;
    int CurrentMyFirmKey() const;
    int CurrentUserKey() const;
    QDate CurrentStartDate() const;
    void SetCurrentPeriod(int periodKey);
    void SetCurrentMyFirm(int myFirmKey);
    void SetCurrentUser(int userKey);
    // The menu form's selected key, kept between sessions.
    using MenuKeyAccess = std::function<QString()>;
    using MenuKeySelect = std::function<void(const QString&)>;
    void SetMenuKeyAccess(MenuKeyAccess get, MenuKeySelect select);
    // --- [end current period, own firm and user] ---
    // --- [default directory data] ---
    // The rows the program supplies to its directories. Each filler writes in its own
    // write transaction; a failure is rolled back and reported, the table keeps its
    // previous rows and the filler returns false.
    bool FillDefaultTaxes();        // replaces every TAX row, user rows included
    bool FillDefaultTovarKinds();   // replaces every TOVAR_KIND row
    // Replace the category's supplied entries (negative TP_VALUE_INTEGER) of the period
    // or of the user; the user's own entries stay.
    bool FillDefaultTypesOfPeriod(const QString& category, int periodKey);
    bool FillDefaultTypesOfUser(const QString& category, int userKey);
    // The chart of accounts ("AccountCard", period 0, keys -3001 …).
    bool FillDefaultAccounts();
    // Replaces the rows of the group (1 to 5) whose keys are negative.
    bool FillDefaultDocKinds(int group);
    // Insert without deleting first: a second call fails on the keys.
    bool FillDefaultCadZones();
    bool FillDefaultCadConfig();
    // The key of the category's entry with that code in the period, 0 when it has none.
    // A supplied entry's key equals its code only where that key was still free (the
    // first period filled); whoever gives a document a supplied entry by its code (the
    // state -1201 of a new "Форма") takes the entry of the document's period here.
    int TypeKeyByCode(const QString& category, int code, int periodKey);
    // --- [end default directory data] ---
    // --- [report-variable dictionary] ---
    // Template variables (core/data/ReportVariables.h). A table list names tables
    // exactly; an empty list means every table.
    static void ListReportParams(const QStringList& tables, QStringList& list);
    static void ListTemplateVariables(const QStringList& tables, QStringList& list);
    static QString VariableByColumn(const QString& column, bool quoted);
    static QString ColumnByVariable(const QString& variable);
    // Replaces every row of FIELDS by the variables and functions, in one write
    // transaction; a failure leaves FIELDS as it was and tells the user.
    void RewriteFieldsTable(const core::SettingsList& settings);
    // --- [end report-variable dictionary] ---
    // --- [menu form] ---
    // The list dispatcher (TD2.OpenTableList), registered by the framework: opens the list
    // window of a dispatch key, or brings forward the one already open.
    using ListDispatcher = std::function<void(const QString& key, bool modal, const core::SettingsList& settings)>;
    static void SetListDispatcher(ListDispatcher dispatcher);
    // Hands the key to the registered dispatcher; without one the list cannot open and
    // the user is told so.
    void OpenTableList(const QString& key, bool modal, const core::SettingsList& settings);
    // The session's menu form (a TListMenuForm); null while none is shown.
    class TListMenuForm* MenuForm() const;
    // --- [end menu form] ---
    // --- [form state] ---
    // One component of a window whose last values are kept: an object (the form, an
    // in-memory dataset, a control) or a query.
    struct FormComponent {
        FormComponent(QObject* component) : object(component) {}
        FormComponent(db::Query* component) : query(component) {}
        FormComponent(db::Query& component) : query(&component) {}
        QObject* object = nullptr;
        db::Query* query = nullptr;
    };
    // Writes the components' values, in the order given, into the current profile's
    // settings under "Останні значення>" + formName (what each kind keeps:
    // core/settings/FormState.h). An open query is closed and reset afterwards.
    void SaveFormState(const QString& formName, const QList<FormComponent>& components);
    // Reads them back: a form is placed beside the menu form (over the whole client
    // area when it was maximized) and closes on Esc; a query that is closed, or has no
    // saved text, adds "query name=saved text" to paramList. Missing values give defaults.
    void RestoreFormState(const QString& formName, const QList<FormComponent>& components,
                          QStringList* paramList = nullptr);
    // Key-down handlers: on Esc (Qt::Key_Escape) close the sender's form, give the
    // sender's dialog the modal result Cancel, or close the given form. Other keys pass.
    static void CloseOnEscape(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    static void CancelOnEscape(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    static void CloseFormOnEscape(QWidget* form, int& key, Qt::KeyboardModifiers shift);
    // --- [end form state] ---
    // --- [cached type and group trees] ---
    // The tree of a TYPES category (nodes carry keyField's value) or of a table's
    // groups for a period: built from the database on first request, then shared from
    // the pick-tree cache. Owned by the cache.
    class QTreeWidget* GetTypeTree(const QString& category, const QString& period,
                                   const QString& keyField = QStringLiteral("TP_KEY_ID"));
    class QTreeWidget* GetGroupTree(const QString& table, const QString& period);
    // A data-aware combo tree in the edit box's place (its parent, layout slot, geometry,
    // name, font, colours unless the box is yellow, hint, cursor, enabled state); the box
    // is hidden. The combo belongs to the box's parent.
    class TRyDBComboTreeView* ReplaceEditByComboTree(class QLineEdit* edit);
    // Replaces the box, copies the cached tree's nodes into the combo and binds it to
    // dataField of dataSource (the field the box showed).
    class TRyDBComboTreeView* AttachTypeComboTree(class QLineEdit* edit, data::MemDataSet* dataSource,
                                                  const QString& dataField, const QString& category,
                                                  const QString& period,
                                                  const QString& keyField = QStringLiteral("TP_KEY_ID"));
    class TRyDBComboTreeView* AttachGroupComboTree(class QLineEdit* edit, data::MemDataSet* dataSource,
                                                   const QString& dataField, const QString& table,
                                                   const QString& period);
    // Fills again every type combo of the category and period that AttachTypeComboTree
    // made (a type added or renamed in the list shows at once), each showing its field.
    void RefillTypeComboTrees(const QString& category, const QString& period);
    // Gives a combo tree already in place the cached group tree of the table and period and
    // shows again the node its field holds. Nothing for no combo.
    void FillGroupComboTree(class TRyDBComboTreeView* combo, const QString& table, const QString& period);
    // --- [end cached type and group trees] ---
    // --- [document totals and VAT] ---
    // Recomputes the goods lines (unless sumOnly: then only TT_PRICE is rewritten and the
    // stored sums are added), writes the four totals into the current document record
    // (a field with an empty name is skipped; the record is not posted) and the packaging
    // and transport sums when the document has such fields. Rates are in percent; the
    // goods dataset's current row is kept, also on an exception. Returns the gross total.
    static double CalcGoodsTotals(const QString& grossField, const QString& netField, double vatRate,
                                  double taxRate, const QString& vatField, const QString& taxField,
                                  bool correction, bool sumOnly, data::MemDataSet& document,
                                  data::MemDataSet& goods, const core::SettingsList& list);
    // Splits the gross amount of the current record into net, VAT and advertising tax and
    // writes those three; a zero gross writes nothing and returns 0. Returns the gross,
    // rounded when the document settings round the gross first.
    static double SplitGrossTotal(const QString& grossField, const QString& netField, double vatRate,
                                  double taxRate, const QString& vatField, const QString& taxField,
                                  data::MemDataSet& dataSet, const core::SettingsList& list);
    // --- [end document totals and VAT] ---
    // --- [settings stores] ---
    // The period store over INI_TBL (its period key follows the current period) and
    // the server store (period key 0, one query per read); null while no database is open.
    class TIniIBQuery* PeriodIni() const;
    class TIniIBQuery* ServerIni() const;
    // The current profile's settings text; null before the start-up hands it over.
    class TDBMemIniFile* ProfileIni() const;
    // Creates both stores over the session's connection and transactions (replacing any).
    void CreateSettingsStores();
    void FreeSettingsStores();
    // Takes over the profile settings (made over the profile dataset's "Ini" field)
    // and switches on its write-through.
    void SetProfileIni(std::unique_ptr<class TDBMemIniFile> ini);
    void FreeProfileIni();
    // The profile's settings text into its row and the profile file, at once (a computer
    // setting saved is not left to the end of the session). False when it was not stored.
    bool SaveProfileFile();
    // --- [end settings stores] ---
    // --- [settings list and computer settings] ---
    // Rebuilds list for the period, own firm and user from, in this order: the period's
    // rows of INI_TBL, the three keys, the built-in defaults (a stored value wins), this
    // computer's and the profile's settings, and the user's interface settings.
    void LoadSettings(int periodKey, int myFirmKey, core::SettingsList& list, int userKey);
    // This computer's and the current profile's settings: connection, folders, CAD and
    // office programs. Creates the temporary-files folder.
    void ReadLocalSettings(core::SettingsList& list);
    // The user's interface settings (colours, start date, table kind, e-mail texts),
    // each stored under the user's key + ">" + its name.
    void LoadUserInterfaceSettings(int userKey, core::SettingsList& list);
    static void SetSettingValue(const QString& name, const QString& value, core::SettingsList& list);
    static void SetSettingDefault(const QString& name, const QString& value, core::SettingsList& list);
    static void SetSettingDefaultVar(core::SettingsList& list, const QString& name, const QVariant& value);
    // defaultValue without a list, or when the entry is missing, empty or no number.
    static int GetSettingInt(const core::SettingsList* list, const QString& name, int defaultValue);
    static QString BoolToSettingText(bool value);
    // Presets a list's user filter: the filter row behind userCombo (put in edit) takes the
    // current user ("U_KEY_ID"), and when "Настройки: примусовий фільтр по користувачам"
    // is "-1" the filter is switched on (the button's action checked, else the button
    // itself). Nothing without a filter dataset behind the combo.
    static void ApplyUserFilter(TDBLookupComboBox* userCombo, QAbstractButton* filterButton,
                                const core::SettingsList& list);
    // Tells the user and aborts silently unless the creation method name is allowed ("-1").
    static void CheckCreateMethod(const QString& name, const core::SettingsList& list);
    // The firm's name for reports from the field the settings name (transliterated when
    // they say so); name is left unchanged when that field is empty or missing.
    static void FirmReportName(const db::Query& dataSet, const core::SettingsList& list, QString& name);
    static QString Transliterate(const QString& text);
    static QString TransliterateChar(const QString& character);
    // --- [end settings list and computer settings] ---
    // --- [session data helpers] ---
    // The distinct values of column over the rows whose key columns are IN their values,
    // joined by separator; defaultText when there is no row. With quote a value is one
    // text literal; without it a value must be a key or a comma list of keys. A null
    // value is written null. Runs in the scratch query, which is closed afterwards.
    QString JoinColumnValues(const QString& table, const QString& column, const QString& defaultText, bool quote,
                             const QString& separator, const QVariantList& keyValues,
                             const QStringList& keyColumns);
    // COUNT(expression) over the rows whose key columns are IN their key lists.
    int CountRecords(const QString& table, const QString& expression, const QVariantList& keyValues,
                     const QStringList& keyColumns);
    // The rows in which at least one listed field's text equals its value; with all,
    // every row (all fetched). The current row is kept; a closed dataset has none.
    int CountMatchingRows(db::Query& dataset, const QStringList& fieldNames, const QStringList& values, bool all);
    int CountMatchingRows(data::MemDataSet& dataset, const QStringList& fieldNames, const QStringList& values,
                          bool all);
    int DataSetRecordCount(db::Query& dataset);
    int DataSetRecordCount(data::MemDataSet& dataset);

    // A query has no scroll event of its own: whoever drives other data from a query's
    // current row (a list's details, a report's slave query) registers that handler
    // here. The entry goes with owner when one is given; an empty handler clears it.
    void SetAfterScroll(db::Query& dataset, QueryCallback handler, QObject* owner = nullptr);
    QueryCallback AfterScroll(const db::Query& dataset) const;
    // Re-opens the dataset with its scroll handler held back and moves to the row whose
    // keyField holds keyValue (0: the key of the row current before); with fire the
    // handler then runs once. A null dataset: nothing. Errors pass on, the handler and
    // the cursor restored.
    void ReopenAndLocate(const QString& keyField, int keyValue, bool fire, db::Query* dataset);
    int LastRelocatedKey() const;
    // Close and open with the scroll handler held back, then the handler once while the
    // dataset is open. A null dataset: nothing.
    void RefreshDataSet(db::Query* dataset);
    // RQ1's scroll handler while a report has slave data: every parameter of RQ2 named
    // like a field of rq1 takes that field's text (null stays null), then RQ2 refreshes.
    void LinkSlaveReportQuery(db::Query& rq1);
    db::Query& RQ2() const;

    // How a field is shown and edited; null texts and Unchanged leave the field's own.
    struct FieldFormat {
        enum class Align { Unchanged, Left, Right, Center };
        QString displayFormat;  // core::FormatFloat or core::FormatDateTimeText notation
        QString editFormat;
        QString editMask;
        Align align = Align::Unchanged;
    };
    // The shared display formats by field name (any letter case) and, for float,
    // currency and BCD fields, by type, laid over base; a later rule wins.
    static FieldFormat FieldFormatOf(const QString& fieldName, bool floatField);
    static FieldFormat FieldFormatOf(const QString& fieldName, bool floatField, FieldFormat base);
    // The formats of every field of an open dataset, index-aligned with its fields; the
    // entries formats already holds are the base the rules are laid over. List models
    // call it after each open and show values through FieldDisplayText.
    static void SetFieldFormats(const db::Query& dataset, QList<FieldFormat>& formats);
    static void SetFieldFormats(const data::MemDataSet& dataset, QList<FieldFormat>& formats);
    // A value as shown under its format (null shows nothing).
    static QString FieldDisplayText(const FieldFormat& format, const QVariant& value);

    // The control's text as a fixed two-decimal number; a text that is no number
    // focuses the control and leaves result unchanged.
    void FormatAmountText(QWidget* control, QString& result);
    // Preset 0 today, 1 yesterday, 2 this week's Monday, 3 the month's first day, 4 the
    // year's first day, 5 1 January 1990, in the short date format; others: unchanged.
    static void PresetDateText(int preset, QString& result);
    // The calendar for the control's date (today when empty or no date); on OK the
    // control shows the picked date.
    void PickDateIntoControl(QWidget* control);
    QDateTime CalendarDate() const;
    void SetCalendarDate(const QDateTime& date);
    // The date dialog "Календар": shows date, on OK stores the choice there and returns true.
    using DatePicker = std::function<bool(QDateTime& date)>;
    static void SetDatePicker(DatePicker picker);
    // The date dialog on date; true on OK with the choice in date. Raises when no dialog
    // is registered.
    static bool RunDatePicker(QDateTime& date);
    // On OK result is the chosen folder with a trailing "/"; otherwise unchanged.
    void SelectFolder(const QString& caption, const QString& startFolder, QString& result);
    static QString GetComputerName();

    // The export dialog "Експорт" of the exchange subsystem, registered at start-up. With
    // a list panel and no columns it exports the panel's dataset with its visible columns.
    struct ExportRequest {
        QWidget* listPanel = nullptr;
        QString tableName;
        const core::SettingsList* settings = nullptr;
        QString fileName;
        QString caption;
        db::Query* dataset = nullptr;
        data::MemDataSet* memDataSet = nullptr;   // rows kept in memory (a tree's rows)
        QStringList captions;
        QStringList fieldNames;
    };
    using ExportDialog = std::function<int(const ExportRequest&)>;
    static void SetExportDialog(ExportDialog dialog);
    static bool HasExportDialog();
    // The document exporter of the exchange subsystem, registered at start-up: exports the
    // documents (comma-separated keys) by the export profile on the session's connection,
    // journaled under the user of the settings; true once the file is delivered; a refusal
    // is shown and raises AbortError.
    using DocumentExporter =
        std::function<bool(int profileKey, const QString& keys, const core::SettingsList& settings)>;
    static void SetDocumentExporter(DocumentExporter exporter);
    static bool HasDocumentExporter();
    // Raises ProgramError when no exporter is registered.
    static bool RunDocumentExport(int profileKey, const QString& keys, const core::SettingsList& settings);
    void ExportListGrid(QWidget* listPanel, const QString& tableName, const core::SettingsList& settings);
    // The dialog's modal result.
    int ExportDataSet(db::Query& dataset, const QString& caption, const core::SettingsList& settings,
                      const QString& fileName, const QStringList& fieldNames, const QStringList& captions);
    // The same over rows kept in memory, named after tableName.
    int ExportDataSet(data::MemDataSet& dataset, const QString& tableName, const QString& caption,
                      const core::SettingsList& settings, const QString& fileName, const QStringList& fieldNames,
                      const QStringList& captions);

    // The cache of pick trees: name is a type category or "GRP-" and a table, key the
    // period text; lookups compare both exactly and the first match wins. The cache
    // owns the trees until they are dropped or the session module goes.
    void AddPickTree(const QString& name, const QString& key, std::unique_ptr<QObject> tree);
    QObject* FindPickTree(const QString& name, const QString& key) const;
    // Drops the first tree of key (and of category, unless it is empty).
    void DropPickTreeCache(const QString& category, const QString& key);
    // Drops every tree: another database's trees must not answer for this one's.
    void ClearPickTreeCache();
    int PickTreeCount() const;

    // Brings the first MDI child with that caption forward; false when there is none.
    bool ActivateMdiChild(const QString& caption);
    // --- [end session data helpers] ---
    // --- [print entry] ---
    // What the print dialog of the reports subsystem is set up with.
    struct PrintRequest {
        int templateKey = 0;
        int periodKey = 0;
        int myFirmKey = 0;
        QString table, caption, keyField, templateKind;
        const core::SettingsList* settings = nullptr;
        bool direct = false;
        bool closeAfter = false;
    };
    // The print dialog, registered by the reports subsystem; none until then.
    using PrintDialogRunner = std::function<void(const PrintRequest&)>;
    static void SetPrintDialog(PrintDialogRunner runner);
    static bool HasPrintDialog();
    // Loads the record (RQ1, by keyField = key) and its detail rows (RQ2, when slaveSql is
    // given, following RQ1), then runs the print dialog for it. Nothing happens while no
    // print dialog is registered.
    void PrintDocument(const QString& table, const QString& masterSql, const QString& caption, const QString& keyField,
                       int key, const core::SettingsList& settings, const QString& templateKind, bool direct,
                       bool closeAfter, const QString& slaveSql = QString());
    // --- [end print entry] ---
    // --- [report engine] ---
    // The session's report engine; its datasets "frDBMaster" (RQ1, moving it moves RQ2 as
    // the print entry linked them) and "frDBSlave" (RQ2); its value, user-function and
    // begin-document handlers are the three below. Made on first use.
    report::Report& Report();
    // A variable's value: the column of the variable (ColumnByVariable) from RQ2 when it is
    // open and has it, else from RQ1 (RQ1 first while the report engine prints a band over
    // RQ1's rows); left invalid when neither has it.
    void ReportGetValue(const QString& parName, QVariant& parValue);
    void GetVariableValue(const QString& parName, QVariant& value);
    // A template function named as in the templates ("СуммаСловамиУкр", any letter case):
    // its argument p1 evaluated by the engine, the function applied in hryvnias with full
    // currency words over RQ1; val the result quoted for the engine. Other names leave val.
    void ReportUserFunction(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                            QString& val);
    // Binds the data bands: one page, master bands to "frDBMaster" and detail and subdetail
    // bands to "frDBSlave"; several pages, every band of the first to "frDBMaster" and of
    // the second to "frDBSlave".
    void ReportBeginDoc();
    // The template functions (argument text, identifier, currency, dataset) of the reports
    // subsystem, registered at start-up; without them a function leaves val empty.
    using TemplateFunctionEvaluator = std::function<QString(const QString& argument, const QString& identifier,
                                                            const QString& currency, const db::Query* dataSet)>;
    static void SetTemplateFunctionEvaluator(TemplateFunctionEvaluator evaluator);
    // --- [end report engine] ---
    // --- [dataset merge, source-list fields and sum dialog] ---
    // Makes target's rows follow source's: one target row per source row, matched by
    // keyField; a stored row (linkField, its own key, not 0) that finds its source row keeps
    // its key and takes the source's values; new rows get link 0; new rows present at the
    // start and stored rows left over are deleted (so saving deletes them).
    static void MergeDataSetRows(db::Query& source, data::MemDataSet& target, const QString& keyField,
                                 const QString& linkField);
    static void MergeDataSetRows(data::MemDataSet& source, data::MemDataSet& target, const QString& keyField,
                                 const QString& linkField);
    // Between the index of an entry of a data-source list and its display name, in the
    // current row of dataSet (put in edit state when needed). Nothing when no entry fits.
    static void SourceIndexToName(const QList<core::TDataSetSource>& items, data::MemDataSet& dataSet,
                                  const QString& indexField, const QString& nameField);
    static void SourceNameToIndex(const QList<core::TDataSetSource>& items, data::MemDataSet& dataSet,
                                  const QString& nameField, const QString& indexField);
    // "Сума для документу на основі": the amount of a document made from the master at the
    // current row of dataSet. True with sum set when the user chose; false leaves sum.
    // sharesGoods: the sum shares out the master's goods lines (a master total of 0 then
    // takes no other sum).
    bool SelectSumDocBased(const QString& masterTable, const QString& slaveTable, db::Query* dataSet, double rate,
                           double& sum, bool sharesGoods = false);
    using SumDocBasedDialog = std::function<int(const QString& masterTable, const QString& slaveTable,
                                                db::Query* dataSet, double rate, bool sharesGoods)>;
    static void SetSumDocBasedDialog(SumDocBasedDialog dialog);
    static bool HasSumDocBasedDialog();
    // The amount the sum dialog chose last.
    double SelectedSum() const;
    void SetSelectedSum(double sum);
    // --- [end dataset merge, source-list fields and sum dialog] ---

    // --- [window, file-security and service helpers] ---
    // The control itself when it is of the class or has no parent, else the same test
    // upwards; the top-most control when none is of the class (callers test the result).
    static class QWidget* FindParentOfClass(class QWidget* control, const QMetaObject& cls);
    // Enables or disables every widget that owner holds, and the widgets those hold.
    static void SetControlsEnabled(QObject* owner, bool enabled);
    // Shows the control's window, opens the tab pages that hold it (nested ones too) and
    // focuses it. Nothing for no control.
    static void FocusControl(class QWidget* control);
    static void SetListBoxScrollWidth(class QAbstractItemView* listBox, int width);
    // The text editor "Редагування параметру" on one field: OK posts the dataset (true);
    // any other close takes the edit back (false). False at once without a dataset.
    static bool EditMemoField(data::MemDataSet* dataSet, const QString& fieldName,
                              const core::SettingsList& settings);
    // Appends every file under folder whose extension is one of the list (".doc;.xls",
    // separated by ";", "," or blanks), compared whole and without regard to case; files
    // without extension never are.
    static void FindFilesRecursive(const QString& folder, const QString& extensions, QStringList& list,
                                   bool flag);
    static void AddStrings(const QStringList& strings, QStringList& list);
    // Opens an existing file to the users' group (never to others); false when the file
    // is missing or this process may not change its access.
    static bool GrantFileAccess(const QString& fileName);
    // M_JUR_ID of the own firm, 0 when missing or not a number.
    int OwnFirmJurId(int myFirmKey);
    // The database manager program and window (core/session/ServiceTool.h).
    static bool ServiceProgramExists();
    static bool RunServiceProgram();
    static bool OpenServiceManager(int mode);
    // Mails the file to the maker's support through the mail program, its dialog shown.
    // False, with nothing handed over, when the installation names no support address
    // (core::makerAddresses) or there is no main window with a mail hand-over.
    static bool SendFileToAuthor(const QString& text, const QString& fileName);
    // --- [end window, file-security and service helpers] ---
    // --- [print-template store access] ---
    // The code of a firm's default template set by its VAT and advertising-tax
    // percentages: "00", "10", "11" or "01"; empty when either is negative.
    static QString TemplateSetCode(double vatRate, double secondTaxRate);
    // The templates of a document kind (every kind when empty) that serve the own firm or
    // the whole period: not switched off, not of a default set, by name; all rows fetched.
    void OpenTemplatesOfKind(db::Query& dataSet, int periodKey, int myFirmKey, const QString& kind);
    // The one template of the key.
    void OpenTemplates(db::Query& dataSet, int templateKey);
    // Writes the file of the current SHABLON row into the program's temporary folder under
    // the row's file name (its last part only: the file never lands outside that folder)
    // and returns its path; empty when nothing is stored or the file cannot be written. A
    // file of that name is removed first in any case.
    static QString ExtractTemplateFile(const db::Query& dataSet);
    static QString ExtractTemplateFile(const data::MemDataSet& dataSet);
    // Loads folder + SH_FILENAME into SH_FILE of every row; a row whose file is missing
    // keeps its file and its name, and the path tried goes into missing. True when every
    // file was there. Position and controls are given back.
    static bool LoadTemplateFiles(data::MemDataSet& dataSet, const QString& folder, QStringList* missing = nullptr);
    // The same over a query of SHABLON rows, written in one write transaction: a row whose
    // file is found takes it; a missing one keeps its contents and is renamed "Файл не
    // знайдено: " + the path tried. A database error rolls back and is raised.
    void LoadTemplateFiles(db::Query& dataSet, const QString& folder);
    // Installs the default templates (core/session/DefaultTemplates.h) into the database of
    // server, port and path over a connection of its own, then refreshes refreshDataSet
    // (may be null). A failed connection raises; a failed statement rolls back and gives
    // false with the reason. Nothing for an empty folder.
    bool InstallDefaultTemplates(const QString& server, const QString& port, db::Query* refreshDataSet,
                                 const QString& folder, const QString& password, const QString& user,
                                 const QString& path, QString* error = nullptr);
    // Whether the template of the key is a report template of the engine (".frf").
    bool IsFastReportTemplate(int templateKey);
    // Rewrites every default template row with its own values.
    void TouchDefaultTemplates();
    // --- [end print-template store access] ---
    // --- [server options and connection test] ---
    // Why an attach failed: the server was not reached, it refused the login, it could
    // not open the database file, it (or the engine of this computer) left the attach
    // without an answer for the bound, or something else.
    enum class AttachFailure { None, Network, Login, DatabaseFile, Unanswered, Other };
    // TestDatabaseAttach that also tells why the attach failed; serverText receives
    // the server's own words.
    AttachFailure CheckDatabaseAttach(const QString& server, const QString& path, int port, const QString& password,
                                      const QString& user, QString* serverText = nullptr) const;
    // The same for a whole connection string; touches no session state, so worker
    // threads call it.
    static AttachFailure ProbeDatabaseAttach(const QString& database, const QString& user, const QString& password,
                                             QString* serverText = nullptr);
    // CheckDatabaseAttach for the session itself: a database that answers stays attached,
    // and the session's own attach to the same database takes it over, so that the start
    // attaches once. A session already connected is only probed.
    AttachFailure AttachTestedDatabase(const QString& server, const QString& path, int port, const QString& password,
                                       const QString& user, QString* serverText = nullptr);
    // What an attach tried to reach: the server as the profile names it (empty: a file of
    // this computer), its port, the database's alias or path, the login.
    struct AttachTarget {
        QString server;
        QString port;
        QString path;
        QString login;
    };
    // What the user is told about a failed attach, in the program's words: the server by
    // its name and port and what it refused; the server's own text follows only a failure
    // of no known kind.
    static QString AttachFailureMessage(AttachFailure failure, const QString& serverText, const AttachTarget& target);
    // "Сервер бази даних «host», порт port," (without a port: no comma), to be followed by
    // what the server did.
    static QString ServerPhrase(const QString& server, const QString& port);
    // --- [end server options and connection test] ---
    // --- [choices of the pickers] ---
    // The key chosen last in a picker (list windows in choose mode, the group picker)
    // and the text result of a choice (the firm list: the keys of every selected row).
    int SelectedKey() const;
    void SetSelectedKey(int key);
    QString SelectedText() const;
    void SetSelectedText(const QString& text);
    // The firm picker of the framework (its list window in choose mode), registered at
    // start-up: the chosen firm's key, or 0 when nothing was chosen.
    using FirmPicker = std::function<int(int currentKey, const core::SettingsList& settings)>;
    static void SetFirmPicker(FirmPicker picker);
    static int PickFirm(int currentKey, const core::SettingsList& settings);
    // --- [end choices of the pickers] ---
    // --- [dataset and editor operations] ---
    // Into target (in edit or insert state): every field source also has, except the
    // named ones and read-only ones, takes source's value; then each named field the
    // target has takes the value of the same position. Names and values must pair up.
    static void CopyRecordFields(const data::MemDataSet& source, data::MemDataSet& target,
                                 const QStringList& fieldNames, const QVariantList& values);
    static void CopyRecordFields(const db::Query& source, data::MemDataSet& target, const QStringList& fieldNames,
                                 const QVariantList& values);
    // One posted target row per source row; the source ends on its last row.
    static void AppendAllRows(data::MemDataSet& source, data::MemDataSet& target);
    static void AppendAllRows(db::Query& source, data::MemDataSet& target);
    // Sets the named fields on every row; position, controls and edit state are given
    // back. A closed dataset: nothing.
    static void SetFieldsOnAllRows(data::MemDataSet& dataset, const QStringList& fieldNames,
                                   const QVariantList& values);
    // The column's sum over every row (position, controls and edit state kept); 0 when closed.
    static double SumColumn(data::MemDataSet& dataset, const QString& fieldName);
    static double SumColumn(db::Query& dataset, const QString& fieldName);
    // Each row's texts of the non-empty field names, each followed by the separator of its
    // position, the trailing separator cut; defaultText when that leaves nothing.
    static QString JoinRowValues(data::MemDataSet& dataset, const QStringList& fieldNames,
                                 const QStringList& separators, const QString& defaultText);
    static QString JoinRowValues(db::Query& dataset, const QStringList& fieldNames, const QStringList& separators,
                                 const QString& defaultText);
    // Not filled: null, a number 0, the zero date, an empty text; a Boolean only when null.
    static bool IsFieldEmpty(const data::MemDataSet& dataset, const QString& fieldName);
    static bool IsFieldEmpty(const db::Query& dataset, const QString& fieldName);
    // True when every checked field is filled; else focuses the control of the first empty
    // one, hints "Потрібно заповнити це поле" at it and names the field in a line of its
    // window (line, when given, or one of the window's own under the control) that stays
    // until the field is filled or a check passes. checks count only when they are as many
    // as the names (otherwise every field is checked).
    static bool CheckRequiredFields(const data::MemDataSet& dataset, const QList<QWidget*>& controls,
                                    const QStringList& fieldNames, const QList<bool>& checks = {},
                                    QLabel* line = nullptr);
    // The same for a document's save, where a hint that fades is missed: the first empty
    // field's control is focused (its page brought forward) and the field is named, by the
    // label of its control, in a message that stays until the user closes it.
    static bool CheckRequiredFieldsWithMessage(const data::MemDataSet& dataset, const QList<QWidget*>& controls,
                                               const QStringList& fieldNames);
    // What a control is called on its form: the text of the label it (or the row holding
    // it) is the buddy of, without its accelerator and colon; else a group's title; else the
    // title of the tab page it alone fills unnamed; else its tool tip; empty when none.
    static QString ControlCaption(const QWidget* control);
    // The same without the tool tip: only what the form shows by the control.
    static QString ControlLabel(const QWidget* control);
    // The short hint at a control (the framework's balloon), registered at start-up; a
    // tool tip until then.
    using ControlHint = std::function<void(QWidget* control, const QString& text)>;
    static void SetControlHint(ControlHint hint);
    static void ShowControlHint(QWidget* control, const QString& text);
    // The firm picker from currentKey; a chosen firm goes into target's field (posted)
    // unless that field is read-only, then listDataSet is refreshed. Either may be null.
    void PickFirmIntoField(db::Query* listDataSet, int currentKey, data::MemDataSet* target,
                           const QString& fieldName, const core::SettingsList& settings);
    // The calendar on the field's date (today when empty); on OK the field, in edit state,
    // takes CalendarDate().
    void PickDateIntoField(data::MemDataSet& dataset, const QString& fieldName);
    // --- [end dataset and editor operations] ---
    // --- [goods-line operations] ---
    // Posts any pending edit of lines, then appends and posts one line for the goods item
    // at goodsItem's current row; extra fields are set last. A failed line is cancelled.
    static void AddGoodsLine(const db::Query& goodsItem, data::MemDataSet& lines, double quantity, double price,
                             double startPrice, double discount, const QString& currency,
                             const QStringList& extraNames = {}, const QVariantList& extraValues = {});
    static void AddGoodsLine(const data::MemDataSet& goodsItem, data::MemDataSet& lines, double quantity,
                             double price, double startPrice, double discount, const QString& currency,
                             const QStringList& extraNames = {}, const QVariantList& extraValues = {});
    // "name - 2 шт (colour: red, size: XL)" per named line, joined by separator.
    static QString GoodsListText(const QString& nameField, const QString& separator, data::MemDataSet& lines);
    static QString GoodsListText(const QString& nameField, const QString& separator, db::Query& lines);
    // The special-taxation dialog over one record holding TV_LOCAL_TAXES, TV_VAT_RATE,
    // TV_VAT_VAL and TV_VAT0_ARTICLE_ID (the framework's form), registered at start-up;
    // true when the user confirmed it.
    using LocalTaxesDialog = std::function<bool(data::MemDataSet& record, const core::SettingsList& settings)>;
    static void SetLocalTaxesDialog(LocalTaxesDialog dialog);
    // The special taxation of the goods keys (decimal keys separated by commas) from the
    // dialog, after the question, in a write of its own. True when the goods were changed;
    // false, with nothing changed, when the user cancelled or said No.
    bool SetGoodsLocalTaxes(const QString& keys, const core::SettingsList& settings);
    // The goods picker of the directories ("Вибір товару з каталогу"), registered at
    // start-up: appends goods lines to lines. Arguments are handed on unchanged.
    struct TovarSelectArgs {
        data::MemDataSet* lines = nullptr;
        QString currency;
        QDate date;
        int goodsGroup = 0;
        int priceType = 0;
        int firmKey = 0;
        bool incoming = false;
        int myFirmKey = 0;
        double vatRate = 0;
        double taxRate = 0;
        const core::SettingsList* settings = nullptr;
        QString docTable;   // the document's table (its goods lines' TT_DOC_TABLE); empty: not known
    };
    using TovarSelectPicker = std::function<void(const TovarSelectArgs& args)>;
    static void SetTovarSelectPicker(TovarSelectPicker picker);
    static bool HasTovarSelectPicker();
    // Shows the goods picker over the goods lines; nothing while none is registered.
    void ShowTovarSelect(data::MemDataSet& lines, const QString& currency, const QDate& date, int goodsGroup,
                         int priceType, int firmKey, bool incoming, int myFirmKey, double vatRate, double taxRate,
                         const core::SettingsList& settings, const QString& docTable = QString());
    // --- [end goods-line operations] ---
    // --- [computed list-column expressions] ---
    // The SQL expression behind a computed list column's alias (its sub-select), to be
    // written in WHERE and ORDER BY where the alias cannot stand; any other name comes
    // back unchanged. Exact, case-sensitive comparison.
    static QString ColumnSqlExpression(const QString& column);
    // Every alias of the dictionary, in its order.
    static QStringList ComputedColumnAliases();
    // --- [end computed list-column expressions] ---
    // --- [delete guards] ---
    // Which documents of the view ALLDOCS the linked-documents viewer lists: those hung on
    // a master (its table and keys), of own firms, made from templates, of counterparties,
    // of one table, meeting a condition the program made. Keys are comma lists of integers;
    // empty texts filter nothing.
    enum class DeletedDocs { Live, InBin, Any };
    struct LinkedDocsFilter {
        QString masterTable;
        QString masterKeys;
        QString myFirmKeys;
        QString templateKeys;
        QString firmKeys;
        QString slaveTable;
        QString extraCondition;
        bool tableBoxEnabled = false;
        bool allowActions = false;
        DeletedDocs deleted = DeletedDocs::Live;
    };
    // The viewer loaded without being shown: how many rows it lists, and showing it.
    class LinkedDocsView {
    public:
        virtual ~LinkedDocsView() = default;
        virtual int DocumentCount() = 0;
        virtual void ShowModal() = 0;
    };
    using LinkedDocsViewFactory =
        std::function<std::unique_ptr<LinkedDocsView>(const LinkedDocsFilter& filter, const core::SettingsList& settings)>;
    // The framework's viewer, registered at start-up. Without one the guards cannot tell
    // and refuse with a program error.
    static void SetLinkedDocsView(LinkedDocsViewFactory factory);
    static bool HasLinkedDocsView();
    // True when no document, live or in the recycle bin, refers to the counterparties;
    // otherwise offers to show them and gives false.
    bool CheckFirmsUnused(const QString& firmKeys, const core::SettingsList& settings);
    // True when the documents have no live slave documents, or, with allowOverride, when
    // the user answers Yes to deleting anyway (Retry shows them).
    bool CheckNoSlaveDocs(const QString& masterTable, const QString& masterKeys, const core::SettingsList& settings,
                          bool allowOverride);
    // True when the key list is not empty and no live document was made from the print
    // templates (SHABLON keys); table, when given, narrows to the slaves of that table.
    bool CheckTemplatesUnused(const QString& table, const QString& templateKeys, const core::SettingsList& settings);
    // True when no live document has one of the users as its responsible user.
    bool CheckUsersUnused(const QString& userKeys, const core::SettingsList& settings);
    // The ALLDOCS condition (alias AD) of documents whose responsible user is one of keys.
    static QString ResponsibleUsersCondition(const QString& userKeys);
    // --- [end delete guards] ---
    // --- [files panel embedding] ---
    // The framework's files panel (TFileGridForm), registered at start-up: over the
    // TBL_FILES dataset of an edit session, with the names of its key, content, file-name,
    // size and description columns.
    using FileGridEmbedder = std::function<QWidget*(QWidget* host, data::MemDataSet* dataSet, const QString& keyField,
                                                    const QString& contentField, const QString& fileNameField,
                                                    const QString& sizeField, const QString& notesField,
                                                    const core::SettingsList& settings)>;
    static void SetFileGridEmbedder(FileGridEmbedder embedder);
    // The panel filling host and shown (it belongs to host; without a host, to the caller,
    // and hidden). Raises ProgramError when no panel is registered.
    QWidget* EmbedFileGrid(QWidget* host, data::MemDataSet* dataSet, const QString& keyField,
                           const QString& contentField, const QString& fileNameField, const QString& sizeField,
                           const QString& notesField, const core::SettingsList& settings);
    // --- [end files panel embedding] ---
    // --- [document panels embedding] ---
    // The document header, goods-lines and master-documents panels of the framework,
    // registered at start-up. Each binding names the editor's datasets and columns (an
    // empty name: the document has no such column); changed is the editor's recompute of
    // its totals, called after anything that bears on them.
    struct DocHeaderBinding {
        QString table;
        data::MemDataSet* header = nullptr;
        data::MemDataSet* goods = nullptr;   // none for documents without goods lines
        QString numberField, dateField, vatValueField, taxValueField, vatRateField, firmField, myFirmField,
            accountField, rateField, templateField;
        std::function<void()> changed;
        const core::SettingsList* settings = nullptr;
    };
    struct GoodsGridBinding {
        QString table;
        data::MemDataSet* header = nullptr;
        data::MemDataSet* goods = nullptr;
        QString currencyField, dateField, dateText, rateField, myFirmField, accountField, firmField, vatValueField,
            taxValueField;
        int goodsGroup = 0;
        int priceType = 1;   // 1: the counterparty's price type applies; 0: incoming prices
        std::function<void()> changed;
        const core::SettingsList* settings = nullptr;
    };
    using DocHeaderEmbedder = std::function<QWidget*(QWidget* host, const DocHeaderBinding& binding)>;
    using GoodsGridEmbedder = std::function<QWidget*(QWidget* host, const GoodsGridBinding& binding)>;
    using MasterDocsEmbedder = std::function<QWidget*(QWidget* host, const QString& table, data::MemDataSet* links,
                                                      const core::SettingsList& settings)>;
    static void SetDocPanelEmbedders(DocHeaderEmbedder header, GoodsGridEmbedder goods, MasterDocsEmbedder masters);
    // Each panel fills host and is shown (it belongs to host; without a host, to the
    // caller, and hidden). Raises ProgramError while the framework has not registered it.
    QWidget* EmbedDocHeader(QWidget* host, const DocHeaderBinding& binding);
    QWidget* EmbedGoodsGrid(QWidget* host, const GoodsGridBinding& binding);
    QWidget* EmbedMasterDocs(QWidget* host, const QString& table, data::MemDataSet* links,
                             const core::SettingsList& settings);
    // --- [end document panels embedding] ---

    // --- [period copy] ---
    // Copies the set-up of the old period into the new one (whose row exists): own firms with
    // their banks, contacts, variables, templates, numbering and goods; the period's
    // numbering (replacing the new period's own), groups, goods categories, types, CAD and
    // stand set-up, goods with their tasks and group rows, e-mail templates with their files,
    // reminders, import and export profiles, template orders, settings and every own firm's
    // template documents with their goods lines. Every copied row gets a new key and every
    // link between copied rows points to the copy. Runs inside the caller's write
    // transaction when one is active (the caller commits), else in one of its own; a failure
    // leaves nothing of the copy and passes on.
    void CopyPeriodData(int oldPeriodKey, int newPeriodKey);
    // One step of the copy, in the running write transaction: true when it ran to its end
    // (also when it had no row to copy).
    bool CopyTableRows(const core::TableCopyStep& step, core::PeriodKeyMap& keyMap);
    // The link columns of the rows the filter selects, rewritten to the copies' keys (null
    // where the key map has none); false when there are no link columns.
    bool RemapTableLinks(const QString& table, const QString& keyColumn, const QStringList& linkColumns,
                         const QStringList& linkTables, const QStringList& filterColumns,
                         const QVariantList& filterValues, core::PeriodKeyMap& keyMap);
    // The goods lines of every copied document of docTable, onto the copies.
    void CopyDocGoodsLines(core::PeriodKeyMap& keyMap, const QString& docTable);
    // --- [end period copy] ---
    // --- [currency-rate download and debt rate] ---
    // The rate of the pair from the configured rate page (settings of section "Курс"): the
    // number between the pair's left and right boundary texts, divided by its divisor and
    // rounded to its precision. 0 when it could not be obtained: a pair not meant for
    // download, a page that could not be reached and a text that is no number are told; a
    // page without the boundary is opened in the browser instead.
    double DownloadCurrencyRate(const QString& currency1, const QString& currency2, const core::SettingsList& settings);
    // One GET of url through the proxy when server is given; on success the page, read in
    // the ANSI code page, as lines. False (lines empty) when the request failed.
    static bool HttpGet(const QString& url, QStringList& lines, const QString& server, const QString& port,
                        const QString& login, const QString& password);
    // The defaults of section "Курс" for EUR/UAH, USD/UAH and RUR/UAH into the period store.
    void WriteCurrencyDefaults();
    // The same rows for a new period, inside the running write transaction; a new database
    // gets them for its first period from its scripts.
    void AddCurrencyDefaults(int periodKey);
    // The rate for a whole contract whose debt is paid at a new rate: asks for the rate
    // (rate proposes it and receives what was entered); the old rate stays on the paid part.
    // Cancelled: oldRate. With no debt and nothing paid the entered rate is the result.
    static double CorrectRateForDebt(double& rate, double oldRate, double debt, double paid);
    // How a page is shown in the browser (the desktop's by default; tests set their own).
    using UrlOpener = std::function<void(const QString& url)>;
    static void SetUrlOpener(UrlOpener opener);
    // --- [end currency-rate download and debt rate] ---
    // --- [stand numbers] ---
    // The stand-number labels (STAND_NUM) of the layout that lie inside the outline (a point
    // text, relative to the stand's insertion point offsetX, offsetY), written by format
    // (empty: prefix, text and suffix joined by "-") and joined by separator (empty: ", "):
    // at most one number per prefix, and only the first unless "Стенд: список номерів" is
    // "-1". Empty when none lies inside.
    void FindStandNumbers(int layoutKey, const QString& outline, QString& result, const core::SettingsList& settings,
                          const QString& separator, const QString& format, double offsetY, double offsetX);
    // --- [end stand numbers] ---

Q_SIGNALS:
    // Every table (upper case) whose rows a commit wrote, as the engine counts them: the
    // statements', their triggers' and the procedures' they ran; serial is ChangeSerial() of
    // the notice. What shows rows read from any of them reads them again: at once for
    // RecordsChanged, after the running event for RecordsCommitted (the commit's writer may
    // read them itself first).
    void RecordsChanged(const QStringList& tables, quint64 serial);
    void RecordsCommitted(const QStringList& tables, quint64 serial);

private:
    void ExecStatement(db::Query& query, bool ownTransaction);
    // After a commit: RecordsCommitted for the tables the attachment wrote since the last
    // notice.
    void TellWritten();
    // The tables the attachment wrote since the last notice (none when it cannot be asked).
    QStringList TakeWrittenTables();
    struct Private;
    std::unique_ptr<Private> d;
};

// Replaces programFile by a newer copy of the same name from folder (both trusted:
// owned by root or this user and writable by nobody else). True when replaced.
bool ReplaceProgramFromFolder(const QString& folder, const QString& programFile);

// The session data module of the running program (null before it exists).
extern TD1* D1;
