// Any answer line, however broken, is taken apart without failing, and an accepted title keeps
// the line-input limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "title_maker/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    if (auto title = title_text_of_answer(answer)) {
        if (title->size() > longest_title_text || title->find('\0') != std::string::npos) {
            std::abort();
        }
    }
    number_of_answer(answer);
    return 0;
}
