# Configures the project beside this file in one build folder with REZEZEZ_WINE_SETARCH ON, OFF and
# ON again, and runs its ctest after each: its case must run under setarch exactly when the last
# configuration says so, though ctest lists the cases only once.
#   cmake -DWORK=<folder> -DREZEZEZ_CMAKE_DIR=<repo>/cmake -DCXX=<compiler> -DGENERATOR=<generator>
#         -DCTEST=<ctest> -P check.cmake
foreach(name WORK REZEZEZ_CMAKE_DIR CXX GENERATOR CTEST)
  if(NOT ${name})
    message(FATAL_ERROR "check.cmake needs ${name}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
set(log "${WORK}/setarch.log")
# Stand-ins: setarch records its arguments, then both run the program they are given.
file(WRITE "${WORK}/stand_ins/setarch" "#!/bin/sh\necho \"$*\" >> '${log}'\nshift 2\nexec \"$@\"\n")
file(WRITE "${WORK}/stand_ins/wine64" "#!/bin/sh\nexec \"$@\"\n")
file(CHMOD "${WORK}/stand_ins/setarch" "${WORK}/stand_ins/wine64"
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "`${command}` failed (${status}):\n${output}")
  endif()
endfunction()

foreach(setting ON OFF ON)
  run("${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${WORK}/build" -G "${GENERATOR}"
      "-DCMAKE_CXX_COMPILER=${CXX}" "-DREZEZEZ_CMAKE_DIR=${REZEZEZ_CMAKE_DIR}"
      "-DWINE64=${WORK}/stand_ins/wine64" "-DSETARCH=${WORK}/stand_ins/setarch"
      "-DREZEZEZ_WINE_SETARCH=${setting}")
  run("${CMAKE_COMMAND}" --build "${WORK}/build")
  file(WRITE "${log}" "")
  run("${CTEST}" --test-dir "${WORK}/build")
  file(STRINGS "${log}" runs REGEX "--gtest_filter=Launcher\\.Runs")
  list(LENGTH runs count)
  if(setting AND NOT count EQUAL 1)
    message(FATAL_ERROR "REZEZEZ_WINE_SETARCH=${setting}: the case ran ${count} times under setarch, not once")
  elseif(NOT setting AND NOT count EQUAL 0)
    message(FATAL_ERROR "REZEZEZ_WINE_SETARCH=${setting}: the case still ran under setarch")
  endif()
  message(STATUS "REZEZEZ_WINE_SETARCH=${setting}: under setarch ${count} time(s), as configured")
endforeach()
