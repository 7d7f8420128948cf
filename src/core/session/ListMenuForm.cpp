/*
 * Builds the menu tree from a constant table and keeps the filter controls above it in step with
 * the session's filter row. A row activated in the tree reaches LoadMenuSettings, which loads
 * settings for the current period, firm and user, restyles the tree from them and asks the session
 * to open the key's list. A filter choice takes the other path: it is posted to the session's
 * filter dataset, and RefreshFilter reads the row back into the controls. That dataset's signals
 * queue the same refresh, so a change made elsewhere shows up here too.
 */
#include "core/session/ListMenuForm.h"
#include "ui_ListMenuForm.h"

#include "core/controls/PropertiesForm.h"
#include "core/session/ActionUpdate.h"
#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "core/settings/SettingColors.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/SharedImages.h"
#include "core/startup/VEDMainForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// Field names of the session's filter row; the reads in RefreshFilter and the writes of a choice
// must use the same ones.
const QString kListMenuPeriodId = QStringLiteral("PeriodId");
const QString kListMenuMyFirmId = QStringLiteral("MyFirmId");
const QString kListMenuUserId = QStringLiteral("UserId");
const QString kListMenuDateId = QStringLiteral("DateId");

// A menu row: the table whose caption it shows (or its own text when no table has that
// name), and its menu key.
struct ListMenuRow {
    const char* source;
    const char* key;
};
// The longest groups fill all seven places; an eighth row in a group does not compile until this
// grows.
constexpr int kListMenuMaxRows = 7;
struct ListMenuGroup {
    const char* caption;
    // Index into core::sharedImages(), the image list CreateMenuTree gives the tree.
    int image;
    ListMenuRow rows[kListMenuMaxRows];  // the unused ones stay null
};

// The key, not the source, identifies a row: "DOG" stands in two groups with one caption, but as
// PERIOD>DOG and MY_FIRM>DOG. Keep the keys unique, since MenuKeyCaption stops at the first match.
const ListMenuGroup kListMenuGroups[] = {
    {"БІЗНЕС-ПАРТНЕРИ", 27, {{"FIRM", "FIRM"}, {"ACTION_F", "ACTION_F"}, {"FIRM_HIS", "FIRM_HIS"}}},
    {"МЕНЕДЖЕР: ДОКУМЕНТИ", 26,
     {{"PROEKT", "PERIOD>PROEKT"}, {"OFFER", "PERIOD>OFFER"}, {"DOG", "PERIOD>DOG"}, {"SCHET", "PERIOD>SCHET"},
      {"FORMA", "PERIOD>FORMA"}, {"STAND", "PERIOD>STAND"}, {"CAD_STAND", "PERIOD>CAD_STAND"}}},
    {"БУХГАЛТЕРІЯ: ДОКУМЕНТИ", 26,
     {{"DOG", "MY_FIRM>DOG"}, {"SCHET", "MY_FIRM>SCHET"}, {"NALOG", "MY_FIRM>NALOG"}, {"RASHOD", "MY_FIRM>RASHOD"},
      {"ACT", "MY_FIRM>ACT"}, {"VYPISKA", "MY_FIRM>VYPISKA"}, {"DOV", "MY_FIRM>DOV"}}},
    {"БУХГАЛТЕРІЯ: ВХІДНІ", 26,
     {{"SCHETIN", "MY_FIRM>SCHETIN"}, {"NALOGIN", "MY_FIRM>NALOGIN"}, {"PRIHODIN", "MY_FIRM>PRIHODIN"},
      {"ACTIN", "MY_FIRM>ACTIN"}}},
    {"БУХГАЛТЕРІЯ: ПЛАТЕЖІ", 26, {{"PDRAFT", "MY_FIRM>PDRAFT"}, {"OPLATA", "MY_FIRM>OPLATA"}}},
    {"БУХГАЛТЕРІЯ: КАСА", 26, {{"AVANS", "MY_FIRM>AVANS"}, {"KASIN", "MY_FIRM>KASIN"}, {"KASOUT", "MY_FIRM>KASOUT"}}},
    {"СКЛАД", 26,
     {{"TOVAR", "PERIOD>TOVAR"}, {"OSTATIN", "MY_FIRM>OSTATIN"}, {"ACTSPIS", "MY_FIRM>ACTSPIS"},
      {"VOZVRATP", "MY_FIRM>VOZVRATP"}, {"VOZVRATC", "MY_FIRM>VOZVRATC"}}},
    {"ДОВІДНИКИ", 4,
     {{"PERIOD", "PERIOD"}, {"MY_FIRM", "MY_FIRM"}, {"JUR_FIRM", "JUR_FIRM"}, {"BANKS", "BANKS"}, {"USERS", "USERS"},
      {"KURS", "KURS"}}},
    {"НАСТРОЙКИ", 4,
     {{"Настройки (локальні)", "Настройки (локальні)"},
      {"Настройки (період)", "PERIOD>Настройки (період)"},
      {"Настройки (користувач)", "USERS>Настройки (користувач)"},
      {"Стерті документи", "Стерті документи"},
      {"Імпорт (період)", "PERIOD>Імпорт (період)"}}},
    {"СЛУЖБИ", 14,
     {{"Попередження - настройки", "PERIOD>SVC_ALARM"},
      {"Попередження - відправлені", "SVC_ALARM>SVC_ALARM"},
      {"Імпорт - настройки", "PERIOD>IMP_CONF"},
      {"Імпорт - журнал", "PERIOD>IMP_CONF>IE_LOG_FILE"},
      {"Експорт - настройки", "PERIOD>EXP_CONF"},
      {"Експорт - журнал", "PERIOD>EXP_CONF>IE_LOG_FILE"}}},
    {"ЩОДЕННИК", 26, {{"REPORT", "USERS>REPORT"}, {"Події", "Події"}, {"EMAIL_LIST", "PERIOD>EMAIL_LIST"}}},
};

// Writes one field of the filter row and posts it at once. An empty dataset gets its first row
// here, so callers need not check for one.
void listMenuSetFilterValue(data::MemDataSet& filter, const QString& field, const QVariant& value)
{
    // A row that is already being edited or inserted keeps that state, so the post below also
    // commits the other values pending in it.
    if (filter.state() == data::MemDataSet::State::Browse) {
        if (filter.isEmpty()) filter.append();
        else filter.edit();
    }
    filter.setValue(field, value);
    filter.post();
}

} // namespace

TListMenuForm::TListMenuForm(TD1& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TListMenuForm>()), m_session(session),
      m_settings(std::make_unique<core::SettingsList>())
{
    ui->setupUi(this);
    setProperty(kFormTagProperty, -1);
    setAttribute(Qt::WA_DeleteOnClose, false);

    for (QAction* action : {ui->ChangeUserMenuAction, ui->ChangeDateFilterAction}) {
        const QIcon icon = core::sharedImage(action->property(kImageIndexProperty).toInt());
        if (icon.isNull()) action->setText(QStringLiteral("..."));  // still something to press
        else action->setIcon(icon);
    }
    ui->ChangeUserMenuButton->setDefaultAction(ui->ChangeUserMenuAction);
    ui->ChangeDateFilterButton->setDefaultAction(ui->ChangeDateFilterAction);
    // The lookup may give no query at all, hence the null test before isOpen.
    core::SetActionUpdate(ui->ChangeUserMenuAction, [this] {
        db::Query* users = m_session.LookupDataSet(QStringLiteral("UsersDS"));
        return users && users->isOpen();
    });
    core::SetActionUpdate(ui->ChangeDateFilterAction, [this] { return m_session.PFilterCDS().isActive(); });
    core::SetActionExecute(ui->ChangeUserMenuAction, [this] { ChangeUserMenuActionExecute(); });
    core::SetActionExecute(ui->ChangeDateFilterAction, [this] { ChangeDateFilterActionExecute(); });
    // A click on the date is caught in eventFilter and opens the calendar, like the button beside
    // it.
    ui->StartDateDBEdit->installEventFilter(this);

    // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so refilling a
    // box does not write to the filter. The user box has no such connection here: the user is
    // changed through ChangeUserMenuAction, with a login.
    connect(ui->PFilterCB, &QComboBox::activated, this,
            [this](int index) { FilterBoxActivated(ui->PFilterCB, kListMenuPeriodId, index); });
    connect(ui->MFFilterCB, &QComboBox::activated, this,
            [this](int index) { FilterBoxActivated(ui->MFFilterCB, kListMenuMyFirmId, index); });

    // The boxes follow the session's filter row, whoever changes it.
    data::MemDataSet& filter = m_session.PFilterCDS();
    // One change may raise several of these signals; QueueRefreshFilter folds them into one
    // refresh.
    connect(&filter, &data::MemDataSet::dataChanged, this, &TListMenuForm::QueueRefreshFilter);
    connect(&filter, &data::MemDataSet::afterPost, this, &TListMenuForm::QueueRefreshFilter);
    connect(&filter, &data::MemDataSet::afterScroll, this, &TListMenuForm::QueueRefreshFilter);
    connect(&filter, &data::MemDataSet::rowsReset, this, &TListMenuForm::QueueRefreshFilter);
    connect(&filter, &data::MemDataSet::stateChanged, this, &TListMenuForm::UpdateActions);
    connect(&filter, &data::MemDataSet::rowsReset, this, &TListMenuForm::UpdateActions);

    CreateMenuTree();
    RefreshFilter();
    UpdateActions();
}

// Defined here because the header only declares Ui::TListMenuForm and SettingsList, and unique_ptr
// needs the full types to delete them.
TListMenuForm::~TListMenuForm() = default;

const core::SettingsList& TListMenuForm::Settings() const { return *m_settings; }

// Searches all descendants by object name; null when none matches.
QAction* TListMenuForm::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }

// Hands the tree three parallel lists, Groups, Rows and Types, where one index means the same
// group in each. Call it once: every call makes another TPropertiesForm and adds it to the layout.
void TListMenuForm::CreateMenuTree()
{
    m_tree = new TPropertiesForm(this);
    m_tree->setObjectName(QStringLiteral("PropertiesForm"));
    m_tree->SetImageList(core::sharedImages());
    // Read while the tree still has its own width, before the layout starts to size it.
    resize(m_tree->width() + 10, 600);
    // Makes the tree a plain child and not a window of its own. Changing the flags of a window
    // hides it, which is why show() follows below.
    m_tree->setWindowFlags(Qt::Widget);
    ui->MainLayout->addWidget(m_tree, 1);

    // Read before any settings are loaded, so the defaults are what shows first.
    ApplyMenuLooks();
    m_tree->HideHeader();
    m_tree->show();

    m_tree->Groups.clear();
    m_tree->Rows.clear();
    m_tree->Types.clear();
    for (const ListMenuGroup& group : kListMenuGroups) {
        QList<QStringList> rows;
        QList<TVSTValueType> types;
        for (const ListMenuRow& row : group.rows) {
            // The first null source ends the group, so a row placed after a gap would never be
            // shown.
            if (!row.source) break;
            rows << QStringList{core::TableCaption(QString::fromUtf8(row.source)), QString(),
                                QString::fromUtf8(row.key), QStringLiteral("-1")};
            // One type for each row, to keep this list as long as the rows list.
            types << vtNone;
        }
        // The third column is the row count and the fourth the image index, both as text: the
        // group with PDRAFT and OPLATA gives "2" and "26".
        m_tree->Groups << QStringList{QString::fromUtf8(group.caption), QString(), QString::number(rows.size()),
                                      QString::number(group.image)};
        m_tree->Rows << rows;
        m_tree->Types << types;
    }
    m_tree->GroupCount = int(std::size(kListMenuGroups));
    m_tree->OnSelectKey = [this](const QString& key) { LoadMenuSettings(key); };
    m_tree->BuildTree();
}

// Compares the whole key: "MY_FIRM>DOG" finds the row with source "DOG" and returns that table's
// caption, while "DOG" alone matches nothing. Being static, it works without a form.
QString TListMenuForm::MenuKeyCaption(const QString& key)
{
    for (const ListMenuGroup& group : kListMenuGroups)
        for (const ListMenuRow& row : group.rows) {
            // Also keeps an empty key from matching: the null key of an unused place would compare
            // equal to it.
            if (!row.source) break;
            if (key == QString::fromUtf8(row.key)) return core::TableCaption(QString::fromUtf8(row.source));
        }
    return QString();
}

void TListMenuForm::ApplyMenuLooks()
{
    // The tree is null until CreateMenuTree has made it.
    if (!m_tree) return;
    m_tree->SetColors(
        core::ColorFromSetting(TD1::GetSettingInt(m_settings.get(), QStringLiteral("Інтерфейс: фон-колір головне меню"),
                                                  0xFFF0D1),
                               palette().color(QPalette::Base)),
        core::ColorFromSetting(TD1::GetSettingInt(m_settings.get(), QStringLiteral("Інтерфейс: текст-колір головне меню"), -1),
                               palette().color(QPalette::WindowText)));
    // "Плавне розкриття меню" of the computer's settings: groups open animated, or at once.
    const QString animation = m_settings->value(QStringLiteral("Інтерфейс: анімація меню"));
    // Both an empty value and "-1" turn the animation on; any other text, such as "0", turns it
    // off.
    m_tree->VST()->setAnimated(animation.isEmpty() || animation == QLatin1String("-1"));
}

void TListMenuForm::LoadMenuSettings(const QString& key)
{
    // Loaded again at every choice, because the period, firm or user may have changed since the
    // last one. The list is a member, so ApplyMenuLooks and Settings() go on reading it
    // afterwards.
    m_session.LoadSettings(m_session.CurrentPeriodKey(), m_session.CurrentMyFirmKey(), *m_settings,
                           m_session.CurrentUserKey());
    // What the user saved in his settings shows from the next menu choice on.
    ApplyMenuLooks();
    m_session.OpenTableList(key, false, *m_settings);
}

// Selecting a key opens nothing by itself, hence the second call. The key is not checked against
// the menu, so one the tree does not hold still goes to the session.
void TListMenuForm::OpenMenuKey(const QString& key)
{
    SelectKey(key);
    LoadMenuSettings(key);
}

QString TListMenuForm::SelectedKey() const { return m_tree ? m_tree->GetSelectedKey() : QString(); }

void TListMenuForm::SelectKey(const QString& key)
{
    if (m_tree) m_tree->SelectKey(key);
}

// --- the session filter ---------------------------------------------------------------

void TListMenuForm::QueueRefreshFilter()
{
    if (m_refreshQueued) return;
    m_refreshQueued = true;
    // Runs from the event loop, after the code that is changing the dataset has returned. With
    // this as the context object, the call is dropped if the form is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the refresh, so a change signalled during it queues another one and is
        // not lost.
        m_refreshQueued = false;
        RefreshFilter();
    }, Qt::QueuedConnection);
}

// Rebuilds a box from a lookup query, with the name as text and the key as item data, then selects
// the key held in filterField. A null or closed query leaves the box empty. A periodField limits
// the rows to the filter's period; if the query has no such field, all rows are offered.
void TListMenuForm::FillLookupBox(QComboBox* box, db::Query* list, const char* keyField, const char* nameField,
                                  const QString& filterField, const char* periodField)
{
    box->clear();
    const data::MemDataSet& filter = m_session.PFilterCDS();
    if (list && list->isOpen()) {
        // The loop below runs to fetchedCount, so rows not yet fetched would be missing from the
        // box.
        list->fetchAll();
        const int keyIndex = list->fieldIndex(QString::fromLatin1(keyField));
        const int nameIndex = list->fieldIndex(QString::fromLatin1(nameField));
        // The own-firm query also returns the firm it was opened on, which may belong to
        // another period: only the current period's firms are offered.
        const int periodIndex = periodField ? list->fieldIndex(QString::fromLatin1(periodField)) : -1;
        const int period = filter.isEmpty() ? 0 : filter.asInteger(kListMenuPeriodId);
        if (keyIndex >= 0 && nameIndex >= 0)
            for (int row = 0; row < list->fetchedCount(); ++row) {
                // With period 3 in the filter, a firm whose period field holds 2 is skipped. An
                // empty filter counts as period 0.
                if (periodIndex >= 0 && list->fieldAt(row, periodIndex).asInteger() != period) continue;
                box->addItem(list->fieldAt(row, nameIndex).asString(), list->fieldAt(row, keyIndex).asInteger());
            }
    }
    const QVariant key = filter.isEmpty() ? QVariant() : filter.value(filterField);
    // findData gives -1 for a key that is not offered, so a firm of another period leaves the box
    // blank and does not show a wrong name.
    box->setCurrentIndex(key.isNull() ? -1 : box->findData(key.toInt()));
}

void TListMenuForm::RefreshFilter()
{
    // While this is set FilterBoxActivated returns at once, so filling the boxes cannot write back
    // to the filter.
    m_filling = true;
    FillLookupBox(ui->PFilterCB, m_session.LookupDataSet(QStringLiteral("PeriodDS")), "PD_KEY_ID", "PD_SNAME",
                  kListMenuPeriodId);
    FillLookupBox(ui->MFFilterCB, m_session.LookupDataSet(QStringLiteral("MyFirmDS")), "M_KEY_ID", "M_SNAME",
                  kListMenuMyFirmId, "M_PERIOD_ID");
    FillLookupBox(ui->UFilterCB, m_session.LookupDataSet(QStringLiteral("UsersDS")), "U_KEY_ID", "U_SNAME",
                  kListMenuUserId);
    const data::MemDataSet& filter = m_session.PFilterCDS();
    const QDate date = filter.isEmpty() ? QDate() : filter.value(kListMenuDateId).toDate();
    ui->StartDateDBEdit->setText(core::ShownDateText(date));
    m_filling = false;
}

void TListMenuForm::FilterBoxActivated(QComboBox* box, const QString& field, int index)
{
    if (m_filling || index < 0) return;
    // The item data is the row's key, put there by FillLookupBox; the index only counts the rows
    // offered now.
    const QVariant key = box->itemData(index);
    if (!key.isValid()) return;
    listMenuSetFilterValue(m_session.PFilterCDS(), field, key.toInt());
    // Shows the result at once, without waiting for the queued refresh. After a new period this
    // also rebuilds the firm box, which offers only that period's firms.
    RefreshFilter();
}

// --- actions ----------------------------------------------------------------------------

void TListMenuForm::UpdateActions() { core::UpdateActions(this); }

void TListMenuForm::ChangeUserMenuActionExecute()
{
    // A local list, so m_settings and the looks of the menu stay as they are until the next menu
    // choice.
    core::SettingsList settings;
    m_session.LoadSettings(m_session.CurrentPeriodKey(), m_session.CurrentMyFirmKey(), settings,
                           m_session.CurrentUserKey());
    m_session.LoginUser(settings);
    // Runs whatever the login's outcome, so the user box shows the user the filter row holds now.
    RefreshFilter();
}

void TListMenuForm::ChangeDateFilterActionExecute()
{
    // The calendar works on a control's text; a hidden edit carries the field's date.
    data::MemDataSet& filter = m_session.PFilterCDS();
    const QDate current = filter.isEmpty() ? QDate() : filter.value(kListMenuDateId).toDate();
    QLineEdit carrier;
    // An empty start date (the zero date) opens the calendar on today.
    const QString before = core::ShownDateText(current);
    carrier.setText(before);
    m_session.PickDateIntoControl(&carrier);
    if (carrier.text() == before) return;  // cancelled, or the same date again
    const QDate picked = core::ShortDateFromText(carrier.text());
    // Text that gives no valid date leaves the old start date in the filter.
    if (!picked.isValid()) return;
    listMenuSetFilterValue(filter, kListMenuDateId, picked);
    RefreshFilter();
}

// --- form events ----------------------------------------------------------------------

void TListMenuForm::closeEvent(QCloseEvent* event)
{
    // The menu stays for the whole session; only the session frees it.
    event->ignore();
}

void TListMenuForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The form listens to the filter dataset but not to the lookup queries, so lists opened or
    // reloaded while it was hidden are picked up here.
    RefreshFilter();
    UpdateActions();
    if (m_tree) m_tree->VST()->setFocus();
}

bool TListMenuForm::eventFilter(QObject* watched, QEvent* event)
{
    // Takes the release of any mouse button, and returning true keeps it from the edit itself.
    if (watched == ui->StartDateDBEdit && event->type() == QEvent::MouseButtonRelease) {
        TD1::ExecuteAction(ui->ChangeDateFilterAction);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
