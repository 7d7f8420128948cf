#pragma once
// The default print templates the program is delivered with: the report templates of the
// reports window and the document templates, the latter in four sets by the own firm's
// VAT and second tax ("00", "01", "10", "11"); each set a subfolder of the templates
// folder, the report templates in "report". Installing them puts the master copies
// (SH_IS_DEF = -1) into table SHABLON, from which own firms and the report template list
// take their working copies.
#include <QList>
#include <QString>
#include <QStringList>

namespace db { class Database; }

namespace core {

struct DefaultTemplate {
    QString kind;    // report rows: the report family; document rows: the table name
    QString name;
    QString file;
    int code = 0;
};

// The 114 report templates, in installation order.
const QList<DefaultTemplate>& DefaultReportTemplates();
// The 33 document templates and the 6 of orders, offers and projects, each by table.
const QList<DefaultTemplate>& DefaultDocumentTemplates();
const QList<DefaultTemplate>& DefaultOrderTemplates();
// "00", "01", "10", "11": the order the sets are installed in.
QStringList TemplateSetCodes();
// The folder the delivered templates lie in: "files/" beside the program.
QString DefaultTemplatesFolder();

// Deletes the master copies of the attached database and inserts them again from folder
// in one transaction of its own; a missing file leaves its row without contents and
// "???: " before its file name. Nothing when folder is empty (true). A failing statement
// rolls everything back (the old master copies stay) and gives false with the reason.
bool InstallDefaultTemplateRows(db::Database& database, const QString& folder, QString* error = nullptr);

} // namespace core
