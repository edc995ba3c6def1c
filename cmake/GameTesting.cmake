# game_add_test(NAME name LABEL unit|gl|e2e|fuzz-replay SOURCES ... LIBS ...)
# One GoogleTest executable; every test case becomes a CTest test with the label.
function(game_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main game_config)
  set(_env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${_env}"
    DISCOVERY_TIMEOUT 60)
endfunction()
