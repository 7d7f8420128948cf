#pragma once
// The editors of one text-layout row and of one default value of an import profile. Each
// works on the current row of the profile editor's dataset; the caller posts the row on the
// OK result and cancels it otherwise.
#include "exchange/import/ImportDocService.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
namespace data { class MemDataSet; }

namespace exchange {

// The caption of target number `number` into `name` when the number is set and lies among the
// targets; the number of the first target captioned as `name` into `number` (no match, or an
// empty name, keeps the number).
void ImportSourceNameFromNumber(data::MemDataSet& rows, const QStringList& captions, const QString& number,
                                const QString& name);
void ImportSourceNumberFromName(data::MemDataSet& rows, const QStringList& captions, const QString& number,
                                const QString& name);

// "Текстове поле": a field of the text layout.
class TDocImportTextFieldForm : public QDialog {
    Q_OBJECT
public:
    TDocImportTextFieldForm(data::MemDataSet* rows, const ImportTargets& sources, QWidget* parent = nullptr);
    // Defaults of the empty columns of a new row: the index after the rows there are, a
    // delimited field ending at a tab, and width 10 padded on the right with blanks for a
    // later switch to fixed width.
    static void InitRow(data::MemDataSet& rows);
    bool Save();

private:
    struct EndChar {
        QButtonGroup* choices = nullptr;
        QLineEdit* edit = nullptr;
    };
    EndChar endCharBox(QGroupBox* box, const QString& prefix);
    void ShowTypeGroups();
    void FillFields();
    // The source of the field before this one in the layout; empty when none has one.
    QString SourceBefore() const;
    data::MemDataSet* m_rows;
    QStringList m_captions;
    ImportTargets m_sources;
    QLineEdit* m_index = nullptr;
    QLineEdit* m_desc = nullptr;
    QButtonGroup* m_type = nullptr;
    QStackedWidget* m_typeGroups = nullptr;   // the fixed-width group or the end-character group
    QGroupBox* m_fixedGroup = nullptr;
    QGroupBox* m_endGroup = nullptr;
    QLineEdit* m_length = nullptr;
    QLineEdit* m_fillChar = nullptr;
    QButtonGroup* m_fillType = nullptr;
    EndChar m_end;
    QComboBox* m_source = nullptr;
    QComboBox* m_rowTable = nullptr;
    QPushButton* m_clearRowTable = nullptr;
    QComboBox* m_field = nullptr;
    EndChar m_cycleEnd;
    QLineEdit* m_cycleIndex = nullptr;
    QPlainTextEdit* m_cycleValue = nullptr;
};

// "Значення за умовчанням": a constant (or another column of the target) for a column of new
// records.
class TDocImportValueForm : public QDialog {
    Q_OBJECT
public:
    TDocImportValueForm(data::MemDataSet* rows, const ImportTargets& sources, QWidget* parent = nullptr);
    bool Save();

private:
    void FillFields();
    data::MemDataSet* m_rows;
    QStringList m_captions;
    ImportTargets m_sources;
    QComboBox* m_source = nullptr;
    QComboBox* m_field = nullptr;
    QLineEdit* m_value = nullptr;
};

} // namespace exchange
