#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "lists/CSonnexDoc.h"
#include "lists/ZelDBListModel.h"
#include "lists/panes/ListIcons.h"
#include "tests/support/TestApplication.h"

namespace {

int PaintedPixels(const QImage& image) {
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 128;
    return painted;
}

QImage Icon(int image) {
    return ListIcon(image).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Every column icon is a shape of its own whatever fonts the desktop has: a missing character
// drew the encrypted icon as an empty box.
TEST(ListIconsTest, EachIconIsAShapeOfItsOwn) {
    TestApplication();
    using M = ZelDBListModel;
    std::set<QByteArray> seen;
    for (int image : {M::kIncomingImage, M::kOutgoingImage, M::kImportantImage, M::kBookmarksImage,
                      M::kEncryptedImage, M::kScoreImage, M::kSilencedImage}) {
        const QImage icon = Icon(image);
        ASSERT_EQ(icon.size(), QSize(16, 16)) << image;
        EXPECT_GT(PaintedPixels(icon), 12) << image;
        const QByteArray bits(reinterpret_cast<const char*>(icon.constBits()),
                              static_cast<int>(icon.sizeInBytes()));
        EXPECT_TRUE(seen.insert(bits).second) << "icon " << image << " looks like another";
    }
    // The padlock: a filled body with its shackle above it.
    const QImage lock = Icon(M::kEncryptedImage);
    for (const QPoint at : {QPoint(8, 11), QPoint(5, 12), QPoint(11, 12), QPoint(8, 2)})
        EXPECT_GT(qAlpha(lock.pixel(at)), 128) << at.x() << "," << at.y();
    EXPECT_EQ(qAlpha(lock.pixel(8, 5)), 0) << "the shackle is open inside";

    EXPECT_TRUE(ListIcon(M::kNoImage).isNull());
    EXPECT_TRUE(ListIconSet(M::kNoImage).isNull());
}

// On a screen of twice the density an icon is drawn with twice the pixels each way, not
// stretched from the small one.
TEST(ListIconsTest, IconsAreDrawnAtTheScreensDensity) {
    TestApplication();
    const int image = ZelDBListModel::kEncryptedImage;
    const QPixmap sharp = ListIconSet(image).pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    const QImage drawn = ListIcon(image, 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage stretched = Icon(image).scaled(32, 32);
    EXPECT_EQ(sharp.toImage().convertToFormat(QImage::Format_ARGB32), drawn);
    EXPECT_NE(drawn, stretched);
    EXPECT_GT(PaintedPixels(drawn), 3 * PaintedPixels(Icon(image)));
}

}  // namespace
