# The project's warnings, carried by one interface target instead of the
# directory-wide compile options, so that they reach exactly the project's
# own targets and show on each of them (in compile_commands.json and in
# clang-tidy's view of the flags). Third-party headers come in through
# imported targets, whose include folders are system folders: their
# warnings stay theirs.
add_library(veltrane_warnings INTERFACE)
target_compile_options(veltrane_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast
    $<$<BOOL:${VELTRANE_WERROR}>:-Werror>)

# Links veltrane_warnings into every library and program defined in DIR and
# the folders below it, so that a target added later gets the warnings
# without anyone remembering to ask for them.
function(veltrane_link_warnings dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            target_link_libraries(${target} PRIVATE veltrane_warnings)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        veltrane_link_warnings(${subdir})
    endforeach()
endfunction()
