// Loading a library on demand: dlopen once, on the first function asked for; dlsym for each.
#include "machine/extractors/library_on_demand.h"

#include <dlfcn.h>

namespace extractors {

void* library_on_demand::handle() {
    std::call_once(loading_, [this] {
        // RTLD_LOCAL: the library's symbols serve only the functions asked for here, never
        // other libraries loaded later.
        handle_ = ::dlopen(file_name_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* reason = ::dlerror();
            problem_ = std::string(file_name_) + " cannot be loaded" +
                       (reason ? std::string(": ") + reason : std::string());
        }
    });
    return handle_;
}

void* library_on_demand::function(const char* name) {
    void* library = handle();
    return library ? ::dlsym(library, name) : nullptr;
}

const std::string& library_on_demand::problem() {
    handle();
    return problem_;
}

}  // namespace extractors
