# Build-wide settings: compiler flags, sanitizers and the values that are
# settings of the build rather than literals in the code.

# Strict IEEE floating point everywhere: the denormal and NaN handling of the
# audio path is tested and must not be optimised away.
add_compile_options(-fno-fast-math)

# Frame pointers everywhere we compile: the crash filter walks the crashed
# thread's frames from its registers inside the signal handler, where no
# unwinder may run.
add_compile_options(-fno-omit-frame-pointer)
add_link_options(-Wl,--build-id)

set(VANTOR_SANITIZER "" CACHE STRING "Sanitizer to build with: address, thread or empty")
if(VANTOR_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(VANTOR_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VANTOR_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown VANTOR_SANITIZER '${VANTOR_SANITIZER}'")
endif()

set(VANTOR_PRODUCT_NAME "Vantor")
set(VANTOR_VERSION_STRING "${PROJECT_VERSION}")
