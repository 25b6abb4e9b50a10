# Builds the preview page from the files in src/preview/web and writes it
# into a C++ source as two string constants, the part before the briefing's
# JSON and the part after it.
#
#   cmake -DWEB_DIR=... -DOUTPUT=... -P EmbedWeb.cmake
#
# preview.html links its style sheet and its entry module as files; here
# the style sheet's link is replaced by its text and the module's by the
# modules linked into one script, and the page's Content-Security-Policy
# gets the hash of the inline style and script, the only ones it lets run.

# Base64 of the bytes given as hex digits.
function(hex_to_base64 hex out_var)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" hex_length)
  set(result "")
  set(at 0)
  while(at LESS hex_length)
    math(EXPR left "${hex_length} - ${at}")
    if(left GREATER_EQUAL 6)
      set(group_hex 6)
    else()
      set(group_hex ${left})
    endif()
    string(SUBSTRING "${hex}" ${at} ${group_hex} group)
    # Pad the group to three bytes.
    set(padded "${group}")
    string(LENGTH "${padded}" padded_length)
    while(padded_length LESS 6)
      string(APPEND padded "0")
      string(LENGTH "${padded}" padded_length)
    endwhile()
    math(EXPR value "0x${padded}")
    math(EXPR c0 "(${value} >> 18) & 63")
    math(EXPR c1 "(${value} >> 12) & 63")
    math(EXPR c2 "(${value} >> 6) & 63")
    math(EXPR c3 "${value} & 63")
    string(SUBSTRING "${alphabet}" ${c0} 1 s0)
    string(SUBSTRING "${alphabet}" ${c1} 1 s1)
    string(SUBSTRING "${alphabet}" ${c2} 1 s2)
    string(SUBSTRING "${alphabet}" ${c3} 1 s3)
    if(group_hex EQUAL 2)
      string(APPEND result "${s0}${s1}==")
    elseif(group_hex EQUAL 4)
      string(APPEND result "${s0}${s1}${s2}=")
    else()
      string(APPEND result "${s0}${s1}${s2}${s3}")
    endif()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

function(csp_hash text out_var)
  string(SHA256 digest "${text}")
  hex_to_base64("${digest}" encoded)
  set(${out_var} "'sha256-${encoded}'" PARENT_SCOPE)
endfunction()

file(READ "${WEB_DIR}/preview.html" page)
file(READ "${WEB_DIR}/preview.css" style)
set(style "\n${style}")
csp_hash("${style}" style_hash)
string(REPLACE "<link rel=\"stylesheet\" href=\"preview.css\">" "<style>${style}</style>" page "${page}")

# The page's scripts are ES modules that import each other; the page runs
# them as one inline script, linked here: each module becomes a function
# called once, in the order below, whose result holds its exports. A module
# imports with `import { a, b } from "./name.js";` or
# `import * as N from "./name.js";` and ends with one `export { a, b };`;
# anything else is refused, so that what the browser runs is what the
# modules say. A module may import only those before it.
set(modules timeline player gesture screen_view panels event_list edit_panel text_field edit live preview page)
set(linked "")
set(done "")
foreach(module ${modules})
  file(READ "${WEB_DIR}/${module}.js" text)
  # Each match stops before its `;`, which would split CMake's list.
  string(REGEX MATCHALL "\nimport [^;]*" imports "${text}")
  foreach(statement ${imports})
    if(statement MATCHES "^\nimport \\* as ([A-Za-z_$][A-Za-z0-9_$]*) from \"\\./([a-z_]+)\\.js\"$")
      set(binding "${CMAKE_MATCH_1}")
      set(from "${CMAKE_MATCH_2}")
    elseif(statement MATCHES "^\nimport (\\{[^}]*\\}) from \"\\./([a-z_]+)\\.js\"$")
      set(binding "${CMAKE_MATCH_1}")
      set(from "${CMAKE_MATCH_2}")
      string(REPLACE " as " ": " binding "${binding}")
    else()
      message(FATAL_ERROR "${module}.js: an import the page cannot link: ${statement}")
    endif()
    list(FIND done "${from}" found)
    if(found LESS 0)
      message(FATAL_ERROR "${module}.js imports ${from}.js, which is not linked before it")
    endif()
    string(REPLACE "${statement};" "\nconst ${binding} = module_${from};" text "${text}")
  endforeach()
  if(NOT text MATCHES "\nexport (\\{[^}]*\\});[ \n]*$")
    message(FATAL_ERROR "${module}.js does not end with its one `export { ... };`")
  endif()
  set(exported "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\nexport \\{[^}]*\\};[ \n]*$" "\n" text "${text}")
  if(text MATCHES "(^|\n)(export|import)[ {*]")
    message(FATAL_ERROR "${module}.js: an import or export the page cannot link")
  endif()
  string(APPEND linked "const module_${module} = (() => {\n${text}return Object.freeze(${exported});\n})();\n")
  list(APPEND done ${module})
endforeach()
set(text "\n(() => {\n\"use strict\";\n${linked}})();\n")
csp_hash("${text}" script_hashes)
set(script_hashes " ${script_hashes}")
string(REPLACE "<script type=\"module\" src=\"page.js\"></script>" "<script>${text}</script>" page "${page}")
if(NOT page MATCHES "<script>\n\\(\\(\\) =>")
  message(FATAL_ERROR "preview.html lacks <script type=\"module\" src=\"page.js\"></script>")
endif()

set(policy "default-src 'none'; style-src ${style_hash}; script-src${script_hashes}; base-uri 'none'; form-action 'none'")
string(REPLACE "content=\"default-src 'none'\"" "content=\"${policy}\"" page "${page}")

set(marker "{\"preview\":\"the briefing goes here\"}")
string(FIND "${page}" "${marker}" at)
if(at LESS 0)
  message(FATAL_ERROR "preview.html lacks the briefing's place: ${marker}")
endif()
string(SUBSTRING "${page}" 0 ${at} head)
string(LENGTH "${marker}" marker_length)
math(EXPR tail_at "${at} + ${marker_length}")
string(SUBSTRING "${page}" ${tail_at} -1 tail)

set(delimiter "tarnvel_web")
if(page MATCHES "\\)${delimiter}\"")
  message(FATAL_ERROR "the page holds the raw string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from src/preview/web by cmake/EmbedWeb.cmake; edit those files.\n"
  "#include \"preview/web_page.h\"\n\n"
  "namespace tarnvel {\n\n"
  "const std::string_view kPreviewPageHead = R\"${delimiter}(${head})${delimiter}\";\n\n"
  "const std::string_view kPreviewPageTail = R\"${delimiter}(${tail})${delimiter}\";\n\n"
  "}  // namespace tarnvel\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
