# Include roots that show a library only what it may use. A game library's sources see their
# own folder and the public headers of the libraries beneath it, and nothing else of the
# source tree, so an #include that climbs a layer (or reaches into another layer's insides)
# does not compile.
#
# game_include_root(VAR name path...) makes <build>/include_roots/<name>/<path> a link to the
# source folder or header <path>, for every path given, and sets VAR to that root.
function(game_include_root var name)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${name})
  file(REMOVE_RECURSE ${root})  # removes the links, never what they point to
  foreach(path ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "game_include_root(${name}): no ${path} in the source tree")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  set(${var} ${root} PARENT_SCOPE)
endfunction()

# game_layer_library(NAME target FOLDER folder [PUBLIC_HEADERS header...] LINKS target...)
# A static library of every .cpp below folder. Its own sources see the whole folder; the
# libraries that link it see only the public headers (the whole folder when none are named).
function(game_layer_library)
  cmake_parse_arguments(L "" "NAME;FOLDER" "PUBLIC_HEADERS;LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${L_FOLDER}/*.cpp)
  add_library(${L_NAME} STATIC ${sources})
  game_include_root(own ${L_NAME} ${L_FOLDER})
  if(L_PUBLIC_HEADERS)
    list(TRANSFORM L_PUBLIC_HEADERS PREPEND ${L_FOLDER}/)
    game_include_root(public ${L_NAME}_public ${L_PUBLIC_HEADERS})
    target_include_directories(${L_NAME} PRIVATE ${own} PUBLIC ${public})
  else()
    target_include_directories(${L_NAME} PUBLIC ${own})
  endif()
  target_link_libraries(${L_NAME} PUBLIC ${L_LINKS})
endfunction()
