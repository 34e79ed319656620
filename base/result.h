#pragma once

// The one result type of the platform, driver and settings layers: a value or a
// 32-bit error code. Codes are the system's own (2404, 1247, 67, ...).

#include <cstdint>
#include <utility>
#include <variant>

namespace quillet {

struct Error {
    std::uint32_t code = 0;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(error) {}

    [[nodiscard]] bool Ok() const { return v_.index() == 0; }
    explicit operator bool() const { return Ok(); }
    [[nodiscard]] T& Value() & { return std::get<0>(v_); }
    [[nodiscard]] const T& Value() const& { return std::get<0>(v_); }
    // A temporary hands its value over, so `for (auto& x : f().Value())` owns what it walks.
    [[nodiscard]] T Value() && { return std::move(std::get<0>(v_)); }
    [[nodiscard]] T& operator*() & { return Value(); }
    [[nodiscard]] const T& operator*() const& { return Value(); }
    [[nodiscard]] T operator*() && { return std::move(*this).Value(); }
    [[nodiscard]] T* operator->() { return &Value(); }
    [[nodiscard]] const T* operator->() const { return &Value(); }
    [[nodiscard]] std::uint32_t ErrorCode() const { return Ok() ? 0 : std::get<1>(v_).code; }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : ok_(false), code_(error.code) {}

    [[nodiscard]] bool Ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    [[nodiscard]] std::uint32_t ErrorCode() const { return code_; }

private:
    bool ok_ = true;
    std::uint32_t code_ = 0;
};

inline Result<void> Ok() {
    return {};
}

} // namespace quillet
