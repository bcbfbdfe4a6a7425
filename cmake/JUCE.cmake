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

# On Linux, JUCE's VST3 client runs a message thread of its own, which scripts/patch-juce.sh makes
# sleep until there is work (cmake/juce-patches/). bootstrap.sh patches the JUCE it unpacks; any
# other JUCE (a given folder, an installed package, FetchContent) builds a VST3 that works the same
# but whose thread wakes a thousand times a second while idle, and the idle wake-up test fails.
# Windows needs no patch: there the host's own thread is the message thread.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(_vorlanthus_message_thread "${JUCE_MODULES_DIR}/juce_audio_plugin_client/detail/juce_LinuxMessageThread.h")
    if(EXISTS "${_vorlanthus_message_thread}")
        file(READ "${_vorlanthus_message_thread}" _vorlanthus_message_thread_text)
        if(NOT _vorlanthus_message_thread_text MATCHES "waitForWork")
            message(WARNING "This JUCE (${JUCE_MODULES_DIR}) lacks our message-thread patch: the VST3's "
                "message thread will poll a thousand times a second. Apply it with "
                "scripts/patch-juce.sh <JUCE folder>, or build with the JUCE bootstrap.sh unpacks.")
        endif()
    endif()
endif()

# JUCE's VST3 client, patched (cmake/juce-patches/), lets a restored state replace the parameter
# changes still waiting to be reported; without the patch a host that restores a program before its
# edits (Ardour 7) can get the program's values back after the restore.
set(_vorlanthus_vst3_client "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
if(EXISTS "${_vorlanthus_vst3_client}")
    file(READ "${_vorlanthus_vst3_client}" _vorlanthus_vst3_client_text)
    if(NOT _vorlanthus_vst3_client_text MATCHES "updateParameterValueWithoutReporting")
        message(WARNING "This JUCE (${JUCE_MODULES_DIR}) lacks our VST3 state patch: a host that "
            "restores a program before its edits may lose the edits. Apply it with "
            "scripts/patch-juce.sh <JUCE folder>, or build with the JUCE bootstrap.sh unpacks.")
    endif()
endif()

# JUCE, patched, survives what misbehaving hosts do: a VST3 block longer than the host set up, VST3
# instances made and destroyed on several threads at once, and (Linux) a display without a window
# manager under Xlib's default error handler. Without the patches such hosts can crash or hang.
if(EXISTS "${_vorlanthus_vst3_client}")
    set(_vorlanthus_x_windows "${JUCE_MODULES_DIR}/juce_gui_basics/native/juce_XWindowSystem_linux.cpp")
    file(READ "${_vorlanthus_x_windows}" _vorlanthus_x_windows_text)
    if(NOT _vorlanthus_vst3_client_text MATCHES "processAudioInPieces"
       OR NOT _vorlanthus_vst3_client_text MATCHES "LifetimeLock"
       OR NOT _vorlanthus_x_windows_text MATCHES "no request for an atom")
        message(WARNING "This JUCE (${JUCE_MODULES_DIR}) lacks our patches for misbehaving hosts: "
            "over-long VST3 blocks, VST3 instances made on several threads at once and a display "
            "without a window manager can crash or hang a host. Apply them with "
            "scripts/patch-juce.sh <JUCE folder>, or build with the JUCE bootstrap.sh unpacks.")
    endif()
endif()

# JUCE's VST3 client, patched, asks the plug-in whether it took a state it was given
# (VST3ClientExtensions::wasLastStateTaken), so that setState can answer a refusal; the processor
# answers only where the JUCE it builds with asks.
set(VORLANTHUS_JUCE_ASKS_STATE_TAKEN OFF)
set(_vorlanthus_vst3_extensions "${JUCE_MODULES_DIR}/juce_audio_processors/utilities/juce_VST3ClientExtensions.h")
if(EXISTS "${_vorlanthus_vst3_extensions}")
    file(READ "${_vorlanthus_vst3_extensions}" _vorlanthus_vst3_extensions_text)
    if(_vorlanthus_vst3_extensions_text MATCHES "wasLastStateTaken")
        set(VORLANTHUS_JUCE_ASKS_STATE_TAKEN ON)
    endif()
endif()

# Debian's JUCE is patched to use the system zlib, libpng and libjpeg (and FLAC and Ogg Vorbis)
# instead of its bundled copies; targets built on it link them from the system.
function(vorlanthus_link_system_libraries target)
    if(UNIX AND NOT APPLE)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(VORLANTHUS_SYSTEM_LIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)
        target_link_libraries(${target} PUBLIC PkgConfig::VORLANTHUS_SYSTEM_LIBS)
    elseif(MINGW)
        # Static MinGW builds (cmake/MinGW-w64-JUCE.cmake), and the Windows libraries that MSVC
        # takes from JUCE's #pragma comment(lib).
        find_library(VORLANTHUS_MINGW_PNG NAMES png16 png REQUIRED)
        find_library(VORLANTHUS_MINGW_JPEG NAMES jpeg REQUIRED)
        find_library(VORLANTHUS_MINGW_ZLIB NAMES libz.a z REQUIRED)
        target_include_directories(${target} SYSTEM PUBLIC "${VORLANTHUS_MINGW_LIBRARIES}/include")
        target_link_libraries(${target} PUBLIC ${VORLANTHUS_MINGW_PNG} ${VORLANTHUS_MINGW_JPEG} ${VORLANTHUS_MINGW_ZLIB}
            d2d1 d3d11 dxgi dwrite dxguid dcomp sapi windowscodecs shlwapi version winmm wininet
            ws2_32 imm32 comdlg32 comctl32 dwmapi ole32 oleaut32 uuid shell32 gdi32 user32 advapi32 rpcrt4 dbghelp)
    endif()
endfunction()

function(vorlanthus_link_audio_format_libraries target)
    if(UNIX AND NOT APPLE)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(VORLANTHUS_FORMAT_LIBS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
        target_link_libraries(${target} PUBLIC PkgConfig::VORLANTHUS_FORMAT_LIBS)
    endif()
endfunction()
