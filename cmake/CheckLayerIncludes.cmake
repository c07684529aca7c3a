cmake_policy(SET CMP0057 NEW)

# Fails the build when a file of a layer includes something the layer may not use.
#   cmake -DLAYER=<folder of source/> -DSOURCE_DIR=<source> -P CheckLayerIncludes.cmake
# A layer may include its own folder and the layers below it ("..." includes), the standard
# library and the framework modules and libraries it links (<...> includes).
#
# The layers, from the bottom up: each row names the folders a layer's own includes may reach.
#   dsp       the engine: nothing of ours below it
#   offline   sprael-master's work on files
#   render    general drawing into images and windows
#   ui        the theme and the controls
#   garden    the animated garden
#   plugin    the processor the host drives
#   editor    the plug-in window, which knows the processor and everything it shows
#   distribution  linked only into what a user installs: nothing of ours
#   app       the desktop application: the plug-in's window, a player and sprael-master's export
set(layer_dsp dsp)
set(layer_offline dsp offline)
set(layer_render render)
set(layer_ui render ui)
set(layer_garden dsp render ui garden)
set(layer_plugin dsp garden plugin)
set(layer_editor dsp render ui garden plugin editor)
set(layer_distribution distribution)
set(layer_app dsp offline render ui garden plugin editor app)

set(framework_core juce_core juce_audio_basics hwy)
set(framework_gui juce_core juce_events juce_graphics juce_gui_basics juce_data_structures hwy)
set(libraries_dsp ${framework_core})
set(libraries_offline ${framework_core} juce_audio_formats juce_events juce_graphics FLAC
    libavcodec libavformat libavutil libswresample)
set(libraries_render ${framework_gui})
set(libraries_ui ${framework_gui} juce_audio_basics juce_audio_processors)
set(libraries_garden ${framework_gui} juce_audio_basics juce_audio_processors)
set(libraries_plugin ${framework_core} juce_audio_processors)
set(libraries_editor ${framework_gui} juce_audio_basics juce_audio_processors juce_audio_utils)
set(libraries_distribution juce_core)
set(libraries_app ${framework_gui} juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_devices
    juce_audio_utils juce_gui_extra)

if(NOT DEFINED layer_${LAYER})
    message(FATAL_ERROR "unknown layer \"${LAYER}\"")
endif()
set(own_folders ${layer_${LAYER}})
set(libraries ${libraries_${LAYER}})

file(GLOB_RECURSE files "${SOURCE_DIR}/${LAYER}/*.h" "${SOURCE_DIR}/${LAYER}/*.cpp")
set(faults "")
foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1;\\2" parsed "${line}")
        list(GET parsed 0 quote)
        list(GET parsed 1 header)
        string(FIND "${header}" "/" slash)
        if(slash EQUAL -1)
            continue()  # the standard library, or a file beside the includer
        endif()
        string(SUBSTRING "${header}" 0 ${slash} folder)
        if(quote STREQUAL "\"")
            set(allowed ${own_folders})
        else()
            set(allowed ${libraries})
        endif()
        if(NOT folder IN_LIST allowed)
            file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${file}")
            if(quote STREQUAL "<")
                set(closing ">")
            else()
                set(closing "\"")
            endif()
            string(APPEND faults "\n  ${shown} includes ${quote}${header}${closing}")
        endif()
    endforeach()
endforeach()

if(faults)
    string(REPLACE ";" ", " own "${own_folders}")
    string(REPLACE ";" ", " linked "${libraries}")
    message(FATAL_ERROR "source/${LAYER} includes what its layer may not use:${faults}\n"
        "It may include only ${own} and, of libraries, ${linked} and the standard library.")
endif()
