/*
 * Supplies the common parts of the profile editors: bound controls and grids, checks of required
 * fields, and work on the rows that describe a file layout. The functions keep no state; a caller
 * passes its dataset and the column prefix of its table, and column names are put together from
 * that prefix. SaveLayoutFile writes layout rows as XML or packed XML. For loading, IsPackedLayout
 * and UnpackLayout lead back to XML, and ReplaceLayoutRows takes the rows from a dataset the
 * caller has read; FillDbfLayoutFromSample takes them from a DBF file instead. Both replace the
 * rows through ReplaceAllRows, which puts the old ones back when the filling fails.
 */
#include "exchange/common/ProfileEditorParts.h"

#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/RequiredFieldLine.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/dbf/Dbf.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace exchange {

// Returns the largest size a layout may give the type, which is also its default: 20 for N, 254
// for C. 0 means the type takes no size from the user, -1 that the type is unknown; the letters
// must be upper case.
int DbfStandardSize(const QString& type)
{
    if (type == QLatin1String("N")) return 20;
    if (type == QLatin1String("C")) return 254;
    if (type == QLatin1String("D") || type == QLatin1String("L") || type == QLatin1String("F") || type == QLatin1String("M"))
        return 0;
    return -1;
}

} // namespace exchange

namespace exchange::profile {

namespace {
// Stands in front of the compressed data of a packed layout file. IsPackedLayout recognises a file
// by it and UnpackLayout skips its length, so files already written depend on this text staying
// the same.
const QByteArray kCdsMagic = QByteArrayLiteral("VEDARII-CDS1\n");

// Joins prefix and name with an underscore: the prefix AB and the name INDEX give AB_INDEX.
QStringList columns(const QString& prefix, std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names) out << prefix + QLatin1Char('_') + QString::fromLatin1(n);
    return out;
}
} // namespace

const QString kLayoutFileTitle = QStringLiteral("Вибір файлу для формату експорту");
// The extension is more than a filter: SaveLayoutFile chooses the format by it.
const QString kLayoutFileFilter = QStringLiteral("XML файли (*.xml);;Внутрішній формат файлів (*.cds)");
const QString kDbfSampleTitle = QStringLiteral("Файл зразка зі структурою");
const QString kDbfSampleFilter = QStringLiteral("dBASE файли (*.dbf *.DBF)");

// The first of each pair is the letter stored in the type column, as DbfStandardSize expects it;
// the second is the UTF-8 caption.
const std::pair<const char*, const char*> kDbfColumnTypes[6] = {{"D", "Дата (D)"},   {"L", "Логічне (L)"},
                                                                {"N", "Ціле (N)"},   {"F", "Число (F)"},
                                                                {"C", "Символи (C)"}, {"M", "Текст (M)"}};

// The first text is the action's identity: BuildRowMenu builds the object name from it and passes
// it to the handler, so renaming one means changing the handler too. An empty hint makes the
// caption the tool tip.
const RowActionDef kLayoutRowActions[6] = {{"New", "Новий рядок", ""},
                                           {"Copy", "Копія рядка", ""},
                                           {"Edit", "Редагувати рядок", ""},
                                           {"Delete", "Стерти рядок", ""},
                                           {"Open", "Відкрити конфігурацію", "Відкрити файл конфігурації"},
                                           {"Save", "Записати конфігурацію", "Записати конфігурацію до файлу"}};
const RowActionDef kDbfSampleAction = {"Import", "Імпортувати DBF", "Відкрити DBF-файл, що є правильним зразком"};

// Returns the chosen path, or an empty string when the user cancels, which callers have to take as
// no choice.
QString ChooseFile(const FileChooser& chooser, QWidget* parent, bool save, const QString& title, const QString& filter,
                   const QString& folder)
{
    // A chooser replaces the dialog altogether; it is not told the parent or the folder.
    if (chooser) return chooser(save, title, filter);
    // In the folder given, not wherever the last file dialog of the program (the database
    // manager's, say) was left; without one, in the user's own files rather than the folder
    // the program was started in.
    QFileDialog dialog(parent, title, folder.isEmpty() ? core::UserFilesFolder() : folder, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, opening must not.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (core::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// Rows in the middle of an append or edit are left as they are, so it can be called before any
// change.
void EditRow(data::MemDataSet& rows)
{
    if (rows.state() == data::MemDataSet::State::Browse) rows.edit();
}

void RemoveAllRows(data::MemDataSet& rows)
{
    while (!rows.isEmpty()) {
        // Goes back to the first row before each removal, so the loop does not depend on where the
        // removal leaves the cursor.
        rows.first();
        rows.remove();
    }
}

// An empty text counts as empty here, not just null; a stored 0 is kept. The method does not
// switch to edit state itself, so the row must be in it, as after StartNewRecord.
void SetIfEmpty(data::MemDataSet& row, const char* column, const QVariant& value)
{
    const QString name = QString::fromLatin1(column);
    if (row.isNull(name) || row.asString(name).isEmpty()) row.setValue(name, value);
}

// An empty dataset gets a new row. Otherwise the current row becomes the copy: it keeps its values
// and loses its key.
void StartNewRecord(data::MemDataSet& record, const QString& keyColumn)
{
    if (record.isEmpty()) record.append();
    else EditRow(record);
    record.setValue(keyColumn, QVariant());
}

// Fills what is still empty, so a copied profile keeps its own settings. The record must already
// be in edit or append state.
void SetCommonDefaults(data::MemDataSet& record, const QString& prefix)
{
    const std::pair<const char*, QVariant> defaults[] = {
        {"_TYPE", 0},
        {"_F_SUM_SEP", QStringLiteral(",")},
        {"_F_SUM_MULT", 1},
        {"_F_CODEPAGE", QStringLiteral("Win")},
        {"_F_DATE_FORMAT", QStringLiteral("dd/mm/yyyy")},
        {"_F_DATE_SEP", QStringLiteral(".")},
        {"_F_BOOL_TRUE", QStringLiteral("-1")},
        {"_F_BOOL_FALSE", QStringLiteral("0")},
        // A folder that is there: a desktop the user never made would fail the first run.
        {"_R_PATH", core::UserFilesFolder()},
        {"_R_FILENAME", QStringLiteral("dd/mm/yyyy\".txt\"")},
        {"_R_FTP_PASSIVE", -1}};
    // The temporary byte array lives until the call returns, and SetIfEmpty makes its own string
    // of it, so the pointer does not outlive its data.
    for (const auto& [column, value] : defaults)
        SetIfEmpty(record, (prefix + QString::fromLatin1(column)).toLatin1().constData(), value);
}

// Finds the controls by type among the children that exist now; one created later stays unbound
// until this is called again.
void BindChoiceControls(QWidget* form, data::MemDataSet* record)
{
    for (auto* c : form->findChildren<TDBCheckBox*>()) c->SetDataSource(record);
    for (auto* c : form->findChildren<TDBRadioGroup*>()) c->SetDataSource(record);
    for (auto* c : form->findChildren<TDBLookupComboBox*>()) c->SetDataSource(record);
}

// Sets the column but no record; the editor binds its controls to the data separately.
TDBEdit* FieldEdit(QWidget* parent, const char* field, const char* object)
{
    auto* e = new TDBEdit(parent);
    e->setObjectName(QString::fromLatin1(object));
    e->SetDataField(QString::fromLatin1(field));
    return e;
}

// The items are there before the column is named, so the list is complete when data arrives.
TDBComboBox* FieldCombo(QWidget* parent, const char* field, const QStringList& items, const char* object)
{
    auto* c = new TDBComboBox(parent);
    c->setObjectName(QString::fromLatin1(object));
    c->addItems(items);
    c->SetDataField(QString::fromLatin1(field));
    return c;
}

// Gets its record from BindChoiceControls, like the other check boxes.
TDBCheckBox* FieldCheck(QWidget* parent, const char* field, const QString& text, const char* object)
{
    auto* c = new TDBCheckBox(parent);
    c->setObjectName(QString::fromLatin1(object));
    c->setText(text);
    c->SetDataField(QString::fromLatin1(field));
    return c;
}

// The prefix comes without an underscore, as the suffixes bring their own. The starting values of
// SetCommonDefaults (dd/mm/yyyy, the dot, -1 and 0) are all among the items offered here.
void AddDateAndLogicTabs(QTabWidget* tabs, const QString& prefix)
{
    // Returns the byte array by value; its constData is good until the end of the statement that
    // uses it, which is enough for FieldCombo.
    const auto field = [&prefix](const char* name) { return (prefix + QString::fromLatin1(name)).toLatin1(); };
    auto* date = new QWidget(tabs);
    auto* df = new QFormLayout(date);
    df->addRow(QStringLiteral("Формат дати"),
               FieldCombo(date, field("_F_DATE_FORMAT").constData(),
                          {QStringLiteral("dd/mm/yyyy"), QStringLiteral("dd/mm/yy"), QStringLiteral("yy/mm/dd"),
                           QStringLiteral("yyyy/mm/dd")},
                          "DateFormatDBComboBox"));
    df->addRow(QStringLiteral("Розділювач дати"),
               FieldCombo(date, field("_F_DATE_SEP").constData(),
                          {QStringLiteral("/"), QStringLiteral("."), QStringLiteral("-")}, "DateSepDBComboBox"));
    tabs->addTab(date, QStringLiteral("Дата"));
    auto* logic = new QWidget(tabs);
    auto* lf = new QFormLayout(logic);
    lf->addRow(QStringLiteral("Так (логічне знач.) "),
               FieldCombo(logic, field("_F_BOOL_TRUE").constData(),
                          {QStringLiteral("Y"), QStringLiteral("True"), QStringLiteral("1"), QStringLiteral("-1"),
                           QStringLiteral("Yes"), QStringLiteral("Так"), QStringLiteral("Да")},
                          "BoolTrueDBComboBox"));
    lf->addRow(QStringLiteral("Ні (логічне знач.)"),
               FieldCombo(logic, field("_F_BOOL_FALSE").constData(),
                          {QStringLiteral("N"), QStringLiteral("False"), QStringLiteral("0"), QStringLiteral("No"),
                           QStringLiteral("Ні"), QStringLiteral("Нет")},
                          "BoolFalseDBComboBox"));
    tabs->addTab(logic, QStringLiteral("Логіка"));
}

// Both memos bind to columns of the profile itself, not to the layout rows.
void AddHeaderFooterMemos(QWidget* parent, QBoxLayout* into, const QString& prefix)
{
    for (const auto& [field, caption, object] :
         {std::tuple{"_TEXT_HEADER", "Шапка", "HeaderDBMemo"}, std::tuple{"_TEXT_FOOTER", "Підвал", "FooterDBMemo"}}) {
        auto* box = new QGroupBox(QString::fromUtf8(caption), parent);
        auto* bl = new QVBoxLayout(box);
        auto* memo = new TDBMemo(box);
        memo->setObjectName(QString::fromLatin1(object));
        memo->SetDataField(prefix + QString::fromLatin1(field));
        // Keeps the two memos low, so that they leave the height of the window to the other
        // controls.
        memo->setMaximumHeight(70);
        bl->addWidget(memo);
        into->addWidget(box);
    }
}

// Columns and object names have separate prefixes, so one window can hold more than one set of
// access fields. The result is the edit made last, the password's, so that entry has to stay at
// the end of the list.
TDBEdit* AddFtpAccessRows(QFormLayout* form, QWidget* parent, const QString& columnPrefix, const QString& objectPrefix)
{
    TDBEdit* last = nullptr;
    for (const auto& [caption, column, object] :
         {std::tuple{"Сервер", "_ADDRESS", "AddressDBEdit"}, std::tuple{"Порт", "_PORT", "PortDBEdit"},
          std::tuple{"Логін", "_LOGIN", "LoginDBEdit"}, std::tuple{"Пароль", "_PASS", "PassDBEdit"}}) {
        last = FieldEdit(parent, (columnPrefix + QString::fromLatin1(column)).toLatin1().constData(),
                         (objectPrefix + QString::fromLatin1(object)).toLatin1().constData());
        form->addRow(QString::fromUtf8(caption), last);
    }
    return last;
}

// The passive mode box starts checked in a new profile, as SetCommonDefaults puts -1 into its
// column.
QWidget* FtpFolderGroup(QWidget* parent, const QString& prefix)
{
    auto* folder = new QGroupBox(QStringLiteral("Папка на сервері FTP (для файлу)"), parent);
    auto* fol = new QFormLayout(folder);
    fol->addRow(QStringLiteral("Папка"), FieldEdit(folder, (prefix + QStringLiteral("_R_FTP_DIR")).toLatin1().constData(),
                                                     "FtpDirDBEdit"));
    fol->addRow(FieldCheck(folder, (prefix + QStringLiteral("_R_FTP_PASSIVE")).toLatin1().constData(),
                           QStringLiteral("Пасивний режим"), "FtpPassiveDBCheckBox"));
    return folder;
}

// The click is left for the caller to connect.
QToolButton* FolderButton(QWidget* parent)
{
    auto* choose = new QToolButton(parent);
    choose->setObjectName(QStringLiteral("SelectFolderBtn"));
    choose->setText(QStringLiteral("..."));
    choose->setToolTip(QStringLiteral("Вибрати каталог"));
    return choose;
}

// Cancel is connected here, as it rejects the dialog in every case; Save is returned unconnected,
// because what it does depends on the editor.
QPushButton* AddRowButtons(QDialog* dialog, QBoxLayout* layout, bool withHelp)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Записати"), dialog);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), dialog);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    row->addWidget(save);
    row->addWidget(cancel);
    if (withHelp) {
        auto* help = new QPushButton(QStringLiteral("Довідка"), dialog);
        help->setToolTip(QStringLiteral("Довідка"));
        // The object name of the dialog is the help topic. It is read at the click, so it may be
        // set after this call.
        QObject::connect(help, &QPushButton::clicked, dialog, [dialog] {
            if (D2) D2->ShowHelpTopic(dialog->objectName());
        });
        core::updateHelpControl(help);
        row->addWidget(help);
    }
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return save;
}

// Collects all the missing fields into one message, unlike CheckRequired, which stops at the
// first.
void ReportIncomplete(const QList<QWidget*>& controls)
{
    QStringList names;
    for (QWidget* control : controls) {
        if (!control) continue;
        // Done for each control in turn, so the last one in the list ends up with the focus.
        control->setFocus();
        const QString caption = TD1::ControlCaption(control);
        if (caption.isEmpty()) continue;
        const QString name = QStringLiteral("«%1»").arg(caption);
        // Controls with the same caption are named once, and those without a caption not at all.
        if (!names.contains(name)) names << name;
    }
    // The fields are named: the window may hold more of them than the eye takes in at once.
    QString text = QStringLiteral("Не всі обов’язкові поля заповнені");
    // Captions Name and Port give the sentence followed by ": «Name», «Port».", while an empty
    // list leaves the bare sentence.
    if (!names.isEmpty()) text += QStringLiteral(": ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
    core::messageDlg(text, core::MsgKind::Error, core::mbOK);
}

void ReportIncomplete(QWidget* control) { ReportIncomplete(QList<QWidget*>{control}); }

// The flag read tells whether the typed text was a number at all; if not, the size is ignored.
int FittedDbfSize(const QString& type, int size, bool read)
{
    const int standard = DbfStandardSize(type);
    // For C a size of 100 is kept, while 0 and 300 both become 254 with a message. For D the
    // standard is 0, so 0 passes silently and 8 is corrected to 0. An unknown type has the
    // standard -1, which no size meets, so -1 is returned.
    if (read && size >= 0 && size <= standard && (size != 0 || standard <= 0)) return size;
    core::messageDlg(QStringLiteral("Розмір поля виправлений на стандартний"), core::MsgKind::Information, core::mbOK);
    return standard;
}

// Refilling drops the current choice, so the caller has to set it again afterwards.
void FillFieldChoice(QComboBox* field, const QStringList& columns)
{
    QStringList names = columns;
    // Sorted in a copy, ignoring case; the caller's list keeps its order.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    field->clear();
    field->addItem(QString());
    // The names are offered between underscores: the columns b and A give an empty item, then _A_
    // and _b_. The empty first item lets the user choose no field.
    for (const QString& c : names) field->addItem(QLatin1Char('_') + c + QLatin1Char('_'));
    field->setMaxVisibleItems(qMax(10, field->count()));
    QAbstractItemView* list = field->view();
    const QFontMetrics metrics(list->font());
    int widest = list->sizeHintForColumn(0);   // the items as the list draws them, margins included
    // Measured a second time from the texts themselves, with two characters to spare; the wider of
    // the two results counts.
    for (int i = 0; i < field->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(field->itemText(i)) + 2 * metrics.averageCharWidth());
    // Room for the frame and for a scroll bar, should the screen be too low for every name.
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // The width is set on the drop-down list, so the box in the form may stay narrow while the
    // names are read in full.
    list->setMinimumWidth(widest + 2 * list->frameWidth() + scrollBar + metrics.averageCharWidth());
}

// Makes one action per definition, owned by the owner and findable as prefix, name and "Action":
// the prefix Rows and New give RowsNewAction.
QMenu* BuildRowMenu(QWidget* owner, const QString& prefix, const QList<RowActionDef>& defs, bool separated,
                    const std::function<void(const QString& what)>& run)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(prefix + QStringLiteral("PopupMenu"));
    for (const RowActionDef& def : defs) {
        const QString what = QString::fromLatin1(def.what);
        // Sets the commands that work with files apart from those for single rows.
        if (separated && (what == QLatin1String("Open") || what == QLatin1String("Import"))) menu->addSeparator();
        auto* a = new QAction(QString::fromUtf8(def.caption), owner);
        a->setObjectName(prefix + what + QStringLiteral("Action"));
        const QString hint = QString::fromUtf8(def.hint);
        a->setStatusTip(hint);
        a->setToolTip(hint.isEmpty() ? a->text() : hint);
        // The handler and the name are captured by copy, because the references end with this call
        // while the menu lives on.
        QObject::connect(a, &QAction::triggered, owner, [run, what] {
            // An exception must not leave a slot and run into Qt's event loop. AbortError ends the
            // command without a word; VedError is shown to the user.
            try {
                run(what);
            } catch (const AbortError&) {
            } catch (const VedError& e) {
                core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
            }
        });
        menu->addAction(a);
        // Added to the owner as well, so the action is available there and not in the menu alone.
        owner->addAction(a);
    }
    return menu;
}

TDocListGridForm* NewTextLayoutPanel(QWidget* host, const QString& prefix, QMenu* menu, data::MemDataSet* rows,
                                     QAction* editAction, const QString& table, const QString& keyColumn,
                                     const core::SettingsList* settings)
{
    auto* panel = new TDocListGridForm(host);
    // Columns, captions and widths are matched by position, five of each; a change to one list has
    // to be made in all three.
    panel->SetupListGrid(host, columns(prefix, {"INDEX", "ROW_TABLE", "SOURCE", "DESC", "TEXT"}),
                         {QStringLiteral("#"), QStringLiteral("Рядок"), QStringLiteral("Джерело"), QStringLiteral("Опис"),
                          QStringLiteral("Текст")},
                         {50, 100, 100, 150, 150}, menu, rows, editAction, nullptr, table, keyColumn, QString(), true,
                         QStringLiteral(" "), false, settings);
    return panel;
}

TDocListGridForm* NewDbfLayoutPanel(QWidget* host, const QString& prefix, QMenu* menu, data::MemDataSet* rows,
                                    QAction* editAction, const QString& table, const QString& keyColumn,
                                    const core::SettingsList* settings)
{
    auto* panel = new TDocListGridForm(host);
    // Seven columns, captions and widths, matched by position as in the text layout; name, type
    // and size take the place of the description.
    panel->SetupListGrid(host, columns(prefix, {"INDEX", "ROW_TABLE", "SOURCE", "NAME", "TYPE", "SIZE", "TEXT"}),
                         {QStringLiteral("#"), QStringLiteral("Рядок"), QStringLiteral("Джерело"), QStringLiteral("Назва"),
                          QStringLiteral("Тип"), QStringLiteral("Розмір"), QStringLiteral("Текст")},
                         {50, 100, 100, 100, 50, 50, 150}, menu, rows, editAction, nullptr, table, keyColumn, QString(),
                         true, QStringLiteral(" "), false, settings);
    return panel;
}

// Detaches the detail rows of a copied profile from their source: the values are kept, the row key
// and the link to the master are not.
void RenewDetailRows(data::MemDataSet* rows, const QString& keyColumn, const QString& masterColumn)
{
    if (!rows) return;
    QList<QVariantList> copies;
    // Everything is read out first, as emptying the dataset destroys the rows.
    for (int row = 0; row < rows->recordCount(); ++row) {
        QVariantList values;
        for (int f = 0; f < rows->fieldCount(); ++f) values << rows->value(row, f);
        copies << values;
    }
    // Rows read from the stored profile would be updated there: they go as new ones.
    rows->emptyDataSet();
    for (const QVariantList& values : copies) {
        rows->append();
        for (int f = 0; f < rows->fieldCount(); ++f) {
            const QString name = rows->fieldDefs()[f].name;
            // Left null, so the copied rows do not carry the keys of the rows they came from or
            // point to the old profile.
            if (name == keyColumn || name == masterColumn) continue;
            rows->setValue(name, values[f]);
        }
        rows->post();
    }
}

// Passes the rows on to the session's WriteDetail. Its parameter order differs from this one:
// there the generator comes last, after the queries. Null rows mean there is nothing to write.
void WriteDetailRows(TClientDS& session, int key, data::MemDataSet* rows, const QString& masterColumn,
                     const QString& keyColumn, const QString& table, const QString& generator, db::Query& aux)
{
    if (!rows) return;
    session.WriteDetail(key, QString(), QString(), *rows, masterColumn, keyColumn, table, aux, D1->WriteQuery(), {}, {},
                        generator);
}

// The fields are tested in the order given and the first empty one ends the check, so callers list
// them as the user meets them. A null or empty record fails at the first field.
bool CheckRequired(data::MemDataSet* record, std::initializer_list<std::pair<const char*, QWidget*>> required,
                   QTabWidget* pages)
{
    for (const auto& [field, control] : required) {
        if (record && !record->isEmpty() && !TD1::IsFieldEmpty(*record, QString::fromLatin1(field))) continue;
        // The field may sit on a hidden page: show the page first.
        for (QWidget* w = pages ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
            // Climbs from the control through its parents until one of them is a page of the tab
            // widget; for the widgets in between indexOf gives -1. Without a tab widget the loop
            // does not run.
            const int page = pages->indexOf(w);
            if (page >= 0) {
                pages->setCurrentIndex(page);
                break;
            }
        }
        // Comes after the page switch, because a control on a hidden page cannot take the focus.
        TD1::FocusControl(control);
        TD1::ShowControlHint(control, QStringLiteral("Потрібно заповнити це поле"));
        if (record) core::ShowRequiredFieldLine(control, *record, QString::fromLatin1(field));
        else core::ShowRequiredFieldLine(control);
        return false;
    }
    // All fields are filled, so the mark of an earlier attempt goes. The window is taken from the
    // first control, which is why an empty list must be ruled out.
    if (required.size() > 0) core::HideRequiredFieldLine(required.begin()->second->window());
    return true;
}

// Either the rows made by fill replace the old ones, or the old ones come back and the error goes
// on to the caller. Fill has to report its failure as a VedError, since that is what brings the
// rows back.
void ReplaceAllRows(data::MemDataSet& rows, const std::function<void()>& fill)
{
    // An unfinished edit is dropped before the save point is taken, so it is lost even when the
    // filling fails later.
    if (rows.state() != data::MemDataSet::State::Browse) rows.cancel();
    const data::MemDataSet::SavePoint point = rows.savePoint();
    try {
        RemoveAllRows(rows);
        fill();
    } catch (const VedError&) {
        // Fill may have failed between append and post; that half-made row is given up before the
        // old state is restored.
        if (rows.state() != data::MemDataSet::State::Browse) rows.cancel();
        rows.restoreSavePoint(point);
        throw;
    }
}

// Writes the rows as they stand in the editor, whether or not the profile has been saved.
void SaveLayoutFile(data::MemDataSet& rows, const QString& fileName)
{
    // An edit still open is posted, so that it gets into the file.
    if (rows.state() != data::MemDataSet::State::Browse) rows.post();
    // The rows' values as a dataset of their own, for the file.
    data::MemDataSet copy;
    copy.setFieldDefs(rows.fieldDefs());
    copy.createDataSet();
    for (int r = 0; r < rows.recordCount(); ++r) {
        copy.append();
        for (int f = 0; f < rows.fieldCount(); ++f) copy.setValue(rows.fieldDefs()[f].name, rows.value(r, f));
        copy.post();
    }
    const QByteArray xml = copy.toXml();
    // Only the extension xml, in upper or lower case, gives plain XML; cds, another extension or
    // none at all gives the marked and compressed form.
    const QByteArray bytes =
        QFileInfo(fileName).suffix().toLower() == QLatin1String("xml") ? xml : kCdsMagic + qCompress(xml, 9);
    QFile file(fileName);
    // A write that comes out short counts as a failure too. The file was truncated on opening, so
    // its former content is gone by then.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw VedError(QStringLiteral("Не вдалося записати файл ") + fileName);
}

// Judges by content, not by name, so a packed file is recognised whatever its extension.
bool IsPackedLayout(const QByteArray& bytes) { return bytes.startsWith(kCdsMagic); }

// Call it just for bytes that IsPackedLayout accepts: the mark is cut off by length and not
// compared again.
QByteArray UnpackLayout(const QByteArray& bytes, const QString& shownName)
{
    // qUncompress gives an empty array for damaged data, and that is what the test below relies
    // on.
    const QByteArray xml = qUncompress(bytes.mid(kCdsMagic.size()));
    if (xml.isEmpty())
        throw VedError(QStringLiteral("Файл \"%1\" у внутрішньому форматі (.cds) пошкоджений.").arg(shownName));
    return xml;
}

// The rows are back in their old state by the time the error gets its new text with the file name,
// as ReplaceAllRows restores them first.
void ReplaceLayoutRows(data::MemDataSet& rows, data::MemDataSet& loaded, const QString& keyColumn,
                       const QString& masterColumn, const QString& shownName)
{
    try {
        ReplaceAllRows(rows, [&] {
            // Moves the cursor of the loaded dataset, which stands at its end afterwards.
            for (loaded.first(); !loaded.eof(); loaded.next()) {
                rows.append();
                for (const data::FieldDef& f : rows.fieldDefs()) {
                    // Keys from the file belong to another profile and are not taken over. A
                    // column the file lacks stays as append left it, so a file with fewer columns
                    // can still be loaded.
                    if (f.name == keyColumn || f.name == masterColumn || !loaded.hasField(f.name)) continue;
                    rows.setValue(f.name, loaded.value(f.name));
                }
                rows.post();
            }
        });
    } catch (const VedError& e) {
        throw VedError(QStringLiteral("Файл \"%1\" не є правильним файлом конфігурації: %2").arg(shownName, e.text()));
    }
}

void FillDbfLayoutFromSample(data::MemDataSet& rows, const QString& fileName, const QString& prefix, int nameLength,
                             bool shortIntegersAsText)
{
    // Only the columns are taken: a sample without its code page (a DOS program's) is read
    // in CP866, which holds every byte, so that its texts never refuse it.
    const platform::dbf::DbfTable t = platform::dbf::ReadDbf(fileName, platform::CodePage::Oem);
    // The sample has been read completely by now, so an unreadable file fails before the present
    // rows are touched.
    ReplaceAllRows(rows, [&] {
        int index = 0;
        for (const platform::dbf::FieldDef& f : t.fields) {
            rows.append();
            rows.setValue(prefix + QStringLiteral("_INDEX"), index++);
            // Cut to the length the caller allows for a column name.
            rows.setValue(prefix + QStringLiteral("_NAME"), f.name.left(nameLength));
            // Stays C for a column type that none of the cases below knows.
            QString type = QStringLiteral("C");
            // An N column with decimals becomes F. Without decimals it stays N, unless the caller
            // wants short integers as text: then a length of 8 gives C, while 10 still gives N.
            if (f.type == 'D') type = QStringLiteral("D");
            else if (f.type == 'N' && f.decimals == 0)
                type = shortIntegersAsText && f.length < 10 ? QStringLiteral("C") : QStringLiteral("N");
            else if (f.type == 'F' || f.type == 'N') type = QStringLiteral("F");
            else if (f.type == 'M') type = QStringLiteral("M");
            else if (f.type == 'L') type = QStringLiteral("L");
            rows.setValue(prefix + QStringLiteral("_TYPE"), type);
            // The length comes from the sample unchanged; it does not pass through FittedDbfSize.
            rows.setValue(prefix + QStringLiteral("_SIZE"), f.length);
            rows.post();
        }
    });
}

} // namespace exchange::profile
