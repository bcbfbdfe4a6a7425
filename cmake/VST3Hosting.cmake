# The VST3 SDK's own hosting layer, from the copy that JUCE carries: the tests and tools use it
# to load the built bundle exactly as a DAW does.
find_package(Threads REQUIRED)
set(SDK ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
if(WIN32)
    set(SDK_MODULE_LOADER ${SDK}/public.sdk/source/vst/hosting/module_win32.cpp)
else()
    set(SDK_MODULE_LOADER ${SDK}/public.sdk/source/vst/hosting/module_linux.cpp)
endif()
add_library(vst3_hosting STATIC
    ${SDK}/pluginterfaces/base/coreiids.cpp
    ${SDK}/pluginterfaces/base/funknown.cpp
    ${SDK}/pluginterfaces/base/ustring.cpp
    ${SDK}/public.sdk/source/common/commonstringconvert.cpp
    ${SDK}/public.sdk/source/common/memorystream.cpp
    ${SDK}/public.sdk/source/vst/vstinitiids.cpp
    ${SDK}/public.sdk/source/vst/hosting/hostclasses.cpp
    ${SDK}/public.sdk/source/vst/hosting/module.cpp
    ${SDK_MODULE_LOADER}
    ${SDK}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp
    ${SDK}/public.sdk/source/vst/moduleinfo/moduleinfoparser.cpp
    ${SDK}/public.sdk/source/vst/utility/stringconvert.cpp)
target_include_directories(vst3_hosting SYSTEM PUBLIC ${SDK})
target_compile_definitions(vst3_hosting PUBLIC $<$<CONFIG:Debug>:DEVELOPMENT=1> $<$<NOT:$<CONFIG:Debug>>:RELEASE=1>)
target_link_libraries(vst3_hosting PUBLIC ${CMAKE_DL_LIBS} Threads::Threads)

