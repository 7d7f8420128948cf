#pragma once
// "Заміна тексту": what "Друк додатків" of the "Форма" list replaces in each drawing before
// printing it (the text to find, its replacement with template variables) and the column
// the files are printed in the order of.
#include <QDialog>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace core {
class SettingsList;
}

namespace sales {

class TCadFilePrintTitleForm : public QDialog {
    Q_OBJECT
public:
    explicit TCadFilePrintTitleForm(QWidget* parent = nullptr);

    // Fills the variables, restores the texts kept for the settings' period and applies the
    // defaults; on OK result holds the find text, the replacement and the sort column.
    void Setup(const core::SettingsList& settings, QStringList* result);
    // Inserts the list's current variable at the character under the point of the memo's
    // viewport, the caret left in front of it (what a drop from the list does).
    void DropFieldAt(const QPoint& viewportPoint);

    QLineEdit* FindEdit = nullptr;
    QPlainTextEdit* ReplaceMemo = nullptr;
    QListWidget* FieldsListBox = nullptr;
    QComboBox* SortFieldCB = nullptr;
    QAction* RunAcadReplaceAction = nullptr;
    QAction* CancelAcadReplaceAction = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList* m_result = nullptr;
    QString m_ident;
    void Run();
};

} // namespace sales
