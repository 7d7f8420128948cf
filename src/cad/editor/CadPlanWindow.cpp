#include "cad/editor/CadPlanWindow.h"

#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingRenderer.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionGraphicsItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace cad {

namespace {

const QString kOutputLater = QStringLiteral("Друк і експорт плану, профілі шарів і зони з'являться разом із виводом плану");

// The drawing in scene coordinates: x as drawn, y turned downwards.
class DrawingItem : public QGraphicsItem {
public:
    DrawingItem(const DxfDrawing& d, const TDrawingBox& box) : m_d(d)
    {
        m_rect = QRectF(QPointF(box.Left, -box.Top), QPointF(box.Right, -box.Bottom)).normalized();
    }
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->save();
        const QTransform toDevice = QTransform(1, 0, 0, -1, 0, 0) * painter->worldTransform();
        painter->resetTransform();
        PaintDrawing(*painter, m_d, toDevice, 100.0 / ScreenScale());
        painter->restore();
    }

private:
    const DxfDrawing& m_d;
    QRectF m_rect;
};

} // namespace

struct TCadDrawForm::Private {
    QGraphicsView* view = nullptr;
    QGraphicsScene scene;
    QRubberBand* band = nullptr;
    QPoint bandOrigin;
    bool selecting = false;
    QPoint panFrom;
    bool panning = false;
};

TCadDrawForm::TCadDrawForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("CadDrawForm"));
    setWindowTitle(QStringLiteral("Стенди"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* body = new QHBoxLayout;
    d->view = new QGraphicsView(&d->scene);
    d->view->setObjectName(QStringLiteral("Navigator"));
    d->view->setRenderHint(QPainter::Antialiasing, false);
    d->view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    d->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->viewport()->installEventFilter(this);
    d->view->viewport()->setMouseTracking(true);
    body->addWidget(d->view, 1);

    auto* tools = new QWidget;
    tools->setObjectName(QStringLiteral("ToolPanel"));
    tools->setFixedWidth(110);
    auto* tl = new QVBoxLayout(tools);
    const auto act = [this](const char* name, const QString& caption, const QString& hint, const QKeySequence& key) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        if (!key.isEmpty()) a->setShortcut(key);
        addAction(a);
        return a;
    };
    ConfigProfileAction = act("ConfigProfileAction", QStringLiteral("Профіль"), kOutputLater, {});
    ZoneAction = act("ZoneAction", QStringLiteral("Зона"), kOutputLater, {});
    PrintStandAction = act("PrintStandAction", QStringLiteral("Друк"), kOutputLater, QKeySequence(QStringLiteral("Ctrl+P")));
    ExportStandAction = act("ExportStandAction", QStringLiteral("Експорт"), kOutputLater,
                            QKeySequence(QStringLiteral("Ctrl+E")));
    SaveAction = act("SaveAction", QStringLiteral("Записати"), QStringLiteral("Записати зміни"),
                     QKeySequence(QStringLiteral("Ctrl+S")));
    CancelAction = act("CancelAction", QStringLiteral("Відмінити"), QStringLiteral("Закрити вікно без змін"),
                       QKeySequence(QStringLiteral("Ctrl+W")));
    auto* control = new QLabel(QStringLiteral("Управління"));
    tl->addWidget(control);
    for (QAction* a : {ConfigProfileAction, ZoneAction, PrintStandAction, ExportStandAction}) {
        a->setEnabled(false);
        auto* b = new QToolButton;
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tl->addWidget(b);
    }
    tl->addStretch(1);
    for (QAction* a : {SaveAction, CancelAction}) {
        auto* b = new QPushButton(a->text());
        b->setObjectName(a->objectName() + QStringLiteral("Btn"));
        b->setFixedHeight(40);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        tl->addWidget(b);
    }
    body->addWidget(tools);
    root->addLayout(body, 1);
    auto* status = new QStatusBar;
    status->setObjectName(QStringLiteral("StatusBar1"));
    auto* coords = new QLabel;
    coords->setObjectName(QStringLiteral("CoordsPanel"));
    coords->setFixedWidth(200);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("MessagePanel"));
    status->addWidget(coords);
    status->addWidget(m_status, 1);
    root->addWidget(status);
    connect(SaveAction, &QAction::triggered, this, [this] { Save(); });
    connect(CancelAction, &QAction::triggered, this, [this] { done(Rejected); });
    d->band = new QRubberBand(QRubberBand::Rectangle, d->view->viewport());
    resize(1000, 700);
}

TCadDrawForm::~TCadDrawForm()
{
    d->scene.clear();
}

QGraphicsView* TCadDrawForm::Navigator() const { return d->view; }

QString TCadDrawForm::ModeCaption(int mode)
{
    static const char* const captions[] = {"Експорт", "Огляд плану", "Редактор елементів",
                                           "Встановіть конфігурацію шарів схеми", "Виберіть стенд", "Виберіть острів",
                                           "Вкажіть точку вставки", "Редагування контуру стенду",
                                           "Редагування контуру острова", "Вибір прямокутної зони",
                                           "Вибір зони обмеження", "Попередній огляд"};
    return mode >= 0 && mode < 12 ? QString::fromUtf8(captions[mode]) : QString();
}

void TCadDrawForm::PreparePlanWindow(int mode, int gridMinor, double gridStep, const QString& fileName,
                                     TResultItem* result)
{
    m_mode = mode;
    if (gridMinor > 0) m_gridMinor = gridMinor;
    if (gridStep > 0) m_gridStep = gridStep;
    m_fileName = fileName;
    m_result = result;
    setWindowTitle(ModeCaption(mode));
    // Painting waits while the plan is prepared.
    d->view->setUpdatesEnabled(false);
    d->scene.clear();
    m_drawing.reset();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw VedError(QStringLiteral("Файл відсутній!"));
    try {
        m_drawing = LoadDrawing(fileName, file.readAll());
    } catch (const DxfError& e) {
        d->view->setUpdatesEnabled(true);
        throw VedError(e.text);
    }
    const bool desktop = mode == 4 || mode == 5 || mode == 6 || mode == 9 || mode == 10;
    d->view->setBackgroundBrush(desktop ? palette().color(QPalette::Window) : QColor(Qt::black));
    TDrawingBox box = DrawingExtents(*m_drawing);
    if (box.IsEmpty()) box = TDrawingBox{0, 1000, 0, 1000, 0, 0};
    auto* item = new DrawingItem(*m_drawing, box);
    d->scene.addItem(item);
    const QRectF r = item->boundingRect();
    // Room around the plan to pan into.
    d->scene.setSceneRect(r.adjusted(-r.width() * 10, -r.height() * 10, r.width() * 10, r.height() * 10));
    d->view->setUpdatesEnabled(true);
    FitAndMark();
    UpdateActions();
}

void TCadDrawForm::FitAndMark()
{
    FitToWindow();
    if (m_mode == 10 && m_result && !m_result->Text.isEmpty()) {
        const TDrawingBox zone = BoxFromVertexText(m_result->Text);
        if (!zone.IsEmpty()) {
            const QPoint a = d->view->mapFromScene(QPointF(zone.Left, -zone.Top));
            const QPoint b = d->view->mapFromScene(QPointF(zone.Right, -zone.Bottom));
            SetSelectedRect(QRect(a, b).normalized());
        }
    }
}

void TCadDrawForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The view has its size only now.
    if (!event->spontaneous()) FitAndMark();
}

void TCadDrawForm::FitToWindow()
{
    if (d->scene.items().isEmpty()) return;
    d->view->fitInView(d->scene.items().first()->boundingRect(), Qt::KeepAspectRatio);
}

void TCadDrawForm::SetSelectedRect(const QRect& rect)
{
    m_selected = rect.normalized();
    if (m_selected.isEmpty()) {
        d->band->hide();
    } else {
        d->band->setGeometry(m_selected);
        d->band->show();
    }
    UpdateActions();
}

void TCadDrawForm::UpdateActions()
{
    switch (m_mode) {
    case 1:
    case 3: SaveAction->setEnabled(true); break;
    case 10: SaveAction->setEnabled(!m_selected.isEmpty()); break;
    default: SaveAction->setEnabled(false); break;
    }
}

void TCadDrawForm::Save()
{
    if (!SaveAction->isEnabled()) return;
    if (m_mode == 10 && m_result) {
        const QPointF c1 = d->view->mapToScene(m_selected.topLeft());
        const QPointF c2 = d->view->mapToScene(m_selected.bottomRight() + QPoint(1, 1));
        TDrawingBox box;
        box.Left = c1.x();
        box.Top = -c1.y();
        box.Right = c2.x();
        box.Bottom = -c2.y();
        BoxToVertexText(box, m_result->Text);
    }
    if (m_mode == 3 && m_result && m_result->Layers && m_drawing) {
        // The layers as the window shows them: the drawing's own, with the stored states of
        // the layers of the same name.
        std::vector<TLayerState> shown;
        for (int i : m_drawing->TableEntries("LAYER")) {
            const QString name = m_drawing->Text(m_drawing->records[size_t(i)], 2);
            TLayerState s;
            bool found = false;
            for (const TLayerState& stored : *m_result->Layers)
                if (stored.Name.compare(name, Qt::CaseInsensitive) == 0) {
                    s = stored;
                    s.Name = name;
                    found = true;
                    break;
                }
            if (!found)
                for (const TLayerState& own : DrawingLayerStates(m_fileName))
                    if (own.Name == name) s = own;
            shown.push_back(s);
        }
        *m_result->Layers = std::move(shown);
    }
    done(Accepted);
}

void TCadDrawForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        CancelAction->trigger();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TCadDrawForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != d->view->viewport()) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(event);
        const double factor = w->angleDelta().y() > 0 ? 1.25 : 0.8;
        d->view->scale(factor, factor);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::MiddleButton || (m->button() == Qt::LeftButton && m_mode != 10)) {
            d->panning = true;
            d->panFrom = m->position().toPoint();
            return true;
        }
        if (m->button() == Qt::LeftButton && m_mode == 10) {
            d->selecting = true;
            d->bandOrigin = m->position().toPoint();
            SetSelectedRect(QRect());
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        const QPointF p = d->view->mapToScene(m->position().toPoint());
        if (auto* coords = findChild<QLabel*>(QStringLiteral("CoordsPanel")))
            coords->setText(QString::number(p.x(), 'f', 2).replace(u'.', u',') + QStringLiteral("; ") +
                            QString::number(-p.y(), 'f', 2).replace(u'.', u','));
        if (d->selecting) {
            d->band->setGeometry(QRect(d->bandOrigin, m->position().toPoint()).normalized());
            d->band->show();
            return true;
        }
        if (d->panning) {
            const QPoint delta = m->position().toPoint() - d->panFrom;
            d->panFrom = m->position().toPoint();
            d->view->horizontalScrollBar()->setValue(d->view->horizontalScrollBar()->value() - delta.x());
            d->view->verticalScrollBar()->setValue(d->view->verticalScrollBar()->value() - delta.y());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (d->selecting) {
            d->selecting = false;
            SetSelectedRect(QRect(d->bandOrigin, m->position().toPoint()).normalized());
            return true;
        }
        d->panning = false;
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
            FitToWindow();
            return true;
        }
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

bool ShowCadZonePreview(const QString& drawingFile, QString& zoneText)
{
    TCadDrawForm form(QApplication::activeWindow());
    TResultItem result;
    result.Text = zoneText;
    form.PreparePlanWindow(10, 0, 0, drawingFile, &result);
    if (core::execModal(form) != QDialog::Accepted) return false;
    zoneText = result.Text;
    return true;
}

bool ShowCadConfigPreview(const QString& drawingFile, std::vector<TLayerState>& layers)
{
    TCadDrawForm form(QApplication::activeWindow());
    TResultItem result;
    std::vector<TLayerState> shown = layers;
    result.Layers = &shown;
    form.PreparePlanWindow(3, 0, 0, drawingFile, &result);
    if (core::execModal(form) != QDialog::Accepted) return false;
    layers = std::move(shown);
    return true;
}

void ShowCadPlanView(const QString& drawingFile, int gridMinor, double gridStep, const QString& title)
{
    TCadDrawForm form(QApplication::activeWindow());
    TResultItem result;
    form.PreparePlanWindow(1, gridMinor, gridStep, drawingFile, &result);
    if (!title.isEmpty()) form.setWindowTitle(form.windowTitle() + QStringLiteral(" - ") + title);
    core::execModal(form);
}

} // namespace cad
