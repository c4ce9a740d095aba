// The run's output bound: bytes counted as they pass, the run stopped once at the limit.
#include "archive/output/output_limit.h"

#include <algorithm>
#include <utility>

namespace archive::output {

std::uint64_t default_output_limit(std::uint64_t archive_size) {
    constexpr std::uint64_t floor = 1ull << 30;
    constexpr std::uint64_t ratio = 200;
    if (archive_size > UINT64_MAX / ratio) return UINT64_MAX;
    return std::max(floor, archive_size * ratio);
}

std::string size_text(std::uint64_t bytes) {
    static constexpr std::pair<int, const char*> units[] = {{30, "GB"}, {20, "MB"}, {10, "KB"}};
    if (bytes != 0)
        for (const auto& [shift, unit] : units)
            if (bytes % (1ull << shift) == 0) return std::to_string(bytes >> shift) + " " + unit;
    return std::to_string(bytes) + " bytes";
}

void limited_output::make_directory(std::string_view archive_name) {
    if (!reached_) output_.make_directory(archive_name);
}

bool limited_output::open_member(std::string_view archive_name, std::uint64_t declared_size) {
    open_ = false;
    if (reached_ || !output_.open_member(archive_name, declared_size)) return false;
    open_ = true;
    name_ = std::string(archive_name);
    return true;
}

bool limited_output::write_member(std::span<const std::uint8_t> bytes) {
    if (!open_) return false;
    if (limit_ != 0 && bytes.size() > limit_ - written_) {
        reached_ = true;
        report_.member_failed(name_, "not extracted: the run's output limit is reached");
        report_.archive_failed("the run's output limit of " + size_text(limit_) +
                               " is reached (DOSMAXOUTPUT sets it): extraction stopped");
        output_.close_member(false);
        open_ = false;
        return false;
    }
    written_ += bytes.size();
    return output_.write_member(bytes);
}

void limited_output::close_member(bool good) {
    if (open_) output_.close_member(good);
    open_ = false;
}

}  // namespace archive::output
