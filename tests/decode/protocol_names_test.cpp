// The IP protocol name table.

#include "app/decode/protocol_names.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ProtocolNames, NinetyEntriesWithTheirExactSpacing) {
    BuildProtocolNames();
    BuildProtocolNames(); // building twice changes nothing
    int count = 0;
    std::size_t longest = 0;
    for (std::uint32_t n = 0; n < 300; ++n) {
        std::optional<std::string_view> name = LookUpProtocolName(n);
        bool expected = (n >= 1 && n <= 54) || n == 62 || (n >= 64 && n <= 67) ||
                        (n >= 69 && n <= 98) || n == 100;
        ASSERT_EQ(name.has_value(), expected) << n;
        if (!name)
            continue;
        ++count;
        longest = std::max(longest, name->size());
        EXPECT_TRUE(name->starts_with(' ')) << n;
        bool trailing = n != 48 && n != 54 && n != 72 && n != 94 && n != 95;
        EXPECT_EQ(name->ends_with(' '), trailing) << n;
    }
    EXPECT_EQ(count, 90);
    EXPECT_EQ(longest, 50u);

    struct Case {
        std::uint32_t number;
        const char* text;
    } cases[] = {
        {1, " ICMP (Internet Control Message) "},
        {4, " IP (IP in IP - encasulation) "},
        {10, " BBN-RCC-MON(BBN RCC Monitoring) "},
        {38, " IDPR-CMTP (IDPR Control Message Transport Proto) "},
        {54, " NHRP (NBMA Next Hop Resolution Protocol)"},
        {82, " SECURE-VMTP(SECURE-VMTP) "},
        {93, " AX.25 (AX.25 Frames) "},
        {95, " MICP (Mobile Internetworking Control Pro.)"},
        {100, " GMTP (GMTP) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookUpProtocolName(c.number), c.text) << c.number;
}

} // namespace
} // namespace quillet
