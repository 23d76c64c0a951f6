# Installs the headers, the library, a CMake package (find_package(ElementMerge CONFIG)) and a
# pkg-config file (elementmerge.pc).
include(CMakePackageConfigHelpers)

set(ELEMENTMERGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ElementMerge)

install(TARGETS elementmerge
    EXPORT ElementMergeTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quil DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT ElementMergeTargets
    NAMESPACE ElementMerge::
    DESTINATION ${ELEMENTMERGE_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ElementMergeConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ElementMergeConfig.cmake
    INSTALL_DESTINATION ${ELEMENTMERGE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ElementMergeConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/ElementMergeConfig.cmake
    ${PROJECT_BINARY_DIR}/ElementMergeConfigVersion.cmake
    DESTINATION ${ELEMENTMERGE_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/elementmerge.pc.in ${PROJECT_BINARY_DIR}/elementmerge.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/elementmerge.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
