// extract_hardening_test.cpp - what the programs that extract files (the
// plain stub and `zok x`) must never do with a hostile archive or
// destination: write through a link at an output name, keep an old file's
// mode over the entry's, walk an archive without end, leave half a file
// behind after a failure or a signal, or pass over a directory they could
// not make.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <vector>

#include "archive/crc32.h"
#include "archive/format.h"
#include "tests/e2e/sfx_fixture.h"
#include "tests/e2e/zok_fixture.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

using namespace sfx_test;
using testing_support::directory_names;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// symlink_status looks at the name itself and does not follow it, so a link whose target is gone
// still counts. With ec passed in, a missing path gives false instead of an exception.
bool is_link(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

// A folder that is there and holds nothing.
bool is_empty_folder(const std::string& path) {
    // A link to a folder does not count as a folder here, as the status is that of the link. The
    // folder test stands first so that directory_names is not asked about a path that is not
    // there.
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)) &&
           directory_names(path).empty();
}

using testing_support::file_mode;

// The words after "x" are the caller's: options, the archive, then a destination if there is one.
// With no destination the files land in cwd, which is why most tests pass their work folder there.
RunResult zok_x(const std::vector<std::string>& args, const std::string& cwd,
                const std::string& input = "") {
    std::vector<std::string> words{"x"};
    words.insert(words.end(), args.begin(), args.end());
    return zok_test::run_zok(words, cwd, input);
}

// The archive's bytes with the stored entry's data spoilt, so it fails its
// check: the last byte of the image is its last data byte.
void spoil_last_byte(const std::string& path) {
    std::string image = read_file(path);
    // XOR with a value other than 0 changes the byte whatever it was: the final "\n" (0x0A) of
    // "new text\n" becomes 0x5F. The image must not be empty, and its last entry must have data,
    // or the change would hit something else.
    image.back() = char(image.back() ^ 0x55);
    write_file(path, image);
    // The stub is started as a program, so the rewritten file must be executable whatever mode the
    // write left.
    testing_support::set_file_mode(path, 0755);
}

} // namespace

// ---- links and modes at output names --------------------------------------

TEST(ExtractHardening, AnOverwrittenNameIsReplacedNeverWrittenThrough) {
    struct Case {
        const char* what;
        bool sfx;          // else zok x -o
        bool spoilt;       // the entry fails its check
    };
    const Case cases[] = {
        {"stub, Yes to the question", true, false},
        {"stub, an entry that fails its check", true, true},
        {"zok x -o", false, false},
        {"zok x -o, an entry that fails its check", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string work = dir / "work";
        testing_support::make_dirs(work);
        write_file(dir / "victim", "precious\n");
        // The link's target is resolved from the folder of the link, so it leads to dir/victim, a
        // file that exists. A program that opened README.TXT for writing in the plain way would
        // overwrite "precious".
        std::filesystem::create_symlink("../victim", work + "/README.TXT");
        std::string archive = make_sfx(dir / "a.exe", {}, {{file_entry("README.TXT"), "new text\n"}});
        if (c.spoilt) spoil_last_byte(archive);

        // The two programs get their leave to overwrite in different ways: the stub asks and reads
        // "y" from its input, while zok x is given -o.
        RunResult r = c.sfx ? run_sfx(archive, {}, work, "y") : zok_x({"-o", archive}, work);
        EXPECT_EQ(r.exit_code, c.spoilt ? 1 : 0) << r.out << r.err;
        EXPECT_EQ(read_file(dir / "victim"), "precious\n");
        // A replacement that fails its check never takes the name: what
        // stood there, the link, stays as it was.
        EXPECT_EQ(is_link(work + "/README.TXT"), c.spoilt);
        if (!c.spoilt) {
            EXPECT_EQ(read_file(work + "/README.TXT"), "new text\n");
        }
    }
}

TEST(ExtractHardening, AReadOnlyEntryOverAWritableFileIsReadOnly) {
    for (bool sfx : {true, false}) {
        SCOPED_TRACE(sfx ? "stub" : "zok x -o");
        TempDir dir;
        std::string work = dir / "work";
        testing_support::make_dirs(work);
        write_file(work + "/RO.TXT", "old");
        // The old file starts with a write bit set. Reusing it and changing just its contents
        // would keep 0644, so the mode check below tells a file with the entry's mode from one
        // that kept its own.
        testing_support::set_file_mode(work + "/RO.TXT", 0644);
        std::string archive =
            make_sfx(dir / "a.exe", {}, {{file_entry("RO.TXT", 0x21), "read only\n"}});
        RunResult r = sfx ? run_sfx(archive, {}, work, "y") : zok_x({"-o", archive}, work);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(read_file(work + "/RO.TXT"), "read only\n");
        // 0222 covers the write bits of owner, group and others. A kept 0644 would give 0200 and
        // fail; 0444 gives 0 and passes.
        EXPECT_EQ(file_mode(work + "/RO.TXT") & 0222, 0u) << std::oct << file_mode(work + "/RO.TXT");
    }
}

// ---- walks that end --------------------------------------------------------

TEST(ExtractHardening, AFileHeaderWhoseSizeWrapsIsABrokenArchive) {
    TempDir dir;
    SfxImage sfx;
    zok::write::writer_begin(&sfx.w, {});
    // The image's size just before an entry is added is the position at which that entry's header
    // will start.
    const uint32_t a_at = uint32_t(sfx.image.size());
    zok::write::writer_add_entry(&sfx.w, file_entry("A"), "aaa");
    const uint32_t b_at = uint32_t(sfx.image.size());
    zok::write::writer_add_entry(&sfx.w, file_entry("B"), "bbb");
    // B's packed size wraps the next block's position round to A's header:
    // a walk that follows it reads A and B for ever.
    uint8_t* header = sfx.image.data() + b_at;
    // The next block lies at b_at + header size + 1 byte of name + packed size, in 32 bits. With a
    // header of 30 bytes, say, A at 100 and B at 134, the size becomes 100 - 165, which wraps to
    // 4294967231; 165 plus that is 4294967396, which wraps to 100, A's position.
    zok::put_le32(header + 7, a_at - (b_at + uint32_t(zok::file_header_size) + 1));
    // The header's check covers the changed size, so it is made anew after that change. With the
    // old check the archive would be refused for a bad header and the wrapped position would not
    // be tested. The name, one byte long, starts right behind the header.
    zok::put_le16(header, zok::file_header_check(header, header + zok::file_header_size, 1));
    std::string archive = sfx.save(dir / "wrap.exe");

    struct Case {
        const char* switch_;
        std::string out;
    };
    // The whole output is compared, so A must appear once and B not at all: the stub has to find
    // the bad size before it names B. A second round through A would show as extra text.
    const Case cases[] = {
        {"-v", banner + "\r\nA\r\nBroken archive"},
        {"-t", banner + ok_line("Testing", "A") + "\r\nBroken archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switch_);
        RunResult r = run_sfx(archive, {c.switch_}, dir.path);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.exit_code, 1);
    }
    for (const char* command : {"t", "l"}) {
        SCOPED_TRACE(command);
        RunResult r = zok_test::run_zok({command, archive}, dir.path);
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.err.find("broken archive"), std::string::npos) << r.err;
    }
}

// ---- no half files ---------------------------------------------------------

TEST(ExtractHardening, AFailedWriteLeavesNoPartialFile) {
    TempDir dir;
    // One archive serves all three runs, since the fault is picked at run time through ZOK_FAULT.
    // Each run has a work folder of its own, so no run meets a file named BIG from the one before.
    make_sfx(dir / "f.exe", {}, {{file_entry("BIG"), std::string(20000, 'd')}}, ZOKSFX_FAULTS_PATH);
    for (const char* fault : {"write:2", "full:2", "short:1"}) {
        SCOPED_TRACE(fault);
        std::string work = dir / fault;
        testing_support::make_dirs(work);
        RunResult r = run_sfx(dir / "f.exe", {}, work, "", {std::string("ZOK_FAULT=") + fault});
        EXPECT_EQ(r.out, banner + "\r\nExtracting BIG\r\nWrite error");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_FALSE(file_exists(work + "/BIG"));
    }
}

namespace {

// A volume set whose second volume is a FIFO nobody writes: the reader
// blocks in opening it with the split entry's file written in part.
struct StalledSet {
    // dir must stay the first member: members are initialised in the order of their declaration,
    // and work is built from dir.
    TempDir dir;
    std::string work = dir / "work";
    std::string first;
    // Random data stored with -m0 keeps its size, so the split point can be worked out. For a size
    // of 120000, zok gets volumes of 60000 bytes; the self-extracting set gets 60000 plus the
    // stub's size, because the stub takes up room in the first volume. The checks are EXPECT, as
    // gtest's ASSERT macros return from the function and cannot be used in a constructor.
    StalledSet(bool sfx, const std::string& name, size_t size) {
        testing_support::make_dirs(dir / "in");
        testing_support::make_dirs(work);
        write_file(dir / ("in/" + name), zok_test::random_bytes(size, 7));
        first = dir / (sfx ? "set" : "set.zok");
        // The first volume holds the stub and half the entry.
        size_t volume = size / 2 + (sfx ? read_file(ZOKSFX_PATH).size() : 0);
        std::vector<std::string> args{"a", "-m0", "-v", std::to_string(volume)};
        if (sfx) args.push_back("-sfx");
        args.push_back(first);
        args.push_back("in");
        RunResult made = zok_test::run_zok(args, dir.path);
        EXPECT_EQ(made.exit_code, 0) << made.err;
        std::string second = dir / (sfx ? "set.Z00" : "set.z00");
        // The extension may be in upper or lower case, so the other spelling is tried when the
        // first is not there. The FIFO must take exactly the name zok gave the volume, or the
        // reader would report it missing instead of blocking.
        if (!file_exists(second)) second = dir / (sfx ? "set.z00" : "set.Z00");
        EXPECT_TRUE(file_exists(second));
        std::filesystem::remove(second);
        // Opening a FIFO for reading blocks until someone opens it for writing. That stops the
        // extraction at a known point, with no race against its end.
        EXPECT_TRUE(testing_support::make_fifo(second));
    }
};

// Waits until path holds at least size bytes.
bool wait_for_size(const std::string& path, uintmax_t size) {
    // The file may not exist at the first tries. file_size then returns the largest uintmax_t,
    // which would pass the comparison, so ec has to be checked as well.
    return testing_support::wait_until([&] {
        std::error_code ec;
        uintmax_t have = std::filesystem::file_size(path, ec);
        return !ec && have >= size;
    });
}

} // namespace

TEST(ExtractHardening, ASignalDuringAnExtractionLeavesNoPartialFile) {
    struct Case {
        const char* what;
        bool sfx;
        int sig;
    };
    const Case cases[] = {
        {"stub, SIGTERM", true, SIGTERM},
        {"stub, SIGINT", true, SIGINT},
        {"stub, SIGHUP", true, SIGHUP},
        {"zok x, SIGTERM", false, SIGTERM},
        {"zok x, SIGINT", false, SIGINT},
        {"zok x, SIGHUP", false, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StalledSet set(c.sfx, "DATA.BIN", 120000);
        std::vector<std::string> argv =
            c.sfx ? std::vector<std::string>{set.first} : std::vector<std::string>{ZOK_PATH, "x", set.first};
        testing_support::Child child;
        testing_support::ChildOptions options;
        options.cwd = set.work;
        ASSERT_TRUE(testing_support::start_program(child, argv, options));
        // The name is free here, so the data grows under the final name itself. Over an old file
        // it grows under another name, which is why the replacement test further down has to
        // search the folder.
        std::string out = set.work + "/in/DATA.BIN";
        // Both have written whole pieces of the first part by then and wait
        // for the second volume: asleep in opening the FIFO.
        bool started = wait_for_size(out, c.sfx ? 4096 : 16384);
        // The size alone shows that writing has begun; the sleep shows that the process has
        // reached the FIFO. Both sizes waited for are well below the 60000 bytes of the entry that
        // the first volume holds.
        EXPECT_TRUE(testing_support::wait_until_sleeping(child.pid));
        EXPECT_TRUE(testing_support::send_signal(child, c.sig));
        testing_support::ChildEnd end = testing_support::wait_for_end(child);
        EXPECT_TRUE(started);
        // The process has to end by the signal itself and not with an exit code of its own, so
        // that its parent can see what stopped it. The partial file must be gone by then.
        EXPECT_TRUE(testing_support::killed_by(end, c.sig)) << end;
        EXPECT_FALSE(file_exists(out));
    }
}

TEST(ExtractHardening, AMissingVolumeLeavesNoPartialFile) {
    for (bool sfx : {true, false}) {
        SCOPED_TRACE(sfx ? "stub, end of input at Insert disk" : "zok x");
        StalledSet set(sfx, "DATA.BIN", 120000);
        // One of the two spellings does not exist; remove returns false for it and does not throw,
        // so both can be tried blindly.
        std::filesystem::remove(set.dir / "set.Z00");
        std::filesystem::remove(set.dir / "set.z00");
        RunResult r = sfx ? run_sfx(set.first, {}, set.work) : zok_x({set.first}, set.work);
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        if (sfx) EXPECT_NE(r.out.find("\r\nInsert disk with "), std::string::npos) << r.out;
        else EXPECT_NE(r.err.find("is missing"), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(set.work + "/in/DATA.BIN"));
    }
}

// ---- directories -----------------------------------------------------------

TEST(ExtractHardening, ADirectoryThatCannotBeMadeIsAFailure) {
    TempDir dir;
    // F comes after D on purpose: it shows that a directory that fails does not stop the entries
    // behind it, though the exit code still reports the failure.
    std::string archive = make_sfx(dir / "d.exe", {}, {{dir_entry("D"), ""}, {file_entry("F"), "f"}});
    for (bool sfx : {true, false}) {
        SCOPED_TRACE(sfx ? "stub" : "zok x");
        // Each program gets its own folder, so the second one does not find the F that the first
        // has written.
        std::string work = dir / (sfx ? "stub" : "zok");
        testing_support::make_dirs(work);
        write_file(work + "/D", "a file where the directory belongs");
        RunResult r = sfx ? run_sfx(archive, {}, work) : zok_x({archive}, work);
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        if (sfx) {
            EXPECT_EQ(r.out, banner + "\r\nExtracting D\r\nCannot create D" + ok_line("Extracting", "F") +
                                 done);
        } else {
            EXPECT_NE(r.out.find("D: cannot create directory"), std::string::npos) << r.out;
        }
        EXPECT_EQ(read_file(work + "/F"), "f");
    }
}

// ---- beneath the destination ------------------------------------------------

TEST(ExtractHardening, NothingIsWrittenThroughALinkBelowTheDestination) {
    struct Case {
        const char* what;
        bool sfx;
        zok::write::Entry entry;
    };
    const Case cases[] = {
        {"stub, a file behind the link", true, file_entry("SUB\\F.TXT")},
        {"stub, a directory behind the link", true, dir_entry("SUB\\D")},
        {"stub, a directory that is the link", true, dir_entry("SUB")},
        {"zok x, a file behind the link", false, file_entry("SUB\\F.TXT")},
        {"zok x, a directory behind the link", false, dir_entry("SUB\\D")},
        {"zok x, a directory that is the link", false, dir_entry("SUB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string work = dir / "work";
        testing_support::make_dirs(work);
        testing_support::make_dirs(dir / "outside");
        // The target exists and can be written to, so an extraction through the link would succeed
        // and leave something in outside. A refusal therefore comes from the link and not from a
        // missing folder.
        std::filesystem::create_symlink("../outside", work + "/SUB");
        // The attribute bit 0x10 tells the directory rows from the file rows; a directory entry
        // carries no data.
        const bool is_dir = (c.entry.attributes & 0x10) != 0;
        std::string archive = make_sfx(dir / "a.exe", {}, {{c.entry, is_dir ? "" : "data"},
                                                           {file_entry("OK.TXT"), "ok"}});
        std::string shown = c.entry.name;
        // Entries store "\" between folders, but both programs print "/": SUB\F.TXT is expected in
        // the messages as SUB/F.TXT.
        std::replace(shown.begin(), shown.end(), '\\', '/');
        RunResult r = c.sfx ? run_sfx(archive, {}, work) : zok_x({archive}, work);
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        if (c.sfx) {
            EXPECT_NE(r.out.find("\r\nExtracting " + shown + "\r\nCannot create " + shown + "\r\n"),
                      std::string::npos)
                << r.out;
        } else {
            EXPECT_NE(r.out.find(shown + ": not extracted: a symbolic link stands in its path\n"),
                      std::string::npos)
                << r.out;
        }
        EXPECT_TRUE(is_empty_folder(dir / "outside"));
        // The link must also survive: replacing it with a real directory would keep outside empty,
        // yet destroy something of the user's.
        EXPECT_TRUE(is_link(work + "/SUB"));
        EXPECT_EQ(read_file(work + "/OK.TXT"), "ok");
    }
}

TEST(ExtractHardening, TheDestinationItselfMayBeALink) {
    TempDir dir;
    testing_support::make_dirs(dir / "real");
    std::filesystem::create_symlink("real", dir / "dest");
    std::string archive = make_sfx(dir / "a.exe", {}, {{file_entry("D\\F.TXT"), "f"}});
    // A link that the user names as the destination is followed; the refusal in the test above
    // concerns links below it. D\F.TXT thus ends up in real/D/F.TXT.
    RunResult r = zok_x({archive, "dest"}, dir.path);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(read_file(dir / "real/D/F.TXT"), "f");
}

TEST(ExtractHardening, AReplacementThatFailsItsCheckLeavesTheOldFile) {
    struct Case {
        const char* what;
        bool sfx;
        bool old_file;  // else the name is free
    };
    const Case cases[] = {
        {"stub, Yes over an old file", true, true},
        {"stub, a new file", true, false},
        {"zok x -o over an old file", false, true},
        {"zok x -o, a new file", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string work = dir / "work";
        testing_support::make_dirs(work);
        if (c.old_file) write_file(work + "/DATA.TXT", "the user's own\n");
        std::string archive = make_sfx(dir / "a.exe", {}, {{file_entry("DATA.TXT"), "new data\n"}});
        spoil_last_byte(archive);
        RunResult r = c.sfx ? run_sfx(archive, {}, work, "y") : zok_x({"-o", archive}, work);
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        // Both streams are searched together, so the test does not depend on which of them a
        // program uses for this message.
        EXPECT_NE((r.out + r.err).find("CRC FAILED"), std::string::npos) << r.out;
        if (c.old_file) {
            EXPECT_EQ(read_file(work + "/DATA.TXT"), "the user's own\n");
            // The exact list of names also catches a temporary file left beside the old one, which
            // a check of the contents alone would miss.
            EXPECT_EQ(directory_names(work), std::vector<std::string>{"DATA.TXT"});
        } else {
            EXPECT_TRUE(is_empty_folder(work));
        }
    }
}

TEST(ExtractHardening, ASignalDuringAReplacementLeavesTheOldFile) {
    for (bool sfx : {true, false}) {
        SCOPED_TRACE(sfx ? "stub, Yes" : "zok x -o");
        StalledSet set(sfx, "DATA.BIN", 120000);
        testing_support::make_dirs(set.work + "/in");
        write_file(set.work + "/in/DATA.BIN", "old");
        std::vector<std::string> argv = sfx ? std::vector<std::string>{set.first}
                                            : std::vector<std::string>{ZOK_PATH, "x", "-o", set.first};
        testing_support::Child child;
        testing_support::ChildOptions options;
        options.cwd = set.work;
        // The stub needs a "y" while it runs, so it gets a pipe for its keys; zok x has its answer
        // in -o.
        options.keys_on_pipe = sfx;
        ASSERT_TRUE(testing_support::start_program(child, argv, options));
        if (sfx) testing_support::type_keys(child, "y");
        // The new data grows under a temporary name beside the old file
        // until the reader waits for the second volume.
        bool started = testing_support::wait_until([&] {
            for (const std::string& name : directory_names(set.work + "/in")) {
                std::error_code ec;
                // The temporary name is not fixed here: whatever is not DATA.BIN counts. ec is
                // read after file_size has set it, because a file that vanishes after the listing
                // gives the largest value, which passes the size test.
                if (name != "DATA.BIN" &&
                    std::filesystem::file_size(set.work + "/in/" + name, ec) >= 16384 && !ec)
                    return true;
            }
            return false;
        });
        EXPECT_TRUE(testing_support::wait_until_sleeping(child.pid));
        EXPECT_TRUE(testing_support::send_signal(child, SIGTERM));
        testing_support::ChildEnd end = testing_support::wait_for_end(child);
        EXPECT_TRUE(started);
        EXPECT_TRUE(testing_support::killed_by(end, SIGTERM)) << end;
        EXPECT_EQ(read_file(set.work + "/in/DATA.BIN"), "old");
        EXPECT_EQ(directory_names(set.work + "/in"), std::vector<std::string>{"DATA.BIN"});
    }
}

TEST(ExtractHardening, NamesWithControlBytesAreRefused) {
    TempDir dir;
    std::string work = dir / "work";
    testing_support::make_dirs(work);
    // One name holds a line feed and the other a terminal escape sequence. OK.TXT follows them to
    // show that a refused name costs that entry alone.
    std::string archive = make_sfx(dir / "a.exe", {}, {{file_entry("A\nB"), "x"},
                                                       {file_entry("ESC\x1B[2J"), "y"},
                                                       {file_entry("OK.TXT"), "ok"}});
    RunResult s = run_sfx(archive, {}, work);
    EXPECT_EQ(s.exit_code, 1);
    EXPECT_NE(s.out.find("\r\nExtracting A\nB\r\nUnsafe name, not extracted"), std::string::npos) << s.out;
    EXPECT_EQ(directory_names(work), std::vector<std::string>{"OK.TXT"});
    // Without this the file from the stub's run would still be there, and the last check could not
    // show that zok x extracted it too.
    std::filesystem::remove(work + "/OK.TXT");
    RunResult z = zok_x({archive}, work);
    EXPECT_EQ(z.exit_code, 1);
    EXPECT_NE(z.out.find(": unsafe name, not extracted"), std::string::npos) << z.out;
    EXPECT_EQ(directory_names(work), std::vector<std::string>{"OK.TXT"});
}

TEST(ExtractHardening, TheStubCannotCreateAnEmptyName) {
    TempDir dir;
    std::string work = dir / "work";
    testing_support::make_dirs(work);
    std::string archive = make_sfx(dir / "a.exe", {}, {{file_entry(""), "x"}, {file_entry("OK.TXT"), "ok"}});
    RunResult r = run_sfx(archive, {}, work);
    EXPECT_EQ(r.exit_code, 1);
    // With an empty name both messages end in a bare space. The match runs on into the next
    // entry's line, which proves that the stub goes on after the failure.
    EXPECT_NE(r.out.find("\r\nExtracting \r\nCannot create \r\nExtracting OK.TXT"), std::string::npos)
        << r.out;
}
