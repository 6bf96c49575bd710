#pragma once

#include "TarnwickError.h"

#include <optional>
#include <utility>
#include <variant>

// What a core function that can fail gives back: its value, or the TarnwickError that says why there is
// none. TarnwickResult<void> is success or an error.
template <typename T> class TarnwickResult {
public:
    TarnwickResult(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    TarnwickResult(TarnwickError error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Only with hasValue().
    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }

    // Only without hasValue().
    const TarnwickError &error() const { return std::get<1>(m_state); }

    // The value, or `fallback` where the caller has decided what a failure means.
    T valueOr(T fallback) const & { return hasValue() ? value() : std::move(fallback); }
    T valueOr(T fallback) && { return hasValue() ? std::move(*this).value() : std::move(fallback); }

private:
    std::variant<T, TarnwickError> m_state;
};

template <> class TarnwickResult<void> {
public:
    TarnwickResult() = default;
    TarnwickResult(TarnwickError error)
        : m_error(std::move(error))
    {
    }

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }

    // Only without hasValue().
    const TarnwickError &error() const { return m_error.value(); }

private:
    std::optional<TarnwickError> m_error;
};
