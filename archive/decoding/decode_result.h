// How a member's decoder ends: it produced the member (complete), found its data damaged (the
// problem in a few words, for the report line), or stopped because the output refused more
// bytes (the output has already said why).
#pragma once

#include <string>
#include <utility>

namespace archive::decoding {

enum class decode_status { complete, damaged, refused };

struct decode_result {
    decode_status status = decode_status::complete;
    std::string problem;  // what was wrong with the data, when damaged

    bool ok() const { return status == decode_status::complete; }
};

inline decode_result complete() {
    return {};
}
inline decode_result damaged(std::string problem) {
    return {decode_status::damaged, std::move(problem)};
}
inline decode_result refused() {
    return {decode_status::refused, {}};
}

}  // namespace archive::decoding
