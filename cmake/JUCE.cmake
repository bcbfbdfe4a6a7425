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

# On Linux, JUCE's VST3 client runs a message thread of its own, and in every format JUCE's timer
# thread looks at its timers ten times a second; scripts/patch-juce.sh makes both sleep until there
# is work (cmake/juce-patches/). bootstrap.sh patches the JUCE it unpacks; any other JUCE (a given
# folder, an installed package, FetchContent) builds plug-ins that work the same but wake more while
# idle (on Linux a thousand times a second, and the idle wake-up test fails).
set(_vorlanthus_patch_marks
    "juce_audio_plugin_client/detail/juce_LinuxMessageThread.h|waitForWork"
    "juce_events/timers/juce_Timer.cpp|countdownFromNow")
foreach(_vorlanthus_mark IN LISTS _vorlanthus_patch_marks)
    string(REPLACE "|" ";" _vorlanthus_mark "${_vorlanthus_mark}")
    list(GET _vorlanthus_mark 0 _vorlanthus_patched_file)
    list(GET _vorlanthus_mark 1 _vorlanthus_patched_text)
    if(EXISTS "${JUCE_MODULES_DIR}/${_vorlanthus_patched_file}")
        file(READ "${JUCE_MODULES_DIR}/${_vorlanthus_patched_file}" _vorlanthus_text)
        if(NOT _vorlanthus_text MATCHES "${_vorlanthus_patched_text}")
            message(WARNING "This JUCE (${JUCE_MODULES_DIR}) lacks our patch of ${_vorlanthus_patched_file}: "
                "the plug-ins will wake more often while idle. Apply the patches with "
                "scripts/patch-juce.sh <JUCE folder>, or build with the JUCE bootstrap.sh unpacks.")
        endif()
    endif()
endforeach()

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
