# Run by CPack on its staging tree just before it packs: strips the programs
# as Debian's own packages are stripped, the compiler's .comment and .note
# sections too (CPACK_STRIP_FILES leaves those).
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(
    COMMAND "${CPACK_PULSEGEN_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
