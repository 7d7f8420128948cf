#pragma once
// What the export and the import profile editors have in common: the data-aware controls of
// a profile, the shared tabs and groups of its pages, the row menus of its layouts, the
// layout files and the handling of the detail rows of a new or copied profile.
#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <utility>

class QAction;
class QBoxLayout;
class QComboBox;
class QDialog;
class QFormLayout;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TClientDS;
class TDBCheckBox;
class TDBComboBox;
class TDBEdit;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace exchange {

// The standard size of a DBF column type ("N" 20, "C" 254, the others 0); -1 for none.
int DbfStandardSize(const QString& type);

} // namespace exchange

namespace exchange::profile {

// Chooses the file of a layout action (save true: a file to write); tests answer without a dialog.
// Without a chooser the file dialog opens in folder (empty: core::UserFilesFolder()).
using FileChooser = std::function<QString(bool save, const QString& title, const QString& filter)>;
QString ChooseFile(const FileChooser& chooser, QWidget* parent, bool save, const QString& title, const QString& filter,
                   const QString& folder = QString());

// The dialog texts of the layout files and of the DBF sample.
extern const QString kLayoutFileTitle;
extern const QString kLayoutFileFilter;
extern const QString kDbfSampleTitle;
extern const QString kDbfSampleFilter;

// The DBF column kinds: code and caption, in the order the editors offer them.
extern const std::pair<const char*, const char*> kDbfColumnTypes[6];

// The row into editing unless it is already being edited or appended.
void EditRow(data::MemDataSet& rows);
// Removes every row (no undo: callers that need one hold a save point).
void RemoveAllRows(data::MemDataSet& rows);
// The column, when null or empty, gets the value.
void SetIfEmpty(data::MemDataSet& row, const char* column, const QVariant& value);
// A new profile, or a copy of the open one: the record in editing without its key.
void StartNewRecord(data::MemDataSet& record, const QString& keyColumn);
// The empty value formats, folder (core::UserFilesFolder(), one that exists), file name and FTP
// mode of a new profile; prefix "EXP" or "IMP".
void SetCommonDefaults(data::MemDataSet& record, const QString& prefix);
// Binds the check boxes, radio groups and lookup boxes under form to the record.
void BindChoiceControls(QWidget* form, data::MemDataSet* record);

// Data-aware controls of one field of the profile, named for tests and the help.
TDBEdit* FieldEdit(QWidget* parent, const char* field, const char* object);
TDBComboBox* FieldCombo(QWidget* parent, const char* field, const QStringList& items, const char* object);
TDBCheckBox* FieldCheck(QWidget* parent, const char* field, const QString& text, const char* object);

// The "Дата" and "Логіка" tabs of the value formats; prefix "EXP" or "IMP".
void AddDateAndLogicTabs(QTabWidget* tabs, const QString& prefix);
// The "Шапка" and "Підвал" memos of a text layout, each in its box, into the layout.
void AddHeaderFooterMemos(QWidget* parent, QBoxLayout* into, const QString& prefix);
// "Сервер", "Порт", "Логін", "Пароль" of an FTP access: fields columnPrefix + "_ADDRESS" …,
// controls objectPrefix + "AddressDBEdit" …; returns the password's control.
TDBEdit* AddFtpAccessRows(QFormLayout* form, QWidget* parent, const QString& columnPrefix, const QString& objectPrefix);
// "Папка на сервері FTP (для файлу)": the folder and the passive mode; prefix "EXP" or "IMP".
QWidget* FtpFolderGroup(QWidget* parent, const QString& prefix);
// The "..." button beside a folder.
QToolButton* FolderButton(QWidget* parent);

// "Записати" and "Відмінити" (and "Довідка" when withHelp) of a row editor, at the
// bottom of layout; "Відмінити" rejects, the caller connects the returned "Записати".
QPushButton* AddRowButtons(QDialog* dialog, QBoxLayout* layout, bool withHelp);
// Focuses each control in turn (the last keeps the focus) and says that not all required
// fields are filled, naming them by their captions on the form.
void ReportIncomplete(const QList<QWidget*>& controls);
void ReportIncomplete(QWidget* control);
// The size a DBF column of the type keeps: a size the type cannot have (or none read)
// becomes the standard one, after the message (information: the row is saved all the same).
int FittedDbfSize(const QString& type, int size, bool read = true);
// The target fields of a source offered by a row editor: an empty item, then "_" + column + "_"
// for each column in the order of the names; the drop-down list opens as tall as the screen
// allows and wide enough for the longest name, so every name is read whole.
void FillFieldChoice(QComboBox* field, const QStringList& columns);

// A row action: object name prefix + what + "Action", caption and hint.
struct RowActionDef {
    const char* what;
    const char* caption;
    const char* hint;
};
// The row actions of a layout: "New", "Copy", "Edit", "Delete", "Open", "Save".
extern const RowActionDef kLayoutRowActions[6];
// "Import": the DBF layout from a sample table.
extern const RowActionDef kDbfSampleAction;
// The popup menu of a grid: each action goes into the menu and onto the owner (for its
// shortcuts) and runs run(what); an error is shown, a cancel is quiet. With separated, a
// line stands before "Open" and "Import".
QMenu* BuildRowMenu(QWidget* owner, const QString& prefix, const QList<RowActionDef>& defs, bool separated,
                    const std::function<void(const QString& what)>& run);

// The grids of a text layout (prefix "EXPT"/"IMPT") and of a DBF layout ("EXPD"/"IMPD").
TDocListGridForm* NewTextLayoutPanel(QWidget* host, const QString& prefix, QMenu* menu, data::MemDataSet* rows,
                                     QAction* editAction, const QString& table, const QString& keyColumn,
                                     const core::SettingsList* settings);
TDocListGridForm* NewDbfLayoutPanel(QWidget* host, const QString& prefix, QMenu* menu, data::MemDataSet* rows,
                                    QAction* editAction, const QString& table, const QString& keyColumn,
                                    const core::SettingsList* settings);

// The rows of a copied profile become new rows: their key and master columns are emptied,
// so the write adds them to the new profile and the original keeps its own.
void RenewDetailRows(data::MemDataSet* rows, const QString& keyColumn, const QString& masterColumn);
// Writes one detail table of the profile inside the session's write.
void WriteDetailRows(TClientDS& session, int key, data::MemDataSet* rows, const QString& masterColumn,
                     const QString& keyColumn, const QString& table, const QString& generator, db::Query& aux);
// The first empty required field (on a hidden page, when pages is given, its page is shown
// first) is focused with its hint; false then.
bool CheckRequired(data::MemDataSet* record, std::initializer_list<std::pair<const char*, QWidget*>> required,
                   QTabWidget* pages);

// All or nothing: the rows are emptied and filled anew; on an error they are as before and
// the error goes on.
void ReplaceAllRows(data::MemDataSet& rows, const std::function<void()>& fill);
// The layout to a file: ".xml" as XML, anything else in the program's binary form.
void SaveLayoutFile(data::MemDataSet& rows, const QString& fileName);
// The program's binary form: a tag and the compressed data packet.
bool IsPackedLayout(const QByteArray& bytes);
// The data packet of a file in the program's binary form; an error when it is damaged.
QByteArray UnpackLayout(const QByteArray& bytes, const QString& shownName);
// The rows of a layout read from a file replace the rows there are (all or none); the key
// and master columns stay for the write to fill.
void ReplaceLayoutRows(data::MemDataSet& rows, data::MemDataSet& loaded, const QString& keyColumn,
                       const QString& masterColumn, const QString& shownName);
// The DBF layout (prefix "EXPD"/"IMPD") from the columns of a sample table, all or nothing.
// Names are cut to nameLength (-1: kept whole); with shortIntegersAsText integers of up to 9
// digits are kept as text columns.
void FillDbfLayoutFromSample(data::MemDataSet& rows, const QString& fileName, const QString& prefix, int nameLength,
                             bool shortIntegersAsText);

} // namespace exchange::profile
