// The cards other windows open for one record, through the editor registry.
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/dm2/ListRegistry.h"

#include "core/session/TD1.h"
#include "platform/db/Query.h"

// Opens the editor window of one record by its registered form name, handing on the caller's query
// and settings. Most openers here turn a text key into a number, so an empty or non-numeric key
// arrives as 0. The two stand openers with an integer key also hold a layout lock while the editor
// runs and release it on both the normal and the exception path. E-mail templates go through the
// list registry instead, and the caller's query is reopened afterwards.
void TD2::EditFirm(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TFirmForm"), dataSet, key.toInt(), settings);
}

// Opens the card without a query behind it and skips an empty key. The result is false in either
// case, so it doesn't tell whether a card was opened.
bool TD2::OpenFirmCard(const QString& key, const core::SettingsList& settings)
{
    if (!key.isEmpty()) framework::OpenEditor(QStringLiteral("TFirmForm"), nullptr, key.toInt(), settings);
    return false;
}

void TD2::EditFirmContact(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TFirmContactForm"), dataSet, key.toInt(), settings);
}

void TD2::EditFirmHistory(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TFirmHistoryForm"), dataSet, key.toInt(), settings);
}

void TD2::EditFirmHistoryDoc(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TFirmHistoryDocForm"), dataSet, key.toInt(), settings);
}

void TD2::EditStandTemplate(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TStandTemplateForm"), dataSet, key.toInt(), settings);
}

void TD2::EditStandHatch(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TStandHatchForm"), dataSet, key.toInt(), settings);
}

void TD2::EditCadFont(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TCadFontForm"), dataSet, key.toInt(), settings);
}

void TD2::EditCadTemplate(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TCadTemplateForm"), dataSet, key.toInt(), settings);
}

void TD2::EditCadIsland(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TCadIslandForm"), dataSet, key.toInt(), settings);
}

void TD2::EditCadStand(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TCadStandForm"), dataSet, key.toInt(), settings);
}

// True means that the lock was asked for, taken and released again. With lock false the editor
// still opens, but the result is false, so false alone doesn't mean that the editor stayed closed.
bool TD2::EditStandLayout(db::Query* dataSet, int key, bool lock, const core::SettingsList& settings)
{
    if (lock && !LockStandLayout(key, settings)) return false;
    try {
        framework::OpenEditor(QStringLiteral("TStandLayoutForm"), dataSet, key, settings);
    } catch (...) {
        // An exception from the editor would otherwise leave the layout locked. It is thrown on
        // after the release, so the caller still sees it.
        if (lock) UnlockStandLayout(key, settings);
        throw;
    }
    return lock && UnlockStandLayout(key, settings);
}

// The lock is on the layout the stand belongs to, not on the stand itself.
void TD2::EditStand(db::Query* dataSet, int key, const core::SettingsList& settings)
{
    int layout = 0;
    if (key && D1) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT SC_LAYOUT_ID FROM STAND WHERE SC_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), key);
        q->open();
        // The layout stays 0 for a new stand, a missing session, an unknown key or a null column,
        // and that 0 goes to the same lock and unlock calls.
        if (!q->isEmpty() && !q->field(0).isNull()) layout = q->field(0).asInteger();
    }
    if (!LockStandLayout(layout, settings)) return;
    try {
        framework::OpenEditor(QStringLiteral("TStandForm"), dataSet, key, settings);
    } catch (...) {
        UnlockStandLayout(layout, settings);
        throw;
    }
    UnlockStandLayout(layout, settings);
}

bool TD2::EditEmailTemplates(const QString& caption, db::Query* dataSet, const core::SettingsList& settings,
                             int period)
{
    const framework::ListWindowCreator* creator = framework::FindListWindow(QStringLiteral("TListSendEmailForm"));
    if (!creator) return false;
    TListOpenArgs args;
    // Caption and period together form the ident, so the same caption with periods 3 and 4 gives
    // two different idents.
    args.ident = caption + QStringLiteral(": ") + QString::number(period);
    args.caption = caption;
    args.paramNames = QStringList{QStringLiteral("ET_IS_TEMPLATE"), QStringLiteral("ET_PERIOD_ID"),
                                  QStringLiteral("FILTER_FET_TYPE")};
    // Values pair with the names above by position, so both lists have to be changed together.
    args.paramValues = QStringList{QStringLiteral("-1"), QString::number(period), QStringLiteral("-1")};
    // Only a pointer is stored, so the caller's settings must outlive the use of args.
    args.settings = &settings;
    OpenListWindow(*creator, args, true);
    // Reopens the caller's query once the list call has returned. True below means that the window
    // type was registered, not that a template was changed.
    if (dataSet && D1) D1->ReopenAndLocate(QStringLiteral("ET_KEY_ID"), 0, false, dataSet);
    return true;
}
