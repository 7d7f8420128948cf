#pragma once
// An INI text kept in a text field (memo, string or blob) of a dataset row. It
// follows the dataset's cursor: before leaving a row its changes go into that row,
// after arriving it shows the new row's text.
#include "core/settings/IniText.h"
#include <QMetaObject>
#include <QPointer>

namespace data {
class MemDataSet;
}

class TDBMemIniFile : public MemIniFile {
public:
    // Binds to field fieldName of dataSet; the dataset must outlive the ini.
    TDBMemIniFile(data::MemDataSet* dataSet, const QString& fieldName);
    ~TDBMemIniFile() override;
    TDBMemIniFile(const TDBMemIniFile&) = delete;
    TDBMemIniFile& operator=(const TDBMemIniFile&) = delete;

    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    // Writes the text into the field of the current row (appending a row when the
    // dataset is empty) and posts it.
    void UpdateFile() override;
    // Reloads from the field of the current row; empty when not bound.
    void LoadFromField();
    // The field exists, its dataset is open, and it holds text.
    bool IsBound() const;

    // When true every write goes straight into the field.
    bool AutoUpdate() const { return m_autoUpdate; }
    void SetAutoUpdate(bool value) { m_autoUpdate = value; }

    // The cursor handlers, run by the dataset's signals.
    void DataSetBeforeScroll();
    void DataSetAfterScroll();

    data::MemDataSet* DataSet() const;
    const QString& FieldName() const { return m_fieldName; }

private:
    void writeIntoCurrentRow(const QString& text);
    QPointer<data::MemDataSet> m_dataSet;
    QString m_fieldName;
    bool m_autoUpdate = false;
    bool m_following = false;    // cursor handlers installed
    bool m_inDetour = false;
    int m_loadedRow = -1;        // the row the text was loaded from
    QString m_loadedText;        // that row's text at load or last write
    QList<QMetaObject::Connection> m_connections;
};
