# TQ_SANITIZE=ON builds everything, JUCE included, with AddressSanitizer and
# UndefinedBehaviorSanitizer in its own build tree; any finding stops the process.
# TQ_FUZZ=ON (clang) does the same with libFuzzer's coverage for the targets of
# tests/fuzz (cmake/Fuzz.cmake).

option(TQ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TQ_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)
if(TQ_SANITIZE OR TQ_FUZZ)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
if(TQ_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TQ_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
