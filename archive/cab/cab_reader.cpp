// The cabinet reader. libmspack parses the headers and decodes the folders (stored, MSZIP,
// Quantum, LZX), checking every data block's checksum; it reaches the files only through the
// system table below: the cabinets by pread on the paths we give it, and a member's bytes
// straight into the member_output. A set goes on in the cabinet the header names, looked for in
// the first cabinet's folder alone (its name in any case, never a path), each appended to the
// set before any member is read, so that a member spanning cabinets comes out whole.
#include "archive/cab/cab_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/cab/cab_header.h"
#include "archive/cab/libmspack_on_demand.h"
#include "archive/cab/mszip_folder.h"

namespace archive::cab {
namespace {

using archive::extraction_report;
using archive::member_output;

// One file libmspack holds open: a cabinet, or the member being written.
struct cab_file {
    int descriptor = -1;  // a cabinet's; -1 for the member
    off_t position = 0;
    member_output* output = nullptr;  // the member's
};

// The name libmspack is given for the member it is to write.
constexpr const char member_target[] = "\x01member";

struct cab_system {
    mspack_system table;  // first, so that libmspack's pointer to it is one to this
    member_output* output = nullptr;
};

mspack_file* open_file(mspack_system* self, const char* name, int mode) {
    auto* system = reinterpret_cast<cab_system*>(self);
    if (std::strcmp(name, member_target) == 0) {
        if (mode != MSPACK_SYS_OPEN_WRITE) return nullptr;
        return reinterpret_cast<mspack_file*>(new cab_file{-1, 0, system->output});
    }
    if (mode != MSPACK_SYS_OPEN_READ) return nullptr;
    const int descriptor = ::open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    return reinterpret_cast<mspack_file*>(new cab_file{descriptor, 0, nullptr});
}

// libmspack may hand back a file it failed to open (a folder whose data lies in a cabinet it
// could not reach): every call takes a null file as a failure.
void close_file(mspack_file* handle) {
    auto* file = reinterpret_cast<cab_file*>(handle);
    if (file == nullptr) return;
    if (file->descriptor >= 0) ::close(file->descriptor);
    delete file;
}

int read_file(mspack_file* handle, void* buffer, int bytes) {
    auto* file = reinterpret_cast<cab_file*>(handle);
    if (file == nullptr || file->descriptor < 0 || bytes < 0) return -1;
    int done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(file->descriptor, static_cast<char*>(buffer) + done,
                                    static_cast<std::size_t>(bytes - done), file->position);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<int>(got);
        file->position += got;
    }
    return done;
}

int write_file(mspack_file* handle, void* buffer, int bytes) {
    auto* file = reinterpret_cast<cab_file*>(handle);
    if (file == nullptr || file->output == nullptr || bytes < 0) return -1;
    const std::span<const std::uint8_t> span(static_cast<const std::uint8_t*>(buffer),
                                             static_cast<std::size_t>(bytes));
    return file->output->write_member(span) ? bytes : -1;
}

int seek_file(mspack_file* handle, off_t offset, int mode) {
    auto* file = reinterpret_cast<cab_file*>(handle);
    if (file == nullptr || file->descriptor < 0) return -1;
    off_t base = 0;
    if (mode == MSPACK_SYS_SEEK_CUR) {
        base = file->position;
    } else if (mode == MSPACK_SYS_SEEK_END) {
        struct stat status {};
        if (::fstat(file->descriptor, &status) != 0) return -1;
        base = status.st_size;
    } else if (mode != MSPACK_SYS_SEEK_START) {
        return -1;
    }
    if (offset < 0 && -offset > base) return -1;
    file->position = base + offset;
    return 0;
}

off_t tell_file(mspack_file* handle) {
    const auto* file = reinterpret_cast<cab_file*>(handle);
    return file == nullptr ? -1 : file->position;
}

// libmspack's warnings ("WARNING; merged file ... not listed in both cabinets") would go to
// the standard error; what matters of them comes back as its error codes.
void drop_message(mspack_file*, const char*, ...) {}

void* allocate(mspack_system*, std::size_t bytes) {
    return std::malloc(bytes);
}

void release(void* pointer) {
    std::free(pointer);
}

void copy_bytes(void* from, void* to, std::size_t bytes) {
    std::memmove(to, from, bytes);
}

struct decompressor_deleter {
    void operator()(mscab_decompressor* decompressor) const {
        mspack_destroy_cab_decompressor(decompressor);
    }
};

// The cabinets of the set as libmspack holds them. Closing a cabinet closes every cabinet joined
// to it, so only the first and any that could not be joined are closed at the end.
class cabinet_set {
  public:
    explicit cabinet_set(mscab_decompressor* decompressor) : decompressor_(decompressor) {}
    cabinet_set(const cabinet_set&) = delete;
    cabinet_set& operator=(const cabinet_set&) = delete;
    ~cabinet_set() {
        for (auto it = cabinets_.rbegin(); it != cabinets_.rend(); ++it)
            decompressor_->close(decompressor_, *it);
    }

    mscabd_cabinet* open(const std::string& path) {
        paths_.push_back(std::make_unique<std::string>(path));
        mscabd_cabinet* cabinet = decompressor_->open(decompressor_, paths_.back()->c_str());
        if (cabinet != nullptr) cabinets_.push_back(cabinet);
        return cabinet;
    }
    mscabd_cabinet* first() const { return cabinets_.empty() ? nullptr : cabinets_.front(); }
    // The cabinet is now one of the set's chain, closed with the first.
    void joined(mscabd_cabinet* cabinet) { std::erase(cabinets_, cabinet); }

  private:
    mscab_decompressor* decompressor_;
    std::vector<std::unique_ptr<std::string>> paths_;  // libmspack keeps the name's pointer
    std::vector<mscabd_cabinet*> cabinets_;
};

std::string lower_ascii(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return lower;
}

// The file of the folder named `name` in any case: exactly so when it is there, else the first
// entry that matches ignoring the case of ASCII letters; empty when none does or the name could
// lead out of the folder.
std::string file_in_folder(const std::filesystem::path& folder, std::string_view name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\:") != std::string_view::npos)
        return {};
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / name, error)) return (folder / name).string();
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return {};
    const std::string wanted = lower_ascii(name);
    std::string found;
    while (const dirent* entry = ::readdir(listing)) {
        if (lower_ascii(entry->d_name) == wanted &&
            std::filesystem::is_regular_file(folder / entry->d_name, error)) {
            found = (folder / entry->d_name).string();
            break;
        }
    }
    ::closedir(listing);
    return found;
}

std::string error_text(int error) {
    switch (error) {
        case MSPACK_ERR_OPEN:
            return "cannot be opened";
        case MSPACK_ERR_READ:
            return "cannot be read: it is cut short";
        case MSPACK_ERR_SEEK:
            return "cannot be read: a seek fails";
        case MSPACK_ERR_NOMEMORY:
            return "not enough memory";
        case MSPACK_ERR_SIGNATURE:
            return "is not a cabinet";
        case MSPACK_ERR_DATAFORMAT:
            return "has damaged headers";
        case MSPACK_ERR_CHECKSUM:
            return "has damaged data: a block's checksum fails";
        default:
            return "has damaged data";
    }
}

std::uint16_t dos_date_of(const mscabd_file& file) {
    return static_cast<std::uint16_t>((file.date_y - 1980) << 9 | file.date_m << 5 | file.date_d);
}

std::uint16_t dos_time_of(const mscabd_file& file) {
    return static_cast<std::uint16_t>(file.time_h << 11 | file.time_m << 5 | file.time_s >> 1);
}

// Appends the cabinets the set goes on in, each found in the first one's folder. Returns the
// name of the cabinet that is missing or could not be joined, empty when the set is whole.
std::string join_set(cabinet_set& set, mscab_decompressor& decompressor,
                     const std::filesystem::path& folder, extraction_report& report) {
    std::set<std::string> seen{set.first()->filename};
    mscabd_cabinet* last = set.first();
    while ((last->flags & MSCAB_HDR_NEXTCAB) != 0 && last->nextname != nullptr) {
        const std::string name = last->nextname;
        const std::string path = file_in_folder(folder, name);
        if (path.empty()) {
            report.archive_damaged("cabinet " + name + " is missing");
            return name;
        }
        if (!seen.insert(path).second) {
            report.archive_damaged("the cabinet set leads back to " + name);
            return name;
        }
        mscabd_cabinet* next = set.open(path);
        if (next == nullptr) {
            report.archive_damaged("cabinet " + name + " " +
                                   error_text(decompressor.last_error(&decompressor)));
            return name;
        }
        if (decompressor.append(&decompressor, last, next) != MSPACK_ERR_OK) {
            report.archive_damaged("cabinet " + name + " does not continue the set");
            return name;
        }
        set.joined(next);
        report.note("Processing cabinet " + name);
        last = next;
    }
    return {};
}

// The cabinet format's version, as its header states it: major and minor at bytes 24 and 25
// ("1.3" for every cabinet Microsoft's tools write).
void describe_version(const std::filesystem::path& source, member_output& output) {
    std::ifstream file(source, std::ios::binary);
    char head[26] = {};
    if (!file.read(head, sizeof head)) return;
    output.describe_format(std::to_string(static_cast<unsigned char>(head[25])) + "." +
                           std::to_string(static_cast<unsigned char>(head[24])));
}

}  // namespace

void extract_cab(const archive::extraction_request& request, member_output& output,
                 extraction_report& report) {
    cab_system system;
    system.table = {open_file,    close_file, read_file, write_file, seek_file, tell_file,
                    drop_message, allocate,   release,   copy_bytes, nullptr};
    system.output = &output;
    std::unique_ptr<mscab_decompressor, decompressor_deleter> decompressor(
        mspack_create_cab_decompressor(&system.table));
    if (!decompressor) {
        report.archive_failed("cannot read cabinets: " + libmspack_problem());
        return;
    }
    decompressor->set_param(decompressor.get(), MSCABD_PARAM_DECOMPBUF, 65536);

    cabinet_set set(decompressor.get());
    mscabd_cabinet* first = set.open(request.source.string());
    if (first == nullptr) {
        const int error = decompressor->last_error(decompressor.get());
        if (error == MSPACK_ERR_OPEN)
            report.archive_failed("the cabinet " + error_text(error));
        else
            report.archive_damaged("the cabinet " + error_text(error));
        return;
    }
    describe_version(request.source, output);
    struct stat status {};
    if (::stat(request.source.c_str(), &status) == 0 &&
        static_cast<std::uint64_t>(status.st_size) < first->length)
        report.archive_damaged("the cabinet is cut short: it holds " +
                               std::to_string(status.st_size) + " of the " +
                               std::to_string(first->length) + " bytes its header gives");
    const std::string missing = join_set(set, *decompressor, request.source.parent_path(), report);

    // A cabinet that stands alone has its MSZIP folders decoded by zlib, the rest by libmspack.
    const int descriptor = missing.empty() && first->next == nullptr
                               ? ::open(request.source.c_str(), O_RDONLY | O_CLOEXEC)
                               : -1;
    std::vector<std::unique_ptr<mszip_folder>> mszip_folders;
    std::vector<bool> mszip_tried;
    const auto mszip_of = [&](const mscabd_folder* wanted) -> mszip_folder* {
        if (descriptor < 0 || wanted == nullptr || (wanted->comp_type & 0x0F) != 1) return nullptr;
        unsigned index = 0;
        const mscabd_folder* folder = first->folders;
        while (folder != nullptr && folder != wanted) folder = folder->next, ++index;
        if (folder == nullptr) return nullptr;
        if (index >= mszip_tried.size()) {
            mszip_tried.resize(index + 1);
            mszip_folders.resize(index + 1);
        }
        if (!mszip_tried[index]) {
            mszip_tried[index] = true;
            mszip_folders[index] = mszip_folder::open(descriptor, index);
        }
        return mszip_folders[index].get();
    };

    archive::name_encoding encoding = archive::name_encoding::cp437;
    for (mscabd_file* file = first->files; file != nullptr; file = file->next) {
        const auto wanted = (file->attribs & MSCAB_ATTRIB_UTF_NAME) != 0
                                ? archive::name_encoding::utf8
                                : archive::name_encoding::cp437;
        if (wanted != encoding || file == first->files) {
            encoding = wanted;
            output.set_name_encoding(encoding);
        }
        const int type = file->folder != nullptr ? file->folder->comp_type : 0;
        const std::string method = method_name(type);
        const std::uint16_t date = dos_date_of(*file), time = dos_time_of(*file);
        archive::member_header header;
        header.name = file->filename;
        header.encoding = encoding;
        header.size = file->length;
        header.method = method;
        header.dos_date_time = std::uint32_t{date} << 16 | time;
        header.attributes = static_cast<std::uint8_t>(file->attribs & 0x3F);
        output.describe_member(header);
        if (!output.open_member(file->filename, file->length)) continue;
        const std::int64_t when = archive::unix_time_of_dos(date, time);
        if (when >= 0) output.set_member_time(when);
        if (!method_known(type)) {
            report.member_failed(file->filename, "method not supported: " + method);
            output.close_member(false);
            continue;
        }
        if (file->length == 0) {
            output.close_member(true);
            continue;
        }
        if (mszip_folder* folder = mszip_of(file->folder)) {
            std::string problem;
            if (folder->copy(file->offset, file->length, output, problem)) {
                output.close_member(true);
            } else {
                if (!problem.empty())
                    report.member_damaged(file->filename, "damaged: the cabinet " + problem);
                output.close_member(false);
            }
            continue;
        }
        const int result = decompressor->extract(decompressor.get(), file, member_target);
        if (result == MSPACK_ERR_OK) {
            output.close_member(true);
            continue;
        }
        if (result != MSPACK_ERR_WRITE) {
            if (!missing.empty() && result == MSPACK_ERR_DECRUNCH)
                report.member_damaged(file->filename,
                                      "is cut short: its next cabinet " + missing + " is missing");
            else
                report.member_damaged(file->filename, "damaged: the cabinet " + error_text(result));
        }
        output.close_member(false);
    }
    mszip_folders.clear();
    if (descriptor >= 0) ::close(descriptor);
}

}  // namespace archive::cab
