# The plug-in for Windows x86-64, built on Debian with MinGW-w64 against the JUCE copy that
# scripts/bootstrap.sh patches for it (.cache/juce-8.0.6-windows). Beside Debian 12's MinGW-w64 it
# takes what the bootstrap keeps in .cache: Debian 13's MinGW-w64 headers (JUCE's Direct2D and UI
# Automation code needs the newer ones) and static MinGW builds of libpng and libjpeg. scripts/windows.sh
# builds with it:
#
#   cmake -S . -B build-windows-plugin -G Ninja -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/MinGW-w64-JUCE.cmake
include(${CMAKE_CURRENT_LIST_DIR}/MinGW-w64.cmake)

get_filename_component(VORLANTHUS_MINGW_CACHE "${CMAKE_CURRENT_LIST_DIR}/../.cache" ABSOLUTE)
set(VORLANTHUS_MINGW_HEADERS "${VORLANTHUS_MINGW_CACHE}/mingw-w64-headers/usr/x86_64-w64-mingw32/include")
set(VORLANTHUS_MINGW_LIBRARIES "${VORLANTHUS_MINGW_CACHE}/mingw-w64-libs")
foreach(needed "${VORLANTHUS_MINGW_HEADERS}/d2d1_3.h" "${VORLANTHUS_MINGW_LIBRARIES}/include/png.h")
    if(NOT EXISTS "${needed}")
        message(FATAL_ERROR "${needed} is missing: run scripts/bootstrap.sh")
    endif()
endforeach()
list(APPEND CMAKE_FIND_ROOT_PATH "${VORLANTHUS_MINGW_LIBRARIES}")

# The newer headers come first, after ours (cmake/mingw-w64/), which add what they lack of JUCE's needs. They
# declare Windows 10's later interfaces only for a later NTDDI_VERSION, which MSVC's SDK sets to its
# newest and MinGW derives from JUCE's _WIN32_WINNT (Windows 10's first). Objects of JUCE's big
# translation units pass the COFF section limit without -mbig-obj. Everything links statically, so a
# user needs none of MinGW's runtime DLLs.
set(VORLANTHUS_MINGW_OWN_HEADERS "${CMAKE_CURRENT_LIST_DIR}/mingw-w64/include")
set(_vorlanthus_mingw_flags "-isystem ${VORLANTHUS_MINGW_OWN_HEADERS} -isystem ${VORLANTHUS_MINGW_HEADERS} -DNTDDI_VERSION=0x0A00000C")
set(CMAKE_C_FLAGS_INIT "${_vorlanthus_mingw_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_vorlanthus_mingw_flags} -Wa,-mbig-obj")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(VORLANTHUS_JUCE_DIR "${VORLANTHUS_MINGW_CACHE}/juce-8.0.6-windows" CACHE PATH "JUCE 8 source folder to build against")

# JUCE's helper that writes the bundle's moduleinfo.json is a Windows program: it runs under Wine, in
# a prefix of the build's own, without a display (it only asks the module's factory).
find_program(VORLANTHUS_WINE wine)
if(VORLANTHUS_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
        WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${VORLANTHUS_WINE})
endif()
