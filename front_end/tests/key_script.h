// Scripts of key presses for headless ZOKI runs: text typed key by key, lists of keys, and
// scripts joined one after the other.
#pragma once

#include <string>
#include <vector>

#include "headless.h"

using script = std::vector<scripted_step>;

inline script typed(const std::string& text) {
    script steps;
    for (char c : text) steps.push_back({std::string(1, c)});
    return steps;
}

inline script keys(const std::vector<std::string>& list) {
    script steps;
    for (const auto& k : list) steps.push_back({k});
    return steps;
}

inline script operator+(script a, const script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
