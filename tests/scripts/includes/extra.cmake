# The checks read the source tree's updater and SDK folders; the probes of
# the SDK's include folders compile with the compiler of this build and
# each family's include folders as the build lists them.
target_compile_definitions(${name} PRIVATE VEXA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                           SDK_FAMILY_INCLUDES="${CMAKE_BINARY_DIR}/sdk/families" VEXA_CXX="${CMAKE_CXX_COMPILER}")
