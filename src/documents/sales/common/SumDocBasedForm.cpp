/*
 * Offers the sums a document made from a master may carry and returns the one picked.
 * SelectSumDocBased reads the master for the title and the total, SumDocBasedRows turns the same
 * record and its linked documents into rows, and the dialog shows them modally. Choose() checks
 * the pick and stores it before the dialog is accepted, so Amount() is meaningful only after
 * acceptance.
 */
#include "documents/sales/common/SumDocBasedForm.h"

#include "core/data/DocTotals.h"
#include "core/data/TableDict.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "documents/sales/common/SalesFamily.h"
#include "documents/sales/common/SalesText.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sales {

namespace {

// The prefix begins the column names of its table: "R_" gives R_TOTAL, R_KEY_ID and R_IS_DELETED
// for RASHOD.
struct SumDocTable {
    const char* table;
    const char* prefix;
};
// The kinds whose totals a master's subordinates cover, by master.
QList<SumDocTable> sumDocSubordinates(const QString& masterTable)
{
    if (masterTable == QLatin1String("SCHET"))
        return {{"RASHOD", "R_"}, {"ACT", "A_"}, {"NALOG", "N_"}, {"VYPISKA", "V_"}};
    if (masterTable == QLatin1String("DOG"))
        return {{"SCHET", "S_"}, {"RASHOD", "R_"}, {"ACT", "A_"}, {"NALOG", "N_"}, {"VYPISKA", "V_"}};
    if (masterTable == QLatin1String("RASHOD")) return {{"SCHET", "S_"}, {"NALOG", "N_"}, {"DOG", "D_"}, {"VYPISKA", "V_"}};
    // A master not listed above gets no coverage rows and is offered its own total alone.
    return {};
}

// Sums the totals of the undeleted documents of one kind that TBL_SLAVE links to the master. The
// links are tested with IN rather than joined, so a document linked twice is still counted once.
double sumDocCovered(const QString& masterTable, int masterKey, const SumDocTable& slave)
{
    const QString t = QString::fromLatin1(slave.table);
    const QString p = QString::fromLatin1(slave.prefix);
    auto q = D1->NewQuery();
    // Table and column names cannot be bound as parameters, so they are put into the text; they
    // come only from the constant lists above. The values are bound.
    q->setSql(QStringLiteral("SELECT SUM(%1TOTAL) AS RES FROM %2 WHERE %1KEY_ID IN (SELECT TS.TS_SLAVE_ID FROM "
                             "TBL_SLAVE TS WHERE TS.TS_MASTER_TABLE=:M AND TS.TS_MASTER_ID=:K AND TS.TS_SLAVE_TABLE=:S) "
                             "AND %1IS_DELETED=0")
                  .arg(p, t));
    q->setParam(QStringLiteral("M"), masterTable);
    q->setParam(QStringLiteral("K"), masterKey);
    q->setParam(QStringLiteral("S"), t);
    q->open();
    return q->isEmpty() ? 0.0 : q->field(QStringLiteral("RES")).asFloat();
}

// Rounds for display only: Choose() takes the sum from m_rows, not from the cell text.
QString sumDocText(double sum) { return core::FormatFloat(QStringLiteral("#,##0.00"), sum); }

} // namespace

// Builds the rows in the order they are shown. The document's total must stay first, because the
// dialog preselects row 0.
QList<SumChoice> SumDocBasedRows(const QString& masterTable, int masterKey, double rate)
{
    const SalesDocKind& kind = SalesDocKindOf(masterTable);
    const QString p = QString::fromLatin1(kind.prefix);
    auto q = D1->NewQuery();
    q->setSql(D1->RecordSelectSql(masterTable, false));
    q->setParam(p + QStringLiteral("KEY_ID"), masterKey);
    q->open();
    // Without the master record there are no rows, and the dialog can then return only a typed
    // sum.
    if (q->isEmpty()) return {};
    const auto num = [&q](const QString& field) { return q->field(field).asFloat(); };
    const double total = num(p + QStringLiteral("TOTAL"));
    QList<SumChoice> rows{{QStringLiteral("Сума документу"), total}};
    if (masterTable == QLatin1String("DOG")) {
        rows << SumChoice{QStringLiteral("Платіж 1"), num(QStringLiteral("D_SUM1"))}
             << SumChoice{QStringLiteral("Платіж 2"), num(QStringLiteral("D_SUM2"))}
             << SumChoice{QStringLiteral("Борг"), num(QStringLiteral("D_TOTAL_DEBT"))};
        // The contract's rate is a divisor below, so the row appears only when both rates are
        // positive. With a debt of 1000, a D_TOTAL_DEBT_KURS of 200, a contract rate of 8 and a
        // rate of 8.8 it offers 1200 * 8.8 / 8 = 1320.00.
        const double kurs = num(QStringLiteral("D_KURS"));
        if (rate > 0 && kurs > 0)
            rows << SumChoice{QStringLiteral("Борг за курсом ") + core::FormatFloat(QStringLiteral("0.00##"), rate),
                              core::RoundToDigits((num(QStringLiteral("D_TOTAL_DEBT")) +
                                                   num(QStringLiteral("D_TOTAL_DEBT_KURS"))) *
                                                      rate / kurs,
                                                  2)};
    }
    // Each kind is set against the full total on its own: for a total of 1000 with 400 in waybills
    // and 1000 in tax invoices the remainders are 600 and 0. Covering more than the total makes
    // the remainder negative, and it is offered as it is.
    for (const SumDocTable& slave : sumDocSubordinates(masterTable)) {
        const double covered = sumDocCovered(masterTable, masterKey, slave);
        const QString caption = core::TableCaption(QString::fromLatin1(slave.table));
        rows << SumChoice{QStringLiteral("Залишок: ") + caption, total - covered}
             << SumChoice{QStringLiteral("Оформлено: ") + caption, covered};
    }
    return rows;
}

TSumDocBasedForm::TSumDocBasedForm(const QString& title, const QList<SumChoice>& rows, QWidget* parent)
    : QDialog(parent), m_rows(rows)
{
    setObjectName(QStringLiteral("SumDocBasedForm"));
    setWindowTitle(QStringLiteral("Сума для документу на основі"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(title, this);
    caption->setObjectName(QStringLiteral("CaptionLabel"));
    caption->setWordWrap(true);
    layout->addWidget(caption);
    m_grid = new QTableWidget(int(rows.size()), 2, this);
    m_grid->setObjectName(QStringLiteral("SumGrid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("ОПИС СУМИ"), QStringLiteral("СУМА")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Grid row r shows m_rows[r], and Choose() relies on that to find the sum by row index. Making
    // the grid sortable would break the match.
    for (int r = 0; r < rows.size(); ++r) {
        m_grid->setItem(r, 0, new QTableWidgetItem(rows[r].description));
        auto* sum = new QTableWidgetItem(sumDocText(rows[r].sum));
        sum->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(r, 1, sum);
    }
    // Preselected so that the select button works at once and takes the first sum.
    if (!rows.isEmpty()) m_grid->setCurrentCell(0, 0);
    layout->addWidget(m_grid, 1);
    auto* own = new QHBoxLayout;
    own->addWidget(new QLabel(QStringLiteral("Своя сума:"), this));
    m_own = new QLineEdit(this);
    m_own->setObjectName(QStringLiteral("OwnSumEdit"));
    own->addWidget(m_own, 1);
    layout->addLayout(own);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* select = new QPushButton(QStringLiteral("Вибрати"), this);
    select->setObjectName(QStringLiteral("SelectBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(select);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(select, &QPushButton::clicked, this, [this] {
        if (Choose()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A typed sum takes precedence in Choose(), so it is cleared first; otherwise a double click
    // on a row would return the typed sum instead.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] {
        m_own->clear();
        if (Choose()) accept();
    });
    resize(520, 380);
}

// Has to be called before the dialog is shown; without it Choose() does not look at the master's
// total at all.
void TSumDocBasedForm::SetSharedTotal(double total)
{
    m_shares = true;
    m_total = total;
}

// Returns false and leaves the dialog open when the typed text is no number, no row is current, or
// the sum cannot be shared out.
bool TSumDocBasedForm::Choose()
{
    const QString own = m_own->text().trimmed();
    double value = 0;
    if (!own.isEmpty()) {
        if (!ReadNumber(own, value)) {
            core::messageDlg(QStringLiteral("Своя сума \"") + own + QStringLiteral("\" не є числом!"),
                             core::MsgKind::Error, core::mbOK);
            return false;
        }
    } else {
        const int row = m_grid->currentRow();
        // An empty grid has the current row -1, so with nothing typed there is nothing to choose.
        if (row < 0 || row >= m_rows.size()) return false;
        value = m_rows[row].sum;
    }
    // Lines of a master whose total is 0 cannot be shared out in proportion to another sum.
    if (m_shares && qAbs(m_total) < 0.005 && qAbs(value) >= 0.005) {
        core::messageDlg(QStringLiteral("Сума головного документу дорівнює нулю: товари не можна перерахувати на суму ") +
                             sumDocText(value) +
                             QStringLiteral(". Виберіть суму документу або виправте головний документ."),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    // Stored after the checks, so a refused choice leaves the earlier amount unchanged.
    m_amount = value;
    return true;
}

// amount is written only when the dialog is accepted; after a false result the caller's value is
// as it was.
bool SelectSumDocBased(const QString& masterTable, int masterKey, const QString& slaveTable, double rate,
                       double& amount, bool sharesGoods)
{
    const SalesDocKind& kind = SalesDocKindOf(masterTable);
    const QString p = QString::fromLatin1(kind.prefix);
    auto q = D1->NewQuery();
    q->setSql(D1->RecordSelectSql(masterTable, false));
    q->setParam(p + QStringLiteral("KEY_ID"), masterKey);
    q->open();
    // A missing master does not stop the dialog: the title then has an empty number and date, and
    // the total counts as 0.
    const QString number = q->isEmpty() ? QString() : q->field(p + QStringLiteral("NUMBER")).asString();
    const QDate date = q->isEmpty() ? QDate() : q->field(p + QStringLiteral("DDATE")).asDate();
    const double total = q->isEmpty() ? 0.0 : q->field(p + QStringLiteral("TOTAL")).asFloat();
    q->close();
    const QString title = QStringLiteral("Головний: ") + core::TableCaption(masterTable) + QStringLiteral(" (№ ") +
                          number.trimmed() + QStringLiteral(" від ") +
                          (date.isValid() ? core::ShortDateText(date) : QString()) + QStringLiteral("). Підлеглий: ") +
                          core::TableCaption(slaveTable);
    TSumDocBasedForm form(title, SumDocBasedRows(masterTable, masterKey, rate));
    if (sharesGoods) form.SetSharedTotal(total);
    if (core::execModal(form) != QDialog::Accepted) return false;
    amount = form.Amount();
    return true;
}

} // namespace sales
