#pragma once
// "Локальні настройки": this computer's settings for the current database profile: its
// folders, the database connection (used at the next start), the start-up choice of
// database, the menu animation, the CAD program with its export method and plotter
// configurations, and the office programs of templates. The choice of database goes to the
// registry store, everything else to the profile's INI text. Each page writes its own
// values. An MDI child opened by the list dispatcher for "Настройки (локальні)".
#include "core/startup/CloseQuery.h"

#include <QWidget>
#include <memory>

namespace core { class SettingsList; }

class TOptionsLocalForm : public QWidget, public core::CloseQuery {
    Q_OBJECT
public:
    explicit TOptionsLocalForm(QWidget* parent = nullptr);
    ~TOptionsLocalForm() override;

    void OpenOptions(const QString& ident, const QString& caption, const core::SettingsList& settings);
    void LoadSettings();
    // "Записати" of each page; false when nothing was written.
    bool SaveFolders();
    bool SaveDatabase();
    bool SaveCad();
    bool SaveOffice();
    void ChooseTempFolder();
    // The temporary files' setting names the folder under which they go; the edit shows the
    // user's own folder inside it, where they go.
    static QString ShownTempFolder(const QString& stored);
    QString StoredTempFolder(const QString& shown) const;
    void ChooseDatabaseFile();

    const core::SettingsList& Settings() const;

    // Closed with other windows: the same question as its own close.
    bool MayCloseWithOthers() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    void InstallEscape();
    void SaveState();
};
