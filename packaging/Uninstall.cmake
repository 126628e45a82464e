# Removes what the last install wrote: every file install_manifest.txt lists
# (cmake -DMANIFEST=<file> -P Uninstall.cmake). Folders shared with other
# programs (bin, share/applications, the icon theme) stay; Varnoke's own
# resource folder goes once it is empty. Files a user added inside it stay.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No ${MANIFEST}: nothing was installed from this build folder")
endif()
# Names outside ASCII (the preset lists of other languages) are read whole.
file(STRINGS "${MANIFEST}" installed ENCODING UTF-8)
set(own_folders)
foreach(file IN LISTS installed)
  if(IS_SYMLINK "$ENV{DESTDIR}${file}" OR EXISTS "$ENV{DESTDIR}${file}")
    file(REMOVE "$ENV{DESTDIR}${file}")
    message(STATUS "Removed ${file}")
  endif()
  if(file MATCHES "^(.*/share/varnoke)/")
    list(APPEND own_folders "${CMAKE_MATCH_1}")
  endif()
endforeach()

# The resource folder's subfolders, deepest first, then the folder itself.
list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
  file(GLOB_RECURSE subfolders LIST_DIRECTORIES true "$ENV{DESTDIR}${folder}/*")
  list(FILTER subfolders EXCLUDE REGEX "^$")
  list(SORT subfolders ORDER DESCENDING)
  foreach(subfolder IN LISTS subfolders ITEMS "$ENV{DESTDIR}${folder}")
    if(IS_DIRECTORY "${subfolder}")
      file(GLOB left LIST_DIRECTORIES true "${subfolder}/*")
      if(NOT left)
        file(REMOVE_RECURSE "${subfolder}")
      endif()
    endif()
  endforeach()
endforeach()
