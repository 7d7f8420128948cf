// The quick search of a list panel and the panel's quick-search operations.
#include "framework/lists/QuickSearch.h"
#include "ui_QuickSearchBar.h"

#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "framework/lists/ColumnLayout.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/ListDataSet.h"
#include "framework/lists/QueryListModel.h"
#include "platform/db/Codec1251.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

namespace {

const char* const kQuickSearchUnion = "\r\n union all \r\n";
const char* const kQuickSearchHistorySeparator = "///";
const char* const kQuickSearchBackSetting = "Інтерфейс: фон-колір результату пошуку";
const char* const kQuickSearchTextSetting = "Інтерфейс: текст-колір результату пошуку";
constexpr int kQuickSearchBackDefault = 15780518;   // F0CAA6
constexpr int kQuickSearchClWindowText = -16777208;
constexpr int kQuickSearchBarHeight = 24;
constexpr int kQuickSearchNarrowBar = 300;
constexpr int kQuickSearchStep = 5;        // pixels per step of the result area
constexpr int kQuickSearchStepMs = 4;
constexpr int kQuickSearchMaxPattern = 32765;   // the longest text of one-byte characters

TDBMemIniFile* quickSearchStore() { return D1 ? D1->ProfileIni() : nullptr; }

// The saved layout of the panel, else its default columns.
void quickSearchLayoutOf(const TDocListGridForm& panel, TOpenArray& fields, TOpenArray& captions, TIntArr& widths)
{
    fields = panel.DefaultFieldNames();
    captions = panel.DefaultCaptions();
    widths = panel.DefaultWidths();
    if (TDBMemIniFile* ini = quickSearchStore())
        lists::ReadColumnLayout(*ini, {panel.LayoutFieldKey(), panel.LayoutNameKey(), panel.LayoutSizeKey()}, fields,
                                captions, widths);
}

} // namespace

const QString& TQuickSearchBar::PatternParam()
{
    static const QString name = QStringLiteral("QUICK_SEARCH_TEXT");
    return name;
}

TQuickSearchBar::TQuickSearchBar(TDocListGridForm* panel)
    : QWidget(panel->SearchBar()), ui(std::make_unique<Ui::TQuickSearchBar>()), m_panel(panel)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("QuickSearchBar"));
    ui->SearchBtn->setDefaultAction(ui->SearchAction);
    ui->PriorBtn->setDefaultAction(ui->PriorAction);
    ui->NextBtn->setDefaultAction(ui->NextAction);
    ui->CountBtn->setDefaultAction(ui->CountAction);
    ui->ResultBtn->setDefaultAction(ui->ResultAction);
    ui->SearchCB->setMaxVisibleItems(kHistoryRows);
    if (QLayout* layout = panel->SearchBar()->layout()) layout->addWidget(this);

    m_query = D1 ? D1->CreateQuery(panel, QStringLiteral("SearchDS")) : nullptr;
    if (m_query && D1)
        D1->SetAfterScroll(*m_query, [this](db::Query&) {
            if (!m_following) FollowHit();
        }, this);
    // Once the re-opening is over (the list has found its row again), not in the middle of it.
    connect(panel, &TDocListGridForm::listReread, this, [this] {
        if (m_searched.isEmpty() || m_followQueued) return;
        m_followQueued = true;
        QMetaObject::invokeMethod(this, &TQuickSearchBar::FollowList, Qt::QueuedConnection);
    });

    m_animation = new QTimer(this);
    m_animation->setInterval(kQuickSearchStepMs);
    panel->installEventFilter(this);
    connect(m_animation, &QTimer::timeout, this, &TQuickSearchBar::ResultAnimationStep);

    connect(ui->SearchAction, &QAction::triggered, this, &TQuickSearchBar::Search);
    connect(ui->NextAction, &QAction::triggered, this, &TQuickSearchBar::NextHit);
    connect(ui->PriorAction, &QAction::triggered, this, &TQuickSearchBar::PriorHit);
    connect(ui->CountAction, &QAction::triggered, this, &TQuickSearchBar::CycleHit);
    connect(ui->ResultAction, &QAction::triggered, this, &TQuickSearchBar::ToggleResult);
    connect(panel->CloseResultAction(), &QAction::triggered, this, [this] { CloseResult(); });
    connect(ui->SearchCB, &QComboBox::editTextChanged, this, &TQuickSearchBar::SearchTextChanged);
    // Enter in the search text searches, and goes no further: in an editor the window's
    // default button would save and close it. The box takes the keys typed into its text
    // (the text's focus goes to the box) and hands them to the text directly.
    ui->SearchCB->installEventFilter(this);
    UpdateActions();
}

TQuickSearchBar::~TQuickSearchBar()
{
    if (m_query && D1) D1->SetAfterScroll(*m_query, {});
}

TQuickSearchBar* TQuickSearchBar::Of(const TDocListGridForm* panel)
{
    if (!panel || !panel->SearchBar()) return nullptr;
    return panel->SearchBar()->findChild<TQuickSearchBar*>(QString(), Qt::FindDirectChildrenOnly);
}

QComboBox* TQuickSearchBar::SearchCB() const { return ui->SearchCB; }
QAction* TQuickSearchBar::SearchAction() const { return ui->SearchAction; }
QAction* TQuickSearchBar::PriorAction() const { return ui->PriorAction; }
QAction* TQuickSearchBar::NextAction() const { return ui->NextAction; }
QAction* TQuickSearchBar::CountAction() const { return ui->CountAction; }
QAction* TQuickSearchBar::ResultAction() const { return ui->ResultAction; }
db::Query* TQuickSearchBar::SearchQuery() const { return m_query; }
int TQuickSearchBar::HitCount() const { return m_hits; }
TDocListGridForm* TQuickSearchBar::ResultPanel() const { return m_result; }
bool TQuickSearchBar::ResultAnimating() const { return m_animation->isActive(); }

bool TQuickSearchBar::ResultOpen() const
{
    // While it narrows it counts as closed already.
    return m_panel && m_panel->ResultArea()->isVisible() && !(ResultAnimating() && m_stepDelta < 0);
}

// --- the search text ------------------------------------------------------------------------

QString TQuickSearchBar::SearchPattern(const QString& text)
{
    QString escaped;
    const QString upper = text.toUpper();
    escaped.reserve(upper.size() + 8);
    for (const QChar c : upper) {
        if (c == u'\\' || c == u'%' || c == u'_') escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

QString TQuickSearchBar::SearchCondition(const db::Query& list, const QStringList& columns, int patternLength)
{
    const QString pattern = QStringLiteral("CAST(:") + PatternParam() + QStringLiteral(" AS VARCHAR(")
        + QString::number(qBound(1, patternLength, kQuickSearchMaxPattern)) + QStringLiteral(") CHARACTER SET WIN1251)");
    QString conditions;
    for (const QString& column : columns) {
        const int index = list.fieldIndex(column);
        if (index < 0 || list.field(index).type() != db::FieldType::String) continue;
        conditions += conditions.isEmpty() ? QStringLiteral(" (UPPER(") : QStringLiteral(" OR (UPPER(");
        conditions += TD1::ColumnSqlExpression(column) + QStringLiteral(" collate WIN1251_UA) LIKE ") + pattern
            + QStringLiteral(" ESCAPE '\\') ");
    }
    if (conditions.isEmpty()) return {};
    return QStringLiteral(" AND (") + conditions + QStringLiteral(") ");
}

QString TQuickSearchBar::SearchSql(const QString& listSql, const QString& condition)
{
    QString sql = QueryListModel::sqlWithoutOrderBy(listSql);
    if (condition.isEmpty()) return sql;
    const QString separator = QString::fromLatin1(kQuickSearchUnion);
    sql.replace(separator, condition + separator);
    return sql + condition;
}

QStringList TQuickSearchBar::SearchedColumns() const
{
    if (!m_panel) return {};
    TOpenArray fields, captions;
    TIntArr widths;
    quickSearchLayoutOf(*m_panel, fields, captions, widths);
    if (fields.isEmpty()) {
        // The panel shows every field of the list.
        const lists::ListDataSet& list = m_panel->Source();
        if (list.isOpen())
            for (int i = 0; i < list.fieldCount(); ++i) fields << list.fieldName(i);
    }
    return fields;
}

// --- searching and stepping -----------------------------------------------------------------

void TQuickSearchBar::Search()
{
    const QString text = ui->SearchCB->currentText();
    if (text.trimmed().isEmpty() || !m_panel) return;
    AddToHistory(text);
    if (m_panel->Source().isClient()) {
        // An in-memory list is searched in place (ListDataSet::locateContaining), among texts as
        // the database keeps them: a typed «ʼ» finds the «’» it is kept as.
        lists::ListDataSet list = m_panel->Source();
        list.locateContaining(SearchedColumns(), db::inCp1251Form(text));
        return;
    }
    if (!RunSearch(text)) return;
    if (m_hits > 0) m_query->first();
    if (m_result) m_result->DataSetChanged();
    FollowHit();
}

bool TQuickSearchBar::RunSearch(const QString& text)
{
    db::Query* list = m_panel ? m_panel->GetDataSet() : nullptr;
    if (!list || !list->isOpen() || !m_query || !D1) return false;
    m_searched = text;
    const QString pattern = SearchPattern(text);
    QString condition = SearchCondition(*list, SearchedColumns(), int(pattern.size()));
    // A character the database cannot hold is in none of its rows: such a text finds
    // nothing. So does a pattern longer than the engine takes, whose text is then longer
    // than any list column.
    const bool findable = db::isCp1251Representable(text) && pattern.size() <= kQuickSearchMaxPattern;
    if (!condition.isEmpty() && !findable) condition = QStringLiteral(" AND (1=0) ");
    const QString sql = SearchSql(list->sql(), condition);
    m_hits = 0;
    D1->OpenQuerySql(*m_query, sql, false, {}, {}, 0, QString(), {}, {});
    for (const QString& name : list->paramNames())
        if (m_query->hasParam(name)) m_query->setParam(name, list->param(name));
    if (m_query->hasParam(PatternParam())) m_query->setParam(PatternParam(), pattern);
    m_query->open();
    m_query->fetchAll();
    m_hits = m_query->fetchedCount();
    return true;
}

void TQuickSearchBar::FollowList()
{
    m_followQueued = false;
    if (m_searched.isEmpty() || !m_panel || !m_query) return;
    db::Query* list = m_panel->GetDataSet();
    m_following = true;
    try {
        const int was = m_query->isOpen() ? m_query->recNo() : 0;
        if (!list || !list->isOpen()) {
            m_query->close();
            m_hits = 0;
        } else if (RunSearch(m_searched) && m_hits > 0) {
            // The list's row, when it is a hit, is the hit the counter names.
            int row = qBound(0, was, m_hits - 1);
            const QString key = m_panel->KeyColumn();
            const int listField = !key.isEmpty() && list->fieldIndex(key) >= 0 ? list->fieldIndex(key) : 0;
            const int hitField = list->fieldCount() > 0 ? m_query->fieldIndex(list->fieldName(listField)) : -1;
            if (hitField >= 0 && !list->isEmpty()) {
                const QVariant current = list->field(listField).asVariant();
                for (int r = 0; r < m_hits; ++r)
                    if (m_query->fieldAt(r, hitField).asVariant() == current) {
                        row = r;
                        break;
                    }
            }
            m_query->setRecNo(row);
        }
    } catch (const std::exception&) {
        // Searched again after the list's own re-reading, outside any action: a hit list that
        // cannot be read counts as none rather than as the stale one.
        m_query->close();
        m_hits = 0;
    }
    if (m_result) m_result->DataSetChanged();
    m_following = false;
    ShowCounter();
}

void TQuickSearchBar::ShowCounter()
{
    if (!m_query || !m_query->isOpen() || m_query->isEmpty())
        ui->CountAction->setText(QStringLiteral("пусто"));
    else
        ui->CountAction->setText(QString::number(m_query->recNo() + 1) + QStringLiteral(" - ") + QString::number(m_hits));
    UpdateActions();
}

void TQuickSearchBar::FollowHit()
{
    if (!m_query || !m_query->isOpen() || m_query->isEmpty()) {
        ShowCounter();
        return;
    }
    db::Query* list = m_panel ? m_panel->GetDataSet() : nullptr;
    if (list && list->isOpen() && list->fieldCount() > 0) {
        // The key tells the rows apart; the first column need not.
        const QString key = m_panel->KeyColumn();
        QString column = list->fieldName(0);
        if (!key.isEmpty() && list->fieldIndex(key) >= 0 && m_query->fieldIndex(key) >= 0)
            column = list->fieldName(list->fieldIndex(key));
        const int hitField = m_query->fieldIndex(column);
        if (hitField >= 0) m_panel->LocateRecord(column, m_query->field(hitField).asVariant());
    }
    ShowCounter();
}

namespace {

// Moves the hits to row; an open result list moves with them and its move makes the
// list follow, otherwise the bar does.
void quickSearchMoveTo(TQuickSearchBar& bar, db::Query& hits, TDocListGridForm* result, int row)
{
    hits.setRecNo(row);
    if (result && result->Grid() && result->Model()) {
        result->Model()->syncRows();
        QItemSelectionModel* sel = result->Grid()->selectionModel();
        if (row < result->Model()->rowCount() && sel->currentIndex().row() != row) {
            const QModelIndex index = result->Model()->index(row, qMax(0, sel->currentIndex().column()));
            // The result list's scroll handler is the bar's FollowHit.
            sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            result->Grid()->scrollTo(index);
            return;
        }
    }
    bar.FollowHit();
}

} // namespace

void TQuickSearchBar::NextHit()
{
    if (!m_query || !m_query->isOpen() || m_hits < 2 || m_query->recNo() >= m_hits - 1) return;
    quickSearchMoveTo(*this, *m_query, m_result, m_query->recNo() + 1);
}

void TQuickSearchBar::PriorHit()
{
    if (!m_query || !m_query->isOpen() || m_hits < 2 || m_query->recNo() <= 0) return;
    quickSearchMoveTo(*this, *m_query, m_result, m_query->recNo() - 1);
}

void TQuickSearchBar::CycleHit()
{
    if (!m_query || !m_query->isOpen() || m_hits < 1) return;
    const int row = m_query->recNo() >= m_hits - 1 ? 0 : m_query->recNo() + 1;
    quickSearchMoveTo(*this, *m_query, m_result, row);
}

void TQuickSearchBar::SearchTextChanged() { ui->SearchAction->setEnabled(!ui->SearchCB->currentText().trimmed().isEmpty()); }

void TQuickSearchBar::UpdateActions()
{
    SearchTextChanged();
    const bool open = m_query && m_query->isOpen() && !m_query->isEmpty();
    const int current = open ? m_query->recNo() : -1;
    ui->NextAction->setEnabled(open && m_hits >= 2 && current < m_hits - 1);
    ui->PriorAction->setEnabled(open && m_hits >= 2 && current > 0);
    ui->CountAction->setEnabled(open && m_hits >= 1);
    ui->ResultAction->setEnabled(open && m_hits >= 1);
    ui->ResultAction->setChecked(ResultOpen());
}

// --- history -----------------------------------------------------------------------------------

void TQuickSearchBar::AddToHistory(const QString& text)
{
    if (text.isEmpty()) return;
    QComboBox* box = ui->SearchCB;
    if (box->findText(text, Qt::MatchFixedString) >= 0) return;
    const QString typed = box->currentText();
    box->insertItem(0, text);
    if (box->count() >= box->maxVisibleItems()) box->removeItem(box->count() - 1);
    box->setEditText(typed);
}

QStringList TQuickSearchBar::History() const
{
    QStringList items;
    for (int i = 0; i < ui->SearchCB->count(); ++i) items << ui->SearchCB->itemText(i);
    return items;
}

void TQuickSearchBar::LoadHistory()
{
    TDBMemIniFile* ini = quickSearchStore();
    if (!ini || !m_panel) return;
    const QString text = ini->ReadString(lists::LayoutSection(), m_panel->SearchHistoryKey(), QString());
    QStringList items;
    for (const QString& item : text.split(QString::fromLatin1(kQuickSearchHistorySeparator)))
        if (!item.isEmpty()) items << item;
    QComboBox* box = ui->SearchCB;
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(QString());
}

void TQuickSearchBar::SaveHistory() const
{
    TDBMemIniFile* ini = quickSearchStore();
    if (!ini || !m_panel) return;
    QStringList items;
    // A line break inside an item would split it on reading.
    for (const QString& item : History())
        items << QString(item).replace(QStringLiteral("\r\n"), QString::fromLatin1(kQuickSearchHistorySeparator))
                     .replace(u'\n', QString::fromLatin1(kQuickSearchHistorySeparator));
    ini->WriteString(lists::LayoutSection(), m_panel->SearchHistoryKey(),
                     items.join(QString::fromLatin1(kQuickSearchHistorySeparator)));
}

// --- the result list ----------------------------------------------------------------------------

void TQuickSearchBar::EnsureResultPanel()
{
    if (m_result || !m_panel || !m_query) return;
    TOpenArray fields, captions;
    TIntArr widths;
    quickSearchLayoutOf(*m_panel, fields, captions, widths);
    auto* result = new TDocListGridForm(m_panel);
    result->setObjectName(QStringLiteral("SearchResultForm"));
    result->SetupListGrid(m_panel->ResultHost(), fields, captions, widths, m_panel->PopupMenu(), m_query,
                          m_panel->EditAction(), m_panel->SelectAction(), m_panel->GetTableName(),
                          m_panel->KeyColumn(), m_panel->ActiveColumn(), false, QStringLiteral("Результат пошуку"),
                          false, m_panel->Settings());
    const core::SettingsList* settings = m_panel->Settings();
    result->SetGridColor(TDocListGridForm::ColorFromSetting(
        TD1::GetSettingInt(settings, QString::fromUtf8(kQuickSearchBackSetting), kQuickSearchBackDefault)));
    if (QTableView* grid = result->Grid()) {
        result->SetGridFontColor(TDocListGridForm::ColorFromSetting(
            TD1::GetSettingInt(settings, QString::fromUtf8(kQuickSearchTextSetting), kQuickSearchClWindowText),
            grid->palette().color(QPalette::Text)));
        grid->installEventFilter(this);
    }
    m_result = result;
}

bool TQuickSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == ui->SearchCB) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            if (ui->SearchAction->isEnabled()) ui->SearchAction->trigger();
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn && m_result && watched == m_result->Grid()) FollowHit();
    // Laid out later than shown: the bar's height follows the panel's width.
    if (event->type() == QEvent::Resize && m_panel && watched == m_panel) m_panel->AdjustSearchBar();
    return QWidget::eventFilter(watched, event);
}

void TQuickSearchBar::ToggleResult()
{
    if (!m_panel) return;
    if (ResultOpen()) {
        CloseResult();
        return;
    }
    EnsureResultPanel();
    StartResultAnimation(true);
    UpdateActions();
}

void TQuickSearchBar::CloseResult(bool animated)
{
    if (!m_panel) return;
    QWidget* area = m_panel->ResultArea();
    if (!animated) {
        m_animation->stop();
        area->hide();
        area->setMinimumWidth(0);
        area->setMaximumWidth(QWIDGETSIZE_MAX);
    } else if (ResultOpen()) {
        StartResultAnimation(false);
    }
    UpdateActions();
}

void TQuickSearchBar::StartResultAnimation(bool opening)
{
    QWidget* area = m_panel->ResultArea();
    if (opening) {
        int width = m_panel->width();
        if (QWidget* coolBar = m_panel->findChild<QWidget*>(QStringLiteral("CoolBar"), Qt::FindDirectChildrenOnly);
            coolBar && coolBar->isVisible())
            width -= coolBar->width();
        m_stepsLeft = qMax(1, width / 15);
        m_stepDelta = kQuickSearchStep;
        m_areaWidth = 0;
        area->setFixedWidth(0);
        area->show();
    } else {
        m_areaWidth = area->width();
        m_stepsLeft = qMax(1, m_areaWidth / 5);
        m_stepDelta = -kQuickSearchStep;
    }
    m_animation->start();
}

void TQuickSearchBar::ResultAnimationStep()
{
    QWidget* area = m_panel ? m_panel->ResultArea() : nullptr;
    if (!area) {
        m_animation->stop();
        return;
    }
    m_areaWidth = qMax(0, m_areaWidth + m_stepDelta);
    area->setFixedWidth(m_areaWidth);
    if (--m_stepsLeft > 0) return;
    m_animation->stop();
    if (m_stepDelta < 0) {
        area->hide();
        area->setMinimumWidth(0);
        area->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    UpdateActions();
}

// --- the panel's quick-search operations ------------------------------------------------------

void TDocListGridForm::SetupQuickSearch()
{
    TQuickSearchBar* bar = TQuickSearchBar::Of(this);
    if (!bar) bar = new TQuickSearchBar(this);
    bar->LoadHistory();
}

void TDocListGridForm::AdjustSearchBar()
{
    // The bar spans the panel; too narrow a panel keeps it out of sight. A panel over an
    // in-memory dataset (a card's contacts, a document's lines) is searched in place, so
    // its bar has its height too.
    const bool hidden = width() < kQuickSearchNarrowBar;
    SearchBar()->setFixedHeight(hidden ? 1 : kQuickSearchBarHeight);
}

void TDocListGridForm::FinishQuickSearch()
{
    TQuickSearchBar* bar = TQuickSearchBar::Of(this);
    if (!bar) return;
    bar->SaveHistory();
    bar->CloseResult(false);
}
