#include "app/analysis/stream_key.h"

namespace quillet::analysis {

std::optional<StreamKey> StreamKeyOf(const PacketFlow& layers) {
    if (layers.network == NetworkKind::None || layers.transport == TransportKind::None)
        return std::nullopt;
    StreamKey key;
    key.transport = layers.transport;
    key.network = layers.network;
    key.client = StreamEnd{layers.ipSource, layers.sourcePort};
    key.server = StreamEnd{layers.ipDestination, layers.destinationPort};
    return key;
}

std::optional<StreamSide> SideIn(const StreamKey& key, const PacketFlow& layers) {
    if (layers.transport != key.transport || layers.network != key.network)
        return std::nullopt;
    const StreamEnd source{layers.ipSource, layers.sourcePort};
    const StreamEnd destination{layers.ipDestination, layers.destinationPort};
    if (source == key.client && destination == key.server)
        return StreamSide::Client;
    if (source == key.server && destination == key.client)
        return StreamSide::Server;
    return std::nullopt;
}

} // namespace quillet::analysis
