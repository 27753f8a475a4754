# Typesets a LaTeX document into a PDF, quietly unless it fails:
#   cmake -DPDFLATEX=<program> -DSOURCE=<main .tex> -DSEARCH_PATH=<folders, ':'-separated>
#         -DWORK_DIR=<folder for the run's files> -DPDF=<result> -P typeset.cmake
# The work folder is kept between builds: a change that leaves the table of contents, the
# references and the bookmarks as they were needs one pdflatex run, any other change two.
get_filename_component(job ${SOURCE} NAME_WE)
get_filename_component(source_dir ${SOURCE} DIRECTORY)
file(MAKE_DIRECTORY ${WORK_DIR})

function(read_references result)
  set(text "")
  foreach(suffix aux toc out)
    if(EXISTS ${WORK_DIR}/${job}.${suffix})
      file(READ ${WORK_DIR}/${job}.${suffix} part)
      string(APPEND text "${part}")
    endif()
  endforeach()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

function(run_pdflatex pass)
  # The trailing ':' keeps TeX's own search path after ours.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "TEXINPUTS=${source_dir}:${SEARCH_PATH}:"
            ${PDFLATEX} -interaction=nonstopmode -halt-on-error -file-line-error
            -output-directory ${WORK_DIR} ${SOURCE}
    WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pdflatex run ${pass} on ${SOURCE} failed (${status}):\n${output}")
  endif()
endfunction()

read_references(before)
run_pdflatex(1)
read_references(after)
if(NOT before STREQUAL after)
  run_pdflatex(2)
endif()
get_filename_component(pdf_dir ${PDF} DIRECTORY)
file(MAKE_DIRECTORY ${pdf_dir})
file(COPY_FILE ${WORK_DIR}/${job}.pdf ${PDF})
