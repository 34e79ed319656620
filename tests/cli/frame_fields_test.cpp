#include "cli/fields/frame_fields.h"

#include <gtest/gtest.h>

namespace quillet::cli {
namespace {

// The texts of one frame are cleared for the next, but a field's slot keeps
// where its text stood: a field the next frame does not set must read empty,
// never the stale place (past the end of the shorter texts of that frame).
TEST(FrameFields, AFieldOnlyAnEarlierFrameSetReadsEmpty) {
    FrameFields fields;
    fields.SetText(FieldId::Info, "DNS query A a-rather-long-name.example.org");
    fields.SetText(FieldId::Summary, "UDP: 10.0.0.1(53) > 10.0.0.2(5353)");
    fields.Clear();
    fields.SetText(FieldId::Info, "short");

    EXPECT_FALSE(fields.Has(FieldId::Summary));
    EXPECT_EQ(fields.Text(FieldId::Summary), "");
    EXPECT_EQ(fields.Text(FieldId::Info), "short");
}

} // namespace
} // namespace quillet::cli
