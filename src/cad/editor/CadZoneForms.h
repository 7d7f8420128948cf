#pragma once
// "Зона" and "Конфігурація плану": the editors of a plan's zone (CAD_ZONE) and layer
// configuration (CAD_CONFIG) rows. They write nothing: OK tells the plan editor, which
// holds the row in its edit session, that the row is complete.
#include <QByteArray>
#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }

namespace cad {

class TCadZoneForm : public QDialog {
    Q_OBJECT
public:
    explicit TCadZoneForm(QWidget* parent = nullptr);

    // Binds the editor to the current zone row; drawingFile: the plan's temporary drawing
    // (empty: the plan has no file).
    void OpenZone(data::MemDataSet* zones, const QString& drawingFile, const core::SettingsList& settings);
    void InitNewZone(int layoutKey);
    // "Записати": the name, then the contour; false after focusing the first one empty.
    bool SaveZone();
    void DrawZonePicture();
    QLabel* Picture() const { return m_picture; }

    QAction* NewZoneAction = nullptr;
    QAction* ClearZoneAction = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateActions();
    data::MemDataSet* m_zones = nullptr;
    QString m_drawing;
    const core::SettingsList* m_settings = nullptr;
    QLineEdit* m_name = nullptr;
    QWidget* m_contourGroup = nullptr;
    QLabel* m_picture = nullptr;
};

class TCadConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TCadConfigForm(QWidget* parent = nullptr);

    void OpenConfig(data::MemDataSet* configs, const QString& drawingFile, const core::SettingsList& settings);
    // The row goes into edit with the plan and the name "Друк 1"; the picture is drawn.
    void InitNewConfig(int layoutKey);
    bool SaveConfig();
    // The plan drawn with the stored layer states; a stored blob that is no whole number of
    // layer records is refused with its message and the picture stays empty.
    void DrawConfigPicture();
    QLabel* Picture() const { return m_picture; }

    QAction* NewConfigAction = nullptr;
    QAction* ClearConfigAction = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateActions();
    data::MemDataSet* m_configs = nullptr;
    QString m_drawing;
    const core::SettingsList* m_settings = nullptr;
    QLineEdit* m_name = nullptr;
    QWidget* m_layersGroup = nullptr;
    QByteArray m_refused; // the stored blob already refused, told once
    QLabel* m_picture = nullptr;
};

} // namespace cad
