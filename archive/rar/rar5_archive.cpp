// Extracting the members of a RAR 5 archive. Members come in archive order; a compressed
// member whose compression field has the solid bit (0x40) continues the stream of the one
// before, so a member that is damaged, encrypted or refused leaves the solid members after it
// unreadable until one that is not solid starts a stream again. The compression field's bits
// 10-14 give the dictionary, 128 KB shifted left by them (version 1 adds bits 15-19 thirty-
// seconds of it); the window is that, but no larger than the stream's unpacked bytes.
#include "archive/rar/rar5_archive.h"

#include <algorithm>

#include "archive/cp437.h"
#include "archive/decoding/crc.h"
#include "archive/member_check.h"
#include "archive/rar/blake2sp_check.h"
#include "archive/rar/rar5_checks.h"
#include "archive/rar/rar5_decoder.h"

namespace archive::rar {
namespace {

// The packed parts of one member, in several volumes, as one input; a part cut short by its
// volume's end counts as far as the volume goes.
decoding::joined_input joined_parts(const std::vector<const decoding::archive_input*>& inputs,
                                    const std::vector<rar5_part>& parts) {
    decoding::joined_input joined;
    for (const rar5_part& part : parts) {
        if (part.volume >= inputs.size()) continue;
        const auto* input = inputs[part.volume];
        const std::uint64_t there =
            part.offset < input->size() ? std::min(part.size, input->size() - part.offset) : 0;
        joined.append(*input, part.offset, there);
    }
    return joined;
}

unsigned version_of(const rar5_file& file) {
    return static_cast<unsigned>(file.compression & 0x3F);
}
unsigned method_of(const rar5_file& file) {
    return static_cast<unsigned>(file.compression >> 7 & 7);
}
bool solid_bit(const rar5_file& file) {
    return (file.compression & 0x40) != 0;
}

std::uint64_t dictionary_of(const rar5_file& file) {
    const unsigned shift = static_cast<unsigned>(file.compression >> 10 & 0x1F);
    if (shift > 30) return UINT64_MAX;
    std::uint64_t size = std::uint64_t{128 * 1024} << shift;
    if (version_of(file) == 1) size += size / 32 * (file.compression >> 15 & 0x1F);
    return size;
}

std::string link_problem(std::uint64_t redirection) {
    if (redirection == 4) return "hard link not created";
    if (redirection == 5) return "file copy not created";
    return "symbolic link not created";
}

// What the header stores, for the output: the method as RAR names it (m0 stored ... m5
// best), the time as a DOS date and time, the attributes of a file made on Windows.
void describe(const rar5_file& file, member_output& output, std::string& method) {
    member_header described;
    described.name = file.name;
    described.encoding = name_encoding::utf8;
    described.stored_name = file.name;
    described.folder = file.directory;
    if (file.size) described.size = *file.size;
    described.packed_size = file.packed_size;
    method = "m" + std::to_string(method_of(file));
    described.method = method;
    described.crc = file.crc;
    if (file.mtime) described.dos_date_time = dos_date_time_of_unix(*file.mtime);
    if (file.host == 0) described.attributes = static_cast<std::uint8_t>(file.attributes);
    output.describe_member(described);
}

class extraction {
  public:
    extraction(const std::vector<const decoding::archive_input*>& inputs,
               const std::vector<std::filesystem::path>& volumes, const rar5_checks& walk,
               member_output& output, extraction_report& report)
        : inputs_(inputs), volumes_(volumes), walk_(walk), output_(output), report_(report) {}

    void run() {
        const auto& files = walk_.files();
        for (std::size_t i = 0; i < files.size(); ++i) extract(files, i);
    }

  private:
    // The unpacked bytes of the stream a member starts: its own and those of the solid
    // members after it; UINT64_MAX when one of them does not say.
    static std::uint64_t stream_total(const std::vector<rar5_file>& files, std::size_t first) {
        std::uint64_t total = 0;
        for (std::size_t i = first; i < files.size(); ++i) {
            const rar5_file& file = files[i];
            if (file.directory || method_of(file) == 0) continue;
            if (i > first && !solid_bit(file)) break;
            if (!file.size || *file.size > UINT64_MAX - total) return UINT64_MAX;
            total += *file.size;
        }
        return total;
    }

    void extract(const std::vector<rar5_file>& files, std::size_t index) {
        const rar5_file& file = files[index];
        output_.set_name_encoding(name_encoding::utf8);
        std::string method;
        describe(file, output_, method);
        if (file.directory) {
            if (file.encrypted)
                report_.member_failed(file.name, "encrypted: not extracted");
            else
                output_.make_directory(file.name);
            return;
        }
        const bool compressed = method_of(file) != 0;
        const bool solid = compressed && solid_bit(file);
        if (compressed && !solid) {
            stream_broken_ = false;
            window_ = 0;
        }
        auto fail = [&](const std::string& problem) {
            report_.member_failed(file.name, problem);
            if (compressed) stream_broken_ = true;
        };
        if (file.encrypted) return fail("encrypted: not extracted");
        if (file.starts_before) {
            report_.member_damaged(file.name, "continued from a volume before this one");
            if (compressed) stream_broken_ = true;
            return;
        }
        if (compressed && version_of(file) > 1)
            return fail("RAR 5 compression version " + std::to_string(version_of(file)) +
                        " is not supported (unsupported version)");
        if (solid && (stream_broken_ || window_ == 0))
            return fail("not extracted: an earlier member of the solid archive is unreadable");
        if (compressed) {
            const std::uint64_t wanted =
                rar5_decoder::window_for(dictionary_of(file), stream_total(files, index));
            if (wanted > rar5_largest_window)
                return fail("needs a dictionary of " + std::to_string(wanted >> 20) +
                            " MB: more than the " + std::to_string(rar5_largest_window >> 20) +
                            " MB this reader takes");
            window_ = std::max(window_, wanted);
        }

        const bool link = file.redirection != 0;
        if (link) report_.member_failed(file.name, link_problem(file.redirection));
        const std::uint64_t size = file.size ? *file.size : UINT64_MAX;
        bool open = false;
        if (!link && output_.open_member(file.name, file.size ? *file.size : unknown_size)) {
            open = true;
            if (file.mtime) output_.set_member_time(*file.mtime);
        }
        // A member not written is still decoded when solid members after it need its window.
        const bool needed_later =
            compressed && index + 1 < files.size() && solid_bit(files[index + 1]);
        if (!open && !(compressed && needed_later)) {
            if (compressed) stream_broken_ = true;
            return;
        }
        if (!parts_sound(file)) {
            if (compressed) stream_broken_ = true;
            if (open) output_.close_member(false);
            return;
        }
        std::unique_ptr<member_check> check;
        if (file.crc)
            check = crc32_member_check(*file.crc);
        else if (file.blake2sp)
            check = blake2sp_member_check(*file.blake2sp);
        std::uint64_t taken = 0;
        bool refused = false;
        const rar5_writer write = [&](std::span<const std::uint8_t> bytes) {
            taken += bytes.size();
            if (check) check->update(bytes);
            if (open && !output_.write_member(bytes)) {
                refused = true;
                return false;
            }
            return true;
        };
        const decoding::joined_input parts = joined_parts(inputs_, file.parts);
        decoding::byte_source packed(parts, 0, parts.size());
        decoding::decode_result result;
        if (compressed) {
            result = decoder_.decode_member(packed, version_of(file), solid, window_, size, write);
        } else {
            for (auto piece = packed.next(); !piece.empty(); piece = packed.next())
                if (!write(piece)) break;
            if (refused)
                result = decoding::refused();
            else if (packed.read_failed())
                result = decoding::damaged("cannot read the archive");
            else if (size != UINT64_MAX && taken != size)
                result = decoding::damaged(taken < size ? "damaged data: the member ends early"
                                                        : "damaged data: more bytes than its size");
        }
        bool good = result.ok();
        if (!result.ok() && !result.is(decoding::problem_kind::refused)) {
            if (open || !link) report_.member_damaged(file.name, result.message());
        } else if (good && check) {
            const std::string verdict = check->verdict();
            if (!verdict.empty()) {
                report_.member_damaged(file.name, verdict);
                good = false;
            }
        }
        if (compressed && !good) stream_broken_ = true;
        if (open) output_.close_member(good);
    }

    // Each part that goes on in the next volume is checked against its own CRC-32.
    bool parts_sound(const rar5_file& file) {
        for (const rar5_part& part : file.parts) {
            if (!part.crc || part.volume >= inputs_.size()) continue;
            decoding::byte_source bytes(*inputs_[part.volume], part.offset, part.size);
            std::uint32_t crc = 0;
            for (auto piece = bytes.next(); !piece.empty(); piece = bytes.next())
                crc = decoding::crc32_update(crc, piece);
            if (crc != *part.crc) {
                report_.member_damaged(file.name, "CRC error in its part in volume " +
                                                      volumes_[part.volume].filename().string());
                return false;
            }
        }
        return true;
    }

    const std::vector<const decoding::archive_input*>& inputs_;
    const std::vector<std::filesystem::path>& volumes_;
    const rar5_checks& walk_;
    member_output& output_;
    extraction_report& report_;
    rar5_decoder decoder_;
    std::uint64_t window_ = 0;  // of the stream under way; 0 before one starts
    bool stream_broken_ = false;
};

}  // namespace

void extract_rar5_archive(const std::vector<const decoding::archive_input*>& inputs,
                          const std::vector<std::filesystem::path>& volumes, member_output& output,
                          extraction_report& report) {
    const rar5_checks walk = rar5_checks::read(inputs, volumes);
    output.describe_format("5");
    // RAR 5 keeps its comment in UTF-8; the output takes code page 437.
    if (walk.comment()) output.describe_archive(cp437_from_utf8(*walk.comment()));
    if (volumes.size() > 1)
        report.note("Volume set of " + std::to_string(volumes.size()) + " volumes");
    extraction(inputs, volumes, walk, output, report).run();
    if (walk.headers_encrypted())
        report.archive_failed("encrypted headers: the members they name are not extracted");
    if (!walk.cut_member().empty())
        report.member_damaged(walk.cut_member(), "is cut short: its next volume " +
                                                     walk.missing_volume() + " is missing");
    if (!walk.missing_volume().empty())
        report.archive_damaged("volume " + walk.missing_volume() + " is missing");
    else if (!walk.ending_problem().empty())
        report.archive_damaged(walk.ending_problem());
}

}  // namespace archive::rar
