#pragma once
// The side menus of related documents ("Пов’язані документи") of an invoice, a contract, a
// project, a counterparty and an incoming invoice: a tree of groups and document kinds; a click on a kind opens,
// through the list dispatcher, the list of that kind restricted to the master whose key the
// settings list carries (for example "SCHET>RASHOD": the waybills of this invoice). One
// form over five constant tables; each menu remembers the kind chosen last.
#include <QWidget>
#include <memory>

class TPropertiesForm;
namespace core { class SettingsList; }

namespace sales {

// One item of a menu: the table whose caption it shows and the dispatcher key it opens
// (both empty: an empty row).
struct SlaveMenuItem {
    const char* table;
    const char* key;
};
struct SlaveMenuGroup {
    const char* caption;
    int count;   // rows shown under the group; those past the filled ones are empty
    int image;
    QList<SlaveMenuItem> items;
};
struct SlaveMenuDef {
    const char* formClass;   // "TListSchetMenuForm"
    const char* lastKey;     // "Останній: меню рахунку - сторінка"
    int width;               // the designed size before the tree is built (0: none)
    int height;
    QList<SlaveMenuGroup> groups;
};
// The menu of a master table: "SCHET", "DOG", "PROEKT", "FIRM", "SCHETIN"; throws ProgramError for
// any other.
const SlaveMenuDef& SlaveMenuOf(const QString& masterTable);

class TSlaveMenuForm : public QWidget {
    Q_OBJECT
public:
    ~TSlaveMenuForm() override;

    // Keeps the settings (with the master's key) and the modal flag for the dispatcher,
    // builds the tree, selects the kind chosen last and shows the form.
    void OpenMenu(const QString& title, bool modal, const core::SettingsList& settings);
    void BuildMenu();
    // The dispatcher key of an item clicked; an empty key does nothing.
    void OpenItem(const QString& key);

    TPropertiesForm* Tree() const;
    const SlaveMenuDef& Def() const;
    const core::SettingsList& Settings() const;

    // The menu of masterTable opened for its document, freed on close: docked at the top of
    // the left column of the list window list, where it replaces the menu open before
    // (framework::ListSideColumn); a window of its own over a list without that column.
    static TSlaveMenuForm* Open(const QString& masterTable, const QString& title, bool modal,
                                const core::SettingsList& settings, QWidget* list = nullptr);

protected:
    explicit TSlaveMenuForm(const SlaveMenuDef& def, QWidget* parent = nullptr);
    void keyPressEvent(class QKeyEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class TListSchetMenuForm : public TSlaveMenuForm {
    Q_OBJECT
public:
    explicit TListSchetMenuForm(QWidget* parent = nullptr);
};
class TListDogMenuForm : public TSlaveMenuForm {
    Q_OBJECT
public:
    explicit TListDogMenuForm(QWidget* parent = nullptr);
};
class TListProektMenuForm : public TSlaveMenuForm {
    Q_OBJECT
public:
    explicit TListProektMenuForm(QWidget* parent = nullptr);
};
class TListFirmMenuForm : public TSlaveMenuForm {
    Q_OBJECT
public:
    explicit TListFirmMenuForm(QWidget* parent = nullptr);
};
class TListSchetInMenuForm : public TSlaveMenuForm {
    Q_OBJECT
public:
    explicit TListSchetInMenuForm(QWidget* parent = nullptr);
};

} // namespace sales
