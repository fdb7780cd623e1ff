# What `cmake --install` puts where, in the GNU directories of the system:
# operator tools in bin/, install-time programs in libexec/velmo/, headers in
# include/velmo/, the libraries, the pkg-config file and the CMake package in
# the library directory (lib, lib64 or lib/<triplet>, as the system has it),
# man pages in share/man/.

install(TARGETS velmo velmo_shared EXPORT velmoTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${VELMO_TOOL_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${VELMO_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velmo)

install(FILES version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velmo)
foreach(hdr IN LISTS VELMO_HEADERS)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${hdr})
  get_filename_component(dir ${rel} DIRECTORY)
  install(FILES ${hdr} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velmo/${dir})
endforeach()

# Every name a page lists in its NAME section opens that page: a link page
# of one line, `.so manN/PAGE.N`, made here for each name that has no page of
# its own, so that `man stralloc_cats` opens stralloc(3).
file(GLOB VELMO_MAN_PAGES CONFIGURE_DEPENDS man/*.[1-8])
set(VELMO_MAN_LINKS ${CMAKE_BINARY_DIR}/man-links)
file(REMOVE_RECURSE ${VELMO_MAN_LINKS})
foreach(page IN LISTS VELMO_MAN_PAGES)
  get_filename_component(file ${page} NAME)
  string(REGEX REPLACE ".*\\.([1-8])$" "\\1" section ${file})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  file(STRINGS ${page} lines)
  set(in_name OFF)
  foreach(line IN LISTS lines)
    if(line STREQUAL ".Sh NAME")
      set(in_name ON)
    elseif(line MATCHES "^\\.(Sh|Nd)( |$)")
      set(in_name OFF)
    elseif(in_name AND line MATCHES "^\\.Nm ([A-Za-z0-9_.-]+)")
      set(link ${CMAKE_MATCH_1}.${section})
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/man/${link} AND NOT link STREQUAL file)
        file(WRITE ${VELMO_MAN_LINKS}/man${section}/${link} ".so man${section}/${file}\n")
      endif()
    endif()
  endforeach()
endforeach()
if(EXISTS ${VELMO_MAN_LINKS})
  install(DIRECTORY ${VELMO_MAN_LINKS}/ DESTINATION ${CMAKE_INSTALL_MANDIR})
endif()

set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/velmo)
install(EXPORT velmoTargets NAMESPACE velmo:: DESTINATION ${cmake_dir})
include(CMakePackageConfigHelpers)
# velmo::tls and velmo::tls_shared come with the package when libvelmo-tls
# was built and the user's system has OpenSSL to link them with.
file(WRITE ${CMAKE_BINARY_DIR}/velmoConfig.cmake
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/velmoTargets.cmake\")\n"
  "if(EXISTS \"\${CMAKE_CURRENT_LIST_DIR}/velmoTlsTargets.cmake\")\n"
  "  include(CMakeFindDependencyMacro)\n"
  "  find_dependency(OpenSSL 3.0 COMPONENTS SSL Crypto)\n"
  "  include(\"\${CMAKE_CURRENT_LIST_DIR}/velmoTlsTargets.cmake\")\n"
  "endif()\n")
write_basic_package_version_file(${CMAKE_BINARY_DIR}/velmoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/velmoConfig.cmake ${CMAKE_BINARY_DIR}/velmoConfigVersion.cmake
  DESTINATION ${cmake_dir})

# The pkg-config file finds the tree from its own place, so a tree moved
# whole (or staged with DESTDIR) still works.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH pc_libdir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH pc_includedir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(cmake/velmo.pc.in ${CMAKE_BINARY_DIR}/velmo.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/velmo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(VELMO_TLS)
  install(TARGETS velmo_tls velmo_tls_shared EXPORT velmoTlsTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES tls/tls.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velmo/tls)
  install(EXPORT velmoTlsTargets NAMESPACE velmo:: DESTINATION ${cmake_dir})
  configure_file(cmake/velmo-tls.pc.in ${CMAKE_BINARY_DIR}/velmo-tls.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/velmo-tls.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
