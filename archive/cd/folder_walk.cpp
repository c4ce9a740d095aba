// The walk of a CD-ROM file system's folders, depth first, one sector of each open folder held
// at a time; the records walked in all bound the work of a tree whose folders share records. A
// folder's records never cross a sector's end: a length byte of 0 pads to the next sector. The
// records of a file of several extents follow one another under one name, each but the last flagged
// 0x80; its data is theirs in order.
#include "archive/cd/folder_walk.h"

#include <algorithm>

namespace archive::cd {
namespace {

using bytes = std::span<const std::uint8_t>;

// The deepest folders followed, the most records walked and the most extents of one file.
constexpr int most_depth = 32;
constexpr std::uint64_t most_records = 1'000'000;
constexpr std::size_t most_extents = 4096;
constexpr std::size_t chunk = 64 * 1024;

struct extent {
    std::uint64_t block;
    std::uint64_t size;
};

class walker {
  public:
    walker(const user_data& image, const record_reader& reader, const walk_settings& settings,
           member_output& output, extraction_report& report)
        : image_(image), reader_(reader), settings_(settings), output_(output), report_(report) {}

    // The folder at `at`; its own folder member is made before its first member, or at its end.
    void folder(const folder_record& at, const std::string& path, const std::string& stored,
                int depth, bool hide_if_empty) {
        bool made = path.empty();
        const auto make = [&] {
            if (made) return;
            made = true;
            member_header header;
            header.name = path;
            header.folder = true;
            describe_stored(header, path, stored);
            if (at.time) header.dos_date_time = dos_date_time_of_unix(*at.time);
            output_.describe_member(header);
            output_.make_directory(path);
        };
        walk(at, path, stored, depth, make);
        if (!hide_if_empty) make();
    }

  private:
    static std::string shown(const std::string& path) { return path.empty() ? "\\" : path; }

    // The stored path, when known and not the name itself.
    void describe_stored(member_header& header, const std::string& name,
                         const std::string& stored) const {
        header.stored_name_known = settings_.stored_names_known;
        if (settings_.stored_names_known && stored != name) header.stored_name = stored;
    }

    static std::string joined(const std::string& path, const std::string& name) {
        return path.empty() ? name : path + "/" + name;
    }

    template <typename Make>
    void walk(const folder_record& at, const std::string& path, const std::string& stored_path,
              int depth, const Make& make) {
        if (depth > most_depth) {
            make();
            report_.archive_failed("folders nested deeper than " + std::to_string(most_depth) +
                                   " levels at " + path + ": not read");
            return;
        }
        // A folder standing inside itself; one folder under two names (a writer sharing the
        // records of two copies of a tree) is read under each.
        if (std::find(open_.begin(), open_.end(), at.extent) != open_.end()) {
            make();
            report_.archive_damaged("the folder " + shown(path) +
                                    " leads back into a folder before it");
            return;
        }
        open_.push_back(at.extent);
        const struct closing {
            std::vector<std::uint64_t>& open;
            ~closing() { open.pop_back(); }
        } close_on_return{open_};
        std::vector<std::uint8_t> sector(sector_bytes);
        std::vector<extent> pending;  // a file of several extents, so far
        std::string pending_name, pending_stored;
        folder_record pending_record;
        const auto unfinished = [&] {
            if (pending.empty()) return;
            make();
            report_.member_damaged(pending_name, "its last extent is missing: not extracted");
            pending.clear();
        };
        const std::uint64_t start = at.extent * settings_.block;
        for (std::uint64_t done = 0; done < at.size; done += sector_bytes) {
            const auto got = image_.read_at(start + done, sector);
            if (!got || *got < std::min<std::uint64_t>(sector_bytes, at.size - done)) {
                make();
                unfinished();
                report_.archive_damaged("the image ends inside the folder " + shown(path));
                return;
            }
            const std::size_t used =
                static_cast<std::size_t>(std::min<std::uint64_t>(sector_bytes, at.size - done));
            for (std::size_t offset = 0; offset < used;) {
                const std::uint8_t length = sector[offset];
                if (length == 0) break;  // the rest of the sector is padding
                const bytes rest = bytes(sector).subspan(offset, used - offset);
                const auto parsed = length <= rest.size() ? reader_.read(rest.first(length))
                                                          : std::optional<folder_record>{};
                if (!parsed) {
                    make();
                    unfinished();
                    report_.archive_damaged("damaged record in the folder " + shown(path) +
                                            ": the rest of it is not read");
                    return;
                }
                offset += length;
                if (++records_ > most_records) {
                    make();
                    unfinished();
                    report_.archive_failed("more than a million records: the rest is not read");
                    return;
                }
                if (parsed->self_or_parent || parsed->relocated) continue;
                const std::string name = joined(path, parsed->name);
                const std::string stored = joined(
                    stored_path, parsed->stored_name.empty() ? parsed->name : parsed->stored_name);
                if (!pending.empty() && name != pending_name) unfinished();
                if (settings_.joins_extents && (parsed->flags & 0x80) && !(parsed->flags & 0x02)) {
                    if (pending.empty()) {
                        pending_name = name;
                        pending_stored = stored;
                        pending_record = *parsed;
                    }
                    if (pending.size() == most_extents) {
                        make();
                        report_.member_failed(name, "not extracted: more than " +
                                                        std::to_string(most_extents) + " extents");
                        pending.clear();
                        continue;
                    }
                    pending.push_back({parsed->extent, parsed->size});
                    continue;
                }
                make();
                if (!pending.empty()) {
                    pending.push_back({parsed->extent, parsed->size});
                    file(pending_record, name, pending_stored, pending);
                    pending.clear();
                    continue;
                }
                member(*parsed, name, stored, depth);
            }
        }
        unfinished();
    }

    void member(const folder_record& r, const std::string& name, const std::string& stored,
                int depth) {
        if (r.child_link) {
            // A folder moved elsewhere to keep the tree shallow: its own first record ('.')
            // gives its size.
            std::vector<std::uint8_t> first(sector_bytes);
            const auto got = image_.read_at(*r.child_link * settings_.block, first);
            const auto self = got && *got == sector_bytes && first[0] != 0
                                  ? reader_.read(bytes(first).first(first[0]))
                                  : std::optional<folder_record>{};
            if (!self || !self->self_or_parent) {
                report_.archive_damaged("the folder " + name + " moved to a block of no folder");
                return;
            }
            folder_record moved = r;
            moved.extent = self->extent;
            moved.size = self->size;
            folder(moved, name, stored, depth + 1, false);
            return;
        }
        if (r.flags & 0x02) {
            folder(r, name, stored, depth + 1,
                   settings_.hides_empty_relocation_folder && depth == 0 &&
                       (r.name == "rr_moved" || r.name == ".rr_moved"));
            return;
        }
        if (r.flags & 0x04) {
            report_.note(name + " not written: an associated file (another fork of " + name + ")");
            return;
        }
        describe(name, stored, r.size, r);
        if (r.symbolic_link) return report_.member_failed(name, "symbolic link not created");
        if (r.special_file) return report_.member_failed(name, "special file not created");
        if (r.flags & 0x80) {
            report_.member_failed(name,
                                  "not extracted: files of several extents are not supported");
            return;
        }
        const std::vector<extent> one = {{r.extent, r.size}};
        write(r, name, one);
    }

    void describe(const std::string& name, const std::string& stored, std::uint64_t size,
                  const folder_record& r) {
        member_header header;
        header.name = name;
        describe_stored(header, name, stored);
        header.size = size;
        header.packed_size = size;
        if (r.time) header.dos_date_time = dos_date_time_of_unix(*r.time);
        output_.describe_member(header);
    }

    void file(const folder_record& r, const std::string& name, const std::string& stored,
              const std::vector<extent>& parts) {
        std::uint64_t size = 0;
        for (const auto& part : parts) size += part.size;
        describe(name, stored, size, r);
        if (r.symbolic_link) return report_.member_failed(name, "symbolic link not created");
        if (r.special_file) return report_.member_failed(name, "special file not created");
        write(r, name, parts);
    }

    void write(const folder_record& r, const std::string& name, const std::vector<extent>& parts) {
        if (r.compressed) {
            report_.member_failed(name, "not extracted: zisofs compression is not supported");
            return;
        }
        if (r.interleaved) {
            report_.member_failed(name, "not extracted: interleaved files are not supported");
            return;
        }
        std::uint64_t size = 0;
        for (const auto& part : parts) size += part.size;
        if (!output_.open_member(name, size)) return;
        if (r.time) output_.set_member_time(*r.time);
        buffer_.resize(chunk);
        for (const auto& part : parts) {
            const std::uint64_t start = part.block * settings_.block;
            for (std::uint64_t done = 0; done < part.size;) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(chunk, part.size - done));
                const auto got = image_.read_at(start + done, {buffer_.data(), want});
                if (!got || *got == 0) {
                    if (got)
                        report_.member_damaged(name, "the image ends inside it");
                    else
                        report_.member_failed(name, "the image cannot be read");
                    output_.close_member(false);
                    return;
                }
                if (!output_.write_member({buffer_.data(), *got})) {
                    output_.close_member(false);
                    return;
                }
                done += *got;
            }
        }
        output_.close_member(true);
    }

    const user_data& image_;
    const record_reader& reader_;
    const walk_settings& settings_;
    member_output& output_;
    extraction_report& report_;
    std::vector<std::uint64_t> open_;  // the blocks of the folders being read, root first
    std::uint64_t records_ = 0;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

user_data::user_data(const decoding::archive_input& file, std::uint64_t first, bool raw)
    : file_(file), first_(first), raw_(raw) {
    const std::uint64_t after = file.size() - std::min(first, file.size());
    size_ = raw ? after / raw_sector_bytes * sector_bytes : after;
}

std::optional<std::size_t> user_data::read_at(std::uint64_t offset,
                                              std::span<std::uint8_t> out) const {
    if (offset >= size_) return 0;
    out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset)));
    if (!raw_) return file_.read_at(first_ + offset, out);
    std::size_t done = 0;
    std::uint8_t header[16];
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        const std::uint64_t sector = at / sector_bytes, within = at % sector_bytes;
        const std::uint64_t base = first_ + sector * raw_sector_bytes;
        const auto got = file_.read_at(base, header);
        if (!got || *got < sizeof header) return std::nullopt;
        const std::uint64_t user = header[15] == 2 ? 24 : 16;
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(out.size() - done, sector_bytes - within));
        const auto read = file_.read_at(base + user + within, out.subspan(done, count));
        if (!read || *read < count) return std::nullopt;
        done += count;
    }
    return done;
}

void walk_folders(const user_data& image, const record_reader& reader, const folder_record& root,
                  const walk_settings& settings, member_output& output, extraction_report& report) {
    walker(image, reader, settings, output, report).folder(root, "", "", 0, false);
}

}  // namespace archive::cd
