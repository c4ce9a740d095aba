// Walking the blocks of every volume (the grammar is in rar_blocks.cpp).
#include "archive/rar/rar_listing.h"

#include <algorithm>
#include <optional>

namespace archive::rar {
namespace {

constexpr std::size_t most_header = 0xFFFF;
constexpr std::uint64_t most_old_sub_data = 0x10000;
constexpr std::uint64_t most_comment_data = 0x10000;
// What the listing keeps of the archive's own bytes, so that an archive of many members with
// long names or comments costs bounded memory: a name beyond this is refused, and comments
// beyond this total are not shown.
constexpr std::size_t most_name_bytes = 4096;
constexpr std::size_t most_comment_bytes = std::size_t{1} << 20;

std::string offset_text(std::uint64_t offset) {
    return "offset " + std::to_string(offset);
}

class walker {
  public:
    walker(volume_set& volumes, archive_listing& listing) : volumes_(volumes), listing_(listing) {}

    void run() {
        for (std::size_t index = 0;; ++index) {
            std::string problem;
            input_ = volumes_.open(index, new_naming_, problem);
            if (!input_) {
                if (index == 0) {
                    add_problem(problem);
                } else {
                    const std::string missing =
                        "volume " + volumes_.name(index, new_naming_) + " is missing";
                    fail_pending(missing);
                    add_problem(missing);
                }
                return;
            }
            volume_ = index;
            listing_.volumes_read = index + 1;
            if (!walk_volume()) return;
            if (!(listing_.main_flags & main_volume)) break;
            if (saw_end_ ? !end_says_next_ : !pending_) break;
        }
        if (pending_) fail_pending("the member continues past the last volume");
    }

  private:
    std::string here(std::uint64_t offset) const {
        return volumes_.name(volume_, new_naming_) + " at " + offset_text(offset);
    }
    void add_problem(std::string text) {
        listing_.events.push_back({listing_event::problem, 0, std::move(text)});
    }
    void add_member(listed_member member) {
        listing_.events.push_back({listing_event::member, listing_.members.size(), {}});
        listing_.members.push_back(std::move(member));
    }
    void fail_pending(const std::string& problem) {
        if (!pending_) return;
        if (pending_->problem.empty()) pending_->problem = problem;
        add_member(std::move(*pending_));
        pending_.reset();
    }

    // The bytes at offset, as many as there are up to count.
    bool read(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& bytes) {
        const std::uint64_t size = input_->size();
        bytes.resize(offset >= size
                         ? 0
                         : static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset)));
        if (bytes.empty()) return true;
        const auto got = input_->read_at(offset, bytes);
        if (!got) return false;
        bytes.resize(*got);
        return true;
    }

    // Where the marker stands in this volume; nothing when there is none.
    std::optional<std::uint64_t> find_start() {
        std::vector<std::uint8_t> front;
        if (!read(0, volume_ == 0 ? most_leading_program : 64 * 1024, front)) return std::nullopt;
        // RAR 1.3 and 1.4: a whole set is of the one layout or the other.
        if (volume_ == 0 || listing_.rar13) {
            const auto old = find_rar13_marker(front);
            // A self-extractor of RAR 1.5 or later may hold these bytes in its program.
            if (old && (volume_ > 0 || *old == 0 || !find_marker(front))) {
                listing_.rar13 = true;
                return *old;
            }
            if (listing_.rar13) return std::nullopt;
        }
        if (volume_ == 0) {
            const auto at = std::search(front.begin(), front.end(), std::begin(marker_bytes),
                                        std::begin(marker_bytes) + 6);
            if (at != front.end() &&
                starts_with_rar5_marker({&*at, static_cast<std::size_t>(front.end() - at)})) {
                listing_.rar5 = true;
                return std::nullopt;
            }
        }
        // The first marker followed by a sound main header: a self-extractor may hold the
        // marker's bytes in its program too.
        std::span<const std::uint8_t> rest(front);
        std::size_t base = 0;
        std::optional<std::uint64_t> first;
        while (auto found = find_marker(rest)) {
            const std::size_t at = base + *found;
            if (!first) first = at;
            const auto after = std::span<const std::uint8_t>(front).subspan(at + 7);
            const parsed_block block = parse_block(after);
            if (block.problem.empty() && block.main) return at;
            base = at + 1;
            rest = std::span<const std::uint8_t>(front).subspan(base);
        }
        return first;
    }

    // Walks one volume; false when the walk cannot go on.
    bool walk_volume() {
        saw_end_ = false;
        end_says_next_ = false;
        const auto start = find_start();
        if (!start) {
            if (listing_.rar5) return false;
            if (volume_ == 0) {
                listing_.not_rar = true;
                add_problem("not a RAR archive");
            } else {
                fail_pending(volumes_.name(volume_, new_naming_) + " is not a RAR volume");
                add_problem(volumes_.name(volume_, new_naming_) + " is not a RAR volume");
            }
            return false;
        }
        if (listing_.rar13) return walk_rar13_volume(*start);
        std::uint64_t at = *start + 7;
        const std::uint64_t size = input_->size();
        bool saw_main = false;
        std::vector<std::uint8_t> header;
        while (at < size) {
            if (!read(at, most_header, header)) {
                add_problem("cannot read " + here(at));
                return false;
            }
            std::vector<std::uint8_t> data_after;
            if (header.size() >= 7 && header[2] == old_sub_block && header[4] & 0x80 &&
                header.size() >= 11) {
                const std::uint64_t data =
                    header[7] | header[8] << 8 | header[9] << 16 | std::uint64_t{header[10]} << 24;
                const std::uint16_t header_size = header[5] | header[6] << 8;
                if (data <= most_old_sub_data) read(at + header_size, data, data_after);
            }
            parsed_block block = parse_block(header, data_after);
            if (!block.problem.empty()) {
                const std::string problem =
                    block.cut ? volumes_.name(volume_, new_naming_) +
                                    " is cut short: it ends inside a block header"
                              : "damaged block header (" + block.problem + ") in " + here(at);
                fail_pending(problem);
                add_problem(problem);
                return false;
            }
            const std::uint64_t data_at = at + block.start.header_size;
            const std::uint64_t data_size = block.start.data_size;
            const bool data_cut = data_size > size - std::min(size, data_at);
            switch (block.start.type) {
                case main_block:
                    if (!saw_main) on_main(*block.main);
                    saw_main = true;
                    if (block.main->flags & main_encrypted_headers) {
                        add_problem(
                            "the archive's headers are encrypted: not extracted (no password is "
                            "asked for)");
                        return false;
                    }
                    break;
                case file_block:
                    if (block.file->unpack_version >= 29) writes_end_blocks_ = true;
                    if (!on_file(*block.file, data_at, data_cut)) return false;
                    break;
                case new_sub_block:
                    writes_end_blocks_ = true;  // RAR 3 and later write these
                    on_sub_block(*block.file, data_at, data_cut);
                    break;
                case comment_block:
                    add_comment(*block.comment, false);
                    break;
                case end_block:
                    saw_end_ = true;
                    writes_end_blocks_ = true;
                    end_says_next_ = block.end->next_volume();
                    return true;
                default:
                    break;
            }
            if (data_cut) {
                if (block.start.type != file_block) {
                    add_problem(volumes_.name(volume_, new_naming_) + " is cut short");
                }
                return false;
            }
            at = data_at + data_size;
        }
        return ended_between_blocks(at == *start + 7, saw_main);
    }

    // A RAR 1.3 volume: its main header, then file headers each followed by its data.
    bool walk_rar13_volume(std::uint64_t start) {
        const std::string volume = volumes_.name(volume_, new_naming_);
        const std::uint64_t size = input_->size();
        std::vector<std::uint8_t> header;
        if (!read(start, most_header, header)) {
            add_problem("cannot read " + here(start));
            return false;
        }
        const rar13_main_header main = parse_rar13_main(header);
        if (!main.problem.empty()) {
            const std::string problem =
                main.problem == "cut"
                    ? volume + " is cut short: it ends inside its main header"
                    : "damaged main header (" + main.problem + ") in " + here(start);
            fail_pending(problem);
            add_problem(problem);
            return false;
        }
        if (volume_ == 0) {
            if (main.flags & rar13_volume) listing_.main_flags |= main_volume;
            if (main.flags & rar13_solid) listing_.main_flags |= main_solid;
            if (main.comment) add_comment(*main.comment, false);
        }
        std::uint64_t at = start + main.header_size;
        while (at < size) {
            if (!read(at, most_header, header)) {
                add_problem("cannot read " + here(at));
                return false;
            }
            rar13_file_block block = parse_rar13_file(header);
            if (!block.problem.empty()) {
                const std::string problem =
                    block.cut ? volume + " is cut short: it ends inside a file header"
                              : "damaged file header (" + block.problem + ") in " + here(at);
                fail_pending(problem);
                add_problem(problem);
                return false;
            }
            if (block.comment) {
                old_comment stored;
                stored.unpacked_size = static_cast<std::uint16_t>(block.comment->size());
                stored.method = 0x30;
                stored.packed =
                    std::span(reinterpret_cast<const std::uint8_t*>(block.comment->data()),
                              block.comment->size());
                block.file.comment = stored;
            }
            const std::uint64_t data_at = at + block.header_size;
            const std::uint64_t data_size = block.file.packed_size;
            const bool data_cut = data_size > size - std::min(size, data_at);
            if (!on_file(std::move(block.file), data_at, data_cut)) return false;
            at = data_at + data_size;
        }
        return ended_between_blocks(false, true);
    }

    // The volume ends where a block would start, with no end block. Nothing after the marker,
    // or no member at all, is a cut; so is a missing end block where the archive's writer
    // always puts one (RAR 2.9 and later, unless told not to). RAR 1.5 and 2.0 wrote none, so
    // their archives cut at a member boundary cannot be told from whole ones. False when the
    // walk cannot go on.
    bool ended_between_blocks(bool nothing_after_marker, bool saw_main) {
        const std::string volume = volumes_.name(volume_, new_naming_);
        if (nothing_after_marker) {
            const std::string problem = volume + " is cut short: it ends after its marker block";
            fail_pending(problem);
            add_problem(problem);
            return false;
        }
        if (volume_ == 0 && saw_main && listing_.members.empty() && !pending_) {
            add_problem(volume + " is cut short: it ends before its first member");
            return false;
        }
        if (writes_end_blocks_)
            add_problem(volume +
                        " ends without an end-of-archive block: it is cut short, or was made "
                        "without one");
        return true;
    }

    void on_main(const main_header& main) {
        if (volume_ == 0) {
            listing_.main_flags = main.flags;
            if (main.flags & main_first_volume) writes_end_blocks_ = true;
            new_naming_ = main.flags & main_new_naming;
            if (main.comment) add_comment(*main.comment, false);
        }
    }

    void add_comment(const old_comment& comment, bool new_form, long member = -1) {
        if (comment_bytes_ + comment.packed.size() > most_comment_bytes) return;
        comment_bytes_ += comment.packed.size();
        listed_comment listed;
        listed.member_index = member;
        listed.packed = comment;
        listed.packed_bytes.assign(comment.packed.begin(), comment.packed.end());
        listed.packed.packed = listed.packed_bytes;
        listed.new_form = new_form;
        listed.rar13 = listing_.rar13;
        if (listed.rar13 && comment.method != 0x30) decipher_rar13_comment(listed.packed_bytes);
        listing_.events.push_back({listing_event::comment, listing_.comments.size(), {}});
        listing_.comments.push_back(std::move(listed));
    }

    // False when the walk must stop (the member's data is cut).
    bool on_file(file_header file, std::uint64_t data_at, bool data_cut) {
        member_part part;
        part.volume = volume_;
        part.offset = data_at;
        part.size = file.packed_size;
        part.crc = file.file_crc;
        part.continues = file.split_after();
        std::optional<old_comment> comment = file.comment;
        std::string name_problem;
        if (file.name.size() > most_name_bytes) {
            file.name.resize(most_name_bytes);
            name_problem = "its name is longer than " + std::to_string(most_name_bytes) + " bytes";
        }
        if (file.split_before()) {
            if (!pending_ || pending_->header.name != file.name) {
                // Its start is not here (the set was opened at a later volume): its parts
                // are still followed, so that the members after it are reached.
                fail_pending("the next volume does not continue it");
                pending_.emplace();
                pending_->problem = "continued from a volume before this one";
            }
        } else if (pending_) {
            fail_pending("the next volume does not continue it");
        }
        if (!pending_) pending_.emplace();
        if (pending_->problem.empty()) pending_->problem = name_problem;
        pending_->header = std::move(file);
        if (data_cut) {
            part.size = input_->size() - data_at;
            pending_->parts.push_back(part);
            fail_pending(volumes_.name(volume_, new_naming_) + " is cut short inside the member");
            return false;
        }
        pending_->parts.push_back(part);
        if (!part.continues) {
            add_member(std::move(*pending_));
            pending_.reset();
            if (comment)
                add_comment(*comment, false, static_cast<long>(listing_.members.size() - 1));
        }
        return true;
    }

    // New sub-blocks: "CMT" is a comment (of the archive before the first member, else of the
    // member before it); the others (recovery data, access lists, streams) are skipped.
    void on_sub_block(const file_header& sub, std::uint64_t data_at, bool data_cut) {
        if (sub.name != "CMT" || data_cut || sub.packed_size > most_comment_data ||
            sub.unpacked_size > most_comment_data || sub.encrypted())
            return;
        std::vector<std::uint8_t> data;
        if (!read(data_at, static_cast<std::size_t>(sub.packed_size), data)) return;
        old_comment comment;
        comment.unpacked_size = static_cast<std::uint16_t>(sub.unpacked_size);
        comment.unpack_version = sub.unpack_version;
        comment.method = sub.method;
        comment.text_crc = static_cast<std::uint16_t>(sub.file_crc);
        comment.packed = data;
        const long member =
            listing_.members.empty() ? -1 : static_cast<long>(listing_.members.size() - 1);
        add_comment(comment, true, member);
        listing_.comments.back().text_crc32 = sub.file_crc;
    }

    volume_set& volumes_;
    archive_listing& listing_;
    const decoding::archive_input* input_ = nullptr;
    std::size_t volume_ = 0;
    bool new_naming_ = false;
    bool saw_end_ = false;
    bool end_says_next_ = false;
    // Seen what only a RAR that ends every volume with an end block writes: an end block in an
    // earlier volume, a member of unpack version 29 or later, a new-style sub-block, the main
    // header's first-volume flag.
    bool writes_end_blocks_ = false;
    std::optional<listed_member> pending_;
    std::size_t comment_bytes_ = 0;
};

}  // namespace

archive_listing list_archive(volume_set& volumes) {
    archive_listing listing;
    walker(volumes, listing).run();
    return listing;
}

}  // namespace archive::rar
