# Each folder of src/core is one static library, quorvel_<area>, made of every
# source file in it. Areas name the areas they build on, so a test of one area
# links (and builds) only what it needs.
function(quorvel_area name)
  cmake_parse_arguments(ARG "" "" "DEPS;QT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h")
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(cpp_sources)
    add_library(quorvel_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # An area with no code yet still links, so others can name it.
    add_library(quorvel_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(quorvel_${name} ${scope} "${PROJECT_SOURCE_DIR}/src/core" "${PROJECT_SOURCE_DIR}/src")
  set(qt_libs Qt6::Core)
  foreach(q IN LISTS ARG_QT)
    list(APPEND qt_libs Qt6::${q})
  endforeach()
  target_link_libraries(quorvel_${name} ${scope} ${qt_libs} nlohmann_json::nlohmann_json)
  foreach(d IN LISTS ARG_DEPS)
    target_link_libraries(quorvel_${name} ${scope} quorvel_${d})
  endforeach()
endfunction()

# One GoogleTest executable per folder of tests/unit: test_<folder>.
function(quorvel_unit_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/unit/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} quorvel_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE
    QUORVEL_SHARED_FIXTURES="${QUORVEL_SHARED_FIXTURES}"
    QUORVEL_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS unit)
endfunction()
