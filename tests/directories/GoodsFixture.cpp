/*
 * Extends the directory session with goods, categories, groups, documents and templates. SetUp
 * fills the default reference data first; the helpers then insert rows under keys from one
 * counter, nextKey, and return those keys so that a test can join the rows with putInGroup,
 * addLine or link. Writing and reading use separate transactions, so several helpers commit the
 * read transaction, retaining it, after a write. addCategory, addGroup, putInGroup and
 * addPrintTemplate do not, and a test that reads straight after them may need a later helper that
 * does, such as exec or goodsValue.
 */
#include "GoodsFixture.h"

#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/settings/DBMemIniFile.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

namespace testsupport {

void GoodsTest::SetUp()
{
    DirectoryTest::SetUp();
    // A failed ASSERT_TRUE leaves SetUp at once and GoogleTest then skips the test body, so no
    // test runs on half-filled defaults.
    ASSERT_TRUE(td1->FillDefaultTovarKinds());
    ASSERT_TRUE(td1->FillDefaultTaxes());
    ASSERT_TRUE(td1->FillDefaultDocKinds(5));
    ASSERT_TRUE(td1->FillDefaultAccounts());
    // There is no WHERE, so every own firm gets the currency that addGoods writes by default.
    exec(QStringLiteral("UPDATE MY_FIRM SET M_TOVAR_CURRENCY='UAH'"));
}

void GoodsTest::giveDeliveredTemplates(int myFirm, const QString& setCode)
{
    // Emptied first, so that the master rows selected below can only be those the installation has
    // just written.
    exec(QStringLiteral("DELETE FROM SHABLON"));
    QString error;
    // A failure ends only this helper, with the installer's error text in the report; the calling
    // test goes on, already marked as failed.
    ASSERT_TRUE(td1->InstallDefaultTemplates(QString(), QString(), nullptr, QStringLiteral(VEDARII_TEMPLATES_DIR),
                                             QString(), QString(), dbPath, &error))
        << error.toStdString();
    td1->ReadTransaction().commitRetaining();
    td1->RunWrite([&] {
        // Each master row of the set (SH_IS_DEF -1) is copied under a newly generated key as a
        // working row (SH_IS_DEF 0) of myFirm, and the masters stay. With myFirm 101, three
        // masters give three more rows with SH_MF_ID 101. A setCode that no master carries copies
        // nothing and raises no failure.
        td1->ExecSqlParams(QStringLiteral("INSERT INTO SHABLON (SH_KEY_ID, SH_KIND, SH_NAME, SH_FILENAME, SH_FILE, "
                                          "SH_IS_DELETED, SH_IS_DEF, SH_DEF_NAME, SH_DEF_CODE, SH_MF_ID, SH_PERIOD_ID) "
                                          "SELECT GEN_ID(SHABLON_KEY_GEN, 1), SH_KIND, SH_NAME, SH_FILENAME, SH_FILE, 0, "
                                          "0, SH_DEF_NAME, SH_DEF_CODE, :MF, 0 FROM SHABLON WHERE SH_IS_DEF=-1 AND "
                                          "SH_DEF_NAME=:CODE"),
                           {QStringLiteral("MF"), QStringLiteral("CODE")}, {myFirm, setCode}, false);
    });
    td1->ReadTransaction().commitRetaining();
}

void GoodsTest::TearDown()
{
    core::setModalRunner({});
    DirectoryTest::TearDown();
}

void GoodsTest::exec(const QString& sql)
{
    // The statement is sent as written, without parameters, so the caller quotes its own literals.
    td1->RunWrite([&] { td1->Database().executeImmediate(td1->WriteTransaction(), sql); });
    // What was written is what the next reads see.
    td1->ReadTransaction().commitRetaining();
}

int GoodsTest::addGoods(const QString& name, double price1, const QStringList& fields, const QVariantList& values)
{
    // The counter starts at 7000 and is raised before use, so the first key is 7001. Sharing it
    // between tables keeps a goods key from equalling a group or document key made here.
    const int key = ++nextKey;
    QStringList f{QStringLiteral("TV_KEY_ID"), QStringLiteral("TV_SNAME"), QStringLiteral("TV_LNAME"),
                  QStringLiteral("TV_PRICE1"), QStringLiteral("TV_FACTOR"), QStringLiteral("TV_PERIOD_ID"),
                  QStringLiteral("TV_MF_ID"), QStringLiteral("TV_KIND"), QStringLiteral("TV_UNIT"),
                  QStringLiteral("TV_CURRENCY"), QStringLiteral("TV_IS_DELETED"), QStringLiteral("TV_IS_ZAKAZ")};
    QVariantList v{key, name, name, price1, 1.0, 1, 101, QStringLiteral("tovar"), QStringLiteral("шт."), QStringLiteral("UAH"), 0, 0};
    // A field that already has a default replaces it, since a column may not be named twice in an
    // INSERT; others are appended. Passing TV_UNIT finds index 8 and overwrites "шт.". A missing
    // value becomes null. TV_KEY_ID should not be passed, because the counter's key is returned
    // regardless.
    for (int i = 0; i < fields.size(); ++i) {
        const int at = f.indexOf(fields[i]);
        if (at >= 0) v[at] = values.value(i);
        else {
            f << fields[i];
            v << values.value(i);
        }
    }
    insert(QStringLiteral("TOVAR"), f, v);
    td1->ReadTransaction().commitRetaining();
    return key;
}

int GoodsTest::addCategory(const QString& name, const QString& grp1)
{
    const int key = ++nextKey;
    // An empty grp1 is stored as NULL, not as an empty string.
    insert(QStringLiteral("TOVAR_CAT"),
           {QStringLiteral("TC_KEY_ID"), QStringLiteral("TC_SNAME"), QStringLiteral("TC_PERIOD_ID"), QStringLiteral("TC_GRP1")},
           {key, name, 1, grp1.isEmpty() ? QVariant() : QVariant(grp1)});
    return key;
}

int GoodsTest::addGroup(const QString& name, int parent)
{
    const int key = ++nextKey;
    insert(QStringLiteral("GRP"),
           {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")},
           {key, name, QStringLiteral("TOVAR"), 1});
    // Nesting is recorded the other way round from membership: the parent is the master and the
    // new group goes into TG_GRP_ID. Group 7002 inside 7001 gives (GRP, 7001, 7002), while
    // putInGroup(7003, 7002) gives (TOVAR, 7003, 7002).
    if (parent != 0)
        insert(QStringLiteral("TBL_GRP"),
               {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
               {QStringLiteral("GRP"), parent, key});
    return key;
}

void GoodsTest::putInGroup(int goods, int group)
{
    insert(QStringLiteral("TBL_GRP"),
           {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
           {QStringLiteral("TOVAR"), goods, group});
}

int GoodsTest::addDocument(const QString& table, const QString& prefix, const QStringList& fields,
                           const QVariantList& values)
{
    const int key = ++nextKey;
    // The prefix is joined directly to the column names, so it must bring its own underscore. The
    // number is the key as text, for example "7001". Extra fields are appended unchecked and must
    // not repeat these three.
    QStringList f{prefix + QStringLiteral("KEY_ID"), prefix + QStringLiteral("MF_ID"), prefix + QStringLiteral("NUMBER")};
    QVariantList v{key, 101, QString::number(key)};
    f << fields;
    v << values;
    insert(table, f, v);
    td1->ReadTransaction().commitRetaining();
    return key;
}

void GoodsTest::addLine(const QString& table, int doc, int goods, double number, const QStringList& fields,
                        const QVariantList& values)
{
    // A line finds its document by table name and key together, so doc must be a key from that
    // same table. Extra fields must not repeat the five set here.
    QStringList f{QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_TOVAR_ID"),
                  QStringLiteral("TT_NUMBER"), QStringLiteral("TT_SNAME")};
    QVariantList v{table, doc, goods, number, QStringLiteral("Рядок")};
    f << fields;
    v << values;
    insert(QStringLiteral("DOC_TOVAR"), f, v);
    td1->ReadTransaction().commitRetaining();
}

void GoodsTest::link(const QString& master, int masterKey, const QString& slave, int slaveKey)
{
    insert(QStringLiteral("TBL_SLAVE"),
           {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_SLAVE_TABLE"),
            QStringLiteral("TS_SLAVE_ID")},
           {master, masterKey, slave, slaveKey});
    td1->ReadTransaction().commitRetaining();
}

int GoodsTest::addPrintTemplate(const QString& table, const QString& name)
{
    const int key = ++nextKey;
    // SH_KIND takes the table's caption, not its name; the name only shapes the file name. No file
    // content is stored.
    insert(QStringLiteral("SHABLON"),
           {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
            QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"), QStringLiteral("SH_FILENAME"), QStringLiteral("SH_IS_DEF"),
            QStringLiteral("SH_IS_DELETED")},
           {key, 101, 1, core::TableCaption(table), name, table.toLower() + QStringLiteral(".ods"), 0, 0});
    return key;
}

QVariant GoodsTest::goodsValue(int goods, const QString& column)
{
    // Refreshing before the read lets a test see what a window under test has just written. The
    // column name is pasted into the SQL, and an unknown key gives a null variant.
    td1->ReadTransaction().commitRetaining();
    return value(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM TOVAR WHERE TV_KEY_ID=:P1"), {goods});
}

void GoodsTest::leave(QWidget* control)
{
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the control's handlers have run on return. The application's focus itself is not moved.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(control, &out);
}

int GoodsTest::prepareDocumentFirm(data::MemDataSet& profile)
{
    profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                          {QStringLiteral("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
    profile.createDataSet();
    // One blank row is posted so that the ini object has a record whose Ini memo it can use.
    profile.append();
    profile.post();
    // td1 owns the ini object, but that object is given a pointer to the caller's dataset, so
    // profile must stay alive while td1 may use it.
    td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
    settings.setValue(QStringLiteral("Інтерфейс: початкова дата відображення"), QStringLiteral("01.01.2000"));
    exec(QStringLiteral("UPDATE MY_FIRM SET M_LNAME='ТОВ \"Альфа\"', M_CODE='12345678', M_VAT_VAL=20, M_NR_VAL=0, "
                        "M_VAT_RATE='+', M_TOVAR_CURRENCY='UAH' WHERE M_KEY_ID=101"));
    const int account = ++nextKey;
    insert(QStringLiteral("MY_FIRM_BANK"),
           {QStringLiteral("MFB_KEY_ID"), QStringLiteral("MFB_MF_ID"), QStringLiteral("MFB_SNAME"),
            QStringLiteral("MFB_ACCOUNT"), QStringLiteral("MFB_BANK"), QStringLiteral("MFB_CURRENCY"),
            QStringLiteral("MFB_MAIN_BANK")},
           {account, 101, QStringLiteral("Основний"), QStringLiteral("UA213223130000026007233566001"),
            QStringLiteral("Банк"), QStringLiteral("UAH"), -1});
    return account;
}

} // namespace testsupport
