# Builds every example container from its source with `qorv pack` into
# OUTPUT_DIR. With COMPARE set, fails when a committed container in
# SOURCE_DIR differs from the one built.
#
#   cmake -DQORV=path/to/qorv -DSOURCE_DIR=examples -DOUTPUT_DIR=DIR [-DCOMPARE=ON] -P pack_examples.cmake

# Each example: the container, its source, and the options of `qorv pack`.
set(sample_source sample.ini)
set(sample_options --compress --marker 0xfe)
set(scrambled_source scrambled.ini)
set(scrambled_options --compress --marker 0xfe --scramble --pass-file ${SOURCE_DIR}/scrambled.pass)
set(edge-values_source edge-values.json)
set(edge-values_options)

file(MAKE_DIRECTORY ${OUTPUT_DIR})
foreach(example sample scrambled edge-values)
  execute_process(
    COMMAND ${QORV} pack --force ${${example}_options}
      ${SOURCE_DIR}/${${example}_source} ${OUTPUT_DIR}/${example}.qorv
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "qorv pack failed for examples/${${example}_source}: ${result}")
  endif()
  if(COMPARE)
    file(SHA256 ${OUTPUT_DIR}/${example}.qorv built)
    file(SHA256 ${SOURCE_DIR}/${example}.qorv committed)
    if(NOT built STREQUAL committed)
      message(FATAL_ERROR "examples/${example}.qorv is out of date: rebuild it with "
                          "'cmake --build BUILD --target update_examples'")
    endif()
  endif()
endforeach()
