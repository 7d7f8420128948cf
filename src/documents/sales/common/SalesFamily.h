#pragma once
// The families of the sales documents: every editor and every list of an outgoing
// document is one member of a table below, and the shared editor and list shapes read
// their member's row instead of being written out for each kind.
#include <QList>
#include <QString>

namespace sales {

// How a member numbers its documents.
enum class Numbering {
    OwnFirmOrJur,   // the setting: 0 one counter per own firm, 1 per legal entity, else none
    OwnFirm,        // always one counter per own firm
    Period,         // one counter per accounting period
    None            // the number is typed
};

// One sales document editor.
struct SalesDocKind {
    const char* formClass;        // "TSchetForm"
    const char* caption;          // "Рахунок"
    const char* table;            // "SCHET"
    const char* prefix;           // "S_"
    const char* generator;        // "SCHET_KEY_GEN"
    const char* area;             // settings area, "Рахунок"; empty when the kind has none
    Numbering numbering;
    const char* numberingTable;   // the counter's document table ("VOZVRATC" counts alone)
    bool goods;                   // has goods lines (DOC_TOVAR)
    bool links;                   // has master links (TBL_SLAVE)
    bool responsible;             // asks the responsible user's password (save step 2)
    bool masterCheck;             // a project may be required (save step 4)
    bool journal;                 // offers a contact-history entry after the save (step 6)
    bool rate;                    // a currency rate column <P>KURS
    bool commitAlways;            // commits after a declined header write as well
    // Works on the purchase side (a power of attorney): the goods panel offers the groups
    // of incoming documents and the incoming prices.
    bool purchaseSide = false;
};
const QList<SalesDocKind>& SalesDocKinds();
// The member of a table; throws ProgramError for a table that has none.
const SalesDocKind& SalesDocKindOf(const QString& table);

// What the list's delete does with documents that have subordinates.
enum class SlaveCheck { None, Ask, Refuse };

// One sales document list.
struct SalesListKind {
    const char* formClass;     // "TListSchetForm"
    const char* caption;       // "Рахунки"
    const char* table;         // "SCHET"
    const char* keyColumn;     // "S_KEY_ID"
    const char* word;          // action names: "New" + word + "Action"
    const char* keys;          // dispatcher keys that open it, comma-separated
    const char* typeCategory;  // the type tree; empty without one
    const char* typeTitle;
    SlaveCheck slaveCheck;
    // The document word in the actions' captions.
    const char* newCaption;    // "Новий рахунок"
    const char* copyCaption;   // "Копія рахунку"
    const char* editCaption;   // "Редагувати рахунок"
    const char* deleteCaption; // "Стерти рахунок"
    const char* printCaption;  // "Друк рахунок"
    const char* filterTitle = nullptr;   // "Фільтр рахунків"; none: "Фільтр"
};
const QList<SalesListKind>& SalesListKinds();
const SalesListKind& SalesListKindOf(const QString& table);

} // namespace sales
