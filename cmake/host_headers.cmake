# host_header_library(<target> <folder>): an imported target for a header-only library that the
# host's Debian package installs under /usr/include/<folder>, for a cross build. Only that folder
# is linked into the build tree's host_headers/: no other host header may reach the cross compiler.
function(host_header_library target folder)
  if(TARGET ${target})
    return()
  endif()
  find_path(host_${folder}_dir ${folder} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT host_${folder}_dir)
    message(FATAL_ERROR "/usr/include/${folder} not found; scripts/setup-windows.sh installs it")
  endif()
  set(include "${CMAKE_BINARY_DIR}/host_headers")
  file(MAKE_DIRECTORY "${include}")
  file(CREATE_LINK "${host_${folder}_dir}/${folder}" "${include}/${folder}" SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE "${include}")
endfunction()
