# Debian's Clang and lld for the same target, with the MinGW-w64 headers and
# libraries and the posix-thread libstdc++ of the GCC toolchain file.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${toolchain_prefix})
set(CMAKE_CXX_COMPILER_TARGET ${toolchain_prefix})

# Clang does not find Debian's "12-posix" GCC folder by itself.
set(gcc_dir /usr/lib/gcc/${toolchain_prefix}/12-posix)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${gcc_dir}/include/c++ -isystem ${gcc_dir}/include/c++/${toolchain_prefix}")
# Clang's driver links neither winpthreads, which libstdc++'s threads need, nor
# libatomic, which Clang calls for atomics of 4-byte-aligned 8-byte structures
# (GCC inlines those). lld finds them wherever they stand on the command line.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -L${gcc_dir} -lpthread -latomic")
