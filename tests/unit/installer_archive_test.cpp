// installer_archive_test.cpp - the installer finding the archive in its own
// file and reading the comment as its script.
#include <gtest/gtest.h>

#include "platform/file_source.h"

#include <string>
#include <vector>

#include "installer/archive.h"
#include "installer/installation.h"
#include "tests/support/files.h"
#include "tests/unit/installer_fixture.h"
#include "write/writer.h"

using installer_test::ScriptRun;

namespace {

// prefix, then an archive with the comment and one entry, written to a file.
std::string image_file(const testing_support::TempDir& dir, const std::string& prefix,
                       const zok::write::ArchiveOptions& options) {
    std::vector<uint8_t> image;
    zok::write::ArchiveWriter w;
    w.out.memory = &image;
    // The prefix goes in before writer_begin, so the archive starts at offset prefix.size(), and
    // that is the offset the tests expect back.
    zok::write::writer_append(&w, prefix.data(), prefix.size());
    zok::write::writer_begin(&w, options);
    zok::write::Entry e;
    e.name = "A.TXT";
    zok::write::writer_add_entry(&w, e, "a\n");
    // The file name is fixed, so a second image in the same TempDir replaces the first; use one
    // image before building the next.
    std::string path = dir / "setup.exe";
    testing_support::write_file(path, std::string(image.begin(), image.end()));
    return path;
}

// What a search reported. The offset is 0 when nothing was found and the exit code is 0 unless the
// installer is ending, so a table can compare the three fields for failures too.
struct Found {
    bool found;
    uint32_t offset;
    int exit_code;
};

Found find(const std::string& path) {
    ScriptRun r;
    // find_archive gets an installer whose walk options, open file and source are already in
    // place, so they are set here by hand; run_installation, used further down, takes only the
    // path.
    r.s.run.archive.options = installer::installer_walk_options();
    EXPECT_EQ(platform::file_open_read(path.c_str(), &r.s.run.archive_file), platform::IoStatus::ok);
    r.s.run.archive.source = platform::file_source(&r.s.run.archive_file);
    bool found = installer::find_archive(r.s);
    platform::file_close(&r.s.run.archive_file);
    return {found, found ? r.s.run.archive.volume_start : 0, r.s.ending ? r.s.exit_code : 0};
}

TEST(FindArchive, WhereTheInstallerLooks) {
    testing_support::TempDir dir;
    zok::write::ArchiveOptions plain;
    // The literal is split because E is a hex digit and would otherwise become part of the \x7f
    // escape. With 4 bytes of signature and 100 of filler, the archive starts at 104.
    std::string elf = std::string("\x7f" "ELF", 4) + std::string(100, 'x');
    // A long stretch without the marker's first byte does not end the search.
    std::string long_stretch = std::string("\x7f" "ELF", 4) + std::string(70000, '\0');
    // The four bytes stand at offset 22, while the real archive follows at 2 + 20 + 4 + 50 = 76.
    // The case expects "not found": the search stops at the first match and does not go on to the
    // real one.
    std::string false_hit = std::string("MZ") + std::string(20, 'x') + "Zok!" + std::string(50, 'x');
    struct Case {
        const char* what;
        std::string prefix;
        zok::write::ArchiveOptions options;
        bool found;
        uint32_t offset;
    };
    zok::write::ArchiveOptions broken;
    broken.corrupt_main_check = true;
    // The offsets are prefix lengths: 2 + 1000 = 1002 and 4 + 70000 = 70004. With a bare "MZ" the
    // archive starts at 2, inside the bytes that the search skips.
    const Case cases[] = {
        {"a plain archive", "", plain, true, 0},
        {"behind a DOS program", "MZ" + std::string(1000, 'x'), plain, true, 1002},
        {"behind a Linux program", elf, plain, true, 104},
        {"behind a long stretch", long_stretch, plain, true, 70004},
        {"neither an archive nor a program", "#!/bin/sh\n", plain, false, 0},
        {"the first four marker bytes are all that is compared", false_hit, plain, false, 0},
        {"a main header that fails its check", "MZ" + std::string(20, 'x'), broken, false, 0},
        {"the search starts behind the first 7 bytes", "MZ", plain, false, 0},
        {"beyond the search window", "MZ" + std::string(installer::inst_search_limit + 10, 'x'), plain,
         false, 0},
    };
    for (const Case& c : cases) {
        Found f = find(image_file(dir, c.prefix, c.options));
        EXPECT_EQ(f.found, c.found) << c.what;
        EXPECT_EQ(f.offset, c.offset) << c.what;
        // Finding nothing is no error at this level: find_archive only returns false and leaves
        // the exit code alone.
        EXPECT_EQ(f.exit_code, 0) << c.what;
    }
}

TEST(LoadScript, RunsTheCommentAndChecksIt) {
    testing_support::TempDir dir;
    zok::write::ArchiveOptions options;
    // The script installs nothing: it ends before the entries.
    options.comment = "X = \"from the archive\"\r\nEXIT 0\r\n";
    std::string path = image_file(dir, "MZ" + std::string(20, 'x'), options);
    ScriptRun r;
    installer::run_installation(r.s, path.c_str());
    EXPECT_EQ(r.var("X"), "from the archive");
    EXPECT_EQ(r.s.exit_code, 0);

    // Same script, but its check value is wrong: the comment must not run at all, so X stays unset
    // and the exit code is 2, that of a damaged archive.
    options.corrupt_comment_check = true;
    path = image_file(dir, "MZ" + std::string(20, 'x'), options);
    ScriptRun bad;
    installer::run_installation(bad.s, path.c_str());
    EXPECT_EQ(bad.var("X"), "<unset>");
    EXPECT_EQ(bad.s.exit_code, 2);

    // A file that cannot be opened ends with 7, the code of open_failed.
    ScriptRun missing;
    installer::run_installation(missing.s, (dir / "no-such-file").c_str());
    EXPECT_EQ(missing.s.exit_code, 7);
}

} // namespace
