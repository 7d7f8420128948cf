// The drop-down lists over a table hold its rows only for a user whose groups may read it: a
// cashier refused the counterparties finds the «Фірма» box of a cash order empty, and the box
// says why, as its «Список» and «Пошук» do; the same for every box of its kind.
#include "PurchaseFixture.h"

#include "core/controls/DBControls.h"
#include "core/settings/Rights.h"
#include "directories/firms/FirmForm.h"
#include "directories/goods/TovarForm.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "documents/purchase/cash/KasBuilders.h"
#include "documents/purchase/cash/KasForms.h"

#include <QApplication>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

class LookupRightsTest : public testsupport::PurchaseTest {
protected:
    // Every kind of right on the tables the windows work with; denied: read refused on it.
    void loginDenying(const QString& denied)
    {
        static const char* const kTables[] = {"KASIN", "KASOUT", "MY_FIRM", "FIRM", "USERS", "TOVAR", "TOVAR_CAT",
                                              "JUR_FIRM", "SHABLON", "PERIOD", "DOC_NUM", "TYPES", "GRP", "KURS"};
        QString granted, read;
        for (const char* t : kTables) {
            const QString table = QString::fromLatin1(t);
            granted += core::RightToken(table, true);
            read += core::RightToken(table, table != denied);
        }
        loginWithRights({read, granted, granted, granted, granted, granted, granted});
    }
};

} // namespace

TEST_F(LookupRightsTest, ABoxOverATableTheUserMayNotReadIsEmptyAndSaysWhy)
{
    struct Case {
        const char* what;
        const char* table;    // whose read right is refused
        const char* caption;  // its caption in the refusal
        const char* box;
        std::function<std::unique_ptr<QWidget>()> open;
    };
    const QList<Case> cases = {
        {"the counterparty of a cash receipt order", "FIRM", "Фірми", "FirmsLookupCB",
         [this] { return std::unique_ptr<QWidget>(purchase::NewKasOrder(QStringLiteral("KASIN"), settings).release()); }},
        {"the counterparty of a cash payment order", "FIRM", "Фірми", "FirmsLookupCB",
         [this] { return std::unique_ptr<QWidget>(purchase::NewKasOrder(QStringLiteral("KASOUT"), settings).release()); }},
        {"the responsible user of a counterparty", "USERS", "Користувачі", "MasterUserCB",
         [this] {
             auto card = std::make_unique<TFirmForm>();
             card->OpenFirm(nullptr, 0, settings);
             card->InitNewFirm();
             return std::unique_ptr<QWidget>(card.release());
         }},
        {"the category of goods", "TOVAR_CAT", "Товари - категорії", "CatCB",
         [this] {
             auto card = std::make_unique<TTovarForm>();
             card->OpenTovar(nullptr, 0, settings);
             card->InitNewTovar();
             return std::unique_ptr<QWidget>(card.release());
         }},
        {"the legal entity of an own firm", "JUR_FIRM", "Юр. фірми", "JurFirmCB",
         [this] {
             auto card = std::make_unique<TMyFirmForm>();
             card->OpenMyFirm(nullptr, 101, settings);
             return std::unique_ptr<QWidget>(card.release());
         }},
    };
    // The rights rows of the many logins below take their keys past the user's own.
    exec(QStringLiteral("SET GENERATOR USERS_KEY_GEN TO 1000"));
    exec(QStringLiteral("INSERT INTO TOVAR_CAT (TC_KEY_ID, TC_SNAME, TC_PERIOD_ID) VALUES (9001, 'Інструмент', 1)"));
    exec(QStringLiteral("INSERT INTO JUR_FIRM (JF_KEY_ID, JF_SNAME, JF_CODE) VALUES (9001, 'Альфа', '32855961')"));
    // The session's shared lists, as the start-up opens them.
    td1->OpenLookupQueries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = QString::fromLatin1(c.table);
        const QString refusal = QStringLiteral("У Вас недостатньо прав відкривати таблицю «%1»").arg(QString::fromUtf8(c.caption));
        // With the right the box lists the rows; without it none, and it says why.
        for (const bool allowed : {true, false}) {
            SCOPED_TRACE(allowed ? "allowed" : "refused");
            loginDenying(allowed ? QString() : table);
            std::unique_ptr<QWidget> window = c.open();
            window->show();
            QApplication::processEvents();
            auto* box = window->findChild<TDBLookupComboBox*>(QString::fromLatin1(c.box));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->ListTable(), table);
            if (allowed) {
                EXPECT_GT(box->count(), 0);
                EXPECT_NE(box->placeholderText(), refusal);
            } else {
                EXPECT_EQ(box->count(), 0);
                EXPECT_EQ(box->placeholderText(), refusal);
                EXPECT_EQ(box->toolTip(), refusal + QStringLiteral(": список порожній."));
            }
            window->close();
        }
    }
}
