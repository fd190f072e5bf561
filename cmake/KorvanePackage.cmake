# korvane_package(NAME [DEPS target...] [PRIVATE_DEPS target...])
# One static library per folder: every .cpp beside the calling CMakeLists.txt
# (and in its platform-free subfolders, never in child packages) is compiled;
# headers are included as "<package>/<file>.hpp" from src/.
function(korvane_package name)
  cmake_parse_arguments(P "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target korvane_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${P_DEPS} PRIVATE ${P_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${P_DEPS})
  endif()
  add_library(korvane::${name} ALIAS ${target})
endfunction()

# korvane_tests(PACKAGE [DEPS target...] [TIMEOUT seconds] [PROPERTIES name value...])
# Test sources in the calling folder, by suffix:
#   *_test.cpp               -> <package>_unit_tests         (label unit)
#   *_integration_test.cpp   -> <package>_integration_tests  (label integration)
#   *_e2e_test.cpp           -> <package>_e2e_tests          (label e2e)
# Each executable links GoogleTest's main unless it has its own main in a
# file named main_<label>.cpp.
function(korvane_tests package)
  cmake_parse_arguments(T "" "TIMEOUT" "DEPS;PROPERTIES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB integration CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_integration_test.cpp)
  file(GLOB e2e CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_e2e_test.cpp)
  set(unit ${all})
  if(integration)
    list(REMOVE_ITEM unit ${integration})
  endif()
  if(e2e)
    list(REMOVE_ITEM unit ${e2e})
  endif()
  foreach(label unit integration e2e)
    if(NOT ${label})
      continue()
    endif()
    set(exe ${package}_${label}_tests)
    set(main_file ${CMAKE_CURRENT_SOURCE_DIR}/main_${label}.cpp)
    if(EXISTS ${main_file})
      add_executable(${exe} ${${label}} ${main_file})
      target_link_libraries(${exe} PRIVATE GTest::gtest GTest::gmock)
    else()
      add_executable(${exe} ${${label}})
      target_link_libraries(${exe} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    target_link_libraries(${exe} PRIVATE ${T_DEPS} korvane::testsupport)
    target_compile_definitions(${exe} PRIVATE
      KORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      KORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
      KORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    gtest_discover_tests(${exe}
      TEST_PREFIX "${package}."
      PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES}
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
