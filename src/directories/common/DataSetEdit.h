#pragma once
// Small steps on an edit session's dataset that the directory editors share.
#include "platform/data/MemDataSet.h"

#include <QString>

namespace directories {

// The current row ready for values: a new row when the dataset is empty, else in edit.
inline void EditRow(data::MemDataSet& ds)
{
    if (ds.state() == data::MemDataSet::State::Browse) {
        if (ds.isEmpty()) ds.append();
        else ds.edit();
    }
}

inline void PostRow(data::MemDataSet& ds)
{
    if (ds.state() != data::MemDataSet::State::Browse) ds.post();
}

// The field's text on the current row; empty for no dataset or no row.
inline QString FieldText(const data::MemDataSet* ds, const QString& field)
{
    return ds && ds->isActive() && !ds->isEmpty() ? ds->asString(field) : QString();
}

// The size of a text field; 0 when unknown.
inline int FieldSize(const data::MemDataSet& ds, const QString& field)
{
    const int i = ds.fieldIndex(field);
    return i < 0 ? 0 : ds.fieldDefs().at(i).size;
}

} // namespace directories
