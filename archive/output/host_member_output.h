// The member_output of the tool: writes members under one target folder on the host, through
// directory descriptors, so that nothing an archive names can land outside that folder, and
// puts each under its name only when whole and good (how: host_member_output.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/extraction.h"

namespace archive::output {

class host_member_output final : public member_output {
  public:
    // The largest member written when the header gives no size (and the cap on any size).
    static constexpr std::uint64_t default_bound = 4ull << 30;

    // Makes the target folder when missing. Null with problem set when it cannot be used.
    static std::unique_ptr<host_member_output> open(const std::filesystem::path& target,
                                                    extraction_report& report, bool keep_folders,
                                                    std::string& problem);
    // Writes under a target folder already opened (a descriptor the output takes and closes).
    static std::unique_ptr<host_member_output> open_in(int target_fd, extraction_report& report,
                                                       bool keep_folders);
    ~host_member_output() override;
    host_member_output(const host_member_output&) = delete;
    host_member_output& operator=(const host_member_output&) = delete;

    // Told to the report as well, which shows the names the output is handed.
    void set_name_encoding(name_encoding encoding) override {
        encoding_ = encoding;
        report_.set_name_encoding(encoding);
    }
    void make_directory(std::string_view archive_name) override;
    bool open_member(std::string_view archive_name, std::uint64_t declared_size) override;
    bool write_member(std::span<const std::uint8_t> bytes) override;
    void set_member_time(std::int64_t seconds) override {
        member_time_ = seconds;
        has_member_time_ = true;
    }
    void close_member(bool good) override;

    void set_bound(std::uint64_t bound) { bound_ = bound; }
    // Lets a member that is whole in the buffer when it is closed good, under a name no file
    // held before, be written straight under that name (O_EXCL), with signals blocked in the
    // calling thread around it, and removed on any failure. Only for a process whose other
    // threads cannot take a signal meant for the process: one of them would still end it
    // while the member stands half-written. Off by default.
    void write_small_members_in_place(bool allowed) { in_place_ = allowed; }
    // Keeps every file, folder or link found in the target (one this output did not write): a
    // member of a DOS name one of them holds goes under a free 8.3 alias with a note, as a
    // member whose name an earlier one took does. Off by default: such a file is replaced.
    void keep_files_found(bool keep) {
        found_rule_ = keep ? found_names::alias : found_names::replace;
    }
    // The same choice with two more ways to keep what is found: the member under the first
    // free numbered name (numbered_name: README.2.TXT) with a note, or not written at all
    // (member_skipped). A name another process takes meanwhile is kept alike.
    enum class found_names { replace, alias, number, skip };
    void on_found_names(found_names rule) { found_rule_ = rule; }

  private:
    host_member_output(int target_fd, extraction_report& report, bool keep_folders);
    // The descriptor of the folder made of the first count components, made when missing;
    // -1 with problem set when a component is a symlink or not a folder.
    int folder_descriptor(const std::vector<std::string>& components, std::size_t count,
                          std::string& problem);
    void abandon(const std::string& problem);
    // The file the member is written into once it outgrows the buffer or is to replace a
    // file; false (abandoned and reported) when it cannot be made.
    bool create_unnamed_file();
    enum class in_place { written, failed, name_taken };
    // Writes the buffered member under its final name, which must be free; failed (reported,
    // nothing left) or name_taken (nothing made).
    in_place write_in_place();
    bool size_as_declared();  // false, reported, when fewer bytes came than declared
    void finish_member(bool good);
    std::string temporary_name();
    // Gives the written file its member's name; false (reported) when it cannot.
    bool put_in_place();
    bool link_in_place(const std::string& self, const std::string& name);
    bool flush();
    bool write_all(std::span<const std::uint8_t> bytes);
    // Gives the file the member's time, when it has one.
    void apply_member_time(int fd) const;
    void forget_folders();
    // A name in a folder: as it is spelt there, and whether this output put it in place (a
    // later member of the same DOS name is then written under an alias, never over it).
    struct listed_name {
        std::string host_name;
        bool written = false;
    };
    struct folder_listing {
        std::unordered_map<std::string, listed_name> names;  // by upper-case spelling
        std::vector<std::string> twins;  // names found beside one differing only in case
        // The DOS names the machine shows for the folder's entries, real short names and
        // aliases: made when a member first needs an alias there, then kept up as entries join.
        std::unordered_set<std::string> shown;
        bool shown_current = false;
        // A folder the members have moved on from keeps only the names this output wrote
        // there (left_written, front-coded: left_folder_names); the rest is read from the
        // folder again when a member comes back, and such a folder keeps its whole listing.
        bool left = false;
        bool came_back = false;
        std::string left_written;
        // Once the folders left keep more than 64 KB of names between them, their names are in
        // a temporary file without a name instead: where, and how many bytes.
        bool left_in_file = false;
        std::uint64_t left_at = 0;
        std::size_t left_size = 0;
    };
    // Lets the listing go but for the names this output wrote there.
    void leave(folder_listing& listing);
    // Moves the names a left folder keeps into the temporary file; false when it cannot.
    bool move_left_names(folder_listing& listing);
    // The names a left folder keeps, from memory or from the file.
    std::string left_names_of(folder_listing& listing);
    // Enters a name that joined the folder into the listing's DOS names, when they are made.
    void show_new_entry(folder_listing& listing, const std::string& host_name,
                        const std::string& upper);
    // The folder's names, read from the folder once (again when it was left, with the names
    // written there before); key is its path in upper case.
    folder_listing& listing_of(const std::string& key, int folder_fd);
    // Puts the open member under the first free 8.3 alias of its name in its folder (none of
    // the folder's names nor a DOS name shown for one), adding why to the report's reasons;
    // false when none is left.
    bool take_alias(const char* why);
    // The member's name is held by an entry found in the target, which is kept: the member
    // takes another name as the rule says; false (reported) when it is not to be written.
    bool keep_found_name();
    // The member's name was found taken when it was to be put in place: entered in the
    // listing as found, and the member given another name (keep_found_name).
    bool name_found_meanwhile();
    // Puts the written file under its name (through a temporary name, without replacing
    // anything when files found are kept): 0 or the errno of the failure.
    int rename_in_place();

    int target_fd_;
    extraction_report& report_;
    bool keep_folders_;
    name_encoding encoding_ = name_encoding::cp437;
    std::uint64_t bound_ = default_bound;
    std::unordered_map<std::string, int> folders_;  // "A/B" -> open descriptor
    // The temporary file of the names folders left keep (-1 while they are in memory), its
    // size, and the bytes of those names still in memory.
    int left_names_fd_ = -1;
    std::uint64_t left_names_in_file_ = 0;
    std::size_t left_names_in_memory_ = 0;
    bool left_names_file_failed_ = false;
    std::unordered_map<std::string, folder_listing> listings_;  // "A/B" (upper case) ->
    // The folder of the last member opened: its components, descriptor and listing (the
    // listing is the open member's, where its name is entered when it is written).
    std::vector<std::string> last_folder_;
    int last_folder_fd_ = -1;  // -1 when the folder cache let it go
    folder_listing* last_listing_ = nullptr;

    // The member being written.
    bool member_open_ = false;
    std::string member_name_;           // as the archive gives it, for the report
    int member_folder_ = -1;            // borrowed from the folder cache
    bool member_folder_owned_ = false;  // the cache let it go: closed with the member
    int member_fd_ = -1;
    std::string temporary_name_;
    std::string final_name_;
    std::string written_path_;        // the path under the target as written when renamed
    std::string renamed_why_;         // why it differs from the member's own name; empty if not
    std::string member_upper_;        // the final name in upper case
    std::string member_own_name_;     // the member's own name, as safe for DOS
    std::string member_folder_path_;  // its folder under the target as named, "" at the top
    bool replaces_existing_ = false;  // a file was under the final name before this extraction
    std::uint64_t declared_size_ = 0;
    std::int64_t member_time_ = 0;
    bool has_member_time_ = false;
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> buffer_;
    unsigned temporary_counter_ = 0;
    std::string process_id_;
    bool anonymous_files_ = true;
    bool empty_path_links_ = true;  // false once the kernel refused AT_EMPTY_PATH
    bool in_place_ = false;
    found_names found_rule_ = found_names::replace;
};

}  // namespace archive::output
