# Sourced by the build scripts from the clone's root: when ccache is installed (and
# BOOTH_CCACHE is not 0), every compile goes through it, set so that a clone in another folder
# finds the objects this one made. Paths under the clone are hashed relative to it
# (CCACHE_BASEDIR), the build folder is not hashed (CCACHE_NOHASHDIR: debug information keeps
# the folder of the build that first made an object), and neither __DATE__/__TIME__ nor header
# times change a hash (CCACHE_SLOPPINESS; a precompiled header's are checked by its contents).
# Sets `ccache_launcher` to the CMake arguments that name it, empty without it. The package
# builds do not source this: they build from nothing, as a distribution does.
ccache_launcher=()
if [ "${BOOTH_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$PWD
    export CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ccache_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
