#pragma once
// "Шаблон CAD стенду": the editor of a period's CAD template (CAD_TEMPLATE) for stands or
// islands: its default plan and layer, the colours and line weight of the contour, the
// hatch, an MText with field placeholders, the text styles and the block attributes
// (CAD_ATT), each a tag with a value of placeholders, edited in "Атрибут стенду".
#include "directories/common/DirectoryEditForm.h"

#include <QDialog>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTableView;
class TDBMemo;

namespace cad {

class TCadTemplateForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TCadTemplateForm(QWidget* parent = nullptr);
    ~TCadTemplateForm() override;

    // The template of the key (0: a new one, started by InitNewTemplate).
    void OpenTemplate(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new stand template of the period: its only plan, its first text style, MText on with
    // the firm's report name.
    void InitNewTemplate(int periodKey);
    bool SaveTemplate();
    // The attribute editor on the current attribute row (new: a row appended first); its
    // modal result.
    int EditAttribute(bool isNew);

    data::MemDataSet* AttribDS() const;
    QComboBox* LayerBox() const { return m_layer; }
    QListWidget* MTextFieldList() const { return m_mtextFields; }
    // The colour panel of a colour column ("CT_RECT_COLOR" …).
    QLabel* ColorPanel(const QString& column) const;
    QAction* Action(const char* name) const;

    // Whether a caption on a panel of this Windows colour is written in white.
    static bool WhiteCaptionOn(int color);

protected:
    bool CheckFields() override;
    void PrepareSave() override;
    void WriteDetails(int key, db::Query& aux) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* m_layer = nullptr;
    QListWidget* m_mtextFields = nullptr;
    TDBMemo* m_mtextMemo = nullptr;
    QTableView* m_attributes = nullptr;
    QList<QPair<QString, QLabel*>> m_colorPanels;
    std::unique_ptr<db::Query> m_layouts;
    std::unique_ptr<db::Query> m_styles;
    QVariant m_lastKind;

    void FieldChanged(const QString& field);
    void KindChanged();
    void LayoutChanged();
    void ShowColors();
    void PickColorOf(const QString& column);
    void UpdateActions();
};

class TCadAttribForm : public QDialog {
    Q_OBJECT
public:
    explicit TCadAttribForm(QWidget* parent = nullptr);
    ~TCadAttribForm() override;
    // Binds the controls to the current attribute row (in edit already) and fills the
    // placeholder list.
    void OpenAttrib(data::MemDataSet* row, const core::SettingsList& settings);
    // "Записати": the tag, then the value required; closes with OK.
    bool SaveAttrib();

    QListWidget* FieldList() const { return m_fields; }

private:
    data::MemDataSet* m_row = nullptr;
    QListWidget* m_fields = nullptr;
    TDBMemo* m_value = nullptr;
};

// Placeholders dragged from the list (once the mouse moved 10 pixels) are inserted into the
// memo where they are dropped; the memo takes drags only from that list.
void ConnectPlaceholderDrops(QListWidget* list, QPlainTextEdit* memo);

// "TCadTemplateForm" (CAD_TEMPLATE): the editor and the period settings' new templates.
void RegisterCadTemplateEditor();

} // namespace cad
