/*
 * Prepares a database of invoices, an in-memory profile row and a host widget, and builds list
 * panels over them. SetUp creates the profile before the rows and the widgets; a test then calls
 * OpenList for a query and MakePanel to show it, or MakeDefaultPanel for both at once. Settings go
 * through the profile object into the memory dataset, where Stored reads them back as text. The
 * dataset outlives the profile object, so calling UseProfile again imitates a restart over the
 * same saved text.
 */
#pragma once
// Shared by the column-layout and quick-search tests: a session with a profile's settings
// text and a few hundred invoices (first-column values repeated, texts holding "%", "_",
// quotes, a backslash and Ukrainian letters), and list panels over them.
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace colsearch {

// The list every test panel shows; the first column repeats its values.
inline QString SchetListSql()
{
    // S_KEY_ID as the second sort column fixes the order among rows with equal numbers. S_MF_ID is
    // a named parameter that OpenList fills in.
    return QStringLiteral("SELECT S.S_NUMBER, S.S_DOGOVOR, S.S_TEMPLATE_SNAME, S.S_TOTAL, S.S_KEY_ID FROM SCHET S "
                          "WHERE (S.S_IS_DELETED=0) AND (S.S_MF_ID=:S_MF_ID) ORDER BY S.S_NUMBER, S.S_KEY_ID");
}

// Rows with texts a search must take literally; each shares its number with others.
struct SpecialRow {
    int key;
    int myFirm;
    // The texts are UTF-8 bytes and must be turned into strings with QString::fromUtf8, as
    // FillRows does.
    const char* number;
    const char* dogovor;
    const char* templ;
    // Either 0 or the key of one of the two TYPES rows that FillRows writes, 501 or 502.
    int state;
};
// Keys start at 1001, clear of the ordinary ones. Numbers overlap on purpose: N-5 belongs to
// ordinary keys 16, 17 and 18 and also to 1001 and 1002, so the list of own firm 1 shows five rows
// with it. Key 1008 repeats the "50%" text under own firm 2, where a search limited to firm 1 must
// not find it.
inline const QList<SpecialRow>& SpecialRows()
{
    static const QList<SpecialRow> rows{
        {1001, 1, "N-5", "Знижка 50% до кінця року", "Шаблон 1", 501},
        {1002, 1, "N-5", "Знижка 500 грн", "Шаблон 2", 502},
        {1003, 1, "N-7", "рахунок a_b", "Шаблон 3", 501},
        {1004, 1, "N-7", "рахунок axb", "Шаблон 4", 0},
        {1005, 1, "N-9", "O'Brien & Co", "Шаблон 5", 0},
        {1006, 1, "N-9", "шлях C:\\temp", "Шаблон 6", 0},
        {1007, 1, "N-11", "Ґанок і їжак", "Шаблон 7", 0},
        {1008, 2, "N-5", "Знижка 50% інша фірма", "Шаблон 8", 501},
        {1009, 1, "N-13", "Договір особливий", "Шаблон O'Brien", 0},
    };
    return rows;
}
// Ordinary rows: keys 1..300, number "N-" + (key-1)/3, "Договір " + (key-1); keys above
// 290 belong to own firm 2.
constexpr int kPlainRows = 300;
// Falls inside a group of equal numbers: keys 289 to 291 all have N-96, but 291 belongs to the
// other firm. Own firm 1 thus gets 290 ordinary rows and 8 special ones.
constexpr int kFirstOtherFirmKey = 291;

// The deadline is only there for a fault: a slow machine or a sanitizer build steps the
// animations far more slowly than a developer's build.
inline void WaitFor(const std::function<bool()>& done, int ms = 60000)
{
    // Returns nothing on a timeout, so the caller has to check its condition again afterwards. If
    // the condition already holds, no events are processed.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Base for tests that need panels over live queries; it keeps the profile data, the query owner
// and the host widget alive for the whole test.
class ListPanelSession : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        profiles = std::make_unique<data::MemDataSet>();
        data::FieldDef key;
        key.name = QStringLiteral("Key");
        key.kind = data::FieldKind::Integer;
        data::FieldDef ini;
        ini.name = QStringLiteral("Ini");
        ini.kind = data::FieldKind::Memo;
        // The field definitions have to be in place before createDataSet, and the row must be
        // posted before UseProfile builds a settings object over it.
        profiles->setFieldDefs({key, ini});
        profiles->createDataSet();
        profiles->append();
        profiles->setValue(QStringLiteral("Key"), 1);
        // One value is there from the start, so tests can see whether existing settings text
        // survives later writes.
        profiles->setValue(QStringLiteral("Ini"), QStringLiteral("[Останні значення]\nОстанній: база=1\n"));
        profiles->post();
        UseProfile();
        FillRows();
        queryOwner = std::make_unique<QObject>();
        queryOwner->setObjectName(QStringLiteral("Lists"));
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("SchetGB"));
        host->resize(900, 500);
        host->show();
    }
    void TearDown() override
    {
        core::setModalRunner({});
        // Panels are made with host as parent and show queries made for queryOwner, so the widgets
        // go first and the queries after them.
        host.reset();
        queryOwner.reset();
        // The settings object holds a plain pointer to profiles, so it is freed while the dataset
        // still exists.
        td1->FreeProfileIni();
        D1 = nullptr;
        SessionTest::TearDown();
    }

    // The program starts again over the same profile row.
    void UseProfile() { td1->SetProfileIni(std::make_unique<TDBMemIniFile>(profiles.get(), QStringLiteral("Ini"))); }
    // A value as the profile's row holds it.
    QString Stored(const QString& key) const
    {
        // Parses the row's text afresh instead of asking the live settings object, so it shows
        // what has really been written to the row. The fallback "<missing>" tells an absent key
        // from an empty value.
        MemIniFile text;
        text.SetText(profiles->asString(QStringLiteral("Ini")));
        return text.ReadString(QStringLiteral("Останні значення"), key, QStringLiteral("<missing>"));
    }

    void FillRows()
    {
        td1->RunWrite([this] {
            auto types = td1->NewWriteQuery();
            types->setSql(QStringLiteral("INSERT INTO TYPES (TP_KEY_ID, TP_CATEGORY, TP_SNAME) VALUES (:K, 'SCHET_STATE', :N)"));
            // The names are char pointers in the pair list and are converted from UTF-8 below.
            for (const auto& [k, n] : {std::pair{501, "Оплачено"}, std::pair{502, "Чернетка"}}) {
                types->setParam(QStringLiteral("K"), k);
                types->setParam(QStringLiteral("N"), QString::fromUtf8(n));
                types->exec();
            }
            auto q = td1->NewWriteQuery();
            q->setSql(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_NUMBER, S_DOGOVOR, S_TEMPLATE_SNAME, "
                                     "S_TOTAL, S_STATE, S_IS_DELETED) VALUES (:K, :MF, :N, :D, :T, :TOT, :ST, 0)"));
            // Integer division gives three rows to each number: i = 15, 16 and 17 become keys 16
            // to 18, all N-5. The template repeats every ten rows, while the contract text is
            // unique.
            for (int i = 0; i < kPlainRows; ++i) {
                q->setParam(QStringLiteral("K"), i + 1);
                q->setParam(QStringLiteral("MF"), i + 1 >= kFirstOtherFirmKey ? 2 : 1);
                q->setParam(QStringLiteral("N"), QStringLiteral("N-%1").arg(i / 3));
                q->setParam(QStringLiteral("D"), QStringLiteral("Договір %1").arg(i));
                q->setParam(QStringLiteral("T"), QStringLiteral("Шаблон %1").arg(i % 10));
                q->setParam(QStringLiteral("TOT"), i * 10.0);
                q->setParam(QStringLiteral("ST"), 0);
                q->exec();
            }
            // Reuses the prepared insert, so each parameter is set again for every row; one left
            // out would keep the value of the row before.
            for (const SpecialRow& r : SpecialRows()) {
                q->setParam(QStringLiteral("K"), r.key);
                q->setParam(QStringLiteral("MF"), r.myFirm);
                q->setParam(QStringLiteral("N"), QString::fromUtf8(r.number));
                q->setParam(QStringLiteral("D"), QString::fromUtf8(r.dogovor));
                q->setParam(QStringLiteral("T"), QString::fromUtf8(r.templ));
                q->setParam(QStringLiteral("TOT"), 1.0);
                q->setParam(QStringLiteral("ST"), r.state);
                q->exec();
            }
        });
    }

    // A query of the test, open over sql with own firm myFirm.
    db::Query* OpenList(const QString& sql = SchetListSql(), int myFirm = 1)
    {
        db::Query* q = td1->CreateQuery(queryOwner.get());
        // The own firm is bound by name, so SQL passed in by a test should contain :S_MF_ID as
        // SchetListSql does.
        td1->OpenQuerySqlVar(*q, sql, true, {}, {}, 0, QString(), {myFirm}, {QStringLiteral("S_MF_ID")});
        return q;
    }
    static TOpenArray DefaultFields()
    {
        return {QStringLiteral("S_NUMBER"), QStringLiteral("S_DOGOVOR"), QStringLiteral("S_TEMPLATE_SNAME")};
    }
    static TOpenArray DefaultCaptions() { return {QStringLiteral("Номер"), QStringLiteral("Договір"), QStringLiteral("Шаблон")}; }
    static TIntArr DefaultWidths() { return {80, 200, 120}; }

    TDocListGridForm* MakePanel(db::Query* list, const TOpenArray& fields, const TOpenArray& captions,
                                const TIntArr& widths, bool columnConfig, const QString& key = QStringLiteral("S_KEY_ID"),
                                QWidget* into = nullptr)
    {
        auto* panel = new TDocListGridForm(host.get());
        // The panel is always a child of host, even when its grid is set up inside another widget
        // given as into.
        panel->SetupListGrid(into ? into : host.get(), fields, captions, widths, nullptr, list, nullptr, nullptr,
                             QStringLiteral("SCHET"), key, QStringLiteral("S_ACTIVE"), true, QStringLiteral("Рахунки"),
                             columnConfig, nullptr);
        // Lets pending show and layout events run before the test looks at the panel.
        QApplication::processEvents();
        return panel;
    }
    TDocListGridForm* MakeDefaultPanel(bool columnConfig = true)
    {
        return MakePanel(OpenList(), DefaultFields(), DefaultCaptions(), DefaultWidths(), columnConfig);
    }

    // Declared first and so destroyed last of these three, after TearDown has freed the settings
    // object that points at it.
    std::unique_ptr<data::MemDataSet> profiles;
    std::unique_ptr<QObject> queryOwner;
    std::unique_ptr<QWidget> host;
};

} // namespace colsearch
