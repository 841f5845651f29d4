# Whether wine programs can run without address randomisation (wine_launcher.cmake says why they
# should): runs `${SETARCH} x86_64 --addr-no-randomize true` once and stops the configuration with
# the cause and the remedy when that is refused. Container runtimes' default seccomp profiles
# refuse the personality call it makes, and every wine start would then fail with "Operation not
# permitted". Included by the Windows build with SETARCH set, or run for a check:
#   cmake -DSETARCH=<program> -P wine_setarch.cmake
if(NOT SETARCH)
  message(FATAL_ERROR "wine_setarch.cmake needs SETARCH, the setarch program to probe")
endif()

execute_process(
  COMMAND "${SETARCH}" x86_64 --addr-no-randomize true
  RESULT_VARIABLE setarch_result
  OUTPUT_VARIABLE setarch_output
  ERROR_VARIABLE setarch_output
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT setarch_result EQUAL 0)
  if(setarch_output STREQUAL "")
    set(setarch_output "no message")
  endif()
  message(FATAL_ERROR
    "`${SETARCH} x86_64 --addr-no-randomize true` failed (${setarch_result}: ${setarch_output}). "
    "The Windows tests run every wine program without address randomisation, and this system "
    "refuses to turn it off, most likely through a container runtime's default seccomp profile, "
    "which refuses the personality call that does it. Either allow that call (Docker and Podman: run the container "
    "with --security-opt seccomp=unconfined, or with a profile that permits personality with "
    "ADDR_NO_RANDOMIZE), or run wine with randomisation, where about one start in thousands fails "
    "with \"failed to map the shared user data\": `make test-windows WINE_SETARCH=OFF` "
    "(-DREZEZEZ_WINE_SETARCH=OFF for cmake).")
endif()
