#include "platform/devmgr/remote_host.h"

#include <gtest/gtest.h>

namespace quillet::devmgr {
namespace {

// What the user asked for, and whether the machine's default socket has any
// say: a named host or "off" always wins; replaying the user's own files keeps
// the driver in this process unless a host is named.
TEST(HostChoiceTest, ANamedHostOrOffWinsAndReplaysStayInThisProcess) {
    struct Case {
        std::optional<std::string> asked;
        bool replayFiles;
        std::string socket;
    };
    const Case cases[] = {
        {"off", false, ""},
        {"0", false, ""},
        {"no", false, ""},
        {"none", false, ""},
        {"false", false, ""},
        {"/tmp/qdh/devhost.sock", false, "/tmp/qdh/devhost.sock"},
        {"/tmp/qdh/devhost.sock", true, "/tmp/qdh/devhost.sock"},
        {"off", true, ""},
        {std::nullopt, true, ""},
        {std::string(), true, ""},
    };
    for (const Case& c : cases) {
        const DriverHostChoice choice{c.asked, c.replayFiles};
        EXPECT_EQ(SelectedHostSocket(choice), c.socket)
            << c.asked.value_or("(none)") << " replays " << c.replayFiles;
    }
}

TEST(HostChoiceTest, OffRunsTheDriverInThisProcess) {
    EXPECT_EQ(&ChosenDriverHost({std::string("off"), false}), &InProcessDriverHost());
}

} // namespace
} // namespace quillet::devmgr
