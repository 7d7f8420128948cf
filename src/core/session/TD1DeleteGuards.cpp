// Delete guards: before records that documents may refer to are deleted, the documents
// are looked for through the framework's linked-documents viewer.
#include "core/session/TD1.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "platform/Error.h"

namespace {

// Holds the one viewer factory for the whole program, shared by all TD1 objects. Being a local
// static, it is created on first use and so is ready even for a call made during static
// initialisation. The reference lets SetLinkedDocsView assign to it.
TD1::LinkedDocsViewFactory& linkedDocsViewHook()
{
    static TD1::LinkedDocsViewFactory factory;
    return factory;
}

// Never returns null: a missing factory and a factory that yields nothing both throw ProgramError,
// so the checks can use the view without testing it.
std::unique_ptr<TD1::LinkedDocsView> openLinkedDocs(const TD1::LinkedDocsFilter& filter,
                                                    const core::SettingsList& settings)
{
    const TD1::LinkedDocsViewFactory& factory = linkedDocsViewHook();
    // Without the viewer nothing can be checked, and an unchecked delete must not pass.
    if (!factory)
        throw ProgramError(QStringLiteral("Помилка програми. Перегляд підлеглих документів не підключений!"));
    std::unique_ptr<TD1::LinkedDocsView> view = factory(filter, settings);
    if (!view) throw ProgramError(QStringLiteral("Помилка програми. Перегляд підлеглих документів не створений!"));
    return view;
}

// The keys as a checked list of integers; empty stays empty.
QString keyList(const QString& keys)
{
    // Blank input is sorted out before the integer check, so the callers can tell an empty
    // selection by isEmpty and leave before a view is created.
    return keys.trimmed().isEmpty() ? QString() : core::RequireIntegerList(keys);
}

// Asks the question; with Yes shows the documents. The deletion is refused either way.
bool refuseAndOffer(TD1::LinkedDocsView& view, const QString& question)
{
    // The constant false lets a check return this call directly as its own answer. Looking at the
    // documents doesn't lift the refusal; the user has to start the deletion again.
    if (core::messageDlg(question, core::MsgKind::Warning, core::mbYesNo) == core::mrYes) view.ShowModal();
    return false;
}

} // namespace

// Replaces any earlier factory. Passing an empty one disconnects the viewer: HasLinkedDocsView
// then gives false and a check that needs the view throws.
void TD1::SetLinkedDocsView(LinkedDocsViewFactory factory) { linkedDocsViewHook() = std::move(factory); }

bool TD1::HasLinkedDocsView() { return bool(linkedDocsViewHook()); }

// True means the firms may be deleted. The view is created only to count the documents and is
// shown only if the user asks for it.
bool TD1::CheckFirmsUnused(const QString& firmKeys, const core::SettingsList& settings)
{
    LinkedDocsFilter filter;
    filter.firmKeys = keyList(firmKeys);
    if (filter.firmKeys.isEmpty()) return true;
    // A document in the recycle bin still names its counterparty and may be restored.
    filter.deleted = DeletedDocs::Any;
    auto view = openLinkedDocs(filter, settings);
    if (view->DocumentCount() == 0) return true;
    return refuseAndOffer(*view, QStringLiteral("Вибрані фірми використовуються документами в програмі.\r\nПоказати документи?"));
}

// With allowOverride false, any linked document refuses the deletion. With it true, the user may
// decide to delete in spite of them, so a true result doesn't prove that no linked documents
// exist.
bool TD1::CheckNoSlaveDocs(const QString& masterTable, const QString& masterKeys, const core::SettingsList& settings,
                           bool allowOverride)
{
    LinkedDocsFilter filter;
    filter.masterTable = masterTable;
    filter.masterKeys = keyList(masterKeys);
    if (filter.masterKeys.isEmpty()) return true;
    filter.tableBoxEnabled = true;
    filter.allowActions = true;
    auto view = openLinkedDocs(filter, settings);
    if (view->DocumentCount() == 0) return true;
    if (!allowOverride)
        return refuseAndOffer(*view, QStringLiteral("Вибрані документи мають підлеглі документи в програмі. Стерти "
                                                    "неможливо! Видаліть спочатку підлеглі документи. Показати їх?"));
    const int answer =
        core::messageDlg(QStringLiteral("Вибрані документи мають підлеглі документи в програмі.\r\nСтерти все одно?"),
                         core::MsgKind::Warning, core::mbYes | core::mbNo | core::mbRetry);
    // Retry serves as the button for showing the documents and, like No, ends in a refusal. Only
    // an explicit Yes gives true, so any other answer from the dialog also keeps the records.
    if (answer == core::mrRetry) {
        view->ShowModal();
        return false;
    }
    return answer == core::mrYes;
}

bool TD1::CheckTemplatesUnused(const QString& table, const QString& templateKeys, const core::SettingsList& settings)
{
    LinkedDocsFilter filter;
    filter.templateKeys = keyList(templateKeys);
    if (filter.templateKeys.isEmpty()) return false;
    // The table goes into the filter together with the template keys, so the keys are looked up
    // for that table.
    filter.masterTable = table;
    auto view = openLinkedDocs(filter, settings);
    if (view->DocumentCount() == 0) return true;
    return refuseAndOffer(*view, QStringLiteral("Стирання неможливе, так як вибрані шаблони використовуються "
                                                "документами в програмі.\r\nПоказати документи?"));
}

// Builds a condition for the viewer's query, which must expose the alias AD with FTABLENAME and
// QKEY_ID. Each document table adds one EXISTS part, and the parts are joined by OR. The keys are
// checked here as well, because they go into the SQL as text and the method can be called without
// CheckUsersUnused.
QString TD1::ResponsibleUsersCondition(const QString& userKeys)
{
    const QString keys = core::RequireIntegerList(userKeys);
    // The view has no user column: each document table is asked for its responsible user.
    QStringList parts;
    for (const QString& table :
         core::TableNamesOfKind(core::TableKind::Document, QStringLiteral(",")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString user = core::TableMasterUserColumn(table);
        const QString key = core::TableKeyColumn(table);
        // Names can't be bound as parameters, so only valid identifiers reach the text. A table
        // without a usable key or user column is skipped, and its documents don't count as
        // references to the user.
        if (!core::IsSqlIdentifier(user) || !core::IsSqlIdentifier(key) || !core::IsSqlIdentifier(table)) continue;
        parts << QStringLiteral("(AD.FTABLENAME=") + core::QuoteStr(table) + QStringLiteral(" AND EXISTS (SELECT 1 FROM ") +
                     table + QStringLiteral(" UX WHERE UX.") + key + QStringLiteral("=AD.QKEY_ID AND UX.") + user +
                     QStringLiteral(" IN (") + keys + QStringLiteral(")))");
    }
    // With no usable table the condition is false for every row, so no document is found, whereas
    // an empty string would drop the restriction. The outer brackets keep the ORs together when
    // the caller adds the condition to others with AND.
    return parts.isEmpty() ? QStringLiteral("(1=0)") : QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) + u')';
}

bool TD1::CheckUsersUnused(const QString& userKeys, const core::SettingsList& settings)
{
    const QString keys = keyList(userKeys);
    if (keys.isEmpty()) return true;
    LinkedDocsFilter filter;
    // The filter has no field for users, so the restriction travels as ready SQL text. For keys
    // 3,7 each part ends in IN (3,7).
    filter.extraCondition = ResponsibleUsersCondition(keys);
    auto view = openLinkedDocs(filter, settings);
    if (view->DocumentCount() == 0) return true;
    return refuseAndOffer(*view, QStringLiteral("На вибраних користувачів посилаються документи в програмі.\r\nПоказати "
                                                "документи?"));
}
