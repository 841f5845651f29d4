# For the Windows cross build, which has no Arrow library to link: the folder of the pyarrow
# wheel's C++ headers (PYARROW_INCLUDE_DIR), asked of the project's Python, and
# arrow_syntax_check(<target> <source>...), which compiles each source with -fsyntax-only, the
# project's warning flags and those headers, at every build where the source or a header changed.
include_guard(GLOBAL)

find_package(Python 3.11 REQUIRED COMPONENTS Interpreter)
execute_process(
  COMMAND "${Python_EXECUTABLE}" -c "import pyarrow; print(pyarrow.get_include())"
  OUTPUT_VARIABLE PYARROW_INCLUDE_DIR
  ERROR_VARIABLE pyarrow_error
  RESULT_VARIABLE pyarrow_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT pyarrow_result EQUAL 0)
  message(FATAL_ERROR
    "pyarrow is not installed for ${Python_EXECUTABLE}; the Arrow headers come from its wheel. "
    "Run `make setup` (or pass -DPython_EXECUTABLE=<the project's .venv/bin/python>).\n${pyarrow_error}")
endif()

function(arrow_syntax_check target)
  get_directory_property(options COMPILE_OPTIONS)
  set(stamps)
  foreach(source IN LISTS ARGN)
    get_filename_component(path "${source}" ABSOLUTE)
    get_filename_component(stem "${source}" NAME_WE)
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${stem}.syntax")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND "${CMAKE_CXX_COMPILER}" -std=c++${CMAKE_CXX_STANDARD} -fsyntax-only ${options}
              "-I${PROJECT_SOURCE_DIR}" -isystem "${CMAKE_BINARY_DIR}/host_headers" -isystem "${PYARROW_INCLUDE_DIR}"
              -MD -MF "${stamp}.d" -MT "${stamp}" "${path}"
      COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
      DEPENDS "${path}"
      DEPFILE "${stamp}.d"
      COMMENT "Checking ${source} against the Arrow headers"
      VERBATIM)
    list(APPEND stamps "${stamp}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${stamps})
endfunction()
