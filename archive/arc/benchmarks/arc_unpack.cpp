// A bare command-line front to the ARC/PAK reader for benchmarks and by-hand checks:
// "arc_unpack [-p] ARCHIVE FOLDER" writes every member into FOLDER (flat names only) and prints
// the report. The machine's extractor tool "7"/"8", with its safe output, is what users run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/extraction.h"

namespace {

class folder_output : public archive::member_output {
  public:
    explicit folder_output(std::filesystem::path folder) : folder_(std::move(folder)) {}
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view name, std::uint64_t) override {
        std::string flat(name);
        for (char& c : flat)
            if (c == '\\' || c == '/') c = '_';
        if (flat.empty() || flat == "." || flat == "..") return false;
        final_ = folder_ / flat;
        temporary_ = folder_ / (flat + ".partial");
        out_.open(temporary_, std::ios::binary | std::ios::trunc);
        return static_cast<bool>(out_);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        out_.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out_);
    }
    void close_member(bool good) override {
        out_.close();
        std::error_code ignored;
        if (good) {
            std::filesystem::rename(temporary_, final_, ignored);
            std::printf("Extracting: %s\n", final_.filename().c_str());
        } else
            std::filesystem::remove(temporary_, ignored);
    }

  private:
    std::filesystem::path folder_, final_, temporary_;
    std::ofstream out_;
};

class printed_report : public archive::extraction_report {
  public:
    void member_extracted(std::string_view) override {}  // the output prints good members
    void member_failed(std::string_view name, std::string_view problem) override {
        ++failures;
        std::printf("%.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
                    static_cast<int>(problem.size()), problem.data());
    }
    void archive_failed(std::string_view problem) override {
        ++failures;
        std::printf("%.*s\n", static_cast<int>(problem.size()), problem.data());
    }
    void note(std::string_view text) override {
        std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    }
    int failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
    bool pak = argc == 4 && std::string(argv[1]) == "-p";
    if (argc != 3 + (pak ? 1 : 0)) {
        std::fprintf(stderr, "usage: arc_unpack [-p] ARCHIVE FOLDER\n");
        return 2;
    }
    archive::extraction_request request;
    request.source = argv[1 + pak];
    std::filesystem::create_directories(argv[2 + pak]);
    folder_output output(argv[2 + pak]);
    printed_report report;
    if (pak)
        archive::arc::extract_pak(request, output, report);
    else
        archive::arc::extract_arc(request, output, report);
    return report.failures == 0 ? 0 : 1;
}
