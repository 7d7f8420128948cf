/*
 * Lists the amounts of a master document and of the documents linked to it in a grid, and passes
 * the picked or typed sum on through D1. Setup does the preparation: it builds the caption, has
 * SumRows compute the rows, fills the grid and fits the window to it. Choose then reads the
 * current row or the user's own entry, and either refuses it and leaves the dialog open, or stores
 * it with SetSelectedSum and accepts. The sum travels only through D1, so it has to be read from
 * there after the dialog is accepted. Setup has to run before a choice means anything, because the
 * rows and the master total that Choose checks come from it.
 */
#include "framework/docsum/SelectSumDocBasedForm.h"

#include "core/controls/WindowFit.h"
#include "core/controls/NumberEntry.h"
#include "core/data/ConstUnit.h"
#include "core/data/DocTotals.h"
#include "core/data/Rounding.h"
#include "core/data/TableDict.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"
#include "ui_SelectSumDocBasedForm.h"
#include "platform/text/DecimalText.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// What a master document's rows show: its own amounts, then remainder and linked sum per
// kind of document that hangs on it.
struct SumSlave {
    // One record serves both roles. As a master only the table, key and total columns are read; as
    // a linked document the deleted flag and the two labels are used as well.
    const char* table;
    const char* keyColumn;
    const char* totalColumn;
    const char* deletedColumn;
    // The word "Залишок" in these labels is what SumCellDelegate looks for to colour a row, so a
    // reworded label loses its blue background.
    const char* remainder;
    const char* linked;
};
const SumSlave kSumSchet{"SCHET", "S_KEY_ID", "S_TOTAL", "S_IS_DELETED", "Залишок по рахункам", "Сума рахунків"};
const SumSlave kSumRashod{"RASHOD", "R_KEY_ID", "R_TOTAL", "R_IS_DELETED", "Залишок по видатковим", "Сума видаткових"};
const SumSlave kSumAct{"ACT", "A_KEY_ID", "A_TOTAL", "A_IS_DELETED", "Залишок по актам", "Сума актів"};
const SumSlave kSumNalog{"NALOG", "N_KEY_ID", "N_TOTAL", "N_IS_DELETED", "Залишок по податковим", "Сума податкових"};
// SumRows recognises the statements by the address of this object, so it must be passed by
// reference and not as a copy.
const SumSlave kSumVypiska{"VYPISKA", "V_KEY_ID", "V_TOTAL", "V_IS_DELETED", "Залишок по випискам", "Сума виписок"};
const SumSlave kSumDog{"DOG", "D_KEY_ID", "D_TOTAL", "D_IS_DELETED", "Залишок по договорам", "Сума договорів"};
// The payments in cash under the master, beside the statements' sum.
const char* const kCashLinked = "Сума касових ордерів";

// The number's plain text: no group separators, so that the choice reads it back whole.
QString sumText(double v)
{
    return platform::ShortestDecimalText(v, platform::SystemDecimalSeparator());
}

// An amount as the grid shows it.
QString sumShownText(const QString& value)
{
    // An empty value stays empty, so a row without an amount is not shown as a zero.
    return value.isEmpty() ? QString() : platform::DecimalText(core::StrToFloatSafe(value), 2, 2, platform::SystemDecimalSeparator());
}

// A document's total as stored, and what the database counts as paid on it: every
// payment, and the part paid through statements.
struct PaidParts {
    double total = 0;
    double paid = 0;
    double bank = 0;
};
PaidParts paidParts(const SumSlave& master, int key)
{
    PaidParts parts;
    // Without a database module or a positive key no query runs and all three parts stay 0.
    if (!D1 || key <= 0) return parts;
    const QString table = QString::fromLatin1(master.table);
    auto q = D1->NewQuery();
    // Table and column names cannot be bound as parameters, so they are put into the text from the
    // constants above. The table name is also bound as the value :T, since the procedure takes it
    // as data. The total comes from a subselect, so that one row brings all three numbers.
    q->setSql(QStringLiteral("SELECT (SELECT M.%1 FROM %2 M WHERE M.%3=:K) AS T, P.PAID, P.BANK "
                             "FROM DOC_PAID_ROW(:T, :K) P")
                  .arg(QString::fromLatin1(master.totalColumn), table, QString::fromLatin1(master.keyColumn)));
    q->setParam(QStringLiteral("T"), table);
    q->setParam(QStringLiteral("K"), key);
    q->open();
    if (!q->isEmpty()) {
        parts.total = q->field(0).asFloat();
        parts.paid = q->field(1).asFloat();
        parts.bank = q->field(2).asFloat();
    }
    q->close();
    return parts;
}

// A missing column, an empty data set and a null all give empty text, which keeps "no value" apart
// from a real 0. The order of the tests matters: the field is read only once the column and a row
// are known to exist.
QString sumFieldText(db::Query& ds, const char* column)
{
    const QString name = QString::fromLatin1(column);
    if (ds.fieldIndex(name) < 0 || ds.isEmpty() || ds.field(name).isNull()) return QString();
    return sumText(ds.field(name).asFloat());
}

// Cells: the selection colours, grey for a zero value, sky blue under remainders, numbers
// right-aligned as money.
class SumCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        // The description is taken from column 0 whichever cell is painted, so both visible cells
        // of a remainder row get the same background.
        const QString description = index.siblingAtColumn(0).data().toString();
        const QPalette& pal = option.palette;
        QColor background = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
        QColor text = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        const QString value = index.data().toString();
        // Grey replaces the highlighted text colour too, so a zero stays grey in the selected row.
        // An empty value is left out of the test, as it is not a zero.
        if (index.column() == 1 && !value.isEmpty() && core::StrToFloatSafe(value) == 0)
            text = pal.color(QPalette::Disabled, QPalette::Text);
        if (description.contains(QStringLiteral("Залишок")))
            background = selected ? QColor(0x00, 0x80, 0x80) : QColor(0xA6, 0xCA, 0xF0);
        painter->fillRect(option.rect, background);
        painter->setPen(text);
        // The inset takes 2 pixels on the left and 3 on the right; FitColumns adds the same 5 to
        // its widths, so the two must change together.
        const QRect r = option.rect.adjusted(2, 2, -3, 0);
        if (index.column() == 1) {
            if (!value.isEmpty())
                painter->drawText(r, Qt::AlignRight | Qt::AlignTop, sumShownText(value));
        } else {
            painter->drawText(r, Qt::AlignLeft | Qt::AlignTop, value);
        }
    }
};

} // namespace

TSelectSumDocBasedForm::TSelectSumDocBasedForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSelectSumDocBasedForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SelectSumDocBasedForm"));
    // Clears the sum of an earlier choice. Only Choose sets another one, so a cancelled dialog
    // leaves 0 behind.
    if (D1) D1->SetSelectedSum(0);
    // A view does not own its delegate, so the grid is made its parent to have it deleted along
    // with the grid.
    ui->StringGrid1->setItemDelegate(new SumCellDelegate(ui->StringGrid1));
    // The hidden column holds the value that Choose reads, apart from the one on display.
    ui->StringGrid1->setColumnHidden(2, true);
    ui->StringGrid1->installEventFilter(this);
    ui->CustomSumEdit->installEventFilter(this);
    connect(ui->StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Choose(); });
    connect(ui->SelectBtn, &QPushButton::clicked, this, [this] { Choose(); });
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(QStringLiteral("TSelectSumDocBasedForm"));
    });
    core::updateHelpControl(ui->HelpBtn);
    // Without rows this sizes the grid by its headings and the reserved amount width; Setup
    // repeats it once the rows are in.
    FitColumns();
}

void TSelectSumDocBasedForm::FitColumns()
{
    QTableWidget* grid = ui->StringGrid1;
    const QFontMetrics cell(grid->font());
    // Headings are measured in bold, the wider case, so that they still fit if the style draws
    // them bold.
    QFont bold = grid->horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics title(bold);
    // The cell's inset (SumCellDelegate) and a little air.
    const int pad = 5 + cell.averageCharWidth();
    const int titlePad = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid) + 4;
    // Room for every amount below a hundred million whatever the rows hold now.
    int amount = cell.horizontalAdvance(platform::DecimalText(-99999999.99, 2, 2, platform::SystemDecimalSeparator())) + pad;
    int description = 0;
    if (QTableWidgetItem* head = grid->horizontalHeaderItem(0)) description = title.horizontalAdvance(head->text()) + titlePad;
    if (QTableWidgetItem* head = grid->horizontalHeaderItem(1))
        amount = qMax(amount, title.horizontalAdvance(head->text()) + titlePad);
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (QTableWidgetItem* item = grid->item(row, 0))
            description = qMax(description, cell.horizontalAdvance(item->text()) + pad);
        if (QTableWidgetItem* item = grid->item(row, 1))
            amount = qMax(amount, cell.horizontalAdvance(sumShownText(item->text())) + pad);
    }
    QHeaderView* header = grid->horizontalHeader();
    // The descriptions take whatever width is left, so their own need can only be secured through
    // the grid's minimum width below, which adds up both columns and the frame on either side.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    grid->setColumnWidth(1, amount);
    grid->setMinimumWidth(description + amount + 2 * grid->frameWidth());
    // No scroll bars: the grid is as tall as its rows, the last one (the cash receipts' sum
    // of a contract) included.
    int rows = grid->horizontalHeader()->sizeHint().height();
    for (int row = 0; row < grid->rowCount(); ++row) rows += grid->rowHeight(row);
    grid->setMinimumHeight(rows + 2 * grid->frameWidth());
}

// Defaulted here and not in the header, because the unique_ptr can delete the Ui class only where
// its full definition is known.
TSelectSumDocBasedForm::~TSelectSumDocBasedForm() = default;

QTableWidget* TSelectSumDocBasedForm::Grid() const { return ui->StringGrid1; }
QLineEdit* TSelectSumDocBasedForm::CustomSumEdit() const { return ui->CustomSumEdit; }

QString TSelectSumDocBasedForm::CaptionOf(const QString& masterTable, const QString& slaveTable, db::Query& dataSet)
{
    // Any table other than DOG and SCHET is read with the R_ columns, so a new kind of master
    // needs its own branch here.
    const QString prefix = masterTable == QLatin1String("DOG") ? QStringLiteral("D_")
                           : masterTable == QLatin1String("SCHET") ? QStringLiteral("S_")
                                                                    : QStringLiteral("R_");
    // A missing column or an empty data set gives empty text, so the caption is still built, with
    // gaps.
    const auto text = [&dataSet](const QString& column) {
        return dataSet.fieldIndex(column) >= 0 && !dataSet.isEmpty() ? dataSet.field(column).asString() : QString();
    };
    QString date = text(prefix + QStringLiteral("DDATE"));
    // The formatted date replaces the field's own text only when it is valid; otherwise that text
    // stays in the caption.
    if (dataSet.fieldIndex(prefix + QStringLiteral("DDATE")) >= 0 && !dataSet.isEmpty()) {
        const QDateTime dt = dataSet.field(prefix + QStringLiteral("DDATE")).asDateTime();
        if (dt.isValid()) date = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    }
    const QString caption = core::TableCaption(masterTable) + QStringLiteral(" (№ ") + text(prefix + QStringLiteral("NUMBER")) +
                            QStringLiteral(" від ") + date + QStringLiteral("). Підлеглий: ") + core::TableCaption(slaveTable);
    return masterTable == QLatin1String("DOG") ? caption : QStringLiteral("Головний: ") + caption;
}

QList<TSelectSumDocBasedForm::SumRow> TSelectSumDocBasedForm::SumRows(const QString& masterTable, db::Query& dataSet,
                                                                      double rate)
{
    QList<SumRow> rows;
    // A table that is none of these three gives a null master and so an empty list.
    const SumSlave* master = masterTable == QLatin1String("DOG")     ? &kSumDog
                             : masterTable == QLatin1String("SCHET") ? &kSumSchet
                             : masterTable == QLatin1String("RASHOD") ? &kSumRashod
                                                                      : nullptr;
    if (!master || !D1) return rows;
    // The key column is read without a check, so a data set with a row must contain it. An empty
    // data set gives key 0, for which paidParts returns zeros.
    const int key = dataSet.isEmpty() ? 0 : dataSet.field(QString::fromLatin1(master->keyColumn)).asInteger();
    // Appends two rows for a kind of linked document, but three for the statements. The contract
    // branch below relies on that count and order.
    const auto pair = [&](const SumSlave& slave) {
        // What remains to be paid counts every payment the debt counts, cash receipts beside
        // the statements, and a payment made for several documents with its part for this
        // one; the statements' sum is their part likewise.
        if (&slave == &kSumVypiska) {
            const PaidParts paid = paidParts(*master, key);
            // With a total of 1000, payments of 700 and 500 of them through statements, the three
            // rows are 300, 500 and 200. Rounding to two digits drops the tiny remnants of binary
            // subtraction, so a fully paid document gives an exact 0, which the delegate needs to
            // grey it. An overpaid one gives a negative remainder.
            rows << SumRow{QString::fromUtf8(slave.remainder), sumText(core::RoundToDigits(paid.total - paid.paid, 2))};
            rows << SumRow{QString::fromUtf8(slave.linked), sumText(core::RoundToDigits(paid.bank, 2))};
            // What the remainder counts besides the statements: the cash receipts.
            rows << SumRow{QString::fromUtf8(kCashLinked), sumText(core::RoundToDigits(paid.paid - paid.bank, 2))};
            return;
        }
        // Both rows come from the same call; only the last argument decides between what remains
        // and what is already linked.
        const auto sum = [&](bool remainder) {
            return sumText(D1->SumLinkedDocs(masterTable, QString::fromLatin1(slave.table),
                                             QString::fromLatin1(slave.keyColumn), QString::fromLatin1(master->totalColumn),
                                             QString::fromLatin1(slave.totalColumn), key,
                                             QString::fromLatin1(master->keyColumn),
                                             QString::fromLatin1(slave.deletedColumn), remainder));
        };
        rows << SumRow{QString::fromUtf8(slave.remainder), sum(true)};
        rows << SumRow{QString::fromUtf8(slave.linked), sum(false)};
    };
    if (masterTable == QLatin1String("SCHET")) {
        rows << SumRow{QStringLiteral("Сума рахунку"), sumFieldText(dataSet, "S_TOTAL")};
        for (const SumSlave* s : {&kSumRashod, &kSumAct, &kSumNalog, &kSumVypiska}) pair(*s);
    } else if (masterTable == QLatin1String("RASHOD")) {
        rows << SumRow{QStringLiteral("Сума видаткової"), sumFieldText(dataSet, "R_TOTAL")};
        for (const SumSlave* s : {&kSumSchet, &kSumDog, &kSumNalog, &kSumVypiska}) pair(*s);
    } else {
        // Only a contract gets here, since unknown tables returned above.
        rows << SumRow{QStringLiteral("Сума договору"), sumFieldText(dataSet, "D_TOTAL")};
        rows << SumRow{QStringLiteral("Перша сума"), sumFieldText(dataSet, "D_SUM1")};
        rows << SumRow{QStringLiteral("Друга сума"), sumFieldText(dataSet, "D_SUM2")};
        // The statements must stay last in this list: the two takeLast calls below expect the cash
        // row at the very end and the statements' sum just before it.
        for (const SumSlave* s : {&kSumSchet, &kSumRashod, &kSumAct, &kSumNalog, &kSumVypiska}) pair(*s);
        // The debt at the given rate stands between the statements' remainder and the sums paid.
        const SumRow cashSum = rows.takeLast();
        const SumRow statementsSum = rows.takeLast();
        const auto lookup = [&](const char* column) {
            const QString text = D1->LookupField(QStringLiteral("DOG"), {QStringLiteral("D_KEY_ID")}, {key},
                                                 QString::fromLatin1(column), false);
            bool ok = false;
            const double v = QString(text).replace(u',', u'.').toDouble(&ok);
            if (ok) return v;
            return core::StrToFloatSafe(sumFieldText(dataSet, column));
        };
        const double debt = lookup("D_TOTAL_DEBT"), debtAtRate = lookup("D_TOTAL_DEBT_KURS"), contractRate = lookup("D_KURS");
        const QString description = QStringLiteral("Борг + Курс = ") + platform::DecimalText(rate, 2, 2, platform::SystemDecimalSeparator());
        // Both debts are added and converted from the contract's rate to the given one: debts of
        // 1000 and 200 at a contract rate of 40 and a given rate of 42 make 1200 * 42 / 40 = 1260.
        // A contract rate of 0 leaves the value empty instead of dividing by zero.
        rows << SumRow{description, contractRate == 0 ? QString()
                                                      : sumText(core::RoundAmount((debt + debtAtRate) * rate / contractRate,
                                                                                  -2, core::drHalfEven, 2))};
        // Puts the two rows back in their former order, now after the debt.
        rows << statementsSum << cashSum;
    }
    return rows;
}

void TSelectSumDocBasedForm::Setup(const QString& masterTable, const QString& slaveTable, db::Query* dataSet, double rate)
{
    // Without a data set the dialog keeps its caption, rows and master total as they were.
    if (!dataSet) return;
    setWindowTitle(CaptionOf(masterTable, slaveTable, *dataSet));
    const char* totalColumn = masterTable == QLatin1String("DOG")     ? kSumDog.totalColumn
                              : masterTable == QLatin1String("SCHET") ? kSumSchet.totalColumn
                                                                       : kSumRashod.totalColumn;
    const QString total = QString::fromLatin1(totalColumn);
    // A missing column or an empty data set counts as a total of 0, and Choose then refuses other
    // sums when goods lines are shared out.
    m_masterTotal = dataSet->fieldIndex(total) < 0 || dataSet->isEmpty() ? 0.0 : dataSet->field(total).asFloat();
    const QList<SumRow> rows = SumRows(masterTable, *dataSet, rate);
    ui->StringGrid1->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        ui->StringGrid1->setItem(i, 0, new QTableWidgetItem(rows[i].description));
        ui->StringGrid1->setItem(i, 1, new QTableWidgetItem(rows[i].value));
        // The same text again in the hidden column, for Choose.
        ui->StringGrid1->setItem(i, 2, new QTableWidgetItem(rows[i].value));
    }
    // The first row is the master's own total, so confirming at once takes the whole sum.
    if (!rows.isEmpty()) ui->StringGrid1->selectRow(0);
    // Must follow the filling, as the widths and heights are measured from the items.
    FitColumns();
    // The caption names both documents: the window is as wide as it.
    core::FitWindowToTitle(this);
}

// Compares the whole text exactly and returns the first match, so the caller has to pass the label
// just as SumRows made it.
int TSelectSumDocBasedForm::RowOf(const QString& description) const
{
    for (int i = 0; i < ui->StringGrid1->rowCount(); ++i)
        if (ui->StringGrid1->item(i, 0) && ui->StringGrid1->item(i, 0)->text() == description) return i;
    return -1;
}

void TSelectSumDocBasedForm::SelectRow(int row) { ui->StringGrid1->selectRow(row); }

bool TSelectSumDocBasedForm::Choose()
{
    // With no current row and nothing typed, the sum stays 0 and goes on as a choice of 0.
    const int row = ui->StringGrid1->currentRow();
    double sum = 0;
    if (row >= 0 && ui->StringGrid1->item(row, 2)) sum = core::StrToFloatSafe(ui->StringGrid1->item(row, 2)->text());
    // A typed sum wins over the row: with 500 selected and 120 typed, 120 is passed on. Blanks
    // alone count as nothing typed.
    const QString own = ui->CustomSumEdit->text().trimmed();
    // An own sum that is no number (a sign or a comma alone) is refused, not passed over
    // for the row's value.
    if (!own.isEmpty() && !core::ReadTypedNumber(own, sum)) {
        core::messageDlg(core::NumberOnlyMessage(TD1::ControlCaption(ui->CustomSumEdit)), core::MsgKind::Error,
                         core::mbOK);
        ui->CustomSumEdit->setFocus();
        return false;
    }
    // Lines of a master whose total is 0 cannot be shared out in proportion to another sum.
    if (m_sharesGoods && qAbs(m_masterTotal) < 0.005 && qAbs(sum) >= 0.005) {
        core::messageDlg(QStringLiteral("Сума головного документу дорівнює нулю: товари не можна перерахувати на суму ") +
                             core::FormatFloat(QStringLiteral("#,##0.00"), sum) +
                             QStringLiteral(". Виберіть суму документу або виправте головний документ."),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    // Stored before the dialog closes, so that the sum is already in place when the caller learns
    // of the acceptance.
    if (D1) D1->SetSelectedSum(sum);
    done(QDialog::Accepted);
    return true;
}

bool TSelectSumDocBasedForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Choose();
            // The key is swallowed even when Choose refused the sum; passed on, it could press the
            // dialog's default button and make the choice a second time.
            return true;
        }
        // Handled here only for the grid; Escape in the sum's edit goes on to the normal handling.
        if (key == Qt::Key_Escape && watched == ui->StringGrid1) {
            done(QDialog::Rejected);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
