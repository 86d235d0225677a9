# Reads what a Windows binary imports and exports from its PE headers, as
# `objdump -p` prints them, without running it: the checks of the i686 build,
# which cannot run here, stand on it.
#
#   read_import_table(FILE OBJDUMP LIBRARY)
#
# sets, in the caller's scope:
#   importedLibraries  the DLLs FILE imports from, in lower case, in table order
#   importedNames      the names FILE imports from LIBRARY (a DLL name in lower
#                      case), sorted
#   exportedNames      the names FILE exports, sorted
function(read_import_table file objdump library)
    execute_process(COMMAND ${objdump} -p ${file} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${objdump} cannot read ${file}")
    endif()
    set(section "")
    set(current "")
    set(libraries "")
    set(imports "")
    set(exports "")
    string(REPLACE "\n" ";" lines "${headers}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
            set(section exports)
        elseif(line MATCHES "DLL Name: (.+)$")
            set(section imports)
            string(TOLOWER "${CMAKE_MATCH_1}" current)
            list(APPEND libraries ${current})
        elseif(line MATCHES "^[ \t]*$" OR line MATCHES "^[A-Z]")
            # A blank line or a heading ends either table.
            set(section "")
        elseif(section STREQUAL "exports" AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
            list(APPEND exports "${CMAKE_MATCH_1}")
        elseif(section STREQUAL "imports" AND current STREQUAL library
               AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +(.+)$")
            list(APPEND imports "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    list(SORT imports)
    list(SORT exports)
    set(importedLibraries ${libraries} PARENT_SCOPE)
    set(importedNames ${imports} PARENT_SCOPE)
    set(exportedNames ${exports} PARENT_SCOPE)
endfunction()
