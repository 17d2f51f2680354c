cmake_minimum_required(VERSION 3.25)
# Run by the CTest entry "signon_key_prepare" (cmake -P): writes one 4096-bit RSA private key, as the
# local server would make it, for every test of the run that starts the server with a data folder.
#   -D OUTPUT=file
if(NOT OUTPUT)
  message(FATAL_ERROR "ZvSignOnKey: OUTPUT missing")
endif()
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:4096 -out "${OUTPUT}.new"
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "openssl genpkey failed (${result}): ${errors}")
endif()
file(CHMOD "${OUTPUT}.new" PERMISSIONS OWNER_READ OWNER_WRITE)
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
