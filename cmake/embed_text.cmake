# Writes OUTPUT, the header that holds the text of INPUT (FILE, relative to the source tree), for
# nurisol_embed_text (embed.cmake). Run as: cmake -DINPUT=... -DOUTPUT=... -DFILE=... -P this.
file(READ "${INPUT}" hex HEX)
# A text file's last line break ends its last line; it is not part of the text.
string(REGEX REPLACE "0a$" "" hex "${hex}")
# Every byte as an escape, so that no character of the file means anything to the compiler.
string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
if(escaped MATCHES "\\\\x00")
  message(FATAL_ERROR "${FILE} holds a NUL byte: it cannot be embedded as text")
endif()

# The name: k, then each run of letters and digits of the file name with a capital first letter.
get_filename_component(base "${FILE}" NAME)
string(REGEX MATCHALL "[A-Za-z0-9]+" words "${base}")
set(name "k")
foreach(word ${words})
  string(SUBSTRING "${word}" 0 1 first)
  string(SUBSTRING "${word}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  string(APPEND name "${first}${rest}")
endforeach()

# 24 bytes a line.
set(lines "")
string(LENGTH "${escaped}" length)
set(at 0)
while(at LESS length)
  string(SUBSTRING "${escaped}" ${at} 96 piece)
  string(APPEND lines "\n    \"${piece}\"")
  math(EXPR at "${at} + 96")
endwhile()
if(lines STREQUAL "")
  set(lines " \"\"")
endif()

file(WRITE "${OUTPUT}" "// Generated from ${FILE} by cmake/embed_text.cmake: edit that file.
#pragma once

namespace nurisol::embedded {

// The text of ${FILE}, without its last line break.
inline constexpr char ${name}[] =${lines};

}  // namespace nurisol::embedded
")
