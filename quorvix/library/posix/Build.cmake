# libquorvix.so, which exports only the functions marked QUORVIX_EXPORT.
set(exportList "")
set(hiddenSymbols CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
set(libraryName quorvix)
set(libraryPrefix lib)
set(versionResource "")
