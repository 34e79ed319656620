#include "quillutl/driver_start.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The knobs as main read them: the replay list keeps its order and skips empty
// items; any replay value, even one naming no file, keeps the driver out of the
// machine's host; the fast flag is on for any value but the four words of off.
TEST(DriverStartTest, TheKnobsBecomeTheStartConfiguration) {
    struct Case {
        const char* host;
        const char* files;
        const char* fast;
        std::optional<std::string> asked;
        bool replaysAsked;
        std::vector<std::string> replayFiles;
        bool flatOut;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, std::nullopt, false, {}, false},
        {"off", nullptr, nullptr, "off", false, {}, false},
        {"/tmp/h.sock", "/a.cap", "1", "/tmp/h.sock", true, {"/a.cap"}, true},
        {nullptr, "/a.cap::/b.cap:", "yes", std::nullopt, true, {"/a.cap", "/b.cap"}, true},
        {nullptr, ":", "0", std::nullopt, true, {}, false},
        {nullptr, "", "no", std::nullopt, false, {}, false},
        {nullptr, "/b.cap:/a.cap", "off", std::nullopt, true, {"/b.cap", "/a.cap"}, false},
        {nullptr, nullptr, "false", std::nullopt, false, {}, false},
        {nullptr, nullptr, "", std::nullopt, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.files ? c.files : "(unset)") + " fast " +
                     (c.fast ? c.fast : "(unset)"));
        const DriverStartConfig start = StartConfigFromKnobs(c.host, c.files, c.fast);
        ASSERT_TRUE(start.host);
        EXPECT_EQ(start.host->asked, c.asked);
        EXPECT_EQ(start.host->replayFiles, c.replaysAsked);
        EXPECT_EQ(start.replayFiles, c.replayFiles);
        EXPECT_EQ(start.replayFlatOut, c.flatOut);
        EXPECT_TRUE(start.streamInput.empty());
    }
}

} // namespace
} // namespace quillet
