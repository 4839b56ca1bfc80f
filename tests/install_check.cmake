# Installs the build into a fresh prefix and checks that every file of the desktop program is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/pictora bin/pictora-cli share/applications/org.example.Pictora.desktop
          share/metainfo/org.example.Pictora.metainfo.xml
          share/icons/hicolor/scalable/apps/org.example.Pictora.svg)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
