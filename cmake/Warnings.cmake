# Our warnings, one list for every build of our sources: this one, the web player's and the
# Windows player's (each includes this file). They apply to our own targets only; system
# headers stay as they are. Warnings stop our own CI, not a user whose newer compiler warns
# about something new. GCC 12 reports -Wrestrict inside libstdc++'s string concatenation once
# inlined at -O2 and above, where there is no overlap; GCC 13 no longer does.
option(MARQUEE_WERROR "Treat warnings as errors" OFF)

set(MARQUEE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND MARQUEE_WARNINGS -Wno-restrict)
endif()

# The C++ sources of `target` (not its resource script) get the warnings.
function(marquee_warnings target)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${MARQUEE_WARNINGS}>")
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ${MARQUEE_WERROR})
endfunction()
