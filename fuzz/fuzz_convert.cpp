// fuzz_convert.cpp - libFuzzer target: the converter's pipeline
// (zokconv::convert_file, the way zokconv runs it for every archive found)
// on a fuzz-chosen archive name and content, with a configuration whose
// archivers are the stand-in zok_fuzz_archiver (stand_in_archiver.cpp).
//
// Input: one byte of switches, a name length byte and the name's bytes
// (letters, digits and characters an archiver takes for patterns: * ? [ ]
// \ and a blank), then the archive's bytes, in the stand-in's format. Bits
// 0-1 choose its type: .OLD (no signature), .ZIP (504B0304, its comment
// read by the converter's ZIP reader), .ARJ (60EA, the ARJ reader) or .NEW,
// the target type itself (the re-pack case: converted under a temporary
// name and renamed back). Bit 2: -k- (the new archive keeps its own time);
// bit 3: nested archives converted too, by the real zokconv beside the
// stand-in; bit 4: ONERROR ABORT; bit 5: REPACKRATIO 50; bit 6: a DEL list
// entry (*.TMP) and a FILELIST; bit 7: the pack command takes the comment
// ($CMT$). The stand-in's flags byte and an entry named FAILTEST make its
// extraction or its test fail.
//
// Beyond crashes, hangs and leaks it checks what a conversion promises:
// nothing appears outside the folder of the archive (and of the
// configuration and log), and inside
// it no temporary folder, plain-name folder or comment file is left behind;
// a converted archive replaces the old one under the target's extension,
// holds exactly the files the old one gave (when no step adds or deletes
// any), carries the old comment when the pack command takes one, and has
// the old archive's time unless -k- says otherwise; an archive that is
// kept, fails or is skipped stays as it was, with no new archive beside it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "converter/comment_readers.h"
#include "converter/config.h"
#include "converter/convert.h"
#include "converter/converter.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/scratch.h"
#include "platform/dir.h"
#include "platform/file_time.h"

#ifndef ZOK_FUZZ_ARCHIVER_DIR
#error "ZOK_FUZZ_ARCHIVER_DIR names the folder of zok_fuzz_archiver and zokconv"
#endif

namespace {

constexpr size_t head_size = 5;  // the stand-in's head and flags byte
constexpr uint16_t old_dos_date = (21 << 9) | (2 << 5) | 3;  // 2001-02-03
constexpr uint16_t old_dos_time = (4 << 11) | (5 << 5);

// The files the stand-in's x gives for an archive: name -> bytes.
std::map<std::string, std::string> extracted_by_stand_in(const std::string& a) {
    std::map<std::string, std::string> files;
    if (a.size() < head_size) return files;
    size_t at = head_size;
    while (at < a.size()) {
        size_t n = uint8_t(a[at++]);
        if (at + n + 2 > a.size()) break;
        std::string name = a.substr(at, n);
        at += n;
        size_t size = uint8_t(a[at]) | (size_t(uint8_t(a[at + 1])) << 8);
        at += 2;
        if (at + size > a.size()) break;
        if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
            name.find('\0') == std::string::npos)
            files[name] = a.substr(at, size);
        at += size;
    }
    return files;
}

// The stand-in archive's entries (the comment under the empty name).
std::map<std::string, std::string> entries_of(const std::string& a, bool* whole) {
    std::map<std::string, std::string> entries;
    *whole = a.size() >= head_size;
    size_t at = head_size;
    while (*whole && at < a.size()) {
        size_t n = uint8_t(a[at++]);
        if (at + n + 2 > a.size()) *whole = false;
        if (!*whole) break;
        std::string name = a.substr(at, n);
        at += n;
        size_t size = uint8_t(a[at]) | (size_t(uint8_t(a[at + 1])) << 8);
        at += 2;
        if (at + size > a.size()) *whole = false;
        if (!*whole) break;
        entries[name] = a.substr(at, size);
        at += size;
    }
    return entries;
}

std::string file_text(const std::string& path) {
    std::vector<uint8_t> bytes;
    fuzz_support::read_whole_file(path, &bytes);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t switches = data[0];
    size_t at = 1;
    const size_t name_length = 1 + data[at++] % 12;
    static const char alphabet[] = "ABCDEFGHabcdefgh0123456789_-*?[]\\ .";
    std::string base;
    for (size_t i = 0; i < name_length && at < size; ++i) base += alphabet[data[at++] % (sizeof alphabet - 1)];
    if (base == "." || base == "..") base = "A";
    static const char* const types[] = {"OLD", "ZIP", "ARJ", "NEW"};
    const std::string type = types[switches & 3];
    const std::string content(reinterpret_cast<const char*>(data + at), size - at);

    const std::string scratch = fuzz_support::target_folder("fuzz_convert");
    const std::string here = fuzz_support::fresh_folder(scratch, "conv");
    const std::string setup = fuzz_support::fresh_folder(scratch, "cfg");
    const std::string path = here + "/" + base + "." + type;
    const std::string new_path = here + "/" + base + ".NEW";
    fuzz_support::write_whole_file(path, content.data(), content.size());
    {
        platform::File f;
        require(platform::file_open_read(path.c_str(), &f) == platform::IoStatus::ok);
        platform::file_set_dos_time(f, old_dos_time, old_dos_date);
        platform::file_close(&f);
    }
    platform::FileTime old_time;
    platform::file_modification_time(path.c_str(), &old_time);
    const bool takes_comment = (switches & 0x80) != 0;
    const bool lists = (switches & 0x40) != 0;
    if (lists) {
        const std::string line = base + "." + type + "  " + std::to_string(content.size()) + " the archive\r\n";
        fuzz_support::write_whole_file(here + "/FILES.BBS", line.data(), line.size());
    }

    std::string config = ".NEW\r\nPACK zok_fuzz_archiver a";
    config += takes_comment ? " -c $CMT$\r\n" : "\r\n";
    config += "TEST zok_fuzz_archiver t\r\n";
    if (type != "NEW") config += "." + type + (type == "ZIP" ? " 504B0304" : type == "ARJ" ? " 60EA" : "") + "\r\n";
    else config += ".NEW\r\n";
    config += "EXTR zok_fuzz_archiver x\r\n";
    if (switches & 0x10) config += "ONERROR ABORT\r\n";
    if (switches & 0x20) config += "REPACKRATIO 50\r\n";
    if (lists) config += "DEL *.TMP\r\nFILELIST FILES.BBS\r\n";
    const std::string config_path = setup + "/ZOKCONV.CFG";
    fuzz_support::write_whole_file(config_path, config.data(), config.size());

    fuzz_support::enter_folder(here);
    static zokconv::Run run;
    run = zokconv::Run();
    require(zokconv::parse_config(config.data(), config.size(), &run.config) == zokconv::ConfigStatus::ok);
    run.options.convert_nested = (switches & 8) != 0;
    run.options.keep_archive_time = (switches & 4) == 0;
    run.program_path = std::string(ZOK_FUZZ_ARCHIVER_DIR) + "/zokconv";
    run.config_path = config_path;
    run.log_file_name = setup + "/zokconv.LOG";
    // The comments the converter's own readers find, for the check below.
    const std::string comment = type == "ZIP" ? zokconv::read_zip_comment(path)
                                : type == "ARJ" ? zokconv::read_arj_comment(path) : std::string();
    const zokconv::StepResult result = zokconv::convert_file(run, path);
    // The comment file is made when the configuration is read, in the
    // folder it was read from, and kept for the whole run, as a program's
    // run keeps it: this run is over.
    const std::string comment_file = run.config.comment_file_name;
    zokconv::config_free(&run.config);
    if (comment_file.size() > 3) platform::file_delete((here + "/" + comment_file.substr(3)).c_str());
    std::string now_in;
    platform::current_directory(&now_in);
    require(now_in == here);
    fuzz_support::leave_folder();

    // Only the archive's folder and the configuration's changed.
    require(fuzz_support::names_outside(scratch, {"conv/", "cfg/"}).empty());
    std::vector<std::string> names;
    fuzz_support::list_tree(here, &names);
    for (const std::string& n : names) require(n.compare(0, 5, "$TMP$") != 0 && n.compare(0, 5, "$CMT$") != 0);

    const bool converted = result == zokconv::StepResult::done;
    if (!converted) {
        require(file_text(path) == content);
        if (type != "NEW") require(!platform::name_exists(new_path.c_str()));
    } else {
        if (type != "NEW") require(!platform::name_exists(path.c_str()));
        bool whole = false;
        const std::map<std::string, std::string> entries = entries_of(file_text(new_path), &whole);
        require(whole);
        if (!run.options.convert_nested && !lists) {
            std::map<std::string, std::string> files = entries;
            files.erase("");
            require(files == extracted_by_stand_in(content));
        }
        if (takes_comment) require(entries.count("") == 1 && entries.at("") == comment.substr(0, 0xFFFF));
        platform::FileTime new_time;
        platform::file_modification_time(new_path.c_str(), &new_time);
        if (run.options.keep_archive_time)
            require(new_time.seconds == old_time.seconds && new_time.nanoseconds == old_time.nanoseconds);
    }

    fuzz_support::empty_folder(here);
    fuzz_support::empty_folder(setup);
    return 0;
}
