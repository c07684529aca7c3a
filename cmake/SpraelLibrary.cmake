# Everything that decides how JUCE is compiled lives in this file.

set(SPRAEL_LV2URI "https://kavelin.audio/plugins/sprael")

juce_add_plugin(KVLSprael
    PRODUCT_NAME "KVL Sprael"
    PLUGIN_NAME "KVL Sprael"
    COMPANY_NAME "Kavelin"
    COMPANY_WEBSITE "https://kavelin.audio"
    BUNDLE_ID "audio.kavelin.sprael"
    DESCRIPTION "Masters a finished mix towards a loudness target"
    VERSION 1.0.0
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

file(GLOB_RECURSE SPRAEL_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/source/*.cpp"
    "${PROJECT_SOURCE_DIR}/source/*.h")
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

target_compile_definitions(KVLSprael PUBLIC
    # Debian's JUCE falls back to the plug-in's name (not a URI) unless every target sees it.
    JucePlugin_LV2URI="${SPRAEL_LV2URI}"
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    # Leaked framework objects and failed assertions are reported in every build, so the
    # host check sees them in the Release module a DAW loads.
    JUCE_CHECK_MEMORY_LEAKS=1
    JUCE_LOG_ASSERTIONS=1)

# Debian's JUCE reads and writes FLAC through the system library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPRAEL_FLAC REQUIRED IMPORTED_TARGET flac)
# Vector kernels, compiled for every instruction set and chosen at run time.
find_package(HWY REQUIRED)

target_link_libraries(KVLSprael
    PUBLIC
        PkgConfig::SPRAEL_FLAC
        hwy::hwy
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags)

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

# Tests, benchmarks and tools are held to the same flags: each links this beside sprael.
add_library(sprael_warnings INTERFACE)
target_compile_options(sprael_warnings INTERFACE ${SPRAEL_SOURCE_FLAGS})

# Consumers of the library (tests, tools, benchmarks) see the same module headers and the same
# definitions the library was compiled with.
add_library(sprael INTERFACE)
target_link_libraries(sprael INTERFACE KVLSprael)
target_include_directories(sprael INTERFACE $<TARGET_PROPERTY:KVLSprael,INCLUDE_DIRECTORIES>)
target_compile_definitions(sprael INTERFACE $<TARGET_PROPERTY:KVLSprael,COMPILE_DEFINITIONS>)
if(TARGET SpraelResources)
    target_include_directories(sprael INTERFACE $<TARGET_PROPERTY:SpraelResources,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
