#pragma once
// "Стенд": the editor of one exhibition stand (STAND): the document header, the stand's
// template, scheme and hatch, its outline painted on the cell grid with its area, the
// stand name from the scheme's number labels, and its master documents. The scheme the
// user picks is locked while the editor holds it.
#include "directories/common/DirectoryEditForm.h"

#include <QList>
#include <memory>

class QAction;
class QGroupBox;
class QPlainTextEdit;
class QLineEdit;
class QTableView;

namespace cad {

class TStandForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TStandForm(QWidget* parent = nullptr);
    ~TStandForm() override;

    void OpenStand(db::Query* list, int key, const core::SettingsList& settings);
    void InitNewStand();
    bool SaveStand();

    // The outline actions: 0 a new outline painted, 1 the outline edited, 2 cleared.
    void RunContour(int mode);
    // The painter's cells (column, row pairs) into SC_VERTEX and SC_AREA.
    void ApplyContour(const QList<int>& cells);
    // Cells times snap, shifted to start at 0; y mirrored (rows grow downwards).
    static QList<double> CellsToVertices(const QList<int>& cells, int snap, bool mirrorX, bool mirrorY);
    static QList<int> VerticesToCells(const QList<double>& vertices, int snap, bool mirrorX, bool mirrorY);
    // SC_SNAME: the number labels of the scheme inside the outline placed at (x, y).
    void TakeStandNumber(int layoutKey, const QString& vertexText, double x, double y);

    data::MemDataSet* Masters() const;
    QPlainTextEdit* VertexMemo() const { return m_vertexMemo; }
    QGroupBox* ContourGroup() const { return m_contourGroup; }
    QGroupBox* HatchGroup() const { return m_hatchGroup; }
    QAction* Action(const char* name) const;
    int LockedLayout() const { return m_lockedLayout; }

protected:
    bool CheckFields() override;
    void PrepareSave() override;
    void WriteDetails(int key, db::Query& aux) override;

private:
    void FieldChanged(const QString& field);
    void SwitchLayoutLock(int key);
    void ShowContour();
    void UpdateControls();
    // The attribute rows of the chosen template.
    void OpenAttributes();
    // The current template's column (null without a template).
    QVariant TemplateValue(const char* column) const;

    std::unique_ptr<db::Query> m_templates, m_layouts, m_hatches, m_attributeRows;
    QTableView* m_attributes = nullptr;
    QPlainTextEdit* m_vertexMemo = nullptr;
    QWidget* m_preview = nullptr;
    QGroupBox* m_contourGroup = nullptr;
    QGroupBox* m_hatchGroup = nullptr;
    QWidget* m_layoutBox = nullptr;
    QLineEdit* m_typeEdit = nullptr;
    QLineEdit* m_stateEdit = nullptr;
    QWidget* m_masterPage = nullptr;
    int m_lockedLayout = 0;
    bool m_reverting = false;
};

} // namespace cad
