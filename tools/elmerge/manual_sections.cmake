# Makes help2man's include file for the manual page from the sections README.md marks, so that the README
# and the manual page say the same from one text:
#
#   <!-- manual section NAME: ... -->
#   Markdown paragraphs and ```sh blocks```
#   <!-- end of manual section -->
#
#   cmake -DREADME=<README.md> -DOUTPUT=<file.h2m> -P manual_sections.cmake
#
# Paragraphs become roff paragraphs, "- " items indented paragraphs with a bullet, `code` and **bold**
# bold text, [links](#anchor) their text, code blocks unfilled lines.
file(STRINGS "${README}" lines ENCODING UTF-8)
set(out "")
set(section "")
set(in_code OFF)

# Text as roff takes it: backslashes escaped, a line starting with a dot or a quote kept literal,
# hyphens as hyphens.
function(roff_text text result)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

foreach(line IN LISTS lines)
    if(line MATCHES "^<!-- manual section ([A-Z ]+):")
        set(section "${CMAKE_MATCH_1}")
        string(APPEND out "[${section}]\n")
        continue()
    endif()
    if(section STREQUAL "")
        continue()
    endif()
    if(line MATCHES "^<!-- end of manual section -->")
        set(section "")
        continue()
    endif()
    if(line MATCHES "^```")
        if(in_code)
            string(APPEND out ".fi\n")
            set(in_code OFF)
        else()
            string(APPEND out ".PP\n.nf\n")
            set(in_code ON)
        endif()
        continue()
    endif()
    roff_text("${line}" text)
    if(in_code)
        string(APPEND out "${text}\n")
    elseif(text STREQUAL "")
        string(APPEND out ".PP\n")
    else()
        if(text MATCHES "^\\\\- (.*)")
            string(APPEND out ".IP \\(bu 2\n")
            set(text "${CMAKE_MATCH_1}")
        endif()
        string(REGEX REPLACE "^ +" "" text "${text}")
        string(REGEX REPLACE "\\[([^]]+)\\]\\(#[^)]*\\)" "\\1" text "${text}")
        string(REGEX REPLACE "\\*\\*([^*]+)\\*\\*" "\\\\fB\\1\\\\fR" text "${text}")
        string(REGEX REPLACE "`([^`]+)`" "\\\\fB\\1\\\\fR" text "${text}")
        string(APPEND out "${text}\n")
    endif()
endforeach()
file(WRITE "${OUTPUT}" "${out}")
