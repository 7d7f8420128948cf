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

class QAction;
class QPainter;
class QRect;
class QThread;
class QWidget;
class TTipDialog;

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
// --- [end list dispatcher] ---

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
    // empty) unless it is editing already. Saving into a file first removes a file of
    // that name: when it cannot be removed, even after a retry 100 ms later, the message
    // "Файл з такою назвою існує і він зайнятий іншою програмою. Неможливо зберегти
    // файл." is shown and the operation aborts silently; an empty (null) field raises
    // "Файл відсутній!".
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

private:
    QWidget* dialogParent() const;

    bool m_mailBusy = false;
    QPointer<QThread> m_mailThread;
    int m_tipNumber = 0;
};

// The one instance while it exists.
extern TD2* D2;
