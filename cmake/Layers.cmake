# The layers of the code, each a static library of its own (the list is in CMakeLists.txt).
#
# A layer sees its own headers and those of the layers it links, nothing else: each layer's headers are
# given to the compiler through a folder of its own under build/layers/NAME, holding a link to each of
# its headers at its path under src/ (platform/SysUtils.h, store/Table.h, ...). Includes are written as
# "layer/Module.h", so one that names a header of a layer above is not found and the build fails there.
# A layer that uses widgets links Qt Widgets; one that does not links Qt Core only, so a widget header
# fails to build in it too. A quoted include is searched beside its source first (in src/, where every
# header lies), so an include that names no folder or starts with ".." fails a build step of the layer
# (CheckIncludes.cmake), before its sources compile.

# coffervale_modules(VAR DIR MODULE...): the sources of the named modules of src/DIR (Module.h and
# Module.cpp, where they exist) in VAR.
function(coffervale_modules var dir)
    set(files)
    foreach(module ${ARGN})
        foreach(ext h cpp)
            set(file ${CMAKE_SOURCE_DIR}/src/${dir}/${module}.${ext})
            if(EXISTS ${file})
                list(APPEND files ${file})
            endif()
        endforeach()
    endforeach()
    set(${var} ${files} PARENT_SCOPE)
endfunction()

# coffervale_layer(NAME SOURCES FILE... LINKS TARGET...): the static library NAME of the given sources,
# seeing its own headers and those of what it links (the layers beneath it, and the libraries it uses).
function(coffervale_layer name)
    cmake_parse_arguments(LAYER "" "" "SOURCES;LINKS" ${ARGN})
    set(root ${CMAKE_BINARY_DIR}/layers/${name})
    file(REMOVE_RECURSE ${root})
    foreach(file ${LAYER_SOURCES})
        if(file MATCHES "\\.h$")
            file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR}/src ${file})
            get_filename_component(folder ${root}/${path} DIRECTORY)
            file(MAKE_DIRECTORY ${folder})
            file(CREATE_LINK ${file} ${root}/${path} SYMBOLIC)
        endif()
    endforeach()
    add_library(${name} STATIC ${LAYER_SOURCES})
    set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.includes)
    add_custom_command(OUTPUT ${stamp}
                       COMMAND ${CMAKE_COMMAND} "-DSOURCES=${LAYER_SOURCES}" -DSTAMP=${stamp}
                               -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
                       DEPENDS ${LAYER_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
                       COMMENT "Checking the includes of ${name}" VERBATIM)
    add_custom_target(${name}_includes DEPENDS ${stamp})
    add_dependencies(${name} ${name}_includes)
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${LAYER_LINKS})
endfunction()
