# Read by CPack for each generator: the Debian package's programs are
# stripped as they are installed into it.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_STRIP_FILES ON)
endif()
