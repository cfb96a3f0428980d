# `cmake --install BUILD --prefix DIR` in the GNU layout, and the packages CPack makes of it:
#   bin/zarnok
#   lib/zarnok/                 the libraries the program and its plug-ins share
#   lib/zarnok/plugins/         ZarnokMeshImport.dli
#   share/zarnok/               the program's data (schemas; zarnok_add_data), blender/ the add-on
#   share/doc/zarnok/           README.md, copyright, changelog.gz
#   share/man/man1/zarnok.1.gz  made from the help texts by help2man
#   share/bash-completion/completions/zarnok
# Every run path is relative ($ORIGIN), so the prefix can be moved as a whole.

set_target_properties(zarnok PROPERTIES INSTALL_RPATH "\$ORIGIN/${ZARNOK_RELATIVE_LIB_DIR}")
set_target_properties(zarnok_host zarnok_platform PROPERTIES INSTALL_RPATH "\$ORIGIN")
set_target_properties(ZarnokMeshImport PROPERTIES INSTALL_RPATH "\$ORIGIN/..")

install(TARGETS zarnok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zarnok_host zarnok_platform LIBRARY DESTINATION ${ZARNOK_INSTALL_LIBDIR}
        NAMELINK_SKIP)
install(TARGETS ZarnokMeshImport LIBRARY DESTINATION ${ZARNOK_INSTALL_PLUGINDIR})

zarnok_add_data(. ${PROJECT_SOURCE_DIR}/app/convert/convert_report.schema.json)
get_target_property(zarnok_addon_zip blender_addon ZARNOK_ZIP)
install(FILES ${zarnok_addon_zip} DESTINATION ${ZARNOK_INSTALL_DATADIR}/blender)

set(zarnok_docdir ${CMAKE_INSTALL_DATADIR}/doc/zarnok)
set(zarnok_made ${CMAKE_BINARY_DIR}/packaging)
# Debian keeps the licence in copyright and wants the change log compressed, as on any system.
add_custom_command(OUTPUT ${zarnok_made}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zarnok_made}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/changelog > ${zarnok_made}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog
  VERBATIM)
add_custom_target(zarnok_changelog ALL DEPENDS ${zarnok_made}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/copyright
              ${zarnok_made}/changelog.gz
        DESTINATION ${zarnok_docdir})
install(FILES ${PROJECT_SOURCE_DIR}/docs/zarnok.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zarnok)

# The manual page, from the program's help texts: its own and each command's. Not in a
# sanitized build, which is for testing, not for installing. help2man is looked for at each
# build, not only when configuring, so that installing it later is enough; without it the build
# says so and goes on, and the install says that it installs no page.
if(NOT ZARNOK_SANITIZE)
  add_custom_target(zarnok_man_page ALL
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:zarnok> -DVERSION=${PROJECT_VERSION}
            -DINCLUDE=${PROJECT_SOURCE_DIR}/docs/zarnok.h2m -DOUTPUT=${zarnok_made}/zarnok.1.gz
            -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS zarnok
    VERBATIM)
  install(FILES ${zarnok_made}/zarnok.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
  install(CODE "if(NOT EXISTS \"${zarnok_made}/zarnok.1.gz\")
    message(NOTICE \"zarnok: no manual page installed: help2man was not there when the program was built (scripts/deps.sh help2man installs it; then build again)\")
  endif()")
endif()

# Installing and packing take the tree as built: `cmake --install` never builds, and CPack does
# not build every test and benchmark first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The packages: a .deb whose dependencies dpkg-shlibdeps finds in the binaries, and a .tar.gz of
# the same prefix.
set(CPACK_PACKAGE_NAME zarnok)
set(CPACK_PACKAGE_VENDOR "zarnok developers")
set(CPACK_PACKAGE_CONTACT "zarnok developers <zarnok@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "importer for Zarnok model files, with glTF conversion")
# The lines as the package shows them (at most 80 columns).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "zarnok reads the binary model files of the game Zarnok (.model and .mesh)\n"
    "from the game's extracted content tree and imports them as a scene through\n"
    "its importer plug-in. It converts single models or whole trees to glTF or OBJ\n"
    "with their textures, lists what the files hold, and draws pictures of them.\n"
    "A Blender add-on that runs it is included.")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
# The .deb installs under /usr (CPack's default for it); the archive holds the prefix itself.
set(CPACK_PACKAGE_FILE_NAME zarnok-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${ZARNOK_INSTALL_LIBDIR})
# The drivers that draw pictures are loaded by libEGL at run time, not linked.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libegl-mesa0, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/;/\\\\.git/;/node_modules/")
include(CPack)
