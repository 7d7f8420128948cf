#include "core/startup/FormGate.h"
#include "ui_FormGate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace {
TFormGate* g_formGate = nullptr;
const QColor kGateSkyBlue(166, 202, 240);
const QColor kGateDeepBlue(24, 64, 120);
} // namespace

TFormGate::TFormGate(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TFormGate>())
{
    ui->setupUi(this);
    // Colours and size set directly: a style sheet would bring up the style sheet engine
    // before the first window of the start.
    const auto paintText = [](QLabel* label, const QColor& colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    };
    paintText(ui->Label1, QColor(192, 192, 192));
    QFont big = ui->Label1->font();
    big.setPixelSize(16);
    ui->Label1->setFont(big);
    paintText(ui->LabelStatus, QColor(255, 255, 255));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(378, 227);
    g_formGate = this;
    // Every window of the program that comes or goes decides whether the splash is seen.
    qApp->installEventFilter(this);
}

TFormGate::~TFormGate()
{
    if (g_formGate == this) g_formGate = nullptr;
}

TFormGate* TFormGate::current() { return g_formGate; }

QLabel* TFormGate::LabelStatus() const { return ui->LabelStatus; }
QLabel* TFormGate::Label1() const { return ui->Label1; }
QProgressBar* TFormGate::ProgressBar1() const { return ui->ProgressBar1; }

void TFormGate::ShowNow()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    // Painted when its window is exposed, which the window system serves within show();
    // a repaint after it would only draw the same picture again.
    show();
    raise();
}

void TFormGate::setVisible(bool visible)
{
    m_wanted = visible;
    QWidget::setVisible(visible && !OtherWindowShown(this));
}

bool TFormGate::OtherWindowShown(const QWidget* except)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == except || !w->isVisible() || w->testAttribute(Qt::WA_DontShowOnScreen)) continue;
        switch (w->windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Drawer:
        case Qt::Tool:
            return true;
        default:
            break;
        }
    }
    return false;
}

void TFormGate::FollowOtherWindows()
{
    const bool seen = m_wanted && !OtherWindowShown(this);
    if (seen == isVisible()) return;
    QWidget::setVisible(seen);
    if (seen) raise();
}

bool TFormGate::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden before the other window reaches the screen: its show event comes first.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched != this &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        FollowOtherWindows();
    return false;
}

void TFormGate::paintEvent(QPaintEvent*)
{
    // Our own picture: the sky-blue ground with a lighter band behind the title, and a deep
    // blue band under the two texts, on which their silver and white read clearly.
    QPainter p(this);
    p.fillRect(rect(), kGateSkyBlue);
    QLinearGradient band(0, 20, 0, 110);
    band.setColorAt(0, kGateSkyBlue.lighter(112));
    band.setColorAt(1, kGateSkyBlue);
    p.fillRect(QRect(0, 20, width(), 90), band);
    QFont title = font();
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(kGateDeepBlue);
    p.drawText(QRect(0, 30, width(), 60), Qt::AlignCenter, QStringLiteral("Ведарій"));
    const int textTop = qMin(ui->Label1->geometry().top(), ui->LabelStatus->geometry().top()) - 6;
    p.fillRect(QRect(0, textTop, width(), height() - textTop), kGateDeepBlue);
    p.setPen(kGateSkyBlue.darker(150));
    p.drawRect(rect().adjusted(0, 0, -1, -1)); // border width 1
}

void TFormGate::closeEvent(QCloseEvent* event)
{
    // Forgotten at once, so that later status texts go to the main window's status bar.
    if (g_formGate == this) g_formGate = nullptr;
    m_wanted = false;   // not to come back while it waits to be freed
    event->accept();
}
