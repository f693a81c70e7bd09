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
  # With MATTORA_FUZZ the fuzzer's coverage goes into the libraries the fuzz
  # targets reach (the top CMakeLists.txt, once every target exists); the
  # test executables link the sanitizer runtime's plain hooks, not libFuzzer.
elseif(MATTORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT MATTORA_SANITIZE STREQUAL "none" AND NOT MATTORA_SANITIZE STREQUAL "OFF")
  message(FATAL_ERROR "MATTORA_SANITIZE must be none, address or thread")
endif()

# lld links the many test executables, each holding every static library it
# needs, several times faster than the default linker.
find_program(MATTORA_LLD NAMES ld.lld)
if(MATTORA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Each target's sources compile in batches of eight, one translation unit a
# batch: the Qt and standard headers, which are most of a file's compile
# time, are then parsed once a batch. A cold build takes about a third of the
# time; a changed file recompiles its batch. File-local names therefore stay
# distinct across a library's files.
option(MATTORA_UNITY_BUILD "Compile each target's sources in batches" ON)
if(MATTORA_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # In a batch every source is an included file, so GCC takes a class a
  # source declares beside its own anonymous namespace for one of a header's
  # and warns of the anonymous types it holds: true of no build without
  # batches, where the warning stays on.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()
