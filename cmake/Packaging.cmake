# Debian packages through CPack (./run package writes them to out/):
#   libivorun<soversion>  the shared library
#   libivorun-dev         headers, CMake package, pkg-config file
#   ivo-tools             ivo, ivoview, ivo-demo-db, manuals, example reports
# The library's and the tools' dependencies on system libraries come from
# dpkg-shlibdeps; what they load at run time without linking it (the SQLite
# driver, the fonts layout is measured with, the CUPS client
# library and the workbook writer) is declared here.
set(IVO_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(IVO_RUNTIME_PACKAGE libivorun${IVO_SOVERSION})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ivo)
set(CPACK_PACKAGE_VENDOR "ivo project")
set(CPACK_PACKAGE_CONTACT "ivo maintainers <ivo@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Banded report writer for Qt 6 database applications")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools link the library of the runtime package, which dpkg-shlibdeps
# finds here while the packages are made.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${IVO_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-liberation2, ${IVO_LOADED_LIBRARY_PACKAGES}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "libqt6sql6-psql, cups")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Banded report writer for Qt 6 database applications - library
The run-time library of ivo: report engine, values and variables, labels,
page files, preview and viewer, page setup and printing, RTF and PDF export.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libivorun-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "${IVO_RUNTIME_PACKAGE} (= ${PROJECT_VERSION}), qt6-base-dev (>= 6.4), qt6-svg-dev (>= 6.4), libgl-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Banded report writer for Qt 6 database applications - development files
Headers under ivo/, the CMake package (find_package(Ivo), Ivo::ivorun),
the pkg-config file, the guide and the embedding example.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ivo-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${IVO_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Banded report writer for Qt 6 database applications - tools
ivo runs report forms into page files, PDF, PNG, SVG, RTF or a printer and
views, prints, exports and inspects page files; ivoview shows page files;
ivo-demo-db builds the demo database of the example reports.")

include(CPack)
