// stub_start.cpp - where the self-extractor stubs start on Windows, in place
// of the C runtime's start-up code.
//
// The stubs call nothing of the C runtime's start-up: no standard I/O, no
// thread-local data, no handler of floating-point errors, no constructors
// of static objects beyond what __main runs, no relocations of data taken
// from DLLs. MinGW's start-up code brings all of that in, about 8 KB, and
// the plain self-extractor must stay below 50,000 bytes, its own search
// window. So the stubs are linked without it and start here: the C runtime
// DLL (msvcrt.dll) has set itself up when it was loaded, it hands over the
// arguments, and exit() runs the functions registered with atexit, as a
// return from main would.
#include <cstdlib>

extern "C" {

struct zok_startup_info {
    int new_mode;
};
// From msvcrt.dll: the program's arguments and environment, parsed from its
// command line as every C program's are.
int __getmainargs(int* argc, char*** argv, char*** env, int expand_wildcards,
                  zok_startup_info* info);

int main(int argc, char** argv);

// The start-up code's atexit: the C runtime DLL's own list of functions
// that exit() runs.
typedef int (*zok_onexit_function)();
zok_onexit_function _onexit(zok_onexit_function function);
int atexit(void (*function)()) {
    return _onexit(reinterpret_cast<zok_onexit_function>(function)) == nullptr ? -1 : 0;
}

// The linker calls for the runtime's fix-up of data taken from DLLs
// whether or not a program has any; the stubs are linked with
// --disable-auto-import, so they have none, and there is nothing to fix.
void _pei386_runtime_relocator() {}

// The entry point the stubs are linked with (-Wl,-e,zok_stub_start).
[[noreturn]] void zok_stub_start() {
    int argc = 0;
    char** argv = nullptr;
    char** env = nullptr;
    zok_startup_info info = {0};
    if (__getmainargs(&argc, &argv, &env, 0, &info) < 0) std::exit(255);
    std::exit(main(argc, argv));
}

} // extern "C"
