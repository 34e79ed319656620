#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/res/string_table.h"

#include <gtest/gtest.h>
#include <map>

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

// Every number of the table's range: the program's texts where it has one, nothing
// for the numbers it does not use.
TEST(Resources, StringTableTextsAreExact) {
    const std::map<int, const char*> texts = {
        {61205, "Windows CE failed to load the packet capture driver.\nError code = %1."},
        {61207, "Unable to get the adapter name"},
        {61208, "Not enough memory available for the application. Memory allocation failed."},
        {61209, "Unable to set mode"},
        {61210, "Filter is not set"},
        {61211, "Unable to open file"},
        {61212, "Unable to create the capture thread"},
        {61213, "Unable to open file"},
        {61215, "Unable to get the list of adapters."},
        {61216, "Please select the log file."},
        {61217, "Syntax Error."},
        {61222, "Please enter filter condition"},
        {61224, "Unable to get NetType"},
        {61225, "Unable to get NetInfo"},
        {61226, "Unknown NetMask"},
        {61228, "Start Capture"},
        {61229, "Stop Capture"},
        {61230, "View Packet Details"},
        {61231, "Show Statistics"},
        {61232, "Tools"},
        {61233, "Options"},
        {61235, "Packet capture driver is in use. Please soft reset device and try again."},
    };
    for (int id = kFirstStringId; id <= kLastStringId; ++id) {
        const auto text = texts.find(id);
        EXPECT_EQ(LoadString(id).toStdString(), text == texts.end() ? "" : text->second) << id;
    }
    EXPECT_EQ(
        LoadString(61205).arg(QString::asprintf("%ld", 5L)),
        QStringLiteral("Windows CE failed to load the packet capture driver.\nError code = 5."));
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
