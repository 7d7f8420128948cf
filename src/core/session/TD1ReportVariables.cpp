// Template variables of the session module, and their copy in table FIELDS for
// the reports kept inside the database.
#include "core/data/ReportVariables.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "platform/db/Query.h"

#include <QSet>

void TD1::ListReportParams(const QStringList& tables, QStringList& list) { core::ListReportParams(tables, list); }

void TD1::ListTemplateVariables(const QStringList& tables, QStringList& list)
{
    core::ListTemplateVariables(tables, list);
}

QString TD1::VariableByColumn(const QString& column, bool quoted) { return core::VariableByColumn(column, quoted); }

QString TD1::ColumnByVariable(const QString& variable) { return core::ColumnByVariable(variable); }

void TD1::RewriteFieldsTable(const core::SettingsList& /*settings*/)
{
    std::unique_ptr<db::Query> q;
    try {
        q = NewWriteQuery();
        StartWrite();
        q->setSql(QStringLiteral("DELETE FROM FIELDS"));
        q->exec();
        q->setSql(QStringLiteral("INSERT INTO FIELDS (FLD_OBJ_FLD, FLD_ALIAS, FLD_DES, FLD_NOTES, FLD_USERNAME)  "
                                 "VALUES (:FLD_OBJ_FLD, :FLD_ALIAS, :FLD_DES, :FLD_NOTES, :FLD_USERNAME)"));
        q->prepare();
        // A variable both dictionaries hold (the report's computed fields F1F…F20F) is one row.
        QSet<QString> written;
        const auto insert = [&q, &written](const char* column, const char* variable, const QString& caption,
                                           const char* notes) {
            const QString key = QString::fromUtf8(column) + QLatin1Char('\n') + QString::fromUtf8(variable);
            if (written.contains(key)) return;
            written.insert(key);
            q->setParam(QStringLiteral("FLD_OBJ_FLD"), QString::fromUtf8(column));
            q->setParam(QStringLiteral("FLD_ALIAS"), QString::fromUtf8(variable));
            q->setParam(QStringLiteral("FLD_DES"), caption);
            q->setParam(QStringLiteral("FLD_NOTES"), QString::fromUtf8(notes));
            q->setParam(QStringLiteral("FLD_USERNAME"), QStringLiteral("system"));
            q->exec();
        };
        for (const auto& row : core::reportVariableRows())
            insert(row.column, row.variable, core::VariableDescription(row), row.notes);
        for (const auto& row : core::goodsRowVariables())
            insert(row.column, row.variable, core::VariableDescription(row.column, row.caption), row.notes);
        for (const auto& row : core::templateFunctions())
            insert(row.column, row.variable, QString::fromUtf8(row.caption), row.notes);
        CommitWrite();
        q->unprepare();
    } catch (const std::exception&) {
        // This message stands in for the generic write-error one, so the user sees one dialog.
        try {
            RollbackWrite();
        } catch (const std::exception&) {
            // A lost connection has already undone the transaction.
        }
        if (q) q->unprepare();
        core::messageDlg(QStringLiteral("Виникла помилка при спробі перезаписати таблицю полів"), core::MsgKind::Error,
                         core::mbOK);
    }
}
