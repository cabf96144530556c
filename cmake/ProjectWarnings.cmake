# Warning and sanitizer settings shared by every target of the project.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor
  -Woverloaded-virtual -Wcast-qual -Wformat=2)
if(EMISSOR_WERROR)
  target_compile_options(project_warnings INTERFACE -Werror)
endif()

# The fiscal core also refuses silent narrowing.
add_library(fiscal_warnings INTERFACE)
target_link_libraries(fiscal_warnings INTERFACE project_warnings)
target_compile_options(fiscal_warnings INTERFACE -Wconversion -Wsign-conversion)

add_library(project_sanitizers INTERFACE)
if(EMISSOR_SANITIZE)
  target_compile_options(project_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(project_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

# Registers a GoogleTest executable with CTest: one CTest test per case, each with a time-out.
# LABEL groups the tests ("fiscal" for the Qt-free core, "app" for the rest). The time-out only
# ends a test that hangs (every wait inside a test has its own): ten minutes, and thirty for the
# cases LONGOS names (a GoogleTest filter: the end-to-end cases that run the programs and the
# database engine in processes of their own, which take a minute or more on a machine loaded by
# other builds, and ten times as long on one loaded by several test runs at once).
function(emissor_add_gtest target label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "LONGOS" "")
  set(common
    ENVIRONMENT "EMISSOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 300
    DISCOVERY_MODE PRE_TEST)
  if(NOT arg_LONGOS)
    gtest_discover_tests(${target} PROPERTIES TIMEOUT 600 LABELS ${label} ${common})
    return()
  endif()
  if(arg_LONGOS STREQUAL "*")
    gtest_discover_tests(${target} PROPERTIES TIMEOUT 1800 LABELS ${label} ${common})
    return()
  endif()
  gtest_discover_tests(${target} TEST_FILTER "-${arg_LONGOS}"
    PROPERTIES TIMEOUT 600 LABELS ${label} ${common})
  gtest_discover_tests(${target} TEST_FILTER "${arg_LONGOS}"
    PROPERTIES TIMEOUT 1800 LABELS ${label} ${common})
endfunction()
