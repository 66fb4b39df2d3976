# Writes the bundle's model checksum list: the recorded checksums (BASE) and one for each
# model the build prepared itself (PREPARED, files separated by "|").
# Usage: cmake -DBASE=... -DPREPARED=... -DOUTPUT=... -P model_sums.cmake
file(READ "${BASE}" sums)
string(REPLACE "|" ";" prepared "${PREPARED}")
foreach(file IN LISTS prepared)
  file(SHA256 "${file}" sum)
  get_filename_component(name "${file}" NAME)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${OUTPUT}.partial" "${sums}")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
