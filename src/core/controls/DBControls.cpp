#include "core/controls/DBControls.h"
#include "core/controls/CutTextTips.h"
#include "core/controls/NumberEntry.h"
#include "core/controls/TextLimit.h"
#include "core/data/ValueRules.h"
#include "core/session/ActionUpdate.h"
#include "core/settings/Rights.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/ColumnCaption.h"
#include "platform/db/Query.h"
#include "platform/text/DecimalText.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QDate>
#include <QFocusEvent>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QValidator>
#include <functional>
#include <limits>
#include <utility>

// The tie between one control and one field: follows the dataset, keeps the text the
// user typed until it is written, and writes it before the row is posted or left.
class DBFieldLink : public QObject {
public:
    DBFieldLink(QWidget* control, std::function<void()> show, std::function<QString()> text)
        : m_control(control), m_show(std::move(show)), m_text(std::move(text)) {}
    ~DBFieldLink() override { detach(); }

    data::MemDataSet* dataSet() const { return m_ds; }
    const QString& field() const { return m_field; }
    bool modified() const { return m_modified; }
    // Called after typed text went into the field.
    void setWritten(std::function<void()> written) { m_written = std::move(written); }

    void setDataSource(data::MemDataSet* ds)
    {
        if (ds == m_ds) return;
        detach();
        m_ds = ds;
        if (m_ds) {
            const auto refresh = [this] { follow(); };
            connect(m_ds, &data::MemDataSet::afterScroll, this, refresh);
            connect(m_ds, &data::MemDataSet::rowsReset, this, refresh);
            connect(m_ds, &data::MemDataSet::structureChanged, this, refresh);
            connect(m_ds, &data::MemDataSet::stateChanged, this, refresh);
            connect(m_ds, &data::MemDataSet::fieldAttributesChanged, this, refresh);
            connect(m_ds, &data::MemDataSet::controlsEnabled, this, refresh);
            connect(m_ds, &data::MemDataSet::dataChanged, this, [this](const QString& name) {
                if (!name.isEmpty() && name.compare(m_field, Qt::CaseInsensitive) != 0) return;
                if (m_writing) ++m_writeChanges;
                follow();
            });
            connect(m_ds, &QObject::destroyed, this, [this] {
                m_ds = nullptr;
                m_updater = 0;
                m_modified = false;
                m_show();
            });
            m_updater = m_ds->addRecordUpdater([this] { writePending(); });
        }
        m_modified = false;
        m_show();
    }

    void setField(const QString& name)
    {
        m_field = name;
        m_modified = false;
        m_show();
    }

    const data::FieldDef* def() const
    {
        if (!m_ds || m_field.isEmpty() || !m_ds->isActive()) return nullptr;
        const int i = m_ds->fieldIndex(m_field);
        return i < 0 ? nullptr : &m_ds->fieldDefs().at(i);
    }

    bool readOnly() const
    {
        const data::FieldDef* f = def();
        return !f || f->readOnly;
    }

    // The user changed the text: the row goes into edit mode, the text waits to be written.
    void userTyped()
    {
        if (!m_ds || !def()) return;
        if (m_ds->state() != data::MemDataSet::State::Edit && m_ds->state() != data::MemDataSet::State::Insert) {
            m_entering = true;
            try {
                m_ds->edit();
            } catch (...) {
                m_entering = false;
                m_show();
                throw;
            }
            m_entering = false;
        }
        if (readOnly()) {   // made read-only as the row went into edit mode
            m_modified = false;
            m_show();
            return;
        }
        m_modified = true;
    }

    // Writes typed text; a text that does not fit is reported and stays in the control.
    bool write()
    {
        try {
            writePending();
            return true;
        } catch (const VedError& e) {
            core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
            return false;
        }
    }

    void revert()
    {
        m_modified = false;
        m_refused = false;
        m_show();
    }

    // What was typed was refused: the field keeps its value, and nothing typed since is
    // written until the control shows the field again.
    void refuse() { m_refused = true; }

    // The caption of the field, for a control without a label: the dataset's, the caption the
    // user gave an extra field (F_P1 is called by F_P1_NAME), or the words a window shows for
    // the column. Never the column's name: with none of these the message speaks of the field
    // at hand.
    QString fieldCaption() const
    {
        const data::FieldDef* f = def();
        if (!f) return {};
        if (!f->label.isEmpty()) return f->label;
        const QString named = f->name + QStringLiteral("_NAME");
        if (m_ds->hasField(named) && (!m_ds->isEmpty() || m_ds->state() == data::MemDataSet::State::Insert))
            if (const QString name = m_ds->asString(named).trimmed(); !name.isEmpty()) return name;
        const QString caption = db::ColumnCaption(f->name);
        return caption.compare(f->name, Qt::CaseInsensitive) == 0 ? QString() : caption;
    }

    // The most characters the control takes: the field's size, or limit when that is less
    // (either 0: no limit).
    int textLimit(int limit) const
    {
        const data::FieldDef* f = def();
        const int size = f && f->kind == data::FieldKind::String ? qMax(0, f->size) : 0;
        if (limit <= 0) return size;
        return size > 0 ? qMin(size, limit) : limit;
    }

    // The text the control shows for the field's value: the edit text while focused.
    QString valueText(bool editing) const
    {
        const data::FieldDef* f = def();
        if (!f || !m_ds || (m_ds->isEmpty() && m_ds->state() != data::MemDataSet::State::Insert)) return {};
        const QVariant v = m_ds->value(m_field);
        if (v.isNull()) return {};
        const bool number = f->kind == data::FieldKind::Float || f->kind == data::FieldKind::Integer
            || f->kind == data::FieldKind::SmallInt || f->kind == data::FieldKind::LargeInt;
        TD1::FieldFormat format;
        format.displayFormat = editing ? f->editFormat : f->displayFormat;
        if (!format.displayFormat.isEmpty()) return TD1::FieldDisplayText(format, v);
        if (number) return f->kind == data::FieldKind::Float ? platform::ShortestDecimalText(v.toDouble()) : v.toString();
        return m_ds->asString(m_field);
    }

    // The stored value as plain text, whatever format the field is shown in (a flag is
    // "-1" even where its display format shows "+"); empty for null or no row.
    QString rawText() const
    {
        const data::FieldDef* f = def();
        if (!f || !m_ds || (m_ds->isEmpty() && m_ds->state() != data::MemDataSet::State::Insert)) return {};
        const QVariant v = m_ds->value(m_field);
        if (v.isNull()) return {};
        switch (f->kind) {
        case data::FieldKind::Integer: case data::FieldKind::SmallInt: case data::FieldKind::LargeInt:
        case data::FieldKind::AutoInc:
            return QString::number(v.toLongLong());
        default:
            return v.toString();
        }
    }

    Qt::Alignment alignment() const
    {
        const data::FieldDef* f = def();
        if (!f) return Qt::AlignLeft | Qt::AlignVCenter;
        if (f->alignment) return Qt::Alignment(f->alignment) | Qt::AlignVCenter;
        switch (f->kind) {
        case data::FieldKind::Float: case data::FieldKind::Integer: case data::FieldKind::LargeInt:
        case data::FieldKind::SmallInt: case data::FieldKind::AutoInc:
            return Qt::AlignRight | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
        }
    }

private:
    void follow()
    {
        if (m_entering || !m_ds || m_ds->controlsDisabled()) return;
        const bool editing = m_ds->state() == data::MemDataSet::State::Edit
            || m_ds->state() == data::MemDataSet::State::Insert;
        if (!editing) m_modified = false;   // the row was posted, cancelled or left
        if (m_modified && !readOnly()) return;
        m_modified = false;
        m_show();
    }

    void writePending()
    {
        if (m_refused) {
            revert();
            return;
        }
        if (!m_modified || !m_ds || !def()) return;
        // A value the column's rule refuses (a rate of 0, a grid step below zero) is not
        // written: the field keeps what it had, and its control, showing it, takes the focus
        // to be mended (a save that meets it names it too).
        const QString typed = m_text();
        if (const QString breach = core::ValueRuleBreach(core::ValueRuleOf(m_field), typed); !breach.isEmpty()) {
            QString caption = TD1::ControlLabel(m_control);
            if (caption.isEmpty()) caption = fieldCaption();
            if (caption.isEmpty()) caption = TD1::ControlCaption(m_control);
            revert();
            if (m_control && m_control->window()->isVisible()) TD1::FocusControl(m_control);
            throw VedError(core::TypedValueBreach(caption, typed, breach));
        }
        m_writing = true;
        m_writeChanges = 0;
        try {
            m_ds->setValue(m_field, typed);
        } catch (...) {
            m_writing = false;
            throw;
        }
        m_writing = false;
        m_modified = false;
        // A handler of the change put another value in the field (a refused text set back):
        // the control shows what the field holds, not what was typed.
        if (m_writeChanges > 1) m_show();
        if (m_written) m_written();
    }

    void detach()
    {
        if (!m_ds) return;
        disconnect(m_ds, nullptr, this, nullptr);
        if (m_updater) m_ds->removeRecordUpdater(m_updater);
        m_updater = 0;
        m_ds = nullptr;
    }

    QWidget* m_control;
    std::function<void()> m_show;
    std::function<QString()> m_text;
    std::function<void()> m_written;
    QPointer<data::MemDataSet> m_ds;
    QString m_field;
    int m_updater = 0;
    bool m_modified = false;
    bool m_entering = false;
    bool m_writing = false;
    bool m_refused = false;
    int m_writeChanges = 0;   // changes of the field seen while the typed text was written
};

namespace dbcontrols {

// The memo controls differ only in their editor class.
template <class Edit>
void showMemo(Edit& edit, const DBFieldLink& link, bool& showing, QString& accepted, bool alwaysReadOnly = false)
{
    if (showing) return;
    showing = true;
    accepted = link.valueText(false);
    edit.setPlainText(accepted);
    edit.setReadOnly(alwaysReadOnly || link.readOnly());
    showing = false;
}

// A change that makes the text longer than the field holds is taken back whole (a paste
// is never cut), with a message naming the field.
template <class Edit>
void memoTyped(Edit& edit, DBFieldLink& link, int limit, bool& showing, QString& accepted)
{
    if (showing) return;
    const QString text = edit.toPlainText();
    const int maxLength = link.textLimit(limit);
    if (maxLength > 0 && text.size() > maxLength) {
        const int position = qMin(int(accepted.size()), edit.textCursor().position());
        showing = true;
        edit.setPlainText(accepted);
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(position);
        edit.setTextCursor(cursor);
        showing = false;
        core::TellTextTooLong(&edit, link.fieldCaption(), maxLength, int(text.size()));
        return;
    }
    accepted = text;
    link.userTyped();
}
} // namespace dbcontrols

// --- TDBEdit ------------------------------------------------------------------------------

namespace dbcontrols {
// What a text typed into a date box is so far, from sound to wrong.
enum class DateText { Whole, Partial, NoSuchDate, NoSuchTime, NotADate };

DateText worse(DateText a, DateText b) { return int(a) > int(b) ? a : b; }

// One number of a date or time: at most width digits, its value within [lo, hi]. A
// number shorter than its width may still grow (the cursor may stand inside it), so it
// fails only when no digits added to it could bring it into its range.
DateText datePiece(QStringView piece, int width, int lo, int hi, DateText impossible, int& value)
{
    value = -1;
    for (QChar c : piece)
        if (c < u'0' || c > u'9') return DateText::NotADate;
    if (piece.size() > width) return DateText::NotADate;
    if (piece.isEmpty()) return DateText::Partial;
    const int v = piece.toInt();
    if (v >= lo && v <= hi) {
        value = v;
        return DateText::Whole;
    }
    for (qsizetype added = 1, scale = 10; piece.size() + added <= width; ++added, scale *= 10)
        if (v * scale <= hi && v * scale + scale - 1 >= lo) return DateText::Partial;
    return impossible;
}

// A date as the dataset reads it, typed so far: "d.M.yyyy" with an optional time "H:mm" or
// "H:mm:ss" after a blank, or "yyyy-MM-dd". A day the month does not have (31.04, 30.02,
// 29.02 of a year that is not a leap year) and an hour or minute past its range are
// refused as they are typed; anything else but digits and separators is no date.
DateText checkDateText(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty()) return DateText::Whole;
    const qsizetype blank = text.indexOf(u' ');
    const QStringView date = QStringView(text).left(blank < 0 ? text.size() : blank);
    const QStringView time = blank < 0 ? QStringView() : QStringView(text).mid(blank).trimmed();
    const bool iso = date.contains(u'-');
    if (iso && (date.contains(u'.') || blank >= 0)) return DateText::NotADate;
    const QList<QStringView> pieces = date.split(iso ? u'-' : u'.');
    if (pieces.size() > 3) return DateText::NotADate;
    int day = -1, month = -1, year = -1;
    DateText state = DateText::Whole;
    if (!iso && pieces.size() == 1 && date.size() > 2) {
        // Digits alone beyond a day: the year of "yyyy-MM-dd" being typed.
        state = datePiece(date, 4, 1, 9999, DateText::NoSuchDate, year);
        return state == DateText::Whole || state == DateText::Partial ? DateText::Partial : state;
    }
    const int dayAt = iso ? 2 : 0, yearAt = iso ? 0 : 2;
    if (pieces.size() > dayAt) state = worse(state, datePiece(pieces[dayAt], 2, 1, 31, DateText::NoSuchDate, day));
    if (pieces.size() > 1) state = worse(state, datePiece(pieces[1], 2, 1, 12, DateText::NoSuchDate, month));
    if (pieces.size() > yearAt) {
        state = worse(state, datePiece(pieces[yearAt], 4, 1, 9999, DateText::NoSuchDate, year));
        if (pieces[yearAt].size() < 4) year = -1;
    }
    if (day > 0 && month > 0) {
        // Without the year February may still have its 29th.
        const int days = year > 0 ? QDate(year, month, 1).daysInMonth() : QDate(2000, month, 1).daysInMonth();
        if (day > days) state = worse(state, DateText::NoSuchDate);
    }
    bool whole = pieces.size() == 3 && year > 0 && day > 0 && month > 0;
    if (blank >= 0) {
        const QList<QStringView> parts = time.split(u':');
        if (parts.size() > 3) return DateText::NotADate;
        int hour = -1, minute = -1, second = -1;
        state = worse(state, datePiece(parts[0], 2, 0, 23, DateText::NoSuchTime, hour));
        if (parts.size() > 1) state = worse(state, datePiece(parts[1], 2, 0, 59, DateText::NoSuchTime, minute));
        if (parts.size() > 2) state = worse(state, datePiece(parts[2], 2, 0, 59, DateText::NoSuchTime, second));
        whole = whole && hour >= 0 && minute >= 0 && parts[1].size() == 2 && (parts.size() < 3 || parts[2].size() == 2);
    }
    if (state == DateText::Whole && !whole) return DateText::Partial;
    return state;
}
} // namespace dbcontrols

// What the user may type or paste into a line edit over a field: no more characters than
// the field holds, over a number field a number and over a date field a date that exists
// (or the beginning of one). A change that breaks any of these is refused whole (a paste
// is never cut), and the edit tells why.
class DBEditValidator : public QValidator {
public:
    enum class Refusal { None, TooLong, NotANumber, TooManyDigits, OutOfRange, NotADate, NoSuchDate, NoSuchTime, Rule };

    DBEditValidator(QObject* parent, const DBFieldLink& link) : QValidator(parent), m_link(link) {}

    int maxLength = 0;   // set by the program; the field's size holds in any case
    bool checkDates = true;   // a drop-down's edit checks numbers only
    mutable Refusal lastRefusal = Refusal::None;
    mutable QString refusedText;   // the text refused last, as it would have stood
    mutable int refusedLimit = 0;   // the most characters it could have had
    mutable qsizetype refusedAt = -1;   // the character that breaks the column's rule

    int limit() const { return m_link.textLimit(maxLength); }

    // The whole numbers a field of that kind keeps.
    static std::pair<qint64, qint64> range(data::FieldKind kind)
    {
        if (kind == data::FieldKind::SmallInt) return {-32768, 32767};
        if (kind == data::FieldKind::LargeInt)
            return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    }

    State validate(QString& input, int&) const override
    {
        lastRefusal = Refusal::None;
        refusedText = input;
        refusedLimit = limit();
        if (refusedLimit > 0 && input.size() > refusedLimit) return refuse(Refusal::TooLong);
        const data::FieldDef* f = m_link.def();
        if (!f || f->readOnly || input.isEmpty()) return Acceptable;
        const State kept = validateKind(*f, input);
        if (kept == Invalid) return kept;
        // A code of digits takes no letter that looks like one, a rate no minus sign.
        if (!core::TypedTextKeeps(core::ValueRuleOf(f->name), input, &refusedAt)) return refuse(Refusal::Rule);
        return kept;
    }

private:
    State validateKind(const data::FieldDef& field, const QString& input) const
    {
        const data::FieldDef* f = &field;
        switch (f->kind) {
        case data::FieldKind::Float:
            if (!core::IsNumberText(input, true)) return refuse(Refusal::NotANumber);
            // Kept as a double: more digits would be stored as other ones.
            if (core::SignificantDigits(input) > core::kExactNumberDigits) return refuse(Refusal::TooManyDigits);
            return Acceptable;
        case data::FieldKind::Integer: case data::FieldKind::SmallInt: case data::FieldKind::LargeInt: {
            if (!core::IsNumberText(input, false)) return refuse(Refusal::NotANumber);
            const auto [low, high] = range(f->kind);
            return core::WholeNumberWithin(input, low, high) ? Acceptable : refuse(Refusal::OutOfRange);
        }
        case data::FieldKind::Date: case data::FieldKind::DateTime:
            if (!checkDates) return Acceptable;
            switch (dbcontrols::checkDateText(input)) {
            case dbcontrols::DateText::Whole: return Acceptable;
            case dbcontrols::DateText::Partial: return Intermediate;
            case dbcontrols::DateText::NoSuchDate: return refuse(Refusal::NoSuchDate);
            case dbcontrols::DateText::NoSuchTime: return refuse(Refusal::NoSuchTime);
            case dbcontrols::DateText::NotADate: return refuse(Refusal::NotADate);
            }
            return Acceptable;
        default:
            return Acceptable;
        }
    }

    State refuse(Refusal why) const
    {
        lastRefusal = why;
        return Invalid;
    }
    const DBFieldLink& m_link;
};

namespace dbcontrols {
// What the user is told of a refused entry, by the caption the control goes by.
std::function<QString(const QString&)> refusalMessage(DBEditValidator::Refusal why, const DBEditValidator& validator,
                                                      const DBFieldLink& link)
{
    using Refusal = DBEditValidator::Refusal;
    const QString text = validator.refusedText;
    switch (why) {
    case Refusal::TooManyDigits:
        return [text](const QString& caption) { return core::NumberDigitsMessage(caption, text); };
    case Refusal::OutOfRange: {
        const data::FieldDef* f = link.def();
        const auto [low, high] = DBEditValidator::range(f ? f->kind : data::FieldKind::Integer);
        return [text, low, high](const QString& caption) { return core::NumberRangeMessage(caption, text, low, high); };
    }
    case Refusal::NotADate: return [text](const QString& caption) { return core::NotADateMessage(caption, text); };
    case Refusal::NoSuchDate: return [text](const QString& caption) { return core::NoSuchDateMessage(caption, text); };
    case Refusal::NoSuchTime: return [text](const QString& caption) { return core::NoSuchTimeMessage(caption, text); };
    case Refusal::Rule: {
        const core::ValueRule rule = link.def() ? core::ValueRuleOf(link.def()->name) : core::ValueRule::None;
        const qsizetype at = validator.refusedAt;
        return [rule, text, at](const QString& caption) { return core::TypedValueRefusal(rule, caption, text, at); };
    }
    default: return [](const QString& caption) { return core::NumberOnlyMessage(caption); };
    }
}
} // namespace dbcontrols

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent),
      m_link(std::make_unique<DBFieldLink>(this, [this] { ShowField(); }, [this] { return text(); }))
{
    m_validator = new DBEditValidator(this, *m_link);
    setValidator(m_validator);
    connect(this, &QLineEdit::textEdited, this, [this] { m_link->userTyped(); });
    connect(this, &QLineEdit::inputRejected, this, [this] {
        const auto why = m_validator->lastRefusal;
        m_validator->lastRefusal = DBEditValidator::Refusal::None;
        if (m_showing) return;   // the field's own value shown, not typed
        if (why == DBEditValidator::Refusal::TooLong)
            core::TellTextTooLong(this, m_link->fieldCaption(), m_validator->refusedLimit, int(m_validator->refusedText.size()));
        else if (why != DBEditValidator::Refusal::None)
            Refuse(dbcontrols::refusalMessage(why, *m_validator, *m_link));
    });
    m_link->setWritten([this] { Q_EMIT TextWritten(); });
    ShowField();
}

TDBEdit::~TDBEdit() = default;

void TDBEdit::Refuse(std::function<QString(const QString&)> message)
{
    m_link->refuse();
    core::TellEntryRefused(this, m_link->fieldCaption(), std::move(message), [this] { m_link->revert(); });
}
data::MemDataSet* TDBEdit::DataSource() const { return m_link->dataSet(); }
void TDBEdit::SetDataSource(data::MemDataSet* dataSource) { m_link->setDataSource(dataSource); }
QString TDBEdit::DataField() const { return m_link->field(); }
void TDBEdit::SetDataField(const QString& name) { m_link->setField(name); }
void TDBEdit::SetMaxTextLength(int length) { m_validator->maxLength = qMax(0, length); }
int TDBEdit::MaxTextLength() const { return m_validator->limit(); }
bool TDBEdit::UpdateRecord() { return m_link->write(); }

void TDBEdit::SetAlwaysReadOnly(bool readOnly)
{
    m_alwaysReadOnly = readOnly;
    ShowField();
}

void TDBEdit::ShowField()
{
    if (m_showing) return;
    m_showing = true;
    setText(m_link->valueText(hasFocus() || m_focusing));
    setReadOnly(m_alwaysReadOnly || m_link->readOnly());
    setAlignment(m_link->alignment());
    m_showing = false;
}

void TDBEdit::focusInEvent(QFocusEvent* event)
{
    // The edit text in place of the display text, before the line edit selects it all on
    // Tab, so typing replaces it.
    if (!m_link->modified()) {
        m_focusing = true;
        ShowField();
        m_focusing = false;
    }
    QLineEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_link->modified() && !UpdateRecord()) return;
    if (!m_link->modified()) ShowField();
    // The field holds the typed text before anyone reacts to the leaving.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) Q_EMIT Exited();
}

void TDBEdit::keyPressEvent(QKeyEvent* event)
{
    // Escape first takes back what was typed; only then it reaches the window.
    if (event->key() == Qt::Key_Escape && m_link->modified()) {
        m_link->revert();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- TDBMemo ------------------------------------------------------------------------------

TDBMemo::TDBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      m_link(std::make_unique<DBFieldLink>(this, [this] { ShowField(); }, [this] { return toPlainText(); }))
{
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::TextChanged);
    ShowField();
}

TDBMemo::~TDBMemo() = default;
data::MemDataSet* TDBMemo::DataSource() const { return m_link->dataSet(); }
void TDBMemo::SetDataSource(data::MemDataSet* dataSource) { m_link->setDataSource(dataSource); }
QString TDBMemo::DataField() const { return m_link->field(); }
void TDBMemo::SetDataField(const QString& name) { m_link->setField(name); }
void TDBMemo::SetMaxTextLength(int length) { m_maxLength = qMax(0, length); }
int TDBMemo::MaxTextLength() const { return m_link->textLimit(m_maxLength); }
bool TDBMemo::UpdateRecord() { return m_link->write(); }

void TDBMemo::SetAlwaysReadOnly(bool readOnly)
{
    m_alwaysReadOnly = readOnly;
    ShowField();
}

void TDBMemo::ShowField() { dbcontrols::showMemo(*this, *m_link, m_showing, m_accepted, m_alwaysReadOnly); }
void TDBMemo::TextChanged() { dbcontrols::memoTyped(*this, *m_link, m_maxLength, m_showing, m_accepted); }

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (m_link->modified()) UpdateRecord();
}

// --- TDBRichEdit --------------------------------------------------------------------------

TDBRichEdit::TDBRichEdit(QWidget* parent)
    : QTextEdit(parent),
      m_link(std::make_unique<DBFieldLink>(this, [this] { ShowField(); }, [this] { return toPlainText(); }))
{
    setAcceptRichText(false);
    connect(this, &QTextEdit::textChanged, this, &TDBRichEdit::TextChanged);
    ShowField();
}

TDBRichEdit::~TDBRichEdit() = default;
data::MemDataSet* TDBRichEdit::DataSource() const { return m_link->dataSet(); }
void TDBRichEdit::SetDataSource(data::MemDataSet* dataSource) { m_link->setDataSource(dataSource); }
QString TDBRichEdit::DataField() const { return m_link->field(); }
void TDBRichEdit::SetDataField(const QString& name) { m_link->setField(name); }
void TDBRichEdit::SetMaxTextLength(int length) { m_maxLength = qMax(0, length); }
int TDBRichEdit::MaxTextLength() const { return m_link->textLimit(m_maxLength); }
bool TDBRichEdit::UpdateRecord() { return m_link->write(); }

void TDBRichEdit::ShowField() { dbcontrols::showMemo(*this, *m_link, m_showing, m_accepted); }
void TDBRichEdit::TextChanged() { dbcontrols::memoTyped(*this, *m_link, m_maxLength, m_showing, m_accepted); }

void TDBRichEdit::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    if (m_link->modified()) UpdateRecord();
}

// --- TDBComboBox --------------------------------------------------------------------------

TDBComboBox::TDBComboBox(QWidget* parent)
    : QComboBox(parent),
      m_link(std::make_unique<DBFieldLink>(this, [this] { ShowField(); }, [this] { return currentText(); }))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    const auto typed = [this] {
        if (!m_showing) m_link->userTyped();
    };
    connect(lineEdit(), &QLineEdit::textEdited, this, typed);
    connect(this, &QComboBox::activated, this, [this, typed] {
        typed();
        UpdateRecord();
    });
    // Over a number field the edit takes a number only, and no more characters than the
    // field holds, as a line edit over one does.
    auto* validator = new DBEditValidator(this, *m_link);
    validator->checkDates = false;
    lineEdit()->setValidator(validator);
    connect(lineEdit(), &QLineEdit::inputRejected, this, [this, validator] {
        const auto why = validator->lastRefusal;
        validator->lastRefusal = DBEditValidator::Refusal::None;
        // Only what the user types is refused: a value shown in its display format is none.
        if (m_showing || why == DBEditValidator::Refusal::None) return;
        if (why == DBEditValidator::Refusal::TooLong) {
            // The change is refused whole; the text before it stays.
            core::TellTextTooLong(this, m_link->fieldCaption(), validator->refusedLimit, int(validator->refusedText.size()));
            return;
        }
        m_link->refuse();
        core::TellEntryRefused(this, m_link->fieldCaption(), dbcontrols::refusalMessage(why, *validator, *m_link),
                               [this] { m_link->revert(); });
    });
    // Items added to an empty list make the first one current, in place of the field's value
    // (the cities of the firm card, loaded once its record is shown): the value comes back.
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        // Only the first items of a list that was empty: a list filled item by item would
        // otherwise look up the value once per item.
        if (first == 0 && model()->rowCount() == last + 1 && !m_link->modified()) ShowField();
    });
    ShowField();
}

TDBComboBox::~TDBComboBox() = default;
data::MemDataSet* TDBComboBox::DataSource() const { return m_link->dataSet(); }
void TDBComboBox::SetDataSource(data::MemDataSet* dataSource) { m_link->setDataSource(dataSource); }
QString TDBComboBox::DataField() const { return m_link->field(); }
void TDBComboBox::SetDataField(const QString& name) { m_link->setField(name); }
bool TDBComboBox::UpdateRecord() { return m_link->write(); }

void TDBComboBox::ShowField()
{
    if (m_showing) return;
    m_showing = true;
    // A drop-down list without an edit shows the item of the value, or none for a value
    // outside its items (else it would go on showing whatever item was current).
    if (isEditable()) setEditText(m_link->valueText(false));
    else setCurrentIndex(findText(m_link->valueText(false)));
    setEnabled(!m_link->def() || !m_link->readOnly());
    if (lineEdit()) lineEdit()->setReadOnly(m_link->readOnly());
    m_showing = false;
}

void TDBComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (m_link->modified()) UpdateRecord();
}

// --- TDBLookupComboBox --------------------------------------------------------------------

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : QComboBox(parent),
      m_link(std::make_unique<DBFieldLink>(this, [this] { ShowField(); }, [this] {
          const QVariant key = KeyValue();
          return key.isNull() ? QString() : key.toString();
      }))
{
    setEditable(false);
    // The list drops down under the box, as many rows as fit up to fifteen, whatever the
    // style's habit of laying a short list over the box with the chosen row on it: with no
    // row chosen that shows one row over the field.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setMaxVisibleItems(kLookupRows);
    connect(this, &QComboBox::activated, this, [this] {
        if (m_showing) return;
        m_link->userTyped();
        UpdateRecord();
    });
    // A long name the box cuts shows whole on hover, in the box and in its list.
    core::ShowCutTextOnHover(this);
    core::ShowCutTextsOnHover(view());
    ShowField();
}

TDBLookupComboBox::~TDBLookupComboBox() = default;
data::MemDataSet* TDBLookupComboBox::DataSource() const { return m_link->dataSet(); }
void TDBLookupComboBox::SetDataSource(data::MemDataSet* dataSource) { m_link->setDataSource(dataSource); }
QString TDBLookupComboBox::DataField() const { return m_link->field(); }
void TDBLookupComboBox::SetDataField(const QString& name) { m_link->setField(name); }
bool TDBLookupComboBox::UpdateRecord() { return m_link->write(); }

void TDBLookupComboBox::SetListTable(const QString& code) { m_listTable = code; }

void TDBLookupComboBox::SetEmptyListText(const QString& text)
{
    m_emptyListText = text;
    if (!m_refused) setPlaceholderText(count() == 0 ? text : QString());
}

void TDBLookupComboBox::SetListItems(const QStringList& names, const QVariantList& keys)
{
    m_showing = true;
    clear();
    // The rows of a table the user's groups may not read are none of his to choose from.
    const QString refusal = m_listTable.isEmpty() ? QString() : core::RightRefusal(m_listTable, core::akOpen);
    if (refusal.isEmpty())
        for (int i = 0; i < names.size() && i < keys.size(); ++i) addItem(names[i], keys[i]);
    if (!refusal.isEmpty()) {
        if (!m_refused) m_ownPlaceholder = placeholderText();
        setPlaceholderText(refusal);
        setToolTip(refusal + QStringLiteral(": список порожній."));
    } else if (m_refused) {
        setPlaceholderText(m_ownPlaceholder);
        setToolTip(QString());
    }
    m_refused = !refusal.isEmpty();
    if (!m_refused && !m_emptyListText.isEmpty()) setPlaceholderText(count() == 0 ? m_emptyListText : QString());
    // The open list is as wide as its longest name, as far as the screen lets it.
    int widest = 0;
    for (const QString& name : names) widest = qMax(widest, fontMetrics().horizontalAdvance(name));
    int listWidth = widest + 2 * fontMetrics().averageCharWidth() + view()->verticalScrollBar()->sizeHint().width();
    if (const QScreen* shown = screen()) listWidth = qMin(listWidth, shown->availableGeometry().width() * 8 / 10);
    view()->setMinimumWidth(listWidth);
    m_showing = false;
    ShowField();
}

void TDBLookupComboBox::LoadList(db::Query& list, const QString& keyField, const QString& listField)
{
    QStringList names;
    QVariantList keys;
    if (list.isOpen()) {
        list.fetchAll();
        const int keyIndex = list.fieldIndex(keyField);
        const int nameIndex = list.fieldIndex(listField);
        if (keyIndex < 0 || nameIndex < 0)
            throw ProgramError(QStringLiteral("TDBLookupComboBox: no field ") + (keyIndex < 0 ? keyField : listField));
        for (int row = 0; row < list.fetchedCount(); ++row) {
            names << list.fieldAt(row, nameIndex).asString();
            keys << list.fieldAt(row, keyIndex).asVariant();
        }
    }
    SetListItems(names, keys);
}

QVariant TDBLookupComboBox::KeyValue() const
{
    const int index = currentIndex();
    return index < 0 ? QVariant() : itemData(index);
}

void TDBLookupComboBox::ShowField()
{
    if (m_showing) return;
    m_showing = true;
    QVariant value;
    if (data::MemDataSet* ds = m_link->dataSet(); ds && m_link->def()) value = ds->value(m_link->field());
    int index = -1;
    // Keys compare as texts: the list may hold them as another integer type than the field.
    if (!value.isNull())
        for (int i = 0; i < count() && index < 0; ++i)
            if (itemData(i).toString() == value.toString()) index = i;
    setCurrentIndex(index);
    setEnabled(!m_link->def() || !m_link->readOnly());
    m_showing = false;
}

// --- TDBCheckBox --------------------------------------------------------------------------

TDBCheckBox::TDBCheckBox(QWidget* parent)
    : QCheckBox(parent),
      m_link(std::make_unique<DBFieldLink>(this, [this] { ShowField(); },
                                           [this] { return isChecked() ? ValueChecked : ValueUnchecked; }))
{
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_showing) return;
        m_link->userTyped();
        if (m_link->write()) ShowField();
    });
    ShowField();
}

TDBCheckBox::~TDBCheckBox() = default;
data::MemDataSet* TDBCheckBox::DataSource() const { return m_link->dataSet(); }
void TDBCheckBox::SetDataSource(data::MemDataSet* dataSource) { m_link->setDataSource(dataSource); }
QString TDBCheckBox::DataField() const { return m_link->field(); }
void TDBCheckBox::SetDataField(const QString& name) { m_link->setField(name); }

void TDBCheckBox::ShowField()
{
    if (m_showing) return;
    m_showing = true;
    setChecked(m_link->rawText() == ValueChecked);
    setEnabled(!m_link->def() || !m_link->readOnly());
    m_showing = false;
}

// --- TDBRadioGroup ------------------------------------------------------------------------

TDBRadioGroup::TDBRadioGroup(QWidget* parent)
    : QGroupBox(parent),
      m_link(std::make_unique<DBFieldLink>(this, [this] { ShowField(); }, [this] { return Value(); }))
{
    m_buttons = new QButtonGroup(this);
    connect(m_buttons, &QButtonGroup::idClicked, this, [this] {
        if (m_showing) return;
        m_link->userTyped();
        if (m_link->write()) ShowField();
    });
}

TDBRadioGroup::~TDBRadioGroup() = default;
data::MemDataSet* TDBRadioGroup::DataSource() const { return m_link->dataSet(); }
void TDBRadioGroup::SetDataSource(data::MemDataSet* dataSource) { m_link->setDataSource(dataSource); }
QString TDBRadioGroup::DataField() const { return m_link->field(); }
void TDBRadioGroup::SetDataField(const QString& name) { m_link->setField(name); }

void TDBRadioGroup::SetItems(const QStringList& captions, const QStringList& values)
{
    for (QAbstractButton* b : m_buttons->buttons()) delete b;
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    if (!box) box = new QVBoxLayout(this);
    m_values = values;
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QRadioButton(captions.at(i), this);
        m_buttons->addButton(button, i);
        box->addWidget(button);
    }
    ShowField();
}

QString TDBRadioGroup::Value() const
{
    const int id = m_buttons->checkedId();
    return id >= 0 && id < m_values.size() ? m_values.at(id) : QString();
}

void TDBRadioGroup::ShowField()
{
    if (m_showing) return;
    m_showing = true;
    const int index = int(m_values.indexOf(m_link->rawText()));
    m_buttons->setExclusive(false);
    for (QAbstractButton* b : m_buttons->buttons()) b->setChecked(m_buttons->id(b) == index);
    m_buttons->setExclusive(true);
    setEnabled(!m_link->def() || !m_link->readOnly());
    m_showing = false;
}
