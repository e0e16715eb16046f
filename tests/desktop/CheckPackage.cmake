cmake_policy(VERSION 3.25)

# Builds the Debian package from the build tree BUILD into OUT and checks it:
# it holds exactly the files `cmake --install` puts in place, under /usr, and
# its Depends name the runtime packages of the libraries the programs link.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G DEB -B ${OUT}/package --config ${BUILD}/CPackConfig.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed: ${result}\n${output}")
endif()
file(GLOB debs ${OUT}/package/veltrane_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one veltrane_*.deb, found: ${debs}")
endif()

function(dpkg_deb option out)
    execute_process(COMMAND ${DPKG_DEB} ${option} ${debs} ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE error
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb ${option} failed: ${error}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The files of the package, as paths below /usr.
dpkg_deb(-c listing)
string(REPLACE "\n" ";" lines "${listing}")
set(packaged)
foreach(line ${lines})
    if(line MATCHES "^-[^ ]* .* \\./usr/(.*)$")
        list(APPEND packaged ${CMAKE_MATCH_1})
    elseif(line MATCHES "^-")
        message(FATAL_ERROR "a file outside /usr: ${line}")
    endif()
endforeach()
list(SORT packaged)

# The files an installation puts in place.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${OUT}/prefix
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE ${OUT}/prefix ${OUT}/prefix/*)
list(SORT installed)

if(NOT packaged STREQUAL installed)
    message(FATAL_ERROR "the package holds\n  ${packaged}\nan installation\n  ${installed}")
endif()
foreach(file ${EXPECTED})
    if(NOT file IN_LIST packaged)
        message(FATAL_ERROR "not in the package: ${file}")
    endif()
endforeach()

dpkg_deb(-f package Package)
if(NOT package STREQUAL "veltrane")
    message(FATAL_ERROR "package name: ${package}")
endif()
dpkg_deb(-f depends Depends)
message(STATUS "Depends: ${depends}")
dpkg_deb(-f recommends Recommends)
if(NOT recommends MATCHES "chromium-headless-shell")
    message(FATAL_ERROR "Recommends does not name the browser: ${recommends}")
endif()
foreach(runtime ${RUNTIME_PACKAGES})
    if(NOT depends MATCHES "(^|, )${runtime}( |,|$)")
        message(FATAL_ERROR "Depends does not name ${runtime}: ${depends}")
    endif()
endforeach()

# The service runs the packaged command, not one of the build's prefix.
execute_process(COMMAND ${DPKG_DEB} -x ${debs} ${OUT}/unpacked RESULT_VARIABLE result)
file(READ ${OUT}/unpacked/usr/lib/systemd/user/veltrane-check.service service)
if(NOT result EQUAL 0 OR NOT service MATCHES "\nExecStart=/usr/bin/veltrane-check ")
    message(FATAL_ERROR "the packaged service does not run /usr/bin/veltrane-check:\n${service}")
endif()
