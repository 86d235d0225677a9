# Installs the desktop entry with the program's installed path in Exec: a menu
# finds the program then whatever the session's PATH holds (a ~/.local
# installation is often not on it until the next login). Runs at install time,
# when the prefix is known, with TARNWICK_ENTRY_IN, TARNWICK_ENTRY_DIR (where to
# write it first), TARNWICK_BINDIR, TARNWICK_APPLICATIONSDIR and
# TARNWICK_COMMAND set.

function(installed_path relative out)
    if(IS_ABSOLUTE "${relative}")
        set(${out} "${relative}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
    endif()
endfunction()

installed_path("${TARNWICK_BINDIR}" bindir)
installed_path("${TARNWICK_APPLICATIONSDIR}" applicationsdir)
set(program "${bindir}/${TARNWICK_COMMAND}")

# An Exec value is a command line: a path with a space or a character that a
# shell would read goes in double quotes, where ", `, $ and \ take a backslash;
# a % is doubled. The whole value is then a string of the entry file, in which
# every backslash is doubled once more.
if(program MATCHES "\n")
    message(FATAL_ERROR "The desktop entry cannot name a program whose path holds a line break: ${program}")
endif()
set(exec "${program}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" TARNWICK_EXEC "${exec}")
# Docks match a window to its entry by the window's class, which Qt takes from
# the name the program was started by: the command's.
set(TARNWICK_WM_CLASS "${TARNWICK_COMMAND}")

# One written entry per destination, so that installations into several places
# at once do not overwrite each other's.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(written "${TARNWICK_ENTRY_DIR}/${destination}/tarnwick.desktop")
configure_file("${TARNWICK_ENTRY_IN}" "${written}" @ONLY)
file(INSTALL "${written}" DESTINATION "${applicationsdir}")
