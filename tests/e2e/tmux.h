// tmux.h - a private tmux server for the tests that run a program in a real
// terminal: start it, type keys, read the screen.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/terminal.h"
#include "tests/support/wait.h"

namespace tmux_test {

constexpr const char* tmux_path = "/usr/bin/tmux";

inline bool tmux_available() {
    std::error_code ec;
    auto perms = std::filesystem::status(tmux_path, ec).permissions();
    const auto exec = std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                      std::filesystem::perms::others_exec;
    return !ec && (perms & exec) != std::filesystem::perms::none;
}

// Every test of a real terminal needs tmux; CI has it.
#define ZOK_NEED_TMUX()                                                                   \
    if (!tmux_test::tmux_available()) {                                                   \
        if (std::getenv("CI")) FAIL() << "tmux is missing (scripts/setup.sh installs it)"; \
        GTEST_SKIP() << "tmux is not installed";                                          \
    }

struct Tmux {
    // One server per Tmux: the one before may still be going away.
    std::string socket = "zoktest" + std::to_string(testing_support::process_id()) + "_" +
                         std::to_string(next_number());
    std::string tty;  // the pane's terminal device
    // Each look at the screen runs a tmux client.
    static constexpr std::chrono::milliseconds look_step{20};
    static int next_number() {
        static int n = 0;
        return ++n;
    }
    testing_support::RunResult run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{tmux_path, "-L", socket};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::run_program(argv);
    }
    std::string screen() { return run({"capture-pane", "-p", "-t", "t"}).out; }
    // Waits until the screen shows every one of texts; returns the screen.
    // A program draws a screen in several writes, so a test waits for the
    // last thing it looks at, not only the first.
    std::string wait_for_all(const std::vector<std::string>& texts) {
        std::string s;
        bool shown = testing_support::wait_until(
            [&] {
                s = screen();
                for (const std::string& text : texts)
                    if (s.find(text) == std::string::npos) return false;
                return true;
            },
            testing_support::wait_budget, look_step);
        if (!shown) {
            std::string all;
            for (const std::string& text : texts) all += " \"" + text + "\"";
            ADD_FAILURE() << "the screen never showed" << all << ":\n" << s;
        }
        return s;
    }
    std::string wait_for(const std::string& text) { return wait_for_all({text}); }
    // Waits until the program in the pane reads single keys (its terminal is
    // in raw mode): keys typed before that would be echoed by the terminal
    // and read as a line.
    void wait_for_key_read() {
        if (tty.empty()) tty = pane("#{pane_tty}");
        bool raw = testing_support::wait_until([&] {
            testing_support::TerminalModes m = testing_support::terminal_modes_of(tty);
            return m.valid && !m.canonical;
        });
        if (!raw) ADD_FAILURE() << "the program in the pane never read a key (" << tty << ")";
    }
    // Keys typed as a person types them, once the program reads keys.
    void keys(const std::vector<std::string>& k) {
        wait_for_key_read();
        std::vector<std::string> args{"send-keys", "-t", "t"};
        args.insert(args.end(), k.begin(), k.end());
        run(args);
    }
    // Bytes typed as they are (an escape sequence arrives as one burst).
    void literal(const std::string& bytes) {
        wait_for_key_read();
        run({"send-keys", "-t", "t", "-l", bytes});
    }
    // A tmux format of the pane, such as #{mouse_any_flag}.
    std::string pane(const std::string& format) {
        std::string out = run({"display-message", "-p", "-t", "t", format}).out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    ~Tmux() { run({"kill-server"}); }
};

} // namespace tmux_test
