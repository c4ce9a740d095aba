// A shared library loaded with dlopen the first time one of its functions is called, so that a
// run that never needs it does not pay for loading and relocating it, and the libraries it
// depends on, at start. Each forwarder has the library's own name and declaration (from the
// library's header), so the code calling it is the same as with the library linked.
#pragma once

#include <mutex>
#include <string>

namespace extractors {

class library_on_demand {
  public:
    explicit library_on_demand(const char* file_name) : file_name_(file_name) {}
    library_on_demand(const library_on_demand&) = delete;
    library_on_demand& operator=(const library_on_demand&) = delete;

    // The library's function of that name; null when the library or the function cannot be
    // loaded. The library stays loaded for the rest of the run.
    void* function(const char* name);
    // "libarchive.so.13 cannot be loaded: REASON" once a load failed, else empty.
    const std::string& problem();

  private:
    void* handle();

    const char* file_name_;
    std::once_flag loading_;
    void* handle_ = nullptr;
    std::string problem_;
};

}  // namespace extractors

// Defines the function NAME of the library as a forwarder: RESULT NAME PARAMETERS calls the
// library's NAME with ARGUMENTS, or returns FALLBACK when it cannot be loaded. The function's
// type is the header's, so a PARAMETERS list that differs from it does not compile.
#define EXTRACTORS_FORWARD(LIBRARY, RESULT, NAME, PARAMETERS, ARGUMENTS, FALLBACK)               \
    RESULT NAME PARAMETERS {                                                                     \
        static const auto loaded = reinterpret_cast<decltype(&NAME)>((LIBRARY).function(#NAME)); \
        if (!loaded) return FALLBACK;                                                            \
        return loaded ARGUMENTS;                                                                 \
    }
