/*
 * Builds the filter side panel of a CAD list and the type tree that goes into it. The two
 * functions meet in the filter record: the combo boxes write their fields there and its
 * dataChanged signal drives the list, while the tree reports a chosen type through a callback and
 * leaves the record to its caller. Build the panel first, since the type box it returns is the
 * natural host for the tree. Both functions hand their widgets to Qt parents, so the returned
 * pointers own nothing.
 */
#include "cad/editor/CadListFilters.h"

#include "core/controls/DBControls.h"
#include "core/session/TD1.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace cad {

// The side widget must already carry a QVBoxLayout, because the cast below is unchecked and the
// layout is used at once. The prefix goes in front of the control names, so "Stand" gives
// "StandFilterStateSB" and "StandStateFilterCB"; the type box keeps the same name for every
// prefix.
CadFilterPanel MakeCadFilterPanel(QWidget* side, const CadFilterPanelKind& kind, QAction* stateAction,
                                  QAction* userAction, int period, data::MemDataSet* filter, QObject* context,
                                  std::function<void()> changed, std::function<void()> apply)
{
    CadFilterPanel panel;
    const QString prefix = QString::fromLatin1(kind.objectPrefix);
    auto* layout = static_cast<QVBoxLayout*>(side->layout());
    auto* box = new QGroupBox(QString::fromUtf8(kind.typeTitle), side);
    box->setObjectName(QStringLiteral("TypeFilterBox"));
    box->setLayout(new QVBoxLayout);
    box->layout()->setContentsMargins(2, 2, 2, 2);
    panel.typeBox = box;
    // Stretch 2 against the filter grid's default 0 lets the type box take the spare height.
    layout->addWidget(box, 2);
    auto* filters = new QGridLayout;
    auto* stateButton = new QToolButton(side);
    stateButton->setObjectName(prefix + QStringLiteral("FilterStateSB"));
    stateButton->setDefaultAction(stateAction);
    // Set after setDefaultAction, which copies the action's own tool tip onto the button and would
    // overwrite this one.
    stateButton->setToolTip(QStringLiteral("Фільтр по стану"));
    panel.stateCombo = new TDBLookupComboBox(side);
    panel.stateCombo->setObjectName(prefix + QStringLiteral("StateFilterCB"));
    auto* userButton = new QToolButton(side);
    userButton->setObjectName(prefix + QStringLiteral("FilterMasterUserSB"));
    userButton->setDefaultAction(userAction);
    userButton->setToolTip(QStringLiteral("Фільтр по користувачу"));
    panel.userCombo = new TDBLookupComboBox(side);
    panel.userCombo->setObjectName(prefix + QStringLiteral("MasterUserFilterCB"));
    filters->addWidget(stateButton, 0, 0);
    filters->addWidget(panel.stateCombo, 0, 1);
    filters->addWidget(userButton, 1, 0);
    filters->addWidget(panel.userCombo, 1, 1);
    layout->addLayout(filters);
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT TP_KEY_ID, TP_SNAME FROM TYPES WHERE TP_CATEGORY=:C AND "
                             "TP_PERIOD_ID=:P ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID"));
    q->setParam(QStringLiteral("C"), QString::fromLatin1(kind.stateCategory));
    q->setParam(QStringLiteral("P"), period);
    q->open();
    panel.stateCombo->SetListTable(QStringLiteral("TYPES"));
    panel.stateCombo->LoadList(*q, QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_SNAME"));
    q->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_SNAME IS NOT NULL ORDER BY U_SNAME COLLATE WIN1251_UA"));
    q->open();
    panel.userCombo->SetListTable(QStringLiteral("USERS"));
    panel.userCombo->LoadList(*q, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    panel.stateCombo->SetDataField(QStringLiteral("StateId"));
    panel.stateCombo->SetDataSource(filter);
    panel.userCombo->SetDataField(QStringLiteral("MasterUserId"));
    panel.userCombo->SetDataSource(filter);
    // The context object bounds the connection: once it is destroyed the callbacks are no longer
    // called. The actions are held as QPointer, so a deleted action reads as null and its filter
    // counts as off.
    QObject::connect(filter, &data::MemDataSet::dataChanged, context,
                     [fState = QPointer<QAction>(stateAction), fUser = QPointer<QAction>(userAction),
                      changed = std::move(changed), apply = std::move(apply)](const QString& field) {
                         changed();
                         const bool on = field == QLatin1String("TypeId") ||
                                         (field == QLatin1String("StateId") && fState && fState->isChecked()) ||
                                         (field == QLatin1String("MasterUserId") && fUser && fUser->isChecked());
                         if (on) apply();
                     });
    return panel;
}

// The setup is changed in place: parameters are appended behind those the caller put there, and
// the columns and the scroll callback are filled in. The settings pointer is stored as given, not
// copied.
TGrpListTreeForm* MakeCadTypeTree(QWidget* box, const CadTypeTreeKind& kind, TGrpTreeSetup& setup, int period,
                                  db::Query* list, std::initializer_list<const char*> listParams, int initialType,
                                  const core::SettingsList* settings, std::function<int()> currentType,
                                  std::function<void(int)> setType)
{
    auto* tree = new TGrpListTreeForm(box);
    tree->setObjectName(QStringLiteral("TypeTree"));
    const QString periodText = QString::number(period);
    // Names and values are matched by position, so each name added here or below needs exactly one
    // value in the same order.
    setup.paramNames << QStringLiteral("TP_CATEGORY") << QStringLiteral("TP_PERIOD_ID") << QStringLiteral("TP_KEY_ID");
    setup.paramValues << QString::fromLatin1(kind.category) << periodText << QStringLiteral("0");
    // The counts under the list's own parameters.
    for (const char* name : listParams) {
        const QString n = QString::fromLatin1(name);
        // A null list query or an unset parameter is skipped, so the tree's statement gets no
        // value for that name from here.
        if (list && list->hasParam(n) && !list->param(n).isNull()) {
            setup.paramNames << n;
            const QVariant v = list->param(n);
            // Values travel as text, so a date is written in ISO order and a date with time loses
            // its time part.
            setup.paramValues << (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime
                                      ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                      : v.toString());
        }
    }
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
    setup.countColumn = QString::fromLatin1(kind.countColumn);
    setup.countWidth = 30;
    // Positive keys are handed on as they are: 15 stays 15, while -1 and 0 both become 0.
    setup.initialId = initialType > 0 ? initialType : 0;
    setup.settings = settings;
    setup.onScroll = [currentType = std::move(currentType), setType = std::move(setType)](const QString& id) {
        if (id.isEmpty()) return;
        // The all-rows node (value -1) switches the type filter off.
        const QString all = D1->LookupField(QStringLiteral("TYPES"), {QStringLiteral("TP_KEY_ID")}, {id.toInt()},
                                            QStringLiteral("TP_VALUE_INTEGER"), false);
        // A node with key 40 gives type 40, or -1 when its TP_VALUE_INTEGER is -1.
        const int type = all.trimmed() == QLatin1String("-1") ? -1 : id.toInt();
        // The comparison stops a scroll onto the type already in force from setting it again.
        if (type != currentType()) setType(type);
    };
    // The setup must be complete by this call, callback and parameters included.
    tree->SetupGroupTree(box, setup);
    tree->SetEditContext(QString::fromLatin1(kind.category), QStringLiteral("Тип стенду"),
                         QString::fromLatin1(kind.editTable), QString::fromLatin1(kind.editColumn), periodText);
    return tree;
}

} // namespace cad
