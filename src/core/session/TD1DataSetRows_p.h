#pragma once
// Reading a dataset row by row for the session module's column operations. An in-memory
// dataset is walked with its bound controls held and its position given back (moving
// posts a pending edit, as it does for any walk); a query is read in place, so its
// current row and scroll handler are never disturbed.
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QString>
#include <QVariant>

namespace td1rows {

// Holds the controls and the position of an in-memory dataset for its lifetime.
class MemWalkGuard {
public:
    explicit MemWalkGuard(data::MemDataSet& dataset) : m_dataset(dataset), m_position(dataset.recNo())
    {
        m_dataset.disableControls();
    }
    ~MemWalkGuard()
    {
        try {
            if (m_position >= 0) m_dataset.setRecNo(m_position);
        } catch (...) {
            // Going back must not hide the failure that ended the walk.
        }
        m_dataset.enableControls();
    }
    MemWalkGuard(const MemWalkGuard&) = delete;
    MemWalkGuard& operator=(const MemWalkGuard&) = delete;

private:
    data::MemDataSet& m_dataset;
    int m_position;
};

// Walks an in-memory dataset in its natural order: the current index is switched off for
// the guard's lifetime and switched on again after, the current row kept.
class NaturalOrderGuard {
public:
    explicit NaturalOrderGuard(data::MemDataSet& dataset) : m_dataset(dataset), m_index(dataset.indexName())
    {
        if (!m_index.isEmpty()) m_dataset.setIndexName(QString());
    }
    ~NaturalOrderGuard()
    {
        try {
            if (!m_index.isEmpty()) m_dataset.setIndexName(m_index);
        } catch (...) {
            // Going back must not hide the failure that ended the walk.
        }
    }
    NaturalOrderGuard(const NaturalOrderGuard&) = delete;
    NaturalOrderGuard& operator=(const NaturalOrderGuard&) = delete;

private:
    data::MemDataSet& m_dataset;
    QString m_index;
};

class Rows {
public:
    virtual ~Rows() = default;
    // The first call goes to the first row, later ones to the next; false past the last.
    virtual bool next() = 0;
    virtual QString text(const QString& field) const = 0;
    virtual QVariant value(const QString& field) const = 0;
};

class MemRows : public Rows {
public:
    explicit MemRows(data::MemDataSet& dataset) : m_dataset(dataset), m_guard(dataset) {}
    bool next() override
    {
        if (!m_dataset.isActive()) return false;
        if (m_started) m_dataset.next();
        else m_dataset.first();
        m_started = true;
        return !m_dataset.eof();
    }
    QString text(const QString& field) const override { return m_dataset.asString(field); }
    QVariant value(const QString& field) const override { return m_dataset.value(field); }

private:
    data::MemDataSet& m_dataset;
    MemWalkGuard m_guard;
    bool m_started = false;
};

class QueryRows : public Rows {
public:
    explicit QueryRows(db::Query& query) : m_query(query)
    {
        if (m_query.isOpen()) m_query.fetchAll();
    }
    bool next() override
    {
        if (!m_query.isOpen()) return false;
        ++m_row;
        return m_row < m_query.fetchedCount();
    }
    QString text(const QString& field) const override { return m_query.fieldAt(m_row, index(field)).asString(); }
    QVariant value(const QString& field) const override { return m_query.fieldAt(m_row, index(field)).asVariant(); }

private:
    int index(const QString& field) const { return m_query.field(field).index(); }  // raises an unknown name
    db::Query& m_query;
    int m_row = -1;
};

} // namespace td1rows
