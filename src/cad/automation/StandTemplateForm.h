#pragma once
// "Стенд (шаблон блоку)": the editor of a period's stand template (STAND_TEMPLATE): its
// drawing, scale, painter cell, block-name prefix, scheme and layer, whether an outline, a
// hatch and a text are added and on which layers, and its attributes (STAND_ATT), which
// follow the attribute definitions of the drawing's model space.
#include "directories/common/DirectoryEditForm.h"

class QAction;
class QComboBox;
class QListWidget;
class QTableView;
class TDirectFileEdit;

namespace cad {

class TStandTemplateForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TStandTemplateForm(QWidget* parent = nullptr);
    ~TStandTemplateForm() override;

    // The template of the key (0: none yet, a new one started by InitNewTemplate).
    void OpenTemplate(db::Query* list, int key, const core::SettingsList& settings);
    // A new template: the owner, scale 1000, cell 500, an outline, no hatch.
    void InitNewTemplate(const QString& masterTable, int masterKey);
    // A copy: the keys of the template and its attribute rows emptied, so a save inserts them.
    void MakeCopy();
    bool SaveTemplate();
    // "Додати" with the file chosen: the drawing goes into the row, its layers and
    // attribute definitions are read.
    void AddFile(const QString& path);
    // The attribute row editor on the current row (new: a row appended first); its
    // modal result.
    int EditAttribute(bool isNew);

    data::MemDataSet* AttribDS() const;
    QComboBox* RectLayerBox() const { return m_rectLayer; }
    QComboBox* SchemeLayerBox() const { return m_schemeLayer; }
    QAction* Action(const char* name) const;

protected:
    bool CheckFields() override;
    void PrepareSave() override;
    void WriteDetails(int key, db::Query& aux) override;

private:
    QComboBox* m_schemeLayer = nullptr;
    QComboBox* m_rectLayer = nullptr;
    QComboBox* m_hatchLayer = nullptr;
    QComboBox* m_mtextLayer = nullptr;
    QTableView* m_attributes = nullptr;
    QListWidget* m_variables = nullptr;
    QList<QWidget*> m_outlineDependent;
    TDirectFileEdit* m_fileEdit = nullptr;
    QVariant m_lastScale, m_lastSnap;
    bool m_checking = false;

    void FieldChanged(const QString& field);
    void ReadSchemeLayers();
    void ReadTemplateLayers() { ReadTemplateDrawing(true, false); }
    void ReadAttributeDefinitions() { ReadTemplateDrawing(false, true); }
    // Reads the layers and/or the attribute definitions of the template drawing with one
    // opening of it, so that a drawing the CAD program cannot open is reported once.
    void ReadTemplateDrawing(bool layers, bool attributes);
    // The template drawing written into the working folder; empty when there is none.
    QString WriteTemplateDrawing();
    void ShowOutlineDependent();
    void CheckWholeNumber(const QString& field, int from, int to, QVariant& last, const QString& text);
    void UpdateActions();
};

} // namespace cad
