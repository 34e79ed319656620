#include "app/res/app_icon.h"

namespace quillet::res {
namespace {

constexpr Rgba kInk{40, 40, 48};

// The packets come first, so that the packet stack is a prefix of the icon.
constexpr Shape kAppIcon[] = {
    // The packets, the back one lightest; the front one is the program's blue.
    {RectShape{6.5, 2.5, 9, 5}, Rgba{123, 178, 255}, Stroke{kInk, 1}},
    {RectShape{4.5, 5.5, 9, 5}, Rgba{83, 154, 255}, Stroke{kInk, 1}},
    {RectShape{2.5, 8.5, 9, 5}, Rgba{30, 100, 200}, Stroke{kInk, 1}},
    // The magnifier: a see-through lens and its handle, which runs off the grid.
    {CircleShape{10.5, 6.5, 3.5}, Rgba{200, 230, 255, 200}, Stroke{kInk, 1.6}},
    {LineShape{13.125, 9.125, 16.125, 12.125}, std::nullopt, Stroke{kInk, 2.4}},
};
constexpr std::size_t kPacketCount = 3;

} // namespace

IconDescription AppIcon() {
    return {16, kAppIcon};
}

IconDescription PacketStack() {
    return {16, std::span<const Shape>(kAppIcon).first(kPacketCount)};
}

} // namespace quillet::res
