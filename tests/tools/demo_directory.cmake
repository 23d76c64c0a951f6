# Writes the demo's sample files into a fresh directory and runs the README's examples there, as written.
#
#   cmake -DELMERGE=<binary> -DWORK=<scratch dir> -P demo_directory.cmake
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${ELMERGE}" --demo "${WORK}" RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "elmerge --demo ${WORK} exited with ${status}")
endif()
foreach(name .elmerge-demo holidays.csv live.csv merged.xlsx notes.csv prices.csv volumes.csv)
    if(NOT EXISTS "${WORK}/${name}")
        message(FATAL_ERROR "the demo wrote no ${name}")
    endif()
endforeach()

# The examples, each one string of arguments.
set(example1 "--fill previous prices.csv volumes.csv")
set(example2 "--limit 3 --order newest-first --format table prices.csv volumes.csv")
set(example3 "--live live.csv --fill-gaps --skip-weekends --holidays holidays.csv -o merged.csv prices.csv volumes.csv")
set(example4 "--fill na -o again.xlsx prices.csv volumes.csv")
foreach(example example1 example2 example3 example4)
    separate_arguments(arguments UNIX_COMMAND "${${example}}")
    execute_process(COMMAND "${ELMERGE}" ${arguments} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status
        OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "elmerge ${${example}} exited with ${status}: ${errors}")
    endif()
endforeach()

# A directory the demo wrote is written again; one that holds a file of the sample files' names is not.
execute_process(COMMAND "${ELMERGE}" --demo "${WORK}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "elmerge --demo into its own directory again exited with ${status}: ${errors}")
endif()
file(REMOVE_RECURSE "${WORK}-own")
file(MAKE_DIRECTORY "${WORK}-own")
file(WRITE "${WORK}-own/prices.csv" "a user's own prices\n")
execute_process(COMMAND "${ELMERGE}" --demo "${WORK}-own" RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
file(READ "${WORK}-own/prices.csv" kept)
file(GLOB present RELATIVE "${WORK}-own" "${WORK}-own/*" "${WORK}-own/.*")
if(NOT status EQUAL 2 OR NOT errors MATCHES "holds prices.csv, which the demo would replace"
   OR NOT kept STREQUAL "a user's own prices\n" OR NOT present STREQUAL "prices.csv")
    message(FATAL_ERROR "elmerge --demo beside a user's prices.csv: status ${status}, ${errors}, files ${present}")
endif()
