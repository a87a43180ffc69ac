// sfx_volume_test.cpp - multi-volume sets: entries split over volumes, the
// volume change's lines, declined and listed continuations, missing disks.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "archive/crc32.h"
#include "archive/format.h"
#include "tests/e2e/sfx_fixture.h"

using namespace sfx_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Builds multi-volume sets from hand-cut pieces of entries and compares the extractor's exact
// output with what each volume change should print. A Part is one piece of an entry inside one
// volume, and write_set turns lists of them into files on disk. The fixture's make_three supplies
// the set that most tests share, while the declined-entry test cuts its own. Tests then test, list
// or extract the set, some after removing or altering a volume.
struct Part {
    std::string name;
    std::string bytes; // stored data of the entry in this volume
    bool continues;
};

// Writes the set: the first volume is a self-extracting file, the others
// plain archives; each volume holds the parts given for it. Every part's
// header carries the whole entry's size and CRC.
void write_set(const std::string& dir, const std::vector<std::string>& volume_names,
               const std::vector<std::vector<Part>>& volumes,
               const std::vector<std::pair<std::string, std::string>>& whole) {
    // Names and volumes are paired by index, so volume_names needs at least as many elements as
    // volumes.
    for (size_t v = 0; v < volumes.size(); ++v) {
        SfxImage volume(v == 0 ? ZOKSFX_PATH : "");
        zok::write::ArchiveWriter& w = volume.w;
        zok::write::writer_begin(&w, {});
        for (const Part& p : volumes[v]) {
            std::string all;
            // The full data is looked up by name. A part whose name is not in whole would get a
            // header with size 0 and the CRC of no data.
            for (const auto& [n, d] : whole)
                if (n == p.name) all = d;
            zok::write::Entry e = file_entry(p.name);
            // Only a part with a successor carries the flag; the last part of an entry goes
            // without it.
            if (p.continues) e.extra_flags = zok::file_continues_in_next;
            zok::write::writer_add_packed_entry(&w, e, std::vector<uint8_t>(p.bytes.begin(), p.bytes.end()),
                                         uint32_t(all.size()),
                                         ~zok::crc32_update(0xFFFFFFFFu, all.data(), all.size()));
        }
        volume.save(dir + "/" + volume_names[v]);
    }
}

class SfxVolumes : public ::testing::Test {
protected:
    TempDir dir;
    // 15000 bytes in three runs of different letters, so pieces joined in the wrong order would
    // not compare equal.
    std::string big = std::string(5000, 'a') + std::string(5000, 'b') + std::string(5000, 'c');
    std::string volume(const std::string& name) { return real_path(dir.path) + "/" + name; }

    // BIG split over three volumes, then SMALL in the last one.
    void make_three() {
        // BIG is cut into 4000, 4100 and 6900 bytes, which add up to 15000. The cuts at 4000 and
        // 8100 fall inside the runs of letters, not between them.
        write_set(dir.path, {"set.exe", "set.Z00", "set.Z01"},
                  {{{"FIRST", "1", false}, {"BIG", big.substr(0, 4000), true}},
                   {{"BIG", big.substr(4000, 4100), true}},
                   {{"BIG", big.substr(8100), false}, {"SMALL", "s", false}}},
                  {{"FIRST", "1"}, {"BIG", big}, {"SMALL", "s"}});
    }
};

TEST_F(SfxVolumes, EntrySplitOverThreeVolumesChecksOnceAtTheEnd) {
    make_three();
    RunResult r = run_sfx(dir / "set.exe", {"-t"}, dir.path);
    // BIG is named once for each of its three parts, but its result appears only after the last
    // one, when the CRC of the whole entry can be checked.
    EXPECT_EQ(r.out, banner + ok_line("Testing", "FIRST") + "\r\nTesting BIG" +
                         "\r\n\r\nVolume " + volume("set.Z00") + "\r\n\r\nTesting BIG" +
                         "\r\n\r\nVolume " + volume("set.Z01") + "\r\n" +
                         ok_line("Testing", "BIG") + ok_line("Testing", "SMALL") + done);
    EXPECT_EQ(r.exit_code, 0);

    std::string work = dir / "out";
    testing_support::make_dirs(work);
    r = run_sfx(dir / "set.exe", {}, work);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Compared through EXPECT_TRUE, so a mismatch does not print 15000 bytes twice.
    EXPECT_TRUE(read_file(work + "/BIG") == big);
}

TEST_F(SfxVolumes, ListingShowsEachPartAndTheVolumeLines) {
    make_three();
    RunResult r = run_sfx(dir / "set.exe", {"-v"}, dir.path);
    EXPECT_EQ(r.out, banner + "\r\nFIRST\r\nBIG" + "\r\n\r\nVolume " + volume("set.Z00") +
                         "\r\n\r\nExtracting BIG\r\nBIG" + "\r\n\r\nVolume " + volume("set.Z01") +
                         "\r\n\r\nExtracting BIG\r\nBIG\r\nSMALL" + done);
    EXPECT_EQ(r.exit_code, 0);
}

TEST_F(SfxVolumes, DeclinedEntryIsAnnouncedAgainInTheNextVolume) {
    write_set(dir.path, {"d.exe", "d.Z00"},
              {{{"BIG", big.substr(0, 7000), true}}, {{"BIG", big.substr(7000), false}}},
              {{"BIG", big}});
    std::string work = dir / "w";
    testing_support::make_dirs(work);
    write_file(work + "/BIG", "mine");
    const std::string question = " already exists. Overwrite: Yes/No/All/Quit ";
    // Two answers are needed: the first n declines BIG in d.exe, the second declines it again when
    // d.Z00 brings its remaining part.
    RunResult r = run_sfx(dir / "d.exe", {}, work, "nn");
    EXPECT_EQ(r.out, banner + "\r\nExtracting BIG\r\nBIG" + question + "n" + "\r\n\r\nVolume " +
                         volume("d.Z00") + "\r\n\r\nExtracting BIG" + "\r\nExtracting BIG\r\nBIG" +
                         question + "n" + done);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(work + "/BIG"), "mine");
}

TEST_F(SfxVolumes, MissingVolumeAsksForTheDiskUntilInputEnds) {
    make_three();
    std::remove((dir / "set.Z01").c_str());
    // The single key answers the first request for the disk. The volume is still absent, so the
    // request is printed a second time, meets the end of the input, and the run exits with 1.
    RunResult r = run_sfx(dir / "set.exe", {"-t"}, dir.path, "k");
    std::string insert = "\r\nInsert disk with " + volume("set.Z01");
    EXPECT_EQ(r.out, banner + ok_line("Testing", "FIRST") + "\r\nTesting BIG" + "\r\n\r\nVolume " +
                         volume("set.Z00") + "\r\n\r\nTesting BIG" + insert + insert);
    EXPECT_EQ(r.exit_code, 1);
}

TEST_F(SfxVolumes, LaterVolumeFoundRegardlessOfLetterCaseAndMustStartWithTheMarker) {
    make_three();
    std::rename((dir / "set.Z00").c_str(), (dir / "SET.z00").c_str());
    RunResult r = run_sfx(dir / "set.exe", {"-t"}, dir.path);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // A later volume that is itself a self-extracting file is not searched.
    std::string stub = read_file(ZOKSFX_PATH);
    // The old volume is read completely before write_file replaces it, since arguments are
    // evaluated before the call.
    write_file(dir / "SET.z00", stub + read_file(dir / "SET.z00"));
    r = run_sfx(dir / "set.exe", {"-t"}, dir.path);
    // 16 is the length of the expected ending: two line-break characters and 14 of text.
    EXPECT_EQ(r.out.substr(r.out.size() - 16), "\r\nBroken archive");
    EXPECT_EQ(r.exit_code, 1);
}

} // namespace
