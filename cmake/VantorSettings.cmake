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

# Test properties every test of this build gets. UBSan recovers by default: a
# finding is printed and the test passes. Here it ends the process (and any
# process a test starts, which inherits the setting), so undefined behaviour
# fails the run; findings in the framework's code are named one by one in the
# suppressions file. Checks built without recovery could not be suppressed.
set(VANTOR_SANITIZER_TEST_PROPERTIES "")
if(VANTOR_SANITIZER STREQUAL "address")
    set(VANTOR_SANITIZER_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
        "UBSAN_OPTIONS=set:halt_on_error=1:print_stacktrace=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/ubsan-suppressions.txt")
endif()

set(VANTOR_PRODUCT_NAME "Vantor")
set(VANTOR_VERSION_STRING "${PROJECT_VERSION}")
