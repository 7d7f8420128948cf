/*
 * Supplies the purchase list frame with what it needs to list, print, edit and delete cash orders
 * of either kind. One class serves both tables: the name given to the constructor is kept in
 * m_table, and from it follow the column prefix, the SQL, the columns, the editor and the delete
 * call. The SQL and column builders are static and take the table name, so they can be used
 * without a list. The copy action is taken away in two places that have to agree,
 * CreateKindActions and MenuOrder.
 */
#include "documents/purchase/cash/ListKasForms.h"

#include "core/session/TD1.h"
#include "documents/purchase/cash/KasForms.h"
#include "framework/dm2/TD2.h"

#include <QAction>

namespace purchase {

namespace {

// The list of either kind: prefix KI_ or KO_, table KASIN or KASOUT.
QString kasListSql(const QString& t, const QString& p)
{
    // The two joins mean the same; only the order of the operands and the spacing differ between
    // the kinds.
    const QString contactJoin = t == QLatin1String("KASIN") ? QStringLiteral("(K.KI_MF_CONTACT_ID=MFC.MFC_KEY_ID)")
                                                            : QStringLiteral("(MFC.MFC_KEY_ID=K.KO_MF_CONTACT_ID)");
    const QString contactSep = t == QLatin1String("KASIN") ? QStringLiteral(" ") : QStringLiteral("  ");
    // An order is listed by its own key even when deleted or a template; the other conditions
    // require both flags to be 0. The start date limits only the own-firm condition, so an older
    // order is left out there but still appears under its counterparty or master document. The
    // inner joins drop an order whose own firm or period is missing, while the left joins keep one
    // without a counterparty, contact or user. Within one date the higher key comes first.
    return QStringLiteral("SELECT K.*, U.*, F.*, MF.*, PD.*, MFC.* FROM ") + t +
           QStringLiteral(" K  LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=K.") + p +
           QStringLiteral("F_ID)  INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID= K.") + p +
           QStringLiteral("MF_ID)  INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN MY_FIRM_CONTACT MFC "
                          "ON ") +
           contactJoin + contactSep +
           QStringLiteral("LEFT JOIN USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE ((K.") + p + QStringLiteral("KEY_ID=:") +
           p + QStringLiteral("KEY_ID)  OR ( (((K.") + p + QStringLiteral("MF_ID=:M_KEY_ID) AND (K.") + p +
           QStringLiteral("DDATE>=:") + p + QStringLiteral("DDATE))  OR (K.") + p +
           QStringLiteral("F_ID=:F_KEY_ID)  OR (K.") + p +
           QStringLiteral("KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('SCHETIN', :SIN_KEY_ID, '") + t +
           QStringLiteral("'))) OR (K.") + p + QStringLiteral("KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('DOG', :D_KEY_ID, '") +
           t + QStringLiteral("'))) OR (K.") + p +
           QStringLiteral("KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('SCHET', :S_KEY_ID, '") + t +
           QStringLiteral("'))))  AND (K.") + p + QStringLiteral("IS_DELETED=0)  AND (K.") + p +
           QStringLiteral("IS_TEMPLATE=0)) )  ORDER BY ") + p + QStringLiteral("DDATE DESC , ") + p +
           QStringLiteral("KEY_ID DESC ");
}

QString kasPrefix(const QString& table)
{
    // Every table name but KASOUT gets the receipt prefix, so a new kind would need its own case
    // here.
    return table == QLatin1String("KASOUT") ? QStringLiteral("KO_") : QStringLiteral("KI_");
}

} // namespace

// The table name goes to the base as a list kind and is also kept, because the overrides choose
// their variant by it.
TListKasForm::TListKasForm(const QString& table, QWidget* parent)
    : TPurchaseListForm(PurchaseListKindOf(table), parent), m_table(table)
{
}

TListKasInForm::TListKasInForm(QWidget* parent) : TListKasForm(QStringLiteral("KASIN"), parent) {}
TListKasOutForm::TListKasOutForm(QWidget* parent) : TListKasForm(QStringLiteral("KASOUT"), parent) {}

QString TListKasForm::ListSqlText(const QString& table) { return kasListSql(table, kasPrefix(table)); }

QString TListKasForm::PrintSqlText(const QString& table)
{
    // Both kinds keep the alias KI.
    const QString p = kasPrefix(table);
    // This selects one order by key, for KASOUT through :KO_KEY_ID, and does not look at the
    // deleted or template flags. All joins are left joins, so an order lacking its firm, bank
    // account, contact or template still gives a row. Most columns carry no alias, so their names
    // must stay unique among the joined tables.
    return QStringLiteral("SELECT KI.*, F.*, MF.*, MFB.*, PD.*, SH.*, MFC.*  FROM ") + table +
           QStringLiteral(" KI  LEFT JOIN FIRM_VIEW F ON (") + p +
           QStringLiteral("F_ID=F_KEY_ID)  LEFT JOIN MY_FIRM MF ON (M_KEY_ID=") + p +
           QStringLiteral("MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=") + p +
           QStringLiteral("MF_ACC_ID)  LEFT JOIN MY_FIRM_CONTACT MFC ON (MFC_KEY_ID=") + p +
           QStringLiteral("MF_CONTACT_ID)  LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN SHABLON SH ON (") + p +
           QStringLiteral("SHABLON_ID=SH_KEY_ID)  WHERE ") + p + QStringLiteral("KEY_ID=:") + p +
           QStringLiteral("KEY_ID ORDER BY ") + p + QStringLiteral("KEY_ID");
}

const QList<PurchaseListColumn>& TListKasForm::KasColumns(const QString& table)
{
    // Both lists are built once, on the first call, and live until the program ends, so the
    // returned reference stays valid. They match entry for entry except for the prefix; a change
    // to one usually belongs in the other too.
    static const QList<PurchaseListColumn> in = {
        {"KI_ACTIVE", "А", 10},          {"KI_DDATE", "Дата", 60},
        {"KI_NUMBER", "Номер", 60},      {"F_SNAME", "Фірма", 140},
        {"MFC_CONTACT", "Підзвітна особа", 140}, {"KI_TOTAL", "Сума", 80},
        {"U_SNAME", "Відповідальний", 100},      {"KI_USERNAME", "Змінив", 70},
        {"KI_CHNG_DDATE", "Змінено", 130},       {"KI_CRT_DDATE", "Створено", 130},
    };
    static const QList<PurchaseListColumn> out = {
        {"KO_ACTIVE", "А", 10},          {"KO_DDATE", "Дата", 60},
        {"KO_NUMBER", "Номер", 60},      {"F_SNAME", "Фірма", 140},
        {"MFC_CONTACT", "Підзвітна особа", 140}, {"KO_TOTAL", "Сума", 80},
        {"U_SNAME", "Відповідальний", 100},      {"KO_USERNAME", "Змінив", 70},
        {"KO_CHNG_DDATE", "Змінено", 130},       {"KO_CRT_DDATE", "Створено", 130},
    };
    return table == QLatin1String("KASOUT") ? out : in;
}

QString TListKasForm::PrintFile() const
{
    // The same word heads both names passed on: a payment order passes "Видатковий касовий:
    // префікс" and "Видатковий касовий: зберігати до файлу", with "Кас-_" between them.
    const bool out = m_table == QLatin1String("KASOUT");
    const QString word = out ? QStringLiteral("Видатковий касовий: ") : QStringLiteral("Прибутковий касовий: ");
    return PrintFileName(word + QStringLiteral("префікс"), out ? QStringLiteral("Кас-_") : QStringLiteral("Кас+_"),
                         word + QStringLiteral("зберігати до файлу"));
}

TPurchaseDocForm* TListKasForm::CreateEditor()
{
    // The list is the editor's Qt parent, so an editor not deleted earlier goes with the list.
    if (m_table == QLatin1String("KASOUT")) return new TKasOutForm(this);
    return new TKasInForm(this);
}

bool TListKasForm::DeleteKeys(const QString& keys)
{
    if (m_table == QLatin1String("KASOUT")) return D2->DeleteKasOut(keys, ListQuery(), Settings());
    return D2->DeleteKasIn(keys, ListQuery(), Settings());
}

// If the frame has no such action, DropListAction gets null and does nothing.
void TListKasForm::CreateKindActions() { DropListAction(*this, FindAction(ActionName("Copy"))); }

QStringList TListKasForm::MenuOrder() const
{
    QStringList order = TPurchaseListForm::MenuOrder();
    // The name has to leave the order too, since dropping the action does not change the list of
    // names the base returns.
    order.removeAll(ActionName("Copy"));
    return order;
}

void DropListAction(TPurchaseListForm& list, QAction* action)
{
    if (!action) return;
    // Removing the action from the list does not destroy it, and it may still sit in a menu or on
    // another widget. That is why its shortcut is cleared and it is hidden as well.
    list.removeAction(action);
    action->setShortcut(QKeySequence());
    action->setVisible(false);
}

} // namespace purchase
