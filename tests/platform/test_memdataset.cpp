// The in-memory dataset: its data-packet files (ours and other writers'), damaged
// packets, keys, editing rules, the change log, lookups, the grid model and
// loading from a real embedded database.
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/MemDataSetModel.h"
#include "platform/data/SavePoints.h"
#include "platform/db/Codec1251.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <functional>
#include <limits>
#include <vector>
#include <gtest/gtest.h>

using namespace data;

namespace {

// Builds one field definition by assigning members, so anything not passed in, such as readOnly,
// keeps the default FieldDef gives it. An AutoInc field made here is therefore not read-only by
// this helper; the dataset turns it read-only when it takes the definitions.
FieldDef memdsField(const QString& name, FieldKind kind, int size = 0, const QString& label = {}, bool required = false)
{
    FieldDef f;
    f.name = name;
    f.kind = kind;
    f.size = size;
    f.label = label;
    f.required = required;
    return f;
}

// Gives a path in a folder shared by the tests of this file and creates that folder when needed.
// It neither creates nor clears the file itself, so each test needs a name of its own, and
// "missing.xml" must stay a name that nothing writes.
QString memdsFile(const QString& name)
{
    const QString dir = testsupport::tempDir() + QStringLiteral("/memds");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// A file that cannot be opened reads as an empty array, the same as an empty file. A check that
// some text is absent passes on it too, so pair such a check with one that needs real content.
QByteArray memdsRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the emissions of one signal.
struct MemdsSignalCount {
    // Counting starts at construction, so build the counter after the setup whose signals should
    // not count. The slot takes no arguments, which lets it serve signals of any signature.
    template <typename Sender, typename Signal>
    MemdsSignalCount(Sender* sender, Signal signal)
    {
        // The guard is the context object of the connection: when the counter goes out of scope
        // the guard is destroyed and the connection with it, so a sender that lives longer cannot
        // call into a dead counter. As a QObject member it also keeps the struct from being
        // copied, which would leave the captured pointer at the old object.
        QObject::connect(sender, signal, &guard, [this] { ++n; });
    }
    int count() const { return n; }
    QObject guard;
    int n = 0;
};

// Runs the action and returns the text of the VedError it throws. An exception of an unrelated
// type passes through and fails the test.
QString memdsErrorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const VedError& e) {
        return e.text();
    }
    // A marker that no expected message equals or begins with, so an action that wrongly succeeds
    // fails the caller's text comparison instead of passing as an empty text.
    return QStringLiteral("<no error>");
}

// The profile file as the profile dialog keeps it: one FIELD per column in the
// table's order, the next key in PARAMS, one ROW per profile. The first memo is
// UTF-8 hex, the second the Windows-1251 hex of an older writer.
const char* const kMemdsProfilePacket = R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<DATAPACKET Version="2.0">
<METADATA>
<FIELDS>
<FIELD attrname="Key" fieldtype="i4" readonly="true" SUBTYPE="Autoinc"/>
<FIELD attrname="Name" fieldtype="string" WIDTH="255"/>
<FIELD attrname="Alias" fieldtype="string" WIDTH="255"/>
<FIELD attrname="ServerName" fieldtype="string" WIDTH="255"/>
<FIELD attrname="ServerPort" fieldtype="i4"/>
<FIELD attrname="ServerLogin" fieldtype="string" WIDTH="255"/>
<FIELD attrname="ServerPassword" fieldtype="string" WIDTH="255"/>
<FIELD attrname="Ini" fieldtype="bin.hex" SUBTYPE="Text"/>
</FIELDS>
<PARAMS AUTOINCVALUE="3" LCID="1058"/>
</METADATA>
<ROWDATA>
<ROW Key="1" Name="Основна база 01.02.2024" Alias="DIR_URIV5" ServerName="buh-pc" ServerPort="3055" ServerLogin="SYSDBA" ServerPassword="a&amp;b&lt;c&quot;d&apos;&#1031;" Ini="5BD091C5FF7B668131E81079DADDDF8D3D209B62AABB89AC7351F59048905845652FB516DC84C166CA23CE5957671483AFAE9FE74644AFA22676A3EEA5F4"/>
<ROW Key="2" Name="Демонстраційна база" Alias="DIR_URIV5_DEMO" ServerPort="3055" Ini="5BC1E0E7E020E4E0EDE8F55D0D0AD1E5F0E2E5F020496E746572626173653A20F8EBFFF53D4449525F55524956355F44454D4F0D0A"/>
</ROWDATA>
</DATAPACKET>
)xml";

// One field of each kind the tests cover. Positions matter: the key comes first and the name
// second, and the conversion test changes the size and the required flag through defs[1]. Name is
// the one required field, so a row holding just a name can be posted.
QList<FieldDef> memdsEveryKind()
{
    FieldDef key = memdsField(QStringLiteral("Key"), FieldKind::AutoInc, 0, QStringLiteral("Ключ"));
    return {key,
            memdsField(QStringLiteral("Name"), FieldKind::String, 40, QStringLiteral("Назва"), true),
            memdsField(QStringLiteral("Count"), FieldKind::Integer),
            memdsField(QStringLiteral("Small"), FieldKind::SmallInt),
            memdsField(QStringLiteral("Big"), FieldKind::LargeInt),
            memdsField(QStringLiteral("Price"), FieldKind::Float),
            memdsField(QStringLiteral("Active"), FieldKind::Boolean),
            memdsField(QStringLiteral("Day"), FieldKind::Date),
            memdsField(QStringLiteral("Moment"), FieldKind::DateTime),
            memdsField(QStringLiteral("Notes"), FieldKind::Memo),
            memdsField(QStringLiteral("Data"), FieldKind::Blob)};
}

// Three named rows with a city, merged (no change log).
void memdsFillCities(MemDataSet& ds)
{
    // The keys come out as 1, 2 and 3. The first and third rows share a city on purpose, so a
    // search by city alone stops at the first row and a search by city and name has to compare
    // both.
    ds.setFieldDefs({memdsField(QStringLiteral("Key"), FieldKind::AutoInc),
                     memdsField(QStringLiteral("Name"), FieldKind::String, 20, QStringLiteral("Назва")),
                     memdsField(QStringLiteral("City"), FieldKind::String, 20, QStringLiteral("Місто"))});
    ds.createDataSet();
    const QStringList names{QStringLiteral("Альфа"), QStringLiteral("Бета"), QStringLiteral("Гамма")};
    const QStringList cities{QStringLiteral("Київ"), QStringLiteral("Львів"), QStringLiteral("Київ")};
    for (int i = 0; i < names.size(); ++i) {
        ds.append();
        ds.setValue(QStringLiteral("Name"), names[i]);
        ds.setValue(QStringLiteral("City"), cities[i]);
        ds.post();
    }
    // Without the merge the three rows would count as inserted: hasChanges would be true from the
    // start, and removing one of them would leave no entry among the deleted rows.
    ds.mergeChangeLog();
    // Appending leaves the last row current, and the tests count on starting at row 0.
    ds.first();
}

} // namespace

// --- the file format ----------------------------------------------------------------------

TEST(MemDataSetPacket, RoundTripKeepsEveryKindUkrainianTextMemoLinesAndNulls)
{
    MemDataSet ds;
    ds.setFieldDefs(memdsEveryKind());
    ds.createDataSet();
    const QString name = QStringLiteral("Ґанок «Їжак» & <Ко> \"лапки\" 'а'");
    const QString notes = QStringLiteral("Перший рядок\r\nДругий\nТретій\tз табуляцією");
    // The length is given because the data begins with a zero byte; taken as a plain C string it
    // would end at once and the blob would be empty.
    const QByteArray bytes("\x00\x01\xFF\x7F\x0A", 5);
    const QDateTime moment(QDate(2024, 2, 29), QTime(13, 45, 10, 123));
    ds.append();
    ds.setValue(QStringLiteral("Name"), name);
    // The integers sit on the edges of their kinds: the largest 32-bit value here and the smallest
    // 16-bit value next. The large one is 2^53 + 1, the first whole number a double cannot hold,
    // so a detour through floating point would bring back 9007199254740992.
    ds.setValue(QStringLiteral("Count"), 2147483647);
    ds.setValue(QStringLiteral("Small"), -32768);
    ds.setValue(QStringLiteral("Big"), Q_INT64_C(9007199254740993));
    ds.setValue(QStringLiteral("Price"), 1234.5678);
    ds.setValue(QStringLiteral("Active"), true);
    ds.setValue(QStringLiteral("Day"), QDate(2024, 2, 29));
    ds.setValue(QStringLiteral("Moment"), moment);
    ds.setValue(QStringLiteral("Notes"), notes);
    ds.setValue(QStringLiteral("Data"), bytes);
    ds.post();
    ds.append();   // every other field stays null
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Лише назва"));
    ds.post();
    ds.append();   // zeros and false are values, not nulls; a line break inside a string
    // An XML reader turns a raw line break inside an attribute into a blank, so this name returns
    // intact only if the writer escapes the break. The blanks at both ends show that text is not
    // trimmed on the way.
    ds.setValue(QStringLiteral("Name"), QStringLiteral("  а\nб  "));
    ds.setValue(QStringLiteral("Count"), 0);
    ds.setValue(QStringLiteral("Price"), 0.0);
    ds.setValue(QStringLiteral("Active"), false);
    ds.post();

    const QString path = memdsFile(QStringLiteral("roundtrip.xml"));
    ds.saveToFile(path);
    const QByteArray raw = memdsRead(path);
    EXPECT_TRUE(raw.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"")) << raw.left(80).constData();
    // All three rows are still unmerged insertions at this point, yet the packet carries no row
    // states: it holds the rows as they stand.
    EXPECT_FALSE(raw.contains("RowState"));
    EXPECT_TRUE(raw.contains(notes.toUtf8().toHex().toUpper())) << "the memo is the hex of its UTF-8 bytes";
    // The posted rows took the keys 1, 2 and 3, so the packet hands on 4. The time below reads as
    // hours, minutes and then seconds with the milliseconds glued on: 10 and 123 become 10123.
    EXPECT_TRUE(raw.contains("AUTOINCVALUE=\"4\""));
    EXPECT_TRUE(raw.contains("Moment=\"20240229T13:45:10123\""));
    EXPECT_TRUE(raw.contains("Day=\"20240229\""));
    EXPECT_TRUE(raw.contains("Active=\"TRUE\""));
    EXPECT_TRUE(ds.hasChanges()) << "saving writes the changes applied but leaves the log alone";

    MemDataSet back;
    back.loadFromFile(path);
    ASSERT_EQ(back.fieldCount(), ds.fieldCount());
    for (int f = 0; f < ds.fieldCount(); ++f) {
        const FieldDef& a = ds.fieldDefs()[f];
        const FieldDef& b = back.fieldDefs()[f];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.kind, a.kind) << a.name.toStdString();
        EXPECT_EQ(b.size, a.size) << a.name.toStdString();
        EXPECT_EQ(b.readOnly, a.readOnly) << a.name.toStdString();
        EXPECT_EQ(b.required, a.required) << a.name.toStdString();
    }
    ASSERT_EQ(back.recordCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int f = 0; f < ds.fieldCount(); ++f) {
            // Validity is compared apart from the value, so that a null that came back as zero,
            // false or empty text, or the reverse, is reported as exactly that.
            const QVariant a = ds.value(r, f), b = back.value(r, f);
            EXPECT_EQ(a.isValid(), b.isValid()) << r << " " << ds.fieldDefs()[f].name.toStdString();
            EXPECT_EQ(a, b) << r << " " << ds.fieldDefs()[f].name.toStdString() << " " << b.toString().toStdString();
        }
    EXPECT_EQ(back.value(0, back.fieldIndex(QStringLiteral("Key"))), QVariant(1));
    // The counter comes from the packet, and a loaded dataset starts clean: no change log, first
    // row current.
    EXPECT_EQ(back.autoIncValue(), 4);
    EXPECT_FALSE(back.hasChanges());
    EXPECT_EQ(back.recNo(), 0);
}

// Reads the hand-written packet, checks the structure, then the values, then adds a profile and
// saves. The last part matters for files kept between runs: the saved packet must carry on the key
// counter, the unknown properties and the same field descriptions.
TEST(MemDataSetPacket, ReadsTheProfileFileLayoutWrittenByHand)
{
    MemDataSet ds;
    ds.loadFromXml(QByteArray(kMemdsProfilePacket));
    const QStringList names{QStringLiteral("Key"), QStringLiteral("Name"), QStringLiteral("Alias"),
                            QStringLiteral("ServerName"), QStringLiteral("ServerPort"), QStringLiteral("ServerLogin"),
                            QStringLiteral("ServerPassword"), QStringLiteral("Ini")};
    ASSERT_EQ(ds.fieldCount(), names.size());
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(ds.fieldDefs()[i].name, names[i]);
    EXPECT_EQ(ds.fieldDef(QStringLiteral("Key")).kind, FieldKind::AutoInc);
    EXPECT_TRUE(ds.fieldDef(QStringLiteral("Key")).readOnly);
    EXPECT_EQ(ds.fieldDef(QStringLiteral("Name")).kind, FieldKind::String);
    EXPECT_EQ(ds.fieldDef(QStringLiteral("Alias")).size, 255);
    EXPECT_EQ(ds.fieldDef(QStringLiteral("ServerPort")).kind, FieldKind::Integer);
    EXPECT_EQ(ds.fieldDef(QStringLiteral("Ini")).kind, FieldKind::Memo);
    // The packet's own counter is used here; it also agrees with the rows, whose keys are 1 and 2.
    EXPECT_EQ(ds.autoIncValue(), 3);
    EXPECT_EQ(ds.properties().value(QStringLiteral("LCID")).toString(), QStringLiteral("1058"));

    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.asString(QStringLiteral("Name")), QStringLiteral("Основна база 01.02.2024"));
    EXPECT_EQ(ds.asInteger(QStringLiteral("ServerPort")), 3055);
    // The attribute holds the five named XML entities except the greater-than sign, and one
    // numeric reference, 1031, which is the code point of Ї. All of them must be resolved before
    // the value is stored.
    EXPECT_EQ(ds.asString(QStringLiteral("ServerPassword")), QStringLiteral("a&b<c\"d'Ї"));
    EXPECT_EQ(ds.asString(QStringLiteral("Ini")), QStringLiteral("[База даних]\r\nСервер Interbase: порт=3055\r\n"));
    // The two memos begin with the same heading in different encodings: two bytes for a Cyrillic
    // letter in the first row, one byte in this one. No attribute says which is used, so the
    // dataset has to tell from the bytes.
    ds.next();
    EXPECT_EQ(ds.asString(QStringLiteral("Ini")), QStringLiteral("[База даних]\r\nСервер Interbase: шлях=DIR_URIV5_DEMO\r\n"))
        << "Windows-1251 memo bytes of an older writer";
    // The second row has no such attribute, and an attribute left out means null, not empty text.
    EXPECT_TRUE(ds.isNull(QStringLiteral("ServerName")));
    EXPECT_TRUE(ds.isNull(QStringLiteral("ServerLogin")));

    // A new profile takes the packet's next key; the next save hands on the one after.
    ds.append();
    // An auto-increment field is read-only even on a new row. The refusal leaves the row in the
    // Insert state, so the name can still be set and the row posted, and the post assigns the key.
    EXPECT_THROW(ds.setValue(QStringLiteral("Key"), 10), VedError);
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Третя"));
    ds.post();
    EXPECT_EQ(ds.asInteger(QStringLiteral("Key")), 3);
    ds.mergeChangeLog();
    const QString path = memdsFile(QStringLiteral("dir_uriv_db.xml"));
    ds.saveToFile(path);
    const QByteArray raw = memdsRead(path);
    EXPECT_TRUE(raw.contains("AUTOINCVALUE=\"4\""));
    // LCID means nothing to the row data, but it was read as a property of the packet and has to
    // be written back with it.
    EXPECT_TRUE(raw.contains("LCID=\"1058\""));
    EXPECT_TRUE(raw.contains("<FIELD attrname=\"Key\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"));
    EXPECT_TRUE(raw.contains("<FIELD attrname=\"Ini\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"));
    EXPECT_TRUE(raw.contains("<FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"255\"/>"));
    // The old Windows-1251 memo is written back as UTF-8.
    EXPECT_TRUE(raw.contains(QStringLiteral("шлях=DIR_URIV5_DEMO").toUtf8().toHex().toUpper()));
    MemDataSet again;
    again.loadFromFile(path);
    EXPECT_EQ(again.recordCount(), 3);
    EXPECT_EQ(again.lookup({QStringLiteral("Key")}, {3}, QStringLiteral("Name")).toString(), QStringLiteral("Третя"));
}

TEST(MemDataSetPacket, ReadsOtherWritersDatesBooleansAndChangeLogRows)
{
    // No encoding named (UTF-8 by default), dates with milliseconds glued to the
    // seconds, booleans in capitals, missing attributes, and an unmerged change log:
    // 4 a new row, 2 a deleted one, 1 the original values followed by 8 the changed ones.
    const char* const packet = R"xml(<?xml version="1.0" standalone="yes"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="Key" fieldtype="i4" readonly="true" SUBTYPE="Autoinc"/>
<FIELD attrname="Name" fieldtype="string" WIDTH="50"/>
<FIELD attrname="Created" fieldtype="dateTime"/>
<FIELD attrname="Day" fieldtype="date"/>
<FIELD attrname="IsRun" fieldtype="boolean"/>
<FIELD attrname="Rate" fieldtype="r8"/>
<FIELD attrname="Flag" fieldtype="i2"/>
</FIELDS><PARAMS/></METADATA><ROWDATA>
<ROW Key="1" Name="Перший" Created="20240229T13:45:10000" Day="20240229" IsRun="TRUE" Rate="2.5" Flag="-1"/>
<ROW RowState="4" Key="2" Name="Доданий" Created="20231231" IsRun="FALSE"/>
<ROW RowState="2" Key="3" Name="Вилучений"/>
<ROW RowState="1" Key="4" Name="Старе ім'я" Rate="1"/>
<ROW RowState="8" Name="Нове ім'я"/>
</ROWDATA></DATAPACKET>)xml";
    MemDataSet ds;
    ds.loadFromXml(QByteArray(packet));
    // Five ROW elements make three records. The row marked deleted is left out, and the pair of
    // original and changed values folds into one record.
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.value(QStringLiteral("Created")).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10)));
    EXPECT_EQ(ds.value(QStringLiteral("Day")).toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(ds.value(QStringLiteral("IsRun")), QVariant(true));
    EXPECT_EQ(ds.asFloat(QStringLiteral("Rate")), 2.5);
    EXPECT_EQ(ds.fieldDef(QStringLiteral("Flag")).kind, FieldKind::SmallInt);
    EXPECT_EQ(ds.asInteger(QStringLiteral("Flag")), -1);
    ds.next();
    EXPECT_EQ(ds.asString(QStringLiteral("Name")), QStringLiteral("Доданий"));
    // A date and time attribute that holds a date alone is read as midnight of that day.
    EXPECT_EQ(ds.value(QStringLiteral("Created")).toDateTime(), QDateTime(QDate(2023, 12, 31), QTime(0, 0)));
    EXPECT_EQ(ds.value(QStringLiteral("IsRun")), QVariant(false));
    EXPECT_TRUE(ds.isNull(QStringLiteral("Day")));
    EXPECT_TRUE(ds.isNull(QStringLiteral("Rate")));
    ds.next();
    // The changed row names no key, so this 4 comes from the row of original values before it, as
    // does the rate below.
    EXPECT_EQ(ds.asInteger(QStringLiteral("Key")), 4);
    EXPECT_EQ(ds.asString(QStringLiteral("Name")), QStringLiteral("Нове ім'я"));
    EXPECT_EQ(ds.asFloat(QStringLiteral("Rate")), 1.0) << "values the change left alone stay";
    EXPECT_FALSE(ds.locate(QStringLiteral("Name"), QStringLiteral("Вилучений")));
    // The states in the packet are applied while loading. They are not carried over as changes
    // that cancelUpdates could undo.
    EXPECT_FALSE(ds.hasChanges());
    EXPECT_EQ(ds.autoIncValue(), 5) << "no AUTOINCVALUE: after the largest key, the deleted one included";

    // A packet that names Windows-1251 as its encoding.
    const QString cp1251 = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?><DATAPACKET><METADATA><FIELDS>"
                                          "<FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"30\"/></FIELDS></METADATA>"
                                          "<ROWDATA><ROW Name=\"Їжак і ґава\"/></ROWDATA></DATAPACKET>");
    // The bytes handed over are one per letter, so they read correctly only if the loader obeys
    // the encoding named in the declaration. The same dataset is reused, and the load replaces
    // both its fields and its rows.
    ds.loadFromXml(db::toCp1251(cp1251));
    EXPECT_EQ(ds.asString(QStringLiteral("Name")), QStringLiteral("Їжак і ґава"));

    // Names that cannot be XML attribute names travel beside a safe one and come back.
    MemDataSet odd;
    // The second name starts with a digit and holds a blank, neither of which an XML attribute
    // name allows there. The third is a valid attribute name but the packet uses it for row
    // states, so it needs a substitute as well. The plain first name must come through beside
    // them.
    odd.setFieldDefs({memdsField(QStringLiteral("F1"), FieldKind::Integer), memdsField(QStringLiteral("1 поле"), FieldKind::Integer),
                      memdsField(QStringLiteral("RowState"), FieldKind::Integer)});
    odd.createDataSet();
    odd.append();
    odd.setValue(QStringLiteral("F1"), 1);
    odd.setValue(QStringLiteral("1 поле"), 2);
    odd.setValue(QStringLiteral("RowState"), 3);
    odd.post();
    MemDataSet oddBack;
    oddBack.loadFromXml(odd.toXml());
    ASSERT_EQ(oddBack.recordCount(), 1);
    EXPECT_EQ(oddBack.fieldDefs()[1].name, QStringLiteral("1 поле"));
    // The values were set to 1, 2 and 3 in field order, so a substitute name that clashed with
    // another field would show as a wrong number.
    for (int f = 0; f < 3; ++f) EXPECT_EQ(oddBack.value(0, f), QVariant(f + 1)) << f;
}

TEST(MemDataSetPacket, MemoBytesAreUtf8OrOldWindows1251AndADamagedByteSpoilsOnlyItself)
{
    const QString ukrainian = QStringLiteral("Сервер Interbase: шлях=D:\\Бази\\ved.fdb; інформація «Ґрунт» №1, їжак, Єва");
    QByteArray damaged = ukrainian.toUtf8();
    // The second byte of «ш» is overwritten with FF, a byte that never occurs in UTF-8. One bad
    // byte must not make the whole memo read as Windows-1251, which would garble every other
    // Cyrillic letter.
    damaged[damaged.indexOf(QStringLiteral("шлях").toUtf8()) + 1] = '\xFF';
    struct Case {
        const char* what;
        QByteArray bytes;
        QString expected;   // empty: check below
    };
    const Case cases[] = {
        {"UTF-8", ukrainian.toUtf8(), ukrainian},
        {"Windows-1251 of an older writer", db::toCp1251(ukrainian), ukrainian},
        {"UTF-8 with one damaged byte", damaged, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemDataSet ds;
        ds.setFieldDefs({memdsField(QStringLiteral("Notes"), FieldKind::Memo)});
        ds.createDataSet();
        ds.append();
        // A byte array given to a memo field is decoded on the way in, so the test can reach the
        // decoding without writing a packet.
        ds.setValue(QStringLiteral("Notes"), c.bytes);
        ds.post();
        const QString text = ds.asString(QStringLiteral("Notes"));
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(text, c.expected);
            continue;
        }
        // Only the damaged letter is lost; every other one reads as written.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Сервер Interbase: "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("ях=D:\\Бази\\ved.fdb; інформація «Ґрунт» №1, їжак, Єва"))) << text.toStdString();
        // The damaged letter was two bytes. At worst each becomes a replacement character, two in
        // place of one letter, so the text may grow by one and no more.
        EXPECT_LE(text.size(), ukrainian.size() + 1);
    }
}

TEST(MemDataSetPacket, DamagedPacketsAreRefusedAndLeaveThePreviousRows)
{
    struct Case {
        const char* what;
        QByteArray xml;
    };
    const QByteArray good(kMemdsProfilePacket);
    // A sound packet up to the opening of the row data. The cases built on it add one faulty row
    // each, so the refusal can only come from that row's value.
    const QByteArray fields = "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                              "<FIELD attrname=\"Key\" fieldtype=\"i4\"/><FIELD attrname=\"Ini\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
                              "<FIELD attrname=\"Day\" fieldtype=\"date\"/>"
                              "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    // The row cases fail on single values: 4G holds a character that is no hex digit, 414 ends in
    // half a byte, x1 is not a number, and 20241345 names month 13. The others break the document
    // or its structure.
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"blank file", QByteArray("  \r\n")},
        {"not XML", QByteArray("Це зовсім не XML")},
        {"truncated XML", good.left(good.size() / 2)},
        {"wrong root", QByteArray("<?xml version=\"1.0\"?><PACKET><METADATA><FIELDS/></METADATA></PACKET>")},
        {"no METADATA", QByteArray("<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>")},
        {"no FIELDS", QByteArray("<DATAPACKET Version=\"2.0\"><METADATA><PARAMS/></METADATA><ROWDATA/></DATAPACKET>")},
        {"unknown fieldtype", QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Lines\" fieldtype=\"nested\"/>"
                                         "</FIELDS></METADATA><ROWDATA/></DATAPACKET>")},
        {"field without a name", QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/>"
                                            "</FIELDS></METADATA><ROWDATA/></DATAPACKET>")},
        {"bad hex", fields + "<ROW Key=\"1\" Ini=\"4G\"/></ROWDATA></DATAPACKET>"},
        {"odd hex", fields + "<ROW Key=\"1\" Ini=\"414\"/></ROWDATA></DATAPACKET>"},
        {"bad integer", fields + "<ROW Key=\"x1\"/></ROWDATA></DATAPACKET>"},
        {"bad date", fields + "<ROW Key=\"1\" Day=\"20241345\"/></ROWDATA></DATAPACKET>"},
        {"text after the packet", good + "<DATAPACKET/>"},
    };
    MemDataSet ds;
    ds.loadFromXml(good);
    // Moving to the second row makes the later checks stronger: a failed load that reset the
    // position would show row 0 instead of 1.
    ds.next();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One dataset goes through every case without being reloaded, so a packet that changed
        // anything before being refused would be caught here and would fail the following cases
        // too.
        const QString text = memdsErrorText([&] { ds.loadFromXml(c.xml); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("Файл даних пошкоджено: "))) << text.toStdString();
        ASSERT_EQ(ds.recordCount(), 2);
        EXPECT_EQ(ds.fieldCount(), 8);
        EXPECT_EQ(ds.recNo(), 1);
        EXPECT_EQ(ds.autoIncValue(), 3);
        EXPECT_EQ(ds.value(0, ds.fieldIndex(QStringLiteral("Name"))).toString(), QStringLiteral("Основна база 01.02.2024"));
        EXPECT_EQ(ds.asString(QStringLiteral("Alias")), QStringLiteral("DIR_URIV5_DEMO"));
    }

    // From a file the text names the file; a missing file says so.
    const QString broken = memdsFile(QStringLiteral("broken.xml"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A hundred bytes end long before the elements are closed, so the file is not well-formed XML.
    f.write(good.left(100));
    // Closing writes out what the file object still buffers; the load below opens the path
    // separately.
    f.close();
    const QString text = memdsErrorText([&] { ds.loadFromFile(broken); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Файл даних пошкоджено: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("broken.xml"))) << text.toStdString();
    EXPECT_EQ(ds.recordCount(), 2);
    const QString missing = memdsErrorText([&] { ds.loadFromFile(memdsFile(QStringLiteral("missing.xml"))); });
    EXPECT_TRUE(missing.contains(QStringLiteral("не знайдено"))) << missing.toStdString();
}

TEST(MemDataSetPacket, SavingReplacesTheFileWholeAndRefusesAFolderItCannotWrite)
{
    MemDataSet ds;
    ds.loadFromXml(QByteArray(kMemdsProfilePacket));
    const QString folder = memdsFile(QStringLiteral("save"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/db.xml");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));   // longer than the packet: nothing of it may remain
    old.close();
    ds.saveToFile(path);
    // The folder must hold exactly this one name. A temporary file that the save used and left
    // behind would appear in the list.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("db.xml")}) << "no temporary file left";
    const QByteArray raw = memdsRead(path);
    EXPECT_FALSE(raw.contains("xxx"));
    MemDataSet back;
    back.loadFromFile(path);
    EXPECT_EQ(back.recordCount(), 2);

    // Saving does not create the missing folder; it fails with a message about the file. The file
    // written earlier must stay as it was, byte for byte.
    const QString text = memdsErrorText([&] { ds.saveToFile(folder + QStringLiteral("/no-such-folder/db.xml")); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не вдалося записати файл"))) << text.toStdString();
    EXPECT_EQ(memdsRead(path), raw);
}

TEST(MemDataSetPacket, AutoIncKeysContinueAndNeverRepeat)
{
    MemDataSet ds;
    ds.setFieldDefs({memdsField(QStringLiteral("Key"), FieldKind::AutoInc), memdsField(QStringLiteral("Name"), FieldKind::String, 10)});
    EXPECT_TRUE(ds.fieldDef(QStringLiteral("Key")).readOnly) << "an auto-increment field is read-only";
    ds.createDataSet();
    for (int i = 0; i < 3; ++i) {
        ds.append();
        ds.post();
    }
    EXPECT_EQ(ds.value(2, 0), QVariant(3));
    // Keys 1, 2 and 3 are in use. The row at index 1 holds key 2, and removing it must not free
    // that number: the next post gives 4.
    ds.setRecNo(1);
    ds.remove();
    ds.append();
    ds.post();
    EXPECT_EQ(ds.asInteger(QStringLiteral("Key")), 4) << "a deleted key is not handed out again";
    // The key is taken when a row is posted, not when it is appended, so this cancelled row uses
    // none and the following one gets 5.
    ds.append();
    ds.cancel();
    ds.append();
    ds.post();
    EXPECT_EQ(ds.asInteger(QStringLiteral("Key")), 5) << "a cancelled row takes no key";

    const QByteArray head = "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Key\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>"
                            "</FIELDS>";
    struct Case {
        const char* what;
        QByteArray params;
        int next;
    };
    // The rows loaded below hold the keys 5 and 9. The next key is the larger of the packet's
    // counter and the largest key plus one: none gives 10, 20 stays 20, and 2 gives way to 10.
    const Case cases[] = {
        {"without AUTOINCVALUE", "", 10},
        {"AUTOINCVALUE ahead", "<PARAMS AUTOINCVALUE=\"20\"/>", 20},
        {"AUTOINCVALUE behind the keys", "<PARAMS AUTOINCVALUE=\"2\"/>", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemDataSet loaded;
        loaded.loadFromXml(head + c.params + "</METADATA><ROWDATA><ROW Key=\"5\"/><ROW Key=\"9\"/></ROWDATA></DATAPACKET>");
        EXPECT_EQ(loaded.autoIncValue(), c.next);
        loaded.append();
        loaded.post();
        EXPECT_EQ(loaded.asInteger(QStringLiteral("Key")), c.next);
        // The post used up c.next, so the packet must name the number after it: 11 where the key
        // was 10, 21 where it was 20.
        EXPECT_TRUE(loaded.toXml().contains(QStringLiteral("AUTOINCVALUE=\"%1\"").arg(c.next + 1).toUtf8()));
    }
}

TEST(MemDataSetPacket, AutoIncKeysRunOutWithAClearErrorInsteadOfWrappingAround)
{
    constexpr int last = std::numeric_limits<int>::max();
    const QByteArray head = "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Key\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>"
                            "<FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS>";
    const QByteArray lastRow = "<ROW Key=\"2147483647\" Name=\"Остання\"/>";
    struct Case {
        const char* what;
        std::function<void(MemDataSet&)> prepare;   // leaves one row holding the last key
    };
    // Each case reaches the same state by another road: one row that holds 2147483647 and no key
    // left to give. Any path that stores keys has to move the counter, or a later post would
    // repeat a key.
    const Case cases[] = {
        {"handed out up to the last key",
         [](MemDataSet& ds) {
             ds.setFieldDefs({memdsField(QStringLiteral("Key"), FieldKind::AutoInc), memdsField(QStringLiteral("Name"), FieldKind::String, 10)});
             ds.createDataSet();
             // The counter names the next key to hand out, so the last key itself is still given
             // to this row and the dataset runs out with the post that follows.
             ds.setAutoIncValue(last);
             ds.append();
             ds.setValue(QStringLiteral("Name"), QStringLiteral("Остання"));
             ds.post();
         }},
        {"the last key set by hand",
         [](MemDataSet& ds) {
             ds.setFieldDefs({memdsField(QStringLiteral("Key"), FieldKind::AutoInc), memdsField(QStringLiteral("Name"), FieldKind::String, 10)});
             ds.createDataSet();
             // With the flag off, setValue accepts a key from the caller. The counter must then
             // follow the value that was set and not just count the keys it has given.
             ds.fieldDef(QStringLiteral("Key")).readOnly = false;   // as a copy of rows would
             ds.append();
             ds.setValue(QStringLiteral("Key"), last);
             ds.setValue(QStringLiteral("Name"), QStringLiteral("Остання"));
             ds.post();
         }},
        {"a packet whose row holds the last key",
         [&](MemDataSet& ds) { ds.loadFromXml(head + "</METADATA><ROWDATA>" + lastRow + "</ROWDATA></DATAPACKET>"); }},
        {"a packet whose AUTOINCVALUE is past the last key",
         [&](MemDataSet& ds) {
             // 2147483648 is one more than an int holds. The loader takes it as the mark of a
             // used-up counter and does not reject the packet.
             ds.loadFromXml(head + "<PARAMS AUTOINCVALUE=\"2147483648\"/></METADATA><ROWDATA>" + lastRow + "</ROWDATA></DATAPACKET>");
         }},
        {"rows of the last key put in place",
         [](MemDataSet& ds) {
             ds.setFieldDefs({memdsField(QStringLiteral("Key"), FieldKind::AutoInc), memdsField(QStringLiteral("Name"), FieldKind::String, 10)});
             ds.createDataSet();
             ds.setRows({{QVariant(last), QVariant(QStringLiteral("Остання"))}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemDataSet ds;
        c.prepare(ds);
        ASSERT_EQ(ds.recordCount(), 1);
        EXPECT_EQ(ds.value(0, 0), QVariant(last));
        // Saved and read back the dataset still knows every key is used.
        MemDataSet reloaded;
        reloaded.loadFromXml(ds.toXml());
        // The original and the reloaded copy must behave alike: being out of keys has to survive
        // the trip through the packet.
        for (MemDataSet* set : {&ds, &reloaded}) {
            set->append();
            set->setValue(QStringLiteral("Name"), QStringLiteral("Нова"));
            // Appending still works, because no key is needed until the post. The refusal comes
            // here, and its text names the key field.
            const QString text = memdsErrorText([&] { set->post(); });
            EXPECT_TRUE(text.contains(QStringLiteral("ключ"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("«Key»"))) << text.toStdString();
            // Nothing was stored: the new row waits for a cancel, the old one is untouched.
            EXPECT_EQ(set->state(), MemDataSet::State::Insert);
            set->cancel();
            ASSERT_EQ(set->recordCount(), 1);
            EXPECT_EQ(set->value(0, 0), QVariant(last));
            // An int that went one past its largest value by wrapping would be written with a
            // minus sign.
            EXPECT_FALSE(set->toXml().contains("AUTOINCVALUE=\"-")) << "the counter never wraps";
        }
    }
    // A packet naming a counter past any key is refused as damaged rather than cut.
    MemDataSet ds;
    // One past the last key is a legal counter, as in the case above, but this number is far
    // beyond it and cannot come from counting keys.
    const QString text = memdsErrorText(
        [&] { ds.loadFromXml(head + "<PARAMS AUTOINCVALUE=\"99999999999\"/></METADATA><ROWDATA/></DATAPACKET>"); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Файл даних пошкоджено: "))) << text.toStdString();
}

// --- editing ---------------------------------------------------------------------------------

TEST(MemDataSetEditing, SetValueConvertsToTheFieldKindAndRefusesWhatDoesNotFit)
{
    MemDataSet ds;
    QList<FieldDef> defs = memdsEveryKind();
    // Five characters is the limit the cases below test: 12345 fits and 123456 is refused, not
    // cut.
    defs[1].size = 5;
    defs[1].required = false;
    ds.setFieldDefs(defs);
    ds.createDataSet();
    // The dataset is open but in the Browse state. Values can be set after edit, append or insert.
    EXPECT_THROW(ds.setValue(QStringLiteral("Name"), QStringLiteral("x")), VedError) << "not in Edit or Insert";
    ds.append();

    struct Good {
        const char* field;
        QVariant in;
        QVariant stored;
    };
    // The table shows the accepted spellings: blanks around a number, a comma or a point as the
    // decimal sign, and a blank between thousands. Empty text becomes null for text and numeric
    // fields alike. A date and time put into a date field loses its time, and a date put into a
    // date and time field gets midnight.
    const Good good[] = {
        {"Count", QStringLiteral("12"), QVariant(12)},
        {"Count", QStringLiteral(" 7 "), QVariant(7)},
        {"Count", 3.0, QVariant(3)},
        {"Small", QStringLiteral("-5"), QVariant(-5)},
        {"Big", QStringLiteral("9000000000"), QVariant(Q_INT64_C(9000000000))},
        {"Price", QStringLiteral("12,5"), QVariant(12.5)},
        {"Price", QStringLiteral("1 234.25"), QVariant(1234.25)},
        {"Price", 7, QVariant(7.0)},
        {"Active", QStringLiteral("TRUE"), QVariant(true)},
        {"Active", 0, QVariant(false)},
        {"Day", QDateTime(QDate(2024, 3, 1), QTime(10, 0)), QVariant(QDate(2024, 3, 1))},
        {"Day", QStringLiteral("29.02.2024"), QVariant(QDate(2024, 2, 29))},
        {"Moment", QDate(2024, 3, 1), QVariant(QDateTime(QDate(2024, 3, 1), QTime(0, 0)))},
        {"Moment", QStringLiteral("01.03.2024 08:30"), QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 30)))},
        {"Name", QStringLiteral("12345"), QVariant(QStringLiteral("12345"))},
        {"Name", QString(), QVariant()},
        {"Count", QString(), QVariant()},
        {"Notes", QByteArray("\xD0\x87", 2), QVariant(QStringLiteral("Ї"))},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(std::string(g.field) + " " + g.in.toString().toStdString());
        ds.setValue(QString::fromLatin1(g.field), g.in);
        const QVariant v = ds.value(QString::fromLatin1(g.field));
        EXPECT_EQ(v.isValid(), g.stored.isValid());
        EXPECT_EQ(v, g.stored);
        if (g.stored.isValid()) {
            // Equal values are not enough: QVariant compares numbers across types, so an int 7
            // equals a double 7.0. The type check makes sure the value was converted to the
            // field's own type. Small integers are held as int as well.
            EXPECT_EQ(v.typeId(), g.stored.typeId());
        }
    }

    struct Bad {
        const char* field;
        QVariant in;
    };
    // Each input is refused whole, not cut or rounded to fit: 3000000000 is above the 32-bit
    // limit, 40000 above the 16-bit one, and 31 February is no date. The last two fail on the
    // field, one read-only and one unknown.
    const Bad bad[] = {
        {"Name", QStringLiteral("123456")},
        {"Count", QStringLiteral("abc")},
        {"Count", QStringLiteral("3000000000")},
        {"Small", 40000},
        {"Price", QStringLiteral("12.5.1")},
        {"Active", QStringLiteral("може")},
        {"Day", QStringLiteral("31.02.2024")},
        {"Moment", QStringLiteral("вчора")},
        {"Key", 5},
        {"NoSuchField", 1},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.field) + " " + b.in.toString().toStdString());
        // A known value is set before every attempt, so that a failed conversion on this very
        // field shows up if it had cleared or half changed it.
        ds.setValue(QStringLiteral("Count"), 99);
        EXPECT_THROW(ds.setValue(QString::fromLatin1(b.field), b.in), VedError);
        EXPECT_EQ(ds.value(QStringLiteral("Count")), QVariant(99));
    }
    // A refused value does not end the edit; the user can correct it and go on with the same row.
    EXPECT_EQ(ds.state(), MemDataSet::State::Insert);
}

TEST(MemDataSetEditing, PostRefusesAnEmptyRequiredFieldNamingItsLabel)
{
    MemDataSet ds;
    ds.setFieldDefs({memdsField(QStringLiteral("Key"), FieldKind::AutoInc, 0, {}, true),
                     memdsField(QStringLiteral("Name"), FieldKind::String, 20, QStringLiteral("Назва"), true),
                     memdsField(QStringLiteral("Code"), FieldKind::String, 5, {}, true)});
    ds.createDataSet();
    ds.append();
    ds.setValue(QStringLiteral("Code"), QStringLiteral("A1"));
    // The key is required and still empty here too, but the message names the next field, because
    // a missing auto-increment value is not an error for the post. The text uses the label, and a
    // field without one is named by its field name, as the second message shows.
    EXPECT_EQ(memdsErrorText([&] { ds.post(); }), QStringLiteral("Поле «Назва» повинно мати значення"));
    EXPECT_EQ(ds.state(), MemDataSet::State::Insert);
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Перший"));
    // Empty text counts as null, so it does not satisfy a required field.
    ds.setValue(QStringLiteral("Code"), QString());
    EXPECT_EQ(memdsErrorText([&] { ds.post(); }), QStringLiteral("Поле «Code» повинно мати значення"));
    ds.setValue(QStringLiteral("Code"), QStringLiteral("A1"));
    ds.post();
    EXPECT_EQ(ds.state(), MemDataSet::State::Browse);
    EXPECT_EQ(ds.asInteger(QStringLiteral("Key")), 1) << "a required key is given on post";

    ds.edit();
    // The same rule holds for an existing row. Clearing the value is allowed while editing and
    // refused at the post, after which cancel brings the stored name back.
    ds.setValue(QStringLiteral("Name"), QString());
    EXPECT_THROW(ds.post(), VedError);
    ds.cancel();
    EXPECT_EQ(ds.asString(QStringLiteral("Name")), QStringLiteral("Перший"));
}

TEST(MemDataSetEditing, ChangeLogKeepsOriginalsAndCancelUpdatesReturnsToTheLastMerge)
{
    MemDataSet ds;
    memdsFillCities(ds);
    EXPECT_FALSE(ds.hasChanges());

    ds.edit();   // row 0
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Альфа-2"));
    ds.post();
    ds.setRecNo(1);
    ds.remove();   // Бета
    ds.append();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Дельта"));
    ds.post();
    ds.append();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Тимчасовий"));
    ds.post();
    // Removing makes the row at the end vanish without trace: it was never part of the merged
    // state, so there is nothing to report as deleted or to bring back.
    ds.remove();   // a row added since the merge leaves no deletion behind

    EXPECT_TRUE(ds.hasChanges());
    // Left are the renamed first row, the untouched third one, now at index 1, and the added one.
    // The change log keeps the first name and the removed row beside them.
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.rowStatus(0), MemDataSet::RowStatus::Modified);
    EXPECT_EQ(ds.rowStatus(1), MemDataSet::RowStatus::Unmodified);
    EXPECT_EQ(ds.rowStatus(2), MemDataSet::RowStatus::Inserted);
    EXPECT_EQ(ds.oldValue(0, QStringLiteral("Name")).toString(), QStringLiteral("Альфа"));
    // A row inserted since the merge has no original, which shows as an invalid value and not as
    // empty text.
    EXPECT_FALSE(ds.oldValue(2, QStringLiteral("Name")).isValid());
    ASSERT_EQ(ds.deletedCount(), 1);
    EXPECT_EQ(ds.deletedValue(0, QStringLiteral("Name")).toString(), QStringLiteral("Бета"));
    EXPECT_EQ(ds.deletedValue(0, QStringLiteral("Key")).toInt(), 2);

    // The packet holds the rows as they stand, without change states.
    MemDataSet copy;
    copy.loadFromXml(ds.toXml());
    EXPECT_EQ(copy.recordCount(), 3);
    EXPECT_EQ(copy.value(0, 1).toString(), QStringLiteral("Альфа-2"));
    EXPECT_FALSE(ds.toXml().contains("RowState"));

    // The counter is made after the edits so that it sees just the cancel, which must announce one
    // reset for the whole list and not one signal per row.
    MemdsSignalCount reset(&ds, &MemDataSet::rowsReset);
    ds.cancelUpdates();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(ds.hasChanges());
    EXPECT_EQ(ds.deletedCount(), 0);
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.value(0, 1).toString(), QStringLiteral("Альфа"));
    // The deleted row comes back at its old index, between its neighbours, not at the end.
    EXPECT_EQ(ds.value(1, 1).toString(), QStringLiteral("Бета"));
    EXPECT_EQ(ds.value(2, 1).toString(), QStringLiteral("Гамма"));

    // An edit that changes nothing is no change.
    ds.first();
    ds.edit();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Альфа"));
    // The post compares the row with its original, so setting the same name again leaves no change
    // to save.
    ds.post();
    EXPECT_FALSE(ds.hasChanges());

    ds.edit();
    ds.setValue(QStringLiteral("City"), QStringLiteral("Одеса"));
    ds.post();
    ds.mergeChangeLog();
    EXPECT_FALSE(ds.hasChanges());
    // After a merge the current values are the originals. A later cancel can therefore go back no
    // further than here, which is why the new city is still there at the end of this block.
    EXPECT_EQ(ds.oldValue(0, QStringLiteral("City")).toString(), QStringLiteral("Одеса"));
    ds.setRecNo(2);
    ds.remove();
    ds.cancelUpdates();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.value(0, 2).toString(), QStringLiteral("Одеса"));

    // Emptying drops the rows and the change log together. The rows are not logged as deleted, so
    // there are no changes to save afterwards.
    ds.emptyDataSet();
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_FALSE(ds.hasChanges());
    EXPECT_TRUE(ds.eof());
}

TEST(MemDataSetEditing, ASavePointGivesBackRowsChangeLogAndCurrentRowOnly)
{
    MemDataSet ds;
    memdsFillCities(ds);
    ds.edit();   // a change before the save point stays a change
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Альфа-1"));
    ds.post();
    ds.setRecNo(1);
    // The point is taken in the middle of things: one change already logged for row 0, and row 1
    // current. Both must come back, not just the row values.
    const MemDataSet::SavePoint point = ds.savePoint();
    ASSERT_TRUE(point.isValid());

    ds.edit();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Бета-2"));
    ds.post();
    ds.setRecNo(0);
    ds.remove();
    ds.append();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Новий"));
    ds.edit();   // an edit in progress is dropped

    MemdsSignalCount reset(&ds, &MemDataSet::rowsReset);
    // Three finished or pending changes are undone by one call: a renamed row, a removed row and a
    // new row not yet posted. Nothing is posted first, and the views hear one reset.
    ds.restoreSavePoint(point);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(ds.state(), MemDataSet::State::Browse);
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.asString(QStringLiteral("Name")), QStringLiteral("Бета"));
    EXPECT_EQ(ds.value(0, 1).toString(), QStringLiteral("Альфа-1"));
    // Going back to the save point is not going back to the merge: the rename made before the
    // point is still a change waiting to be saved.
    EXPECT_EQ(ds.rowStatus(0), MemDataSet::RowStatus::Modified);
    EXPECT_EQ(ds.rowStatus(1), MemDataSet::RowStatus::Unmodified);
    EXPECT_EQ(ds.deletedCount(), 0);
    // A save point belongs to its own dataset.
    MemDataSet other;
    memdsFillCities(other);
    // The rows of both datasets look the same, so the refusal rests on which dataset the point
    // came from. It is a ProgramError because a caller mixing them up is a mistake in the program,
    // not in the user's data.
    EXPECT_THROW(other.restoreSavePoint(point), ProgramError);
}

TEST(MemDataSetEditing, SavePointsOverSeveralDatasetsGiveEveryOneBack)
{
    MemDataSet master, detail;
    memdsFillCities(master);
    memdsFillCities(detail);
    MemDataSet closed;
    SavePointSet points;
    EXPECT_TRUE(points.isEmpty());
    // The list may hold a dataset that was never created and a null pointer. Callers can pass all
    // they have without sorting out which are open.
    points.take({&master, &detail, &closed, nullptr});
    EXPECT_FALSE(points.isEmpty());
    master.edit();
    master.setValue(QStringLiteral("Name"), QStringLiteral("Змінено"));
    master.post();
    detail.setRecNo(2);
    detail.remove();
    detail.append();
    detail.setValue(QStringLiteral("Name"), QStringLiteral("Новий"));
    detail.post();
    points.restore();
    EXPECT_EQ(master.asString(QStringLiteral("Name")), QStringLiteral("Альфа"));
    EXPECT_FALSE(master.hasChanges());
    ASSERT_EQ(detail.recordCount(), 3);
    EXPECT_EQ(detail.value(2, 1).toString(), QStringLiteral("Гамма"));
    EXPECT_FALSE(detail.hasChanges());
    // The points stay: a second restore gives the same rows again; taken anew, they hold
    // what is there now.
    detail.remove();
    points.restore();
    EXPECT_EQ(detail.recordCount(), 3);
    detail.remove();
    // Taking again replaces the earlier points. Two rows are left at this moment, so the restore
    // after it gives two, not the three of the first take.
    points.take({&detail});
    points.restore();
    EXPECT_EQ(detail.recordCount(), 2);
}

TEST(MemDataSetEditing, ARowMarkedModifiedCountsAsChangedWithItsValuesKept)
{
    MemDataSet ds;
    memdsFillCities(ds);
    ds.setRecNo(1);
    // An edit that changes nothing leaves the row as it was.
    ds.edit();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Бета"));
    ds.post();
    EXPECT_EQ(ds.rowStatus(1), MemDataSet::RowStatus::Unmodified);
    EXPECT_FALSE(ds.hasChanges());
    MemdsSignalCount changed(&ds, &MemDataSet::rowChanged);
    // This marks the current row as changed although no value differs, and tells the views about
    // that one row. The old value then equals the present one, so code that compares values to
    // find changes would see none here; the row status tells.
    ds.setRowModified();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ds.rowStatus(1), MemDataSet::RowStatus::Modified);
    EXPECT_TRUE(ds.hasChanges());
    EXPECT_EQ(ds.oldValue(1, QStringLiteral("Name")).toString(), QStringLiteral("Бета"));
    EXPECT_EQ(ds.rowStatus(0), MemDataSet::RowStatus::Unmodified);
    // A row being edited is left to its post.
    ds.setRecNo(0);
    ds.edit();
    // In the Edit state the call leaves no mark, so the cancel below returns the row to
    // unmodified. The post decides about a row that is being edited.
    ds.setRowModified();
    ds.cancel();
    EXPECT_EQ(ds.rowStatus(0), MemDataSet::RowStatus::Unmodified);
    // Cancelling the updates clears a mark set by hand as well.
    ds.cancelUpdates();
    EXPECT_FALSE(ds.hasChanges());
}

TEST(MemDataSetEditing, NavigationSignalsEveryMoveAndPostsOrDropsThePendingRow)
{
    MemDataSet ds;
    memdsFillCities(ds);
    MemdsSignalCount scroll(&ds, &MemDataSet::afterScroll);
    EXPECT_TRUE(ds.bof());
    ds.next();
    ds.next();
    // Standing on the last row is not yet the end. The end is reached when a step past it is
    // tried, which is what lets a loop on eof handle the last row.
    EXPECT_FALSE(ds.eof());
    ds.next();   // past the last row: no move
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.recNo(), 2);
    ds.prior();
    ds.first();
    ds.setRecNo(0);   // no move, no signal
    ds.last();
    ds.locate(QStringLiteral("Name"), QStringLiteral("Бета"));
    // The six moves are 0 to 1, 1 to 2, back to 1, first to 0, last to 2, and the search to 1. The
    // step past the end and the setRecNo to the current row add none.
    EXPECT_EQ(scroll.count(), 6);

    // Moving off an edited row posts it; off an untouched new row drops it.
    ds.edit();
    ds.setValue(QStringLiteral("City"), QStringLiteral("Рівне"));
    ds.next();
    EXPECT_EQ(ds.state(), MemDataSet::State::Browse);
    EXPECT_EQ(ds.value(1, 2).toString(), QStringLiteral("Рівне"));
    // The new row raises the count to 4 at once, before any value is set. Because nothing was
    // typed, leaving it drops it again.
    ds.append();
    EXPECT_EQ(ds.recordCount(), 4);
    ds.first();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.recNo(), 0);
    ds.setRecNo(1);
    // The new row takes index 1 and pushes the old one to 2.
    ds.insert();   // new row before Бета
    // The number is meant as the caller sees it at the moment of the call. Leaving drops the
    // untouched row, the rows below move up by one, and the target has to move with them from 2 to
    // 1.
    ds.setRecNo(2);   // the row shown at 2 while the new row stood above it: Бета
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.asString(QStringLiteral("Name")), QStringLiteral("Бета"));
    ds.insert();
    // One value is enough to make the new row worth keeping, so the move below posts it where it
    // was inserted.
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Вставлений"));
    ds.prior();
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.value(1, 1).toString(), QStringLiteral("Вставлений"));
    EXPECT_EQ(ds.recNo(), 0);

    // Walking the rows and deleting some of them ends at the end.
    const QStringList doomed{QStringLiteral("Бета"), QStringLiteral("Гамма")};
    ds.first();
    int steps = 0;
    // Removing makes the following row current, so the loop must not call next after it or that
    // row would be skipped. Removing the last row has to set eof. Here that takes four steps: two
    // rows passed, two removed. The step limit turns an endless loop into a failure.
    while (!ds.eof() && ++steps < 20) {
        if (doomed.contains(ds.asString(QStringLiteral("Name")))) ds.remove();
        else ds.next();
    }
    EXPECT_LT(steps, 20);
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.value(0, 1).toString(), QStringLiteral("Альфа"));
    EXPECT_EQ(ds.value(1, 1).toString(), QStringLiteral("Вставлений"));

    // Editing an empty dataset starts a new row.
    ds.emptyDataSet();
    ds.edit();
    EXPECT_EQ(ds.state(), MemDataSet::State::Insert);
    EXPECT_EQ(ds.recordCount(), 1);
}

// A slot that changes a field's attributes (a form turning a field read-only for a moment)
// must not leave the slots after it with the name of a field that went away.
TEST(MemDataSetEditing, SlotsAfterOneThatChangesFieldAttributesGetTheFieldsName)
{
    // Slots run in the order they were connected, so the first one changes the field definitions
    // while the second still waits for the same emission. The name passed to it must not depend on
    // the storage of those definitions.
    MemDataSet ds;
    memdsFillCities(ds);
    QObject::connect(&ds, &MemDataSet::dataChanged, &ds, [&ds](const QString& field) {
        if (field != QLatin1String("Name")) return;
        // Holding a copy makes the list shared, so the change below has to detach and build new
        // storage. When this copy goes out of scope the old storage can be freed, together with
        // any name that was merely referred to there.
        const QList<FieldDef> held = ds.fieldDefs();
        ds.setFieldReadOnly(QStringLiteral("City"), true);
        ds.setFieldReadOnly(QStringLiteral("City"), false);
        Q_UNUSED(held);
    });
    QStringList seen;
    QObject::connect(&ds, &MemDataSet::dataChanged, &ds, [&seen](const QString& field) {
        // Reuse what the first slot may have freed before looking at the name.
        std::vector<std::vector<char>> junk;
        // Allocates and fills blocks of many sizes, from 16 to 4080 bytes, so that memory just
        // freed is likely to be overwritten before the name is read.
        for (int size = 16; size < 4096; size += 16) junk.emplace_back(size, char(0x5a));
        seen << field;
    });
    ds.edit();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Дельта"));
    // One entry also shows that changing the read-only flag does not itself report changed data.
    EXPECT_EQ(seen, QStringList{QStringLiteral("Name")});
}

TEST(MemDataSetEditing, LocateAndLookupMatchByFieldKind)
{
    MemDataSet ds;
    memdsFillCities(ds);
    ds.append();
    ds.setValue(QStringLiteral("City"), QStringLiteral("Київ"));
    // The row has a city but no name, which gives the search for a null something to find. It is
    // also a third row with the same city.
    ds.post();   // row 3: no name
    ds.first();

    EXPECT_TRUE(ds.locate(QStringLiteral("Name"), QStringLiteral("Бета")));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(ds.locate(QStringLiteral("key"), QStringLiteral("3"))) << "names ignore case, text finds a number";
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_TRUE(ds.locate({QStringLiteral("City"), QStringLiteral("Name")}, {QStringLiteral("Київ"), QStringLiteral("Альфа")}));
    EXPECT_EQ(ds.recNo(), 0);
    // The fields may be given as a list or as one text with semicolons; both forms pair with the
    // values by position.
    EXPECT_TRUE(ds.locate({QStringLiteral("City;Name")}, {QStringLiteral("Київ"), QStringLiteral("Гамма")}));
    EXPECT_EQ(ds.recNo(), 2);
    // An invalid value finds the row whose field is null.
    EXPECT_TRUE(ds.locate(QStringLiteral("Name"), QVariant()));
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.locate(QStringLiteral("Name"), QStringLiteral("бета"))) << "text compares exactly";
    // Text that is no number cannot match a number field. That is an ordinary failed search, while
    // an unknown field name is an error and throws.
    EXPECT_FALSE(ds.locate(QStringLiteral("Key"), QStringLiteral("два")));
    EXPECT_EQ(ds.recNo(), 3) << "a failed search stays put";
    EXPECT_THROW(ds.locate(QStringLiteral("Nope"), 1), VedError);

    EXPECT_EQ(ds.lookup({QStringLiteral("Key")}, {2}, QStringLiteral("City")).toString(), QStringLiteral("Львів"));
    EXPECT_EQ(ds.lookup({QStringLiteral("City"), QStringLiteral("Key")}, {QStringLiteral("Київ"), 3}, QStringLiteral("Name")).toString(),
              QStringLiteral("Гамма"));
    // No matching row gives an invalid value, the same result as a matching row whose field is
    // null.
    EXPECT_FALSE(ds.lookup({QStringLiteral("Key")}, {42}, QStringLiteral("City")).isValid());
    EXPECT_EQ(ds.recNo(), 3) << "lookup does not move";
}

// --- the grid model ------------------------------------------------------------------------------

TEST(MemDataSetEditing, IndexesOrderTheRowsAndPostedRowsFindTheirPlace)
{
    MemDataSet ds;
    ds.setFieldDefs({{QStringLiteral("NAME"), FieldKind::String, 20}, {QStringLiteral("QTY"), FieldKind::Float}});
    ds.createDataSet();
    const auto add = [&](const char* name, double qty) {
        ds.append();
        ds.setValue(QStringLiteral("NAME"), QString::fromUtf8(name));
        ds.setValue(QStringLiteral("QTY"), qty);
        ds.post();
    };
    // Reads by row number, so the current row is not moved and the tests can check it after the
    // order changes.
    const auto names = [&] {
        QStringList list;
        for (int r = 0; r < ds.recordCount(); ++r) list << ds.value(r, 0).toString();
        return list.join(u',');
    };
    // Ukrainian letters sort in the alphabet's order (є, і, ї are not at the end).
    for (const char* n : {"ярд", "їжак", "бук", "єнот", "ірис", "бук"}) add(n, 1);
    ds.addIndex(QStringLiteral("ByName"), QStringLiteral("NAME"));
    // The third argument lists the fields that go downward. Quantities therefore run from high to
    // low, while equal quantities fall back to the name in ascending order.
    ds.addIndex(QStringLiteral("ByQtyDesc"), QStringLiteral("QTY;NAME"), QStringLiteral("QTY"));
    ds.setRecNo(1);   // "їжак"
    ds.setIndexName(QStringLiteral("ByName"));
    EXPECT_EQ(names(), QStringLiteral("бук,бук,єнот,ірис,їжак,ярд"));
    // Switching the index changes the row's number from 1 to 4, and the dataset follows the row
    // and not the number.
    EXPECT_EQ(ds.asString(QStringLiteral("NAME")), QStringLiteral("їжак"));   // the current row stays current

    // A posted row moves to its place and stays current.
    ds.first();
    ds.edit();
    ds.setValue(QStringLiteral("NAME"), QStringLiteral("яблуко"));
    ds.post();
    EXPECT_EQ(names(), QStringLiteral("бук,єнот,ірис,їжак,яблуко,ярд"));
    EXPECT_EQ(ds.asString(QStringLiteral("NAME")), QStringLiteral("яблуко"));

    // This is the remaining row of that name. With 5 against 1 elsewhere it leads the descending
    // index, and the rest follow by name.
    ds.setRecNo(0);
    ds.edit();
    ds.setValue(QStringLiteral("QTY"), 5);
    ds.post();
    ds.setIndexName(QStringLiteral("ByQtyDesc"));
    EXPECT_EQ(names(), QStringLiteral("бук,єнот,ірис,їжак,яблуко,ярд"));
    ds.setIndexName(QString());   // back to the order the rows came in
    EXPECT_EQ(names(), QStringLiteral("ярд,їжак,яблуко,єнот,ірис,бук"));
    // A merge keeps the natural order whatever index was current.
    ds.setIndexName(QStringLiteral("ByName"));
    ds.mergeChangeLog();
    ds.setIndexName(QString());
    EXPECT_EQ(names(), QStringLiteral("ярд,їжак,яблуко,єнот,ірис,бук"));
    // Insert in natural order goes before the current row.
    ds.setRecNo(1);
    ds.insert();
    ds.setValue(QStringLiteral("NAME"), QStringLiteral("вставка"));
    ds.post();
    // Switching an index on and off again proves that the inserted row's place was recorded in the
    // natural order and did not just happen to be shown there.
    ds.setIndexName(QStringLiteral("ByName"));
    ds.setIndexName(QString());
    EXPECT_EQ(names(), QStringLiteral("ярд,вставка,їжак,яблуко,єнот,ірис,бук"));
    EXPECT_THROW(ds.setIndexName(QStringLiteral("Nope")), ProgramError);
}

// An index orders names as the database's queries list them (ORDER BY ... COLLATE
// WIN1251_UA): by the Ukrainian alphabet whatever the case (Ґ and Ї in their places, not
// before А as their codes would put them), trailing blanks ignored, the key breaking ties;
// a posted row goes where the database will put it. A case-insensitive index goes by the
// letters alone, keeping rows of the same letters in the order they came in.
TEST(MemDataSetEditing, AnIndexSortsNamesInTheUkrainianAlphabetAsTheDatabaseListsThem)
{
    MemDataSet ds;
    ds.setFieldDefs({{QStringLiteral("NAME"), FieldKind::String, 20}, {QStringLiteral("KEY"), FieldKind::Integer}});
    ds.createDataSet();
    int key = 0;
    const auto add = [&](const char* name) {
        ds.append();
        ds.setValue(QStringLiteral("NAME"), QString::fromUtf8(name));
        ds.setValue(QStringLiteral("KEY"), ++key);
        ds.post();
    };
    const auto names = [&] {
        QStringList list;
        // The key follows the name directly, so rows with equal names can be told apart in the
        // list. This walk moves the current row and leaves it at the end.
        for (ds.first(); !ds.eof(); ds.next()) list << ds.asString(QStringLiteral("NAME")) + ds.asString(QStringLiteral("KEY"));
        return list.join(u',');
    };
    for (const char* n : {"Шафа", "стіл", "Їжак", "Ґудзик ", "Абетка", "Ґудзик", "Стіл", "Zebra"}) add(n);
    ds.addIndex(QStringLiteral("main"), QStringLiteral("NAME;KEY"));
    // The fourth argument makes the index ignore case; the empty third one means that no field
    // goes downward.
    ds.addIndex(QStringLiteral("letters"), QStringLiteral("NAME"), QString(), true);
    ds.setIndexName(QStringLiteral("main"));
    // Latin comes before Cyrillic. The name with a trailing blank has key 4 and its twin key 6:
    // the blank is ignored, the names tie and the key decides.
    EXPECT_EQ(names(), QStringLiteral("Zebra8,Абетка5,Ґудзик 4,Ґудзик6,Їжак3,стіл2,Стіл7,Шафа1"));
    // A new row goes where the database will put it.
    add("Папір");
    EXPECT_EQ(names(), QStringLiteral("Zebra8,Абетка5,Ґудзик 4,Ґудзик6,Їжак3,Папір9,стіл2,Стіл7,Шафа1"));
    add("ґанок");
    EXPECT_EQ(names(), QStringLiteral("Zebra8,Абетка5,ґанок10,Ґудзик 4,Ґудзик6,Їжак3,Папір9,стіл2,Стіл7,Шафа1"));
    ds.setIndexName(QStringLiteral("letters"));
    // Both orders agree here because the lower-case name also came in first, with key 2 against 7.
    // The rename below separates the two rules.
    EXPECT_EQ(names(), QStringLiteral("Zebra8,Абетка5,ґанок10,Ґудзик 4,Ґудзик6,Їжак3,Папір9,стіл2,Стіл7,Шафа1"));
    ds.setIndexName(QString());
    ds.locate({QStringLiteral("KEY")}, {2});
    ds.edit();
    // In capitals the name still has the same letters. The case-blind index keeps the order of
    // arrival and lists key 2 first. In the main index the difference in case counts before the
    // key does, so the row moves behind key 7.
    ds.setValue(QStringLiteral("NAME"), QStringLiteral("СТІЛ"));
    ds.post();
    ds.setIndexName(QStringLiteral("letters"));
    EXPECT_EQ(names(), QStringLiteral("Zebra8,Абетка5,ґанок10,Ґудзик 4,Ґудзик6,Їжак3,Папір9,СТІЛ2,Стіл7,Шафа1"));
    ds.setIndexName(QStringLiteral("main"));
    EXPECT_EQ(names(), QStringLiteral("Zebra8,Абетка5,ґанок10,Ґудзик 4,Ґудзик6,Їжак3,Папір9,Стіл7,СТІЛ2,Шафа1"));
}

TEST(MemDataSetEditing, UniqueIndexRefusesADuplicateWhetherOrNotItIsCurrent)
{
    MemDataSet ds;
    ds.setFieldDefs({{QStringLiteral("NAME"), FieldKind::String, 20}, {QStringLiteral("VAL"), FieldKind::String, 20}});
    ds.createDataSet();
    // An invalid name is skipped and the field stays null, which the checks on rows without a name
    // need.
    const auto add = [&](const QVariant& name, const char* value) {
        ds.append();
        if (!name.isNull()) ds.setValue(QStringLiteral("NAME"), name);
        ds.setValue(QStringLiteral("VAL"), QString::fromUtf8(value));
        ds.post();
    };
    add(QStringLiteral("Директор"), "1");
    // The last argument makes the index unique and the one before it leaves case significant. The
    // dataset is in natural order at this point, so the rule must hold without the index being the
    // current one.
    ds.addIndex(QStringLiteral("UniqName"), QStringLiteral("NAME"), QString(), false, true);

    // Not the current index: still refused, and the row stays in the edit buffer.
    ds.append();
    ds.setValue(QStringLiteral("NAME"), QStringLiteral("Директор"));
    try {
        ds.post();
        FAIL() << "a duplicate was posted";
    } catch (const KeyViolation& e) {
        // The error carries the name of the index, so a caller can tell which rule was broken
        // without reading the message.
        EXPECT_EQ(e.indexName(), QStringLiteral("UniqName"));
    }
    EXPECT_EQ(ds.state(), MemDataSet::State::Insert);
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 1);

    // Other names, the same row edited in place, and rows without a name pass.
    ds.setIndexName(QStringLiteral("UniqName"));
    add(QStringLiteral("директор"), "2");   // case counts unless the index ignores it
    // Two rows without a name do not count as duplicates of each other.
    add(QVariant(), "3");
    add(QVariant(), "4");
    ds.locate(QStringLiteral("NAME"), QStringLiteral("Директор"));
    // The row keeps its own name, so the search for a duplicate has to leave out the row being
    // posted, or no row could ever be edited.
    ds.edit();
    ds.setValue(QStringLiteral("VAL"), QStringLiteral("змінено"));
    EXPECT_NO_THROW(ds.post());
    EXPECT_EQ(ds.recordCount(), 4);

    // Renaming a row onto another's name is refused as well.
    ds.locate(QStringLiteral("NAME"), QStringLiteral("директор"));
    ds.edit();
    ds.setValue(QStringLiteral("NAME"), QStringLiteral("Директор"));
    EXPECT_THROW(ds.post(), KeyViolation);
    ds.cancel();

    // The two rows already there differ in case alone and would clash under this index. Adding it
    // raises no error for them; the rule applies to the post that follows.
    ds.addIndex(QStringLiteral("UniqNoCase"), QStringLiteral("NAME"), QString(), true, true);
    ds.append();
    ds.setValue(QStringLiteral("NAME"), QStringLiteral("ДИРЕКТОР"));
    EXPECT_THROW(ds.post(), KeyViolation);
}

TEST(MemDataSetModel, ShowsRowsAndKeepsTheCurrentRowInStepWithTheView)
{
    MemDataSet ds;
    memdsFillCities(ds);
    MemDataSetModel model(&ds);
    QTableView view;
    view.setModel(&model);
    // This has to come after setModel, because the view gets a new selection model with every
    // model it is given, and a binding made earlier would follow the old one.
    model.bindSelection(view.selectionModel());
    // Each column has a field name, a title and a width. An empty title falls back to the field's
    // label, and a column for an unknown field is left out, so the model's column numbers can
    // differ from this list.
    model.setColumns({{QStringLiteral("Name"), QStringLiteral("Профіль"), 150},
                      {QStringLiteral("City"), QString(), 100},
                      {QStringLiteral("Missing"), QString(), 50}});
    view.show();

    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 2) << "a field the dataset lacks is not shown";
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Профіль"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Місто")) << "the field's label";
    EXPECT_EQ(model.columnWidth(0), 150);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Бета"));
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("Київ"));
    EXPECT_EQ(view.currentIndex().row(), 0);

    // The dataset leads ...
    ds.next();
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(1, QModelIndex()));
    ds.locate(QStringLiteral("Name"), QStringLiteral("Гамма"));
    EXPECT_EQ(view.currentIndex().row(), 2);
    // ... and the view leads.
    view.setCurrentIndex(model.index(0, 1));
    EXPECT_EQ(ds.recNo(), 0);

    // New rows appear at once with what is typed; a dropped one disappears.
    MemdsSignalCount inserted(&model, &QAbstractItemModel::rowsInserted);
    MemdsSignalCount removed(&model, &QAbstractItemModel::rowsRemoved);
    ds.append();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(view.currentIndex().row(), 3);
    // The value is in the edit buffer and not posted yet, but the model already shows it.
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Нова"));
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), QStringLiteral("Нова"));
    ds.cancel();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(view.currentIndex().row(), ds.recNo());
    ds.setRecNo(1);
    ds.remove();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Гамма"));
    // The row below moved up into the removed one's place and is now current, so the row number
    // stays 1 while its contents change.
    EXPECT_EQ(view.currentIndex().row(), 1);

    // Loading new rows resets the model.
    MemdsSignalCount resets(&model, &QAbstractItemModel::modelReset);
    // The new packet has other fields. The chosen columns are matched against them again, and City
    // is no longer there. At least one reset is expected and the exact number is left open.
    ds.loadFromXml(QByteArray(kMemdsProfilePacket));
    EXPECT_GE(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 1) << "only Name of the chosen columns exists now";
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Демонстраційна база"));
    EXPECT_EQ(view.currentIndex().row(), 0);
}

TEST(MemDataSetModel, EditsThroughTheGridPostOnLeavingTheRowAndReportRefusals)
{
    MemDataSet ds;
    memdsFillCities(ds);
    // The flag is set after the rows are filled; it takes effect at the next post. The field's
    // label, not its name, is what the refusal below shows.
    ds.fieldDef(QStringLiteral("Name")).required = true;
    MemDataSetModel model(&ds);
    QTableView view;
    view.setModel(&model);
    // The widths pair with the field names by position.
    model.setVisibleFields({QStringLiteral("Key"), QStringLiteral("Name"), QStringLiteral("City")}, {30, 150, 100});
    model.bindSelection(view.selectionModel());
    model.setEditable(true);
    QStringList failures;
    QObject::connect(&model, &MemDataSetModel::editFailed, [&](const QString& t) { failures << t; });

    EXPECT_EQ(model.columnWidth(2), 100);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable) << "the key is read-only";
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    // Writing through the model puts the dataset into the Edit state and changes the buffer; the
    // post waits until the row is left.
    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("Альфа-змінена")));
    EXPECT_EQ(ds.state(), MemDataSet::State::Edit);
    view.setCurrentIndex(model.index(1, 1));
    EXPECT_EQ(ds.state(), MemDataSet::State::Browse);
    EXPECT_EQ(ds.value(0, 1).toString(), QStringLiteral("Альфа-змінена"));
    EXPECT_EQ(ds.recNo(), 1);
    // Writing to the read-only key returns false to the view and reports one failure. No exception
    // leaves the model, since Qt calls setData from its own event handling.
    EXPECT_FALSE(model.setData(model.index(1, 0), 77));
    EXPECT_EQ(failures.size(), 1);

    // A new row without its required name cannot be left: the view comes back to it.
    ds.append();
    ds.setValue(QStringLiteral("City"), QStringLiteral("Суми"));
    // The view asks to leave the new row, which makes the dataset try to post it. The post fails
    // on the missing name, so the row number the view chose has to be taken back.
    view.setCurrentIndex(model.index(0, 1));
    // Lets work that was queued while the selection changed run before the view's current row is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.size(), 2);
    EXPECT_EQ(failures.last(), QStringLiteral("Поле «Назва» повинно мати значення"));
    EXPECT_EQ(ds.state(), MemDataSet::State::Insert);
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(view.currentIndex().row(), 3);
}

// --- from the database ----------------------------------------------------------------------------

namespace {

// Gives each test a new database with one empty table. The columns cover text, small integer,
// scaled number, date, both kinds of blob and fixed-length text, so one table serves the checks on
// kinds and the checks on conversions.
class MemDataSetQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::ConnectParams p;
        // The path is kept in the fixture because TearDown needs it to delete the file.
        p.database = testsupport::freshDatabase();
        path = p.database;
        database.setParams(p);
        database.open();
        db::ScriptRunner runner(database);
        const auto errors = runner.run(QStringLiteral(
            "CREATE TABLE MDS_T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), FLAG SMALLINT, PRICE NUMERIC(9,2),"
            " D DATE, MEMO BLOB SUB_TYPE TEXT, BIN BLOB, CODE CHAR(4));"));
        // A fatal failure in SetUp keeps the test body from running, so a missing table is
        // reported here and not as a series of failed queries.
        ASSERT_TRUE(errors.isEmpty()) << errors.first().message.toStdString();
    }
    void TearDown() override
    {
        // The database is closed before its file is removed. The transactions and queries of a
        // test are locals of its body, so they are gone by then.
        database.close();
        QFile::remove(path);
    }
    QString path;
    db::Database database;
};

} // namespace

TEST_F(MemDataSetQueryTest, LoadsEveryRowWithKindsFromTheColumnTypes)
{
    const QByteArray bin("\x00\xFF\x10", 3);
    {
        db::Transaction wt(database, db::Transaction::writeParams());
        db::Query q(database, wt);
        q.setSql(QStringLiteral("INSERT INTO MDS_T (ID, NAME, FLAG, PRICE, D, MEMO, BIN, CODE)"
                                " VALUES (:ID, :NAME, :FLAG, :PRICE, :D, :MEMO, :BIN, :CODE)"));
        // Thirty full rows plus the nearly empty one below make 31. The values depend on the
        // number, which lets a single row be checked later: row 30 has flag 0 and price 42.5.
        for (int i = 1; i <= 30; ++i) {
            q.setParam(QStringLiteral("ID"), i);
            q.setParam(QStringLiteral("NAME"), QStringLiteral("Ґудзик №%1").arg(i));
            q.setParam(QStringLiteral("FLAG"), i % 2 ? -1 : 0);
            q.setParam(QStringLiteral("PRICE"), 12.5 + i);
            q.setParam(QStringLiteral("D"), QDate(2024, 2, 29));
            q.setParam(QStringLiteral("MEMO"), QStringLiteral("Рядок 1\r\nРядок %1").arg(i));
            q.setParamBlob(QStringLiteral("BIN"), bin);
            q.setParam(QStringLiteral("CODE"), QStringLiteral("AB"));
            q.exec();
        }
        q.setSql(QStringLiteral("INSERT INTO MDS_T (ID) VALUES (31)"));
        q.exec();
        // The commit comes before the reading transaction starts, so that one sees the rows.
        wt.commit();
    }
    db::Transaction rt(database, db::Transaction::readParams());
    db::Query q(database, rt);
    // The name is selected twice on purpose. Field names in a dataset must differ, so the second
    // becomes NAME_1.
    q.setSql(QStringLiteral("SELECT ID, NAME, FLAG, PRICE, D, MEMO, BIN, CODE, NAME FROM MDS_T ORDER BY ID"));
    q.open();

    MemDataSet ds;
    // A structure made beforehand with one labelled field. Loading replaces it with the columns of
    // the query, but the label passes to the field of the same name.
    ds.setFieldDefs({memdsField(QStringLiteral("NAME"), FieldKind::String, 20, QStringLiteral("Назва"))});
    ds.createDataSet();
    MemdsSignalCount reset(&ds, &MemDataSet::rowsReset);
    ds.loadFromQuery(q);
    EXPECT_EQ(reset.count(), 1);

    struct Expect {
        const char* name;
        FieldKind kind;
        int size;
    };
    // The column type decides the kind: the scaled number becomes a float and the date column a
    // date and time, so the dates come back as midnight. Sizes are kept for text only.
    const Expect expect[] = {
        {"ID", FieldKind::Integer, 0},   {"NAME", FieldKind::String, 20}, {"FLAG", FieldKind::SmallInt, 0},
        {"PRICE", FieldKind::Float, 0},  {"D", FieldKind::DateTime, 0},   {"MEMO", FieldKind::Memo, 0},
        {"BIN", FieldKind::Blob, 0},     {"CODE", FieldKind::String, 4},  {"NAME_1", FieldKind::String, 20},
    };
    ASSERT_EQ(ds.fieldCount(), int(std::size(expect)));
    for (int i = 0; i < ds.fieldCount(); ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(ds.fieldDefs()[i].name, QString::fromLatin1(expect[i].name));
        EXPECT_EQ(ds.fieldDefs()[i].kind, expect[i].kind);
        EXPECT_EQ(ds.fieldDefs()[i].size, expect[i].size);
        // The key column is NOT NULL in the table, but loading does not turn that into a required
        // field.
        EXPECT_FALSE(ds.fieldDefs()[i].required);
    }
    EXPECT_EQ(ds.fieldDef(QStringLiteral("NAME")).label, QStringLiteral("Назва")) << "a label outlives a reload";

    ASSERT_EQ(ds.recordCount(), 31) << "every row fetched";
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_FALSE(ds.hasChanges());
    ds.setRecNo(29);
    EXPECT_EQ(ds.asInteger(QStringLiteral("ID")), 30);
    EXPECT_EQ(ds.asString(QStringLiteral("NAME")), QStringLiteral("Ґудзик №30"));
    EXPECT_EQ(ds.asInteger(QStringLiteral("FLAG")), 0);
    EXPECT_DOUBLE_EQ(ds.asFloat(QStringLiteral("PRICE")), 42.5);
    EXPECT_EQ(ds.value(QStringLiteral("D")).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(ds.asString(QStringLiteral("MEMO")), QStringLiteral("Рядок 1\r\nРядок 30"));
    EXPECT_EQ(ds.value(QStringLiteral("BIN")).toByteArray(), bin);
    // Fixed-length text may come back padded with blanks to its four characters, so it is trimmed
    // before comparing.
    EXPECT_EQ(ds.asString(QStringLiteral("CODE")).trimmed(), QStringLiteral("AB"));
    ds.last();
    for (const char* n : {"NAME", "FLAG", "PRICE", "D", "MEMO", "BIN", "CODE"})
        EXPECT_TRUE(ds.isNull(QString::fromLatin1(n))) << n;

    // What came from the database survives its own file.
    MemDataSet back;
    back.loadFromXml(ds.toXml());
    ASSERT_EQ(back.recordCount(), 31);
    // Row 5 stands for the full rows. The checks cover each field, so each kind has to pass
    // through the packet without change.
    for (int f = 0; f < ds.fieldCount(); ++f) EXPECT_EQ(back.value(5, f), ds.value(5, f)) << f;
}

TEST_F(MemDataSetQueryTest, RowsLoadedIntoAGivenStructureTakeEachFieldsKindAndRefuseWhatItCannotHold)
{
    {
        db::Transaction wt(database, db::Transaction::writeParams());
        db::Query q(database, wt);
        q.setSql(QStringLiteral("INSERT INTO MDS_T (ID, NAME, FLAG, PRICE, D, CODE) VALUES (:ID, :NAME, :FLAG, :PRICE, :D, :CODE)"));
        // One row serves all cases. This ID fits an int but not a small integer, which the refusal
        // at the end needs, and the name is a number with blanks around it, so it can be read into
        // an integer field.
        q.setParam(QStringLiteral("ID"), 40000);
        q.setParam(QStringLiteral("NAME"), QStringLiteral(" 42 "));
        q.setParam(QStringLiteral("FLAG"), -1);
        q.setParam(QStringLiteral("PRICE"), 7.25);
        q.setParam(QStringLiteral("D"), QDateTime(QDate(2024, 2, 29), QTime(13, 45)));
        q.setParam(QStringLiteral("CODE"), QStringLiteral("X"));
        q.exec();
        wt.commit();
    }
    db::Transaction rt(database, db::Transaction::readParams());
    db::Query q(database, rt);

    // A column read into a field of another kind arrives as that kind's value, as setRows gives it.
    struct Case {
        const char* column;
        FieldKind kind;
        QVariant expected;
    };
    // The kind of the field decides, not that of the column. Notable are the price 7.25, which
    // loses its fraction in an integer field, the flag -1, which reads as true, and the memo,
    // which was never set and stays null.
    const Case cases[] = {
        {"ID", FieldKind::String, QStringLiteral("40000")},
        {"ID", FieldKind::LargeInt, QVariant(qlonglong(40000))},
        {"ID", FieldKind::Float, QVariant(40000.0)},
        {"NAME", FieldKind::Integer, QVariant(42)},
        {"FLAG", FieldKind::SmallInt, QVariant(-1)},
        {"FLAG", FieldKind::Boolean, QVariant(true)},
        {"PRICE", FieldKind::Integer, QVariant(7)},
        {"PRICE", FieldKind::String, QStringLiteral("7.25")},
        {"D", FieldKind::Date, QVariant(QDate(2024, 2, 29))},
        {"D", FieldKind::DateTime, QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45)))},
        {"MEMO", FieldKind::String, QVariant()},
        {"CODE", FieldKind::String, QStringLiteral("X")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        MemDataSet ds;
        // The size is passed for every kind, though it matters to the text fields alone.
        ds.setFieldDefs({memdsField(QStringLiteral("V"), c.kind, 20)});
        ds.createDataSet();
        q.setSql(QStringLiteral("SELECT %1 FROM MDS_T").arg(QString::fromLatin1(c.column)));
        q.open();
        // Unlike loadFromQuery, this keeps the fields already defined and takes just the rows,
        // converting each value to the field's kind.
        ds.loadRowsFromQuery(q);
        ASSERT_EQ(ds.recordCount(), 1);
        const QVariant v = ds.value(0, 0);
        EXPECT_EQ(v.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            // The types are compared as well, because equal numbers of different types would pass
            // the value check below.
            EXPECT_EQ(v.typeId(), c.expected.typeId());
            EXPECT_EQ(v, c.expected);
        }
        EXPECT_FALSE(ds.hasChanges());
    }

    // A value too large for a small-integer field is refused, and the rows held stay.
    MemDataSet small;
    small.setFieldDefs({memdsField(QStringLiteral("V"), FieldKind::SmallInt)});
    small.createDataSet();
    small.setRows({{QVariant(5)}});
    q.setSql(QStringLiteral("SELECT ID FROM MDS_T"));
    q.open();
    // 40000 is above 32767, the largest small integer. The failure comes while the rows are being
    // read, so the rows held before must not be given up until the new ones are complete.
    EXPECT_THROW(small.loadRowsFromQuery(q), VedError);
    ASSERT_EQ(small.recordCount(), 1);
    EXPECT_EQ(small.value(0, 0), QVariant(5));
}
