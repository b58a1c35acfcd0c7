# Header-only libraries of the build machine for a cross build.  The cross compiler must not see
# the build machine's /usr/include as a whole (its C library headers are the wrong ones), so each
# library's header file or folder is linked into a folder of the build tree that holds nothing
# else, and an interface target adds that folder.
#   qdl_header_only_library(TARGET PROBE ENTRY...)
# PROBE is a header that locates the library's include folder (e.g. nlohmann/json.hpp); each
# ENTRY (a file or folder directly in that include folder) is linked.
set(QDL_HEADER_ONLY_ROOT "/usr/include" CACHE PATH "Where the build machine's header-only libraries are")
set(QDL_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/third_party/include)

function(qdl_header_only_library target probe)
  if(TARGET ${target})
    return()
  endif()
  if(NOT EXISTS ${QDL_HEADER_ONLY_ROOT}/${probe})
    message(FATAL_ERROR "${target}: ${QDL_HEADER_ONLY_ROOT}/${probe} not found")
  endif()
  file(MAKE_DIRECTORY ${QDL_HEADER_ONLY_DIR})
  foreach(entry ${ARGN})
    if(NOT EXISTS ${QDL_HEADER_ONLY_DIR}/${entry})
      file(CREATE_LINK ${QDL_HEADER_ONLY_ROOT}/${entry} ${QDL_HEADER_ONLY_DIR}/${entry} SYMBOLIC)
    endif()
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${QDL_HEADER_ONLY_DIR})
endfunction()
