#pragma once
// Scanning a picture for the files panel. The panel sees only this small interface; here
// it is served by SANE, whose library is loaded when a scan starts, as the scanner
// driver was: without it the user is told the driver is missing.
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace files {

struct ScanDevice {
    QString name;    // what the driver opens, "test:0"
    QString title;   // what the user reads: maker, model and kind
};

class TScanner {
public:
    virtual ~TScanner() = default;
    // Loads the driver; false when it is not installed.
    virtual bool Load() = 0;
    virtual QList<ScanDevice> Devices() = 0;
    // One page from the device; raises VedError with the driver's words when it fails.
    virtual QImage Scan(const QString& device) = 0;
};

// The SANE driver (libsane).
std::unique_ptr<TScanner> MakeSaneScanner();

// Which scanner the panel uses; empty restores SANE.
using ScannerFactory = std::function<std::unique_ptr<TScanner>()>;
void SetScannerFactory(ScannerFactory factory);
std::unique_ptr<TScanner> MakeScanner();

} // namespace files
