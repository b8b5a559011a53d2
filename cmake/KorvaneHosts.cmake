# The service host names are korvane.hosts.json's, so the page and the host always agree: the
# UI imports the file, and this turns it into korvane_hosts.h (namespace korvane::hosts), one
# constant per text member and one array per list member.
include_guard(GLOBAL)

set(korvane_hosts_json ${CMAKE_SOURCE_DIR}/korvane.hosts.json)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${korvane_hosts_json})
file(READ ${korvane_hosts_json} korvane_hosts_text)
string(JSON korvane_hosts_count LENGTH "${korvane_hosts_text}")
math(EXPR korvane_hosts_last "${korvane_hosts_count} - 1")
set(KORVANE_HOSTS_DECLARATIONS "")
foreach(index RANGE ${korvane_hosts_last})
  string(JSON name MEMBER "${korvane_hosts_text}" ${index})
  string(JSON type TYPE "${korvane_hosts_text}" ${name})
  if(type STREQUAL "STRING")
    string(JSON value GET "${korvane_hosts_text}" ${name})
    string(APPEND KORVANE_HOSTS_DECLARATIONS
           "inline constexpr std::string_view ${name} = \"${value}\";\n")
  elseif(type STREQUAL "ARRAY")
    string(JSON length LENGTH "${korvane_hosts_text}" ${name})
    set(items "")
    math(EXPR item_last "${length} - 1")
    foreach(item RANGE ${item_last})
      string(JSON value GET "${korvane_hosts_text}" ${name} ${item})
      string(APPEND items "\"${value}\", ")
    endforeach()
    string(APPEND KORVANE_HOSTS_DECLARATIONS
           "inline constexpr std::array<std::string_view, ${length}> ${name}{${items}};\n")
  else()
    message(FATAL_ERROR "korvane.hosts.json: ${name} is neither a host name nor a list of them")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/korvane_hosts.h.in
               ${CMAKE_BINARY_DIR}/generated/hosts/korvane_hosts.h @ONLY)

add_library(korvane_hosts INTERFACE)
target_include_directories(korvane_hosts INTERFACE ${CMAKE_BINARY_DIR}/generated/hosts)
