/*
 * Drives a shown AudioWaveCtrl with synthetic mouse, key and wheel events and checks the resulting
 * cursor, selection, view, signals and single pixels. The fixture gives each test a fresh 400 by
 * 100 widget with 8000 samples of one value, so a pixel stands for 20 samples and expected
 * positions can be worked out by hand. Picture checks grab the widget first, because the
 * composition image holds what was last painted. Tests that zoom or load another length have to
 * work out positions in another way.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <iterator>

#include "audio/panes/AudioWaveCtrl.h"
#include "tests/support/TestApplication.h"

namespace {

class AudioWaveCtrlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 100;
    static constexpr int64_t kCount = 8000;  // 20 samples a pixel

    void SetUp() override {
        wave.resize(kWidth, kHeight);
        Load(std::vector<int16_t>(kCount, 16000));
        wave.show();
        // A fatal failure here makes googletest skip the test body, so no events go to a window
        // that never came up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wave));
    }
    void Load(const std::vector<int16_t>& samples) {
        wave.SetSamples(samples.data(), static_cast<int64_t>(samples.size()));
    }
    // Multiplying before dividing keeps this exact: x = 99 gives 99 * 8000 / 400 = 1980. It holds
    // only while the whole 8000-sample call is in view, so not after a zoom or another load.
    static int64_t SampleAtX(int x) { return x * kCount / kWidth; }

    // Coordinates index the image directly, which matches widget coordinates at a device pixel
    // ratio of 1. The mask strips alpha so that the result compares with Rgb().
    QRgb Pixel(int x, int y) {
        wave.grab();  // paints into the composition buffer
        return wave.Composition().pixel(x, y) & 0xFFFFFF;
    }
    static QRgb Rgb(const QColor& c) { return c.rgb() & 0xFFFFFF; }

    // Declared before wave because members are constructed in this order and a QWidget needs an
    // existing QApplication.
    QApplication& app = TestApplication();
    AudioWaveCtrl wave;
};

struct MoveCase {
    int dx, dy;
    bool drag;
};

TEST_F(AudioWaveCtrlTest, APressMovedAtMostTwoPixelsIsAClickBeyondThatADrag) {
    // Squared distances 4, 5, 5 are clicks; 8 and 9 drag.
    for (const MoveCase c : {MoveCase{2, 0, false}, MoveCase{2, 1, false}, MoveCase{-1, -2, false},
                             MoveCase{2, 2, true}, MoveCase{3, 0, true}}) {
        QSignalSpy clicked(&wave, &AudioWaveCtrl::CursorClicked);
        const QPoint from(100, 50), to(100 + c.dx, 50 + c.dy);
        QTest::mousePress(&wave, Qt::LeftButton, {}, from);
        QTest::mouseMove(&wave, to);
        QTest::mouseRelease(&wave, Qt::LeftButton, {}, to);
        ASSERT_EQ(clicked.count(), 1);
        // The signal reports the press point, sample 2000, for clicks and drags alike.
        EXPECT_EQ(clicked[0][0].toLongLong(), SampleAtX(100));
        EXPECT_EQ(wave.HasSelection(), c.drag) << c.dx << "," << c.dy;
        if (c.drag) {
            EXPECT_EQ(wave.SelectionStart(), SampleAtX(100));
            EXPECT_EQ(wave.SelectionEnd(), SampleAtX(100 + c.dx));
        } else {
            // A click leaves the cursor at the release point, not the press: dx = 2 gives 102 * 20
            // = 2040 although the signal said 2000.
            EXPECT_EQ(wave.Cursor(), SampleAtX(100 + c.dx)) << c.dx << "," << c.dy;
        }
    }
}

TEST_F(AudioWaveCtrlTest, DraggingSelectsBetweenThePressAndThePointerInOrder) {
    QSignalSpy moved(&wave, &AudioWaveCtrl::PointerMoved);
    QSignalSpy selection(&wave, &AudioWaveCtrl::SelectionChanged);
    QTest::mousePress(&wave, Qt::LeftButton, {}, QPoint(300, 40));
    QTest::mouseMove(&wave, QPoint(200, 40));
    // The pointer is left of the press, so the moving end becomes the start: 4000 to 6000.
    EXPECT_EQ(wave.SelectionStart(), SampleAtX(200));
    EXPECT_EQ(wave.SelectionEnd(), SampleAtX(300));
    QTest::mouseMove(&wave, QPoint(100, 40));
    QTest::mouseRelease(&wave, Qt::LeftButton, {}, QPoint(100, 40));
    EXPECT_EQ(wave.SelectionStart(), SampleAtX(100));
    EXPECT_EQ(wave.SelectionEnd(), SampleAtX(300));
    EXPECT_EQ(wave.Cursor(), SampleAtX(300));  // where the press put it
    ASSERT_GE(moved.count(), 2);
    EXPECT_EQ(moved.last()[0].toLongLong(), SampleAtX(100));
    EXPECT_GE(selection.count(), 3);  // cleared at the press, then each move

    // Positions past the edges clamp to the call.
    QTest::mousePress(&wave, Qt::LeftButton, {}, QPoint(350, 40));
    QTest::mouseMove(&wave, QPoint(kWidth + 30, 40));
    QTest::mouseRelease(&wave, Qt::LeftButton, {}, QPoint(kWidth + 30, 40));
    EXPECT_EQ(wave.SelectionEnd(), kCount);
}

TEST_F(AudioWaveCtrlTest, EscapeWhileDraggingDropsTheSelection) {
    QTest::mousePress(&wave, Qt::LeftButton, {}, QPoint(100, 40));
    QTest::mouseMove(&wave, QPoint(250, 40));
    ASSERT_TRUE(wave.HasSelection());
    QTest::keyClick(&wave, Qt::Key_Escape);
    EXPECT_FALSE(wave.HasSelection());
    // The release that follows neither selects nor moves the cursor.
    QTest::mouseMove(&wave, QPoint(300, 40));
    QTest::mouseRelease(&wave, Qt::LeftButton, {}, QPoint(300, 40));
    EXPECT_FALSE(wave.HasSelection());
    EXPECT_EQ(wave.Cursor(), SampleAtX(100));
}

// Shift+arrows select from the cursor a second at a time, across it and up to the ends.
TEST_F(AudioWaveCtrlTest, ShiftArrowsMoveTheSelectionsFreeEndASecondAtATime) {
    Load(std::vector<int16_t>(5 * 8000, 16000));
    // This is the fixed end of the selection, with two one-second steps to its left and three to
    // its right.
    wave.SetCursor(2 * 8000);
    struct Press {
        Qt::Key key;
        int64_t start, end;
    };
    // The rows build on each other. From 16000 to 40000 a Left takes 8000 off the right end until
    // both ends meet at 16000; the next Left carries the free end across the cursor, giving 8000
    // to 16000.
    const Press presses[] = {
        {Qt::Key_Right, 16000, 24000}, {Qt::Key_Right, 16000, 32000},
        {Qt::Key_Right, 16000, 40000}, {Qt::Key_Right, 16000, 40000},  // the call's end
        {Qt::Key_Left, 16000, 32000},  {Qt::Key_Left, 16000, 24000},
        {Qt::Key_Left, 16000, 16000},  // nothing selected at the cursor
        {Qt::Key_Left, 8000, 16000},   {Qt::Key_Left, 0, 16000},
        {Qt::Key_Left, 0, 16000},  // the call's start
    };
    QSignalSpy changes(&wave, &AudioWaveCtrl::SelectionChanged);
    for (const Press& press : presses) {
        QTest::keyClick(&wave, press.key, Qt::ShiftModifier);
        EXPECT_EQ(wave.SelectionStart(), press.start) << changes.count();
        EXPECT_EQ(wave.SelectionEnd(), press.end) << changes.count();
    }
    // Ten presses give ten signals: the two that push against the call's ends report as well,
    // although the selection stays the same.
    EXPECT_EQ(changes.count(), static_cast<int>(std::size(presses)));
    EXPECT_EQ(wave.Cursor(), 16000);
    // Without Shift the arrows leave the selection alone.
    QTest::keyClick(&wave, Qt::Key_Right);
    EXPECT_EQ(wave.SelectionStart(), 0);
}

TEST_F(AudioWaveCtrlTest, DoubleClickSelectsTheShortestBookmarkUnderThePoint) {
    // All four meet at sample 4000. The zero-length "empty" would win as the shortest if it
    // counted, and "inner" ties with "same length, later" at 2000 samples, so list order decides.
    wave.SetBookmarks({{"outer", 1000, 7000},
                       {"inner", 3000, 5000},
                       {"same length, later", 3500, 5500},
                       {"empty", 4000, 4000}});
    struct Case {
        int x;
        int64_t start, end;  // -1: nothing selected
    };
    // In samples the points are 4000, 5200, 1200 and 7800: 5200 is past the end of "inner", 1200
    // lies in "outer" alone and 7800 is beyond them all.
    for (const Case c : {Case{200, 3000, 5000},  // inside three: the first of the two shortest
                         Case{260, 3500, 5500}, Case{60, 1000, 7000}, Case{390, -1, -1}}) {
        // As a pointer does it: a click, then the double-click.
        QTest::mouseClick(&wave, Qt::LeftButton, {}, QPoint(c.x, 50));
        QTest::mouseDClick(&wave, Qt::LeftButton, {}, QPoint(c.x, 50));
        EXPECT_EQ(wave.SelectionStart(), c.start) << c.x;
        EXPECT_EQ(wave.SelectionEnd(), c.end) << c.x;
        if (c.start >= 0) {
            EXPECT_EQ(wave.Cursor(), c.start) << c.x;
        }
    }
}

TEST_F(AudioWaveCtrlTest, OperationsClampOrderAndReportTheirChanges) {
    QSignalSpy cursor(&wave, &AudioWaveCtrl::CursorChanged);
    QSignalSpy position(&wave, &AudioWaveCtrl::PlayPositionChanged);
    QSignalSpy selection(&wave, &AudioWaveCtrl::SelectionChanged);
    QSignalSpy range(&wave, &AudioWaveCtrl::PlayRangeChanged);
    wave.SetCursor(kCount + 500);
    EXPECT_EQ(wave.Cursor(), kCount);
    wave.SetCursor(kCount);  // no change, no notification
    EXPECT_EQ(cursor.count(), 1);
    wave.SetPlayPosition(-3);
    EXPECT_EQ(wave.PlayPosition(), 0);
    wave.SetSelection(700, 200);
    EXPECT_EQ(wave.SelectionStart(), 200);
    EXPECT_EQ(wave.SelectionEnd(), 700);
    wave.SetPlayRange(900, 100);
    EXPECT_EQ(wave.PlayRangeStart(), 100);
    wave.SetPlayRange(300, 300);  // an empty range clears it
    EXPECT_EQ(wave.PlayRangeStart(), -1);
    EXPECT_EQ(range.count(), 2);

    cursor.clear();
    position.clear();
    selection.clear();
    range.clear();
    // Moves the play position off 0 so that the load has something to reset; this is the first of
    // the two position signals counted below.
    wave.SetPlayPosition(50);
    const std::vector<int16_t> other(100, 0);
    // Loading other samples resets cursor, play position, selection and play range with one signal
    // each. The range signal comes even though the range was already cleared above.
    Load(other);
    EXPECT_EQ(wave.Cursor(), 0);
    EXPECT_EQ(wave.PlayPosition(), 0);
    EXPECT_FALSE(wave.HasSelection());
    EXPECT_EQ(wave.PlayRangeStart(), -1);
    EXPECT_EQ(cursor.count(), 1);
    EXPECT_EQ(position.count(), 2);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(range.count(), 1);
}

TEST_F(AudioWaveCtrlTest, ThePictureShowsWaveBookmarksCursorPlayPositionAndSelection) {
    // In pixels "outer" spans 200 to 350 and "inner" 225 to 250, so x = 230 is in both, 300 in
    // "outer" alone and 360 past the two.
    wave.SetBookmarks({{"outer", 4000, 7000}, {"inner", 4500, 5000}});
    wave.SetCursor(SampleAtX(100));
    const int y = WaveMath::ValueToY(16000, kHeight);
    EXPECT_EQ(Pixel(50, y), Rgb(AudioWaveCtrl::kWave));
    EXPECT_EQ(Pixel(50, 10), Rgb(AudioWaveCtrl::kBackground));
    EXPECT_EQ(Pixel(230, y), Rgb(AudioWaveCtrl::kBookmark));
    EXPECT_EQ(Pixel(300, y), Rgb(AudioWaveCtrl::kBookmark));  // inner ended, outer still open
    EXPECT_EQ(Pixel(360, y), Rgb(AudioWaveCtrl::kWave));
    EXPECT_EQ(Pixel(200, 10), Rgb(AudioWaveCtrl::kBookmark));  // bracket line at its start
    EXPECT_EQ(Pixel(201, 1), Rgb(AudioWaveCtrl::kBookmark));   // triangle into the range

    // The cursor shows in phase 4, after the first blink, and hides in the next.
    EXPECT_EQ(Pixel(100, 10), Rgb(AudioWaveCtrl::kBackground));
    wave.Blink();
    EXPECT_EQ(Pixel(100, 10), Rgb(AudioWaveCtrl::kCursor));
    EXPECT_EQ(Pixel(101, 10), Rgb(AudioWaveCtrl::kCursor));  // two pixels wide
    wave.Blink();
    EXPECT_EQ(Pixel(100, 10), Rgb(AudioWaveCtrl::kBackground));

    wave.SetPlayPhase(AudioWaveCtrl::kPlayPlaying);
    // Sample 3000 is away from the cursor at x = 100 and the bracket at x = 200, so the colour at
    // x = 150 can come from the play position alone.
    wave.SetPlayPosition(SampleAtX(150));
    EXPECT_EQ(Pixel(150, 10), Rgb(AudioWaveCtrl::kPlay));

    wave.SetSelection(SampleAtX(20), SampleAtX(60));
    EXPECT_EQ(Pixel(40, 10), 0x000000u);  // inverted background
    // Selected pixels are inverted whatever they show, so XOR with 0xFFFFFF gives the expected
    // wave colour.
    EXPECT_EQ(Pixel(40, y), Rgb(AudioWaveCtrl::kWave) ^ 0xFFFFFFu);
    EXPECT_EQ(Pixel(80, 10), Rgb(AudioWaveCtrl::kBackground));
}

TEST_F(AudioWaveCtrlTest, AShortCallIsAPolylineAndNoCallOnlyBackground) {
    std::vector<int16_t> samples(100, 0);
    samples[50] = 16000;  // a peak at (200, 74), joined to (196, 50) and (204, 50)
    Load(samples);
    // Halfway along the line from (196, 50) to (200, 74); neighbouring samples are 400 / 100 = 4
    // pixels apart.
    EXPECT_EQ(Pixel(198, 62), Rgb(AudioWaveCtrl::kWave));
    EXPECT_EQ(Pixel(20, kHeight / 2), Rgb(AudioWaveCtrl::kWave));
    EXPECT_EQ(Pixel(200, 10), Rgb(AudioWaveCtrl::kBackground));

    Load({});
    // Reaches the phase in which a cursor would show, so the scan below, which includes x = 0,
    // also proves that none is drawn without samples.
    wave.Blink();
    const QImage picture = (wave.grab(), wave.Composition());
    for (int x = 0; x < kWidth; x += 7)
        for (int yy = 0; yy < kHeight; yy += 7)
            ASSERT_EQ(picture.pixel(x, yy) & 0xFFFFFF, Rgb(AudioWaveCtrl::kBackground));
    QTest::mousePress(&wave, Qt::LeftButton, {}, QPoint(200, 40));
    QTest::mouseRelease(&wave, Qt::LeftButton, {}, QPoint(200, 40));
    EXPECT_EQ(wave.Cursor(), 0);
}

TEST_F(AudioWaveCtrlTest, CtrlWheelZoomsAroundThePointerAndTheWheelScrolls) {
    // One wheel notch is an angle delta of 120; positive means turned away from the user.
    const auto wheel = [this](int x, int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(x, 50), wave.mapToGlobal(QPointF(x, 50)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&wave, &event);
    };
    EXPECT_EQ(wave.View().length, kCount);
    const int64_t under = SampleAtX(100);
    wheel(100, 3 * 120, Qt::ControlModifier);
    const WaveView zoomed = wave.View();
    // Three notches must leave fewer than 8000 / 1.5, about 5333, samples in view; the exact zoom
    // step is left open.
    EXPECT_LT(zoomed.length, kCount / 1.5);
    // The sample under the pointer may shift by one pixel's worth of the zoomed view, plus one for
    // rounding.
    EXPECT_NEAR(static_cast<double>(WaveMath::PixelToSample(100, zoomed, kWidth, kCount)),
                static_cast<double>(under), static_cast<double>(zoomed.length) / kWidth + 1);

    // Mouse positions map through the zoomed view.
    QTest::mousePress(&wave, Qt::LeftButton, {}, QPoint(300, 40));
    QTest::mouseRelease(&wave, Qt::LeftButton, {}, QPoint(300, 40));
    EXPECT_EQ(wave.Cursor(), WaveMath::PixelToSample(300, zoomed, kWidth, kCount));

    wheel(100, -120, Qt::NoModifier);
    EXPECT_GT(wave.View().start, zoomed.start);
    EXPECT_EQ(wave.View().length, zoomed.length);
    wheel(100, -100 * 120, Qt::NoModifier);
    EXPECT_EQ(wave.View().start + wave.View().length, kCount);  // never past the end

    // Ten notches out after three in have to stop at the whole call, which also brings the start
    // back to 0.
    wheel(100, -10 * 120, Qt::ControlModifier);
    EXPECT_EQ(wave.View().length, kCount);
    EXPECT_EQ(wave.View().start, 0);
}

}  // namespace
