# format-check: fails when a C++ file differs from what clang-format makes of it
# with the committed .clang-format; format: rewrites them in place.
find_program(RONDAS_CLANG_FORMAT NAMES clang-format clang-format-14)
file(GLOB_RECURSE RONDAS_FORMAT_FILES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h
     ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.h
     ${CMAKE_SOURCE_DIR}/tools/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.h
     ${CMAKE_SOURCE_DIR}/bench/*.cpp ${CMAKE_SOURCE_DIR}/bench/*.h)
if(RONDAS_CLANG_FORMAT)
  add_custom_target(format-check
    COMMAND ${RONDAS_CLANG_FORMAT} --dry-run --Werror ${RONDAS_FORMAT_FILES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Checking the format of the C++ sources"
    VERBATIM)
  add_custom_target(format
    COMMAND ${RONDAS_CLANG_FORMAT} -i ${RONDAS_FORMAT_FILES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    VERBATIM)
else()
  add_custom_target(format-check
    COMMAND ${CMAKE_COMMAND} -E echo "clang-format not found: install clang-format"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
