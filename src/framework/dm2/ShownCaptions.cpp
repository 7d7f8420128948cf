#include "framework/dm2/ShownCaptions.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/TD1.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"

#include <QApplication>
#include <QLabel>
#include <QThread>

namespace framework {

namespace {

// A label's text as words: no accelerator marks, no closing colon.
QString labelWords(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text.trimmed();
}

const char* const kShownColumn = "vedariiShownColumn";

// The field a data-aware control edits, or the column it stands for; empty for any other
// widget.
QString boundField(const QWidget* widget)
{
    if (const QVariant shown = widget->property(kShownColumn); shown.isValid()) return shown.toString();
    if (const auto* text = dynamic_cast<const TDBTextControl*>(widget)) return text->DataField();
    if (const auto* box = qobject_cast<const TDBComboBox*>(widget)) return box->DataField();
    if (const auto* box = qobject_cast<const TDBLookupComboBox*>(widget)) return box->DataField();
    if (const auto* box = qobject_cast<const TDBCheckBox*>(widget)) return box->DataField();
    if (const auto* group = qobject_cast<const TDBRadioGroup*>(widget)) return group->DataField();
    if (const auto* tree = qobject_cast<const TRyDBComboTreeView*>(widget)) return tree->DataField();
    return QString();
}

// The words shown with a control: the label that names it (of its own, of its row, the tab
// page it alone fills), or its own title.
QString controlWords(const QWidget* control)
{
    if (QString words = TD1::ControlLabel(control); !words.isEmpty()) return words;
    if (const auto* box = qobject_cast<const TDBCheckBox*>(control)) return labelWords(box->text());
    if (const auto* group = qobject_cast<const TDBRadioGroup*>(control)) return labelWords(group->title());
    return QString();
}

QString gridWords(const TDocListGridForm* panel, const QString& column)
{
    const QueryListModel* model = panel->Model();
    const int index = model ? model->columnOfField(column) : -1;
    if (index < 0) return QString();
    // The column's title alone: the shown one carries the sort arrow and number of a sorted list.
    return labelWords(model->headerData(index, Qt::Horizontal, Qt::ToolTipRole).toString());
}

// 0: the window in front (the modal one first), 1: shown, 2: any.
int rank(const QWidget* widget)
{
    const QWidget* window = widget->window();
    if (window == QApplication::activeModalWidget() || window == QApplication::activeWindow()) return 0;
    return widget->isVisible() ? 1 : 2;
}

} // namespace

QString ShownColumnCaption(const QString& column)
{
    // Windows are read in their own thread only; a worker's message keeps the column's name.
    if (column.isEmpty() || !qApp || QThread::currentThread() != qApp->thread()) return QString();
    QString best;
    int bestRank = 3;
    for (QWidget* widget : QApplication::allWidgets()) {
        const int r = rank(widget);
        if (r >= bestRank) continue;
        QString words;
        if (const auto* panel = qobject_cast<const TDocListGridForm*>(widget)) words = gridWords(panel, column);
        else if (boundField(widget).compare(column, Qt::CaseInsensitive) == 0) words = controlWords(widget);
        if (words.isEmpty()) continue;
        best = words;
        bestRank = r;
        if (r == 0) break;
    }
    return best;
}

void SetShownColumn(QWidget* control, const QString& column)
{
    if (control && !column.isEmpty()) control->setProperty(kShownColumn, column);
}

QWidget* BoundControl(const QWidget* window, const QString& column)
{
    if (!window || column.isEmpty()) return nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (boundField(widget).compare(column, Qt::CaseInsensitive) == 0) return widget;
    return nullptr;
}

} // namespace framework
