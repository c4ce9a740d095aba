// The ARJ reader: walks the headers of each volume, hands directories and files to the output,
// decodes each member with its method and checks it against its CRC-32. A file split over
// volumes is written as one member, each part checked on its own.
#include <string>

#include "archive/arj/arj_header.h"
#include "archive/arj/arj_volumes.h"
#include "archive/arj/fastest_decoder.h"
#include "archive/arj/huffman_lz_decoder.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/extraction.h"

namespace archive::arj {
namespace {

using decoding::decode_result;
using decoding::problem_kind;

decode_result decode_member(const arj_header& header, decoding::byte_source& data,
                            decoding::bounded_output& out) {
    switch (header.method) {
        case 0:
            if (header.compressed_size != header.original_size)
                return decoding::damaged("stored sizes do not agree");
            for (auto piece = data.next(); !piece.empty(); piece = data.next()) out.put(piece);
            if (data.read_failed()) return decoding::damaged("the archive cannot be read");
            return out.finish();
        case 1:
        case 2:
        case 3:
            return decode_arj_huffman_lz(data, out);
        default:
            return decode_fastest(data, out);
    }
}

std::size_t history_of(const arj_header& header) {
    if (header.method == 0) return 0;
    return header.method == 4 ? fastest_history : huffman_lz_history;
}

class archive_walk {
  public:
    archive_walk(volume_source& volumes, const extraction_request& request, member_output& output,
                 extraction_report& report)
        : volumes_(volumes), request_(request), output_(output), report_(report) {}

    void run() {
        for (int index = 0;; ++index) {
            const auto volume = volumes_.open(index);
            if (!volume) {
                if (index == 0) {
                    report_.archive_failed("cannot open " + volumes_.name(0));
                } else {
                    report_.archive_damaged("volume " + volumes_.name(index) + " is missing");
                }
                break;
            }
            if (index > 0) report_.note("Processing volume " + volumes_.name(index));
            const bool continues = walk_volume(index, *volume);
            if (stopped_ || !continues) break;
            if (!request_.follow_volumes) {
                report_.note("The archive continues in " + volumes_.name(index + 1) +
                             " (volumes not followed)");
                break;
            }
        }
        if (split_open_) abandon_split("is cut short: its next volume is missing");
    }

  private:
    // True when the volume says the archive goes on in the next one.
    bool walk_volume(int index, const decoding::archive_input& volume) {
        const std::uint64_t main_offset = find_header(volume, 0);
        if (main_offset == npos) {
            report_.archive_failed(volumes_.name(index) + " is not an ARJ archive");
            stopped_ = true;
            return false;
        }
        arj_header main = read_header(volume, main_offset).header;
        if (index == 0 && main.type == file_type::comment) {
            output_.describe_archive(main.comment);
            // The version of ARJ that made it, as its main header numbers it.
            output_.describe_format(std::to_string(main.archiver_version));
        }
        std::uint64_t offset = main.data_offset;
        if (main.type != file_type::comment) {
            // The main header is damaged and the first good header is a member's: start there.
            report_.archive_damaged("main header damaged in " + volumes_.name(index));
            if (!request_.continue_past_damage) {
                stopped_ = true;
                return false;
            }
            offset = main_offset;
            main.flags = 0;
        }
        bool first_member = true;
        for (;;) {
            const header_result next = read_header(volume, offset);
            if (next.status == header_status::end_of_archive) break;
            if (next.status != header_status::ok) {
                report_.archive_damaged(describe(next.status) + " in " + volumes_.name(index));
                if (!request_.continue_past_damage) {
                    stopped_ = true;
                    return false;
                }
                offset = find_header(volume, offset + 1);
                if (offset == npos) break;
                continue;
            }
            const arj_header& header = next.header;
            if (header.data_offset > volume.size() ||
                volume.size() - header.data_offset < header.compressed_size) {
                if (split_open_) abandon_split("is cut short: its next part is truncated");
                report_.member_damaged(header.name, "is truncated");
                stopped_ = true;
                return false;
            }
            offset = header.data_offset + header.compressed_size;
            if (split_open_ && !(first_member && continues_split(header))) {
                abandon_split("is cut short: " + volumes_.name(index) + " does not continue it");
            }
            first_member = false;
            handle_member(index, volume, header);
            if (stopped_) return false;
        }
        return (main.flags & flag::volume) != 0;
    }

    static std::string describe(header_status status) {
        switch (status) {
            case header_status::truncated:
                return "truncated header";
            case header_status::bad_crc:
                return "header CRC error";
            case header_status::not_a_header:
                return "no header where one was expected";
            default:
                return "malformed header";
        }
    }

    // The part must also fit in the size the output was given for the whole file.
    bool continues_split(const arj_header& header) const {
        return (header.flags & flag::extfile) != 0 && header.name == split_name_ &&
               header.extfile_position == split_written_ &&
               header.original_size <= split_declared_ - split_written_;
    }

    // ARJ for UNIX stores seconds since 1970; every other host a DOS date and time (local).
    static std::int64_t member_time(const arj_header& header) {
        if (header.host_os == unix_host) return header.date_time;
        return unix_time_of_dos(static_cast<std::uint16_t>(header.date_time >> 16),
                                static_cast<std::uint16_t>(header.date_time));
    }

    std::string output_name(const arj_header& header) const {
        if (request_.keep_folders || header.entry_position == 0 ||
            header.entry_position >= header.name.size())
            return header.name;
        return header.name.substr(header.entry_position);
    }

    // What the header stores, for the output.
    void describe_header(const std::string& name, const arj_header& header) {
        static constexpr std::string_view methods[] = {"m0", "m1", "m2", "m3", "m4"};
        member_header described;
        described.name = name;
        described.folder = header.type == file_type::directory;
        described.size = header.original_size;
        described.packed_size = header.compressed_size;
        if (header.method < std::size(methods)) described.method = methods[header.method];
        described.crc = header.crc;
        if (header.host_os != unix_host) {
            described.dos_date_time = header.date_time;
            described.attributes = static_cast<std::uint8_t>(header.attributes);
        }
        described.comment = header.comment;
        output_.describe_member(described);
    }

    void handle_member(int index, const decoding::archive_input& volume, const arj_header& header) {
        const std::string name = output_name(header);
        if (!split_open_ && header.type != file_type::volume_label) describe_header(name, header);
        if (header.type == file_type::directory) {
            if (request_.keep_folders) output_.make_directory(name);
            return;
        }
        if (header.type == file_type::volume_label) {
            report_.note("Volume label " + header.name);
            return;
        }
        if (header.type != file_type::binary && header.type != file_type::text) {
            report_.member_failed(name, "has unknown file type " + std::to_string(header.type));
            return;
        }
        if ((header.flags & flag::garbled) != 0) {
            if (split_open_) abandon_split("is cut short: its next part is garbled");
            report_.member_failed(name, "is garbled (password protected): skipped");
            return;
        }
        if (header.method > 4) {
            if (split_open_) abandon_split("is cut short: its next part is damaged");
            report_.member_failed(name, "uses unknown method " + std::to_string(header.method));
            return;
        }
        const bool continuation = split_open_;
        if (!continuation && (header.flags & flag::extfile) != 0) {
            // Parts of a file already reported (refused by the output, or damaged) go quietly.
            if (header.name != skipped_name_)
                report_.member_failed(name, "continues a part from an earlier volume: skipped");
            if ((header.flags & flag::volume) == 0) skipped_name_.clear();
            return;
        }
        const bool splits = (header.flags & flag::volume) != 0;
        if (splits && !request_.follow_volumes) {
            report_.member_failed(name, "continues in the next volume (volumes not followed)");
            return;
        }
        if (!continuation) {
            const std::uint64_t declared =
                splits ? split_size(index, header) : header.original_size;
            if (!output_.open_member(name, declared)) {
                if (splits) skipped_name_ = header.name;
                return;
            }
            split_declared_ = declared;
            const std::int64_t time = member_time(header);
            if (time != -1) output_.set_member_time(time);
        }

        decoding::byte_source data(volume, header.data_offset, header.compressed_size);
        decoding::bounded_output out(output_, header.original_size, history_of(header),
                                     decoding::checksum::crc32);
        const decode_result result = decode_member(header, data, out);
        if (splits) skipped_name_ = header.name;
        if (out.refused() || result.is(problem_kind::refused)) {
            // The output has reported why it stopped taking bytes.
            split_open_ = false;
            output_.close_member(false);
            return;
        }
        std::string problem;
        if (!result.ok()) {
            problem = "is damaged: " + result.message();
        } else if (out.checksum_value() != header.crc) {
            problem = "CRC error";
        }
        if (!problem.empty()) {
            split_open_ = false;
            output_.close_member(false);
            report_.member_damaged(name, problem);
            if (!request_.continue_past_damage) {
                report_.archive_failed("stopped at a damaged member");
                stopped_ = true;
            }
            return;
        }
        if (splits) {
            split_open_ = true;
            split_name_ = header.name;
            split_written_ = (continuation ? split_written_ : 0) + header.original_size;
            split_display_ = name;
            return;
        }
        split_open_ = false;
        output_.close_member(true);  // the output reports the member as extracted
    }

    // The whole size of a file whose first part is header, from the parts in the next volumes.
    std::uint64_t split_size(int index, const arj_header& first) {
        std::uint64_t total = first.original_size;
        std::uint32_t position = first.original_size;
        arj_header part = first;
        while ((part.flags & flag::volume) != 0) {
            const auto volume = volumes_.open(++index);
            if (!volume) break;
            const std::uint64_t main_offset = find_header(*volume, 0);
            if (main_offset == npos) break;
            const header_result main = read_header(*volume, main_offset);
            // A volume whose main header is damaged starts with its first member, as the walk
            // going on past damage reads it.
            const header_result next = main.header.type == file_type::comment
                                           ? read_header(*volume, main.header.data_offset)
                                           : main;
            if (next.status != header_status::ok || (next.header.flags & flag::extfile) == 0 ||
                next.header.name != first.name || next.header.extfile_position != position)
                break;
            part = next.header;
            total += part.original_size;
            position += part.original_size;
        }
        return total;
    }

    void abandon_split(const std::string& problem) {
        split_open_ = false;
        skipped_name_ = split_name_;
        output_.close_member(false);
        report_.member_damaged(split_display_, problem);
    }

    volume_source& volumes_;
    const extraction_request& request_;
    member_output& output_;
    extraction_report& report_;
    bool stopped_ = false;
    bool split_open_ = false;  // a file split over volumes is open in the output
    std::string split_name_;
    std::string split_display_;
    std::uint32_t split_written_ = 0;
    std::uint64_t split_declared_ = 0;  // the whole size the output was given for it
    std::string skipped_name_;  // a split file whose later parts are skipped without a report
};

}  // namespace

void read_arj_archive(volume_source& volumes, const extraction_request& request,
                      member_output& output, extraction_report& report) {
    archive_walk(volumes, request, output, report).run();
}

}  // namespace archive::arj

namespace archive::arj {

void extract_arj(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    arj::file_volume_source volumes(request.source);
    arj::read_arj_archive(volumes, request, output, report);
}

}  // namespace archive::arj
