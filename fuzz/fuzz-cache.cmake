# Initial cache of the fuzzing build: cmake -C fuzz/fuzz-cache.cmake -S . -B build-fuzz
# (fuzz/run.sh does it). The whole build is compiled with clang for libFuzzer's coverage
# and with AddressSanitizer and UndefinedBehaviorSanitizer, so every library the fuzzers
# link is instrumented by its own folder's rules; fuzz/ only adds the fuzzers' main.
set(CMAKE_C_COMPILER clang CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
set(DUOSCOPE_FUZZ ON CACHE BOOL "")
set(DUOSCOPE_BENCH OFF CACHE BOOL "")
set(DUOSCOPE_FUZZ_INSTRUMENT "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    CACHE STRING "Compile flags of every target in the fuzzing build")
set(CMAKE_C_FLAGS "${DUOSCOPE_FUZZ_INSTRUMENT}" CACHE STRING "")
set(CMAKE_CXX_FLAGS "${DUOSCOPE_FUZZ_INSTRUMENT}" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")
