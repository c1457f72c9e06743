/*
 * Holds a value or a HistoryError; which constructor ran decides ok(), and value() and operator->
 * dereference the optional directly, so callers check ok() first.
 */
#pragma once

#include "history/HistoryError.h"

#include <optional>
#include <utility>

namespace quorvel {

// A value or the reason there is none.
template <typename T> class HistoryResult {
public:
    HistoryResult(T value) : m_value(std::move(value)) {}
    HistoryResult(HistoryError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }
    // Meaningful only when !ok().
    const HistoryError& error() const { return m_error; }

private:
    // Filled only by the value constructor; the error constructor leaves it empty.
    std::optional<T> m_value;
    HistoryError m_error;
};

}  // namespace quorvel
