# tarnwick-cli.exe: the window's icon and manifest with a version of its own,
# and in the zip beside Tarnwick.exe.
foreach(target tarnwick-cli-core tarnwick-cli)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endforeach()
target_include_directories(tarnwick-cli PRIVATE $<$<COMPILE_LANGUAGE:RC>:${CMAKE_BINARY_DIR}/win32;${CMAKE_SOURCE_DIR}/win32>)
set_source_files_properties(TarnwickCli.rc PROPERTIES OBJECT_DEPENDS
    "${CMAKE_BINARY_DIR}/win32/tarnwick.ico;${CMAKE_SOURCE_DIR}/win32/Tarnwick.manifest")
add_dependencies(tarnwick-cli tarnwick)
tarnwick_version_resource(tarnwick-cli TarnwickCli.rc)
install(TARGETS tarnwick-cli RUNTIME DESTINATION . COMPONENT tarnwick-cli)
set(sampleDir .)
