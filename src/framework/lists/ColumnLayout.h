#pragma once
// Column layouts of the list panels: the layout saved in the current profile's settings
// and the column chooser "Поля таблиці". The panel's configuration menu works through
// TDocListGridForm's column-layout operations, implemented beside the chooser.
#include "framework/dm2/TD2.h"   // TOpenArray, TIntArr

#include <QDialog>
#include <memory>

class MemIniFile;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }
namespace Ui { class TGridFieldsForm; }

namespace lists {

class ListDataSet;

// Where the layouts (and the search histories) of the panels live in the settings.
QString LayoutSection();   // "Останні значення"

// The three keys of one panel's layout: field names, titles, widths.
struct LayoutKeys {
    QString field;
    QString name;
    QString size;
};

// Reads the stored layout: when the stored field-name text is longer than one character
// the arrays are emptied and filled from the stored texts (a width that is no number
// becomes 20) and true is returned; otherwise they stay as they were.
bool ReadColumnLayout(const MemIniFile& ini, const LayoutKeys& keys, TOpenArray& fields, TOpenArray& captions,
                      TIntArr& widths);
// Stores the layout, each item followed by ">". A ">" in a title would split it on
// reading, so titles are stored without it.
void WriteColumnLayout(MemIniFile& ini, const LayoutKeys& keys, const TOpenArray& fields,
                       const TOpenArray& captions, const TIntArr& widths);
void EraseColumnLayout(MemIniFile& ini, const LayoutKeys& keys);
// All three values are stored.
bool ColumnLayoutExists(const MemIniFile& ini, const LayoutKeys& keys);

} // namespace lists

// The column chooser: which columns a list panel shows, their titles and widths.
class TGridFieldsForm : public QDialog {
    Q_OBJECT
public:
    explicit TGridFieldsForm(QWidget* parent = nullptr);
    ~TGridFieldsForm() override;

    // Fills the chooser: the default columns first, in default order, then every other
    // field of the dataset. fields, captions and widths are the columns shown now; they
    // are rewritten by "Записати" and must outlive the dialog.
    void Setup(db::Query* dataSet, const TOpenArray& defaultFields, const TOpenArray& defaultCaptions,
               const TIntArr& defaultWidths, TOpenArray& fields, TOpenArray& captions, TIntArr& widths,
               const core::SettingsList* settings);
    // The same over the dataset of a list panel, a query or an in-memory dataset; a
    // field that is not a default column is offered under its display label.
    void Setup(const lists::ListDataSet& dataSet, const TOpenArray& defaultFields, const TOpenArray& defaultCaptions,
               const TIntArr& defaultWidths, TOpenArray& fields, TOpenArray& captions, TIntArr& widths,
               const core::SettingsList* settings);

    // The chooser rows: Key, Name, Caption, Size, Included.
    data::MemDataSet& FieldsCDS() const;
    QTabWidget* FieldsPages() const;
    QListWidget* FieldsCheckList() const;   // "Вибір доступних полів"
    QTableView* FieldsGrid() const;         // "Розширена настройка полів"
    QPushButton* SaveBtn() const;
    QPushButton* CancelBtn() const;

    // The width choices the grid offers.
    static const QList<int>& SizeChoices();

private:
    void AddRow(const QString& name, const QString& caption, int size);
    void FillCheckList();
    void FitCheckList();
    void CheckListToRows();
    void RowsToCheckList();
    void PageChanged(int index);
    void SaveBtnClick();

    std::unique_ptr<Ui::TGridFieldsForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
