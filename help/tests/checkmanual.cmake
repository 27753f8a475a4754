# cmake -DPDFTOTEXT=<program> -DHELP_DIR=<bin/help> -DSOURCE_ROOT=<sources>
#       -DMANUAL_SOURCE=<the manual's .tex> -P checkmanual.cmake
# Passes when the folder holds the manual and nothing else, the manual's text has a chapter for
# every topic an operator needs, and its Messages appendix names every message box of the
# program's sources.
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

# A box's title: the first text of a QMessageBox call or of the window's showBox, or the title
# handed to the window's helpers that show one.
file(GLOB_RECURSE sources ${SOURCE_ROOT}/didarad/*.cpp ${SOURCE_ROOT}/gui/*.cpp)
list(FILTER sources EXCLUDE REGEX "/tests/")
set(titles "")
foreach(source IN LISTS sources)
  file(READ ${source} code)
  string(REGEX MATCHALL "QMessageBox::(critical|warning|information|question)\\([^;\"]*tr\\(\"[^\"]*\"" calls "${code}")
  string(REGEX MATCHALL "QMessageBox [a-z]+\\(QMessageBox::[A-Za-z]+,[ \n]*tr\\(\"[^\"]*\"" boxes "${code}")
  string(REGEX MATCHALL "showBox\\(QMessageBox::[A-Za-z]+,[ \n]*tr\\(\"[^\"]*\"" shown "${code}")
  string(REGEX MATCHALL "(rejectDevice|stopTestAfterError)\\([ \n]*tr\\(\"[^\"]*\"" handed "${code}")
  foreach(call IN LISTS calls boxes shown handed)
    string(REGEX REPLACE ".*tr\\(\"([^\"]*)\"$" "\\1" title "${call}")
    list(APPEND titles "${title}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES titles)
list(LENGTH titles count)
if(count LESS 30)
  message(FATAL_ERROR "only ${count} message boxes found in ${SOURCE_ROOT}: the search has lost its way")
endif()
file(READ ${MANUAL_SOURCE} manual)
string(FIND "${manual}" "\\chapter{Messages}" at)
if(at LESS 0)
  message(FATAL_ERROR "no appendix Messages in ${MANUAL_SOURCE}")
endif()
string(SUBSTRING "${manual}" ${at} -1 appendix)
set(missing "")
foreach(title IN LISTS titles)
  string(FIND "${appendix}" "\\msg{${title}}" found)
  if(found LESS 0)
    list(APPEND missing "${title}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "message boxes missing from the manual's appendix Messages: ${missing}")
endif()
message(STATUS "the manual lists all ${count} message boxes")
