#pragma once
// The quick search of a list panel: the bottom bar searches the list's text columns in
// the database, steps the list through the hits by each hit's key, and shows the hits
// as a list of their own in the panel's right-hand area. The last search texts are kept
// per panel in the current profile's settings.
#include "framework/dm2/TD2.h"   // TOpenArray

#include <QPointer>
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QTimer;
class TDocListGridForm;
namespace db { class Query; }
namespace Ui { class TQuickSearchBar; }

class TQuickSearchBar : public QWidget {
    Q_OBJECT
public:
    // The search text travels as this parameter, so the user's text is never SQL.
    static const QString& PatternParam();   // "QUICK_SEARCH_TEXT"
    // Rows the history keeps: the drop-down shows 8, one fewer are kept.
    static constexpr int kHistoryRows = 8;

    // Built by the panel's SetupQuickSearch into the panel's search bar.
    explicit TQuickSearchBar(TDocListGridForm* panel);
    ~TQuickSearchBar() override;
    // The bar of this panel (not of its result panel); null before set-up.
    static TQuickSearchBar* Of(const TDocListGridForm* panel);

    QComboBox* SearchCB() const;
    QAction* SearchAction() const;   // "Пошук"
    QAction* PriorAction() const;    // " <"
    QAction* NextAction() const;     // " >"
    QAction* CountAction() const;    // the hit counter
    QAction* ResultAction() const;   // "->"

    db::Query* SearchQuery() const;
    int HitCount() const;
    TDocListGridForm* ResultPanel() const;
    bool ResultOpen() const;       // the right-hand area is shown (or opening)
    bool ResultAnimating() const;

    // Runs the search for the box's text. Nothing for an empty text or a closed list.
    void Search();
    void NextHit();
    void PriorHit();
    void CycleHit();     // the counter: next hit, after the last the first
    // Makes the list follow the search query's current hit and updates the counter.
    void FollowHit();
    // The list was read anew: the last text is searched again, so the hits and their
    // counter follow the rows; the list stays on its row (on that hit when it is one).
    void FollowList();
    void ToggleResult();
    void CloseResult(bool animated = true);
    void UpdateActions();

    void LoadHistory();
    void SaveHistory() const;
    // Puts a new text at the top; the oldest goes when the drop-down would be full.
    void AddToHistory(const QString& text);
    QStringList History() const;

    // The columns searched: the panel's saved layout, else its default columns, else
    // (a panel showing every field) every field of the list.
    QStringList SearchedColumns() const;
    // " AND ( (UPPER(expr collate WIN1251_UA) LIKE <pattern> ESCAPE '\') OR ...) " over the
    // columns that are text fields of the list; empty when none is. The pattern is the
    // parameter, cast to patternLength characters: the engine would otherwise take it for
    // a value of the column and refuse a pattern longer than the column.
    static QString SearchCondition(const db::Query& list, const QStringList& columns, int patternLength);
    // The list's SQL without its ORDER BY, the condition in front of every union part's
    // separator and at the end.
    static QString SearchSql(const QString& listSql, const QString& condition);
    // "%" + the text in upper case with "\", "%" and "_" escaped by "\" + "%".
    static QString SearchPattern(const QString& text);

private:
    // Runs the search query for text over the list as it is now; false when the list is not
    // a query or not open.
    bool RunSearch(const QString& text);
    void ShowCounter();
    void SearchTextChanged();
    void StartResultAnimation(bool opening);
    void ResultAnimationStep();
    void EnsureResultPanel();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<Ui::TQuickSearchBar> ui;
    QPointer<TDocListGridForm> m_panel;
    db::Query* m_query = nullptr;
    int m_hits = 0;
    QString m_searched;          // the text of the last search in the database
    bool m_following = false;    // the hits move without moving the list
    bool m_followQueued = false;
    QPointer<TDocListGridForm> m_result;
    QTimer* m_animation = nullptr;
    int m_stepsLeft = 0;
    int m_stepDelta = 0;
    int m_areaWidth = 0;
};
