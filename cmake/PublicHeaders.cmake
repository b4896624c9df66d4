# Writes the library's headers under TARGET_DIR (the ivo/ include folder),
# their includes of each other rewritten from "host/x.h" to "ivo/host/x.h".
#   cmake -DSOURCE_DIR=src -DTARGET_DIR=.../ivo "-DFOLDERS=host;values;..." -DSTAMP=file -P PublicHeaders.cmake
file(REMOVE_RECURSE ${TARGET_DIR})
string(REPLACE ";" "|" folder_pattern "${FOLDERS}")
foreach(folder IN LISTS FOLDERS)
  file(GLOB headers ${SOURCE_DIR}/${folder}/*.h)
  foreach(header IN LISTS headers)
    file(READ ${header} text)
    string(REGEX REPLACE "#include \"(${folder_pattern})/" "#include \"ivo/\\1/" text "${text}")
    get_filename_component(name ${header} NAME)
    file(WRITE ${TARGET_DIR}/${folder}/${name} "${text}")
  endforeach()
endforeach()
file(TOUCH ${STAMP})
