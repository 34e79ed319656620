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

    // Every entry, spelled out with its blanks.
    struct Case {
        std::uint32_t number;
        const char* text;
    } cases[] = {
        {1, " ICMP (Internet Control Message) "},
        {2, " IGMP (Internet Group Management) "},
        {3, " GGP (Gateway-to-Gateway) "},
        {4, " IP (IP in IP - encasulation) "},
        {5, " ST (Stream) "},
        {6, " TCP (Transmission Control) "},
        {7, " UCL (UCL) "},
        {8, " EGP (Exterior Gateway Protocol) "},
        {9, " IGP (any private interior gateway) "},
        {10, " BBN-RCC-MON(BBN RCC Monitoring) "},
        {11, " NVP-II (Network Voice Protocol) "},
        {12, " PUP (PUP) "},
        {13, " ARGUS (ARGUS) "},
        {14, " EMCON (EMCON) "},
        {15, " XNET (Cross Net Debugger) "},
        {16, " CHAOS (Chaos) "},
        {17, " UDP (User Datagram) "},
        {18, " MUX (Multiplexing) "},
        {19, " DCN-MEAS (DCN Measurement Subsystems) "},
        {20, " HMP (Host Monitoring) "},
        {21, " PRM (Packet Radio Measurement) "},
        {22, " XNS-IDP (XEROX NS IDP) "},
        {23, " TRUNK-1 (Trunk-1) "},
        {24, " TRUNK-2 (Trunk-2) "},
        {25, " LEAF-1 (Leaf-1) "},
        {26, " LEAF-2 (Leaf-2) "},
        {27, " RDP (Reliable Data Protocol) "},
        {28, " IRTP (Internet Reliable Transaction) "},
        {29, " ISO-TP4 (ISO Transport Protocol Class 4) "},
        {30, " NETBLT (Bulk Data Transfer Protocol) "},
        {31, " MFE-NSP (MFE Network Services Protocol) "},
        {32, " MERIT-INP (MERIT Internodal Protocol) "},
        {33, " SEP (Sequential Exchange Protocol) "},
        {34, " 3PC (Third Party Connect Protocol) "},
        {35, " IDPR (Inter-Domain Policy Routing Protocol) "},
        {36, " XTP (XTP) "},
        {37, " DDP (Datagram Delivery Protocol) "},
        {38, " IDPR-CMTP (IDPR Control Message Transport Proto) "},
        {39, " TP++ (TP++ Transport Protocol) "},
        {40, " IL (IL Transport Protocol) "},
        {41, " SIP (Simple Internet Protocol) "},
        {42, " SDRP (Source Demand Routing Protocol) "},
        {43, " SIP-SR (SIP Source Route) "},
        {44, " SIP-FRAG (SIP Fragment) "},
        {45, " IDRP (Inter-Domain Routing Protocol) "},
        {46, " RSVP (Reservation Protocol) "},
        {47, " GRE (General Routing Encapsulation) "},
        {48, " MHRP (Mobile Host Routing Protocol)"},
        {49, " BNA (BNA) "},
        {50, " SIPP-ESP (SIPP Encap Security Payload) "},
        {51, " SIPP-AH (SIPP Authentication Header) "},
        {52, " I-NLSP (Integrated Net Layer Security) "},
        {53, " SWIPE (IP with Encryption) "},
        {54, " NHRP (NBMA Next Hop Resolution Protocol)"},
        {62, " CFTP (CFTP) "},
        {64, " SAT-EXPAK (SATNET and Backroom EXPAK) "},
        {65, " KRYPTOLAN (Kryptolan) "},
        {66, " RVD (MIT Remote Virtual Disk Protocol) "},
        {67, " IPPC (Internet Pluribus Packet Core) "},
        {69, " SAT-MON (SATNET Monitoring) "},
        {70, " VISA (VISA Protocol) "},
        {71, " IPCV (Internet Packet Core Utility) "},
        {72, " CPNX (Computer Protocol Network Executive)"},
        {73, " CPHB (Computer Protocol Heart Beat) "},
        {74, " WSN (Wang Span Network) "},
        {75, " PVP (Packet Video Protocol) "},
        {76, " BR-SAT-MON (Backroom SATNET Monitoring) "},
        {77, " SUN-ND (SUN ND PROTOCOL-Temporary) "},
        {78, " WB-MON (WIDEBAND Monitoring) "},
        {79, " WB-EXPAK (WIDEBAND EXPAK) "},
        {80, " ISO-IP (ISO Internet Protocol) "},
        {81, " VMTP (VMTP) "},
        {82, " SECURE-VMTP(SECURE-VMTP) "},
        {83, " VINES (VINES) "},
        {84, " TTP (TTP) "},
        {85, " NSFNET-IGP (NSFNET-IGP) "},
        {86, " DGP (Dissimilar Gateway Protocol) "},
        {87, " TCF (TCF) "},
        {88, " IGRP (IGRP) "},
        {89, " OSPFIGP (OSPFIGP) "},
        {90, " Sprite-RPC (Sprite RPC Protocol) "},
        {91, " LARP (Locus Address Resolution Protocol) "},
        {92, " MTP (Multicast Transport Protocol) "},
        {93, " AX.25 (AX.25 Frames) "},
        {94, " IPIP (IP-within-IP Encapsulation Protocol)"},
        {95, " MICP (Mobile Internetworking Control Pro.)"},
        {96, " SCC-SP (Semaphore Communications Sec. Pro.) "},
        {97, " ETHERIP (Ethernet-within-IP Encapsulation) "},
        {98, " ENCAP (Encapsulation Header) "},
        {100, " GMTP (GMTP) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookUpProtocolName(c.number), c.text) << c.number;
}

} // namespace
} // namespace quillet
