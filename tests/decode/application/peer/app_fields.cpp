// Prints, for each frame of a capture file, the application fields that the
// comparison with a black-box peer looks at, one tab-separated line a frame in
// the peer's own number formats: frame number, DNS question name, type, id
// and response flag, TLS server name, HTTP method, target and status code,
// DHCP message type and client hardware address, NTP mode and stratum, QUIC
// version and connection ids. A field the frame does not have is empty.
//
//     app_fields CAPTURE

#include "app/decode/application/application_layer.h"
#include "app/decode/application/text_builder.h"
#include "app/decode/frame_layers.h"
#include "capfile/capture_file_reader.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace quillet {
namespace {

using app_detail::FixedLine;

constexpr int kFieldCount = 15;

struct Fields {
    std::string text[kFieldCount];
};

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    FixedLine<64> line;
    line.HexBytes(bytes, count);
    return std::string(line.View());
}

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

void Fill(const AppMessage& m, Fields& f) {
    if (!m.parsed)
        return;
    switch (m.protocol) {
    case AppProtocol::Dns:
        if (m.dns.hasQuestion) {
            f.text[0] = std::string(m.dns.questionName.View());
            f.text[1] = Number(m.dns.questionType);
        }
        {
            FixedLine<8> id;
            id.Add("0x").Hex(m.dns.id, 4);
            f.text[2] = std::string(id.View());
        }
        f.text[3] = m.dns.response ? "1" : "0";
        break;
    case AppProtocol::Tls:
        if (m.tls.hasHello && m.tls.hello.handshakeType == kTlsClientHello &&
            m.tls.hello.serverNameLength != 0)
            f.text[4].assign(reinterpret_cast<const char*>(m.tls.hello.serverName),
                             m.tls.hello.serverNameLength);
        break;
    case AppProtocol::Http:
        if (m.http.kind == HttpKind::Request) {
            f.text[5].assign(m.http.method, m.http.methodLength);
            f.text[6].assign(m.http.target, m.http.targetLength);
        } else if (m.http.statusCode != 0) {
            f.text[7] = Number(m.http.statusCode);
        }
        break;
    case AppProtocol::Dhcp:
        if (m.dhcp.messageType != 0)
            f.text[8] = Number(m.dhcp.messageType);
        {
            FixedLine<64> mac;
            for (std::size_t i = 0; i < m.dhcp.clientHardwareLength; ++i) {
                if (i != 0)
                    mac.Add(':');
                mac.Hex(m.dhcp.clientHardware[i], 2);
            }
            f.text[9] = std::string(mac.View());
        }
        break;
    case AppProtocol::Ntp:
        f.text[10] = Number(m.ntp.mode);
        if (m.ntp.hasHeader)
            f.text[11] = Number(m.ntp.stratum);
        break;
    case AppProtocol::Quic: {
        const QuicPacket& p = m.quic.packets[0];
        if (p.type == QuicPacketType::Short)
            break;
        FixedLine<16> version;
        version.Add("0x").Hex(p.version, 8);
        f.text[12] = std::string(version.View());
        if (p.hasIds) {
            f.text[13] = Hex(p.destinationId, p.destinationIdLength);
            f.text[14] = Hex(p.sourceId, p.sourceIdLength);
        }
        break;
    }
    case AppProtocol::None:
        break;
    }
}

int Run(const char* path) {
    auto reader = capfile::CaptureFileReader::Open(path);
    if (!reader) {
        std::fprintf(stderr, "app_fields: cannot open %s (error %u)\n", path, reader.ErrorCode());
        return 1;
    }
    capfile::Packet packet;
    AppMessage message;
    std::uint64_t number = 0;
    while (reader->Next(&packet) == capfile::ReadStatus::Packet) {
        ++number;
        ByteView frame(packet.bytes.data(), packet.bytes.size());
        FrameLayers layers = WalkFrameLayers(LinkKind::Ethernet, frame);
        Fields fields;
        if (layers.hasPorts && layers.payloadLength != 0 &&
            (layers.transportProtocol == kIpProtocolTcp ||
             layers.transportProtocol == kIpProtocolUdp)) {
            AppPayload app{layers.transportProtocol == kIpProtocolTcp ? AppTransport::Tcp
                                                                      : AppTransport::Udp,
                           layers.sourcePort, layers.destinationPort, PayloadOf(layers, frame)};
            ParseApplication(app, message);
            Fill(message, fields);
        }
        std::printf("%llu", static_cast<unsigned long long>(number));
        for (const std::string& text : fields.text)
            std::printf("\t%s", text.c_str());
        std::printf("\n");
    }
    return 0;
}

} // namespace
} // namespace quillet

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_fields CAPTURE\n");
        return 2;
    }
    return quillet::Run(argv[1]);
}
