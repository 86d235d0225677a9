# Read by cpack before it makes the packages. Each package's description
# starts with a synopsis of its own; CPack would put the project's summary in
# front of both.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
