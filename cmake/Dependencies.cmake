# Libraries from Debian's packages (scripts/setup.sh installs them).
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
find_package(TIFF REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GIF REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
