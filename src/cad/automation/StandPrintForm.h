#pragma once
// "Експорт/Друк схеми": for the stands chosen in the stand list, the sheets of an export
// configuration of their scheme plotted with the stand ringed and hatched, joined into one
// PDF or one text document of pictures and stored with each stand; for one stand the
// stored document is then opened, printed or mailed.
#include "core/settings/SettingsList.h"

#include <QDialog>
#include <QList>

class QAction;
class QComboBox;
class QListWidget;

namespace cad {

class TStandPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TStandPrintForm(QWidget* parent = nullptr);
    // Remembers the configuration chosen for the scheme.
    ~TStandPrintForm() override;

    // The stands (a comma list of SC_KEY_ID) and the caller's settings; the caller then
    // shows the dialog modally.
    void Setup(const QString& keys, const core::SettingsList& settings);
    // Makes and stores the document of every stand of keys from the configuration
    // exportId. True when every stand got its document; the stands that did not are named
    // to the user together with the CAD program's errors.
    bool Generate(const QString& keys, int exportId, bool showProgress, const core::SettingsList& settings);
    // The chosen configuration remembered for the first stand's scheme (not 0).
    void SaveLastExport();

    int ExportId() const;
    void SetExportId(int key);
    int LayoutKey() const { return m_layout; }
    // The file rows shown: the first stand's files (none for several stands).
    QListWidget* FileList() const { return m_files; }

    QComboBox* ExportCB = nullptr;
    QAction *EditStandExportAction = nullptr, *GenerateAction = nullptr, *ViewAction = nullptr,
            *PrintAction = nullptr, *SendAction = nullptr, *CancelAction = nullptr, *HelpAction = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadExports(int keepKey);
    void LoadFiles(const QString& currentName = QString());
    bool CurrentFileHasContent() const;
    // The current file row written to the program's folder; empty when it could not be.
    QString WriteCurrentFile() const;
    void View();
    void Print();
    void Send();

    QString m_keys;
    QList<int> m_keyList;
    core::SettingsList m_settings;
    int m_firstKey = 0;
    int m_layout = 0;
    QListWidget* m_files = nullptr;
};

} // namespace cad
