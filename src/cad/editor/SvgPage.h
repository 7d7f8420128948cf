#pragma once
// An SVG page painted with QPainter that keeps the painter's clips. Qt's SVG generator leaves
// every clip out: a hatch would spill over its contour and a zone's plan over its frame. Here
// what is painted under one clip goes into a group of its own, clipped by that clip's path
// (a <clipPath> of the page); what is painted without a clip stays as the generator wrote it.
#include <QPaintDevice>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>

namespace cad {

class SvgPageEngine;

class SvgPage : public QPaintDevice {
public:
    // A page of size pixels at resolution pixels an inch, written to fileName when its painter
    // ends. The root element states pageMm as its width and height when given (the pixels at
    // the resolution otherwise).
    SvgPage(const QString& fileName, const QSize& size, int resolution, const QString& title,
            const QSizeF& pageMm = QSizeF());
    ~SvgPage() override;
    SvgPage(const SvgPage&) = delete;
    SvgPage& operator=(const SvgPage&) = delete;

    QPaintEngine* paintEngine() const override;
    // Why the file was not written (the painter's end answered false); empty when it was.
    QString ErrorText() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    int m_resolution;
    std::unique_ptr<SvgPageEngine> m_engine;
};

} // namespace cad
