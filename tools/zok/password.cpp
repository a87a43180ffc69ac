// password.cpp - reading the password of enciphered entries.
//
// On the terminal each key is read through the console layer, which puts the
// terminal into no-echo mode only for the length of one key and restores it
// on every exit path, so an interrupted prompt never leaves a silent
// terminal behind. The password is asked twice because a typing mistake
// would otherwise lock the data away for good.
#include "tools/zok/password.h"

#include <cstdio>

#include "archive/ascii.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/hidden_line.h"

namespace zok_cli {
namespace {

// Reads one line of keys without echo. False at end of input. One key more
// than a password may hold is kept, so that password_usable can say so.
bool read_hidden_line(const char* prompt, std::string* line) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    char buffer[longest_password + 2];
    platform::HiddenLineOptions options;
    options.max_length = longest_password + 1;
    platform::HiddenLine typed = platform::read_hidden_line(buffer, options);
    line->assign(buffer, typed.length);
    for (char& c : buffer) c = '\0';
    std::fputs("\n", stderr);
    return typed.end != platform::HiddenLineEnd::end_of_input;
}

void wipe(std::string* s) {
    for (char& c : *s) c = '\0';
    s->clear();
}

} // namespace

bool password_usable(const std::string& password, std::string* message) {
    if (password.empty()) {
        *message = "the password is empty";
        return false;
    }
    if (password.size() > longest_password) {
        *message = "the password is longer than " + std::to_string(longest_password) +
                   " characters, more than the self-extractor reads";
        return false;
    }
    for (char c : password) {
        if (zok::is_ascii_control(uint8_t(c))) {
            *message = "the password holds a control character, which cannot be typed "
                       "at the self-extractor's prompt";
            return false;
        }
    }
    return true;
}

bool ask_password(std::string* password, std::string* message) {
    if (!platform::console_input_is_terminal()) {
        *message = "-p asks for the password on a terminal, and standard input is none; "
                   "use --password-file FILE";
        return false;
    }
    std::string again;
    message->clear();
    if (!read_hidden_line("Enter password: ", password) ||
        !password_usable(*password, message)) {
        if (message->empty()) *message = "no password given";
        wipe(password);
        return false;
    }
    bool same = read_hidden_line("Repeat password: ", &again) && again == *password;
    wipe(&again);
    if (!same) {
        *message = "the two passwords differ";
        wipe(password);
        return false;
    }
    return true;
}

bool ask_password_to_read(std::string* password, std::string* message) {
    if (!platform::console_input_is_terminal()) {
        *message = "-p asks for the password on a terminal, and standard input is none; "
                   "use --password-file FILE";
        return false;
    }
    if (!read_hidden_line("Enter password: ", password)) {
        *message = "no password given";
        wipe(password);
        return false;
    }
    return true;
}

bool read_password_file(const std::string& path, std::string* password, std::string* message) {
    platform::File f;
    platform::IoStatus status = platform::file_open_read(path.c_str(), &f);
    std::string text;
    if (status == platform::IoStatus::ok) {
        char buffer[512];
        // A password file holds one short line; nothing behind it is read.
        while (text.find('\n') == std::string::npos && text.size() <= 4 * longest_password) {
            size_t got = 0;
            status = platform::file_read(f, buffer, sizeof buffer, &got);
            if (status != platform::IoStatus::ok || got == 0) break;
            text.append(buffer, got);
        }
        platform::file_close(&f);
    }
    if (status != platform::IoStatus::ok) {
        *message = "cannot read password file " + path + ": " + platform::io_status_text(status);
        return false;
    }
    size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    *password = text;
    wipe(&text);
    if (!password_usable(*password, message)) {
        *message = "password file " + path + ": " + *message;
        wipe(password);
        return false;
    }
    return true;
}

} // namespace zok_cli
