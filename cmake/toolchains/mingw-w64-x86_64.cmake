# 64-bit Windows: the same code as the shipped 32-bit build, which runs here
# under Wine and so carries the Windows tests.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARNWICK_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW-w64.cmake)
