#pragma once
// The period settings as data: every key of the period settings dialog with its section,
// how the store keeps it, what its control shows when the period has no row, and its
// control; the pages, the menu, the type and document-kind lists of the pages. One loader
// and one writer read these tables (OptionsForm.cpp), so every "Записати" and the load
// share their code.
#include <QString>
#include <QStringList>

namespace users::options {

// How the period store keeps a value.
enum class Store : unsigned char {
    Bool,      // the integer column, -1 or 0
    Integer,   // the integer column
    Float,     // the numeric column
    Date,      // the date column
    Text,      // the string column
    Lines      // the string column, the lines joined by "///"
};

// The control of a key.
enum class Ctl : unsigned char {
    Check,       // check box: "-1" checked
    DayRadio,    // two radio buttons: the first for "-1", the second (extra) for "0"
    RadioGroup,  // group box of radio buttons: the item index, or with Text the item's text of extra
    IndexCombo,  // list of items: the item index ("#0-1000": the items "0" to "1000"; "@statement-columns":
                 // the columns a statement import slot can fill)
    TextCombo,   // list of items: the item's text
    EditCombo,   // list of items that takes a typed text too: the text
    Edit,        // line edit: the text
    Password,    // line edit that hides what is typed
    Memo,        // several lines
    TypeEdit,    // default type of new documents: a TYPES tree over a field of the dialog's row
    GroupEdit,   // goods group: a GRP tree over a field of the dialog's row
    Language     // the fixed table of languages: the code
};

// Particular rules of a key.
enum Flag : unsigned {
    NoFlag = 0,
    PairKey = 1u << 0,        // the key is the prefix + the currency pair shown ("EUR/UAH")
    LoadZero = 1u << 1,       // a stored index that is no whole number shows as 0
    LoadOwnDefault = 1u << 2, // a stored index that is no whole number shows as the key's default
    IndexAsText = 1u << 3,    // the item index is stored as its decimal text
    Percent = 1u << 4,        // a number from 0 to 100
    Threshold = 1u << 5,      // a number of at least 0.001
    Delta = 1u << 6,          // a number; shown again as a number when the edit is left
    WholeNumber = 1u << 7     // a whole number typed in an edit
};

struct KeyDef {
    const char* section;   // the section its page's "Записати" passes
    const char* key;       // the key; for PairKey the prefix the pair follows
    Store store;
    const char* def;       // shown when the settings list has no entry; nullptr: nothing ("none")
    Ctl ctl;
    const char* control;   // object name of the control
    const char* caption;   // its label, check box or group box text
    const char* items;     // "|"-separated items of lists and radio groups
    const char* group;     // the group box of its page it stands in
    // TypeEdit: "field|category|clear action"; GroupEdit: "field|table"; DayRadio: "name|caption" of the
    // second button; RadioGroup with Text: the stored texts of the items, "|"-separated.
    const char* extra;
    unsigned flags;
    const char* storeSection;   // where it is written, when not under its own section
};

struct PageDef {
    const char* name;        // "ProgramTS"
    const char* title;
    const char* section;     // what its "Записати" passes; nullptr: no such button
    const char* saveButton;  // the button's object name
    const char* helpTopic;   // the help topic of its "Довідка"
};

struct MenuItemDef {
    const char* source;   // a table name (its caption shows) or the text itself
    const char* page;
};
struct MenuGroupDef {
    const char* caption;
    int image;
    QList<MenuItemDef> items;
};

// The type lists the pages open (TD2.EditTypeCategory).
struct TypeListDef {
    const char* action;
    const char* caption;     // of the button
    const char* page;
    const char* category;
    const char* listCaption;
    const char* column;
    const char* table;
    bool allPeriods;         // the rows of period 0 rather than of the dialog's period
    const char* combo;       // the default edit whose tree is read again afterwards; nullptr: none
};

// The document-kind lists (TD2.EditDocKinds).
struct DocKindListDef {
    const char* action;
    const char* caption;
    const char* page;
    int group;
    const char* listCaption;
    const char* column;
    const char* table;
};

// A period list a page shows (OptionsLists.h fills its group box).
struct PendingListDef {
    const char* page;
    const char* box;       // object name of the group box
    const char* caption;
};

// A control that is shown but not offered, and why.
struct DisabledDef {
    const char* control;
    const char* hint;
};

struct LanguageDef {
    int code;
    const char* name;
};

const QList<KeyDef>& Keys();
const QList<PageDef>& Pages();
const QList<MenuGroupDef>& Menu();
const QList<TypeListDef>& TypeLists();
const QList<DocKindListDef>& DocKindLists();
const QList<PendingListDef>& PendingLists();
const QList<DisabledDef>& DisabledControls();
const QList<LanguageDef>& Languages();
// The sections in the order a save of every section visits them.
QStringList SectionOrder();
// The section a key is written under.
QString StoreSectionOf(const KeyDef& key);
// The fields of the dialog's one-row dataset of default types and goods groups.
QStringList IniFields();
// The page whose "Записати" passes section; nullptr when none does.
const PageDef* PageOfSection(const QString& section);
const PageDef* PageByName(const QString& name);
// The page a key's control stands on.
const PageDef* PageOfKey(const KeyDef& key);

} // namespace users::options
