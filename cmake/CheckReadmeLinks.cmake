# Fails unless README.md links every page under docs/ as a Markdown link "(docs/<page>)".
# Usage: cmake -DROOT=<source folder> -P CheckReadmeLinks.cmake
file(READ ${ROOT}/README.md readme)
file(GLOB pages RELATIVE ${ROOT} ${ROOT}/docs/*.md)
set(missing)
foreach(page ${pages})
  string(FIND "${readme}" "(${page})" at)
  if(at EQUAL -1)
    list(APPEND missing ${page})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "README.md does not link: ${missing}")
endif()
