// "Швидкі звіти" over a real database, opened by the list dispatcher from its menu key: the
// user's report types with their counts, the reports of a type (of every type under the
// one that stands for all), running a saved report at once, new reports and deleting, and
// the window finding the last type and report again.
#include "ReportsWindowFixture.h"

#include "core/settings/DBMemIniFile.h"
#include "core/session/Messages.h"
#include "core/startup/VEDMainForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/window/ListReportForm.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportsForm.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

using testsupport::ReportsWindowTest;

namespace {

QString qr(const char* text) { return QString::fromUtf8(text); }

} // namespace

class QuickReports : public ReportsWindowTest {
protected:
    void SetUp() override
    {
        ReportsWindowTest::SetUp();
        // The user's profile, where windows keep their state between openings.
        profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                              {QStringLiteral("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
        profile.createDataSet();
        profile.append();
        profile.post();
        td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
    }
    void TearDown() override
    {
        TListReportForm::SetReportsWindowRunner({});
        main->MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        td1->FreeProfileIni();
        ReportsWindowTest::TearDown();
    }

    // The list as the menu key opens it.
    TListReportForm* openList()
    {
        d2->OpenTableList(QStringLiteral("USERS>REPORT"), false, &settings);
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        return sub ? qobject_cast<TListReportForm*>(sub->widget()) : nullptr;
    }
    void closeList(TListReportForm* list)
    {
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(sub->widget(), list);
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QStringList listed(TListReportForm& list)
    {
        QStringList names;
        db::Query* q = list.ListQuery();
        q->fetchAll();
        for (int row = 0; row < q->fetchedCount(); ++row)
            names << q->fieldAt(row, q->fieldIndex(QStringLiteral("RP_SNAME"))).asString().trimmed();
        names.sort();
        return names;
    }
    static int shownCount(TListReportForm& list, int type)
    {
        data::MemDataSet* tree = list.TypeTree()->TreeDataSet();
        return tree->locate(QStringLiteral("IndexOrig"), type) ? tree->asInteger(QStringLiteral("ListAdd")) : -1;
    }
    void chooseType(TListReportForm& list, int type) { list.TypeTree()->LocateNode(type, true); }

    data::MemDataSet profile;
};

// The type that stands for all lists the reports of every type of the user, and a type its
// own; the count beside a type falls when one of its reports is deleted.
TEST_F(QuickReports, TheTypeForAllListsEveryTypeAndADeletedReportLowersItsCount)
{
    const int all = reportType(qr("Всі")), income = reportType(qr("Прибутки")), other = reportType(qr("Інші"));
    ASSERT_NE(all, 0);
    addReport(qr("Каталог"), income, QString());
    addReport(qr("Звірка"), income, QString());
    addReport(qr("Розрахунки"), other, QString());
    // A type of another user is not among this user's.
    td1->RunWrite([this] {
        td1->InsertRecord(QStringLiteral("TYPES"),
                          {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"),
                           QStringLiteral("TP_USER_ID"), QStringLiteral("TP_VALUE_INTEGER")},
                          {99001, QStringLiteral("ReportType"), qr("Чужі"), 8, 5}, false);
    });
    addReport(qr("Чужий"), 99001, QString());

    TListReportForm* list = openList();
    ASSERT_NE(list, nullptr);
    chooseType(*list, all);
    EXPECT_EQ(list->FilterCDS()->asInteger(QStringLiteral("TypeId")), all);
    EXPECT_EQ(listed(*list), (QStringList{qr("Звірка"), qr("Каталог"), qr("Розрахунки")}));
    EXPECT_EQ(shownCount(*list, all), 3);
    chooseType(*list, income);
    EXPECT_EQ(listed(*list), (QStringList{qr("Звірка"), qr("Каталог")}));
    EXPECT_EQ(shownCount(*list, income), 2);

    ASSERT_TRUE(list->LocateRecord(QStringLiteral("RP_KEY_ID"),
                                   value(QStringLiteral("SELECT RP_KEY_ID FROM REPORT WHERE RP_SNAME=:P1"), {qr("Каталог")})
                                       .toInt()));
    messages->answer(core::mrYes);
    list->DeleteReportAction()->trigger();
    EXPECT_EQ(listed(*list), QStringList{qr("Звірка")});
    EXPECT_EQ(shownCount(*list, income), 1);
    EXPECT_EQ(shownCount(*list, all), 2);
}

// Closed on a type and a report, the list opens again on them.
TEST_F(QuickReports, ReopeningTheListSelectsTheLastTypeAndReport)
{
    const int income = reportType(qr("Прибутки")), other = reportType(qr("Інші"));
    addReport(qr("Каталог"), income, QString());
    const int second = addReport(qr("Звірка"), other, QString());
    addReport(qr("Розрахунки"), other, QString());
    TListReportForm* list = openList();
    ASSERT_NE(list, nullptr);
    chooseType(*list, other);
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("RP_KEY_ID"), second));
    closeList(list);

    list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->TypeTree()->SelectedId(), other);
    EXPECT_EQ(list->FilterCDS()->asInteger(QStringLiteral("TypeId")), other);
    EXPECT_EQ(listed(*list), (QStringList{qr("Звірка"), qr("Розрахунки")}));
    EXPECT_EQ(list->CurrentKey(), second);
}

// "Новий" opens the window on a new report of the type chosen; "Записати" writes it and
// its type counts it; "ЗВІТ" then runs it as saved, on the day it runs, without a window.
TEST_F(QuickReports, ANewReportIsSavedUnderItsTypeAndRunsAsSaved)
{
    addFirm(801, qr("Покупець А"));
    addWaybill(801, 101, QDate(2024, 1, 15), 1000.00);
    addPayment(801, 101, QDate(2024, 2, 10), 400.00);
    const int other = reportType(qr("Інші"));
    TListReportForm* list = openList();
    ASSERT_NE(list, nullptr);
    chooseType(*list, other);
    int shownWindows = 0;
    TListReportForm::SetReportsWindowRunner([&](TReportsForm& window) {
        ++shownWindows;
        window.Record()->setValue(QStringLiteral("RP_TYPE_ID"), other);
        window.ShowReportFamily(QStringLiteral("TSFirm"));
        window.CompanyReportGB()->SetItemIndex(3);
        window.CompanyReportGBClick();
        window.DateCB()->setCurrentIndex(7);   // "лютий"
        Q_EMIT window.DateCB()->activated(7);
        window.Record()->setValue(QStringLiteral("RP_SNAME"), qr("Розрахунки за лютий"));
        window.SaveReportAction()->trigger();
        return window.result();
    });
    list->NewReportAction()->trigger();
    EXPECT_EQ(shownWindows, 1);
    ASSERT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(listed(*list), QStringList{qr("Розрахунки за лютий")});
    EXPECT_EQ(shownCount(*list, other), 1);
    ASSERT_NE(list->CurrentKey(), 0);

    list->ShowReportAction()->trigger();
    EXPECT_EQ(shownWindows, 1) << "a saved report runs without its window";
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(folder->opened.size(), 1);
    keep(folder->opened[0]);
    EXPECT_EQ(QFileInfo(folder->opened[0]).fileName(), qr("РозрахПокуп361_2024_03_15.xlsx"));
}
