# Generated headers are included from here, and installed from here.
set(LAG_GENERATED_HEADERS ${PROJECT_BINARY_DIR}/include)

file(GLOB_RECURSE LAG_DEFINITIONS CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/platform/*.kiv ${PROJECT_SOURCE_DIR}/model/*.kiv)
set(LAG_IMPORT_FOLDERS ${LAG_DEFINITIONS})
list(TRANSFORM LAG_IMPORT_FOLDERS REPLACE "/[^/]*$" "")
list(REMOVE_DUPLICATES LAG_IMPORT_FOLDERS)

# kiv_add_unit(target definition folder) generates <folder>/<Name>.h and a source from the
# definition <Name>.kiv, and adds both to the target. Units are initialised in the order of these
# calls. The header goes under LAG_GENERATED_HEADERS.
function(kiv_add_unit target definition folder)
  cmake_path(ABSOLUTE_PATH definition)
  cmake_path(GET definition STEM name)
  set(header ${LAG_GENERATED_HEADERS}/${folder}/${name}.h)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/generated/${folder}/${name}.cpp)
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND kiv-generate ${definition} ${header} ${source} ${LAG_IMPORT_FOLDERS}
    DEPENDS kiv-generate ${definition} ${LAG_DEFINITIONS}
    COMMENT "Generating ${folder}/${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header} ${source})
endfunction()

# What libkiv and liblag have in common.
function(kiv_add_library target)
  add_library(${target} SHARED ${ARGN})
  add_library(Lag::${target} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} INSTALL_RPATH "$ORIGIN")
  target_compile_features(${target} PUBLIC cxx_std_20)
  # A library calls its own functions directly. It is never unloaded, since type objects are not.
  target_compile_options(${target} PRIVATE -fno-semantic-interposition -fno-plt)
  # Each function starts a cache line, and each loop a half, so that the time of a
  # hot road does not move by a fifth or more when code before it or within it grows or shrinks.
  target_compile_options(${target} PRIVATE -falign-functions=64 -falign-loops=32)
  target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions LINKER:-z,nodelete)
endfunction()
