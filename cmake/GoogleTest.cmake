# GoogleTest for the test programs. Linux takes Debian's package (scripts/bootstrap.sh installs it).
# Elsewhere an installed GoogleTest is used when CMake finds one, else this pinned release is built
# with the tests, with the same C runtime as the plug-in's code.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(GTest REQUIRED)
else()
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
        message(STATUS "GoogleTest not found: building release 1.14.0 with the tests")
        include(FetchContent)
        FetchContent_Declare(googletest
            GIT_REPOSITORY https://github.com/google/googletest.git
            GIT_TAG v1.14.0
            GIT_SHALLOW TRUE)
        set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
        set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        FetchContent_MakeAvailable(googletest)
    endif()
endif()
