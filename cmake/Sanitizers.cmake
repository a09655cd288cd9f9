# ASan with UBSan at -O1 and line-only debug info: JUCE's large unity files then compile in about
# 40 % of the time -O2 -g takes, which is what lets the sanitizer suite run on every submission,
# and stack traces still name file and line. UBSan's vptr check is left out for the same reason:
# it alone costs a fifth of the build, and ASan already catches the use-after-free it would see.
# UBSan's reports stay recoverable so that tests/sanitizers/ubsan.supp can name framework code;
# scripts/sanitize.sh sets halt_on_error, so any other report still ends the test.
if(FLYVANE_SANITIZE STREQUAL "address")
    set(flags -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
    set(debugFlags -O1 -g1)
elseif(FLYVANE_SANITIZE STREQUAL "thread")
    # -O1 and line tables for the same reason: ThreadSanitizer sees every access the code makes at
    # any level, and its reports still name file and line.
    set(flags -fsanitize=thread -fno-omit-frame-pointer)
    set(debugFlags -O1 -g1)
elseif(FLYVANE_SANITIZE)
    message(FATAL_ERROR "FLYVANE_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(FLYVANE_SANITIZE)
    add_compile_options(${flags} ${debugFlags})
    add_link_options(${flags})
endif()
