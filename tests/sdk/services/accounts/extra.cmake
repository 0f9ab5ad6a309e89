# Renames made to fail under a dump's files.
target_link_libraries(${name} PRIVATE failcall)
