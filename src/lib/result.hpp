#pragma once
// A value or one human-readable error text. Errors carry no codes: the text is
// what the page receives when its promise is rejected.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zelt {

struct Error {
    std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    // Lets a value of a convertible type (e.g. another JSON flavour) be returned as is.
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, Error> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result> && std::is_constructible_v<T, U&&>) Result(U&& value)
        : m_state(std::in_place_index<0>, T(std::forward<U>(value))) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(m_state).message; }
    Error take_error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, Error> m_state;
};

// Evaluates expr into var; a failure ends the calling function with its error.
#define ZELT_TRY(var, expr) \
    auto var = (expr);      \
    if (!var) return std::move(var).take_error()

// For operations that answer nothing but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace zelt
