# Compiler warnings for tarnvel's own targets.
function(tarnvel_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
  if(TARNVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
