/*
 * Keeps the fixed descriptions of the outgoing documents in two tables, one row per editor and one
 * per list, and finds a row by its database table name. The shared forms read names, numbering,
 * rights to offer and save steps from these rows instead of branching on the kind. The two tables
 * are joined only by the table name: a list form takes its key column from the list row and its
 * column prefix from the document row, so the two must agree. Both are built on first use and
 * never change afterwards.
 */
#include "documents/sales/common/SalesFamily.h"

#include "platform/Error.h"

namespace sales {

// The rows are filled by position, so a flag in the wrong place still compiles and silently
// changes a kind's behaviour. The PROEKT row, for example, ends in false, false, true, false,
// true, false, true: no goods, no links, the responsible user asked, no project check, a journal
// entry offered, no rate column, and a commit even after a declined header write. Only DOV gives
// purchaseSide; the other rows keep its default, false.
const QList<SalesDocKind>& SalesDocKinds()
{
    // formClass, caption, table, prefix, generator, area, numbering, counter table,
    // goods, links, responsible, master check, journal, rate, commit always[, purchase side]
    static const QList<SalesDocKind> kinds = {
        {"TActForm", "Акт виконаних робіт", "ACT", "A_", "ACT_KEY_GEN", "Акт", Numbering::OwnFirmOrJur, "ACT", true,
         true, false, true, true, false, false},
        {"TDogForm", "Договір", "DOG", "D_", "DOG_KEY_GEN", "Договір", Numbering::OwnFirmOrJur, "DOG", true, true, true,
         true, true, true, true},
        {"TRashodForm", "Видаткова накладна", "RASHOD", "R_", "RASHOD_KEY_GEN", "Видаткова", Numbering::OwnFirmOrJur,
         "RASHOD", true, true, false, true, true, false, false},
        {"TNalogForm", "Податкова накладна", "NALOG", "N_", "NALOG_KEY_GEN", "Податкова", Numbering::OwnFirmOrJur,
         "NALOG", true, true, false, true, true, false, false},
        {"TSchetForm", "Рахунок", "SCHET", "S_", "SCHET_KEY_GEN", "Рахунок", Numbering::OwnFirmOrJur, "SCHET", true,
         true, true, true, true, true, true},
        {"TDovForm", "Довіреність", "DOV", "DV_", "Dov_KEY_GEN", "", Numbering::OwnFirm, "DOV", true, true, false, false,
         false, false, false, true},
        {"TOfferForm", "Пропозиція", "OFFER", "OF_", "OFFER_KEY_GEN", "Пропозиція", Numbering::Period, "OFFER", false,
         true, true, true, true, false, true},
        {"TProektForm", "Проект", "PROEKT", "PK_", "PROEKT_KEY_GEN", "Проект", Numbering::Period, "PROEKT", false,
         false, true, false, true, false, true},
        {"TFormaForm", "Форма", "FORMA", "FR_", "FORMA_KEY_GEN", "", Numbering::None, "FORMA", true, true, true, true,
         false, false, false},
        {"TVozvratCForm", "Накладна на повернення (від клієнта)", "VOZVRATC", "VC_", "VozvratC_KEY_GEN", "Видаткова",
         Numbering::OwnFirmOrJur, "VOZVRATC", true, true, false, true, true, false, false},
        {"TVozvratPForm", "Накладна на повернення (постачальнику)", "VOZVRATP", "VP_", "VozvratP_KEY_GEN", "Видаткова",
         Numbering::None, "VOZVRATP", true, true, false, true, true, false, false},
    };
    return kinds;
}

// The comparison is exact and case-sensitive: "SCHET" gives the TSchetForm row, "schet" throws. No
// two rows share a table, so the first match is the only one.
const SalesDocKind& SalesDocKindOf(const QString& table)
{
    for (const SalesDocKind& k : SalesDocKinds())
        if (table == QLatin1String(k.table)) return k;
    // The result is a reference and cannot say "none", so an unknown table ends in an exception
    // that names it.
    throw ProgramError(QStringLiteral("Помилка програми. Невідомий вихідний документ: ") + table);
}

// Captions are Cyrillic and have to be read with QString::fromUtf8, while class names, tables,
// columns and action words are plain ASCII. For a row with a table, the key column is the
// document's prefix plus "KEY_ID": "S_" gives "S_KEY_ID".
const QList<SalesListKind>& SalesListKinds()
{
    // Subordinates are asked about for DOG, SCHET, OFFER and FORMA, forbid the delete for PROEKT,
    // and are not checked for the rest. Only SCHET gives its own filterTitle.
    static const QList<SalesListKind> kinds = {
        {"TListActForm", "Акти", "ACT", "A_KEY_ID", "Act", "MY_FIRM>ACT,FIRM>ACT,PROEKT>ACT,DOG>ACT,SCHET>ACT", "", "",
         SlaveCheck::None, "Новий акт", "Копія акту", "Редагувати акт", "Стерти акт", "Друк акту"},
        {"TListDogForm", "Договори", "DOG", "D_KEY_ID", "Dog", "PERIOD>DOG,MY_FIRM>DOG,FIRM>DOG,PROEKT>DOG", "DogType",
         "Тип договору", SlaveCheck::Ask, "Новий договір", "Копія договору", "Редагувати договір", "Стерти договір",
         "Друк договір"},
        {"TListRashodForm", "Видаткові", "RASHOD", "R_KEY_ID", "Rashod",
         "PERIOD>RASHOD,MY_FIRM>RASHOD,FIRM>RASHOD,PROEKT>RASHOD,DOG>RASHOD,SCHET>RASHOD", "RashodType",
         "Тип видаткової", SlaveCheck::None, "Нова видаткова", "Копія видаткової", "Редагувати видаткову",
         "Стерти видаткову", "Друк видаткової"},
        {"TListNalogForm", "Податкові", "NALOG", "N_KEY_ID", "Nalog",
         "MY_FIRM>NALOG,FIRM>NALOG,PROEKT>NALOG,DOG>NALOG,SCHET>NALOG", "", "", SlaveCheck::None, "Нова податкова",
         "Копія податкової", "Редагувати податкову", "Стерти податкову", "Друк податкової"},
        {"TListSchetForm", "Рахунки", "SCHET", "S_KEY_ID", "Schet",
         "PERIOD>SCHET,MY_FIRM>SCHET,FIRM>SCHET,PROEKT>SCHET,DOG>SCHET", "SchetType", "Тип рахунку", SlaveCheck::Ask,
         "Новий рахунок", "Копія рахунку", "Редагувати рахунок", "Стерти рахунок", "Друк рахунок",
         "Фільтр рахунків"},
        {"TListDovForm", "Довіреності", "DOV", "DV_KEY_ID", "Dov", "MY_FIRM>DOV,FIRM>DOV,SCHETIN>DOV", "", "",
         SlaveCheck::None, "Нова довіреність", "Копія довіреності", "Редагувати довіреність", "Стерти довіреність",
         "Друк довіреності"},
        {"TListOfferForm", "Пропозиції", "OFFER", "OF_KEY_ID", "Offer", "PERIOD>OFFER,FIRM>OFFER,PROEKT>OFFER",
         "OfferType", "Тип пропозиції", SlaveCheck::Ask, "Нова пропозиція", "Копія пропозиції",
         "Редагувати пропозицію", "Стерти пропозицію", "Друк пропозиція"},
        {"TListProektForm", "Проекти", "PROEKT", "PK_KEY_ID", "Proekt", "PERIOD>PROEKT,FIRM>PROEKT", "ProektType",
         "Тип проекту", SlaveCheck::Refuse, "Новий проект", "Копія проекту", "Редагувати проект", "Стерти проект",
         "Друк проект"},
        {"TListFormaForm", "Форми", "FORMA", "FR_KEY_ID", "Forma", "PERIOD>FORMA,FIRM>FORMA,PROEKT>FORMA", "FormaType",
         "Тип форми", SlaveCheck::Ask, "Нова форма", "Копія форми", "Редагувати форму", "Стерти форму", "Друк форми"},
        {"TListVozvratCForm", "Накладні повернення від клієнта", "VOZVRATC", "VC_KEY_ID", "VozvratC",
         "MY_FIRM>VOZVRATC,FIRM>VOZVRATC", "", "", SlaveCheck::None, "Нова накладна", "Копія накладної",
         "Редагувати накладну", "Стерти накладну", "Друк накладної"},
        {"TListVozvratPForm", "Накладні повернення постачальнику", "VOZVRATP", "VP_KEY_ID", "VozvratP",
         "MY_FIRM>VOZVRATP,FIRM>VOZVRATP", "", "", SlaveCheck::None, "Нова накладна", "Копія накладної",
         "Редагувати накладну", "Стерти накладну", "Друк накладну"},
        {"TListEventForm", "Події", "", "", "Event", "Події", "EventType", "", SlaveCheck::None, "", "", "", "", ""},
    };
    // A caller may keep a row's address, as the list form does: the list is const and static, so
    // its rows do not move.
    return kinds;
}

// An empty name finds a row here, because the event list has no table: SalesListKindOf("") returns
// it, while SalesDocKindOf("") throws.
const SalesListKind& SalesListKindOf(const QString& table)
{
    for (const SalesListKind& k : SalesListKinds())
        if (table == QLatin1String(k.table)) return k;
    throw ProgramError(QStringLiteral("Помилка програми. Невідомий список вихідних документів: ") + table);
}

} // namespace sales
