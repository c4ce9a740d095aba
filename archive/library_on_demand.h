// A shared library loaded with dlopen the first time one of its functions is called, so that a
// run that never needs it does not pay for loading and relocating it, and the libraries it
// depends on, at start. Each library has one table of the functions the readers call, resolved
// together at that first call: a library that lacks one of them is not used at all. Its soname
// is the one the build found (ZOKI_*_SONAME, read from the library pkg-config named), and the
// ELF note below names it for packagers, who find no DT_NEEDED entry for it.
//
// The functions are listed once per library as rows F(RESULT, NAME, PARAMETERS, ARGUMENTS,
// FALLBACK); the list gives the table's names and a forwarder for each row: a function with the
// library's own name and declaration (from the library's header), so the code calling it is the
// same as with the library linked. It calls the library's NAME with ARGUMENTS, or returns
// FALLBACK when the library cannot be used. A PARAMETERS list that differs from the header's does
// not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace archive {

class library_on_demand {
  public:
    // SONAME, the library's file name for dlopen; NAMES, the functions of its table.
    library_on_demand(const char* soname, std::span<const char* const> names)
        : soname_(soname), names_(names) {}
    library_on_demand(const library_on_demand&) = delete;
    library_on_demand& operator=(const library_on_demand&) = delete;

    // The function names[index]; null when the library cannot be loaded or lacks any function of
    // the table. The library stays loaded for the rest of the run.
    void* function(std::size_t index);
    // "libarchive.so.13 cannot be loaded: REASON" or "libarchive.so.13 lacks NAME" once the
    // library could not be used, else empty.
    const std::string& problem();
    const char* soname() const { return soname_; }

  private:
    void load();

    const char* soname_;
    std::span<const char* const> names_;
    std::once_flag loading_;
    std::vector<void*> functions_;  // one for each name once loaded, else empty
    std::string problem_;
};

}  // namespace archive

// The table's rows, expanded: the function's name, its index in the table, its forwarder.
#define ARCHIVE_ON_DEMAND_NAME(RESULT, NAME, PARAMETERS, ARGUMENTS, FALLBACK) #NAME,
#define ARCHIVE_ON_DEMAND_INDEX(RESULT, NAME, PARAMETERS, ARGUMENTS, FALLBACK) NAME##_index,
#define ARCHIVE_ON_DEMAND_FORWARD(LIBRARY, RESULT, NAME, PARAMETERS, ARGUMENTS, FALLBACK) \
    RESULT NAME PARAMETERS {                                                              \
        static const auto loaded =                                                        \
            reinterpret_cast<decltype(&NAME)>((LIBRARY).function(NAME##_index));          \
        if (!loaded) return FALLBACK;                                                     \
        return loaded ARGUMENTS;                                                          \
    }

// An ELF note in the program that names a library it loads with dlopen, in the form packagers'
// tools read (section .note.dlopen, owner "FDO", type 0x407c0c0a, a JSON array as its
// descriptor): FEATURE is a word for what the library gives, SONAME_LITERAL its soname.
#define ARCHIVE_DLOPEN_JSON(FEATURE, DESCRIPTION, SONAME_LITERAL)  \
    "[{\"feature\":\"" FEATURE "\",\"description\":\"" DESCRIPTION \
    "\",\"priority\":\"recommended\",\"soname\":[\"" SONAME_LITERAL "\"]}]"
#define ARCHIVE_DLOPEN_NOTE(VARIABLE, FEATURE, DESCRIPTION, SONAME_LITERAL)                       \
    namespace {                                                                                   \
    struct VARIABLE##_type {                                                                      \
        std::uint32_t name_size, descriptor_size, type;                                           \
        char name[4];                                                                             \
        alignas(                                                                                  \
            4) char descriptor[sizeof ARCHIVE_DLOPEN_JSON(FEATURE, DESCRIPTION, SONAME_LITERAL)]; \
    };                                                                                            \
    [[gnu::used, gnu::section(".note.dlopen")]] alignas(4) constexpr VARIABLE##_type VARIABLE{    \
        4, sizeof ARCHIVE_DLOPEN_JSON(FEATURE, DESCRIPTION, SONAME_LITERAL), 0x407c0c0a, "FDO",   \
        ARCHIVE_DLOPEN_JSON(FEATURE, DESCRIPTION, SONAME_LITERAL)};                               \
    }
