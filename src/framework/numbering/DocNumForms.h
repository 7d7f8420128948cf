#pragma once
// The windows of the document counters: the list of one master's counters and the
// editor of one counter's last number and format.
#include <QDialog>
#include <QStringList>
#include <memory>

class QAction;
class QMenu;
class TClientDS;
class TDBComboBox;
class TDBEdit;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }

class TDocNumListForm : public QDialog {
    Q_OBJECT
public:
    explicit TDocNumListForm(QWidget* parent = nullptr);
    ~TDocNumListForm() override;

    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);
    db::Query* ListQuery() const { return m_query; }
    TDocListGridForm* Grid() const { return m_grid; }
    QAction* EditAction() const { return m_edit; }
    QAction* RefreshAction() const { return m_refresh; }

    void EditRow();
    void Refresh();

protected:
    void done(int result) override;

private:
    db::Query* m_query = nullptr;
    TDocListGridForm* m_grid = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_refresh = nullptr;
    QMenu* m_popup = nullptr;
    std::unique_ptr<core::SettingsList> m_settings;
    QString m_ident;
    QStringList m_presetNames;
    QStringList m_presetValues;
    bool m_stateSaved = false;
};

class TDocNumEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TDocNumEditForm(QWidget* parent = nullptr);
    ~TDocNumEditForm() override;

    // The format presets of the drop-down, in their order.
    static const QStringList& FormatPresets();

    void OpenRow(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // Writes the counter; false (the form stays open) when the rights, the format question
    // or the database stop it.
    bool Save();
    TClientDS* Session() const { return m_session; }

private:
    bool ValidateRow();

    TClientDS* m_session = nullptr;
    db::Query* m_listDataSet = nullptr;
    std::unique_ptr<core::SettingsList> m_settings;
    TDBEdit* m_masterTable = nullptr;
    TDBEdit* m_docTable = nullptr;
    TDBEdit* m_lastNum = nullptr;
    TDBComboBox* m_format = nullptr;
};
