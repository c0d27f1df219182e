# Building for arm64 (Raspberry Pi OS bookworm, Debian 12 arm64) on an amd64 Debian 12 machine,
# Debian's way: the cross compiler of crossbuild-essential-arm64, the arm64 libraries installed
# beside the amd64 ones by multiarch (/usr/lib/aarch64-linux-gnu, scripts/install-arm64-deps.sh
# installs them), and Qt's build tools (moc, uic, rcc) from the amd64 Qt, which is what
# QT_HOST_PATH names. Programs the build itself runs (the manual pages' --help, the completion
# writer, the tests' listing) run under qemu's user-mode emulator, which loads the arm64
# libraries from the same multiarch folders.
#
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

find_program(BOOTH_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BOOTH_QEMU_AARCH64})

# pkgconf's cross wrapper reads the arm64 .pc files (and the architecture-free ones).
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

set(QT_HOST_PATH /usr CACHE PATH "the amd64 Qt whose build tools run here")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "the amd64 Qt's CMake packages")

# Libraries, headers and packages are the target's; programs (help2man, gzip, rsvg-convert,
# wayland-scanner) are this machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
