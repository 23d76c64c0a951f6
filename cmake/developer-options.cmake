# Options for developers and CI, kept out of the main build description.

option(ELEMENTMERGE_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ELEMENTMERGE_SANITIZE_THREADS "Build everything with ThreadSanitizer" OFF)
option(ELEMENTMERGE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

set(ELEMENTMERGE_SANITIZER_FLAGS "")
if(ELEMENTMERGE_SANITIZE)
    set(ELEMENTMERGE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${ELEMENTMERGE_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
endif()
if(ELEMENTMERGE_SANITIZE_THREADS)
    if(ELEMENTMERGE_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer does not combine with AddressSanitizer: choose one")
    endif()
    set(ELEMENTMERGE_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${ELEMENTMERGE_SANITIZER_FLAGS})
    add_link_options(-fsanitize=thread)
endif()

# Warnings for the project's own targets (not for third-party code built beside them).
function(elementmerge_set_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
            -Wold-style-cast -Woverloaded-virtual)
        if(ELEMENTMERGE_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()
