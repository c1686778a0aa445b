# Shared interface targets: warnings and sanitizers for every target of the project.
add_library(blessing_options INTERFACE)
add_library(blessing::options ALIAS blessing_options)
target_compile_options(blessing_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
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
