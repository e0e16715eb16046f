#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// Why something failed, in words that can be shown to the user as they are
// ("the site is not an http or https address", "Permission denied").
struct Failure {
    std::string reason;
};

// What a function below the window gives back when it can fail: its value,
// or the reason it failed. Every layer returns failures this way, so that a
// caller never has to ask the object afterwards what went wrong, and a
// failure cannot be mistaken for a value. (std::expected would do, but the
// compilers we build with give it only from C++23 on.)
//
// A result cannot be dropped unread: a failure nobody looks at is one the
// user never hears of. A caller that has a reason to go on either way says
// so with a cast to void and a comment.
//
// E is what a failure carries: a Failure, or a type with a reason and more
// for a caller that needs it (which field of a form to correct).
template <typename T = void, typename E = Failure> class [[nodiscard]] Result {
public:
    Result(T value) : m_outcome(std::in_place_index<0>, std::move(value)) {}
    Result(E failure) : m_outcome(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return m_outcome.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // The value; only when Ok(). Taken from a temporary it is moved out by
    // value, so `for (auto& x : *Load())` does not outlive what it reads.
    T& operator*() & {
        assert(Ok());
        return std::get<0>(m_outcome);
    }
    const T& operator*() const& {
        assert(Ok());
        return std::get<0>(m_outcome);
    }
    T operator*() && {
        assert(Ok());
        return std::move(std::get<0>(m_outcome));
    }
    // The value, or fallback when it failed: for a caller that goes on
    // without the value and has nobody to tell why.
    T ValueOr(T fallback) && {
        return Ok() ? std::move(std::get<0>(m_outcome)) : std::move(fallback);
    }
    T* operator->() { return &std::get<0>(m_outcome); }
    const T* operator->() const { return &std::get<0>(m_outcome); }

    // Why it failed; empty when Ok(), so that a test may print it either way.
    const std::string& Reason() const {
        static const std::string none;
        return Ok() ? none : std::get<1>(m_outcome).reason;
    }
    // The whole failure; only when it failed.
    const E& Error() const {
        assert(!Ok());
        return std::get<1>(m_outcome);
    }

private:
    std::variant<T, E> m_outcome;
};

// Success that carries no value: `return {};` on success, `return
// Failure{why};` otherwise.
template <typename E> class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E failure) : m_failure(std::move(failure)) {}

    bool Ok() const { return !m_failure; }
    explicit operator bool() const { return Ok(); }

    // Why it failed; empty when Ok().
    const std::string& Reason() const {
        static const std::string none;
        return Ok() ? none : m_failure->reason;
    }
    // The whole failure; only when it failed.
    const E& Error() const {
        assert(!Ok());
        return *m_failure;
    }

private:
    std::optional<E> m_failure;
};
