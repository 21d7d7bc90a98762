/*
 * Entry point: the macro creates the App object and runs it.
 */
#include "app/App.h"

START_JUCE_APPLICATION (t0rv4::App)
