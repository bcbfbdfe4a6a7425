# JUCE's plug-in hosting (VST3, and LV2 where it is built), compiled once for every program that
# hosts the built bundles the way a DAW does: the renderer and the tests that load the bundles
# through JUCE. Their settings must agree anyway, so that a test compares against what the renderer
# plays; compiling the framework once per program would only repeat the same objects.
add_library(vorlanthus_juce_hosting STATIC)
target_link_libraries(vorlanthus_juce_hosting
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_graphics
    PUBLIC
        juce::juce_recommended_config_flags)
target_compile_definitions(vorlanthus_juce_hosting
    PUBLIC
        # What JUCE gives the console programs that link the library.
        JUCE_STANDALONE_APPLICATION=1
        $<$<PLATFORM_ID:Windows>:_CONSOLE=1>
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=$<BOOL:${VORLANTHUS_LV2}>
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=0)
vorlanthus_link_system_libraries(vorlanthus_juce_hosting)
vorlanthus_link_audio_format_libraries(vorlanthus_juce_hosting)

# A host program takes the framework's include paths and settings from the library, not its sources.
function(vorlanthus_use_juce_hosting target)
    target_link_libraries(${target} PRIVATE vorlanthus_juce_hosting)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:vorlanthus_juce_hosting,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:vorlanthus_juce_hosting,COMPILE_DEFINITIONS>)
endfunction()
