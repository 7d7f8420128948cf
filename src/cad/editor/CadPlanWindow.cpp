#include "cad/editor/CadPlanWindow.h"

#include "cad/editor/CadDrawExportForm.h"
#include "cad/editor/CadLayerForms.h"
#include "cad/editor/ScreenHelpers.h"
#include "cad/editor/CadPlanOutput.h"
#include "cad/editor/DrawingExport.h"

#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingRenderer.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QGraphicsRectItem>
#include <QPixmap>
#include <QFile>
#include <QGraphicsItem>
#include <QPainterPath>
#include <QPicture>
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


// The drawing in scene coordinates: x as drawn, y turned downwards. What the painter makes
// of the drawing at one scale is recorded once and played back while the plan is only
// panned; a new scale records it again.
class DrawingItem : public QGraphicsItem {
public:
    DrawingItem(const DxfDrawing& d, const TDrawingBox& box) : m_d(d)
    {
        m_rect = QRectF(QPointF(box.Left, -box.Top), QPointF(box.Right, -box.Bottom)).normalized();
    }
    QRectF boundingRect() const override { return m_rect; }
    // The drawing changed (its layers): recorded again at the next paint.
    void invalidate()
    {
        m_recorded = false;
        update();
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QTransform world = painter->worldTransform();
        const QTransform linear(world.m11(), world.m12(), world.m21(), world.m22(), 0, 0);
        if (!m_recorded || linear != m_scale) {
            m_picture = QPicture();
            QPainter recorder(&m_picture);
            PaintDrawing(recorder, m_d, QTransform(1, 0, 0, -1, 0, 0) * linear, 100.0 / ScreenScale());
            recorder.end();
            m_scale = linear;
            m_recorded = true;
        }
        painter->save();
        painter->setWorldTransform(QTransform::fromTranslate(world.dx(), world.dy()));
        painter->drawPicture(0, 0, m_picture);
        painter->restore();
    }

private:
    const DxfDrawing& m_d;
    QRectF m_rect;
    QPicture m_picture;
    QTransform m_scale;
    bool m_recorded = false;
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
    QGraphicsPathItem* contour = nullptr;
    QLabel* moveCaption = nullptr;
    // Output.
    TCadDrawSettings output;
    std::vector<TZoneItem> zones{{-3, QStringLiteral("*Екран"), QString()}, {-4, QStringLiteral("*Вибрати"), QString()}};
    std::vector<TLayerConfigProfile> profiles{{QStringLiteral("*Без змін"), -2, {}}};
    QWidget* tools = nullptr;
    DrawingItem* drawingItem = nullptr;
    std::vector<TLayerState> initialLayers;
    int profileId = -2;
    bool layersEdited = false;
    QMenu* profileMenu = nullptr;
    QMenu* zoneMenu = nullptr;
    QToolButton* profileButton = nullptr;
    QToolButton* zoneButton = nullptr;
    QGraphicsRectItem* zoneMark = nullptr;
    int zoneId = 0;
    QWidget* previewBar = nullptr;
    QLabel* previewPicture = nullptr;
    bool inPreview = false;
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
    ConfigProfileAction = act("ConfigProfileAction", QStringLiteral("Профіль"),
                              QStringLiteral("Профіль (конфігурація) шарів плану"), {});
    ZoneAction = act("ZoneAction", QStringLiteral("Зона"), QStringLiteral("Показати зону плану"), {});
    EditConfigProfileAction = act("EditConfigProfileAction", QStringLiteral("Змінити"),
                                  QStringLiteral("Змінити шари плану"), {});
    DefaultConfigProfileAction = act("DefaultConfigProfileAction", QStringLiteral("*Відключити"),
                                     QStringLiteral("Повернути шари плану"), {});
    PrintStandAction = act("PrintStandAction", QStringLiteral("Друк"), QStringLiteral("Друк плану"),
                           QKeySequence(QStringLiteral("Ctrl+P")));
    ExportStandAction = act("ExportStandAction", QStringLiteral("Експорт"), QStringLiteral("Експорт плану у файл"),
                            QKeySequence(QStringLiteral("Ctrl+E")));
    SaveAction = act("SaveAction", QStringLiteral("Записати"), QStringLiteral("Записати зміни"),
                     QKeySequence(QStringLiteral("Ctrl+S")));
    CancelAction = act("CancelAction", QStringLiteral("Відмінити"), QStringLiteral("Закрити вікно без змін"),
                       QKeySequence(QStringLiteral("Ctrl+W")));
    NewStandAction = act("NewStandAction", QStringLiteral("Новий"), QStringLiteral("Стерти контур і почати спочатку"),
                         QKeySequence(QStringLiteral("Ctrl+N")));
    UndoStandAction = act("UndoStandAction", QStringLiteral("Відмінити"),
                          QStringLiteral("Відмінити останню точку контуру"), QKeySequence(QStringLiteral("Ctrl+Z")));
    FinishStandAction = act("FinishStandAction", QStringLiteral("Завершити"), QStringLiteral("Закрити контур"),
                            QKeySequence(QStringLiteral("Ctrl+C")));
    const QString moveHint = QStringLiteral("Змістити точку на 1/10 сітки у вказаному напрямку");
    // Ctrl with the keypad arrows, whatever the NumLock state.
    MoveLeftStandAction = act("MoveLeftStandAction", QStringLiteral("Ліворуч"), moveHint, {});
    MoveRightStandAction = act("MoveRightStandAction", QStringLiteral("Праворуч"), moveHint, {});
    MoveUpStandAction = act("MoveUpStandAction", QStringLiteral("Наверх"), moveHint, {});
    MoveDownStandAction = act("MoveDownStandAction", QStringLiteral("Донизу"), moveHint, {});
    const auto keys = [](Qt::Key digit, Qt::Key arrow) {
        return QList<QKeySequence>{QKeySequence(int(Qt::CTRL | Qt::KeypadModifier) | digit),
                                   QKeySequence(int(Qt::CTRL | Qt::KeypadModifier) | arrow)};
    };
    MoveLeftStandAction->setShortcuts(keys(Qt::Key_4, Qt::Key_Left));
    MoveRightStandAction->setShortcuts(keys(Qt::Key_6, Qt::Key_Right));
    MoveUpStandAction->setShortcuts(keys(Qt::Key_8, Qt::Key_Up));
    MoveDownStandAction->setShortcuts(keys(Qt::Key_2, Qt::Key_Down));
    const auto toolRow = [&](const QString& caption, QList<QAction*> actions, QLabel** label = nullptr) {
        auto* l = new QLabel(caption);
        if (label) *label = l;
        tl->addWidget(l);
        for (QAction* a : actions) {
            auto* b = new QToolButton;
            b->setDefaultAction(a);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tl->addWidget(b);
        }
    };
    toolRow(QStringLiteral("Контур"), {NewStandAction, UndoStandAction, FinishStandAction});
    toolRow(QStringLiteral("Переміщення"),
            {MoveRightStandAction, MoveDownStandAction, MoveLeftStandAction, MoveUpStandAction}, &d->moveCaption);
    d->moveCaption->setObjectName(QStringLiteral("MovePanelST"));
    connect(NewStandAction, &QAction::triggered, this, [this] { NewContour(); });
    connect(UndoStandAction, &QAction::triggered, this, [this] { UndoPoint(); });
    connect(FinishStandAction, &QAction::triggered, this, [this] { FinishContour(); });
    connect(MoveLeftStandAction, &QAction::triggered, this, [this] { MoveContour(-m_gridStep / 10, 0); });
    connect(MoveRightStandAction, &QAction::triggered, this, [this] { MoveContour(m_gridStep / 10, 0); });
    connect(MoveUpStandAction, &QAction::triggered, this, [this] { MoveContour(0, m_gridStep / 10); });
    connect(MoveDownStandAction, &QAction::triggered, this, [this] { MoveContour(0, -m_gridStep / 10); });
    auto* control = new QLabel(QStringLiteral("Управління"));
    tl->addWidget(control);
    for (QAction* a : {ConfigProfileAction, ZoneAction, PrintStandAction, ExportStandAction}) {
        auto* b = new QToolButton;
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tl->addWidget(b);
        if (a == ConfigProfileAction) d->profileButton = b;
        if (a == ZoneAction) d->zoneButton = b;
    }
    // The profile and zone buttons: pressed while a profile or zone is shown, their menus
    // beside.
    for (QAction* a : {ConfigProfileAction, ZoneAction}) a->setCheckable(true);
    d->profileMenu = new QMenu(this);
    d->profileMenu->setObjectName(QStringLiteral("ConfigPopupMenu"));
    d->zoneMenu = new QMenu(this);
    d->zoneMenu->setObjectName(QStringLiteral("ZonePopupMenu"));
    d->profileButton->setMenu(d->profileMenu);
    d->profileButton->setPopupMode(QToolButton::MenuButtonPopup);
    d->zoneButton->setMenu(d->zoneMenu);
    d->zoneButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(d->profileMenu, &QMenu::aboutToShow, this, [this] { FillProfileMenu(); });
    connect(d->zoneMenu, &QMenu::aboutToShow, this, [this] { FillZoneMenu(); });
    connect(ConfigProfileAction, &QAction::triggered, this, [this] {
        if (d->profileId == -2) EditConfigProfileAction->trigger();
        else DefaultConfigProfileAction->trigger();
        ShowProfile();
    });
    connect(DefaultConfigProfileAction, &QAction::triggered, this,
            [this] { ApplyLayerProfile(-2, &d->initialLayers); });
    connect(EditConfigProfileAction, &QAction::triggered, this, [this] {
        if (!m_drawing) return;
        if (ShowLayerDialog(m_drawing.get(), [this] { RepaintDrawing(); }, this)) {
            d->profileId = -3;
            d->layersEdited = true;
        }
        ShowProfile();
    });
    connect(ZoneAction, &QAction::triggered, this, [this] {
        // A shown zone is cleared; with none the menu chooses one.
        if (d->zoneId != 0) ShowZone(0);
        else ZoneAction->setChecked(false);
    });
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
    d->tools = tools;
    root->addLayout(body, 1);
    connect(PrintStandAction, &QAction::triggered, this, [this] { ExportOrPrint(true); });
    connect(ExportStandAction, &QAction::triggered, this, [this] { ExportOrPrint(false); });
    // The preview of a page: its picture under a bar that a click (or Esc) leaves.
    d->previewBar = new QWidget(this);
    d->previewBar->setObjectName(QStringLiteral("PreviewPanel"));
    auto* previewLayout = new QVBoxLayout(d->previewBar);
    auto* previewCaption = new QPushButton(QStringLiteral("Попередній огляд: клацніть тут або натисніть Esc, щоб вийти"),
                                           d->previewBar);
    previewCaption->setObjectName(QStringLiteral("PreviewPanelBtn"));
    connect(previewCaption, &QPushButton::clicked, this, [this] { d->previewBar->hide(); });
    d->previewPicture = new QLabel(d->previewBar);
    d->previewPicture->setObjectName(QStringLiteral("PreviewPicture"));
    d->previewPicture->setAlignment(Qt::AlignCenter);
    previewLayout->addWidget(previewCaption);
    previewLayout->addWidget(d->previewPicture, 1);
    d->previewBar->hide();
    body->addWidget(d->previewBar, 1);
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
    d->contour = nullptr;
    m_contour.clear();
    m_corners.clear();
    m_closed = false;
    m_area = 0;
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
    // Mode 3 shows the configuration's stored states of the drawing's layers.
    if (mode == 3 && result && result->Layers) ApplyLayerStates(*m_drawing, result->Layers);
    d->initialLayers = TakeLayerStates(*m_drawing);
    d->profileId = -2;
    d->layersEdited = false;
    d->zoneId = 0;
    d->zoneMark = nullptr;
    auto* item = new DrawingItem(*m_drawing, box);
    d->drawingItem = item;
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
    case 7:
    case 8: SaveAction->setEnabled(m_closed); break;
    case 9: SaveAction->setEnabled(m_corners.size() >= 2); break;
    case 10: SaveAction->setEnabled(!m_selected.isEmpty()); break;
    default: SaveAction->setEnabled(false); break;
    }
    const bool contourMode = m_mode == 7 || m_mode == 8;
    for (QAction* a : {PrintStandAction, ExportStandAction}) a->setEnabled(m_drawing && (m_mode == 0 || m_mode == 1));
    ConfigProfileAction->setEnabled(m_drawing && !d->profiles.empty());
    for (QAction* a : {EditConfigProfileAction, DefaultConfigProfileAction}) a->setEnabled(bool(m_drawing));
    ZoneAction->setEnabled(m_drawing && !d->zones.empty());
    NewStandAction->setEnabled(contourMode);
    UndoStandAction->setEnabled(contourMode && !m_contour.isEmpty());
    FinishStandAction->setEnabled(contourMode && m_contour.size() >= 3 && !m_closed);
    for (QAction* a : {MoveLeftStandAction, MoveRightStandAction, MoveUpStandAction, MoveDownStandAction})
        a->setEnabled(contourMode && !m_contour.isEmpty());
    const QString caption = !contourMode || m_contour.isEmpty() ? QStringLiteral("Переміщення")
                            : !m_closed                     ? QStringLiteral("Перемістити точку")
                            : m_mode == 7                   ? QStringLiteral("Перемістити стенд")
                                                            : QStringLiteral("Перемістити острів");
    if (d->moveCaption->text() != caption) d->moveCaption->setText(caption);
}

void TCadDrawForm::SetStatus(const QString& text) { m_status->setText(text); }
QString TCadDrawForm::StatusText() const { return m_status->text(); }

double TCadDrawForm::SnapToGrid(double value, double gridStep, int gridMinor)
{
    // In thousandths of a unit, as the plans are drawn; nearest multiple on both sides of
    // the origin (a remainder of half a step rounds up).
    const double step = std::trunc(gridStep / (gridMinor + 1) * 1000);
    if (step == 0) return value;
    return std::floor(value * 1000 / step + 0.5) * step / 1000;
}

namespace {

bool samePoint(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::abs(a[0] - b[0]) <= 1e-9 && std::abs(a[1] - b[1]) <= 1e-9;
}

// P on the line through a and b (cross product within the segment's tolerance).
bool onLine(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& p)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double cross = dx * (p[1] - a[1]) - dy * (p[0] - a[0]);
    return std::abs(cross) <= std::max(1e-9, std::hypot(dx, dy) * 1e-9);
}

// Whether segments a-b and c-d meet; touching at an end counts, parallel ones never meet.
bool segmentsMeet(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c,
                  const std::array<double, 3>& e)
{
    const double rx = b[0] - a[0], ry = b[1] - a[1], sx = e[0] - c[0], sy = e[1] - c[1];
    const double det = rx * sy - ry * sx;
    if (std::abs(det) <= 1e-9) return false;
    const double qx = c[0] - a[0], qy = c[1] - a[1];
    const double t = (qx * sy - qy * sx) / det, u = (qx * ry - qy * rx) / det;
    return t >= -1e-9 && t <= 1.000000001 && u >= -1e-9 && u <= 1.000000001;
}

double polygonArea(const QList<std::array<double, 3>>& pts)
{
    double sum = 0;
    for (int i = 0; i + 1 < pts.size(); ++i) sum += pts[i][0] * pts[i + 1][1] - pts[i + 1][0] * pts[i][1];
    return std::abs(sum) / 2;
}

} // namespace

bool TCadDrawForm::PointAccepted(const std::array<double, 3>& p) const
{
    const int n = m_contour.size();
    if (n == 0) return true;
    if (n == 1) return !samePoint(p, m_contour[0]);
    if (n == 2) return !onLine(m_contour[0], m_contour[1], p);
    bool met = false;
    for (int i = n - 2; i >= 1; --i) {
        if (!segmentsMeet(m_contour[n - 1], p, m_contour[i - 1], m_contour[i])) continue;
        met = true;
        // The first segment decides: only the closing point may meet it.
        if (i == 1) return samePoint(p, m_contour[0]);
    }
    if (met) return false;
    return !onLine(m_contour[n - 2], m_contour[n - 1], p);
}

void TCadDrawForm::RebuildContour()
{
    if (d->contour) {
        d->scene.removeItem(d->contour);
        delete d->contour;
        d->contour = nullptr;
    }
    m_closed = false;
    if (m_contour.size() >= 2) {
        QPainterPath path(QPointF(m_contour[0][0], -m_contour[0][1]));
        for (int i = 1; i < m_contour.size(); ++i) path.lineTo(m_contour[i][0], -m_contour[i][1]);
        d->contour = d->scene.addPath(path, QPen(QColor(Qt::red), 0));
        d->contour->setZValue(10);
        if (samePoint(m_contour.last(), m_contour.first())) {
            m_closed = true;
            m_area = polygonArea(m_contour) / (m_gridStep * m_gridStep);
            SetStatus(QStringLiteral("Замкнений контур. Площа: ") +
                      QString::number(m_area, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')));
        } else {
            m_area = 0;
            SetStatus(QStringLiteral("Незамкнений контур (") + QString::number(m_contour.size()) +
                      QStringLiteral("). Виберіть наступну точку"));
        }
    }
    UpdateActions();
}

void TCadDrawForm::ClickAt(const QPointF& point)
{
    if (m_mode == 9) {
        m_corners << point;
        UpdateActions();
        if (m_corners.size() >= 2) Save();
        return;
    }
    if (m_mode != 7 && m_mode != 8) return;
    if (m_closed) return;
    std::array<double, 3> p{point.x(), point.y(), 0};
    if (m_mode == 7) {
        p[0] = SnapToGrid(p[0], m_gridStep, m_gridMinor);
        p[1] = SnapToGrid(p[1], m_gridStep, m_gridMinor);
    }
    if (!PointAccepted(p)) {
        SetStatus(QStringLiteral("Перетин контуру!"));
        return;
    }
    m_contour << p;
    SetStatus(QStringLiteral("Кількість точок: ") + QString::number(m_contour.size()) +
              QStringLiteral(". Вкажіть наступну точку."));
    RebuildContour();
}

void TCadDrawForm::NewContour()
{
    m_contour.clear();
    RebuildContour();
    SetStatus(QStringLiteral("Новий контур. Вкажіть точку"));
}

void TCadDrawForm::UndoPoint()
{
    if (m_contour.size() < 2) {
        NewContour();
        return;
    }
    m_contour.removeLast();
    RebuildContour();
}

void TCadDrawForm::FinishContour()
{
    if (m_contour.size() < 2 || m_closed) return;
    if (!PointAccepted(m_contour.first())) {
        SetStatus(QStringLiteral("Перетин контуру!"));
        return;
    }
    m_contour << m_contour.first();
    RebuildContour();
}

void TCadDrawForm::MoveContour(double dx, double dy)
{
    if (m_contour.isEmpty()) return;
    if (m_closed) {
        for (auto& p : m_contour) {
            p[0] += dx;
            p[1] += dy;
        }
    } else {
        m_contour.last()[0] += dx;
        m_contour.last()[1] += dy;
    }
    RebuildContour();
}

void TCadDrawForm::Save()
{
    if (!SaveAction->isEnabled()) return;
    if ((m_mode == 7 || m_mode == 8) && m_result) {
        TPointList points = m_contour;
        m_result->Area = m_area;
        m_result->Point = {0, 0, 0};
        if (m_mode == 8) {
            const TPoint3 corner = PointsMinCorner(points);
            MovePointsBack(points, corner);
            m_result->Point = {corner[0], corner[1], 0};
        }
        FormatVertexText(points, m_result->Text);
    }
    if (m_mode == 9 && m_result && m_corners.size() >= 2) {
        const QPointF c1 = m_corners[0], c2 = m_corners[1];
        FormatVertexText({{c1.x(), c2.y(), 0}, {c1.x(), c1.y(), 0}, {c2.x(), c1.y(), 0}, {c2.x(), c2.y(), 0},
                          {c1.x(), c2.y(), 0}},
                         m_result->Text);
    }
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
    if (m_mode == 3 && m_result && m_result->Layers && m_drawing && d->layersEdited) {
        // Changed in "Шари": the layers as the drawing has them now.
        *m_result->Layers = TakeLayerStates(*m_drawing);
    } else if (m_mode == 3 && m_result && m_result->Layers && m_drawing) {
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
    if (event->key() == Qt::Key_Escape && d->inPreview) {
        d->previewBar->hide();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // A contour with points is not thrown away unasked.
        if ((m_mode == 7 || m_mode == 8) && !m_contour.isEmpty() &&
            core::messageDlg(QStringLiteral("Закрити вікно та відмінити зміни?"), core::MsgKind::Confirmation,
                             core::mbYesNo) != core::mrYes)
            return;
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
        if (m->button() == Qt::LeftButton && (m_mode == 7 || m_mode == 8 || m_mode == 9)) {
            const QPointF p = d->view->mapToScene(m->position().toPoint());
            ClickAt(QPointF(p.x(), -p.y()));
            return true;
        }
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

// --- output ---

void TCadDrawForm::SetOutputLists(std::vector<TZoneItem> zones, std::vector<TLayerConfigProfile> profiles)
{
    d->zones = std::move(zones);
    d->profiles = std::move(profiles);
    UpdateActions();
}

TCadDrawSettings& TCadDrawForm::OutputSettings() { return d->output; }
int TCadDrawForm::ProfileId() const { return d->profileId; }

void TCadDrawForm::RepaintDrawing()
{
    if (d->drawingItem) d->drawingItem->invalidate();
    d->view->viewport()->update();
}

bool TCadDrawForm::ApplyLayerProfile(int id, const std::vector<TLayerState>* layers)
{
    if (!layers || !m_drawing) return false;
    ApplyLayerStates(*m_drawing, layers);
    d->profileId = id;
    ShowProfile();
    RepaintDrawing();
    return true;
}

void TCadDrawForm::ShowProfile()
{
    if (d->profileId == -2) {
        ConfigProfileAction->setChecked(false);
        ConfigProfileAction->setText(ConfigProfileAction->toolTip());
        return;
    }
    QString caption;
    ProfileCaption(d->profiles, d->profileId, caption);
    ConfigProfileAction->setChecked(true);
    ConfigProfileAction->setText(ShortCaption(caption));
}

void TCadDrawForm::FillProfileMenu()
{
    d->profileMenu->clear();
    d->profileMenu->addAction(EditConfigProfileAction);
    d->profileMenu->addAction(DefaultConfigProfileAction);
    d->profileMenu->addSeparator();
    bool checked = false;
    for (size_t i = 0; i < d->profiles.size(); ++i) {
        const TLayerConfigProfile& p = d->profiles[i];
        if (p.Id == -1) continue;
        QAction* a = d->profileMenu->addAction(p.Name);
        a->setObjectName(QStringLiteral("MIC%1").arg(i));
        a->setCheckable(true);
        a->setChecked(!checked && p.Id == d->profileId);
        checked = checked || a->isChecked();
        const int id = p.Id;
        connect(a, &QAction::triggered, this, [this, id] {
            ApplyLayerProfile(id, ProfileLayers(d->profiles, id));
        });
    }
}

void TCadDrawForm::FillZoneMenu()
{
    d->zoneMenu->clear();
    for (size_t i = 0; i < d->zones.size(); ++i) {
        const TZoneItem& z = d->zones[i];
        if (z.Id == -1 || z.Id == -5) continue;
        QAction* a = d->zoneMenu->addAction(z.Name);
        a->setObjectName(QStringLiteral("MIZ%1").arg(i));
        a->setCheckable(true);
        a->setChecked(z.Id == d->zoneId);
        const int id = z.Id;
        connect(a, &QAction::triggered, this, [this, id] { ShowZone(id); });
    }
}

void TCadDrawForm::ShowZone(int id)
{
    if (d->zoneMark) {
        d->scene.removeItem(d->zoneMark);
        delete d->zoneMark;
        d->zoneMark = nullptr;
    }
    d->zoneId = 0;
    if (id == 0 || !m_drawing) {
        ZoneAction->setChecked(false);
        ZoneAction->setText(ZoneAction->toolTip());
        SetStatus(QStringLiteral("Зона не вибрана"));
        return;
    }
    QRectF rect;
    QString caption;
    for (const TZoneItem& z : d->zones)
        if (z.Id == id) caption = z.Name;
    try {
        if (id == -3) {
            const QRectF scene = d->view->mapToScene(d->view->viewport()->rect()).boundingRect();
            rect = QRectF(scene.left(), -scene.bottom(), scene.width(), scene.height());
        } else if (id == -4) {
            TCadDrawForm picker(this);
            TResultItem picked;
            picker.PreparePlanWindow(9, m_gridMinor, m_gridStep, m_fileName, &picked);
            if (core::execModal(picker) != QDialog::Accepted) {
                ZoneAction->setChecked(false);
                return;
            }
            const TDrawingBox box = BoxFromVertexText(picked.Text);
            if (!box.IsEmpty()) rect = QRectF(box.Left, box.Bottom, box.Right - box.Left, box.Top - box.Bottom);
        } else {
            rect = ZoneRectOf(*m_drawing, d->zones, id);
        }
    } catch (const VedError& e) {
        SetStatus(e.text());
        return;
    }
    if (rect.isEmpty()) rect = ZoneRectOf(*m_drawing, {}, -2);
    d->zoneId = id;
    // Shaded with the checker pattern inside an inverting frame.
    d->zoneMark = d->scene.addRect(QRectF(rect.left(), -rect.bottom(), rect.width(), rect.height()),
                                   QPen(Qt::white), QBrush(CheckerPattern()));
    QPen pen(Qt::white, 3);
    pen.setCosmetic(true);
    d->zoneMark->setPen(pen);
    d->zoneMark->setOpacity(0.5);
    ZoneAction->setChecked(true);
    ZoneAction->setText(ShortCaption(caption));
    SetStatus(QStringLiteral("Зона: ") + caption);
}

bool TCadDrawForm::InPreview() const { return d->inPreview; }

QString TCadDrawForm::MakeUniqueFileName(const QString& fileName, int position)
{
    return cad::MakeUniqueFileName(fileName, position);
}

void TCadDrawForm::ExportOrPrint(bool print)
{
    if (!m_drawing) return;
    TExportItem& item = print ? d->output.Print : d->output.Export;
    QStringList pages;
    for (int i : m_drawing->Layouts()) pages << m_drawing->LayoutName(i);
    // Again after a preview, until the user runs the job or cancels.
    do {
        TCadDrawExportForm dialog(this);
        dialog.OpenExportDialog(d->zones, d->profiles, pages, false, &item, print);
        if (core::execModal(dialog) != QDialog::Accepted) return;
        RunExport(item);
    } while (item.Preview);
}

bool TCadDrawForm::RunExport(TExportItem& item)
{
    if (!m_drawing) return false;
    PlanOutputContext context;
    context.zones = &d->zones;
    context.profiles = &d->profiles;
    context.useNullWidth = d->output.IsUseNullWidth;
    context.screenZone = [this](int id) -> QRectF {
        if (id == -3) {
            // The part of the plan on screen.
            const QRectF scene = d->view->mapToScene(d->view->viewport()->rect()).boundingRect();
            return QRectF(scene.left(), -scene.bottom(), scene.width(), scene.height());
        }
        // "*Вибрати": a rectangle picked in a window of its own; cancelled, the job stops.
        TCadDrawForm picker(this);
        TResultItem picked;
        picker.PreparePlanWindow(9, m_gridMinor, m_gridStep, m_fileName, &picked);
        const bool wasVisible = isVisible();
        if (wasVisible) hide();
        const int answer = core::execModal(picker);
        if (wasVisible) show();
        if (answer != QDialog::Accepted) throw AbortError();
        const TDrawingBox box = BoxFromVertexText(picked.Text);
        return box.IsEmpty() ? QRectF() : QRectF(box.Left, box.Bottom, box.Right - box.Left, box.Top - box.Bottom);
    };
    try {
        if (item.Preview || ExportFormatIndex(item.FormatId) == epPreview) {
            if (!isVisible()) return true;
            const QImage page = RenderPlanPage(*m_drawing, item, context, d->view->size());
            d->previewPicture->setPixmap(QPixmap::fromImage(page));
            d->view->hide();
            d->tools->hide();
            d->previewBar->show();
            d->inPreview = true;
            // Until the bar is left by a click or Esc.
            while (d->previewBar->isVisible() && isVisible())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
            d->inPreview = false;
            d->previewBar->hide();
            d->view->show();
            d->tools->show();
            return true;
        }
        RunPlanOutput(*m_drawing, item, context);
        SetStatus(ExportFormatIndex(item.FormatId) == epPrint
                      ? QStringLiteral("План надруковано")
                      : QStringLiteral("План записано у файл ") + QDir::toNativeSeparators(item.FileName));
        return true;
    } catch (const AbortError&) {
        return false;
    } catch (const VedError& e) {
        SetStatus(e.text());
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        return false;
    }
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
    // The configuration under edit is the working profile.
    form.SetOutputLists({{-3, QStringLiteral("*Екран"), QString()}, {-4, QStringLiteral("*Вибрати"), QString()}},
                        {{QStringLiteral("*Поточний"), -10, shown}});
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
