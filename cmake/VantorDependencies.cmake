# Everything the build takes from Debian's packages.

find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost REQUIRED)

# Debian's JUCE uses the system codecs but does not link FLAC and Vorbis itself.
pkg_check_modules(VANTOR_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
pkg_check_modules(VANTOR_FFTW REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(VANTOR_SOXR REQUIRED IMPORTED_TARGET soxr)
