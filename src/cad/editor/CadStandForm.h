#pragma once
// "CAD Стенд": the editor of one CAD stand (CAD_STAND), a stand a client firm rents on an
// island of a hall plan: number, date, own firm and account, firm, type, state, responsible
// user, plan, template, hatch, its links to master documents and its contour, drawn in the
// plan window inside its island.
#include "directories/common/DirectoryEditForm.h"

#include <memory>

class QAction;
class QLabel;

namespace cad {

class TCadStandForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TCadStandForm(QWidget* parent = nullptr);
    ~TCadStandForm() override;

    // The stand of the key (0: a new one, started by InitNewStand).
    void OpenStand(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new stand: the period's next number, today, the own firm and its main account, the
    // settings' type and state, the current user, the only template and plan.
    void InitNewStand();
    // A new stand of a project: its link and the project's firm, own firm and account.
    void LinkProject(int projectKey);
    // "Редагувати": the island picked first when none is set, then the contour drawn in the
    // plan window (mode 7); true when it was taken.
    bool EditContour();
    // "Стерти": contour, island and area cleared.
    void ClearContour();
    bool SaveStand();

    data::MemDataSet* Links() const;
    QAction* Action(const char* name) const;
    QLabel* ContourImage() const { return m_picture; }
    QWidget* HatchBox() const;

protected:
    bool CheckFields() override;
    void PrepareSave() override;
    void WriteDetails(int key, db::Query& aux) override;
    void AfterSave(int key) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    QLabel* m_picture = nullptr;

    void FieldChanged(const QString& field);
    void DrawContourPicture();
    void UpdateHatchBox();
    void UpdateActions();
    void SetResponsibleFromFirm();
    bool TemplateAsksHatch() const;
    void RenameProjectFromStand(const QString& number);
};

// "TCadStandForm" (CAD_STAND) by key; key 0 makes a new stand, of the project of the
// settings' "PK_KEY_ID" when there is one.
void RegisterCadStandEditor();

} // namespace cad
