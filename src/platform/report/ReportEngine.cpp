/*
 * Turns a template and its datasets into finished sheets of positioned text and lines, measured in
 * millimetres. A run takes the template's pages in turn, walks the master rows with detail and
 * subdetail rows nested under them, and sends bands through Emit, which evaluates their memos,
 * sets their height and breaks sheets. Names in the memos come back to the runner, which answers
 * by the band being printed, so the current page and band must be set before anything is
 * evaluated. Totals grow after a row is printed, and the page count is filled in last.
 */
#include "platform/report/ReportEngine.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/report/ReportExpr.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>
#include <limits>
#include <memory>

namespace report {

// --- datasets ------------------------------------------------------------------------------------

QueryReportDataSet::QueryReportDataSet(db::Query& query, std::function<void(db::Query&)> afterMove)
    : m_query(query), m_afterMove(std::move(afterMove))
{
}
bool QueryReportDataSet::IsOpen() const { return m_query.isOpen(); }
// The callback runs here even when the query has no rows, so it must cope with an empty one; Next
// leaves it out once the end is reached.
void QueryReportDataSet::First()
{
    if (!m_query.isOpen()) return;
    m_query.first();
    if (m_afterMove) m_afterMove(m_query);
}
void QueryReportDataSet::Next()
{
    if (!m_query.isOpen()) return;
    m_query.next();
    if (m_afterMove && !m_query.eof()) m_afterMove(m_query);
}
// A closed query counts as finished, so a walk over it prints no rows instead of failing.
bool QueryReportDataSet::Eof() const { return !m_query.isOpen() || m_query.isEmpty() || m_query.eof(); }
bool QueryReportDataSet::HasField(const QString& name) const
{
    return m_query.isOpen() && m_query.fieldIndex(name) >= 0;
}
// Past the last row the answer is an invalid value. A footer printed after the walk therefore gets
// no plain column from its query, while its totals are unaffected.
QVariant QueryReportDataSet::Value(const QString& name) const
{
    if (!m_query.isOpen() || m_query.isEmpty() || m_query.eof()) return QVariant();
    const int index = m_query.fieldIndex(name);
    return index < 0 ? QVariant() : m_query.field(index).asVariant();
}
QStringList QueryReportDataSet::FieldNames() const
{
    QStringList out;
    if (!m_query.isOpen()) return out;
    for (int i = 0; i < m_query.fieldCount(); ++i) out << m_query.fieldName(i);
    return out;
}

MemReportDataSet::MemReportDataSet(data::MemDataSet& dataSet) : m_dataSet(dataSet) {}
bool MemReportDataSet::IsOpen() const { return m_dataSet.isActive(); }
void MemReportDataSet::First()
{
    if (m_dataSet.isActive()) m_dataSet.first();
}
void MemReportDataSet::Next()
{
    if (m_dataSet.isActive()) m_dataSet.next();
}
bool MemReportDataSet::Eof() const { return !m_dataSet.isActive() || m_dataSet.isEmpty() || m_dataSet.eof(); }
bool MemReportDataSet::HasField(const QString& name) const { return m_dataSet.isActive() && m_dataSet.hasField(name); }
// Tests for an empty dataset but not for its end, so after the last row the answer is whatever the
// dataset itself gives there.
QVariant MemReportDataSet::Value(const QString& name) const
{
    if (!HasField(name) || m_dataSet.isEmpty()) return QVariant();
    return m_dataSet.value(name);
}
QStringList MemReportDataSet::FieldNames() const
{
    QStringList out;
    for (const auto& def : m_dataSet.fieldDefs()) out << def.name;
    return out;
}

// --- measures ------------------------------------------------------------------------------------

namespace {
// Taken off both sides, so a memo 20 mm wide has 19 mm for its text.
constexpr double kMemoPadding = 0.5;   // mm inside a memo's box
// Stands for the page count while the sheets are being made, since the count is known only after
// the last one. Run swaps it for the number; until then it is text, and memos are measured with
// the mark still in them.
const QString kTotalPagesMark = QStringLiteral("\u0001TOTALPAGES\u0001");
constexpr int kTextFlagsBase = Qt::TextExpandTabs;
} // namespace

// A point is 1/72 inch and an inch 25.4 mm, so 10 pt becomes 3.53 mm and then report units. The
// size is at least 1 because Qt does not accept a pixel size of zero. Hinting is off so that glyph
// widths are not rounded to a device's pixel grid.
QFont ReportFont(const FontStyle& style)
{
    QFont f(style.family);
    f.setPixelSize(qMax(1, qRound(style.size * 25.4 / 72.0 * kReportUnitsPerMm)));
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setUnderline(style.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Width and result are in millimetres without padding; the caller takes it off the width and adds
// it to the height. The box is practically endless downwards so that its height cannot limit the
// result, and a width below 1 mm is measured as 1 mm.
double MeasureTextHeight(const QString& text, const FontStyle& font, double width, bool wordWrap)
{
    if (text.isEmpty()) return 0;
    const QFontMetricsF fm(ReportFont(font));
    const int flags = kTextFlagsBase | (wordWrap ? Qt::TextWordWrap : 0);
    const QRectF r = fm.boundingRect(QRectF(0, 0, qMax(1.0, width) * kReportUnitsPerMm, 1e9), flags, text);
    return r.height() / kReportUnitsPerMm;
}

// Rebuilds reading order from positions: items whose tops lie within 1 mm share a line, left to
// right, parted by tabs. With tops of 10.0 and 10.6 two items share a line; one at 11.2 starts the
// next, as the distance is taken from the line's first item. A page without text still adds an
// empty entry, so page breaks stay in step.
QString PreparedReport::Text() const
{
    QStringList pagesText;
    for (const PreparedPage& page : pages) {
        QList<const PreparedItem*> items;
        for (const PreparedItem& item : page.items)
            if (item.kind == PreparedItem::Kind::Text && !item.text.isEmpty()) items << &item;
        std::stable_sort(items.begin(), items.end(), [](const PreparedItem* a, const PreparedItem* b) {
            if (qAbs(a->rect.top() - b->rect.top()) > 1.0) return a->rect.top() < b->rect.top();
            return a->rect.left() < b->rect.left();
        });
        QStringList lines;
        QString line;
        // Far above the paper, so the first item opens a line.
        double lineTop = -1e9;
        for (const PreparedItem* item : items) {
            if (qAbs(item->rect.top() - lineTop) > 1.0) {
                if (!line.isEmpty()) lines << line;
                line.clear();
                lineTop = item->rect.top();
            }
            if (!line.isEmpty()) line += u'\t';
            line += item->text;
        }
        if (!line.isEmpty()) lines << line;
        pagesText << lines.join(u'\n');
    }
    return pagesText.join(QStringLiteral("\n\f"));
}

// --- the run -------------------------------------------------------------------------------------

class ReportRunner : public ExprContext {
public:
    // The runner keeps pointers to bands and objects inside the report's template, so the template
    // must not be changed or replaced while a run is going on.
    explicit ReportRunner(Report& report) : r(report) {}

    // Clears the old result first, because page numbers are counted from the sheets already
    // prepared. The total is put in after the last template page, so it covers the sheets of all
    // of them.
    void Run()
    {
        if (r.m_tpl.pages.isEmpty()) throw VedError(QStringLiteral("Шаблон звіту не має жодної сторінки."));
        r.m_prepared = PreparedReport();
        r.m_prepared.title = r.Title.isEmpty() ? r.m_tpl.title : r.Title;
        for (int i = 0; i < r.m_tpl.pages.size(); ++i) {
            // Counts template pages from 1 for error messages; one template page may give many
            // sheets.
            m_pageNumber = i + 1;
            RunPage(r.m_tpl.pages[i]);
        }
        const QString total = QString::number(r.m_prepared.pages.size());
        for (PreparedPage& p : r.m_prepared.pages)
            for (PreparedItem& item : p.items)
                if (item.text.contains(kTotalPagesMark)) item.text.replace(kTotalPagesMark, total);
    }

    QVariant Calc(const QString& expression) { return EvaluateText(expression); }

    // --- ExprContext ---
    QVariant Value(const QString& name) override
    {
        // The order of the sources decides who wins when a name occurs twice: built-in names, the
        // template's variables, the report's Values, the band's own dataset, the handler, then the
        // other datasets. Names are compared without regard to case.
        const QString upper = name.toUpper();
        // The open sheet is not in the prepared list yet, so with two finished and a third in
        // progress the answer is 3.
        if (upper == QLatin1String("PAGE#")) return double(r.m_prepared.pages.size() + (m_sheet ? 1 : 0));
        if (upper == QLatin1String("TOTALPAGES")) return kTotalPagesMark;
        if (upper == QLatin1String("LINE#")) return double(m_line);
        if (upper == QLatin1String("DATE")) return QDate::currentDate();
        if (upper == QLatin1String("TIME")) return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        for (const Variable& v : r.m_tpl.variables) {
            if (v.name.compare(name, Qt::CaseInsensitive) != 0) continue;
            // Variables may use one another; 16 nested levels pass and the 17th throws, which
            // stops a circle before the stack runs out. The guard lowers the depth on a throw as
            // well.
            if (m_depth >= 16)
                throw VedError(QStringLiteral("Змінна звіту \"%1\" посилається сама на себе.").arg(v.name));
            ++m_depth;
            const auto back = qScopeGuard([this] { --m_depth; });
            return EvaluateText(v.expression);
        }
        for (auto it = r.Values.constBegin(); it != r.Values.constEnd(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
        // A column of the dataset the band belongs to is that dataset's, before any other
        // dataset or handler is asked: a row shows its own row's values.
        ReportDataSet* const own = ContextDataSet();
        // An invalid value of the row is returned too: having the column is enough to end the
        // search, so an empty cell is not filled from elsewhere.
        if (own && own->HasField(name)) return own->Value(name);
        if (r.OnGetValue) {
            QVariant value;
            r.OnGetValue(name, value);
            // An invalid value means the handler does not know the name, and the search goes on.
            if (value.isValid()) return value;
        }
        QStringList names = r.DataSetNames();
        names.sort();
        // If "Q1" and "Q2" both have the column, Q2 is asked first, so how datasets are named
        // decides which one answers.
        std::reverse(names.begin(), names.end());   // the slave before the master
        for (const QString& n : names)
            if (ReportDataSet* ds = r.DataSet(n); ds && ds->HasField(name)) return ds->Value(name);
        // An unknown name gives an invalid value here, not an error.
        return QVariant();
    }

    std::optional<QVariant> FieldValue(const QString& dataSet, const QString& field) override
    {
        // Openness is tested before the field because a closed dataset reports no fields: its
        // columns come out as an invalid value, while an unknown dataset or column gives nullopt,
        // meaning not resolved.
        ReportDataSet* ds = r.DataSet(dataSet);
        if (!ds) return std::nullopt;
        if (!ds->IsOpen()) return QVariant();
        if (!ds->HasField(field)) return std::nullopt;
        return ds->Value(field);
    }

    std::optional<QVariant> Function(const QString& name, const QStringList& args) override
    {
        const QString upper = name.toUpper();
        if (IsAggregate(upper)) {
            // Finds the running total that CollectAggregates prepared for this very band; kind and
            // argument text must match. That method reads memo texts, so a call that stands only
            // in a variable's expression has no entry and ends in the error below.
            for (const Aggregate& a : m_aggregates)
                if (a.owner == m_band && a.kind == upper && a.args == args.join(u',')) return a.Result();
            throw VedError(QStringLiteral("Функцію %1 можна вживати лише у заголовках, підвалах і підсумку звіту.").arg(upper));
        }
        if (!r.OnUserFunction) return std::nullopt;
        QString val;
        // The handler gets the first three arguments as unevaluated text, empty where missing.
        r.OnUserFunction(name, args.value(0), args.value(1), args.value(2), val);
        if (val.isEmpty()) return std::nullopt;
        // What the handler returns is itself an expression and is evaluated once more; an empty
        // string means it does not know the function.
        return Evaluate(val, *this);
    }

    // The dataset whose row the band being printed shows: a data band's own; a header,
    // footer or group band's that of the data band it frames; a band of the page as a
    // whole (title, summary, page header and footer) that of the page's master band.
    ReportDataSet* ContextDataSet() const
    {
        if (!m_band || !m_page) return nullptr;
        const auto of = [this](BandType type) -> ReportDataSet* {
            const Band* data = Find(*m_page, type);
            return data && !data->dataSet.isEmpty() ? r.DataSet(data->dataSet) : nullptr;
        };
        // A dataset named on the band wins over the rules by type.
        if (!m_band->dataSet.isEmpty()) return r.DataSet(m_band->dataSet);
        // A data band without a dataset gets none, rather than borrowing the rows of another band.
        if (IsDataBand(m_band->type)) return nullptr;
        switch (m_band->type) {
        case BandType::DetailHeader: case BandType::DetailFooter:
            return of(BandType::DetailData);
        case BandType::SubdetailHeader: case BandType::SubdetailFooter:
            return of(BandType::SubdetailData);
        default:
            break;
        }
        // If the page has a master band, its answer is final: a master without a dataset gives
        // null and the detail band is not tried.
        if (Find(*m_page, BandType::MasterData)) return of(BandType::MasterData);
        return of(BandType::DetailData);
    }

private:
    // One total, kept per band that shows it: the owner prints the value and the source is the
    // data band whose rows feed it. The joined args serve as the key for finding it again;
    // expression is the first of them.
    struct Aggregate {
        const Band* owner = nullptr;
        const Band* source = nullptr;
        QString kind, args, expression;
        double sum = 0, min = 0, max = 0;
        int count = 0;
        QVariant Result() const
        {
            if (kind == QLatin1String("COUNT")) return double(count);
            if (kind == QLatin1String("SUM")) return sum;
            // Without rows AVG, MIN and MAX are 0, which also keeps AVG from dividing by zero.
            if (count == 0) return 0.0;
            if (kind == QLatin1String("AVG")) return sum / count;
            return kind == QLatin1String("MIN") ? min : max;
        }
        // Zero is a fit start for min and max because Accumulate takes the first value as it is
        // while count is 0.
        void Reset() { sum = min = max = 0, count = 0; }
    };
    static bool IsAggregate(const QString& upper)
    {
        return upper == QLatin1String("SUM") || upper == QLatin1String("COUNT") || upper == QLatin1String("AVG") ||
               upper == QLatin1String("MIN") || upper == QLatin1String("MAX");
    }

    // An expression as written in a memo: a whole name with blanks ("НАЗВАНИЕ ОТЧЕТА") is
    // a name; anything else is evaluated.
    QVariant EvaluateText(const QString& expression)
    {
        // "Total sum" has a blank and no operator, so it is looked up whole; "a + b" contains a
        // plus sign and goes to the evaluator, as does a single word.
        const QString e = expression.trimmed();
        const bool plainName = !e.isEmpty() && std::all_of(e.begin(), e.end(), [](QChar c) {
            return c.isLetterOrNumber() || c == u'_' || c == u' ' || c == u'#';
        });
        if (plainName && e.contains(u' ')) return Value(e);
        return Evaluate(e, *this);
    }

    // Runs an evaluation at a place of the template; its failure's message names the
    // template and the place (the outermost one, when places nest). Failures of other
    // kinds (the database's, a silent abort) pass unchanged.
    template <typename Work>
    auto AtPlace(const std::function<QString()>& place, Work&& work) -> decltype(work())
    {
        // An inner call runs unwrapped, so its error travels to the outer one and gets a single
        // place in front of the message.
        if (m_placing) return work();
        m_placing = true;
        const auto back = qScopeGuard([this] { m_placing = false; });
        try {
            return work();
        } catch (const VedError& e) {
            // Compares the exact type: classes derived from VedError are rethrown as they are,
            // since wrapping would turn them into a plain VedError. The place is a callback
            // because its text is needed only on failure.
            if (typeid(e) != typeid(VedError)) throw;
            const QString name = !r.FileName.isEmpty() ? r.FileName : r.m_tpl.title;
            throw VedError(QStringLiteral("Шаблон звіту \"%1\", %2: %3").arg(name, place(), e.text()));
        }
    }
    QString BandPlace(const Band& band) const
    {
        return QStringLiteral("сторінка %1, смуга \"%2\"")
            .arg(m_pageNumber)
            .arg(band.name.isEmpty() ? BandTypeName(band.type) : band.name);
    }

    // Gives the first band of the type; where Find is used, a second one of that type on the page
    // is not printed.
    const Band* Find(const Page& page, BandType type) const
    {
        for (const Band& b : page.bands)
            if (b.type == type) return &b;
        return nullptr;
    }
    // Keeps the template's order, which for group bands is the nesting: the first header is the
    // outermost group.
    QList<const Band*> FindAll(const Page& page, BandType type) const
    {
        QList<const Band*> out;
        for (const Band& b : page.bands)
            if (b.type == type) out << &b;
        return out;
    }

    // Every aggregate call in the page's bands other than the data bands.
    void CollectAggregates(const Page& page)
    {
        // Totals are gathered anew for each template page, so a summary on the second page does
        // not include rows of the first.
        m_aggregates.clear();
        static const QRegularExpression call(QStringLiteral("\\b(SUM|COUNT|AVG|MIN|MAX)\\s*\\("),
                                             QRegularExpression::CaseInsensitiveOption);
        for (const Band& band : page.bands) {
            // Totals inside data bands get no entry, so using one there ends in Function's error.
            if (IsDataBand(band.type)) continue;
            for (const ReportObject& o : band.objects) {
                if (o.kind != ReportObject::Kind::Memo) continue;
                for (const QString& expr : ExpressionsOf(o.text)) {
                    auto it = call.globalMatch(expr);
                    while (it.hasNext()) {
                        const auto m = it.next();
                        // Looks for the bracket that closes the call. In SUM(A*(B+C)) the inner
                        // pair takes depth to 1 and back to 0, and the next closing bracket ends
                        // it. Brackets inside quotes are skipped.
                        int depth = 0, end = -1;
                        QChar quote;
                        for (int i = int(m.capturedEnd()); i < expr.size(); ++i) {
                            const QChar c = expr[i];
                            if (!quote.isNull()) {
                                if (c == quote) quote = QChar();
                            } else if (c == u'\'' || c == u'"') {
                                quote = c;
                            } else if (c == u'(') {
                                ++depth;
                            } else if (c == u')') {
                                if (depth == 0) {
                                    end = i;
                                    break;
                                }
                                --depth;
                            }
                        }
                        // A call without its closing bracket gets no entry.
                        if (end < 0) continue;
                        const QStringList args = SplitArguments(expr.mid(m.capturedEnd(), end - m.capturedEnd()));
                        Aggregate a;
                        a.owner = &band;
                        a.kind = m.captured(1).toUpper();
                        a.args = args.join(u',');
                        a.expression = args.value(0);
                        a.source = SourceOf(page, band, args.value(1));
                        bool known = false;
                        // The same call written twice in a band shares one entry; Function returns
                        // the first match, so a second would be summed for nothing.
                        for (const Aggregate& b : m_aggregates)
                            known = known || (b.owner == a.owner && b.kind == a.kind && b.args == a.args);
                        if (!known) m_aggregates << a;
                    }
                }
            }
        }
    }
    const Band* SourceOf(const Page& page, const Band& owner, QString named) const
    {
        // The second argument may name the data band to total, by its name or its type's name,
        // with or without single quotes. A name that matches none falls back to the band the owner
        // frames. Null is possible when the page has no such band; the total then stays 0.
        named = named.trimmed();
        if (named.size() >= 2 && named.startsWith(u'\'') && named.endsWith(u'\'')) named = named.mid(1, named.size() - 2);
        if (!named.isEmpty()) {
            for (const Band& b : page.bands)
                if (IsDataBand(b.type) && (b.name.compare(named, Qt::CaseInsensitive) == 0 ||
                                           BandTypeName(b.type).compare(named, Qt::CaseInsensitive) == 0))
                    return &b;
        }
        switch (owner.type) {
        case BandType::DetailHeader: case BandType::DetailFooter:
            return Find(page, BandType::DetailData);
        case BandType::SubdetailHeader: case BandType::SubdetailFooter:
            return Find(page, BandType::SubdetailData);
        default:
            break;
        }
        if (const Band* master = Find(page, BandType::MasterData)) return master;
        return Find(page, BandType::DetailData);
    }
    void Accumulate(const Band* source)
    {
        // The source band becomes current so that column names are read from its dataset and not
        // from that of the band showing the total.
        const Band* keep = m_band;
        m_band = source;
        for (Aggregate& a : m_aggregates) {
            if (a.source != source) continue;
            // COUNT without an argument just counts rows; with one, the argument is still
            // evaluated for each row.
            if (a.kind == QLatin1String("COUNT") && a.expression.isEmpty()) {
                ++a.count;
                continue;
            }
            const double v = ToNumber(AtPlace(
                [&] { return BandPlace(*a.owner) + QStringLiteral(", підсумок %1(%2)").arg(a.kind, a.args.left(40)); },
                [&] { return EvaluateText(a.expression); }));
            // For -5 and then -2 the largest becomes -5 and then -2; starting from 0 would wrongly
            // leave 0.
            a.min = a.count == 0 ? v : qMin(a.min, v);
            a.max = a.count == 0 ? v : qMax(a.max, v);
            a.sum += v;
            ++a.count;
        }
        m_band = keep;
    }
    // Touches one band's totals only: a group's sum can start again while the report's summary
    // goes on adding the same rows.
    void ResetOwned(const Band* owner)
    {
        for (Aggregate& a : m_aggregates)
            if (a.owner == owner) a.Reset();
    }

    // --- sheets ---
    void StartSheet()
    {
        // The sheet must exist before any header is emitted, as Emit appends to it.
        m_sheet = std::make_unique<PreparedPage>();
        m_sheet->width = m_page->width;
        m_sheet->height = m_page->height;
        m_sheetOfPage++;
        m_y = m_page->marginTop;
        // The lowest point content may reach: 297 mm high, a 10 mm margin and an 8 mm footer give
        // 279. The footer's room is kept on the first sheet even if it is not printed there.
        m_bottom = m_page->height - m_page->marginBottom - (m_pageFooter ? m_pageFooter->height : 0);
        // Page footer totals cover one sheet. A row that caused the break is added after this
        // reset, so it counts on the sheet where it is printed.
        if (m_pageFooter) ResetOwned(m_pageFooter);
        // Headers are emitted without the right to break; otherwise a header too tall for the
        // sheet could start new sheets without end.
        if (m_pageHeader && (m_sheetOfPage > 1 || m_pageHeader->printOnFirstPage)) Emit(*m_pageHeader, false);
        for (const Band* header : m_reprint) Emit(*header, false);
    }
    void FinishSheet()
    {
        if (!m_sheet) return;
        // Must come before the footer: with a column still open, Emit would first move the cursor
        // to the bottom of the label row and the footer would land there.
        m_column = 0;
        if (m_pageFooter && (m_sheetOfPage > 1 || m_pageFooter->printOnFirstPage)) {
            // The footer stands at its fixed place above the margin, wherever the content ended.
            m_y = m_page->height - m_page->marginBottom - m_pageFooter->height;
            const double keep = m_bottom;
            m_bottom = m_page->height;
            Emit(*m_pageFooter, false);
            m_bottom = keep;
        }
        // The sheet joins the result only now, so the footer above still saw it as the open one
        // for PAGE#.
        r.m_prepared.pages << *m_sheet;
        m_sheet.reset();
    }

    // An object after evaluation but before placing. The whole band is gone through first, because
    // its final height decides whether it goes to a new sheet.
    struct Laid {
        const ReportObject* object;
        QString text;
        double height;
        FontStyle font;
    };

    // Keeps measured fonts for the run, since fitting tries many sizes for many memos. The key of
    // a bold 9.6 pt Arial is "Arial|9.6|100". The metrics sit behind a shared pointer, so a
    // returned reference holds when the table grows.
    const QFontMetricsF& Metrics(const FontStyle& font)
    {
        const QString key = QStringLiteral("%1|%2|%3%4%5")
                                .arg(font.family)
                                .arg(font.size)
                                .arg(int(font.bold))
                                .arg(int(font.italic))
                                .arg(int(font.underline));
        auto it = m_metrics.find(key);
        if (it == m_metrics.end()) it = m_metrics.insert(key, std::make_shared<QFontMetricsF>(ReportFont(font)));
        return **it;
    }
    // Whether the memo's box holds the text whole at this font: no word (a figure, an
    // account number) wider than the box, and in a box that does not grow, no more lines
    // than it has room for.
    bool Fits(const QString& text, const ReportObject& o, const FontStyle& font)
    {
        const QFontMetricsF& fm = Metrics(font);
        // Half a report unit of slack, so that rounding does not shrink a text that just fills the
        // box.
        const double width = (o.width - 2 * kMemoPadding) * kReportUnitsPerMm + 0.5;
        // A single line that fits in width is accepted whatever the box's height.
        if (!text.contains(u'\n') && fm.horizontalAdvance(text) <= width) return true;
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // Wrapping can break only at blanks, so the words are tested one by one; without wrapping
        // each line must fit whole.
        const QStringList pieces = o.wordWrap ? text.split(blanks, Qt::SkipEmptyParts) : text.split(u'\n');
        for (const QString& piece : pieces)
            if (fm.horizontalAdvance(piece) > width) return false;
        if (o.stretch) return true;
        const double line = fm.lineSpacing() / kReportUnitsPerMm;
        const double need = MeasureTextHeight(text, font, o.width - 2 * kMemoPadding, o.wordWrap);
        const int lines = qMax(1, qRound(need / line));
        // A 10 mm box with 4 mm lines has (10 - 1) / 4 = 2.25, so room for two. The small addition
        // keeps an exact multiple from falling to the number below, and even a very low box counts
        // as one line.
        const int room = qMax(1, int(std::floor((o.height - 2 * kMemoPadding) / line + 1e-6)));
        return lines <= room;
    }
    // The memo's font, set smaller as far as the text needs to be printed whole.
    FontStyle FittingFont(const QString& text, const ReportObject& o)
    {
        // Boxes no wider than their padding keep the template's font, as no size would fit.
        FontStyle font = o.font;
        if (text.isEmpty() || o.width <= 2 * kMemoPadding || Fits(text, o, font)) return font;
        constexpr double kSmallest = 3;
        while (font.size > kSmallest) {
            // Steps are 4% but at least 0.25 pt: 10 goes to 9.6, then 9.216, and below 6.25 the
            // step stays at 0.25. At 3 pt the search ends whether the text fits or not.
            font.size = qMax(kSmallest, font.size - qMax(0.25, font.size * 0.04));
            if (Fits(text, o, font)) break;
        }
        return font;
    }
    // Prints a band at the cursor; a band that does not fit (and is not the first thing on
    // its sheet) goes to a new sheet.
    void Print(const Band& band)
    {
        // A page break asked for by one band is carried out when the next one is printed, so a
        // break after the last band of a template page leaves no empty sheet behind.
        if (m_newPagePending) {
            m_newPagePending = false;
            FinishSheet();
            StartSheet();
        }
        Emit(band, true);
        if (band.newPageAfter) m_newPagePending = true;
    }
    void Emit(const Band& band, bool mayBreak)
    {
        // Saved and put back because calls nest: a band that breaks the sheet emits the page
        // footer and headers in the middle of its own printing.
        const Band* keep = m_band;
        m_band = &band;
        QList<Laid> laid;
        double height = band.height;
        for (int index = 0; index < band.objects.size(); ++index) {
            const ReportObject& o = band.objects[index];
            Laid l{&o, QString(), o.height, o.font};
            if (o.kind == ReportObject::Kind::Memo) {
                l.text = AtPlace(
                    [&] {
                        return BandPlace(band) + QStringLiteral(", об'єкт \"%1\"")
                                                     .arg(o.name.isEmpty() ? QStringLiteral("№%1").arg(index + 1) : o.name);
                    },
                    [&] {
                        return ExpandText(o.text, [this, &o](const QString& e) { return DisplayText(EvaluateText(e), o.format); });
                    });
                // The pair is replaced first; otherwise one line end would become two.
                l.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
                // The font is settled before the height is measured, since a smaller font may need
                // fewer lines.
                l.font = FittingFont(l.text, o);
                if (o.stretch) {
                    const double need =
                        MeasureTextHeight(l.text, l.font, o.width - 2 * kMemoPadding, o.wordWrap) + 2 * kMemoPadding;
                    // A stretching memo grows beyond its template height but does not shrink below
                    // it.
                    l.height = qMax(o.height, need);
                }
            }
            // An object that stretches also makes the band taller, even if the band itself is not
            // set to stretch.
            if (band.stretch || o.stretch) height = qMax(height, o.top + l.height);
            laid << l;
        }
        const double contentTop = m_page->marginTop;
        // Master rows across the columns of a label sheet; anything else starts below them.
        const bool columnar = band.type == BandType::MasterData && m_page->columns > 1;
        // Closes an unfinished row of labels before the break test, because this moves the cursor
        // down and the test depends on it.
        if (!columnar) EndColumns();
        // With the limit at 279 and the cursor at 270, a band of 12 mm would end at 282 and moves
        // on. Labels are tested in the first column only, so a row of them stays together. A band
        // right under the headers is not moved: a fresh sheet would give it no more room, so it is
        // printed even if it runs over.
        if ((!columnar || m_column == 0) && mayBreak && m_y + height > m_bottom + 1e-6 &&
            m_y > contentTop + 1e-6 + HeaderHeight()) {
            FinishSheet();
            StartSheet();
        }
        double dx = m_page->marginLeft;
        // Read after a possible break, so it is the cursor on the sheet that really receives the
        // band.
        const double dy = m_y;
        if (columnar) {
            // On a 210 mm page with margins of 10 and three columns, the third starts at 10 + 2 *
            // 190 / 3 = 136.7 mm.
            dx += m_column * (m_page->width - m_page->marginLeft - m_page->marginRight) / m_page->columns;
            // Remembers the lowest label of the row, so the next row starts below the tallest one.
            m_columnBottom = m_column == 0 ? dy + height : qMax(m_columnBottom, dy + height);
        }
        for (const Laid& l : laid) {
            const ReportObject& o = *l.object;
            PreparedItem item;
            item.color = o.color;
            item.lineWidth = o.lineWidth;
            if (o.kind == ReportObject::Kind::Line) {
                item.kind = PreparedItem::Kind::Line;
                item.rect = QRectF(QPointF(dx + o.left, dy + o.top), QPointF(dx + o.left + o.width, dy + o.top + o.height));
            } else {
                double h = l.height;
                // Cells that reach the band's bottom grow with it: the frames of a row meet.
                if (height > band.height && qAbs(o.top + o.height - band.height) < 0.01) h = qMax(h, height - o.top);
                item.kind = PreparedItem::Kind::Text;
                item.rect = QRectF(dx + o.left, dy + o.top, o.width, h);
                item.text = l.text;
                item.font = l.font;
                item.hAlign = o.hAlign;
                item.vAlign = o.vAlign;
                item.wordWrap = o.wordWrap;
                item.frame = o.frame;
                item.fill = o.fill;
            }
            m_sheet->items << item;
        }
        if (columnar) {
            // The cursor stays put across a row of labels and moves down once the last column is
            // filled.
            if (++m_column == m_page->columns) EndColumns();
        } else {
            m_y += height;
        }
        m_band = keep;
    }
    void EndColumns()
    {
        if (m_column == 0) return;
        m_y = m_columnBottom;
        m_column = 0;
    }
    // What the sheet carries above the first band of content (page header, reprinted headers).
    double HeaderHeight() const
    {
        // Uses the same test as StartSheet for the page header; the two must agree, or Emit
        // misjudges whether anything stands on the sheet yet.
        double h = 0;
        if (m_pageHeader && (m_sheetOfPage > 1 || m_pageHeader->printOnFirstPage)) h += m_pageHeader->height;
        for (const Band* b : m_reprint) h += b->height;
        return h;
    }

    // --- bands over datasets ---
    // Walks a data band's rows with its header and footer; inner runs below each row.
    void Walk(const Band* data, const Band* header, const Band* footer, const std::function<void()>& inner,
              const std::function<void()>& eachRow = {})
    {
        // A page without this band is skipped silently, but a band naming a dataset the report
        // does not have is an error.
        if (!data) return;
        ReportDataSet* ds = data->dataSet.isEmpty() ? nullptr : r.DataSet(data->dataSet);
        if (!data->dataSet.isEmpty() && !ds)
            throw VedError(QStringLiteral("У звіті немає набору даних \"%1\".").arg(data->dataSet));
        // Nested walks number their rows from 1 again; the outer number is put back at the end, so
        // master row 3 is still 3 after its details.
        const int keepLine = m_line;
        bool any = false;
        const auto row = [&]() {
            // The header waits for the first row, so a dataset without rows prints neither header
            // nor footer.
            if (!any) {
                any = true;
                if (header) {
                    Print(*header);
                    // Listed only after its first printing; if that printing itself started a new
                    // sheet, the header would otherwise appear there twice.
                    if (header->reprint) m_reprint << header;
                }
            }
            // Runs before the row is numbered and printed, so group bands come out above the row
            // that opens the group.
            if (eachRow) eachRow();
            ++m_line;
            Print(*data);
            // Totals take the row in after printing it: if the row moved to a new sheet, the old
            // sheet's footer was printed without it.
            Accumulate(data);
            if (inner) inner();
        };
        m_line = 0;
        // A data band without a dataset is printed once, as a fixed block with its header and
        // footer.
        if (!ds) {
            row();
        } else {
            // The inner dataset is started anew for each outer row. The outer query's callback has
            // run by then, so it can prepare the inner data.
            for (ds->First(); !ds->Eof(); ds->Next()) row();
        }
        if (any) {
            // Taken off before the footer, so a footer that moves to a new sheet does not bring
            // the column headings with it.
            if (header && header->reprint) m_reprint.removeAll(header);
            if (footer) {
                Print(*footer);
                // Cleared after printing, so the detail totals of the next master row start from
                // zero.
                ResetOwned(footer);
            }
        }
        m_line = keepLine;
    }

    void RunPage(const Page& page)
    {
        m_page = &page;
        m_sheetOfPage = 0;
        m_reprint.clear();
        m_newPagePending = false;
        m_pageHeader = Find(page, BandType::PageHeader);
        m_pageFooter = Find(page, BandType::PageFooter);
        // Must come before the first sheet, whose page header may already ask for a total.
        CollectAggregates(page);
        StartSheet();
        if (const Band* title = Find(page, BandType::ReportTitle)) Print(*title);

        const Band* master = Find(page, BandType::MasterData);
        const Band* detail = Find(page, BandType::DetailData);
        const Band* subdetail = Find(page, BandType::SubdetailData);
        const QList<const Band*> groupHeaders = FindAll(page, BandType::GroupHeader);
        const QList<const Band*> groupFooters = FindAll(page, BandType::GroupFooter);
        // The walks are nested by passing one as the inner step of the next: master row, its
        // details, and under each detail its subdetails.
        const auto subdetailRun = [&]() {
            Walk(subdetail, Find(page, BandType::SubdetailHeader), Find(page, BandType::SubdetailFooter), {});
        };
        const auto detailRun = [&]() {
            Walk(detail, Find(page, BandType::DetailHeader), Find(page, BandType::DetailFooter), subdetailRun);
        };
        QList<QString> groupValues;
        bool firstRow = true;
        // A group's own bands count the groups of their level from 1 within the group around
        // them: [LINE#] there numbers the groups, not the rows read before them.
        QList<int> groupNumbers(groupHeaders.size(), 0);
        const auto printGroupBand = [&](const Band& band, int level) {
            const int keepLine = m_line;
            m_line = groupNumbers.value(level);
            Print(band);
            m_line = keepLine;
        };
        const auto groupFooterAt = [&](int level) {
            // Footers pair with headers by position; a level without a footer just prints none,
            // and its total has no owner to reset.
            if (level < groupFooters.size()) {
                printGroupBand(*groupFooters[level], level);
                ResetOwned(groupFooters[level]);
            }
        };
        const auto groups = [&]() {
            if (groupHeaders.isEmpty()) return;
            const Band* keep = m_band;
            QList<QString> now;
            for (const Band* g : groupHeaders) {
                // Conditions are evaluated with the group band as current, so column names in them
                // are read from the rows being grouped.
                m_band = g;
                now << ToText(g->condition.isEmpty()
                                  ? QVariant()
                                  : AtPlace([&] { return BandPlace(*g) + QStringLiteral(", умова групи"); },
                                            [&] { return EvaluateText(g->condition); }));
            }
            m_band = keep;
            // The outermost level whose value differs. After ("A", "x"), a row ("A", "y") gives 1
            // and renews the inner group only; ("B", "x") gives 0 and renews both, though the
            // inner value is the same.
            int changed = 0;
            if (!firstRow) {
                while (changed < now.size() && now[changed] == groupValues[changed]) ++changed;
                if (changed == now.size()) return;
                // Groups close from the inside out. The dataset already stands on the first row of
                // the new group, but that row is not yet in the totals, so the footers sum up the
                // old group alone.
                for (int level = int(now.size()) - 1; level >= changed; --level) groupFooterAt(level);
            }
            for (int level = changed; level < now.size(); ++level) {
                // The level that changed counts on and those inside it start again: after group 2
                // with inner group 5 come 3 and 1.
                groupNumbers[level] = level == changed ? groupNumbers[level] + 1 : 1;
                printGroupBand(*groupHeaders[level], level);
            }
            groupValues = now;
            firstRow = false;
        };
        if (master) {
            int masterRows = 0;
            // The master footer is kept out of the walk because the last groups must close before
            // it.
            Walk(master, Find(page, BandType::MasterHeader), nullptr, detailRun, [&]() {
                ++masterRows;
                groups();
            });
            if (masterRows > 0) {
                // No row has opened a group when the page has no group headers, so there is
                // nothing to close.
                if (!firstRow)
                    for (int level = int(groupHeaders.size()) - 1; level >= 0; --level) groupFooterAt(level);
                if (const Band* footer = Find(page, BandType::MasterFooter)) {
                    Print(*footer);
                    ResetOwned(footer);
                }
            }
        } else if (detail) {
            detailRun();
        }
        // Printed even without any rows, its totals then being 0.
        if (const Band* summary = Find(page, BandType::ReportSummary)) Print(*summary);
        // A sheet is open from the start of the page, so a template page gives at least one sheet
        // even with no data.
        FinishSheet();
        // Without a page there is no row context either: ContextDataSet answers null between
        // template pages.
        m_page = nullptr;
    }

    Report& r;
    const Page* m_page = nullptr;
    // The band names and totals are resolved for; code that evaluates on behalf of another band
    // sets it and puts it back.
    const Band* m_band = nullptr;
    const Band* m_pageHeader = nullptr;
    const Band* m_pageFooter = nullptr;
    // Headers to repeat on new sheets, outer ones first, as they are added when their walk prints
    // its first row.
    QList<const Band*> m_reprint;
    // Null between sheets; emitting a band needs it set.
    std::unique_ptr<PreparedPage> m_sheet;
    // Counts from 1 within a template page, so each page has its own "first page" for headers and
    // footers.
    int m_sheetOfPage = 0;
    double m_y = 0, m_bottom = 0;
    int m_line = 0;
    int m_depth = 0;
    int m_pageNumber = 0;
    bool m_placing = false;
    int m_column = 0;
    double m_columnBottom = 0;
    bool m_newPagePending = false;
    QList<Aggregate> m_aggregates;
    QHash<QString, std::shared_ptr<QFontMetricsF>> m_metrics;
};

// --- the report ----------------------------------------------------------------------------------

Report::Report(QObject* parent) : QObject(parent) {}
Report::~Report() = default;

void Report::LoadFromBytes(const QByteArray& bytes, const QString& name)
{
    // Parsed into a local first: if the bytes are bad, the exception leaves the current template
    // and result as they were.
    Template tpl = ParseTemplate(bytes, name);
    m_tpl = std::move(tpl);
    m_prepared = PreparedReport();
    FileName = name;
}

void Report::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Не вдалося відкрити шаблон звіту \"%1\": %2").arg(fileName, file.errorString()));
    // Keeps the file's name without its folder, which is what error messages show.
    LoadFromBytes(file.readAll(), QFileInfo(fileName).fileName());
}

QByteArray Report::SaveToBytes() const { return WriteTemplate(m_tpl); }

QString Report::Name() const
{
    // The title set by the program comes first, then the template's, then the file name without
    // its last extension: "sales.2.frx" gives "sales.2".
    if (!Title.trimmed().isEmpty()) return Title;
    if (!m_tpl.title.trimmed().isEmpty()) return m_tpl.title;
    return QFileInfo(FileName).completeBaseName();
}

void Report::Clear()
{
    // Datasets, Values and handlers stay, so another template can be loaded and run with the same
    // data.
    m_tpl = Template();
    m_prepared = PreparedReport();
    FileName.clear();
    Title.clear();
}

void Report::SetDataSet(const QString& name, ReportDataSet* dataSet)
{
    // Keeps the pointer only: the caller owns the dataset and must take it out with null before
    // destroying it.
    if (dataSet) m_dataSets.insert(name, dataSet);
    else m_dataSets.remove(name);
}

ReportDataSet* Report::DataSet(const QString& name) const
{
    // Goes through the entries one by one because names match without regard to case, which a
    // direct lookup by key would not do.
    for (auto it = m_dataSets.constBegin(); it != m_dataSets.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
    return nullptr;
}

QStringList Report::DataSetNames() const { return m_dataSets.keys(); }

void Report::PrepareReport()
{
    // Comes before the run so that the handler can still set values and datasets for it. If it
    // throws, the earlier result is left in place.
    if (OnBeginDoc) OnBeginDoc();
    ReportRunner runner(*this);
    // Points to a local object, so both ways out must clear it; Calc and ContextDataSet would
    // otherwise use a runner that is gone.
    m_runner = &runner;
    try {
        runner.Run();
    } catch (...) {
        m_runner = nullptr;
        // A failed run drops the sheets made so far, so a partial report is not taken for a whole
        // one.
        m_prepared = PreparedReport();
        throw;
    }
    m_runner = nullptr;
}

ReportDataSet* Report::ContextDataSet() const { return m_runner ? m_runner->ContextDataSet() : nullptr; }

QVariant Report::Calc(const QString& expression)
{
    // During a run a handler's expression sees the band and row being printed. Outside one a
    // temporary runner has no band, so no dataset takes precedence and a total such as SUM ends in
    // an error.
    if (m_runner) return m_runner->Calc(expression);
    ReportRunner runner(*this);
    return runner.Calc(expression);
}

} // namespace report
