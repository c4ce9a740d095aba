// dosunpack: the collection unpacker's program entry. Whatever fails on the way is said on one
// line, with exit code 1.
#include <malloc.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <thread>

#include "host_tools/dosunpack/command_options.h"

namespace {

int run_dosunpack(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // DOS times are local times; naming the zone once keeps the C library from looking again.
    setenv("TZ", ":/etc/localtime", 0);
    tzset();
    // The jobs run as threads of one process, and taking memory from the system or giving it
    // back (mmap, munmap, growing or trimming a thread's heap) takes the address-space lock they
    // all share. Blocks up to 32 MB (the decoders' windows, the archives read whole) come from
    // the heaps, and the heaps keep what they once grew to.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const auto parsed =
        dosunpack::parse_command(std::vector<std::string>(argv + 1, argv + argc), cores);
    if (parsed.help) {
        std::cout << dosunpack::usage_text;
        return 0;
    }
    if (parsed.version) {
        std::cout << "dosunpack (zokisuite) " ZOKI_VERSION "\n";
        return 0;
    }
    if (!parsed.options) {
        std::cerr << "dosunpack: " << parsed.problem << " (try dosunpack --help)\n";
        return 2;
    }
    dosunpack::run_options options = *parsed.options;
    if (options.hash != dosunpack::hash_kind::none) {
        if (const std::string problem = dosunpack::hashing_problem(); !problem.empty()) {
            std::cerr << "dosunpack: --hash: " << problem << "\n";
            return 1;
        }
    }
    // A report on the standard output has it to itself; the other lines go to the error output.
    const bool report_on_output = options.report == "-";
    options.show_progress = ::isatty(report_on_output ? STDERR_FILENO : STDOUT_FILENO) == 1 &&
                            !options.listing && !options.quiet;
    return dosunpack::run_collection(options, report_on_output ? std::cerr : std::cout);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run_dosunpack(argc, argv);
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << "dosunpack: " << failure.what() << "\n";
        return 1;
    }
}
