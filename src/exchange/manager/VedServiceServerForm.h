#pragma once
// "Параметри серверу Firebird SQL Server": the server row of the database manager — the
// server program, the folder of its utilities, its port, and SYSDBA's login and password.
// The row is in edit state while the dialog is open; "Записати" writes the edits into it.
#include <QDialog>
#include <memory>

namespace data { class MemDataSet; }

class TVedServiceServerForm : public QDialog {
    Q_OBJECT
public:
    TVedServiceServerForm(const data::MemDataSet& server, QWidget* parent = nullptr);
    ~TVedServiceServerForm() override;

    // "Записати": a port that is not 1 to 65535 is refused with a message, and so is a new
    // port that another program holds (the server would not start on it).
    void accept() override;
    // The port the manager's own server runs on now (0: none): it is no other program's.
    void SetOwnServerPort(int port);
    // The values of the fields by the server row's field names (FileName, UtilsPath, Port,
    // Login, Password): as shown when the dialog opened, and as given by "Записати".
    QVariantMap Shown() const;
    QVariantMap Given() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
