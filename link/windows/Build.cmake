# Bound by name from whichever Quorvix.dll lies beside the program: the import
# library comes from a .def file that lists exactly the three imports.
set(importLibrary ${CMAKE_CURRENT_BINARY_DIR}/libQuorvix.dll.a)
add_custom_command(OUTPUT ${importLibrary}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_CURRENT_SOURCE_DIR}/Quorvix.def
            --dllname Quorvix.dll --output-lib ${importLibrary}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Quorvix.def
    COMMENT "Import library for Quorvix.dll")
add_custom_target(quorvix-import-library DEPENDS ${importLibrary})
add_library(quorvix-import INTERFACE)
target_link_libraries(quorvix-import INTERFACE ${importLibrary})
add_dependencies(quorvix-import quorvix-import-library)
set(deviceLibrary quorvix-import)
set(importCheck "")
