# Renders manual page PAGE as plain text with CR LF line ends into OUTPUT, for a Windows
# machine, which has no man command: cmake -DGROFF=... -DPAGE=... -DOUTPUT=... -P render_man.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbu ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE status COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
