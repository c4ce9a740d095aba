// The test writer of High Sierra images (the grammar is above the reader, high_sierra.cpp).
#include "archive/cd/tests/high_sierra_writer.h"

#include <algorithm>
#include <map>
#include <set>

namespace archive::cd::testing {
namespace {

constexpr std::size_t sector = 2048;

void both32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>(value >> (8 * i));
        out[at + 7 - i] = static_cast<char>(value >> (8 * i));
    }
}

void both16(std::string& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<char>(value);
    out[at + 1] = static_cast<char>(value >> 8);
    out[at + 2] = static_cast<char>(value >> 8);
    out[at + 3] = static_cast<char>(value);
}

std::string record(const std::string& name, std::uint32_t extent, std::uint32_t size, bool folder,
                   const std::array<std::uint8_t, 6>& date) {
    std::string r(33 + name.size() + (name.size() % 2 == 0 ? 1 : 0), '\0');
    r[0] = static_cast<char>(r.size());
    both32(r, 2, extent);
    both32(r, 10, size);
    for (int i = 0; i < 6; ++i) r[18 + i] = static_cast<char>(date[i]);
    r[24] = folder ? 0x02 : 0x00;
    both16(r, 28, 1);
    r[32] = static_cast<char>(name.size());
    std::copy(name.begin(), name.end(), r.begin() + 33);
    return r;
}

std::string parent_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

hs_image high_sierra_image(const std::vector<hs_entry>& entries, const std::string& volume) {
    // The folders (the root is ""), each with its children in name order.
    std::map<std::string, std::vector<const hs_entry*>> children;
    std::map<std::string, hs_entry> folders{{"", hs_entry{"", "", true}}};
    for (const auto& entry : entries) {
        if (entry.folder) folders[entry.path] = entry;
        for (std::string up = parent_of(entry.path); !up.empty(); up = parent_of(up))
            if (!folders.count(up)) folders[up] = hs_entry{up, "", true};
    }
    std::vector<const hs_entry*> all;
    for (const auto& [path, folder] : folders)
        if (!path.empty()) all.push_back(&folder);
    for (const auto& entry : entries)
        if (!entry.folder) all.push_back(&entry);
    for (const hs_entry* entry : all) children[parent_of(entry->path)].push_back(entry);
    for (auto& [path, list] : children)
        std::sort(list.begin(), list.end(),
                  [](const hs_entry* a, const hs_entry* b) { return a->path < b->path; });
    const auto stored_name = [](const hs_entry& e) {
        return e.folder ? leaf_of(e.path) : leaf_of(e.path) + ";1";
    };
    // Each folder's records laid into sectors: its size in bytes (whole sectors but the last).
    std::map<std::string, std::vector<std::string>> names;
    std::map<std::string, std::uint32_t> sizes;
    for (const auto& [path, folder] : folders) {
        std::vector<std::string> list{std::string(1, '\0'), std::string(1, '\1')};
        for (const hs_entry* child : children[path]) list.push_back(stored_name(*child));
        std::size_t used = 0;
        for (const auto& name : list) {
            const std::size_t length = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
            if (used % sector + length > sector) used += sector - used % sector;
            used += length;
        }
        names[path] = list;
        sizes[path] = static_cast<std::uint32_t>(used);
    }
    std::map<std::string, std::uint32_t> extents;
    std::uint32_t next = 18;
    for (const auto& [path, folder] : folders) {
        extents[path] = next;
        next += (sizes[path] + sector - 1) / sector;
    }
    for (const auto& entry : entries) {
        if (entry.folder) continue;
        extents[entry.path] = next;
        next += static_cast<std::uint32_t>((entry.contents.size() + sector - 1) / sector);
    }
    hs_image image;
    std::string& out = image.bytes;
    out.assign(std::size_t{next} * sector, '\0');
    // The primary descriptor and the set's end.
    for (std::uint32_t at : {16u, 17u}) {
        const std::size_t base = std::size_t{at} * sector;
        both32(out, base, at);
        out[base + 8] = static_cast<char>(at == 16 ? 1 : 0xFF);
        out.replace(base + 9, 5, "CDROM");
        out[base + 14] = 1;
    }
    const std::size_t pvd = 16 * sector;
    std::string label = volume;
    label.resize(32, ' ');
    out.replace(pvd + 48, 32, label);
    both32(out, pvd + 88, next);
    both16(out, pvd + 136, sector);
    out.replace(pvd + 180, 34,
                record(std::string(1, '\0'), extents[""], sizes[""], true, folders[""].date));
    for (const auto& [path, folder] : folders) {
        std::size_t at = std::size_t{extents[path]} * sector;
        const std::size_t start = at;
        for (std::size_t i = 0; i < names[path].size(); ++i) {
            const std::string& name = names[path][i];
            std::string r;
            if (i == 0) {
                r = record(name, extents[path], sizes[path], true, folder.date);
            } else if (i == 1) {
                const std::string up = parent_of(path);
                r = record(name, extents[up], sizes[up], true, folders[up].date);
            } else {
                const hs_entry& child = *children[path][i - 2];
                r = child.folder
                        ? record(name, extents[child.path], sizes[child.path], true, child.date)
                        : record(name, extents[child.path],
                                 static_cast<std::uint32_t>(child.contents.size()), false,
                                 child.date);
                image.records.emplace_back(child.path, 0);
            }
            if ((at - start) % sector + r.size() > sector) at += sector - (at - start) % sector;
            if (i >= 2) image.records.back().second = at;
            out.replace(at, r.size(), r);
            at += r.size();
        }
    }
    for (const auto& entry : entries)
        if (!entry.folder)
            out.replace(std::size_t{extents[entry.path]} * sector, entry.contents.size(),
                        entry.contents);
    return image;
}

std::string raw_dump(const std::string& image, int mode) {
    std::string raw;
    for (std::size_t n = 0; n * sector < image.size(); ++n) {
        std::string s(2352, '\0');
        s.replace(1, 10, std::string(10, '\xFF'));
        const std::size_t address = n + 150;
        const auto bcd = [](std::size_t v) { return static_cast<char>((v / 10) << 4 | v % 10); };
        s[12] = bcd(address / 75 / 60);
        s[13] = bcd(address / 75 % 60);
        s[14] = bcd(address % 75);
        s[15] = static_cast<char>(mode);
        s.replace(mode == 2 ? 24 : 16, sector, image.substr(n * sector, sector));
        raw += s;
    }
    return raw;
}

}  // namespace archive::cd::testing
