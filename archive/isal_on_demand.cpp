// ISA-L's inflate functions, resolved together on first use.
#include "archive/isal_on_demand.h"

#include "archive/library_on_demand.h"

ARCHIVE_DLOPEN_NOTE(libisal_note, "inflate", "fast inflate of ZIP members and MSZIP cabinets",
                    ZOKI_LIBISAL_SONAME)

namespace archive {

const isal_inflate_functions& isal_inflate_library() {
    static const isal_inflate_functions found = [] {
        static constexpr const char* names[] = {"isal_inflate_init", "isal_inflate_reset",
                                                "isal_inflate_set_dict", "isal_inflate"};
        static library_on_demand libisal(ZOKI_LIBISAL_SONAME, names);
        isal_inflate_functions functions;
        functions.init = reinterpret_cast<decltype(&isal_inflate_init)>(libisal.function(0));
        functions.reset = reinterpret_cast<decltype(&isal_inflate_reset)>(libisal.function(1));
        functions.set_dict =
            reinterpret_cast<decltype(&isal_inflate_set_dict)>(libisal.function(2));
        functions.inflate = reinterpret_cast<decltype(&isal_inflate)>(libisal.function(3));
        if (!functions.init || !functions.reset || !functions.set_dict || !functions.inflate)
            functions = {};
        return functions;
    }();
    return found;
}

}  // namespace archive
