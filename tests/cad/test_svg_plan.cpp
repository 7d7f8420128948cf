// SVG plans shown as pictures, and damaged ones answered with a message.
#include "cad/editor/DrawingPicture.h"
#include "platform/Error.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

const char kSvg[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200" viewBox="0 0 400 200">
  <rect x="10" y="10" width="380" height="180" fill="none" stroke="black" stroke-width="4"/>
  <circle cx="200" cy="100" r="50" fill="red"/>
  <text x="20" y="40" font-size="20">Стенд 15</text>
</svg>)";

TEST(SvgPlanTest, APlanIsDrawnAsAPictureOfItsSize)
{
    const QPicture picture = cad::SvgPlanPicture(QByteArray(kSvg), QStringLiteral("plan.svg"));
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.drawPicture(0, 0, picture);
    }
    EXPECT_EQ(image.pixel(200, 100), qRgb(255, 0, 0));
    EXPECT_EQ(qRed(image.pixel(11, 100)), 0);
    try {
        cad::SvgPlanPicture(QByteArray("<svg"), QStringLiteral("dir/bad.svg"));
        ADD_FAILURE();
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Креслення bad.svg не прочитано: файл не є рисунком SVG"));
    }
}

TEST(SvgPlanTest, DamagedPlansAreAnsweredWithAMessageOrAPicture)
{
    const QByteArray source(kSvg);
    QRandomGenerator random(16);
    for (int round = 0; round < 1000; ++round) {
        QByteArray bytes = source;
        if (round % 2) bytes = bytes.left(random.bounded(int(bytes.size())));
        else
            for (int k = 0; k < 1 + random.bounded(8); ++k) bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        try {
            const QPicture picture = cad::SvgPlanPicture(bytes, QStringLiteral("plan.svg"));
            QImage image(40, 20, QImage::Format_RGB32);
            QPainter p(&image);
            p.drawPicture(0, 0, picture);
        } catch (const VedError& e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
}

} // namespace
