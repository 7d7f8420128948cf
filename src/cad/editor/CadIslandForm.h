#pragma once
// "Острів": the editor of one island of a hall plan (CAD_ISLAND): its name, plan, island
// template and hatch, type, state, responsible user, notes and its contour, drawn in the
// plan window over the plan with the plan's other islands.
#include "directories/common/DirectoryEditForm.h"

#include <memory>

class QAction;
class QLabel;

namespace cad {

class TCadIslandForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TCadIslandForm(QWidget* parent = nullptr);
    ~TCadIslandForm() override;

    // The island of the key (0: a new one, started by InitNewIsland).
    void OpenIsland(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new island of the plan: the settings' type and state, the current user, the
    // period's only island template.
    void InitNewIsland(int layoutKey);
    // "Редагувати": the contour drawn in the plan window (mode 8); true when it was taken.
    bool EditContour();
    bool SaveIsland();

    QAction* Action(const char* name) const;
    QLabel* ContourImage() const { return m_picture; }
    QWidget* HatchBox() const;

protected:
    bool CheckFields() override;
    void PrepareSave() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    QLabel* m_picture = nullptr;

    void FieldChanged(const QString& field);
    void DrawContourPicture();
    void UpdateHatchBox();
    void UpdateActions();
    bool TemplateAsksHatch() const;
};

// "TCadIslandForm" (CAD_ISLAND), opened by key; a new island (key 0) goes on the plan of
// the settings' "CL_KEY_ID".
void RegisterCadIslandEditor();
// A new island of the plan in its editor; the modal result.
int NewCadIsland(db::Query* listDataSet, int layoutKey, const core::SettingsList& settings);

} // namespace cad
