#pragma once
// "Друк документів": the templates of the document's kind that serve its own firm or
// period, the printers of the machine (with the program's PDF printer), and the buttons
// that fill the chosen template for the record the print entry loaded: "Друк" prints
// it (and keeps the copy with the document), "Огляд" shows it. The chosen template opens
// in the template editor from the list's menu.
#include <QDialog>
#include <QStringList>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }
namespace Ui { class TPrintOleForm; }

class TPrintOleForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintOleForm(QWidget* parent = nullptr);
    ~TPrintOleForm() override;

    // Once, before showing: the template list of table's kind (its caption) for the own
    // firm and period, positioned on templateKey; fileName the base name of the produced
    // copy, keyField the document's key column in RQ1, ownerTable where its variables and
    // its copy belong. settings is kept by pointer.
    void Setup(int templateKey, int periodId, int firmId, const QString& table, const QString& fileName,
               const QString& keyField, const QString& ownerTable, const core::SettingsList& settings);
    // Runs the focused template with the chosen printer (flags of PrintDocumentByTemplate:
    // 5 print, 6 preview, 4 save only). A failure reaches the caller (a cancelled PDF file
    // choice does not) and leaves the dialog ready for the next try.
    void RunTemplate(unsigned flags);

    static QString NoPrinterText();   // "принтер відсутній"
    QString SelectedPrinter() const;
    bool Busy() const { return m_busy; }
    // The progress lines of the template runs (the "Log" page).
    QStringList Log() const { return m_log; }
    db::Query* TemplateQuery() const { return m_templates.get(); }
    TDocListGridForm* Panel() const { return m_panel; }
    QListWidget* PrintersListBox() const;
    QCheckBox* PdfCB() const;
    QLabel* MsgLabel() const;
    // "Запуск LibreOffice…" while a template run waits for the office to start.
    QLabel* OfficeStatusLabel() const { return m_officeStatus; }
    static QString OfficeStartingText();
    QMenu* DocShablonPopupMenu() const { return m_popup; }
    QAction* PrintAction() const;
    QAction* PreviewAction() const;
    QAction* EditShablonAction() const;
    QAction* RefreshShablonAction() const;

    void UpdateActions();
    void EditShablon();
    void RefreshShablon();

    void done(int result) override;

private:
    void FillPrinters();
    void PdfClicked(bool checked);

    std::unique_ptr<Ui::TPrintOleForm> ui;
    std::unique_ptr<db::Query> m_templates;
    TDocListGridForm* m_panel = nullptr;
    QMenu* m_popup = nullptr;
    const core::SettingsList* m_settings = nullptr;
    QString m_fileName, m_ownerTable, m_keyField;
    QString m_defaultPrinter;
    QStringList m_log;
    QLabel* m_officeStatus = nullptr;
    bool m_busy = false;
};

namespace reports {
// The print dialog the print entry opened last and has not closed (the direct mode may
// leave one); null when none.
TPrintOleForm* OpenPrintOleForm();
// What the print entry runs (TD1::SetPrintDialog).
void RunPrintDialog(int templateKey, int periodKey, int myFirmKey, const QString& table, const QString& caption,
                    const QString& keyField, const QString& templateKind, const core::SettingsList& settings,
                    bool direct, bool closeAfter);
} // namespace reports
