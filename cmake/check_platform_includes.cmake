# platform/ is the ground floor: its sources may include the standard
# library, the client libraries and each other, never the component library,
# the label file, the servers or the editor above them. Run by CTest:
#
#   cmake -DQX_SOURCE_DIR=<tree> -P cmake/check_platform_includes.cmake
#
# It fails listing every offending include as file: line.
if(NOT QX_SOURCE_DIR)
  message(FATAL_ERROR "QX_SOURCE_DIR is not set")
endif()

set(upper "lib|labeldoc|server|editor")
file(GLOB_RECURSE sources RELATIVE ${QX_SOURCE_DIR}
  ${QX_SOURCE_DIR}/platform/*.h ${QX_SOURCE_DIR}/platform/*.hpp
  ${QX_SOURCE_DIR}/platform/*.cpp ${QX_SOURCE_DIR}/platform/*.inc)
set(offenders "")
foreach(source IN LISTS sources)
  file(STRINGS ${QX_SOURCE_DIR}/${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${upper})/")
  foreach(hit IN LISTS hits)
    string(STRIP "${hit}" hit)
    string(APPEND offenders "\n  ${source}: ${hit}")
  endforeach()
endforeach()

list(LENGTH sources count)
if(offenders)
  message(FATAL_ERROR "platform/ includes from the floors above it:${offenders}")
endif()
message(STATUS "${count} platform sources include nothing above platform/")
