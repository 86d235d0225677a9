# libquorvix.so in this folder, loading the stand-in by its path.
add_library(quorvix-meddling SHARED MeddlingLibrary.cpp)
set_target_properties(quorvix-meddling PROPERTIES
    OUTPUT_NAME quorvix
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(quorvix-meddling PRIVATE STANDIN_LIBRARY="$<TARGET_FILE:quorvix>")
target_link_libraries(quorvix-meddling PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(quorvix-meddling quorvix)
