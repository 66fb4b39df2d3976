#pragma once

#include <string>
#include <utility>
#include <variant>

namespace modaro {

// Why an operation gave no value: one text, ready to show or to print.
struct Failure {
    std::string message;
    bool operator==(const Failure&) const = default;
};

// A value or the Failure that prevented it. Boundaries return this instead of throwing;
// `return Failure{"..."};` and `return value;` both convert.
template <typename T> class Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool hasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue(); std::get throws std::bad_variant_access otherwise.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // Only when !hasValue().
    const std::string& error() const { return std::get<1>(state_).message; }

    bool operator==(const Expected&) const = default;

private:
    std::variant<T, Failure> state_;
};

} // namespace modaro
