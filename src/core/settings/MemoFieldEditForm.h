#pragma once
// The small text editor of one memo field of a dataset ("Редагування параметру").
#include <QDialog>
#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
namespace Ui { class TMemoFieldEditForm; }
namespace data { class MemDataSet; }
namespace core { class SettingsList; }

class TMemoFieldEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TMemoFieldEditForm(QWidget* parent = nullptr);
    ~TMemoFieldEditForm() override;

    // Shows the field's text; Save writes the edited text into the field (the dataset
    // goes into edit mode, a new row when it is empty). The settings stay the caller's.
    void Bind(data::MemDataSet* dataSet, const QString& fieldName, const core::SettingsList* settings);
    void SetWordWrap(bool value);

    QPlainTextEdit* DBMemo1() const;
    QCheckBox* WordWrapCB() const;
    QPushButton* SaveBtn() const;
    QPushButton* CancelBtn() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SaveBtnClick();
    void CancelBtnClick();
    void WordWrapCBClick();

    std::unique_ptr<Ui::TMemoFieldEditForm> ui;
    data::MemDataSet* m_dataSet = nullptr;
    QString m_fieldName;
    const core::SettingsList* m_settings = nullptr;
};
