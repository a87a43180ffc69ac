// password.h - where zok gets the password of enciphered entries: typed on
// the terminal without echo, or the first line of a file for scripts.
//
// There is deliberately no way to give the password on the command line,
// where other users and the shell history would see it.
#pragma once

#include <string>

namespace zok_cli {

// The self-extractor reads at most this many characters of a password.
constexpr size_t longest_password = 128;

// Asks for the password twice on the terminal (standard input), echoing
// nothing, prompts on standard error. False with a message when there is no
// terminal, the input ends, the two differ or the password is not usable.
bool ask_password(std::string* password, std::string* message);

// Asks once, for reading an archive whose password was set before. False
// with a message when there is no terminal or the input ends.
bool ask_password_to_read(std::string* password, std::string* message);

// The first line of path, without its line end. False with a message when
// the file cannot be read or the password is not usable.
bool read_password_file(const std::string& path, std::string* password, std::string* message);

// Whether the self-extractor can take this password: 1 to 128 characters,
// none of them a control character (the stub's input treats those as keys
// of their own). False with a message otherwise.
bool password_usable(const std::string& password, std::string* message);

} // namespace zok_cli
