// tmux.h - a private tmux server for the tests that run a program in a real
// terminal: start it, type keys, read the screen.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace tmux_test {

constexpr const char* tmux_path = "/usr/bin/tmux";

inline bool tmux_available() { return access(tmux_path, X_OK) == 0; }

struct Tmux {
    // One server per Tmux: the one before may still be going away.
    std::string socket = "zoktest" + std::to_string(getpid()) + "_" + std::to_string(next_number());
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
    // Waits until the screen shows text; returns the screen.
    std::string wait_for(const std::string& text) {
        std::string s;
        for (int i = 0; i < 100; ++i) {
            s = screen();
            if (s.find(text) != std::string::npos) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << s;
        return s;
    }
    void keys(const std::vector<std::string>& k) {
        std::vector<std::string> args{"send-keys", "-t", "t"};
        args.insert(args.end(), k.begin(), k.end());
        run(args);
    }
    // Bytes typed as they are (an escape sequence arrives as one burst).
    void literal(const std::string& bytes) { run({"send-keys", "-t", "t", "-l", bytes}); }
    // A tmux format of the pane, such as #{mouse_any_flag}.
    std::string pane(const std::string& format) {
        std::string out = run({"display-message", "-p", "-t", "t", format}).out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    ~Tmux() { run({"kill-server"}); }
};

} // namespace tmux_test
