# Checks that WebView2Loader.dll sits next to the program PROGRAM and is a 64-bit x86 Windows DLL:
# the program loads it from its own folder only, and a 32-bit or ARM loader would not load.
#   cmake -DPROGRAM=<path of tovra.exe> -P check_webview2_loader.cmake
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "no program at ${PROGRAM}")
endif()
get_filename_component(folder "${PROGRAM}" DIRECTORY)
set(loader "${folder}/WebView2Loader.dll")
if(NOT EXISTS "${loader}")
  message(FATAL_ERROR "no WebView2Loader.dll next to ${PROGRAM}")
endif()

# A little-endian number of `size` bytes at `offset` of the loader.
function(read_number offset size out)
  file(READ "${loader}" hex OFFSET ${offset} LIMIT ${size} HEX)
  string(LENGTH "${hex}" length)
  math(EXPR wanted_length "${size} * 2")
  if(NOT length EQUAL wanted_length)
    message(FATAL_ERROR "${loader} ends before byte ${offset} + ${size}")
  endif()
  set(value 0)
  math(EXPR last "${size} - 1")
  foreach(i RANGE ${last} 0 -1)
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "(${value} << 8) + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(expect what offset size wanted)
  read_number(${offset} ${size} value)
  if(NOT value EQUAL wanted)
    math(EXPR shown "${value}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR expected "${wanted}" OUTPUT_FORMAT HEXADECIMAL)
    message(FATAL_ERROR "${loader}: ${what} is ${shown}, not ${expected}")
  endif()
endfunction()

expect("the DOS signature" 0 2 0x5A4D) # "MZ"
read_number(60 4 pe) # e_lfanew: where the PE header starts
expect("the PE signature" ${pe} 4 0x00004550) # "PE\0\0"
math(EXPR machine "${pe} + 4")
expect("the machine" ${machine} 2 0x8664) # IMAGE_FILE_MACHINE_AMD64
math(EXPR characteristics "${pe} + 22")
read_number(${characteristics} 2 flags)
math(EXPR is_dll "${flags} & 0x2000") # IMAGE_FILE_DLL
if(NOT is_dll)
  message(FATAL_ERROR "${loader} is not a DLL")
endif()
math(EXPR magic "${pe} + 24")
expect("the optional header's magic" ${magic} 2 0x20B) # PE32+
message(STATUS "${loader}: a 64-bit x86 Windows DLL")
