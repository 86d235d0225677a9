# 32-bit Linux: the toolkit-free core and its suites as i686 code, where doubles
# as well as long doubles are computed on the x87 unit. These machines run no
# 32-bit programs, so every program built here runs under qemu-i386, tests and
# GoogleTest's discovery alike.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Pinned, not left to the compiler's defaults: i686 without SSE, all
# floating-point arithmetic on the x87 unit.
set(CMAKE_C_FLAGS_INIT "-m32 -march=i686 -mfpmath=387")
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i686 -mfpmath=387")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-i386-static)
