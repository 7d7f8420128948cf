#pragma once
// The control of the general stock. While the period's setting "Товари: заборонити видачу
// склад 0" is on and the document's own firm controls the general stock («Контроль
// загальних залишків», M_SKLADALL_CONTROL), an outgoing document takes no more of a goods
// item than the general stock holds: the goods picker refuses a line that would, the
// goods-line editor a quantity that grows past it, and the save refuses the document whose
// write would take the stock below nothing (every way its lines came, copied from a master
// too). Services and transport costs are never on stock and never short of it.
#include <QList>
#include <QString>

namespace core { class SettingsList; }
namespace data { class MemDataSet; }

namespace framework::stock {

// The setting that switches the control on, as the period settings name it.
extern const char* const kBanSetting;   // "Товари: заборонити видачу склад 0"

// Whether a document of the table takes goods from the stock or reserves them (a waybill,
// an act, a write-off act, a return to the supplier, an invoice, a contract); an unknown
// (empty) table is taken as one that does.
bool TakesStock(const QString& table);

// Whether the general stock is controlled for documents of the own firm.
bool GeneralControlOn(const core::SettingsList& settings, int myFirmKey);

// A goods item a line or a document takes more of than the stock holds.
struct Shortage {
    int goodsKey = 0;
    QString name;            // TV_SNAME
    double onHand = 0;       // what the stock holds of it
    double available = 0;    // what of that the reservations of other documents leave
    double missing = 0;      // what the line or the document takes beyond its limit; 0: none
    bool short_() const { return missing > 0.00001; }
};

// "«Стіл»: на складі 7, вільно від резервів 2, не вистачає 1."
QString ShortageLine(const Shortage& shortage);

// What the lines of a document hold of a goods item, with extra more, take beyond its
// available general stock; the document's stored lines already count in that stock, so
// they are counted back (the lines name their document once one of them is stored). No
// shortage for goods that are not kept on stock.
Shortage LinesShortage(const data::MemDataSet& lines, int goodsKey, double extra);

// Inside the session's running write, after the document's goods lines were written: the
// goods items this write takes below nothing, on hand or available beyond reservations.
QList<Shortage> ShortagesOfWrite();

// Inside the running write: when the control is on for the own firm and the write leaves a
// shortage, the message naming the goods and what is missing ("… Документ не записано.");
// empty when the write may commit. The caller rolls the write back before telling it, so
// no row stays locked while the user reads.
QString WriteRefusal(const core::SettingsList& settings, int myFirmKey);

} // namespace framework::stock
