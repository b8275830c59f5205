# One static library per subsystem; the project root is the include root, so
# headers are named by folder ("platform/log.h", "core/files.h").
function(tq_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# A GoogleTest program registered with CTest under a subsystem label. LOCK
# names a resource its tests must not share with other tests holding the same
# lock (ctest runs them one at a time).
function(tq_test name)
  cmake_parse_arguments(ARG "" "LABEL;LOCK" "SOURCES;DEPS" ${ARGN})
  set(lock "")
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/platform/sanitizer/lsan_suppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  # The game handles failed allocations itself, so sanitizer runs must let
  # malloc return null instead of aborting. Every value-parameterised suite
  # names its cases, so the CTest names are those names alone, never the
  # printed parameter values (NO_PRETTY_VALUES).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS ${ARG_LABEL}
    ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1" ${lock})
endfunction()
