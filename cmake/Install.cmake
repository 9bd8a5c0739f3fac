include(CMakePackageConfigHelpers)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/Lag)

install(TARGETS kiv lag EXPORT LagTargets INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/ ${LAG_GENERATED_HEADERS}/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h"
        PATTERN "ForTests.h" EXCLUDE)

install(EXPORT LagTargets NAMESPACE Lag:: FILE LagConfig.cmake DESTINATION ${package_folder})
write_basic_package_version_file(LagConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LagConfigVersion.cmake DESTINATION ${package_folder})

# The paths in lag.pc are relative to the file, so that it holds wherever it is installed.
file(RELATIVE_PATH LAG_PC_TO_INCLUDES ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/lag.pc.in lag.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lag.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
