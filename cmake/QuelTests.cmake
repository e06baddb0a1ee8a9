# Every tests/<area>/test_*.cpp becomes one Qt Test program and one CTest test.
# Files named test_screen_*.cpp get the label "screen" (they need a window system);
# the sanitizer run skips that label, so the sanitizer build leaves them out.
#
# Each program links the whole app statically, so size matters: with about 150
# of them a build folder would outgrow a small disk. Test programs are linked as
# plain executables (a position-independent one carries a relocation per
# pointer, a third of a sanitized program), and outside the sanitizer build
# without debug information (QUELMO_TEST_DEBUG_INFO keeps it for gdb); sanitizer
# reports keep their file and line.
option(QUELMO_TEST_DEBUG_INFO "Keep debug information in test and benchmark programs" OFF)
function(quel_test_program target)
  target_link_options(${target} PRIVATE -no-pie)
  if(NOT QUELMO_SANITIZE AND NOT QUELMO_TEST_DEBUG_INFO)
    target_link_options(${target} PRIVATE LINKER:--strip-debug)
  endif()
endfunction()

function(quel_test_dir area)
  cmake_parse_arguments(Q "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/test_*.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${area}_${name})
    if(QUELMO_SANITIZE AND name MATCHES "^test_screen_")
      continue()
    endif()
    add_executable(${target} ${src})
    quel_test_program(${target})
    target_link_libraries(${target} PRIVATE Qt6::Test ${Q_LIBS})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE
      QUEL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
      QUEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
      QUEL_BIN_DIR="${QUEL_BIN_DIR}")
    add_test(NAME ${target} COMMAND ${target})
    set(env "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;ASAN_OPTIONS=detect_leaks=1")
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    if(name MATCHES "^test_screen_")
      set_tests_properties(${target} PROPERTIES LABELS screen)
    else()
      set_tests_properties(${target} PROPERTIES LABELS unit)
    endif()
  endforeach()
endfunction()
