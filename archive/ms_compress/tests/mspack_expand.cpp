// The tests' peer: libmspack's SZDD or KWAJ decompressor over one file (libmspack has no
// command of its own). mspack_expand szdd|kwaj IN OUT; exit code 0 when libmspack says it
// unpacked, else 1 with libmspack's error number.
#include <mspack.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mspack_expand szdd|kwaj IN OUT\n");
        return 2;
    }
    int error = 0;
    if (std::strcmp(argv[1], "szdd") == 0) {
        msszdd_decompressor* szdd = mspack_create_szdd_decompressor(nullptr);
        error = szdd->decompress(szdd, argv[2], argv[3]);
        mspack_destroy_szdd_decompressor(szdd);
    } else {
        mskwaj_decompressor* kwaj = mspack_create_kwaj_decompressor(nullptr);
        error = kwaj->decompress(kwaj, argv[2], argv[3]);
        mspack_destroy_kwaj_decompressor(kwaj);
    }
    if (error != MSPACK_ERR_OK) {
        std::fprintf(stderr, "libmspack error %d\n", error);
        return 1;
    }
    return 0;
}
