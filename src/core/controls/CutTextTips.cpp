/*
 * Measures an item's or combo box's text against the room it is drawn in and, when the text is
 * wider, answers the tool tip event with the whole text. The two ShowCut functions each hang an
 * event filter on the widget that receives the event: the viewport for a view, the box itself for
 * a combo. The filter asks ItemTextCut or ComboTextCut anew at each hover, so resized columns and
 * changed texts need no further call.
 */
#include "core/controls/CutTextTips.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>

namespace {

// The room a cell gives its text around it (the style's margins and a little air).
constexpr int kCellTextPad = 8;

class CutTextTipFilter final : public QObject {
public:
    CutTextTipFilter(QObject* owner, QAbstractItemView* view, QComboBox* box)
        : QObject(owner), m_view(view), m_box(box)
    {
        // The installers look for this name, so a repeated call adds no second filter.
        setObjectName(QStringLiteral("CutTextTips"));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip) return false;
        auto* help = static_cast<QHelpEvent*>(event);
        if (m_view) {
            const QModelIndex index = m_view->indexAt(help->pos());
            // False passes the event on, leaving the usual tool tip to appear.
            if (!index.isValid() || !core::ItemTextCut(m_view, index)) return false;
            QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), m_view->viewport(),
                               m_view->visualRect(index));
            return true;
        }
        if (m_box) {
            if (!core::ComboTextCut(m_box)) return false;
            QString text = m_box->currentText();
            if (!m_box->toolTip().isEmpty()) text += QLatin1Char('\n') + m_box->toolTip();
            QToolTip::showText(help->globalPos(), text, m_box);
            return true;
        }
        return false;
    }

private:
    // One of the two is set, the other null; the filter is a child of the watched widget and is
    // deleted with it.
    QAbstractItemView* m_view = nullptr;
    QComboBox* m_box = nullptr;
};

} // namespace

namespace core {

bool ItemTextCut(const QAbstractItemView* view, const QModelIndex& index)
{
    if (!view || !index.isValid()) return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return false;
    const QVariant font = index.data(Qt::FontRole);
    const QFontMetrics metrics = font.canConvert<QFont>() ? QFontMetrics(font.value<QFont>()) : view->fontMetrics();
    // A cell 100 pixels wide leaves 92; a 16-pixel check mark would bring that to 72.
    int room = view->visualRect(index).width() - kCellTextPad;
    if (index.data(Qt::CheckStateRole).isValid())
        room -= view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 4;
    if (!index.data(Qt::DecorationRole).isNull()) room -= view->iconSize().width() + 4;
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest > room;
}

bool ComboTextCut(const QComboBox* box)
{
    if (!box || box->currentText().isEmpty()) return false;
    QStyleOptionComboBox option;
    // initFrom fills only the general widget state; the combo's own fields are set by hand.
    option.initFrom(box);
    option.editable = box->isEditable();
    option.currentText = box->currentText();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    return box->fontMetrics().horizontalAdvance(box->currentText()) + 4 > field.width();
}

void ShowCutTextsOnHover(QAbstractItemView* view)
{
    if (!view || view->viewport()->findChild<QObject*>(QStringLiteral("CutTextTips"), Qt::FindDirectChildrenOnly)) return;
    view->viewport()->installEventFilter(new CutTextTipFilter(view->viewport(), view, nullptr));
}

void ShowCutTextOnHover(QComboBox* box)
{
    // Direct children only: the drop-down list's viewport, deeper under the box, may carry a
    // filter of the same name.
    if (!box || box->findChild<QObject*>(QStringLiteral("CutTextTips"), Qt::FindDirectChildrenOnly)) return;
    box->installEventFilter(new CutTextTipFilter(box, nullptr, box));
}

} // namespace core
