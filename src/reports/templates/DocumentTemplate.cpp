/*
 * Links a stored template's key to the filling code: the template is extracted to a file, its
 * query closed, and the path passed on with the session's report query, which must already stand
 * on the document's row.
 */
#include "reports/templates/DocumentTemplate.h"

#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "reports/templates/PrintByTemplate.h"

namespace reports {

void RunDocumentTemplate(int templateKey, unsigned flags, const QString& fileName, const QString& printer,
                         const QString& ownerTable, const QString& keyField, const core::SettingsList* settings,
                         QStringList* log)
{
    if (!D1) throw ProgramError(QStringLiteral("Немає з'єднання з базою даних."));
    const std::unique_ptr<db::Query> templates = D1->NewQuery();
    D1->OpenTemplates(*templates, templateKey);
    // An empty path needs no test here, as PrintDocumentByTemplate returns at once on one.
    const QString path = TD1::ExtractTemplateFile(*templates);
    templates->close();
    PrintDocumentByTemplate(flags, D1->RQ1(), path, fileName, printer, log, ownerTable, keyField, settings);
}

} // namespace reports
