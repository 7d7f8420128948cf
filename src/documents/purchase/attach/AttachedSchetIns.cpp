/*
 * Manages the incoming invoices attached to a purchase document, with their goods shown beside
 * them. SessionSets gives the queries, and the datasets opened from them are reached by index
 * through the form's session. The user's commands change only the attached list and then call the
 * form's callback; link rows are rebuilt from that list when the document is written. If another
 * user may have changed the links meanwhile, TakeStoredAttachments merges the stored ones in and
 * has to run before WriteSlaveLinks, inside the same write.
 */
#include "documents/purchase/attach/AttachedSchetIns.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/purchase/common/KeyLists.h"
#include "documents/purchase/common/PurchaseDocForm.h"
#include "documents/purchase/schetin/ListSchetInForm.h"
#include "documents/purchase/schetin/SchetInForm.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>

namespace purchase {

namespace {

// The attached invoices show the columns of the incoming-invoice list.
using AttachColumn = PurchaseListColumn;

// SIN_ fields come from the invoice and TT_ fields from its goods line, so number and date repeat
// on each line of the same invoice.
const AttachColumn kAttachedGoodsColumns[] = {
    {"SIN_NUMBER", "Рахунок №", 100}, {"SIN_DDATE", "Дата рах.", 60}, {"TT_SNAME", "Назва", 140},
    {"TT_NUMBER", "Кількість", 65},   {"TT_PRICE0", "Ціна 0", 65},    {"TT_DISCOUNT", "Знижка, %", 65},
    {"TT_PRICE", "Ціна", 65},         {"TT_TOTAL_NET", "Всього -", 65}, {"TT_VAT", "ПДВ", 65},
    {"TT_TOTAL", "Всього +", 65},
};

// The count columns and the category come only with rows filled from the incoming-invoice
// list; a row read back from the database shows them empty, but has them.
const char* const kAttachedCountColumns[] = {"SIN_NALOGIN_N", "SIN_PRIHODIN_N", "SIN_ACTIN_N",
                                             "SIN_KASIN_N",   "SIN_KASOUT_N",   "SIN_PDRAFT_N",
                                             "SIN_OPLATA_N",  "SIN_AVANS_N",    "SIN_DOV_N"};

// A template because it is given both a QList and a plain array. The three output lists grow
// together, so position n describes the same column in each.
template <class Columns>
void attachColumns(const Columns& columns, QStringList& fields, QStringList& captions, QList<int>& widths)
{
    for (const AttachColumn& c : columns) {
        fields << QString::fromLatin1(c.field);
        captions << QString::fromUtf8(c.caption);
        widths << c.width;
    }
}

} // namespace

// Parameter names and values are matched by position within each set. Datasets are later fetched
// by index, so the order of the sets must agree with the index constants.
QList<AttachedSchetIns::SetSql> AttachedSchetIns::SessionSets(const QString& table, int key)
{
    const QString k = QString::number(key);
    // Builds text such as "CAST(NULL AS INTEGER) AS SIN_NALOGIN_N, " for each count. The comma
    // after the last one is right, because TC_SNAME always follows.
    QString counts;
    for (const char* c : kAttachedCountColumns)
        counts += QStringLiteral("CAST(NULL AS INTEGER) AS ") + QLatin1String(c) + QStringLiteral(", ");
    // The first set starts from the links and joins the invoice to them, so a link to an invoice
    // in the recycle bin still gives a row, with TS_SLAVE_ID but empty SIN_ fields. The last two
    // sets read TBL_SLAVE from both sides: first the links where this document is the slave, then
    // those where it is the master.
    return {
        {QStringLiteral("SELECT S.*, U.*, F.*, TS.*, ") + counts +
             QStringLiteral("CAST(NULL AS VARCHAR(250)) AS TC_SNAME  FROM TBL_SLAVE TS  LEFT JOIN SCHETIN S ON "
                            "(S.SIN_KEY_ID=TS_SLAVE_ID) AND (TS_SLAVE_TABLE='SCHETIN') AND (S.SIN_IS_DELETED=0)  LEFT "
                            "JOIN FIRM_VIEW F ON (F.F_KEY_ID=S.SIN_F_ID)  LEFT JOIN USERS U ON "
                            "U.U_KEY_ID=F.F_MASTER_USER WHERE ((TS_MASTER_ID=:TS_MASTER_ID)  AND "
                            "(TS_MASTER_TABLE=:TS_MASTER_TABLE)  AND (TS_SLAVE_TABLE='SCHETIN'))  ORDER BY SIN_DDATE "
                            "DESC , SIN_KEY_ID DESC "),
         {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID")},
         {table, k}},
        {QStringLiteral("SELECT SIN.*, OPT.* FROM SCHETIN SIN  LEFT JOIN DOC_TOVAR OPT ON (SIN.SIN_KEY_ID=OPT.TT_DOC_ID) "
                        "AND (OPT.TT_DOC_TABLE='SCHETIN') WHERE (SIN_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS "
                        "WHERE TS.TS_MASTER_ID=:TS_MASTER_ID AND TS.TS_MASTER_TABLE=:TS_MASTER_TABLE AND "
                        "TS.TS_SLAVE_TABLE=:TS_SLAVE_TABLE))  ORDER BY SIN_DDATE DESC , SIN_KEY_ID DESC "),
         {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_SLAVE_TABLE")},
         {table, k, QStringLiteral("SCHETIN")}},
        {QStringLiteral("SELECT TS.* FROM TBL_SLAVE TS  WHERE (TS_SLAVE_TABLE=:TS_SLAVE_TABLE) AND "
                        "(TS_SLAVE_ID=:TS_SLAVE_ID)  ORDER BY TS_KEY_ID"),
         {QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
         {table, k}},
        {QStringLiteral("SELECT TS.* FROM TBL_SLAVE TS  WHERE (TS_MASTER_TABLE=:TS_MASTER_TABLE) AND "
                        "(TS_MASTER_ID=:TS_MASTER_ID)  ORDER BY TS_KEY_ID"),
         {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID")},
         {table, k}},
    };
}

// Being a child of the form, this object does not outlive the reference it keeps. The callback
// must hold a function: it is called without a test, and an empty std::function throws.
AttachedSchetIns::AttachedSchetIns(TPurchaseDocForm& form, std::function<void()> afterChange)
    : QObject(&form), m_form(form), m_afterChange(std::move(afterChange))
{
}

data::MemDataSet* AttachedSchetIns::Attached() const
{
    // Null while the form has no session, so callers that may run before a document is open test
    // the result.
    return m_form.Session() ? m_form.Session()->ClientDataSet(AttachedIndex) : nullptr;
}
data::MemDataSet* AttachedSchetIns::Goods() const
{
    return m_form.Session() ? m_form.Session()->ClientDataSet(GoodsIndex) : nullptr;
}
data::MemDataSet* AttachedSchetIns::Slaves() const
{
    return m_form.Session() ? m_form.Session()->ClientDataSet(SlavesIndex) : nullptr;
}

QList<QAction*> AttachedSchetIns::Actions() const { return {m_plus, m_minus, m_new, m_edit, m_delete}; }

// May be called again for a newly opened document: the grids are rebuilt over the current
// datasets, while toolbar and actions are made once. Shortcuts therefore follow the popup value of
// the call that created them.
void AttachedSchetIns::EmbedGrids(QWidget* invoiceHost, QWidget* goodsHost, bool popup)
{
    // Cleared as well as deleted, because the method can return below before new grids are made.
    delete m_invoices;
    delete m_goods;
    m_invoices = nullptr;
    m_goods = nullptr;
    if (!m_toolbar && invoiceHost) {
        auto* layout = qobject_cast<QVBoxLayout*>(invoiceHost->layout());
        if (!layout) {
            layout = new QVBoxLayout(invoiceHost);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        m_toolbar = new QToolBar(invoiceHost);
        m_toolbar->setObjectName(QStringLiteral("SchetInToolBar"));
        m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(m_toolbar);
        // Later calls do not create this panel again; they find it by its object name, so the name
        // here and in the findChild call must match.
        auto* gridHost = new QWidget(invoiceHost);
        gridHost->setObjectName(QStringLiteral("SchetInPanel"));
        auto* gridLayout = new QVBoxLayout(gridHost);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(gridHost, 1);
        struct Def {
            QAction** slot;
            const char* name;
            const char* caption;
            const char* shortcut;
            void (AttachedSchetIns::*run)();
        };
        // Without the popup, adding and removing get no shortcut; the other three keep theirs.
        const Def defs[] = {
            {&m_plus, "PlusSchetInAction", "Додати", popup ? "Ctrl++" : nullptr, &AttachedSchetIns::Plus},
            {&m_minus, "MinusSchetInAction", "Видалити", popup ? "Ctrl+-" : nullptr, &AttachedSchetIns::Minus},
            {&m_new, "NewSchetInAction", "Новий", "Ctrl+Alt+N", &AttachedSchetIns::NewSchetIn},
            {&m_edit, "EditSchetInAction", "Редагувати", "Ctrl+Alt+O", &AttachedSchetIns::EditSchetIn},
            {&m_delete, "DeleteSchetInAction", "Стерти", "Ctrl+Del", &AttachedSchetIns::DeleteSchetIn},
        };
        for (const Def& def : defs) {
            auto* a = core::NewWindowAction(&m_form, def.name, def.caption, nullptr, def.shortcut);
            // Copied because the table is gone by the time the action is triggered.
            const auto run = def.run;
            connect(a, &QAction::triggered, this, [this, run] {
                // The actions are for the attached list as it stands: a disabled one does nothing.
                UpdateActions();
                (this->*run)();
                UpdateActions();
            });
            *def.slot = a;
            m_toolbar->addAction(a);
            invoiceHost->addAction(a);
        }
    }
    // Without the dataset the toolbar remains, but there is nothing to build a grid on.
    data::MemDataSet* attached = Attached();
    if (!attached) return;
    QMenu* menu = nullptr;
    if (popup) {
        menu = new QMenu(&m_form);
        menu->setObjectName(QStringLiteral("SchetInPopupMenu"));
        menu->addActions(Actions());
        // Rights and rows may have changed since the last command, so the states are refreshed
        // each time the menu opens.
        connect(menu, &QMenu::aboutToShow, this, &AttachedSchetIns::UpdateActions);
    }
    QWidget* gridHost = invoiceHost ? invoiceHost->findChild<QWidget*>(QStringLiteral("SchetInPanel")) : nullptr;
    if (gridHost) {
        QStringList fields, captions;
        QList<int> widths;
        attachColumns(TListSchetInForm::SchetInColumns(), fields, captions, widths);
        m_invoices = new TDocListGridForm(&m_form);
        m_invoices->SetupListGrid(gridHost, fields, captions, widths, menu, attached, m_edit, nullptr,
                                  QStringLiteral("SCHETIN"), QStringLiteral("SIN_KEY_ID"), QStringLiteral("SIN_ACTIVE"),
                                  false, QString(), true, &m_form.Settings());
        connect(m_invoices, &TDocListGridForm::currentRowChanged, this, &AttachedSchetIns::UpdateActions);
    }
    if (goodsHost && Goods()) {
        if (!goodsHost->layout()) new QVBoxLayout(goodsHost);
        QStringList fields, captions;
        QList<int> widths;
        attachColumns(kAttachedGoodsColumns, fields, captions, widths);
        m_goods = new TDocListGridForm(&m_form);
        // This grid gets neither a menu nor an action, since the goods are only for viewing.
        m_goods->SetupListGrid(goodsHost, fields, captions, widths, nullptr, Goods(), nullptr, nullptr,
                               QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_KEY_ID"), QString(), false, QString(),
                               true, &m_form.Settings());
    }
    UpdateActions();
}

void AttachedSchetIns::UpdateActions()
{
    // The five actions are created together, so testing one is enough to know whether the toolbar
    // exists.
    if (!m_plus || !D1) return;
    const QString t = QStringLiteral("SCHETIN");
    data::MemDataSet* attached = Attached();
    // Removing, editing and deleting need a current row; adding and creating work on an empty list
    // too.
    const bool one = attached && attached->isActive() && !attached->isEmpty();
    // Picking an existing invoice asks only for the right to open, while removing one from the
    // list asks for akEdit with akSave.
    m_plus->setEnabled(D1->CheckActionRight(t, 1, core::akOpen));
    m_minus->setEnabled(one && D1->CheckActionRight(t, 1, core::akEdit | core::akSave));
    m_new->setEnabled(D1->CheckActionRight(t, 1, core::akNew));
    m_edit->setEnabled(one && D1->CheckActionRight(t, 1, core::akEdit));
    m_delete->setEnabled(one && D1->CheckActionRight(t, 1, core::akDelete));
}

// The text is put straight inside IN (...) by PickerCondition and LoadSchetInGoods. Empty brackets
// are an SQL syntax error, so "0" stands for no invoices.
QString AttachedSchetIns::KeyList() const
{
    data::MemDataSet* attached = Attached();
    if (!attached || !attached->isActive()) return QStringLiteral("0");
    return RowKeyList(*attached, QStringLiteral("SIN_KEY_ID"), QStringLiteral("0"));
}

// Leaves out invoices already linked in the database to any document of this table, and those in
// the list on screen, whose links may not be saved yet. With 12 and 15 attached, the second part
// excludes these two keys. AD and QKEY_ID are names the picker's query has to provide.
QString AttachedSchetIns::PickerCondition() const
{
    return QStringLiteral("NOT EXISTS (SELECT LOCTS.TS_KEY_ID FROM TBL_SLAVE LOCTS WHERE LOCTS.TS_MASTER_TABLE='") +
           m_form.Table() +
           QStringLiteral("' AND LOCTS.TS_SLAVE_TABLE='SCHETIN' AND LOCTS.TS_SLAVE_ID=AD.QKEY_ID) AND (QKEY_ID NOT IN (") +
           KeyList() + QStringLiteral("))");
}

// Fills the row the attached list stands on, so the caller must first append a row or be on the
// right one. The row is posted at the end.
void AttachedSchetIns::FillSchetInRow(int key)
{
    data::MemDataSet& attached = *Attached();
    auto q = D1->NewQuery();
    // The invoice list's own query is used, so the count columns and the category are filled as in
    // that list.
    q->setSql(TListSchetInForm::ListSqlText());
    q->setParam(QStringLiteral("SIN_KEY_ID"), key);
    q->open();
    EditCurrentRow(attached);
    // The link fields are set apart from the copy, so the row names its invoice even when the
    // query finds nothing.
    attached.setValue(QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("SCHETIN"));
    attached.setValue(QStringLiteral("TS_SLAVE_ID"), key);
    if (!q->isEmpty()) TD1::CopyRecordFields(*q, attached, {}, {});
    attached.post();
}

void AttachedSchetIns::AddSchetIns(const QString& keys)
{
    for (const QString& k : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = k.trimmed().toInt(&ok);
        // Parts that are not positive whole numbers are skipped: "12, x, 0, 15" adds 12 and 15.
        if (!ok || key <= 0) continue;
        Attached()->append();
        FillSchetInRow(key);
    }
    // Called once after all keys, so the form reacts to the whole batch.
    m_afterChange();
}

void AttachedSchetIns::Plus()
{
    // The method can also be called directly, without its action, and a disabled action must still
    // block it.
    if (m_plus && !m_plus->isEnabled()) return;
    // Reset first, so that a key left from an earlier choice is not taken for this one.
    D1->SetSelectedKey(-1);
    const QString myFirm = m_form.Settings().value(QStringLiteral("M_KEY_ID"));
    if (!D2->SelectSlaveDocs(QString(), QString(), myFirm, QString(), QString(), QStringLiteral("SCHETIN"),
                             PickerCondition(), false, false, false, m_form.Settings()))
        return;
    if (D1->SelectedKey() > 0) {
        Attached()->append();
        FillSchetInRow(D1->SelectedKey());
    }
    m_afterChange();
}

// Takes the invoice off the list only. The invoice itself stays, and its stored link is dealt with
// when the document is written.
void AttachedSchetIns::Minus()
{
    if (m_minus && !m_minus->isEnabled()) return;
    data::MemDataSet* attached = Attached();
    if (!attached || attached->isEmpty()) return;
    attached->remove();
    m_afterChange();
}

// Creates an invoice in its own editor and attaches it once it has been saved there. The callback
// runs even when the user cancels.
void AttachedSchetIns::NewSchetIn()
{
    if (m_new && !m_new->isEnabled()) return;
    TSchetInForm editor(&m_form);
    editor.OpenDocument(nullptr, 0, m_form.Settings());
    editor.InitNewDocument(false);
    data::MemDataSet& h = *editor.Header();
    EditCurrentRow(h);
    // The new invoice starts with the counterparty of this document; Col gives the name of that
    // column in the document's own table.
    h.setValue(QStringLiteral("SIN_F_ID"), m_form.Header()->value(m_form.Col("F_ID")));
    h.post();
    EditCurrentRow(h);
    // Both conditions are needed: the dialog result says the user agreed, and the positive key
    // says which invoice to attach.
    if (core::execModal(editor) == QDialog::Accepted && D1->SelectedKey() > 0) {
        Attached()->append();
        FillSchetInRow(D1->SelectedKey());
    }
    m_afterChange();
}

void AttachedSchetIns::EditSchetIn()
{
    if (m_edit && !m_edit->isEnabled()) return;
    data::MemDataSet* attached = Attached();
    if (!attached || attached->isEmpty()) return;
    const int key = attached->asInteger(QStringLiteral("SIN_KEY_ID"));
    // A row whose invoice was not found by the join has no SIN_KEY_ID, so there is nothing to
    // open.
    if (key <= 0) return;
    // The row is read again after a save, so the list shows the new number, date and sums. This
    // relies on the list still standing on the same invoice.
    if (TSchetInForm::EditSchetIn(nullptr, key, m_form.Settings()) == QDialog::Accepted) FillSchetInRow(key);
    m_afterChange();
}

// Unlike Minus, this deletes the invoice itself and not just its attachment.
void AttachedSchetIns::DeleteSchetIn()
{
    if (m_delete && !m_delete->isEnabled()) return;
    data::MemDataSet* attached = Attached();
    if (!attached || attached->isEmpty()) return;
    const int key = attached->asInteger(QStringLiteral("SIN_KEY_ID"));
    // Only an invoice that went to the recycle bin leaves the list; declined, it stays.
    if (key <= 0 || !D2->DeleteSchetIn(QString::number(key), nullptr, m_form.Settings())) return;
    attached->remove();
    m_afterChange();
}

// Reads the goods by the list on screen and not by stored links, so they follow unsaved additions
// and removals. An invoice without goods still gives one row, with empty TT_ fields.
void AttachedSchetIns::LoadSchetInGoods()
{
    data::MemDataSet* goods = Goods();
    if (!goods || !goods->isActive()) return;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT S.*, T.* FROM SCHETIN S  LEFT JOIN DOC_TOVAR T ON (S.SIN_KEY_ID=T.TT_DOC_ID) AND  "
                             "(T.TT_DOC_TABLE='SCHETIN') WHERE (S.SIN_KEY_ID IN (") +
              KeyList() + QStringLiteral(")) AND (S.SIN_IS_DELETED=0) ORDER BY T.TT_SNAME COLLATE WIN1251_UA"));
    q->open();
    goods->emptyDataSet();
    for (; !q->eof(); q->next()) {
        goods->append();
        TD1::CopyRecordFields(*q, *goods, {}, {});
        goods->post();
    }
    goods->first();
    // The lines are shown, never written: they count as no change of the document.
    goods->mergeChangeLog();
}

// Makes the link rows match the attached list: every SCHETIN link is removed and one is added per
// attached row. Links to other tables stay as they are.
void AttachedSchetIns::RebuildSchetInLinks()
{
    data::MemDataSet* attached = Attached();
    data::MemDataSet* slaves = Slaves();
    if (!attached || !slaves) return;
    slaves->checkBrowseMode();
    slaves->first();
    // There is no next after a removal, because the following row then becomes the current one;
    // stepping on would skip it.
    while (!slaves->eof() && !slaves->isEmpty()) {
        if (slaves->asString(QStringLiteral("TS_SLAVE_TABLE")).trimmed() == QLatin1String("SCHETIN")) slaves->remove();
        else slaves->next();
    }
    attached->checkBrowseMode();
    // The walk below moves the current row, so the user's position is kept and put back.
    const int at = attached->recNo();
    for (attached->first(); !attached->eof() && !attached->isEmpty(); attached->next()) {
        slaves->append();
        slaves->setValue(QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("SCHETIN"));
        // Taken from TS_SLAVE_ID and not SIN_KEY_ID, which is empty when the invoice is in the
        // recycle bin; its link would otherwise lose its target.
        slaves->setValue(QStringLiteral("TS_SLAVE_ID"), attached->value(QStringLiteral("TS_SLAVE_ID")));
        slaves->post();
    }
    if (at >= 0) attached->setRecNo(at);
}

// Rebuilds the links and then writes them under the given document key. A dataset from Slaves also
// proves that the session exists, so it is used without another test.
void AttachedSchetIns::WriteSlaveLinks(int key)
{
    data::MemDataSet* slaves = Slaves();
    if (!slaves) return;
    RebuildSchetInLinks();
    auto aux = D1->NewWriteQuery();
    m_form.Session()->WriteDetail(key, m_form.Table(), QStringLiteral("TS_MASTER_TABLE"), *slaves,
                                  QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_KEY_ID"),
                                  QStringLiteral("TBL_SLAVE"), *aux, D1->WriteQuery(), {}, {},
                                  QStringLiteral("TBL_SLAVE_KEY_GEN"));
}

// Merges three states: the list as first read, this user's changes and what is stored now. Say 1,
// 2, 3 were read; this user removed 1 and added 5, while another removed 2 and added 4, so 1, 3, 4
// are stored. Row 2 goes, 5 stays as inserted here, 1 is not brought back and 4 comes in, leaving
// 3, 4 and 5.
void AttachedSchetIns::TakeStoredAttachments(int key)
{
    data::MemDataSet* attached = Attached();
    data::MemDataSet* goods = Goods();
    data::MemDataSet* slaves = Slaves();
    TClientDS* session = m_form.Session();
    // A document with key 0 has no stored attachments to merge.
    if (!session || !attached || !attached->isActive() || !slaves || !slaves->isActive() || key == 0) return;
    attached->checkBrowseMode();
    auto aux = D1->NewWriteQuery();
    db::Transaction& transaction = aux->transaction();
    // The stored links must be read in the transaction that will replace them; with none running
    // the merge is skipped.
    if (!transaction.inTransaction()) return;
    const QString invoiceField = QStringLiteral("TS_SLAVE_ID");

    // The invoices attached as stored, read inside the write.
    aux->setSql(QStringLiteral("SELECT TS_SLAVE_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE=:T AND TS_MASTER_ID=:K AND "
                               "TS_SLAVE_TABLE='SCHETIN' ORDER BY TS_KEY_ID"));
    aux->setParam(QStringLiteral("T"), m_form.Table());
    aux->setParam(QStringLiteral("K"), key);
    aux->open();
    QList<int> stored;
    for (; !aux->eof(); aux->next()) stored << aux->field(0).asInteger();
    aux->close();
    // The invoices this user took off the list since it was read.
    QSet<int> removed;
    // Tells an invoice this user took off from one another user added: both are stored and missing
    // from the list.
    for (int i = 0; i < attached->deletedCount(); ++i) removed.insert(attached->deletedValue(i, invoiceField).toInt());

    // Taken back when the write does not commit.
    const QPointer<data::MemDataSet> attachedBack(attached), goodsBack(goods);
    // Save points are taken before the first change below and copied into the callback, which runs
    // when this method has long returned.
    const data::MemDataSet::SavePoint ownAttached = attached->savePoint();
    const data::MemDataSet::SavePoint ownGoods =
        goods && goods->isActive() ? goods->savePoint() : data::MemDataSet::SavePoint();
    transaction.whenEnded([attachedBack, goodsBack, ownAttached, ownGoods](bool committed) {
        if (committed) return;
        // The datasets may be gone by the time the transaction ends; a QPointer is then null and
        // the restore is skipped.
        if (attachedBack) attachedBack->restoreSavePoint(ownAttached);
        // When the goods were missing or inactive their save point is invalid, and there is
        // nothing to restore.
        if (goodsBack && ownGoods.isValid()) goodsBack->restoreSavePoint(ownGoods);
    });

    const int at = attached->recNo();
    const int field = attached->fieldIndex(invoiceField);
    // An attachment this user found and kept goes when the other user took it off; one he
    // added himself stays.
    for (int r = attached->recordCount() - 1; r >= 0; --r) {
        // The loop runs from the last row to the first, so a removal shifts only rows already
        // checked.
        if (attached->rowStatus(r) == data::MemDataSet::RowStatus::Inserted) continue;
        if (stored.contains(attached->value(r, field).toInt())) continue;
        attached->setRecNo(r);
        attached->remove();
    }
    // The other user's attachments come in, unless this user took them off himself.
    QSet<int> present;
    // Collected after the removals, so it holds just the invoices that stayed.
    for (int r = 0; r < attached->recordCount(); ++r) present.insert(attached->value(r, field).toInt());
    for (const int invoice : std::as_const(stored)) {
        if (present.contains(invoice) || removed.contains(invoice)) continue;
        attached->append();
        FillSchetInRow(invoice);
        // Keeps an invoice that is linked twice in the database from being appended twice.
        present.insert(invoice);
    }
    // Rows may have gone, so the old position is brought into range: position 4 with three rows
    // left becomes 2, and -1 becomes 0.
    if (attached->recordCount() > 0) attached->setRecNo(qBound(0, at, attached->recordCount() - 1));
    // The stored attachment rows, the other user's among them, are what the rewrite replaces.
    session->AdoptStoredDetail(key, m_form.Table(), QStringLiteral("TS_MASTER_TABLE"), *slaves,
                               QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_KEY_ID"), QStringLiteral("TBL_SLAVE"),
                               *aux);
}

// Empties all link rows, those to other tables included, and leaves the attached list alone.
// WriteSlaveLinks makes the invoice links again from that list.
void AttachedSchetIns::DropCopiedSlaves()
{
    if (data::MemDataSet* slaves = Slaves(); slaves && slaves->isActive()) slaves->emptyDataSet();
}

} // namespace purchase
