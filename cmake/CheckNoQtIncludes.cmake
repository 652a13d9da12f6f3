# Fails when a source of a library that must build without Qt includes a Qt header. Run as a build
# step of each such library, so the stray include stops the build even where Qt's headers happen to
# be on the include path.
#   cmake -DTARGET=<library> -DSOURCES=<files joined by |> [-DSTAMP=<file>] -P CheckNoQtIncludes.cmake
string(REPLACE "|" ";" files "${SOURCES}")
set(found "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|q[a-z0-9_]*\\.h[>\"])")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${file}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${TARGET} must build without Qt, but includes Qt headers:${found}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
