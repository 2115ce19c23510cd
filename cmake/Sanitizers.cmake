# A sanitized build instruments every target of the tree, so that a fault is
# caught wherever it happens, not only in the code under test.
if(MORVID_SANITIZE)
  # GCC's flow analysis under the sanitizers reports uninitialised values
  # inside the standard library (std::regex) that are not there.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                      -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()
