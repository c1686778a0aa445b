# Shared interface targets: warnings and sanitizers for every target of the project.
add_library(blessing_options INTERFACE)
add_library(blessing::options ALIAS blessing_options)
target_compile_options(blessing_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
                                                  -Wconversion -Wsign-conversion -Wshadow)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
  # GCC 12 and 13 report std::string concatenation inlined from libstdc++ (`std::string("a") + s + "b"`) at
  # -O2 and above as overlapping or out-of-bounds copies: known false reports from the
  # standard library's own code that would break the -Werror build. Real bounds faults are the sanitizer
  # build's job (scripts/test-sanitize.sh).
  target_compile_options(blessing_options INTERFACE -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow)
endif()
if(BLESSING_WERROR)
  target_compile_options(blessing_options INTERFACE -Werror)
endif()
if(BLESSING_SANITIZE)
  # Undefined behaviour stops the program like a memory fault does, so a test that meets it fails instead of
  # printing a line nobody reads.
  target_compile_options(blessing_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                                    -fno-omit-frame-pointer)
  target_link_options(blessing_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
target_compile_definitions(blessing_options INTERFACE BLESSING_VERSION="${PROJECT_VERSION}")
