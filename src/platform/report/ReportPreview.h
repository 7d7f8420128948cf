#pragma once
// The preview of a prepared report: its pages one under another at a chosen scale, with
// the buttons "Масштаб", "Друк" (on the printer chosen beside it; the PDF printer writes a
// file), "Зберегти" (PDF, text, HTML, CSV, RTF), "Пошук", "Редагувати" (the designer,
// when the caller offers it) and "Закрити". The caller shows it modally.
#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;

namespace report {

class Report;
class PreviewCanvas;

// How the report windows tell the user of a failure: the program's message service,
// registered at start-up; a plain message box until then.
void SetReportErrorHandler(std::function<void(const QString& text)> handler);
void ShowReportError(const QString& text);

class TfrPreviewForm : public QDialog {
    Q_OBJECT
public:
    // The report must be prepared and outlive the window.
    explicit TfrPreviewForm(Report& report, QWidget* parent = nullptr);
    ~TfrPreviewForm() override;

    // "Редагувати": shown only when set; the window closes before it runs.
    void SetDesignHandler(std::function<void()> handler);

    int PageCount() const;
    int CurrentPage() const;   // from 0
    void ShowPage(int page);
    // Scale in percent of the real size; 0 fits the page width.
    void SetZoom(int percent);
    int Zoom() const;

    QComboBox* PrinterCombo() const { return m_printers; }
    // Prints on the printer of PrinterCombo; false when the PDF file choice was cancelled.
    bool PrintReport();
    // Writes the report to the file in the format of its extension.
    void ExportTo(const QString& fileName);
    // Moves to the first page (from the current one on) that holds the text; false when none.
    bool FindText(const QString& text);

    // How "Зберегти" and "Пошук" ask (tests answer in their place).
    using SaveFileAsker = std::function<QString(QWidget* parent, const QString& proposed)>;
    static void SetSaveFileAsker(SaveFileAsker asker);
    using TextAsker = std::function<QString(QWidget* parent, const QString& previous)>;
    static void SetFindTextAsker(TextAsker asker);

    QAction* PrintAction = nullptr;
    QAction* SaveAction = nullptr;
    QAction* FindAction = nullptr;
    QAction* DesignAction = nullptr;
    QAction* CloseAction = nullptr;

protected:
    // "По ширині" follows the window: the page fits whatever width the window gets.
    void resizeEvent(QResizeEvent* event) override;

private:
    void Reported(const std::function<void()>& work);
    void UpdatePageLabel();
    Report& m_report;
    PreviewCanvas* m_canvas = nullptr;
    QScrollArea* m_scroll = nullptr;
    QComboBox* m_zoom = nullptr;
    QComboBox* m_printers = nullptr;
    QLabel* m_pageLabel = nullptr;
    std::function<void()> m_design;
    QString m_lastFind;
    int m_current = 0;
    bool m_scrolling = false;
};

} // namespace report
