# Makes the committed resources (scenes, fonts …) visible in the generated resources folder through
# links, so the game has one root. Run as: cmake -DSRC=<committed> -DDST=<generated> -P link_resources.cmake
# An entry that both have as folders is linked file by file; a generated file is never replaced.
function(link_entries src dst)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${src} ${src}/*)
  foreach(e ${entries})
    if(e STREQUAL ".gitignore")
      continue()
    endif()
    if(NOT EXISTS ${dst}/${e} AND NOT IS_SYMLINK ${dst}/${e})
      file(CREATE_LINK ${src}/${e} ${dst}/${e} SYMBOLIC)
    elseif(IS_DIRECTORY ${src}/${e} AND IS_DIRECTORY ${dst}/${e} AND NOT IS_SYMLINK ${dst}/${e})
      link_entries(${src}/${e} ${dst}/${e})
    endif()
  endforeach()
endfunction()

if(IS_DIRECTORY ${SRC})
  file(MAKE_DIRECTORY ${DST})
  link_entries(${SRC} ${DST})
endif()
