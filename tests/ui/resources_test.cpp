#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/res/string_table.h"

#include <gtest/gtest.h>

namespace quillet::res {
namespace {

TEST(Resources, EveryNamedImageExistsAtSixteenPixels) {
    const int ids[] = {128, 162, 163, 164, 165, 166, 167, 168, 171, 172, 173,
                       174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184};
    for (int id : ids) {
        const QPixmap pixmap = ResourceImage(id);
        ASSERT_FALSE(pixmap.isNull()) << id;
        EXPECT_EQ(pixmap.size(), QSize(16, 16)) << id;
        EXPECT_FALSE(ResourceIcon(id).isNull()) << id;
    }
    EXPECT_TRUE(ResourceImage(170).isNull());
    for (int i = 0; i < kToolbarImageCount; ++i) {
        EXPECT_EQ(ToolbarImage(i).size(), QSize(16, 15)) << i;
    }
    EXPECT_TRUE(ToolbarImage(kToolbarImageCount).isNull());
}

TEST(Resources, StringTableTextsAreExact) {
    EXPECT_EQ(
        LoadString(61235),
        QStringLiteral("Packet capture driver is in use. Please soft reset device and try again."));
    EXPECT_EQ(
        LoadString(61205).arg(QString::asprintf("%ld", 5L)),
        QStringLiteral("Windows CE failed to load the packet capture driver.\nError code = 5."));
    EXPECT_EQ(LoadString(61210), QStringLiteral("Filter is not set"));
    EXPECT_EQ(LoadString(61231), QStringLiteral("Show Statistics"));
    EXPECT_TRUE(LoadString(61204).isEmpty());
    EXPECT_TRUE(LoadString(99).isEmpty());
}

TEST(Resources, DocumentTemplateFields) {
    EXPECT_EQ(DocumentTemplateField(0), QStringLiteral("Quillet v2.21"));
    EXPECT_EQ(DocumentTemplateField(1), QString());
    EXPECT_EQ(DocumentTemplateField(2), QStringLiteral("Quillet"));
    EXPECT_EQ(DocumentTemplateField(5), QStringLiteral("Quillet.Document"));
    EXPECT_EQ(DocumentTemplateField(6), QStringLiteral("Quillet Document"));
    EXPECT_EQ(DocumentTemplateField(7), QString());
}

} // namespace
} // namespace quillet::res
