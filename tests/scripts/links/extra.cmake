# The check reads the object lists the build writes for each stage; the
# planted objects are built here and put into a scratch copy of the lists,
# never linked into anything.
foreach(planted driver_call flag_definition flag_use)
  add_library(links_planted_${planted} OBJECT ${CMAKE_CURRENT_LIST_DIR}/planted/${planted}.cpp)
  add_dependencies(${name} links_planted_${planted})
  string(TOUPPER ${planted} macro)
  target_compile_definitions(${name} PRIVATE PLANTED_${macro}="$<TARGET_OBJECTS:links_planted_${planted}>")
endforeach()
target_compile_definitions(${name} PRIVATE VEXA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                           UPDATER_STAGES="${CMAKE_BINARY_DIR}/updater/stages")
