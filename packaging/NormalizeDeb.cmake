# Run by cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS). The archive's members
# carry the modes that the umask gave the files cpack wrote for them: each gets 100644, as
# dpkg-deb writes them, so that the package is the same bytes under any umask.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${deb}" total)
  set(at 8)  # after "!<arch>\n"; each member: a header of 60 bytes, its data, padded to even
  while(at LESS total)
    math(EXPR modeAt "${at} + 40")
    math(EXPR sizeAt "${at} + 48")
    file(READ "${deb}" size OFFSET ${sizeAt} LIMIT 10)
    string(STRIP "${size}" size)
    execute_process(COMMAND sh -c "printf 100644 | dd of=\"$0\" bs=1 seek=\"$1\" conv=notrunc status=none"
                            "${deb}" ${modeAt}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot set the member modes of ${deb}")
    endif()
    math(EXPR at "${at} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
