#pragma once
// "Стиль шрифту": the editor of a period's CAD text style (CAD_FONT): its name, a family and
// style chosen from the installed and SHX fonts, width factor, fixed height and oblique
// angle, with a sample drawn as the plan draws it.
#include "directories/common/DirectoryEditForm.h"

#include <memory>

class QAction;
class QComboBox;
class QLabel;

namespace Ui {
class TCadFontForm;
}

namespace cad {

class TCadFontForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TCadFontForm(QWidget* parent = nullptr);
    ~TCadFontForm() override;

    // Opens the style of the key (a key of no row: a new style, started by InitNewFont).
    void OpenFont(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new style of the period: "Стиль 1", Arial, height 1000, width 1. The family combo
    // stays unchosen: the style is saved once the user has picked a family.
    void InitNewFont(int periodKey);
    // Family, style, file and weight of the font list's font into the row.
    void ApplyFont(const QString& family, const QString& style);
    // "Записати": true when the style was written (the dialog then closes with OK).
    bool SaveFont();

    QComboBox* FamilyCombo() const;
    QComboBox* StyleCombo() const;
    QLabel* SampleImage() const;
    QAction* SaveFontAction() const { return m_save; }
    QAction* CancelFontAction() const { return m_cancel; }

    // The text of every later sample of this program run ("Text1 37" at first).
    static QString SampleText();

protected:
    void PrepareSave() override;
    bool CheckFields() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TCadFontForm> ui;
    QAction* m_save = nullptr;
    QAction* m_cancel = nullptr;
    bool m_showing = false;
    void FamilyChosen();
    void DrawSample();
    void AskSampleText();
    void ShowStoredFont();
    void UpdateSaveAction();
};

// "TCadFontForm" (CAD_FONT): the editor and the period settings' new styles.
void RegisterCadFontEditor();

} // namespace cad
