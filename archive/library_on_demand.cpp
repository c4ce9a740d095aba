// Loading a library on demand: dlopen once, on the first function asked for, and dlsym for every
// function of its table then.
#include "archive/library_on_demand.h"

#include <dlfcn.h>

namespace archive {

void library_on_demand::load() {
    // RTLD_LOCAL: the library's symbols serve only the table here, never other libraries loaded
    // later.
    void* library = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        problem_ = std::string(soname_) + " cannot be loaded" +
                   (reason ? std::string(": ") + reason : std::string());
        return;
    }
    std::vector<void*> functions;
    for (const char* name : names_) {
        void* function = ::dlsym(library, name);
        if (!function) {
            problem_ = std::string(soname_) + " lacks " + name;
            return;
        }
        functions.push_back(function);
    }
    functions_ = std::move(functions);
}

void* library_on_demand::function(std::size_t index) {
    std::call_once(loading_, [this] { load(); });
    return index < functions_.size() ? functions_[index] : nullptr;
}

const std::string& library_on_demand::problem() {
    std::call_once(loading_, [this] { load(); });
    return problem_;
}

}  // namespace archive
