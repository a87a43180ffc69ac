// sfx_password_test.cpp - enciphered entries in the stub: the password
// question, the question whether to keep it for all entries, and what a
// wrong or empty password does. The entries are enciphered here with the
// archive cipher directly, so the stub is tested independently of zok.
#include <gtest/gtest.h>

#include "archive/crc32.h"
#include "archive/format.h"
#include "tests/e2e/sfx_fixture.h"

using namespace sfx_test;
using testing_support::TempDir;

namespace {


// The data is the plain text; make() enciphers it when encrypted is set, so the expected checksum
// and size can be taken from the same field.
struct Item {
    std::string name;
    std::string data;
    bool encrypted;
};

// The same password enciphers every encrypted item, which lets one answer serve the whole archive.
std::string make(const std::string& path, const std::vector<Item>& items, bool solid = false,
                 const std::string& password = "secret") {
    SfxImage sfx;
    zok::write::ArchiveOptions options;
    options.solid = solid;
    zok::write::writer_begin(&sfx.w, options);
    for (const Item& it : items) {
        zok::write::Entry e = file_entry(it.name);
        // Taken over the plain text before padding. A wrong password therefore shows up only as a
        // failed checksum.
        uint32_t crc = ~zok::crc32_update(0xFFFFFFFFu, it.data.data(), it.data.size());
        if (it.encrypted) {
            e.extra_flags = zok::file_is_encrypted;
            // The true size goes along because encipher() fills up to whole blocks of 16: "first
            // secret text" has 17 bytes and is stored as 32, and the size tells where the padding
            // starts.
            zok::write::writer_add_packed_entry(&sfx.w, e, encipher(password, it.data),
                                         uint32_t(it.data.size()), crc);
        } else {
            zok::write::writer_add_entry(&sfx.w, e, it.data);
        }
    }
    return sfx.save(path);
}

TEST(SfxPassword, QuestionsAndAnswers) {
    // The plain entry between the two encrypted ones shows that it asks nothing and does not
    // disturb a password that was kept.
    const std::vector<Item> items = {
        {"A", "first secret text", true}, {"P", "plain", false}, {"B", "second secret", true}};
    // A password ends with \r or \n, while the Y/N answer is a single key without Enter:
    // "secret\rnsecret\rN" answers four questions. In "secrex\bt\ny" the backspace prints "\b \b"
    // to wipe one star, then t adds it again. An empty password is asked for again at B even after
    // "y". The solid archive asks once and uses the password for B without the second question.
    struct Case {
        const char* what;
        bool solid;
        std::string input;
        std::string expected;
        int exit_code;
    } cases[] = {
        {"yes keeps it for all", false, "secret\ry",
         "\r\nTesting A" + enter + "******" + for_all + "y" + ok_after("A") + ok_line("Testing", "P") +
             "\r\nTesting B" + ok_after("B"),
         0},
        {"no asks again", false, "secret\rnsecret\rN",
         "\r\nTesting A" + enter + "******" + for_all + "n" + ok_after("A") + ok_line("Testing", "P") +
             "\r\nTesting B" + enter + "******" + for_all + "N" + ok_after("B"),
         0},
        {"backspace and a line feed", false, "secrex\bt\ny",
         "\r\nTesting A" + enter + "******\b \b*" + for_all + "y" + ok_after("A") +
             ok_line("Testing", "P") + "\r\nTesting B" + ok_after("B"),
         0},
        {"wrong password", false, "wrong\ry",
         "\r\nTesting A" + enter + "*****" + for_all + "y\t    CRC FAILED" + ok_line("Testing", "P") +
             "\r\nTesting B\t    CRC FAILED",
         1},
        {"empty password asks again", false, "\ry\ry",
         "\r\nTesting A" + enter + for_all + "y\t    CRC FAILED" + ok_line("Testing", "P") +
             "\r\nTesting B" + enter + for_all + "y\t    CRC FAILED",
         1},
        {"end of input", false, "",
         "\r\nTesting A" + enter + for_all + "\t    CRC FAILED" + ok_line("Testing", "P") +
             "\r\nTesting B" + enter + for_all + "\t    CRC FAILED",
         1},
        {"solid never asks for all", true, "secret\r",
         "\r\nTesting A" + enter + "******" + ok_after("A") + ok_line("Testing", "P") +
             "\r\nTesting B" + ok_after("B"),
         0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        make(dir / "p.exe", items, c.solid);
        RunResult r = run_sfx(dir / "p.exe", {"-t"}, dir.path, c.input);
        // "Done" is expected in every case, also after failed checksums; those show in the exit
        // code.
        EXPECT_EQ(r.out, banner + c.expected + done) << c.what;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    }
}

TEST(SfxPassword, LongPasswordEndsByItselfAndExtractionUsesIt) {
    TempDir dir;
    std::string password(128, 'k');
    make(dir / "l.exe", {{"L", "long password data", true}}, false, password);
    // No Enter: the 129th key is already the answer to the next question.
    RunResult r = run_sfx(dir / "l.exe", {}, dir.path, password + "y");
    // Exactly 128 stars and then the echoed "y" show that the last key was not taken into the
    // password.
    EXPECT_EQ(r.out, banner + "\r\nExtracting L" + enter + std::string(128, '*') + for_all + "y" +
                         ok_after("L") + done);
    EXPECT_EQ(r.exit_code, 0);
    // Comparing the whole file also shows that the padding was cut: 18 bytes come back from 32
    // stored.
    EXPECT_EQ(testing_support::read_file(dir / "L"), "long password data");
}

} // namespace
