#pragma once
// Variables of a record (VARVAL): named texts attached to an own firm, a period or a
// document, which print templates replace by their values. The panel edits the owner
// editor's variables dataset; the owner writes them with its record.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/data/MemDataSet.h"

class QAction;
class QMenu;
class TDocListGridForm;
namespace Ui { class TVarValForm; }
namespace core { class SettingsList; }

// One variable: the row the caller appended or put into edit.
class TVarValForm : public QDialog {
    Q_OBJECT
public:
    explicit TVarValForm(QWidget* parent = nullptr);
    ~TVarValForm() override;

    void OpenVarVal(data::MemDataSet* dataSet, const core::SettingsList& settings);
    // The name and the value are required; closes with OK when both are filled.
    void SaveBtnClick();

protected:
    void keyPressEvent(class QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TVarValForm> ui;
    data::MemDataSet* m_dataSet = nullptr;
};

// The list of a record's variables with its actions, docked into a host of the editor.
class TDocVarValForm : public QWidget {
    Q_OBJECT
public:
    explicit TDocVarValForm(QWidget* parent = nullptr);
    ~TDocVarValForm() override;

    // Docks into host over the variables dataset of the owner's session. No two variables
    // may share a name: the dataset gets a unique index on it, which is also its order.
    void EmbedInto(QWidget* host, data::MemDataSet* dataSet, const QString& ownerTable, int ownerKey,
                   const core::SettingsList& settings);
    TDocListGridForm* Panel() const { return m_panel; }
    data::MemDataSet* DataSet() const { return m_dataSet.data(); }

    QAction* NewVarValAction = nullptr;
    QAction* CopyVarValAction = nullptr;
    QAction* EditVarValAction = nullptr;
    QAction* DeleteVarValAction = nullptr;
    QAction* CopyFromPeriodVarValAction = nullptr;
    QAction* CopyFromMyFirmVarValAction = nullptr;
    QAction* ImportVarValAction = nullptr;
    QAction* ExportVarValAction = nullptr;

    void NewVarVal();
    void CopyVarVal();
    void EditVarVal();
    void DeleteVarVal();
    // Replace the variables by those of another period, or of an own firm of a period.
    void CopyFromPeriod();
    void CopyFromMyFirm();
    void UpdateActions();

private:
    // The dialog on the row in edit; OK posts it (a name taken already is refused and the
    // row dropped), anything else cancels it.
    void RunDialog();
    void ImportFrom(const QString& masterTable, int masterKey);
    std::unique_ptr<core::SettingsList> m_settings;
    QPointer<data::MemDataSet> m_dataSet;
    TDocListGridForm* m_panel = nullptr;
    QMenu* m_popup = nullptr;
    QString m_ownerTable;
    int m_ownerKey = 0;
    QList<QAction*> m_actions;
};
