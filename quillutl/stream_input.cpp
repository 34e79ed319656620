#include "quillutl/stream_input.h"

#include "platform/ndis/stream_miniport.h"

namespace quillet::quillutl {

static_assert(kStreamInputAdapter == kStreamAdapterName);

bool ReleaseStreamInput(std::string_view adapter) {
    return ReleaseStreamAdapter(adapter);
}

std::optional<StreamInputProgress> StreamInputState(std::string_view adapter) {
    const auto state = StreamAdapterState(adapter);
    if (!state)
        return std::nullopt;
    return StreamInputProgress{state->ended, state->error, state->accepted};
}

} // namespace quillet::quillutl
