# What the Windows build needs beyond the toolchain file: the system headers' wide-character
# functions by default, Windows 10's API, and std::min/std::max left alone by <windows.h>.
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# The tests and every program that CMake runs at build time start through Wine, in a prefix of
# this build's own (made on first use, with the Japanese font substitutes): helpers and CI runs
# that share the machine never share a prefix.
if(CMAKE_CROSSCOMPILING)
  set(RECOLOR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH
      "The Wine prefix the Windows tests run in")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine_run.sh
      ${RECOLOR_WINE_PREFIX})
endif()
