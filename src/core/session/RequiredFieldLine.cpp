#include "core/session/RequiredFieldLine.h"

#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <vector>

namespace core {

namespace {

const char* const kLineName = "RequiredLabel";
// The child of a line whose connection takes the line away once its field is filled.
const char* const kWatchName = "RequiredFieldWatch";

// Whether a widget of the window is something a line must leave in sight: a control or a
// label, or any other widget that holds no widgets of its own. Frames that only hold others
// (groups, pages, scroll areas) may be covered where nothing of theirs is.
bool isControlOrLabel(const QWidget* w)
{
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
        qobject_cast<const QProgressBar*>(w))
        return true;
    if (qobject_cast<const QScrollArea*>(w) || qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w) ||
        qobject_cast<const QStackedWidget*>(w) || qobject_cast<const QSplitter*>(w))
        return false;
    if (qobject_cast<const QAbstractScrollArea*>(w)) return true;
    for (const QObject* child : w->children())
        if (const auto* cw = qobject_cast<const QWidget*>(child); cw && !cw->isWindow() && cw->isVisible()) return false;
    return true;
}

// What the line must not cover in the window: its controls and labels, and the titles of its
// groups.
QList<QRect> takenRects(QWidget* window, const QWidget* line)
{
    QList<QRect> taken;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w == line || w->isWindow() || !w->isVisible()) continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (auto* group = qobject_cast<QGroupBox*>(w); group && !group->title().isEmpty()) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.textAlignment = group->alignment();
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            if (group->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
            option.features = group->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
            for (QStyle::SubControl part : {QStyle::SC_GroupBoxLabel, QStyle::SC_GroupBoxCheckBox})
                if (option.subControls & part)
                    taken << group->style()->subControlRect(QStyle::CC_GroupBox, &option, part, group).translated(r.topLeft());
            continue;
        }
        if (isControlOrLabel(w)) taken << r;
    }
    return taken;
}

// The window's own line: a red text on a pale ground near the control (under it where there
// is room), covering no control and no label; where the window has no room for it anywhere,
// the window's layout gives it a strip at the bottom. It follows the control as the window is
// laid out and is hidden with it (another page of a tab).
class FloatingLine : public QLabel {
public:
    FloatingLine(QWidget* window, QWidget* control) : QLabel(window), m_control(control)
    {
        setObjectName(QLatin1String(kLineName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setWordWrap(false);
        setStyleSheet(QStringLiteral("QLabel { color: #b00000; background: #fff4f4; border: 1px solid #b00000; "
                                     "padding: 1px 4px; }"));
        control->installEventFilter(this);
        window->installEventFilter(this);
    }

    void Place()
    {
        QWidget* window = parentWidget();
        // A line taken away stays away until it goes.
        if (!m_control || !window || objectName() != QLatin1String(kLineName) || m_placing) return;
        if (!m_control->isVisible()) {
            hide();
            return;
        }
        m_placing = true;
        const QRect control(m_control->mapTo(window, QPoint(0, 0)), m_control->size());
        const QList<QRect> taken = takenRects(window, this);
        // Measured on a label of its own: changing this one's wrapping would lay the window
        // out again, which would place the line again, and so on without end.
        m_measure.setStyleSheet(styleSheet());
        m_measure.setFont(font());
        m_measure.setText(text());
        m_measure.setWordWrap(false);
        m_measure.ensurePolished();
        const QSize line = m_measure.sizeHint();
        m_measure.setWordWrap(true);
        bool wrap = false;
        QRect place;
        // At its full length first, then wrapped to narrower widths.
        for (int width : {line.width(), std::max(120, line.width() * 2 / 3), std::max(120, line.width() / 2)}) {
            width = std::min(width, std::max(40, window->width() - 4));
            wrap = width < line.width();
            const int height = wrap ? std::max(line.height(), m_measure.heightForWidth(width)) : line.height();
            if (const std::optional<QPoint> at = freePlace(window->rect(), control, taken, QSize(width, height))) {
                place = QRect(*at, QSize(width, height));
                break;
            }
            if (width == line.width() / 2) break;
        }
        if (place.isEmpty()) {
            wrap = false;
            const QSize size(std::min(line.width(), std::max(40, window->width() - 4)), line.height());
            reserveStrip(window, size.height());
            place = QRect(QPoint(2, std::max(0, window->height() - size.height() - 2)), size);
        }
        if (wordWrap() != wrap) setWordWrap(wrap);
        if (geometry() != place) setGeometry(place);
        raise();
        show();
        m_placing = false;
    }

    // The strip the window's layout gave the line goes with it.
    void Release()
    {
        if (m_layout && m_strip > 0) {
            const QMargins m = m_layout->contentsMargins();
            m_layout->setContentsMargins(m.left(), m.top(), m.right(), std::max(0, m.bottom() - m_strip));
        }
        m_strip = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            Place();
            break;
        default: break;
        }
        return QLabel::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_control;
    QLabel m_measure;
    QPointer<QLayout> m_layout;
    int m_strip = 0;
    bool m_placing = false;

    // The free place of the size nearest the control (under it rather than above), inside
    // the window; none when every place covers something.
    static std::optional<QPoint> freePlace(const QRect& window, const QRect& control, const QList<QRect>& taken,
                                           const QSize& size)
    {
        QList<int> xs{control.left(), control.right() - size.width() + 1, 2, window.width() - size.width() - 2};
        QList<int> ys{control.bottom() + 3, control.top() - size.height() - 2};
        for (const QRect& r : taken) {
            xs << r.right() + 3 << r.left() - size.width() - 2;
            ys << r.bottom() + 3 << r.top() - size.height() - 2;
        }
        struct Candidate {
            double score;
            QPoint at;
        };
        std::vector<Candidate> candidates;
        for (int x : xs) {
            if (x < 0 || x + size.width() > window.width()) continue;
            for (int y : ys) {
                if (y < 0 || y + size.height() > window.height()) continue;
                const QRect r(QPoint(x, y), size);
                const int dx = std::max({0, control.left() - r.right(), r.left() - control.right()});
                const int dy = std::max({0, control.top() - r.bottom(), r.top() - control.bottom()});
                const bool above = r.bottom() < control.top();
                candidates.push_back({dx + dy + 0.25 * std::abs(r.left() - control.left()) + (above ? size.height() : 0),
                                      r.topLeft()});
            }
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
        for (const Candidate& c : candidates) {
            const QRect r(c.at, size);
            if (r.intersects(control)) continue;
            if (std::none_of(taken.begin(), taken.end(), [&r](const QRect& t) { return t.intersects(r); })) return c.at;
        }
        return std::nullopt;
    }

    void reserveStrip(QWidget* window, int height)
    {
        if (m_strip > 0 || !window->layout()) return;
        m_layout = window->layout();
        m_strip = height + 4;
        const QMargins m = m_layout->contentsMargins();
        m_layout->setContentsMargins(m.left(), m.top(), m.right(), m.bottom() + m_strip);
        m_layout->activate();
        const int needed = m_layout->minimumSize().height();
        if (window->height() < needed && !window->isMaximized()) window->resize(window->width(), needed);
    }
};

void stopWatching(QLabel* line)
{
    // Its own signal may be what stops it: the watch is only disarmed now and goes later.
    for (QObject* watch : line->findChildren<QObject*>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly)) {
        watch->setObjectName(QString());
        watch->deleteLater();
    }
}

} // namespace

QString RequiredFieldText(const QWidget* control)
{
    const QString caption = TD1::ControlCaption(control);
    return caption.isEmpty() ? QStringLiteral("Потрібно заповнити це поле")
                             : QStringLiteral("Потрібно заповнити поле «") + caption + QStringLiteral("».");
}

QLabel* RequiredFieldLine(const QWidget* window)
{
    if (!window) return nullptr;
    for (QLabel* l : window->findChildren<QLabel*>(QLatin1String(kLineName), Qt::FindDirectChildrenOnly))
        if (dynamic_cast<FloatingLine*>(l)) return l;
    return nullptr;
}

namespace {
const char* const kReplacedBy = "vedariiReplacedBy";
}

void SetReplacingControl(QWidget* control, QWidget* replacement)
{
    if (control) control->setProperty(kReplacedBy, QVariant::fromValue(QPointer<QWidget>(replacement)));
}

QWidget* ShownControl(QWidget* control)
{
    for (int hops = 0; control && hops < 8; ++hops) {
        const QPointer<QWidget> next = control->property(kReplacedBy).value<QPointer<QWidget>>();
        if (!next) break;
        control = next;
    }
    return control;
}

void HideRequiredFieldLine(QWidget* window, QLabel* line)
{
    if (line) {
        stopWatching(line);
        line->hide();
        return;
    }
    if (QLabel* own = RequiredFieldLine(window)) {
        stopWatching(own);
        // Nameless first: the window laid out again without the line's strip does not bring
        // it back.
        own->setObjectName(QString());
        if (auto* floating = dynamic_cast<FloatingLine*>(own)) floating->Release();
        own->hide();
        own->deleteLater();
    }
}

namespace {

void showLine(QWidget* control, const data::MemDataSet* dataset, const QString& fieldName, QLabel* line)
{
    if (!control) return;
    QWidget* window = control->window();
    if (!line) {
        HideRequiredFieldLine(window);
        line = new FloatingLine(window, control);
    } else {
        stopWatching(line);
    }
    line->setText(RequiredFieldText(control));
    if (auto* floating = dynamic_cast<FloatingLine*>(line)) floating->Place();
    else line->show();
    // Gone as soon as the field holds a value, however it got there.
    auto* watch = new QObject(line);
    watch->setObjectName(QLatin1String(kWatchName));
    const bool own = dynamic_cast<FloatingLine*>(line) != nullptr;
    const auto filled = [watch, line, own] {
        if (watch->objectName().isEmpty()) return;
        if (own) HideRequiredFieldLine(line->parentWidget());
        else HideRequiredFieldLine(nullptr, line);
    };
    if (dataset)
        QObject::connect(dataset, &data::MemDataSet::dataChanged, watch, [filled, dataset, fieldName](const QString& field) {
            if (field.compare(fieldName, Qt::CaseInsensitive) == 0 && !TD1::IsFieldEmpty(*dataset, fieldName)) filled();
        });
    // Typing into the field is filling it, before its value reaches the record.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        QObject::connect(edit, &QLineEdit::textChanged, watch, [filled](const QString& text) {
            if (!text.trimmed().isEmpty()) filled();
        });
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        QObject::connect(combo, &QComboBox::currentTextChanged, watch, [filled](const QString& text) {
            if (!text.trimmed().isEmpty()) filled();
        });
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        QObject::connect(memo, &QPlainTextEdit::textChanged, watch, [filled, memo] {
            if (!memo->toPlainText().trimmed().isEmpty()) filled();
        });
    else if (auto* text = qobject_cast<QTextEdit*>(control))
        QObject::connect(text, &QTextEdit::textChanged, watch, [filled, text] {
            if (!text->toPlainText().trimmed().isEmpty()) filled();
        });
}

} // namespace

void ShowRequiredFieldLine(QWidget* control, const data::MemDataSet& dataset, const QString& fieldName, QLabel* line)
{
    showLine(control, &dataset, fieldName, line);
}

void ShowRequiredFieldLine(QWidget* control)
{
    showLine(control, nullptr, QString(), nullptr);
}

} // namespace core
