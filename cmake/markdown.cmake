# Run as a script (cmake -P): a Markdown document as an HTML fragment, with
# GitHub's tables, for the board's document pages.
# Variables: CMARK (cmark-gfm), INPUT, OUTPUT.
execute_process(COMMAND "${CMARK}" --extension table --to html "${INPUT}"
  OUTPUT_FILE "${OUTPUT}.new" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmark-gfm failed on ${INPUT}: ${result}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
