#pragma once
// A logged-in session with what the goods windows need: the supplied goods kinds, taxes,
// VAT articles and accounts, own firm 101 keeping its goods in UAH, and helpers that add
// goods, categories, groups and documents with goods lines.
#include "DirectoryFixture.h"

#include <QVariant>

class QWidget;

namespace data { class MemDataSet; }

namespace testsupport {

class GoodsTest : public DirectoryTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A goods item of period 1 (and own firm 101) with its first price; more columns by name.
    int addGoods(const QString& name, double price1, const QStringList& fields = {}, const QVariantList& values = {});
    int addCategory(const QString& name, const QString& grp1 = QString());
    // A group of the goods of period 1, nested in parent when one is given.
    int addGroup(const QString& name, int parent = 0);
    void putInGroup(int goods, int group);
    // A document of table (its prefix) for own firm 101, and a goods line of it.
    int addDocument(const QString& table, const QString& prefix, const QStringList& fields = {},
                    const QVariantList& values = {});
    void addLine(const QString& table, int doc, int goods, double number, const QStringList& fields = {},
                 const QVariantList& values = {});
    void link(const QString& master, int masterKey, const QString& slave, int slaveKey);
    // A print template of table's kind for own firm 101 in period 1, named name, its file
    // the table's name in lower case with ".ods"; its key.
    int addPrintTemplate(const QString& table, const QString& name);
    void exec(const QString& sql);
    // Own firm 101 ready to issue documents (names, code, 20 % VAT, goods in UAH, one UAH
    // account, whose key it gives) and the profile row whose settings keep windows' last values.
    int prepareDocumentFirm(data::MemDataSet& profile);
    QVariant goodsValue(int goods, const QString& column);
    // The print templates as a new database gives them: no others, the delivered master
    // copies installed, and own firm myFirm holding the working copies of set setCode, as
    // the own-firm wizard copies them.
    void giveDeliveredTemplates(int myFirm, const QString& setCode);
    // Leaving a control with the keyboard, as a person does.
    static void leave(QWidget* control);

    int nextKey = 7000;
};

} // namespace testsupport
