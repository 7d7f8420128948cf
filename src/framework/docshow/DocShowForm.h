#pragma once
// The linked-documents viewer "Підлеглі документи": the documents of the view ALLDOCS
// under a master, of own firms, templates, counterparties, one table or a condition, in
// the shared list panel, with open, delete, history, subordinates and, for pickers, select.
// The delete guards of the session load it hidden and only count its rows.
#include "core/session/TD1.h"

#include <QDialog>
#include <memory>

class QAction;
class QComboBox;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }
namespace Ui { class TDocShowForm; }

class TDocShowForm : public QDialog {
    Q_OBJECT
public:
    explicit TDocShowForm(QWidget* parent = nullptr);
    ~TDocShowForm() override;

    // Embeds the list panel; before ShowDocument.
    void CreateGrid(const core::SettingsList& settings);
    // Keeps the filter and loads the list (slaveTable narrows it to one table; a caption
    // stands for its table, "+ Всі" for every one: KindTable).
    void ShowDocument(const QString& masterTable, const QString& masterKeys, const QString& myFirmKeys,
                      const QString& templateKeys, const QString& firmKeys, const QString& slaveTable,
                      const QString& extraCondition, bool tableBoxEnabled, bool allowActions, bool deleted,
                      const core::SettingsList& settings);
    void ShowDocument(const TD1::LinkedDocsFilter& filter, const QString& slaveTable,
                      const core::SettingsList& settings);
    // Re-reads the list for slaveTable (empty: every table), the rest of the filter kept.
    void LoadDocuments(const QString& slaveTable);
    // The table of a kind given by its table or by its caption, as the table box names it;
    // "+ Всі" and a caption of no table give none (every kind).
    static QString KindTable(const QString& tableOrCaption);
    // Makes the select action "ВИБРАТИ" visible (pickers).
    void ShowSelectAction();

    int DocumentCount();
    TDocListGridForm* Panel() const;
    db::Query* ListQuery() const;
    QComboBox* TableBox() const;
    const TD1::LinkedDocsFilter& Filter() const;
    // The focused row's table (trimmed) and key; empty and 0 on an empty list.
    QString RowTable() const;
    int RowKey() const;
    void UpdateActions();

    // The tables whose documents the viewer opens only after they are restored.
    static bool OpensOnlyRestored(const QString& table);

private:
    enum class DocAction { Open };
    void RunDocumentAction(DocAction action);
    void SelectDocument();
    void DeleteDocument();
    void ShowHistory();
    void ShowSlaves();
    void FillTableBox(const QString& slaveTable);
    void TableBoxChanged();
    bool RowRight(unsigned kinds) const;

    std::unique_ptr<Ui::TDocShowForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
