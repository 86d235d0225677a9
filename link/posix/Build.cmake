# Linked against the stand-in libquorvix.so of this build.
set(deviceLibrary quorvix)
# The two declarations of the imports, checked against each other.
set(importCheck ImportCheck.cpp)
