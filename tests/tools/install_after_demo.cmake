# Builds the demo's target alone in a fresh build tree, as the demo preset does, then installs it: the
# manual page and the bash completion must be installed beside the program.
#
#   cmake -DSOURCE=<source dir> -DWORK=<scratch dir> -DGENERATOR=<generator> -P install_after_demo.cmake
file(REMOVE_RECURSE "${WORK}")
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command} exited with ${status}:\n${output}")
    endif()
endfunction()
run("${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release
    -DELEMENTMERGE_BUILD_TESTS=OFF)
run("${CMAKE_COMMAND}" --build "${WORK}/build" --target demo)
run("${CMAKE_COMMAND}" --install "${WORK}/build" --prefix "${WORK}/prefix")
foreach(installed bin/elmerge share/man/man1/elmerge.1 share/bash-completion/completions/elmerge)
    if(NOT EXISTS "${WORK}/prefix/${installed}")
        message(FATAL_ERROR "cmake --install after the demo's build installed no ${installed}")
    endif()
endforeach()
file(READ "${WORK}/prefix/share/man/man1/elmerge.1" manual)
foreach(section "INPUT FORMAT" EXAMPLES)
    if(NOT manual MATCHES "\n\\.SH \"?${section}")
        message(FATAL_ERROR "the manual page has no ${section} section")
    endif()
endforeach()
