/*
 * Converts layer states to and from a fixed binary layout and supplies the built-in captions,
 * formats and text styles. Reading and writing mirror each other, so an offset changed in one must
 * change in the other: name at 0, colour at 256, four flag bytes from 260, line weight at 264,
 * line type at 272, where its 256 bytes end the record at 528. The style names in the default
 * formats must match those in the default text styles.
 */
#include "cad/editor/PlanRecords.h"

#include "platform/text/CodePages.h"

#include <QRegularExpression>
#include <QtEndian>
#include <cstring>

namespace cad {

namespace {

// A short string of the record: a length byte and up to 255 characters of cp1251.
QString readShortString(const char* p)
{
    // The cast matters where char is signed: a length byte of 0xC8 is 200, not -56.
    const int n = uchar(p[0]);
    const QByteArray bytes(p + 1, n);
    QString text;
    // Decoded byte by byte, which a single-byte code page allows, so one undecodable byte costs
    // one replacement character and not the whole string.
    for (char c : bytes) {
        try {
            text += platform::DecodeText(QByteArray(1, c), platform::CodePage::Ansi);
        } catch (...) {
            text += QChar(0xFFFD);
        }
    }
    // Characters outside the code page are kept as the drawings keep them, "\U+XXXX".
    static const QRegularExpression escape(QStringLiteral("\\\\U\\+([0-9A-Fa-f]{4})"));
    QString out;
    qsizetype last = 0;
    // Copies the text between matches and turns each escape into one character: "a\U+00E9b"
    // becomes "aéb".
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last) + QChar(ushort(m.captured(1).toUInt(nullptr, 16)));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The target needs 256 writable bytes. Bytes behind the text are left alone; WriteLayerStates has
// zeroed them beforehand.
void writeShortString(char* p, const QString& text)
{
    QString t = text;
    QByteArray bytes;
    // Characters the code page lacks are written as the drawings write them, "\U+XXXX".
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QString ch = t.mid(i, 1);
        bytes += platform::FirstUnencodable(ch, platform::CodePage::Ansi).isEmpty()
                     ? platform::EncodeText(ch, platform::CodePage::Ansi)
                     : "\\U+" + QByteArray::number(ch.at(0).unicode(), 16).toUpper().rightJustified(4, '0');
    }
    // The limit counts bytes after escaping, so a character the code page lacks takes seven of the
    // 255. It also keeps the length within its single byte.
    bytes = bytes.left(255);
    p[0] = char(bytes.size());
    std::memcpy(p + 1, bytes.constData(), size_t(bytes.size()));
}

} // namespace

std::vector<TLayerState> ReadLayerStates(const QByteArray& blob)
{
    std::vector<TLayerState> out;
    // The whole record must fit: a blob of 1100 bytes gives two records, and the last 44 bytes are
    // ignored.
    for (qsizetype at = 0; at + kLayerStateSize <= blob.size(); at += kLayerStateSize) {
        const char* p = blob.constData() + at;
        TLayerState s;
        s.Name = readShortString(p);
        s.Color = qFromLittleEndian<qint32>(p + 256);
        s.Visible = p[260] != 0;
        s.Frozen = p[261] != 0;
        s.Locked = p[262] != 0;
        s.Plottable = p[263] != 0;
        double weight;
        // The bytes pass through an integer to get the byte order right, then are copied into the
        // double without converting the value.
        quint64 bits = qFromLittleEndian<quint64>(p + 264);
        std::memcpy(&weight, &bits, sizeof weight);
        s.LineWeight = weight;
        s.LineType = readShortString(p + 272);
        out.push_back(std::move(s));
    }
    return out;
}

QByteArray WriteLayerStates(const std::vector<TLayerState>& layers)
{
    QByteArray out(qsizetype(layers.size()) * kLayerStateSize, '\0');
    for (size_t i = 0; i < layers.size(); ++i) {
        char* p = out.data() + qsizetype(i) * kLayerStateSize;
        const TLayerState& s = layers[i];
        writeShortString(p, s.Name);
        qToLittleEndian<qint32>(s.Color, p + 256);
        p[260] = s.Visible ? 1 : 0;
        p[261] = s.Frozen ? 1 : 0;
        p[262] = s.Locked ? 1 : 0;
        // A layer named DEFPOINTS therefore reads back as not plotted even if it was passed in as
        // plotted.
        p[263] = s.Plottable && s.Name.compare(QStringLiteral("DEFPOINTS"), Qt::CaseInsensitive) != 0 ? 1 : 0;
        quint64 bits;
        std::memcpy(&bits, &s.LineWeight, sizeof bits);
        qToLittleEndian<quint64>(bits, p + 264);
        writeShortString(p + 272, s.LineType);
    }
    return out;
}

QString ItemKindCaption(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("Нумератор");
    case 1: return QStringLiteral("Зона");
    case 2: return QStringLiteral("Острів");
    case 3: return QStringLiteral("Стенд");
    case 4: return QStringLiteral("Вибраний стенд");
    case 5: return QStringLiteral("Вибраний острів");
    default: return QString();
    }
}

// The braces fill TCadFormat in the order its members are declared, so a member added or moved
// there changes what these values mean.
TCadFormat DefaultFormat(int kind)
{
    const int red = RGBColor(255, 0, 0), yellow = RGBColor(255, 255, 0), white = RGBColor(255, 255, 255);
    TCadFormat f;
    switch (kind) {
    case 1:
        f = {QStringLiteral("cz"), red, 3.0f, red, false, false, red, QStringLiteral("ved_zone"), red, QStringLiteral("ved_att")};
        break;
    case 2:
        f = {QStringLiteral("ci"), RGBColor(128, 128, 0), 0.0f, yellow, false, false, white, QStringLiteral("ved_mtext"),
             white, QStringLiteral("ved_att")};
        break;
    case 3:
        f = {QStringLiteral("cs"), RGBColor(0, 128, 0), 0.5f, yellow, false, false, white, QStringLiteral("ved_mtext"),
             white, QStringLiteral("ved_att")};
        break;
    case 4:
    // Both contour kinds share one format; its "za" is the prefix of the za_stand layer used by
    // DrawCurrentItemCircle.
    case 5:
        f = {QStringLiteral("za"), red, 1.0f, yellow, false, false, white, QStringLiteral("ved_mtext"), white,
             QStringLiteral("ved_att")};
        break;
    default:
        break;
    }
    return f;
}

// Makes the same choice as DrawPlanItem but leaves the item unchanged.
TCadFormat ItemFormat(const TStandItem& item)
{
    return item.Format.Layer.isEmpty() ? DefaultFormat(item.Kind) : item.Format;
}

// Width factor comes before height in each row. Heights are millimetres, which AddPlanTextStyles
// converts: the 10000 of ved_zone is 10 in a drawing in metres.
std::vector<TStyleFont> DefaultTextStyles()
{
    return {
        {QStringLiteral("ved_grid"), QStringLiteral("simplex.shx"), QStringLiteral("simplex.shx"), 0.8f, 333.33334f, 0, false, false},
        {QStringLiteral("ved_mtext"), QStringLiteral("Arial Narrow"), QStringLiteral("ARIALNB.TTF"), 0.6f, 1000, 0, true, false},
        {QStringLiteral("ved_att"), QStringLiteral("Arial Narrow"), QStringLiteral("ARIALN.TTF"), 0.6f, 1000, 0, false, false},
        {QStringLiteral("ved_zone"), QStringLiteral("Arial"), QStringLiteral("ARIALBD.TTF"), 1.0f, 10000, 0, true, false},
    };
}

} // namespace cad
