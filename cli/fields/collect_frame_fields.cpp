#include "cli/fields/collect_frame_fields.h"

#include "app/decode/frame_layers.h"
#include "cli/fields/field_walk.h"

namespace quillet::cli {

void CollectFrameFields(const ShownPacket& p, FrameFields& f) {
    f.Clear();
    f.SetNumber(FieldId::FrameNumber, std::uint64_t{p.number} + 1);
    f.SetTime(FieldId::FrameTimeEpoch, p.time);
    f.SetNumber(FieldId::FrameLen, p.wireLength);
    f.SetNumber(FieldId::FrameCapLen, p.captured.size());
    f.SetNumber(FieldId::FrameLinkType, FileLinkTypeOf(p.link));
    // Set now so that it comes before the layers' fields; its text is set
    // once the walk knows it.
    f.SetText(FieldId::FrameProtocols, {});
    const ByteView frame(p.captured);
    const FrameLayers layers = WalkFrameLayers(p.link, frame);
    fields::Walk walk{f, {}};
    fields::SetLinkFields(walk, layers, frame);
    fields::SetNetworkFields(walk, layers, frame);
    fields::SetTransportFields(walk, layers, frame);
    f.SetText(FieldId::FrameProtocols, walk.protocols.Text());
    if (!p.summary.empty())
        f.SetText(FieldId::Summary, p.summary);
    if (!p.info.empty())
        f.SetText(FieldId::Info, p.info);
}

} // namespace quillet::cli
