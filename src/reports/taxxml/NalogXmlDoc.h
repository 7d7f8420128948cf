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

// What the goods lines of a document put into each VAT column, in kopecks: a column's net
// the sum of its rows, its gross its net and VAT together.
struct VatColumnSums {
    std::array<bool, VatColumnCount> used{};
    std::array<double, VatColumnCount> net{}, vat{}, gross{};
    // The form's total of one amount over the columns: the sum of the columns' amounts.
    static double Total(const std::array<double, VatColumnCount>& amounts);
};
// An amount as a row or a total of the forms shows it: in kopecks, halves away from zero.
double FormAmount(double value);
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
    // their sums. Each column's net is the sum of its rows as they are written, whatever
    // precision the lines were stored with; its VAT the sum of its lines' VAT, or, when it is
    // the only column, the document's own VAT; its gross the two together. A document
    // without lines uses the column of its own rate with its own net and VAT.
    VatColumnSums VatColumnTotals(db::Query& goods);
    // A field's amount as the forms show it (FormAmount).
    double Amount(const QString& name) const;
    // The goods line is a service: it has no code of goods (УКТ ЗЕД), and the forms have no
    // column for its classifier code.
    bool IsService() const;

    // What the refusals say the document cannot be: "експортувати до XML" unless told.
    void SetRefusedAction(const QString& action) { m_action = action; }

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
    QString m_action = QStringLiteral("експортувати до XML");
};

// The printed forms of a tax invoice and of its adjustment have columns for the same rates
// as their files: a document with a line at another rate is refused on paper with the
// reason its file gives. dataSet is the print dataset, one row per goods line; its
// position is kept. Raises Refusal.
void CheckPrintedFormRates(db::Query& dataSet);

} // namespace reports::taxxml
