/*
 * Two dialogs edit the current row of an import profile's dataset in place: one for a field of the
 * text layout, the other for a default value. Each constructor first brings the row's target names
 * in line with their stored numbers, then loads the widgets and only then connects the handlers
 * that react to a changed source. Save goes the other way: it writes the widgets into the row,
 * checks the result and derives the numbers from the names, and the dialog closes only when it
 * returns true. The order of the targets passed in is shared state, because a stored number is a
 * position in that list. The row is changed even when a check fails, and neither dialog posts or
 * cancels it.
 */
#include "exchange/import/DocImportRowForms.h"

#include "core/controls/TextLimit.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "exchange/common/ProfileEditorParts.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace exchange {

namespace {

// The end-character choices: caption and stored code.
const std::pair<const char*, const char*> kImportEndChars[] = {{"Win новий рядок (#13#10)", "\r\n"},
                                                          {"Unix новий рядок (#10)", "\n"},
                                                          {"MacOS новий рядок (#13)", "\r"},
                                                          {"Табуляція", "\t"},
                                                          {"Пробіл", "-"}};

// Control characters are shown in the edit beside the choices as #13#10 and read back so.
QString endCharShown(const QString& code)
{
    // Only codes below 32 are rewritten, each as # and its decimal number: "\r\n" becomes
    // "#13#10", "\t" becomes "#9", while ";" stays as it is.
    QString shown;
    for (const QChar c : code) shown += c.unicode() < 32 ? QLatin1Char('#') + QString::number(c.unicode()) : QString(c);
    return shown;
}

QString endCharStored(const QString& shown)
{
    // Only a text made up entirely of # groups with one to three digits is decoded; anything else,
    // a lone "#" included, is returned as typed. The expression is static so that it is built
    // once, although this runs on each change of the edit.
    static const QRegularExpression codes(QStringLiteral("^(#[0-9]{1,3})+$"));
    if (!codes.match(shown).hasMatch()) return shown;
    QString code;
    // "#13#10" splits into "13" and "10"; the empty part before the first # is skipped. The
    // pattern has already limited each part to three digits, so toInt cannot fail here and the
    // code fits a QChar.
    for (const QString& n : shown.split(QLatin1Char('#'), Qt::SkipEmptyParts)) code += QChar(n.toInt());
    return code;
}

// Keeps the order of the targets, so that a position in the result, in a combo box filled from it
// and in the target list is the same number, the one stored in the row's number columns.
QStringList targetCaptions(const ImportTargets& sources)
{
    QStringList captions;
    for (const ImportTarget& t : sources) captions << t.caption;
    return captions;
}

// The source captioned so; none for another name.
const ImportTarget* targetCaptioned(const ImportTargets& sources, const QString& caption)
{
    // The comparison is exact, and of targets with the same caption the first wins. The pointer
    // leads into the caller's list and is valid only while that list lives unchanged.
    for (const ImportTarget& t : sources)
        if (t.caption == caption) return &t;
    return nullptr;
}

// The fields the source captioned so offers; none for another name.
void fillTargetFields(QComboBox* field, const ImportTargets& sources, const QString& caption)
{
    const ImportTarget* target = targetCaptioned(sources, caption);
    // The list is refilled even when no target matches, with no columns, so that the fields of the
    // previous source do not remain on offer.
    profile::FillFieldChoice(field, target ? ImportOfferedColumns(*target) : QStringList());
}

// Text that is not a whole number gives a null value instead of 0, so that an edit left blank
// stays distinct from a typed 0: "12" gives 12, "" and a lone "-" give null.
QVariant intOrNullOf(const QLineEdit* edit)
{
    bool ok = false;
    const int n = edit->text().trimmed().toInt(&ok);
    return ok ? QVariant(n) : QVariant();
}

} // namespace

// Replaces the stored name with the caption at the stored number. With three captions, number 2
// gives the last one, while 3, -1 or null leave the row untouched and do not even start an edit of
// it.
void ImportSourceNameFromNumber(data::MemDataSet& rows, const QStringList& captions, const QString& number,
                                const QString& name)
{
    if (rows.isNull(number)) return;
    const int n = rows.asInteger(number);
    if (n < 0 || n >= captions.size()) return;
    profile::EditRow(rows);
    rows.setValue(name, captions[n]);
}

// The way back, used when saving: the name's position becomes the number. An empty or unknown name
// leaves the number as it was. It does not call EditRow itself, so the caller must have done so
// before; both Save methods start with it.
void ImportSourceNumberFromName(data::MemDataSet& rows, const QStringList& captions, const QString& number,
                                const QString& name)
{
    const QString wanted = rows.asString(name);
    if (wanted.isEmpty()) return;
    const int n = captions.indexOf(wanted);
    if (n >= 0) rows.setValue(number, n);
}

// -------------------------------------------------------------------------- text field

TDocImportTextFieldForm::EndChar TDocImportTextFieldForm::endCharBox(QGroupBox* box, const QString& prefix)
{
    // Builds one group of end-character choices with an edit beside it. A button's id is its index
    // in kImportEndChars, and both handlers below look codes and buttons up by it, so the ids must
    // keep following the order of the table.
    EndChar e;
    auto* grid = new QGridLayout(box);
    e.choices = new QButtonGroup(box);
    int id = 0;
    for (const auto& [caption, code] : kImportEndChars) {
        auto* radio = new QRadioButton(QString::fromUtf8(caption), box);
        radio->setObjectName(prefix + QStringLiteral("Radio") + QString::number(id));
        // The id is raised here already, hence id - 1 as the grid row in the next line; after the
        // loop id equals the number of buttons.
        e.choices->addButton(radio, id++);
        grid->addWidget(radio, id - 1, 0);
    }
    e.edit = new QLineEdit(box);
    e.edit->setObjectName(prefix + QStringLiteral("Edit"));
    // The limit counts characters as shown, so "#13#10" takes six of the twenty.
    core::RefuseTextLongerThan(*e.edit, 20);
    e.edit->setToolTip(box->title());   // the edit's name in a message about it
    grid->addWidget(e.edit, 0, 1);
    // The row below the last button takes the spare height, which keeps the buttons together at
    // the top.
    grid->setRowStretch(id, 1);
    // The handlers outlive this function and the local e, so they capture copies of the pointers
    // and not e itself.
    QLineEdit* edit = e.edit;
    QButtonGroup* choices = e.choices;
    // idClicked comes only from a click, not from setChecked. The text handler below can therefore
    // check a button without the edit being rewritten while the user types.
    connect(choices, &QButtonGroup::idClicked, edit,
            [edit](int n) { edit->setText(endCharShown(QString::fromLatin1(kImportEndChars[n].second))); });
    // The choice that the typed text is, if any.
    connect(edit, &QLineEdit::textChanged, choices, [choices](const QString& shown) {
        const QString code = endCharStored(shown);
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while the buttons are set. Typing "#9" checks the tab choice; typing ";" matches
        // no code and leaves all of them unchecked.
        choices->setExclusive(false);
        for (int n = 0; n < int(std::size(kImportEndChars)); ++n)
            choices->button(n)->setChecked(code == QString::fromLatin1(kImportEndChars[n].second));
        choices->setExclusive(true);
    });
    return e;
}

// Builds the widgets, loads the current row into them, then connects the change handlers. The
// dataset is used through the stored pointer for as long as the dialog works, so it must outlive
// the dialog and stay on the same row.
TDocImportTextFieldForm::TDocImportTextFieldForm(data::MemDataSet* rows, const ImportTargets& sources, QWidget* parent)
    : QDialog(parent), m_rows(rows), m_captions(targetCaptions(sources)), m_sources(sources)
{
    setObjectName(QStringLiteral("DocImportTextFieldForm"));
    setWindowTitle(QStringLiteral("Текстове поле"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* params = new QGroupBox(QStringLiteral("Параметри"), this);
    auto* pf = new QFormLayout(params);
    m_index = new QLineEdit(params);
    m_index->setObjectName(QStringLiteral("IndexEdit"));
    m_index->setValidator(new QIntValidator(0, 1000000, m_index));
    m_index->setToolTip(QStringLiteral("Порядок сортування"));
    pf->addRow(QStringLiteral("Індекс"), m_index);
    m_desc = new QLineEdit(params);
    m_desc->setObjectName(QStringLiteral("DescEdit"));
    core::RefuseTextLongerThan(*m_desc, 250);
    m_desc->setToolTip(QStringLiteral("Опис текстового поля"));
    pf->addRow(QStringLiteral("Опис"), m_desc);
    top->addWidget(params, 1);
    auto* type = new QGroupBox(QStringLiteral("Тип поля"), this);
    auto* tl = new QVBoxLayout(type);
    // The button ids are the stored IMPT_TYPE values themselves; loading, saving and the switch of
    // pages all rely on 1 meaning fixed length.
    m_type = new QButtonGroup(type);
    for (const auto& [caption, id, object] : {std::tuple{"Стандартне", 0, "TypeStandardRadio"},
                                              std::tuple{"Фіксованої довжини", 1, "TypeFixedRadio"}}) {
        auto* radio = new QRadioButton(QString::fromUtf8(caption), type);
        radio->setObjectName(QString::fromLatin1(object));
        m_type->addButton(radio, id);
        tl->addWidget(radio);
    }
    top->addWidget(type);
    layout->addLayout(top);

    // The fixed-width settings and the end character share one place, as large as the larger
    // of them: a change of the field's type leaves the window as it is. Beside it the source
    // and the field, so that the window fits a screen of 768 pixels.
    auto* middle = new QHBoxLayout;
    m_typeGroups = new QStackedWidget(this);
    m_typeGroups->setObjectName(QStringLiteral("TypeGroupsStack"));
    m_fixedGroup = new QGroupBox(QStringLiteral("Настройки фіксованої довжини"), m_typeGroups);
    m_fixedGroup->setObjectName(QStringLiteral("FixedGroup"));
    // The length and the pad character above the side to pad, so that each edit has room.
    auto* fl = new QVBoxLayout(m_fixedGroup);
    auto* ff = new QFormLayout;
    m_length = new QLineEdit(m_fixedGroup);
    m_length->setObjectName(QStringLiteral("LengthEdit"));
    m_length->setValidator(new QIntValidator(0, 1000000, m_length));
    m_length->setToolTip(QStringLiteral("Фіксована довжина поля"));
    ff->addRow(QStringLiteral("Довжина поля"), m_length);
    m_fillChar = new QLineEdit(m_fixedGroup);
    m_fillChar->setObjectName(QStringLiteral("FillCharEdit"));
    core::RefuseTextLongerThan(*m_fillChar, 1);
    m_fillChar->setToolTip(QStringLiteral("Символ, що доповнює поле до фіксованої довжини"));
    ff->addRow(QStringLiteral("Символ доповнення"), m_fillChar);
    fl->addLayout(ff);
    auto* fill = new QGroupBox(QStringLiteral("Доповнення поля"), m_fixedGroup);
    auto* fil = new QVBoxLayout(fill);
    m_fillType = new QButtonGroup(fill);
    // Button ids 0 and 1 stand for the stored -1 and 1 (a negative id means "none" to the group).
    for (const auto& [caption, id, object] :
         {std::tuple{"Зліва", 0, "FillLeftRadio"}, std::tuple{"Справа", 1, "FillRightRadio"}}) {
        auto* radio = new QRadioButton(QString::fromUtf8(caption), fill);
        radio->setObjectName(QString::fromLatin1(object));
        m_fillType->addButton(radio, id);
        fil->addWidget(radio);
    }
    fl->addWidget(fill);
    fl->addStretch(1);
    m_typeGroups->addWidget(m_fixedGroup);
    m_endGroup = new QGroupBox(QStringLiteral("Кінцевий символ після поля"), m_typeGroups);
    m_endGroup->setObjectName(QStringLiteral("EndCharGroup"));
    auto* el = new QVBoxLayout(m_endGroup);
    auto* endBox = new QGroupBox(QStringLiteral("Кінцевий символ"), m_endGroup);
    m_end = endCharBox(endBox, QStringLiteral("EndChar"));
    el->addWidget(endBox);
    m_typeGroups->addWidget(m_endGroup);
    middle->addWidget(m_typeGroups, 1);

    auto* sourceColumn = new QVBoxLayout;
    auto* data = new QGroupBox(QStringLiteral("Джерело даних"), this);
    auto* dl = new QFormLayout(data);
    m_source = new QComboBox(data);
    m_source->setObjectName(QStringLiteral("SourceComboBox"));
    // Filled from m_captions in order, so an index found in that list can be set on the box
    // directly.
    m_source->addItems(m_captions);
    dl->addRow(QStringLiteral("Джерело даних"), m_source);
    auto* rowLine = new QHBoxLayout;
    m_rowTable = new QComboBox(data);
    m_rowTable->setObjectName(QStringLiteral("RowTableComboBox"));
    m_rowTable->addItems(m_captions);
    rowLine->addWidget(m_rowTable, 1);
    m_clearRowTable = new QPushButton(QStringLiteral("X"), data);
    m_clearRowTable->setObjectName(QStringLiteral("ClearRowTableBtn"));
    m_clearRowTable->setMaximumWidth(30);
    rowLine->addWidget(m_clearRowTable);
    dl->addRow(QStringLiteral("Почати новий рядок"), rowLine);
    sourceColumn->addWidget(data);
    auto* target = new QGroupBox(QStringLiteral("Поле для імпорту"), this);
    auto* tgl = new QVBoxLayout(target);
    m_field = new QComboBox(target);
    m_field->setObjectName(QStringLiteral("FieldComboBox"));
    // A stored field outside the list (a layout read from a file) is kept as it is.
    m_field->setEditable(true);
    tgl->addWidget(m_field);
    sourceColumn->addWidget(target);
    sourceColumn->addStretch(1);
    middle->addLayout(sourceColumn, 1);
    layout->addLayout(middle);

    auto* cycle = new QGroupBox(QStringLiteral("Умовний перехід (якщо умова не виконується)"), this);
    auto* cl = new QHBoxLayout(cycle);
    auto* cycleEnd = new QGroupBox(QStringLiteral("Кінцевий символ"), cycle);
    m_cycleEnd = endCharBox(cycleEnd, QStringLiteral("CycleEndChar"));
    cl->addWidget(cycleEnd);
    auto* cf = new QFormLayout;
    m_cycleIndex = new QLineEdit(cycle);
    m_cycleIndex->setObjectName(QStringLiteral("CycleIndexEdit"));
    // Unlike the field's own index, which starts at 0, this one also accepts -1.
    m_cycleIndex->setValidator(new QIntValidator(-1, 1000000, m_cycleIndex));
    cf->addRow(QStringLiteral("Індекс переходу"), m_cycleIndex);
    m_cycleValue = new QPlainTextEdit(cycle);
    m_cycleValue->setObjectName(QStringLiteral("CycleValueMemo"));
    m_cycleValue->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_cycleValue->setMaximumHeight(80);
    cf->addRow(QStringLiteral("Значення наступного поля"), m_cycleValue);
    cl->addLayout(cf, 1);
    layout->addWidget(cycle);
    QPushButton* save = profile::AddRowButtons(this, layout, true);
    // A refused Save leaves the dialog open with what was entered, so that it can be corrected.
    connect(save, &QPushButton::clicked, this, [this] {
        if (Save()) accept();
    });

    // What the row holds, with the target names following their numbers.
    data::MemDataSet& r = *m_rows;
    // Must run before the test for an empty source below: a row that holds only a number would
    // otherwise look sourceless and take the source of another field.
    ImportSourceNameFromNumber(r, m_captions, QStringLiteral("IMPT_SOURCE_ID"), QStringLiteral("IMPT_SOURCE"));
    ImportSourceNameFromNumber(r, m_captions, QStringLiteral("IMPT_ROW_TABLE_ID"), QStringLiteral("IMPT_ROW_TABLE"));
    // With a single target there is nothing to choose, so both the source and the row to start are
    // preset to it, replacing whatever names the row held.
    if (m_captions.size() == 1) {
        profile::EditRow(r);
        r.setValue(QStringLiteral("IMPT_SOURCE"), m_captions.first());
        r.setValue(QStringLiteral("IMPT_ROW_TABLE"), m_captions.first());
    } else if (r.asString(QStringLiteral("IMPT_SOURCE")).isEmpty()) {
        // The fields of a line of the file mostly go to one source: a field without one takes
        // the source of the field before it.
        if (const QString before = SourceBefore(); !before.isEmpty()) {
            profile::EditRow(r);
            r.setValue(QStringLiteral("IMPT_SOURCE"), before);
        }
    }
    m_index->setText(r.asString(QStringLiteral("IMPT_INDEX")));
    m_desc->setText(r.asString(QStringLiteral("IMPT_DESC")));
    // Any stored type other than 1 is shown as the standard one, so one button is checked whatever
    // the row holds.
    if (QAbstractButton* b = m_type->button(r.asInteger(QStringLiteral("IMPT_TYPE")) == 1 ? 1 : 0)) b->setChecked(true);
    m_length->setText(r.asString(QStringLiteral("IMPT_LENGTH")));
    m_fillChar->setText(r.asString(QStringLiteral("IMPT_FILL_CHAR")));
    // Only -1 selects the left side; every other stored value is shown as the right one. Save
    // turns the button ids back into -1 and 1.
    if (QAbstractButton* b = m_fillType->button(r.asInteger(QStringLiteral("IMPT_FILL_TYPE")) == -1 ? 0 : 1))
        b->setChecked(true);
    // Setting the text is enough to load the choice too: the edit's textChanged handler checks the
    // button with the same code, or none.
    m_end.edit->setText(endCharShown(r.asString(QStringLiteral("IMPT_END_CHAR"))));
    m_cycleEnd.edit->setText(endCharShown(r.asString(QStringLiteral("IMPT_CYCLE_END_CHAR"))));
    m_cycleIndex->setText(r.asString(QStringLiteral("IMPT_CYCLE_INDEX")));
    m_cycleValue->setPlainText(r.asString(QStringLiteral("IMPT_CYCLE_VALUE")));
    // A stored name that is not among the captions gives -1 and leaves the box without a choice,
    // which Save takes as "keep the stored name".
    m_source->setCurrentIndex(m_captions.indexOf(r.asString(QStringLiteral("IMPT_SOURCE"))));
    const QString rowTable = r.asString(QStringLiteral("IMPT_ROW_TABLE"));
    // An empty name is tested apart because a target list may hold a nameless entry, which indexOf
    // would find and show as chosen.
    m_rowTable->setCurrentIndex(rowTable.isEmpty() ? -1 : int(m_captions.indexOf(rowTable)));
    // Needs the source box to be set already, since it takes the offered fields from it. The field
    // box is still empty here, so the stored field is what appears.
    FillFields();
    m_clearRowTable->setEnabled(!rowTable.isEmpty());
    // Called directly because the toggle handler is connected only afterwards and has not seen the
    // button checked above.
    ShowTypeGroups();
    // A change of type toggles two buttons, one off and one on; reacting to the one switched on
    // runs the switch once.
    connect(m_type, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) ShowTypeGroups();
    });
    connect(m_source, &QComboBox::currentIndexChanged, this, [this] { FillFields(); });
    // The row to start takes nothing from the field list: the field typed or chosen stays.
    connect(m_rowTable, &QComboBox::currentIndexChanged, this, [this](int at) {
        // The button also stays enabled without a choice in the box while the row holds a name
        // outside the list; clearing is the only way to remove such a name here.
        m_clearRowTable->setEnabled(at >= 0 || !m_rows->asString(QStringLiteral("IMPT_ROW_TABLE")).isEmpty());
    });
    // Clears the row at once, because Save writes this column only when something is chosen and
    // would leave the old name in place. The number goes with the name, or the next opening would
    // restore the name from it. The row is cleared before the box, since the box's handler reads
    // the row; the last line covers a box that had no choice already and so sends no change.
    connect(m_clearRowTable, &QPushButton::clicked, this, [this] {
        profile::EditRow(*m_rows);
        m_rows->setValue(QStringLiteral("IMPT_ROW_TABLE"), QVariant());
        m_rows->setValue(QStringLiteral("IMPT_ROW_TABLE_ID"), QVariant());
        m_rowTable->setCurrentIndex(-1);
        m_clearRowTable->setEnabled(false);
    });
}

// Switches the visible page only. The values on the hidden page are kept and Save writes them as
// well, so changing the type back and forth loses nothing.
void TDocImportTextFieldForm::ShowTypeGroups()
{
    const bool fixed = m_type->checkedId() == 1;
    m_typeGroups->setCurrentWidget(fixed ? m_fixedGroup : m_endGroup);
}

void TDocImportTextFieldForm::FillFields()
{
    // The field chosen and not yet saved stays while the new list holds it; otherwise the
    // row's stored field is shown again.
    const QString shown = m_field->currentText().trimmed();
    // The refill replaces the list, which is why the shown text is read before it. With
    // "_F_SNAME_" typed but not saved, a new source that offers it keeps it; with one that does
    // not, the edit returns to the row's IMPT_TEXT.
    fillTargetFields(m_field, m_sources, m_source->currentIndex() >= 0 ? m_source->currentText() : QString());
    m_field->setEditText(!shown.isEmpty() && m_field->findText(shown) >= 0 ? shown
                                                                             : m_rows->asString(QStringLiteral("IMPT_TEXT")));
}

// Finds the source to propose for a field without one, in a single pass over rows in any order.
// With indexes 0 (A), 1 (B), 1 (C) and 5 (D), a field at index 3 gets C; a field without an index
// gets D. The result is empty when no other row qualifies.
QString TDocImportTextFieldForm::SourceBefore() const
{
    const data::MemDataSet& r = *m_rows;
    // The column positions are looked up once for the loop; a column the dataset lacks gives a
    // negative position and is read as null below.
    const int index = r.fieldIndex(QStringLiteral("IMPT_INDEX"));
    const int name = r.fieldIndex(QStringLiteral("IMPT_SOURCE"));
    const int number = r.fieldIndex(QStringLiteral("IMPT_SOURCE_ID"));
    const bool placed = !r.isNull(QStringLiteral("IMPT_INDEX"));
    const int own = r.asInteger(QStringLiteral("IMPT_INDEX"));
    // The field of the greatest index below this one's (or of all, for a field without
    // one); of fields with one index, the last in the layout.
    QString found;
    int foundIndex = 0;
    // foundIndex means something only once this is true; until then the first usable row is taken
    // whatever its index.
    bool any = false;
    for (int row = 0; row < r.recordCount(); ++row) {
        if (row == r.recNo()) continue;
        const QVariant at = index >= 0 ? r.value(row, index) : QVariant();
        // Skips rows without an index, rows placed after this one and rows before the best found
        // so far. Equal indexes pass both comparisons: a row sharing this field's index counts,
        // and of two equal candidates the later one replaces the earlier.
        if (at.isNull() || (placed && at.toInt() > own) || (any && at.toInt() < foundIndex)) continue;
        QString caption = name >= 0 ? r.value(row, name).toString().trimmed() : QString();
        const QVariant n = number >= 0 ? r.value(row, number) : QVariant();
        // A row may hold only the number of its source, so the caption is derived from it here
        // without changing that row.
        if (caption.isEmpty() && !n.isNull() && n.toInt() >= 0 && n.toInt() < m_captions.size())
            caption = m_captions.at(n.toInt());
        // A row without any source does not become the best one, so the search falls back to the
        // nearest earlier row that has one.
        if (caption.isEmpty()) continue;
        found = caption;
        foundIndex = at.toInt();
        any = true;
    }
    return found;
}

// Prepares a new row, or completes one already being inserted or edited: only columns that are
// null or empty get a default, so values already there survive.
void TDocImportTextFieldForm::InitRow(data::MemDataSet& rows)
{
    // Counted before the append, so the new row gets the next index when indexes run from 0: after
    // three rows it is 3.
    const int before = rows.recordCount();
    if (rows.isEmpty() || rows.state() == data::MemDataSet::State::Browse) rows.append();
    const auto byDefault = [&rows](const char* column, const QVariant& value) {
        if (rows.isNull(QString::fromLatin1(column)) || rows.asString(QString::fromLatin1(column)).isEmpty())
            rows.setValue(QString::fromLatin1(column), value);
    };
    byDefault("IMPT_INDEX", before);
    byDefault("IMPT_TYPE", 0);
    byDefault("IMPT_LENGTH", 10);
    byDefault("IMPT_FILL_TYPE", 1);
    byDefault("IMPT_FILL_CHAR", QStringLiteral(" "));
    byDefault("IMPT_END_CHAR", QStringLiteral("\t"));
    byDefault("IMPT_CYCLE_END_CHAR", QStringLiteral("\t"));
}

// Writes all values first and checks them afterwards, on the row itself. On false the row
// therefore already holds the new values and remains open for another attempt.
bool TDocImportTextFieldForm::Save()
{
    data::MemDataSet& r = *m_rows;
    profile::EditRow(r);
    const bool fixed = m_type->checkedId() == 1;
    // A blank index is stored as null and reported as missing further down, instead of passing as
    // index 0.
    r.setValue(QStringLiteral("IMPT_INDEX"), intOrNullOf(m_index));
    r.setValue(QStringLiteral("IMPT_DESC"), m_desc->text());
    r.setValue(QStringLiteral("IMPT_TYPE"), fixed ? 1 : 0);
    r.setValue(QStringLiteral("IMPT_LENGTH"), intOrNullOf(m_length));
    r.setValue(QStringLiteral("IMPT_FILL_CHAR"), m_fillChar->text());
    r.setValue(QStringLiteral("IMPT_FILL_TYPE"), m_fillType->checkedId() == 0 ? -1 : 1);
    r.setValue(QStringLiteral("IMPT_END_CHAR"), endCharStored(m_end.edit->text()));
    r.setValue(QStringLiteral("IMPT_CYCLE_END_CHAR"), endCharStored(m_cycleEnd.edit->text()));
    r.setValue(QStringLiteral("IMPT_CYCLE_INDEX"), intOrNullOf(m_cycleIndex));
    r.setValue(QStringLiteral("IMPT_CYCLE_VALUE"), m_cycleValue->toPlainText());
    // A stored name outside the choices stays while nothing else is chosen.
    if (m_source->currentIndex() >= 0) r.setValue(QStringLiteral("IMPT_SOURCE"), m_source->currentText());
    if (m_rowTable->currentIndex() >= 0) r.setValue(QStringLiteral("IMPT_ROW_TABLE"), m_rowTable->currentText());
    // A column typed by its own name (F_SNAME) is the field the list offers as _F_SNAME_.
    m_field->setEditText(ImportStoredFieldName(targetCaptioned(m_sources, r.asString(QStringLiteral("IMPT_SOURCE"))),
                                               m_field->currentText()));
    // The edit has just been given the resolved name, so what is stored is what the user sees if a
    // check below refuses the row.
    r.setValue(QStringLiteral("IMPT_TEXT"), m_field->currentText().trimmed());
    // The gaps are collected first, so that one message can name all of them.
    QList<QWidget*> missing;
    if (m_index->text().trimmed().isEmpty()) missing << m_index;
    // Asks the row and not the box: a stored name outside the choices leaves the box empty but
    // still counts as a source.
    if (r.asString(QStringLiteral("IMPT_SOURCE")).isEmpty()) missing << m_source;
    // A blank is a pad character of its own; only no character at all is missing.
    if (fixed && r.asInteger(QStringLiteral("IMPT_LENGTH")) <= 0) missing << m_length;
    if (fixed && m_fillChar->text().isEmpty()) missing << m_fillChar;
    if (!missing.isEmpty()) {
        profile::ReportIncomplete(missing);
        return false;
    }
    // An empty text means that the field is accepted; otherwise the text is the message to show.
    // This runs after the completeness check, so a source is known to be set.
    if (const QString refused = ImportUnfillableFieldText(targetCaptioned(m_sources, r.asString(QStringLiteral("IMPT_SOURCE"))),
                                                          r.asString(QStringLiteral("IMPT_TEXT")));
        !refused.isEmpty()) {
        core::messageDlg(refused, core::MsgKind::Error, core::mbOK);
        m_field->setFocus();
        return false;
    }
    // The numbers follow only once the row has passed its checks, and they come from the names now
    // in the row, so that the next opening derives the same names from them.
    ImportSourceNumberFromName(r, m_captions, QStringLiteral("IMPT_SOURCE_ID"), QStringLiteral("IMPT_SOURCE"));
    ImportSourceNumberFromName(r, m_captions, QStringLiteral("IMPT_ROW_TABLE_ID"), QStringLiteral("IMPT_ROW_TABLE"));
    return true;
}

// -------------------------------------------------------------------------- default value

TDocImportValueForm::TDocImportValueForm(data::MemDataSet* rows, const ImportTargets& sources, QWidget* parent)
    : QDialog(parent), m_rows(rows), m_captions(targetCaptions(sources)), m_sources(sources)
{
    setObjectName(QStringLiteral("DocImportValueForm"));
    setWindowTitle(QStringLiteral("Значення за умовчанням"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_source = new QComboBox(this);
    m_source->setObjectName(QStringLiteral("SourceComboBox"));
    m_source->addItems(m_captions);
    form->addRow(QStringLiteral("Джерело даних"), m_source);
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("FieldComboBox"));
    m_field->setEditable(true);
    form->addRow(QStringLiteral("Поле джерела"), m_field);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("ValueEdit"));
    form->addRow(QStringLiteral("Значення"), m_value);
    layout->addLayout(form);
    QPushButton* save = profile::AddRowButtons(this, layout, true);
    connect(save, &QPushButton::clicked, this, [this] {
        if (Save()) accept();
    });

    data::MemDataSet& r = *m_rows;
    // The name is refreshed from the number before the box is set from it, so a renamed target is
    // shown under its present caption.
    ImportSourceNameFromNumber(r, m_captions, QStringLiteral("IMPV_SOURCE_ID"), QStringLiteral("IMPV_SOURCE"));
    // A single target is preset as the source, whatever name the row held.
    if (m_captions.size() == 1) {
        profile::EditRow(r);
        r.setValue(QStringLiteral("IMPV_SOURCE"), m_captions.first());
    }
    // Set before FillFields, which offers the columns of the chosen source.
    m_source->setCurrentIndex(m_captions.indexOf(r.asString(QStringLiteral("IMPV_SOURCE"))));
    FillFields();
    m_value->setText(r.asString(QStringLiteral("IMPV_VALUE")));
    connect(m_source, &QComboBox::currentIndexChanged, this, [this] { FillFields(); });
}

// Each change of the source shows the row's stored field again; unlike in the text field dialog, a
// field typed but not yet saved is not kept.
void TDocImportValueForm::FillFields()
{
    fillTargetFields(m_field, m_sources, m_source->currentIndex() >= 0 ? m_source->currentText() : QString());
    m_field->setEditText(m_rows->asString(QStringLiteral("IMPV_FIELD")));
}

// Works in the order source name, source number, field name, checks: the target is found by its
// number here, so the number must be set before the field is resolved and not at the end as in the
// text field dialog.
bool TDocImportValueForm::Save()
{
    data::MemDataSet& r = *m_rows;
    profile::EditRow(r);
    if (m_source->currentIndex() >= 0) r.setValue(QStringLiteral("IMPV_SOURCE"), m_source->currentText());
    QString field = m_field->currentText().trimmed();
    r.setValue(QStringLiteral("IMPV_FIELD"), field);
    r.setValue(QStringLiteral("IMPV_VALUE"), m_value->text().trimmed());
    ImportSourceNumberFromName(r, m_captions, QStringLiteral("IMPV_SOURCE_ID"), QStringLiteral("IMPV_SOURCE"));
    {
        // A column typed by its own name (F_SNAME) is the field the list offers as _F_SNAME_.
        const int n = r.isNull(QStringLiteral("IMPV_SOURCE_ID")) ? -1 : r.asInteger(QStringLiteral("IMPV_SOURCE_ID"));
        // Without a valid number no target is passed. The resolved name is read back from the edit
        // and written again, so that the edit, the row and the local variable used by the checks
        // agree.
        m_field->setEditText(ImportStoredFieldName(n >= 0 && n < m_sources.size() ? &m_sources.at(n) : nullptr, field));
        field = m_field->currentText().trimmed();
        r.setValue(QStringLiteral("IMPV_FIELD"), field);
    }
    // The widgets and the column names are matched by position, so both lists must keep the same
    // order.
    if (!TD1::CheckRequiredFields(r, {m_source, m_field, m_value},
                                  {QStringLiteral("IMPV_SOURCE"), QStringLiteral("IMPV_FIELD"), QStringLiteral("IMPV_VALUE")}))
        return false;
    const int source = r.isNull(QStringLiteral("IMPV_SOURCE_ID")) ? -1 : r.asInteger(QStringLiteral("IMPV_SOURCE_ID"));
    const ImportTarget* target = source >= 0 && source < m_sources.size() ? &m_sources.at(source) : nullptr;
    if (const QString refused = ImportUnfillableFieldText(target, field); !refused.isEmpty()) {
        core::messageDlg(refused, core::MsgKind::Error, core::mbOK);
        m_field->setFocus();
        return false;
    }
    // The value must suit the column as the import will store it (or name another column of
    // the same target, whose value the import copies).
    bool fits = false;
    // The field carries one character on each side of the column name: "_F_SNAME_" has nine, so
    // mid(1, 7) gives "F_SNAME". Two characters or fewer would leave no name between them. Without
    // a target the value cannot be judged and counts as not fitting.
    if (source >= 0 && source < m_sources.size() && field.size() > 2) {
        const ImportTarget& t = m_sources[source];
        const QString column = field.mid(1, field.size() - 2);
        const QString value = r.asString(QStringLiteral("IMPV_VALUE"));
        // Receives the converted value only because the conversion needs somewhere to put it; just
        // its success matters here, and the row keeps the text as typed.
        QVariant typed;
        fits = t.columns.contains(column) &&
               (t.columns.contains(value) || ImportDefaultValue(value, t.types.value(column, db::FieldType::Unknown), typed));
    }
    if (!fits) {
        core::messageDlg(QStringLiteral("Значення не підходить для вибраного поля '") + field + QLatin1Char('\''),
                         core::MsgKind::Error, core::mbOK);
        m_value->setFocus();
        return false;
    }
    return true;
}

} // namespace exchange
