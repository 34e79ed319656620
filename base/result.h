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

    [[nodiscard]] bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] T& value() & { return std::get<0>(v_); }
    [[nodiscard]] const T& value() const& { return std::get<0>(v_); }
    // A temporary hands its value over, so `for (auto& x : f().value())` owns what it walks.
    [[nodiscard]] T value() && { return std::move(std::get<0>(v_)); }
    [[nodiscard]] T& operator*() & { return value(); }
    [[nodiscard]] const T& operator*() const& { return value(); }
    [[nodiscard]] T operator*() && { return std::move(*this).value(); }
    [[nodiscard]] T* operator->() { return &value(); }
    [[nodiscard]] const T* operator->() const { return &value(); }
    [[nodiscard]] std::uint32_t error() const { return ok() ? 0 : std::get<1>(v_).code; }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : ok_(false), code_(error.code) {}

    [[nodiscard]] bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    [[nodiscard]] std::uint32_t error() const { return code_; }

private:
    bool ok_ = true;
    std::uint32_t code_ = 0;
};

inline Result<void> Ok() { return {}; }

} // namespace quillet
