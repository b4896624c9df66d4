# Installs the build into a new prefix, builds the project in consumer/
# against it with find_package(Ivo) and runs it; checks the pkg-config file
# and that the library exports its headers' API and hides the rest.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCXX=... -DNM=...
#         [-DCXX_FLAGS=...] -P install_test.cmake
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGV}\nfailed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# What the headers declare is exported; functions they define inline are
# not (every user compiles its own copy), nor is anything a source file
# keeps to itself.
file(GLOB libraries ${prefix}/lib*/libivorun.so* ${prefix}/lib/*/libivorun.so*)
list(GET libraries 0 library)
run(${NM} -DC --defined-only ${library})
foreach(exported "ivo::TKelReport::Run()" "ivo::TModelDataSet::SetModel(" "typeinfo for ivo::TQuery")
  string(FIND "${output}" "${exported}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${library} does not export ${exported}")
  endif()
endforeach()
foreach(hidden "ivo::TKelReport::SetPrompt(bool)" "(anonymous namespace)")
  string(FIND "${output}" "${hidden}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${library} exports ${hidden}")
  endif()
endforeach()

# pkg-config resolves the prefix from where the file lies.
file(GLOB_RECURSE pc_files ${prefix}/ivo.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs ivo)
if(NOT output MATCHES "-livorun" OR NOT output MATCHES "-I[^ ]*/include")
  message(FATAL_ERROR "pkg-config gives: ${output}")
endif()

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer ${WORK_DIR}/report.pdf)
file(READ ${WORK_DIR}/report.pdf head LIMIT 5)
if(NOT head MATCHES "^%PDF-")
  message(FATAL_ERROR "consumer wrote no PDF: ${output}")
endif()
message(STATUS "${output}")
