# TQ_SANITIZE=ON builds everything, JUCE included, with AddressSanitizer and
# UndefinedBehaviorSanitizer in its own build tree; any finding stops the process.

option(TQ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TQ_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
