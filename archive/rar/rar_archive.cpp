// Extracting the members of a listed RAR 1.5-4.x archive. Members are decoded in archive
// order: in a solid archive each continues the window of the one before, so a member that is
// damaged (or skipped, as encrypted members are) leaves the solid members after it unreadable
// until one that is not solid starts the stream again.
#include "archive/rar/rar_archive.h"

#include <algorithm>
#include <map>

#include "archive/decoding/crc.h"
#include "archive/rar/rar_comments.h"
#include "archive/rar/rar_listing.h"
#include "archive/rar/rar_names.h"
#include "archive/rar/rar_unpacker.h"

namespace archive::rar {
namespace {

constexpr std::uint8_t stored_method = 0x30;

// The packed parts of one member, in several volumes, as one input (a volume that cannot be
// opened gives none of its part).
decoding::joined_input parts_input(volume_set& volumes, bool new_naming,
                                   const std::vector<member_part>& parts) {
    decoding::joined_input joined;
    std::string problem;
    for (const auto& part : parts) {
        const auto* input = volumes.open(part.volume, new_naming, problem);
        if (input) joined.append(*input, part.offset, part.size);
    }
    return joined;
}

std::int64_t member_time(const file_header& header) {
    return unix_time_of_dos(static_cast<std::uint16_t>(header.dos_time >> 16),
                            static_cast<std::uint16_t>(header.dos_time & 0xFFFF));
}

// Decoders come in families: 20 and 26 share one, 29 and 36 another.
int decoder_family(int version) {
    if (version == 10 || version == 13) return 15;
    if (version == 26) return 20;
    if (version == 36) return 29;
    return version;
}

class extraction {
  public:
    extraction(volume_set& volumes, const archive_listing& listing, member_output& output,
               extraction_report& report)
        : volumes_(volumes),
          listing_(listing),
          output_(output),
          report_(report),
          new_naming_(listing.main_flags & main_new_naming) {}

    void run() {
        for (const auto& event : listing_.events) {
            switch (event.kind) {
                case listing_event::problem:
                    report_.archive_damaged(event.text);
                    break;
                case listing_event::comment:
                    show_comment(listing_.comments[event.index]);
                    break;
                case listing_event::member:
                    extract(listing_.members[event.index], event.index);
                    break;
            }
        }
    }

  private:
    void show_comment(const listed_comment& comment) {
        std::string problem;
        const auto text = unpack_comment(comment, problem);
        std::string lead = "Comment: ";
        if (comment.member_index >= 0) {
            const auto& header = listing_.members[comment.member_index].header;
            lead = decode_member_name(header.name, header.flags & file_unicode_name, header.host_os)
                       .text +
                   ": ";
        }
        if (text && comment.member_index < 0) output_.describe_archive(*text);
        if (text)
            note_comment(report_, lead, *text);
        else
            report_.note(lead + problem);
    }

    // What the member's headers store, for the output: its packed size over all its parts, its
    // comment unpacked.
    void describe(const listed_member& member, const member_name& name, std::size_t index) {
        std::optional<std::string> comment;
        for (const listed_comment& each : listing_.comments) {
            std::string problem;
            if (each.member_index == static_cast<long>(index))
                comment = unpack_comment(each, problem);
        }
        static constexpr std::string_view methods[] = {"m0", "m1", "m2", "m3", "m4", "m5"};
        const file_header& header = member.header;
        // The archive's version: the most its members need to be unpacked ("2.9").
        if (header.unpack_version > version_) {
            version_ = header.unpack_version;
            output_.describe_format(std::to_string(version_ / 10) + "." +
                                    std::to_string(version_ % 10));
        }
        member_header described;
        described.name = name.text;
        described.encoding = name.utf8 ? name_encoding::utf8 : name_encoding::cp437;
        if (name.text != header.name) described.stored_name = header.name;
        described.folder = header.directory();
        described.size = header.unpacked_size;
        described.packed_size = 0;
        for (const member_part& part : member.parts) described.packed_size += part.size;
        if (header.method >= stored_method && header.method - stored_method < 6)
            described.method = methods[header.method - stored_method];
        described.crc = header.file_crc;
        described.dos_date_time = header.dos_time;
        // DOS, OS/2 and Windows keep DOS attributes; Unix keeps its file mode there.
        if (header.host_os <= 2)
            described.attributes = static_cast<std::uint8_t>(header.attributes);
        if (comment) described.comment = *comment;
        output_.describe_member(described);
    }

    // Whether the member continues the solid stream of the one before.
    bool continues_stream(const file_header& header, std::size_t index) const {
        if (header.unpack_version < 20) return listing_.solid() && index > first_member_;
        return header.solid_flag();
    }

    void extract(const listed_member& member, std::size_t index) {
        const file_header& header = member.header;
        const member_name name =
            decode_member_name(header.name, header.flags & file_unicode_name, header.host_os);
        output_.set_name_encoding(name.utf8 ? name_encoding::utf8 : name_encoding::cp437);
        describe(member, name, index);
        if (first_member_ == SIZE_MAX) first_member_ = index;
        const bool compressed = header.method != stored_method;
        const bool solid = compressed && continues_stream(header, index);
        const int family = decoder_family(header.unpack_version);

        if (header.directory() && member.problem.empty()) {
            output_.make_directory(name.text);
            return;
        }
        if (!member.problem.empty()) {
            report_.member_damaged(name.text, member.problem);
            return fail(name, "", compressed, family);
        }
        if (header.encrypted()) return fail(name, "encrypted: not extracted", compressed, family);
        if (compressed && !have_decoder(header.unpack_version))
            return fail(name,
                        version_name(header.unpack_version) +
                            " compression is not supported (unsupported version)",
                        compressed, family);
        if (solid && broken_.count(family))
            return fail(name, "not extracted: an earlier member of the solid archive is unreadable",
                        compressed, family);
        if (!parts_sound(member, name)) return fail(name, "", compressed, family);

        const bool link = header.symbolic_link();
        if (link) report_.member_failed(name.text, "symbolic link not created");
        member_output* target = nullptr;
        if (!link && output_.open_member(name.text, header.unpacked_size)) {
            target = &output_;
            const std::int64_t time = member_time(header);
            if (time >= 0) output_.set_member_time(time);
        }
        // A member not written is still decoded when later solid members need its window.
        if (!target && !(compressed && listing_.solid())) {
            if (compressed) broken_.insert_or_assign(family, true);
            return;
        }
        member_sink sink(target, header.unpacked_size);
        if (listing_.rar13) sink.use_rar13_checksum();
        const decoding::joined_input packed_input =
            parts_input(volumes_, new_naming_, member.parts);
        decoding::byte_source packed(packed_input, 0, packed_input.size());
        decoding::decode_result result;
        if (compressed) {
            auto& unpacker = unpackers_[family];
            if (!unpacker) unpacker = make_unpacker(header.unpack_version);
            if (unpacker)
                result = unpacker->decode_member(packed, header.unpacked_size, solid,
                                                 header.dictionary_size(), sink);
            else
                result = decoding::damaged("no decoder for its version");
        } else {
            result = copy_stored(packed, sink);
        }
        bool good = result.ok() && sink.left() == 0;
        if (!result.ok() && !result.is(decoding::problem_kind::refused)) {
            if (target || !link) report_.member_damaged(name.text, result.message());
        } else if (result.ok() && sink.left() != 0) {
            report_.member_damaged(name.text, "damaged data: the member ends early");
        } else if (result.ok() && sink.crc() != header.file_crc) {
            report_.member_damaged(name.text, "CRC error");
            good = false;
        }
        if (compressed) {
            if (good)
                broken_.erase(family);
            else
                broken_.insert_or_assign(family, true);
        }
        if (target) output_.close_member(good);
    }

    decoding::decode_result copy_stored(decoding::byte_source& packed, member_sink& sink) {
        for (auto piece = packed.next(); !piece.empty(); piece = packed.next())
            if (!sink.take(piece)) break;
        if (sink.refused()) return decoding::refused();
        if (packed.read_failed()) return decoding::damaged("cannot read the archive");
        return decoding::complete();
    }

    // Each part that continues in the next volume carries its packed bytes' CRC (not in RAR
    // 1.3, whose earlier parts hold the sum of what its writer had read so far).
    bool parts_sound(const listed_member& member, const member_name& name) {
        if (listing_.rar13) return true;
        for (const auto& part : member.parts) {
            if (!part.continues) continue;
            std::string problem;
            const auto* input = volumes_.open(part.volume, new_naming_, problem);
            if (!input) {
                report_.member_failed(name.text, problem);
                return false;
            }
            decoding::byte_source bytes(*input, part.offset, part.size);
            std::uint32_t crc = 0;
            for (auto piece = bytes.next(); !piece.empty(); piece = bytes.next())
                crc = archive::decoding::crc32_update(crc, piece);
            if (crc != part.crc) {
                report_.member_damaged(name.text, "CRC error in its part in volume " +
                                                      volumes_.name(part.volume, new_naming_));
                return false;
            }
        }
        return true;
    }

    void fail(const member_name& name, const std::string& problem, bool compressed, int family) {
        if (!problem.empty()) report_.member_failed(name.text, problem);
        if (compressed && listing_.solid()) broken_.insert_or_assign(family, true);
    }

    volume_set& volumes_;
    unsigned version_ = 0;  // the most a member needs so far
    const archive_listing& listing_;
    member_output& output_;
    extraction_report& report_;
    bool new_naming_;
    std::size_t first_member_ = SIZE_MAX;
    std::map<int, std::unique_ptr<rar_unpacker>> unpackers_;
    std::map<int, bool> broken_;  // families whose solid stream is broken
};

}  // namespace

reader_outcome extract_rar_archive(volume_set& volumes, member_output& output,
                                   extraction_report& report) {
    const archive_listing listing = list_archive(volumes);
    if (listing.rar5) return reader_outcome::rar5;
    if (listing.volumes_read > 1)
        report.note("Volume set of " + std::to_string(listing.volumes_read) + " volumes");
    extraction(volumes, listing, output, report).run();
    return reader_outcome::read;
}

}  // namespace archive::rar
