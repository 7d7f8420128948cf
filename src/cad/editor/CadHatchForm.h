#pragma once
// "Штриховки": the editor of a period's CAD hatch style (CAD_HATCH): its name, whether it
// is for stands or islands, and a built-in pattern with its scale and angle, chosen from a
// list that shows every pattern.
#include "directories/common/DirectoryEditForm.h"

#include <memory>

class QAction;
class QListWidget;

namespace Ui {
class TCadHatchForm;
}

namespace cad {

class TCadHatchForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TCadHatchForm(QWidget* parent = nullptr);
    ~TCadHatchForm() override;

    // Opens the style of the key (a key of no row: a new style, started by InitNewHatch).
    void OpenHatch(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new style of the period: ANSI31, scale 500, angle 0, for stands.
    void InitNewHatch(int periodKey);
    // "Записати": true when the style was written (the dialog then closes with OK).
    bool SaveHatch();

    QListWidget* PatternList() const;
    QAction* SaveHatchAction() const { return m_save; }
    QAction* CancelHatchAction() const { return m_cancel; }

protected:
    bool CheckFields() override;

private:
    std::unique_ptr<Ui::TCadHatchForm> ui;
    QAction* m_save = nullptr;
    QAction* m_cancel = nullptr;
    bool m_showing = false;
    void ShowPattern();
    void PatternChosen();
    void UpdateSaveAction();
};

} // namespace cad
