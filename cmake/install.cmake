include(GNUInstallDirs)
set(CMAKE_INSTALL_LIBDIR lib)

install(TARGETS velmo velmo_shared EXPORT velmoTargets
  ARCHIVE DESTINATION lib LIBRARY DESTINATION lib RUNTIME DESTINATION bin)
install(TARGETS ${VELMO_PROGRAMS} ${VELMO_TOOL_TARGETS} RUNTIME DESTINATION bin)

foreach(hdr IN LISTS VELMO_HEADERS)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${hdr})
  get_filename_component(dir ${rel} DIRECTORY)
  install(FILES ${hdr} DESTINATION include/velmo/${dir})
endforeach()

install(EXPORT velmoTargets NAMESPACE velmo:: DESTINATION lib/cmake/velmo)
include(CMakePackageConfigHelpers)
file(WRITE ${CMAKE_BINARY_DIR}/velmoConfig.cmake
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/velmoTargets.cmake\")\n")
write_basic_package_version_file(${CMAKE_BINARY_DIR}/velmoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/velmoConfig.cmake ${CMAKE_BINARY_DIR}/velmoConfigVersion.cmake
  DESTINATION lib/cmake/velmo)

configure_file(cmake/velmo.pc.in ${CMAKE_BINARY_DIR}/velmo.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/velmo.pc DESTINATION lib/pkgconfig)
