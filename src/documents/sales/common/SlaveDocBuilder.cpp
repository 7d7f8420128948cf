/*
 * Creates a sales document from a master document, driven by a plan of tables, settings and
 * callbacks. MakeSlaveDocument loads the master row, lets the plan's check set the rate, asks for
 * the amount and opens an editor; FillSlaveDocument then puts goods, header columns and the link
 * into it, and the editor is shown modally. A step that declines ends the run with 0 before the
 * editor is shown. The master's number is only previewed on the way, so two editors open at once
 * can show the same one.
 */
#include "documents/sales/common/SlaveDocBuilder.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/data/DocTotals.h"
#include "core/data/NumberTemplate.h"
#include "core/data/TableDict.h"
#include "core/settings/ShortDate.h"
#include "documents/sales/common/SalesDocForm.h"
#include "documents/sales/common/SalesFamily.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

namespace sales {

QString MasterPrefix(const QString& table)
{
    // The key column less "KEY_ID": masters of the purchase side are no sales kinds.
    const QString key = core::TableKeyColumn(table);
    // KEY_ID is the 6 characters chopped below, so S_KEY_ID leaves S_. Without this test another
    // column name would lose its last 6 characters and give a wrong prefix.
    if (!key.endsWith(QLatin1String("KEY_ID")))
        throw ProgramError(QStringLiteral("Помилка програми. Невідома таблиця головного документу: ") + table);
    return key.chopped(6);
}

QString PeekSlaveNumber(const QString& masterTable, int masterKey, const QString& slaveTable,
                        const QString& masterNumber, const QString& format)
{
    auto q = D1->NewQuery();
    // If several counters match, the order makes the lowest DN_KEY_ID win. A row whose DN_LAST_NUM
    // is 7 gives 8.
    q->setSql(QStringLiteral("SELECT FIRST 1 DN_LAST_NUM, DN_FORMAT FROM DOC_NUM WHERE DN_MASTER_TABLE=:T AND "
                             "DN_MASTER_ID=:K AND DN_DOC_TABLE=:D ORDER BY DN_DOC_TABLE, DN_KEY_ID"));
    q->setParam(QStringLiteral("T"), masterTable);
    q->setParam(QStringLiteral("K"), masterKey);
    q->setParam(QStringLiteral("D"), slaveTable);
    q->open();
    // A counter keeps the format it was made with; a new one starts at 1.
    const int next = q->isEmpty() ? 1 : q->field(QStringLiteral("DN_LAST_NUM")).asInteger() + 1;
    QString f = q->isEmpty() ? format : q->field(QStringLiteral("DN_FORMAT")).asString();
    // Catches an empty format from either source, the stored counter or the argument.
    if (f.isEmpty()) f = QStringLiteral("_номер_");
    return core::DocNumberText(QString::number(next), f, QDate::currentDate(), masterNumber);
}

std::unique_ptr<db::Query> OpenMasterRow(const QString& table, int key)
{
    const QString p = MasterPrefix(table);
    auto q = D1->NewQuery();
    q->setSql(D1->RecordSelectSql(table, false));
    q->setParam(p + QStringLiteral("KEY_ID"), key);
    q->open();
    return q;
}

void LoadMasterRow(const QString& table, int key, data::MemDataSet& row)
{
    auto q = OpenMasterRow(table, key);
    // The query ends with this function, while row belongs to the caller. It is left on its first
    // record because FillSlaveDocument reads fields without positioning.
    row.close();
    row.loadFromQuery(*q);
    row.first();
}

bool AskSlaveAmount(const QString& masterTable, int masterKey, const QString& slaveTable, double rate, double& amount,
                    bool sharesGoods)
{
    if (!TD1::HasSumDocBasedDialog())
        throw ProgramError(QStringLiteral("Помилка програми. Вікно суми для документу на основі не підключене"));
    // The dialog reads the master's row as a list row positioned on it.
    auto row = OpenMasterRow(masterTable, masterKey);
    // The query is lent as a bare pointer, so row has to live until the dialog returns.
    return D1->SelectSumDocBased(masterTable, slaveTable, row.get(), rate, amount, sharesGoods);
}

bool FillSlaveDocument(const SlaveDocPlan& plan, TSalesDocForm& editor, const data::MemDataSet& master,
                       double amount, double rate, const core::SettingsList& settings)
{
    const QString mp = MasterPrefix(plan.masterTable);
    const int masterKey = master.asInteger(mp + QStringLiteral("KEY_ID"));
    const QString masterNumber = master.asString(mp + QStringLiteral("NUMBER")).trimmed();
    const QDate masterDate = master.value(mp + QStringLiteral("DDATE")).toDateTime().date();
    const double masterTotal = master.asFloat(mp + QStringLiteral("TOTAL"));
    // Goods are shared out before any header value is set, so a failure here stops early. A plan
    // without goods, or an editor that has no goods set, skips the step and goes on.
    if (plan.copyGoods && editor.Goods() &&
        !TD2::CopyGoodsLines(QString::number(masterKey), plan.masterTable, amount, masterTotal, editor.Session(),
                             editor.Goods()))
        return false;
    if (!editor.InitNewDocument(true)) return false;
    data::MemDataSet& h = *editor.Header();
    EditRow(h);
    if (!plan.numberSetting.isEmpty() && settings.isTrue(plan.numberSetting)) {
        const QString format = settings.contains(plan.formatSetting) ? settings.value(plan.formatSetting)
                                                                     : QStringLiteral("_номер1_-_номер_");
        // The counter itself is taken with the save, in its write.
        TSalesDocForm::MasterCounter counter;
        counter.masterTable = plan.masterTable;
        counter.masterKey = masterKey;
        counter.docTable = plan.slaveTable;
        counter.masterNumber = masterNumber;
        counter.format = format;
        counter.shown = PeekSlaveNumber(plan.masterTable, masterKey, plan.slaveTable, masterNumber, format);
        editor.SetMasterCounter(counter);
        EditRow(h);
        h.setValue(editor.Col("NUMBER"), counter.shown);
    }
    // An invalid master date does not stop the fill: the text then ends after " від ".
    if (!plan.textColumn.isEmpty())
        h.setValue(plan.textColumn, plan.textPrefix + masterNumber + QStringLiteral(" від ") +
                                        (masterDate.isValid() ? core::ShortDateText(masterDate) : QString()));
    // Columns are paired by position, and the surplus of a longer list is ignored.
    for (int i = 0; i < plan.masterColumns.size() && i < plan.slaveColumns.size(); ++i)
        h.setValue(plan.slaveColumns[i], master.value(plan.masterColumns[i]));
    if (data::MemDataSet* links = editor.Links())
        TD2::AppendKeyRows(links, {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                           {plan.masterTable, plan.slaveTable}, QStringLiteral("TS_MASTER_ID"),
                           QString::number(masterKey), false);
    if (plan.fill) plan.fill(editor, master, amount, rate);
    // The pair's fill has had the whole editor and may have posted the header, so edit mode is
    // asked for again before the next write.
    EditRow(h);
    if (!plan.frozen.isEmpty()) {
        QString frozen;
        TD2::AppendQuoted(plan.frozen, frozen);
        h.setValue(editor.Col("DIS_FIELDS"), frozen);
        // The columns are read-only in this editor as soon as the header is edited again.
        h.post();
        EditRow(h);
    }
    editor.CalcTotals();
    // Without the amount dialog, amount is the same TOTAL read from the same row, so the exact
    // comparison holds and no line price is touched.
    if (plan.copyGoods && amount != masterTotal) FitGoodsToTotal(editor, amount);
    return true;
}

void FitGoodsToTotal(TSalesDocForm& editor, double amount)
{
    data::MemDataSet* goods = editor.Goods();
    if (!goods || !goods->isActive() || goods->isEmpty()) return;
    const double target = core::RoundToDigits(amount, 2);
    double total = editor.CalcTotals();
    // Less than half a kopeck counts as equal, so binary noise in the sums does not change a
    // price.
    if (qAbs(total - target) < 0.005) return;
    // The line of the largest amount takes what the rounding of the parts left: its price
    // changes least for it.
    int line = -1;
    double largest = 0;
    for (int r = 0; r < goods->recordCount(); ++r) {
        goods->setRecNo(r);
        const double gross = qAbs(goods->asFloat(QStringLiteral("TT_TOTAL")));
        // Lines below 0.005 stay out because the line's total is a divisor further down. The sign
        // is ignored in the choice, and of equal lines the first one wins.
        if (gross >= 0.005 && gross > largest) {
            largest = gross;
            line = r;
        }
    }
    if (line < 0) return;
    goods->setRecNo(line);
    const double gross = goods->asFloat(QStringLiteral("TT_TOTAL"));
    // Scales the price so that this line alone absorbs the difference. Say 3 units at 10 make 30,
    // the document totals 99.98 and the target is 100: 10 * 30.02 / 30 = 10.00667. Two digits give
    // 10.01 and 100.01, which misses; three give 10.007 and about 100, which fits.
    const double exact = goods->asFloat(QStringLiteral("TT_PRICE0")) * (gross + target - total) / gross;
    const double discount = goods->asFloat(QStringLiteral("TT_DISCOUNT"));
    const auto tryPrice = [&](double price0) {
        // The line is selected anew for each try, since CalcTotals runs in between and need not
        // leave the cursor here.
        goods->setRecNo(line);
        goods->edit();
        goods->setValue(QStringLiteral("TT_PRICE0"), price0);
        // The discounted price is derived again from each tried price, so the two price columns
        // stay in step.
        goods->setValue(QStringLiteral("TT_PRICE"), core::DiscountedPrice(price0, discount));
        goods->post();
        return editor.CalcTotals();
    };
    // The fewest decimals of the price that bring the document to the sum.
    for (int digits = 2; digits <= 8; ++digits) {
        // Each try rounds the exact price, not the previous try, so rounding errors do not add up.
        total = tryPrice(core::RoundToDigits(exact, digits));
        if (qAbs(total - target) < 0.005) return;
    }
    // When none of the precisions from 2 to 8 fits, the line keeps the unrounded price.
    tryPrice(exact);
}

int MakeSlaveDocument(const SlaveDocPlan& plan, int masterKey, const core::SettingsList& settings)
{
    if (!masterKey || !plan.createEditor) return 0;
    // Only AbortError becomes a quiet 0 here; other exception types pass on to the caller.
    try {
        if (!plan.methodSetting.isEmpty()) TD1::CheckCreateMethod(plan.methodSetting, settings);
        data::MemDataSet master;
        LoadMasterRow(plan.masterTable, masterKey, master);
        if (master.isEmpty()) return 0;
        // The rate stays 0 unless the plan's check sets it.
        double rate = 0;
        if (plan.check && !plan.check(master, settings, rate)) return 0;
        const QString mp = MasterPrefix(plan.masterTable);
        double amount = master.asFloat(mp + QStringLiteral("TOTAL"));
        if (plan.askAmount && !AskSlaveAmount(plan.masterTable, masterKey, plan.slaveTable, rate, amount, plan.copyGoods))
            return 0;
        if (!TD2::CheckMyFirmReady(settings)) return 0;
        std::unique_ptr<TSalesDocForm> editor = plan.createEditor();
        // Must come before the fill, which expects an opened editor.
        editor->OpenDocument(nullptr, 0, settings);
        if (!FillSlaveDocument(plan, *editor, master, amount, rate, settings)) return 0;
        core::execModal(*editor);
        // The key is read after the modal run, so the editor must not delete itself on closing;
        // the unique_ptr owns it.
        return editor->WrittenKey();
    } catch (const AbortError&) {
        // Stopped after its own message.
        return 0;
    }
}

} // namespace sales
