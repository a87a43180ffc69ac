// keyboard_test.cpp - decoding keys and mouse reports: the strict form of a
// key file, and the terminal's escape sequences through a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "tests/support/streams.h"

namespace {

std::vector<int> keys_of(platform::Keyboard& k) {
    std::vector<int> keys;
    int key = 0;
    while (platform::keyboard_read_key(k, &key) == platform::KeyRead::key) keys.push_back(key);
    return keys;
}

TEST(Keyboard, StreamKeysExtendedKeysAndBrokenReports) {
    const std::string bytes = std::string("a\0Hb", 4) + "\x1b[<0;5;5X" + "\x1b" + std::string("\0", 1);
    platform::Keyboard k;
    platform::keyboard_open_memory(k, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // A broken report is an Esc and the keys after it; a lone 0 at the end
    // is no key.
    std::vector<int> expected = {'a', 256 + 'H', 'b', 27, '[', '<', '0', ';', '5', ';', '5', 'X', 27};
    EXPECT_EQ(keys_of(k), expected);
    EXPECT_TRUE(platform::keyboard_ended(k));
}

TEST(Keyboard, MouseReportsOneAtATime) {
    const std::string bytes = "\x1b[<0;12;7M\x1b[<32;14;8M\x1b[<0;14;8m\x1b[<2;1;30Mq";
    platform::Keyboard k;
    platform::keyboard_open_memory(k, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_FALSE(platform::keyboard_key_waiting(k));  // the press, taken
    EXPECT_EQ(k.mouse.buttons, platform::mouse_left);
    EXPECT_EQ(k.mouse.column, 11);
    EXPECT_EQ(k.mouse.row, 6);
    EXPECT_FALSE(platform::keyboard_key_waiting(k));  // motion with the button held
    EXPECT_EQ(k.mouse.column, 13);
    EXPECT_EQ(k.mouse.buttons, platform::mouse_left);
    EXPECT_FALSE(platform::keyboard_key_waiting(k));  // the release
    EXPECT_EQ(k.mouse.buttons, 0);
    EXPECT_FALSE(platform::keyboard_key_waiting(k));  // a right press below the screen
    EXPECT_EQ(k.mouse.row, 24);
    EXPECT_EQ(k.mouse.press_row[1], 24);
    EXPECT_TRUE(platform::keyboard_key_waiting(k));
    EXPECT_EQ(platform::keyboard_take_presses(k, 0), 1);
    EXPECT_EQ(platform::keyboard_take_presses(k, 0), 0);
    EXPECT_EQ(platform::keyboard_take_presses(k, 1), 1);
    int key = 0;
    EXPECT_EQ(platform::keyboard_read_key(k, &key), platform::KeyRead::key);
    EXPECT_EQ(key, 'q');
    // At the end of the input every button counts as released.
    EXPECT_EQ(platform::keyboard_read_key(k, &key), platform::KeyRead::end_of_input);
    EXPECT_EQ(k.mouse.buttons, 0);
}

TEST(Keyboard, TerminalSequences) {
    testing_support::Pipe pipe;
    ASSERT_TRUE(testing_support::open_pipe(pipe));
    const std::string typed =
        "\x1b[A\x1b[B\x1bOP\x1b[3~\x1b[1;5C\x7f\xc3\xa9\xe2\x82\xac\x1b[<0;3;4Mz\x1b[24~\x1b";
    ASSERT_TRUE(testing_support::write_all(pipe.write_end, typed));
    testing_support::close_end(pipe.write_end);
    platform::Keyboard k;
    platform::keyboard_open_terminal(k, 0, 0x7f, true);
    k.fd = pipe.read_end;
    // Up, Down, F1, Delete; Ctrl+Right names no PC key; the erase character
    // is Backspace; é is 0x82 and the euro sign, absent from the code page,
    // is dropped; the mouse report is no key; F12 is unknown; a lone Esc.
    std::vector<int> expected = {256 + 72, 256 + 80, 256 + 59, 256 + 83, 8, 0x82, 'z', 27};
    EXPECT_EQ(keys_of(k), expected);
    EXPECT_EQ(k.mouse.presses[0], 1);
    EXPECT_EQ(k.mouse.column, 2);
}

} // namespace
