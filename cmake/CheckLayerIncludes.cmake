cmake_policy(SET CMP0057 NEW)

# Fails the build when a file of a layer includes something the layer may not use.
#   cmake -DLAYER=dsp|offline -DSOURCE_DIR=<source> -P CheckLayerIncludes.cmake
# A layer may include its own folder and the layers below it ("..." includes), the standard
# library and the framework modules and libraries it links (<...> includes).

if(LAYER STREQUAL "dsp")
    set(own_folders "dsp")
    set(libraries "juce_core" "juce_audio_basics" "hwy")
elseif(LAYER STREQUAL "offline")
    set(own_folders "dsp" "offline")
    set(libraries "juce_core" "juce_audio_basics" "juce_audio_formats" "juce_events" "juce_graphics" "hwy" "FLAC"
        "libavcodec" "libavformat" "libavutil" "libswresample")
else()
    message(FATAL_ERROR "unknown layer \"${LAYER}\"")
endif()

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
