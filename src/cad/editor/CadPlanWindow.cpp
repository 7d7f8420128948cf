/*
 * Runs the plan window: the user views a drawing, picks an item, point or zone, draws a contour,
 * sets layers, or exports and prints. The number in m_mode decides what a click means and what
 * Save returns. PreparePlanWindow comes before the window is run; it loads the drawing, adds the
 * caller's records, and FinishPreparation then builds the picture and enables the actions. Mouse
 * events pass through eventFilter to PointerAt and ClickAt, which change the contour, corners or
 * selection that Save writes to the caller's TResultItem. Drawing y grows upwards and scene y
 * downwards, so y changes sign between the two.
 */
#include "cad/editor/CadPlanWindow.h"

#include "cad/editor/CadDrawExportForm.h"
#include "cad/editor/CadLayerForms.h"
#include "cad/editor/ScreenHelpers.h"
#include "cad/editor/CadPlanOutput.h"
#include "cad/editor/DrawingExport.h"
#include "cad/editor/DrawingPicture.h"

#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/DrawingScene.h"
#include "cad/editor/DrawingViewItem.h"
#include "cad/editor/EditManager.h"
#include "cad/editor/EditToolsBar.h"
#include "cad/editor/PlanDrawing.h"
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
#include <QHeaderView>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QPainterPath>
#include <QPicture>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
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

// The button of a profile's or zone's list beside its button.
constexpr int kListButtonWidth = 18;
// Pixels between a plan fitted into the window and the window's border.
constexpr int kFitMargin = 12;

} // namespace

struct TCadDrawForm::Private {
    QGraphicsView* view = nullptr;
    QGraphicsScene scene;
    QRubberBand* band = nullptr;
    // Where the zone selection of mode 10 began, in viewport pixels.
    QPoint bandOrigin;
    bool selecting = false;
    QPoint panFrom;
    bool panning = false;
    QGraphicsPathItem* contour = nullptr;
    QLabel* moveCaption = nullptr;
    // The caller's records, kept while the window lives.
    std::vector<TStandItem>* items = nullptr;
    // These pointers are borrowed, may be null, and must stay valid until the window is done with
    // them.
    std::vector<TXRefItem>* xrefs = nullptr;
    std::vector<TStyleFont>* fonts = nullptr;
    std::vector<TElementItem>* elements = nullptr;
    // Position in items, or -1 when no item is current; CurrentItem checks it against the list
    // again on each call.
    int currentIndex = -1;
    // The format of the contour under edit.
    TCadFormat format = DefaultFormat(4);
    // The marks over the plan: hover frame, snap square, rubber line and rectangle.
    QGraphicsRectItem* hoverFrame = nullptr;
    QGraphicsRectItem* snapSquare = nullptr;
    QGraphicsLineItem* rubberLine = nullptr;
    QGraphicsRectItem* rubberRect = nullptr;
    QLabel* measure = nullptr;
    // Points object snapping reaches: vertices and end points of the plan's entities.
    QList<QPointF> snapPoints;
    // False until a contour point or a mode 6 pointer position has been stored in last; the rubber
    // line is not drawn before that.
    bool lastSet = false;
    // Drawing units. In modes 7 and 8 it is the contour's last point, where the rubber line
    // starts; in mode 6 it is the point Save returns.
    QPointF last;
    QWidget* infoPanel = nullptr;
    QTableWidget* info = nullptr;
    QProgressBar* progress = nullptr;
    // The scene owns this item, so scene.clear() deletes it and the pointer has to be set to null
    // with it.
    DrawingViewItem* planItem = nullptr;
    // The hatch of the closed contour: a drawing of its own over the plan.
    std::unique_ptr<DxfDrawing> hatchDrawing;
    // Built on hatchDrawing, so RemoveContourHatch deletes the item first and the drawing after
    // it.
    QGraphicsItem* hatchItem = nullptr;
    // Viewport position of the last button press; on release it tells a click from a drag.
    QPoint pressAt;
    // The element editor with its tool bar (every mode but 7).
    std::unique_ptr<TcdEditManager> editor;
    bool userZoomed = false; // until the user zooms or pans, the view follows its size
    QColor markColor = Qt::white;
    // Output: the caller's zones, profiles and settings when it gave them, else the window's
    // own ("*Екран", "*Вибрати"; "*Без змін").
    std::vector<TZoneItem> ownZones{{-3, QStringLiteral("*Екран"), QString()}, {-4, QStringLiteral("*Вибрати"), QString()}};
    std::vector<TLayerConfigProfile> ownProfiles{{QStringLiteral("*Без змін"), -2, {}}};
    TCadDrawSettings ownSettings;
    // These three are never null: PreparePlanWindow falls back to the window's own objects when
    // the caller gives none, so the code reads them without a check.
    std::vector<TZoneItem>* zones = &ownZones;
    std::vector<TLayerConfigProfile>* profiles = &ownProfiles;
    TCadDrawSettings* settings = &ownSettings;
    QWidget* tools = nullptr;
    // Layer states taken when the preparation ends, after the stored states of mode 3 were
    // applied. Switching the profile off returns to these.
    std::vector<TLayerState> initialLayers;
    // -2 means no profile and -3 means layers changed by hand in the layer dialog, which
    // MayDiscard counts as an unsaved change in mode 3. Other values are ids from the profile
    // list.
    int profileId = -2;
    // Chooses between the two ways Save has in mode 3: true takes the states straight from the
    // drawing, false merges the stored states with the drawing's own.
    bool layersEdited = false;
    QMenu* profileMenu = nullptr;
    QMenu* zoneMenu = nullptr;
    QToolButton* profileButton = nullptr;
    QToolButton* profileList = nullptr;
    QToolButton* zoneButton = nullptr;
    QGraphicsRectItem* zoneMark = nullptr;
    // 0 while no zone is shown; otherwise the id of the zone marked on the plan.
    int zoneId = 0;
    // The preview of a page: the bar "Вихід з огляду" over its picture.
    QPushButton* previewPanel = nullptr;
    QLabel* previewPicture = nullptr;
    // True while RunExport waits with a page on show; closeEvent refuses to close the window
    // during that time.
    bool inPreview = false;
    // The last export: the file name chosen in the dialog and the file it was written to.
    QString exportChosen, exportWritten;
};

// Builds the widgets and actions and connects them; no drawing exists yet. The handlers that need
// one check m_drawing themselves, and PreparePlanWindow ends with UpdateActions, which sets the
// enabled states.
TCadDrawForm::TCadDrawForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("CadDrawForm"));
    setWindowTitle(QStringLiteral("Стенди"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    d->previewPanel = new QPushButton(QStringLiteral("Вихід з огляду"));
    d->previewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    d->previewPanel->setToolTip(QStringLiteral("Натисніть тут або кнопку Esc"));
    d->previewPanel->setFlat(true);
    d->previewPanel->setAutoFillBackground(true);
    // The number holds red in its low byte, then green, then blue: 9633666 gives 130, 255 and 146.
    // name() turns that into "#82ff92", and mid(1) drops the "#" that the style text already has.
    d->previewPanel->setStyleSheet(QStringLiteral("QPushButton { background-color: #%1; font-weight: bold; }")
                                       .arg(QColor(9633666 & 0xFF, (9633666 >> 8) & 0xFF, (9633666 >> 16) & 0xFF)
                                                .name()
                                                .mid(1)));
    d->previewPanel->hide();
    // Hiding the bar is itself the signal to leave the preview: RunExport loops until the bar is
    // no longer visible.
    connect(d->previewPanel, &QPushButton::clicked, d->previewPanel, &QWidget::hide);
    root->addWidget(d->previewPanel);
    auto* body = new QHBoxLayout;
    d->infoPanel = new QWidget;
    d->infoPanel->setObjectName(QStringLiteral("InfoPanel"));
    d->infoPanel->setFixedWidth(217);
    auto* il = new QVBoxLayout(d->infoPanel);
    il->setContentsMargins(0, 0, 0, 0);
    d->info = new QTableWidget(0, 2);
    d->info->setObjectName(QStringLiteral("InfoVLE"));
    d->info->setHorizontalHeaderLabels({QStringLiteral("Назва"), QStringLiteral("Значення")});
    d->info->verticalHeader()->hide();
    d->info->horizontalHeader()->setStretchLastSection(true);
    d->info->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->info->setWordWrap(true);
    // A double click on a row closes the panel; ShowInfo opens it again on the next text item
    // clicked.
    connect(d->info, &QTableWidget::cellDoubleClicked, d->infoPanel, &QWidget::hide);
    il->addWidget(d->info);
    d->infoPanel->hide();
    body->addWidget(d->infoPanel);
    d->view = new QGraphicsView(&d->scene);
    d->view->setObjectName(QStringLiteral("Navigator"));
    d->view->setRenderHint(QPainter::Antialiasing, false);
    // Scaling keeps the plan point under the mouse in place, so the wheel zooms towards the
    // pointer.
    d->view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // The bars are hidden, but their values still scroll the view: panning in eventFilter works by
    // setting them.
    d->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A graphics view receives its mouse events through the viewport, so the filter sits there.
    // Without mouse tracking, moves would arrive only while a button is held, and hover, snapping
    // and the rubber line would stand still.
    d->view->viewport()->installEventFilter(this);
    d->view->viewport()->setMouseTracking(true);
    body->addWidget(d->view, 1);

    auto* tools = new QWidget;
    tools->setObjectName(QStringLiteral("ToolPanel"));
    tools->setFixedWidth(110);
    auto* tl = new QVBoxLayout(tools);
    // Makes an action with its object name, caption, hint and optional shortcut. An empty key
    // sequence leaves it without one.
    const auto act = [this](const char* name, const QString& caption, const QString& hint, const QKeySequence& key) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        // The status tip keeps the hint where the tool tip has to say something else.
        a->setStatusTip(hint);
        if (!key.isEmpty()) a->setShortcut(key);
        // Adding the action to the window makes its shortcut work apart from any button, and puts
        // it into actions(), the list RunExport disables during a preview.
        addAction(a);
        // A message in the status line belongs to the action that made it: the next one
        // starts without it (connected before the action's own work, which may tell its own).
        connect(a, &QAction::triggered, this, [this] { SetStatus(QString()); });
        return a;
    };
    // The profile and zone buttons show the hint as their caption while nothing is chosen.
    ConfigProfileAction = act("ConfigProfileAction", QStringLiteral("Профіль"), QStringLiteral("Профіль"), {});
    ZoneAction = act("ZoneAction", QStringLiteral("Зона"), QStringLiteral("Зона"), {});
    EditConfigProfileAction = act("EditConfigProfileAction", QStringLiteral("Змінити"),
                                  QStringLiteral("Змінити профіль відображення - конфігуратор"), {});
    DefaultConfigProfileAction = act("DefaultConfigProfileAction", QStringLiteral("*Відключити"),
                                     QStringLiteral("Відключити дію профілів"), {});
    PrintStandAction = act("PrintStandAction", QStringLiteral("Друк"), QStringLiteral("Друкувати видиму зону"),
                           QKeySequence(QStringLiteral("Ctrl+P")));
    ExportStandAction = act("ExportStandAction", QStringLiteral("Експорт"), QString(),
                            QKeySequence(QStringLiteral("Ctrl+E")));
    SaveAction = act("SaveAction", QStringLiteral("Записати"), QStringLiteral("Записати зміни"),
                     QKeySequence(QStringLiteral("Ctrl+S")));
    CancelAction = act("CancelAction", QStringLiteral("Відмінити"), QStringLiteral("Закрити вікно без змін"),
                       QKeySequence(QStringLiteral("Ctrl+W")));
    NewStandAction = act("NewStandAction", QStringLiteral("Новий"), QStringLiteral("Стерти контур і почати спочатку"),
                         QKeySequence(QStringLiteral("Ctrl+N")));
    UndoStandAction = act("UndoStandAction", QStringLiteral("Відмінити"),
                          QStringLiteral("Відмінити останню точку контуру"), QKeySequence(QStringLiteral("Ctrl+Z")));
    HatchStandAction = act("HatchStandAction", QStringLiteral("Штриховка"), QStringLiteral("Додати штриховку до контуру"), {});
    FinishStandAction = act("FinishStandAction", QStringLiteral("Завершити"), QStringLiteral("Закрити контур"),
                            QKeySequence(QStringLiteral("Ctrl+C")));
    const QString moveHint = QStringLiteral("Змістити точку на 1/10 сітки у вказаному напрямку");
    // Ctrl with the keypad arrows, whatever the NumLock state.
    MoveLeftStandAction = act("MoveLeftStandAction", QStringLiteral("Ліворуч"), moveHint, {});
    MoveRightStandAction = act("MoveRightStandAction", QStringLiteral("Праворуч"), moveHint, {});
    MoveUpStandAction = act("MoveUpStandAction", QStringLiteral("Наверх"), moveHint, {});
    MoveDownStandAction = act("MoveDownStandAction", QStringLiteral("Донизу"), moveHint, {});
    // Gives two sequences per direction, because the same keypad key reports a digit with NumLock
    // on and an arrow with it off.
    const auto keys = [](Qt::Key digit, Qt::Key arrow) {
        const Qt::KeyboardModifiers ctrlKeypad = Qt::ControlModifier | Qt::KeypadModifier;
        return QList<QKeySequence>{QKeySequence(QKeyCombination(ctrlKeypad, digit)),
                                   QKeySequence(QKeyCombination(ctrlKeypad, arrow))};
    };
    MoveLeftStandAction->setShortcuts(keys(Qt::Key_4, Qt::Key_Left));
    MoveRightStandAction->setShortcuts(keys(Qt::Key_6, Qt::Key_Right));
    MoveUpStandAction->setShortcuts(keys(Qt::Key_8, Qt::Key_Up));
    MoveDownStandAction->setShortcuts(keys(Qt::Key_2, Qt::Key_Down));
    // Adds a heading and one text button per action to the tool panel. The optional label pointer
    // receives the heading, so that UpdateActions can change its text later.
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
    toolRow(QStringLiteral("Контур"), {NewStandAction, UndoStandAction, FinishStandAction, HatchStandAction});
    connect(HatchStandAction, &QAction::triggered, this, [this] { HatchContour(); });
    toolRow(QStringLiteral("Переміщення"),
            {MoveRightStandAction, MoveDownStandAction, MoveLeftStandAction, MoveUpStandAction}, &d->moveCaption);
    d->moveCaption->setObjectName(QStringLiteral("MovePanelST"));
    // "Перемістити острів" is wider than the panel: it takes two lines rather than being cut.
    d->moveCaption->setWordWrap(true);
    connect(NewStandAction, &QAction::triggered, this, [this] { NewContour(); });
    connect(UndoStandAction, &QAction::triggered, this, [this] { UndoPoint(); });
    connect(FinishStandAction, &QAction::triggered, this, [this] { FinishContour(); });
    // A tenth of the grid step, in the drawing's units.
    connect(MoveLeftStandAction, &QAction::triggered, this, [this] { MoveContour(-GridUnits() / 10, 0); });
    connect(MoveRightStandAction, &QAction::triggered, this, [this] { MoveContour(GridUnits() / 10, 0); });
    // Drawing coordinates are moved here, not scene coordinates, so up adds to y.
    connect(MoveUpStandAction, &QAction::triggered, this, [this] { MoveContour(0, GridUnits() / 10); });
    connect(MoveDownStandAction, &QAction::triggered, this, [this] { MoveContour(0, -GridUnits() / 10); });
    auto* control = new QLabel(QStringLiteral("Управління"));
    tl->addWidget(control);
    // The profile and zone buttons: pressed while a profile or zone is shown, each with the
    // button of its list beside.
    for (QAction* a : {ConfigProfileAction, ZoneAction}) a->setCheckable(true);
    d->profileMenu = new QMenu(this);
    d->profileMenu->setObjectName(QStringLiteral("ConfigPopupMenu"));
    d->zoneMenu = new QMenu(this);
    d->zoneMenu->setObjectName(QStringLiteral("ZonePopupMenu"));
    for (QAction* a : {ConfigProfileAction, ZoneAction, PrintStandAction, ExportStandAction}) {
        auto* b = new QToolButton;
        b->setObjectName(a->objectName() + QStringLiteral("Btn"));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Only the profile and zone buttons get a list button beside them; the other two go into
        // the panel alone.
        const bool listed = a == ConfigProfileAction || a == ZoneAction;
        if (!listed) {
            tl->addWidget(b);
            continue;
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(b, 1);
        auto* list = new QToolButton;
        list->setObjectName(a == ConfigProfileAction ? QStringLiteral("ConfigListBtn") : QStringLiteral("ZoneListBtn"));
        list->setArrowType(Qt::DownArrow);
        // A click opens the menu at once, as this button has no action of its own.
        list->setPopupMode(QToolButton::InstantPopup);
        list->setMenu(a == ConfigProfileAction ? d->profileMenu : d->zoneMenu);
        list->setToolTip(a == ConfigProfileAction ? QStringLiteral("Список профілів") : QStringLiteral("Список зон"));
        list->setStatusTip(list->toolTip());
        list->setFixedWidth(kListButtonWidth);
        list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // The list follows the button: there is nothing to choose from when it is disabled.
        connect(a, &QAction::changed, list, [a, list] { list->setEnabled(a->isEnabled()); });
        row->addWidget(list);
        tl->addLayout(row);
        if (a == ConfigProfileAction) {
            d->profileButton = b;
            d->profileList = list;
        } else {
            d->zoneButton = b;
        }
    }
    // The menus are filled anew each time they open, so they follow the current lists, profile,
    // zone and current item without any other upkeep.
    connect(d->profileMenu, &QMenu::aboutToShow, this, [this] { FillProfileMenu(); });
    connect(d->zoneMenu, &QMenu::aboutToShow, this, [this] { FillZoneMenu(); });
    // The click has already flipped the checked state when this runs. ShowProfile sets it again
    // from profileId, so a layer dialog that was cancelled leaves the button unpressed.
    connect(ConfigProfileAction, &QAction::triggered, this, [this] {
        if (d->profileId == -2) EditConfigProfileAction->trigger();
        else DefaultConfigProfileAction->trigger();
        ShowProfile();
    });
    connect(DefaultConfigProfileAction, &QAction::triggered, this,
            [this] { ApplyLayerProfile(-2, &d->initialLayers); });
    // The callback repaints the plan while the layer dialog is open. When the dialog returns true,
    // the profile becomes -3, layers changed by hand.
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
    // Push buttons do not follow an action by themselves: the click triggers the action, and its
    // changed signal carries the enabled state back. UpdateActions therefore has only the actions
    // to set.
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
    // The page previewed, under the bar "Вихід з огляду" that a click (or Esc) leaves.
    d->previewPicture = new QLabel(this);
    d->previewPicture->setObjectName(QStringLiteral("PreviewPicture"));
    d->previewPicture->setAlignment(Qt::AlignCenter);
    // The page takes the room the plan had: its picture never asks the window for more.
    d->previewPicture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    d->previewPicture->hide();
    body->addWidget(d->previewPicture, 1);
    auto* status = new QStatusBar;
    status->setObjectName(QStringLiteral("StatusBar1"));
    auto* coords = new QLabel;
    coords->setObjectName(QStringLiteral("CoordsPanel"));
    coords->setMinimumWidth(200);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("MessagePanel"));
    status->addWidget(coords);
    status->addWidget(m_status, 1);
    root->addWidget(status);
    connect(SaveAction, &QAction::triggered, this, [this] { Save(); });
    connect(CancelAction, &QAction::triggered, this, [this] { Cancel(); });
    // A child of the viewport, so its geometry is in viewport pixels, the same coordinates as
    // m_selected.
    d->band = new QRubberBand(QRubberBand::Rectangle, d->view->viewport());
    d->measure = new QLabel(d->view->viewport());
    d->measure->setObjectName(QStringLiteral("MeasureBox"));
    d->measure->setFixedWidth(80);
    d->measure->setAutoFillBackground(true);
    d->measure->move(0, 0);
    d->measure->hide();
    // Loading a plan: a small black window with a red bar.
    d->progress = new QProgressBar(this);
    d->progress->setObjectName(QStringLiteral("ProgressForm"));
    // The tool flag makes the bar a window of its own although the dialog is its parent, so it can
    // appear while the dialog is still being prepared and not yet shown.
    d->progress->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    d->progress->setFixedSize(100, 20);
    d->progress->setRange(0, 100);
    d->progress->setTextVisible(false);
    d->progress->setStyleSheet(QStringLiteral("QProgressBar { background: black; border: none; } "
                                              "QProgressBar::chunk { background: red; }"));
    d->progress->hide();
    resize(1000, 700);
}

TCadDrawForm::~TCadDrawForm()
{
    // The editor was made on the view and the drawing, so it goes first, while both still exist.
    // The scene's items follow.
    d->editor.reset();
    d->scene.clear();
}

QGraphicsView* TCadDrawForm::Navigator() const { return d->view; }

// The mode number is the position in the table, 0 to 11; a number outside that range gives an
// empty caption.
QString TCadDrawForm::ModeCaption(int mode)
{
    static const char* const captions[] = {"Експорт", "Огляд плану", "Редактор елементів",
                                           "Встановіть конфігурацію шарів схеми", "Виберіть стенд", "Виберіть острів",
                                           "Вкажіть точку вставки", "Редагування контуру стенду",
                                           "Редагування контуру острова", "Вибір прямокутної зони",
                                           "Вибір зони обмеження", "Попередній огляд"};
    return mode >= 0 && mode < 12 ? QString::fromUtf8(captions[mode]) : QString();
}

// The short form for windows without records: no items, no current item (-1), no profile (-2). The
// longer overload then uses the window's own zones, profiles and settings.
void TCadDrawForm::PreparePlanWindow(int mode, int gridMinor, double gridStep, const QString& fileName,
                                     TResultItem* result)
{
    PreparePlanWindow(mode, gridMinor, gridStep, nullptr, -1, fileName, nullptr, nullptr, nullptr, nullptr, -2, nullptr,
                      nullptr, result);
}

namespace {

// The item's outline in plan coordinates, y upwards: its vertices are stored relative to Position,
// so they are moved by it. Hover tests the pointer against this polygon.
QPolygonF itemContour(const TStandItem& item)
{
    TPointList points;
    ParseVertexText(item.Vertices, points);
    MovePoints(points, ParsePointText(item.Position));
    QPolygonF poly;
    for (const TPoint3& p : points) poly << QPointF(p[0], p[1]);
    return poly;
}

// The end points and vertices of the model space's entities, for object snapping.
QList<QPointF> snapPointsOf(const DxfDrawing& d)
{
    QList<QPointF> out;
    for (int i : d.EntitiesOf(d.ModelSpace())) {
        const DxfRecord& e = d.records[size_t(i)];
        const QByteArray type = e.type();
        if (type == "LINE") {
            out << QPointF(e.number(10), e.number(20)) << QPointF(e.number(11), e.number(21));
        } else if (type == "LWPOLYLINE") {
            // An LWPOLYLINE keeps its vertices inside one record as repeated pairs of groups 10
            // and 20, so the groups are walked and a point is taken only where a 20 directly
            // follows a 10.
            for (size_t k = 0; k + 1 < e.groups.size(); ++k)
                if (e.groups[k].code == 10 && e.groups[k + 1].code == 20)
                    out << QPointF(e.groups[k].value.toDouble(), e.groups[k + 1].value.toDouble());
        } else if (type == "POLYLINE") {
            // The vertices of an old-style POLYLINE are separate records after it; the run ends at
            // the first record that is not a VERTEX.
            for (size_t k = size_t(i) + 1; k < d.records.size() && d.records[k].isType("VERTEX"); ++k)
                out << QPointF(d.records[k].number(10), d.records[k].number(20));
        } else if (type == "CIRCLE" || type == "ARC" || type == "TEXT" || type == "MTEXT" || type == "INSERT") {
            // Group 10/20 is the centre of a circle or arc and the insertion point of a text or
            // block, so one point is offered for each.
            out << QPointF(e.number(10), e.number(20));
        }
    }
    return out;
}

} // namespace

// Loads or creates the drawing, draws the caller's records into it and keeps the pointers given.
// The window can be prepared again: all state of the earlier plan is dropped first. Throws
// VedError when the file cannot be opened or read; the finishing steps run in that case too, with
// no drawing.
void TCadDrawForm::PreparePlanWindow(int mode, int gridMinor, double gridStep, std::vector<TStandItem>* items,
                                     int currentIndex, const QString& fileName, std::vector<TXRefItem>* xrefs,
                                     std::vector<TStyleFont>* fonts, std::vector<TZoneItem>* zones,
                                     std::vector<TLayerConfigProfile>* profiles, int profileId,
                                     std::vector<TElementItem>* elements, TCadDrawSettings* settings,
                                     TResultItem* result)
{
    m_mode = mode;
    // Zero or less keeps the grid the window already has, which is what callers with no grid of
    // their own pass.
    if (gridMinor > 0) m_gridMinor = gridMinor;
    if (gridStep > 0) m_gridStep = gridStep;
    m_fileName = fileName;
    m_result = result;
    d->items = items;
    d->xrefs = xrefs;
    d->fonts = fonts;
    d->zones = zones ? zones : &d->ownZones;
    d->profiles = profiles ? profiles : &d->ownProfiles;
    d->profileId = profileId;
    d->elements = elements;
    d->settings = settings ? settings : &d->ownSettings;
    d->initialLayers.clear();
    d->layersEdited = false;
    d->zoneId = 0;
    // An index outside the list becomes -1, so the steps below may use it on items after testing
    // its sign alone.
    d->currentIndex = items && currentIndex >= 0 && currentIndex < int(items->size()) ? currentIndex : -1;
    setWindowTitle(ModeCaption(mode));
    // Painting waits while the plan is prepared; the finishing steps run whatever happens.
    d->view->setUpdatesEnabled(false);
    // clear() deletes the items the scene holds, so the pointers to them are set to null right
    // after; a stale one would later be removed and deleted a second time. This also happens
    // before the drawing they were built on is released.
    d->scene.clear();
    d->planItem = nullptr;
    d->hatchItem = nullptr;
    d->zoneMark = nullptr;
    d->hatchDrawing.reset();
    d->userZoomed = false;
    d->contour = nullptr;
    d->hoverFrame = d->snapSquare = d->rubberRect = nullptr;
    d->rubberLine = nullptr;
    d->measure->hide();
    d->snapPoints.clear();
    d->lastSet = false;
    d->format = DefaultFormat(4);
    m_selectedId = -1;
    m_contour.clear();
    m_corners.clear();
    m_closed = false;
    m_area = 0;
    d->editor.reset(); // it works on the drawing that goes now
    m_drawing.reset();
    m_mmPerUnit = 1;
    // These modes take the window's palette colour as background and the others black;
    // FinishPreparation may still replace it with white.
    const bool desktop = mode == 4 || mode == 5 || mode == 6 || mode == 9 || mode == 10;
    const QColor background = desktop ? palette().color(QPalette::Window) : QColor(Qt::black);
    // The marks get the inverse of the background: black (0, 0, 0) gives white (255, 255, 255).
    d->markColor = QColor(255 - background.red(), 255 - background.green(), 255 - background.blue());
    // The destructor runs FinishPreparation on every way out, an exception included. Without it a
    // failed load would leave the view with its updates switched off and the progress window open.
    struct Finish {
        TCadDrawForm* w;
        QColor background;
        ~Finish() { w->FinishPreparation(background); }
    } finish{this, background};
    if (mode != 0) {
        d->progress->setValue(0);
        d->progress->show();
    }
    if (fileName.isEmpty()) {
        // With no file name the plan starts empty and is made up of the external drawings and
        // records alone.
        m_drawing = DxfDrawing::CreateNew();
    } else {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) throw VedError(QStringLiteral("Файл відсутній!"));
        try {
            m_drawing = LoadDrawing(fileName, file.readAll());
        } catch (const DxfError& e) {
            // Callers have one error type to handle: the reader's own exception goes on as a
            // VedError with the same text.
            throw VedError(e.text);
        }
    }
    d->progress->setValue(100);
    d->progress->hide();
    DxfDrawing& drawing = *m_drawing;
    // The external drawings first: a window of no drawing of its own works in the units of
    // the first, in which its records are (a stand's contour on its island's plan).
    if (xrefs)
        for (size_t i = 0; i < xrefs->size(); ++i) AddPlanXRef(drawing, (*xrefs)[i], i == 0 && fileName.isEmpty());
    // Read after the external drawings, since the first of them may have set the units. Area, grid
    // snapping and hatch scale are worked out from this value.
    m_mmPerUnit = drawing.MillimetresPerUnit();
    AddPlanTextStyles(drawing, fonts);
    if (mode == 7) DrawPlanGrid(drawing, items, GridUnits(), m_gridMinor);
    // The layers of the contour under edit (and of the circle of an export page) only where
    // they are drawn: a configuration takes every layer of the drawing.
    if (mode == 0 || mode == 7 || mode == 8) MakeFormatLayers(drawing, d->format, {});
    // Becomes false at the first item that cannot be drawn. The remaining items, the elements and
    // the circle are then skipped, but the plan so far is still shown.
    bool drawn = true;
    if (items)
        for (TStandItem& item : *items) {
            // Items of kind 4 and 5 are not drawn into the plan. They become m_contour, which
            // RebuildContour shows as a line over the plan and the user can change.
            if (item.Kind == 4 || item.Kind == 5) {
                // The contour under edit.
                if (item.Format.Layer.isEmpty()) item.Format = DefaultFormat(item.Kind);
                MakeFormatLayers(drawing, item.Format, AttributeTags(item.Attributes));
                // Hover passes over items with an empty Insert, so the contour under edit cannot
                // be picked as an item.
                item.Insert.clear();
                TPointList points;
                ParseVertexText(item.Vertices, points);
                // In mode 7 the vertices are used as stored; otherwise they are moved by the
                // item's Position into plan coordinates. Save does the reverse in mode 8.
                MovePoints(points, mode == 7 ? TPoint3{0, 0, 0} : ParsePointText(item.Position));
                m_contour = points;
                d->format = item.Format;
                if (!m_contour.isEmpty()) {
                    d->last = QPointF(m_contour.last()[0], m_contour.last()[1]);
                    d->lastSet = true;
                }
                continue;
            }
            // Only kinds 1 to 3 are drawn as items of the plan.
            if (item.Kind < 1 || item.Kind > 3) continue;
            if (!DrawPlanItem(drawing, item, mode == 7)) {
                drawn = false; // vertices that hold no point end the preparation
                break;
            }
        }
    if (drawn && elements)
        for (TElementItem& e : *elements) DrawPlanElement(drawing, e);
    if (drawn && mode == 0 && d->currentIndex >= 0) DrawCurrentItemCircle(drawing, (*items)[size_t(d->currentIndex)]);
    // Collected after items and elements are drawn, so their model space entities can be snapped
    // to as well. These are the modes in which PointerAt snaps to points.
    if (mode == 2 || mode == 6 || mode == 8) d->snapPoints = snapPointsOf(drawing);
    SetMissingLineTypes(drawing);
}

// The last part of the preparation, called from the destructor of Finish. m_drawing is null after
// a failed load; then just the background, window size and actions are set.
void TCadDrawForm::FinishPreparation(const QColor& modeBackground)
{
    d->progress->hide();
    // A plan that is only a picture is shown as on paper: its black lines would vanish on a
    // black ground, and what is drawn over it in the foreground colour turns black.
    const QColor background = m_drawing && m_drawing->underlay ? QColor(Qt::white) : modeBackground;
    d->markColor = QColor(255 - background.red(), 255 - background.green(), 255 - background.blue());
    // 100 pixels inside the primary screen on every side.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // A 1920 by 1080 screen gives a window of 1720 by 880. When 300 by 200 or less would be
        // left, the window keeps the size it has.
        const QRect r = screen->geometry().adjusted(100, 100, -100, -100);
        if (r.width() > 300 && r.height() > 200) setGeometry(r);
    }
    d->view->setBackgroundBrush(background);
    if (m_drawing) {
        // The element editor's layers are red where they take the layer's colour.
        if (d->settings)
            for (const QString& name : d->settings->EditorLayers.split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                                                      Qt::SkipEmptyParts)) {
                // TableEntry gives a record index, negative when the drawing has no such layer;
                // names listed in the settings but absent from the plan are passed over.
                const int layer = m_drawing->TableEntry("LAYER", name.trimmed());
                // Group 62 is negative for a layer that is off, so its absolute value is compared;
                // a layer without the group counts as 7. Layers with another colour keep it.
                if (layer >= 0 && std::abs(m_drawing->records[size_t(layer)].integer(62, 7)) == 7)
                    SetLayerColor(*m_drawing, name.trimmed(), RGBColor(255, 0, 0));
            }
        // Mode 3 shows the configuration's stored states of the drawing's layers.
        if (m_mode == 3 && m_result && m_result->Layers) ApplyLayerStates(*m_drawing, m_result->Layers);
        // What "*Відключити" gives back.
        d->initialLayers = TakeLayerStates(*m_drawing);
        // Built after the layer colours and stored states are set. The same scene then gives the
        // extents, the list of skipped entities and the picture.
        auto scene = std::make_unique<DrawingScene>(*m_drawing);
        const TDrawingBox extents = scene->Extents();
        TDrawingBox box = extents;
        // Units the drawing declares but the DXF format does not define: read as millimetres,
        // and said so.
        QStringList told;
        // The remarks are gathered first and shown as one text, because each SetStatus replaces
        // the message before it.
        if (const QString units = UnknownUnitsText(*m_drawing); !units.isEmpty()) told << units;
        if (scene->SkippedEntities() > 0) {
            // Named, so the drawing can be mended where it was made.
            const QStringList names = scene->SkippedEntityNames();
            // At most five names are listed, with an ellipsis when there are more; the number
            // before them still counts all that were skipped.
            QString listed = names.mid(0, 5).join(QStringLiteral(", "));
            if (names.size() > 5) listed += QStringLiteral(", …");
            told << QStringLiteral("Не показано об’єктів креслення з нечисловими або надто далекими координатами: %1 (%2)")
                        .arg(scene->SkippedEntities())
                        .arg(listed);
        }
        if (!told.isEmpty()) SetStatus(told.join(QStringLiteral("; ")));
        // A drawing without extents gets a square of 1000 by 1000 units, so there is something to
        // fit the view to. extents itself stays as measured, for the editor below.
        if (box.IsEmpty()) box = TDrawingBox{0, 1000, 0, 1000, 0, 0};
        auto* item = new DrawingViewItem(*m_drawing, std::move(scene), box, d->markColor.rgb());
        d->scene.addItem(item);
        d->planItem = item;
        // The scene gets ten times the plan's size added on each side: a plan 100 units wide lies
        // in a scene 2100 wide. Panning ends at that border.
        const QRectF r = item->boundingRect();
        // Room around the plan to pan into.
        d->scene.setSceneRect(r.adjusted(-r.width() * 10, -r.height() * 10, r.width() * 10, r.height() * 10));
        // Mode 7 draws a contour on a grid and has no element editor, so d->editor stays null
        // there and its users check for that.
        if (m_mode != 7) {
            // The editor's text heights follow the plan's size, measured just now.
            const KnownExtentsScope known(*m_drawing, extents);
            // An element drawn or changed is an action of its own: the status line's message
            // of an earlier one goes.
            d->editor = CreatePlanElementEditor(d->view, m_drawing.get(), d->settings, d->elements, &m_mode,
                                                [this, item] {
                                                    // The editor changes the drawing's entities, so the
                                                    // picture is recorded again here; a mere change of
                                                    // layers goes through RepaintDrawing.
                                                    item->Rerecord();
                                                    SetStatus(QString());
                                                },
                                                [this] { UpdateActions(); });
            // The editor's bar goes to the very top of the window, above the preview bar.
            static_cast<QVBoxLayout*>(layout())->insertWidget(0, d->editor->ToolsBar());
            d->editor->ToolsBar()->show();
        }
    }
    // Painting resumes once the new plan is in the scene. The contour is then rebuilt, and the
    // view fitted before the actions are set for the last time.
    d->view->setUpdatesEnabled(true);
    RebuildContour();
    FitAndMark();
    UpdateActions();
}

// Null when no item is current. The index is compared with the list's present size, since the list
// belongs to the caller.
const TStandItem* TCadDrawForm::CurrentItem() const
{
    return d->currentIndex >= 0 && d->items && d->currentIndex < int(d->items->size())
               ? &(*d->items)[size_t(d->currentIndex)]
               : nullptr;
}

// Fits the whole plan, then moves in on the current item if there is one. The stored zone of mode
// 10 is marked last, because its place in pixels depends on the view's final scale.
void TCadDrawForm::FitAndMark()
{
    FitToWindow();
    if (const TStandItem* current = CurrentItem()) {
        const TStandItem& item = *current;
        const TDrawingBox box = ItemExportBox(item.Position, item.Vertices, 2);
        if (!box.IsEmpty())
            d->view->fitInView(QRectF(QPointF(box.Left, -box.Top), QPointF(box.Right, -box.Bottom)).normalized(),
                               Qt::KeepAspectRatio);
    }
    if (m_mode == 10 && m_result && !m_result->Text.isEmpty()) {
        const TDrawingBox zone = BoxFromVertexText(m_result->Text);
        if (!zone.IsEmpty()) {
            // The selection is kept in viewport pixels, so two opposite corners of the zone are
            // mapped and the rectangle normalized.
            const QPoint a = d->view->mapFromScene(QPointF(zone.Left, -zone.Top));
            const QPoint b = d->view->mapFromScene(QPointF(zone.Right, -zone.Bottom));
            SetSelectedRect(QRect(a, b).normalized());
        }
    }
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored; the user's zoom is left alone then.
void TCadDrawForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The view has its size only now.
    if (!event->spontaneous()) FitAndMark();
}

void TCadDrawForm::FitToWindow()
{
    // Without a plan item, as after a failed load, there is nothing to fit.
    if (!d->planItem) return;
    // The whole plan with a margin of a few pixels all round: its outer lines and the text on
    // its edge stay clear of the window's border.
    const QRectF plan = d->planItem->boundingRect();
    const QSize view = d->view->viewport()->size();
    // Pixels per drawing unit once the margin is taken off both sides. A viewport of 624 by 424
    // and a plan of 1200 by 800 units give 0.5, so the 12 pixel margin becomes a pad of 24 units.
    // The lower bound avoids dividing by zero for a plan without width or height.
    const double room = std::min((view.width() - 2.0 * kFitMargin) / std::max(plan.width(), 1e-9),
                                 (view.height() - 2.0 * kFitMargin) / std::max(plan.height(), 1e-9));
    // A viewport smaller than its two margins gives no positive scale; the plan is then fitted
    // without a pad.
    const double pad = room > 0 ? kFitMargin / room : 0;
    d->view->fitInView(plan.adjusted(-pad, -pad, pad, pad), Qt::KeepAspectRatio);
}

// Takes viewport pixels in any corner order. An empty rectangle hides the band and, in mode 10,
// disables saving through UpdateActions.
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

// Works out the enabled states, hints and move caption from the mode, drawing, contour and
// selection. It has to be called after any of these changes, because Save does nothing while its
// action is disabled.
void TCadDrawForm::UpdateActions()
{
    // What a mode needs before it can be accepted: modes 1 and 3 nothing, 7 and 8 a closed
    // contour, 4 to 6 a pick, 9 two corners, 10 a selected rectangle. The remaining modes cannot
    // be saved.
    switch (m_mode) {
    case 1:
    case 3: SaveAction->setEnabled(true); break;
    case 7:
    case 8: SaveAction->setEnabled(m_closed); break;
    case 4:
    case 5:
    case 6: SaveAction->setEnabled(m_selectedId > 0); break;
    case 9: SaveAction->setEnabled(m_corners.size() >= 2); break;
    case 10: SaveAction->setEnabled(!m_selected.isEmpty()); break;
    default: SaveAction->setEnabled(false); break;
    }
    const bool contourMode = m_mode == 7 || m_mode == 8;
    for (QAction* a : {PrintStandAction, ExportStandAction}) a->setEnabled(m_drawing && (m_mode == 0 || m_mode == 1));
    // A plan that is only a picture has no layers to switch or profile: the controls say so.
    const DrawingUnderlay* picture = m_drawing ? m_drawing->underlay.get() : nullptr;
    // For a plan that is only a picture this text replaces the tool tips; otherwise they are
    // restored from the status tips, which keep the original hint.
    const QString noLayers = picture ? PictureHasNoLayersText(picture->fileName) : QString();
    ConfigProfileAction->setEnabled(m_drawing && !picture && !d->profiles->empty());
    for (QAction* a : {EditConfigProfileAction, DefaultConfigProfileAction}) a->setEnabled(m_drawing && !picture);
    for (QAction* a : {ConfigProfileAction, EditConfigProfileAction, DefaultConfigProfileAction})
        a->setToolTip(picture ? noLayers : a->statusTip());
    if (d->profileList) d->profileList->setToolTip(picture ? noLayers : d->profileList->statusTip());
    ZoneAction->setEnabled(m_drawing && !d->zones->empty());
    NewStandAction->setEnabled(contourMode);
    UndoStandAction->setEnabled(contourMode && !m_contour.isEmpty());
    // Closing takes at least three points, as two give no area.
    FinishStandAction->setEnabled(contourMode && m_contour.size() >= 3 && !m_closed);
    HatchStandAction->setEnabled(contourMode && m_closed);
    for (QAction* a : {MoveLeftStandAction, MoveRightStandAction, MoveUpStandAction, MoveDownStandAction})
        a->setEnabled(contourMode && !m_contour.isEmpty());
    // The caption tells what MoveContour will move: the last point while the contour is open, the
    // whole contour once it is closed.
    const QString caption = !contourMode || m_contour.isEmpty() ? QStringLiteral("Переміщення")
                            : !m_closed                     ? QStringLiteral("Перемістити точку")
                            : m_mode == 7                   ? QStringLiteral("Перемістити стенд")
                                                            : QStringLiteral("Перемістити острів");
    if (d->moveCaption->text() != caption) d->moveCaption->setText(caption);
}

void TCadDrawForm::SetStatus(const QString& text) { m_status->setText(text); }
QString TCadDrawForm::StatusText() const { return m_status->text(); }

// Rounds to the nearest multiple of the fine grid step. With a step of 500 and 4 minor lines the
// fine step is 100: 149.9 goes to 100, 150 to 200 and -150 to -100, because floor sends halves
// upwards.
double TCadDrawForm::SnapToGrid(double value, double gridStep, int gridMinor)
{
    // In thousandths of a unit, as the plans are drawn; nearest multiple on both sides of
    // the origin (a remainder of half a step rounds up).
    const double step = std::trunc(gridStep / (gridMinor + 1) * 1000);
    // A fine step below a thousandth is cut to zero; the value is returned as it came instead of
    // dividing by zero.
    if (step == 0) return value;
    return std::floor(value * 1000 / step + 0.5) * step / 1000;
}

namespace {

// Compares x and y within a tolerance and ignores the third coordinate. RebuildContour uses it to
// see whether the last point repeats the first.
bool samePoint(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::abs(a[0] - b[0]) <= 1e-9 && std::abs(a[1] - b[1]) <= 1e-9;
}

// P on the line through a and b (cross product within the segment's tolerance).
bool onLine(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& p)
{
    // Tests the endless line through a and b, not just the part between them.
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double cross = dx * (p[1] - a[1]) - dy * (p[0] - a[0]);
    // The cross product is the distance from the line times the length of a-b, so the tolerance
    // grows with that length: for 1000 units it is 1e-6, which is still a distance of 1e-9.
    return std::abs(cross) <= std::max(1e-9, std::hypot(dx, dy) * 1e-9);
}

// Whether segments a-b and c-d meet; touching at an end counts, parallel ones never meet.
bool segmentsMeet(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c,
                  const std::array<double, 3>& e)
{
    const double rx = b[0] - a[0], ry = b[1] - a[1], sx = e[0] - c[0], sy = e[1] - c[1];
    const double det = rx * sy - ry * sx;
    // Parallel segments have no single meeting point and the division below would fail, so they
    // count as not meeting, even when they overlap.
    if (std::abs(det) <= 1e-9) return false;
    const double qx = c[0] - a[0], qy = c[1] - a[1];
    // t is the meeting point's place along the first segment and u along the second, 0 at the
    // start and 1 at the end. For (0,0)-(2,0) and (1,-1)-(1,1) det is 4 and both come out as 0.5,
    // so they meet.
    const double t = (qx * sy - qy * sx) / det, u = (qx * ry - qy * rx) / det;
    return t >= -1e-9 && t <= 1.000000001 && u >= -1e-9 && u <= 1.000000001;
}

// The shoelace sum over neighbouring points. The first point must be repeated at the end, since no
// term is added from last to first. A 4 by 3 rectangle sums to 24 and gives 12; the absolute value
// makes the drawing direction irrelevant.
double polygonArea(const QList<std::array<double, 3>>& pts)
{
    double sum = 0;
    for (int i = 0; i + 1 < pts.size(); ++i) sum += pts[i][0] * pts[i + 1][1] - pts[i + 1][0] * pts[i][1];
    return std::abs(sum) / 2;
}

} // namespace

// Tells whether p may follow the contour's last point. The first point is free, the second must
// differ from it, and the third must not lie on their line. From then on the new segment is tested
// against the earlier ones.
bool TCadDrawForm::PointAccepted(const std::array<double, 3>& p) const
{
    const int n = m_contour.size();
    if (n == 0) return true;
    if (n == 1) return !samePoint(p, m_contour[0]);
    if (n == 2) return !onLine(m_contour[0], m_contour[1], p);
    bool met = false;
    // The newest segment is left out, because it shares its end with the new one and would always
    // meet it. The walk goes back to the first segment.
    for (int i = n - 2; i >= 1; --i) {
        if (!segmentsMeet(m_contour[n - 1], p, m_contour[i - 1], m_contour[i])) continue;
        // For (0,0), (4,0), (4,3) the point (0,0) touches the first segment at the contour's start
        // and is accepted as the closing point; (2,-1) crosses that segment and is refused.
        met = true;
        // The first segment decides: only the closing point may meet it.
        if (i == 1) return samePoint(p, m_contour[0]);
    }
    if (met) return false;
    // A point in line with the newest segment is refused, whether it runs on or turns back over
    // it.
    return !onLine(m_contour[n - 2], m_contour[n - 1], p);
}

// Redraws the contour's line and works out m_closed and the area again from m_contour. Code that
// changes the points calls this afterwards, or the line, the saved area and the enabled actions no
// longer match them.
void TCadDrawForm::RebuildContour()
{
    if (d->contour) {
        d->scene.removeItem(d->contour);
        delete d->contour;
        d->contour = nullptr;
    }
    // Open until shown otherwise, so an emptied contour or a single point never counts as closed.
    m_closed = false;
    if (!m_contour.isEmpty()) {
        d->last = QPointF(m_contour.last()[0], m_contour.last()[1]);
        d->lastSet = true;
    }
    if (m_contour.size() >= 2) {
        QPainterPath path(QPointF(m_contour[0][0], -m_contour[0][1]));
        for (int i = 1; i < m_contour.size(); ++i) path.lineTo(m_contour[i][0], -m_contour[i][1]);
        // The colour number holds red in its low byte, then green, then blue. A pen of width 0 is
        // one pixel wide at any zoom.
        const int c = d->format.RectColor;
        d->contour = d->scene.addPath(path, QPen(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), 0));
        d->contour->setZValue(10);
        if (samePoint(m_contour.last(), m_contour.first())) {
            m_closed = true;
            // Each factor turns one dimension from drawing units into metres. In a drawing in
            // millimetres, 2000 by 3000 units give 6 square metres, shown as 6,00 with a decimal
            // comma.
            m_area = polygonArea(m_contour) * (m_mmPerUnit / 1000) * (m_mmPerUnit / 1000);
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

// Finds the item under a point in drawing units, frames it and stores its id in m_selectedId, or
// -1 when there is none. The frame and id of the previous position are dropped first.
void TCadDrawForm::Hover(const QPointF& p)
{
    if (d->hoverFrame) {
        d->scene.removeItem(d->hoverFrame);
        delete d->hoverFrame;
        d->hoverFrame = nullptr;
    }
    m_selectedId = -1;
    if (!d->items) return;
    // The first match in list order wins; where items overlap, later ones are not reached.
    for (const TStandItem& item : *d->items) {
        if (item.Insert.isEmpty()) continue;
        // Mode 5 picks items of kind 2 alone, the other modes that call this everything but kind
        // 2.
        if (m_mode == 5 ? item.Kind != 2 : item.Kind == 2) continue;
        const QPolygonF contour = itemContour(item);
        if (contour.size() < 3) continue;
        // A point on the border counts as inside.
        bool inside = contour.containsPoint(p, Qt::OddEvenFill);
        for (qsizetype i = 0; !inside && i + 1 < contour.size(); ++i) {
            const QPointF a = contour[i], b = contour[i + 1];
            // The same scaled test as onLine, with the point's x and y also held between the
            // edge's ends, because here only the edge itself counts.
            const double cross = (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
            const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
            inside = std::abs(cross) <= std::max(1e-9, len * 1e-9) && p.x() >= std::min(a.x(), b.x()) &&
                     p.x() <= std::max(a.x(), b.x()) && p.y() >= std::min(a.y(), b.y()) &&
                     p.y() <= std::max(a.y(), b.y());
        }
        if (!inside) continue;
        m_selectedId = item.Id;
        const QRectF bounds = contour.boundingRect();
        QPen pen(d->markColor, 5);
        // A cosmetic pen keeps its 5 pixels at any zoom; otherwise the width would be in drawing
        // units.
        pen.setCosmetic(true);
        d->hoverFrame = d->scene.addRect(QRectF(QPointF(bounds.left(), -bounds.bottom()),
                                                QPointF(bounds.right(), -bounds.top())),
                                         pen);
        d->hoverFrame->setZValue(20);
        break;
    }
}

// Follows the pointer, given in drawing units: snaps it where the mode does, shows the coordinates
// and updates the marks. ClickAt relies on the m_pointer or m_selectedId left behind here.
void TCadDrawForm::PointerAt(const QPointF& point)
{
    QPointF p = point;
    // An identity transform means the view has not been scaled to the plan yet, so a reach in
    // pixels would have no sensible size in drawing units.
    if ((m_mode == 2 || m_mode == 6 || m_mode == 8) && !d->view->transform().isIdentity()) {
        // Object snapping: the nearest end point or vertex within a few pixels.
        const double reach = 8 / std::max(1e-12, std::abs(d->view->transform().m11()));
        // Squared distances are compared. At half a pixel per unit the reach of 8 pixels is 16
        // units, so best starts at 256 and shrinks with each nearer target.
        double best = reach * reach;
        QList<QPointF> targets = d->snapPoints;
        // The contour's own points are targets too, so in mode 8 a click near the first point
        // lands exactly on it and closes the contour.
        for (const auto& c : m_contour) targets << QPointF(c[0], c[1]);
        for (const QPointF& t : targets) {
            const double dx = t.x() - point.x(), dy = t.y() - point.y();
            if (dx * dx + dy * dy <= best) {
                best = dx * dx + dy * dy;
                p = t;
            }
        }
    }
    if (auto* coords = findChild<QLabel*>(QStringLiteral("CoordsPanel"))) {
        coords->setText(QStringLiteral("X: %1;  Y: %2")
                            .arg(QString::number(p.x(), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')),
                                 QString::number(p.y(), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','))));
        // Large coordinates widen the panel, which then keeps its width: it does not jump
        // back and forth as the pointer moves.
        const int wanted = coords->sizeHint().width();
        if (wanted > coords->minimumWidth()) coords->setMinimumWidth(wanted);
    }
    switch (m_mode) {
    case 1:
    case 3:
    case 4:
    case 5: Hover(point); break;
    // Any position will do in this mode. The 1 is no item's id; it only meets the condition that
    // enables saving, and Save returns the point in d->last.
    case 6:
        m_pointer = p;
        d->last = p;
        d->lastSet = true;
        m_selectedId = 1;
        break;
    case 7:
    case 8: {
        if (m_mode == 7) {
            // The grid step is millimetres: the point is snapped as millimetres.
            const auto snap = [this](double v) { return SnapToGrid(v * m_mmPerUnit, m_gridStep, m_gridMinor) / m_mmPerUnit; };
            // With a drawing in metres and a fine step of 100 mm, 1.26 becomes 1260 mm, snaps to
            // 1300 and comes back as 1.3.
            p = QPointF(snap(p.x()), snap(p.y()));
            if (d->snapSquare) {
                d->scene.removeItem(d->snapSquare);
                delete d->snapSquare;
            }
            QPen pen(d->markColor, 1);
            pen.setCosmetic(true);
            // The square is drawn around its own origin and ignores the view's scale, so it stays
            // 20 pixels wide and setPos puts its centre on the snapped point.
            d->snapSquare = d->scene.addRect(QRectF(-10, -10, 20, 20), pen);
            d->snapSquare->setFlag(QGraphicsItem::ItemIgnoresTransformations);
            d->snapSquare->setPos(p.x(), -p.y());
            d->snapSquare->setZValue(20);
        }
        if (d->rubberLine) {
            d->scene.removeItem(d->rubberLine);
            delete d->rubberLine;
            d->rubberLine = nullptr;
        }
        // No line is drawn from a point to itself, to a closed contour, or before the contour has
        // a point.
        if (!m_contour.isEmpty() && !m_closed && d->lastSet && d->last != p) {
            QPen pen(d->markColor, 1);
            pen.setCosmetic(true);
            d->rubberLine = d->scene.addLine(QLineF(d->last.x(), -d->last.y(), p.x(), -p.y()), pen);
            d->rubberLine->setZValue(20);
        }
        m_pointer = p;
        if (!m_contour.isEmpty() && !m_closed) {
            // The measurement box: area, perimeter and the last segment of the points so far.
            std::vector<TDrawPoint> pts;
            for (const auto& c : m_contour) pts.push_back(c);
            // The pointer is counted as the next point, so the figures show what the contour would
            // be after a click here.
            pts.push_back({p.x(), p.y(), 0});
            QString rows;
            for (const auto& [label, value] : PolylineMeasures(pts, m_mmPerUnit / 1000))
                rows += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>").arg(label, value);
            d->measure->setText(QStringLiteral("<table width=\"76\" cellspacing=\"0\">") + rows +
                                QStringLiteral("</table>"));
            // The content sets the height first; the width is then brought back to the fixed
            // value.
            d->measure->adjustSize();
            d->measure->setFixedWidth(80);
            // In the view's corner, however far the view was scrolled (which moves it along).
            d->measure->move(0, 0);
            d->measure->show();
        } else {
            d->measure->hide();
        }
        break;
    }
    case 9: {
        if (d->rubberRect) {
            d->scene.removeItem(d->rubberRect);
            delete d->rubberRect;
            d->rubberRect = nullptr;
        }
        // The corners of a zone are taken exactly where the pointer is, with neither grid nor
        // object snapping.
        m_pointer = point;
        if (!m_corners.isEmpty()) {
            QPen pen(d->markColor, 1);
            pen.setCosmetic(true);
            const QPointF c = m_corners.last();
            // The corner already set and the pointer may lie in any order, so the rectangle is
            // normalized.
            d->rubberRect = d->scene.addRect(QRectF(QPointF(c.x(), -c.y()), QPointF(point.x(), -point.y())).normalized(),
                                             pen);
            d->rubberRect->setZValue(20);
        }
        break;
    }
    default: m_pointer = p; break;
    }
    // m_selectedId may have changed above, and saving in modes 4 to 6 depends on it.
    UpdateActions();
}

// The shown rows as name=value, or an empty list while the panel is hidden. isHidden asks about
// the panel itself, so this works even when the window is not on screen.
QStringList TCadDrawForm::InfoLines() const
{
    QStringList lines;
    if (d->infoPanel->isHidden()) return lines;
    for (int r = 0; r < d->info->rowCount(); ++r)
        lines << d->info->item(r, 0)->text() + QLatin1Char('=') + d->info->item(r, 1)->text();
    return lines;
}

// Fills the panel for an item of kind 3 with this id. For any other id, -1 included, it leaves the
// panel as it is.
void TCadDrawForm::ShowInfo(int id)
{
    if (!d->items) return;
    for (const TStandItem& item : *d->items) {
        if (item.Kind != 3 || item.Id != id) continue;
        // The texts are joined into lines of name=value, and a name starting with an asterisk
        // marks a section heading. The loop below makes its table rows from that form.
        QString text = QStringLiteral("Тип=") + ItemKindCaption(item.Kind) + QStringLiteral("\r\nТекст=") + item.MText;
        if (!item.Attributes.isEmpty()) text += QStringLiteral("\r\n*Атрибути= \r\n") + item.Attributes;
        if (!item.Description.isEmpty()) text += QStringLiteral("\r\n*Опис= \r\n") + item.Description;
        while (text.contains(QStringLiteral("\r\n\r\n"))) text.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        d->info->setRowCount(0);
        for (const QString& line : lines) {
            // Splits at the first equals sign, so "A=b=c" gives the name "A" and the value "b=c".
            // A line without one goes whole into the name column.
            const int eq = line.indexOf(QLatin1Char('='));
            const int r = d->info->rowCount();
            d->info->insertRow(r);
            auto* name = new QTableWidgetItem(eq < 0 ? line : line.left(eq));
            auto* value = new QTableWidgetItem(eq < 0 ? QString() : line.mid(eq + 1));
            if (name->text().startsWith(QLatin1Char('*'))) {
                // Section rows: bold red on silver.
                QFont bold = name->font();
                bold.setBold(true);
                for (QTableWidgetItem* cell : {name, value}) {
                    cell->setFont(bold);
                    cell->setForeground(QColor(255, 0, 0));
                    cell->setBackground(QColor(192, 192, 192));
                }
            }
            d->info->setItem(r, 0, name);
            d->info->setItem(r, 1, value);
        }
        d->info->resizeRowsToContents();
        d->infoPanel->show();
        return;
    }
}

// Acts on a click at a point in drawing units. PointerAt runs first, so the selection or snapped
// point belongs to this very place even when no mouse move came before.
void TCadDrawForm::ClickAt(const QPointF& point)
{
    PointerAt(point);
    switch (m_mode) {
    case 1: ShowInfo(m_selectedId); return;
    case 4:
    case 5:
    case 6:
        // In the picking modes a click on a valid target saves and closes the window at once; a
        // click beside one does nothing.
        if (m_selectedId > 0) Save();
        return;
    case 9:
        // UpdateActions has to come before Save, which returns without effect while its action is
        // disabled. The second corner ends the window.
        m_corners << m_pointer;
        UpdateActions();
        if (m_corners.size() >= 2) Save();
        return;
    case 7:
    case 8: break;
    default: return;
    }
    if (m_closed) return;
    // Takes m_pointer, which PointerAt has snapped, and not the raw point of the click.
    const std::array<double, 3> p{m_pointer.x(), m_pointer.y(), 0};
    if (!PointAccepted(p)) {
        SetStatus(QStringLiteral("Перетин контуру!"));
        return;
    }
    m_contour << p;
    d->last = m_pointer;
    d->lastSet = true;
    // This text stays for the first point only: from two points on, RebuildContour writes its own
    // message over it.
    SetStatus(QStringLiteral("Кількість точок: ") + QString::number(m_contour.size()) +
              QStringLiteral(". Вкажіть наступну точку."));
    RebuildContour();
    // A click on the first point closes the contour and saves it in one step. FinishContour closes
    // it too, but leaves the window open.
    if (m_closed) Save();
}

bool TCadDrawForm::ContourHatched() const { return d->hatchItem != nullptr; }

// The item goes before the drawing it shows. Does nothing when there is no hatch.
void TCadDrawForm::RemoveContourHatch()
{
    if (d->hatchItem) {
        d->scene.removeItem(d->hatchItem);
        delete d->hatchItem;
        d->hatchItem = nullptr;
    }
    d->hatchDrawing.reset();
}

// Shows the closed contour hatched. The hatch lives in a drawing of its own, so the plan itself,
// its entities and its export stay unchanged; an earlier hatch is removed first, so they do not
// pile up.
void TCadDrawForm::HatchContour()
{
    RemoveContourHatch();
    if (!m_closed || m_contour.size() < 3) return;
    d->hatchDrawing = DxfDrawing::CreateNew();
    d->hatchDrawing->AddStandardLineTypes();
    EntityFormat f;
    f.color = d->format.HatchColor;
    f.lineWeight = 0;
    f.lineType = QStringLiteral("ISO dash");
    f.layer = d->format.Layer + QStringLiteral("_type");
    // The scale is 3000 mm turned into drawing units, 3 in a drawing in metres, so the pattern
    // looks the same whatever the units.
    d->hatchDrawing->AddEntity(CreateHatch(*d->hatchDrawing, m_contour, QStringLiteral("STARS"), 3000 / m_mmPerUnit, 0, f),
                               d->hatchDrawing->ModelSpace());
    const TDrawingBox box = PointsBox(m_contour);
    d->hatchItem = new DrawingViewItem(*d->hatchDrawing, std::make_unique<DrawingScene>(*d->hatchDrawing), box,
                                       d->markColor.rgb());
    // Above the plan, which has the default 0, and below the contour's line at 10.
    d->hatchItem->setZValue(5);
    d->scene.addItem(d->hatchItem);
}

void TCadDrawForm::NewContour()
{
    RemoveContourHatch();
    m_contour.clear();
    RebuildContour();
    SetStatus(QStringLiteral("Новий контур. Вкажіть точку"));
}

// Takes back the last point. On a closed contour that is the repeated first point, so the contour
// opens again. With one point or none it starts over through NewContour.
void TCadDrawForm::UndoPoint()
{
    RemoveContourHatch();
    if (m_contour.size() < 2) {
        NewContour();
        return;
    }
    m_contour.removeLast();
    RebuildContour();
}

// Closes the contour by repeating its first point, under the same test as a clicked point. Two
// points are refused by that test, since the first lies on their line.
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
    // A hatch left where the contour was would show a place it no longer has.
    RemoveContourHatch();
    if (m_closed) {
        // The repeated first point moves with the rest, so the contour stays closed.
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

// Writes what the mode yields into the caller's result and ends the window as accepted. The parts
// are skipped when no result was given, but the window still closes.
void TCadDrawForm::Save()
{
    // Clicks on the plan call this directly, so the action's state is checked here too; it holds
    // the mode's condition for a complete result.
    if (!SaveAction->isEnabled()) return;
    if ((m_mode == 7 || m_mode == 8) && m_result) {
        TPointList points = m_contour;
        m_result->Area = m_area;
        m_result->Point = {0, 0, 0};
        // Mode 8 stores the contour relative to its corner, with the corner as its position: with
        // the corner at (10, 20), a vertex (14, 23) is written as (4, 3). Mode 7 keeps the points
        // as drawn, with a zero position.
        if (m_mode == 8) {
            const TPoint3 corner = PointsMinCorner(points);
            MovePointsBack(points, corner);
            m_result->Point = {corner[0], corner[1], 0};
        }
        FormatVertexText(points, m_result->Text);
    }
    if ((m_mode == 4 || m_mode == 5) && m_result) m_result->Id = m_selectedId;
    if (m_mode == 6 && m_result) m_result->Point = {d->last.x(), d->last.y(), 0};
    if (m_mode == 9 && m_result && m_corners.size() >= 2) {
        const QPointF c1 = m_corners[0], c2 = m_corners[1];
        // The five points of a closed rectangle, the first repeated at the end. Corners (0,0) and
        // (4,3) give (0,3), (0,0), (4,0), (4,3), (0,3).
        FormatVertexText({{c1.x(), c2.y(), 0}, {c1.x(), c1.y(), 0}, {c2.x(), c1.y(), 0}, {c2.x(), c2.y(), 0},
                          {c1.x(), c2.y(), 0}},
                         m_result->Text);
    }
    if (m_mode == 10 && m_result) {
        const QPointF c1 = d->view->mapToScene(m_selected.topLeft());
        // QRect's bottom right is its last pixel, not its edge: a width of 100 from 0 ends at 99.
        // The added pixel brings in the true edge.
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
        const std::vector<TLayerState> current = LayerStatesOf(*m_drawing);
        // The result follows the drawing's layer table: one record per layer in its order. Stored
        // records of layers this drawing does not have are dropped.
        for (int i : m_drawing->TableEntries("LAYER")) {
            const QString name = m_drawing->Text(m_drawing->records[size_t(i)], 2);
            TLayerState s;
            bool found = false;
            for (const TLayerState& stored : *m_result->Layers)
                if (stored.Name.compare(name, Qt::CaseInsensitive) == 0) {
                    s = stored;
                    // Names are matched without regard to case, and the drawing's spelling
                    // replaces the stored one.
                    s.Name = name;
                    found = true;
                    break;
                }
            // A layer the configuration did not hold yet gets the state it has in the drawing.
            if (!found)
                for (const TLayerState& own : current)
                    if (own.Name == name) s = own;
            shown.push_back(s);
        }
        *m_result->Layers = std::move(shown);
    }
    done(Accepted);
}

// True when the window may close: nothing was changed, or the user agreed to lose the changes. The
// question is asked only in the first case's absence, as the test stops at an unchanged window.
bool TCadDrawForm::MayDiscard()
{
    // Nothing is thrown away unasked: changed elements, changed layers, a contour.
    bool changed = false;
    // An element state of 1 to 3 counts as changed.
    if ((m_mode == 1 || m_mode == 8) && d->elements)
        for (const TElementItem& e : *d->elements) changed = changed || (e.State >= 1 && e.State <= 3);
    if (m_mode == 3 && d->profileId == -3) changed = true;
    if ((m_mode == 7 || m_mode == 8) && !m_contour.isEmpty()) changed = true;
    return !changed || core::messageDlg(QStringLiteral("Закрити вікно та відмінити зміни?"), core::MsgKind::Confirmation,
                                        core::mbYesNo) == core::mrYes;
}

void TCadDrawForm::Cancel()
{
    if (MayDiscard()) done(Rejected);
}

// Ignoring the event keeps the window open. A preview has to be left first, since RunExport is
// then still in its waiting loop and will use the window's widgets afterwards.
void TCadDrawForm::closeEvent(QCloseEvent* event)
{
    // Not while the element editor draws or a page is previewed.
    if (m_mode == 2 || m_mode == 11 || d->inPreview) {
        event->ignore();
        return;
    }
    // The window's own close button is "Відмінити": a drawn contour is not lost unasked.
    if (isVisible() && !MayDiscard()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc leaves a preview first. Otherwise it goes through CancelAction, which asks about unsaved
// changes; QDialog's own handling of the key would reject the dialog without asking.
void TCadDrawForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (d->previewPanel->isVisible()) {
            d->previewPanel->hide();
            return;
        }
        CancelAction->trigger();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Handles the mouse on the viewport: zooming, panning, picking, drawing and selecting. Returning
// true keeps the event from the view's own handling.
bool TCadDrawForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != d->view->viewport()) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        // Once the user has zoomed or panned, a resize no longer changes the view.
        if (!d->userZoomed) FitAndMark();
        break;
    case QEvent::Enter:
        // The navigator takes the keys as soon as the pointer is over it.
        d->view->setFocus();
        break;
    case QEvent::Wheel: {
        d->userZoomed = true;
        auto* w = static_cast<QWheelEvent*>(event);
        // 0.8 is the reverse of 1.25, so one step in and one step out give the old scale.
        const double factor = w->angleDelta().y() > 0 ? 1.25 : 0.8;
        d->view->scale(factor, factor);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        d->pressAt = m->position().toPoint();
        // In the drawing modes a point is set on the press, so the left button does not pan there;
        // the middle button does.
        if (m->button() == Qt::LeftButton && (m_mode == 7 || m_mode == 8 || m_mode == 9)) {
            const QPointF p = d->view->mapToScene(m->position().toPoint());
            ClickAt(QPointF(p.x(), -p.y()));
            return true;
        }
        // In the remaining modes except 10 the left button starts a pan. Whether it was a click is
        // decided on release.
        if (m->button() == Qt::MiddleButton || (m->button() == Qt::LeftButton && m_mode != 10)) {
            d->panning = true;
            d->panFrom = m->position().toPoint();
            return true;
        }
        if (m->button() == Qt::LeftButton && m_mode == 10) {
            d->selecting = true;
            d->bandOrigin = m->position().toPoint();
            // A new selection starts by dropping the old one, which also disables saving until the
            // button is released.
            SetSelectedRect(QRect());
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        const QPointF p = d->view->mapToScene(m->position().toPoint());
        // During a drag the pointer is not tracked, so hover frames and rubber lines do not change
        // under it.
        if (!d->panning && !d->selecting) PointerAt(QPointF(p.x(), -p.y()));
        if (d->selecting) {
            d->band->setGeometry(QRect(d->bandOrigin, m->position().toPoint()).normalized());
            d->band->show();
            return true;
        }
        if (d->panning) {
            d->userZoomed = true;
            const QPoint delta = m->position().toPoint() - d->panFrom;
            // The starting point moves along, so each step scrolls just by the distance since the
            // last event.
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
        // A click without a drag picks in the modes that pan with the left button.
        if (d->panning && m->button() == Qt::LeftButton &&
            (m->position().toPoint() - d->pressAt).manhattanLength() < 4 &&
            (m_mode == 1 || m_mode == 4 || m_mode == 5 || m_mode == 6)) {
            // Moves are summed over both axes: 2 and 1 pixels make 3 and count as a click, 2 and 2
            // make 4 and were a pan. The flag is cleared before ClickAt, which may close the
            // window.
            d->panning = false;
            const QPointF p = d->view->mapToScene(m->position().toPoint());
            ClickAt(QPointF(p.x(), -p.y()));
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
    // The window takes these lists over and uses them in place of any the caller gave to
    // PreparePlanWindow, which stay untouched.
    d->ownZones = std::move(zones);
    d->ownProfiles = std::move(profiles);
    d->zones = &d->ownZones;
    d->profiles = &d->ownProfiles;
    UpdateActions();
}

// A reference to the settings in use: the caller's own object when one was given, so changes reach
// the caller.
TCadDrawSettings& TCadDrawForm::OutputSettings() { return *d->settings; }
int TCadDrawForm::ProfileId() const { return d->profileId; }

// Layers changed: the entities stay as prepared, the picture is painted again.
void TCadDrawForm::RepaintDrawing()
{
    if (d->planItem) d->planItem->Repaint();
    d->view->viewport()->update();
}

// Gives the drawing's layers the states listed and records the profile. With no list, as for an id
// that has no profile, it returns false and leaves both as they were.
bool TCadDrawForm::ApplyLayerProfile(int id, const std::vector<TLayerState>* layers)
{
    if (!layers || !m_drawing) return false;
    ApplyLayerStates(*m_drawing, layers);
    d->profileId = id;
    ShowProfile();
    RepaintDrawing();
    return true;
}

// Sets the profile button's pressed state and caption from profileId, then fits the panel, since a
// new caption may need more width.
void TCadDrawForm::ShowProfile()
{
    if (d->profileId == -2) {
        ConfigProfileAction->setChecked(false);
        ConfigProfileAction->setText(QStringLiteral("Профіль"));
    } else {
        // Starts empty, because ProfileCaption leaves it alone for an id it does not know.
        QString caption;
        ProfileCaption(*d->profiles, d->profileId, caption);
        ConfigProfileAction->setChecked(true);
        ConfigProfileAction->setText(ShortCaption(caption));
    }
    FitToolPanel();
}

void TCadDrawForm::FitToolPanel()
{
    if (!d->tools) return;
    // The least width. A button asking for 100 pixels with margins of 9 on each side and the list
    // button's 18 makes the panel 136 wide.
    int width = 110;
    if (d->profileButton && d->zoneButton) {
        const QMargins m = d->tools->layout()->contentsMargins();
        for (QToolButton* b : {d->profileButton, d->zoneButton})
            width = std::max(width, m.left() + m.right() + b->sizeHint().width() + kListButtonWidth);
    }
    if (d->tools->width() != width || d->tools->minimumWidth() != width) d->tools->setFixedWidth(width);
}

void TCadDrawForm::FillProfileMenu()
{
    // Deletes the entries the menu made for itself; the two actions added next belong to the
    // window and survive.
    d->profileMenu->clear();
    d->profileMenu->addAction(EditConfigProfileAction);
    d->profileMenu->addAction(DefaultConfigProfileAction);
    d->profileMenu->addSeparator();
    bool checked = false;
    for (size_t i = 0; i < d->profiles->size(); ++i) {
        const TLayerConfigProfile& p = (*d->profiles)[i];
        if (p.Id == -1) continue;
        QAction* a = d->profileMenu->addAction(p.Name);
        a->setObjectName(QStringLiteral("MIC%1").arg(i));
        a->setCheckable(true);
        // If several profiles carry the current id, only the first is ticked.
        a->setChecked(!checked && p.Id == d->profileId);
        checked = checked || a->isChecked();
        // The entry keeps the id and looks its layers up when chosen, so it holds no reference
        // into the list.
        const int id = p.Id;
        connect(a, &QAction::triggered, this, [this, id] {
            ApplyLayerProfile(id, ProfileLayers(*d->profiles, id));
        });
    }
}

void TCadDrawForm::FillZoneMenu()
{
    d->zoneMenu->clear();
    for (size_t i = 0; i < d->zones->size(); ++i) {
        const TZoneItem& z = (*d->zones)[i];
        // These two zones are worked out from the current item, so they are offered only when
        // there is one.
        if ((z.Id == -1 || z.Id == -5) && !CurrentItem()) continue;
        QAction* a = d->zoneMenu->addAction(z.Name);
        a->setObjectName(QStringLiteral("MIZ%1").arg(i));
        a->setCheckable(true);
        a->setChecked(z.Id == d->zoneId);
        const int id = z.Id;
        connect(a, &QAction::triggered, this, [this, id] { ShowZone(id); });
    }
}

// Marks a zone on the plan, or clears the mark for id 0. The old mark goes first, and zoneId stays
// 0 until the new rectangle is known, so a cancelled pick or an error leaves no zone chosen.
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
        FitToolPanel();
        SetStatus(QStringLiteral("Зона не вибрана"));
        return;
    }
    QRectF rect;
    QString caption;
    for (const TZoneItem& z : *d->zones)
        if (z.Id == id) caption = z.Name;
    try {
        if (id == -3) {
            // The visible part of the plan, turned to drawing coordinates. A view from scene y
            // -300 to -100 becomes a rectangle from 100 to 300, whose top() is the lower edge on
            // the plan.
            const QRectF scene = d->view->mapToScene(d->view->viewport()->rect()).boundingRect();
            rect = QRectF(scene.left(), -scene.bottom(), scene.width(), scene.height());
        } else if (id == -4) {
            // The rectangle is picked in a second window of this class, prepared in mode 9 on the
            // same file. Its result text stays empty until two corners are set.
            TCadDrawForm picker(this);
            TResultItem picked;
            picker.PreparePlanWindow(9, m_gridMinor, m_gridStep, m_fileName, &picked);
            if (core::execModal(picker) != QDialog::Accepted) {
                // The click on the button has already pressed it, so a cancelled pick has to
                // release it again.
                ZoneAction->setChecked(false);
                return;
            }
            const TDrawingBox box = BoxFromVertexText(picked.Text);
            if (!box.IsEmpty()) rect = QRectF(box.Left, box.Bottom, box.Right - box.Left, box.Top - box.Bottom);
        } else {
            rect = ZoneRectOf(*m_drawing, *d->zones, id, CurrentItem());
        }
    } catch (const VedError& e) {
        SetStatus(e.text());
        return;
    }
    // A zone that comes out empty is replaced by the whole drawing.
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
    FitToolPanel();
    SetStatus(QStringLiteral("Зона: ") + caption);
}

bool TCadDrawForm::InPreview() const { return d->inPreview; }

QString TCadDrawForm::MakeUniqueFileName(const QString& fileName, int position)
{
    return cad::MakeUniqueFileName(fileName, position);
}

// Runs the job dialog and then the job. A preview leads back to the dialog with the same settings;
// a finished or failed job ends the loop.
void TCadDrawForm::ExportOrPrint(bool print)
{
    if (!m_drawing) return;
    // A reference into the settings, so what the user chooses in the dialog is offered again next
    // time.
    TExportItem& item = print ? d->settings->Print : d->settings->Export;
    const QStringList pages = DrawingPageNames(*m_drawing);
    // Again after a preview, until the user runs the job or cancels.
    do {
        // The name the user chose is offered again, not the one the last export was made
        // unique to (export_1.pdf would become export_1_1.pdf).
        if (!print && !d->exportWritten.isEmpty() && item.FileName == d->exportWritten) item.FileName = d->exportChosen;
        TCadDrawExportForm dialog(this);
        dialog.OpenExportDialog(*d->zones, *d->profiles, pages, CurrentItem() != nullptr, &item, print);
        if (m_drawing->underlay) {
            dialog.ConfigCB->setEnabled(false);
            dialog.ConfigCB->setToolTip(PictureHasNoLayersText(m_drawing->underlay->fileName));
        }
        if (core::execModal(dialog) != QDialog::Accepted) return;
        // Kept before the job runs, because RunExport may put a made-unique name into the item.
        const QString chosen = item.FileName;
        if (RunExport(item) && !print && !item.Preview) {
            d->exportChosen = chosen;
            d->exportWritten = item.FileName;
        }
    } while (item.Preview);
}

// Carries out one job or shows its page. False means that the user cancelled or an error occurred;
// the error has then already been shown, so callers need not report it.
bool TCadDrawForm::RunExport(TExportItem& item)
{
    if (!m_drawing) return false;
    PlanOutputContext context;
    context.zones = d->zones;
    // "*Стенд/острів" and "*Авто" are worked out from the item the window is prepared on.
    context.current = CurrentItem();
    // A picture has no layers for a profile to set.
    context.profiles = m_drawing->underlay ? nullptr : d->profiles;
    context.useNullWidth = d->settings->IsUseNullWidth;
    // Called while the job runs, and only for zones that depend on this window. It uses the window
    // and its view, so the context must not outlive this call.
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
        // This window steps aside while the rectangle is picked and returns whatever the answer,
        // before the cancel is thrown.
        if (wasVisible) hide();
        const int answer = core::execModal(picker);
        if (wasVisible) show();
        if (answer != QDialog::Accepted) throw AbortError();
        const TDrawingBox box = BoxFromVertexText(picked.Text);
        return box.IsEmpty() ? QRectF() : QRectF(box.Left, box.Bottom, box.Right - box.Left, box.Top - box.Bottom);
    };
    try {
        if (item.Preview || ExportFormatIndex(item.FormatId) == epPreview) {
            // A page can only be shown in a visible window; without one the preview counts as
            // done.
            if (!isVisible()) return true;
            // The window keeps its size: the bar and the page take the room of the plan, the
            // panels and the element editor's tool bar.
            const QSize kept = size();
            // The information and tool panels make room for the page and come back as they were.
            const bool infoShown = !d->infoPanel->isHidden();
            QWidget* editorBar = d->editor ? d->editor->ToolsBar() : nullptr;
            const bool editorBarShown = editorBar && !editorBar->isHidden();
            d->view->hide();
            d->tools->hide();
            d->infoPanel->hide();
            if (editorBar) editorBar->hide();
            d->previewPicture->show();
            d->previewPanel->show();
            // Lays the window out at once, so the picture label has its final size when the page
            // is drawn to fit it.
            layout()->activate();
            const QImage page = RenderPlanPage(*m_drawing, item, context, d->previewPicture->contentsRect().size());
            d->previewPicture->setPixmap(QPixmap::fromImage(page));
            d->inPreview = true;
            // Every action waits while the page is shown.
            std::vector<std::pair<QAction*, bool>> suspended;
            for (QAction* a : actions()) {
                // Each action's state is noted, so that after the preview the disabled ones stay
                // disabled and the rest come back.
                suspended.emplace_back(a, a->isEnabled());
                a->setEnabled(false);
            }
            // Until the bar is left by a click or Esc.
            while (d->previewPanel->isVisible() && isVisible())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
            for (const auto& [a, enabled] : suspended) a->setEnabled(enabled);
            d->inPreview = false;
            d->previewPanel->hide();
            d->previewPicture->hide();
            d->previewPicture->clear();
            d->view->show();
            d->tools->show();
            d->infoPanel->setVisible(infoShown);
            if (editorBar) editorBar->setVisible(editorBarShown);
            layout()->activate();
            // Swapping the panels may have changed the window's size; a maximized or full-screen
            // window is left to the system.
            if (!isMaximized() && !isFullScreen() && size() != kept) resize(kept);
            return true;
        }
        RunPlanOutput(*m_drawing, item, context);
        // The item's file name is read after the job, so the message names the file really
        // written.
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

// Lets the user mark a zone on a drawing. zoneText holds the zone to show first and receives the
// new one; it stays unchanged on cancel. A VedError from loading the drawing passes on to the
// caller.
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

// Lets the user view and change a layer configuration on a drawing. The window works on a copy, so
// layers changes only when the user saves.
bool ShowCadConfigPreview(const QString& drawingFile, std::vector<TLayerState>& layers)
{
    TCadDrawForm form(QApplication::activeWindow());
    TResultItem result;
    // The copy must live as long as the window may save, because result points at it and Save
    // writes into it.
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

// Opens a drawing for viewing in mode 1, where a click shows details instead of returning a pick.
// The result is not used; it is there because the preparation takes one.
void ShowCadPlanView(const QString& drawingFile, int gridMinor, double gridStep, const QString& title)
{
    TCadDrawForm form(QApplication::activeWindow());
    TResultItem result;
    form.PreparePlanWindow(1, gridMinor, gridStep, drawingFile, &result);
    if (!title.isEmpty()) form.setWindowTitle(form.windowTitle() + QStringLiteral(" - ") + title);
    core::execModal(form);
}

} // namespace cad
