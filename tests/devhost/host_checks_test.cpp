// What the driver host checks before the driver sees anything: who may
// connect, the control codes' length limits, and the kernel's link notices.

#include "abi/control_codes.h"
#include "devhost/control_limits.h"
#include "devhost/control_policy.h"
#include "devhost/link_messages.h"
#include "devhost/peer_check.h"

#include <cstring>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

namespace quillet::devhost {
namespace {

TEST(PeerCheck, RootTheHostsUserAndGroupMembersMayConnect) {
    constexpr gid_t kGroup = 4242;
    constexpr uid_t kHost = 0;
    const struct {
        const char* who;
        PeerCredentials peer;
        bool allowed;
    } cases[] = {
        {"root", {1, 0, 0, {}}, true},
        {"primary group", {1, 1000, kGroup, {}}, true},
        {"supplementary group", {1, 1000, 1000, {27, kGroup, 100}}, true},
        {"outsider", {1, 65534, 65534, {27, 100}}, false},
        {"outsider without groups", {1, 65534, 65534, {}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeerAllowed(c.peer, kGroup, kHost), c.allowed) << c.who;
    // A host run by an ordinary user serves that user.
    EXPECT_TRUE(PeerAllowed({1, 1000, 1000, {}}, kGroup, 1000));
}

TEST(PeerCheck, TheRefusalNamesTheGroup) {
    const std::string text = RefusalText({1, 65534, 65534, {}}, "quillet");
    EXPECT_EQ(text.rfind("permission denied: ", 0), 0u) << text;
    EXPECT_NE(text.find("65534"), std::string::npos) << text;
    EXPECT_NE(text.find("not a member of group quillet"), std::string::npos) << text;
}

TEST(ControlLimits, EveryCodeIsBoundedAndUnknownCodesAreNotPassedOn) {
    using namespace quillet::driver;
    const struct {
        std::uint32_t code;
        std::uint32_t in;
        std::uint32_t out;
        bool within;
    } cases[] = {
        {CTL_READ_RECORDS, 0, 65536, true},
        {CTL_READ_RECORDS, 0, 256 * 1024, true},
        {CTL_READ_RECORDS, 0, 256 * 1024 + 1, false},
        {CTL_SET_FILTER, 4096 * 8, 0, true},
        {CTL_SET_FILTER, 4096 * 8 + 8, 0, false},
        {CTL_SET_OID, 15, 15, true},
        {CTL_SET_OID, 5000, 5000, false},
        {CTL_SET_BUFFER_SIZE, 4, 0, true},
        {CTL_SET_BUFFER_SIZE, 4, 100000, false},
        {CTL_OPEN_ADAPTER, 64, 0, true},
        {CTL_GET_ADAPTER_NAMES, 0, 2048, true},
        {CTL_SEND_FRAME, 1514, 0, true},
        {CTL_SEND_FRAME, 0xFFFFFFFF, 0, false},
        {CTL_GET_DROP_COUNT, 0, 4, true},
    };
    for (const auto& c : cases) {
        const auto limits = LimitsOf(c.code);
        ASSERT_TRUE(limits) << c.code;
        EXPECT_EQ(WithinLimits(*limits, c.in, c.out), c.within)
            << c.code << " " << c.in << " " << c.out;
    }
    for (std::uint32_t unknown : {0u, 7418u, 9031u, 9035u, 9037u, 0x10004u})
        EXPECT_FALSE(LimitsOf(unknown)) << unknown;
}

// One netlink message: header, ifinfomsg and the attributes given.
std::vector<std::uint8_t>
LinkMessage(std::uint16_t type, int index,
            const std::vector<std::pair<std::uint16_t, std::string>>& attributes) {
    std::vector<std::uint8_t> body(sizeof(ifinfomsg), 0);
    ifinfomsg info{};
    info.ifi_index = index;
    std::memcpy(body.data(), &info, sizeof info);
    for (const auto& [attributeType, data] : attributes) {
        rtattr a{};
        a.rta_len = static_cast<unsigned short>(RTA_LENGTH(data.size()));
        a.rta_type = attributeType;
        std::vector<std::uint8_t> bytes(RTA_SPACE(data.size()), 0);
        std::memcpy(bytes.data(), &a, sizeof a);
        std::memcpy(bytes.data() + RTA_LENGTH(0), data.data(), data.size());
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(body.size()));
    header.nlmsg_type = type;
    std::vector<std::uint8_t> message(NLMSG_SPACE(body.size()), 0);
    std::memcpy(message.data(), &header, sizeof header);
    std::memcpy(message.data() + NLMSG_LENGTH(0), body.data(), body.size());
    return message;
}

TEST(ControlPolicy, OnlyTheBindingsHolderActsOnItAndSendsNeedTheHostsLeave) {
    using devhost::CallerStanding;
    using devhost::ControlUse;
    using devhost::Verdict;
    struct Case {
        const char* name;
        ControlUse use;
        CallerStanding standing;
        Verdict verdict;
    };
    const Case cases[] = {
        {"names, another holds", ControlUse::Names, {false, true, false}, Verdict::Run},
        {"bind, nobody holds", ControlUse::Bind, {false, false, false}, Verdict::Run},
        {"bind, another holds", ControlUse::Bind, {false, true, false}, Verdict::InUse},
        {"binding, the holder", ControlUse::Binding, {true, false, false}, Verdict::Run},
        {"binding, another holds", ControlUse::Binding, {false, true, false}, Verdict::InUse},
        {"binding, nobody holds", ControlUse::Binding, {false, false, false}, Verdict::NoBinding},
        {"send, the holder, not allowed",
         ControlUse::Send,
         {true, false, false},
         Verdict::SendRefused},
        {"send, the holder, allowed", ControlUse::Send, {true, false, true}, Verdict::Run},
        {"send, another holds, allowed", ControlUse::Send, {false, true, true}, Verdict::InUse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devhost::Judge(c.use, c.standing), c.verdict) << c.name;
    // Every code but the list, the open and the send acts on the binding.
    EXPECT_EQ(devhost::LimitsOf(driver::CTL_GET_ADAPTER_NAMES)->use, ControlUse::Names);
    EXPECT_EQ(devhost::LimitsOf(driver::CTL_OPEN_ADAPTER)->use, ControlUse::Bind);
    EXPECT_EQ(devhost::LimitsOf(driver::CTL_SEND_FRAME)->use, ControlUse::Send);
    for (std::uint32_t code :
         {driver::CTL_READ_RECORDS, driver::CTL_CLOSE_ADAPTER, driver::CTL_SET_OID,
          driver::CTL_SET_NOTIFY_WINDOW, driver::CTL_SET_FILTER, driver::CTL_SET_BUFFER_SIZE})
        EXPECT_EQ(devhost::LimitsOf(code)->use, ControlUse::Binding) << code;
}

TEST(LinkMessages, NewAndRemovedLinksByName) {
    auto datagram =
        LinkMessage(RTM_NEWLINK, 7,
                    {{IFLA_MTU, std::string(4, '\0')}, {IFLA_IFNAME, std::string("veth7\0", 6)}});
    const auto removed = LinkMessage(RTM_DELLINK, 8, {{IFLA_IFNAME, std::string("usb0\0", 5)}});
    const auto other = LinkMessage(RTM_NEWADDR, 9, {{IFLA_IFNAME, std::string("lo\0", 3)}});
    datagram.insert(datagram.end(), other.begin(), other.end());
    datagram.insert(datagram.end(), removed.begin(), removed.end());
    const auto changes = ParseLinkMessages(datagram);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].added);
    EXPECT_EQ(changes[0].index, 7);
    EXPECT_EQ(changes[0].name, "veth7");
    EXPECT_FALSE(changes[1].added);
    EXPECT_EQ(changes[1].name, "usb0");
}

TEST(LinkMessages, LengthsThatRunPastTheDatagramEndTheWalk) {
    const auto good = LinkMessage(RTM_NEWLINK, 3, {{IFLA_IFNAME, std::string("eth0\0", 5)}});
    // A message length beyond the datagram.
    auto longer = good;
    longer[0] = static_cast<std::uint8_t>(good.size() + 4);
    EXPECT_TRUE(ParseLinkMessages(longer).empty());
    // An attribute length beyond its message: the name is not taken.
    auto attribute = good;
    attribute[NLMSG_LENGTH(sizeof(ifinfomsg))] = 200;
    EXPECT_TRUE(ParseLinkMessages(attribute).empty());
    // A name without its terminator stops at the attribute's end.
    const auto unterminated = LinkMessage(RTM_NEWLINK, 3, {{IFLA_IFNAME, "eth1"}});
    const auto changes = ParseLinkMessages(unterminated);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].name, "eth1");
    // Every cut of a good datagram is safe.
    for (std::size_t n = 0; n < good.size(); ++n)
        (void)ParseLinkMessages(std::span<const std::uint8_t>(good.data(), n));
}

} // namespace
} // namespace quillet::devhost
