#pragma once
// The about box: the program's name and version, and the terms of use from the licence
// file beside the program ("ved_license.rtf").
#include <QDialog>
#include <memory>

class QTabWidget;
class QTextBrowser;
namespace Ui { class TFormAbout; }

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);
    ~TFormAbout() override;

    QTabWidget* PageControl1() const;
    QWidget* TabSheetUse() const;
    QTextBrowser* LicenseMemo() const;

    // The licence file beside the program.
    static QString LicenseFileName();
    // The text of an RTF document (a plain text file as it is; a line naming the file when it
    // cannot be read).
    static QString LicenseText(const QString& fileName);
    static QString RtfToPlainText(const QByteArray& rtf);

    // Creates the box, selects the terms of use and shows it modally ("Про програму ...").
    static void ShowAbout(QWidget* parent);

private:
    std::unique_ptr<Ui::TFormAbout> ui;
};
