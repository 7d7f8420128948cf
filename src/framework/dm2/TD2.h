#pragma once
// The shared data module of the document framework: the icon list of the whole program,
// the balloon through which every message, question and hint is shown, the help and the
// tip of the day, and the mailing busy flag with its thread.
#include "core/session/Messages.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QDate;
class QPainter;
class QRect;
class QThread;
class QWidget;
class TTipDialog;
class TACad;
class TD1;

// --- [arrays, dataset, blob and text-insertion helpers] ---
class QAbstractItemView;
class QIODevice;
class QLineEdit;
class QPlainTextEdit;
namespace data { class MemDataSet; }
namespace db { class Field; class Query; }
// The common list of names or values, and of integers, that list windows pass on.
using TOpenArray = QStringList;
using TIntArr = QList<int>;
// --- [end arrays, dataset, blob and text-insertion helpers] ---
// --- [list dispatcher] ---
namespace core { class SettingsList; }
namespace framework { struct ListWindowCreator; }
struct TListOpenArgs;
// --- [end list dispatcher] ---
// --- [groups] ---
class TGrpListTreeForm;
// --- [end groups] ---

class TD2 : public QObject, public core::MessagePresenter {
    Q_OBJECT
public:
    explicit TD2(QObject* parent = nullptr);
    ~TD2() override;

    // The icon list: index = number of "MENU_ICO_<number>" - 1.
    QList<QIcon> IL;
    static constexpr int kMenuIconCount = 30;
    static QString MenuIconResource(int number);

    void LoadMenuIcons();

    static void FillCadObjectKindNames(QStringList& list);
    static void FillCadObjectKindCodes(QStringList& list);
    // Occurrences of part, each removed before the next search ("ab" in "aabb" counts 2).
    static int CountOccurrences(const QString& text, const QString& part);
    // Paints item index of a list or combo control whose items read name=value: the
    // control's ground, then the name only.
    static void DrawNameValueItem(QPainter* painter, QWidget* control, int index, const QRect& rect,
                                  bool selected);
    static void DrawNameValueText(QPainter* painter, const QString& itemText, const QRect& rect,
                                  const QBrush& ground, const QColor& textColor);

    // Messages and queries (through the one message service, so answerers see them all).
    int AssistMessageDlg(const QString& msg, core::MsgKind kind, core::MsgButtons buttons, int helpCtx = 0,
                         core::MsgButton defaultButton = core::mbYes);
    bool AssistQueryDlg(const QString& caption, const QString& prompt, QString& value);
    // A short hint pointing at control, gone after 1000 ms.
    void ShowHintAtControl(QWidget* control, const QString& text);
    void ShowHelpTopic(const QString& topic);
    void UpdateHelpAction(QAction* action);

    // Tip of the day. The number of the tip shown last lives in the current profile's
    // settings ("Останні значення", "Останній: поради номер") once there are any; until
    // then in this module. The two hooks, when set, keep it elsewhere.
    std::function<int()> LoadTipNumber;
    std::function<void(int)> StoreTipNumber;
    void ShowStartupTip();
    // The tip window ready to be shown, none without a tips file.
    TTipDialog* PrepareStartupTip(QWidget* parent = nullptr);
    void Assistant1TipsTipChange(int tipNumber);

    // Mailing state.
    bool MailBusy() const { return m_mailBusy; }
    void SetMailBusy(bool busy) { m_mailBusy = busy; }
    QThread* MailThread() const;
    void SetMailThread(QThread* thread);
    // Asks the mailing thread to stop and waits for it; the thread's calls into the main
    // thread keep being served meanwhile.
    void StopMailThread();

    // core::MessagePresenter
    int showMessage(const core::MessageRequest& request) override;
    bool showQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool showSecretQuery(const QString& caption, const QString& prompt, QString& value) override;

    // --- [arrays, dataset, blob and text-insertion helpers] ---
    static void MakeOpenArray(const QStringList& source, TOpenArray& dest);
    static void MakeIntArr(const QList<int>& source, TIntArr& dest);
    static void ClearOpenArray(TOpenArray& dest);

    // Nothing for no or a closed dataset. Otherwise an empty dataset gets a new row and a
    // browsed one is put into edit; then every name that is a field of the dataset gets
    // the value of the same position (names and values must be as many).
    static void SetDataSetValues(data::MemDataSet* dataSet, const QStringList& names, const QStringList& values);
    // SetDataSetValues on every dataset of an edit session, master first.
    static void SetClientDSValues(const QList<data::MemDataSet*>& dataSets, const QStringList& names,
                                  const QStringList& values);
    // Deletes every row whose field text is one of the comma-separated keys.
    static void DeleteRowsByKeys(const QString& keys, const QString& fieldName, data::MemDataSet* dataSet);

    // Blob and memo fields. Loading puts the dataset into edit (a new row when it is
    // empty) unless it is editing already. Saving into a file raises "Файл відсутній!"
    // when nothing is stored (no row, a null or empty field) and then leaves a file of
    // that name untouched. Otherwise the content is written beside the target and takes
    // its name in one step: when the target cannot be replaced, even after a retry 100 ms
    // later, the message "Файл з такою назвою існує і він зайнятий іншою програмою.
    // Неможливо зберегти файл." is shown and the operation aborts silently; the old file
    // stays as it was whatever fails.
    static void LoadBlobFieldFromFile(data::MemDataSet* dataSet, const QString& fieldName, const QString& fileName);
    static void LoadBlobFieldFromStream(data::MemDataSet* dataSet, const QString& fieldName, QIODevice& stream);
    static void SaveBlobFieldToFile(data::MemDataSet* dataSet, const QString& fieldName, const QString& fileName);
    static void SaveBlobFieldToFile(db::Query& dataSet, const QString& fieldName, const QString& fileName);
    static void SaveBlobFieldToStream(data::MemDataSet* dataSet, const QString& fieldName, QIODevice& stream);
    static void SaveBlobFieldToStream(db::Query& dataSet, const QString& fieldName, QIODevice& stream);
    static void SaveBlobToFile(const db::Field& field, const QString& fileName);
    static void SaveBlobToStream(const db::Field& field, QIODevice& stream);
    static bool IsBlobEmpty(const db::Field& field);
    static bool IsBlobEmpty(data::MemDataSet* dataSet, const QString& fieldName);

    // Inserts the list's current item at the caret into the memo's field text and stores
    // it in the field (the dataset into edit). Nothing when the list has no current item.
    static void InsertItemIntoDBMemo(QPlainTextEdit* memo, data::MemDataSet* dataSet, const QString& fieldName,
                                     QAbstractItemView* list);
    // Inserts the list's current item at the caret of the edit, focuses the edit (its
    // window and tab page shown) and puts the caret back where it was, nothing selected.
    static void InsertItemIntoEdit(QLineEdit* edit, QAbstractItemView* list);
    // --- [end arrays, dataset, blob and text-insertion helpers] ---
    // --- [document numbering] ---
    // The next number of the triple (master table, master record, numbered document
    // table) in Number: the counter's format, or DefaultFormat ("_номер_" when empty) for
    // a counter that does not exist yet, expanded with today's date and MasterNumber for
    // "_номер1_". Database errors raise, after the write-error message when the number
    // was taken in a transaction of its own.
    void NextDocNumber(const QString& MasterTable, int MasterId, const QString& DocTable,
                       const QString& MasterNumber, const QString& DefaultFormat, QString& Number);
    // --- [end document numbering] ---
    // --- [list dispatcher] ---
    // Opens the list window of a dispatch key ("FIRM", "PERIOD>SCHET", "DOG>RASHOD") for
    // the settings' period, own firm and user, or brings forward the open window of the
    // same caption. Refused rights are told and open nothing; a key that names no window
    // opens nothing. Modal: the call returns when the window closes. No settings raises.
    void OpenTableList(const QString& key, bool modal, const core::SettingsList* settings);
    // Every part of the key by its table caption (a part that names no table keeps its
    // text), joined by the separator.
    static QString KeyPathCaption(const QString& separator, const QString& key);
    // Whether the session's user may open the table of the rights code; when he may not,
    // says so as the dispatcher does for its list ("У Вас недостатньо прав відкривати
    // таблицю Банки"). For the windows that show a table's rows other than its list
    // (pickers), which must refuse as the list would.
    bool MayOpenTable(const QString& code);
    // Opens a list window of a registered kind with the given arguments as the dispatcher
    // does (an MDI child, or modal), without the dispatcher's rights checks and lookups.
    void OpenListWindow(const framework::ListWindowCreator& creator, const TListOpenArgs& args, bool modal);

private:
    // Makes OpenTableList the session's list dispatcher (TD1::SetListDispatcher) for as
    // long as this module lives.
    struct ListDispatcherHook {
        explicit ListDispatcherHook(TD2& module);
        ~ListDispatcherHook();
        ListDispatcherHook(const ListDispatcherHook&) = delete;
        ListDispatcherHook& operator=(const ListDispatcherHook&) = delete;
    };
    ListDispatcherHook m_listDispatcherHook{*this};

public:
    // --- [end list dispatcher] ---
    // --- [recycle bin] ---
    // Deletes the rows of keys (comma-separated integers). Each row is decided alone: a
    // row of a document table whose delete flag is live (0 or empty) goes to the recycle
    // bin (flag -1, last editor = the settings' user, a history entry "D" for the first
    // such key); a row already in the bin, a row of any other table, or any row while
    // Shift is held is deleted for good, together with what hangs on it (its contacts,
    // accounts, goods lines, group rows, files, links both ways, variables, numbering
    // rows and history; PurgeRecords). Each kind asks its question unless skipQuestion.
    // ownTransaction: a write of its own, else inside the caller's. Afterwards refreshes
    // dataSet (may be null). True when anything was written. Database errors pass on
    // after the write-error message.
    bool DeleteToBin(db::Query* dataSet, const QString& table, bool ownTransaction, bool skipQuestion,
                     const core::SettingsList& settings, const QString& keys, const QString& keyColumn);
    // Removes the rows of keys of the table for good with everything that hangs on them,
    // inside the running write transaction; a row is removed only while requireBinned
    // finds it in the recycle bin. Returns the keys removed.
    static QList<int> PurgeRecords(const QString& table, const QString& keyColumn, const QList<int>& keys,
                                   bool requireBinned);
    // DeleteToBin of the table with its question and a transaction of its own.
    bool DeleteActionF(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteAct(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteDog(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteDov(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteNalog(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteNalogIn(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteOffer(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteActSpis(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteOstatIn(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteOplata(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteKasIn(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteKasOut(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeletePDraft(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteRashod(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteVozvratC(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteVozvratP(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteSchet(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteForma(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteVypiska(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteActIn(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteAvans(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeletePrihodIn(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    bool DeleteSchetIn(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    // Counterparties (comma-separated keys). Refused, with the message, while any document
    // (live or in the bin) refers to one of them (TD1::CheckFirmsUnused, which offers to
    // show them). Each firm by its own state: live ones go to the archive of deleted firms
    // after one question, firms already there are erased, with what hangs on them, after
    // the question that names them. dataSet is reopened on its F_KEY_ID. True when written.
    bool DeleteFirms(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    // CAD islands, after the question about the stands on them (erased with the islands).
    bool DeleteCadIslands(const QString& keys, db::Query* dataSet, const core::SettingsList& settings);
    // --- [end recycle bin] ---
    // --- [contact-history entries from document operations] ---
    // When the settings' period has an active rule (FIRM_HIS_DOC) for the table and the
    // operation ("I", "U", "D", "R"), starts a contact-history entry for the document's
    // counterparty with the subject "<operation> <table caption>[ №<number>]" through the
    // registered entry wizard. False when no rule applies or no wizard is registered.
    bool LogDocOperation(const QString& table, int docKey, const QString& operation,
                         const core::SettingsList& settings);
    // The history wizard of the directories, registered at start-up: names and values of
    // the entry (FH_F_ID, FH_CONTACT_ID, FH_SUBJECT, FH_TERM_DDATE); true when an entry
    // was made.
    using FirmHistoryEntry = std::function<bool(const QString& typeCode, db::Query* dataSet, const QStringList& names,
                                                const QStringList& values, const core::SettingsList& settings)>;
    static void SetFirmHistoryEntry(FirmHistoryEntry entry);
    // Whether the wizard is registered (actions that start it are disabled until then).
    static bool HasFirmHistoryEntry();
    bool NewFirmHistoryEntry(const QString& typeCode, db::Query* dataSet, const QStringList& names,
                             const QStringList& values, const core::SettingsList& settings);
    // --- [end contact-history entries from document operations] ---
    // --- [linked documents viewer] ---
    // The viewer "Підлеглі документи" (TDocShowForm) over the filter, shown modally; true
    // when it closed with OK (only its select action does that). SelectSlaveDocs shows the
    // select action "ВИБРАТИ": on true TD1::SelectedKey holds the chosen document's key and
    // TD1::SelectedText its table.
    bool ShowSlaveDocs(const QString& masterTable, const QString& masterKeys, const QString& myFirmKeys,
                       const QString& templateKeys, const QString& firmKeys, const QString& slaveTable,
                       const QString& extraCondition, bool tableBoxEnabled, bool allowActions, bool deleted,
                       const core::SettingsList& settings);
    bool SelectSlaveDocs(const QString& masterTable, const QString& masterKeys, const QString& myFirmKeys,
                         const QString& templateKeys, const QString& firmKeys, const QString& slaveTable,
                         const QString& extraCondition, bool tableBoxEnabled, bool allowActions, bool deleted,
                         const core::SettingsList& settings);
    // Before an outgoing document is saved: with "Настройки: вихідні документи в проектах"
    // at "-1" a document without any master link must get a project (the project list in
    // choose mode); its link row goes into linkDataSet. False, after the message (and with
    // page shown), when none was chosen.
    bool AttachNewDocToProject(data::MemDataSet* linkDataSet, const QString& table, int firmKey, QWidget* page,
                               const core::SettingsList& settings);
    // The project list (TListProektForm) in choose mode on the counterparty's first project;
    // the chosen project's key, 0 when none was chosen or the list is not registered.
    int SelectProjectFor(int firmKey, const core::SettingsList& settings);
    // --- [end linked documents viewer] ---
    // --- [document history view] ---
    // The history of one record (TDocHistoryForm), shown modally.
    void ShowDocHistory(const QString& table, int key, const core::SettingsList& settings);
    // --- [end document history view] ---
    // --- [bank lookups] ---
    // B_MFO of the bank key; empty when there is no such bank.
    static QString BankMfo(int bankKey);
    // B_NAME of the bank key; empty when there is none.
    static void BankName(int bankKey, QString& name);
    // The name of the bank of the MFO; when none, an empty name and the message
    // "МФО невірний. Не міститься в базі банків !" with where a bank is added. An empty
    // MFO gives an empty name without a message. False, with the name untouched and nothing
    // read, when the user may not open the bank directory (MayLookUpBanks): the code stays
    // as he typed it and the bank's name is his to write.
    static bool CheckBankMfo(const QString& mfo, QString& name);
    // Whether the session's user may read the bank directory, so that a typed MFO may name
    // its bank: a user refused the table learns nothing of it by a code either.
    static bool MayLookUpBanks();
    // The tool tip an account's MFO and bank fields carry for a user who may not read the
    // bank directory; empty for anyone else.
    static QString BankLookupRefusedHint();
    // --- [end bank lookups] ---
    // --- [record helpers] ---
    // Makes sure the master record has a numbering row (DOC_NUM) for every document table
    // of the list: the missing ones are inserted with lastNum, format and the settings'
    // user. Inside a running write transaction the rows join it, and a failure propagates
    // so that the caller's whole write is undone; otherwise they are written and committed
    // in a transaction of their own, and a failure is rolled back and reported by false.
    bool CreateDocNumRows(const QString& masterTable, int masterKey, const QStringList& docTables, int lastNum,
                          const QString& format, const core::SettingsList& settings);
    // Adds the caption of every entry of the roll field dictionary (framework/dm2/RollFields.h),
    // in dictionary order, that list does not hold yet.
    static void AddGoodsVariableCaptions(QStringList& list);
    // --- [end record helpers] ---
    // --- [templates window] ---
    // The templates window of a document table in choose mode, modal: true when a template
    // was chosen, its key then in TD1::SelectedKey.
    bool SelectTemplate(const QString& table, const core::SettingsList& settings);
    // --- [end templates window] ---
    // --- [mail hand-over] ---
    // Hands the message to the user's mail program: the first address of the ";" list as
    // TO, the next as CC, the rest as BCC, each named RecipientName made safe; every
    // non-empty attachment by its position. False when the mail program did not take it:
    // with failure, why (nothing shown); without, after "Помилка при формуванні листа!"
    // and why. An address of the list that is none is refused so, before anything is handed
    // over (nothing makes it into another address).
    bool SendMail(const QString& subject, const QString& body, const QString& addresses,
                  const QString& recipientName, const QStringList& attachments, bool showDialog,
                  QString* failure = nullptr);
    // "e-mail: підпис email за умовчанням" with every "///" a line break.
    static QString DefaultEmailSignature(const core::SettingsList& settings);
    // --- [end mail hand-over] ---
    // --- [mail of documents and stored messages] ---
    // The stored message ACTION_F of the key (subject, text, the counterparty's name, its
    // contact's e-mail) with its stored files, to the mail program. False when it was not
    // handed over (also when the user chose not to send without a missing file). An
    // address that is none (its contact's e-mail with a blank inside, without "@") is not
    // handed over: with badAddress, why, naming the contact (nothing shown); without it,
    // after a message saying so.
    bool SendActionEmail(int actKey, bool showDialog, QString* badAddress = nullptr);
    // "Відправити по e-mail" of a document list: a message to the counterparty's main
    // contact from the e-mail template the user picks (the last one offered first) or from
    // the default subject and signature, the template variables filled from the document,
    // the template's and the document's stored files attached (with includeLinked, or when
    // the template says so, also those of its order lines and subordinate documents).
    // A counterparty without an e-mail, or whose e-mail is no address, is told before
    // anything else; with no template of
    // the table the user is asked whether to write without one. With "Розсилка через
    // SMTP" chosen in the settings and their SMTP server and port given, the letter goes
    // over that server at once as a queued message; otherwise it goes to the mail program,
    // and when that does not take it and the settings name an SMTP server, the user is
    // offered to send it over that server.
    // True when the mail program took it or it went to the SMTP sending; false when the
    // user stopped or it failed (after the message saying why).
    bool SendDocsByEmail(const QString& table, int key, int firmKey, bool includeLinked,
                         const core::SettingsList& settings);
    // The mail program did not take a document's letter (failure: why): with an SMTP
    // server in the settings, the question whether to send it over that server; on Yes the
    // letter is queued (its stored files with content copied) to email and sent at once.
    // An empty failure (the settings chose SMTP) asks nothing. False, after the message,
    // when it was not queued.
    bool SendDocsBySmtp(const QString& failure, const QString& subject, const QString& body, const QString& email,
                        int firmKey, const QStringList& fileKeys, const core::SettingsList& settings);
    // Appends the TBL_FILES keys (as text) of a document's files to list: its own (for the
    // tables that keep files), and with includeLinked those of its order lines and of
    // every subordinate document.
    static void CollectDocFileKeys(QStringList& list, const QString& table, int key, bool includeLinked);
    // Writes the stored files of keys (a comma list of TF_KEY_ID) into folder (empty: the
    // program's temporary folder) and appends their paths to fileNames. A file of that
    // name that cannot be replaced gets the tick count in its name. A file stored without
    // content is not written: its name goes into missing and the others are written all
    // the same. Keys that are no integer list raise before anything is read.
    static void ExtractFiles(QStringList* fileNames, const QString& keys, const QString& folder,
                             QStringList* missing = nullptr);
    // When files are missing: names them and asks whether to send without them. True
    // when nothing is missing or the user says Yes.
    static bool ConfirmMissingAttachments(const QStringList& missing);
    // --- [end mail of documents and stored messages] ---
    // --- [template variables in texts] ---
    // Decimals of a float value found from the value itself.
    static constexpr int kAutoDigits = 2147483647;
    // Every "_variable_" of the report-variable dictionary whose column is a field of
    // dataSet is replaced by that field's value in its template form (texts cut to
    // maxLength, their line breaks and tabs replaced; floats with digits decimals). Only the
    // text as written is searched, never a value put into it. A text of five characters or
    // fewer is left as it is.
    static void FillTemplateVariables(const QString& text, const db::Query& dataSet, int maxLength,
                                      const QString& lineBreak, const QString& tabText, int digits, QString& result);
    // Fills each text from the whole record of one document (the document joined with its
    // counterparty, own firm, account, period, print template and first goods line), read
    // by query (a query of the caller's on the session's database, given the kind's
    // statement only when the kind changes); any other table gives the counterparty alone.
    // results gets one entry per text. True.
    static bool FillDocTemplateTexts(const QStringList& texts, QStringList& results, const QString& table, int docKey,
                                     int firmKey, db::Query& query);
    // The variables of the report-variable dictionary still standing in text ("_СчетНомер_"),
    // each once, in the order found: what filling left unfilled, since the record had no
    // such field.
    static QStringList UnfilledTemplateVariables(const QString& text);
    // The statement FillDocTemplateTexts reads a table's record with, and its key parameter.
    static QString DocTemplateSql(const QString& table, QString* keyParam = nullptr);
    // The template form of one field's value (the print templates' own), registered at
    // start-up; without it filling a text is a program error.
    using TemplateFieldText = std::function<void(const db::Query& dataSet, const QString& column, int maxLength,
                                                 const QString& lineBreak, const QString& tabText, int digits,
                                                 QString& text)>;
    static void SetTemplateFieldText(TemplateFieldText formatter);
    static bool HasTemplateFieldText();
    // --- [end template variables in texts] ---
    // --- [group change of a parameter] ---
    // Sets one column of the records of keys (a comma list of integers) to one value the
    // user gives in "Групова зміна параметру": mode 0 a value of the list of listSource
    // (shown by listField, kept by listKeyField), 1 a type of category and period, 2 a
    // yes/no flag. One UPDATE over those keys in a write of its own. False when cancelled,
    // for no keys, or when the write failed (rolled back and told).
    bool GroupChangeParam(const QString& table, const QString& keyField, const QString& keys, const QString& fieldName,
                          const QString& currentValue, const QString& label, int mode, db::Query* listSource,
                          const QString& category, const QString& period, const QString& listKeyField,
                          const QString& listField);
    // --- [end group change of a parameter] ---
    // --- [mailings and queued messages] ---
    // The message editor of the mail subsystem (one ACTION_F message and its files in an
    // edit session), registered at start-up.
    class EmailMessageEditor {
    public:
        virtual ~EmailMessageEditor() = default;
        // Over the message of key (0: none yet); listDataSet (may be null) follows a save.
        virtual void OpenMessage(db::Query* listDataSet, int key, const core::SettingsList& settings) = 0;
        // A new message of the counterparty and kind (0: queued) in place of the one held.
        virtual void InitNewMessage(int firmKey, int actType) = 0;
        virtual data::MemDataSet* Message() const = 0;
        virtual data::MemDataSet* Files() const = 0;
        // Writes the message and its files; false when refused or failed (after the message).
        virtual bool SaveMessage() = 0;
        // The key of the message written last; 0 before.
        virtual int SavedMessageKey() const = 0;
        // Shown modally; true when it closed with the message written.
        virtual bool ShowModal() = 0;
    };
    using EmailMessageEditorFactory = std::function<std::unique_ptr<EmailMessageEditor>()>;
    static void SetEmailMessageEditor(EmailMessageEditorFactory factory);
    static bool HasEmailMessageEditor();
    // The mail thread of the mail subsystem: sends the queued messages of the period and
    // user (0: all) in mode 1 (the mail program) or 2 (SMTP). Registered at start-up.
    // messageKey above 0: that queued message alone, which the thread reports once sent.
    using MailThreadFactory = std::function<QThread*(int mode, int periodKey, int masterUserKey,
                                                     const core::SettingsList& settings, int messageKey)>;
    static void SetMailThreadFactory(MailThreadFactory factory);
    static bool HasMailThreadFactory();
    // Whether a mailing can be chosen (its list window is registered).
    static bool CanPickMailing();
    // The mailing chosen in the mailings list (choose mode); 0 when none.
    int PickMailingTemplate(const core::SettingsList& settings);
    // Adds the records of keys of table to a mailing the user picks: one recipient row per
    // record (a record already there becomes pending again), the rows of other tables
    // leaving the mailing after the question. One write; a failure writes nothing. True
    // when written.
    bool AddToMailing(const QString& description, const QString& table, const QString& keyField, const QString& keys,
                      const QString& firmField, const QString& numberField, const QString& dateField,
                      const core::SettingsList& settings);
    // One queued message per pending recipient of the mailing that has an e-mail, its
    // texts filled from the recipient's record, with the mailing's files (and the
    // record's first file when the mailing attaches documents); each served row is
    // marked. A letter that cannot be written as it should (a variable its record cannot
    // fill, a subject too long once filled) is not queued: its row stays pending and
    // notQueued names it, its recipient and why; the others are queued. Returns the number
    // of messages queued.
    int GenerateMailing(int templateKey, const core::SettingsList& settings, QStringList* notQueued = nullptr);
    // A queued message (-502) of the counterparty's main contact with the texts and the
    // stored files of attachments (TF_KEY_ID texts) copied to it, saved at once through
    // form (created on first use). True when saved.
    bool QueueEmailMessage(int firmKey, int periodKey, int userKey, const QString& subject, const QString& text,
                           const QString& html, const QStringList& attachments,
                           std::unique_ptr<EmailMessageEditor>& form, const core::SettingsList& settings);
    // A new message in the editor (created when form is none) with the named fields set;
    // shown modally with modal. False, after its message, when the own firm is not ready
    // or no editor is registered; with modal, whether it was saved.
    bool EditEmailMessage(db::Query* dataSet, int firmKey, int actType, bool modal, const QStringList& names,
                          const QStringList& values, std::unique_ptr<EmailMessageEditor>& form,
                          const core::SettingsList& settings);
    // Starts the mail thread with the busy flag set until it ends. False, after the
    // message, when no mail thread is registered or one runs already.
    bool StartMailThread(int mode, int periodKey, int masterUserKey, const core::SettingsList& settings,
                         int messageKey = 0);
    // The thread ended: the flag cleared, the thread forgotten.
    void MailThreadDone();
    // --- [end mailings and queued messages] ---
    // --- [card openers] ---
    // The cards of a counterparty, a contact and a contact-history entry, opened through
    // the editor registry; nothing when the card is not registered.
    void EditFirm(db::Query* dataSet, const QString& key, const core::SettingsList& settings);
    // No list: the card for the key alone; nothing for an empty key. Always false.
    bool OpenFirmCard(const QString& key, const core::SettingsList& settings);
    void EditFirmContact(db::Query* dataSet, const QString& key, const core::SettingsList& settings);
    void EditFirmHistory(db::Query* dataSet, const QString& key, const core::SettingsList& settings);
    // A counterparty-history rule (FIRM_HIS_DOC) in its editor, TFirmHistoryDocForm.
    void EditFirmHistoryDoc(db::Query* dataSet, const QString& key, const core::SettingsList& settings);
    // A stand template (TStandTemplateForm) and a stand hatch (TStandHatchForm) in their editors.
    void EditStandTemplate(db::Query* dataSet, const QString& key, const core::SettingsList& settings);
    void EditStandHatch(db::Query* dataSet, const QString& key, const core::SettingsList& settings);
    // A CAD text style (TCadFontForm) and a CAD template (TCadTemplateForm) in their editors.
    void EditCadFont(db::Query* dataSet, const QString& key, const core::SettingsList& settings);
    void EditCadTemplate(db::Query* dataSet, const QString& key, const core::SettingsList& settings);
    // An island of a hall plan (TCadIslandForm) in its editor.
    void EditCadIsland(db::Query* dataSet, const QString& key, const core::SettingsList& settings);
    // A CAD stand (TCadStandForm) in its editor.
    void EditCadStand(db::Query* dataSet, const QString& key, const core::SettingsList& settings);
    // A stand scheme (TStandLayoutForm; key 0: a new one of the settings' period). With lock,
    // the scheme is locked for the time of the editor (nothing opens when another user holds
    // it) and unlocked afterwards, also after an error: the unlock's result. Without: false.
    bool EditStandLayout(db::Query* dataSet, int key, bool lock, const core::SettingsList& settings);
    // A stand (TStandForm) under the lock of its scheme: nothing opens when another user holds
    // the scheme; the scheme is unlocked when the editor closes, also after an error.
    void EditStand(db::Query* dataSet, int key, const core::SettingsList& settings);
    // The period's list of e-mail texts (the mail subsystem's window "TListSendEmailForm"),
    // modal; afterwards dataSet (may be null) is reopened on its ET_KEY_ID. False when the
    // window is not registered.
    bool EditEmailTemplates(const QString& caption, db::Query* dataSet, const core::SettingsList& settings,
                            int period);
    // --- [end card openers] ---
    // --- [directory pickers] ---
    // Each opens its directory's list window (registered by kind) in choose mode as a
    // modal window and returns the chosen key; 0 when cancelled or when the list window
    // is not registered or cannot choose. A current key greater than 0 is shown first.
    int SelectFirm(int currentKey, const core::SettingsList& settings);
    // The keys of every firm selected, the current one first, comma-separated; empty
    // when cancelled.
    void SelectFirms(const core::SettingsList& settings, QString& result);
    int SelectEmailTemplate(int currentKey, const QString& docType, const core::SettingsList& settings);
    int SelectTovar(int currentKey, int orderFlag, const core::SettingsList& settings);
    int SelectMyFirm(int currentKey, const core::SettingsList& settings);
    int SelectPeriod(int currentKey, const core::SettingsList& settings);
    int SelectBank(int currentKey, const core::SettingsList& settings);
    int SelectDpi(int currentKey, const core::SettingsList& settings);
    // The group picker over a group tree query (G_KEY_ID, TG_MASTER_ID, G_SNAME,
    // G_CHILD_COUNT; parameters G_MASTER_TABLE and G_PERIOD_ID): the chosen group's key,
    // 0 when nothing was chosen.
    int SelectGroups(const QString& sql, const QString& masterTable, int periodId, int currentGroup,
                     const core::SettingsList& settings);
    // --- [end directory pickers] ---
    // --- [choice dialogs] ---
    // The check-list dialog: on "Виконати" Result holds the values of the checked items in
    // list order. True when it closes with OK.
    bool SelectFromList(const QStringList& Items, const QStringList& Values, QStringList& Result,
                        const QString& Prompt, const core::SettingsList& Settings);
    // The single-choice dialog, Value preselected (the first item when no value matches,
    // the last when Value is empty); on OK Value is the chosen item's value.
    bool SelectOne(const QStringList& Items, const QStringList& Values, QString& Value, const QString& Prompt,
                   const core::SettingsList& Settings);
    // One of the tables by caption, the first preselected: on OK Table is its name,
    // otherwise (and for no tables) empty.
    void SelectTable(const QStringList& Tables, const core::SettingsList& Settings, QString& Table);
    // --- [end choice dialogs] ---
    // --- [price levels, firm totals, stock and the contract rate] ---
    // Numbers in these statements are written with "." whatever the locale; a setting that
    // is missing or no number counts as its default. FieldName and Keys (a comma list of
    // integers) limit an update to the rows whose FieldName is one of the keys; without
    // FieldName every row is updated. A FieldName that is no column name or Keys that
    // are no integer list raise before anything runs.
    //
    // Prices 2 to 5 of goods as the percentages "Товари: автоціна2" … "автоціна5" (100)
    // of price 1, in one statement through TD1::ExecWrite (which reports a failure,
    // rolls back and raises again).
    static void RecalcTovarPrices(const QString& FieldName, const QString& Keys, const core::SettingsList& Settings);
    static QString TovarPricesSql(const QString& FieldName, const QString& Keys, const core::SettingsList& Settings);
    // Each firm's price type F_PRICEID from procedure UPD_FIRM_PRICEID with the turnover
    // thresholds "Фірми: сума для ціни2" … "ціни5" (0), run the same way.
    static void RecalcFirmPriceTypes(const QString& FieldName, const QString& Keys,
                                     const core::SettingsList& Settings);
    static QString FirmPriceTypesSql(const QString& FieldName, const QString& Keys,
                                     const core::SettingsList& Settings);
    // The firm's turnover FIRMTOTAL of procedure GET_FIRM_TOTAL; raises when that is no number.
    static double FirmTotal(int FirmKey);
    // The price type 1 to 5 a turnover earns: 1 unless "Фірми: автозміна типу ціни" is
    // "-1"; else the highest n whose threshold the total reaches, each threshold taken at
    // least 0.01 above the one before.
    static int PriceTypeForTotal(const core::SettingsList& Settings, double Total);
    // The stock of one goods item (procedure GET_TOVAR_SKLAD; the third key is the own firm,
    // 0 for all): available, reserved and in total. A value the procedure leaves empty is 0.
    static void TovarStock(int TovarKey, int PeriodId, int ThirdKey, double& Present, double& Reserved,
                           double& Number);
    // The rate a payment under a contract is booked at, and where it came from: the
    // methods "Виписка: дог метод визначення курсу1" … "курсу4" in order, the first rate
    // other than 0 winning; else the current rate of the own firm's goods currency to the
    // account's currency on Date, Description keeping the last method's text.
    static void ContractRateForPayment(int ContractKey, int OwnFirmKey, int BankAccountKey, const QDate& Date,
                                       double& Rate, QString& Description, const core::SettingsList& Settings);
    // One method: "0" the newest invoice of the contract valid on Date, "1" the newest one
    // up to Date whose rate is not below Threshold, "2" the contract's own rate when not
    // below Threshold, "3" CurrentRate; 0 when it finds nothing (Description is written
    // all the same), and for any other code (Description unchanged).
    static double ContractRateByMethod(const QString& Method, int ContractKey, const QDate& Date, double Threshold,
                                       double CurrentRate, QString& Description);
    // --- [end price levels, firm totals, stock and the contract rate] ---
    // --- [stand layout lock and layout file store] ---
    // Takes the lock of a free layout for the user in one statement of the session's write
    // transaction; false when it is locked already (by anyone) or another user took it first.
    static bool TakeStandLayoutLock(TD1& Session, int LayoutKey, const QString& UserName);
    // The advisory lock of a stand layout (STAND_LAYOUT) under the settings' user: true
    // when this caller holds it now. A layout locked by anyone (the caller too, after a
    // crash) is refused with the message that names the holder. Key 0: true.
    bool LockStandLayout(int LayoutKey, const core::SettingsList& Settings);
    // Frees the layout: true when it is free and carries the caller's name. Another
    // holder is asked about first (No: false, the lock stays); a free layout is left alone.
    bool UnlockStandLayout(int LayoutKey, const core::SettingsList& Settings);
    // Stores the drawing file into the layout row; the drawing stored before goes into a
    // ".bak" file beside it (and into the layout's files when AlsoToFiles). A layout with no
    // drawing yet receives its first. Nothing for an empty name or key 0. The list
    // dataset, when given, is refreshed afterwards.
    void SaveStandLayoutFile(const QString& FileName, int LayoutKey, const QString& Notes, bool AlsoToFiles,
                             db::Query* LayoutDataSet, const core::SettingsList& Settings);
    // The two halves of it for a caller whose own write stores the drawing: the stored drawing
    // into the ".bak" beside FileName (its path, empty when there was none), then, inside the
    // running write, the backup among the layout's files and the new content into SL_FILE.
    static QString BackUpStandLayoutFile(const QString& FileName, int LayoutKey);
    static void WriteStandLayoutFile(const QByteArray& Content, const QString& Backup, const QString& FileName,
                                     int LayoutKey, const QString& Notes, bool AlsoToFiles,
                                     const core::SettingsList& Settings);
    // A file as a row of TBL_FILES for the master record, inside the running write: its
    // content, the name given, its size in kilobytes (from 1024 bytes on) and the first
    // 100 characters of the notes. Returns the row's key.
    static int StoreFileRow(const QString& Path, const QString& FileName, const QString& MasterTable, int MasterKey,
                            const QString& Notes);
    // --- [end stand layout lock and layout file store] ---
    // --- [drawing conversion and export of drawing files] ---
    // Drawings (".dwg") among a message's or document's files become what "Cad: Export
    // Method" asks for ("1" a Word document with the plotted picture, "2" a PDF); a drawing
    // that could not be converted stays as it is and the user is told which and why.
    void ConvertDrawingAttachments(const QString& FileNameField, const QString& FileField, data::MemDataSet* Files,
                                   const core::SettingsList& Settings);
    // ResultFile becomes the converted file; left as it was when the method converts
    // nothing. A conversion that cannot run raises with the reason.
    void ConvertDrawing(const QString& DrawingFile, const QString& Layout, const core::SettingsList& Settings,
                        QString& ResultFile);
    bool ConvertDrawingToWordDoc(const QString& DrawingFile, const QString& Layout, const QString& PlotConfig,
                                 const QString& OutFile, const core::SettingsList& Settings);
    bool ConvertDrawingToPdf(const QString& DrawingFile, const QString& Layout, const QString& PlotConfig,
                             const QString& OutFile, const core::SettingsList& Settings);
    // The pictures, one after another, in a new Word document on portrait or landscape
    // pages, written by the office program. True when it was written; the office's
    // failures raise with its words.
    bool MergeFilesInWord(const QStringList& Files, const QString& OutFile, bool Progress, bool Portrait,
                          const core::SettingsList& Settings);
    // The table texts of the drawings of "Форма" documents (comma list of keys), appended.
    void PrintFormaDrawings(const QString& FormaKeys, QStringList& Lines, const core::SettingsList& Settings);
    static bool ReadDrawingTables(TACad& Cad, const QString& DrawingFile, QStringList& Lines);
    // The plotted export pages of a CAD stand become its stored files, in place of those an
    // earlier run stored under the same names (other files of the stand stay); true when
    // they were stored; their names into stored when given. A failure is rolled back and
    // raised.
    bool ExportCadStandPages(int ExportKey, int CadStandKey, QStringList* stored = nullptr);
    // The same for a CAD island: the pages made with the island as the current item, stored
    // among the island's files.
    bool ExportCadIslandPages(int ExportKey, int CadIslandKey, QStringList* stored = nullptr);
    // What subsystems above provide: the PostScript-to-PDF merge of the reports, and the
    // export pages of a CAD stand that the plan editor plots.
    using PdfMerger = std::function<bool(const QStringList& files, const QString& outFile)>;
    static void SetPdfMerger(PdfMerger merger);
    using CadExportPagePrinter = std::function<bool(int exportKey, int cadStandKey, QStringList& files)>;
    static void SetCadExportPagePrinter(CadExportPagePrinter printer);
    static void SetCadIslandPagePrinter(CadExportPagePrinter printer);
    // --- [end drawing conversion and export of drawing files] ---
    // --- [currency rate] ---
    // The rate of Currency1 to Currency2 on Date: 1 for one currency; else the stored rate
    // of the pair "Currency1/Currency2", or 1 / the rate of the reverse pair (0 when that
    // is 0). When neither is stored the rate editor opens for the pair and date (see
    // SetRateEditorOpener) and the rate it stored is read again; cancelled, or with no
    // editor, the result is 0.
    static double GetCurrencyRate(const QString& Currency1, const QString& Currency2, const QDate& Date,
                                  const core::SettingsList& Settings);
    // The rate editor of the directories for a new rate of the pair on the date (the
    // second currency and the date fixed); true when it was saved.
    using RateEditorOpener = std::function<bool(const QString& currency1, const QString& currency2,
                                                const QDate& date, const core::SettingsList& settings)>;
    static void SetRateEditorOpener(RateEditorOpener opener);
    // --- [end currency rate] ---
    // --- [own-firm checks and shared lookups] ---
    // Whether a new document may be made: the settings' own firm (or, without one, the
    // period's first) has its names, tax code and VAT and is not locked. No own firm at
    // all is not ready either; each refusal tells the user why.
    static bool CheckMyFirmReady(const core::SettingsList& Settings);
    // False, after the message asking to fill in "Наша фірма", when the own firm (0: none)
    // lacks its short or full name, its code or its VAT.
    static bool CheckMyFirmFields(int MyFirmKey);
    // True, after the message, when the own firm may make no new documents.
    static bool IsMyFirmLocked(int MyFirmKey);
    // The own firm's main account, else its first one; 0 after the message when it has none.
    static int GetMyFirmMainBank(int MyFirmKey);
    // The counterparty's main account; 0 when none is marked main.
    static int GetFirmMainBank(int FirmKey);
    // The own firm's VAT and advertising-tax rates (0 when empty or no number) and VAT mode.
    static double MyFirmVatVal(int MyFirmKey);
    static double MyFirmNrVal(int MyFirmKey);
    static void MyFirmVatRate(int MyFirmKey, QString& Rate);
    // A user's formula with each name standing for the number of the same position
    // (blanks and line breaks of the formula ignored); Default when nothing is left.
    // Values are numbers, never text, so no decimal comma reaches the parser.
    // Throws framework::FormulaError (framework/dm2/Formula.h).
    static double EvalFormula(const QStringList& Names, const QList<double>& Values, const QString& Formula,
                              double Default);
    // Sets the field of the record (put into edit) to the counterparty's responsible user,
    // or, when it has none, to the settings' user.
    static void SetResponsibleUser(int FirmKey, const core::SettingsList& Settings, data::MemDataSet* DataSet,
                                   const QString& FieldName);
    // The counterparty chosen in the advanced search over Source (none: every firm not in
    // the recycle bin) into the field of Target. False when nothing was chosen or the
    // field is locked (after its message).
    bool PickFirm(db::Query* Source, data::MemDataSet* Target, const QString& FieldName,
                  const core::SettingsList& Settings);
    // The advanced search and the templates window, registered by whoever builds them;
    // without one nothing opens and the answer is false.
    using AdvancedSearchRunner = std::function<bool(const QString& table, db::Query* dataSet, QWidget* listPanel,
                                                    const core::SettingsList& settings)>;
    static void SetAdvancedSearch(AdvancedSearchRunner runner);
    static bool HasAdvancedSearch();
    bool ShowAdvancedSearch(const QString& Table, db::Query* DataSet, QWidget* ListPanel,
                            const core::SettingsList& Settings);
    // --- [end own-firm checks and shared lookups] ---
    // --- [type and document-kind lists] ---
    // The type list of one category ("TYPES" + category) for the period, or, with a
    // userKey, the user's own entries of it; referenceTable and referenceColumn name what
    // refers to its entries (deletes are checked there). Modal. Afterwards the cached pick
    // tree of the category and period is dropped and refill, when given, runs.
    struct TypeCategoryRequest {
        QString category;
        QString caption;
        QString referenceTable;
        QString referenceColumn;
        int period = 0;
        int userKey = 0;
    };
    using TypeCategoryEditor = std::function<void(const TypeCategoryRequest& request, const core::SettingsList& settings)>;
    // The list of document kinds of one group ("DOC_KIND" + group). Modal.
    using DocKindsEditor = std::function<void(int group, const QString& caption, const QString& referenceTable,
                                              const QString& referenceColumn, const core::SettingsList& settings)>;
    // Registered by the directories at start-up; without them nothing opens.
    static void SetTypeCategoryEditor(TypeCategoryEditor editor);
    static bool HasTypeCategoryEditor();
    static void SetDocKindsEditor(DocKindsEditor editor);
    void EditTypeCategory(const QString& Category, const QString& Caption, const QString& ReferenceTable, int Period,
                          const QString& ReferenceColumn, const std::function<void()>& Refill,
                          const core::SettingsList& Settings);
    // Afterwards dataSet (may be null) is reopened on its current DK_KEY_ID.
    void EditDocKinds(int Group, const QString& Caption, db::Query* DataSet, const QString& ReferenceTable,
                      const QString& ReferenceColumn, const core::SettingsList& Settings);
    // --- [end type and document-kind lists] ---
    // --- [goods card opener] ---
    // The goods card of the directories for the key over the caller's list, through
    // the editor registry; nothing when the card is not registered.
    void EditTovar(db::Query* DataSet, const QString& Key, const core::SettingsList& Settings);
    // --- [end goods card opener] ---

    // --- [goods-line copy and record-list helpers] ---
    // The master document's goods lines into a new document's edit session: with lines
    // the session's goods set, the session reads the master's lines (TT_DOC_TABLE,
    // TT_DOC_ID); any other dataset is taken as the caller filled it. Every line loses its
    // key and document and is no composite order, so the save inserts it anew. When
    // newSum differs from masterTotal the lines are scaled to the part newSum of the
    // master: services, transport and packaging by price (kept to the decimals it had, two at
    // least), other goods by quantity (kept to thousandths, core::RoundQuantity). A master
    // total of 0 cannot be shared out: refused with the message, nothing copied, false.
    static bool CopyGoodsLines(const QString& masterKey, const QString& masterTable, double newSum,
                               double masterTotal, class TClientDS* session, data::MemDataSet* lines);
    // With clear every row goes first; then one posted row per key of the comma list
    // (blanks trimmed): the named fields take their values, keyField the key.
    static void AppendKeyRows(data::MemDataSet* dataSet, const QStringList& fieldNames,
                              const QVariantList& fieldValues, const QString& keyField, const QString& keys,
                              bool clear);
    // For every key in turn, each column's value of the table's row of that key followed by
    // the separator of its position, appended to output.
    static void CollectFieldValues(const QString& table, const QString& keyField, const QString& keys,
                                   const QStringList& columns, const QStringList& separators, QString& output);
    // Every item in double quotes (inner ones doubled), written one after the other: the
    // read-only column list of an edit session.
    static void AppendQuoted(const QStringList& items, QString& result);
    // Sets the status column of one record in a write of its own; a failure is rolled back
    // without a message. The document word, number, date and firm change nothing written.
    static void SetLetterReference(const QString& table, const QString& keyField, const QString& key,
                                   const QString& field, const QString& value, int firmKey, const QString& docWord,
                                   const QString& docNumber, const QString& docDate,
                                   const core::SettingsList& settings);
    // The file name of a printed copy: prefix + part1 + "_" + part2 made safe, or empty
    // while saving to a file is off.
    static void MakeDocFileName(bool enabled, const QString& prefix, const QString& part1, const QString& part2,
                                QString& fileName);
    // --- [end goods-line copy and record-list helpers] ---
    // --- [groups] ---
    // Records of a table as members of groups (TBL_GRP rows: table, record, group) and
    // groups nested in groups (TBL_GRP rows: "GRP", parent group, nested group). Keys come
    // as decimal text, lists of them comma-separated; anything else is refused before any
    // statement is made. A failed write is rolled back and told (the write-error message).

    // The group picker's query over a table's groups (parameters G_MASTER_TABLE,
    // G_PERIOD_ID; G_KEY_ID and G_MF_ID left empty).
    static QString GroupPickSql();
    // Lets the user pick a group of table and puts every record of keys into it that is
    // not in it yet, in one write. currentGroup is the focused record's group, for the
    // caller's record only. True when the records were written.
    bool AddToGroups(const QString& table, int periodKey, const QString& keys, int currentGroup,
                     const core::SettingsList& settings);
    // Lets the user tick some of the groups that hold any record of keys and takes those
    // records out of the ticked groups, in one write. True when they were written.
    bool RemoveFromGroups(const QString& table, const QString& keys, const core::SettingsList& settings);
    // Whether child may be nested in parent: not when it is the parent itself ("Не можна
    // добавляти саму групу (циклічне посилання)"), when it is already there ("Така група
    // вже є": among children, the parent's members, when given, else anywhere below the
    // parent) or when the parent lies anywhere below it ("Циклічне посилання на вкладену
    // групу"). A refusal shows its warning and aborts silently. Child 0: nothing to check.
    bool CheckGroupCycle(int parent, const data::MemDataSet* children, int child);
    // Nests child in newParent and, unless keepOldLink, takes it out of oldParent ("0":
    // none), after CheckGroupCycle, in one write. True when written.
    bool SetParentGroup(const QString& child, const QString& oldParent, const QString& newParent, bool keepOldLink);
    // The group picker for a group to nest in parent; chosen gets it when CheckGroupCycle
    // lets it in. Always true.
    bool PickNestedGroup(const QString& sql, const QString& table, int parent, int periodKey,
                         const data::MemDataSet* children, int& chosen, const core::SettingsList& settings);
    // The drop handlers of the group trees and the type trees: the dragged node goes under
    // the target (a copy stays in its old place too) and the tree is read again.
    void MoveGroupToParent(TGrpListTreeForm& tree, const QString& dragged, const QString& oldParent,
                           const QString& target, bool copy);
    // A type node onto another: moved (refused with "Циклічне посилання" onto its own
    // branch), or copied alone without its children. Nothing for node "0" or an unchanged
    // parent.
    void MoveTypeNode(TGrpListTreeForm& tree, const QString& nodeKey, const QString& oldParentKey,
                      const QString& newParentKey, bool copy);
    // --- [end groups] ---

private:
    QWidget* dialogParent() const;

    bool m_mailBusy = false;
    QPointer<QThread> m_mailThread;
    int m_tipNumber = 0;
};

// The one instance while it exists.
extern TD2* D2;
