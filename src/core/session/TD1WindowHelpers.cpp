// Window, file-security and service helpers of the session data module.
#include "core/session/TD1.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/ServiceTool.h"
#include "core/settings/FileSecurity.h"
#include "core/settings/MemoFieldEditForm.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"
#include "platform/data/MemDataSet.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// Small services for the session's windows and files: finding, enabling and focusing controls,
// editing a memo field in a dialog, collecting files by extension, and passing requests on to the
// service tools and the mail sender. The methods are largely independent and keep no state between
// calls. The longer ones lean on the local helpers: FocusControl opens the enclosing tab pages one
// by one, and FindFilesRecursive turns its extension list into a set once before descending. Many
// report refusal or failure through a plain false, 0 or null.
const QString kTd1AuthorMailSubject = QStringLiteral("Ведарій Dizi 5.17 - 015");

bool td1CanFocus(const QWidget* control) { return control->isVisible() && control->isEnabled(); }

// The tab page that holds control (directly or further up) and its tab widget.
QTabWidget* td1EnclosingTabPage(QWidget* control, QWidget** page)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page is recognised by a stack as
    // parent and a tab widget as grandparent. The innermost page wins; outer ones are left to the
    // caller.
    for (QWidget* w = control; w; w = w->parentWidget()) {
        QWidget* stack = w->parentWidget();
        if (!qobject_cast<QStackedWidget*>(stack)) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()); tabs && tabs->indexOf(w) >= 0) {
            *page = w;
            return tabs;
        }
    }
    return nullptr;
}

// The extensions of a list such as ".doc;.xls", in lower case, each with its dot. Whole
// extensions only: a file "x.d" is no Word file because ".d" begins ".doc".
QSet<QString> td1ExtensionSet(const QString& extensions)
{
    QSet<QString> set;
    const QStringList parts =
        extensions.toLower().split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    // "DOC; *.xls" gives ".doc" and ".xls". A lone "*" shrinks to "." and is dropped by the size
    // check.
    for (QString part : parts) {
        if (part.startsWith(u'*')) part.remove(0, 1); // "*.doc" names the same files
        if (!part.startsWith(u'.')) part.prepend(u'.');
        if (part.size() > 1) set.insert(part);
    }
    return set;
}

void td1CollectFiles(const QString& folder, const QSet<QString>& extensions, QStringList& list)
{
    // Hidden and system entries are included. Without NoDotAndDotDot the walk would enter the
    // folder itself and its parent again and again.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Linked folders are not followed: a link to a parent would never end.
            if (!entry.isSymLink()) td1CollectFiles(entry.filePath() + u'/', extensions, list);
            continue;
        }
        const QString name = entry.fileName();
        const int dot = name.lastIndexOf(u'.');
        // Names without a dot, or ending in one, have no extension to compare. Otherwise the last
        // dot counts: "a.tar.gz" is looked up as ".gz".
        if (dot < 0 || dot == name.size() - 1) continue;
        if (extensions.contains(name.mid(dot).toLower())) list << folder + name;
    }
}

} // namespace

QWidget* TD1::FindParentOfClass(QWidget* control, const QMetaObject& cls)
{
    // The search starts at control itself. When no ancestor is of the class, the topmost widget is
    // returned, so a caller must check the class before casting; null comes back only for a null
    // control.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (w->metaObject()->inherits(&cls) || !w->parentWidget()) return w;
    return nullptr;
}

void TD1::SetControlsEnabled(QObject* owner, bool enabled)
{
    if (!owner) return;
    for (QObject* child : owner->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Windows of their own (menus, dialogs) are not controls of this one.
        if (!widget || widget->isWindow()) continue;
        // Set on each descendant, not only on the direct children, so enabling also lifts a
        // disabled state that a nested control had been given on its own. The owner itself is not
        // changed.
        widget->setEnabled(enabled);
        SetControlsEnabled(widget, enabled);
    }
}

void TD1::FocusControl(QWidget* control)
{
    if (!control) return;
    QWidget* form = control->window();
    // Must come before the focus test: children of a hidden window do not count as visible.
    if (!form->isVisible()) form->show();
    if (td1CanFocus(control)) {
        control->setFocus();
        return;
    }
    QWidget* page = nullptr;
    if (QTabWidget* tabs = td1EnclosingTabPage(control, &page)) {
        tabs->setCurrentWidget(page);
        // The tab widget may itself sit on a hidden page of another one, so the call repeats
        // outwards. Only when the outer pages are open can the control become visible; it then
        // takes the focus over from the tab widget. A disabled control leaves it there.
        FocusControl(tabs);
        if (td1CanFocus(control)) control->setFocus();
    }
}

void TD1::SetListBoxScrollWidth(QAbstractItemView* listBox, int width)
{
    if (!listBox) return;
    // The view widens its range to its items by itself; the given extent is the least.
    listBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QScrollBar* bar = listBox->horizontalScrollBar();
    // For a width of 200 and a viewport of 150 the extent is 200 + 2 - 150 = 52; a list wider than
    // its content gives 0. A range that is already larger is kept.
    const int extent = qMax(0, width + 2 - listBox->viewport()->width());
    if (bar->maximum() < extent) bar->setRange(0, extent);
}

bool TD1::EditMemoField(data::MemDataSet* dataSet, const QString& fieldName, const core::SettingsList& settings)
{
    if (!dataSet) return false;
    using State = data::MemDataSet::State;
    // A row the caller is editing keeps his other changes when this edit is taken back.
    const bool callerEditing = dataSet->state() == State::Edit || dataSet->state() == State::Insert;
    // Taken before the form is bound, as the form edits the field in this same row.
    const QVariant before = callerEditing ? dataSet->value(fieldName) : QVariant();

    TMemoFieldEditForm form(VEDMainForm);
    form.Bind(dataSet, fieldName, &settings);
    const bool ok = core::execModal(form) == core::mrOk;
    const bool editing = dataSet->state() == State::Edit || dataSet->state() == State::Insert;
    if (ok) {
        // Posts the whole row, so changes the caller had pending in other fields are stored with
        // the memo.
        if (editing) dataSet->post();
        return true;
    }
    if (editing) {
        // Only this field goes back and the caller's edit stays open. An edit begun by the dialog
        // is cancelled altogether.
        if (callerEditing) dataSet->setValue(fieldName, before);
        else dataSet->cancel();
    }
    return false;
}

void TD1::FindFilesRecursive(const QString& folder, const QString& extensions, QStringList& list, bool flag)
{
    Q_UNUSED(flag)
    const QString root = folder.endsWith(u'/') ? folder : folder + u'/';
    // Matches are appended, so what the list already holds stays. The helper joins folder and name
    // directly and relies on the closing slash.
    td1CollectFiles(root, td1ExtensionSet(extensions), list);
}

void TD1::AddStrings(const QStringList& strings, QStringList& list) { list.append(strings); }

bool TD1::GrantFileAccess(const QString& fileName)
{
    // The order matters: access is changed only after the file is known to exist and the change is
    // permitted.
    return QFileInfo::exists(fileName) && core::MayChangeAccess(fileName) && core::GrantEveryoneAccess(fileName);
}

int TD1::OwnFirmJurId(int myFirmKey)
{
    const QString value = LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirmKey},
                                      QStringLiteral("M_JUR_ID"), false);
    bool ok = false;
    const int key = value.trimmed().toInt(&ok);
    // An empty or non-numeric value gives 0, so callers get no separate sign of a failed lookup.
    return ok ? key : 0;
}

bool TD1::ServiceProgramExists() { return core::ServiceProgramExists(); }

bool TD1::RunServiceProgram() { return core::RunServiceTool(0); }

// Modes outside 1 to 3 are refused here and never reach the service manager.
bool TD1::OpenServiceManager(int mode) { return mode >= 1 && mode <= 3 && core::OpenServiceManager(mode); }

bool TD1::SendFileToAuthor(const QString& text, const QString& fileName)
{
    const QString address = core::makerAddresses().supportMail;
    if (!VEDMainForm || address.isEmpty()) return false;
    const auto& sendMail = VEDMainForm->SharedModule().sendMail;
    // The mail callback may be unset; the result is then false, as it is without a main window or
    // an address.
    return sendMail && sendMail(kTd1AuthorMailSubject, text, address, QStringLiteral("DIR_Uriv"), {fileName}, true);
}
