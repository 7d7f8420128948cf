#include "core/settings/DBMemIniFile.h"
#include "core/session/Messages.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QSignalBlocker>

namespace {
bool dbMemIniTextKind(data::FieldKind kind)
{
    return kind == data::FieldKind::String || kind == data::FieldKind::Memo || kind == data::FieldKind::Blob;
}
} // namespace

TDBMemIniFile::TDBMemIniFile(data::MemDataSet* dataSet, const QString& fieldName)
    : m_dataSet(dataSet), m_fieldName(fieldName)
{
    if (IsBound()) {
        // The dataset has no before-scroll signal: the row left behind is written
        // when the cursor has arrived on the next one (see DataSetAfterScroll), so
        // the row the text came from is followed through inserts and deletions.
        m_connections << QObject::connect(dataSet, &data::MemDataSet::afterScroll, [this] { DataSetAfterScroll(); });
        m_connections << QObject::connect(dataSet, &data::MemDataSet::rowInserted, [this](int row) {
            if (!m_inDetour && m_loadedRow >= 0 && row <= m_loadedRow) ++m_loadedRow;
        });
        m_connections << QObject::connect(dataSet, &data::MemDataSet::rowRemoved, [this](int row) {
            if (m_inDetour || m_loadedRow < 0) return;
            // A deleted row takes its text along.
            if (row == m_loadedRow) m_loadedRow = -1;
            else if (row < m_loadedRow) --m_loadedRow;
        });
        m_connections << QObject::connect(dataSet, &data::MemDataSet::rowsReset, [this] {
            if (!m_inDetour && IsBound()) LoadFromField();
        });
        m_following = true;
    }
    LoadFromField();
}

TDBMemIniFile::~TDBMemIniFile()
{
    for (const auto& c : std::as_const(m_connections)) QObject::disconnect(c);
}

data::MemDataSet* TDBMemIniFile::DataSet() const { return m_dataSet.data(); }

bool TDBMemIniFile::IsBound() const
{
    if (!m_dataSet || m_fieldName.isEmpty() || !m_dataSet->isActive()) return false;
    const int i = m_dataSet->fieldIndex(m_fieldName);
    return i >= 0 && dbMemIniTextKind(m_dataSet->fieldDefs().at(i).kind);
}

void TDBMemIniFile::LoadFromField()
{
    m_loadedRow = -1;
    if (!IsBound() || m_dataSet->isEmpty()) {
        Clear();
    } else {
        const QVariant v = m_dataSet->value(m_fieldName);
        SetText(v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString());
        m_loadedRow = m_dataSet->recNo();
    }
    m_loadedText = Text();
}

void TDBMemIniFile::writeIntoCurrentRow(const QString& text)
{
    const int i = m_dataSet->fieldIndex(m_fieldName);
    const bool binary = m_dataSet->fieldDefs().at(i).kind == data::FieldKind::Blob;
    using State = data::MemDataSet::State;
    if (m_dataSet->state() != State::Edit && m_dataSet->state() != State::Insert) m_dataSet->edit();
    m_dataSet->setValue(m_fieldName, binary ? QVariant(text.toUtf8()) : QVariant(text));
    m_dataSet->post();
}

void TDBMemIniFile::UpdateFile()
{
    if (!IsBound()) return;
    const QString text = Text();
    // Appending moves the cursor; this ini must not reload from the new empty row.
    m_inDetour = true;
    try {
        if (m_dataSet->isEmpty()) m_dataSet->append();
        writeIntoCurrentRow(text);
    } catch (...) {
        m_inDetour = false;
        throw;
    }
    m_inDetour = false;
    m_loadedRow = m_dataSet->recNo();
    m_loadedText = text;
}

void TDBMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    MemIniFile::WriteString(section, ident, value);
    if (m_autoUpdate) UpdateFile();
}

void TDBMemIniFile::DataSetBeforeScroll()
{
    if (IsBound()) UpdateFile();
}

void TDBMemIniFile::DataSetAfterScroll()
{
    if (m_inDetour || !IsBound()) return;
    const QString text = Text();
    const int target = m_dataSet->recNo();
    // Changes still in memory belong to the row they were loaded from: go back,
    // store them there and return, unseen by the dataset's other listeners.
    if (text != m_loadedText && m_loadedRow >= 0 && m_loadedRow != target && m_loadedRow < m_dataSet->recordCount()
        && m_dataSet->state() == data::MemDataSet::State::Browse) {
        QSignalBlocker blocker(m_dataSet.data());
        m_inDetour = true;
        try {
            m_dataSet->setRecNo(m_loadedRow);
            writeIntoCurrentRow(text);
            m_dataSet->setRecNo(target);
            m_inDetour = false;
            blocker.unblock();
            // Views still learn that the row's stored text changed.
            Q_EMIT m_dataSet->rowChanged(m_loadedRow);
        } catch (const std::exception& e) {
            m_inDetour = false;
            // A slot must not throw into the dataset's signal: the failure is shown here.
            try {
                if (m_dataSet->state() != data::MemDataSet::State::Browse) m_dataSet->cancel();
                m_dataSet->setRecNo(target);
            } catch (const std::exception&) {
            }
            const auto* v = dynamic_cast<const VedError*>(&e);
            core::messageDlg(QStringLiteral("Не вдалося зберегти настройки у записі. \r\n")
                                 + (v ? v->text() : QString::fromUtf8(e.what())),
                             core::MsgKind::Error, core::mbOK);
        }
    }
    LoadFromField();
}
