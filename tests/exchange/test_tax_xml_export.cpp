// The tax invoice list "Податкові" exporting its selected tax invoices through the export
// dialog: "Експорт XML " writes one DECLAR file per invoice, "Експорт XML Me-Doc" one
// transport file; afterwards the list shows them as exported and stays on its row.
#include "core/session/TD1.h"
#include "documents/sales/taxinvoice/ListNalogForm.h"
#include "exchange/export/ExportDSForm.h"
#include "exchange/export/ExportRegistration.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/db/Query.h"
#include "support/TaxXmlFixture.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Each test opens the list with two of three invoices selected and runs the list's own export
// action. The dialog this brings up is modal, so what to press in it is set in otherModal
// beforehand, and the test goes on only once the action has returned. The outcome is then compared
// three ways: the message to the user, the files written and the text in the list.
class TaxXmlExportTest : public testsupport::TaxXmlTest {
protected:
    void SetUp() override
    {
        TaxXmlTest::SetUp();
        exchange::RegisterExportDialog();
        // Tests select invoices by key, while file names carry the number: key 1 is 45, key 2 is
        // 46, key 3 is 47, dated 3, 4 and 5 March 2014.
        for (auto [key, number, day] : {std::tuple{1, "45", 3}, std::tuple{2, "46", 4}, std::tuple{3, "47", 5}}) {
            addNalog(key, QString::fromLatin1(number), QDate(2014, 3, day));
            addLine(key);
        }
    }
    void TearDown() override
    {
        // SetExportDialog is static, so what it holds would outlast the test object; it is emptied
        // before the base fixture goes down.
        TD1::SetExportDialog({});
        TaxXmlTest::TearDown();
    }

    // The list of own firm 101 with rows key1 and key2 selected; the key of its current row.
    int openList(sales::TListNalogForm& list, int key1, int key2)
    {
        // Names and values run in parallel: M_KEY_ID goes with 101, N_DDATE with 01.01.2000, a day
        // before all three invoices.
        list.OpenList(QStringLiteral("Податкові: 101"), QStringLiteral("Податкові"),
                      {QStringLiteral("M_KEY_ID"), QStringLiteral("N_DDATE")},
                      {QStringLiteral("101"), QStringLiteral("01.01.2000")}, {}, {}, settings);
        list.show();
        QApplication::processEvents();
        // Keys 1 and 3 go in as the text "1,3".
        list.Panel()->SelectByKeys(QStringLiteral("N_KEY_ID"), QStringLiteral("%1,%2").arg(key1).arg(key2));
        EXPECT_EQ(list.Panel()->SelectedCount(), 2);
        return list.Panel()->GetDataSet()->field(QStringLiteral("N_KEY_ID")).asInteger();
    }

    // The text the list shows in column "Е" for each key.
    static QHash<int, QString> exportedColumn(sales::TListNalogForm& list)
    {
        TDocListGridForm* panel = list.Panel();
        const QList<TDocListGridForm::Column> columns = panel->Columns();
        // Stays -1 when no column shows the field; the check below reports that but does not stop
        // the test.
        int column = -1;
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].field == QLatin1String("N_IS_EXPORTED")) column = i;
        EXPECT_GE(column, 0);
        EXPECT_EQ(panel->Model()->headerData(column, Qt::Horizontal).toString(), QStringLiteral("Е"));
        QHash<int, QString> shown;
        db::Query* q = panel->GetDataSet();
        // The key comes from the query and the text from the model, so both must number their rows
        // alike. A key without a row is left out, and value() then gives the same empty text as
        // for an invoice not exported.
        for (int row = 0; row < panel->Model()->rowCount(); ++row)
            shown.insert(q->fieldAt(row, q->fieldIndex(QStringLiteral("N_KEY_ID"))).asInteger(),
                         panel->Model()->data(panel->Model()->index(row, column)).toString());
        return shown;
    }

    // The export dialog, when it shows, presses button and closes.
    void pressInExportDialog(const char* button)
    {
        // The handler keeps the pointer, not a copy of the name, and runs later, so callers pass a
        // string literal.
        otherModal = [this, button](QDialog& dialog) {
            auto* form = qobject_cast<TExportDSForm*>(&dialog);
            if (!form) {
                ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            // The transport file's action is the dialog's without a button of its own.
            auto* b = form->findChild<QPushButton*>(QString::fromLatin1(button));
            if (b) {
                EXPECT_TRUE(b->isVisibleTo(form) && b->isEnabled()) << button;
                // Whatever is connected to the button directly has run when click() returns,
                // before the dialog is rejected below.
                b->click();
            } else {
                auto* a = form->findChild<QAction*>(QString::fromLatin1(button));
                EXPECT_TRUE(a && a->isEnabled()) << button;
                if (a) a->trigger();
            }
            // Set even when neither button nor action was found, as that has already failed the
            // test; it stays false when no export dialog came.
            pressed = true;
            form->reject();
            return int(QDialog::Rejected);
        };
    }
    bool pressed = false;
};

TEST_F(TaxXmlExportTest, DeclarFilesOfTheSelectedInvoicesAndTheListShowsThemExported)
{
    sales::TListNalogForm list;
    // Key 2 lies between the selected rows, so an export of the whole range would show.
    const int current = openList(list, 1, 3);
    EXPECT_EQ(exportedColumn(list).value(1), QString());
    pressInExportDialog("ExportXmlBtn");
    QAction* exportAction = list.FindAction(QStringLiteral("ExportNalogAction"));
    ASSERT_NE(exportAction, nullptr);
    ASSERT_TRUE(TD1::ExecuteAction(exportAction));
    ASSERT_TRUE(pressed);
    keepWritten(QStringLiteral("tax_list_declar_files"));
    // The user is told where the files went.
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Файли XML записано:\r\n") +
                          writtenPath(QStringLiteral("26050012345678J1201004100000004510320142605.xml")) +
                          QStringLiteral("\r\n") +
                          writtenPath(QStringLiteral("26050012345678J1201004100000004710320142605.xml"))});
    EXPECT_EQ(writtenFiles(), (QStringList{QStringLiteral("26050012345678J1201004100000004510320142605.xml"),
                                           QStringLiteral("26050012345678J1201004100000004710320142605.xml")}));
    const QHash<int, QString> shown = exportedColumn(list);
    EXPECT_EQ(shown.value(1), QStringLiteral("+"));
    EXPECT_EQ(shown.value(3), QStringLiteral("+"));
    EXPECT_EQ(shown.value(2), QString());
    EXPECT_EQ(exportedFlag(2), 0);
    // Compared by key, so the check holds the same invoice current even if its row number changes.
    EXPECT_EQ(list.Panel()->GetDataSet()->field(QStringLiteral("N_KEY_ID")).asInteger(), current);
}

TEST_F(TaxXmlExportTest, TheTransportFileOfTheSelectedInvoicesFromItsAction)
{
    sales::TListNalogForm list;
    // Key 2 is given first, yet the one file expected below carries 45, the number of key 1: its
    // name does not follow the order given here.
    openList(list, 2, 1);
    pressInExportDialog("ExportMeDocAction");
    ASSERT_TRUE(TD1::ExecuteAction(list.FindAction(QStringLiteral("ExportNalogAction"))));
    ASSERT_TRUE(pressed);
    keepWritten(QStringLiteral("tax_list_transport_file"));
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Файл XML записано:\r\n") + writtenPath(QStringLiteral("J1201004_45.xml"))});
    EXPECT_EQ(writtenFiles(), QStringList{QStringLiteral("J1201004_45.xml")});
    const QHash<int, QString> shown = exportedColumn(list);
    EXPECT_EQ(shown.value(1), QStringLiteral("+"));
    EXPECT_EQ(shown.value(2), QStringLiteral("+"));
    EXPECT_EQ(shown.value(3), QString());
}

} // namespace
