// The type and group trees: each built once per category (or table) and period, kept
// in the pick-tree cache, and copied into every combo tree that asks for it.
#include "core/controls/ComboTreeView.h"
#include "core/session/TD1.h"
#include "core/session/RequiredFieldLine.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>

namespace {

const char* const td1TypeTreeSql =
    "SELECT TP.* FROM TYPES TP  WHERE ( (TP.TP_KEY_ID=:TP_KEY_ID) OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  "
    "(TP.TP_VALUE_INTEGER<>-1) AND ((TP.TP_USER_ID=:TP_USER_ID) or (TP.TP_PERIOD_ID=:TP_PERIOD_ID))) )  ";
const char* const td1GroupTreeSql =
    " SELECT G.*, TG.*  FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID and TG.TG_MASTER_TABLE='GRP' "
    "WHERE (G.G_KEY_ID=:G_KEY_ID)  OR (((G.G_PERIOD_ID=:G_PERIOD_ID) OR (G.G_MF_ID=:G_MF_ID))  AND "
    "(G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID";

// What a type combo was filled from, so that it can be filled again when its list changes.
const char* const kComboCategory = "typeCategory";
const char* const kComboPeriod = "typePeriod";
const char* const kComboKeyField = "typeKeyField";

// A period text as a key parameter: an empty text matches nothing rather than failing.
QVariant td1PeriodParam(const QString& period)
{
    return period.trimmed().isEmpty() ? QVariant() : QVariant(period.trimmed());
}

} // namespace

QTreeWidget* TD1::GetTypeTree(const QString& category, const QString& period, const QString& keyField)
{
    if (auto* cached = qobject_cast<QTreeWidget*>(FindPickTree(category, period))) return cached;
    // A query of its own: the report queries may be holding a report's rows.
    std::unique_ptr<db::Query> query = NewQuery();
    // The chart of accounts orders parents first, so they are filled before their children.
    const QString order = category == QLatin1String("AccountCard") ? QStringLiteral("ORDER BY TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID")
                                                                 : QStringLiteral("ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID");
    query->setSql(QString::fromLatin1(td1TypeTreeSql) + order);
    query->setParamNull(QStringLiteral("TP_KEY_ID"));
    query->setParamNull(QStringLiteral("TP_USER_ID"));
    query->setParam(QStringLiteral("TP_CATEGORY"), category);
    query->setParam(QStringLiteral("TP_PERIOD_ID"), td1PeriodParam(period));
    query->open();
    auto tree = std::make_unique<QTreeWidget>();
    // Nodes nest by the row key; they carry the asked column's value.
    FillTreeNodes(*query, QStringLiteral("TP_KEY_ID"), keyField, *tree, QStringLiteral("TP_SNAME"),
                  QStringLiteral("TP_PARENT_ID"));
    query->close();
    AddPickTree(category, period, std::move(tree));
    return qobject_cast<QTreeWidget*>(FindPickTree(category, period));
}

QTreeWidget* TD1::GetGroupTree(const QString& table, const QString& period)
{
    const QString name = QStringLiteral("GRP-") + table;
    if (auto* cached = qobject_cast<QTreeWidget*>(FindPickTree(name, period))) return cached;
    std::unique_ptr<db::Query> query = NewQuery();
    query->setSql(QString::fromLatin1(td1GroupTreeSql));
    query->setParamNull(QStringLiteral("G_KEY_ID"));
    query->setParamNull(QStringLiteral("G_MF_ID"));
    query->setParam(QStringLiteral("G_MASTER_TABLE"), table);
    query->setParam(QStringLiteral("G_PERIOD_ID"), td1PeriodParam(period));
    query->open();
    auto tree = std::make_unique<QTreeWidget>();
    FillTreeNodes(*query, QStringLiteral("G_KEY_ID"), QStringLiteral("G_KEY_ID"), *tree, QStringLiteral("G_SNAME"),
                  QStringLiteral("TG_MASTER_ID"));
    query->close();
    AddPickTree(name, period, std::move(tree));
    return qobject_cast<QTreeWidget*>(FindPickTree(name, period));
}

TRyDBComboTreeView* TD1::ReplaceEditByComboTree(QLineEdit* edit)
{
    QWidget* parent = edit->parentWidget();
    auto* combo = new TRyDBComboTreeView(parent);
    // The layout hands back the edit's item: it is ours to free.
    if (parent && parent->layout()) delete parent->layout()->replaceWidget(edit, combo);
    combo->setGeometry(edit->geometry());
    combo->setSizePolicy(edit->sizePolicy());
    combo->setMinimumSize(edit->minimumSize());
    combo->setMaximumSize(edit->maximumSize());
    combo->setObjectName(edit->objectName());
    if (edit->testAttribute(Qt::WA_SetFont)) combo->setFont(edit->font());
    if (edit->testAttribute(Qt::WA_SetPalette)) {
        QPalette palette = combo->palette();
        palette.setColor(QPalette::Text, edit->palette().color(QPalette::Text));
        // Yellow marks a required field in the editors; the combo keeps its own colour.
        const QColor base = edit->palette().color(QPalette::Base);
        if (base != QColor(255, 255, 0)) palette.setColor(QPalette::Base, base);
        combo->setPalette(palette);
    }
    combo->setToolTip(edit->toolTip());
    if (edit->testAttribute(Qt::WA_SetCursor)) combo->setCursor(edit->cursor());
    combo->setEnabled(edit->isEnabled());
    combo->clear();
    combo->SetDropDownWidth(300);
    combo->SetDropDownHeight(300);
    combo->SetTreeViewRowSelect(true);
    combo->SetTreeViewHotTrack(true);
    combo->SetTreeViewRightClickSelect(true);
    combo->setVisible(!edit->isHidden());
    edit->hide();
    // A required field's check names the edit; its line and focus go to the combo.
    core::SetReplacingControl(edit, combo);
    return combo;
}

TRyDBComboTreeView* TD1::AttachTypeComboTree(QLineEdit* edit, data::MemDataSet* dataSource, const QString& dataField,
                                             const QString& category, const QString& period, const QString& keyField)
{
    QTreeWidget* tree = GetTypeTree(category, period, keyField);
    TRyDBComboTreeView* combo = ReplaceEditByComboTree(edit);
    CopyTreeNodes(*tree, *combo->GetTreeView());
    combo->setProperty(kComboCategory, category);
    combo->setProperty(kComboPeriod, period.trimmed());
    combo->setProperty(kComboKeyField, keyField);
    combo->SetDataSource(dataSource);
    combo->SetDataField(dataField);
    return combo;
}

void TD1::RefillTypeComboTrees(const QString& category, const QString& period)
{
    // Periods compare as numbers where they are ("0" and " 0" are one period).
    const auto samePeriod = [](const QString& a, const QString& b) {
        bool okA = false, okB = false;
        const int na = a.trimmed().toInt(&okA), nb = b.trimmed().toInt(&okB);
        return okA && okB ? na == nb : a.trimmed() == b.trimmed();
    };
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* combo = qobject_cast<TRyDBComboTreeView*>(widget);
        if (!combo || combo->property(kComboCategory).toString() != category ||
            !samePeriod(combo->property(kComboPeriod).toString(), period))
            continue;
        const QString comboPeriod = combo->property(kComboPeriod).toString();
        // The cache keeps one tree per category and period whatever column its nodes carry:
        // each combo is filled from a tree read for its own column.
        DropPickTreeCache(category, comboPeriod);
        QTreeWidget* tree = GetTypeTree(category, comboPeriod, combo->property(kComboKeyField).toString());
        CopyTreeNodes(*tree, *combo->GetTreeView());
        combo->RefreshFromField();
    }
}

TRyDBComboTreeView* TD1::AttachGroupComboTree(QLineEdit* edit, data::MemDataSet* dataSource, const QString& dataField,
                                              const QString& table, const QString& period)
{
    QTreeWidget* tree = GetGroupTree(table, period);
    TRyDBComboTreeView* combo = ReplaceEditByComboTree(edit);
    CopyTreeNodes(*tree, *combo->GetTreeView());
    combo->SetDataSource(dataSource);
    combo->SetDataField(dataField);
    return combo;
}

void TD1::FillGroupComboTree(TRyDBComboTreeView* combo, const QString& table, const QString& period)
{
    if (!combo) return;
    QTreeWidget* tree = GetGroupTree(table, period);
    CopyTreeNodes(*tree, *combo->GetTreeView());
    combo->RefreshFromField();
}
