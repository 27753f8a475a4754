# cmake -DPDFTOTEXT=<program> -DHELP_DIR=<bin/help> -P checkmanual.cmake
# Passes when the folder holds the manual and nothing else, and the manual's text has a chapter
# for every topic an operator needs.
set(chapters
  "Installing and starting"
  "Connecting a power analyzer"
  "Entering the test information"
  "Measuring ranges"
  "Running a test"
  "Reading the test tree"
  "Recordings and files"
  "The test certificate"
  "Preferences"
  "The log"
)

if(NOT PDFTOTEXT)
  message(FATAL_ERROR "pdftotext not found: run tools/install-deps.sh (poppler-utils)")
endif()
set(pdf ${HELP_DIR}/Kalmet_Didarad_manual.pdf)
if(NOT EXISTS ${pdf})
  message(FATAL_ERROR "no manual at ${pdf}")
endif()
file(GLOB present RELATIVE ${HELP_DIR} ${HELP_DIR}/*)
if(NOT present STREQUAL "Kalmet_Didarad_manual.pdf")
  message(FATAL_ERROR "${HELP_DIR} should hold only the manual, holds: ${present}")
endif()

execute_process(COMMAND ${PDFTOTEXT} -layout ${pdf} -
  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pdftotext failed on ${pdf}: ${error}")
endif()
# A chapter's head is its number, then its title, alone on a line at the top of a page (after
# pdftotext's form feed).
string(ASCII 12 form_feed)
set(missing "")
foreach(title IN LISTS chapters)
  if(NOT text MATCHES "${form_feed} *[0-9]+ +${title} *\n")
    list(APPEND missing "${title}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "chapters missing from the manual: ${missing}")
endif()
list(LENGTH chapters count)
message(STATUS "the manual has all ${count} chapters")
