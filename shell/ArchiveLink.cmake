# The start-up's archive calls are weak references (the game still starts where a build lacks
# one); where game_files defines one, the linker is told to pull its object in.
function(game_link_archive_setup target)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/files/archive/*.cpp)
  # Looked at again when one of them changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_sources})
  foreach(_pair "SetArchiveFileExtension;_Z23SetArchiveFileExtensionPKDs" "SetArchiveKey;_Z13SetArchiveKeyPKDs")
    list(GET _pair 0 _name)
    list(GET _pair 1 _mangled)
    foreach(_source ${_sources})
      file(STRINGS ${_source} _hits REGEX "^int ${_name}\\(const char16_t\\*")
      if(_hits)
        target_link_options(${target} PRIVATE "LINKER:--undefined=${_mangled}")
        break()
      endif()
    endforeach()
  endforeach()
endfunction()
