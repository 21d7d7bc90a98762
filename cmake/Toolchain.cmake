# Compiler launcher and warning flags for our own code.

find_program(TQ_CCACHE ccache)
if(TQ_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${TQ_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${TQ_CCACHE}")
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()

add_library(tq_warnings INTERFACE)
target_compile_options(tq_warnings INTERFACE -Wall -Wextra -Werror -Wno-unused-parameter)
