# Builds the content database from the SQL text files, in name order, into a fresh file, and
# moves it into place only when every statement succeeded.
# Variables: SQLITE3, OUTPUT, SOURCES (a ;-list of .sql files).
list(SORT SOURCES)
set(tmp "${OUTPUT}.tmp")
set(script "${OUTPUT}.sql")
file(REMOVE "${tmp}")
file(WRITE "${script}" "")
foreach(src IN LISTS SOURCES)
  file(READ "${src}" text)
  file(APPEND "${script}" "${text}\n")
endforeach()
execute_process(COMMAND "${SQLITE3}" -bail "${tmp}"
  INPUT_FILE "${script}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR err)
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "content database: sqlite3 failed (${rc}): ${err}")
endif()
file(RENAME "${tmp}" "${OUTPUT}")
file(REMOVE "${script}")
