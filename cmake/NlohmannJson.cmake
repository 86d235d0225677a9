# nlohmann-json, header-only: the command line reads its records with it, and
# its tests read its reports. The build machine's copy of the headers is copied
# into the build, so that a cross build includes them without /usr/include,
# whose system headers are not its own.
include_guard(GLOBAL)
find_path(TARNWICK_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
file(COPY ${TARNWICK_NLOHMANN_JSON_DIR}/nlohmann DESTINATION ${PROJECT_BINARY_DIR}/nlohmann-json)
add_library(tarnwick-nlohmann-json INTERFACE)
target_include_directories(tarnwick-nlohmann-json SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/nlohmann-json)
