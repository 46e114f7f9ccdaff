# quindal_expose_headers(TARGET NAME DIR [FILE...]): the target's users reach the headers of DIR as
# "NAME/x.h" (and each FILE of DIR's parent as itself) through a folder of the build tree that holds
# only links to them, added to the target's public include path. A library's headers are thus seen
# only by what links it: an include of a layer it does not link fails to compile.
function(quindal_expose_headers target name dir)
  set(inc ${CMAKE_BINARY_DIR}/inc/${name})
  file(MAKE_DIRECTORY ${inc})
  file(CREATE_LINK ${dir} ${inc}/${name} SYMBOLIC)
  foreach(f ${ARGN})
    file(CREATE_LINK ${dir}/../${f} ${inc}/${f} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${inc})
endfunction()
