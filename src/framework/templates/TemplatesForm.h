#pragma once
// The templates window: the document templates (records whose template flag is -1 and
// that carry a template name) of one document kind of the current own firm, kept here:
// created, edited, renamed and deleted, and in choose mode one of them picked.
#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }

namespace framework {

// A document kind that templates may be kept of: its table and the columns the window
// works with, and the editor class that opens its records.
struct TemplateKind {
    const char* table;
    const char* keyColumn;
    const char* nameColumn;   // the template name; null for a kind whose table keeps none
    const char* flagColumn;   // -1 on a template
    const char* editorClass;
};
// The kinds in the order of the window's drop-down.
const QList<TemplateKind>& TemplateKinds();
// The kind of a table; throws VedError "Невідома таблиця" for any other table.
const TemplateKind& TemplateKindOf(const QString& table);

// Creates a new template of the table's kind: its editor opened for a new record without
// a number taken, the template flag set on its header, shown modally. Registered by the
// subsystem of the editor; without one no template of that kind can be created.
using NewTemplateOpener = std::function<void(const core::SettingsList& settings)>;
void RegisterNewTemplateOpener(const QString& table, NewTemplateOpener opener);
void UnregisterNewTemplateOpener(const QString& table);
bool HasNewTemplateOpener(const QString& table);

} // namespace framework

class TTemplatesForm : public QDialog {
    Q_OBJECT
public:
    explicit TTemplatesForm(QWidget* parent = nullptr);
    ~TTemplatesForm() override;

    // Keeps the settings, builds the list, chooses the kind of the table and loads it.
    void Setup(const QString& table, const core::SettingsList& settings);
    // Choose mode: the select action becomes visible.
    void ShowSelectAction();
    // The table of the kind chosen in the drop-down.
    QString CurrentTable() const;
    // Re-runs the list for the chosen kind and the own firm of the settings.
    void LoadList();

    db::Query* ListQuery() const;
    TDocListGridForm* Panel() const;
    QComboBox* KindCombo() const;

    QAction* SelectTemplateAction = nullptr;
    QAction* NewTemplateAction = nullptr;
    QAction* EditTemplateAction = nullptr;
    QAction* RenameTemplateAction = nullptr;
    QAction* DeleteTemplateAction = nullptr;
    QAction* RefreshTemplateAction = nullptr;
    QAction* HelpTemplateAction = nullptr;

    void SelectTemplate();
    void NewTemplate();
    void EditTemplate();
    void RenameTemplate();
    void DeleteTemplate();
    void UpdateActions();

protected:
    void keyPressEvent(class QKeyEvent* event) override;

private:
    // The table of the current row (the drop-down's when the list is empty).
    QString RowTable() const;
    int CurrentKey() const;
    struct Private;
    std::unique_ptr<Private> d;
};
