# LibreOffice's UNO API for the office layer (src/platform/office). Debian ships the base
# UNO headers only; the office API headers are generated from the installed type
# libraries at build time. They are seen by the office layer's own files only.
set(LO_PROGRAM /usr/lib/libreoffice/program CACHE PATH "LibreOffice program folder")
set(LO_SDK /usr/lib/libreoffice/sdk CACHE PATH "LibreOffice SDK folder")
if(NOT EXISTS ${LO_SDK}/bin/cppumaker OR NOT EXISTS ${LO_PROGRAM}/types/offapi.rdb)
  message(FATAL_ERROR "LibreOffice's SDK was not found (scripts/install-deps.sh installs libreoffice-dev)")
endif()
set(UNO_GEN ${CMAKE_BINARY_DIR}/uno-headers)
add_custom_command(OUTPUT ${UNO_GEN}/com/sun/star/frame/Desktop.hpp
  COMMAND ${LO_SDK}/bin/cppumaker -Gc -O${UNO_GEN} ${LO_PROGRAM}/types.rdb ${LO_PROGRAM}/types/offapi.rdb
  DEPENDS ${LO_PROGRAM}/types.rdb ${LO_PROGRAM}/types/offapi.rdb
  COMMENT "Generating the UNO API headers")
add_custom_target(uno_headers DEPENDS ${UNO_GEN}/com/sun/star/frame/Desktop.hpp)
add_library(lo_uno INTERFACE)
add_dependencies(lo_uno uno_headers)
target_include_directories(lo_uno SYSTEM INTERFACE ${UNO_GEN} ${LO_SDK}/include)
target_link_directories(lo_uno INTERFACE ${LO_SDK}/lib)
target_link_options(lo_uno INTERFACE -Wl,-rpath,${LO_PROGRAM} -Wl,-rpath-link,${LO_PROGRAM})
target_link_libraries(lo_uno INTERFACE uno_cppuhelpergcc3 uno_cppu uno_salhelpergcc3 uno_sal)
# The compiler environment the UNO headers expect; given to the files that include them.
set(LO_UNO_DEFINITIONS LINUX UNX GCC CPPU_ENV=gcc3)
