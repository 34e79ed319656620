#include "app/capture/text_convert.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

std::string ToAnsi(std::u16string_view text) {
    std::string out;
    AppendAnsi(out, text);
    return out;
}

void AppendAnsi(std::string& out, std::u16string_view text) {
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* to = out.data() + start;
    const char16_t* from = text.data();
    std::size_t left = text.size();
#if defined(__SSE2__)
    // Eight units at a time: those with a high byte become '?'.
    const __m128i zero = _mm_setzero_si128();
    const __m128i question = _mm_set1_epi16('?');
    for (; left >= 8; left -= 8, from += 8, to += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i fits = _mm_cmpeq_epi16(_mm_srli_epi16(units, 8), zero);
        const __m128i kept =
            _mm_or_si128(_mm_and_si128(fits, units), _mm_andnot_si128(fits, question));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(kept, zero));
    }
#endif
    for (; left > 0; --left) {
        const char16_t c = *from++;
        *to++ = c <= 0xFF ? static_cast<char>(c) : '?';
    }
}

std::u16string FromAnsi(std::string_view text) {
    std::u16string out;
    AssignFromAnsi(out, text);
    return out;
}

void AssignFromAnsi(std::u16string& out, std::string_view text) {
    out.resize(text.size());
    char16_t* to = out.data();
    const char* from = text.data();
    std::size_t left = text.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time, each widened with a zero high byte.
    const __m128i zero = _mm_setzero_si128();
    for (; left >= 16; left -= 16, from += 16, to += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; left > 0; --left)
        *to++ = static_cast<char16_t>(static_cast<unsigned char>(*from++));
}

std::u16string DecimalText(std::uint64_t value) {
    std::u16string out;
    AssignDecimalText(out, value);
    return out;
}

void AssignDecimalText(std::u16string& out, std::uint64_t value) {
    char16_t digits[20];
    char16_t* start = digits + 20;
    // Packet numbers fit 32 bits, whose division by ten is the cheaper one.
    auto small = static_cast<std::uint32_t>(value);
    if (small != value) {
        do {
            *--start = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        } while (value > 0xFFFFFFFFu);
        small = static_cast<std::uint32_t>(value);
    }
    do {
        *--start = static_cast<char16_t>(u'0' + small % 10);
        small /= 10;
    } while (small != 0);
    out.assign(start, static_cast<std::size_t>(digits + 20 - start));
}

} // namespace quillet
