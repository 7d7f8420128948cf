#pragma once
// The report engine: a template (ReportTemplate.h) is run over named datasets into
// prepared pages, which are shown (ReportPreview.h), printed, or exported as PDF, text,
// HTML, CSV or RTF (ReportOutput.h).
//
// Running a page: the title band, then for each row of the master data band's dataset
// the group headers whose condition changed, the master band, and below it the detail
// (and subdetail) bands over their datasets with their headers and footers; then the
// footers and the summary. Page headers and footers frame every sheet; a band that does
// not fit moves to the next sheet. SUM, COUNT, AVG, MIN and MAX in a footer gather the
// rows of the data band above it (an optional second argument names the data band), in
// a page footer those of the sheet, in the summary those of the whole report.
// System values: PAGE#, TOTALPAGES, LINE#, DATE, TIME. LINE# is the row's number in its
// data band, from 1; in a group's header and footer, the group's number among its level's.
// Any other name is looked up in the template's variables, then in Values, then among the
// columns of the dataset the band being printed shows (ContextDataSet), then through
// OnGetValue, then among the columns of every dataset, the slave before the master. A text
// that its box cannot hold whole is set smaller until it fits: nothing printed is cut.
#include "platform/report/ReportTemplate.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QRectF>
#include <QVariant>
#include <functional>
#include <memory>

namespace db { class Query; }
namespace data { class MemDataSet; }

namespace report {

// A dataset a report walks; the engine moves it and reads its current row.
class ReportDataSet {
public:
    virtual ~ReportDataSet() = default;
    virtual bool IsOpen() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool HasField(const QString& name) const = 0;
    virtual QVariant Value(const QString& name) const = 0;
    virtual QStringList FieldNames() const = 0;
};

// A query as a report dataset; afterMove runs after every move (the slave query follows).
class QueryReportDataSet : public ReportDataSet {
public:
    explicit QueryReportDataSet(db::Query& query, std::function<void(db::Query&)> afterMove = {});
    bool IsOpen() const override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    bool HasField(const QString& name) const override;
    QVariant Value(const QString& name) const override;
    QStringList FieldNames() const override;
    db::Query& Query() const { return m_query; }

private:
    db::Query& m_query;
    std::function<void(db::Query&)> m_afterMove;
};

// Rows kept in memory as a report dataset.
class MemReportDataSet : public ReportDataSet {
public:
    explicit MemReportDataSet(data::MemDataSet& dataSet);
    bool IsOpen() const override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    bool HasField(const QString& name) const override;
    QVariant Value(const QString& name) const override;
    QStringList FieldNames() const override;

private:
    data::MemDataSet& m_dataSet;
};

// What a prepared page holds: positioned text boxes, frames and lines, in millimetres.
struct PreparedItem {
    enum class Kind { Text, Line };
    Kind kind = Kind::Text;
    QRectF rect;          // text: its box; line: from topLeft to bottomRight
    QString text;
    FontStyle font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    QString frame;
    double lineWidth = 0.2;
    QColor fill;
    QColor color = Qt::black;
};
struct PreparedPage {
    double width = 210, height = 297;
    QList<PreparedItem> items;
};
struct PreparedReport {
    QString title;
    QList<PreparedPage> pages;
    // The text of every page, in reading order (tests and search).
    QString Text() const;
};

class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject* parent = nullptr);
    ~Report() override;

    // --- the template ---
    // Reads a template file's bytes; name is the template's file name (kept as FileName).
    // The old binary format and broken text raise VedError; the loaded template stays.
    void LoadFromBytes(const QByteArray& bytes, const QString& name);
    void LoadFromFile(const QString& fileName);
    QByteArray SaveToBytes() const;
    void Clear();
    Template& Tpl() { return m_tpl; }
    const Template& Tpl() const { return m_tpl; }
    void SetTpl(const Template& tpl) { m_tpl = tpl; }
    // The file name of the template loaded (empty: none).
    QString FileName;
    // The caption of the report (the preview's title); the template's title when empty.
    QString Title;
    // The report's name: the caption, else the template's own title, else its file's name.
    QString Name() const;

    // --- data ---
    // Datasets by name (not owned); a band's dataset name selects one.
    void SetDataSet(const QString& name, ReportDataSet* dataSet);
    ReportDataSet* DataSet(const QString& name) const;
    QStringList DataSetNames() const;
    // Values of names the template does not define ("НАЗВАНИЕ ОТЧЕТА" …).
    QHash<QString, QVariant> Values;

    // --- events ---
    // A name no variable, system value or dataset answers: value stays invalid when unknown.
    std::function<void(const QString& name, QVariant& value)> OnGetValue;
    // A function the engine does not know: its name and the texts of up to three
    // arguments; val receives an expression for the result ("'text'"), left empty when the
    // handler does not know the function either.
    std::function<void(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3, QString& val)>
        OnUserFunction;
    // Before the pages are built (band datasets may be set here).
    std::function<void()> OnBeginDoc;

    // --- running ---
    // Builds the pages; raises VedError for a template without pages or a failing expression.
    void PrepareReport();
    const PreparedReport& Prepared() const { return m_prepared; }
    bool HasPrepared() const { return !m_prepared.pages.isEmpty(); }
    // Evaluates an expression in the running report's context (handlers use it).
    QVariant Calc(const QString& expression);
    // While the pages are built: the dataset whose row the band being printed shows (a data
    // band's own, a header's, footer's or group's that of its data band, the page's bands
    // that of the page's master band); null when none, and outside a run.
    ReportDataSet* ContextDataSet() const;

private:
    friend class ReportRunner;
    Template m_tpl;
    QHash<QString, ReportDataSet*> m_dataSets;
    PreparedReport m_prepared;
    class ReportRunner* m_runner = nullptr;
};

// Text measures the engine and its output share: a font of the style at a size in
// hundredths of a millimetre, so layout and drawing agree on any device.
QFont ReportFont(const FontStyle& style);
constexpr double kReportUnitsPerMm = 100.0;
// The height a text needs in a box of the width (mm), in mm.
double MeasureTextHeight(const QString& text, const FontStyle& font, double width, bool wordWrap);

} // namespace report
