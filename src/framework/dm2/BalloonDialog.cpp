/*
 * Builds a frameless balloon window that either shows a message with a set of answer buttons or
 * asks for one line of text. Both constructors lay out the frame first, then add the buttons,
 * choose the focus and fit the window to the screen; the line edit exists only in the input form,
 * and its presence tells the two apart. A click ends the dialog with the result of its button,
 * while closing without a button takes the escape result of the set. The fit is computed again
 * when the window is shown.
 */
#include "framework/dm2/BalloonDialog.h"

#include "core/startup/AppFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kBalloonMinWidth = 300;
// A text line no wider than this reads well; a wider one wraps.
constexpr int kBalloonTextMaxWidth = 560;
// Must stay no larger than the maximum above, because the two are the bounds of a std::clamp in
// fitToScreen, which needs them in order.
constexpr int kBalloonTextMinWidth = 220;
// Room left free around the balloon on its screen.
constexpr int kBalloonScreenMargin = 24;

// Ties a button flag to the object name its widget gets. The table below also decides what can be
// shown: the message constructor walks it, so a flag without an entry gets no button.
struct BalloonButtonInfo {
    core::MsgButton button;
    const char* objectName;
};

// The order in which the buttons of a set are shown.
constexpr BalloonButtonInfo kBalloonButtonOrder[] = {
    {core::mbYes, "ButtonYes"},       {core::mbNo, "ButtonNo"},
    {core::mbOK, "ButtonOK"},         {core::mbCancel, "ButtonCancel"},
    {core::mbAbort, "ButtonAbort"},   {core::mbRetry, "ButtonRetry"},
    {core::mbIgnore, "ButtonIgnore"}, {core::mbAll, "ButtonAll"},
    {core::mbNoToAll, "ButtonNoToAll"}, {core::mbYesToAll, "ButtonYesToAll"},
    {core::mbHelp, "ButtonHelp"},
};

// Custom, like a value outside the switch, ends at the application's window icon. That icon may be
// null, and buildFrame then leaves the icon label out.
QIcon balloonKindIcon(core::MsgKind kind, const QStyle* style)
{
    switch (kind) {
    case core::MsgKind::Warning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case core::MsgKind::Error: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case core::MsgKind::Information: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case core::MsgKind::Confirmation: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case core::MsgKind::Custom: break;
    }
    return QApplication::windowIcon();
}

QString balloonDisplayText(QString text)
{
    // The pairs go first: replacing single carriage returns before them would turn one CR LF into
    // two line breaks. So "a\r\nb\rc" becomes three lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

QColor TBalloonDialog::BalloonColor() { return QColor(209, 240, 255); }

// A value that is not exactly one of these flags gives an empty caption.
QString TBalloonDialog::ButtonCaption(core::MsgButton button)
{
    switch (button) {
    case core::mbYes: return QStringLiteral("Так");
    case core::mbNo: return QStringLiteral("Ні");
    case core::mbOK: return QStringLiteral("OK");
    case core::mbCancel: return QStringLiteral("Скасувати");
    case core::mbAbort: return QStringLiteral("Перервати");
    case core::mbRetry: return QStringLiteral("Повторити");
    case core::mbIgnore: return QStringLiteral("Пропустити");
    case core::mbAll: return QStringLiteral("Усі");
    case core::mbNoToAll: return QStringLiteral("Ні для всіх");
    case core::mbYesToAll: return QStringLiteral("Так для всіх");
    case core::mbHelp: return QStringLiteral("Довідка");
    }
    return QString();
}

TBalloonDialog::TBalloonDialog(const core::MessageRequest& request, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_kind(request.kind),
      m_buttonSet(request.buttons)
{
    buildFrame(QString(), request.text, balloonKindIcon(request.kind, style()));
    for (const BalloonButtonInfo& info : kBalloonButtonOrder)
        if (request.buttons & info.button) addButton(info.button);
    // A set without buttons still needs a way to answer.
    if (m_buttons.isEmpty()) {
        addButton(core::mbOK);
        // The stored set has to match what is shown, since the focus choice below and the escape
        // result in reject() are both worked out from it.
        m_buttonSet = core::mbOK;
    }
    m_focusButton = Button(core::focusedButton(m_buttonSet, request.defaultButton));
    // The chosen default may have no button in the balloon; the first one shown then takes the
    // focus, so the pointer is never null afterwards.
    if (!m_focusButton) m_focusButton = m_buttons.first();
    m_focusButton->setDefault(true);
    m_focusButton->setFocus();
    fitToScreen();
}

TBalloonDialog::TBalloonDialog(const QString& caption, const QString& prompt, const QString& value,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_buttonSet(core::mbOKCancel)
{
    // Created before buildFrame, which puts the line edit between the text and the buttons only if
    // it already exists.
    m_input = new QLineEdit(value, this);
    m_input->setObjectName(QStringLiteral("BalloonInput"));
    buildFrame(caption, prompt, QIcon());
    addButton(core::mbOK);
    addButton(core::mbCancel);
    m_focusButton = Button(core::mbOK);
    m_focusButton->setDefault(true);
    // Enter in the line edit takes the same path as a mouse click on OK.
    connect(m_input, &QLineEdit::returnPressed, m_focusButton, &QPushButton::click);
    m_input->selectAll();
    m_input->setFocus();
    fitToScreen();
}

TBalloonDialog::~TBalloonDialog() = default;

// Runs once per dialog and before any addButton, which needs the button row made here. A null icon
// or an empty caption gets no widget at all.
void TBalloonDialog::buildFrame(const QString& caption, const QString& text, const QIcon& icon)
{
    setObjectName(QStringLiteral("TBalloonDialog"));
    // A message shows no title of its own; its window carries the program's name, as every
    // window of the program does (the window system would otherwise show the file's name).
    setWindowTitle(caption.isEmpty() ? QCoreApplication::applicationName() : caption);
    setMinimumWidth(kBalloonMinWidth);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    if (!caption.isEmpty()) {
        m_caption = new QLabel(caption, this);
        m_caption->setObjectName(QStringLiteral("BalloonCaption"));
        QFont bold = m_caption->font();
        bold.setBold(true);
        m_caption->setFont(bold);
        outer->addWidget(m_caption);
    }
    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setObjectName(QStringLiteral("BalloonIcon"));
        iconLabel->setPixmap(icon.pixmap(32, 32));
        iconLabel->setAlignment(Qt::AlignTop);
        body->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    m_textValue = balloonDisplayText(text);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("BalloonText"));
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Enter and Esc belong to the buttons.
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    // Breaking inside a word when there is no other place keeps a long path or number within the
    // width, which is why the horizontal scroll bar can stay off.
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->document()->setDocumentMargin(1);
    // Plain text, so markup characters in a message appear as they are.
    m_text->setPlainText(m_textValue);
    // The text lies on the balloon's own ground.
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::Base, Qt::transparent);
    m_text->setPalette(textPalette);
    m_text->viewport()->setAutoFillBackground(false);
    body->addWidget(m_text, 1);
    outer->addLayout(body);
    if (m_input) outer->addWidget(m_input);

    m_buttonRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 6, 0, 0);
    // The leading stretch pushes the buttons to the right edge.
    row->addStretch(1);
    outer->addWidget(m_buttonRow);
}

QPushButton* TBalloonDialog::addButton(core::MsgButton button)
{
    auto* pb = new QPushButton(ButtonCaption(button), m_buttonRow);
    for (const BalloonButtonInfo& info : kBalloonButtonOrder)
        if (info.button == button) pb->setObjectName(QLatin1String(info.objectName));
    // Button() finds the widget by this property, so captions can change freely.
    pb->setProperty("MsgButton", uint(button));
    pb->setAutoDefault(true);
    static_cast<QHBoxLayout*>(m_buttonRow->layout())->addWidget(pb);
    connect(pb, &QPushButton::clicked, this, [this, button] {
        if (button == core::mbHelp) {
            // Help answers nothing: it opens the help and the question stays.
            core::applicationHelpJump(QString());
            return;
        }
        done(core::resultOf(button));
    });
    if (button == core::mbHelp) core::updateHelpControl(pb);
    m_buttons << pb;
    return pb;
}

QString TBalloonDialog::Text() const { return m_textValue; }

// Measures everything around the text, picks a text width, lets the document wrap to it, and takes
// the resulting height or as much as the screen allows. It may run repeatedly, as each pass starts
// again from a one-pixel text.
void TBalloonDialog::fitToScreen()
{
    QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry().adjusted(kBalloonScreenMargin, kBalloonScreenMargin,
                                                                     -kBalloonScreenMargin, -kBalloonScreenMargin)
                              : QRect(0, 0, 800, 600);
    QTextDocument* doc = m_text->document();
    const int scrollBarWidth = m_text->verticalScrollBar()->sizeHint().width();

    // What the balloon needs beside the text, measured with a one-pixel text.
    m_text->setFixedSize(1, 1);
    // Drops the cached size hint, which would still include the text's previous size.
    layout()->invalidate();
    layout()->activate();
    const QSize chrome = layout()->sizeHint() - QSize(1, 1);

    // As wide as the longest line, within a readable width and the screen.
    doc->setTextWidth(-1);
    // With wrapping switched off by the width of -1, the ideal width is that of the longest line.
    const int widest = int(std::ceil(doc->idealWidth()));
    // Never below the minimum text width, even on a tiny screen, so the clamp below keeps valid
    // bounds.
    const int widthRoom = std::max(kBalloonTextMinWidth, room.width() - chrome.width() - scrollBarWidth);
    // With enough room, a longest line of 900 gives 560 and wraps, one of 400 stays 400, and one
    // of 50 is widened to 220.
    int width = std::clamp(widest, kBalloonTextMinWidth, std::min(kBalloonTextMaxWidth, widthRoom));
    doc->setTextWidth(width);
    int height = int(std::ceil(doc->size().height()));
    // At least three text lines stay visible, however little room the buttons leave.
    const int heightRoom = std::max(3 * fontMetrics().lineSpacing(), room.height() - chrome.height());
    if (height > heightRoom) {
        // Too tall for the screen: the text scrolls inside the balloon, beside its scroll bar.
        height = heightRoom;
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The bar's width is added to the text's, so the lines wrap as they were measured.
        m_text->setFixedSize(width + scrollBarWidth, height);
    } else {
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->setFixedSize(width, height);
    }
    layout()->invalidate();
    layout()->activate();
    resize(layout()->sizeHint().expandedTo(QSize(kBalloonMinWidth, 0)));
}
QString TBalloonDialog::Caption() const { return m_caption ? m_caption->text() : QString(); }

// Null when the balloon has no such button.
QPushButton* TBalloonDialog::Button(core::MsgButton button) const
{
    for (QPushButton* pb : m_buttons)
        if (pb->property("MsgButton").toUInt() == uint(button)) return pb;
    return nullptr;
}

// QDialog comes here on Esc and when the window is closed. The base version would always report
// Rejected, whatever buttons were offered.
void TBalloonDialog::reject()
{
    done(IsQuery() ? int(core::mrCancel) : core::escapeResult(m_buttonSet));
}

// The value is written only after OK in the input form; otherwise the caller's string stays
// untouched.
bool TBalloonDialog::FinishQuery(int result, QString& value) const
{
    if (!m_input || result != core::mrOk) return false;
    value = m_input->text();
    return true;
}

// Delivers the press and the release synchronously to the widget holding the focus within the
// window, falling back to the line edit or the focused button.
void TBalloonDialog::sendKey(int key)
{
    QWidget* target = focusWidget();
    if (!target) target = IsQuery() ? static_cast<QWidget*>(m_input) : m_focusButton;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void TBalloonDialog::PressEscape()
{
    // Neither a button nor the line edit uses Esc, so it travels up to the dialog and ends in
    // reject().
    sendKey(Qt::Key_Escape);
}

void TBalloonDialog::PressEnter() { sendKey(Qt::Key_Return); }

void TBalloonDialog::showEvent(QShowEvent* event)
{
    // The font or the screen may have changed since construction, so the size is worked out afresh
    // before the window appears.
    fitToScreen();
    QDialog::showEvent(event);
    if (m_input) m_input->setFocus();
    else m_focusButton->setFocus();
}

void TBalloonDialog::paintEvent(QPaintEvent*)
{
    // A window without frame: the balloon draws its own ground and border.
    QPainter p(this);
    p.fillRect(rect(), BalloonColor());
    p.setPen(QPen(QColor(90, 120, 150), 1));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height; without the shrink
    // the right and bottom edges would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
