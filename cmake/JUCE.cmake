# Where JUCE 8.0.6 comes from, first match wins:
#   1. VORLANTHUS_JUCE_DIR, a JUCE source folder given on the command line;
#   2. the folder scripts/bootstrap.sh unpacks into .cache/;
#   3. an installed JUCE 8 package;
#   4. FetchContent of the upstream 8.0.6 release (Windows and other systems).
set(VORLANTHUS_JUCE_DIR "" CACHE PATH "JUCE 8 source folder to build against")
set(_vorlanthus_juce_cache "${CMAKE_CURRENT_SOURCE_DIR}/.cache/juce-8.0.6")

if(VORLANTHUS_JUCE_DIR)
    add_subdirectory(${VORLANTHUS_JUCE_DIR} ${CMAKE_BINARY_DIR}/juce EXCLUDE_FROM_ALL)
elseif(EXISTS "${_vorlanthus_juce_cache}/CMakeLists.txt")
    add_subdirectory(${_vorlanthus_juce_cache} ${CMAKE_BINARY_DIR}/juce EXCLUDE_FROM_ALL)
else()
    find_package(JUCE 8 CONFIG QUIET)
    if(NOT JUCE_FOUND)
        include(FetchContent)
        FetchContent_Declare(JUCE
            GIT_REPOSITORY https://github.com/juce-framework/JUCE.git
            GIT_TAG 8.0.6
            GIT_SHALLOW TRUE)
        FetchContent_MakeAvailable(JUCE)
    endif()
endif()

# Debian's JUCE is patched to use the system zlib, libpng and libjpeg (and FLAC and Ogg Vorbis)
# instead of its bundled copies; targets built on it link them from the system.
function(vorlanthus_link_system_libraries target)
    if(UNIX AND NOT APPLE)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(VORLANTHUS_SYSTEM_LIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)
        target_link_libraries(${target} PUBLIC PkgConfig::VORLANTHUS_SYSTEM_LIBS)
    endif()
endfunction()

function(vorlanthus_link_audio_format_libraries target)
    if(UNIX AND NOT APPLE)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(VORLANTHUS_FORMAT_LIBS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
        target_link_libraries(${target} PUBLIC PkgConfig::VORLANTHUS_FORMAT_LIBS)
    endif()
endfunction()
