# Joins the page bridge's script sections into the texts the browser injects and writes them as
# raw strings into a header. Run with cmake -P:
#   SCRIPT_DIR      the folder of the sections
#   BRIDGE          the bridge's sections in order, comma separated
#   POPUP_GATE      the popup gate's sections, comma separated
#   JOINED_DIR      where the joined scripts go, for a reader and for the syntax check
#   HEADER          the header to write
#   NODE            optional: node, to check the joined scripts' syntax first
# Each script runs as one function that swallows its own exceptions and yields no value; the
# sections are its body, one blank line apart.
cmake_minimum_required(VERSION 3.20)

set(head "(function(){try{\n")
set(tail "}catch(e){}})();void 0")

function(join_sections out_var sections)
  string(REPLACE "," ";" names "${sections}")
  set(body "")
  set(separator "")
  foreach(name IN LISTS names)
    file(READ "${SCRIPT_DIR}/${name}.js" text)
    string(APPEND body "${separator}${text}")
    set(separator "\n")
  endforeach()
  set(${out_var} "${head}${body}${tail}" PARENT_SCOPE)
endfunction()

function(check_and_keep name text)
  if(text MATCHES "\\)JS\"")
    message(FATAL_ERROR "${name}: the joined script holds the raw string's end, )JS\"")
  endif()
  set(path "${JOINED_DIR}/${name}.js")
  file(WRITE "${path}" "${text}")
  if(NODE)
    execute_process(COMMAND "${NODE}" --check "${path}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      # No header is left behind, so the next build joins and checks again.
      file(REMOVE "${HEADER}")
      message(FATAL_ERROR "${name}: the joined script ${path} is not valid JavaScript")
    endif()
  endif()
endfunction()

join_sections(bridge "${BRIDGE}")
join_sections(popup_gate "${POPUP_GATE}")
file(MAKE_DIRECTORY "${JOINED_DIR}")
check_and_keep(page_bridge "${bridge}")
check_and_keep(popup_gate "${popup_gate}")

file(WRITE "${HEADER}.tmp"
  "#pragma once\n\n"
  "// Generated from src/browser/bridge/script/ by join_scripts.cmake at build time.\n\n"
  "namespace tov::browser::bridge_text {\n\n"
  "inline constexpr const char* kBridgeTemplate = R\"JS(${bridge})JS\";\n\n"
  "inline constexpr const char* kPopupGate = R\"JS(${popup_gate})JS\";\n\n"
  "}  // namespace tov::browser::bridge_text\n")
file(RENAME "${HEADER}.tmp" "${HEADER}")
