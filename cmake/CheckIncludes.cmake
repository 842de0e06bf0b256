# Run as a build step of each layer (cmake -P, see Layers.cmake): every include of the layer's own code is
# written "layer/Module.h", found through the layer's folder of links. A quoted include that starts with
# ".." or names no folder would be found beside the source file first, in src/, where every layer's
# headers lie: it could reach a layer above without the build noticing. Such an include fails the build
# here. Gets SOURCES (a ;-list of files) and STAMP (the file touched once they pass).
set(bad)
foreach(file ${SOURCES})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
        if(NOT path MATCHES "^[A-Za-z_]+/[A-Za-z0-9_]+\\.h$")
            list(APPEND bad "${file}: #include \"${path}\"")
        endif()
    endforeach()
endforeach()
if(bad)
    list(JOIN bad "\n  " text)
    message(FATAL_ERROR "Includes are written \"layer/Module.h\" (the layer's own headers and those beneath "
                        "it only):\n  ${text}")
endif()
file(TOUCH ${STAMP})
