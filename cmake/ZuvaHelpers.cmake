# zuva_link_aria2(target): puts Debian's aria2c where the engine looks for it, beside the target's
# executable: <dir>/aria2/x64/aria2c.
find_program(ZUVA_ARIA2C aria2c REQUIRED)
function(zuva_link_aria2 target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/aria2/x64
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${ZUVA_ARIA2C} $<TARGET_FILE_DIR:${target}>/aria2/x64/aria2c
    VERBATIM)
endfunction()

# zuva_add_test(name SOURCES ... [LIBS ...] [ENV ...] [OUTDIR dir] [TIMEOUT s] [ARIA2])
# One Qt Test executable run by CTest under the offscreen platform with Qt's own DPI scaling off.
function(zuva_add_test name)
  cmake_parse_arguments(T "ARIA2" "OUTDIR;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  if(T_OUTDIR)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${T_OUTDIR})
  endif()
  if(T_ARIA2)
    zuva_link_aria2(${name})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_ENABLE_HIGHDPI_SCALING=0;LC_ALL=C.UTF-8;${T_ENV}")
endfunction()
