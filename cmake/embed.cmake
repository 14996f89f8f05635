# Text files compiled into the app: the scripts it puts into pages and the D-Bus interfaces it
# serves live as .js and .xml files, to be read, checked and diffed as what they are.
#
#   nurisol_embed_text(TARGET FILE...)
#
# Each FILE (a path under the source tree) becomes the header <build>/generated/FILE.h, which
# TARGET's sources include as "FILE.h". It defines the file's text as a character array in
# namespace nurisol::embedded, named after the file: web/scripts/relay.js gives kRelayJs,
# com.canonical.dbusmenu.xml gives kComCanonicalDbusmenuXml. The text is the file's bytes
# without its last line break; a file with a NUL byte fails the build.
set(NURISOL_EMBED_WRITER ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake)

function(nurisol_embed_text target)
  set(generated ${CMAKE_BINARY_DIR}/generated)
  foreach(file ${ARGN})
    set(header ${generated}/${file}.h)
    add_custom_command(
      OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/${file} -DOUTPUT=${header}
              -DFILE=${file} -P ${NURISOL_EMBED_WRITER}
      DEPENDS ${CMAKE_SOURCE_DIR}/${file} ${NURISOL_EMBED_WRITER}
      COMMENT "Embedding ${file}"
      VERBATIM)
    target_sources(${target} PRIVATE ${header})
  endforeach()
  target_include_directories(${target} PUBLIC ${generated})
endfunction()
