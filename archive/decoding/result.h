// What every open and parse of the archive library returns: its value, or the problem that
// stopped it (the words the report prints, and the kind a caller branches on).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace archive::decoding {

enum class problem_kind {
    cut_short,    // the bytes end before what they announce
    damaged,      // the bytes are there but wrong
    refused,      // the output refused more bytes (and has said why), or a limit was reached
    unsupported,  // well-formed, but a method or feature this reader does not read
    io,           // the host could not open or read a file
};

struct problem {
    problem_kind kind = problem_kind::damaged;
    std::string message;  // in a few words, as the report line gives it; may be empty
};

inline problem cut_short(std::string message) {
    return {problem_kind::cut_short, std::move(message)};
}
inline problem damaged(std::string message) {
    return {problem_kind::damaged, std::move(message)};
}
inline problem refused(std::string message = {}) {
    return {problem_kind::refused, std::move(message)};
}
inline problem unsupported(std::string message) {
    return {problem_kind::unsupported, std::move(message)};
}
inline problem io_problem(std::string message) {
    return {problem_kind::io, std::move(message)};
}

inline const std::string& no_message() {
    static const std::string none;
    return none;
}

// A T, or the problem met instead of it.
template <class T>
class result {
  public:
    result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    result(decoding::problem met) : held_(std::in_place_index<1>, std::move(met)) {}

    bool ok() const { return held_.index() == 0; }

    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    // The value, or fallback when there is none.
    T value_or(T fallback) && { return ok() ? std::move(value()) : std::move(fallback); }

    // Only when !ok().
    const decoding::problem& problem() const { return std::get<1>(held_); }
    problem_kind kind() const { return problem().kind; }
    // The problem's words; empty when ok().
    const std::string& message() const { return ok() ? no_message() : problem().message; }
    // Whether it holds a problem of this kind.
    bool is(problem_kind k) const { return !ok() && kind() == k; }

  private:
    std::variant<T, decoding::problem> held_;
};

// Done, or the problem met.
template <>
class result<void> {
  public:
    result() = default;
    result(decoding::problem met) : problem_(std::move(met)) {}

    bool ok() const { return !problem_; }

    // Only when !ok().
    const decoding::problem& problem() const { return *problem_; }
    problem_kind kind() const { return problem_->kind; }
    // The problem's words; empty when ok().
    const std::string& message() const { return ok() ? no_message() : problem_->message; }
    // Whether it holds a problem of this kind.
    bool is(problem_kind k) const { return problem_ && problem_->kind == k; }

  private:
    std::optional<decoding::problem> problem_;
};

}  // namespace archive::decoding
