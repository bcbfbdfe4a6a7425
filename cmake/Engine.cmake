# The reverb itself: plain C++ without JUCE, so it builds, tests and benchmarks on its own, also as the
# Windows programs of tests/windows.
get_filename_component(VL_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(GLOB VL_ENGINE_SOURCES CONFIGURE_DEPENDS ${VL_SOURCE_ROOT}/engine/*.cpp)
add_library(vl_engine STATIC ${VL_ENGINE_SOURCES})
target_include_directories(vl_engine PUBLIC ${VL_SOURCE_ROOT})
set_target_properties(vl_engine PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(MSVC)
    target_compile_options(vl_engine PRIVATE /W4)
else()
    target_compile_options(vl_engine PRIVATE -Wall -Wextra -Wshadow)
endif()
