# Writes the manual page zarnok(1), compressed (cmake -P): help2man on the program's --help, the
# sections of docs/zarnok.h2m, and each command's own help (`zarnok help CMD`) in COMMANDS.
# Run at every build: it finds help2man then, and writes the page again only when the program,
# the included sections or this script are newer than it.
#   -DPROGRAM=... -DVERSION=... -DINCLUDE=... -DOUTPUT=...
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(NOTICE "zarnok: no manual page: help2man is not installed (scripts/deps.sh help2man "
                 "installs it; the next build then makes ${OUTPUT})")
  return()
endif()
set(stale FALSE)
foreach(source ${PROGRAM} ${INCLUDE} ${CMAKE_CURRENT_LIST_FILE})
  if(NOT EXISTS ${OUTPUT} OR ${source} IS_NEWER_THAN ${OUTPUT})
    set(stale TRUE)
  endif()
endforeach()
if(NOT stale)
  return()
endif()
message(STATUS "Writing the manual page zarnok(1): ${OUTPUT}")
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${failed}")
endif()

# The commands are the words that start the lines of the help's Subcommands list.
string(REGEX REPLACE ".*\nSubcommands:\n" "" listed "${help}")
string(REGEX MATCHALL "(^|\n)  [a-z][a-z-]*" commands "${listed}")
list(TRANSFORM commands REPLACE "^\n?  " "")
list(REMOVE_ITEM commands help)
if(NOT commands)
  message(FATAL_ERROR "no commands found in the help of ${PROGRAM}")
endif()

set(section "[COMMANDS]\nEach command's options; \\fBzarnok help\\fR \\fICOMMAND\\fR shows them too.\n")
foreach(command ${commands})
  execute_process(COMMAND ${PROGRAM} help ${command} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${PROGRAM} help ${command} failed: ${failed}")
  endif()
  # As written: backslashes escaped, and no line taken for a request.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(APPEND section ".SS \"zarnok ${command}\"\n.nf\n${text}.fi\n")
endforeach()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(WRITE ${folder}/commands.h2m "${section}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 "--version-string=zarnok ${VERSION}"
          "--name=import and convert Zarnok model files" --include=${INCLUDE}
          --include=${folder}/commands.h2m --output=${folder}/zarnok.1 ${PROGRAM}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed: ${failed}")
endif()
execute_process(COMMAND gzip -9nf ${folder}/zarnok.1 RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed: ${failed}")
endif()
