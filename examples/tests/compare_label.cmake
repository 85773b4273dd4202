# Writes the sample label anew and fails when it differs from the shipped one.
execute_process(COMMAND ${GENERATOR} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qx_sample_label failed (${rc})")
endif()
file(SHA256 ${OUT} made)
file(SHA256 ${SHIPPED} shipped)
if(NOT made STREQUAL shipped)
  message(FATAL_ERROR "examples/cena.qxs differs from what qx_sample_label writes; "
                      "run build/examples/qx_sample_label examples/cena.qxs")
endif()
