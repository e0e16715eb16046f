# Renders PAGE with man and checks that it reads as a manual page: its name
# line, its sections and, for the command's page, the options of both list
# commands. EXPECTED, a list, replaces what the command's page must hold.
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8
        ${MAN} --warnings -l ${PAGE}
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man -l ${PAGE} failed (${result}): ${warnings}")
endif()
if(NOT DEFINED EXPECTED)
    set(EXPECTED "NAME" "veltrane-check - check that web pages still link to your site"
        "SYNOPSIS" "DESCRIPTION" "OPTIONS" "--import" "--export" "--dry-run" "EXIT STATUS"
        "FILES" "tessarin.xml" "EXAMPLES" "--notify" "--webhook" "--report" "--report-title" "130")
endif()
foreach(expected IN LISTS EXPECTED)
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the manual page lacks \"${expected}\":\n${text}")
    endif()
endforeach()
