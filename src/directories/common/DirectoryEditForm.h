#pragma once
// The editor of a directory record: a modal dialog over one record and its detail rows,
// edited in an edit session and written in one write transaction. A refused write (no
// right, a required field left empty, a unique value taken, the concurrent-change
// question answered No) keeps the editor open with everything typed; it closes as saved
// only when the record was written.
#include "core/startup/LostWork.h"
#include "framework/dm2/ClientDS.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <memory>

class QAbstractButton;
class QBoxLayout;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace directories {

// A value another row of the directory holds already, where no rule makes it unique: the
// save asks before it writes a second one. Texts compare as they read (a Latin letter that
// looks like a Cyrillic one counts as it); an empty value is never asked about.
struct DuplicateQuestion {
    QStringList columns;    // the values compared: {"TC_SNAME"}
    QStringList scope;      // where they count, compared as they are: {"TC_PERIOD_ID"}
    QString rowWords;       // what the question calls such a row: "категорія товарів"
    QString caption;        // the field: "Коротка назва"
    QString nameColumn;     // what names the other row: "TC_SNAME"
};

// What the save writes the master row with.
struct RecordDef {
    QString table;             // "BANKS"
    QString keyColumn;         // "B_KEY_ID"
    QString generator;         // "BANKS_KEY_GEN"
    QString userColumn;        // "B_USERNAME"
    QString changeDateColumn;  // "B_CHNG_DDATE"
    QString uniqueCaption;     // "МФО"
    QStringList uniqueColumns; // {"B_MFO"}
    QString rightsCode;        // whose write right the save needs; empty: the table
    QList<DuplicateQuestion> duplicates;   // asked about in this order
};

class TDirectoryEditForm : public QDialog, public core::UnsavedWork {
    Q_OBJECT
public:
    ~TDirectoryEditForm() override;

    // The editor's title while the user's changes are unwritten; empty when there are none.
    QString UnsavedWorkName() override;
    bool UnsavedWorkBeingWritten() override;

    // Checks and writes the record; true when it was written and the window may close with
    // OK. False leaves everything typed in the editor.
    bool SaveRecord();
    // The save button: closes with OK when the save succeeded.
    void SaveBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    TClientDS* Session() const;
    data::MemDataSet* Record() const;
    db::Query* ListDataSet() const;
    const core::SettingsList& Settings() const;
    const RecordDef& Definition() const;
    // The record's key: 0 until a new record is written.
    int Key() const;

protected:
    TDirectoryEditForm(const QString& formName, RecordDef def, QWidget* parent = nullptr);

    // Opens the edit session on the session's read transaction (the record first, then
    // its detail tables) and remembers the caller's list and settings.
    void OpenSession(db::Query* listDataSet, int key, const core::SettingsList& settings, const TStr1Array& sql,
                     const TStr2Array& names, const TStr2Array& values, const QString& readOnlyColumn = QString());
    // Frees the edit session now: an editor whose destructor goes first calls it, so
    // nothing the session tells while it goes reaches a half-destroyed editor.
    void CloseSession();
    // Puts what the controls hold into the record; false, after the message, when a text
    // is no value of its field (the text stays in its control).
    bool CommitTyped();
    // Whether the session or a control holds anything of the user's unsaved; never fails on
    // typed text that does not go into its field (that counts as a change). What the program
    // filled in before the editor was first shown (a new record's defaults) is no change.
    // An editor that keeps changes outside the session adds them.
    virtual bool HasUnsavedChanges();
    // The program has filled the record anew while the editor is shown (a new record
    // begun from within it): that state, too, is none of the user's changes.
    void MarkProgramFilled();
    // Binds every data-aware control under within that has no data source yet to ds.
    static void BindControls(QWidget* within, data::MemDataSet* ds);
    // The save, cancel and help buttons of the form.
    void WireButtons(QAbstractButton* save, QAbstractButton* cancel, QAbstractButton* help);
    // "Записати", "Відмінити" and "Довідка" at the right of a row at the bottom of layout,
    // wired as above.
    void AddButtonRow(QBoxLayout* layout, const QString& helpTip = QString());
    // The button Ctrl+Enter presses, when the form connects its save itself.
    void SetSaveButton(QAbstractButton* save);

    // Before the rights are checked: derived values of the record and its rows.
    virtual void PrepareSave() {}
    // The save begun by PrepareSave wrote nothing (a check, the write or the user refused
    // it): what the save filled in for itself is to be taken back.
    virtual void SaveRefused() {}
    // Required fields and the record's own checks: false (after focusing the field, or
    // the message) stops the save with nothing written.
    virtual bool CheckFields() { return true; }
    // Inside the write, after the master row: the detail tables (aux: the check query).
    virtual void WriteDetails(int key, db::Query& aux) {}
    // After the commit, before the caller's list is refreshed.
    virtual void AfterSave(int key) {}
    // The caller's list was refreshed (or there is none): the editor may reload itself.
    virtual void AfterRefresh(int key) {}
    // The question asked before closing with unsaved changes.
    virtual QString CloseQuestion() const;

    // The questions of the definition's duplicates; false when the user keeps from writing
    // a second row (the field of the value then has the focus).
    bool ConfirmDuplicates();

    void done(int result) override;
    void keyPressEvent(class QKeyEvent* event) override;
    void showEvent(class QShowEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace directories
