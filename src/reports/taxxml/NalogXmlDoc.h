#pragma once
// One tax invoice as the XML writers read it: the current row of the header query, the
// goods query, the value rules that name fields, and the refusal of a document whose
// values its file cannot carry.
#include "platform/Error.h"
#include <QDate>
#include <QString>

#include <array>

namespace db {
class Field;
class Query;
}

namespace reports::taxxml {

// The document cannot make a valid file; the text says which and why, for the user.
class Refusal : public VedError {
public:
    using VedError::VedError;
};

// The goods query text of a tax invoice, opened with the parameter N_KEY_ID.
QString GoodsSql();

// The forms' four VAT columns, in their order, by rate code: "+" the basic rate of 20 %,
// "01" 0 % on supplies in Ukraine, "02" 0 % on export, "-" exempt from VAT.
enum VatColumn { BasicRateColumn, ZeroUkraineColumn, ZeroExportColumn, ExemptColumn, VatColumnCount };

// What the goods lines of a document put into each VAT column.
struct VatColumnSums {
    std::array<bool, VatColumnCount> used{};
    std::array<double, VatColumnCount> net{}, vat{}, gross{};
};
// The current document of head as its DECLAR file in folder (ending with "/"): a tax invoice
// as form J1201004, an adjustment as form J1201204. Its values are checked first; a
// document the form cannot carry is refused and nothing of it is written. The file's path.
QString WriteNalogDeclar(db::Query& head, db::Query& goods, const QString& folder);
QString WriteNalogKoregDeclar(db::Query& head, db::Query& goods, const QString& folder);
// The folder dialog of the exports, on start when that folder exists; false when cancelled.
// The chosen folder ends with "/".
bool ChooseExportFolder(const QString& start, QString& folder);

class NalogXmlDoc {
public:
    NalogXmlDoc(db::Query& head, db::Query* goods);

    bool IsAdjustment() const;
    // The column of that name in the header query, else in the goods query; "Поле не
    // знайдене: " and the name when neither has it.
    db::Field Field(const QString& name) const;
    // The field's text, refused when windows-1251 cannot hold a character of it.
    QString Raw(const QString& name) const;
    // Raw, escaped.
    QString Text(const QString& name) const;
    // Null, or nothing but blanks.
    bool IsBlank(const QString& name) const;
    QDate Date(const QString& name) const;
    double Number(const QString& name) const;

    // The goods line messages name (1, 2, …; 0 outside the goods walk).
    void SetGoodsLine(int line) { m_goodsLine = line; }

    // The VAT column of the current goods line: by the line's own rate when it carries its
    // own taxes, else by the document's. A rate the forms have no column for (another
    // code, or the basic code at a percent other than 20) refuses the document, naming
    // the line and its rate.
    VatColumn LineVatColumn() const;
    // Every line of goods walked (the line numbers set as it goes): the columns in use and
    // their sums. One column in use holds the document's own totals, as it computed them;
    // several hold the sums of their lines, each line's amounts rounded as its row is
    // written. A document without lines uses the column of its own rate.
    VatColumnSums VatColumnTotals(db::Query& goods);

    // "Податкову накладну № 45 від 03.03.2014" (or the adjustment's words).
    QString Label() const;
    // The value of field is not what the form asks (requirement), or it is blank.
    [[noreturn]] void RefuseValue(const QString& name, const QString& requirement) const;
    [[noreturn]] void Refuse(const QString& what, const QString& where) const;
    // Where the user corrects a field of this document.
    QString WhereOf(const QString& name) const;
    // What a field is, with whose it is ("телефон покупця «Альфа»").
    QString WordOf(const QString& name) const;

private:
    db::Query& m_head;
    db::Query* m_goods;
    int m_goodsLine = 0;
};

} // namespace reports::taxxml
