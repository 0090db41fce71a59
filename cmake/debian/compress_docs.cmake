# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the staged files before it packs them: Debian's policy wants manual pages and
# changelogs compressed with gzip -9n (no name or time stamp, so the package is reproducible).
find_program(gzip gzip REQUIRED)
file(GLOB_RECURSE pages ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*.[1-9]
                        ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/changelog)
if(NOT pages)
  message(FATAL_ERROR "no manual page or changelog staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(page IN LISTS pages)
  execute_process(COMMAND ${gzip} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
