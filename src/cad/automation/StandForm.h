#pragma once
// "Стенд": the editor of one exhibition stand (STAND): the document header, the stand's
// template, scheme and hatch, its outline painted on the cell grid with its area, the
// stand name from the scheme's number labels, and its master documents. The scheme the
// user picks is locked while the editor holds it.
#include "directories/common/DirectoryEditForm.h"

#include <QList>
#include <QStringList>
#include <memory>

class QAction;
class QGroupBox;
class TACad;
class QPlainTextEdit;
class QLineEdit;
class QTableView;
class QTabWidget;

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

    // The stand in its scheme's drawing, worked on a local copy of the scheme that saving
    // the stand stores back. Point: empty (the user picks it) or x, y, z. True when the
    // operation ran to its end.
    bool InsertStandIntoScheme(const QList<double>& point);
    // Point receives where the erased block reference stood (empty when none was found).
    bool DeleteStandFromScheme(QList<double>& point);
    bool FindStandInScheme();
    // With no driver: its own, on its own scheme copy; with one: in that driver's drawing.
    bool UpdateCoordinates(TACad* cad);
    // The local scheme copy the operations left, and the note of the last one.
    const QString& PreparedScheme() const { return m_preparedScheme; }
    const QString& SchemeNote() const { return m_schemeNote; }
    QPlainTextEdit* LogMemo() const { return m_logMemo; }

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
    // The prefixed columns of the stand row from the row the key selects (null when none).
    void CopyJoinedRow(const QString& sql, const QVariant& key, const QString& prefix);
    // The project of the current master-document row into the stand row.
    void LoadProject();
    void SwitchLayoutLock(int key);
    void ShowContour();
    void UpdateControls();
    void Log(const QString& text);
    // A template and a scheme chosen, and the outline the template asks for.
    bool IsReadyForScheme() const;
    QString LayoutName() const;
    // The driver of the computer's CAD program, its errors going to the log; null after
    // the message when the setting names none.
    std::unique_ptr<TACad> StartCad();
    // Opens a drawing; when it does not open, why (a DWG, a damaged file) joins the
    // operation's errors and the log.
    bool OpenDrawing(TACad& cad, const QString& path);
    // A failed operation told: its heading, the CAD program's errors since the operation
    // began, and the page "Log" brought forward.
    void ReportFailure(const QString& heading);
    // The scheme copy the operations work on: the prepared one, else SL_FILE written out.
    QString PrepareScheme();
    // The stand row with its unsaved values, as a query the template variables fill from.
    std::unique_ptr<db::Query> StandRowQuery() const;
    // The attribute rows of the chosen template.
    void OpenAttributes();
    // The current template's column (null without a template).
    QVariant TemplateValue(const char* column) const;

    std::unique_ptr<db::Query> m_templates, m_layouts, m_hatches, m_attributeRows;
    QTableView* m_attributes = nullptr;
    QPlainTextEdit* m_vertexMemo = nullptr;
    QPlainTextEdit* m_logMemo = nullptr;
    QWidget* m_notes = nullptr;
    QTabWidget* m_pages = nullptr;
    // What the CAD program reported during the running scheme operation.
    QStringList m_cadErrors;
    QString m_preparedScheme, m_schemeNote;
    int m_preparedLayout = 0;
    QWidget* m_preview = nullptr;
    QGroupBox* m_contourGroup = nullptr;
    QGroupBox* m_hatchGroup = nullptr;
    QWidget* m_layoutBox = nullptr;
    QLineEdit* m_typeEdit = nullptr;
    QLineEdit* m_stateEdit = nullptr;
    QWidget* m_masterPage = nullptr;
    int m_lockedLayout = 0;
    // The scheme the stand row names, the one a placed stand keeps.
    int m_standLayout = 0;
    bool m_reverting = false;
};

} // namespace cad
