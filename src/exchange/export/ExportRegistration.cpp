#include "exchange/export/ExportRegistration.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "exchange/export/ExportDSForm.h"
#include "framework/lists/DocListGridForm.h"

#include <QApplication>

namespace exchange {

void RegisterExportDialog()
{
    TD1::SetExportDialog([](const TD1::ExportRequest& request) {
        auto* panel = qobject_cast<TDocListGridForm*>(request.listPanel);
        db::Query* dataSet = request.dataset;
        QStringList fields = request.fieldNames;
        QStringList captions = request.captions;
        if (panel) {
            if (!dataSet) dataSet = panel->GetDataSet();
            // The list as shown: its visible columns, two-level titles on one line.
            if (fields.isEmpty()) {
                panel->GetVisibleColumns(&fields, &captions, nullptr);
                for (QString& caption : captions) caption.replace(u'|', u' ');
            }
        }
        TExportDSForm form(panel ? panel->window() : QApplication::activeWindow());
        form.Setup(panel, request.tableName, request.settings, request.fileName, request.caption, dataSet, captions,
                   fields);
        return core::execModal(form);
    });
}

} // namespace exchange
