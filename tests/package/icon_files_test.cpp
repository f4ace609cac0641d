// The icon files the package ships, as a desktop would draw them: every size of the theme and the
// scalable SVG show the same picture, the one at 32 pixels that the windows use.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdlib>

namespace {

QString IconFolder() {
    const char* folder = std::getenv("TOLVANE_ICON_DIR");
    return folder ? QString::fromLocal8Bit(folder) : QString();
}

QImage Png(int pixels) {
    return QImage(QStringLiteral("%1/%2x%2/tolvane.png").arg(IconFolder()).arg(pixels))
        .convertToFormat(QImage::Format_ARGB32);
}

// Over a white ground, as a panel or a menu shows it.
QImage OnWhite(const QImage& image, int pixels) {
    QImage ground(pixels, pixels, QImage::Format_ARGB32);
    ground.fill(Qt::white);
    QPainter painter(&ground);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, pixels, pixels), image);
    return ground;
}

// The mean difference of the colour channels, 0 for equal images and 255 for black against white.
double MeanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// Lines a pixel wide at 32 pixels blur when a larger size is scaled down (48 to 32 most: about 9);
// the picture moved by a sixteenth of its width, or drawn at three quarters of its size, differs
// by 40 and more.
constexpr double kSamePicture = 15.0;

TEST(IconFiles, EverySizeShowsThePictureOf32Pixels) {
    const QImage small = Png(32);
    ASSERT_EQ(small.size(), QSize(32, 32)) << "no 32x32 icon in " << IconFolder().toStdString();
    const QImage reference = OnWhite(small, 32);
    // A blank or nearly blank icon would match a blank reference.
    ASSERT_GT(MeanDifference(reference, OnWhite(QImage(), 32)), 20.0);
    for (int pixels : {48, 64, 128, 256}) {
        const QImage large = Png(pixels);
        ASSERT_EQ(large.size(), QSize(pixels, pixels)) << pixels;
        EXPECT_LT(MeanDifference(reference, OnWhite(large, 32)), kSamePicture) << pixels;
    }
}

TEST(IconFiles, TheSvgDrawsThePictureOfThePngs) {
    QSvgRenderer svg(QStringLiteral("%1/scalable/tolvane.svg").arg(IconFolder()));
    ASSERT_TRUE(svg.isValid());
    for (int pixels : {32, 256}) {
        QImage drawn(pixels, pixels, QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        svg.render(&painter, QRectF(0, 0, pixels, pixels));
        painter.end();
        EXPECT_LT(MeanDifference(OnWhite(Png(pixels), pixels), drawn), kSamePicture) << pixels;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
