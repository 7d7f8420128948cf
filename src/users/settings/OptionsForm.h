#pragma once
// "Настройки програми": the period's settings, page by page, with the menu of seven groups
// on the left. Every control and its key come from the key tables (OptionKeys.h); one
// loader fills them from the dialog's settings list and one writer saves a page's section
// to the period store. An MDI child opened by the list dispatcher for
// "PERIOD>Настройки (період)".
#include <QString>
#include "core/startup/CloseQuery.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class TPropertiesForm;
class TRyDBComboTreeView;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace users::options { class PeriodLists; }

class TOptionsForm : public QWidget, public core::CloseQuery {
    Q_OBJECT
public:
    explicit TOptionsForm(QWidget* parent = nullptr);
    ~TOptionsForm() override;

    // Copies the settings, builds the menu, sets the caption, restores the window's place
    // under ident and loads the controls.
    void OpenOptions(const QString& ident, const QString& caption, const core::SettingsList& settings);
    // Every control from the dialog's settings list, then the type trees and the page last
    // shown. A value that does not fit its control stops the load with "Помилка при
    // відкритті даних !".
    void LoadSettings();
    // Writes the keys of one section (every section for an empty name) to the period store
    // and rebuilds the dialog's settings list. A section is checked whole first: a value
    // that does not convert is told and nothing of the section is written. False when
    // nothing or not every value was written.
    bool SaveSection(const QString& section);
    // Makes the page of that name the one shown; a name of no page shows none.
    void ShowPage(const QString& name);
    QString ActivePageName() const;

    const core::SettingsList& Settings() const;
    TPropertiesForm* MenuTree() const;
    // The one-row dataset of the default types and goods groups being edited.
    data::MemDataSet* IniCDS() const;
    // The type or group tree that took the place of a default edit.
    TRyDBComboTreeView* ComboTree(const QString& editName) const;
    // The period's lists (goods categories, icons, set-up lists …) by their box names; null
    // until the lists are open.
    users::options::PeriodLists* Lists() const;

    // --- actions of the pages ---
    void KursCheck();            // "Перевірити": the rate of the pair shown, as saved
    void KursCreateDefaults();   // "За умовчанням": the default section "Курс", then a reload
    void FillReportNames();      // "Заповнити"
    void ClearReportNames();     // "Очистити"
    void RecalcTovarPrices();    // "Виконати для періоду"
    void RecalcFirmPriceTypes(); // "Виконати для всіх фірм"
    void InitNalogMonthNumbers();// "Прописати номери з 1.12.2011"
    // The checks on leaving a goods percentage, a firm threshold or a rate delta; false
    // (after the message, the focus back in the edit) when the text is refused.
    bool CheckFieldExit(QLineEdit* edit);

    // Closed with other windows: the same question as its own close.
    bool MayCloseWithOthers() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    void InstallEscape();

    void BuildMenuTree();
    void BuildPages();
    void LoadKeys(bool pairOnly);
    void CreateLists();
    void RestoreLastPage();
    void SaveLastPage();
    void UpdateCheckBoxes();
    void OpenTypeList(int index);
    void OpenDocKinds(int index);
    void ReloadSharedKeys(const QStringList& keys, const QString& savedSection);
};
