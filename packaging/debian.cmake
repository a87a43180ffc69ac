# debian.cmake - the Debian package of the ZOK tools, made by CPack from an
# installation with the prefix /usr (scripts/package.sh configures it).
#
# CPack rather than debhelper: the package is one installation of this
# build as it is, with its size-limited stubs built the way the tests
# measure them, and nothing stripped after the build: the example
# installer is a stub with an archive appended, which a strip would cut
# off. What debhelper would add is written here: the copyright file and the
# changelog, compressed manual pages, the conffile, dependencies computed
# from the binaries by dpkg-shlibdeps, and control files owned by root with
# the modes Debian's tools give them.

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package is made from an installation into /usr "
                      "(-DCMAKE_INSTALL_PREFIX=/usr), not ${CMAKE_INSTALL_PREFIX}")
endif()

set(ZOK_PACKAGE_MAINTAINER "ZOK tools developers <zok-tools@example.org>" CACHE STRING
    "The maintainer named in the Debian package")

# The package's documents: the copyright file as it is, the changelog
# compressed.
set(zok_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/zok)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog COPYONLY)
zok_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog zok_package_changelog)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${zok_doc_dir})

# The Windows stubs sit in /usr/bin because zok takes a stub from its own
# folder, but they are no commands of this system: no manual page of their
# own (zoksfx(1) and zokinst(1) tell what they do). They come from the
# Windows build named, or from this build's own when it made them.
if(ZOK_WINDOWS_STUBS_DIR OR zok_windows_stubs_built)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/lintian-overrides
"# The Windows stubs, which zok copies into the archives it makes for Windows,
# are not run here; zoksfx(1) and zokinst(1) describe them.
zok: no-manual-page [usr/bin/zoksfx.exe]
zok: no-manual-page [usr/bin/zokinst.exe]
")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zok)
endif()

# The system's configuration is the administrator's to change: an upgrade
# keeps their changes, or asks.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/conffiles "${ZOK_CONFIG_INSTALL_DIR}/ZOKCONV.CFG\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zok)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting archives, installers and an archive converter")
# CPack makes the extended description of this text: each line indented,
# an empty line a lone dot.
set(CPACK_PACKAGE_DESCRIPTION "The ZOK tools make, change, test, list and extract ZOK archives:

 * zok, the archiver: packed or stored entries, solid archives, volume
   sets, enciphered entries, archive comments and authenticity
   information;
 * zoksfx, the self-extractor stub: with an archive appended it shows the
   comment, checks the authenticity information and lists, tests or
   extracts itself;
 * zokinst, the installer stub: a full-screen installer steered by a
   script carried as the archive comment;
 * zokconv, which converts archives of other formats (ZIP, ARJ, ARC, 7z)
   into ZOK archives with the archivers named in /etc/zok/ZOKCONV.CFG.

An example installer is in /usr/lib/zok/examples.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZOK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The archivers the default configuration runs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "unzip, arj, arc, p7zip-full")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
