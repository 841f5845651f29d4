# Arrow C++ from the pinned pyarrow wheel of the project's Python: its headers, its versioned
# libraries (libarrow.so.N; nothing is written into site-packages) and the libstdc++ string ABI
# they were built with. Python is asked once, here; nothing else of Python is used by this file.
#
# Defines PYARROW_INCLUDE_DIR, PYARROW_LIBRARY_DIRS, PYARROW_ARROW_LIBRARY,
# PYARROW_ARROW_PYTHON_LIBRARY, PYARROW_CXX11_ABI and the imported target pyarrow::arrow.
include_guard(DIRECTORY)

find_package(Python 3.11 REQUIRED COMPONENTS Interpreter)

execute_process(
  COMMAND "${Python_EXECUTABLE}" -c
          "import pyarrow; print(pyarrow.get_include()); print(';'.join(pyarrow.get_library_dirs()))"
  OUTPUT_VARIABLE pyarrow_paths
  ERROR_VARIABLE pyarrow_error
  RESULT_VARIABLE pyarrow_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT pyarrow_result EQUAL 0)
  message(FATAL_ERROR
    "pyarrow is not installed for ${Python_EXECUTABLE}; Arrow C++ comes from its wheel. "
    "Run `make setup` (or pass -DPython_EXECUTABLE=<the project's .venv/bin/python>).\n${pyarrow_error}")
endif()
string(REPLACE "\n" ";" pyarrow_paths "${pyarrow_paths}")
list(POP_FRONT pyarrow_paths PYARROW_INCLUDE_DIR)
set(PYARROW_LIBRARY_DIRS ${pyarrow_paths})

# The wheel's libraries carry versioned names only (libarrow.so.2600): the files are linked and
# their soname goes into DT_NEEDED.
function(find_pyarrow_library out name)
  foreach(dir IN LISTS PYARROW_LIBRARY_DIRS)
    file(GLOB candidates "${dir}/lib${name}.so" "${dir}/lib${name}.so.[0-9]*")
    if(candidates)
      list(SORT candidates)
      list(GET candidates 0 first)
      set(${out} "${first}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "lib${name} not found in pyarrow's library directories: ${PYARROW_LIBRARY_DIRS}")
endfunction()
find_pyarrow_library(PYARROW_ARROW_LIBRARY arrow)
find_pyarrow_library(PYARROW_ARROW_PYTHON_LIBRARY arrow_python)

# A std::string that crosses into Arrow must have Arrow's layout: build with the wheel's ABI.
file(STRINGS "${PYARROW_ARROW_LIBRARY}" cxx11_symbol REGEX "__cxx11" LIMIT_COUNT 1)
if(cxx11_symbol)
  set(PYARROW_CXX11_ABI 1)
else()
  set(PYARROW_CXX11_ABI 0)
endif()

add_library(pyarrow::arrow SHARED IMPORTED GLOBAL)
set_target_properties(pyarrow::arrow PROPERTIES
  IMPORTED_LOCATION "${PYARROW_ARROW_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${PYARROW_INCLUDE_DIR}"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${PYARROW_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS "_GLIBCXX_USE_CXX11_ABI=${PYARROW_CXX11_ABI}")

# A std::string handed to Arrow must link: when it does not, this compiler's libstdc++ string
# ABI differs from the wheel's and every call with a string would fail at load time.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_QUIET ON)
set(CMAKE_REQUIRED_INCLUDES "${PYARROW_INCLUDE_DIR}")
set(CMAKE_REQUIRED_DEFINITIONS "-D_GLIBCXX_USE_CXX11_ABI=${PYARROW_CXX11_ABI}")
set(CMAKE_REQUIRED_LIBRARIES "${PYARROW_ARROW_LIBRARY}")
list(JOIN PYARROW_LIBRARY_DIRS ":" pyarrow_link_path)
set(CMAKE_REQUIRED_LINK_OPTIONS "-Wl,-rpath-link,${pyarrow_link_path}")
check_cxx_source_compiles([[
#include <arrow/api.h>
#include <string>
int main() {
  const std::string name = "probe";
  return arrow::field(name, arrow::float64())->name() == name ? 0 : 1;
}]] PYARROW_STRING_ABI_LINKS)
cmake_pop_check_state()
if(NOT PYARROW_STRING_ABI_LINKS)
  unset(PYARROW_STRING_ABI_LINKS CACHE)
  message(FATAL_ERROR
    "An arrow::field made from a std::string does not link against ${PYARROW_ARROW_LIBRARY}: "
    "this compiler's libstdc++ string ABI differs from the pyarrow wheel's. Use a compiler whose "
    "libstdc++ matches the wheel (GCC 11 or newer with the new string ABI).")
endif()
message(STATUS "pyarrow ${PYARROW_INCLUDE_DIR}: ${PYARROW_ARROW_LIBRARY} (_GLIBCXX_USE_CXX11_ABI=${PYARROW_CXX11_ABI})")
