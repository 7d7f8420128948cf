#pragma once
// "Групові зміни стендів": the stands of one scheme chosen by a filter of conditions (their
// own firm, project, contracts, invoices, offers and "Форма" documents) get a new type and
// state, and in the scheme's drawing fresh attribute values and texts, rebuilt attribute
// definitions, their hatch renewed or a chosen hatch added, and their positions read back.
// The drawing is stored with its backup and history note only when the run ended whole.
#include <QDialog>
#include <QList>
#include <memory>

#include "core/settings/SettingsList.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QWidget;
class TDBLookupComboBox;
class TDocListGridForm;
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace cad {

class TStandGUpdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TStandGUpdateForm(QWidget* parent = nullptr);
    ~TStandGUpdateForm() override;

    // The stand list's selected keys (only integers are kept), its query (the result keeps its
    // parameters) and settings; the saved filter comes back, "Вибрані" ticked for several stands.
    void Setup(const QString& selectedKeys, db::Query* listQuery, const core::SettingsList& settings);

    // The filter's result in the list panel; false after the message of an incomplete filter.
    bool RunFilter();
    // The whole run with the filter record's values.
    void ApplyChanges();
    // True when the filter is complete; otherwise the message of the last missing choice.
    bool CheckFilter();
    QString BuildFilterSql() const;

    data::MemDataSet* Filter() const { return m_filter.get(); }
    db::Query* Result() const { return m_result; }
    QPlainTextEdit* ErrorLog() const { return m_errorLog; }
    QTabWidget* Pages() const { return m_pages; }
    QWidget* HatchGroup() const { return m_hatchGroup; }
    QAction* Action(const char* name) const;
    bool Busy() const { return m_busy; }
    // The selected keys as the window keeps them: comma-separated integers.
    const QString& SelectedKeys() const { return m_selected; }

Q_SIGNALS:
    // After each stand of a run, before the window's events are served (the run stops there
    // when "Відмінити" was pressed).
    void standDone(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct Options;
    void BuildUi();
    void OpenLookups();
    void InitFilter();
    void ShowHatchPanel();
    void PostFilter();
    void SetBusy(bool busy);
    void LogCadError(const QString& text);
    void ShowResult();
    void SaveState();
    // The type and state of every result row, in one write; false when it was rolled back.
    bool UpdateTypeAndState(int type, int state);
    void RunCad(const Options& o, int rows);

    std::unique_ptr<data::MemDataSet> m_filter;
    core::SettingsList m_settings;
    QString m_selected;
    db::Query* m_list = nullptr;
    db::Query* m_result = nullptr;
    std::unique_ptr<db::Query> m_layouts, m_hatches, m_orders, m_firms;
    TDocListGridForm* m_panel = nullptr;
    QWidget* m_panelHost = nullptr;
    QTabWidget* m_pages = nullptr;
    QPlainTextEdit* m_errorLog = nullptr;
    QWidget* m_hatchGroup = nullptr;
    QList<QAction*> m_actions;
    QList<QWidget*> m_controls;
    QLineEdit *m_formaType = nullptr, *m_formaState = nullptr, *m_standType = nullptr, *m_standState = nullptr;
    int m_period = 0;
    int m_errors = 0;
    // The texts LogCadError took, in order (m_errors of them).
    QStringList m_errorTexts;
    bool m_busy = false;
    bool m_saved = false;
};

} // namespace cad
