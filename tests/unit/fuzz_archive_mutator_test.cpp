// fuzz_archive_mutator_test.cpp - the archive fuzz targets' mutator: after
// names, attributes and comment texts are changed behind the checks, the
// repair makes every program's reader take the archive again (its
// authenticity record stored, when it was packed), and a mutation depends on
// its seed alone.
#include "fuzz/archive_mutator.h"
#include "fuzz/fuzz_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/authenticity_check.h"
#include "tests/support/files.h"

// libFuzzer's mutation, as the targets call it; here a fixed change (one
// byte flipped in the middle), so a test sees what the mutator adds to it.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size) {
    if (size == 0 && max_size > 0) data[size++] = 'A';
    if (size > 0) data[size / 2] ^= 0x21;
    return size;
}

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> archive_seeds() {
    std::vector<Bytes> seeds;
    const std::string dir = std::string(ZOK_FUZZ_DIR) + "/seeds/fuzz_blocks";
    for (const std::string& name : testing_support::directory_names(dir)) {
        if (name[0] == '.') continue;
        std::string bytes = testing_support::read_file(dir + "/" + name);
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    return seeds;
}

// Changes what the checks cover: a byte of every name, the attributes of
// every entry, a byte of a stored comment's text.
void damage(Bytes* image) {
    for (const fuzz_support::FoundVolume& v : fuzz_support::find_volumes(image->data(), image->size(), 0)) {
        for (const fuzz_support::FoundBlock& b : v.blocks) {
            if (b.type != zok::block_file) continue;
            if (b.name_size > 0) (*image)[b.name_at] ^= 0x01;
            (*image)[b.start + 28] ^= 0x01;
        }
        const size_t comment_at = v.start + zok::marker_size + zok::main_header_size;
        if (v.comment && (*image)[comment_at + 10] == zok::method_stored &&
            zok::get_le16(image->data() + comment_at + 5) > zok::comment_header_size)
            (*image)[comment_at + zok::comment_header_size] ^= 0x01;
    }
}

// Walks every volume with each program's rules: true when every one reads
// to its end, its comment and authenticity block pass where it has them.
bool every_program_reads(const Bytes& image, std::string* what) {
    static zok::Workspace work;
    for (const fuzz_support::FoundVolume& v : fuzz_support::find_volumes(image.data(), image.size(), 0)) {
        zok::MemoryBytes file = {image.data() + v.file_start, v.end - v.file_start};
        for (int which = 0; which < fuzz_support::program_walks; ++which) {
            zok::ArchiveReader r;
            r.source = zok::memory_source(&file);
            r.options = fuzz_support::program_walk(which);
            if (zok::begin_volume(r, uint32_t(v.start - v.file_start)) != zok::ReadStatus::ok) {
                *what = "main header";
                return false;
            }
            zok::ReadStatus status;
            while ((status = zok::next_entry(r)) == zok::ReadStatus::ok) {
            }
            if (status != zok::ReadStatus::end) {
                *what = "file header";
                return false;
            }
            zok::CommentRules rules;
            rules.length = zok::CommentLength::header_size;
            std::memset(&work.unpacker, 0, sizeof work.unpacker);
            zok::CommentOutcome comment = zok::read_comment(r, rules, work).outcome;
            if (comment != zok::CommentOutcome::none && comment != zok::CommentOutcome::ok) {
                *what = "comment";
                return false;
            }
            if (r.main.head.block_flags & zok::main_has_authenticity) {
                std::memset(&work.unpacker, 0, sizeof work.unpacker);
                if (zok::check_authenticity_block(r, zok::AuthenticityRules(), &work).outcome !=
                    zok::AuthenticityOutcome::ok) {
                    *what = "authenticity";
                    return false;
                }
            }
        }
    }
    return true;
}

TEST(ArchiveMutator, RepairMakesEveryProgramReadTheChangedArchive) {
    const std::vector<Bytes> seeds = archive_seeds();
    ASSERT_FALSE(seeds.empty());
    for (const Bytes& seed : seeds) {
        std::string what;
        ASSERT_TRUE(every_program_reads(seed, &what)) << what;
        Bytes changed = seed;
        damage(&changed);
        EXPECT_FALSE(every_program_reads(changed, &what));
        // A packed authenticity record is put right once it is stored.
        while (fuzz_support::store_authenticity_record(&changed, 0)) {
        }
        fuzz_support::Random rng(1);
        fuzz_support::Repairs repairs;
        fuzz_support::repair_all(changed.data(), changed.size(), 0, rng, &repairs);
        EXPECT_TRUE(every_program_reads(changed, &what)) << what;
        EXPECT_FALSE(repairs.checks.empty());
    }
}

TEST(ArchiveMutator, AMutationDependsOnItsSeedAlone) {
    for (const Bytes& seed : archive_seeds()) {
        for (unsigned s : {1u, 2u, 77u, 4000000000u}) {
            Bytes a = seed, b = seed;
            a.resize(seed.size() + 1024);
            b.resize(seed.size() + 1024);
            const size_t na = fuzz_support::mutate_archive(a.data(), seed.size(), a.size(), s, 0);
            const size_t nb = fuzz_support::mutate_archive(b.data(), seed.size(), b.size(), s, 0);
            ASSERT_EQ(na, nb);
            EXPECT_TRUE(std::equal(a.begin(), a.begin() + long(na), b.begin()));
        }
    }
}

} // namespace
