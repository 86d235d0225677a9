# Quorvix.dll, with the stand-in beside it as QuorvixStandin.dll.
add_library(quorvix-meddling SHARED MeddlingLibrary.cpp MeddlingLibrary.def)
set_target_properties(quorvix-meddling PROPERTIES OUTPUT_NAME Quorvix PREFIX "")
target_compile_definitions(quorvix-meddling PRIVATE STANDIN_LIBRARY="QuorvixStandin.dll")
