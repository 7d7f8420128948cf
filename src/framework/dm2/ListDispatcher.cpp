// The list dispatcher: from a dispatch key and the settings list to the list window,
// through the ids the settings lack, the rights, the caption and the key table.
#include "framework/dm2/ListDispatcher.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/ListMenuForm.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/VEDMainForm.h"
#include "platform/Error.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <array>

namespace listdispatch {

// Where a value of the key table comes from: a literal text, or the dispatcher's value
// of an id (after completion) or of the start date.
enum class Src : int {
    // The default source of an Arg: resolve then takes the Arg's own text and not a slot of
    // Values.
    Literal,
    PeriodId,     // PD_KEY_ID
    MyFirmId,     // M_KEY_ID
    FirmId,       // F_KEY_ID
    ProjectId,    // PK_KEY_ID
    ContractId,   // D_KEY_ID
    InvoiceId,    // S_KEY_ID
    InInvoiceId,  // SIN_KEY_ID
    UserId,       // U_KEY_ID
    ImportId,     // IMP_KEY_ID
    ExportId,     // EXP_KEY_ID
    StartDate,
    // Gives the size of Values, so it has to stay last; new sources go above it.
    Count
};

using Values = std::array<QString, static_cast<size_t>(Src::Count)>;

// The type of the second constructor argument decides the source: a text is kept as the value
// itself, a Src is looked up each time a list is opened. The table can therefore be built once and
// serve every later call.
struct Arg {
    Arg(const char* n, const char* value) : name(QString::fromUtf8(n)), literal(QString::fromUtf8(value)) {}
    Arg(const char* n, Src s) : name(QString::fromUtf8(n)), src(s) {}
    QString name;
    Src src = Src::Literal;
    QString literal;
};

// What a dispatch key opens. The params go to the window as paramNames and paramValues, the
// presets as presetNames and presetValues; both are resolved from the same set of values.
struct Entry {
    QString kind;   // the list window's class
    QList<Arg> params;
    QList<Arg> presets;
};

// The columns that differ from one document list to the next, so that the families below need to
// name only the tables.
struct DocTable {
    const char* table;
    const char* kind;
    const char* dateColumn;
    const char* firmColumn;
    const char* typeCategory;   // "" when the list has no type tree
};

// Each table named in the members of a family needs a row here, since buildTable takes the window
// class and the column names from it.
const DocTable kDocTables[] = {
    {"PROEKT", "TListProektForm", "PK_DDATE", "PK_F_ID", "ProektType"},
    {"OFFER", "TListOfferForm", "OF_DDATE", "OF_F_ID", "OfferType"},
    {"DOG", "TListDogForm", "D_DDATE", "D_F_ID", "DogType"},
    {"SCHET", "TListSchetForm", "S_DDATE", "S_F_ID", "SchetType"},
    {"RASHOD", "TListRashodForm", "R_DDATE", "R_F_ID", "RashodType"},
    {"FORMA", "TListFormaForm", "FR_DDATE", "FR_F_ID", "FormaType"},
    {"STAND", "TListStandForm", "SC_DDATE", "SC_F_ID", "StandType"},
    {"CAD_STAND", "TListCadStandForm", "CS_DDATE", "CS_F_ID", "CadStandType"},
    {"ACT", "TListActForm", "A_DDATE", "A_F_ID", ""},
    {"NALOG", "TListNalogForm", "N_DDATE", "N_F_ID", ""},
    {"VYPISKA", "TListVypiskaForm", "V_DDATE", "V_F_ID", ""},
    {"SCHETIN", "TListSchetInForm", "SIN_DDATE", "SIN_F_ID", ""},
    {"NALOGIN", "TListNalogInForm", "NIN_DDATE", "NIN_F_ID", ""},
    {"PRIHODIN", "TListPrihodInForm", "PIN_DDATE", "PIN_F_ID", ""},
    {"ACTIN", "TListActInForm", "AIN_DDATE", "AIN_F_ID", ""},
    {"DOV", "TListDovForm", "DV_DDATE", "DV_F_ID", ""},
    {"PDRAFT", "TListPDraftForm", "P_DDATE", "P_F_ID", "PDraftType"},
    {"OPLATA", "TListOplataForm", "OP_DDATE", "OP_F_ID", ""},
    {"AVANS", "TListAvansForm", "AV_DDATE", "AV_F_ID", ""},
    {"KASIN", "TListKasInForm", "KI_DDATE", "KI_F_ID", ""},
    {"KASOUT", "TListKasOutForm", "KO_DDATE", "KO_F_ID", ""},
    {"OSTATIN", "TListOstatInForm", "OIN_DDATE", "OIN_F_ID", ""},
    {"ACTSPIS", "TListActSpisForm", "AS_DDATE", "AS_F_ID", ""},
    {"VOZVRATP", "TListVozvratPForm", "VP_DDATE", "VP_F_ID", ""},
    {"VOZVRATC", "TListVozvratCForm", "VC_DDATE", "VC_F_ID", ""},
};

// A family of keys master>X: every member X opens X's list window.
struct Family {
    // Serves twice: as the left part of each dispatch key and, with linkPresets, as the value of
    // TS_MASTER_TABLE.
    const char* master;
    const char* members;
    // Names from members only, and such a member needs a typeCategory in its DocTable row. An
    // empty text means that no member has a type tree.
    const char* typed;       // the members whose parameters also select their type tree
    const char* keyParam;    // the one filter parameter, with its value
    Src keySrc;
    bool dateParam;          // X's date column = start date
    bool firmPreset;         // new records get X's firm column = F_KEY_ID
    bool linkPresets;        // and the link to the master (TS_MASTER_TABLE, TS_MASTER_ID)
};

// Traced for "DOG>SCHET": the window is TListSchetForm; its parameters are D_KEY_ID with the
// contract's key, TP_PERIOD_ID with the period and TP_CATEGORY "SchetType". Its presets are S_F_ID
// with the firm, TS_MASTER_TABLE "DOG" and TS_MASTER_ID with the contract's key. No date parameter
// is added, as dateParam is false for this family.
const Family kFamilies[] = {
    {"PERIOD", "PROEKT,OFFER,DOG,SCHET,RASHOD,FORMA,STAND,CAD_STAND",
     "PROEKT,OFFER,DOG,SCHET,RASHOD,FORMA,STAND,CAD_STAND", "M_PERIOD_ID", Src::PeriodId, true, false, false},
    {"MY_FIRM",
     "DOG,SCHET,RASHOD,ACT,NALOG,VYPISKA,SCHETIN,NALOGIN,PRIHODIN,ACTIN,DOV,PDRAFT,OPLATA,AVANS,KASIN,KASOUT,"
     "OSTATIN,ACTSPIS,VOZVRATP,VOZVRATC",
     "DOG,SCHET,RASHOD,PDRAFT", "M_KEY_ID", Src::MyFirmId, true, false, false},
    {"FIRM",
     "PROEKT,OFFER,FORMA,DOG,SCHET,RASHOD,ACT,NALOG,VYPISKA,STAND,CAD_STAND,SCHETIN,NALOGIN,PRIHODIN,ACTIN,DOV,"
     "PDRAFT,OPLATA,AVANS,KASIN,KASOUT,OSTATIN,ACTSPIS,VOZVRATP,VOZVRATC",
     "PROEKT,OFFER,FORMA,DOG,SCHET,STAND,CAD_STAND,PDRAFT", "F_KEY_ID", Src::FirmId, false, true, false},
    {"PROEKT", "OFFER,FORMA,DOG,SCHET,RASHOD,ACT,NALOG,VYPISKA,STAND,CAD_STAND",
     "OFFER,FORMA,DOG,SCHET,RASHOD,STAND,CAD_STAND", "PK_KEY_ID", Src::ProjectId, false, true, true},
    {"DOG", "SCHET,RASHOD,ACT,NALOG,VYPISKA,KASIN", "SCHET,RASHOD", "D_KEY_ID", Src::ContractId, false, true, true},
    {"SCHET", "RASHOD,ACT,NALOG,VYPISKA,KASIN", "", "S_KEY_ID", Src::InvoiceId, false, true, true},
    {"SCHETIN", "NALOGIN,ACTIN,PRIHODIN,DOV,AVANS,KASIN,KASOUT,PDRAFT,OPLATA", "PDRAFT", "SIN_KEY_ID",
     Src::InInvoiceId, false, true, true},
};

// The pointer leads into the static array and stays valid for the whole run; a table without a row
// gives null.
const DocTable* docTable(const QString& table)
{
    for (const DocTable& t : kDocTables)
        if (table == QLatin1String(t.table)) return &t;
    return nullptr;
}

// The families are expanded first, then the single keys are added. An insert replaces an entry of
// the same key, so a key repeated below would override the family's entry.
QHash<QString, Entry> buildTable()
{
    QHash<QString, Entry> table;
    for (const Family& family : kFamilies) {
        // An empty typed text must give an empty list, not a list of one empty name; hence the
        // skipping of empty parts.
        const QStringList typed = QString::fromLatin1(family.typed).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& member : QString::fromLatin1(family.members).split(QLatin1Char(','))) {
            const DocTable* doc = docTable(member);
            Q_ASSERT(doc);
            // The assertion above stops a debug build; a release build leaves the member out, and
            // its key is then unknown to the dispatcher.
            if (!doc) continue;
            Entry e;
            e.kind = QString::fromLatin1(doc->kind);
            e.params << Arg(family.keyParam, family.keySrc);
            if (family.dateParam) e.params << Arg(doc->dateColumn, Src::StartDate);
            if (typed.contains(member))
                e.params << Arg("TP_PERIOD_ID", Src::PeriodId) << Arg("TP_CATEGORY", doc->typeCategory);
            if (family.firmPreset) e.presets << Arg(doc->firmColumn, Src::FirmId);
            if (family.linkPresets)
                e.presets << Arg("TS_MASTER_TABLE", family.master) << Arg("TS_MASTER_ID", family.keySrc);
            table.insert(QString::fromLatin1(family.master) + QLatin1Char('>') + member, e);
        }
    }

    // Keys are read as UTF-8 because some of them are Cyrillic words; the window classes are plain
    // Latin.
    const auto add = [&table](const char* key, const char* kind, QList<Arg> params, QList<Arg> presets = {}) {
        table.insert(QString::fromUtf8(key), Entry{QString::fromLatin1(kind), std::move(params), std::move(presets)});
    };
    add("FIRM", "TListFirmForm",
        {{"G_MASTER_TABLE", "FIRM"}, {"G_PERIOD_ID", "0"}, {"F_IS_DELETED", "0"}, {"TP_PERIOD_ID", "0"},
         {"TP_CATEGORY", "FirmType"}, {"FILTER_FF_TYPE", "-1"}, {"FILTER_FF_MASTER_USER", "-1"}});
    add("ACTION_F", "TListActionForm",
        {{"ACT_DDATE", Src::StartDate}, {"TP_CATEGORY", "ActionType"}, {"TP_PERIOD_ID", "0"}});
    add("FIRM>ACTION_F", "TListActionForm",
        {{"F_KEY_ID", Src::FirmId}, {"FILTER_FACT_TYPE", "-1"}, {"FILTER_FACT_PERIOD_ID", "-1"},
         {"FILTER_FACT_MASTER_USER", "-1"}, {"TP_CATEGORY", "ActionType"}, {"TP_PERIOD_ID", "0"}},
        {{"ACT_F_ID", Src::FirmId}});
    // The contact-history list query names its start-date parameter so.
    add("FIRM_HIS", "TListFirmHistoryForm",
        {{"FH_DDATEFH_DDATE", Src::StartDate}, {"FILTER_FF_KEY_ID", "-1"}, {"TP_CATEGORY", "FirmHistoryName"},
         {"TP_PERIOD_ID", "0"}, {"G_MASTER_TABLE", "FIRM_HIS"}, {"G_PERIOD_ID", "0"}});
    add("FIRM>FIRM_HIS", "TListFirmHistoryForm",
        {{"F_KEY_ID", Src::FirmId}, {"TP_CATEGORY", "FirmHistoryName"}, {"TP_PERIOD_ID", "0"},
         {"G_MASTER_TABLE", "FIRM_HIS"}, {"G_PERIOD_ID", "0"}},
        {{"FH_F_ID", Src::FirmId}});
    // The period goes in twice, under M_PERIOD_ID and under G_PERIOD_ID; the latter stands beside
    // G_MASTER_TABLE, as in the other entries that have that pair.
    add("PERIOD>TOVAR", "TListTovarForm",
        {{"M_KEY_ID", Src::MyFirmId}, {"M_PERIOD_ID", Src::PeriodId}, {"G_MASTER_TABLE", "TOVAR"},
         {"G_PERIOD_ID", Src::PeriodId}, {"FILTER_FTV_IS_ZAKAZ", "-1"}});
    add("PERIOD", "TListPeriodForm", {}, {{"PD_KEY_ID", Src::PeriodId}});
    add("MY_FIRM", "TListMyFirmForm", {{"PD_KEY_ID", Src::PeriodId}}, {{"PD_KEY_ID", Src::PeriodId}});
    add("JUR_FIRM", "TListJurFirmForm", {});
    add("BANKS", "TListBankForm", {});
    add("KURS", "TListKursForm", {});
    add("USERS", "TListUserForm",
        {{"G_MASTER_TABLE", "USERS"}, {"G_PERIOD_ID", "0"}, {"FILTER_FM_ID", "-1"}, {"FILTER_FU_GRP_ID", "-1"}});
    add("USERS>REPORT", "TListReportForm", {{"TP_USER_ID", Src::UserId}, {"TP_CATEGORY", "ReportType"}});
    add("Події", "TListEventForm", {{"TP_PERIOD_ID", Src::PeriodId}, {"TP_CATEGORY", "EventType"}});
    add("PERIOD>EMAIL_LIST", "TListCListForm",
        {{"ET_IS_TEMPLATE", "0"}, {"ET_PERIOD_ID", Src::PeriodId}, {"FILTER_FET_TYPE", "-1"}});
    add("PERIOD>SVC_ALARM", "TListSvcAlarmForm", {{"PD_KEY_ID", Src::PeriodId}});
    add("SVC_ALARM>SVC_ALARM", "TListSvcAlarmForm", {{"SVCA_PERIOD_ID", Src::PeriodId}});
    add("DOG>SVC_ALARM", "TListSvcAlarmForm",
        {{"SVCA_MASTER_TABLE", "DOG"}, {"SVCA_MASTER_ID", Src::ContractId}});
    add("SCHET>SVC_ALARM", "TListSvcAlarmForm",
        {{"SVCA_MASTER_TABLE", "SCHET"}, {"SVCA_MASTER_ID", Src::InvoiceId}});
    add("PERIOD>IMP_CONF", "TListSvcImportDSForm", {{"IMP_PERIOD_ID", Src::PeriodId}});
    add("PERIOD>EXP_CONF", "TListSvcExportDSForm",
        {{"EXP_PERIOD_ID", Src::PeriodId}, {"FILTER_FEXP_MASTER_DOC", "-1"}});
    // The same log window serves four keys. Those that start with PERIOD pass
    // FILTER_FIELF_CONF_ID, while the two that start at a configuration pass its own key in
    // IELF_CONF_ID.
    add("PERIOD>IMP_CONF>IE_LOG_FILE", "TListSvcIeLogForm",
        {{"IELF_CONF_TABLE", "IMP_CONF"}, {"PD_KEY_ID", Src::PeriodId}, {"FILTER_FIELF_CONF_ID", "-1"}});
    add("IMP_CONF>IE_LOG_FILE", "TListSvcIeLogForm",
        {{"IELF_CONF_TABLE", "IMP_CONF"}, {"PD_KEY_ID", Src::PeriodId}, {"IELF_CONF_ID", Src::ImportId}});
    add("PERIOD>EXP_CONF>IE_LOG_FILE", "TListSvcIeLogForm",
        {{"IELF_CONF_TABLE", "EXP_CONF"}, {"PD_KEY_ID", Src::PeriodId}, {"FILTER_FIELF_CONF_ID", "-1"}});
    add("EXP_CONF>IE_LOG_FILE", "TListSvcIeLogForm",
        {{"IELF_CONF_TABLE", "EXP_CONF"}, {"PD_KEY_ID", Src::PeriodId}, {"IELF_CONF_ID", Src::ExportId}});
    // No parameters and no presets: OpenTableList still makes the checks of rights and builds the
    // caption before such a window opens.
    add("PERIOD>Настройки (період)", "TOptionsForm", {});
    add("USERS>Настройки (користувач)", "TOptionsUserForm", {});
    add("Настройки (локальні)", "TOptionsLocalForm", {});
    add("PERIOD>Імпорт (період)", "TImportForm", {});
    add("Стерті документи", "TDocDeletedForm", {{"M_PERIOD_ID", Src::PeriodId}});
    return table;
}

// Built at the first use and never changed afterwards, so iterators and references into it stay
// valid while a window is being opened.
const QHash<QString, Entry>& keyTable()
{
    static const QHash<QString, Entry> table = buildTable();
    return table;
}

QString& valueOf(Values& values, Src src) { return values[static_cast<size_t>(src)]; }

// Appends to both lists in step, so the name and the text at one position belong together. An id
// that could not be found is passed on as an empty text, not left out.
void resolve(const QList<Arg>& args, const Values& values, QStringList& names, QStringList& texts)
{
    for (const Arg& a : args) {
        names << a.name;
        texts << (a.src == Src::Literal ? a.literal : values[static_cast<size_t>(a.src)]);
    }
}

// A list window that is no dialog runs modally inside a plain one; hiding or closing
// the window ends the run.
class ModalHost : public QDialog {
public:
    // Adding the window to the layout makes it a child of the host, so deleting the host frees the
    // window too.
    ModalHost(QWidget* window, QWidget* parent) : QDialog(parent), m_window(window)
    {
        setObjectName(QStringLiteral("ListModalHost"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(window);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // HideToParent comes only when the window itself goes, not when the host hides.
        if (watched == m_window && event->type() == QEvent::HideToParent && isVisible()) reject();
        return QDialog::eventFilter(watched, event);
    }

private:
    // Clears itself when the window is destroyed, so the event filter never compares with a dead
    // pointer.
    QPointer<QWidget> m_window;
};

// Not an MDI child: an ordinary window of 800 by 600 in the middle of the screen, run
// modally; it goes when the run ends.
void runModal(QWidget* window, const framework::ListWindowCreator& creator, const TListOpenArgs& args)
{
    QWidget* parent = VEDMainForm;
    // The window may be destroyed while open runs; the guard turns null then, which the check
    // after open relies on.
    QPointer<QWidget> guard(window);
    QPointer<QDialog> shell = qobject_cast<QDialog*>(window);
    // A window that is a dialog itself is run directly; any other gets a ModalHost around it. In
    // both cases shell is what is run and deleted.
    const bool hosted = !shell;
    if (hosted) shell = new ModalHost(window, parent);
    else shell->setParent(parent, shell->windowFlags() | Qt::Dialog);
    try {
        // The window is filled before it is run, so a failure here reaches the caller without an
        // empty modal window ever being run.
        creator.open(*window, args);
    } catch (...) {
        // In the hosted case this frees the window as well, as it is the host's child. The
        // exception goes on to the caller.
        delete shell.data();
        throw;
    }
    // With the window gone during open there is nothing to run; a host left empty is removed, and
    // deleting a null pointer does nothing.
    if (!guard) {
        delete shell.data();
        return;
    }
    // Read after open, because the window may have changed its title there.
    if (hosted) shell->setWindowTitle(window->windowTitle());
    QRect frame(0, 0, 800, 600);
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) frame.moveCenter(screen->availableGeometry().center());
    // If open has already shown the window, it is hidden first, so that the modal run starts from
    // a hidden window with its size and place set.
    shell->hide();
    shell->setGeometry(frame);
    core::execModal(*shell);
    // Going through the QPointer makes this harmless if the shell was destroyed during its run.
    delete shell.data();
}

// A window the dispatcher opened beside the others, with what a change of user needs of it.
struct OpenedWindow {
    QPointer<QWidget> host;     // its MDI frame, or the window itself
    QPointer<QWidget> window;
    // When empty, the window is never closed for a change of user.
    QString rightToken;
    QString periodKey;
    QString myFirmKey;
    // When empty, the caption is left alone after a change of user.
    std::function<QString(const QString& userName)> captionFor;
    // Compared with the window's present title to tell whether the window has renamed itself
    // since.
    QString caption;            // the caption it was given last
};

// Drops the entries whose host or window is gone at each call, so the list needs no notice of a
// closing window. Since a call may remove entries, do not hold references into the list across
// another call.
QList<OpenedWindow>& openedWindows()
{
    static QList<OpenedWindow> windows;
    windows.removeIf([](const OpenedWindow& w) { return !w.host || !w.window; });
    return windows;
}

// Before the user changes: the windows the new user may not open are closed, the latest
// first, each asking about its unsaved changes; false when one stays open.
bool closeWindowsNotAllowed(const TD1::UserRights& next)
{
    if (!D1) return true;
    // A copy, because closing a window can run code that opens or registers others and so changes
    // the list under the loop. Its pointers still turn null when a window dies.
    const QList<OpenedWindow> windows = openedWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        // The window may have gone together with one closed earlier in this loop. An empty token
        // marks a window that is not bound to a right.
        if (!it->host || it->rightToken.isEmpty()) continue;
        // The same three checks as OpenTableList makes before it opens a list, here put to
        // CheckUnderRights together with the next user's rights.
        const bool allowed = D1->CheckUnderRights(next, [&] {
            return D1->HasReadRight(it->rightToken) && D1->IsPeriodAllowed(it->periodKey) &&
                   D1->IsMyFirmAllowed(it->myFirmKey);
        });
        // close() returns false when the window declines to close. The windows closed before that
        // point are not opened again.
        if (!allowed && !it->host->close()) return false;
    }
    return true;
}

// After the user changed: the windows that stay name him in their captions (a window that
// captioned itself otherwise keeps its own).
void captionWindowsAfterUser()
{
    if (!D1) return;
    // One lookup of the name serves all windows.
    const QString name = D1->LookupField(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID")}, {D1->CurrentUserKey()},
                                         QStringLiteral("U_SNAME"), false);
    for (OpenedWindow& w : openedWindows()) {
        if (!w.captionFor || w.window->windowTitle() != w.caption) continue;
        // Stored before it is set, so that the next change of user again finds title and stored
        // caption equal.
        w.caption = w.captionFor(name);
        w.window->setWindowTitle(w.caption);
    }
}

// Creates the window, then either runs it modally to its end or places it beside the others. Only
// a window opened beside the others is entered in openedWindows, and only once its open has
// returned without an exception.
void openWindow(TD2& module, const framework::ListWindowCreator& creator, const TListOpenArgs& args, bool modal)
{
    QWidget* window = creator.create();
    if (!window) return;
    // The caption is what finds the window again: it holds before the window sets it.
    window->setWindowTitle(args.caption);
    if (modal) {
        runModal(window, creator, args);
        return;
    }
    // The host is what gets shown, closed and deleted: the MDI frame when there is an MDI area,
    // else the window itself.
    QWidget* host = window;
    if (QMdiArea* area = VEDMainForm ? VEDMainForm->MdiArea() : nullptr) {
        QMdiSubWindow* sub = area->addSubWindow(window);
        // Closing the frame must destroy it, not just hide it: that clears the pointers in
        // openedWindows and takes the entry off the list.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        VEDMainForm->PlaceMdiChild(sub, false);
        host = sub;
    } else {
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // The window's open may close its own frame; this pointer then turns null, while host would be
    // left dangling.
    QPointer<QWidget> frame = host;
    // Freed at the latest with the shared module.
    QObject::connect(&module, &QObject::destroyed, host, [host] { delete host; });
    try {
        creator.open(*window, args);
    } catch (...) {
        // Frees the half-opened window along with its frame, so no blank window stays on the
        // screen.
        delete frame.data();
        throw;
    }
    if (!frame) return;
    // The title is read after open, so the stored caption is the one the window really bears at
    // this moment.
    openedWindows().append({frame, window, args.rightToken, args.periodKey, args.myFirmKey, args.captionFor,
                            window->windowTitle()});
    frame->show();
    // Without an MDI area the host is a plain window, the cast gives null, and showing it was
    // enough.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame.data())) {
        sub->mdiArea()->setActiveSubWindow(sub);
        // The activation may leave the focus nowhere; the window's keys (Ctrl+F4 among
        // them) work only with the focus inside it. A list's grid takes it right after.
        if (QWidget* now = QApplication::focusWidget(); !now || !sub->isAncestorOf(now))
            sub->widget()->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace listdispatch

// With name N, path P, period Q, own firm O and user U the text is "N  [P] - Q\O | U", followed by
// " | " and the start date when there is one to show. An empty name leaves out the name and its
// two blanks.
QString FormatListCaption(const QString& pathCaption, const QString& name, const QString& periodName,
                          const QString& ownFirmName, const QString& userName, const QString& startDate)
{
    QString caption;
    if (!name.isEmpty()) caption = name + QStringLiteral("  ");
    caption += QLatin1Char('[') + pathCaption + QStringLiteral("] - ") + periodName + QLatin1Char('\\') + ownFirmName +
               QStringLiteral(" | ") + userName;
    // No start date (the zero date of the settings) shows as nothing, as in the filter.
    const QDate start = core::ShortDateFromText(startDate);
    const QString shown = start.isValid() ? core::ShownDateText(start) : startDate.trimmed();
    if (!shown.isEmpty()) caption += QStringLiteral(" | ") + shown;
    return caption;
}

QString framework::NotBuiltText(const QString& key)
{
    // Named as the user met it: the menu's words for a menu key, else the caption of the
    // list's table; never the key itself.
    QString caption = TListMenuForm::MenuKeyCaption(key);
    // The last part of the key is the table listed: "PERIOD>IMP_CONF>IE_LOG_FILE" gives
    // "IE_LOG_FILE", and a key without ">" gives itself.
    const QString last = key.section(QLatin1Char('>'), -1);
    if (caption.isEmpty()) caption = core::TableCaption(last);
    // A table for which the dictionary holds a name column is worded as a list, anything else as a
    // window.
    const bool list = !core::TableColumn(last, core::tcName).isEmpty();
    return (list ? QStringLiteral("Список «%1» у цій версії програми ще не відкривається.")
                 : QStringLiteral("Вікно «%1» у цій версії програми ще не відкривається."))
        .arg(caption);
}

void TD2::OpenListWindow(const framework::ListWindowCreator& creator, const TListOpenArgs& args, bool modal)
{
    // Goes straight to the opening: rights are not checked and no window already open is looked
    // for, so the caller does both beforehand if they are needed.
    listdispatch::openWindow(*this, creator, args, modal);
}

// Each part is replaced by its table's caption and the parts are joined again with the same
// separator. With an empty separator the key is taken as one table name.
QString TD2::KeyPathCaption(const QString& separator, const QString& key)
{
    if (key.isEmpty()) return QString();
    if (separator.isEmpty()) return core::TableCaption(key);
    QStringList parts = key.split(separator);
    for (QString& part : parts) part = core::TableCaption(part);
    return parts.join(separator);
}

bool TD2::MayOpenTable(const QString& code)
{
    // Without a session the answer is no, and no message is shown; the message below is for a
    // missing right only.
    if (!D1) return false;
    if (D1->HasReadRight(code)) return true;
    AssistMessageDlg(QStringLiteral("У Вас недостатньо прав відкривати таблицю ") + KeyPathCaption(QStringLiteral(">"), code),
                     core::MsgKind::Information, core::mbOK, 0);
    return false;
}

// Runs in a fixed order: read the ids from the settings, complete the missing ones, look up the
// names, check the rights, build the caption, bring an open window forward, and only then create a
// new one. The steps lean on one another, as the checks need the completed ids and the search for
// an open window needs the finished caption.
void TD2::OpenTableList(const QString& key, bool modal, const core::SettingsList* settings)
{
    using listdispatch::Src;
    if (!settings) throw ProgramError(QStringLiteral("Помилка програми. Настройки не передані в параметрі!"));
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії бази даних!"));
    TD1& session = *D1;

    // Split at the first ">" only: "PERIOD>IMP_CONF>IE_LOG_FILE" gives the master PERIOD and the
    // right "IMP_CONF>IE_LOG_FILE". A key without ">" is both its own master and its own right.
    const int split = key.indexOf(QLatin1Char('>'));
    const QString master = split < 0 ? key : key.left(split);
    const QString rightToken = split < 0 ? key : key.mid(split + 1);

    listdispatch::Values v;
    const auto id = [&v](Src src) -> QString& { return listdispatch::valueOf(v, src); };
    id(Src::StartDate) = settings->value(QStringLiteral("Інтерфейс: початкова дата відображення"));
    const struct {
        Src src;
        const char* name;
    } kIds[] = {{Src::UserId, "U_KEY_ID"},       {Src::MyFirmId, "M_KEY_ID"},   {Src::PeriodId, "PD_KEY_ID"},
                {Src::FirmId, "F_KEY_ID"},       {Src::ProjectId, "PK_KEY_ID"}, {Src::ContractId, "D_KEY_ID"},
                {Src::InvoiceId, "S_KEY_ID"},    {Src::InInvoiceId, "SIN_KEY_ID"},
                {Src::ImportId, "IMP_KEY_ID"},   {Src::ExportId, "EXP_KEY_ID"}};
    for (const auto& entry : kIds) id(entry.src) = settings->value(QString::fromLatin1(entry.name));

    // One column of the row of a key; nothing is looked up for an empty key.
    const auto lookup = [&session](const char* table, const char* keyColumn, const QString& keyValue,
                                   const char* column) -> QString {
        if (keyValue.isEmpty()) return QString();
        return session.LookupField(QString::fromLatin1(table), {QString::fromLatin1(keyColumn)}, {keyValue},
                                   QString::fromLatin1(column), false);
    };

    // The ids the settings lack, from the master documents that are given.
    const struct {
        const char* table;
        const char* keyColumn;
        Src keySrc;
        const char* myFirmColumn;
        const char* firmColumn;
        const char* numberColumn;
    } kMasters[] = {{"PROEKT", "PK_KEY_ID", Src::ProjectId, "PK_MF_ID", "PK_F_ID", "PK_NUMBER"},
                    {"DOG", "D_KEY_ID", Src::ContractId, "D_MF_ID", "D_F_ID", "D_NUMBER"},
                    {"SCHET", "S_KEY_ID", Src::InvoiceId, "S_MF_ID", "S_F_ID", "S_NUMBER"},
                    {"SCHETIN", "SIN_KEY_ID", Src::InInvoiceId, "SIN_MF_ID", "SIN_F_ID", "SIN_NUMBER"}};
    // The first master in the order of kMasters that yields a value wins, and an id given in the
    // settings is never replaced. With only D_KEY_ID given, the project lookup returns nothing and
    // the contract's D_MF_ID fills in the own firm.
    for (const auto& m : kMasters)
        if (id(Src::MyFirmId).isEmpty()) id(Src::MyFirmId) = lookup(m.table, m.keyColumn, id(m.keySrc), m.myFirmColumn);
    // Has to follow the completion of the own firm, since the period is read from that firm's row.
    if (id(Src::PeriodId).isEmpty())
        id(Src::PeriodId) = lookup("MY_FIRM", "M_KEY_ID", id(Src::MyFirmId), "M_PERIOD_ID");
    for (const auto& m : kMasters)
        if (id(Src::FirmId).isEmpty()) id(Src::FirmId) = lookup(m.table, m.keyColumn, id(m.keySrc), m.firmColumn);

    // The names of the caption.
    const QString userName = lookup("USERS", "U_KEY_ID", id(Src::UserId), "U_SNAME");
    // Looked up before the rights are checked, because the refusals name the period and the own
    // firm.
    const QString periodName = lookup("PERIOD", "PD_KEY_ID", id(Src::PeriodId), "PD_SNAME");
    const QString ownFirmName = lookup("MY_FIRM", "M_KEY_ID", id(Src::MyFirmId), "M_SNAME");
    const QString firmName = lookup("FIRM", "F_KEY_ID", id(Src::FirmId), "F_SNAME");
    QString masterNumber;
    // Only the master named in the key gives a number; for other keys it stays empty, even when
    // the settings hold ids of such documents.
    for (const auto& m : kMasters)
        if (master == QLatin1String(m.table)) masterNumber = lookup(m.table, m.keyColumn, id(m.keySrc), m.numberColumn);

    const QString pathCaption = KeyPathCaption(QStringLiteral(">"), key);
    const auto refuse = [this](const QString& text) {
        AssistMessageDlg(text, core::MsgKind::Information, core::mbOK, 0);
    };
    // The right is asked for the part after the first ">", so a table needs the same right from
    // whichever master it is opened.
    if (!session.HasReadRight(rightToken)) {
        refuse(QStringLiteral("У Вас недостатньо прав відкривати таблицю ") + pathCaption);
        return;
    }
    if (!session.IsPeriodAllowed(id(Src::PeriodId))) {
        refuse(QStringLiteral("У Вас немає прав доступу до періоду ") + core::QuoteStr(periodName));
        return;
    }
    if (!session.IsMyFirmAllowed(id(Src::MyFirmId))) {
        refuse(QStringLiteral("У Вас немає прав доступу до нашої фірми ") + core::QuoteStr(ownFirmName));
        return;
    }

    QString caption = pathCaption;
    std::function<QString(const QString&)> captionFor;
    // Sets captionFor and returns the caption for the present user. The inner function captures by
    // value because it is stored with the window and called again after this call has returned,
    // when only the user's name differs.
    const auto formatted = [&](const QString& name) {
        captionFor = [=, start = id(Src::StartDate)](const QString& user) {
            return FormatListCaption(pathCaption, name, periodName, ownFirmName, user, start);
        };
        return captionFor(userName);
    };
    // The master decides the name in front: none for users, periods and own firms, the firm's name
    // for FIRM, the document's number for the four master documents. For any other master the
    // caption stays the bare path and captionFor stays empty, so a change of user leaves it as it
    // is.
    if (master == QLatin1String("USERS") || master == QLatin1String("PERIOD") || master == QLatin1String("MY_FIRM"))
        caption = formatted(QString());
    else if (master == QLatin1String("FIRM"))
        caption = formatted(firmName);
    else if (master == QLatin1String("PROEKT") || master == QLatin1String("DOG") || master == QLatin1String("SCHET") ||
             master == QLatin1String("SCHETIN"))
        caption = formatted(masterNumber);
    const QString ident = pathCaption + QStringLiteral(": ") + id(Src::PeriodId);

    // The caption identifies the window: the same list for another firm, period or start date has
    // another caption and opens anew. This also applies to a modal request, which ends here when
    // such a window is already open.
    if (session.ActivateMdiChild(caption)) return;

    const auto& table = listdispatch::keyTable();
    const auto entry = table.constFind(key);
    if (entry == table.cend()) return;
    const framework::ListWindowCreator* found = framework::FindListWindow(entry->kind);
    if (!found) {
        // A list of a part of the program not built yet: told, never a silent nothing.
        qInfo().noquote() << "List window not registered for" << key;
        core::messageDlg(framework::NotBuiltText(key), core::MsgKind::Information, core::mbOK);
        return;
    }
    // A copy: the window's open may register windows itself.
    const framework::ListWindowCreator creator = *found;
    TListOpenArgs args;
    args.ident = ident;
    args.caption = caption;
    listdispatch::resolve(entry->params, v, args.paramNames, args.paramValues);
    listdispatch::resolve(entry->presets, v, args.presetNames, args.presetValues);
    // Lent by the caller as a pointer; it is not copied here, so a window should take what it
    // needs from it during open.
    args.settings = settings;
    args.rightToken = rightToken;
    // The completed ids, not the raw settings, so a later change of user is checked against the
    // period and own firm the list was really opened for.
    args.periodKey = id(Src::PeriodId);
    args.myFirmKey = id(Src::MyFirmId);
    args.captionFor = captionFor;
    listdispatch::openWindow(*this, creator, args, modal);
}

QStringList framework::ListKeys()
{
    QStringList keys = listdispatch::keyTable().keys();
    // A hash gives its keys in no fixed order; sorting makes the result the same at each call.
    keys.sort();
    return keys;
}

bool framework::ListKeyOpens(const QString& key)
{
    // True needs both a key in the table and a registered window of its class. Rights are not
    // looked at.
    const auto& table = listdispatch::keyTable();
    const auto entry = table.constFind(key);
    return entry != table.cend() && framework::FindListWindow(entry->kind) != nullptr;
}

void framework::CloseOnUserWithout(QWidget* host, QWidget* window, const QString& rightToken,
                                   const QString& periodKey, const QString& myFirmKey)
{
    // Puts a window opened elsewhere under the same check at a change of user. An entry without a
    // token would be skipped there, so it is not added; the empty caption function keeps the
    // window's title unchanged.
    if (!host || !window || rightToken.isEmpty()) return;
    listdispatch::openedWindows().append({host, window, rightToken, periodKey, myFirmKey, {}, window->windowTitle()});
}

TD2::ListDispatcherHook::ListDispatcherHook(TD2& module)
{
    // The function holds a reference to the module, so the hook must not outlive it; the
    // destructor takes the function away again.
    TD1::SetListDispatcher([&module](const QString& key, bool modal, const core::SettingsList& settings) {
        module.OpenTableList(key, modal, &settings);
    });
    TD1::SetUserChangeHooks(listdispatch::closeWindowsNotAllowed, listdispatch::captionWindowsAfterUser);
}

TD2::ListDispatcherHook::~ListDispatcherHook()
{
    // Empty functions replace those set in the constructor, so that TD1 no longer holds one that
    // refers to the module.
    TD1::SetListDispatcher({});
    TD1::SetUserChangeHooks({}, {});
}
