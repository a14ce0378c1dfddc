# The hardening that Debian's dpkg-buildflags gives a package (hardening=+all on amd64): a stack
# protector, checked string and memory functions, full RELRO with every symbol bound at start,
# and format-string warnings as errors. Position-independent executables are the compilers'
# default already. Left out of sanitizer and fuzzing builds: the sanitizers replace the very
# functions that _FORTIFY_SOURCE checks, and their own checks are the stricter ones.
if(RECOLOR_SANITIZE OR RECOLOR_BUILD_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# _FORTIFY_SOURCE needs the optimiser, and warns without it.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
if(WIN32)
  # mingw-w64's C runtime has neither the stack protector's guard nor the checked functions
  # that its headers call under _FORTIFY_SOURCE: both are in GCC's libssp, which the driver
  # links when the flag reaches the link too; the static link puts it inside the program, so
  # no DLL goes beside it. PE files have no RELRO: the import table is bound by the loader,
  # and -z relro/now is an ELF option the mingw linker refuses. What PE has instead, ASLR
  # with high-entropy addresses and DEP, is the mingw linker's default.
  add_link_options(-fstack-protector-strong)
else()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
