// Arbitrary rows into BuildSimpleFilter. The first five bytes choose field 1, IS 1, the
// joining choice, field 2 and IS 2 (each from -2 to a value beyond its list); the rest is
// cut at zero bytes into value 1, protocol 1, value 2 and protocol 2, one character a byte.

#include "app/filter/simple_filter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quillet::filter;

namespace {

std::int32_t Choice(std::uint8_t byte, int entries) {
    return static_cast<std::int32_t>(byte % (entries + 3)) - 2;
}

void CheckFailure(const BuildFailure& failure) {
    if (failure.row < 0 || failure.row > 2) {
        std::abort();
    }
    if ((failure.row == 0) != (failure.focus == FocusBox::None)) {
        std::abort();
    }
    if (failure.selectAll && failure.focus == FocusBox::None) {
        std::abort();
    }
    if (failure.message && failure.message->empty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    ConditionRow row1;
    ConditionRow row2;
    row1.field = Choice(data[0], 7);
    row1.is = Choice(data[1], 2);
    const std::int32_t join = Choice(data[2], 3);
    row2.field = Choice(data[3], 7);
    row2.is = Choice(data[4], 2);

    std::array<std::u16string*, 4> texts = {&row1.value, &row1.protocol, &row2.value,
                                            &row2.protocol};
    std::size_t next = 0;
    for (std::size_t i = 5; i < size; ++i) {
        if (data[i] == 0) {
            if (++next == texts.size()) {
                break;
            }
            continue;
        }
        texts[next]->push_back(data[i]);
    }

    const SimpleFilterResult classic = BuildSimpleFilter(row1, join, row2);
    if (!classic.Ok()) {
        CheckFailure(classic.failure);
    }
    // The full level takes IPv6 addresses besides, and whatever the classic one does.
    const SimpleFilterResult result =
        BuildSimpleFilter(row1, join, row2, quillet::DecodeLevel::Full);
    if (!result.Ok()) {
        CheckFailure(result.failure);
    }
    if (classic.Ok() && (!result.Ok() || *classic.text != *result.text)) {
        std::abort();
    }
    return 0;
}
