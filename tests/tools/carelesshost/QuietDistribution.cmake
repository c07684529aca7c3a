# Builds the plug-ins as scripts/install.sh does (SPRAEL_DIAGNOSTICS off) in a tree of its own,
# then lets a careless host hand each of them damaged saved states and exit without deleting it:
# nothing the plug-in's copy of the framework prints may reach the output. The same host with the
# test tree's plug-ins (diagnostics on) must show the framework's text, or the check proves
# nothing.
#
#   cmake -DSOURCE_DIR= -DTREE= -DGENERATOR= -DBUILD_TYPE= -DC_COMPILER= -DCXX_COMPILER=
#         -DSANITIZE= -DHOST= -DTEST_ARTEFACTS= -P QuietDistribution.cmake

# The same flags as the test tree, so that ccache finds every object it compiled; with the
# build tree's own paths made relative, the two trees' commands are the same.
if(NOT DEFINED ENV{CCACHE_BASEDIR})
    set(ENV{CCACHE_BASEDIR} "${SOURCE_DIR}")
endif()
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${TREE}" -G "${GENERATOR}"
        "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
        "-DSPRAEL_SANITIZE=${SANITIZE}" -DSPRAEL_DIAGNOSTICS=OFF -DSPRAEL_BUILD_TESTS=OFF -DSPRAEL_BUILD_BENCHMARKS=OFF
    RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "configuring the distribution tree failed:\n${log}")
endif()

# Half the machine: ctest runs other tests beside this one.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR jobs "(${cores} + 1) / 2")
if(jobs GREATER 6)
    set(jobs 6)
endif()
execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${TREE}" --config "${BUILD_TYPE}" --parallel ${jobs}
        --target KVLSprael_VST3 KVLSprael_LV2
    RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "building the distribution tree failed:\n${log}")
endif()

# The framework's LV2 host also loads ~/.lv2, where an installed copy would take the bundle's
# place: each run sees only the bundle it is given.
set(home "${TREE}/careless-host-home")
file(MAKE_DIRECTORY "${home}")

# What the plug-in printed through the careless host: its output without the host's own lines.
# The host may die at exit (the framework's hosting unloads the VST3 module while the module's own
# message thread still runs, now and then a crash in a host that never deleted its plug-in); what
# is judged is what was printed up to then, so only a host that never got going fails the check.
function(run_host bundle result)
    # Run directly (not through cmake -E env, which would print a crash's name among the output).
    set(ENV{HOME} "${home}")
    execute_process(COMMAND "${HOST}" "${bundle}" RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed AND NOT output MATCHES "\\[host\\] every damaged state handed over")
        message(FATAL_ERROR "sprael_careless_host failed (${failed}) on ${bundle}:\n${output}")
    endif()
    string(REGEX REPLACE "(^|\n)\\[host\\] [^\n]*" "" plugin "${output}")
    string(STRIP "${plugin}" plugin)
    set(${result} "${plugin}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(bundle "VST3/KVL Sprael.vst3" "LV2/KVL Sprael.lv2")
    run_host("${TEST_ARTEFACTS}/${bundle}" diagnosed)
    foreach(expected "juce_XmlElement.cpp" "juce_LeakedObjectDetector.h")
        string(FIND "${diagnosed}" "JUCE Assertion failure in ${expected}" at)
        if(at EQUAL -1)
            string(APPEND faults "\nThe test tree's ${bundle} did not report the framework's ${expected}; "
                "the check would not see it either. It printed:\n${diagnosed}\n")
        endif()
    endforeach()

    run_host("${TREE}/KVLSprael_artefacts/${BUILD_TYPE}/${bundle}" distributed)
    if(NOT distributed STREQUAL "")
        string(APPEND faults "\nThe distributed ${bundle} printed:\n${distributed}\n")
    endif()
endforeach()

if(faults)
    message(FATAL_ERROR "${faults}")
endif()
message(STATUS "The distributed plug-ins printed nothing; the test tree's reported what the framework found")
