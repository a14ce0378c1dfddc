# Cross-builds the Windows programs on Debian with mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
# The posix thread model gives std::thread and std::mutex. Everything is linked statically, so
# the programs need no DLL beside them, and the tests run under Wine through CTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RECOLOR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RECOLOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RECOLOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RECOLOR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RECOLOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
find_program(RECOLOR_WINE NAMES wine64 wine)
if(RECOLOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RECOLOR_WINE})
endif()
