# Everything that decides how JUCE is compiled lives in this file.

set(SPRAEL_LV2URI "https://kavelin.audio/plugins/sprael")

juce_add_plugin(KVLSprael
    PRODUCT_NAME "KVL Sprael"
    PLUGIN_NAME "KVL Sprael"
    COMPANY_NAME "Kavelin"
    COMPANY_WEBSITE "https://kavelin.audio"
    BUNDLE_ID "audio.kavelin.sprael"
    DESCRIPTION "Masters a finished mix towards a loudness target"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Kvln
    PLUGIN_CODE KvSp
    FORMATS VST3 LV2 Standalone
    LV2URI "${SPRAEL_LV2URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Mastering
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The program's own code comes in layers, each a library that sees only what it may use:
#   sprael_dsp      the engine and the seed table: JUCE's core and audio basics, Highway;
#   sprael_offline  sprael-master's work (files, reports, plots): the DSP, audio formats, graphics;
#   sprael_theme    the product's palette and typefaces;
#   KVLSprael       the plug-in (processor, window, controls, garden): links all of the above,
#                   and Highway for its pixel runs.
# The layers compile against the framework's headers only; the framework itself is compiled
# once per program, into the plug-in library or into a runtime library for programs without it.
file(GLOB_RECURSE SPRAEL_DSP_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/dsp/*.cpp" "${PROJECT_SOURCE_DIR}/source/dsp/*.h")
file(GLOB_RECURSE SPRAEL_OFFLINE_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/offline/*.cpp" "${PROJECT_SOURCE_DIR}/source/offline/*.h")
set(SPRAEL_THEME_SOURCES "${PROJECT_SOURCE_DIR}/source/ui/Fonts.cpp" "${PROJECT_SOURCE_DIR}/source/ui/Fonts.h"
    "${PROJECT_SOURCE_DIR}/source/ui/Palette.h")
file(GLOB_RECURSE SPRAEL_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/source/plugin/*.cpp" "${PROJECT_SOURCE_DIR}/source/plugin/*.h"
    "${PROJECT_SOURCE_DIR}/source/editor/*.cpp" "${PROJECT_SOURCE_DIR}/source/editor/*.h"
    "${PROJECT_SOURCE_DIR}/source/ui/*.cpp" "${PROJECT_SOURCE_DIR}/source/ui/*.h"
    "${PROJECT_SOURCE_DIR}/source/garden/*.cpp" "${PROJECT_SOURCE_DIR}/source/garden/*.h"
    "${PROJECT_SOURCE_DIR}/source/render/*.cpp" "${PROJECT_SOURCE_DIR}/source/render/*.h")
list(REMOVE_ITEM SPRAEL_SOURCES ${SPRAEL_THEME_SOURCES})
target_sources(KVLSprael PRIVATE ${SPRAEL_SOURCES})
target_include_directories(KVLSprael PUBLIC "${PROJECT_SOURCE_DIR}/source")

# Resources (fonts, logo) compiled into the module.
file(GLOB SPRAEL_RESOURCE_FILES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/resources/*.ttf"
    "${PROJECT_SOURCE_DIR}/resources/*.svg")
if(SPRAEL_RESOURCE_FILES)
    juce_add_binary_data(SpraelResources
        HEADER_NAME SpraelResources.h
        NAMESPACE SpraelResources
        SOURCES ${SPRAEL_RESOURCE_FILES})
    set_target_properties(SpraelResources PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
    target_link_libraries(KVLSprael PRIVATE SpraelResources)
    target_compile_definitions(KVLSprael PUBLIC SPRAEL_HAS_RESOURCES=1)
endif()

# Settings every piece of code that sees the framework is compiled with, so that its classes
# look the same to every library of a program.
add_library(sprael_juce_settings INTERFACE)
target_compile_definitions(sprael_juce_settings INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    # Debian's JUCE falls back to the plug-in's name (not a URI) unless every target sees it.
    JucePlugin_LV2URI="${SPRAEL_LV2URI}"
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    # The framework checks for leaked objects and failed assertions in every build, the same
    # code in all; SPRAEL_DIAGNOSTICS decides whether the plug-ins and tools print them.
    JUCE_CHECK_MEMORY_LEAKS=1
    JUCE_LOG_ASSERTIONS=1)
target_link_libraries(sprael_juce_settings INTERFACE juce::juce_recommended_config_flags)

# Debian's JUCE reads and writes FLAC through the system library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPRAEL_FLAC REQUIRED IMPORTED_TARGET flac)
# Delivery formats: the resampler and FFmpeg's codecs and containers, from the system.
pkg_check_modules(SPRAEL_DELIVERY REQUIRED IMPORTED_TARGET soxr libavcodec libavformat libavutil libswresample)
# Vector kernels, compiled for every instruction set and chosen at run time.
find_package(HWY REQUIRED)

# The framework's headers for a layer, without its sources.
function(sprael_use_juce_headers target)
    foreach(module IN LISTS ARGN)
        target_include_directories(${target} PUBLIC $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PUBLIC $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()

# The framework's modules compiled into one static library, for programs without the plug-in.
function(sprael_add_juce_runtime name)
    add_library(${name} STATIC)
    target_link_libraries(${name} PRIVATE ${ARGN} PUBLIC sprael_juce_settings)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
endfunction()

# A layer library of the program's own code.
function(sprael_add_layer name)
    cmake_parse_arguments(LAYER "" "" "SOURCES;JUCE_MODULES;LINK" ${ARGN})
    add_library(${name} STATIC ${LAYER_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/source")
    sprael_use_juce_headers(${name} ${LAYER_JUCE_MODULES})
    target_link_libraries(${name} PUBLIC sprael_juce_settings ${LAYER_LINK})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
endfunction()

sprael_add_layer(sprael_dsp SOURCES ${SPRAEL_DSP_SOURCES}
    JUCE_MODULES juce_core juce_audio_basics
    LINK sprael_hwy)
sprael_add_layer(sprael_offline SOURCES ${SPRAEL_OFFLINE_SOURCES}
    JUCE_MODULES juce_core juce_audio_basics juce_audio_formats juce_events juce_graphics
    LINK sprael_dsp PkgConfig::SPRAEL_FLAC PkgConfig::SPRAEL_DELIVERY)
sprael_add_layer(sprael_theme SOURCES ${SPRAEL_THEME_SOURCES}
    JUCE_MODULES juce_core juce_events juce_graphics)
if(TARGET SpraelResources)
    target_link_libraries(sprael_theme PRIVATE SpraelResources)
    target_compile_definitions(sprael_theme PRIVATE SPRAEL_HAS_RESOURCES=1)
endif()

# What sprael-master and the engine's tests need of the framework: files, audio, images, fonts.
sprael_add_juce_runtime(sprael_juce_media juce::juce_audio_formats juce::juce_graphics)
target_link_libraries(sprael_juce_media PUBLIC PkgConfig::SPRAEL_FLAC)
# Debian's JUCE reads and writes images through the system's libpng and libjpeg.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(sprael_juce_media PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# The desktop application: the plug-in's window with a player and export, in place of the
# framework's bare standalone wrapper; it plays through ALSA or JACK.
file(GLOB_RECURSE SPRAEL_APP_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/app/*.cpp" "${PROJECT_SOURCE_DIR}/source/app/*.h")
add_library(sprael_app STATIC ${SPRAEL_APP_SOURCES})
target_link_libraries(sprael_app PUBLIC sprael PRIVATE sprael_warnings)
target_link_libraries(KVLSprael_Standalone PRIVATE sprael_app)
target_compile_definitions(KVLSprael_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp"
    PROPERTIES COMPILE_DEFINITIONS "JUCE_ALSA=1;JUCE_JACK=1")

# A layer may include only what it links: a GUI header in the DSP, say, stops the build.
# The folders compiled into the plug-in library are layers too, checked the same way.
foreach(layer dsp offline render ui garden plugin editor distribution app)
    add_custom_target(sprael_${layer}_includes
        COMMAND "${CMAKE_COMMAND}" -DLAYER=${layer} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/source
            -P "${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake"
        COMMENT "Checking what source/${layer} includes")
    if(TARGET sprael_${layer})
        add_dependencies(sprael_${layer} sprael_${layer}_includes)
    else()
        add_dependencies(KVLSprael sprael_${layer}_includes)
    endif()
endforeach()

target_link_libraries(KVLSprael
    PUBLIC
        sprael_dsp
        sprael_theme
        sprael_juce_settings
        PkgConfig::SPRAEL_FLAC
    PRIVATE
        sprael_hwy
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_audio_processors)

# The framework's recommended warnings apply to our own code only (the program's sources here, the
# tests, benchmarks and tools through sprael_warnings below); JUCE's own sources compiled into the
# same target keep their defaults.
get_target_property(SPRAEL_RECOMMENDED_WARNINGS juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
set(SPRAEL_SOURCE_FLAGS ${SPRAEL_RECOMMENDED_WARNINGS})
# Warnings are errors in the regular build; the sanitizer and fuzz builds (clang, whose
# recommended set is wider) only report them.
if(NOT SPRAEL_SANITIZE AND NOT SPRAEL_FUZZ)
    list(APPEND SPRAEL_SOURCE_FLAGS -Werror)
endif()
# Our code never reads floating-point exception flags. Saying so lets GCC turn sample loops with
# selects (clamps, min/max) into vector code; no computed value changes. Clang and MSVC assume
# this already.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND SPRAEL_SOURCE_FLAGS -fno-trapping-math)
endif()
set_source_files_properties(${SPRAEL_SOURCES} TARGET_DIRECTORY KVLSprael
    PROPERTIES COMPILE_OPTIONS "${SPRAEL_SOURCE_FLAGS}")

# The layers, the tests, benchmarks and tools are held to the same flags through this.
add_library(sprael_warnings INTERFACE)
target_compile_options(sprael_warnings INTERFACE ${SPRAEL_SOURCE_FLAGS})
foreach(layer sprael_dsp sprael_offline sprael_theme)
    target_link_libraries(${layer} PRIVATE sprael_warnings)
endforeach()

# Consumers of the library (tests, tools, benchmarks) see the same module headers and the same
# definitions the library was compiled with.
add_library(sprael INTERFACE)
# The offline layer comes first: it takes the framework from the plug-in library, which a static
# link must see after it.
target_link_libraries(sprael INTERFACE sprael_offline KVLSprael)
target_include_directories(sprael INTERFACE $<TARGET_PROPERTY:KVLSprael,INCLUDE_DIRECTORIES>)
target_compile_definitions(sprael INTERFACE $<TARGET_PROPERTY:KVLSprael,COMPILE_DEFINITIONS>)
if(TARGET SpraelResources)
    target_include_directories(sprael INTERFACE $<TARGET_PROPERTY:SpraelResources,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
