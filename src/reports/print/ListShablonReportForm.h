#pragma once
// "Шаблони звітів": the print templates of one kind over a SHABLON query its caller
// opened (the counterparty and goods lists, the reports window): new ones, copies, the
// template editor, deletion, and the standard report templates made again from their
// master copies.
#include <QDialog>
#include <memory>

class QAction;
class QMenu;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }
namespace Ui { class TListShablonReportForm; }

class TListShablonReportForm : public QDialog {
    Q_OBJECT
public:
    explicit TListShablonReportForm(QWidget* parent = nullptr);
    ~TListShablonReportForm() override;

    // Binds the caller's open query; kind is what new templates get.
    void OpenTemplateList(db::Query* dataSet, const QString& kind, const core::SettingsList& settings);

    void NewShablon();
    void CopyShablon();
    void EditShablon();
    void DeleteShablon();
    // Asks, then replaces every non-master "REPORT" template by a working copy of each
    // master copy, in one transaction; a failure rolls it all back without a message.
    void CreateDefShablon();
    // The same without the question (the reports window runs it); true when it committed.
    static bool CreateDefaultReportTemplates();

    TDocListGridForm* Panel() const { return m_panel; }
    QMenu* PopupMenu() const { return m_popup; }
    QAction* NewShablonAction() const;
    QAction* CopyShablonAction() const;
    QAction* EditShablonAction() const;
    QAction* DeleteShablonAction() const;
    QAction* CreateDefShablonAction() const;

    void reject() override;

private:
    QString TemplateFolder() const;
    void UpdateActions();
    std::unique_ptr<Ui::TListShablonReportForm> ui;
    db::Query* m_dataSet = nullptr;
    QString m_kind;
    const core::SettingsList* m_settings = nullptr;
    TDocListGridForm* m_panel = nullptr;
    QMenu* m_popup = nullptr;
};
