# Exports every example container as JSON and as INI, packs each export again
# with nothing but the pass, and fails unless the result is the committed
# container byte for byte: the export records how a container is stored.
#
#   cmake -DQORV=path/to/qorv -DSOURCE_DIR=examples -DOUTPUT_DIR=DIR -P export_pack_examples.cmake

set(scrambled_pass --pass-file ${SOURCE_DIR}/scrambled.pass)

file(MAKE_DIRECTORY ${OUTPUT_DIR})
foreach(example sample scrambled edge-values)
  foreach(format json ini)
    set(text ${OUTPUT_DIR}/${example}.${format})
    set(packed ${OUTPUT_DIR}/${example}-from-${format}.qorv)
    execute_process(
      COMMAND ${QORV} export --format ${format} ${${example}_pass} ${SOURCE_DIR}/${example}.qorv
      OUTPUT_FILE ${text} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "qorv export failed for examples/${example}.qorv: ${result}")
    endif()
    execute_process(
      COMMAND ${QORV} pack --force ${${example}_pass} ${text} ${packed} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "qorv pack failed for the ${format} export of ${example}: ${result}")
    endif()
    file(SHA256 ${packed} again)
    file(SHA256 ${SOURCE_DIR}/${example}.qorv committed)
    if(NOT again STREQUAL committed)
      message(FATAL_ERROR "examples/${example}.qorv, exported as ${format} and packed, "
                          "comes out different")
    endif()
  endforeach()
endforeach()
