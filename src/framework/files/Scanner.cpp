/*
 * Scans pictures through the SANE library, which is loaded at run time, so the program starts
 * without it. Load must succeed first; until then Devices returns an empty list and Scan throws.
 * Scan opens the device, asks for a resolution, reads frames until one is marked as the last,
 * closes the device and builds a QImage from what was read. SANE errors during a scan become
 * VedError with the library's own text. MakeScanner gives this scanner unless another factory was
 * set.
 */
#include "framework/files/Scanner.h"

#include "platform/Error.h"

#include <QByteArray>
#include <QLibrary>

#include <sane/sane.h>

namespace files {

namespace {

ScannerFactory& scannerFactory()
{
    // Empty until SetScannerFactory is called, which MakeScanner takes as a wish for the SANE
    // scanner.
    static ScannerFactory factory;
    return factory;
}

// The library's entry points, looked up when it is loaded.
struct SaneApi {
    // decltype takes the signatures from sane.h, so calls are checked by the compiler although the
    // addresses are found at run time.
    decltype(&sane_init) init = nullptr;
    decltype(&sane_exit) exit = nullptr;
    decltype(&sane_get_devices) getDevices = nullptr;
    decltype(&sane_open) open = nullptr;
    decltype(&sane_close) close = nullptr;
    decltype(&sane_get_option_descriptor) optionDescriptor = nullptr;
    decltype(&sane_control_option) controlOption = nullptr;
    decltype(&sane_get_parameters) getParameters = nullptr;
    decltype(&sane_start) start = nullptr;
    decltype(&sane_read) read = nullptr;
    decltype(&sane_cancel) cancel = nullptr;
    decltype(&sane_strstatus) strStatus = nullptr;
};

// One pass of the scanner: what the device said about it, and its raw rows one after another,
// bytes_per_line bytes each.
struct Frame {
    SANE_Parameters params{};
    QByteArray data;
};

// Pictures are scanned at this resolution when the device lets it be set.
constexpr int kScanDpi = 150;

// m_initialised ties the methods together: it is set once sane_init has succeeded, and Devices,
// Scan and the destructor test it before calling the library.
class SaneScanner : public TScanner {
public:
    ~SaneScanner() override
    {
        // sane_exit may follow only a successful sane_init, so a scanner whose Load failed skips
        // it.
        if (m_initialised && m_api.exit) m_api.exit();
    }

    bool Load() override
    {
        // Version 1 makes Linux look for libsane.so.1; the name without a number usually comes
        // only with the development package.
        m_library.setFileNameAndVersion(QStringLiteral("sane"), 1);
        if (!m_library.load()) return false;
        const auto resolve = [this](auto& target, const char* name) {
            // The untyped address is cast to the type of the member passed in, so one lambda
            // serves the whole table.
            target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(m_library.resolve(name));
            return target != nullptr;
        };
        const bool all = resolve(m_api.init, "sane_init") && resolve(m_api.exit, "sane_exit") &&
                         resolve(m_api.getDevices, "sane_get_devices") && resolve(m_api.open, "sane_open") &&
                         resolve(m_api.close, "sane_close") &&
                         resolve(m_api.optionDescriptor, "sane_get_option_descriptor") &&
                         resolve(m_api.controlOption, "sane_control_option") &&
                         resolve(m_api.getParameters, "sane_get_parameters") && resolve(m_api.start, "sane_start") &&
                         resolve(m_api.read, "sane_read") && resolve(m_api.cancel, "sane_cancel") &&
                         resolve(m_api.strStatus, "sane_strstatus");
        // One missing entry point refuses the library. The table may then be half filled, but
        // m_initialised stays false and keeps it from use.
        if (!all) return false;
        SANE_Int version = 0;
        // The null pointer means no callback for devices that ask for a password.
        if (m_api.init(&version, nullptr) != SANE_STATUS_GOOD) return false;
        m_initialised = true;
        return true;
    }

    QList<ScanDevice> Devices() override
    {
        QList<ScanDevice> devices;
        if (!m_initialised) return devices;
        const SANE_Device** list = nullptr;
        // SANE_FALSE asks for network scanners as well as local ones.
        if (m_api.getDevices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return devices;
        // The array ends with a null pointer and belongs to the library, so the strings are copied
        // into QStrings here.
        for (int i = 0; list[i]; ++i) {
            const SANE_Device* d = list[i];
            QStringList parts;
            // Absent or empty parts are left out, so the title gets no double spaces. Vendor "A"
            // and type "C" without a model, named "x:1", give "A C (x:1)".
            for (const char* part : {d->vendor, d->model, d->type})
                if (part && *part) parts << QString::fromLocal8Bit(part);
            devices << ScanDevice{QString::fromLocal8Bit(d->name),
                                  parts.join(QLatin1Char(' ')) + QStringLiteral(" (") + QString::fromLocal8Bit(d->name) +
                                      QLatin1Char(')')};
        }
        return devices;
    }

    QImage Scan(const QString& device) override
    {
        if (!m_initialised) throw VedError(QStringLiteral("Драйвер сканеру не знайдений."));
        SANE_Handle handle = nullptr;
        // Kept in a variable because sane_open receives a pointer into it. The encoding is the one
        // Devices decoded the name with.
        const QByteArray name = device.toLocal8Bit();
        SANE_Status status = m_api.open(name.constData(), &handle);
        // Thrown outside the try block: no device was opened, so there is nothing to cancel or
        // close.
        if (status != SANE_STATUS_GOOD) fail(status);
        QList<Frame> frames;
        try {
            // Before the first start, since options are settled before a scan begins.
            setResolution(handle);
            for (;;) {
                status = m_api.start(handle);
                if (status != SANE_STATUS_GOOD) fail(status);
                Frame frame;
                // Asked after sane_start, when the values are exact; before it they are only an
                // estimate.
                status = m_api.getParameters(handle, &frame.params);
                if (status != SANE_STATUS_GOOD) fail(status);
                readFrame(handle, frame.data);
                frames << frame;
                // Grey and RGB pictures come in one frame; a device that sends colours separately
                // marks only its third frame as the last.
                if (frame.params.last_frame) break;
            }
        } catch (...) {
            // The handle is released on failure too, and the error then goes on to the caller.
            m_api.cancel(handle);
            m_api.close(handle);
            throw;
        }
        // sane_cancel is due after a complete scan as well, and comes before the close.
        m_api.cancel(handle);
        m_api.close(handle);
        // The device is already closed, so an error while building the picture leaves no handle
        // open.
        return toImage(frames);
    }

private:
    [[noreturn]] void fail(SANE_Status status) const
    {
        throw VedError(QStringLiteral("Помилка сканування: ") + QString::fromLocal8Bit(m_api.strStatus(status)));
    }

    void setResolution(SANE_Handle handle)
    {
        // Option 0 holds the number of options, so the search starts at 1; a null descriptor marks
        // the end.
        for (SANE_Int i = 1;; ++i) {
            const SANE_Option_Descriptor* option = m_api.optionDescriptor(handle, i);
            if (!option) return;
            // Group headings may have no name, hence the null test before the comparison.
            if (!option->name || qstrcmp(option->name, "resolution") != 0) continue;
            // A resolution that cannot be set at present is left alone, and the scan goes on with
            // the device's own.
            if (!SANE_OPTION_IS_SETTABLE(option->cap) || !SANE_OPTION_IS_ACTIVE(option->cap)) return;
            SANE_Word value = 0;
            // Fixed-point options count in 1/65536, so 150 is passed as 9830400; the limits below
            // use the same unit as the value.
            if (option->type == SANE_TYPE_INT) value = kScanDpi;
            else if (option->type == SANE_TYPE_FIXED) value = SANE_FIX(kScanDpi);
            else return;
            if (option->constraint_type == SANE_CONSTRAINT_RANGE && option->constraint.range)
                value = qBound(option->constraint.range->min, value, option->constraint.range->max);
            if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST && option->constraint.word_list) {
                // The listed value nearest to the wish.
                const SANE_Word* list = option->constraint.word_list;
                // list[0] is the count and the values start at 1. For {3, 75, 200, 300} the wish
                // 150 is 75 away from 75 and 50 away from 200, so 200 is taken; on a tie the
                // earlier value stays.
                SANE_Word best = list[1];
                for (SANE_Word k = 1; k <= list[0]; ++k)
                    if (qAbs(list[k] - value) < qAbs(best - value)) best = list[k];
                value = best;
            }
            // A device that refuses keeps its own resolution.
            m_api.controlOption(handle, i, SANE_ACTION_SET_VALUE, &value, nullptr);
            return;
        }
    }

    void readFrame(SANE_Handle handle, QByteArray& data)
    {
        SANE_Byte buffer[32768];
        for (;;) {
            SANE_Int length = 0;
            const SANE_Status status = m_api.read(handle, buffer, sizeof buffer, &length);
            // The end of the data is the normal way out. A read may give less than the buffer
            // holds, so just length bytes are appended.
            if (status == SANE_STATUS_EOF) return;
            if (status != SANE_STATUS_GOOD) fail(status);
            data.append(reinterpret_cast<const char*>(buffer), length);
        }
    }

    static int lineCount(const Frame& f)
    {
        // Guards the division below against a missing row length.
        if (f.params.bytes_per_line <= 0) return 0;
        const int read = int(f.data.size() / f.params.bytes_per_line);
        // The device may give -1 lines when it cannot know the height; the rows received then
        // decide. Otherwise the smaller number wins: 12 announced with 1050 bytes in rows of 100
        // give 10.
        return f.params.lines > 0 ? qMin(f.params.lines, read) : read;
    }

    // index counts samples, not pixels: in an RGB row the green of pixel 2 is index 7.
    static uchar sample(const Frame& f, int line, int index)
    {
        const char* row = f.data.constData() + qsizetype(line) * f.params.bytes_per_line;
        if (f.params.depth == 16) {
            quint16 v;
            std::memcpy(&v, row + index * 2, 2);   // host byte order
            // The high byte is kept, which brings 16 bits down to 8: 0xABCD becomes 0xAB.
            return uchar(v >> 8);
        }
        return uchar(row[index]);
    }

    QImage toImage(const QList<Frame>& frames) const
    {
        if (frames.isEmpty()) return {};
        // The first frame sets the size of the picture and the way all frames are read.
        const Frame& first = frames.first();
        const int width = first.params.pixels_per_line;
        const int height = lineCount(first);
        if (width <= 0 || height <= 0) throw VedError(QStringLiteral("Сканер не передав зображення."));
        switch (first.params.format) {
        case SANE_FRAME_GRAY: {
            // Both SANE and Format_Mono put the leftmost pixel in the highest bit, so packed rows
            // are copied without conversion.
            if (first.params.depth == 1) {
                QImage image(width, height, QImage::Format_Mono);
                // SANE's set bit is black.
                image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
                // Rounded up to whole bytes: 10 pixels take 2. Rows are copied one by one because
                // QImage pads its lines to 4 bytes.
                const int bytes = (width + 7) / 8;
                for (int y = 0; y < height; ++y)
                    std::memcpy(image.scanLine(y), first.data.constData() + qsizetype(y) * first.params.bytes_per_line,
                                size_t(qMin(bytes, first.params.bytes_per_line)));
                return image;
            }
            QImage image(width, height, QImage::Format_Grayscale8);
            for (int y = 0; y < height; ++y) {
                uchar* out = image.scanLine(y);
                for (int x = 0; x < width; ++x) out[x] = sample(first, y, x);
            }
            return image;
        }
        case SANE_FRAME_RGB: {
            if (first.params.depth == 1) throw VedError(QStringLiteral("Сканер передав зображення невідомого формату."));
            QImage image(width, height, QImage::Format_RGB888);
            for (int y = 0; y < height; ++y) {
                uchar* out = image.scanLine(y);
                // SANE sends red, green, blue in the order Format_RGB888 stores them, so the
                // samples are copied straight through.
                for (int x = 0; x < width * 3; ++x) out[x] = sample(first, y, x);
            }
            return image;
        }
        default: {
            // Three passes: one frame per colour.
            QImage image(width, height, QImage::Format_RGB888);
            // Rows that a shorter pass did not deliver keep 0 in that colour.
            image.fill(Qt::black);
            for (const Frame& f : frames) {
                // The place of the colour within a pixel: green of pixel 5 goes to byte 5 * 3 + 1
                // = 16. What is neither red nor green is written as blue.
                const int channel = f.params.format == SANE_FRAME_RED ? 0 : f.params.format == SANE_FRAME_GREEN ? 1 : 2;
                const int lines = qMin(height, lineCount(f));
                for (int y = 0; y < lines; ++y) {
                    uchar* out = image.scanLine(y);
                    for (int x = 0; x < width && x < f.params.pixels_per_line; ++x) out[x * 3 + channel] = sample(f, y, x);
                }
            }
            return image;
        }
        }
    }

    QLibrary m_library;
    SaneApi m_api;
    bool m_initialised = false;
};

} // namespace

std::unique_ptr<TScanner> MakeSaneScanner() { return std::make_unique<SaneScanner>(); }

// An empty factory brings the SANE scanner back.
void SetScannerFactory(ScannerFactory factory) { scannerFactory() = std::move(factory); }

// The SANE scanner comes back unloaded; the caller has to call Load and check its answer.
std::unique_ptr<TScanner> MakeScanner()
{
    const ScannerFactory& factory = scannerFactory();
    return factory ? factory() : MakeSaneScanner();
}

} // namespace files
