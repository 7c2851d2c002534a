# What `cmake --install` puts in place (any prefix, DESTDIR honoured): the
# program, a manual page per command path, the completion scripts for bash,
# zsh and fish where each shell looks by itself, and the README. Pages and
# scripts are made at build time by the program's own code, so they cannot
# drift from --help and `viravi completion <shell>`.
include(GNUInstallDirs)

set(VIRAVI_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions"
    CACHE STRING "Where bash-completion loads completions from on demand")
set(VIRAVI_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions"
    CACHE STRING "A directory on zsh's default fpath")
set(VIRAVI_FISH_COMPLETION_DIR "${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d"
    CACHE STRING "Where fish looks for completions of installed packages")

# The pages' date; string(TIMESTAMP) takes SOURCE_DATE_EPOCH when it is set,
# as package builds do, so the same source gives the same pages.
string(TIMESTAMP VIRAVI_MAN_DATE "%Y-%m-%d" UTC)
set(VIRAVI_MAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/man1)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man1.stamp
  COMMAND gen_man_pages ${VIRAVI_MAN_DIR} ${VIRAVI_MAN_DATE}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_CURRENT_BINARY_DIR}/man1.stamp
  DEPENDS gen_man_pages
  COMMENT "Writing the manual pages"
  VERBATIM)

set(VIRAVI_COMPLETION_DIR ${CMAKE_CURRENT_BINARY_DIR}/completions)
set(completion_files)
foreach(shell_and_file bash:viravi zsh:_viravi fish:viravi.fish)
  string(REPLACE ":" ";" pair ${shell_and_file})
  list(GET pair 0 shell)
  list(GET pair 1 file)
  add_custom_command(
    OUTPUT ${VIRAVI_COMPLETION_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VIRAVI_COMPLETION_DIR}
    COMMAND sh -c "\"$0\" completion ${shell} >\"$1\"" $<TARGET_FILE:viravi>
            ${VIRAVI_COMPLETION_DIR}/${file}
    DEPENDS viravi
    COMMENT "Writing the ${shell} completion script"
    VERBATIM)
  list(APPEND completion_files ${VIRAVI_COMPLETION_DIR}/${file})
endforeach()

add_custom_target(viravi_docs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man1.stamp ${completion_files})

install(TARGETS viravi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${VIRAVI_MAN_DIR}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VIRAVI_COMPLETION_DIR}/viravi DESTINATION ${VIRAVI_BASH_COMPLETION_DIR})
install(FILES ${VIRAVI_COMPLETION_DIR}/_viravi DESTINATION ${VIRAVI_ZSH_COMPLETION_DIR})
install(FILES ${VIRAVI_COMPLETION_DIR}/viravi.fish DESTINATION ${VIRAVI_FISH_COMPLETION_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The documents for users that the README points to, beside it as in the tree.
install(FILES ${PROJECT_SOURCE_DIR}/docs/connecting.md ${PROJECT_SOURCE_DIR}/docs/output.md
              ${PROJECT_SOURCE_DIR}/docs/replies.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
