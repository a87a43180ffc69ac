// inst_pane.h - an installer run in a tmux pane the way a person runs it
// from a shell: the test has its process id for the signals it sends, and
// the pane shows its exit code and whether the terminal's settings are as
// they were before it ran.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/inst_fixture.h"
#include "tests/e2e/tmux.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace inst_test {

struct Pane {
    tmux_test::Tmux tmux;
    std::string dir;

    // Runs command (the installer, ./setup.exe, with what the shell adds)
    // in dir in a pane of 80 x 25 under a shell without job control. The
    // shell that writes dir/pid becomes the program, so the id is the
    // program's.
    bool start(const std::string& in_dir, const std::string& command = "./setup.exe") {
        dir = in_dir;
        testing_support::RunResult r = tmux.run(
            {"new-session", "-d", "-s", "t", "-x", "80", "-y", "25",
             "cd '" + dir + "' && before=$(stty -g) && sh -c 'echo $$ > pid; exec " + command +
                 "'; echo EXIT=$?; [ \"$(stty -g)\" = \"$before\" ] && echo SANE || echo INSANE; "
                 "sleep 60"});
        if (r.exit_code != 0) ADD_FAILURE() << r.err;
        return r.exit_code == 0;
    }

    // The program's process id, once it has started.
    int pid() {
        int id = 0;
        bool known = testing_support::wait_until([&] {
            if (!testing_support::file_exists(dir + "/pid")) return false;
            std::string text = testing_support::read_file(dir + "/pid");
            id = std::atoi(text.c_str());
            return id > 0 && text.back() == '\n';  // the whole line is there
        });
        if (!known) ADD_FAILURE() << "the program in the pane never started";
        return id;
    }

    // Waits for the program's end; the screen then.
    std::string wait_for_end() { return tmux.wait_for_all({"EXIT=", "SANE"}); }

    // The exit code the pane shows, -1 when it shows none.
    static int exit_code(const std::string& screen) {
        size_t at = screen.find("EXIT=");
        return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + 5);
    }
    static bool terminal_as_before(const std::string& screen) {
        return screen.find("INSANE") == std::string::npos && screen.find("SANE") != std::string::npos;
    }
};

} // namespace inst_test
