# Makes (MAKE=ON) or removes (MAKE=OFF) the folder FOLDER of a run of the
# tests. A folder left by a run that was stopped midway is removed first.
if(NOT FOLDER)
  message(FATAL_ERROR "FOLDER is not set")
endif()
file(REMOVE_RECURSE "${FOLDER}")
if(MAKE)
  file(MAKE_DIRECTORY "${FOLDER}")
  # Only the user who runs the tests reaches the homes in it.
  file(CHMOD "${FOLDER}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()
