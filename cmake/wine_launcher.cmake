# How the Windows build starts its programs under wine64: through `wine_run` in the build folder,
# a launcher written anew by every configuration (from wine_run.in), which is the build's
# CMAKE_CROSSCOMPILING_EMULATOR. ctest's lists of the discovered cases keep the command they were
# made with until the test program changes, whatever a later configuration says; with the one
# launcher's path in every command, what runs follows the last configuration.
# Needs WINE64 and WINE_PREFIX; sets WINE_RUN, and SETARCH ("" when wine runs with address
# randomisation).
if(NOT WINE64 OR NOT WINE_PREFIX)
  message(FATAL_ERROR "wine_launcher.cmake needs WINE64 and WINE_PREFIX")
endif()

# Without address randomisation: Debian's wine64 runs without wine's preloader, so nothing holds
# the page wine needs at 0x7ffe0000 while the kernel places the program's heap anywhere in the
# gigabyte after it. About one start in thousands the heap lands there; wine then stops with
# "failed to map the shared user data: c0000018" (an err line, hidden by WINEDEBUG=-all) and
# exit status 1, before the program's first output. Where a container refuses that, the
# configuration stops and says so (wine_setarch.cmake), unless told to run with it.
option(REZEZEZ_WINE_SETARCH "Run every wine program under setarch --addr-no-randomize" ON)

# A word for sh, quoted.
function(wine_shell_word out text)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

wine_shell_word(wine_program "${WINE64}")
if(REZEZEZ_WINE_SETARCH)
  find_program(SETARCH NAMES setarch REQUIRED)
  include(wine_setarch)
  wine_shell_word(setarch_program "${SETARCH}")
  set(WINE_RUN_COMMAND "${setarch_program} x86_64 --addr-no-randomize ${wine_program}")
else()
  set(SETARCH "")
  message(NOTICE "REZEZEZ_WINE_SETARCH is OFF: wine runs with address randomisation; "
                 "about one start in thousands fails with \"failed to map the shared user data\".")
  set(WINE_RUN_COMMAND "${wine_program}")
endif()
wine_shell_word(WINE_RUN_PREFIX "${WINE_PREFIX}")

set(WINE_RUN "${CMAKE_BINARY_DIR}/wine_run")
configure_file("${CMAKE_CURRENT_LIST_DIR}/wine_run.in" "${WINE_RUN}" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE_RUN}")
