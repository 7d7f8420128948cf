#pragma once
// A CAD drawing as its DXF file holds it. The file is kept as it was read: a flat list of
// records (everything from one group 0 to the next), each a list of groups with its value
// text as the file had it. What the program understands (layers, line types, text styles,
// blocks, entities, layouts, the named-object dictionary) it reads and changes through the
// typed helpers below; everything else (classes, header variables, XDATA, extension
// dictionaries, unknown entities and objects) stays as its group list and is written back
// unchanged, so a drawing saved again loses nothing.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace cad {

struct DxfGroup {
    int code = 0;
    QByteArray value;
};

class DxfRecord {
public:
    std::vector<DxfGroup> groups;

    DxfRecord() = default;
    explicit DxfRecord(const QByteArray& type) { groups.push_back({0, type}); }

    QByteArray type() const { return groups.empty() ? QByteArray() : groups.front().value; }
    bool isType(const char* name) const { return type() == name; }
    // The position of the first group of the code at or after from; -1 when none.
    int indexOf(int code, int from = 0) const;
    bool has(int code) const { return indexOf(code) >= 0; }
    QByteArray raw(int code, const QByteArray& fallback = QByteArray()) const;
    double number(int code, double fallback = 0.0) const;
    int integer(int code, int fallback = 0) const;
    // Replaces the value of the first group of the code; adds the group at the end when
    // there is none.
    void setRaw(int code, const QByteArray& value);
    void setNumber(int code, double value) { setRaw(code, FormatNumber(value)); }
    void setInteger(int code, int value) { setRaw(code, QByteArray::number(value)); }
    void add(int code, const QByteArray& value) { groups.push_back({code, value}); }
    void add(int code, const char* value) { groups.push_back({code, QByteArray(value)}); }
    void addNumber(int code, double value) { groups.push_back({code, FormatNumber(value)}); }
    void addInteger(int code, int value) { groups.push_back({code, QByteArray::number(value)}); }
    // Inserts a group before position at.
    void insert(int at, int code, const QByteArray& value);

    // The record's handle (group 5; 105 for a dimension style); empty when it has none.
    QByteArray handle() const;
    // The owner handle: the first 330 outside the application groups of 102.
    QByteArray owner() const;
    void setOwner(const QByteArray& handle);

    static QByteArray FormatNumber(double value);
};

// A drawing that cannot be read or written; the text is for the user.
struct DxfError {
    QString text;
};

// The text with every title field shown as the title: the field code the CAD programs put
// into a text for the drawing's title property, with any format or none.
QString FillTitleFields(const QString& text, const QString& title);

// A picture shown beneath the entities of model space (cad/editor/DrawingPicture.h).
struct DrawingUnderlay;

class DxfDrawing {
public:
    // All records of the file, from the first SECTION to EOF.
    std::vector<DxfRecord> records;
    // A plan kept as a picture (SVG, CGM) has no entities of its own: its picture lies under
    // what is drawn over it. It belongs to no record and is never written to the file.
    std::shared_ptr<const DrawingUnderlay> underlay;

    // Reads a DXF file (ASCII or binary); raises DxfError when it is not one.
    static std::unique_ptr<DxfDrawing> Load(const QString& fileName);
    static std::unique_ptr<DxfDrawing> Parse(const QByteArray& bytes);
    // A new empty drawing: DXF 2000 (AC1015), code page ANSI_1251, model space, one paper
    // layout "Layout1", the layer "0", the text style "Standard".
    static std::unique_ptr<DxfDrawing> CreateNew();

    // The file's bytes; raises DxfError for a drawing that may not be written in its version.
    QByteArray Serialize() const;
    void Save(const QString& fileName);

    // "AC1015"…; "AC1009" for a file without $ACADVER.
    QByteArray Version() const;
    bool IsBinary() const { return m_binary; }
    // Writing back is refused for binary DXF and DXF older than 2000.
    bool IsWritable() const;

    // Texts of groups: the code page of $DWGCODEPAGE up to AC1018, UTF-8 from AC1021,
    // "\U+XXXX" read and written for characters outside the code page.
    QString Decode(const QByteArray& raw) const;
    QByteArray Encode(const QString& text) const;
    QString Text(const DxfRecord& record, int code) const { return Decode(record.raw(code)); }
    void SetText(DxfRecord& record, int code, const QString& text) const { record.setRaw(code, Encode(text)); }

    // Header variables: the value of group code of the variable; empty when absent.
    QByteArray HeaderValue(const char* name, int code) const;
    void SetHeaderValue(const char* name, int code, const QByteArray& value);

    // The drawing's units as $INSUNITS declares them: the code (0 when it declares none) and
    // the length of one drawing unit in millimetres. A drawing that declares none, or
    // "unitless" (0), is in millimetres, as is one of a code the DXF format does not define
    // (UnitsKnown tells that apart, so the user can be told).
    int UnitsCode() const;
    double MillimetresPerUnit() const;
    bool UnitsKnown() const { return MillimetresPerUnitOf(UnitsCode()) > 0 || UnitsCode() == 0; }
    // Millimetres in one unit of a $INSUNITS code; 0 for 0 and for a code it does not define.
    static double MillimetresPerUnitOf(int code);

    // A new handle from $HANDSEED.
    QByteArray NewHandle();

    // Record lookups; -1 when missing.
    int FindHandle(const QByteArray& handle) const;
    int SectionStart(const char* name) const; // the SECTION record
    int SectionEnd(const char* name) const;   // its ENDSEC
    int TableStart(const char* table) const;  // the TABLE record
    QList<int> TableEntries(const char* table) const;
    // Entry of a table by name, case-insensitive as the CAD programs compare them.
    int TableEntry(const char* table, const QString& name) const;
    // Adds an entry at the end of the table; it gets its handle and owner.
    int AddTableEntry(const char* table, DxfRecord entry);

    // The block record handle of a block ("*Model_Space"); empty when missing.
    QByteArray BlockRecordHandle(const QString& blockName) const;
    QByteArray ModelSpace() const { return BlockRecordHandle(QStringLiteral("*Model_Space")); }
    // The block record handle of the block of this name, made empty (its record, BLOCK and
    // ENDBLK) when there is none; empty when the drawing has no BLOCKS section.
    QByteArray AddBlockDefinition(const QString& blockName);
    // The entities owned by a block record, in file order (sub-entities excluded).
    QList<int> EntitiesOf(const QByteArray& blockRecord) const;
    // Adds an entity to the block of the block record: a handle of its own, the owner, and
    // for a polyline or an insert the sub-entities (VERTEX, ATTRIB, SEQEND) that follow it.
    // The index of the entity.
    int AddEntity(DxfRecord entity, const QByteArray& blockRecord, std::vector<DxfRecord> subEntities = {});
    // Adds many entities at the end of model space or the active paper space at once (a file
    // read from another format); each gets a handle of its own and the owner.
    void AddEntities(std::vector<DxfRecord> entities, const QByteArray& blockRecord);
    // Adds an object at the end of OBJECTS with its handle and owner; its index.
    int AddObject(DxfRecord object, const QByteArray& owner);
    // Erases a record (and the sub-entities that follow an entity).
    void EraseRecord(int index);

    // The named-object dictionary and entries of dictionaries.
    int RootDictionary() const;
    QByteArray DictionaryEntry(int dictionary, const QString& name) const;
    QList<QPair<QString, QByteArray>> DictionaryEntries(int dictionary) const;
    void AddDictionaryEntry(int dictionary, const QString& name, const QByteArray& handle);

    // The drawing's title property, as the CAD programs keep it: group 2 after the cookie of
    // the XRECORD "DWGPROPS" of the named-object dictionary; empty when it has none.
    QString TitleProperty() const;

    // Layouts (LAYOUT objects) in tab order: "Model" first.
    QList<int> Layouts() const;
    QString LayoutName(int index) const;
    int FindLayout(const QString& name) const;

    // Makes sure the standard line types are there ("CONTINUOUS", "CENTER", "ISO dash" …).
    void AddStandardLineTypes();
    // Finds or creates a layer.
    int EnsureLayer(const QString& name);

    void Invalidate() { m_handles.clear(); }

private:
    bool m_binary = false;
    bool m_utf8 = false;
    QByteArray m_eol = "\r\n";
    std::vector<DxfGroup> m_leading; // comments before the first section
    mutable QHash<QByteArray, int> m_handles;
    void readCodePage();
    void buildHandles() const;
};

} // namespace cad
