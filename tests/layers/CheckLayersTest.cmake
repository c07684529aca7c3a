# The layer check passes on the real tree and stops a wrong include in every layer: for each
# layer, a fixture tree with one file that includes a folder the layer may not reach.
#   cmake -DSOURCE_DIR=<source> -DCHECK=<CheckLayerIncludes.cmake> -DWORK=<scratch> -P CheckLayersTest.cmake
set(layers dsp offline render ui garden plugin editor distribution)

foreach(layer IN LISTS layers)
    execute_process(COMMAND "${CMAKE_COMMAND}" -DLAYER=${layer} -DSOURCE_DIR=${SOURCE_DIR} -P "${CHECK}"
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the real source/${layer} fails the layer check:\n${error}")
    endif()
endforeach()

# Each layer with an include of the layer above it (the editor, at the top, with sprael-master's).
set(wrong_dsp "offline/MasterCommand.h")
set(wrong_offline "render/Brush.h")
set(wrong_render "ui/Knob.h")
set(wrong_ui "garden/GardenView.h")
set(wrong_garden "plugin/Processor.h")
set(wrong_plugin "editor/Editor.h")
set(wrong_editor "offline/MasterCommand.h")
set(wrong_distribution "dsp/engine/Engine.h")
foreach(layer IN LISTS layers)
    set(fixture "${WORK}/layers-${layer}")
    file(REMOVE_RECURSE "${fixture}")
    file(WRITE "${fixture}/${layer}/deep/Wrong.cpp" "#include \"${wrong_${layer}}\"\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DLAYER=${layer} -DSOURCE_DIR=${fixture} -P "${CHECK}"
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
    if(result EQUAL 0 OR NOT error MATCHES "Wrong.cpp includes")
        message(FATAL_ERROR "source/${layer} may include \"${wrong_${layer}}\" unchecked")
    endif()
    # An include of a library the layer does not link is stopped as well.
    file(WRITE "${fixture}/${layer}/deep/Wrong.cpp" "#include <juce_opengl/juce_opengl.h>\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DLAYER=${layer} -DSOURCE_DIR=${fixture} -P "${CHECK}"
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0)
        message(FATAL_ERROR "source/${layer} may include <juce_opengl/juce_opengl.h> unchecked")
    endif()
endforeach()
