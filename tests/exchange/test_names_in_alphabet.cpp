// Counterparties whose names begin with Ґ, Є, І and Ї, in small letters, with an
// apostrophe and in Latin, over a real database and real windows: the firm list, the firm
// picker, a mailing's recipients, the printout of their addresses, the list's group tree
// (an in-memory index) and a title click all show them in one order, the Ukrainian
// alphabet's, and the quick search still finds and steps through them.
#include "MailQueueFixture.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "directories/Registration.h"
#include "directories/firms/ListFirmForm.h"
#include "exchange/mail/ListCListForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/QueryListModel.h"
#include "framework/lists/QuickSearch.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// In the order the alphabet puts them; the keys run against it, so neither the keys nor the
// codes of the letters (Ґ, Є, І, Ї before А) can give this order by chance.
const char* const kNamesInOrder[] = {
    "1С Сервіс", "alpha", "Zeta",    "Антон",  "антонівка", "Барвінок", "Ґанок",
    "Єнот",      "Іволга", "Їжак",   "їжачок", "п'ятниця",  "Пятий",    "Ящірка",
};

class NamesInAlphabetTest : public testsupport::MailQueueTest {
protected:
    void SetUp() override
    {
        MailQueueTest::SetUp();
        directories::RegisterDirectories();
        core::setMessageAnswerer([](const core::MessageRequest&) { return int(core::mrOk); });
        const int n = int(std::size(kNamesInOrder));
        mailing = addEmailText(u8("Весна"), 0, QString(), u8("Тема"), u8("Текст"));
        for (int i = 0; i < n; ++i) {
            const int key = 900 - i;
            expected << u8(kNamesInOrder[i]);
            addFirm(key, expected.last());
            insert(QStringLiteral("EMAIL_LIST"),
                   {QStringLiteral("EL_KEY_ID"), QStringLiteral("EL_EMAIL_TPL_ID"), QStringLiteral("EL_F_ID"),
                    QStringLiteral("EL_RESULT")},
                   {++nextKey, mailing, key, 0});
            // A group of each name: the list's group tree sorts its rows in memory.
            insert(QStringLiteral("GRP"),
                   {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                    QStringLiteral("G_PERIOD_ID")},
                   {800 - i, expected.last(), QStringLiteral("FIRM"), 0});
        }
    }
    void TearDown() override
    {
        core::setModalRunner({});
        TD1::SetPrintDialog({});
        MailQueueTest::TearDown();
    }

    // The names of a column over the rows, only those of the fixture's firms.
    QStringList namesOf(db::Query& q, const QString& column) const
    {
        q.fetchAll();
        QStringList names;
        for (int r = 0; r < q.fetchedCount(); ++r) {
            const QString name = q.fieldAt(r, q.fieldIndex(column)).asString();
            if (expected.contains(name)) names << name;
        }
        return names;
    }
    std::unique_ptr<TListFirmForm> openFirms()
    {
        auto list = std::make_unique<TListFirmForm>();
        list->OpenList(u8("Фірми: 1"), u8("Фірми"),
                       {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("F_IS_DELETED")},
                       {QStringLiteral("FIRM"), QStringLiteral("0"), QStringLiteral("0")}, {}, {}, settings);
        return list;
    }

    QStringList expected;
    int mailing = 0;
};

} // namespace

TEST_F(NamesInAlphabetTest, TheListThePickerTheRecipientsTheirPrintoutAndTheGroupTreeShowOneOrder)
{
    // The firm list.
    auto list = openFirms();
    list->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(namesOf(*list->ListQuery(), QStringLiteral("F_SNAME")), expected);

    // The group tree beside it orders its rows in memory, as the database does.
    QStringList groups;
    data::MemDataSet* tree = list->GroupTree()->TreeDataSet();
    for (tree->first(); !tree->eof(); tree->next()) groups << tree->asString(QStringLiteral("List"));
    EXPECT_EQ(groups, expected);

    // The firm picker is the same list in choose mode: it shows the same order, and the
    // first row is the first name.
    QStringList picked;
    core::setModalRunner([&](QDialog& d) {
        auto* picker = dynamic_cast<TListFirmForm*>(&d);
        if (!picker) return int(QDialog::Rejected);
        picked = namesOf(*picker->ListQuery(), QStringLiteral("F_SNAME"));
        picker->ListQuery()->first();
        testsupport::findAction(picker, QStringLiteral("SelectFirmAction"))->trigger();
        return d.result();
    });
    EXPECT_EQ(d2->SelectFirm(0, settings), 900);
    core::setModalRunner({});
    EXPECT_EQ(picked, expected);

    // The mailing's recipients, and the printout of their addresses.
    auto mailings = std::make_unique<exchange::TListCListForm>();
    mailings->OpenList(u8("Розсилки"), u8("Розсилки"),
                       {QStringLiteral("ET_IS_TEMPLATE"), QStringLiteral("ET_PERIOD_ID"), QStringLiteral("FILTER_FET_TYPE")},
                       {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("-1")}, {}, {}, settings);
    ASSERT_TRUE(mailings->LocateRecord(QStringLiteral("ET_KEY_ID"), mailing));
    mailings->OpenRecipients();
    EXPECT_EQ(namesOf(*mailings->RecipientQuery(), QStringLiteral("F_SNAME")), expected);
    QStringList printed;
    TD1::SetPrintDialog([&](const TD1::PrintRequest&) { printed = namesOf(D1->RQ1(), QStringLiteral("F_SNAME")); });
    mailings->PrintAddresses();
    TD1::SetPrintDialog({});
    EXPECT_EQ(printed, expected);
}

TEST_F(NamesInAlphabetTest, ATitleClickSortsNamesByTheAlphabetBothWaysAndTheQuickSearchStillSteps)
{
    settings.setValue(QStringLiteral("Інтерфейс: тип таблиць"), QStringLiteral("1"));
    auto list = openFirms();
    list->show();
    QCoreApplication::processEvents();
    TDocListGridForm* panel = list->Panel();
    const int column = panel->Model()->columnOfField(QStringLiteral("F_SNAME"));
    ASSERT_GE(column, 0);
    const QString position = QString::number(list->ListQuery()->fieldIndex(QStringLiteral("F_SNAME")) + 1);

    // The list opens in the alphabet, its name's title marked so: one click turns it
    // backwards, the next back into the alphabet, both by the database's collation.
    ASSERT_FALSE(panel->SortMarkers().isEmpty());
    EXPECT_EQ(panel->SortMarkers().first(), (QPair<QString, bool>(QStringLiteral("F_SNAME"), false)));
    QStringList backwards = expected;
    std::reverse(backwards.begin(), backwards.end());
    panel->SortByColumn(column, false);
    EXPECT_TRUE(list->ListQuery()->sql().contains(QStringLiteral(" ORDER BY ") + position + QStringLiteral(" COLLATE WIN1251_UA DESC, ")))
        << list->ListQuery()->sql().toStdString();
    EXPECT_EQ(namesOf(*list->ListQuery(), QStringLiteral("F_SNAME")), backwards);
    EXPECT_EQ(panel->SortMarkers().first(), (QPair<QString, bool>(QStringLiteral("F_SNAME"), true)));

    panel->SortByColumn(column, false);   // the same title again: the alphabet
    EXPECT_TRUE(list->ListQuery()->sql().contains(QStringLiteral(" ORDER BY ") + position + QStringLiteral(" COLLATE WIN1251_UA, ")))
        << list->ListQuery()->sql().toStdString();
    EXPECT_EQ(namesOf(*list->ListQuery(), QStringLiteral("F_SNAME")), expected);
    EXPECT_EQ(panel->SortMarkers().first(), (QPair<QString, bool>(QStringLiteral("F_SNAME"), false)));
    panel->SortByColumn(column, false);   // and backwards, where the search below runs

    // The quick search: "ї" finds Їжак and їжачок whatever the case, and the steps move the
    // list from one to the other.
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    ASSERT_NE(bar, nullptr);
    bar->SearchCB()->setEditText(u8("ї"));
    bar->Search();
    ASSERT_EQ(bar->HitCount(), 2);
    QStringList visited;
    const auto current = [&] { return list->ListQuery()->field(QStringLiteral("F_SNAME")).asString(); };
    visited << current();
    ASSERT_TRUE(bar->NextAction()->isEnabled());
    bar->NextHit();
    visited << current();
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, QStringList({u8("Їжак"), u8("їжачок")}));
}
