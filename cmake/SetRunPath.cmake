# Sets the library search path of the program FILE to RUN_PATH, in the room
# its link left (see RunPath.cmake).
file(RPATH_SET FILE "${FILE}" NEW_RPATH "${RUN_PATH}")
