#pragma once
// Goods valued first in, first out: every outgoing goods line (waybills, returns to
// suppliers, write-off acts) is covered, in date order, by the earliest incoming goods
// lines (receipts, customer returns, opening balances) of the same goods that still have
// quantity left. One routine serves the movement per batch, the sales with their cost,
// and the filling of waybill lines with their source batch.
#include <QDate>
#include <QList>
#include <QString>

namespace core { class SettingsList; }

namespace reports {

enum FifoMode : unsigned char {
    kFifoMovement = 0,   // per batch: start, received, issued, left; to a workbook
    kFifoSales = 1,      // every issue of the period split by its batches; to a workbook
    kFifoFillWaybills = 2,   // the goods lines of the documents get their batch and cost
};

// The report. myFirmList: comma-separated MY_FIRM keys; docTable and docIdList: the
// documents whose goods lines are filled (mode 2); shablonId: a SHABLON key for the
// workbook (0: none). Returns true when the report was produced or the lines were
// written, false when it ended after its message (or silently at the user's word).
// announce: mode 2 shows its confirmation.
bool BuildTovarFifoReport(unsigned char mode, const QString& myFirmList, const QString& docTable,
                          const QDate& dateFrom, const QDate& dateTo, const QString& docIdList,
                          const core::SettingsList& settings, int shablonId, bool announce = true);

// One waybill of the waybill list's FIFO filling.
struct FifoWaybillRef {
    int key = 0;
    QDate date;
    int myFirm = 0;
};
// Fills each waybill's lines with its own date as the period, oldest first; stops at the
// first that fails (its message was shown). After all: the confirmation, once.
bool FillWaybillsByFifo(QList<FifoWaybillRef> waybills, const core::SettingsList& settings);

// The statement of the incoming (or outgoing) goods lines, with the own firms written in;
// its parameter QDATE is the end of the period.
QString FifoLoadStatement(bool incoming, const QString& myFirmList);

// The movement up to the rows a workbook would receive, without any question or output:
// the number of batch rows. For measuring.
int FifoMovementRowCount(const QString& myFirmList, const QDate& dateFrom, const QDate& dateTo);

} // namespace reports
