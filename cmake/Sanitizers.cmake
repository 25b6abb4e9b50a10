# The sanitizers for every target, tests included; any finding aborts the
# run. TARNVEL_SANITIZE=ON gives AddressSanitizer and
# UndefinedBehaviorSanitizer; TARNVEL_SANITIZE=thread gives ThreadSanitizer
# (which cannot run beside AddressSanitizer).
if(TARNVEL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(TARNVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
