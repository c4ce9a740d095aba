// Scripts of key presses and pointer events for headless ZOKI runs: the extended keys, text typed
// key by key, lists of keys, pointer steps on text cells, and scripts joined one after the other.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/headless.h"

using script = std::vector<scripted_step>;

inline const std::string up_key{'\0', 72};
inline const std::string down_key{'\0', 80};
inline const std::string left_key{'\0', 75};
inline const std::string right_key{'\0', 77};

inline scripted_step key(std::string k) {
    return {std::move(k), 0, 0, 0};
}

// The pointer on a text cell (row and column from 1) as the mouse driver reports it: 8 units a
// cell each way.
inline scripted_step pointer_on_cell(int row, int column, int buttons = 0) {
    return {"", buttons, 8 * (column - 1), 8 * (row - 1)};
}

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
