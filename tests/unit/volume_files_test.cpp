// volume_files_test.cpp - the files an archive goes into: without a name
// until the whole set is written, named temporaries where the file system
// has no unnamed files (the fault seam plays such a file system), an
// archive replaced whole, and a name taken by someone else meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault_seam.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tools/zok/write_messages.h"
#include "write/volumes.h"

namespace {

using testing_support::directory_names;

class VolumeFiles : public ::testing::Test {
protected:
    void TearDown() override {
        testing_support::unset_env("ZOK_FAULT");
        platform::fault_seam_reset();
    }
    void fault(const std::string& what) {
        if (what.empty()) testing_support::unset_env("ZOK_FAULT");
        else testing_support::set_env("ZOK_FAULT", what);
        platform::fault_seam_reset();
    }
};

// An entry of size bytes, stored.
struct Stored {
    std::vector<uint8_t> bytes;
    zok::write::MemoryData memory;
    zok::write::EntryData e;
    explicit Stored(size_t size) : bytes(size, 'z') {
        memory.bytes = bytes.data();
        e.entry.name = "X";
        e.size = uint32_t(size);
        e.unpacked_size = uint32_t(size);
        e.split_limit = uint32_t(size);
        e.read = zok::write::read_memory_data;
        e.context = &memory;
    }
};

// The names in dir that are temporary: NAME.tmpXXXXXX.
size_t temporaries(const std::vector<std::string>& names) {
    size_t n = 0;
    for (const std::string& name : names) n += name.find(".tmp") != std::string::npos;
    return n;
}

TEST_F(VolumeFiles, VolumesHaveNoNameUntilTheSetIsWritten) {
    // "unnamed:1": the first volume finds no unnamed file and is named at
    // once; "unnamed:2": the second.
    struct Case {
        const char* fault;
        size_t named_while_written;
    } cases[] = {{"", 0}, {"unnamed:1", 1}, {"unnamed:2", 1}};
    for (const Case& c : cases) {
        for (bool finished : {true, false}) {
            SCOPED_TRACE(std::string(c.fault) + (finished ? " finished" : " abandoned"));
            fault(c.fault);
            testing_support::TempDir dir;
            zok::write::OutputSetup setup;
            setup.path = dir / "SET.ZOK";
            setup.volume_size = 20 + 33 + 500;
            zok::write::OutputSet out;
            ASSERT_TRUE(zok::write::output_begin(&out, setup)) << zok_cli::failure_text(out.failure);
            Stored x(1400);
            ASSERT_TRUE(zok::write::output_add(&out, x.e)) << zok_cli::failure_text(out.failure);
            const std::vector<std::string> meanwhile = directory_names(dir.path);
            EXPECT_EQ(meanwhile.size(), c.named_while_written);
            EXPECT_EQ(temporaries(meanwhile), c.named_while_written);
            if (!finished) {
                zok::write::output_abandon(&out);
                EXPECT_TRUE(directory_names(dir.path).empty());
                continue;
            }
            ASSERT_TRUE(zok::write::output_finish(&out)) << zok_cli::failure_text(out.failure);
            EXPECT_EQ(directory_names(dir.path),
                      std::vector<std::string>({"SET.Z00", "SET.Z01", "SET.ZOK"}));
            EXPECT_EQ(out.bytes_closed, 1400 + 3 * (20 + 33u));
        }
    }
}

// A set of many volumes holds some dozens of them open without a name;
// those closed after them get their temporary names then.
TEST_F(VolumeFiles, ManyVolumesAreNamedAsTheyAreClosedBeyondThoseHeldOpen) {
    testing_support::TempDir dir;
    zok::write::OutputSetup setup;
    setup.path = dir / "SET.ZOK";
    setup.volume_size = 20 + 33 + 100;
    zok::write::OutputSet out;
    ASSERT_TRUE(zok::write::output_begin(&out, setup));
    Stored x(5000);
    ASSERT_TRUE(zok::write::output_add(&out, x.e)) << zok_cli::failure_text(out.failure);
    const size_t named = directory_names(dir.path).size();
    EXPECT_EQ(temporaries(directory_names(dir.path)), named);
    ASSERT_TRUE(zok::write::output_finish(&out)) << zok_cli::failure_text(out.failure);
    const std::vector<std::string> volumes = directory_names(dir.path);
    EXPECT_EQ(volumes.size(), 50u);
    EXPECT_EQ(temporaries(volumes), 0u);
    // All but the open one are closed; 32 of them have no name.
    EXPECT_EQ(named, volumes.size() - 1 - 32);
}

TEST_F(VolumeFiles, AReplacedArchiveStaysUntilTheNewOneIsPutInItsPlace) {
    for (const char* f : {"", "unnamed:1"}) {
        SCOPED_TRACE(f);
        fault(f);
        testing_support::TempDir dir;
        testing_support::write_file(dir / "A.ZOK", "the old archive");
        ASSERT_TRUE(testing_support::set_file_mode(dir / "A.ZOK", 0640));
        zok::write::OutputSetup setup;
        setup.path = dir / "A.ZOK";
        setup.replaces = true;
        setup.permissions = 0640;
        zok::write::OutputSet out;
        ASSERT_TRUE(zok::write::output_begin(&out, setup)) << zok_cli::failure_text(out.failure);
        Stored x(100);
        ASSERT_TRUE(zok::write::output_add(&out, x.e));
        EXPECT_EQ(testing_support::read_file(dir / "A.ZOK"), "the old archive");
        ASSERT_TRUE(zok::write::output_finish(&out)) << zok_cli::failure_text(out.failure);
        EXPECT_EQ(directory_names(dir.path), std::vector<std::string>({"A.ZOK"}));
        EXPECT_EQ(testing_support::read_file(dir / "A.ZOK").size(), 20 + 33 + 100u);
        EXPECT_EQ(testing_support::file_mode(dir / "A.ZOK"), 0640u);
    }
}

// A name that another program takes while the set is written is left to
// it: the run fails, and nothing of it stays.
TEST_F(VolumeFiles, ANameTakenMeanwhileIsLeftAsItIs) {
    for (const char* f : {"", "unnamed:1"}) {
        SCOPED_TRACE(f);
        fault(f);
        testing_support::TempDir dir;
        zok::write::OutputSetup setup;
        setup.path = dir / "SET.ZOK";
        setup.volume_size = 20 + 33 + 500;
        zok::write::OutputSet out;
        ASSERT_TRUE(zok::write::output_begin(&out, setup));
        Stored x(800);
        ASSERT_TRUE(zok::write::output_add(&out, x.e));
        testing_support::write_file(dir / "SET.Z00", "someone else's");
        EXPECT_FALSE(zok::write::output_finish(&out));
        EXPECT_EQ(out.failure.status, zok::write::Status::appeared_meanwhile);
        EXPECT_EQ(out.failure.name, dir / "SET.Z00");
        zok::write::output_abandon(&out);
        EXPECT_EQ(directory_names(dir.path), std::vector<std::string>({"SET.Z00"}));
        EXPECT_EQ(testing_support::read_file(dir / "SET.Z00"), "someone else's");
    }
}

} // namespace
