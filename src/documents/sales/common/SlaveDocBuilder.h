#pragma once
// The one way a sales document is made on the basis of another one: the method allowed by
// the settings, the amount chosen, the new document's editor filled from the master row
// (goods lines scaled to the amount, its own number or one of the master's counter, the
// reference text, the columns that must match the master, frozen, and the link to the
// master), its totals computed and the editor shown. Each pair of master and subordinate
// kinds is a table of what differs.
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace sales {

class TSalesDocForm;

struct SlaveDocPlan {
    QString masterTable;     // "DOG"
    QString slaveTable;      // "SCHET"
    QString methodSetting;   // "Настройки: документи на основі договорів"; empty: always allowed
    QString numberSetting;   // "-1": the number comes from the master's counter ...
    QString formatSetting;   // ... in this format ("_номер1_-_номер_" when the setting is missing)
    QString textColumn;      // the reference text ("S_DOGOVOR"); empty: none
    QString textPrefix;      // "Дог. ": the text is the prefix, the number, " від ", the date
    QStringList masterColumns;   // copied from the master row ...
    QStringList slaveColumns;    // ... into these columns of the new header
    QStringList frozen;          // the new document's read-only columns
    bool askAmount = true;       // the amount dialog; otherwise the master's whole total
    bool copyGoods = true;
    // A new editor of the subordinate kind.
    std::function<std::unique_ptr<TSalesDocForm>()> createEditor;
    // Before the amount is asked: false stops (after its own message); rate is what the
    // amount dialog prices a debt at.
    std::function<bool(const data::MemDataSet& master, const core::SettingsList& settings, double& rate)> check;
    // After the common fill, before the totals: what only this pair takes over.
    std::function<void(TSalesDocForm& editor, const data::MemDataSet& master, double amount, double rate)> fill;
};

// The column prefix of a master table ("SCHET": "S_", "PRIHODIN": "PIN_").
QString MasterPrefix(const QString& table);
// The number the master's counter of slaveTable gives next, without taking it.
QString PeekSlaveNumber(const QString& masterTable, int masterKey, const QString& slaveTable,
                        const QString& masterNumber, const QString& format);
// The master row of a table by key, opened (empty when there is none).
std::unique_ptr<db::Query> OpenMasterRow(const QString& table, int key);
// The master row of a table by key (empty when there is none).
void LoadMasterRow(const QString& table, int key, data::MemDataSet& row);

// "Сума для документу на основі" over the master row of key: true and the amount when the
// user chose one, false (amount unchanged) when he closed it. sharesGoods: the amount shares
// out the master's goods lines.
bool AskSlaveAmount(const QString& masterTable, int masterKey, const QString& slaveTable, double rate, double& amount,
                    bool sharesGoods);

// Fills an opened new editor from the master (goods, InitNewDocument, number, text, columns,
// link, frozen list, the pair's own fill, totals). False when the new document cannot be
// made (the goods could not be shared out, the editor refused its defaults).
bool FillSlaveDocument(const SlaveDocPlan& plan, TSalesDocForm& editor, const data::MemDataSet& master,
                       double amount, double rate, const core::SettingsList& settings);

// A document whose lines were shared out of its master's by the amount chosen totals that
// amount to the kopeck: what rounding the parts left goes onto the price of its line of the
// largest amount (at the fewest decimals that bring the total to the amount).
void FitGoodsToTotal(TSalesDocForm& editor, double amount);

// The whole run for master key: method, check, amount, own firm, editor filled and shown.
// Returns the key the new document was saved under; 0 when nothing was saved.
int MakeSlaveDocument(const SlaveDocPlan& plan, int masterKey, const core::SettingsList& settings);

} // namespace sales
