// Results that carry the reason of their failure, in place of an
// out-parameter for the reason:
//
//     Result<MailOrder> order = ReadMailOrder(bytes);
//     if (!order)
//         return Failure{"cannot send: " + order.Reason(), order.Status()};
//     Send(order.Value());
//
// Result<T> holds a T or a Failure; Result<void> is success or a Failure, for
// functions that answer only whether they worked. Header only; it depends on
// nothing but the status codes.
#pragma once

#include "platform/Status.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// Why something did not work: the reason a person reads (in the log, a
// window or an agent's reply) and the status a caller or peer acts on.
struct Failure {
    std::string reason;
    OSStatus status = kGenericErr;
};

namespace ResultDetail {

// A failure must never read as success, so kNoErr becomes kGenericErr.
inline Failure MakeFailureStatusNonzero(Failure failure)
{
    if (failure.status == kNoErr)
        failure.status = kGenericErr;
    return failure;
}

inline const std::string& EmptyReason()
{
    static const std::string empty;
    return empty;
}

} // namespace ResultDetail

template <typename T> class Result;

namespace ResultDetail {

// What a Result<T> takes as its value: what makes a T, but not a failure
// and not another result.
template <typename U, typename T>
concept MakesValueOf = std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
    !std::is_same_v<std::remove_cvref_t<U>, Result<T>>;

} // namespace ResultDetail

template <typename T> class [[nodiscard]] Result {
public:
    // From anything a T is made from, so that a function answering a
    // Result<std::function<...>> can return a lambda.
    template <ResultDetail::MakesValueOf<T> U = T>
    Result(U&& value) : m_outcome(std::in_place_index<0>, std::forward<U>(value))
    {
    }
    Result(Failure failure)
        : m_outcome(std::in_place_index<1>, ResultDetail::MakeFailureStatusNonzero(std::move(failure)))
    {
    }

    bool IsOk() const { return m_outcome.index() == 0; }
    explicit operator bool() const { return IsOk(); }

    // The value; only for a result that is ok (std::bad_variant_access otherwise).
    T& Value() { return std::get<0>(m_outcome); }
    const T& Value() const { return std::get<0>(m_outcome); }
    T& operator*() { return Value(); }
    const T& operator*() const { return Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    // Empty and kNoErr for a result that is ok.
    const std::string& Reason() const { return IsOk() ? ResultDetail::EmptyReason() : GetFailure().reason; }
    OSStatus Status() const { return IsOk() ? kNoErr : GetFailure().status; }

    // The failure, to pass on as another function's result; only for a
    // result that failed (std::bad_variant_access otherwise).
    const Failure& GetFailure() const { return std::get<1>(m_outcome); }

private:
    std::variant<T, Failure> m_outcome;
};

// Success (`return {};`) or a failure.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_failure(ResultDetail::MakeFailureStatusNonzero(std::move(failure))) { }

    bool IsOk() const { return !m_failure; }
    explicit operator bool() const { return IsOk(); }

    const std::string& Reason() const { return m_failure ? m_failure->reason : ResultDetail::EmptyReason(); }
    OSStatus Status() const { return m_failure ? m_failure->status : kNoErr; }

    // Only for a result that failed (std::bad_optional_access otherwise).
    const Failure& GetFailure() const { return m_failure.value(); }

private:
    std::optional<Failure> m_failure;
};
