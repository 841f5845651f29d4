# One wine session for a whole ctest run of the Windows build, run by ctest before its first test
# and after its last (CTestCustom.cmake, written by the top CMakeLists.txt):
#   cmake -DWINESERVER=... -DWINE64=... -DSETARCH=... -DWINEPREFIX=... -DLOG=... -DACTION=start|stop
#         -P wine_session.cmake
# SETARCH empty: wine runs with address randomisation (REZEZEZ_WINE_SETARCH OFF).
#
# Debian starts wine's server with persistence 0: it ends its session the moment no program runs,
# which between two cases of a parallel run happens by chance; the next case then boots a new
# session, and the services that boot starts keep that case's output pipe, and so ctest, waiting
# until the session ends again. So the run gets a server of its own that outlives every gap, with
# the prefix's services already started. If the stop never runs (an interrupted ctest), the server
# still leaves a minute after the last program.
if(NOT WINESERVER OR NOT WINE64 OR NOT DEFINED SETARCH OR NOT WINEPREFIX OR NOT LOG OR NOT ACTION)
  message(FATAL_ERROR "wine_session.cmake needs WINESERVER, WINE64, SETARCH, WINEPREFIX, LOG and ACTION")
endif()

set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")

# Output goes to a file: whatever the server and the services it starts inherit outlives this step.
function(wine_step)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE "${LOG}.out" ERROR_FILE "${LOG}.out" RESULT_VARIABLE rc)
  file(READ "${LOG}.out" out)
  string(TIMESTAMP now "%H:%M:%S.%f")
  list(JOIN ARGN " " command)
  file(APPEND "${LOG}" "${now} ${command}\n${out}-> ${rc}\n")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "wine session ${ACTION}: `${ARGN}` failed (${rc}); see ${LOG}")
  endif()
endfunction()

if(ACTION STREQUAL "start")
  file(WRITE "${LOG}" "")
  # A server left by anything earlier (the build's prefix step, a listing) ends first.
  wine_step("${WINESERVER}" --wait)
  wine_step("${WINESERVER}" --persistent=60)
  # The first program of a session boots it; this one, so that no test case does.
  # Without address randomisation, as every wine program of the build (wine_launcher.cmake says
  # why).
  if(SETARCH)
    wine_step("${SETARCH}" x86_64 --addr-no-randomize "${WINE64}" wineboot)
  else()
    wine_step("${WINE64}" wineboot)
  endif()
elseif(ACTION STREQUAL "stop")
  wine_step("${WINESERVER}" --kill)
  wine_step("${WINESERVER}" --wait)
else()
  message(FATAL_ERROR "wine_session.cmake: ACTION is start or stop, not '${ACTION}'")
endif()
