/*
 * Keeps a list of links from one document to its masters and, when asked, a free text that names
 * those masters. CreateGrid must come first: it stores the links dataset and builds the grid, and
 * its signals then keep the actions and shown names current. Adding and replacing both run through
 * ChooseMaster, which takes a document from the viewer, posts the link row and then adjusts the
 * text; deletion removes the row first and the text part after it. SetBasisText switches the text
 * upkeep on, and without it the naming steps return at once. Number, date and sum are read from
 * ALLDOCS through the session object D1.
 */
#include "framework/panels/MasterDocForm.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QDate>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

struct TMasterDocForm::Private {
    QString table;
    // Guarded and not owned: it turns null when the dataset is destroyed, so the methods test it
    // before use.
    QPointer<data::MemDataSet> links;
    // Held here as a copy because the grid is given its address and must not outlive it.
    core::SettingsList settings;
    TDocListGridForm* panel = nullptr;
    QWidget* host = nullptr;
    QMenu* popup = nullptr;
    QList<QAction*> actions;
    // How each master is named in the list, by "TABLE/key": read once per master.
    mutable QHash<QString, QString> names;
    QPointer<data::MemDataSet> header;
    // Empty when the header lacks the column, which basisWritable takes as "no text to keep".
    QString basisColumn;
};

namespace {

// A master document's number, date and sum as stored (the view of all documents); empty
// when it is not there. An incoming invoice's type too, which the texts naming it begin with.
struct MasterDocStamp {
    QString number, type;
    QDate date;
    // Stays an invalid variant for a NULL sum, so that an unknown sum can be told from a sum of
    // zero.
    QVariant total;
};
// The type costs a second lookup, so it is read only on request, only for SCHETIN and only once
// the document was found with a number. Without a session the stamp comes back empty, just as for
// a document that is not there.
MasterDocStamp masterDocStamp(const QString& table, int key, bool withType = false)
{
    MasterDocStamp stamp;
    if (!D1) return stamp;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT QNUMBER, QDATE, QTOTAL FROM ALLDOCS WHERE FTABLENAME=:T AND QKEY_ID=:K"));
    q->setParam(QStringLiteral("T"), table);
    q->setParam(QStringLiteral("K"), key);
    q->open();
    if (!q->isEmpty()) {
        stamp.number = q->field(QStringLiteral("QNUMBER")).asString().trimmed();
        stamp.date = q->field(QStringLiteral("QDATE")).asDate();
        if (!q->field(QStringLiteral("QTOTAL")).isNull()) stamp.total = q->field(QStringLiteral("QTOTAL")).asFloat();
    }
    q->close();
    if (withType && table == QLatin1String("SCHETIN") && !stamp.number.isEmpty())
        stamp.type = D1->LookupField(QStringLiteral("SCHETIN"), {QStringLiteral("SIN_KEY_ID")}, {key},
                                     QStringLiteral("SIN_TYPE"), false)
                         .trimmed();
    return stamp;
}

// The same as the panel shows it: texts, empty when the master is not there.
struct MasterDocRow {
    QString number, date, sum;
};
MasterDocRow masterDocRow(const QString& table, int key)
{
    const MasterDocStamp stamp = masterDocStamp(table, key);
    MasterDocRow row;
    row.number = stamp.number;
    row.date = core::ShownDateText(stamp.date);
    // A stored 0 shows as "0.00", while a NULL sum leaves the text empty.
    if (stamp.total.isValid()) row.sum = core::FormatFloat(QStringLiteral("0.00"), stamp.total.toDouble());
    return row;
}

} // namespace

// Builds the empty frame and the five actions; the list itself waits for CreateGrid. Until then
// there are no links, so the actions that need a row are disabled.
TMasterDocForm::TMasterDocForm(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("MasterDocForm"));
    setWindowTitle(QStringLiteral("Головний документ"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The toolbar stays hidden: the actions are reached by the popup menu and the double click.
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->hide();
    layout->addWidget(toolBar);
    d->host = new QWidget(this);
    d->host->setObjectName(QStringLiteral("DocPanel"));
    auto* hostLayout = new QVBoxLayout(d->host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->host);
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("MasterDocPopupMenu"));

    // One row per action: the member that receives it, its texts, the test that enables it and the
    // work it does. The loop below treats the rows alike, so a new action needs only a row here
    // and a member in the class.
    struct Def {
        QAction** target;
        const char* name;
        const char* caption;
        const char* hint;
        std::function<bool()> enabled;
        std::function<void()> run;
    };
    // Counts as one row while there is no list, so that a rights check can still be asked.
    const auto count = [this] { return d->panel ? d->panel->SelectedCount() : 1; };
    const auto rows = [this] { return d->links && d->links->isActive() && !d->links->isEmpty(); };
    // In the tests MasterReadRight stands before the direct use of D1: it is false without a
    // session, and the short circuit then keeps D1 from being dereferenced. Editing and info ask
    // for exactly one selected row, while deletion passes the selected count to the rights check.
    const Def defs[] = {
        {&AddMasterAction, "AddMasterAction", "Додати", "Додати головний документ",
         [this, count] { return MasterReadRight() && D1->CheckActionRight(QString(), count(), core::akNew); },
         [this] { AddMaster(); }},
        {&EditMasterAction, "EditMasterAction", "Змінити", "Редагувати головний документ",
         [this, count, rows] {
             return rows() && count() == 1 && MasterReadRight() && D1->CheckActionRight(QString(), 1, core::akEdit);
         },
         [this] { EditMaster(); }},
        {&DeleteMasterAction, "DeleteMasterAction", "Видалити", "Видалити зв’язок з головним документов",
         [this, count, rows] {
             return rows() && MasterReadRight() && D1->CheckActionRight(QString(), count(), core::akDelete);
         },
         [this] { DeleteMaster(); }},
        {&InfoMasterAction, "InfoMasterAction", "Інфо", "Інформація про головний документ",
         [this, count, rows] {
             return rows() && count() == 1 && MasterReadRight() && D1->CheckActionRight(QString(), 1, core::akEdit);
         },
         [this] { ShowMasterInfo(); }},
        {&HelpMasterAction, "HelpMasterAction", "Довідка", "Довідка по головним документам основи",
         [] { return core::applicationHelpAvailable(); },
         [this] {
             if (D2) D2->ShowHelpTopic(objectName());
         }},
    };
    for (const Def& def : defs) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        action->setToolTip(QString::fromUtf8(def.hint));
        action->setStatusTip(QString::fromUtf8(def.hint));
        addAction(action);
        toolBar->addAction(action);
        d->popup->addAction(action);
        core::SetActionUpdate(action, def.enabled);
        // The function is captured by value because the table of definitions is gone once the
        // constructor returns. The states are refreshed after each run, since the work may have
        // changed the rows they depend on.
        core::SetActionExecute(action, [this, run = def.run] {
            run();
            UpdateActions();
        });
        *def.target = action;
        d->actions << action;
    }
    // Has to follow the loop, which is what fills HelpMasterAction.
    core::updateHelpControl(HelpMasterAction);
    // Rights and selection are asked again just before the menu appears.
    connect(d->popup, &QMenu::aboutToShow, this, &TMasterDocForm::UpdateActions);
}

// Defined here, where Private is a complete type, as the unique_ptr needs for deleting it.
TMasterDocForm::~TMasterDocForm() = default;

TDocListGridForm* TMasterDocForm::ListPanel() const { return d->panel; }
data::MemDataSet* TMasterDocForm::Links() const { return d->links; }
QMenu* TMasterDocForm::PopupMenu() const { return d->popup; }
void TMasterDocForm::UpdateActions() { core::UpdateActions(d->actions); }

// The grid is built on the first call only; later calls replace the stored table, links and
// settings. The links may be null, in which case no signals are connected and the actions see no
// rows.
void TMasterDocForm::CreateGrid(const QString& table, data::MemDataSet* links, const core::SettingsList& settings)
{
    d->table = table;
    d->links = links;
    d->settings = settings;
    if (!d->panel) {
        d->panel = new TDocListGridForm(this);
        d->panel->SetupListGrid(d->host, {QStringLiteral("TS_MASTER_TABLE")}, {QStringLiteral("Документ")}, {140},
                                d->popup, links, InfoMasterAction, nullptr, QStringLiteral("TBL_SLAVE"), QString(),
                                QString(), false, QString(), true, &d->settings);
        connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TMasterDocForm::UpdateActions);
        connect(d->panel, &TDocListGridForm::selectionChanged, this, &TMasterDocForm::UpdateActions);
        // Each link names its document by kind, number and date, not by its table's code.
        if (QueryListModel* model = d->panel->Model())
            model->setShownText(QStringLiteral("TS_MASTER_TABLE"), [this](int row, const QString&) { return LinkText(row); });
    }
    if (links) {
        connect(links, &data::MemDataSet::rowsReset, this, &TMasterDocForm::UpdateActions);
        connect(links, &data::MemDataSet::afterPost, this, &TMasterDocForm::UpdateActions);
        connect(links, &data::MemDataSet::afterDelete, this, &TMasterDocForm::UpdateActions);
        // A reset or a post can bring a name not yet shown, so the names are fitted too. A
        // deletion brings none and refreshes the actions alone.
        connect(links, &data::MemDataSet::rowsReset, this, &TMasterDocForm::FitNames);
        connect(links, &data::MemDataSet::afterPost, this, &TMasterDocForm::FitNames);
    }
    UpdateActions();
    FitNames();
}

// A null header or an unknown column turns the text upkeep off rather than failing later.
void TMasterDocForm::SetBasisText(data::MemDataSet* header, const QString& column)
{
    d->header = header;
    d->basisColumn = header && header->hasField(column) ? column : QString();
}

namespace {
// Whether the program may write the text: the column is there and not frozen.
bool basisWritable(const data::MemDataSet* header, const QString& column)
{
    // An empty dataset has no current row to write to, so it counts as not writable.
    if (!header || column.isEmpty() || !header->isActive() || header->isEmpty()) return false;
    for (const data::FieldDef& f : header->fieldDefs())
        if (f.name.compare(column, Qt::CaseInsensitive) == 0) return !f.readOnly;
    return false;
}
} // namespace

// SCHETIN has an empty word in the table because its prefix comes from the document's own type. It
// still has to be listed, since a table not found there gives no reference at all. For SCHET with
// number 12 of 01.04.2025 the result is "Рах. 12 від 01.04.2025".
QString TMasterDocForm::ReferenceOf(const QString& table, int key)
{
    // The words the documents made from a master name it by.
    static const QHash<QString, QString> words{{QStringLiteral("SCHET"), QStringLiteral("Рах. ")},
                                               {QStringLiteral("DOG"), QStringLiteral("Дог. ")},
                                               {QStringLiteral("RASHOD"), QStringLiteral("Вид. накл. ")},
                                               {QStringLiteral("SCHETIN"), QString()}};
    const auto word = words.constFind(table.trimmed().toUpper());
    if (word == words.cend()) return QString();
    const MasterDocStamp stamp = masterDocStamp(table.trimmed().toUpper(), key, true);
    if (stamp.number.isEmpty()) return QString();
    const QString date = stamp.date.isValid() ? core::ShortDateText(stamp.date) : QString();
    if (table.trimmed().toUpper() == QLatin1String("SCHETIN"))
        return stamp.type + QStringLiteral("№ ") + stamp.number + QStringLiteral(" від ") + date;
    return word.value() + stamp.number + QStringLiteral(" від ") + date;
}

// The number must follow "№", a space or the start, so unlinking number 2 leaves "Рах. 12 від
// 01.04.2025" alone. The part must also end right after the date: one with further words behind it
// is kept. From "Рах. 12 від 01.04.2025; Дог. 7 від 02.04.2025" and number 12 the first part goes
// together with its semicolon, leaving "Дог. 7 від 02.04.2025".
QString TMasterDocForm::WithoutReference(const QString& text, const QString& number, const QDate& date)
{
    if (number.isEmpty() || !date.isValid()) return text;
    // The part: what stands between two "; " (or the text's ends) and holds the number right
    // before "від" and the date.
    const QRegularExpression part(QStringLiteral("(?:^|(?<=;))[^;]*?(?:№|\\s|^)\\s*") +
                                  QRegularExpression::escape(number) + QStringLiteral("\\s+від\\s+") +
                                  QRegularExpression::escape(core::ShortDateText(date)) + QStringLiteral("\\s*(?:;|$)"));
    QString out = text;
    out.remove(part);
    QStringList parts;
    // Splitting and joining again drops empty parts and evens the spacing, also when nothing was
    // matched: "a;b" comes back as "a; b".
    for (const QString& p : out.split(QLatin1Char(';'))) {
        const QString t = p.trimmed();
        if (!t.isEmpty()) parts << t;
    }
    return parts.join(QStringLiteral("; "));
}

// Takes table and key rather than a row, because by now the link has been removed or overwritten.
// A master not found has an empty number, and the text then stays as it is.
void TMasterDocForm::UnnameMaster(const QString& table, int key)
{
    if (!basisWritable(d->header, d->basisColumn)) return;
    const MasterDocStamp stamp = masterDocStamp(table.trimmed().toUpper(), key);
    const QString text = d->header->asString(d->basisColumn);
    const QString kept = WithoutReference(text, stamp.number, stamp.date);
    if (kept == text) return;
    // A header already being edited or inserted keeps its state. The value is set but not posted,
    // so posting remains with whoever edits the header.
    if (d->header->state() == data::MemDataSet::State::Browse) d->header->edit();
    d->header->setValue(d->basisColumn, kept);
}

// A reference already in the text is not added twice. One that does not fit is left out whole
// instead of being cut: with a column of 50, a text of 30 characters plus "; " and a reference of
// 22 makes 54, so the text stays unchanged.
void TMasterDocForm::NameMaster(const QString& table, int key)
{
    if (!basisWritable(d->header, d->basisColumn)) return;
    const QString reference = ReferenceOf(table, key);
    if (reference.isEmpty()) return;
    const QString text = d->header->asString(d->basisColumn).trimmed();
    if (text.contains(reference)) return;
    QString named = text.isEmpty() ? reference : text + QStringLiteral("; ") + reference;
    // As much as the column holds.
    for (const data::FieldDef& f : d->header->fieldDefs())
        if (f.name.compare(d->basisColumn, Qt::CaseInsensitive) == 0 && f.size > 0 && named.size() > f.size) return;
    if (d->header->state() == data::MemDataSet::State::Browse) d->header->edit();
    d->header->setValue(d->basisColumn, named);
}

// Called by the list model for each shown cell, hence the cache under ids such as "SCHET/15". A
// master that was not found is cached too, by its caption alone, until FitNames clears the names.
QString TMasterDocForm::LinkText(int row) const
{
    if (!d->links || !d->links->isActive() || row < 0 || row >= d->links->recordCount()) return QString();
    const int tableField = d->links->fieldIndex(QStringLiteral("TS_MASTER_TABLE"));
    const int keyField = d->links->fieldIndex(QStringLiteral("TS_MASTER_ID"));
    if (tableField < 0 || keyField < 0) return QString();
    const QString table = d->links->value(row, tableField).toString().trimmed();
    const int key = d->links->value(row, keyField).toInt();
    if (table.isEmpty()) return QString();
    const QString id = table + QLatin1Char('/') + QString::number(key);
    const auto known = d->names.constFind(id);
    if (known != d->names.cend()) return known.value();
    const MasterDocRow doc = masterDocRow(table, key);
    QString text = core::TableCaption(table);
    if (!doc.number.isEmpty()) text += QStringLiteral(": № ") + doc.number;
    if (!doc.date.isEmpty()) text += QStringLiteral(" від ") + doc.date;
    d->names.insert(id, text);
    return text;
}

// Clearing comes before resizing, because measuring the column asks LinkText for the texts again.
void TMasterDocForm::FitNames()
{
    // The names are read anew (a link replaced, a master renumbered) and shown whole.
    d->names.clear();
    QTableView* grid = d->panel ? d->panel->Grid() : nullptr;
    if (!grid || !grid->model() || grid->model()->columnCount() < 1) return;
    const int before = grid->horizontalHeader()->sectionSize(0);
    grid->resizeColumnToContents(0);
    // The column only grows: at 140 with contents of 90 it goes back to 140, with contents of 210
    // it stays at 210.
    if (grid->horizontalHeader()->sectionSize(0) < before) grid->horizontalHeader()->resizeSection(0, before);
}

bool TMasterDocForm::MasterReadRight() const
{
    // An empty list asks the right of no table, which is always granted.
    const QString table = d->links && d->links->isActive() && !d->links->isEmpty()
                              ? d->links->asString(QStringLiteral("TS_MASTER_TABLE")).trimmed()
                              : QString();
    return D1 && D1->CheckActionRight(table, d->panel ? d->panel->SelectedCount() : 1, core::akOpen);
}

// Joins the M_KEY_ID values of the MY_FIRM rows whose M_PERIOD_ID equals PD_KEY_ID from the
// settings. Needs a session.
QString TMasterDocForm::MyFirmFilter() const
{
    return D1->JoinColumnValues(QStringLiteral("MY_FIRM"), QStringLiteral("M_KEY_ID"), QString(), false,
                                QStringLiteral(","), {d->settings.value(QStringLiteral("PD_KEY_ID")).toInt()},
                                {QStringLiteral("M_PERIOD_ID")});
}

// For the kinds SCHET and DOG this gives (FTABLENAME IN ("SCHET","DOG")), with a space in front.
QString TMasterDocForm::MasterKindsCondition() const
{
    QStringList quoted;
    for (const QString& t : core::MasterTableNames(d->table, QStringLiteral(",")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        quoted << QLatin1Char('"') + t.trimmed() + QLatin1Char('"');
    return QStringLiteral(" (FTABLENAME IN (") + quoted.join(QLatin1Char(',')) + QStringLiteral("))");
}

// Each piece begins with " AND NOT", so the result can only be appended to another condition. A
// skipRow of -1 matches no row and leaves out all linked masters.
QString TMasterDocForm::LinkedMastersExcluded(int skipRow) const
{
    QString condition;
    if (!d->links || !d->links->isActive()) return condition;
    const int tableField = d->links->fieldIndex(QStringLiteral("TS_MASTER_TABLE"));
    const int keyField = d->links->fieldIndex(QStringLiteral("TS_MASTER_ID"));
    if (tableField < 0 || keyField < 0) return condition;
    for (int r = 0; r < d->links->recordCount(); ++r) {
        const QString table = d->links->value(r, tableField).toString().trimmed();
        const int key = d->links->value(r, keyField).toInt();
        // A row without a table or key names no document, so there is nothing to leave out.
        if (r == skipRow || table.isEmpty() || key == 0) continue;
        condition += QStringLiteral(" AND NOT ((FTABLENAME = ") + core::QuoteStr(table) +
                     QStringLiteral(") AND (QKEY_ID = ") + QString::number(key) + QStringLiteral("))");
    }
    return condition;
}

// Adding offers every allowed kind, replacing only documents of the old master's table. When
// replacing, the current row is skipped in the exclusion, so its present master is still offered.
void TMasterDocForm::ChooseMaster(bool replace)
{
    if (!D2 || !d->links) return;
    const int row = replace ? d->links->recNo() : -1;
    // Read before the row is edited: the post overwrites these values, and the text still has to
    // lose the old name.
    const QString oldTable = replace ? d->links->asString(QStringLiteral("TS_MASTER_TABLE")).trimmed() : QString();
    const int oldKey = replace ? d->links->asInteger(QStringLiteral("TS_MASTER_ID")) : 0;
    const QString condition =
        (replace ? QStringLiteral(" (FTABLENAME = ") + core::QuoteStr(oldTable) + QStringLiteral(")")
                 : MasterKindsCondition()) +
        LinkedMastersExcluded(row);
    if (!D2->SelectSlaveDocs(QString(), QString(), MyFirmFilter(), QString(), QString(), QString(), condition, false,
                             false, false, d->settings))
        return;
    // The viewer returns only whether a document was chosen; the choice itself is left in the
    // session.
    const QString table = D1->SelectedText();
    const int key = D1->SelectedKey();
    // Choosing the same master again touches neither the link nor the text.
    if (replace && table == oldTable && key == oldKey) return;
    if (replace) d->links->edit();
    else d->links->append();
    d->links->setValue(QStringLiteral("TS_MASTER_TABLE"), table);
    d->links->setValue(QStringLiteral("TS_MASTER_ID"), key);
    d->links->setValue(QStringLiteral("TS_SLAVE_TABLE"), d->table);
    d->links->post();
    // The old name goes first. This frees room in a column of limited size, and since parts are
    // matched by number and date, the other order could also remove a new name that shares both
    // with the old one.
    if (replace) UnnameMaster(oldTable, oldKey);
    NameMaster(table, key);
}

void TMasterDocForm::AddMaster() { ChooseMaster(false); }
void TMasterDocForm::EditMaster() { ChooseMaster(true); }

void TMasterDocForm::DeleteMaster()
{
    if (!d->links || d->links->isEmpty()) return;
    // Taken before the removal, after which the current row is another one or none.
    const QString table = d->links->asString(QStringLiteral("TS_MASTER_TABLE")).trimmed();
    const int key = d->links->asInteger(QStringLiteral("TS_MASTER_ID"));
    d->links->remove();
    UnnameMaster(table, key);
}

// Reads the document afresh instead of using the cached names. For a master not found the labels
// remain with nothing after them; without links the whole text is empty.
QString TMasterDocForm::MasterInfoText() const
{
    if (!d->links || d->links->isEmpty()) return QString();
    const QString table = d->links->asString(QStringLiteral("TS_MASTER_TABLE")).trimmed();
    const MasterDocRow doc = masterDocRow(table, d->links->asInteger(QStringLiteral("TS_MASTER_ID")));
    return QStringLiteral("Тип документу: ") + core::TableCaption(table) + QStringLiteral("\r\n") +
           QStringLiteral("Номер: ") + doc.number + QStringLiteral("\r\n") + QStringLiteral("Дата:  ") + doc.date +
           QStringLiteral("\r\n") + QStringLiteral("Сума:  ") + doc.sum + QStringLiteral("\r\n");
}

void TMasterDocForm::ShowMasterInfo()
{
    core::messageDlg(MasterInfoText(), core::MsgKind::Information, core::mbOK);
}
