# The range facts that installed texts state, read from link/RangeTable.h, the
# one table of the device's ranges, so that the sample calibration file and the
# manual pages follow it. CMake reads the table on the build machine, so the
# cross builds get the same texts as the Linux build; a change to the table (or
# to the window's starting entries) makes the next build configure again.
#
# Sets in the including list:
#   TARNWICK_RANGE_COUNT       the number of ranges
#   TARNWICK_RANGE_COUNT_WORD  that number as a word ("eight"), as the manual
#                              pages spell it
#   TARNWICK_RANGE_CODES       "0 to 7", as rangeCodesText() says it
#   TARNWICK_SAMPLE_FILE       the sample calibration file, written here

block(PROPAGATE TARNWICK_RANGE_COUNT TARNWICK_RANGE_COUNT_WORD TARNWICK_RANGE_CODES
                TARNWICK_SAMPLE_FILE)
    set(rangeTable ${PROJECT_SOURCE_DIR}/link/RangeTable.h)
    set(controlTexts ${PROJECT_SOURCE_DIR}/window/ControlTexts.h)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rangeTable} ${controlTexts})

    file(READ ${rangeTable} source)
    if(NOT source MATCHES "RangeCount = ([0-9]+);")
        message(FATAL_ERROR "${rangeTable}: no 'RangeCount = N;'")
    endif()
    set(TARNWICK_RANGE_COUNT ${CMAKE_MATCH_1})
    if(NOT source MATCHES "RangeNames = {([^}]*)}")
        message(FATAL_ERROR "${rangeTable}: no 'RangeNames = { ... }'")
    endif()
    # One quoted label per range; the table writes a non-ASCII character as
    # \uXXXX, turned into its UTF-8 bytes here.
    string(REGEX MATCHALL "\"[^\"]*\"" quoted "${CMAKE_MATCH_1}")
    set(tarnwickRangeLabels "")
    foreach(label IN LISTS quoted)
        string(REGEX REPLACE "^\"(.*)\"$" "\\1" label "${label}")
        while(label MATCHES "\\\\u([0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F])")
            math(EXPR code "0x${CMAKE_MATCH_1}")
            if(code LESS 128)
                string(ASCII ${code} bytes)
            elseif(code LESS 2048)
                math(EXPR lead "192 + (${code} >> 6)")
                math(EXPR trail "128 + (${code} & 63)")
                string(ASCII ${lead} ${trail} bytes)
            else()
                math(EXPR lead "224 + (${code} >> 12)")
                math(EXPR middle "128 + ((${code} >> 6) & 63)")
                math(EXPR trail "128 + (${code} & 63)")
                string(ASCII ${lead} ${middle} ${trail} bytes)
            endif()
            string(REPLACE "\\u${CMAKE_MATCH_1}" "${bytes}" label "${label}")
        endwhile()
        if(label MATCHES "\\\\")
            message(FATAL_ERROR "${rangeTable}: a label holds an escape other than \\uXXXX: ${label}")
        endif()
        list(APPEND tarnwickRangeLabels "${label}")
    endforeach()
    list(LENGTH tarnwickRangeLabels labelCount)
    # The array takes fewer labels than ranges without a word; the texts would not.
    if(NOT labelCount EQUAL TARNWICK_RANGE_COUNT)
        message(FATAL_ERROR
            "${rangeTable}: ${labelCount} labels in RangeNames for RangeCount ${TARNWICK_RANGE_COUNT}")
    endif()

    set(numberWords zero one two three four five six seven eight nine ten eleven twelve thirteen
        fourteen fifteen sixteen seventeen eighteen nineteen twenty)
    list(LENGTH numberWords wordCount)
    if(TARNWICK_RANGE_COUNT LESS wordCount)
        list(GET numberWords ${TARNWICK_RANGE_COUNT} TARNWICK_RANGE_COUNT_WORD)
    else()
        set(TARNWICK_RANGE_COUNT_WORD ${TARNWICK_RANGE_COUNT})
    endif()
    math(EXPR lastRange "${TARNWICK_RANGE_COUNT} - 1")
    set(TARNWICK_RANGE_CODES "0 to ${lastRange}")

    # The sample holds the window's starting entries.
    file(READ ${controlTexts} source)
    if(NOT source MATCHES "DefaultScale = \"([^\"]*)\"")
        message(FATAL_ERROR "${controlTexts}: no DefaultScale")
    endif()
    set(defaultScale "${CMAKE_MATCH_1}")
    if(NOT source MATCHES "DefaultOffset = \"([^\"]*)\"")
        message(FATAL_ERROR "${controlTexts}: no DefaultOffset")
    endif()
    set(defaultOffset "${CMAKE_MATCH_1}")

    set(TARNWICK_SAMPLE_LABELS "")
    set(TARNWICK_SAMPLE_ROWS "")
    foreach(range RANGE ${lastRange})
        list(GET tarnwickRangeLabels ${range} label)
        list(APPEND TARNWICK_SAMPLE_LABELS "# range ${range}: ${label}")
        list(APPEND TARNWICK_SAMPLE_ROWS "${range},${defaultScale},${defaultOffset}")
    endforeach()
    string(REPLACE ";" "\n" TARNWICK_SAMPLE_LABELS "${TARNWICK_SAMPLE_LABELS}")
    string(REPLACE ";" "\n" TARNWICK_SAMPLE_ROWS "${TARNWICK_SAMPLE_ROWS}")
    set(TARNWICK_SAMPLE_FILE ${PROJECT_BINARY_DIR}/cli/calibration-sample.csv)
    configure_file(${PROJECT_SOURCE_DIR}/cli/calibration-sample.csv.in ${TARNWICK_SAMPLE_FILE} @ONLY)
endblock()
