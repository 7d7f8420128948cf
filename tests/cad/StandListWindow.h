#pragma once
// The stand list a menu key opens, found among the main window's MDI windows.
#include "cad/automation/ListStandForm.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QString>

namespace testsupport {

// Opens the list of menuKey through the shared module; the last stand list among the main
// window's windows, null when there is none.
inline cad::TListStandForm* OpenStandList(TD2& d2, TVEDMainForm& main, const core::SettingsList& settings,
                                          const QString& menuKey = QStringLiteral("PERIOD>STAND"))
{
    d2.OpenTableList(menuKey, false, &settings);
    cad::TListStandForm* found = nullptr;
    if (auto* area = main.findChild<QMdiArea*>())
        for (QMdiSubWindow* sub : area->subWindowList())
            if (auto* list = qobject_cast<cad::TListStandForm*>(sub->widget())) found = list;
    return found;
}

} // namespace testsupport
