#include "cli/fields/field_walk.h"

namespace quillet::cli::fields {

void SetLinkFields(Walk& walk, const FrameLayers& layers, ByteView frame) {
    FrameFields& f = walk.fields;
    switch (layers.link) {
    case LinkKind::Ethernet:
        walk.protocols.Add("eth");
        break;
    case LinkKind::LinuxCooked:
    case LinkKind::LinuxCooked2:
        walk.protocols.Add("sll");
        break;
    case LinkKind::BsdLoopback:
    case LinkKind::OpenBsdLoopback:
        walk.protocols.Add("null");
        break;
    default:
        break; // raw IP: no link layer
    }
    char text[18];
    if (layers.addressLength == 6 && frame.Has(layers.sourceAddressOffset, 6)) {
        if (layers.hasDestinationAddress && frame.Has(layers.destinationAddressOffset, 6))
            f.SetText(
                FieldId::EthDst,
                {text, HardwareAddressText(frame.data() + layers.destinationAddressOffset, text)});
        f.SetText(FieldId::EthSrc,
                  {text, HardwareAddressText(frame.data() + layers.sourceAddressOffset, text)});
    }
    if (layers.vlanCount > 0) {
        f.SetNumber(FieldId::VlanId, layers.vlans[0].id);
        for (std::uint32_t i = 0; i < layers.vlanCount && i < kFrameVlanTagsKept; ++i)
            walk.protocols.Add("vlan");
    }
    if (layers.link == LinkKind::Ethernet && frame.Has(12, 2))
        f.SetNumber(FieldId::EthType, LoadBe16(frame.data() + 12));
    if (layers.vlanCount > 0 && layers.linkComplete && layers.networkType != 0)
        f.SetNumber(FieldId::VlanEtype, layers.networkType);
}

} // namespace quillet::cli::fields
