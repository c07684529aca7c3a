# How the plug-in binaries are made beyond what the framework does: the project's LV2 wrapper,
# what they export, Highway compiled in, and the framework with plug-in hosting for the programs
# that load them (the plug-ins themselves host nothing). docs/lv2.md says why.

# What the LV2 description files the plug-in under and licenses it as.
set(SPRAEL_LV2_PLUGIN_CLASS "DynamicsPlugin")
set(SPRAEL_LV2_LICENSE "http://spdx.org/licenses/GPL-3.0-only")

# The project's copy of the framework's LV2 wrapper is compiled in place of the framework's.
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES
    "${PROJECT_SOURCE_DIR}/third_party/juce/LV2/juce_LV2_Client.cpp")
target_compile_definitions(KVLSprael_LV2 PRIVATE
    SPRAEL_LV2_PLUGIN_CLASS="lv2:${SPRAEL_LV2_PLUGIN_CLASS}"
    SPRAEL_LV2_LICENSE="${SPRAEL_LV2_LICENSE}")

# A plug-in binary exports its entry points and nothing else: the host process holds other
# copies of the framework, of Highway and of the LV2 libraries, and must never bind to ours.
# The program's own libraries are compiled with hidden symbols (as the framework's code is), and
# on ELF systems the linker keeps only the entry points listed in the format's export list,
# which also hides what the static libraries bring.
foreach(layer sprael_dsp sprael_offline sprael_theme SpraelResources)
    if(TARGET ${layer})
        set_target_properties(${layer} PROPERTIES
            C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
    endif()
endforeach()
set(SPRAEL_EXPORT_LISTS)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES "BSD")
    foreach(format VST3 LV2)
        set(exports "${PROJECT_SOURCE_DIR}/cmake/exports/${format}.map")
        target_link_options(KVLSprael_${format} PRIVATE "LINKER:--version-script=${exports}")
        set_property(TARGET KVLSprael_${format} APPEND PROPERTY LINK_DEPENDS "${exports}")
        list(APPEND SPRAEL_EXPORT_LISTS "${format}=${exports}")
    endforeach()
endif()

# Highway's run-time part (which instruction sets the machine has, for the dispatch) is compiled
# into the programs: Debian ships it only as libhwy.so, which a plug-in would then need on every
# machine that loads it. The copy in third_party is Debian's source of the release whose headers
# the build uses; with other headers the build falls back to the shared library.
set(SPRAEL_HWY_SOURCE_VERSION 1.0.3)
if(HWY_VERSION VERSION_EQUAL SPRAEL_HWY_SOURCE_VERSION)
    add_library(sprael_hwy STATIC "${PROJECT_SOURCE_DIR}/third_party/highway/hwy/targets.cc")
    target_include_directories(sprael_hwy SYSTEM PUBLIC $<TARGET_PROPERTY:hwy::hwy,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_features(sprael_hwy PUBLIC cxx_std_17)
    set_target_properties(sprael_hwy PROPERTIES POSITION_INDEPENDENT_CODE TRUE
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
else()
    message(WARNING "Highway ${HWY_VERSION} is not the release of third_party/highway "
        "(${SPRAEL_HWY_SOURCE_VERSION}): the programs link the shared libhwy")
    add_library(sprael_hwy INTERFACE)
    target_link_libraries(sprael_hwy INTERFACE hwy::hwy)
endif()

# The framework with VST3 and LV2 hosting, for the programs that load the built plug-ins.
sprael_add_juce_runtime(sprael_juce_hosting juce::juce_audio_processors)
target_compile_definitions(sprael_juce_hosting PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(sprael_juce_hosting PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
