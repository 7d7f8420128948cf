/*
 * Shows a prepared report in a dialog: a grey canvas paints the pages one under another inside a
 * scroll area, and a toolbar drives zoom, paging, printing, export and search. The canvas owns the
 * page geometry, and the form uses it to turn scroll positions into page numbers and back. Toolbar
 * printing and export call the free output functions, and their failures are shown through
 * ShowReportError. The error handler and the two askers are process-wide, so one registration
 * serves every preview window.
 */
#include "platform/report/ReportPreview.h"
#include "platform/Error.h"
#include "platform/print/Printers.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportOutput.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace report {

namespace {
// Kept inside a function so the handler is constructed on first use, whatever the order in which
// static objects are initialised. It starts empty, which ShowReportError tests for.
std::function<void(const QString&)>& reportErrorHandler()
{
    static std::function<void(const QString&)> handler;
    return handler;
}
TfrPreviewForm::SaveFileAsker& saveFileAsker()
{
    static TfrPreviewForm::SaveFileAsker asker;
    return asker;
}
TfrPreviewForm::TextAsker& findTextAsker()
{
    static TfrPreviewForm::TextAsker asker;
    return asker;
}
constexpr int kPreviewGap = 12;   // pixels between pages
} // namespace

void SetReportErrorHandler(std::function<void(const QString& text)> handler) { reportErrorHandler() = std::move(handler); }

void ShowReportError(const QString& text)
{
    if (const auto& handler = reportErrorHandler()) handler(text);
    else QMessageBox::critical(nullptr, QStringLiteral("Ведарій"), text);
}

// The pages one under another at the scale, in a scroll area.
class PreviewCanvas : public QWidget {
public:
    explicit PreviewCanvas(const PreparedReport& report, QWidget* parent) : QWidget(parent), m_report(report)
    {
        setObjectName(QStringLiteral("PreviewCanvas"));
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        setPalette(p);
    }
    // Fixes the widget's size, which gives the scroll area its range. One page of 210 by 297 mm at
    // 3 pixels per mm takes 630 by 891 pixels, so with a gap on each side the canvas is 654 by
    // 915.
    void SetPixelsPerMm(double value)
    {
        m_pxPerMm = value;
        int w = 0, h = kPreviewGap;
        for (const PreparedPage& page : m_report.pages) {
            w = qMax(w, int(page.width * m_pxPerMm));
            h += int(page.height * m_pxPerMm) + kPreviewGap;
        }
        setFixedSize(w + 2 * kPreviewGap, h);
        update();
    }
    double PixelsPerMm() const { return m_pxPerMm; }
    // Sums page heights with the same per-page truncation as SetPixelsPerMm, so the two agree.
    // With 891-pixel pages, page 0 starts at 12 and page 1 at 915. An index one past the last page
    // gives the canvas height, which PageAt relies on.
    int PageTop(int page) const
    {
        int y = kPreviewGap;
        for (int i = 0; i < page && i < m_report.pages.size(); ++i) y += int(m_report.pages[i].height * m_pxPerMm) + kPreviewGap;
        return y;
    }
    // The gap under a page counts as part of it: with 891-pixel pages, y 914 is still page 0 and
    // 915 is page 1. Beyond the end the last page is returned, and an empty report gives 0.
    int PageAt(int y) const
    {
        for (int i = 0; i < m_report.pages.size(); ++i)
            if (y < PageTop(i + 1)) return i;
        return qMax(0, int(m_report.pages.size()) - 1);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        for (int i = 0; i < m_report.pages.size(); ++i) {
            const PreparedPage& page = m_report.pages[i];
            const QRect box((width() - int(page.width * m_pxPerMm)) / 2, PageTop(i), int(page.width * m_pxPerMm),
                            int(page.height * m_pxPerMm));
            if (!box.intersects(event->rect())) continue;
            painter.fillRect(box.translated(3, 3), QColor(0x40, 0x40, 0x40));
            painter.fillRect(box, Qt::white);
            painter.save();
            painter.translate(box.topLeft());
            // Set after the translation, so the clip is in page coordinates; it stops objects that
            // reach past the paper from spilling onto the gap or the next page. The restore then
            // drops both clip and offset.
            painter.setClipRect(QRect(QPoint(0, 0), box.size()));
            PaintPage(painter, page, m_pxPerMm);
            painter.restore();
        }
    }

private:
    const PreparedReport& m_report;
    double m_pxPerMm = 3;
};

// Creates the widgets first, then connects the signals, and sets the scale last, because SetZoom
// needs the canvas, scroll area, zoom box and page label to exist.
TfrPreviewForm::TfrPreviewForm(Report& report, QWidget* parent) : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("TfrPreviewForm"));
    const QString title = report.Prepared().title;
    setWindowTitle(title.isEmpty() ? QStringLiteral("Перегляд звіту") : QStringLiteral("Перегляд звіту: ") + title);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(900, 700);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);

    bar->addWidget(new QLabel(QStringLiteral(" Масштаб: "), bar));
    m_zoom = new QComboBox(bar);
    m_zoom->setObjectName(QStringLiteral("ZoomCombo"));
    m_zoom->addItem(QStringLiteral("По ширині"), 0);
    for (int z : {50, 75, 100, 150, 200}) m_zoom->addItem(QStringLiteral("%1%").arg(z), z);
    m_zoom->setCurrentIndex(0);
    bar->addWidget(m_zoom);
    bar->addSeparator();

    const auto action = [this, bar](QAction*& a, const char* name, const QString& text, const char* shortcut,
                                    const QString& tip) {
        a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (shortcut) a->setShortcut(QKeySequence(QLatin1String(shortcut)));
        a->setToolTip(tip);
        addAction(a);
    };
    QAction* first = bar->addAction(QStringLiteral("|<"));
    first->setObjectName(QStringLiteral("FirstPageAction"));
    first->setToolTip(QStringLiteral("Перша сторінка"));
    QAction* prior = bar->addAction(QStringLiteral("<"));
    prior->setObjectName(QStringLiteral("PriorPageAction"));
    prior->setToolTip(QStringLiteral("Попередня сторінка"));
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("PageLabel"));
    bar->addWidget(m_pageLabel);
    QAction* next = bar->addAction(QStringLiteral(">"));
    next->setObjectName(QStringLiteral("NextPageAction"));
    next->setToolTip(QStringLiteral("Наступна сторінка"));
    QAction* last = bar->addAction(QStringLiteral(">|"));
    last->setObjectName(QStringLiteral("LastPageAction"));
    last->setToolTip(QStringLiteral("Остання сторінка"));
    bar->addSeparator();
    m_printers = new QComboBox(bar);
    m_printers->setObjectName(QStringLiteral("PrinterCombo"));
    m_printers->setToolTip(QStringLiteral("Принтер"));
    const printing::PrinterList printers = printing::AvailablePrinters();
    m_printers->addItems(printers.names);
    m_printers->setCurrentText(printers.defaultName);
    bar->addWidget(m_printers);
    action(PrintAction, "PrintAction", QStringLiteral("Друк"), "Ctrl+P", QStringLiteral("Надрукувати звіт"));
    action(SaveAction, "SaveAction", QStringLiteral("Зберегти"), "Ctrl+S",
           QStringLiteral("Записати звіт у файл (PDF, текст, HTML, CSV, RTF)"));
    action(FindAction, "FindAction", QStringLiteral("Пошук"), "Ctrl+F", QStringLiteral("Знайти текст"));
    action(DesignAction, "DesignAction", QStringLiteral("Редагувати"), nullptr, QStringLiteral("Відкрити шаблон у дизайнері"));
    action(CloseAction, "CloseAction", QStringLiteral("Закрити"), nullptr, QStringLiteral("Закрити перегляд"));
    DesignAction->setVisible(false);
    PrintAction->setEnabled(m_printers->count() > 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PreviewScroll"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_canvas = new PreviewCanvas(report.Prepared(), m_scroll);
    m_scroll->setWidget(m_canvas);
    layout->addWidget(m_scroll, 1);

    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] { SetZoom(m_zoom->currentData().toInt()); });
    connect(first, &QAction::triggered, this, [this] { ShowPage(0); });
    connect(prior, &QAction::triggered, this, [this] { ShowPage(CurrentPage() - 1); });
    connect(next, &QAction::triggered, this, [this] { ShowPage(CurrentPage() + 1); });
    connect(last, &QAction::triggered, this, [this] { ShowPage(PageCount() - 1); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // ShowPage moves the bar itself and has already set the page. Recomputing it here could
        // pick another one: a short last page may not reach the top of the view, so the point a
        // third down can lie on the page before.
        if (m_scrolling) return;
        // The page a third of the way down the view counts as current. With a viewport 600 high, a
        // value of 750 looks at y 950, which is page 1 when pages are 891 pixels high.
        m_current = m_canvas->PageAt(value + m_scroll->viewport()->height() / 3);
        UpdatePageLabel();
    });
    connect(PrintAction, &QAction::triggered, this, [this] { Reported([this] { PrintReport(); }); });
    connect(SaveAction, &QAction::triggered, this, [this] {
        QString base = m_report.Prepared().title.trimmed();
        if (base.isEmpty()) base = QStringLiteral("Звіт");
        const QString proposed = QDir::home().filePath(base + QStringLiteral(".pdf"));
        const QString file = saveFileAsker()
                                 ? saveFileAsker()(this, proposed)
                                 : QFileDialog::getSaveFileName(this, QStringLiteral("Записати звіт у файл"), proposed,
                                                                ExportFilter());
        if (!file.isEmpty()) Reported([this, file] { ExportTo(file); });
    });
    connect(FindAction, &QAction::triggered, this, [this] {
        const QString text = findTextAsker() ? findTextAsker()(this, m_lastFind)
                                             : QInputDialog::getText(this, QStringLiteral("Пошук"),
                                                                     QStringLiteral("Текст для пошуку:"), QLineEdit::Normal,
                                                                     m_lastFind);
        if (text.isEmpty()) return;
        m_lastFind = text;
        if (!FindText(text)) ShowReportError(QStringLiteral("Текст \"%1\" не знайдено.").arg(text));
    });
    connect(DesignAction, &QAction::triggered, this, [this] {
        if (!m_design) return;
        // Copied before closing, so the call does not depend on the member once reject() has run.
        const auto design = m_design;
        reject();
        design();
    });
    connect(CloseAction, &QAction::triggered, this, &QDialog::reject);
    SetZoom(0);
}

TfrPreviewForm::~TfrPreviewForm() = default;

// Runs a toolbar command and turns its failures into messages, since exceptions must not travel
// out of a Qt slot. AbortError ends the command silently. Direct callers of PrintReport and
// ExportTo bypass this and receive the exceptions themselves.
void TfrPreviewForm::Reported(const std::function<void()>& work)
{
    try {
        work();
    } catch (const AbortError&) {
    } catch (const VedError& e) {
        ShowReportError(e.text());
    } catch (const std::exception& e) {
        ShowReportError(QString::fromUtf8(e.what()));
    }
}

void TfrPreviewForm::SetDesignHandler(std::function<void()> handler)
{
    m_design = std::move(handler);
    DesignAction->setVisible(bool(m_design));
}

int TfrPreviewForm::PageCount() const { return int(m_report.Prepared().pages.size()); }

int TfrPreviewForm::CurrentPage() const { return m_current; }

// Out-of-range pages are clamped, so the previous and next buttons need no checks at the ends:
// with three pages, 3 becomes 2 and -1 becomes 0. An empty report settles on 0.
void TfrPreviewForm::ShowPage(int page)
{
    m_current = qBound(0, page, qMax(0, PageCount() - 1));
    // The flag keeps the scroll handler from replacing m_current during the move. Half a gap stays
    // visible above the page: a page top at 915 scrolls to 909.
    m_scrolling = true;
    m_scroll->verticalScrollBar()->setValue(m_canvas->PageTop(m_current) - kPreviewGap / 2);
    m_scrolling = false;
    UpdatePageLabel();
}

void TfrPreviewForm::SetZoom(int percent)
{
    // Remembered first, because resizing the canvas can move the scroll bar, and its handler would
    // then change m_current.
    const int page = CurrentPage();
    // Logical dots per inch become pixels per mm: 96 dpi at 100 percent gives 96 / 25.4, about
    // 3.78.
    double pxPerMm = logicalDpiX() / 25.4 * percent / 100.0;
    if (percent <= 0) {
        // Starts at 210, so a report of narrower pages is fitted as if it were 210 mm wide and not
        // blown up to fill the window.
        double widest = 210;
        for (const PreparedPage& p : m_report.Prepared().pages) widest = qMax(widest, p.width);
        // Measured on the scroll area, not its viewport: before the window is first shown the
        // viewport still has its initial size. Room is kept for the vertical scroll bar, so the
        // fit does not change when the bar comes and goes.
        const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
        // The two gaps are the canvas's side margins, with 4 pixels to spare. A width of 900 and a
        // 16-pixel bar leave 856, about 4.08 pixels per mm for 210 mm. The floor of 200 keeps the
        // scale positive in a tiny window.
        const int room = qMax(200, m_scroll->maximumViewportSize().width() - bar - 2 * kPreviewGap - 4);
        pxPerMm = room / widest;
    }
    m_canvas->SetPixelsPerMm(pxPerMm);
    const int index = m_zoom->findData(percent);
    if (index >= 0 && index != m_zoom->currentIndex()) {
        // Without the blocker the index change would call SetZoom a second time.
        const QSignalBlocker block(m_zoom);
        m_zoom->setCurrentIndex(index);
    }
    ShowPage(page);
}

int TfrPreviewForm::Zoom() const { return m_zoom->currentData().toInt(); }

void TfrPreviewForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The scroll area lays out its viewport only when it is laid out itself.
    if (layout()) layout()->activate();
    // Only the fit depends on the window's size; a fixed percentage stays. The refit also scrolls
    // back to the top of the current page.
    if (Zoom() == 0) SetZoom(0);
}

void TfrPreviewForm::UpdatePageLabel()
{
    m_pageLabel->setText(QStringLiteral(" Сторінка %1 з %2 ").arg(PageCount() ? CurrentPage() + 1 : 0).arg(PageCount()));
}

// The namespace is needed: the bare name would find this member function instead.
bool TfrPreviewForm::PrintReport() { return report::PrintReport(m_report.Prepared(), m_printers->currentText()); }

void TfrPreviewForm::ExportTo(const QString& fileName) { ExportToFile(m_report.Prepared(), fileName); }

// Wraps round from the current page: with five pages and page 3 current the order is 3, 4, 0, 1,
// 2. Text is matched inside single items, ignoring case, so a phrase split over two items is not
// found. Without pages the loop does not run, so the remainder by zero is never reached.
bool TfrPreviewForm::FindText(const QString& text)
{
    const auto& pages = m_report.Prepared().pages;
    const int from = CurrentPage();
    for (int k = 0; k < pages.size(); ++k) {
        const int i = (from + k) % int(pages.size());
        for (const PreparedItem& item : pages[i].items) {
            if (item.text.contains(text, Qt::CaseInsensitive)) {
                ShowPage(i);
                return true;
            }
        }
    }
    return false;
}

void TfrPreviewForm::SetSaveFileAsker(SaveFileAsker asker) { saveFileAsker() = std::move(asker); }
void TfrPreviewForm::SetFindTextAsker(TextAsker asker) { findTextAsker() = std::move(asker); }

} // namespace report
