#pragma once
// "Розширений пошук": a document or directory list searched for a text in all its text
// columns, optionally within a date range, a range of the document total and the user's
// own documents; the hits are listed in a list panel of the window's own, and choosing
// one moves the list that opened the search onto it. The user's text never becomes SQL:
// it travels as a parameter, its "%" and "_" standing for themselves.
#include <QDialog>
#include <QStringList>
#include <memory>

class QComboBox;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }
namespace Ui { class TSearchAdvancedForm; }

class TSearchAdvancedForm : public QDialog {
    Q_OBJECT
public:
    // Recent texts kept.
    static constexpr int kHistoryRows = 15;
    // The parameter the search text travels as.
    static const QString& PatternParam();   // "ADV_SEARCH_TEXT"

    explicit TSearchAdvancedForm(QWidget* parent = nullptr);
    ~TSearchAdvancedForm() override;

    // The table's role columns from the table dictionary, the groups of parameters each
    // allows, the saved choices. sourcePanel (may be null) is the list to move onto the
    // chosen hit.
    void Setup(const QString& table, db::Query* source, TDocListGridForm* sourcePanel,
               const core::SettingsList& settings);

    // "Шука&ти" (also Enter in the text box): false when refused before searching (a
    // double quote in the text, a date that is none).
    bool Search();
    // "Відкрити": the hit's key located in the source list (stays with "Не знайдено..."
    // when it is not there) and into the session's chosen key; closes with OK.
    void ChooseHit();
    // A preset of the period list: "to" 1000 days ahead, "from" the preset's first day.
    void ApplyPreset(int index);
    // The parameter area (">>" and its "X").
    void ShowParams(bool show);

    // The statement of a search: the source's statement without its ORDER BY, each
    // non-empty condition (" AND (...) ") before every "\r\n union all \r\n" and at the
    // end, then the ORDER BY again.
    static QString BuildSql(const QString& sourceSql, const QString& paramCondition, const QString& textCondition);
    // The conditions on the date range, the amount range (only the bounds given) and the
    // responsible user; empty when none applies.
    static QString ParamCondition(const QString& dateColumn, const QString& totalColumn, bool sumLimit,
                                  bool hasFrom, bool hasTo, const QString& userColumn, bool ownOnly);
    // " (UPPER(expr collate WIN1251_UA) LIKE <the pattern parameter> ESCAPE '\') OR ..."
    // over the text fields of source whose names do not hold "NonSearch"; empty when none.
    static QString TextCondition(const db::Query& source, int patternLength);

    QString Table() const;
    db::Query* ResultQuery() const;
    TDocListGridForm* ResultPanel() const;
    QStringList History() const;
    Ui::TSearchAdvancedForm* Form() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadChoices();
    void SaveChoices();
    void AddToHistory(const QString& text);
    void AmountLeft(class QLineEdit* edit);
    void UpdateGroups();
    void BuildResultPanel();
    struct Private;
    std::unique_ptr<Ui::TSearchAdvancedForm> ui;
    std::unique_ptr<Private> d;
};
