# zuva_link_aria2(target): puts Debian's aria2c where the engine looks for it, beside the target's
# executable: <dir>/aria2/x64/aria2c.
find_program(ZUVA_ARIA2C aria2c REQUIRED)
function(zuva_link_aria2 target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/aria2/x64
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${ZUVA_ARIA2C} $<TARGET_FILE_DIR:${target}>/aria2/x64/aria2c
    VERBATIM)
endfunction()

# The environment every test runs in: Qt's own DPI scaling off, a UTF-8 locale.
set(ZUVA_TEST_ENV "QT_ENABLE_HIGHDPI_SCALING=0;LC_ALL=C.UTF-8")

# _zuva_test_executable(name SOURCES... LIBS...): a Qt Test executable with the shared helpers at hand.
function(_zuva_test_executable name)
  cmake_parse_arguments(X "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${X_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${X_LIBS})
  # The helpers shared by several tests live in one folder.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endfunction()

# zuva_add_test(name SOURCES ... [LIBS ...] [ENV ...] [OUTDIR dir] [TIMEOUT s] [ARIA2] [LSAN_SUPPRESSIONS file]
#               [DPI dpi [ALSO_AT_DPI dpi...]])
# One Qt Test executable run by CTest under the offscreen platform with Qt's own DPI scaling off, at the
# logical DPI given (QT_FONT_DPI); a layout that depends on it is run once more per ALSO_AT_DPI value, one
# process per DPI, as the test name_dpiN.
# In the sanitizer build, leaks are checked against tests/lsan.supp or, for this test, the file given.
function(zuva_add_test name)
  cmake_parse_arguments(T "ARIA2" "OUTDIR;TIMEOUT;LSAN_SUPPRESSIONS;DPI" "SOURCES;LIBS;ENV;ALSO_AT_DPI" ${ARGN})
  _zuva_test_executable(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  if(T_OUTDIR)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${T_OUTDIR})
  endif()
  if(T_ARIA2)
    zuva_link_aria2(${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(T_LSAN_SUPPRESSIONS)
    # Such suppressions name frames deep inside Qt, built without frame pointers: the slow unwinder finds them.
    list(APPEND T_ENV "LSAN_OPTIONS=suppressions=${T_LSAN_SUPPRESSIONS}:print_suppressions=0"
                      "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0")
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen;${ZUVA_TEST_ENV};${T_ENV}")
  add_test(NAME ${name} COMMAND ${name})
  if(T_DPI)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${_env};QT_FONT_DPI=${T_DPI}")
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${_env}")
  endif()
  foreach(_dpi ${T_ALSO_AT_DPI})
    add_test(NAME ${name}_dpi${_dpi} COMMAND ${name})
    set_tests_properties(${name}_dpi${_dpi} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${_env};QT_FONT_DPI=${_dpi}")
  endforeach()
endfunction()

# zuva_add_desktop_test(name {COMMAND target | SOURCES ... [LIBS ...]} [DPI dpi] [BARE] [TIMEOUT s] [ENV ...])
# Runs a Qt Test executable on an X server of its own, as on a real desktop: Xvfb with Xft.dpi set (default
# 96) under the openbox window manager, or on the bare server (BARE), through tests/support/xvfb-openbox.sh,
# which picks a free display and always stops both servers again. COMMAND names a test executable built
# elsewhere; SOURCES build one named `name`, run on X servers only.
function(zuva_add_desktop_test name)
  cmake_parse_arguments(T "BARE" "COMMAND;DPI;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(T_SOURCES)
    _zuva_test_executable(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
    set(T_COMMAND ${name})
  endif()
  if(NOT T_DPI)
    set(T_DPI 96)
  endif()
  set(_bare "")
  if(T_BARE)
    set(_bare --bare)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/support/xvfb-openbox.sh --dpi ${T_DPI} ${_bare} -- $<TARGET_FILE:${T_COMMAND}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${ZUVA_TEST_ENV};${T_ENV}")
endfunction()

# zuva_forbid_link(target forbidden...): fails the configuration when target links any of the forbidden
# targets, directly or through the libraries it links.
function(zuva_forbid_link target)
  set(_seen "")
  set(_queue ${target})
  while(_queue)
    list(POP_FRONT _queue _t)
    if(_t IN_LIST _seen OR NOT TARGET ${_t})
      continue()
    endif()
    list(APPEND _seen ${_t})
    get_target_property(_alias ${_t} ALIASED_TARGET)
    if(_alias)
      list(APPEND _queue ${_alias})
    endif()
    set(_deps "")
    get_target_property(_type ${_t} TYPE)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_direct ${_t} LINK_LIBRARIES)
      if(_direct)
        list(APPEND _deps ${_direct})
      endif()
    endif()
    get_target_property(_iface ${_t} INTERFACE_LINK_LIBRARIES)
    if(_iface)
      list(APPEND _deps ${_iface})
    endif()
    foreach(_d ${_deps})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _d "${_d}")
      foreach(_f ${ARGN})
        if(_d STREQUAL _f)
          message(FATAL_ERROR "${target} must not link ${_f} (reached through ${_t})")
        endif()
      endforeach()
      list(APPEND _queue ${_d})
    endforeach()
  endwhile()
endfunction()
