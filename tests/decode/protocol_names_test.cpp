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

    // The texts easy to get wrong, spelled out with their blanks: the first
    // and last names and those beside the unnamed numbers, the five without
    // a trailing blank, the two without a blank before their parenthesis,
    // the longest, and the misspelling the table keeps.
    struct Case {
        std::uint32_t number;
        const char* text;
    } cases[] = {
        {1, " ICMP (Internet Control Message) "},
        {4, " IP (IP in IP - encasulation) "},
        {10, " BBN-RCC-MON(BBN RCC Monitoring) "},
        {38, " IDPR-CMTP (IDPR Control Message Transport Proto) "},
        {48, " MHRP (Mobile Host Routing Protocol)"},
        {54, " NHRP (NBMA Next Hop Resolution Protocol)"},
        {62, " CFTP (CFTP) "},
        {64, " SAT-EXPAK (SATNET and Backroom EXPAK) "},
        {67, " IPPC (Internet Pluribus Packet Core) "},
        {69, " SAT-MON (SATNET Monitoring) "},
        {72, " CPNX (Computer Protocol Network Executive)"},
        {82, " SECURE-VMTP(SECURE-VMTP) "},
        {94, " IPIP (IP-within-IP Encapsulation Protocol)"},
        {95, " MICP (Mobile Internetworking Control Pro.)"},
        {96, " SCC-SP (Semaphore Communications Sec. Pro.) "},
        {98, " ENCAP (Encapsulation Header) "},
        {100, " GMTP (GMTP) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookUpProtocolName(c.number), c.text) << c.number;
}

} // namespace
} // namespace quillet
