#include "exchange/export/ExportRegistration.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "exchange/export/ExportDSForm.h"
#include "exchange/export/ExportDocService.h"
#include "framework/lists/DocListGridForm.h"

#include <QApplication>

namespace exchange {

void RegisterExportDialog()
{
    // The exporter on the session's connection, for the payment-order batch and the lists.
    TD1::SetDocumentExporter([](int profileKey, const QString& keys, const core::SettingsList& settings) {
        if (!D1) return false;
        TExportDocService service;
        service.SetConnection(D1->Database(), D1->ReadTransaction(), D1->WriteTransaction());
        service.UserName = D1->GetCurrentUserName(settings);
        return service.Export(profileKey, keys);
    });
    TD1::SetExportDialog([](const TD1::ExportRequest& request) {
        auto* panel = qobject_cast<TDocListGridForm*>(request.listPanel);
        QStringList fields = request.fieldNames;
        QStringList captions = request.captions;
        // The list as shown: its visible columns, two-level titles on one line.
        if (panel && fields.isEmpty()) {
            panel->GetVisibleColumns(&fields, &captions, nullptr);
            for (QString& caption : captions) caption.replace(u'|', u' ');
        }
        TExportDSForm form(panel ? panel->window() : QApplication::activeWindow());
        // Rows kept in memory (a report's problem lines, a tree's rows) are the list to export.
        if (request.memDataSet)
            form.Setup(panel, request.tableName, request.settings, request.fileName, request.caption,
                       request.memDataSet, captions, fields);
        else if (!request.dataset && panel && panel->GetClientDataSet())
            form.Setup(panel, request.tableName, request.settings, request.fileName, request.caption,
                       panel->GetClientDataSet(), captions, fields);
        else
            form.Setup(panel, request.tableName, request.settings, request.fileName, request.caption,
                       request.dataset ? request.dataset : panel ? panel->GetDataSet() : nullptr, captions, fields);
        return core::execModal(form);
    });
}

} // namespace exchange
