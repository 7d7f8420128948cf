/*
 * Hands lower layers the functions through which they reach report windows and calculations they
 * do not include themselves. Nothing is shown at registration: each lambda runs only when its
 * layer calls it, so the registration has to come before the first such call. The lambdas capture
 * nothing, and the windows they open themselves are built for one call, over the window active at
 * that moment, and run modally.
 */
#include "reports/Registration.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/waybill/ListRashodForm.h"
#include "framework/templates/TemplateFileEditor.h"
#include "platform/db/Query.h"
#include "platform/print/Printers.h"
#include "platform/report/ReportPreview.h"
#include "reports/print/ListShablonReportForm.h"
#include "reports/print/PrintOleForm.h"
#include "reports/print/ShablonForm.h"
#include "reports/stock/TovarFifo.h"
#include "reports/templates/TemplateFunctions.h"
#include "reports/window/ListReportForm.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace reports {

void RegisterReports()
{
    RegisterQuickReports();
    // The waybill list's FIFO filling is the goods-movement report's third mode.
    sales::waybill::SetFifoFiller([](const QList<sales::waybill::FifoWaybill>& waybills,
                                     const core::SettingsList& settings) {
        // The waybills are copied into the report's own reference type, in the order given.
        QList<FifoWaybillRef> refs;
        for (const sales::waybill::FifoWaybill& w : waybills) refs << FifoWaybillRef{w.key, w.date, w.myFirm};
        FillWaybillsByFifo(refs, settings);
    });
    TD1::SetPrintDialog([](const TD1::PrintRequest& r) {
        // A request may come without settings; this empty list then stands in for them, and being
        // static it outlives the call.
        static const core::SettingsList none;
        RunPrintDialog(r.templateKey, r.periodKey, r.myFirmKey, r.table, r.caption, r.keyField, r.templateKind,
                       r.settings ? *r.settings : none, r.direct, r.closeAfter);
    });
    framework::SetTemplateFileEditor([](data::MemDataSet& templates, const QString& startFolder,
                                        const core::SettingsList& settings) {
        // The editor works on the caller's dataset through a pointer, so the dataset has to live
        // until the modal run ends.
        TShablonForm editor(QApplication::activeWindow());
        editor.OpenOnDataSet(&templates, startFolder, settings);
        return core::execModal(editor);
    });
    framework::SetReportTemplateList([](const QString& kind, const core::SettingsList& settings) {
        // With D1 null no list opens and no message is shown.
        if (!D1) return;
        // Declared before the window, the query is destroyed after it, so the raw pointer the
        // window is given stays valid throughout.
        auto templates = D1->NewQuery();
        templates->setObjectName(QStringLiteral("ListShablonReportForm_Q_DocShablonDS"));
        D1->OpenTemplatesOfKind(*templates, 0, 0, kind);
        TListShablonReportForm list(QApplication::activeWindow());
        list.OpenTemplateList(templates.get(), kind, settings);
        core::execModal(list);
    });
    TD1::SetTemplateFunctionEvaluator([](const QString& argument, const QString& identifier, const QString& currency,
                                         const db::Query* dataSet) {
        return EvalTemplateFunction(argument, identifier, currency, dataSet, nullptr, true);
    });
    report::SetReportErrorHandler(
        [](const QString& text) { core::messageDlg(text, core::MsgKind::Error, core::mbOK); });
    printing::SetPdfTargetChooser([](const QString& proposed) {
        QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Друк в PDF: куди записати файл"), proposed,
                           QStringLiteral("Документ PDF (*.pdf)"));
        dialog.setObjectName(QStringLiteral("PdfTargetDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets this one: "invoice" becomes "invoice.pdf".
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.selectFile(QFileInfo(proposed).fileName());
        // An empty string means that no file was chosen. The check for an empty selection also
        // guards constFirst(), which needs at least one entry.
        if (core::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    });
}

} // namespace reports
