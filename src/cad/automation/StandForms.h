#pragma once
// The small editors of the stand set-up: a period's stand hatch (TStandHatchForm), an
// export configuration of a stand scheme (TStandExportForm) and the value of a stand
// template's attribute with its field placeholders (TStandAttribForm).
#include "directories/common/DirectoryEditForm.h"

#include <QDialog>
#include <QPixmap>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;

class TDBRadioGroup;
class TDBComboBox;
class TDBLookupComboBox;
class TDBMemo;

namespace core {
class SettingsList;
}

namespace data {
class MemDataSet;
}

namespace cad {

// A column of a stand template's attribute rows (STAND_ATT) as the stand editor and the
// template editor both show them: field, caption, width in pixels.
struct StandAttributeColumn {
    const char* field;
    const char* caption;
    int width;
};
// The eleven columns, in their order.
const QList<StandAttributeColumn>& StandAttributeColumns();

// The preview of a stand hatch pattern drawn from its lines; a null pixmap for a name of no pattern.
QPixmap StandHatchPreview(const QString& name, const QSize& size);

class TStandHatchForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TStandHatchForm(QWidget* parent = nullptr);
    ~TStandHatchForm() override;

    // The hatch of the key (0: a new one, started by InitNewHatch).
    void OpenHatch(db::Query* list, int key, const core::SettingsList& settings);
    // A new hatch: type 1, "ANSI31", scale 500, angle 0.
    void InitNewHatch(const QString& masterTable, int masterId);
    bool SaveHatch();
    // Shows the preview of the pattern; an offered name makes the type 1.
    void ShowPattern();

    QLabel* Picture() const { return m_picture; }
    TDBComboBox* PatternName() const { return m_name; }
    TDBRadioGroup* PatternType() const { return m_type; }

protected:
    bool CheckFields() override;

private:
    QWidget* m_snameEdit = nullptr;
    TDBRadioGroup* m_type = nullptr;
    TDBComboBox* m_name = nullptr;
    QWidget* m_scale = nullptr;
    QWidget* m_angle = nullptr;
    QLabel* m_picture = nullptr;
    bool m_showing = false;
};

class TStandExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TStandExportForm(QWidget* parent = nullptr);
    ~TStandExportForm() override;

    // Binds the controls to the caller's row; the sheets are the lines of pageList.
    void Setup(data::MemDataSet* row, const QString& pageList, const core::SettingsList& settings);
    // A new configuration: the pages by the computer's export method, the views.
    void InitNewExport(const QString& bmpPage, const QString& printPage, double displayValue);

    TDBLookupComboBox* Hatch() const { return m_hatch; }

private:
    data::MemDataSet* m_row = nullptr;
    QString m_exportMethod;
    QList<QComboBox*> m_pages;
    TDBLookupComboBox* m_hatch = nullptr;
};

class TStandAttribForm : public QDialog {
    Q_OBJECT
public:
    explicit TStandAttribForm(QWidget* parent = nullptr);
    ~TStandAttribForm() override;

    // Binds the controls to the caller's row (in edit already) and lists the variables.
    void Setup(data::MemDataSet* row, const core::SettingsList& settings);

    QListWidget* FieldList() const { return m_fields; }
    TDBMemo* ValueMemo() const { return m_value; }

private:
    QListWidget* m_fields = nullptr;
    TDBMemo* m_value = nullptr;
};

// The list of template variables a text takes by drag and drop: dropped into the memo, the
// name goes where it is dropped. The memo takes drops only from that list.
void ConnectVariableDrops(QListWidget* list, QPlainTextEdit* memo);
// What a drop does: the caret at the character under pos, the text inserted there.
void InsertAtDropPoint(QPlainTextEdit* memo, const QPoint& pos, const QString& text);

} // namespace cad
