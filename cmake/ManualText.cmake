# Writes a manual page as plain ASCII text with CR-LF line ends, for the
# Windows package: cmake -DGROFF=groff -DPAGE=man/tarnvel.1 -DOUTPUT=x.txt -P
# ManualText.cmake. Any warning of groff fails the build.
execute_process(
  COMMAND ${GROFF} -man -ww -Tascii -P-c -P-b -P-u -P-o -rLL=78n ${PAGE}
  OUTPUT_VARIABLE text
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff failed on ${PAGE}: ${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
