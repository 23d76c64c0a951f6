# Runs elmerge once in a fresh copy of the fixture files and checks what it did.
#
#   cmake -DELMERGE=<command as a list> -DDATA=<fixture dir> -DWORK=<scratch dir> -DEXPECTED=<path prefix>
#         -DEXIT=<status> -DOUTPUT=<ON|OFF> [-DOUTPUT_FILE=<name>] [-DINPUT=<fixture>]
#         [-DREAD_ONLY=<fixture>] "-DARGS=<arguments as a list>" -P run_elmerge.cmake
#
# INPUT names the fixture read as standard input (none: empty); READ_ONLY a fixture made read-only in
# the copy. The exit status must be EXIT, standard output must equal <EXPECTED>.out and standard error
# <EXPECTED>.err (each empty when that file does not exist). With OUTPUT the run must have written
# merged.csv (or OUTPUT_FILE) equal to <EXPECTED>.csv; without it no file may appear. The fixture files
# must be unchanged.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${DATA}/" DESTINATION "${WORK}")
if(READ_ONLY)
    file(CHMOD "${WORK}/${READ_ONLY}" PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
endif()

set(input /dev/null)
if(INPUT)
    set(input "${DATA}/${INPUT}")
endif()
execute_process(COMMAND ${ELMERGE} ${ARGS}
    WORKING_DIRECTORY "${WORK}"
    INPUT_FILE "${input}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE stdout
    ERROR_VARIABLE stderr)

set(failures "")
if(NOT status STREQUAL EXIT)
    string(APPEND failures "exit status ${status}, expected ${EXIT}\n")
endif()

function(compare what actual expected_file)
    set(expected "")
    if(EXISTS "${expected_file}")
        file(READ "${expected_file}" expected)
    endif()
    if(NOT actual STREQUAL expected)
        string(APPEND failures "${what} differs from ${expected_file}:\n--- got\n${actual}--- expected\n${expected}---\n")
        set(failures "${failures}" PARENT_SCOPE)
    endif()
endfunction()

compare("standard output" "${stdout}" "${EXPECTED}.out")
compare("standard error" "${stderr}" "${EXPECTED}.err")

file(GLOB_RECURSE fixtures RELATIVE "${DATA}" "${DATA}/*")
file(GLOB_RECURSE present RELATIVE "${WORK}" "${WORK}/*")
foreach(name IN LISTS fixtures)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${DATA}/${name}" "${WORK}/${name}"
        RESULT_VARIABLE changed OUTPUT_QUIET ERROR_QUIET)
    if(changed)
        string(APPEND failures "the fixture ${name} was changed or removed\n")
    endif()
endforeach()
list(REMOVE_ITEM present ${fixtures})
if(NOT OUTPUT_FILE)
    set(OUTPUT_FILE merged.csv)
endif()
if(OUTPUT)
    if(NOT "${OUTPUT_FILE}" IN_LIST present)
        string(APPEND failures "${OUTPUT_FILE} was not written\n")
    else()
        file(READ "${WORK}/${OUTPUT_FILE}" written)
        compare("${OUTPUT_FILE}" "${written}" "${EXPECTED}.csv")
        list(REMOVE_ITEM present ${OUTPUT_FILE})
    endif()
endif()
if(present)
    string(APPEND failures "files left behind: ${present}\n")
endif()

if(failures)
    list(JOIN ARGS " " command)
    message(FATAL_ERROR "elmerge ${command}\n${failures}")
endif()
