// Opening and joining sessions: the names of session files, who may join one, and the sweep of
// files whose process ended without removing its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace dos {

// True when process is this process or one of its ancestors.
bool is_self_or_ancestor(long process);
// A file handed down through DOSSESSION is joined only when its owner (its first line,
// "owner <id>") is this process or an ancestor of it: then its contents, read once for both.
std::optional<std::string> joinable_session(const std::filesystem::path& file);
// Removes the session files of processes that no longer run.
void remove_stale_sessions(const std::filesystem::path& sessions);
// Makes a new, empty session file "<process id>.<random>" that no other session has.
std::filesystem::path new_session_file(const std::filesystem::path& sessions);

}  // namespace dos
