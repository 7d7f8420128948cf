#pragma once
// The twelve purchase, cash and bank document kinds: every editor and list of subsystem 5
// is one row of the tables below, and the shared editor and list frames read their row
// instead of being written out for each kind.
#include <QList>
#include <QString>
#include <QStringList>

namespace purchase {

// How a kind numbers its new documents.
enum class PurchaseNumbering {
    None,        // the supplier's number is typed
    BySetting,   // the kind's setting: 0 one counter per own firm, 1 per legal entity, else none
    OwnFirm      // always one counter per own firm
};

// How a kind's totals come about.
enum class PurchaseTotals {
    Goods,       // recomputed from its own goods lines
    Split,       // the typed gross total split into net, VAT and ПзР
    Attached     // summed as stored over the lines of the attached incoming invoices
};

// One editor of the subsystem.
struct PurchaseDocKind {
    const char* formClass;          // "TActInForm"
    const char* table;              // "ACTIN"
    const char* prefix;             // "AIN_"
    const char* caption;            // "Акт виконаних робіт"
    const char* generator;          // as written, in mixed case for three kinds
    PurchaseNumbering numbering;
    const char* numberingSetting;   // the setting of BySetting; empty otherwise
    PurchaseTotals totals;
    const char* required;           // the required columns in their order, comma-separated
    bool rate;                      // has a currency rate column <P>KURS
    bool journal;                   // a contact-history journal entry follows the save
    bool requiredForTemplate;       // false: a template skips the required columns
};
const QList<PurchaseDocKind>& PurchaseDocKinds();
// The kind of a table; throws ProgramError for a table that is none.
const PurchaseDocKind& PurchaseDocKindOf(const QString& table);
QStringList RequiredColumnsOf(const PurchaseDocKind& kind);

// One list window of the subsystem.
struct PurchaseListKind {
    const char* formClass;      // "TListActInForm"
    const char* table;          // "ACTIN"
    const char* word;           // the action names: "New" + word + "Action"
    const char* caption;        // the design caption
    const char* menuCaption;    // the window's own menu
    const char* newCaption;
    const char* copyCaption;
    const char* editCaption;
    const char* deleteCaption;
    const char* deleteHint;     // may be null
    const char* printCaption;
    const char* findHint;       // may be null
    bool presets;               // New and Copy apply the dispatcher's presets
};
const QList<PurchaseListKind>& PurchaseListKinds();
const PurchaseListKind& PurchaseListKindOf(const QString& table);

} // namespace purchase
