# Run by `cmake --install`: the links and the desktop entry of the installed client, for the prefix given
# at install time. ZUVA_PROGRAM_DIR, ZUVA_BIN_DIR and ZUVA_APPLICATIONS_DIR are relative to the prefix;
# ZUVA_ARIA2C is the system's aria2c and ZUVA_DESKTOP_TEMPLATE the desktop entry's template.
foreach(_dir ZUVA_PROGRAM_DIR ZUVA_BIN_DIR ZUVA_APPLICATIONS_DIR)
  if(IS_ABSOLUTE "${${_dir}}")
    set(_${_dir} "${${_dir}}")
  else()
    set(_${_dir} "${CMAKE_INSTALL_PREFIX}/${${_dir}}")
  endif()
endforeach()
set(_program "${_ZUVA_PROGRAM_DIR}/zuva")

# zuva_install_link(LINK TARGET): LINK below DESTDIR, pointing at TARGET as given.
function(zuva_install_link link target)
  set(_at "$ENV{DESTDIR}${link}")
  get_filename_component(_folder "${_at}" DIRECTORY)
  file(MAKE_DIRECTORY "${_folder}")
  message(STATUS "Installing: ${_at} -> ${target}")
  file(CREATE_LINK "${target}" "${_at}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_at}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# The engine starts the downloader beside the executable it runs from.
zuva_install_link("${_ZUVA_PROGRAM_DIR}/aria2/x64/aria2c" "${ZUVA_ARIA2C}")
# Relative, so that the tree can be moved (a package built with DESTDIR).
file(RELATIVE_PATH _to_program "${_ZUVA_BIN_DIR}" "${_program}")
zuva_install_link("${_ZUVA_BIN_DIR}/zuva" "${_to_program}")

# The desktop menu starts the client by its full path: the prefix's bin/ need not be on the PATH.
set(ZUVA_EXEC "${_ZUVA_BIN_DIR}/zuva")
if(ZUVA_EXEC MATCHES "[ \t\"'\\\\$`]")
  # Quoted: ", `, $ and \ take a backslash, which the file's own escaping doubles.
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\\\\\1" ZUVA_EXEC "${ZUVA_EXEC}")
  set(ZUVA_EXEC "\"${ZUVA_EXEC}\"")
endif()
set(_desktop "$ENV{DESTDIR}${_ZUVA_APPLICATIONS_DIR}/zuva.desktop")
message(STATUS "Installing: ${_desktop}")
configure_file("${ZUVA_DESKTOP_TEMPLATE}" "${_desktop}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_desktop}")
