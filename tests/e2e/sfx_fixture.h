// sfx_fixture.h - builds self-extracting archives from the real stub and
// runs them in a temporary directory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/cipher.h"
#include "archive/crc32.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "write/writer.h"

namespace sfx_test {

using testing_support::RunOptions;
using testing_support::RunResult;

inline const std::string banner = "\r\nZOK SFX archive\r\nSFX module version 2.01\r\n";
inline const std::string done = "\r\n\r\nDone";
inline const std::string enter = "\r\nEnter password: ";
inline const std::string for_all = "\r\nUse this password for all encrypted files (Y/N): ";
inline const std::string verifying = "\r\n\r\nVerifying authenticity information ... ";

// DOS time of 2020-05-17 13:45:30 (local time).
constexpr uint32_t sample_time = (uint32_t((40u << 9) | (5u << 5) | 17u) << 16) |
                                 ((13u << 11) | (45u << 5) | 15u);

inline zok::write::Entry file_entry(const std::string& name, uint8_t attributes = 0x20) {
    zok::write::Entry e;
    e.name = name;
    e.attributes = attributes;
    e.file_time = sample_time;
    return e;
}

inline zok::write::Entry dir_entry(const std::string& name) { return file_entry(name, 0x10); }

using EntryList = std::vector<std::pair<zok::write::Entry, std::string>>;

// An image being built behind a stub (or nothing): blocks added through w
// follow it. save() writes it as an executable file.
struct SfxImage {
    std::vector<uint8_t> image;
    zok::write::ArchiveWriter w;
    explicit SfxImage(const std::string& stub_path = ZOKSFX_PATH, size_t padding = 0) {
        w.out.memory = &image;
        std::string stub = stub_path.empty() ? "" : testing_support::read_file(stub_path);
        stub.append(padding, '\0');
        zok::write::writer_append(&w, stub.data(), stub.size());
    }
    SfxImage(const SfxImage&) = delete;
    SfxImage& operator=(const SfxImage&) = delete;
    const std::string& save(const std::string& path) const {
        testing_support::write_file(path, std::string(image.begin(), image.end()));
        testing_support::set_file_mode(path, 0755);
        return path;
    }
};

// The stub, padding bytes, then an archive of the entries; written as an
// executable file.
inline std::string make_sfx(const std::string& path, const zok::write::ArchiveOptions& options,
                            const EntryList& entries, const std::string& stub_path = ZOKSFX_PATH,
                            size_t padding = 0) {
    SfxImage sfx(stub_path, padding);
    zok::write::writer_begin(&sfx.w, options);
    for (const auto& [entry, data] : entries) zok::write::writer_add_entry(&sfx.w, entry, data);
    return sfx.save(path);
}

// Stored data padded to whole cipher blocks and enciphered from the
// password's key, as a writer does.
inline std::vector<uint8_t> encipher(const std::string& password, const std::string& data) {
    std::vector<uint8_t> bytes(data.begin(), data.end());
    bytes.resize((bytes.size() + 15) / 16 * 16, 0);
    zok::CipherState c{};
    zok::set_password_key(&c, password.data(), password.size());
    for (size_t at = 0; at < bytes.size(); at += 16) zok::encrypt_block(&c, bytes.data() + at);
    return bytes;
}

inline RunResult run_sfx(const std::string& sfx, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string& input = "",
                         const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv{sfx};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.cwd = cwd;
    options.input = input;
    options.env = env;
    options.timeout_seconds = 20;
    return testing_support::run_program(argv, options);
}

// The blanks and " Ok" that end the line of an entry whose name is name
// (the line may hold a question by then: the padding counts the name only).
inline std::string ok_after(const std::string& name) {
    return std::string(name.size() < 55 ? 55 - name.size() : 0, ' ') + " Ok";
}

// The path as the stub names it (its own path is resolved).
inline std::string real_path(const std::string& path) {
    std::error_code ec;
    std::string resolved = std::filesystem::canonical(path, ec).string();
    return ec ? path : resolved;
}

// "\r\nExtracting NAME" padded so that " Ok" starts 55 columns after the name.
inline std::string ok_line(const std::string& verb, const std::string& name) {
    size_t blanks = name.size() < 55 ? 55 - name.size() : 0;
    return "\r\n" + verb + " " + name + std::string(blanks, ' ') + " Ok";
}

} // namespace sfx_test
