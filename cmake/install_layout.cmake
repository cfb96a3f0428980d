# Where an installed zarnok keeps its files (the GNU install directories), and what the program
# is told of it: its version, and the layout relative to its own folder.
include(GNUInstallDirs)

set(ZARNOK_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/zarnok)
set(ZARNOK_INSTALL_PLUGINDIR ${ZARNOK_INSTALL_LIBDIR}/plugins)
set(ZARNOK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/zarnok)
# The program finds the rest from where it runs, so that an installed prefix can be moved.
file(RELATIVE_PATH ZARNOK_RELATIVE_PLUGIN_DIR /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${ZARNOK_INSTALL_PLUGINDIR})
file(RELATIVE_PATH ZARNOK_RELATIVE_DATA_DIR /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${ZARNOK_INSTALL_DATADIR})
file(RELATIVE_PATH ZARNOK_RELATIVE_LIB_DIR /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${ZARNOK_INSTALL_LIBDIR})

set(ZARNOK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/install_dirs.h.in
               ${ZARNOK_GENERATED_DIR}/app/system/install_dirs.h @ONLY)
# The version header is written on every build (cheaply, and only when it changes), because the
# commit moves without CMake being run again.
add_custom_target(zarnok_build_info
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          -DOUTPUT=${ZARNOK_GENERATED_DIR}/app/commands/build_info.h
          -P ${PROJECT_SOURCE_DIR}/cmake/build_info.cmake
  BYPRODUCTS ${ZARNOK_GENERATED_DIR}/app/commands/build_info.h
  COMMENT "" VERBATIM)

# The program's data (schemas, the viewer's files): copied into share/zarnok of the build tree,
# where the program finds it as it finds an install's, and installed to the prefix's.
#   zarnok_add_data(SUBFOLDER file...)   SUBFOLDER "." for share/zarnok itself
function(zarnok_add_data subfolder)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    configure_file(${file} ${CMAKE_BINARY_DIR}/${ZARNOK_INSTALL_DATADIR}/${subfolder}/${name}
                   COPYONLY)
  endforeach()
  install(FILES ${ARGN} DESTINATION ${ZARNOK_INSTALL_DATADIR}/${subfolder})
endfunction()
