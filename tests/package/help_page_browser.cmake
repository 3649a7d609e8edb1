# cmake -DBROWSER=chromium -DPAGE=help/index.html -DPROBE=help_page_probe.js
#       -DWORK_DIR=... -P help_page_browser.cmake
# Shows the help page in headless Chromium at 1000 px and fails on what a reader would
# meet: a section missing or in one language only, a code block wider than its box, a
# resource from outside the page. The browser gets a copy of the page with the probe
# script appended; the probe writes its findings into the DOM, which Chromium dumps.

# Sections and example blocks the page must have, by id.
set(sections unicode files bitness functions text lifetime boxes fatal examples linking qmtitle qmspy)
# Each example block with the section that must hold it.
set(blocks unicode/unicode-c unicode/unicode-cs unicode/unicode-python unicode/unicode-ahk
           examples/example-c examples/example-cs examples/example-python examples/example-ahk)
set(width 1000)

file(READ "${PAGE}" page)

# The source itself names nothing outside the page, whatever the browser makes of it.
string(REGEX MATCHALL "(src|href|srcset|data|poster|action)[ \t\r\n]*=[ \t\r\n]*[\"']?[^\"' >]*"
       references "${page}")
foreach(reference IN LISTS references)
  if(NOT reference MATCHES "=[ \t\r\n]*[\"']?#")
    message(SEND_ERROR "${PAGE}: ${reference} points outside the page")
  endif()
endforeach()
if(page MATCHES "url\\(|@import")
  message(SEND_ERROR "${PAGE}: a style names a resource (url( or @import)")
endif()

# The copy, with the lists and the probe before </body>.
string(FIND "${page}" "</body>" end)
if(end EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no </body>")
endif()
list(JOIN sections "\",\"" section_list)
list(JOIN blocks "\",\"" block_list)
file(READ "${PROBE}" probe)
string(SUBSTRING "${page}" 0 ${end} head)
string(SUBSTRING "${page}" ${end} -1 tail)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/profile")
set(copy "${WORK_DIR}/index.html")
file(WRITE "${copy}" "${head}<script>\nvar expectedSections = [\"${section_list}\"];\n"
                     "var expectedBlocks = [\"${block_list}\"];\n${probe}</script>\n${tail}")

# A fresh profile and home; no name resolves and no proxy answers, so nothing can be
# fetched even if the page asked.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK_DIR} XDG_CONFIG_HOME=${WORK_DIR}/config
          XDG_CACHE_HOME=${WORK_DIR}/cache
          ${BROWSER} --headless --no-sandbox --disable-gpu --disable-quic --no-first-run
          --disable-background-networking --disable-component-update --disable-sync
          --user-data-dir=${WORK_DIR}/profile "--host-resolver-rules=MAP * ~NOTFOUND"
          --proxy-server=127.0.0.1:9 --window-size=${width},3000
          --virtual-time-budget=5000 --dump-dom "file://${copy}"
  RESULT_VARIABLE status OUTPUT_VARIABLE dom ERROR_VARIABLE browser_log TIMEOUT 90)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BROWSER} failed (${status}):\n${browser_log}")
endif()
file(WRITE "${WORK_DIR}/dom.html" "${dom}")
if(NOT dom MATCHES "<pre id=\"help-page-findings\"[^>]*>([^<]*)</pre>")
  message(FATAL_ERROR "the probe wrote no findings (${WORK_DIR}/dom.html):\n${browser_log}")
endif()
set(json "${CMAKE_MATCH_1}")
string(REPLACE "&lt;" "<" json "${json}")
string(REPLACE "&gt;" ">" json "${json}")
string(REPLACE "&nbsp;" " " json "${json}")
string(REPLACE "&amp;" "&" json "${json}")

string(JSON shown_width GET "${json}" width)
if(NOT shown_width EQUAL width)
  message(FATAL_ERROR "the page was shown at ${shown_width} px, not ${width} px")
endif()
# Every block in the source was measured.
string(REGEX MATCHALL "<pre[ >]" source_blocks "${page}")
list(LENGTH source_blocks source_count)
string(JSON measured GET "${json}" blocks)
if(NOT measured EQUAL source_count)
  message(SEND_ERROR "the page has ${source_count} code blocks, the browser measured ${measured}")
endif()
string(JSON count LENGTH "${json}" problems)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON problem GET "${json}" problems ${index})
    message(SEND_ERROR "${problem}")
  endforeach()
endif()
message(STATUS "${measured} code blocks at ${shown_width} px, ${count} problems")
