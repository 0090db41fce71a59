# SPDX-License-Identifier: GPL-3.0-or-later
# duoscope_add_manpage(TARGET NAME DESCRIPTION [COMMANDS]): builds NAME.1 from the target's
# own --help with help2man and installs it in section 1; with COMMANDS, each command its help
# lists gets a section with that command's --help.
find_program(DUOSCOPE_HELP2MAN help2man)
if(NOT DUOSCOPE_HELP2MAN)
  message(WARNING "help2man not found: no manual pages are built (scripts/deps.sh installs it)")
endif()

function(duoscope_add_manpage target name description)
  if(NOT DUOSCOPE_HELP2MAN)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 3 arg "COMMANDS" "" "")
  set(commands)
  if(arg_COMMANDS)
    set(commands --commands)
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/make_manpage.sh ${DUOSCOPE_HELP2MAN} $<TARGET_FILE:${target}>
            ${name} ${description} ${page} ${commands}
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/make_manpage.sh ${PROJECT_SOURCE_DIR}/cmake/help2roff.awk
            ${PROJECT_SOURCE_DIR}/cmake/${name}.examples
    COMMENT "Manual page ${name}.1"
    VERBATIM)
  add_custom_target(${name}_manpage ALL DEPENDS ${page})
  include(GNUInstallDirs)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
