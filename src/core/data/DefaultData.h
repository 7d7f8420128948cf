#pragma once
// The rows the program itself writes into its directories: VAT rates, kinds of
// goods, the supplied entries of the type categories, the chart of accounts, the
// document kinds and the built-in CAD zones and configuration. Supplied rows carry
// negative keys or codes, so that a refill can replace them and leave the users'
// rows alone. Texts are UTF-8.
#include <QList>
#include <QString>
#include <span>

namespace core {

struct DefaultTaxRow {
    const char* grp;
    const char* codeRate;
    const char* sname;
    const char* notes;
    const char* value;   // written as text
};

struct DefaultTovarKindRow {
    const char* code;
    const char* sname;
    const char* notes;
};

// One supplied entry of a TYPES category (TP_CATEGORY, TP_SNAME, TP_VALUE_INTEGER).
struct DefaultTypeRow {
    const char* category;
    const char* sname;
    int value;
};

struct DefaultAccountRow {
    const char* code;
    const char* parentCode;   // "" at the root
    const char* title;
};

// A document kind of groups 2 to 4 (tax-invoice document types and reason codes).
struct DefaultDocKindRow {
    int group;
    int key;
    const char* code;
    const char* sname;
    const char* lname;
};

struct DefaultCadRow {
    int key;
    int layout;
    const char* sname;
};

std::span<const DefaultTaxRow> defaultTaxes();
std::span<const DefaultTovarKindRow> defaultTovarKinds();
// Every supplied entry of every category, category by category, each in its order.
std::span<const DefaultTypeRow> defaultTypes();
std::span<const DefaultAccountRow> defaultAccounts();
std::span<const char* const> defaultContractKinds();       // group 1, in order
std::span<const DefaultDocKindRow> defaultInvoiceKinds();  // groups 2, 3 and 4
std::span<const char* const> defaultVatExemptArticles();   // group 5, in order
std::span<const DefaultCadRow> defaultCadZones();
std::span<const DefaultCadRow> defaultCadConfigs();

constexpr int defaultAccountFirstKey = -3001;   // row n has the key -3001 - n
constexpr int defaultContractFirstKey = -101;
constexpr int defaultVatArticleFirstKey = -501;

// The supplied entries of one category (none for an unknown one).
QList<DefaultTypeRow> defaultTypesOf(const QString& category);

// A chart-of-accounts row as written: key and value, short name "code - title",
// long name the title, parent key (0 at the root).
struct AccountEntry {
    int key = 0;
    int parentKey = 0;
    QString sname;
    QString lname;
};
QList<AccountEntry> defaultAccountEntries();

// A document-kind row as written.
struct DocKindEntry {
    int key = 0;
    QString code;
    QString sname;
    QString lname;
};
// The supplied rows of a group 1 to 5 (none for another group).
QList<DocKindEntry> defaultDocKindsOf(int group);
// "Розділ 5 стаття 197 пункт 1 підпункт 2.а" for "197.1.2.а".
QString vatArticleLongName(const QString& article);

} // namespace core
