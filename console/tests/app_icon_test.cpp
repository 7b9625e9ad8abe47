#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "app_icon.h"

namespace {

// Every packaged size is built in, and each one is our own drawing at that
// size (not scaled from another, not Qt's empty icon).
TEST(AppIcon, HoldsEachPackagedSizeAsItsOwnImage) {
    const QIcon icon = tavrikAppIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
        // The corners are transparent and the middle is drawn.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
}

}  // namespace
