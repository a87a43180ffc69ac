// console_nothing.cpp - standard input made empty, for a fuzzer or a test
// that runs a program's prompts with nobody there. Apart from console.cpp
// so that the self-extractors, which never call it, do not import what it
// calls.
#include "platform/console.h"

#include <windows.h>

namespace platform {

bool console_input_from_nothing() {
    SECURITY_ATTRIBUTES passed = {sizeof passed, nullptr, TRUE};
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &passed,
                                 OPEN_EXISTING, 0, nullptr);
    return nothing != INVALID_HANDLE_VALUE && SetStdHandle(STD_INPUT_HANDLE, nothing);
}

} // namespace platform
