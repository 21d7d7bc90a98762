# Fonts and the program icon, embedded as BinaryData (namespace BinaryData).

set(TQ_ICON "${CMAKE_CURRENT_SOURCE_DIR}/resources/tessalyquillonicon.png")

juce_add_binary_data(tq_resources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES
        ${PROJECT_SOURCE_DIR}/resources/SpaceGroteskRegular.ttf
        ${PROJECT_SOURCE_DIR}/resources/SpaceGroteskMedium.ttf
        ${PROJECT_SOURCE_DIR}/resources/SpaceGroteskBold.ttf
        ${PROJECT_SOURCE_DIR}/resources/JetBrainsMonoRegular.ttf
        ${PROJECT_SOURCE_DIR}/resources/JetBrainsMonoBold.ttf
        ${PROJECT_SOURCE_DIR}/resources/JetBrainsMonoExtraBold.ttf
        ${TQ_ICON})
set_target_properties(tq_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
