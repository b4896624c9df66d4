# Install rules and the CMake package an application finds with
#   find_package(Ivo REQUIRED)
#   target_link_libraries(app PRIVATE Ivo::ivorun)
# Components: runtime (the library), dev (headers, CMake package,
# pkg-config file, development documents) and tools (ivo, ivoview,
# ivo-demo-db, the user documents and the example reports).
include(CMakePackageConfigHelpers)

set(IVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ivo)
set(IVO_TOOLS ivo ivoview ivo-demo-db)

# A prefix other than the system's keeps the tools runnable in place.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  file(RELATIVE_PATH tools_to_libraries
       ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${IVO_TOOLS} PROPERTIES INSTALL_RPATH "$ORIGIN/${tools_to_libraries}")
endif()

install(TARGETS ivorun EXPORT IvoTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(DIRECTORY ${IVO_PUBLIC_INCLUDE_DIR}/ivo DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
        PATTERN ".headers" EXCLUDE)
install(EXPORT IvoTargets NAMESPACE Ivo:: DESTINATION ${IVO_CMAKE_DIR} COMPONENT dev)

# The tools are imported targets too (Ivo::ivo runs reports at build time),
# in a file of their own: the tools package may be missing.
install(TARGETS ${IVO_TOOLS} EXPORT IvoToolsTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(EXPORT IvoToolsTargets NAMESPACE Ivo:: DESTINATION ${IVO_CMAKE_DIR} COMPONENT tools)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/IvoConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/IvoConfig.cmake INSTALL_DESTINATION ${IVO_CMAKE_DIR})
# Before 1.0 a minor version may break what the one before offered.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/IvoConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/IvoConfig.cmake ${PROJECT_BINARY_DIR}/IvoConfigVersion.cmake
        DESTINATION ${IVO_CMAKE_DIR} COMPONENT dev)

# pkg-config finds the prefix from the file's own place, so an installed
# tree may be moved.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ivo.pc.in ${PROJECT_BINARY_DIR}/ivo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ivo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

install(FILES docs/guide.md docs/architecture.md docs/form-format.md docs/page-file-format.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
install(FILES README.md docs/cli.md docs/performance.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
install(FILES examples/customers.kfm examples/invoices.kfm examples/orders.kfm
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT tools)
install(DIRECTORY examples/embed DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev)
