#pragma once
// A logged-in administrator's session with the shared modules, the main window and the
// printing subsystem registered; an invoice of own firm 101 with three goods lines; the
// delivered templates; printers and PDF files of the test's own.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/XlsxReadBack.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace testsupport {

class PrintTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The invoice's print query, as the invoice list gives it.
    static QString InvoicePrintSql();
    static constexpr int kInvoice = 701;
    // A SHABLON row; file empty: none stored. Its key.
    int addTemplate(const QString& name, const QString& kind, const QString& fileName, const QByteArray& file,
                    int myFirm, int period = 0, int isDef = 0, int deleted = 0);
    static QByteArray deliveredFile(const QString& setOrReport, const QString& name);
    // Dialogs by object name; an unanswered one fails the test.
    void answerModal(const QString& objectName, std::function<int(QDialog&)> answer);
    // The text of a PDF file (pdftotext -layout).
    static QString pdfText(const QString& pdf);
    QVariant value(const QString& sql, const QVariantList& params = {});

    core::SettingsList settings;
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
    std::unique_ptr<ExportFolderScope> folder;
    testsupport::TempDir pdfDir;
    QStringList pdfProposed;   // what the PDF printer proposed
    QString pdfTarget;         // where the next PDF goes (empty: cancelled)

private:
    QHash<QString, std::function<int(QDialog&)>> m_answers;
};

} // namespace testsupport
