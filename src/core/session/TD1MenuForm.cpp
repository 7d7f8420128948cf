// The menu form of the session and the door to the list dispatcher.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/data/TableDict.h"
#include "core/session/ListMenuForm.h"
#include "core/session/Messages.h"
#include "core/startup/VEDMainForm.h"

#include <QDebug>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

TD1::ListDispatcher& td1ListDispatcher()
{
    static TD1::ListDispatcher dispatcher;
    return dispatcher;
}

// Every part of a dispatch key by its table caption (a part that names no table keeps
// its text), joined by ">".
QString td1MenuKeyPathCaption(const QString& key)
{
    QStringList parts = key.split(QLatin1Char('>'));
    for (QString& part : parts) part = core::TableCaption(part);
    return parts.join(QLatin1Char('>'));
}

} // namespace

void TD1::SetListDispatcher(ListDispatcher dispatcher) { td1ListDispatcher() = std::move(dispatcher); }

void TD1::OpenTableList(const QString& key, bool modal, const core::SettingsList& settings)
{
    if (const ListDispatcher& dispatch = td1ListDispatcher()) {
        dispatch(key, modal, settings);
        return;
    }
    qInfo().noquote() << "No list dispatcher registered; list not opened:" << key;
    core::messageDlg(QStringLiteral("У Вас недостатньо прав відкривати таблицю ") + td1MenuKeyPathCaption(key),
                     core::MsgKind::Information, core::mbOK, 0);
}

TListMenuForm* TD1::MenuForm() const { return qobject_cast<TListMenuForm*>(d->menuForm); }

void TD1::CreateMenuForm()
{
    if (!VEDMainForm) return;  // no frame to show it in
    // One menu form per session.
    if (QMdiSubWindow* old = VEDMainForm->MenuFormWindow()) delete old;

    auto* form = new TListMenuForm(*this);
    QMdiSubWindow* sub = VEDMainForm->MdiArea()->addSubWindow(form, Qt::SubWindow | Qt::FramelessWindowHint);
    sub->setObjectName(QStringLiteral("ListMenuFormFrame"));
    sub->setWindowTitle(form->windowTitle());
    sub->setGeometry(0, 0, form->width(), form->height());
    sub->show();
    d->menuForm = form;
    connect(form, &QObject::destroyed, this, [this, form] {
        if (d->menuForm == form) d->menuForm = nullptr;
    });
    // The form works on this session: it must not outlive it.
    connect(this, &QObject::destroyed, sub, [sub] { delete sub; });

    // The selected key is what the session keeps as the last opened menu.
    SetMenuKeyAccess(
        [this] {
            TListMenuForm* menu = MenuForm();
            return menu ? menu->SelectedKey() : QString();
        },
        [this](const QString& key) {
            if (TListMenuForm* menu = MenuForm()) menu->SelectKey(key);
        });
}
