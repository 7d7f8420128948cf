/*
 * Two dialogs that edit one row each: a zone's contour, or a configuration's layer states, both
 * inside the frame that buildEditor makes. An Open call binds the row's data set and has to come
 * before the matching InitNew and Save calls, which use that pointer unchecked. From then on the
 * row is the shared state: the pick action passes a copy of the value through a preview window and
 * stores it back, the clear action stores null, and the dataChanged connection redraws the picture
 * and refreshes the actions. Saving only checks that the name and the value are filled in; the
 * dialog is then accepted and the row stays in its edit session.
 */
#include "cad/editor/CadZoneForms.h"

#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadPlanData.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/DrawingRenderer.h"
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace cad {

namespace {

// The picture of an editor: a click runs "Вибрати" when it is enabled; both actions in its
// popup menu.
class PictureLabel : public QLabel {
public:
    PictureLabel(QAction* pick, QAction* clear) : m_pick(pick)
    {
        setObjectName(QStringLiteral("Image1"));
        // With the size hint ignored below, this minimum is what keeps the layout from squeezing
        // the picture away.
        setMinimumSize(220, 220);
        // The picture is drawn at the label's size: the pixmap never asks for more.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        setAlignment(Qt::AlignCenter);
        // Under this policy Qt builds the popup from the label's own action list, so adding the
        // two actions is all the menu needs.
        setContextMenuPolicy(Qt::ActionsContextMenu);
        addAction(pick);
        addAction(clear);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Only the left button picks: the right one opens the popup menu and must not start the
        // preview as well.
        if (e->button() == Qt::LeftButton && m_pick->isEnabled()) m_pick->trigger();
    }

private:
    QAction* m_pick;
};

// The owner becomes the action's parent and deletes it. The object name matters beyond lookup:
// buildEditor names the button after it, so "NewZoneAction" gives "NewZoneActionBtn".
QAction* editorAction(QWidget* owner, const char* name, const QString& caption, const QString& hint)
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    return a;
}

// Called before each write to a row. A row being inserted is left in that state; only a row in
// neither state is put into edit.
void zoneEnsureEditing(data::MemDataSet* ds)
{
    if (ds->state() != data::MemDataSet::State::Edit && ds->state() != data::MemDataSet::State::Insert) ds->edit();
}

// The editor's frame: the name, the picture group with its buttons, "Записати",
// "Відмінити" and the help button.
TDBEdit* buildEditor(QDialog* dialog, const QString& groupCaption, const char* groupName, QAction* pick, QAction* clear,
                     QLabel*& picture, QWidget*& group, const char* nameField)
{
    auto* root = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    auto* name = new TDBEdit;
    name->setObjectName(QStringLiteral("SnameDBEdit"));
    // Only the field is named here; the data source is joined later, by OpenZone or OpenConfig.
    name->SetDataField(QLatin1String(nameField));
    form->addRow(QStringLiteral("Назва"), name);
    root->addLayout(form);
    auto* box = new QGroupBox(groupCaption);
    box->setObjectName(QLatin1String(groupName));
    // A group box takes no focus by default. It needs some here because checkRequired hands the
    // group over as the control to go to when the value is missing.
    box->setFocusPolicy(Qt::StrongFocus);
    auto* bl = new QVBoxLayout(box);
    picture = new PictureLabel(pick, clear);
    bl->addWidget(picture, 1);
    auto* row = new QHBoxLayout;
    for (QAction* a : {pick, clear}) {
        auto* b = new QPushButton(a->text());
        b->setObjectName(a->objectName() + QStringLiteral("Btn"));
        b->setToolTip(a->toolTip());
        QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // A push button does not follow an action by itself, so its enabled state and hint are
        // copied on each change. UpdateActions therefore has to set the actions only.
        QObject::connect(a, &QAction::changed, b, [a, b] {
            b->setEnabled(a->isEnabled());
            b->setToolTip(a->toolTip());
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    bl->addLayout(row);
    root->addWidget(box, 1);
    group = box;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Записати"));
    // The save button is not connected here: each form finds it by this name and connects its own
    // check.
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"));
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto* help = new QPushButton(QStringLiteral("Довідка"));
    help->setObjectName(QStringLiteral("HelpBtn"));
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    root->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, dialog, [dialog] {
        // The dialog's object name serves as the help topic, so renaming the dialog changes the
        // topic asked for.
        if (D2) D2->ShowHelpTopic(dialog->objectName());
    });
    core::updateHelpControl(help);
    return name;
}

// Checks the name first and the value second, so the user is told of one missing field at a time.
// The name control must really be a TDBEdit, as the one from buildEditor is.
bool checkRequired(data::MemDataSet* ds, QLineEdit* name, const QString& nameField, QWidget* group,
                   const QString& valueField)
{
    auto* edit = static_cast<TDBEdit*>(name);
    // The typed text has to reach the row before the row is checked; otherwise a name just entered
    // would count as empty.
    if (!edit->UpdateRecord()) return false;
    if (TD1::IsFieldEmpty(*ds, nameField)) return TD1::CheckRequiredFields(*ds, {name}, {nameField});
    // A value that is not null but reads as an empty string counts as missing too.
    if (ds->isNull(valueField) || ds->asString(valueField).isEmpty())
        return TD1::CheckRequiredFields(*ds, {group}, {valueField});
    return true;
}

} // namespace

// --- zone -----------------------------------------------------------------------------------

TCadZoneForm::TCadZoneForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CadZoneForm"));
    setWindowTitle(QStringLiteral("Зона"));
    NewZoneAction = editorAction(this, "NewZoneAction", QStringLiteral("Вибрати"),
                                 QStringLiteral("Відкрити план і вибрати зону прямокутником"));
    ClearZoneAction = editorAction(this, "ClearZoneAction", QStringLiteral("Очистити"), QStringLiteral("Очистити зону"));
    QWidget* group = nullptr;
    m_name = buildEditor(this, QStringLiteral("Контур зони"), "ContourGB", NewZoneAction, ClearZoneAction, m_picture,
                         group, "CZ_SNAME");
    m_contourGroup = group;
    // This works only after buildEditor has put its layouts into the dialog, which makes the
    // button a child that can be found by name. The dialog stays open while SaveZone returns
    // false.
    connect(findChild<QPushButton*>(QStringLiteral("SaveBtn")), &QPushButton::clicked, this, [this] {
        if (SaveZone()) accept();
    });
    connect(NewZoneAction, &QAction::triggered, this, [this] {
        QString text = m_zones->asString(QStringLiteral("CZ_VERTEX"));
        // The window works on the local copy. When it returns false the row has not even been put
        // into edit, so giving up the choice leaves it as it was.
        if (!ShowCadZonePreview(m_zones->value(QStringLiteral("CZ_LAYOUT_ID")).toInt(), m_drawing, text)) return;
        zoneEnsureEditing(m_zones);
        m_zones->setValue(QStringLiteral("CZ_VERTEX"), text);
    });
    connect(ClearZoneAction, &QAction::triggered, this, [this] {
        zoneEnsureEditing(m_zones);
        // A null contour disables the clear action in UpdateActions and makes SaveZone refuse the
        // row.
        m_zones->setValue(QStringLiteral("CZ_VERTEX"), QVariant());
    });
    resize(360, 400);
}

void TCadZoneForm::OpenZone(data::MemDataSet* zones, const QString& drawingFile, const core::SettingsList& settings)
{
    m_zones = zones;
    m_drawing = drawingFile;
    m_settings = &settings;
    static_cast<TDBEdit*>(m_name)->SetDataSource(zones);
    // Any changed field refreshes the actions, but only the contour costs a redraw. Field names
    // are compared without regard to case.
    connect(zones, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QStringLiteral("CZ_VERTEX"), Qt::CaseInsensitive) == 0) DrawZonePicture();
        UpdateActions();
    });
    DrawZonePicture();
    UpdateActions();
}

// Needs OpenZone first. It ties the row to its plan and, unlike InitNewConfig, proposes no name.
void TCadZoneForm::InitNewZone(int layoutKey)
{
    zoneEnsureEditing(m_zones);
    m_zones->setValue(QStringLiteral("CZ_LAYOUT_ID"), layoutKey);
    UpdateActions();
}

void TCadZoneForm::UpdateActions()
{
    // Picking depends on the plan having a file, not on the row; clearing depends on a stored
    // contour.
    NewZoneAction->setEnabled(!m_drawing.isEmpty());
    ClearZoneAction->setEnabled(m_zones && !m_zones->isNull(QStringLiteral("CZ_VERTEX")));
}

void TCadZoneForm::DrawZonePicture()
{
    // The picture is a square of the label's smaller side, centred in it: a label of 340 by 260
    // gets 260 by 260.
    const int size = std::min(m_picture->width(), m_picture->height());
    const QString vertex = m_zones ? m_zones->asString(QStringLiteral("CZ_VERTEX")) : QString();
    const QRgb background = palette().color(QPalette::Window).rgb();
    QPicture contour = vertex.isEmpty() ? QPicture() : DrawContourPicture(vertex, size, background);
    if (contour.isNull() || contour.size() == 0) {
        m_picture->clear();
        return;
    }
    QPixmap pixmap(size, size);
    // The same colour is given to DrawContourPicture, so the square blends into the dialog round
    // it.
    pixmap.fill(QColor::fromRgb(background));
    QPainter p(&pixmap);
    p.drawPicture(0, 0, contour);
    // Painting has to end before the label takes its copy of the pixmap.
    p.end();
    m_picture->setPixmap(pixmap);
}

void TCadZoneForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The picture is drawn again at the size the layout gave it.
    if (m_zones) DrawZonePicture();
}

bool TCadZoneForm::SaveZone()
{
    return checkRequired(m_zones, m_name, QStringLiteral("CZ_SNAME"), m_contourGroup, QStringLiteral("CZ_VERTEX"));
}

// --- configuration --------------------------------------------------------------------------

TCadConfigForm::TCadConfigForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CadConfigForm"));
    setWindowTitle(QStringLiteral("Конфігурація плану"));
    NewConfigAction = editorAction(this, "NewConfigAction", QStringLiteral("Вибрати"),
                                   QStringLiteral("Відкрити план і встановити властивості шарів для конфігурації"));
    ClearConfigAction = editorAction(this, "ClearConfigAction", QStringLiteral("Очистити"),
                                     QStringLiteral("Очистити конфігурацію"));
    QWidget* group = nullptr;
    m_name = buildEditor(this, QStringLiteral("Конфігурація шарів плану"), "LayersGB", NewConfigAction,
                         ClearConfigAction, m_picture, group, "CC_SNAME");
    m_layersGroup = group;
    connect(findChild<QPushButton*>(QStringLiteral("SaveBtn")), &QPushButton::clicked, this, [this] {
        if (SaveConfig()) accept();
    });
    connect(NewConfigAction, &QAction::triggered, this, [this] {
        std::vector<TLayerState> layers =
            ReadConfigLayers(m_configs->value(QStringLiteral("CC_LAYERS")).toByteArray(),
                             m_configs->asString(QStringLiteral("CC_SNAME")));
        // The layer states go in as stored and come back as set in the window; on false they are
        // dropped and the row is untouched.
        if (!ShowCadConfigPreview(m_configs->value(QStringLiteral("CC_LAYOUT_ID")).toInt(), m_drawing, layers)) return;
        zoneEnsureEditing(m_configs);
        m_configs->setValue(QStringLiteral("CC_LAYERS"), WriteLayerStates(layers));
    });
    connect(ClearConfigAction, &QAction::triggered, this, [this] {
        zoneEnsureEditing(m_configs);
        m_configs->setValue(QStringLiteral("CC_LAYERS"), QVariant());
    });
    resize(360, 400);
}

void TCadConfigForm::OpenConfig(data::MemDataSet* configs, const QString& drawingFile,
                                const core::SettingsList& settings)
{
    m_configs = configs;
    m_drawing = drawingFile;
    m_settings = &settings;
    static_cast<TDBEdit*>(m_name)->SetDataSource(configs);
    connect(configs, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QStringLiteral("CC_LAYERS"), Qt::CaseInsensitive) == 0) DrawConfigPicture();
        UpdateActions();
    });
    // A new row has no plan yet, so nothing is drawn for it here; InitNewConfig draws once it has
    // set the plan.
    if (!configs->isNull(QStringLiteral("CC_LAYOUT_ID"))) DrawConfigPicture();
    UpdateActions();
}

void TCadConfigForm::InitNewConfig(int layoutKey)
{
    zoneEnsureEditing(m_configs);
    m_configs->setValue(QStringLiteral("CC_LAYOUT_ID"), layoutKey);
    m_configs->setValue(QStringLiteral("CC_SNAME"), QStringLiteral("Друк 1"));
    // The connection redraws for CC_LAYERS only, so setting the plan and the name needs this call.
    DrawConfigPicture();
    UpdateActions();
}

void TCadConfigForm::UpdateActions()
{
    NewConfigAction->setEnabled(!m_drawing.isEmpty());
    ClearConfigAction->setEnabled(m_configs && !m_configs->isNull(QStringLiteral("CC_LAYERS")));
}

void TCadConfigForm::DrawConfigPicture()
{
    QPalette pal = m_picture->palette();
    // The label itself is made black as well, because the square pixmap leaves bands beside it
    // when the label is not square.
    pal.setColor(QPalette::Window, Qt::black);
    m_picture->setAutoFillBackground(true);
    m_picture->setPalette(pal);
    // Cleared at the start, so that each early return below leaves an empty picture and not the
    // previous one.
    m_picture->clear();
    const int size = std::min(m_picture->width(), m_picture->height());
    std::vector<TLayerState> layers;
    const QByteArray blob = m_configs->value(QStringLiteral("CC_LAYERS")).toByteArray();
    try {
        layers = ReadConfigLayers(blob, m_configs->asString(QStringLiteral("CC_SNAME")));
    } catch (const VedError& e) {
        // Opening and showing the dialog both draw. Remembering the refused blob keeps the second
        // drawing from repeating the message, while a different bad blob is reported anew.
        if (blob != m_refused) core::messageDlg(e.text(), core::MsgKind::Error, core::mbOKOnly);
        m_refused = blob;
        return;
    }
    // The plan's islands and stands, when it is stored, as the configuration window shows them.
    std::vector<TStandItem> items;
    std::vector<TStyleFont> fonts;
    std::vector<TElementItem> elements;
    const int layout = m_configs->value(QStringLiteral("CC_LAYOUT_ID")).toInt();
    // A null or zero plan key leaves the three lists empty, and the drawing is rendered with the
    // layer states alone.
    if (layout > 0) {
        LoadCadIslandItems(layout, 0, items);
        LoadCadStandItems(layout, 0, 0, items);
        LoadCadPlanStylesAndElements(layout, fonts, elements);
    }
    const QPicture picture = RenderCadConfigImage(m_drawing, layers, size, &items, &fonts, &elements);
    if (picture.size() == 0) return;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.drawPicture(0, 0, picture);
    p.end();
    m_picture->setPixmap(pixmap);
}

void TCadConfigForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // OpenConfig drew before the layout had settled the label's size, so the picture is made again
    // here, under the same condition.
    if (m_configs && !m_configs->isNull(QStringLiteral("CC_LAYOUT_ID"))) DrawConfigPicture();
}

// The order is name, then layers; a cleared configuration cannot be saved.
bool TCadConfigForm::SaveConfig()
{
    return checkRequired(m_configs, m_name, QStringLiteral("CC_SNAME"), m_layersGroup, QStringLiteral("CC_LAYERS"));
}

} // namespace cad
