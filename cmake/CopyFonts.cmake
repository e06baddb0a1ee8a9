# Copies the bundled fonts (fetched by script/setup) beside the program, when present.
if(EXISTS "${SRC}")
  file(GLOB fonts "${SRC}/*.woff" "${SRC}/*.woff2" "${SRC}/*.ttf")
  if(fonts)
    file(COPY ${fonts} DESTINATION "${DST}")
  endif()
endif()
