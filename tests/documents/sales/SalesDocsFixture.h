#pragma once
// A session ready for tax invoices, waybills and contracts besides invoices: print templates
// of each kind, the supplied types and states of waybills and contracts, the supplied
// document kinds, the settings the documents read, and helpers that make a document in its
// editor the way a user does and answer the windows and questions of the next steps.
#include "InvoiceFixture.h"

#include <functional>

class QDialog;
namespace sales { class TSalesDocForm; class TNalogForm; class TRashodForm; class TDogForm; }

namespace testsupport {

class SalesDocsTest : public InvoiceTest {
protected:
    void SetUp() override;

    // New documents (numbered, with their defaults) and opened ones, not shown.
    std::unique_ptr<sales::TNalogForm> newNalog(int firm = 0);
    std::unique_ptr<sales::TNalogForm> openNalog(int key);
    std::unique_ptr<sales::TRashodForm> newRashod(int firm = 0);
    std::unique_ptr<sales::TRashodForm> openRashod(int key);
    std::unique_ptr<sales::TDogForm> newDog(int firm = 0);
    std::unique_ptr<sales::TDogForm> openDog(int key);
    // A goods line of goods item goods in any sales editor, its totals recomputed.
    void addGoodsLine(sales::TSalesDocForm& form, int goods, double quantity, double price,
                      const QStringList& fields = {}, const QVariantList& values = {});
    // A header value set as a user sets it.
    static void set(sales::TSalesDocForm& form, const QString& field, const QVariant& value);
    // Saves through the save button; true when the editor closed as saved.
    static bool save(sales::TSalesDocForm& form);
    // Every modal window goes to run (any other window fails the test when run is empty).
    void onModal(std::function<int(QDialog&)> run);
    // The answers to the next text queries, in order (a null answer cancels).
    void answerQueries(const QStringList& answers);
    std::shared_ptr<QStringList> queried = std::make_shared<QStringList>();
    // A tax invoice written straight into the database.
    int addNalog(const QString& number, int row, const QDate& date, int myFirm = 101, const QString& extra = {});
    QVariant column(const QString& table, const QString& column, int key);

    int templateOf(const QString& table) const;
    QHash<QString, int> templates;
    int goods = 0;
    int service = 0;
};

} // namespace testsupport
