/*
 * Edits one text style row of CAD_FONT in a modal dialog with a live preview, and registers that
 * dialog with two editor registries. OpenFont loads the row, binds the plain fields to their
 * controls and connects the record's signals to the preview. The family and style combos are not
 * bound: choosing in them runs ApplyFont, which looks the font up and writes its names, file and
 * flags to the row together. DrawSample then works from the row, not from the controls. OpenFont
 * has to run before InitNewFont, which does nothing without a record. The sample text is shared by
 * all instances of the form.
 */
#include "cad/editor/CadFontForm.h"

#include "cad/editor/CadTTF.h"
#include "cad/editor/DrawingRenderer.h"
#include "core/controls/DBControls.h"
#include "core/session/DisplayFormat.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "ui_CadFontForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPicture>
#include <QStyledItemDelegate>

namespace cad {

namespace {

const char kFontSql[] = "SELECT * FROM CAD_FONT WHERE (CF_KEY_ID=:CF_KEY_ID) or ( CF_PERIOD_ID=:CF_PERIOD_ID)  "
                        "ORDER BY CF_SNAME COLLATE WIN1251_UA, CF_KEY_ID";

// One value for the whole process: a text typed in one form is still used by the next form opened,
// until the program ends.
QString g_sampleText = QStringLiteral("Text1 37");

// A family item: the kind of its font in small capitals (red for SHX fonts), then the name.
class FamilyItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole item itself, without calling the base class. The item's Qt::UserRole number
    // picks both the small label and its colour.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool focused = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        const QPalette& pal = option.palette;
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, focused ? pal.highlight() : pal.base());
        const int kind = index.data(Qt::UserRole).toInt();
        QFont small(QStringLiteral("Arial"));
        small.setPointSize(7);
        painter->setFont(small);
        QColor label = kind == 5 ? QColor(Qt::red) : QColor(0x80, 0x80, 0x80);
        // Kind 5 stays red even on a highlighted row; the grey of other kinds gives way to the
        // highlighted text colour.
        if (focused && kind != 5) label = pal.highlightedText().color();
        painter->setPen(label);
        painter->drawText(QRect(r.left() + 1, r.top(), 28, r.height()), Qt::AlignLeft | Qt::AlignTop,
                          FontKindName(kind).toUpper());
        painter->setFont(option.font);
        painter->setPen(focused ? pal.highlightedText().color() : pal.text().color());
        // The name starts 30 pixels in, clear of the label, which has 28 pixels from offset 1.
        // sizeHint adds the same 30 to the width, so change the two together.
        painter->drawText(QRect(r.left() + 30, r.top(), r.width() - 30, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize s = QStyledItemDelegate::sizeHint(option, index);
        return QSize(s.width() + 30, s.height() + 2);
    }
};

// Fills a combo with ready-made values at two decimals. They are suggestions added as plain text,
// with no item data.
void fillNumbers(QComboBox* combo, const QList<double>& values)
{
    for (double v : values) combo->addItem(core::FormatFloat(QStringLiteral("0.00"), v));
    // A typed "0" stays 0 rather than completing to the first item ("0,10").
    combo->setCompleter(nullptr);
}

// True when the row already accepts changes, so that ApplyFont does not call edit() on a row being
// edited or inserted.
bool inEdit(data::MemDataSet* r)
{
    return r->state() == data::MemDataSet::State::Edit || r->state() == data::MemDataSet::State::Insert;
}

} // namespace

TCadFontForm::TCadFontForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("CadFontForm"),
                         {QStringLiteral("CAD_FONT"), QStringLiteral("CF_KEY_ID"), QStringLiteral("CAD_FONT_KEY_GEN"),
                          QString(), QString(), QStringLiteral("Назва стилю"),
                          {QStringLiteral("CF_PERIOD_ID"), QStringLiteral("CF_SNAME")}},
                         parent),
      ui(std::make_unique<Ui::TCadFontForm>())
{
    ui->setupUi(this);
    // These four controls carry a field name for BindControls to use later. The family and style
    // combos get none, because one choice there changes several fields at once.
    ui->SnameDBEdit->SetDataField(QStringLiteral("CF_SNAME"));
    ui->FontWidthCB->SetDataField(QStringLiteral("CF_WIDTH"));
    ui->RowHeightCB->SetDataField(QStringLiteral("CF_HEIGHT"));
    ui->FontObliqueAngleCB->SetDataField(QStringLiteral("CF_OBLIQUEANGLE"));

    QStringList families;
    QList<int> kinds;
    ListCadFontFamilies(families, {1, 5}, &kinds);
    ui->FontNameCB->setItemDelegate(new FamilyItemDelegate(ui->FontNameCB));
    // The kind goes in as the item's user data, where FamilyItemDelegate reads it. The two lists
    // run in parallel, one kind for each family.
    for (int i = 0; i < families.size(); ++i) ui->FontNameCB->addItem(families.at(i), kinds.at(i));
    // Adding items to an empty combo selects the first one. Clearing the selection keeps a family
    // from being shown that the row does not hold.
    ui->FontNameCB->setCurrentIndex(-1);

    // Widths run from 0.1 to 2.0 in steps of 0.1 and angles from 0 to 90 in steps of 15. Heights
    // are 1 to 9 times each power of ten: 1 to 9, 10 to 90, 100 to 900 and 1000 to 9000, 36 values
    // in all.
    QList<double> widths, heights, angles;
    for (int i = 1; i <= 20; ++i) widths.append(i / 10.0);
    for (double step : {1.0, 10.0, 100.0, 1000.0})
        for (int i = 1; i <= 9; ++i) heights.append(i * step);
    for (int i = 0; i <= 6; ++i) angles.append(i * 15.0);
    fillNumbers(ui->FontWidthCB, widths);
    fillNumbers(ui->RowHeightCB, heights);
    fillNumbers(ui->FontObliqueAngleCB, angles);

    // The activated signal comes from a user's choice, not from setCurrentIndex, so filling the
    // combos from the row does not write back to it.
    connect(ui->FontNameCB, &QComboBox::activated, this, [this] { FamilyChosen(); });
    connect(ui->StyleNameCB, &QComboBox::activated, this, [this] {
        ApplyFont(ui->FontNameCB->currentText(), ui->StyleNameCB->currentText());
    });
    ui->ConturImage->installEventFilter(this);

    m_save = new QAction(QStringLiteral("Записати"), this);
    m_save->setObjectName(QStringLiteral("SaveFontAction"));
    // The dialog closes only after a successful save; otherwise it stays open with the input
    // intact. The qualified QDialog::done skips any override of done(), while cancelling below
    // goes through the virtual call.
    connect(m_save, &QAction::triggered, this, [this] {
        if (SaveFont()) QDialog::done(Accepted);
    });
    m_cancel = new QAction(QStringLiteral("Відмінити"), this);
    m_cancel->setObjectName(QStringLiteral("CancelFontAction"));
    connect(m_cancel, &QAction::triggered, this, [this] { done(Rejected); });
    addAction(m_save);
    addAction(m_cancel);
    connect(ui->SaveBtn, &QPushButton::clicked, m_save, &QAction::trigger);
    connect(ui->CancelBtn, &QPushButton::clicked, m_cancel, &QAction::trigger);
    // The button follows the action's enabled state. This connection must exist before the action
    // is disabled below, or the button would stay enabled until the next change.
    connect(m_save, &QAction::changed, this, [this] { ui->SaveBtn->setEnabled(m_save->isEnabled()); });
    SetSaveButton(ui->SaveBtn);
    m_save->setEnabled(false);
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBtn);
}

// The session is closed here while the controls still exist; the base class destructors delete
// them only after this body.
TCadFontForm::~TCadFontForm()
{
    ui->FontNameCB->setEnabled(false);
    CloseSession();
}

QComboBox* TCadFontForm::FamilyCombo() const { return ui->FontNameCB; }
QComboBox* TCadFontForm::StyleCombo() const { return ui->StyleNameCB; }
QLabel* TCadFontForm::SampleImage() const { return ui->ConturImage; }
QString TCadFontForm::SampleText() { return g_sampleText; }

// Opens the session first, since Record() is used right after it for binding and signals. Edits to
// the row redraw the sample and recheck the save action; scrolling or reloading only redraws.
void TCadFontForm::OpenFont(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(QString::fromLatin1(kFontSql)),
                TClientDS::MakeRows2({QStringLiteral("CF_KEY_ID")}, {}), TClientDS::MakeRows2({QString::number(key)}, {}));
    BindControls(this, Record());
    connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString&) {
        DrawSample();
        UpdateSaveAction();
    });
    connect(Record(), &data::MemDataSet::afterScroll, this, [this] { DrawSample(); });
    connect(Record(), &data::MemDataSet::rowsReset, this, [this] { DrawSample(); });
    ShowStoredFont();
    DrawSample();
    UpdateSaveAction();
}

// Shows the row's family and style in the combos without changing the row. While m_showing is set,
// FamilyChosen returns at once.
void TCadFontForm::ShowStoredFont()
{
    data::MemDataSet* r = Record();
    const bool has = r && !r->isEmpty();
    const QString family = has ? r->asString(QStringLiteral("CF_FONTNAME")) : QString();
    const QString style = has ? r->asString(QStringLiteral("CF_STYLENAME")) : QString();
    m_showing = true;
    // A family that is not installed shows no selection; the row keeps its values.
    ui->FontNameCB->setCurrentIndex(family.isEmpty() ? -1 : ui->FontNameCB->findText(family, Qt::MatchExactly));
    QStringList styles;
    if (ui->FontNameCB->currentIndex() >= 0) ListCadFontStyles(family, styles);
    ui->StyleNameCB->clear();
    ui->StyleNameCB->addItems(styles);
    int at = styles.indexOf(style);
    TFontRecord font;
    // A stored style missing from the family's list is looked up with FindCadFont, and the style
    // of the font it finds is selected instead. If that fails too, the index stays -1 and no style
    // is shown.
    if (at < 0 && !styles.isEmpty() && FindCadFont(family, style, font)) at = styles.indexOf(font.Style);
    ui->StyleNameCB->setCurrentIndex(at);
    m_showing = false;
}

// Fills the row with starting values. CF_FILENAME is not set here; ApplyFont is what writes it.
void TCadFontForm::InitNewFont(int periodKey)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    r->edit();
    r->setValue(QStringLiteral("CF_PERIOD_ID"), periodKey);
    r->setValue(QStringLiteral("CF_SNAME"), QStringLiteral("Стиль 1"));
    r->setValue(QStringLiteral("CF_FONTNAME"), QStringLiteral("Arial"));
    r->setValue(QStringLiteral("CF_STYLENAME"), QStringLiteral("Обычный"));
    r->setValue(QStringLiteral("CF_HEIGHT"), 1000.0);
    r->setValue(QStringLiteral("CF_WIDTH"), 1.0);
    r->setValue(QStringLiteral("CF_OBLIQUEANGLE"), 0.0);
    r->setValue(QStringLiteral("CF_BOLD"), 0);
    r->setValue(QStringLiteral("CF_ITALIC"), 0);
    DrawSample();
    UpdateSaveAction();
}

// Reloads the styles for the chosen family and keeps the current style if the new family has it.
// Otherwise the first style is taken, or none when the list is empty. The result goes to the row
// through ApplyFont.
void TCadFontForm::FamilyChosen()
{
    if (m_showing) return;
    const QString family = ui->FontNameCB->currentText();
    // Read before clear() below, which would lose the style to be kept.
    const QString style = ui->StyleNameCB->currentText();
    QStringList styles;
    ListCadFontStyles(family, styles);
    m_showing = true;
    ui->StyleNameCB->clear();
    ui->StyleNameCB->addItems(styles);
    const int at = styles.indexOf(style);
    ui->StyleNameCB->setCurrentIndex(at >= 0 ? at : (styles.isEmpty() ? -1 : 0));
    m_showing = false;
    ApplyFont(family, ui->StyleNameCB->currentText());
}

// Writes the font's five fields together, so that the file name and flags match the names. When no
// font is found, the names are still stored, with an empty file name and both flags 0.
void TCadFontForm::ApplyFont(const QString& family, const QString& style)
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    TFontRecord font;
    const bool found = FindCadFont(family, style, font);
    if (!inEdit(r)) r->edit();
    r->setValue(QStringLiteral("CF_FONTNAME"), family);
    r->setValue(QStringLiteral("CF_STYLENAME"), style);
    r->setValue(QStringLiteral("CF_FILENAME"), found ? font.FileName : QString());
    // True is stored as -1, and DrawSample tests for exactly -1; a flag stored as 1 would be drawn
    // as not set.
    r->setValue(QStringLiteral("CF_BOLD"), found && font.Bold ? -1 : 0);
    r->setValue(QStringLiteral("CF_ITALIC"), found && font.Italic ? -1 : 0);
}

// Rebuilds the preview from the row's current values; with no row the picture is cleared.
void TCadFontForm::DrawSample()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) {
        ui->ConturImage->setPicture(QPicture());
        return;
    }
    const QSize size = ui->ConturImage->size();
    const QPicture picture = DrawTextStylePreview(
        r->asString(QStringLiteral("CF_FONTNAME")), r->asString(QStringLiteral("CF_FILENAME")),
        r->asInteger(QStringLiteral("CF_BOLD")) == -1, r->asInteger(QStringLiteral("CF_ITALIC")) == -1,
        r->asFloat(QStringLiteral("CF_OBLIQUEANGLE")), r->asFloat(QStringLiteral("CF_WIDTH")),
        ui->SampleGB->palette().color(QPalette::Window).rgb(), int(std::lround(0.8 * size.width())),
        int(std::lround(0.8 * size.height())), g_sampleText);
    ui->ConturImage->setPicture(picture);
}

void TCadFontForm::AskSampleText()
{
    QString text = g_sampleText;
    // Cancelling the query, or having no D2, leaves the old text in place.
    if (!D2 || !D2->AssistQueryDlg(QStringLiteral("Приклад шрифта"), QStringLiteral("Введіть новий текст"), text)) return;
    g_sampleText = text;
    DrawSample();
}

// A mouse release on the sample asks for a new text and goes no further. A resize redraws, because
// the picture is built for the label's size, and then passes on to the base class.
bool TCadFontForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->ConturImage && event->type() == QEvent::MouseButtonRelease) {
        AskSampleText();
        return true;
    }
    if (watched == ui->ConturImage && event->type() == QEvent::Resize) DrawSample();
    return TDirectoryEditForm::eventFilter(watched, event);
}

// Saving needs a row whose name is more than spaces. The other required fields are checked in
// CheckFields.
void TCadFontForm::UpdateSaveAction()
{
    data::MemDataSet* r = Record();
    m_save->setEnabled(r && !r->isEmpty() && !r->asString(QStringLiteral("CF_SNAME")).trimmed().isEmpty());
}

// Takes the font again from what the two combos show, so the file name and flags are looked up
// afresh.
void TCadFontForm::PrepareSave() { ApplyFont(ui->FontNameCB->currentText(), ui->StyleNameCB->currentText()); }

// Goes through the fields in table order and stops at the first empty one, so a single field is
// reported at a time. Height and angle are judged by the combo's text: an angle of "0,00" passes,
// a blank one does not.
bool TCadFontForm::CheckFields()
{
    data::MemDataSet* r = Record();
    struct Field {
        const char* name;
        QWidget* control;
        bool whenTextEmpty; // only an empty text counts: 0 is a value
        QComboBox* combo;
    };
    const Field fields[] = {{"CF_SNAME", ui->SnameDBEdit, false, nullptr},
                            {"CF_FONTNAME", ui->FontNameCB, false, nullptr},
                            {"CF_STYLENAME", ui->StyleNameCB, false, nullptr},
                            {"CF_WIDTH", ui->FontWidthCB, false, nullptr},
                            {"CF_HEIGHT", ui->RowHeightCB, true, ui->RowHeightCB},
                            {"CF_OBLIQUEANGLE", ui->FontObliqueAngleCB, true, ui->FontObliqueAngleCB}};
    for (const Field& f : fields) {
        const QString name = QString::fromLatin1(f.name);
        const bool empty = f.whenTextEmpty ? f.combo->currentText().trimmed().isEmpty() : TD1::IsFieldEmpty(*r, name);
        if (empty) return TD1::CheckRequiredFields(*r, {f.control}, {name});
    }
    return true;
}

bool TCadFontForm::SaveFont() { return SaveRecord(); }

namespace {

// The period settings' list "Cad Стилі шрифтів" opens, initialises and copies styles through this.
class FontSetupEditor : public framework::SetupEditor {
public:
    explicit FontSetupEditor(QWidget* parent) : form(new TCadFontForm(parent)) {}
    // Deleting a child widget also removes it from its parent, so the parent does not delete the
    // form a second time.
    ~FontSetupEditor() override { delete form; }
    void Open(db::Query* list, int key, const core::SettingsList& settings) override
    {
        form->OpenFont(list, key, settings);
    }
    void InitNew(const QString&, int period) override { form->InitNewFont(period); }
    QList<data::MemDataSet*> DataSets() const override { return {form->Record()}; }
    int ShowModal() override { return core::execModal(*form); }
    TCadFontForm* form;
};

} // namespace

// Registers the form under the same form and table names in both registries. The setup editor
// keeps its form alive between calls, while the plain editor builds one on the stack for each
// call.
void RegisterCadFontEditor()
{
    framework::RegisterSetupEditor(QStringLiteral("TCadFontForm"), QStringLiteral("CAD_FONT"),
                                   [](QWidget* parent) { return std::make_unique<FontSetupEditor>(parent); });
    framework::RegisterEditor(QStringLiteral("TCadFontForm"), QStringLiteral("CAD_FONT"),
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  TCadFontForm form(QApplication::activeWindow());
                                  form.OpenFont(listDataSet, key, settings);
                                  // A key of 0 means a new style, whose period comes from
                                  // PD_KEY_ID in the settings. This has to follow OpenFont, which
                                  // provides the record to fill.
                                  if (key == 0) form.InitNewFont(settings.value(QStringLiteral("PD_KEY_ID")).toInt());
                                  return core::execModal(form);
                              });
}

} // namespace cad
