# Installing Coffervale as a desktop program, and its Debian package.
#
# `cmake --install build [--prefix DIR]` puts the three programs in bin/, and under share/ the desktop
# entry, the program's icon in the hicolor theme (PNGs at the usual sizes, rendered from
# data/coffervale.svg at build time, and the SVG itself as the scalable one), the manual pages (those of
# coffervale-cli and coffervale-mkcat made from their --help at build time) and bash completion for
# coffervale-cli. Everything but the programs is staged under build/share in the layout it is installed
# in, so the tests read what gets installed. `scripts/package` makes the .deb with CPack.
#
# The rules name the three programs' targets only, so how the code below them is split into libraries
# does not matter here.

include(GNUInstallDirs)

# Debian's librsvg2-bin, help2man and gzip (scripts/deps).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)

set(COFFERVALE_SHARE ${CMAKE_BINARY_DIR}/share)
set(COFFERVALE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(staged)

# The icon: the SVG, and a PNG of it at each size.
set(icon_svg ${CMAKE_SOURCE_DIR}/data/coffervale.svg)
foreach(size ${COFFERVALE_ICON_SIZES})
    set(dir icons/hicolor/${size}x${size}/apps)
    add_custom_command(
        OUTPUT ${COFFERVALE_SHARE}/${dir}/coffervale.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${COFFERVALE_SHARE}/${dir}
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png
                --output ${COFFERVALE_SHARE}/${dir}/coffervale.png ${icon_svg}
        DEPENDS ${icon_svg}
        COMMENT "Rendering the ${size}x${size} icon"
        VERBATIM)
    list(APPEND staged ${COFFERVALE_SHARE}/${dir}/coffervale.png)
    install(FILES ${COFFERVALE_SHARE}/${dir}/coffervale.png DESTINATION ${CMAKE_INSTALL_DATADIR}/${dir})
endforeach()
configure_file(${icon_svg} ${COFFERVALE_SHARE}/icons/hicolor/scalable/apps/coffervale.svg COPYONLY)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The desktop entry.
configure_file(${CMAKE_SOURCE_DIR}/data/coffervale.desktop ${COFFERVALE_SHARE}/applications/coffervale.desktop
               COPYONLY)
install(FILES ${CMAKE_SOURCE_DIR}/data/coffervale.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Bash completion, loaded by bash-completion when "coffervale-cli" is first completed.
configure_file(${CMAKE_SOURCE_DIR}/data/coffervale-cli.bash
               ${COFFERVALE_SHARE}/bash-completion/completions/coffervale-cli COPYONLY)
install(FILES ${CMAKE_SOURCE_DIR}/data/coffervale-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME coffervale-cli)

# The manual pages, installed compressed as Debian has them. The tools' pages come from their --help
# (and every command's --help for coffervale-cli); the windows' program takes no arguments, so its page
# is written by hand. A sanitizer build's leak report at exit is no business of the page.
set(man1 ${COFFERVALE_SHARE}/man/man1)
set(summary_coffervale-cli "work on the Coffervale catalogue from the command line")
set(summary_coffervale-mkcat "create a Coffervale catalogue")
foreach(tool coffervale-cli coffervale-mkcat)
    add_custom_command(
        OUTPUT ${man1}/${tool}.1 ${man1}/${tool}.1.gz
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                ${CMAKE_SOURCE_DIR}/cmake/man-page $<TARGET_FILE:${tool}> ${PROJECT_VERSION} "${summary_${tool}}"
                ${man1}/${tool}.1 ${CMAKE_SOURCE_DIR}/data/man/${tool}.h2m
        DEPENDS ${tool} ${CMAKE_SOURCE_DIR}/cmake/man-page ${CMAKE_SOURCE_DIR}/data/man/${tool}.h2m
        COMMENT "Making the manual page of ${tool} from its --help"
        VERBATIM)
    list(APPEND staged ${man1}/${tool}.1.gz)
    install(FILES ${man1}/${tool}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/data/man/coffervale.1.in ${man1}/coffervale.1 @ONLY)
add_custom_command(
    OUTPUT ${man1}/coffervale.1.gz
    COMMAND ${GZIP} -9nf --keep ${man1}/coffervale.1
    DEPENDS ${man1}/coffervale.1
    VERBATIM)
list(APPEND staged ${man1}/coffervale.1.gz)
install(FILES ${man1}/coffervale.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

add_custom_target(coffervale-data ALL DEPENDS ${staged})
# The tests of the icon, the completion and the manual page read what is staged.
add_dependencies(coffervale_tests coffervale-data)

install(TARGETS coffervale coffervale-cli coffervale-mkcat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: the runtime libraries' packages derived by dpkg-shlibdeps from what the programs
# link; xdg-utils, which opens archives (through xdg-open) and is no library, and libarchive's package,
# which the programs load when they first read an archive rather than link, named here.
set(COFFERVALE_MAINTAINER "Coffervale maintainers <maintainers@coffervale.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME coffervale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Coffervale)
set(CPACK_PACKAGE_CONTACT ${COFFERVALE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop catalogue of archive files")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Coffervale keeps a catalogue of the downloaded archives and other files kept
in directories and on removable storage, as a tree of topics, categories and
archives. Each archive record holds the file's name and directory, its size,
date, a description and an importance level from 1 to 3.
.
The catalogue is browsed as a tree beside a grid of archives coloured by
importance; archives are opened with the desktop's program for them, added by
picking the file, edited, deleted and searched, and importance levels are set
in bulk. The catalogue is one SQLite file, ~/download/coffervale.db.
.
The package also holds coffervale-cli, which imports folders of files, finds
archives whose file is gone, exports the catalogue as CSV or JSON and searches
it from the command line, and coffervale-mkcat, which creates a catalogue.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${COFFERVALE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, ${LIBARCHIVE_PACKAGE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
