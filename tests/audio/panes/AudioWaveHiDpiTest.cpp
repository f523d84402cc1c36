#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <vector>

#include "audio/panes/AudioWaveCtrl.h"
#include "tests/support/TestApplication.h"

namespace {

int Painted(const QImage& image, QRgb background) {
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += image.pixel(x, y) != background;
    return painted;
}

// On a screen of twice the density the wave is drawn with twice the pixels each way, not
// stretched from a picture of the widget's size. This program runs on such a screen alone.
TEST(AudioWaveHiDpiTest, TheWaveIsDrawnAtTheScreensDensity) {
    qputenv("QT_SCALE_FACTOR", "2");
    TestApplication();
    AudioWaveCtrl wave;
    wave.resize(300, 100);
    std::vector<int16_t> samples(8000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i % 40 < 20 ? 1 : -1) * 12000);
    wave.SetSamples(samples.data(), static_cast<int64_t>(samples.size()));
    wave.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wave));
    ASSERT_EQ(wave.devicePixelRatioF(), 2.0);
    wave.repaint();
    const QImage& drawn = wave.Composition();
    EXPECT_EQ(drawn.size(), QSize(600, 200));
    EXPECT_EQ(drawn.devicePixelRatio(), 2.0);
    EXPECT_GT(Painted(drawn, drawn.pixel(0, 0)), 600);
}

}  // namespace
