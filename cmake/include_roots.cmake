# Each library is seen through an include root of its own, so that a layer cannot include one
# above it: the others find its public headers there under its folder's name ("foundation/
# log.h"), and its own sources find every header of its folder, and nothing beside it. The
# roots are folders of links in the build tree, made when CMake runs.
#
# Usage: glowview_include_roots(TARGET FOLDER [PRIVATE_HEADERS header...])
#   FOLDER: the library's folder under the source root; a folder with subfolders (src) is
#   public whole. PRIVATE_HEADERS: headers of the folder that only its own sources include.
function(glowview_include_roots target folder)
  cmake_parse_arguments(ARG "" "" "PRIVATE_HEADERS" ${ARGN})
  set(source ${CMAKE_SOURCE_DIR}/${folder})
  set(own_root ${CMAKE_BINARY_DIR}/include-own/${folder})
  set(public_root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${own_root})
  if(NOT EXISTS ${own_root}/${folder})
    file(CREATE_LINK ${source} ${own_root}/${folder} SYMBOLIC)
  endif()
  if(NOT ARG_PRIVATE_HEADERS)
    set(public_root ${own_root})
  else()
    file(REMOVE_RECURSE ${public_root})
    file(MAKE_DIRECTORY ${public_root}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.h)
    foreach(header IN LISTS headers)
      if(NOT header IN_LIST ARG_PRIVATE_HEADERS)
        file(CREATE_LINK ${source}/${header} ${public_root}/${folder}/${header} SYMBOLIC)
      endif()
    endforeach()
  endif()
  target_include_directories(${target} PUBLIC ${public_root} PRIVATE ${own_root})
endfunction()
