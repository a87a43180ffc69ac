# mingw-w64-x86_64.cmake - building the Windows programs on Linux with
# MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix: the POSIX thread model,
# so that std::thread works for zok's packing threads).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The programs are linked statically, so that they need no DLL of the
# compiler's beside them, and test programs run through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zok_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${zok_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${zok_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${zok_mingw_prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${zok_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
find_program(zok_wine wine)
if(zok_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${zok_wine})
endif()
