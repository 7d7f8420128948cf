// The element editor over a real plan view (offscreen) and a drawing of the drawing model:
// element kinds and codes, markers, the shapes' handles and measuring panels, drawing by
// presses, editing and deleting stored elements, and the manager's events.
#include "cad/editor/CadUtils.h"
#include "cad/editor/EditEntities.h"
#include "cad/editor/EditManager.h"
#include "cad/editor/EditToolsBar.h"
#include "cad/editor/PlanRecords.h"
#include "core/session/Messages.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/Error.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QToolButton>
#include <QMouseEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace cad;

// A plan view of 800 × 600 pixels, 10 drawing units a pixel, the drawing's origin at pixel
// (100, 500); pointer points snap to whole tens, so pixels give exact drawing points.
struct PlanView {
    // Members are destroyed in reverse order, so the view goes before its scene. A manager is
    // given plain pointers to the view and the drawing, so each test declares the plan before the
    // manager and the plan outlives it.
    QGraphicsScene scene;
    QGraphicsView view;
    std::unique_ptr<DxfDrawing> drawing = DxfDrawing::CreateNew();
    PlanView()
    {
        view.setScene(&scene);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        // At 0.1 pixel a unit this is 20000 pixels each way, far more than the view shows. A scene
        // smaller than the view would be aligned by Qt instead of scrolled, and centerOn below
        // could not put the origin at a chosen pixel.
        scene.setSceneRect(-100000, -100000, 200000, 200000);
        view.resize(800, 600);
        view.setTransform(QTransform::fromScale(0.1, 0.1));
        view.show();
        // Scene point (0, 0) at pixel (100, 500).
        const QPointF now = view.mapToScene(QPoint(100, 500));
        // Shifting the centre by minus the scene point now under pixel (100, 500) brings scene (0,
        // 0) to that pixel. The centre of the view ends near scene (3000, -2000), 300 pixels right
        // of the origin and 200 above it.
        view.centerOn(view.mapToScene(view.viewport()->rect().center()) - now);
        drawing->EnsureLayer(QStringLiteral("_red_line"));
    }
    // The drawing point of a pixel, snapped to tens.
    static QPointF snap(const QPointF& p) { return {std::round(p.x() / 10) * 10, std::round(p.y() / 10) * 10}; }
    // Turns a pixel into the drawing point the manager should get for it, so that tests can state
    // expected vertices in pixels. The scene's y grows downwards and the drawing's upwards, hence
    // the minus: pixel (300, 200) is scene (2000, -3000) and drawing point (2000, 3000).
    TDrawPoint at(const QPoint& pixel) const
    {
        const QPointF s = snap(QPointF(view.mapToScene(pixel).x(), -view.mapToScene(pixel).y()));
        return {s.x(), s.y(), 0};
    }
    // Events go to the viewport, since that is where a QGraphicsView receives its mouse input.
    // sendEvent returns after the handlers have run, so the event can live on the stack and a test
    // can check the result on its next line.
    void send(QEvent::Type type, const QPoint& pixel, Qt::MouseButton button = Qt::LeftButton,
              Qt::MouseButtons buttons = Qt::NoButton)
    {
        // Only a move takes the held buttons from the last argument; for other types the button
        // itself is reported as held.
        QMouseEvent e(type, QPointF(pixel), view.viewport()->mapToGlobal(QPointF(pixel)), button,
                      type == QEvent::MouseMove ? buttons : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    }
    // Reports no held button, even when a test calls it between a press and a release. A drag made
    // this way therefore works from what the editor remembered at the press, not from the buttons
    // of the move.
    void move(const QPoint& p) { send(QEvent::MouseMove, p, Qt::NoButton); }
    // The move comes first, as with a real mouse, so that the editor has the pointer at this pixel
    // before the press arrives.
    void click(const QPoint& p)
    {
        move(p);
        send(QEvent::MouseButtonPress, p);
        send(QEvent::MouseButtonRelease, p);
    }
};

// Records every event the manager tells.
struct EventLog {
    // The two lists grow together: handles[i] is the handle told with events[i], empty when the
    // event came without a record. Tests use that to find the element an event was about.
    std::vector<TEditManagerEvent> events;
    std::vector<QByteArray> handles;
    // The log's own address is the subscriber's key and is captured by the handler, so the log
    // must not be copied or moved while it is attached. It keeps handles and not record pointers;
    // tests look the record up again with FindHandle.
    void attach(TcdEditManager& m)
    {
        m.AddEventHandler(this, [this](TEditManagerEvent e, DxfRecord* r) {
            events.push_back(e);
            handles.push_back(r ? r->handle() : QByteArray());
        });
    }
    int count(TEditManagerEvent e) const { return int(std::count(events.begin(), events.end(), e)); }
};

// Replaces the manager's snapping with rounding to tens, so that the results depend only on the
// pixels pressed and not on objects nearby. The object snapping has its own test, which builds its
// manager without this function.
std::unique_ptr<TcdEditManager> makeManager(PlanView& plan, const QString& layers = QStringLiteral("_red_line"))
{
    auto m = std::make_unique<TcdEditManager>(&plan.view, plan.drawing.get(), QString(), layers);
    m->Snap = &PlanView::snap;
    return m;
}

// Collects the vertices of a light polyline in file order. An x (group 10) counts only when its y
// (group 20) follows directly, and z is set to 0.
std::vector<TDrawPoint> lwPoints(const DxfRecord& e)
{
    std::vector<TDrawPoint> out;
    // Written as i + 1 < size so that an empty record ends the loop at once; size() - 1 would wrap
    // round to a huge number.
    for (size_t i = 0; i + 1 < e.groups.size(); ++i)
        if (e.groups[i].code == 10 && e.groups[i + 1].code == 20)
            out.push_back({e.groups[i].value.toDouble(), e.groups[i + 1].value.toDouble(), 0});
    return out;
}

QList<int> modelEntities(const DxfDrawing& d) { return d.EntitiesOf(d.ModelSpace()); }

TEST(ElementKindTest, CodesAreKindsPlusOneAndOnlyKnownCodesHaveAKind)
{
    const std::pair<int, int> kinds[] = {{2, 3}, {5, 6}, {8, 9}, {9, 10}, {16, 17}, {18, 19}};
    for (auto [kind, code] : kinds) {
        EXPECT_EQ(ElementCodeOfKind(kind), code);
        EXPECT_EQ(KindOfElementCode(code), kind);
    }
    // Subtracting one would turn 0 into -1 by itself, but 43 into 42. The second check shows that
    // a code has to be a known one.
    EXPECT_EQ(KindOfElementCode(0), -1);
    EXPECT_EQ(KindOfElementCode(43), -1);
}

TEST(ElementKindTest, OnlyExactRectanglesAreEditedAsRectangles)
{
    // Top left, top right, bottom right, bottom left, then the first corner again: the form in
    // which an outline without a closed flag counts as a rectangle.
    std::vector<TDrawPoint> v{{0, 10, 0}, {20, 10, 0}, {20, 0, 0}, {0, 0, 0}, {0, 10, 0}};
    EXPECT_TRUE(TcdEditManager::IsRectangle(9, v, false));
    // No vertices at all still count for kind 9, but kind 2 below is refused even with the
    // vertices of a perfect rectangle.
    EXPECT_TRUE(TcdEditManager::IsRectangle(9, {}, false));
    auto off = v;
    // Moves the x of the closing point. An error of 2e-9 is refused and one of 1e-10 accepted, so
    // the tolerance lies between them.
    off[4][0] = 2e-9;
    EXPECT_FALSE(TcdEditManager::IsRectangle(9, off, false));
    off[4][0] = 1e-10;
    EXPECT_TRUE(TcdEditManager::IsRectangle(9, off, false));
    // Without the repeated corner the outline is open unless the last argument says that it is
    // closed.
    auto four = std::vector<TDrawPoint>(v.begin(), v.begin() + 4);
    EXPECT_FALSE(TcdEditManager::IsRectangle(9, four, false));
    EXPECT_TRUE(TcdEditManager::IsRectangle(9, four, true));
    EXPECT_FALSE(TcdEditManager::IsRectangle(2, v, false));
}

TEST(ElementMarkerTest, HitRectangleTakesLeftAndTopButNotRightAndBottom)
{
    PlanView plan;
    TcdEditRectangle edit(&plan.view);
    edit.SetActive(true);
    // The order is x1, y1, x2, y2 with y1 the top edge, because the drawing's y grows upwards.
    // Handle 0 is the top left one.
    edit.SetRect({0, 1000, 2000, 0});
    const TcdMarker* m = edit.MarkerOfKind(0);
    const QPoint p = m->GetPixel();
    // The hit area is 10 × 10 pixels, from 5 before the handle's pixel to 4 after it, both across
    // and down. The offsets -5 and 4 are the outermost hits and 5 is the first miss.
    EXPECT_TRUE(m->GetRect().contains(p + QPoint(-5, -5)));
    EXPECT_TRUE(m->GetRect().contains(p + QPoint(4, 4)));
    EXPECT_FALSE(m->GetRect().contains(p + QPoint(5, 0)));
    EXPECT_FALSE(m->GetRect().contains(p + QPoint(0, 5)));
}

TEST(ElementShapeTest, RectanglePanelAndMirroringHandle)
{
    PlanView plan;
    TcdEditRectangle edit(&plan.view);
    edit.SetActive(true);
    edit.SetRect({0, 3000, 2000, 0});
    const auto lines = edit.InfoLines();
    ASSERT_EQ(lines.size(), 4);
    // Area, perimeter, width and height of 2000 × 3000 mm in metres: 2 × 3 = 6, 2 × (2 + 3) = 10,
    // then 2 and 3, with a decimal comma.
    const QStringList expected{QStringLiteral("6,00"), QStringLiteral("10,00"), QStringLiteral("2,00"), QStringLiteral("3,00")};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i].second, expected[i]) << lines[i].first.toStdString();

    // The top-left handle dragged onto the bottom edge: height 0, no mirror.
    QPointF target(1000, 0);
    // Ignores the pointer and returns the target, so the pixel passed to MoveMarker does not
    // matter and the handle lands on an exact drawing point. The lambda holds target by reference:
    // assigning to it moves the next step.
    edit.Snap = [&](const QPointF&) { return target; };
    // Setting the current marker and Tracking by hand puts the shape into the state of a running
    // drag without sending mouse events.
    edit.CurrentMarker = edit.MarkerOfKind(0);
    edit.Tracking = true;
    edit.MoveMarker(edit.CurrentMarker, QPoint(0, 0));
    TDrawRect r = edit.GetRect();
    EXPECT_EQ(r.y1, 0);
    EXPECT_EQ(r.y2, 0);
    EXPECT_EQ(edit.CurrentMarker->Kind, 0);
    // One unit further: the drag goes on with the bottom-left handle.
    target = QPointF(1000, -1);
    edit.MoveMarker(edit.CurrentMarker, QPoint(0, 0));
    // The dragged top edge has passed the bottom one at 0, so the edges change places: the old
    // bottom becomes y1 = 0 and the pointer's -1 becomes y2. Handle 6, bottom left, is now the one
    // under the pointer, and x1 stays at 1000.
    EXPECT_EQ(edit.CurrentMarker->Kind, 6);
    r = edit.GetRect();
    EXPECT_EQ(r.x1, 1000);
    EXPECT_EQ(r.y1, 0);
    EXPECT_EQ(r.x2, 2000);
    EXPECT_EQ(r.y2, -1);
}

TEST(ElementShapeTest, CircleRadiusRoundsHalvesToEven)
{
    PlanView plan;
    TcdEditCircle edit(&plan.view);
    edit.SetActive(true);
    edit.SetRect({-5, 5, 5, -5});
    QPointF target;
    edit.Snap = [&](const QPointF&) { return target; };
    edit.CurrentMarker = edit.MarkerOfKind(3);
    edit.Tracking = true;
    // Both distances lie halfway between whole numbers. Rounding halves up would give 11 and 12;
    // only 10.5 → 10 tells the two rules apart, while 11.5 → 12 rules out plain truncation.
    for (auto [distance, radius] : {std::pair{10.5, 10.0}, std::pair{11.5, 12.0}}) {
        target = QPointF(distance, 0);
        edit.MoveMarker(edit.CurrentMarker, QPoint(0, 0));
        EXPECT_EQ(edit.MarkerPoint(3)[0] - edit.MarkerPoint(8)[0], radius) << distance;
    }
}

// A rectangle of 200 × 300 pixels drawn with the tool (the editor on): its measuring panel
// while it is adjusted; none when no rectangle is under edit.
QList<QPair<QString, QString>> drawnRectanglePanel(PlanView& plan, TcdEditManager& m)
{
    // Kind 9 is the rectangle. The presses are at drawing points (0, 0) and (2000, 3000), so it
    // becomes 2000 wide and 3000 high and stays under edit after the second press.
    m.SetNewEntityType(9);
    plan.click(QPoint(100, 500));
    plan.move(QPoint(300, 200));
    plan.click(QPoint(300, 200));
    auto* edit = dynamic_cast<TcdEditRectangle*>(m.EditEntity());
    // The cast gives null both when nothing is under edit and when the shape is of another class,
    // and the list is then empty. Callers check for four lines before they index it.
    return edit ? edit->InfoLines() : QList<QPair<QString, QString>>{};
}

TEST(ElementEditorTest, RectangleIsDrawnAddedEditedAndMeasured)
{
    PlanView plan;
    auto m = makeManager(plan);
    EventLog log;
    log.attach(*m);
    // The editor off: a tool does nothing.
    m->SetNewEntityType(9);
    // The tool was chosen before SetEnabled, so it must have started nothing.
    EXPECT_FALSE(m->Active);
    m->SetEnabled(true);
    const auto lines = drawnRectanglePanel(plan, *m);
    ASSERT_TRUE(m->Active);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].second, QStringLiteral("6,00"));
    EXPECT_EQ(lines[1].second, QStringLiteral("10,00"));
    // Two presses only shape the rectangle. It is not reported as new until a press away from its
    // handles finishes it.
    EXPECT_EQ(log.count(emAfterNewElement), 0);
    // A press away from the handle adds it.
    plan.click(QPoint(600, 100));
    ASSERT_EQ(log.count(emAfterNewElement), 1);
    EXPECT_FALSE(m->Active);
    const QByteArray handle = log.handles.back();
    ASSERT_FALSE(handle.isEmpty());
    // This reference points into the drawing's record list and is used only until the next edit;
    // further down the entity is looked up again by its handle, which stays the same.
    const DxfRecord& e = plan.drawing->records[size_t(plan.drawing->FindHandle(handle))];
    EXPECT_TRUE(e.isType("LWPOLYLINE"));
    EXPECT_EQ(plan.drawing->Text(e, 8), QStringLiteral("_red_line"));
    const auto v = lwPoints(e);
    ASSERT_EQ(v.size(), 5u);
    // It was drawn from the bottom left to the top right, yet it is stored clockwise from the top
    // left: v[0] is (0, 3000) and v[2] is (2000, 0). The fifth point repeats the first.
    EXPECT_EQ(v[0], plan.at(QPoint(100, 200)));
    EXPECT_EQ(v[2], plan.at(QPoint(300, 500)));
    TElementItem item;
    ASSERT_TRUE(ElementFromEntity(*plan.drawing, handle, item));
    // The entity is a plain LWPOLYLINE. Code 10, which is kind 9 plus one, is worked out from its
    // vertices being a rectangle.
    EXPECT_EQ(item.ElementCode, 10);
    TPointList points;
    ParseVertexText(item.Vertices, points);
    EXPECT_EQ(points.size(), 5);

    // Picked again on its layer and dragged: an edited element, the same entity.
    plan.move(QPoint(100, 350));
    // Pixel (100, 350) lies halfway up the left edge, x = 0 and y = 1500. The release alone picks
    // the element; no press is sent.
    plan.send(QEvent::MouseButtonRelease, QPoint(100, 350));
    ASSERT_TRUE(m->Active);
    EXPECT_EQ(m->EditState, 1);
    EXPECT_EQ(plan.drawing->records[size_t(plan.drawing->FindHandle(handle))].integer(60), 1); // hidden while edited
    // Handle 4 is the bottom right corner, at pixel (300, 500). It is dragged 100 pixels to the
    // right, which moves v[2] from (2000, 0) to (3000, 0).
    const QPoint corner = m->EditEntity()->MarkerOfKind(4)->GetPixel();
    plan.move(corner);
    plan.send(QEvent::MouseButtonPress, corner);
    plan.move(QPoint(400, 500));
    plan.send(QEvent::MouseButtonRelease, QPoint(400, 500));
    plan.click(QPoint(700, 50));
    ASSERT_EQ(log.count(emAfterEditElement), 1);
    const DxfRecord& changed = plan.drawing->records[size_t(plan.drawing->FindHandle(handle))];
    // Group 60 is the DXF visibility flag. It was 1 during the edit and has to return to 0, or the
    // finished element would stay hidden.
    EXPECT_EQ(changed.integer(60), 0);
    EXPECT_EQ(lwPoints(changed)[2], plan.at(QPoint(400, 500)));
}

// The measuring panel of a rectangle of 2000 × 3000 drawing units reads in metres whatever
// units the drawing declares: square metres and metres of its $INSUNITS.
TEST(ElementEditorTest, TheMeasuringPanelReadsTheDrawingsUnits)
{
    // Code 4 is millimetres, and 0 (no units) reads the same. In metres the area is 2000 × 3000 =
    // 6000000; in centimetres 20 × 30 = 600; in inches 50.8 × 76.2 = 3870.96 with a perimeter of 2
    // × 127 = 254.
    const struct {
        const char* units; // $INSUNITS
        const char* area;
        const char* perimeter;
        const char* width;
    } cases[] = {{"4", "6,00", "10,00", "2,00"},           {"0", "6,00", "10,00", "2,00"},
                 {"6", "6000000,00", "10000,00", "2000,00"}, {"5", "600,00", "100,00", "20,00"},
                 {"1", "3870,96", "254,00", "50,80"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        PlanView plan;
        plan.drawing->SetHeaderValue("$INSUNITS", 70, c.units);
        auto m = makeManager(plan);
        m->SetEnabled(true);
        const auto lines = drawnRectanglePanel(plan, *m);
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0].second, QLatin1String(c.area));
        EXPECT_EQ(lines[1].second, QLatin1String(c.perimeter));
        EXPECT_EQ(lines[2].second, QLatin1String(c.width));
    }
}

// A new text whose drawn box gives it no height (a double click, two presses on one line
// across or down) is never left 0 high: with the height box at "Не змінювати" or
// "Автопідбір" it takes its style's height, else 500 mm in the drawing's units.
TEST(ElementEditorTest, ANewTextWithoutABoxsHeightTakesASensibleHeight)
{
    // Answers the request for a text in place of a dialog, which would wait for a user. The
    // replacement is not tied to a manager, so it serves all the cases and is taken back after the
    // loop.
    SetEditTextInput([](const QString&, const QString&, QString& text, bool) {
        text = QStringLiteral("Вхід");
        return true;
    });
    enum Drawn { DoubleClick, Across, Down };
    const struct {
        int kind;           // 18 text, 16 multiline text
        Drawn drawn;
        int heightItem;     // 0 "Не змінювати", 1 "Автопідбір"
        const char* units;  // $INSUNITS
        double styleHeight; // of "STANDARD"; 0 none
        double height;      // what the text gets
    } cases[] = {
        {18, DoubleClick, 0, "4", 0, 500},   {18, Across, 0, "4", 0, 500},  {18, Down, 1, "4", 0, 500},
        {16, DoubleClick, 0, "4", 0, 500},   {16, Across, 1, "4", 0, 500},  {18, Across, 0, "6", 0, 0.5},
        {16, DoubleClick, 1, "6", 0, 0.5},   {18, DoubleClick, 0, "4", 250, 250}, {16, Across, 0, "4", 250, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " drawn " << int(c.drawn) << " item " << c.heightItem << " units "
                                          << c.units << " style " << c.styleHeight);
        PlanView plan;
        plan.drawing->SetHeaderValue("$INSUNITS", 70, c.units);
        const int style = plan.drawing->TableEntry("STYLE", QStringLiteral("STANDARD"));
        ASSERT_GE(style, 0);
        // Group 40 of a text style is its fixed height, and 0 means that the style sets none. The
        // cases with 250 show that such a height goes before the 500 mm.
        plan.drawing->records[size_t(style)].setNumber(40, c.styleHeight);
        auto m = makeManager(plan);
        EventLog log;
        log.attach(*m);
        // Chosen before the tool is used, so that the new text is made with this setting.
        m->ToolsBar()->TextPropPanel->TextHeightBox->setCurrentIndex(c.heightItem);
        m->SetEnabled(true);
        m->SetNewEntityType(c.kind);
        plan.click(QPoint(100, 500));
        if (c.drawn == DoubleClick) {
            plan.send(QEvent::MouseButtonDblClick, QPoint(100, 500));
        } else {
            // Across gives a box 2000 units wide and 0 high, Down one 0 wide and 2000 high. In the
            // second case too the text gets 500 and not the box's 2000.
            const QPoint end = c.drawn == Across ? QPoint(300, 500) : QPoint(100, 300);
            plan.move(end);
            plan.click(end);
        }
        // A text may already be added once its wording is confirmed. The press away is made only
        // when that has not happened, and the check below wants exactly one new element.
        if (log.count(emAfterNewElement) == 0) plan.click(QPoint(600, 100));
        ASSERT_EQ(log.count(emAfterNewElement), 1);
        const DxfRecord& e = plan.drawing->records[size_t(plan.drawing->FindHandle(log.handles.back()))];
        // 500 mm is 500 units with code 4 and 0.5 with code 6.
        EXPECT_DOUBLE_EQ(e.number(40), c.height);
    }
    SetEditTextInput({});
}

TEST(ElementEditorTest, PolylineVerticesByPressesAndDoubleClick)
{
    PlanView plan;
    auto m = makeManager(plan);
    EventLog log;
    log.attach(*m);
    m->SetEnabled(true);
    m->SetNewEntityType(8);
    plan.click(QPoint(100, 500));
    plan.click(QPoint(200, 500));
    plan.click(QPoint(200, 500)); // the same pixel again: no vertex
    plan.click(QPoint(200, 400));
    // Three different pixels were pressed, and the fourth vertex is the one that follows the
    // pointer until the next press.
    EXPECT_EQ(m->EditEntity()->VertexCount(), 4);
    // A double click: its first press added a vertex that followed the pointer.
    plan.move(QPoint(300, 400));
    // A double click reaches a widget as press, release, double click, release. The press fixes
    // (2000, 1000) and adds another following vertex, which the double click must drop: four
    // remain, not five.
    plan.send(QEvent::MouseButtonPress, QPoint(300, 400));
    plan.send(QEvent::MouseButtonRelease, QPoint(300, 400));
    plan.send(QEvent::MouseButtonDblClick, QPoint(300, 400));
    plan.send(QEvent::MouseButtonRelease, QPoint(300, 400));
    std::vector<TDrawPoint> v;
    auto* poly = dynamic_cast<TcdEditPolyline*>(m->EditEntity());
    ASSERT_NE(poly, nullptr);
    poly->GetVertices(v);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v.back(), plan.at(QPoint(300, 400)));
    plan.click(QPoint(700, 50));
    ASSERT_EQ(log.count(emAfterNewElement), 1);
    const int index = plan.drawing->FindHandle(log.handles.back());
    int vertices = 0;
    // A POLYLINE keeps its vertices as separate records straight after its own. The loop counts
    // them up to the first record of another type, in DXF the closing SEQEND.
    for (size_t i = size_t(index) + 1; plan.drawing->records[i].isType("VERTEX"); ++i) ++vertices;
    EXPECT_EQ(vertices, 4);
}

TEST(ElementEditorTest, PolylineOfOneVertexIsRefusedAndStaysVisible)
{
    PlanView plan;
    // The first part is the POLYLINE record itself. It is taken out because AddEntity takes the
    // head and the records that follow it as separate arguments.
    auto parts = CreatePolyline(*plan.drawing, {{0, 0, 0}}, EntityFormat{0x2FFFFFFF, -1, QString(), QStringLiteral("_red_line")});
    DxfRecord head = parts.front();
    parts.erase(parts.begin());
    const int index = plan.drawing->AddEntity(head, plan.drawing->ModelSpace(), parts);
    const QByteArray handle = plan.drawing->records[size_t(index)].handle();
    QStringList shown;
    // Collects the messages and answers OK in place of a dialog. The check further down wants
    // exactly one, so the direct call must throw without showing anything and the pick by mouse
    // must show the text once.
    core::setMessageAnswerer([&](const core::MessageRequest& r) {
        shown << r.text;
        return int(core::mrOk);
    });
    auto m = makeManager(plan);
    m->SetEnabled(true);
    try {
        m->EditCadEntity(handle);
        ADD_FAILURE();
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Недостатньо точок 1!"));
    }
    EXPECT_FALSE(m->Active);
    // A refused element must not keep the hidden flag that an edit sets, or it would vanish from
    // the plan with no edit open to bring it back.
    EXPECT_EQ(plan.drawing->records[size_t(plan.drawing->FindHandle(handle))].integer(60), 0);
    // Picked with the mouse (a closed one, so its one point can be hit): the message is shown.
    plan.drawing->records[size_t(plan.drawing->FindHandle(handle))].setInteger(70, 1);
    const QPoint at = plan.view.mapFromScene(QPointF(0, 0));
    plan.move(at);
    plan.send(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Недостатньо точок 1!")});
    EXPECT_FALSE(m->Active);
    EXPECT_EQ(plan.drawing->records[size_t(plan.drawing->FindHandle(handle))].integer(60), 0);
    core::setMessageAnswerer({});
}

TEST(ElementEditorTest, ALightPolylineNearlyARectangleIsEditedAsAPolyline)
{
    // The offset goes into the x of the fifth vertex. At 2e-9 the outline is not quite closed and
    // must open as a polyline, since a rectangle's handles would straighten it; at 0 it opens as a
    // rectangle.
    for (const double off : {2e-9, 0.0}) {
        PlanView plan;
        DxfRecord r{QByteArray("LWPOLYLINE")};
        r.add(100, "AcDbEntity");
        r.add(8, "_red_line");
        r.add(100, "AcDbPolyline");
        r.add(90, "5");
        // Not flagged as closed, so only the repeated fifth point can close the outline.
        r.add(70, "0");
        for (const TDrawPoint& p : {TDrawPoint{0, 10, 0}, TDrawPoint{20, 10, 0}, TDrawPoint{20, 0, 0}, TDrawPoint{0, 0, 0},
                                    TDrawPoint{off, 10, 0}}) {
            // The number has to keep its 2e-9 when written as a group value, otherwise both cases
            // would be the same rectangle.
            r.addNumber(10, p[0]);
            r.addNumber(20, p[1]);
        }
        const int index = plan.drawing->AddEntity(r, plan.drawing->ModelSpace());
        auto m = makeManager(plan);
        m->SetEnabled(true);
        m->EditCadEntity(plan.drawing->records[size_t(index)].handle());
        ASSERT_TRUE(m->Active) << off;
        EXPECT_EQ(dynamic_cast<TcdEditRectangle*>(m->EditEntity()) != nullptr, off == 0.0) << off;
        EXPECT_EQ(dynamic_cast<TcdEditPolyline*>(m->EditEntity()) != nullptr, off != 0.0) << off;
    }
}

TEST(ElementEditorTest, FailingSubscriberKeepsTheEventFromNoneAndIsShown)
{
    PlanView plan;
    auto m = makeManager(plan);
    QStringList shown;
    core::setMessageAnswerer([&](const core::MessageRequest& r) {
        shown << r.text;
        return int(core::mrOk);
    });
    // Only the address of this variable matters: it is the key under which the handler is
    // registered.
    int failing = 0;
    // Registered before the log. If its exception ended the round of calls, a subscriber after it
    // could miss the event; the count of 1 below shows that the log still got it.
    m->AddEventHandler(&failing, [](TEditManagerEvent e, DxfRecord*) {
        if (e == emAfterNewElement) throw VedError(QStringLiteral("Панель не відповідає"));
    });
    EventLog window;
    window.attach(*m);
    m->SetEnabled(true);
    m->SetNewEntityType(2);
    plan.click(QPoint(100, 500));
    plan.click(QPoint(200, 500));
    plan.click(QPoint(600, 100));
    EXPECT_EQ(window.count(emAfterNewElement), 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("Панель не відповідає")));
    core::setMessageAnswerer({});
}

TEST(ElementEditorTest, DeletingAndEscapeAndDrawnThenDeleted)
{
    PlanView plan;
    const int index = plan.drawing->AddEntity(
        CreateCircle(*plan.drawing, 1000, 1000, 500, EntityFormat{0x2FFFFFFF, -1, QString(), QStringLiteral("_red_line")}),
        plan.drawing->ModelSpace());
    const QByteArray handle = plan.drawing->records[size_t(index)].handle();
    auto m = makeManager(plan);
    EventLog log;
    log.attach(*m);
    m->SetEnabled(true);
    m->EditCadEntity(handle);
    ASSERT_TRUE(m->Active);
    int key = Qt::Key_Escape;
    // The result tells whether the key was used: true while an element is under edit, false for
    // the second Escape, when nothing is left to drop.
    EXPECT_TRUE(m->KeyDown(key, Qt::NoModifier));
    EXPECT_FALSE(m->Active);
    EXPECT_EQ(plan.drawing->records[size_t(plan.drawing->FindHandle(handle))].integer(60), 0);
    // Set again before each call, so that the test does not depend on what the last call left in
    // the variable.
    key = Qt::Key_Escape;
    EXPECT_FALSE(m->KeyDown(key, Qt::NoModifier));
    m->EditCadEntity(handle);
    key = Qt::Key_Delete;
    EXPECT_TRUE(m->KeyDown(key, Qt::NoModifier));
    EXPECT_EQ(log.count(emDeleteEntity), 1);
    // Finds the position of the first delete event and reads the handle at the same position. The
    // event names the deleted element although the drawing no longer has it afterwards.
    EXPECT_EQ(log.handles[size_t(std::find(log.events.begin(), log.events.end(), emDeleteEntity) - log.events.begin())],
              handle);
    EXPECT_LT(plan.drawing->FindHandle(handle), 0);
    // A new element deleted before it was added leaves nothing.
    const int before = int(modelEntities(*plan.drawing).size());
    m->SetNewEntityType(5);
    plan.click(QPoint(300, 300));
    plan.click(QPoint(350, 300));
    key = Qt::Key_Delete;
    EXPECT_TRUE(m->KeyDown(key, Qt::NoModifier));
    EXPECT_EQ(int(modelEntities(*plan.drawing).size()), before);
    EXPECT_EQ(log.count(emAfterNewElement), 0);
}

TEST(ElementEditorTest, TextAsksForItsTextAndIsAppliedWhenConfirmed)
{
    PlanView plan;
    SetEditTextInput([](const QString& caption, const QString& prompt, QString& text, bool) {
        EXPECT_EQ(caption, QStringLiteral("Текст"));
        EXPECT_EQ(prompt, QStringLiteral("Введіть текст"));
        text = QStringLiteral("Вхід");
        return true;
    });
    auto m = makeManager(plan);
    EventLog log;
    log.attach(*m);
    m->SetEnabled(true);
    m->SetNewEntityType(18);
    plan.click(QPoint(100, 500));
    plan.move(QPoint(300, 450));
    plan.click(QPoint(300, 450));
    // Taken back right after the last press and before the checks, so that a failed check cannot
    // leave the replacement in place for later tests.
    SetEditTextInput({});
    // Unlike the shapes, the text needs no press away: confirming its wording on the second press
    // adds it.
    ASSERT_EQ(log.count(emAfterNewElement), 1);
    const DxfRecord& e = plan.drawing->records[size_t(plan.drawing->FindHandle(log.handles.back()))];
    EXPECT_EQ(plan.drawing->Text(e, 1), QStringLiteral("Вхід"));
    EXPECT_GT(e.number(40), 0);
}

} // namespace

namespace {

using namespace cad;

// Sends the key straight to the widget, whichever one has the focus. It goes to the view itself,
// while mouse events go to its viewport.
void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &e);
}

TEST(ElementToolsBarTest, AltShortcutsPressToolsOnlyWhileTheEditorIsOn)
{
    PlanView plan;
    auto m = makeManager(plan);
    TcdToolsBar* bar = m->ToolsBar();
    ASSERT_NE(bar, nullptr);
    // A tool button's tag is the element code, so 10 is the rectangle of kind 9 and 6 the circle
    // of kind 5. Negative tags belong to buttons that are not drawing tools.
    EXPECT_FALSE(bar->DrawPanel->ButtonOfTag(10)->isEnabled());
    pressKey(&plan.view, Qt::Key_R, Qt::AltModifier);
    EXPECT_FALSE(m->Active);
    bar->StatePanel->Button->click();
    ASSERT_TRUE(m->Enabled);
    EXPECT_TRUE(bar->DrawPanel->ButtonOfTag(10)->isEnabled());
    EXPECT_FALSE(bar->DrawPanel->ButtonOfTag(-11)->isEnabled());
    // Ctrl+Alt+C is no shortcut.
    pressKey(&plan.view, Qt::Key_C, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_FALSE(m->Active);
    pressKey(&plan.view, Qt::Key_R, Qt::AltModifier);
    ASSERT_TRUE(m->Active);
    EXPECT_EQ(m->NewCadEntityType, 9);
    EXPECT_TRUE(bar->DrawPanel->ButtonOfTag(10)->isChecked());
    // While an element is under edit the other tools are off, and the buttons that act on that
    // element are on.
    EXPECT_FALSE(bar->DrawPanel->ButtonOfTag(6)->isEnabled());
    EXPECT_TRUE(bar->DrawPanel->ButtonOfTag(-10)->isEnabled());
    // Escape drops the edit: the tools are back, copy and delete off.
    pressKey(&plan.view, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(m->Active);
    EXPECT_FALSE(bar->DrawPanel->ButtonOfTag(10)->isChecked());
    EXPECT_TRUE(bar->DrawPanel->ButtonOfTag(6)->isEnabled());
    EXPECT_FALSE(bar->DrawPanel->ButtonOfTag(-10)->isEnabled());
    bar->StatePanel->Button->click();
    EXPECT_FALSE(m->Enabled);
    EXPECT_FALSE(bar->DrawPanel->ButtonOfTag(6)->isEnabled());
}

TEST(ElementToolsBarTest, LayerAndTextStyleBoxesOfferWhatTheEditorMayUse)
{
    PlanView plan;
    plan.drawing->EnsureLayer(QStringLiteral("Стенди"));
    plan.drawing->EnsureLayer(QStringLiteral("Alpha"));
    auto m = makeManager(plan);
    auto* layers = m->ToolsBar()->MainPropPanel->LayerBox;
    // The drawing has more layers, but the box offers only the one this manager was given.
    ASSERT_EQ(layers->count(), 1);
    EXPECT_EQ(layers->itemText(0), QStringLiteral("_red_line"));
    auto all = makeManager(plan, QString());
    EXPECT_EQ(all->ToolsBar()->MainPropPanel->LayerBox->itemText(0), QStringLiteral("0"));
    // Layer 0, the plan's own _red_line and the two added above.
    EXPECT_EQ(all->ToolsBar()->MainPropPanel->LayerBox->count(), 4);

    // A drawing with "Standard": it is selected; without: no selection, and nothing applied.
    EXPECT_EQ(m->ToolsBar()->TextPropPanel->TextStyleBox->currentText().toUpper(), QStringLiteral("STANDARD"));
    PlanView other;
    const int standard = other.drawing->TableEntry("STYLE", QStringLiteral("STANDARD"));
    ASSERT_GE(standard, 0);
    // Renames the only style the box would select by itself. The record is written directly, so
    // Invalidate follows before a manager reads the tables.
    other.drawing->records[size_t(standard)].setRaw(2, "Плакат");
    other.drawing->Invalidate();
    auto n = makeManager(other);
    auto* styles = n->ToolsBar()->TextPropPanel->TextStyleBox;
    EXPECT_EQ(styles->currentIndex(), -1);
    DxfRecord text = CreateText(*other.drawing, {0, 0, 0}, {0, 0, 0}, QStringLiteral("a"), QStringLiteral("Плакат"), 100, {});
    const QByteArray before = text.raw(7);
    // With no style selected, applying the box must leave group 7, the text's style name, as it
    // was.
    styles->ApplyToEntity(&text);
    EXPECT_EQ(text.raw(7), before);
}

TEST(ElementToolsBarTest, StyleOfAnyNameIsApplied)
{
    PlanView plan;
    // CONTINUOUS is also the name of the standard DXF linetype; as a text style it must be offered
    // and written like another name. It is added before the manager is made, so that the box lists
    // it.
    plan.drawing->AddTableEntry("STYLE", CreateTextStyle(*plan.drawing, QStringLiteral("CONTINUOUS"), QStringLiteral("Arial"),
                                                          QStringLiteral("arial.ttf"), 0, 1, 0, false, false));
    auto m = makeManager(plan);
    auto* styles = m->ToolsBar()->TextPropPanel->TextStyleBox;
    styles->setCurrentIndex(styles->findText(QStringLiteral("CONTINUOUS")));
    // findText gives -1 for a name that is not listed, and applying would then change nothing;
    // this stops the test with a clearer reason.
    ASSERT_GE(styles->currentIndex(), 0);
    DxfRecord text = CreateText(*plan.drawing, {0, 0, 0}, {0, 0, 0}, QStringLiteral("a"), QString(), 100, {});
    styles->ApplyToEntity(&text);
    EXPECT_EQ(plan.drawing->Text(text, 7), QStringLiteral("CONTINUOUS"));
}

TEST(ElementToolsBarTest, TextHeightsFollowTheDrawingsHeight)
{
    // The heights run from a five-hundredth of the drawing's height to a tenth of it: 500000 / 500
    // = 1000 and 500000 / 10 = 50000.
    const QStringList big = TcdTextHeightComboBox::Heights(500000);
    ASSERT_EQ(big.size(), 50);
    EXPECT_EQ(big.first(), QStringLiteral("1000"));
    EXPECT_EQ(big[1], QStringLiteral("2000"));
    EXPECT_EQ(big.last(), QStringLiteral("50000"));
    const QStringList small = TcdTextHeightComboBox::Heights(60000);
    // A five-hundredth of 60000 is 120. Its multiples 120, 240, 360, 480, 600, 720, 840 and 960,
    // rounded to hundreds, give this list, which is why 300 and 900 do not occur.
    const QStringList expected{"100", "200", "400", "500", "600", "700", "800", "1000"};
    EXPECT_EQ(small.mid(0, 8), expected);

    PlanView plan;
    plan.drawing->AddEntity(CreateLine(*plan.drawing, 0, 0, 0, 500000, 1, {}), plan.drawing->ModelSpace());
    auto m = makeManager(plan);
    auto* heights = m->ToolsBar()->TextPropPanel->TextHeightBox;
    EXPECT_EQ(heights->itemText(0), QStringLiteral("Не змінювати"));
    EXPECT_EQ(heights->itemText(1), QStringLiteral("Автопідбір"));
    EXPECT_EQ(heights->itemText(2), QStringLiteral("1000"));
    // The value behind "Не змінювати" is -1, which is no height, and the 250 below must survive
    // it.
    EXPECT_EQ(heights->ValueText(), QStringLiteral("-1"));
    // "Не змінювати" leaves a text's height as it is.
    DxfRecord text = CreateText(*plan.drawing, {0, 0, 0}, {0, 0, 0}, QStringLiteral("a"), QString(), 250, {});
    heights->ApplyToEntity(&text);
    EXPECT_EQ(text.number(40), 250);
    heights->setCurrentIndex(2);
    heights->ApplyToEntity(&text);
    EXPECT_EQ(text.number(40), 1000);
}

TEST(ElementToolsBarTest, ColourItemsAndWeightsOutsideTheList)
{
    PlanView plan;
    auto m = makeManager(plan);
    auto* colours = m->ToolsBar()->MainPropPanel->ColorBox;
    EXPECT_EQ(colours->itemText(0), QStringLiteral("ByLayer"));
    EXPECT_EQ(colours->itemText(1), QStringLiteral("ByBlock"));
    EXPECT_EQ(colours->itemText(2), QStringLiteral("-"));
    // Three fixed items, then the colour numbers 1 to 255 without 7, which has no item of its own.
    EXPECT_EQ(colours->count(), 3 + 254);
    EXPECT_EQ(colours->findData(7), -1);
    // Numbers 1 and 10 are the same red and share a caption. A colour without a name is written as
    // hexadecimal blue, green, red: $007F7FFF is red 255, green 127, blue 127.
    const std::pair<int, const char*> captions[] = {{1, "clRed"},    {10, "clRed"},     {8, "clGray"},
                                                    {9, "clSilver"}, {255, "clWhite"}, {11, "$007F7FFF"},
                                                    {2, "clYellow"}, {5, "clBlue"}};
    for (auto [index, caption] : captions)
        EXPECT_EQ(colours->itemText(colours->findData(index)), QLatin1String(caption)) << index;

    auto* weights = m->ToolsBar()->MainPropPanel->LWeightBox;
    EXPECT_EQ(weights->itemText(weights->count() - 1), QStringLiteral("2,11 мм"));
    weights->setCurrentIndex(weights->findText(QStringLiteral("0,25 мм")));
    DxfRecord line = CreateLine(*plan.drawing, 0, 0, 1, 1, 1, {});
    // Group 370 holds hundredths of a millimetre. The list has no 0,33, so the box keeps the 0,25
    // chosen before; 50 is listed and is shown.
    line.setInteger(370, 33);
    weights->ReadFromEntity(&line);
    EXPECT_EQ(weights->currentText(), QStringLiteral("0,25 мм"));
    line.setInteger(370, 50);
    weights->ReadFromEntity(&line);
    EXPECT_EQ(weights->currentText(), QStringLiteral("0,50 мм"));
}

TEST(ElementToolsBarTest, BoxesWriteTheirChoiceIntoANewElementAndReturnAfterAnEdit)
{
    PlanView plan;
    auto m = makeManager(plan);
    EventLog log;
    log.attach(*m);
    auto* panel = m->ToolsBar()->MainPropPanel;
    panel->ColorBox->setCurrentIndex(panel->ColorBox->findData(1));
    panel->LWeightBox->setCurrentIndex(panel->LWeightBox->findText(QStringLiteral("0,50 мм")));
    m->SetEnabled(true);
    m->SetNewEntityType(2);
    plan.click(QPoint(100, 500));
    plan.click(QPoint(200, 500));
    plan.click(QPoint(600, 100));
    ASSERT_EQ(log.count(emAfterNewElement), 1);
    const QByteArray handle = log.handles.back();
    DxfRecord* e = &plan.drawing->records[size_t(plan.drawing->FindHandle(handle))];
    EXPECT_EQ(e->integer(62), 1);
    EXPECT_EQ(e->integer(370), 50);
    // An edit shows the element's properties; a choice made during it goes when it ends.
    panel->ColorBox->setCurrentIndex(panel->ColorBox->findData(3));
    m->EditCadEntity(handle);
    EXPECT_EQ(panel->ColorBox->currentData().toInt(), 1);
    panel->ColorBox->setCurrentIndex(panel->ColorBox->findData(5));
    int key = Qt::Key_Escape;
    m->KeyDown(key, Qt::NoModifier);
    // Escape drops the 5 chosen during the edit. The box then shows 1, the element's colour, and
    // not the 3 chosen before the edit.
    EXPECT_EQ(panel->ColorBox->currentData().toInt(), 1);
    // Looked up again by its handle, because the record may have moved in the list during the
    // edit.
    e = &plan.drawing->records[size_t(plan.drawing->FindHandle(handle))];
    EXPECT_EQ(e->integer(62), 1);
}

} // namespace

namespace {

using namespace cad;

TEST(ElementSnapTest, PointsSnapToEndsMiddlesCentresAndThenTheNearestPointOnTheEditorsLayers)
{
    PlanView plan;
    const EntityFormat red{0x2FFFFFFF, -1, QString(), QStringLiteral("_red_line")};
    plan.drawing->AddEntity(CreateLine(*plan.drawing, 0, 0, 1000, 0, 1, red), plan.drawing->ModelSpace());
    plan.drawing->AddEntity(CreateCircle(*plan.drawing, 3000, 3000, 500, red), plan.drawing->ModelSpace());
    plan.drawing->AddEntity(CreateLine(*plan.drawing, 0, 2000, 1000, 2000, 1, EntityFormat{0x2FFFFFFF, -1, QString(), QStringLiteral("WALLS")}),
                            plan.drawing->ModelSpace());
    // Built directly and not with makeManager, so the manager's own snapping stays in place.
    auto m = std::make_unique<TcdEditManager>(&plan.view, plan.drawing.get(), QString(), QStringLiteral("_red_line"));
    // 8 pixels are 80 drawing units here.
    const std::pair<QPointF, QPointF> cases[] = {
        {QPointF(30, 20), QPointF(0, 0)},          // end point
        {QPointF(520, -40), QPointF(500, 0)},      // middle point
        {QPointF(3050, 2960), QPointF(3000, 3000)}, // centre
        {QPointF(250, 30), QPointF(250, 0)},       // nearest point of the line
        {QPointF(3000, 3560), QPointF(3000, 3500)}, // nearest point of the circle
        {QPointF(520, 2010), QPointF(520, 2010)},  // another layer: no snapping
        {QPointF(5000, 5000), QPointF(5000, 5000)}};
    // An end, middle or centre within reach goes before a nearer point on the line: (520, -40) is
    // about 45 from the middle and only 40 from (520, 0), yet it goes to the middle. (250, 30) has
    // no such point within 80 and takes the nearest one. (520, 2010) is 10 from a line on WALLS
    // and stays put, as that layer is not the editor's.
    for (const auto& [pointer, snapped] : cases) {
        const QPointF got = m->ObjectSnap(pointer);
        EXPECT_NEAR(got.x(), snapped.x(), 1e-6) << pointer.x() << ";" << pointer.y();
        EXPECT_NEAR(got.y(), snapped.y(), 1e-6) << pointer.x() << ";" << pointer.y();
    }
}

} // namespace

namespace {

using namespace cad;

TEST(PlanElementListTest, TheWindowsListFollowsNewChangedAndDeletedElements)
{
    PlanView plan;
    const EntityFormat red{0x2FFFFFFF, -1, QString(), QStringLiteral("_red_line")};
    const int stored = plan.drawing->AddEntity(CreateCircle(*plan.drawing, 5000, 2000, 500, red), plan.drawing->ModelSpace());
    // The editor gets pointers to this list and to mode and changes both itself. Elements may be
    // added and removed, so the test reads them by index each time.
    std::vector<TElementItem> elements(1);
    elements[0].Id = 77;
    elements[0].ElementCode = 6;
    elements[0].Entity = plan.drawing->records[size_t(stored)].handle();
    int mode = 1;
    int redrawn = 0;
    auto m = CreatePlanElementEditor(&plan.view, plan.drawing.get(), nullptr, &elements, &mode, [&] { ++redrawn; });
    m->Snap = &PlanView::snap;
    EXPECT_FALSE(m->Enabled);
    m->SetEnabled(true);
    m->SetNewEntityType(2);
    // The mode is 2 while an element is being drawn or edited and returns to 1 when it is
    // finished.
    EXPECT_EQ(mode, 2);
    plan.click(QPoint(100, 500));
    plan.click(QPoint(200, 500));
    plan.click(QPoint(600, 100));
    EXPECT_EQ(mode, 1);
    EXPECT_GT(redrawn, 0);
    ASSERT_EQ(elements.size(), 2u);
    // State 1 is new, 2 changed and 3 deleted. A new element has Id 0, as it is not stored yet,
    // and its code 3 is the line's kind 2 plus one.
    EXPECT_EQ(elements[1].State, 1);
    EXPECT_EQ(elements[1].Id, 0);
    EXPECT_EQ(elements[1].ElementCode, 3);
    EXPECT_EQ(elements[1].Layer, QStringLiteral("_red_line"));
    // A new element changed stays new; a stored one becomes changed.
    m->EditCadEntity(elements[1].Entity);
    // Calling OnFinish applies the edit without a press away from the handles.
    m->EditEntity()->OnFinish(m->EditEntity());
    EXPECT_EQ(elements[1].State, 1);
    m->EditCadEntity(elements[0].Entity);
    m->EditEntity()->OnFinish(m->EditEntity());
    EXPECT_EQ(elements[0].State, 2);
    EXPECT_EQ(elements[0].ElementCode, 6);
    EXPECT_EQ(elements[0].Radius, 500);
    // Deleted: the stored one is marked, the new one goes from the list.
    m->EditCadEntity(elements[0].Entity);
    int key = Qt::Key_Delete;
    m->KeyDown(key, Qt::NoModifier);
    // A stored element stays in the list, marked, so that its deletion can still be carried out by
    // its Id. The new one therefore keeps index 1 until it is deleted in turn and removed
    // outright.
    EXPECT_EQ(elements[0].State, 3);
    m->EditCadEntity(elements[1].Entity);
    key = Qt::Key_Delete;
    m->KeyDown(key, Qt::NoModifier);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].Id, 77);
}

TEST(ElementEditorTest, CopyAddsANewElementAndLeavesTheSourceAsItWas)
{
    PlanView plan;
    const EntityFormat red{0x2FFFFFFF, -1, QString(), QStringLiteral("_red_line")};
    const int index = plan.drawing->AddEntity(CreateLine(*plan.drawing, 0, 0, 1000, 0, 1, red), plan.drawing->ModelSpace());
    const QByteArray source = plan.drawing->records[size_t(index)].handle();
    auto m = makeManager(plan);
    EventLog log;
    log.attach(*m);
    m->SetEnabled(true);
    m->EditCadEntity(source);
    // The open edit turns into the drawing of a new element, so finishing it must report a new
    // element and not an edited one.
    m->Connect()->CopyCadEntity();
    // The copy's end moved away, then applied.
    TcdMarker* end = m->EditEntity()->VertexMarker(1);
    // The end vertex is set directly, with no drag. The copy then ends at x = 3000 (group 11),
    // while the source keeps 1000.
    end->Point = {3000, 2000, 0};
    m->EditEntity()->OnFinish(m->EditEntity());
    ASSERT_EQ(log.count(emAfterNewElement), 1);
    EXPECT_EQ(log.count(emAfterEditElement), 0);
    const DxfRecord& copy = plan.drawing->records[size_t(plan.drawing->FindHandle(log.handles.back()))];
    EXPECT_NE(copy.handle(), source);
    EXPECT_EQ(copy.number(11), 3000);
    const DxfRecord& kept = plan.drawing->records[size_t(plan.drawing->FindHandle(source))];
    EXPECT_EQ(kept.number(11), 1000);
    // Opening the source for editing hid it; after the copy it has to be visible again.
    EXPECT_EQ(kept.integer(60), 0);
}

TEST(ElementMarkerTest, PanningButtonsShowTheHandAndHandlesTheirOwnCursor)
{
    PlanView plan;
    auto m = makeManager(plan);
    m->SetEnabled(true);
    const int index = plan.drawing->AddEntity(
        CreateCircle(*plan.drawing, 2000, 2000, 1000, EntityFormat{0x2FFFFFFF, -1, QString(), QStringLiteral("_red_line")}),
        plan.drawing->ModelSpace());
    m->EditCadEntity(plan.drawing->records[size_t(index)].handle());
    TcdEditCustomEntity* edit = m->EditEntity();
    ASSERT_NE(edit, nullptr);
    // A move with the right button held, away from the handles: the hand shows that the plan is
    // being panned. The same move without a button gives the cross.
    plan.send(QEvent::MouseMove, QPoint(700, 50), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(edit->CurrentCursor(), int(Qt::OpenHandCursor));
    plan.move(QPoint(700, 50));
    EXPECT_EQ(edit->CurrentCursor(), int(Qt::CrossCursor));
    // Handle 8 is the circle's centre, (2000, 2000) at pixel (300, 300). Moving over it also makes
    // it the current marker, which the press below then drags.
    plan.move(edit->MarkerOfKind(8)->GetPixel());
    EXPECT_EQ(edit->CurrentCursor(), int(Qt::SizeAllCursor));
    EXPECT_EQ(edit->CurrentMarker, edit->MarkerOfKind(8));
    // A press on the handle drags it; the release ends the drag, the circle moved.
    const QPoint from = edit->MarkerOfKind(8)->GetPixel();
    plan.send(QEvent::MouseButtonPress, from);
    EXPECT_TRUE(edit->Dragging);
    plan.move(from + QPoint(50, 0));
    plan.send(QEvent::MouseButtonRelease, from + QPoint(50, 0));
    EXPECT_FALSE(edit->Tracking);
    // The release ends only the drag. The circle stays under edit, with its centre 50 pixels
    // further right, at x = 2500.
    EXPECT_TRUE(m->Active);
    EXPECT_EQ(edit->MarkerPoint(8)[0], plan.at(from + QPoint(50, 0))[0]);
}

} // namespace
