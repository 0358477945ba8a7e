# Rebuilds of the JUCE modules dominate build time; ccache makes them cheap.
find_program(BRANDLE_CCACHE ccache)
if(BRANDLE_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${BRANDLE_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${BRANDLE_CCACHE}")
endif()
