# The plain-text guides that the packages carry, made from doc/'s Markdown at
# build time, so that the README, the zips and the packages say the same.

# Makes `output` from doc/`name`.md for `platform` (linux or windows); an
# argument after them names the sections to keep, "|" between them.
function(tarnwick_text_guide name platform output)
    set(parts "${ARGV3}")
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/doc/${name}.md
                -DOUTPUT=${output} -DPLATFORM=${platform} "-DPARTS=${parts}"
                -P ${PROJECT_SOURCE_DIR}/cmake/TextGuide.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/doc/${name}.md ${PROJECT_SOURCE_DIR}/cmake/TextGuide.cmake
        COMMENT "Plain text of doc/${name}.md for ${platform}" VERBATIM)
endfunction()
