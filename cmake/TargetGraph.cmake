# Writes the build's target graph to a file for the layer check
# (cmake/CheckLayers.cmake): a line per target of this project,
#   NAME|gui or core|LINK;LINK;...
# with the direct links each target declares, and beside it FILE.sources, a
# line per target,
#   NAME|TYPE|SOURCE_DIR|SOURCE;SOURCE;...
# for the include check (cmake/check-includes.py). Called once the whole tree
# is read, so every folder's targets are there.
include_guard(GLOBAL)

function(varnoke_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    varnoke_collect_targets(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(varnoke_write_target_graph file)
  varnoke_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(lines "")
  set(source_lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    set(kind core)
    if(target IN_LIST VARNOKE_GUI_TARGETS)
      set(kind gui)
    endif()
    string(APPEND lines "${target}|${kind}|${links}\n")
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(paths "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
      list(APPEND paths ${path})
    endforeach()
    string(APPEND source_lines "${target}|${type}|${folder}|${paths}\n")
  endforeach()
  file(WRITE ${file} "${lines}")
  file(WRITE ${file}.sources "${source_lines}")
endfunction()
