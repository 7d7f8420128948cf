/*
 * Turns plotter command bytes into the entities of a new DXF drawing. ReadHpgl walks one cursor
 * over the bytes: escape sequences and stray characters are passed over, a pair of letters is a
 * command, and the numbers behind it are collected before it is carried out. HpglState carries
 * pen, line type, position and text settings from one command to the next, so the order of the
 * commands decides how an entity is drawn. The entities gather in that state and go into the model
 * space in one call at the end.
 */
#include "cad/editor/HpglReader.h"

#include "cad/editor/CadUtils.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"

#include <cmath>
#include <cstring>

namespace cad {

namespace {

constexpr double kUnit = 0.025; // millimetres per plotter unit
constexpr int kMaxEntities = 2000000;

struct HpglState {
    DxfDrawing& d;
    QByteArray model;
    int pen = 1;
    bool down = false;
    bool relative = false;
    double x = 0, y = 0;
    double charHeight = 0.375 * 10; // centimetres → millimetres: 0,375 cm default
    double dirAngle = 0;            // degrees
    QString lineType;               // empty: continuous
    std::vector<DxfRecord> entities;

    QString layer() const { return QStringLiteral("PEN%1").arg(pen); }
    EntityFormat format() const { return {0x2FFFFFFF, -1, lineType, layer()}; }
    void add(DxfRecord r)
    {
        // An entity past the 2,000,000th raises instead of letting the list grow on.
        if (int(entities.size()) >= kMaxEntities) throw VedError(QStringLiteral("Креслення HPGL завелике"));
        entities.push_back(std::move(r));
    }
    void moveTo(double nx, double ny)
    {
        // A move draws only with the pen down and a real change of place. PD400,0 from 0,0 gives a
        // line to 400 × 0.025 = 10 mm.
        if (down && (nx != x || ny != y)) add(CreateLine(d, x * kUnit, y * kUnit, nx * kUnit, ny * kUnit, 1, format()));
        x = nx;
        y = ny;
    }
};

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

std::unique_ptr<DxfDrawing> ReadHpgl(const QByteArray& bytes)
{
    auto drawing = DxfDrawing::CreateNew();
    HpglState s{*drawing, drawing->ModelSpace()};
    drawing->AddStandardLineTypes();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    int commands = 0;
    auto skipSeparators = [&] {
        while (p < end && (*p == ' ' || *p == ',' || *p == '\r' || *p == '\n' || *p == '\t')) ++p;
    };
    // The numbers of a command, up to its terminator or the next command.
    auto numbers = [&] {
        QList<double> out;
        for (;;) {
            skipSeparators();
            if (p >= end || *p == ';' || isLetter(*p) || *p == '\x1b') break;
            const char* start = p;
            if (*p == '+' || *p == '-') ++p;
            while (p < end && ((*p >= '0' && *p <= '9') || *p == '.')) ++p;
            // When no digit was read the cursor has to be moved by hand, or the loop would stay on
            // the same character.
            if (p == start || (p == start + 1 && (*start == '+' || *start == '-'))) {
                ++p; // not a number: passed over
                continue;
            }
            bool ok = false;
            const double v = QByteArray(start, p - start).toDouble(&ok);
            // The bound of 1e9 also keeps the later int conversions of pen and line type in range.
            if (ok && std::isfinite(v) && std::abs(v) < 1e9) out << v;
            if (out.size() > 100000) break;
        }
        if (p < end && *p == ';') ++p;
        return out;
    };
    while (p < end) {
        // Escape sequences of the printer language (PCL, device control) are passed over.
        if (*p == '\x1b') {
            // Everything up to and including the first letter goes, so ESC%0B vanishes whole; a
            // second escape starts a sequence of its own.
            ++p;
            while (p < end && !isLetter(*p) && *p != '\x1b') ++p;
            if (p < end && *p != '\x1b') ++p;
            continue;
        }
        if (!isLetter(*p) || p + 1 >= end || !isLetter(p[1])) {
            ++p;
            continue;
        }
        const QByteArray cmd = QByteArray(p, 2).toUpper();
        p += 2;
        if (cmd == "LB") {
            const char* stop = static_cast<const char*>(std::memchr(p, '\x03', size_t(end - p)));
            const char* textEnd = stop ? stop : end;
            const QString text = QString::fromLatin1(p, textEnd - p).trimmed();
            // A label without its closing 0x03 takes the rest of the bytes.
            p = stop ? stop + 1 : end;
            if (!text.isEmpty()) {
                DxfRecord t = CreateText(*drawing, {s.x * kUnit, s.y * kUnit, 0}, {0, 0, 0}, text, QString(),
                                         s.charHeight, s.format());
                if (s.dirAngle != 0) t.insert(t.indexOf(41) + 1, 50, DxfRecord::FormatNumber(s.dirAngle));
                s.add(std::move(t));
            }
            ++commands;
            continue;
        }
        const QList<double> n = numbers();
        if (cmd == "IN" || cmd == "DF") {
            s.pen = 1;
            s.down = false;
            s.relative = false;
            s.lineType.clear();
            s.dirAngle = 0;
        } else if (cmd == "SP") {
            // SP without a number selects pen 0; SP300 is held to 256, layer PEN256.
            s.pen = n.isEmpty() ? 0 : std::clamp(int(n.first()), 0, 256);
        } else if (cmd == "PU" || cmd == "PD" || cmd == "PA" || cmd == "PR") {
            if (cmd == "PU") s.down = false;
            if (cmd == "PD") s.down = true;
            if (cmd == "PA") s.relative = false;
            if (cmd == "PR") s.relative = true;
            // An odd last number has no partner and is left out. Relative pairs build on each
            // other: PR10,0,10,0 from 0,0 ends at x = 20.
            for (qsizetype i = 0; i + 1 < n.size(); i += 2) {
                const double nx = s.relative ? s.x + n.at(i) : n.at(i);
                const double ny = s.relative ? s.y + n.at(i + 1) : n.at(i + 1);
                s.moveTo(nx, ny);
            }
        } else if (cmd == "LT") {
            // Dashed patterns stand for the dashed line types of the drawing.
            s.lineType = n.isEmpty() ? QString() : (int(n.first()) == 1 ? QStringLiteral("DOT") : QStringLiteral("DASHED"));
        } else if (cmd == "CI") {
            if (!n.isEmpty() && n.first() != 0)
                s.add(CreateCircle(*drawing, s.x * kUnit, s.y * kUnit, std::abs(n.first()) * kUnit, s.format()));
        } else if (cmd == "SI") {
            // The second number is the height in centimetres: SI0.2,0.3 gives 3 mm.
            if (n.size() >= 2 && n.at(1) > 0) s.charHeight = n.at(1) * 10;
            else if (n.isEmpty()) s.charHeight = 0.375 * 10;
        } else if (cmd == "DI") {
            // DI0,1 gives 90 degrees. Two zeros or missing numbers give 0.
            s.dirAngle = n.size() >= 2 && (n.at(0) != 0 || n.at(1) != 0) ? std::atan2(n.at(1), n.at(0)) * 180 / M_PI : 0;
        }
        ++commands;
    }
    // Commands that were only passed over count too; none at all, as with empty input, raises.
    if (commands == 0) throw VedError(QStringLiteral("Файл не є кресленням HPGL"));
    drawing->AddEntities(std::move(s.entities), s.model);
    return drawing;
}

} // namespace cad
