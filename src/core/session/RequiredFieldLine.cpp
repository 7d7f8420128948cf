#include "core/session/RequiredFieldLine.h"

#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <algorithm>
#include <QWidget>

namespace core {

namespace {

const char* const kLineName = "RequiredLabel";
// The child of a line whose connection takes the line away once its field is filled.
const char* const kWatchName = "RequiredFieldWatch";

// The window's own line: a red text on a pale ground under the control, following it as the
// window is laid out and hidden with it (another page of a tab).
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
        if (!m_control || !window) return;
        adjustSize();
        const int width = std::min(sizeHint().width(), std::max(window->width() - 4, 40));
        resize(width, sizeHint().height());
        QPoint at = m_control->mapTo(window, QPoint(0, m_control->height() + 2));
        if (at.y() + height() > window->height()) at.setY(m_control->mapTo(window, QPoint(0, 0)).y() - height() - 2);
        at.setX(std::clamp(at.x(), 2, std::max(2, window->width() - width - 2)));
        at.setY(std::max(at.y(), 0));
        move(at);
        raise();
        setVisible(m_control->isVisible());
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

void HideRequiredFieldLine(QWidget* window, QLabel* line)
{
    if (line) {
        stopWatching(line);
        line->hide();
        return;
    }
    if (QLabel* own = RequiredFieldLine(window)) {
        stopWatching(own);
        own->hide();
        own->deleteLater();
        own->setObjectName(QString());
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
