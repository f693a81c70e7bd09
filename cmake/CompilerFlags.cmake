# The image library's results are byte-exact: fused multiply-add or fast-math
# reassociation changes bytes, so both stay off, and no host-specific tuning.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g -DNDEBUG")

if(MATTORA_SANITIZE STREQUAL "address")
  # float-cast-overflow is not part of GCC's "undefined" set; every float-to-int
  # conversion in the library is guarded, and this proves it.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(MATTORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT MATTORA_SANITIZE STREQUAL "none" AND NOT MATTORA_SANITIZE STREQUAL "OFF")
  message(FATAL_ERROR "MATTORA_SANITIZE must be none, address or thread")
endif()
