#pragma once
// "Формат експорту" / "Налаштування друку": the plan window's choice of one output of the
// open plan (page, zone, layer configuration, colour mode, format, size, and the file or
// printer), stored into a TExportItem.
#include "cad/editor/PlanRecords.h"

#include <QDialog>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;

namespace cad {

class TCadDrawExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TCadDrawExportForm(QWidget* parent = nullptr);

    void OpenExportDialog(const std::vector<TZoneItem>& zones, const std::vector<TLayerConfigProfile>& profiles,
                          const QStringList& pageNames, bool allZones, TExportItem* item, bool print);
    // The target as the dialog shows it: the printer's name or the file name.
    QString TargetText() const;
    // The file an export goes to: the kept name with the chosen format's extension.
    QString TargetFileName() const;
    int PrinterIndex() const { return m_printerIndex; }

    QComboBox *PageCB = nullptr, *ZoneCB = nullptr, *ConfigCB = nullptr, *FormatCB = nullptr, *SizeCB = nullptr;
    QButtonGroup* ColorModeRG = nullptr;
    QGroupBox* TargetGB = nullptr;
    QAction *RunExportAction = nullptr, *PreviewExportAction = nullptr, *ChangeTargetAction = nullptr,
            *CancelExportAction = nullptr;

private:
    void ShowTarget();
    void ChangeTarget();
    void StoreChoices(bool preview);
    void UpdateActions();
    TExportItem* m_item = nullptr;
    bool m_print = false;
    int m_printerIndex = -1;
    QString m_fileName;
    QLabel* m_target = nullptr;
};

} // namespace cad
