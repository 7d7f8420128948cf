#pragma once
// Save points taken together over several datasets: an editor that works on a record and
// its detail tables takes them when it opens and gives every table back as it stood when
// the user cancels, or takes them again when he confirms.
#include "platform/data/MemDataSet.h"

#include <QList>
#include <QPointer>
#include <utility>

namespace data {

class SavePointSet {
public:
    // One save point per open dataset (a closed one or none is left out); replaces any
    // taken before.
    void take(const QList<MemDataSet*>& dataSets)
    {
        m_points.clear();
        for (MemDataSet* ds : dataSets)
            if (ds && ds->isActive()) m_points.append({QPointer<MemDataSet>(ds), ds->savePoint()});
    }
    // Every dataset back to its save point, in the order taken; one gone or closed since
    // is left alone. The points stay, so a second restore gives the same rows again.
    void restore()
    {
        for (auto& [ds, point] : m_points)
            if (ds && ds->isActive()) ds->restoreSavePoint(point);
    }
    bool isEmpty() const { return m_points.isEmpty(); }
    void clear() { m_points.clear(); }

private:
    QList<std::pair<QPointer<MemDataSet>, MemDataSet::SavePoint>> m_points;
};

} // namespace data
