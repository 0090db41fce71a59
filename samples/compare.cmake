# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the samples into OUT and compares them byte for byte with the shipped ones.
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${MAKER} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_samples failed: ${rc}")
endif()
foreach(f sample_right.jpg sample_left.jpg sample_pair.jps)
  file(SHA256 ${OUT}/${f} rendered)
  file(SHA256 ${SHIPPED}/${f} shipped)
  if(NOT rendered STREQUAL shipped)
    message(FATAL_ERROR "${f} differs from what make_samples renders")
  endif()
endforeach()
