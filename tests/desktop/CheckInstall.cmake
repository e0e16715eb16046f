# Installs the build into PREFIX and checks that the program and the check
# command with their manual pages, the desktop entry, the metainfo, the icon
# and the user guide are where the desktop and the program look for them,
# all under one id.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
    ${BINDIR}/veltrane
    ${BINDIR}/veltrane-check
    ${MANDIR}/man1/veltrane-check.1
    ${MANDIR}/man1/veltrane.1
    ${DATADIR}/applications/${ID}.desktop
    ${DATADIR}/metainfo/${ID}.metainfo.xml
    ${DATADIR}/icons/hicolor/scalable/apps/${ID}.svg
    ${DATADIR}/veltrane/user-guide.html
    lib/systemd/user/veltrane-check.service
    lib/systemd/user/veltrane-check.timer)
foreach(file ${expected})
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

file(READ ${PREFIX}/${DATADIR}/applications/${ID}.desktop desktop)
if(NOT desktop MATCHES "\nIcon=${ID}\n" OR NOT desktop MATCHES "\nExec=veltrane\n")
    message(FATAL_ERROR "the desktop entry does not name the icon ${ID} and the program")
endif()
file(READ ${PREFIX}/${DATADIR}/metainfo/${ID}.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<id>${ID}</id>"
   OR NOT metainfo MATCHES "<launchable type=\"desktop-id\">${ID}.desktop</launchable>")
    message(FATAL_ERROR "the metainfo does not carry the id ${ID} and its desktop entry")
endif()

# The timer's service runs the command this installation put in place.
file(READ ${PREFIX}/lib/systemd/user/veltrane-check.service service)
if(NOT service MATCHES "\nExecStart=${PREFIX}/${BINDIR}/veltrane-check --changes --notify\n")
    message(FATAL_ERROR "the service does not run ${PREFIX}/${BINDIR}/veltrane-check:\n${service}")
endif()
