#pragma once
// The recycle bin "Видалені документи": the documents in the bin of the current period and
// own firm (or of the whole period), by table; an administrator restores or erases them.
// An MDI child opened by the list dispatcher for the menu key "Стерті документи".
#include <QDialog>
#include <QStringList>
#include <memory>

class QAction;
class QComboBox;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }
namespace Ui { class TDocDeletedForm; }

class TDocDeletedForm : public QDialog {
    Q_OBJECT
public:
    explicit TDocDeletedForm(QWidget* parent = nullptr);
    ~TDocDeletedForm() override;

    // The list-window open contract; the filters come from the settings alone.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);
    void SetFilters(const QString& myFirmKeys, const QString& periodKeys, const QString& table,
                    const QString& firmKeys, const QString& extraCondition, bool allowActions, bool tableBoxEnabled);
    void LoadDocuments();
    // Sets the focused row's delete flag back to 0 and logs "R"; true when it went through.
    bool RestoreDocument();

    TDocListGridForm* Panel() const;
    db::Query* ListQuery() const;
    QComboBox* TableBox() const;
    QString RowTable() const;
    int RowKey() const;
    void UpdateActions();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OpenDocument();
    void RestoreSelected();
    void PurgeSelected();
    void ShowHistory();
    void ShowSlaves();
    void DeactivateLinks();
    void ToggleAllPeriod();
    void TableBoxChanged();
    bool RowRight(unsigned kinds) const;
    void SaveState();

    std::unique_ptr<Ui::TDocDeletedForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
