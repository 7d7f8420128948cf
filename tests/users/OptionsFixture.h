#pragma once
// The period settings dialog over a logged-in session of period 1, own firm 101 and user 7.
#include "GoodsFixture.h"

#include <QString>
#include <QWidget>
#include <QVariant>
#include <memory>

class QLineEdit;
class TOptionsForm;

namespace testsupport {

class OptionsTest : public GoodsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A dialog opened as the dispatcher opens it, on a settings list rebuilt from the stores.
    std::unique_ptr<TOptionsForm> openOptions();
    // The control of that name in the dialog (fails the test when there is none).
    template <class T> T* control(QWidget& form, const QString& name)
    {
        T* found = form.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Presses the button of that name.
    void click(TOptionsForm& form, const QString& button);
    // The stored row of the key in period 1: section, then each value column as text ("" for
    // null); empty when there is no row. Fails on more than one row.
    QStringList iniRow(const QString& key);
    int iniRows(const QString& where);
    // Writes a text into the period store of period 1, as another window would.
    void storeText(const QString& section, const QString& key, const QString& value);
    // The settings list as the menu hands it to a window.
    core::SettingsList freshSettings();
};

} // namespace testsupport
