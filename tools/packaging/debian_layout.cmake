# Run by CPack between installing into its staging folder and building the
# .deb: turns the tree `cmake --install` makes into what Debian expects of a
# game. A prefix install keeps its own layout (the program in bin, its own
# copy of the font), so it still runs on a machine without fonts-liberation.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(debian "${CPACK_CORRIVANE_DEBIAN_DIR}")
set(doc "${root}/share/doc/corrivane")
set(system_font /usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf)

function(require_file path)
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    message(FATAL_ERROR "debian_layout: ${path} is missing from the staged tree")
  endif()
endfunction()

# Compressed as Debian's helpers do: best compression, no name or time stamp
# inside, so the same tree gives the same package.
function(gzip_in_place path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "debian_layout: gzip ${path} failed")
  endif()
endfunction()

# Games live in /usr/games and their data in /usr/share/games; the program
# looks for its data in ../share/games/corrivane beside itself.
require_file("${root}/bin/corrivane")
file(MAKE_DIRECTORY "${root}/games" "${root}/share/games")
file(RENAME "${root}/bin/corrivane" "${root}/games/corrivane")
file(GLOB left_in_bin "${root}/bin/*")
if(NOT left_in_bin)
  file(REMOVE_RECURSE "${root}/bin")
endif()
file(RENAME "${root}/share/corrivane" "${root}/share/games/corrivane")

# The comment and note sections say only which compiler built the program.
if(CPACK_CORRIVANE_STRIP)
  execute_process(COMMAND "${CPACK_CORRIVANE_STRIP}" --remove-section=.comment
                          --remove-section=.note "${root}/games/corrivane"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "debian_layout: stripping the program failed")
  endif()
endif()

# The desktop names the program by its full path: /usr/games is not on every
# session's search path.
set(desktop "${root}/share/applications/invalid.corrivane.corrivane.desktop")
require_file("${desktop}")
file(READ "${desktop}" entry)
string(REGEX REPLACE "\nExec=corrivane" "\nExec=/usr/games/corrivane" entry "${entry}")
if(NOT entry MATCHES "\nExec=/usr/games/corrivane")
  message(FATAL_ERROR "debian_layout: no Exec=corrivane line in ${desktop}")
endif()
file(WRITE "${desktop}" "${entry}")

# The font is fonts-liberation's (a dependency of the package): a link to its
# file instead of a second copy, and its licence is that package's to ship.
# Relative, as Debian wants links that stay within /usr.
set(resource "${root}/share/games/corrivane/Resource")
require_file("${resource}/LiberationSans-Bold.ttf")
file(REMOVE "${resource}/LiberationSans-Bold.ttf" "${resource}/LICENSE-LiberationSans.txt"
     "${resource}/LICENSE-LiberationSans-GPL-2.txt")
file(RELATIVE_PATH font_link /usr/share/games/corrivane/Resource "${system_font}")
file(CREATE_LINK "${font_link}" "${resource}/LiberationSans-Bold.ttf" SYMBOLIC)

# The manual page compressed; the copyright and the changelog of a native
# package in its documentation folder.
require_file("${root}/share/man/man6/corrivane.6")
gzip_in_place("${root}/share/man/man6/corrivane.6")

file(STRINGS "${debian}/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^corrivane \\(${CPACK_PACKAGE_VERSION}(-[0-9]+)?\\) ")
  message(FATAL_ERROR "debian_layout: debian/changelog starts with '${top}', "
                      "not an entry for version ${CPACK_PACKAGE_VERSION}")
endif()
file(MAKE_DIRECTORY "${doc}")
file(COPY "${debian}/copyright" "${debian}/changelog" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
gzip_in_place("${doc}/changelog")

# What lintian is told to accept, and why, as in the package built from debian/.
set(overrides "${root}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY "${debian}/corrivane.lintian-overrides" DESTINATION "${overrides}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(RENAME "${overrides}/corrivane.lintian-overrides" "${overrides}/corrivane")
