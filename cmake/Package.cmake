# The release archive a user downloads: both plug-in bundles, the CLAP plug-in, the standalone app,
# the README, the user's guide, CONTRIBUTING and a licence note, in one folder named with the version and platform. `cpack` in the
# build folder makes it (after a build); only the "release" component goes in, not what JUCE installs
# for developers.
set(_vl_component release)

if(TARGET Vorlanthus_VST3)
    install(DIRECTORY "$<TARGET_GENEX_EVAL:Vorlanthus_VST3,$<TARGET_PROPERTY:Vorlanthus_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION . COMPONENT ${_vl_component} USE_SOURCE_PERMISSIONS)
endif()
if(TARGET Vorlanthus_LV2)
    install(DIRECTORY "$<TARGET_GENEX_EVAL:Vorlanthus_LV2,$<TARGET_PROPERTY:Vorlanthus_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION . COMPONENT ${_vl_component} USE_SOURCE_PERMISSIONS)
endif()
if(TARGET Vorlanthus_CLAP)
    install(FILES "$<TARGET_FILE:Vorlanthus_CLAP>" DESTINATION . COMPONENT ${_vl_component})
endif()
if(TARGET Vorlanthus_Standalone)
    install(PROGRAMS "$<TARGET_FILE:Vorlanthus_Standalone>" DESTINATION . COMPONENT ${_vl_component})
endif()
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/README.md" DESTINATION . COMPONENT ${_vl_component})
# The user's guide and its pictures, and CONTRIBUTING.md: the README links both.
install(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/docs" DESTINATION . COMPONENT ${_vl_component})
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/CONTRIBUTING.md" DESTINATION . COMPONENT ${_vl_component})
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/cmake/package/LICENCE.txt" DESTINATION . COMPONENT ${_vl_component})
# JUCE's own licence text, which also lists the third-party code JUCE carries.
get_filename_component(_vl_juce_root "${JUCE_MODULES_DIR}" DIRECTORY)
if(EXISTS "${_vl_juce_root}/LICENSE.md")
    install(FILES "${_vl_juce_root}/LICENSE.md" RENAME JUCE-LICENSE.md DESTINATION . COMPONENT ${_vl_component})
endif()

if(WIN32)
    set(_vl_platform windows-x86_64)
    set(CPACK_GENERATOR ZIP)
else()
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" _vl_platform)
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME "Vorlanthus2000")
set(CPACK_PACKAGE_VENDOR "Fallowcrest")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "Vorlanthus2000-${PROJECT_VERSION}-${_vl_platform}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${_vl_component};/")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)
