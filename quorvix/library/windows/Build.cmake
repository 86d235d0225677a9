# Quorvix.dll, which exports the functions that its .def file lists under
# their plain names, and carries a version resource.
set(exportList QuorvixLibrary.def)
set(hiddenSymbols "")
set(libraryName Quorvix)
set(libraryPrefix "")
set(versionResource Quorvix.rc)
