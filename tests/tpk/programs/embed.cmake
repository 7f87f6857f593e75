# cmake -DOUTPUT=HEADER -DNAMES=A,B -DA=FILE -DB=FILE -P embed.cmake: writes a C++ header that holds
# the bytes of each named FILE as the array of that name, for the tests that build sets in their
# own process.
set(text "// Written by tests/tpk/programs/embed.cmake from the assembled test programs.\n#pragma once\n")
string(REPLACE "," ";" names "${NAMES}")
foreach(name IN LISTS names)
  file(READ "${${name}}" bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(APPEND text "\nconstexpr unsigned char ${name}[] = {${bytes}};\n")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
