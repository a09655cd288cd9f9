# Use ccache when present. The base dir makes the cache hit across build trees of one checkout.
find_program(FLYVANE_CCACHE ccache)
if(FLYVANE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "CCACHE_SLOPPINESS=pch_defines,time_macros" "${FLYVANE_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
