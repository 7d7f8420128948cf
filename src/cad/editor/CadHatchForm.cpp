/*
 * Edits one CAD_HATCH row in a dialog and holds the entry point that registers the CAD editors.
 * Bound controls read and write the opened record themselves, but the pattern list is a plain list
 * widget, so two methods keep it in step: ShowPattern carries the record's pattern name to the
 * list, and PatternChosen carries the user's choice back. A flag they share tells a selection made
 * by the code from one made by the user. OpenHatch has to come before InitNewHatch, which fills
 * the record that OpenHatch made available.
 */
#include "cad/editor/CadHatchForm.h"
#include "cad/editor/CadExportForms.h"

#include "cad/editor/CadFontForm.h"
#include "cad/editor/CadIslandForm.h"
#include "cad/editor/CadStandForm.h"
#include "cad/editor/CadTemplateForm.h"
#include "cad/editor/DrawingExport.h"
#include "cad/editor/HatchPatterns.h"
#include "cad/editor/ListCadStandForm.h"
#include "cad/editor/Registration.h"
#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "reports/pdf/PdfConversion.h"
#include "ui_CadHatchForm.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

namespace cad {

namespace {

// The key condition finds one style whatever its period. The other finds the styles of a period,
// of one kind or, with the filter parameter at -1, of every kind. The key as last sort column
// gives styles of equal name a fixed order.
const char kHatchSql[] =
    "SELECT * FROM CAD_HATCH WHERE (CH_KEY_ID=:CH_KEY_ID) or (( CH_PERIOD_ID=:CH_PERIOD_ID) and "
    "((CH_KIND=:CH_KIND) OR (:FILTER_FCH_KIND = -1)) ) ORDER BY CH_SNAME COLLATE WIN1251_UA, CH_KEY_ID";

// In pixels. The preview is drawn to the full height of the item, so this also sets the height of
// the pattern samples.
constexpr int kItemHeight = 150;

// A pattern item: its name at the left, halfway down, and its preview from 100 pixels after
// the left edge to 10 before the right one.
class HatchItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base method is not called, so background, selection colours and text all have to be
    // drawn here.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        painter->setFont(option.font);
        const QString name = index.data().toString();
        const QRect r = option.rect;
        // The point given to drawText is the baseline of the text. Adding the ascent puts the top
        // of the name at the middle of the item: with a height of 150 and an ascent of 12 the
        // baseline is 87 pixels below the top.
        painter->drawText(QPoint(r.left() + 2, r.top() + r.height() / 2 + option.fontMetrics.ascent()), name);
        // The 110 is the 100 pixels left for the name plus the 10 at the right: an item 400 wide
        // gets a preview of 290, and one of 110 or less gets none.
        const int width = r.width() - 110;
        if (width > 0) {
            const QPicture preview = DrawHatchPreview(name, r.height(), width, 0xFFFFFF);
            painter->drawPicture(QPoint(r.left() + 100, r.top()), preview);
        }
    }
    // The width still comes from the base class, which measures the name; the height is the same
    // for all items, as the uniform item sizes set in the constructor require.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight);
    }
};

} // namespace

// Builds what does not depend on a record: field names, kinds, patterns and actions. The controls
// get their data source later, in OpenHatch.
TCadHatchForm::TCadHatchForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("CadHatchForm"),
                         {QStringLiteral("CAD_HATCH"), QStringLiteral("CH_KEY_ID"), QStringLiteral("CAD_HATCH_KEY_GEN"),
                          QString(), QString(), QStringLiteral("Назва штриховки"),
                          {QStringLiteral("CH_PERIOD_ID"), QStringLiteral("CH_SNAME")}},
                         parent),
      ui(std::make_unique<Ui::TCadHatchForm>())
{
    ui->setupUi(this);
    ui->SnameDBEdit->SetDataField(QStringLiteral("CH_SNAME"));
    ui->ScaleDBEdit->SetDataField(QStringLiteral("CH_PATTERN_SCALE"));
    ui->AngleDBEdit->SetDataField(QStringLiteral("CH_PATTERN_ANGLE"));
    ui->KindRG->SetDataField(QStringLiteral("CH_KIND"));
    QStringList names, codes;
    TD2::FillCadObjectKindNames(names);
    TD2::FillCadObjectKindCodes(codes);
    ui->KindRG->SetItems(names, codes);
    QStringList patterns;
    ListHatchPatterns(patterns);
    ui->HatchDBListBox1->addItems(patterns);
    // An item view does not take ownership of its delegate, so the list is passed as parent to
    // have it deleted with the list.
    ui->HatchDBListBox1->setItemDelegate(new HatchItemDelegate(ui->HatchDBListBox1));
    ui->HatchDBListBox1->setUniformItemSizes(true);
    // Connected after the patterns were added, so filling the list does not reach PatternChosen.
    connect(ui->HatchDBListBox1, &QListWidget::currentRowChanged, this, [this] { PatternChosen(); });
    // m_save is created further down; the lambda reads it at the time of the double click, when it
    // is set.
    connect(ui->HatchDBListBox1, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_save->isEnabled()) m_save->trigger();
    });

    m_save = new QAction(QStringLiteral("Записати"), this);
    m_save->setObjectName(QStringLiteral("SaveHatchAction"));
    // The dialog closes only after a successful save. The qualified call runs QDialog's own done,
    // whereas cancelling goes through the virtual one.
    connect(m_save, &QAction::triggered, this, [this] {
        if (SaveHatch()) QDialog::done(Accepted);
    });
    m_cancel = new QAction(QStringLiteral("Відмінити"), this);
    m_cancel->setObjectName(QStringLiteral("CancelHatchAction"));
    connect(m_cancel, &QAction::triggered, this, [this] { done(Rejected); });
    addAction(m_save);
    addAction(m_cancel);
    connect(ui->SaveBtn, &QPushButton::clicked, m_save, &QAction::trigger);
    connect(ui->CancelBtn, &QPushButton::clicked, m_cancel, &QAction::trigger);
    // The save button follows the action, so UpdateSaveAction has to switch the action alone.
    connect(m_save, &QAction::changed, this, [this] { ui->SaveBtn->setEnabled(m_save->isEnabled()); });
    SetSaveButton(ui->SaveBtn);
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBtn);
}

// The body runs before the ui member is destroyed, so the controls still exist while the session
// closes.
TCadHatchForm::~TCadHatchForm()
{
    // No more owner drawing while the form goes.
    ui->HatchDBListBox1->setEnabled(false);
    CloseSession();
}

QListWidget* TCadHatchForm::PatternList() const { return ui->HatchDBListBox1; }

// The session comes first because binding and connecting need its record. The signals are
// connected after it, so the pattern of the row just opened is shown by the direct call at the
// end.
void TCadHatchForm::OpenHatch(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(QString::fromLatin1(kHatchSql)),
                TClientDS::MakeRows2({QStringLiteral("CH_KEY_ID")}, {}), TClientDS::MakeRows2({QString::number(key)}, {}));
    BindControls(this, Record());
    ui->KindRG->SetDataSource(Record());
    connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QStringLiteral("CH_PATTERN_NAME"), Qt::CaseInsensitive) == 0) ShowPattern();
    });
    connect(Record(), &data::MemDataSet::afterScroll, this, [this] { ShowPattern(); });
    connect(Record(), &data::MemDataSet::rowsReset, this, [this] { ShowPattern(); });
    ShowPattern();
}

// Needs an opened record and does nothing without one. The angle is written as 0 because
// CheckFields accepts a zero angle but refuses a null one. Name is left for the user to enter.
void TCadHatchForm::InitNewHatch(int periodKey)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    r->edit();
    r->setValue(QStringLiteral("CH_PERIOD_ID"), periodKey);
    r->setValue(QStringLiteral("CH_KIND"), QStringLiteral("1"));
    r->setValue(QStringLiteral("CH_PATTERN_NAME"), QStringLiteral("ANSI31"));
    r->setValue(QStringLiteral("CH_PATTERN_SCALE"), 500.0);
    r->setValue(QStringLiteral("CH_PATTERN_ANGLE"), 0);
    ShowPattern();
}

// Selects the item whose text equals the record's pattern name. With no record, no row or a name
// that is not in the list, row -1 clears the selection.
void TCadHatchForm::ShowPattern()
{
    data::MemDataSet* r = Record();
    const QString name = r && !r->isEmpty() ? r->asString(QStringLiteral("CH_PATTERN_NAME")) : QString();
    // setCurrentRow emits currentRowChanged before it returns, and the flag makes PatternChosen
    // ignore that signal.
    m_showing = true;
    const auto found = ui->HatchDBListBox1->findItems(name, Qt::MatchExactly);
    ui->HatchDBListBox1->setCurrentRow(found.isEmpty() ? -1 : ui->HatchDBListBox1->row(found.first()));
    m_showing = false;
    UpdateSaveAction();
}

void TCadHatchForm::PatternChosen()
{
    if (m_showing) return;
    data::MemDataSet* r = Record();
    QListWidgetItem* item = ui->HatchDBListBox1->currentItem();
    if (!r || !item) return;
    // Choosing the pattern already stored must not put the record into editing.
    if (r->asString(QStringLiteral("CH_PATTERN_NAME")) == item->text()) return;
    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
    // A change signal for this field leads back to ShowPattern, which finds the same item; the
    // cycle ends there.
    r->setValue(QStringLiteral("CH_PATTERN_NAME"), item->text());
    UpdateSaveAction();
}

// A pattern name is enough to enable saving; the other required fields are checked in CheckFields.
void TCadHatchForm::UpdateSaveAction()
{
    data::MemDataSet* r = Record();
    m_save->setEnabled(r && !r->isEmpty() && !r->asString(QStringLiteral("CH_PATTERN_NAME")).isEmpty());
}

// The two lists run in parallel: control i belongs to field i, so an insertion in one needs the
// same in the other. The first empty field decides: with both name and scale missing, the name is
// reported.
bool TCadHatchForm::CheckFields()
{
    data::MemDataSet* r = Record();
    const QStringList fields{QStringLiteral("CH_SNAME"), QStringLiteral("CH_PATTERN_NAME"),
                             QStringLiteral("CH_PATTERN_SCALE"), QStringLiteral("CH_PATTERN_ANGLE"),
                             QStringLiteral("CH_KIND")};
    const QList<QWidget*> controls{ui->SnameDBEdit, ui->HatchDBListBox1, ui->ScaleDBEdit, ui->AngleDBEdit, ui->KindRG};
    // A numeric 0 counts as empty, so the scale may not be 0; the angle only when null.
    for (int i = 0; i < fields.size(); ++i) {
        const bool empty = fields.at(i) == QLatin1String("CH_PATTERN_ANGLE") ? r->isNull(fields.at(i))
                                                                              : TD1::IsFieldEmpty(*r, fields.at(i));
        if (empty) return TD1::CheckRequiredFields(*r, {controls.at(i)}, {fields.at(i)});
    }
    return true;
}

bool TCadHatchForm::SaveHatch() { return SaveRecord(); }

namespace {

// The period settings' list "Cad Штриховки" opens, initialises and copies styles through this.
class HatchSetupEditor : public framework::SetupEditor {
public:
    // The editor owns the form and deletes it; a deleted child also leaves its parent's list, so
    // the parent does not delete it again.
    explicit HatchSetupEditor(QWidget* parent) : form(new TCadHatchForm(parent)) {}
    ~HatchSetupEditor() override { delete form; }
    void Open(db::Query* list, int key, const core::SettingsList& settings) override
    {
        form->OpenHatch(list, key, settings);
    }
    void InitNew(const QString&, int period) override { form->InitNewHatch(period); }
    // The record belongs to the opened session, so Open has to be called before this.
    QList<data::MemDataSet*> DataSets() const override { return {form->Record()}; }
    int ShowModal() override { return core::execModal(*form); }
    TCadHatchForm* form;
};

} // namespace

// Hatch styles are registered twice under the same form name: as a setup editor, whose caller runs
// the steps one by one, and as an editor by key, which runs them all in one call.
void RegisterCadEditor()
{
    // The CAD driver plots and prints through the plan renderer; drawings converted to PDF
    // for mailing are joined by the reports' PDF merge.
    InstallDrawingPlotters();
    TD2::SetPdfMerger([](const QStringList& files, const QString& target) {
        return reports::MergePdfFiles(files, target);
    });
    RegisterLayoutEditors();
    RegisterCadExportEditors();
    RegisterCadStandList();
    RegisterCadFontEditor();
    RegisterCadTemplateEditor();
    RegisterCadIslandEditor();
    RegisterCadStandEditor();
    framework::RegisterSetupEditor(QStringLiteral("TCadHatchForm"), QStringLiteral("CAD_HATCH"),
                                   [](QWidget* parent) { return std::make_unique<HatchSetupEditor>(parent); });
    // Opened by key elsewhere, a new style (key 0) starts as the period's new style.
    framework::RegisterEditor(QStringLiteral("TCadHatchForm"), QStringLiteral("CAD_HATCH"),
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  TCadHatchForm form(QApplication::activeWindow());
                                  form.OpenHatch(listDataSet, key, settings);
                                  // Has to follow OpenHatch, since InitNewHatch returns at once
                                  // without a record.
                                  if (key == 0) form.InitNewHatch(settings.value(QStringLiteral("PD_KEY_ID")).toInt());
                                  return core::execModal(form);
                              });
}

} // namespace cad
