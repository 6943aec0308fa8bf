# Renders manual page PAGE as plain text for Windows, which has no man command: the page's
# Windows wording (the register windows set to 1), CR LF line ends, into OUTPUT:
# cmake -DGROFF=... -DPAGE=... -DOUTPUT=... -P render_man.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbu -rwindows=1 ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE status COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
