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
add_link_options(LINKER:-z,relro LINKER:-z,now)
