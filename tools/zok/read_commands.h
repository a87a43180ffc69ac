// read_commands.h - the commands of zok that read an archive: cw (write the
// comment to a file), t (test), l (list) and x (extract).
#pragma once

#include <string>
#include <vector>

namespace zok_cli {

// True for the command words handled here ("cw", "t", "l", "x"; letter case
// ignored, since DOS-era callers write "ZOK CW -C-").
bool is_read_command(const char* word);

// Runs the command argv[1] with its arguments argv[2..]. Returns the exit
// code: 0 when everything was right, 1 for a failure, 2 for a wrong
// command line.
int run_read_command(int argc, char** argv);

} // namespace zok_cli
