// Outgoing documents tied to a project when the settings require it.
#include "framework/dm2/TD2.h"

#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QWidget>

namespace {
// A caption in double quotes, inner double quotes doubled.
QString quoted(const QString& text)
{
    // Works on a copy, doubling inner quotes before the outer ones are added: A "B" becomes "A
    // ""B""".
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}
} // namespace

// Returns true when the document may go on: it has a link already, the setting is not "-1", or a
// project was chosen and linked. False means the user was told to choose one.
bool TD2::AttachNewDocToProject(data::MemDataSet* linkDataSet, const QString& table, int firmKey, QWidget* page,
                                const core::SettingsList& settings)
{
    if (!linkDataSet) throw ProgramError(QStringLiteral("Помилка програми. Не передані зв’язки документу!"));
    // A row still being edited is posted first, so a link just entered is stored before the
    // emptiness test.
    if (linkDataSet->state() == data::MemDataSet::State::Edit ||
        linkDataSet->state() == data::MemDataSet::State::Insert)
        linkDataSet->post();
    // A document that hangs on any master already is never refused.
    if (!linkDataSet->isEmpty() ||
        settings.value(QStringLiteral("Настройки: вихідні документи в проектах")) != QLatin1String("-1"))
        return true;
    const int key = SelectProjectFor(firmKey, settings);
    // A key of 0 or less counts as no project chosen and leads to the message.
    if (key > 0) {
        // The new link names the project as master and the document's table as slave; TS_SLAVE_ID
        // is not set here.
        linkDataSet->append();
        linkDataSet->setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("PROEKT"));
        linkDataSet->setValue(QStringLiteral("TS_SLAVE_TABLE"), table);
        linkDataSet->setValue(QStringLiteral("TS_MASTER_ID"), key);
        linkDataSet->post();
        return true;
    }
    if (page) TD1::FocusControl(page);
    AssistMessageDlg(QStringLiteral("В настройках програми задано, що документи ") + quoted(core::TableCaption(table)) +
                         QStringLiteral("\r\n") + QStringLiteral("обов’язково повинні бути підпорядковані документу ") +
                         quoted(core::TableCaption(QStringLiteral("PROEKT"))) + QLatin1Char('.') +
                         QStringLiteral("\r\n") + QStringLiteral("Виберіть відповідний документ основи!"),
                     core::MsgKind::Error, core::mbOK, 0);
    return false;
}
