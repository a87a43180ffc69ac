// fuzz_zok_read.cpp - libFuzzer target: zok's reading commands (x, t, l
// and cw, through zok_cli::run_read_command with its argv) on arbitrary
// bytes as an archive file, extracting into a scratch folder.
//
// Input: one byte of switches (bits 0-1 the command: x, t, l, cw; bit 2
// -o, bit 3 -n, both: neither; bit 4 --password-file with the seeds'
// password "secret"; bit 5 a mask, "*.TXT", after the destination), then
// the file. Every further marker in it begins the next volume: the first
// is written as ARCHIVE.ZOK, the others as ARCHIVE.Z00, ... beside it,
// where zok looks for them. Standard input is made empty, so zok never asks
// whether to overwrite. The archive mutator (archive_mutator.h) keeps the
// checks right. Inputs whose headers claim more than output_bound
// bytes are passed over (output_bound.h).
//
// Beyond crashes, hangs and leaks it checks: the command line is always
// one zok takes (exit code 0 or 1, never the usage error 2); t, l and cw
// extract nothing; x creates files and folders only in its destination,
// under the names of the archive's headers (a failed name is refused, not
// moved), and leaves no file whose bytes fail their header's CRC (it
// deletes those); cw that succeeds writes the comment file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/archive_mutator.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/input_volumes.h"
#include "fuzz/output_bound.h"
#include "fuzz/scratch.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "tools/zok/read_commands.h"

namespace {

constexpr size_t prefix = 1;  // the switch byte

} // namespace

ZOK_FUZZ_ARCHIVE_HOOKS(prefix)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < prefix) return 0;
    // No question is ever answered: zok x asks only a terminal.
    static const bool no_input = platform::console_input_from_nothing();
    require(no_input);
    const uint8_t switches = data[0];
    const std::vector<zok::MemoryBytes> parts = fuzz_support::cut_at_markers(data + prefix, size - prefix);
    const std::vector<fuzz_support::PassingHeader> headers = fuzz_support::passing_headers(parts);
    if (!fuzz_support::claims_at_most(headers, fuzz_support::output_bound)) return 0;

    const std::string scratch = fuzz_support::target_folder("fuzz_zok_read");
    const std::string folder = fuzz_support::fresh_folder(scratch, "zok");
    const std::string archive = folder + "/ARCHIVE.ZOK";
    const std::string destination = folder + "/out";
    const std::string comment = folder + "/comment.txt";
    const std::string password = folder + "/password";
    fuzz_support::write_whole_file(archive, parts[0].data, parts[0].size);
    const std::vector<std::string> volumes = fuzz_support::write_later_volumes(parts, archive);
    fuzz_support::write_whole_file(password, "secret\n", 7);

    static const char* const commands[] = {"x", "t", "l", "cw"};
    const std::string command = commands[switches & 3];
    std::vector<std::string> words{"zok", command};
    if (command == "cw") {
        words.insert(words.end(), {"-c-", archive, comment});
    } else {
        if (command == "x" && (switches & 0x0C) == 0x04) words.push_back("-o");
        if (command == "x" && (switches & 0x0C) == 0x08) words.push_back("-n");
        if (command != "l") words.push_back("-q");
        if (command != "l" && (switches & 0x10)) words.insert(words.end(), {"--password-file", password});
        words.push_back(archive);
        if (command == "x") words.push_back(destination);
        if (switches & 0x20) words.push_back("*.TXT");
    }
    const int code = fuzz_support::run_command(zok_cli::run_read_command, words);
    require(code == 0 || code == 1);

    // Nothing but the archive's files, the password, the comment file of
    // cw and the destination of x.
    std::set<std::string> expected{"zok/", "zok/ARCHIVE.ZOK", "zok/password"};
    for (const std::string& v : volumes) expected.insert("zok/" + v.substr(folder.size() + 1));
    std::vector<std::string> top;
    fuzz_support::list_tree(scratch, &top);
    for (const std::string& name : top) {
        if (command == "x" && name.compare(0, 8, "zok/out/") == 0) continue;
        if (command == "cw" && name == "zok/comment.txt") continue;
        require(expected.count(name) == 1);
    }
    if (command == "cw" && code == 0) require(platform::name_exists(comment.c_str()));

    fuzz_support::require_only_allowed(destination, fuzz_support::allowed_outputs(headers));
    fuzz_support::empty_folder(folder);
    return 0;
}
