// arj_extract_driver ARCHIVE TARGET: runs the ARJ reader over a host archive and writes the
// members under TARGET with plain file writes, for timing the reader against other unpackers.
// It is a measuring aid only: names are used as they stand, without the tool's safety checks.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "archive/extraction.h"

namespace {

class plain_output final : public archive::member_output {
  public:
    explicit plain_output(std::filesystem::path root) : root_(std::move(root)) {}
    void make_directory(std::string_view name) override {
        std::filesystem::create_directories(root_ / std::string(name));
    }
    bool open_member(std::string_view name, std::uint64_t declared_size) override {
        const auto path = root_ / std::string(name);
        std::filesystem::create_directories(path.parent_path());
        file_.open(path, std::ios::binary | std::ios::trunc);
        left_ = declared_size;
        return static_cast<bool>(file_);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > left_) return false;
        left_ -= bytes.size();
        file_.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
        return true;
    }
    void close_member(bool) override { file_.close(); }

  private:
    std::filesystem::path root_;
    std::ofstream file_;
    std::uint64_t left_ = 0;
};

class counting_report final : public archive::extraction_report {
  public:
    int failures = 0;
    void member_extracted(std::string_view) override {}
    void member_failed(std::string_view name, std::string_view problem) override {
        ++failures;
        std::cerr << name << ": " << problem << '\n';
    }
    void archive_failed(std::string_view problem) override {
        ++failures;
        std::cerr << problem << '\n';
    }
    void note(std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: arj_extract_driver ARCHIVE TARGET\n";
        return 2;
    }
    archive::extraction_request request;
    request.source = argv[1];
    request.follow_volumes = true;
    plain_output output(argv[2]);
    counting_report report;
    archive::arj::extract_arj(request, output, report);
    return report.failures == 0 ? 0 : 1;
}
