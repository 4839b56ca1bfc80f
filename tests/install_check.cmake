# Installs the build into a fresh prefix and checks that every file of the desktop program is there,
# and that the manual page of pictora-cli names every command and option the program's help lists.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
load_cache(${BUILD_DIR} READ_WITH_PREFIX cache_ CMAKE_INSTALL_LIBDIR CMAKE_PROJECT_VERSION)
foreach(f bin/pictora bin/pictora-cli share/applications/org.example.Pictora.desktop
          share/metainfo/org.example.Pictora.metainfo.xml
          share/icons/hicolor/scalable/apps/org.example.Pictora.svg
          ${cache_CMAKE_INSTALL_LIBDIR}/pictora/libSkylift.so
          share/man/man1/pictora.1.gz share/man/man1/pictora-cli.1.gz
          share/doc/pictora/README.md share/doc/pictora/copyright share/doc/pictora/changelog.gz)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The AppStream data has an entry for the version the programs report.
file(READ ${PREFIX}/share/metainfo/org.example.Pictora.metainfo.xml metainfo)
execute_process(COMMAND ${PREFIX}/bin/pictora-cli --version OUTPUT_VARIABLE version_line RESULT_VARIABLE rc)
string(STRIP "${version_line}" version_line)
if(NOT rc EQUAL 0 OR NOT version_line STREQUAL "pictora-cli ${cache_CMAKE_PROJECT_VERSION}")
  message(FATAL_ERROR "pictora-cli --version said '${version_line}' (${rc})")
endif()
if(NOT metainfo MATCHES "<release version=\"${cache_CMAKE_PROJECT_VERSION}\"")
  message(FATAL_ERROR "the AppStream data has no release ${cache_CMAKE_PROJECT_VERSION}")
endif()

# Every command in the program's help and every option in each command's help is in the manual page.
execute_process(COMMAND gzip -dc ${PREFIX}/share/man/man1/pictora-cli.1.gz OUTPUT_VARIABLE page)
if(NOT page MATCHES "Pictora ${cache_CMAKE_PROJECT_VERSION}")
  message(FATAL_ERROR "pictora-cli.1 does not name version ${cache_CMAKE_PROJECT_VERSION}")
endif()
string(REPLACE "\\-" "-" page "${page}")
execute_process(COMMAND ${PREFIX}/bin/pictora-cli --help OUTPUT_VARIABLE help)
string(REGEX MATCHALL "\n  [a-z]+ [A-Z]" commands "${help}")
list(LENGTH commands count)
if(count LESS 4)
  message(FATAL_ERROR "too few commands found in pictora-cli --help:\n${help}")
endif()
foreach(entry ${commands})
  string(REGEX REPLACE "\n  ([a-z]+) .*" "\\1" command "${entry}")
  if(NOT page MATCHES "\\.BI? ${command}[ \n]")
    message(FATAL_ERROR "pictora-cli.1 does not describe the command ${command}")
  endif()
  execute_process(COMMAND ${PREFIX}/bin/pictora-cli ${command} --help OUTPUT_VARIABLE command_help)
  string(REGEX MATCHALL "--[a-z][a-z-]+" options "${command_help}")
  list(REMOVE_DUPLICATES options)
  list(FILTER options EXCLUDE REGEX "^--help") # described once, among the general options
  foreach(option ${options})
    if(NOT page MATCHES "\n\\.BR? ${option}[ \n]|\n\\.BI ${option} ")
      message(FATAL_ERROR "pictora-cli.1 does not describe ${command} ${option}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
