# Run by `cmake --install`: the desktop entry and the manual page name the folders the files
# are installed under, so they are written now, when the prefix (--prefix, or the configured
# one) is known, straight into the tree being installed (under DESTDIR when that is set).
# dist/CMakeLists.txt sets SKARNEL_DIST_OUT and SKARNEL_BINDIR before this runs.

# A desktop entry's Exec gives the program as one argument: quoted where it holds a character
# the entry's rules reserve, with ", `, $ and \ escaped inside the quotes; % doubled; and then
# the backslashes escaped again, as in every string value of an entry.
function(desktop_exec_argument path out)
  if(path MATCHES "[\n\t\r]")
    message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a line end or tab: ${path}")
  endif()
  set(argument "${path}")
  if(argument MATCHES "[] \"'<>~|&;$*?#()`\\[]")
    string(REPLACE "\\" "\\\\" argument "${argument}")
    string(REPLACE "\"" "\\\"" argument "${argument}")
    string(REPLACE "`" "\\`" argument "${argument}")
    string(REPLACE "$" "\\$" argument "${argument}")
    set(argument "\"${argument}\"")
  endif()
  string(REPLACE "%" "%%" argument "${argument}")
  string(REPLACE "\\" "\\\\" argument "${argument}")
  set(${out} "${argument}" PARENT_SCOPE)
endfunction()

# Text for a manual page: a backslash, a minus sign that must stay one (not a hyphen) and a
# space that must not break the line, in roff's own escapes.
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE " " "\\ " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(skarnel_installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
desktop_exec_argument("${CMAKE_INSTALL_PREFIX}/${SKARNEL_BINDIR}/skarnel" SKARNEL_EXEC)
roff_text("${CMAKE_INSTALL_PREFIX}" SKARNEL_MAN_PREFIX)

foreach(skarnel_page IN ITEMS "share/applications/skarnel.desktop" "share/man/man6/skarnel.6")
  get_filename_component(skarnel_name "${skarnel_page}" NAME)
  set(skarnel_target "${skarnel_installed}/${skarnel_page}")
  configure_file("${SKARNEL_DIST_OUT}/${skarnel_name}.unprefixed" "${skarnel_target}" @ONLY
                 NO_SOURCE_PERMISSIONS)
  file(CHMOD "${skarnel_target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

# Manual pages are installed compressed, without a time stamp in the header.
set(skarnel_page "${skarnel_installed}/share/man/man6/skarnel.6")
file(REMOVE "${skarnel_page}.gz")
execute_process(COMMAND gzip -9 -n "${skarnel_page}" RESULT_VARIABLE skarnel_gzip)
if(NOT skarnel_gzip EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${skarnel_page}")
endif()
foreach(skarnel_file IN ITEMS "${skarnel_installed}/share/applications/skarnel.desktop"
                               "${skarnel_page}.gz")
  message(STATUS "Installing: ${skarnel_file}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${skarnel_file}")
endforeach()
