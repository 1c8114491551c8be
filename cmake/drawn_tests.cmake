# SLIPAWAY_DRAWN_TEST_ENV: the environment of tests that draw (an offscreen GL context).
# Under the sanitizers, Mesa's driver is loaded by SDL and unloaded again before the leak check,
# so whatever the driver keeps for the process's life is reported as a leak from "<unknown
# module>". Preloading the driver keeps it mapped: its globals stay reachable and anything left
# is matched by module in tests/sanitizers/gl-driver.supp. Leak checks stay on for the game's code.
set(SLIPAWAY_DRAWN_TEST_ENV "SDL_VIDEODRIVER=offscreen")
if(SLIPAWAY_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE _asan OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_file(SLIPAWAY_MESA_DRI swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri
            /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  find_library(SLIPAWAY_MESA_EGL NAMES libEGL_mesa.so.0 EGL_mesa)
  if(EXISTS "${_asan}" AND SLIPAWAY_MESA_DRI AND SLIPAWAY_MESA_EGL)
    # LD_PRELOAD takes ':' between libraries (a ';' would split the CMake list); the sanitizer's
    # runtime must come first.
    list(APPEND SLIPAWAY_DRAWN_TEST_ENV
         "LD_PRELOAD=${_asan}:${SLIPAWAY_MESA_DRI}:${SLIPAWAY_MESA_EGL}"
         "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/gl-driver.supp:print_suppressions=0")
  else()
    message(WARNING "Mesa's driver or the sanitizer runtime not found: leak checks are off for the drawn tests")
    list(APPEND SLIPAWAY_DRAWN_TEST_ENV "ASAN_OPTIONS=detect_leaks=0")
  endif()
endif()
# The same, as a shell command's prefix, for tests that start the program themselves.
list(JOIN SLIPAWAY_DRAWN_TEST_ENV " " SLIPAWAY_DRAWN_SHELL_ENV)
