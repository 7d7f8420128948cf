#pragma once
// Tax invoices ready for the tax authority's XML files: own firm 101 with taxpayer code
// 12345678 in the tax office of region 26, district 5, office 2605; own firm 102 without a
// tax office; buyer 501 with a VAT certificate and buyer 502 without one ("00000000");
// the program's clock on 15.03.2024; the folder dialog answered with a folder of the test's
// own; helpers that write tax invoices and goods lines straight into the database.
#include "support/TempDir.h"
#include "support/TestDb.h"

#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"

#include <QDate>
#include <QVariant>
#include <functional>
#include <memory>

class QDialog;

namespace testsupport {

class TaxXmlTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A tax invoice of own firm 101 to buyer 501 at rate "+" (250 net, 50 VAT, 300 in all)
    // with a contract; more columns by name. An adjustment needs N_K_ORDER_TEXT.
    int addNalog(int key, const QString& number, const QDate& date, const QStringList& fields = {},
                 const QVariantList& values = {});
    // A goods line of the tax invoice: 5 "шт." of "Стіл письмовий" at 50, 250 net.
    void addLine(int doc, const QStringList& fields = {}, const QVariantList& values = {});
    void exec(const QString& sql);
    int exportedFlag(int key);
    // The files in the chosen folder, by name.
    QStringList writtenFiles() const;
    QString writtenPath(const QString& name) const;
    // Keeps a copy of every file in the chosen folder for a look, under folder/its name.
    void keepWritten(const QString& folder) const;

    core::SettingsList settings;
    std::unique_ptr<TVEDMainForm> mainForm;
    std::unique_ptr<TD2> d2;
    testsupport::TempDir outDir;
    QString folderAnswer;          // what the folder dialog answers; empty: cancel
    QStringList folderStarts;      // the folder each folder dialog opened on
    QStringList folderCaptions;
    // Modal windows other than the folder dialog.
    std::function<int(QDialog&)> otherModal;
};

} // namespace testsupport
