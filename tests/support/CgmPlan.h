#pragma once
// A small binary CGM plan written by hand, for the tests of plans kept as metafiles.
#include <QByteArray>
#include <QtEndian>
#include <initializer_list>

namespace testsupport {

// One element of a binary metafile: class, id, then the parameters padded to an even length.
inline QByteArray CgmElement(int elementClass, int id, QByteArray parameters = {})
{
    QByteArray out(2, '\0');
    qToBigEndian<quint16>(quint16((elementClass << 12) | (id << 5) | int(parameters.size())), out.data());
    if (parameters.size() % 2) parameters.append('\0');
    return out + parameters;
}
inline QByteArray CgmWords(std::initializer_list<qint16> values)
{
    QByteArray out;
    for (const qint16 v : values) {
        char b[2];
        qToBigEndian<qint16>(v, b);
        out.append(b, 2);
    }
    return out;
}
inline QByteArray CgmText(const char* s) { return char(qstrlen(s)) + QByteArray(s); }

// A 400 × 200 plan: red all over, a blue rectangle in its lower left quarter; in abstract
// units, or scaled metrically with the millimetres of a unit given.
inline QByteArray CgmPlan(float mmPerUnit = 0)
{
    QByteArray scaling;
    if (mmPerUnit > 0) {
        char factor[4];
        qToBigEndian<float>(mmPerUnit, factor);
        scaling = CgmElement(2, 1, CgmWords({1}) + QByteArray(factor, 4));
    }
    return CgmElement(0, 1, CgmText("plan")) + CgmElement(1, 1, CgmWords({1})) + CgmElement(0, 3, CgmText("page")) +
           scaling + CgmElement(2, 2, CgmWords({1})) /* direct colours */ +
           CgmElement(2, 6, CgmWords({0, 0, 400, 200})) + CgmElement(0, 4) +
           CgmElement(5, 22, CgmWords({1})) /* solid */ + CgmElement(5, 23, QByteArray("\xff\x00\x00", 3)) +
           CgmElement(4, 11, CgmWords({0, 0, 400, 200})) + CgmElement(5, 23, QByteArray("\x00\x00\xff", 3)) +
           CgmElement(4, 11, CgmWords({0, 0, 200, 100})) + CgmElement(0, 5) + CgmElement(0, 2);
}

} // namespace testsupport
