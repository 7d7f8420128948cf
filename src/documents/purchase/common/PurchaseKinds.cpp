/*
 * Holds two constant tables, one of document editors and one of list windows, and finds rows in
 * them by database table name. Both tables cover the same twelve table names, and that name is the
 * only link between an editor row and its list row. They are ordered differently (PRIHODIN is
 * second among the editors and fifth among the lists), so an index from one must not be used in
 * the other. Required columns are kept as one comma-separated text and split into names on
 * request.
 */
#include "documents/purchase/common/PurchaseKinds.h"

#include "platform/Error.h"

namespace purchase {

// Rows are filled by position, so their values must follow the field order of PurchaseDocKind. The
// three closing flags are all bool: swapping two still compiles and silently changes the kind. In
// the SCHETIN row true, false, true means a rate column, no journal entry, and required columns
// that apply to a template too. A setting name is given exactly in the BySetting rows. The
// generator is spelled out because it can't be built from the table name: PRIHODIN goes with
// PrihodIn_KEY_GEN.
const QList<PurchaseDocKind>& PurchaseDocKinds()
{
    using N = PurchaseNumbering;
    using T = PurchaseTotals;
    // formClass, table, prefix, caption, generator, numbering, numbering setting, totals,
    // required columns, rate column, journal, required for a template. A statement entry
    // keeps its rate itself, from the document it settles: the header panel leaves it be.
    static const QList<PurchaseDocKind> kinds = {
        {"TSchetInForm", "SCHETIN", "SIN_", "Вхідний рахунок (чек)", "SCHETIN_KEY_GEN", N::None, "", T::Goods,
         "SIN_F_ID,SIN_NUMBER,SIN_DDATE,SIN_TOTAL,SIN_CAT_ID,SIN_TYPE,SIN_KURS", true, false, true},
        {"TPrihodInForm", "PRIHODIN", "PIN_", "Прибуткова накладна", "PrihodIn_KEY_GEN", N::OwnFirm, "", T::Goods,
         "PIN_F_ID,PIN_NUMBER,PIN_TOTAL,PIN_DDATE,PIN_SHABLON_ID", false, false, true},
        {"TActInForm", "ACTIN", "AIN_", "Акт виконаних робіт", "ACTIN_KEY_GEN", N::None, "", T::Goods,
         "AIN_F_ID,AIN_NUMBER,AIN_TOTAL,AIN_DDATE,AIN_SHABLON_ID", false, false, true},
        {"TNalogInForm", "NALOGIN", "NIN_", "Вхідна: податкова накладна", "NALOGIN_KEY_GEN", N::None, "", T::Goods,
         "NIN_NUMBER,NIN_DDATE,NIN_F_ID,NIN_TOTAL,NIN_TERMS,NIN_DOC_TYPE,NIN_DOG_KIND,NIN_DOG_NUMBER,NIN_DOG_DDATE,"
         "NIN_ORIG_ID",
         false, false, true},
        {"TOstatInForm", "OSTATIN", "OIN_", "Ввід залишків", "OstatIn_KEY_GEN", N::BySetting,
         "Ввід залишків: метод нумерації", T::Goods, "OIN_F_ID,OIN_NUMBER,OIN_TOTAL,OIN_DDATE,OIN_SHABLON_ID", false,
         false, true},
        {"TActSpisForm", "ACTSPIS", "AS_", "Акт списання", "ActSpis_KEY_GEN", N::BySetting,
         "Акт списання: метод нумерації", T::Goods, "AS_F_ID,AS_NUMBER,AS_DDATE,AS_SHABLON_ID", false, false, true},
        {"TKasInForm", "KASIN", "KI_", "Прибутковий касовий ордер", "KASIN_KEY_GEN", N::BySetting,
         "Прибутковий касовий: метод нумерації", T::Split, "", false, false, true},
        {"TKasOutForm", "KASOUT", "KO_", "Видатковий касовий ордер", "KASOUT_KEY_GEN", N::BySetting,
         "Видатковий касовий: метод нумерації", T::Split, "", false, false, true},
        {"TAvansForm", "AVANS", "AV_", "Авансовий звіт", "AVANS_KEY_GEN", N::BySetting, "Авансовий: метод нумерації",
         T::Attached, "AV_NUMBER,AV_DDATE,AV_MF_CONTACT_ID,AV_TOTAL,AV_SHABLON_ID", false, false, true},
        {"TOplataForm", "OPLATA", "OP_", "Оплата з р/р", "OPLATA_KEY_GEN", N::BySetting, "Оплата: метод нумерації",
         T::Attached, "OP_NUMBER,OP_DDATE,OP_F_ID,OP_SHABLON_ID", false, false, true},
        {"TPDraftForm", "PDRAFT", "P_", "Платіжне доручення", "PDRAFT_KEY_GEN", N::BySetting, "ПД: метод нумерації",
         T::Attached,
         "P_F_B_CODE,P_F_BANK,P_F_LNAME,P_F_ACCOUNT,P_F_MFO,P_MF_LNAME,P_MF_ACC_ID,P_MF_CODE,P_MF_ACCOUNT,P_MF_BANK,"
         "P_MF_MFO,P_NUMBER,P_TOTAL,P_DDATE,P_USAGEALL,P_DATE_WRD,P_TOTAL_WRD",
         false, true, false},
        {"TVypiskaForm", "VYPISKA", "V_", "Банківська виписка", "VYPISKA_KEY_GEN", N::BySetting,
         "Виписка: метод нумерації", T::Split, "V_F_ID,V_NUMBER,V_TOTAL,V_DDATE", false, true, true},
    };
    // The list is built once, on the first call, and every later call returns the same object, so
    // references to its rows stay valid until the program's static objects are destroyed.
    return kinds;
}

// The match is exact and case-sensitive: "ACTIN" finds its row, while "actin" or an empty name
// ends in the exception.
const PurchaseDocKind& PurchaseDocKindOf(const QString& table)
{
    // The row must be taken by reference, since its address is handed to the caller; a copy made
    // by the loop would be gone on return.
    for (const PurchaseDocKind& k : PurchaseDocKinds())
        if (table == QLatin1String(k.table)) return k;
    // The function returns a reference and so has no value for "not found"; the name goes into the
    // message to show which table was asked for.
    throw ProgramError(QStringLiteral("Помилка програми. Невідомий вхідний документ: ") + table);
}

// Keeps the order of the text and doesn't trim, so a blank after a comma would become part of a
// column name. Where a row breaks its text over two literals, the first must end in a comma:
// without it NIN_DOG_DDATE and NIN_ORIG_ID would fuse into one name.
QStringList RequiredColumnsOf(const PurchaseDocKind& kind)
{
    // Skipping empty parts makes the empty text of KASIN and KASOUT give an empty list; otherwise
    // it would give one column with an empty name. Latin-1 suits these ASCII names but would
    // garble the Cyrillic captions and setting names of the same row.
    return QString::fromLatin1(kind.required).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Also filled by position, here mostly with neighbouring strings, so a missing caption shifts the
// rest without a type error until the closing flag. The two hints may be null, and a reader must
// allow for that: the find hint is set for ACTIN alone. Where copying has no caption, the field
// holds the action name made from the word, as KasIn gives CopyKasInAction; VYPISKA leaves both
// the new and copy captions empty.
const QList<PurchaseListKind>& PurchaseListKinds()
{
    // formClass, table, word, caption, menu, new, copy, edit, delete, delete hint, print,
    // find hint, presets
    static const QList<PurchaseListKind> kinds = {
        {"TListActInForm", "ACTIN", "ActIn", "Акти (вхідні)", "Акти вхідні", "Новий акт", "Копія акту",
         "Редагувати акт", "Стерти акт", "Стерти вибрані акти виконаних робіт", "Друк акту",
         "Розширений пошук видаткової за реквізитами", true},
        {"TListActSpisForm", "ACTSPIS", "ActSpis", "Акти списання", "Акти списання", "Новий акт списання",
         "Копія акту списання", "Редагувати акт списання", "Стерти акт списання", nullptr, "Друк акту списання",
         nullptr, true},
        {"TListOstatInForm", "OSTATIN", "OstatIn", "Вводи залишків", "Ввід залишків", "Новий ввід залишків",
         "Копія вводу залишків", "Редагувати ввід залишків", "Стерти ввід залишків", nullptr, "Друк вводу залишків",
         nullptr, false},
        {"TListSchetInForm", "SCHETIN", "SchetIn", "Вхідні рахунки (чеки)", "Вхідні рахунки", "Новий рахунок",
         "Копія рахунку", "Редагувати рахунок", "Стерти рахунок", nullptr, "Друк рахунок", nullptr, true},
        {"TListPrihodInForm", "PRIHODIN", "PrihodIn", "Прибуткові", "Прибуткові накладні", "Нова прибуткова",
         "Копія прибуткової", "Редагувати прибуткову", "Стерти прибуткову", nullptr, "Друк прибуткову", nullptr, true},
        {"TListPDraftForm", "PDRAFT", "PDraft", "Платіжні доручення", "Платіжні доручення", "Нове доручення",
         "Копія доручення", "Редагувати доручення", "Стерти доручення", "Стерти вибране доручення з бази",
         "Друк доручень", nullptr, true},
        // The copy of a received tax invoice has no caption of its own and sits in no menu.
        {"TListNalogInForm", "NALOGIN", "NalogIn", "Податкові (вхідні)", "Вхідні податкові накладні", "Нова накладна",
         "CopyNalogInAction", "Редагувати накладну", "Стерти накладну", nullptr, "Друк накладної", nullptr, true},
        // Cash orders and payments have no copy; their New applies no presets.
        {"TListKasInForm", "KASIN", "KasIn", "Прибуткові касові ордери", "Прибуткові касові ордери",
         "Новий касовий ордер", "CopyKasInAction", "Редагувати касовий ордер", "Стерти касовий ордер", nullptr,
         "Друк касовий ордер", nullptr, false},
        {"TListKasOutForm", "KASOUT", "KasOut", "Видаткові касові ордери", "Видаткові касові ордери",
         "Новий касовий ордер", "CopyKasOutAction", "Редагувати касовий ордер", "Стерти касовий ордер", nullptr,
         "Друк касовий ордер", nullptr, false},
        {"TListAvansForm", "AVANS", "Avans", "Авансові звіти", "Авансові звіти", "Новий авансовий звіт",
         "Копія авансового звіту", "Редагувати авансовий звіт", "Стерти авансовий звіт", nullptr,
         "Друк авансового звіту", nullptr, true},
        {"TListOplataForm", "OPLATA", "Oplata", "Оплати з р/р", "Оплати", "Нова оплата", "CopyOplataAction",
         "Редагувати оплату", "Стерти оплату", nullptr, "Друк оплати", nullptr, false},
        // Statement entries are made from contracts and invoices and by the import, never new.
        {"TListVypiskaForm", "VYPISKA", "Vypiska", "Виписки", "Виписки", "", "", "Редагувати виписку",
         "Стерти виписку", "Стерти вибрані виписки з бази", "Друк виписки", nullptr, false},
    };
    return kinds;
}

// Follows the same exact matching as the editor lookup, but over the list rows, so a table added
// to only one of the two tables is found by one lookup and throws in the other.
const PurchaseListKind& PurchaseListKindOf(const QString& table)
{
    for (const PurchaseListKind& k : PurchaseListKinds())
        if (table == QLatin1String(k.table)) return k;
    // The wording differs from the editor lookup's message, which tells which of the two tables
    // lacks the name.
    throw ProgramError(QStringLiteral("Помилка програми. Невідомий список вхідних документів: ") + table);
}

} // namespace purchase
