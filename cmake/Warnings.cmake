# Shared warning flags. vaskoro_warnings(target) for Qt layers,
# vaskoro_strict_warnings(target) for the Qt-free layers (adds conversion checks).
set(VASKORO_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wformat=2 -Wimplicit-fallthrough)

function(vaskoro_warnings target)
    target_compile_options(${target} PRIVATE ${VASKORO_WARNING_FLAGS})
    if(VASKORO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

function(vaskoro_strict_warnings target)
    vaskoro_warnings(${target})
    target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion)
endfunction()
